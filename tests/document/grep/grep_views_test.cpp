// View cuts of find in files with the threshold lowered to a few units: the table of cuts,
// and seeded texts scanned view by view against a scan of the whole text (no match and no
// number lost, split or found twice); conversions and round trips of find texts.

#include "core/document/grep/grep_views.h"

#include "core/document/grep/grep_file_loop.h"

#include "core/runtime/host/codepage/code_page_names.h"
#include "core/runtime/host/codepage/multibyte_map.h"
#include "core/runtime/kernels/kernel_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>

namespace {

std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

}  // namespace

TEST(GrepCutView, Table)
{
    constexpr int64_t From = 8;
    struct {
        const char* name;
        std::string text;
        int32_t findLength, findBreaks;
        int64_t searched, advance;
        bool atLine;
    } cases[] = {
        {"a short view is searched whole", "abc\ndef", 3, 0, 7, 7, false},
        {"the last line end of the second half", "0123456789\nab\ncdef", 3, 0, 13, 13, false},
        {"the CR of a CR LF", "0123456789\r\nabcdef", 3, 0, 10, 10, false},
        {"a CR LF whose LF stands at the threshold is cut at its CR", "0123456\r\nabcdef", 3, 0, 7, 7, false},
        {"by line: the same", "0123456\r\nabcdef", 0, 0, 7, 7, true},
        {"a find text with a line end starts one line earlier", "0123456789\nab\ncdef", 3, 1, 13, 10, false},
        {"never before the threshold", "01234\n6789ab\ncdef", 3, 2, 12, 12, false},
        {"no line end: the whole view, overlap find length - 1", "0123456789abcdefgh", 4, 0, 18, 15, false},
        {"no line end, a find text with a line end", "0123456789abcdefgh", 4, 1, 18, 14, false},
        {"by line: the last line end", "0123456789\nab 12\n34", 0, 0, 16, 16, true},
        {"by line: a number at the fixed cut moves the cut before it", "abcdefghij 1234.5678 xyzxyz", 0, 0, 11, 11,
         true},
        {"by line: the fixed cut between words stays", "abcdefghijklmnop qrstuvwxyz", 0, 0, 16, 16, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string wide = Wide(c.text);
        int64_t searchedW = int64_t(wide.size()), searchedA = int64_t(c.text.size());
        int64_t advanceW = 0, advanceA = 0;
        if (c.atLine) {
            advanceW = GrepCutViewAtLineW(wide.data(), searchedW, c.findBreaks, From, 16);
            advanceA = GrepCutViewAtLineA(c.text.data(), searchedA, c.findBreaks, From, 16);
        } else {
            advanceW = GrepCutViewW(wide.data(), searchedW, c.findLength, c.findBreaks, From);
            advanceA = GrepCutViewA(c.text.data(), searchedA, c.findLength, c.findBreaks, From);
        }
        EXPECT_EQ(searchedW, c.searched);
        EXPECT_EQ(advanceW, c.advance);
        EXPECT_EQ(searchedA, c.searched);
        EXPECT_EQ(advanceA, c.advance);
    }
}

// Seeded texts scanned in views of 32 units (the cut from 16 on): every match of a find text
// is found in exactly one view, as a scan of the whole text finds it; every number of the
// by-line cut is read whole.
TEST(GrepCutView, ViewsFindWhatTheWholeTextHolds)
{
    std::mt19937 random(1229);
    int skipped = 0;
    const char alphabet[] = "xxy\n 12.,z";
    for (int round = 0; round < 3000; ++round) {
        std::string text(size_t(40 + random() % 200), 'a');
        for (char& c : text)
            c = alphabet[random() % (sizeof(alphabet) - 1)];
        if (round % 3 == 0)  // long stretches without a line end
            for (char& c : text)
                if (c == '\n')
                    c = 'y';
        const std::string find = std::string("xy").substr(0, 1 + random() % 2) + (random() % 2 ? "x" : "");
        std::set<size_t> whole, viewed;
        for (size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + 1))
            whole.insert(at);
        std::set<std::pair<size_t, size_t>> numbers, viewedNumbers;
        const auto digitRuns = [](const std::string& s, size_t from, size_t to, std::set<std::pair<size_t, size_t>>& out) {
            for (size_t i = from; i < to;) {
                if (s[i] < '0' || s[i] > '9') {
                    ++i;
                    continue;
                }
                size_t j = i;
                while (j < to && s[j] >= '0' && s[j] <= '9')
                    ++j;
                out.insert({i, j});
                i = j;
            }
        };
        digitRuns(text, 0, text.size(), numbers);
        bool wholeNumber = false;
        for (const bool byLine : {false, true}) {
            for (size_t view = 0; view < text.size();) {
                int64_t searched = int64_t(std::min<size_t>(32, text.size() - view));
                const bool last = view + size_t(searched) == text.size();
                int64_t advance = searched;
                if (!last) {
                    advance = byLine ? GrepCutViewAtLineA(text.data() + view, searched, 0, 16, 24)
                                     : GrepCutViewA(text.data() + view, searched, int32_t(find.size()), 0, 16);
                }
                ASSERT_GT(advance, 0);
                const std::string shown = text.substr(view, size_t(searched));
                if (byLine) {
                    digitRuns(text, view, view + size_t(searched), viewedNumbers);
                    // A view whose whole second half is one number cannot be cut outside it.
                    if (!last && text.substr(view, 32).find_first_not_of("0123456789abcdef.,:-+/_'", 16) >= 24)
                        wholeNumber = true;
                } else {
                    for (size_t at = shown.find(find); at != std::string::npos; at = shown.find(find, at + 1)) {
                        if (int64_t(at) < advance) {
                            ASSERT_TRUE(viewed.insert(view + at).second) << "found twice at " << view + at;
                        }
                    }
                }
                view += size_t(advance);
            }
        }
        ASSERT_EQ(viewed, whole) << text << " / " << find;
        skipped += wholeNumber;
        if (!wholeNumber) {
            ASSERT_EQ(viewedNumbers, numbers) << text;
        }
    }
    EXPECT_LT(skipped, 300);
}

// Bytes of single-byte code pages with a table, converted under every kernel family, equal
// the host converter's units: seeded texts of mostly ASCII with bytes from 0x80 alone, in
// runs and around multiples of 8,192 bytes, lengths up to about 24,600 bytes, a capacity
// below the length; no unit is written past the result.
TEST(GrepBytesToUtf16, SingleBytePagesEqualTheHostConverterOnSeededBytes)
{
    struct CRestore {
        ~CRestore() { ov::SetVectorKernelsUpTo(was); }
        const ov::EKernelSelection was = ov::KernelSelection();
    } restore;
    std::mt19937 random(1252);
    int converted = 0;
    for (const uint32_t cp : {1252u, 1251u, 1250u, 28591u}) {
        ov::CMultiByteInfo converter;
        ASSERT_EQ(converter.SetCP(cp), 0);
        ASSERT_TRUE(converter.m_bSingleByte && converter.m_bAsciiSafe) << cp;
        for (int round = 0; round < 40; ++round) {
            const size_t n = round < 4 ? size_t(round) : size_t(random() % 24600);
            std::string bytes(n, 'a');
            for (char& b : bytes)
                b = char(random() % 0x7F + 1);
            const int highs = int(random() % 6);
            for (int h = 0; h < highs && n > 0; ++h) {
                size_t at = random() % n;
                if (h % 2 == 0 && n > 8193)  // around a multiple of 8,192
                    at = 8192 * (1 + random() % (n / 8192 >= 2 ? 2 : 1)) - 2 + random() % 4;
                const size_t run = 1 + random() % 40;
                for (size_t i = at; i < n && i < at + run; ++i)
                    bytes[i] = char(0x80 + random() % 0x80);
            }
            std::u16string want(n + 1, u'\0');
            const int64_t units = n == 0 ? 0 : BytesToWideHost(cp, bytes.data(), int64_t(n), want.data(), int64_t(n + 1));
            ASSERT_EQ(units, int64_t(n));
            want.resize(n);
            const int64_t capacity = round % 5 == 4 && n > 10 ? int64_t(n) - 7 : int64_t(n) + 16;
            for (const ov::EKernelSelection family :
                 {ov::EKernelSelection::Scalar, ov::EKernelSelection::Sse2, ov::EKernelSelection::Avx2}) {
                ov::SetVectorKernelsUpTo(family);
                SCOPED_TRACE("code page " + std::to_string(cp) + ", round " + std::to_string(round) + ", family " +
                             std::to_string(int(ov::KernelSelection())));
                std::u16string out(size_t(std::max<int64_t>(capacity, 0)) + 8, u'\xFFFF');
                const int64_t got = GrepBytesToUtf16(cp, bytes.data(), int64_t(n), out.data(), capacity, converter);
                const int64_t kept = std::min<int64_t>(int64_t(n), capacity);
                ASSERT_EQ(got, n == 0 ? 0 : kept);
                EXPECT_TRUE(out.compare(0, size_t(got), want, 0, size_t(got)) == 0);
                for (size_t i = size_t(got); i < out.size(); ++i)
                    ASSERT_EQ(out[i], u'\xFFFF') << i;
                converted += int(got);
            }
        }
    }
    EXPECT_GT(converted, 1000000);
}

TEST(GrepBytesToUtf16, TableAndConverter)
{
    ov::CMultiByteInfo latin;
    ASSERT_EQ(latin.SetCP(1252), 0);
    const std::string bytes = "caf\xe9";
    char16_t out[8] = {};
    EXPECT_EQ(GrepBytesToUtf16(1252, bytes.data(), 4, out, 8, latin), 4);
    EXPECT_EQ(std::u16string(out, 4), u"caf\u00e9");
    ov::CMultiByteInfo none;
    EXPECT_EQ(GrepBytesToUtf16(65001, "\xc3\xa9", 2, out, 8, none), 1);
    EXPECT_EQ(out[0], u'\u00e9');
    EXPECT_EQ(GrepBytesToUtf16(65001, "x", 0, out, 8, none), 0);

    // A find text survives a code page that has its characters, not one that lacks them.
    EXPECT_TRUE(CodePageRoundTrips(1252, u"caf\u00e9", 4, latin));
    EXPECT_FALSE(CodePageRoundTrips(1252, u"\u4e2d", 1, latin));
    ov::CMultiByteInfo sjis;
    sjis.SetCP(932);
    EXPECT_TRUE(CodePageRoundTrips(932, u"\u4e2d\u6587", 2, sjis));
    EXPECT_FALSE(CodePageRoundTrips(932, u"\u00e9\u0451", 2, sjis));
}

// The rest of a line that crossed the view before's end is skipped to its first line end in
// the searched text (a CR LF's CR, a lone CR, an LF), or -1 when the line goes on past it;
// nothing is found from the searched length on. The same for UTF-16 units and bytes.
TEST(GrepMapToLineEnd, Table)
{
    const struct {
        const char* text;
        int64_t from, searched, want;
    } rows[] = {
        {"abc\r\ndef", 0, 8, 3}, {"abc\r\ndef", 3, 8, 3}, {"abc\r\ndef", 4, 8, 4}, {"abc\r\ndef", 5, 8, -1},
        {"abc\rdef\n", 1, 8, 3}, {"abcdef\nx", 0, 6, -1}, {"abcdef\nx", 0, 7, 6}, {"\nabc", 0, 4, 0},
        {"abc", 3, 3, -1},         {"abc", 5, 3, -1},        {"", 0, 0, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " from " + std::to_string(row.from));
        const std::string bytes = row.text;
        const std::u16string units = Wide(bytes);
        EXPECT_EQ(GrepMapToLineEndA(bytes.data(), row.from, row.searched), row.want);
        EXPECT_EQ(GrepMapToLineEndW(units.data(), row.from, row.searched), row.want);
    }
}
