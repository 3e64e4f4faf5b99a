// The Base64 kernels of ASCII units: a table of cases for every family, each text followed by
// units that are not 0 (the kernels must read them as nothing), seeded texts against the
// byte encoder, and the choice by family.

#include "core/runtime/kernels/base64_units.h"

#include "core/runtime/config/base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<const char*, ov::kernels::PFN_BASE64_ASCII_UNITS>> Kernels()
{
    std::vector<std::pair<const char*, ov::kernels::PFN_BASE64_ASCII_UNITS>> kernels = {
        {"scalar", &ov::kernels::scalar::Base64AsciiUnits}};
#if defined(__x86_64__)
    kernels.push_back({"sse2", &ov::kernels::sse2::Base64AsciiUnits});
    if (__builtin_cpu_supports("avx2"))
        kernels.push_back({"avx2", &ov::kernels::avx2::Base64AsciiUnits});
#endif
    return kernels;
}

/// The byte encoder's Base64 of bytes.
std::u16string Encode(std::string_view bytes)
{
    std::u16string out(size_t(Base64EncodedLength(int64_t(bytes.size()))), u'?');
    const int64_t n = base64_encode(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()),
                                    out.data(), int64_t(out.size()));
    out.resize(size_t(n));
    return out;
}

struct CBase64Case {
    const char* name;
    std::u16string text;
    std::u16string want;
};

TEST(Base64UnitsKernelTest, Cases)
{
    const CBase64Case cases[] = {
        {"empty", u"", u""},
        {"one_unit", u"f", u"Zg=="},
        {"two_units", u"fo", u"Zm8="},
        {"one_group", u"foo", u"Zm9v"},
        {"six_units", u"foobar", u"Zm9vYmFy"},
        {"eleven_units", u"hello world", u"aGVsbG8gd29ybGQ="},
        {"twelve_units", u"hello world!", u"aGVsbG8gd29ybGQh"},
        {"thirteen_units", u"hello world!?", u"aGVsbG8gd29ybGQhPw=="},
        {"last_letters_plus_and_slash", u"\x7F\x7F\x7F?\x3F\x3F>", u"f39/Pz8/Pg=="},
        {"nul_units", std::u16string(4, u'\0'), u"AAAAAA=="},
        {"twenty_five_units", u"abcdefghijklmnopqrstuvwxy", u"YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eQ=="},
    };
    for (const CBase64Case& c : cases) {
        for (const auto& [name, kernel] : Kernels()) {
            std::u16string in = c.text + std::u16string(16, u'\x7F');
            std::u16string out(c.want.size() + 16, u'?');
            EXPECT_EQ(kernel(in.data(), int64_t(c.text.size()), out.data()), int64_t(c.want.size()))
                << c.name << " " << name;
            EXPECT_EQ(out.substr(0, c.want.size()), c.want) << c.name << " " << name;
        }
    }
}

// Every kernel and the one chosen give what the byte encoder gives for the same bytes on
// seeded texts of every length to 257 at every start offset to 31, whatever the 16 units
// after the text hold (wide units among them); none writes before its place nor more than
// 16 units past its result.
TEST(Base64UnitsKernelTest, EveryKernelEqualsTheByteEncoderOnSeededTexts)
{
    auto kernels = Kernels();
    kernels.push_back({"chosen", ov::kernels::Base64AsciiUnitsKernel()});
    std::mt19937 rng(1781);
    for (size_t n = 0; n <= 257; ++n) {
        for (size_t offset = 0; offset < 32; ++offset) {
            std::vector<char16_t> in(offset + n + 16);
            for (char16_t& unit : in)
                unit = char16_t(rng() % 3 == 0 ? rng() : rng() % 128);
            std::vector<uint8_t> bytes(n);
            for (size_t i = 0; i < n; ++i) {
                bytes[i] = uint8_t(rng() % 128);
                in[offset + i] = bytes[i];
            }
            const std::u16string expected = Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), n));
            for (const auto& [name, kernel] : kernels) {
                SCOPED_TRACE(std::string(name) + " length " + std::to_string(n) + " offset " + std::to_string(offset));
                std::u16string out(offset + expected.size() + 16 + 8, u'?');
                char16_t* at = out.data() + offset;
                ASSERT_EQ(kernel(in.data() + offset, int64_t(n), at), int64_t(expected.size()));
                EXPECT_EQ(out.substr(offset, expected.size()), expected);
                EXPECT_EQ(out.substr(0, offset), std::u16string(offset, u'?'));
                EXPECT_EQ(out.substr(offset + expected.size() + 16), u"????????");
            }
        }
    }
}

TEST(Base64UnitsKernelTest, EachFamilyHasItsKernel)
{
    EXPECT_EQ(ov::kernels::Base64AsciiUnitsFor(ov::EKernelSelection::Scalar), &ov::kernels::scalar::Base64AsciiUnits);
#if defined(__x86_64__)
    EXPECT_EQ(ov::kernels::Base64AsciiUnitsFor(ov::EKernelSelection::Sse2), &ov::kernels::sse2::Base64AsciiUnits);
    EXPECT_EQ(ov::kernels::Base64AsciiUnitsFor(ov::EKernelSelection::Avx2), &ov::kernels::avx2::Base64AsciiUnits);
#endif
    EXPECT_EQ(ov::kernels::Base64AsciiUnitsKernel(), ov::kernels::Base64AsciiUnitsFor(ov::KernelSelection()));
}

}  // namespace
