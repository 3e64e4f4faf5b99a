#pragma once
// Helpers of the tests that run a Python reference at test time: finding python3, the CI
// switch, the UTF-8/UTF-16 conversions of the generated texts (which stay in the BMP), and a
// command's output.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ov::test {

/// In a test body: the path of python3 into a new constant `var`; without python3 the test
/// is skipped, and fails under CI=true, where nothing may skip for a missing package.
#define OV_REQUIRE_PYTHON(var)                                         \
    const std::string var = ov::test::PythonPath();                    \
    if (var.empty()) {                                                 \
        if (ov::test::UnderCi())                                       \
            FAIL() << "python3 is required under CI=true";             \
        GTEST_SKIP() << "python3 is not installed";                    \
    }

inline std::string PythonPath()
{
    std::string path;
    if (FILE* pipe = ::popen("command -v python3 2>/dev/null", "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, pipe))
            path += buf;
        ::pclose(pipe);
    }
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
        path.pop_back();
    return path;
}

inline bool UnderCi()
{
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

// The generator's text holds no units beyond the BMP.
inline std::u16string Utf16(const std::string& s)
{
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += char16_t(c);
            i += 1;
        } else if (c < 0xE0) {
            out += char16_t(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
            i += 2;
        } else {
            out += char16_t(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
            i += 3;
        }
    }
    return out;
}

inline std::string Utf8(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

inline std::string RunOutput(const std::string& command, int& exitCode)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        exitCode = -1;
        return out;
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    exitCode = ::pclose(pipe);
    return out;
}

}  // namespace ov::test
