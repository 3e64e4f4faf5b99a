// View cuts of find in files with the threshold lowered to a few units: the table of cuts,
// and seeded texts scanned view by view against a scan of the whole text (no match and no
// number lost, split or found twice); conversions and round trips of find texts.

#include "core/document/grep/grep_views.h"

#include "core/runtime/host/codepage/multibyte_map.h"

#include <gtest/gtest.h>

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
