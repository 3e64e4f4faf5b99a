// Line text accessors: segments of text held by the caller and of document lines in every
// storage, the middle of a line, a view row and the whole document's length.

#include "core/runtime/host/codepage/code_page.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks how a piece of a line is cut out into a caller's buffer, first on plain text with
// MakeLineTextSegment, then through a document that holds its lines in memory or reads them in
// place from a temporary file. The segment's start, length, more and end values are compared along
// with the units written, because a caller walks a long line by adding each length to its
// position. The last test covers the accessors that return strings and lengths instead of filling
// a buffer.
struct CSegmentCase {
    const char* name;
    std::u16string text;
    uint64_t xStart;
    int64_t cchMax;
    bool truncated;
    int64_t start, cch;
    bool more, end;
};

TEST(MakeLineTextSegment, Table)
{
    const std::u16string pair = u"ab\U0001F600cd";  // the pair is at 2 and 3
    // The pair text has 6 units. A start at 3 falls on the low half and moves back to 2, giving 4
    // units. A cut at 3 would keep only the high half, so that is dropped and 2 units remain with
    // more to come. A start past the end keeps its value and sets neither more nor end, unlike a
    // start exactly at the end.
    const CSegmentCase cases[] = {
        {"whole", u"abcd", 0, 10, false, 0, 4, false, true},
        {"cut", u"abcd", 1, 2, false, 1, 2, true, false},
        {"start_inside_pair_moves_back", pair, 3, 10, false, 2, 4, false, true},
        {"end_inside_pair_drops_high", pair, 0, 3, false, 0, 2, true, false},
        {"at_end", u"abcd", 4, 3, false, 4, 0, false, true},
        {"at_end_truncated", u"abcd", 4, 3, true, 4, 0, true, false},
        {"past_end", u"abcd", 9, 3, false, 9, 0, false, false},
        {"truncated_text_has_more", u"abcd", 0, 10, true, 0, 4, true, false},
        {"zero_units", u"abcd", 1, 0, false, 1, 0, true, false},
    };
    for (const CSegmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        char16_t dst[16];
        std::fill(std::begin(dst), std::end(dst), u'#');
        const CLineTextSegment seg = MakeLineTextSegment(c.text.data(), int64_t(c.text.size()), c.xStart, dst, c.cchMax,
                                                         c.truncated);
        EXPECT_EQ(seg.m_nStatus, 0);
        EXPECT_EQ(seg.m_xStart, c.start);
        EXPECT_EQ(seg.m_cch, c.cch);
        EXPECT_EQ(seg.m_bMore, c.more);
        EXPECT_EQ(seg.m_bEnd, c.end);
        // substr throws for a start beyond the text, so the start of 9 in "past_end" is brought
        // down to 4, where the expected text is empty.
        EXPECT_EQ(std::u16string(dst, size_t(seg.m_cch)),
                  c.text.substr(std::min(size_t(c.start), c.text.size()), size_t(c.cch)));
        // The unit after the segment is untouched: no terminating zero is written, and a caller
        // must go by m_cch.
        EXPECT_EQ(dst[seg.m_cch], u'#');
    }
}

std::string Bytes(const std::u16string& text, uint32_t codePage)
{
    if (codePage == 65537) {
        std::string out;
        for (const char16_t c : text) {
            out += char(c & 0xFF);
            out += char(c >> 8);
        }
        return out;
    }
    if (codePage == 65538) {
        std::string out;
        for (const char16_t c : text) {
            out += char(c >> 8);
            out += char(c & 0xFF);
        }
        return out;
    }
    // Four bytes a unit is more than UTF-8 needs, which is at most three, so the conversion fits
    // and the string is then cut to the count returned.
    std::string out(text.size() * 4, '\0');
    out.resize(size_t(ov::Utf16ToMultiByte(65001, 0, text.data(), int(text.size()), out.data(), int(out.size()), nullptr)));
    return out;
}

// Every storage reads a line of 40 units whose pair sits across each cut; a destination of
// exactly cchMax units stays intact past its end.
TEST(GetLineTextSegment, EveryStorageNeverSplitsAPairNorWritesPastTheEnd)
{
    std::u16string line;
    for (int i = 0; i < 10; ++i)
        line += u"a\U0001F600b";
    const uint32_t pages[] = {0, 65537, 65538, 65001};
    for (const uint32_t page : pages) {
        SCOPED_TRACE(page);
        CTestDoc doc;
        // Declared outside the branch so that the file outlives it: the lines are read in place
        // from it throughout the loops below.
        std::unique_ptr<CTempTestFile> file;
        if (page == 0) {
            doc.AppendLines({line, u"z"});
        } else {
            file = std::make_unique<CTempTestFile>(Bytes(line + u"\nz", page));
            ASSERT_EQ(LoadLinesInPlace(doc, file->Path(), page), 0);
        }
        for (int64_t cchMax : {1, 2, 3, 7}) {
            std::u16string got;
            uint64_t x = 0;
            // With room for 2 units or more a segment is expected to advance by at least one, so
            // 40 units need at most 40 rounds. The bound only ends the loop if a segment makes no
            // progress.
            for (int guard = 0; guard < 100; ++guard) {
                std::unique_ptr<char16_t[]> dst(new char16_t[size_t(cchMax)]);
                std::vector<char16_t> copy(size_t(cchMax) + 4, u'#');
                const CLineTextSegment seg = doc.GetLineTextSegment(0, x, copy.data(), cchMax);
                doc.GetLineTextSegment(0, x, dst.get(), cchMax);  // caught by the address checker if it overruns
                ASSERT_EQ(seg.m_nStatus, 0);
                // The start must come back unchanged: no earlier segment ended inside a pair, so
                // there is no half to move back over.
                ASSERT_EQ(seg.m_xStart, int64_t(x));
                for (size_t k = size_t(cchMax); k < copy.size(); ++k) {
                    ASSERT_EQ(copy[k], u'#') << "written past cchMax";
                }
                const char16_t last = seg.m_cch > 0 ? copy[size_t(seg.m_cch - 1)] : u'a';
                ASSERT_FALSE(seg.m_bMore && last >= 0xD800 && last <= 0xDBFF) << "a pair split";
                got.append(copy.data(), size_t(seg.m_cch));
                x += uint64_t(seg.m_cch);
                // With room for one unit the walk stops at the first pair: "a" is read, then the
                // pair at 1 does not fit and the segment is empty. That is why the whole line is
                // compared only from 2 units up.
                if (seg.m_bEnd || (seg.m_cch == 0 && cchMax < 2))
                    break;
            }
            if (cchMax >= 2) {
                EXPECT_EQ(got, line) << cchMax;
            }
        }
    }
}

TEST(GetLineTextSegment, StatusesAndLimits)
{
    std::u16string longLine(100, u'q');
    CTempTestFile file(Bytes(longLine + u"\nz", 65001));
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), 0);
    char16_t dst[8];
    // A start far beyond the 100 units is no error: the status stays 0, the start is kept and the
    // length is 0.
    CLineTextSegment seg = doc.GetLineTextSegment(0, 67108865, dst, 8);
    EXPECT_EQ(seg.m_nStatus, 0);
    EXPECT_EQ(seg.m_xStart, 67108865);
    EXPECT_EQ(seg.m_cch, 0);
    seg = doc.GetLineTextSegment(0, 10, dst, 8);
    EXPECT_EQ(seg.m_cch, 8);
    EXPECT_TRUE(seg.m_bMore) << "known from the units read, 20 of 100";
    EXPECT_EQ(doc.GetLineTextSegment(5, 0, dst, 8).m_nStatus, 1);
    EXPECT_EQ(doc.GetLineTextSegment(-1, 0, dst, 8).m_nStatus, 1);
    // Comes last because the line's text is still in the file: once it is closed, the line that
    // was read above gives status 2.
    doc.m_File.Close();
    EXPECT_EQ(doc.GetLineTextSegment(0, 0, dst, 8).m_nStatus, 2) << "the source file is gone";
}

// A line read in place whose bytes convert to no unit (shift sequences only) is an empty
// segment, not a failure.
TEST(GetLineTextSegment, LineOfShiftSequencesIsEmpty)
{
    CTempTestFile file("\x1B(B\nz\n\x1B$B\x1B(B");
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 50220), 0);
    char16_t dst[8];
    for (const int64_t line : {0, 2}) {
        const CLineTextSegment seg = doc.GetLineTextSegment(line, 0, dst, 8);
        EXPECT_EQ(seg.m_nStatus, 0) << line;
        EXPECT_EQ(seg.m_cch, 0) << line;
    }
    // The line between the two still gives its "z", so the empty results come from the lines' own
    // bytes.
    EXPECT_EQ(doc.GetLineTextSegment(1, 0, dst, 8).m_cch, 1);
}

TEST(GetLineTextSegment, HexadecimalView)
{
    CTempTestFile file(std::string("\x01\xAB\xFF", 3));
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65540, 16), 0);
    char16_t dst[16];
    const CLineTextSegment seg = doc.GetLineTextSegment(0, 3, dst, 16);
    // Each byte shows as two digits and a blank, so column 3 is where the second byte starts.
    EXPECT_EQ(std::u16string(dst, size_t(seg.m_cch)), u"AB FF ");
    EXPECT_TRUE(seg.m_bEnd);
}

TEST(LineAccessors, MiddleRowsAndLength)
{
    CTestDoc doc;
    doc.AppendLines({u"hello", u"ab", u"last"}, LineEndCrLf);
    // The second argument is the column to stop before, not a count: from 1 to 3 gives "el", where
    // a count of 3 would give "ell". An end past the line is cut to its length.
    EXPECT_EQ(doc.GetMidStringLogical(CPointU{1, 0}, 3), u"el");
    EXPECT_EQ(doc.GetMidStringLogical(CPointU{1, 0}, 99), u"ello");
    EXPECT_EQ(doc.GetMidStringLogical(CPointU{5, 0}, 9), u"");
    EXPECT_EQ(doc.GetMidStringLogical(CPointU{3, 0}, 1), u"") << "an end before the start";
    EXPECT_EQ(doc.GetMidStringLogical(CPointU{0, 7}, 1), u"");
    // Lays out the view rows, which the row accessor below reads.
    ASSERT_GE(doc.ReCalcPos(true, 0, -1, false), 0);
    EXPECT_EQ(doc.GetTrueLineString(1, false), u"ab");
    EXPECT_EQ(doc.GetTrueLineString(1, true), u"ab\r\n");
    // The last line counts without a line end: 5 + 2, 2 + 2 and 4 make 15.
    EXPECT_EQ(doc.GetAllStringLength(0, false, true), 5 + 2 + 2 + 2 + 4);
    EXPECT_EQ(doc.GetAllStringLength(3, false, true), 3);
    CTestDoc empty;
    EXPECT_EQ(empty.GetAllStringLength(), 0);
}

}  // namespace
