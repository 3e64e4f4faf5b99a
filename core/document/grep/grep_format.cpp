// The one formatter of a find-in-files result line and the room it needs.

#include "core/document/grep/grep_format.h"

#include "core/runtime/host/codepage/code_page_names.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/detail/path_utf.h"
#include "core/runtime/platform/no_memory.h"

#include <cstring>
#include <string>

namespace {

/// Texts of this many units or more are copied on several threads when they may run.
constexpr int64_t ParallelCopyUnits = 0x20000;
constexpr int64_t MostTextUnits = 0x3FFFFFFE;

/// Decimal digits of n (at least 1).
int DecimalDigits(uint64_t n)
{
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

}  // namespace

int64_t GetGrepOutLineBufSize(int64_t pathLength, int64_t textLength, uint8_t format, uint32_t codePage,
                              uint64_t line)
{
    int64_t size = textLength + 1;
    if (pathLength <= 0 || !GrepFormatHasPath(format))
        return size;
    if (GrepFormatHasLine(format))
        size += (line < 9 ? 1 : DecimalDigits(line + 1)) + 2;
    if (codePage == 0)
        return size + pathLength + 2;
    return size + pathLength + 4 + int64_t(GetCodePageNameHost(codePage).size());
}

int64_t FormatGrepResultPrefix(char16_t* buffer, int64_t capacity, uint8_t format, const char16_t* path,
                               int64_t pathLength, const char16_t* text, int64_t textLength, uint64_t line,
                               uint32_t codePage)
{
    if (textLength < 0 || textLength > MostTextUnits || (!text && textLength != 0) || pathLength < 0)
        ov::RaiseBadSize();
    if (capacity < 1)
        return 0;
    char16_t* p = buffer;
    // The last unit is the terminator's.
    char16_t* const end = buffer + capacity - 1;
    const auto put = [&](char16_t c) {
        if (p < end)
            *p++ = c;
    };
    const auto putAll = [&](const char16_t* units, int64_t n) {
        if (n <= end - p) {
            std::memcpy(p, units, size_t(n) * 2);
            p += n;
        }
    };
    if (path && pathLength > 0 && GrepFormatHasPath(format)) {
        char16_t* const pathStart = p;
        putAll(path, pathLength);
        // A path keeps each byte that is not UTF-8 as a lone surrogate so that the file opens;
        // as text it shows U+FFFD there (one unit for one), as every path shown does.
        ov::posix::detail::ShowKeptBytes(pathStart, p);
        if (GrepFormatHasLine(format)) {
            put(u'(');
            char16_t digits[20];
            int n = 0;
            for (uint64_t v = line + 1; n == 0 || v != 0; v /= 10)
                digits[19 - n++] = char16_t(u'0' + v % 10);
            // line + 1 wraps only for 2^64 - 1, which no file has: it shows as 0.
            putAll(digits + 20 - n, n);
            put(u')');
        }
        put(u':');
        if (codePage != 0) {
            put(u'[');
            const std::u16string name = GetCodePageNameHost(codePage);
            putAll(name.data(), int64_t(name.size()));
            put(u']');
        }
        put(u' ');
    }
    // Format 1 shows no matched text; a line without a path (a failure or separator line)
    // is its text alone in every format.
    const bool withPath = path && pathLength > 0;
    if ((format != GrepFormat::FileNamesOnly || !withPath) && textLength > 0 && textLength <= end - p) {
        if (textLength >= ParallelCopyUnits && g_nMaxThread >= 2)
            memcpy_parallel(p, text, size_t(textLength) * 2);
        else
            std::memcpy(p, text, size_t(textLength) * 2);
        p += textLength;
    }
    *p = 0;
    return p - buffer;
}
