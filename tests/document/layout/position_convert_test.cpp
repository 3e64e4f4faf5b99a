// Position conversions: logical to view and back on every cluster boundary of seeded
// wrapped and filtered documents, line ends by counting mode, serial arithmetic, counts
// with the quote prefix, and failed counts passed on by selection lengths.

#include "core/document/doc_parallel.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Checks a document's position arithmetic from both ends: a position turned into a view position
// and back must return unchanged, and a length counted one way must equal the length counted
// another way. A setup row picks wrapping, filter and record kind; the model class builds a seeded
// document from it and renumbers that document for the round trips. The later tests use small
// documents built by hand, whose numbers can be worked out on paper. Flags and line ends are set
// on the records first, and a recalculation has to follow before view positions are asked for.
struct CDocSetup {
    const char* name;
    uint8_t wrapMode;
    bool filter;
    bool small;
};

/// A document of seeded lines of ASCII words, wide characters and surrogate pairs.
class CConvertDoc {
public:
    // Texts are drawn before the hidden flags, from one generator, so a seed gives the same 120
    // lines in each setup. The flags must be in place before ReCalcPos at the end, because the
    // numbering is worked out from them.
    CConvertDoc(const CDocSetup& setup, uint32_t seed) : m_rng(seed)
    {
        ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
        m_config.m_CustomizeInfo.m_bWordWrap = true;
        m_config.m_CustomizeInfo.m_bKinsokuWrap = false;
        m_doc.m_pConfig = &m_config;
        m_doc.m_bCheckChars = true;
        m_doc.m_nFixedWrapWidth = 11;
        std::vector<std::u16string> lines;
        for (int i = 0; i < 120; ++i)
            lines.push_back(RandomText());
        m_doc.AppendLines(lines, LineEndCrLf);
        if (setup.small) {
            // Small records: the same texts without the wrap word.
            m_small.m_aLines.m_bSmall = 1;
            m_small.m_pConfig = &m_config;
            m_small.AppendLines(lines, LineEndCrLf);
        }
        CTestDoc& doc = Doc(setup);
        doc.m_byWrapMode = setup.wrapMode;
        if (setup.filter) {
            SetFilterInForce(doc, true);
            for (int64_t i = 0; i < doc.GetLineCount(); ++i)
                if (m_rng() % 4 == 0)
                    doc.RecordAt(i)->m_byFlags |= LINE_HIDDEN;
        }
        doc.ReCalcPos(true, 0, -1, false);
    }
    CTestDoc& Doc(const CDocSetup& setup) { return setup.small ? m_small : m_doc; }
    // Zero draws give an empty line. A surrogate pair adds two units in one draw, so 39 draws can
    // give up to 78 units.
    std::u16string RandomText()
    {
        std::u16string text;
        const uint32_t n = m_rng() % 40;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t r = m_rng() % 20;
            if (r < 3)
                text += u' ';
            else if (r < 5)
                text += char16_t(0x4E00 + m_rng() % 100);
            else if (r < 6)
                text += u"\U0001F600";
            else
                text += char16_t(u'a' + m_rng() % 26);
        }
        return text;
    }
    std::mt19937 m_rng;
    // Declared before both documents, which keep a pointer to it: members are destroyed in reverse
    // order, so the configuration outlives them.
    CConfigCore m_config;
    CTestDoc m_doc;
    CTestDoc m_small;
};

// The end of a text is a position too, so x runs up to and including the size. Each result is
// converted back with eight different hints, and all must give the same line and index.
TEST(PositionConvertTest, ViewToLogicalUndoesLogicalToViewOnEveryBoundary)
{
    const CDocSetup setups[] = {
        {"wrapped", 2, false, false},
        {"wrapped_filtered", 2, true, false},
        {"unwrapped_filtered", 0, true, false},
        {"unwrapped_full_records", 0, false, false},
        {"small_records", 0, false, true},
        {"small_records_filtered", 0, true, true},
    };
    for (const CDocSetup& setup : setups) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(testing::Message() << setup.name << " seed " << seed);
            CConvertDoc model(setup, seed);
            CTestDoc& doc = model.Doc(setup);
            if (setup.wrapMode) {
                ASSERT_GT(doc.m_nViewLines, doc.GetLineCount()) << "the lines wrap";
            }
            int failures = 0;
            for (int64_t line = 0; line < doc.GetLineCount() && failures < 5; ++line) {
                // A hidden line shares its view number with the next shown line, so the way back
                // could not return to it. The flag alone is no reason to skip: with the filter off
                // the line is shown.
                if (doc.IsHiddenLine(line) && doc.IsFilterApplied())
                    continue;
                const std::u16string text = doc.TextOf(line);
                for (int64_t x = 0; x <= int64_t(text.size()); ++x) {
                    if (x > 0 && x < int64_t(text.size()) && (text[size_t(x)] & 0xFC00) == 0xDC00)
                        continue;  // inside a surrogate pair
                    const CPointU view = doc.LogicalToView(CPointU{x, line}, false, false);
                    // No hint, the line itself, its neighbours, far lines and both ends: the
                    // hint only starts the search.
                    const int64_t last = doc.GetLineCount() - 1;
                    for (const int64_t hint : {int64_t(-1), line, line - 1, line + 1, line - 17, line + 40,
                                               int64_t(0), last}) {
                        const CPointU back = doc.ViewToLogical(view, 0, std::min(hint, last));
                        if (back.x != x || back.y != line) {
                            ADD_FAILURE() << "(" << x << ", " << line << ") -> view (" << view.x << ", "
                                          << view.y << ") -> (" << back.x << ", " << back.y << ") hint " << hint;
                            ++failures;
                        }
                    }
                }
            }
        }
    }
}

// Column 0 is asked for below the bottom, yet the answer is the end of the last text. A logical
// line past the end maps to the view line count, one more than the last view line's index.
TEST(PositionConvertTest, ViewLinesPastTheEnd)
{
    CDocSetup setup{"wrapped", 2, false, false};
    CConvertDoc model(setup, 5);
    CTestDoc& doc = model.Doc(setup);
    const int64_t last = doc.GetLineCount() - 1;
    int32_t outside = 0;
    CPointU p = doc.ViewToLogical(CPointU{0, doc.m_nViewLines + 10}, 0x10, -1, nullptr, &outside);
    EXPECT_EQ(outside, 0x7FFFFFFF);
    EXPECT_EQ(p.y, last);
    EXPECT_EQ(p.x, int64_t(doc.TextOf(last).size()));
    EXPECT_EQ(doc.LogicalToViewOrBottom(last + 5), doc.m_nViewLines);
}

TEST(PositionConvertTest, WithoutViewNumberingLinesAreViewLines)
{
    CTestDoc doc;
    doc.m_aLines.m_bSmall = 1;
    doc.AppendLines({u"a", u"bb", u"ccc"});
    doc.ReCalcPos(true, 0, -1, false);
    EXPECT_EQ(doc.LogicalToView(2, false), 2);
    EXPECT_EQ(doc.ViewToLogical(CPointU{0, 1}).y, 1);
    EXPECT_EQ(doc.m_nViewLines, 3);
}

// Mode 0 counts a line end at its real size, mode 1 as one unit, mode 2 as two: "ab" with CR LF
// gives 4, 3 and 4, "cd" with LF gives 3, 3 and 4. A line without a line end and the last line
// count their text alone.
TEST(PositionConvertTest, LineEndsByCountingMode)
{
    CTestDoc doc;
    doc.AppendLines({u"ab", u"cd", u"ef", u"gh", u"ij"});
    const uint8_t kinds[] = {LineEndCrLf, LineEndLf, LineEndCr, LineEndNone};
    for (int i = 0; i < 4; ++i)
        doc.RecordAt(i)->SetLineEnd(kinds[i]);
    struct CCase {
        int64_t line;
        uint8_t mode;
        int64_t expected;
    };
    const CCase cases[] = {
        {0, 0, 4}, {0, 1, 3}, {0, 2, 4}, {1, 0, 3}, {1, 1, 3}, {1, 2, 4}, {2, 0, 3}, {2, 2, 4},
        {3, 0, 2}, {3, 1, 2}, {3, 2, 2}, {4, 0, 2}, {4, 2, 2},
    };
    for (const CCase& c : cases) {
        EXPECT_EQ(doc.GetLogicalLineLengthWithCrLf(c.line, c.mode), c.expected)
            << "line " << c.line << " mode " << int(c.mode);
    }
    EXPECT_EQ(doc.GetReturnType(4), doc.m_byDefReturnType) << "the line before has no line end";
    EXPECT_EQ(doc.GetReturnType(1), LineEndLf);
    EXPECT_EQ(doc.SerialToLogical(5, 0, 0).y, 1);
    EXPECT_EQ(doc.SerialToLogical(5, 1, 0).x, 2);
    EXPECT_EQ(doc.SerialToLogical(5, 2, 0).x, 1);
}

// The serial steps count a line end as one unit: from (1,0) to (2,1) lie b, the line end, c and d,
// so 4. Steps too long for the document stop at its ends, but GetPrevPoint answers (-1,-1) at the
// very start.
TEST(PositionConvertTest, SerialArithmetic)
{
    CTestDoc doc;
    doc.AppendLines({u"ab", u"cde", u""}, LineEndCrLf);
    EXPECT_EQ(doc.LogicalPlusSerial(CPointU{0, 0}, 3).y, 1);
    EXPECT_EQ(doc.LogicalPlusSerial(CPointU{0, 0}, 3).x, 0);
    EXPECT_EQ(doc.LogicalPlusSerial(CPointU{1, 0}, 100).y, 2) << "past the end: the end of the last line";
    EXPECT_EQ(doc.GetPrevPoint(CPointU{0, 0}).x, -1);
    EXPECT_EQ(doc.GetPrevPoint(CPointU{0, 0}).y, -1);
    EXPECT_EQ(doc.GetPrevPoint(CPointU{0, 1}).x, 2);
    EXPECT_EQ(doc.LogicalMinusSerial(CPointU{1, 1}, 50).x, 0);
    EXPECT_EQ(doc.LogicalMinusSerial(CPointU{1, 1}, 50).y, 0);
    EXPECT_EQ(doc.LogicalMinusSerial(CPointU{0, 1}, 1).x, 2);
    EXPECT_EQ(doc.GetSerialBetweenTwoLogical(CPointU{1, 0}, CPointU{2, 1}), 4);
    EXPECT_EQ(doc.AddLenToPoint(CPointU{0, 0}, 4, false).y, 1);
    EXPECT_EQ(doc.AddLenToPoint(CPointU{0, 0}, 3, true).y, 1);
    EXPECT_EQ(doc.AddLenToPoint(CPointU{0, 0}, 3, false).y, 0);
    doc.m_bReading = 1;
    doc.AppendLines({u"x", u"y"});
    EXPECT_EQ(doc.GetLogicalLines(), doc.GetLineCount() - 1);
    EXPECT_EQ(doc.GetLogicalBottomPos(true).x, 0);
    doc.m_bReading = 0;
}

// The range from (0,0) to (1,1) takes "abc", the CR LF and "d", 3 + 2 + 1 = 6; the two-unit prefix
// on each of its two lines adds 4 and gives 10.
TEST(PositionConvertTest, CountsWithThePrefixAndFailedCounts)
{
    CConfigCore config;
    ov::MakeDefaultCustomizeInfo(-1, config.m_CustomizeInfo);
    std::u16string prefix = u"> ";
    std::copy(prefix.begin(), prefix.end() + 1, config.m_CustomizeInfo.m_szPrefix);
    CTestDoc doc;
    doc.m_pConfig = &config;
    doc.AppendLines({u"abc", u"de", u"f"}, LineEndCrLf);
    EXPECT_EQ(doc.LogicalToSerial("test", CPointU{0, 0}, CPointU{1, 1}, 0, 0, true, false, false, false, 0), 6);
    EXPECT_EQ(doc.LogicalToSerial("test", CPointU{0, 0}, CPointU{1, 1}, 0, 0, true, false, false, true, 0), 10)
        << "the prefix counts once per line of the range";
    EXPECT_EQ(doc.GetSelStringLength(CPointU{0, 0}, CPointU{1, 2}, false, 1, 0, false, false, true, false, 0, true), 8);
    EXPECT_EQ(doc.GetSelStringLength(CPointU{0, 0}, CPointU{1, 2}, false, 1, 4, true, false, true, false, 0, true),
              -0x5FFFFFD8);
    // Index 9 lies past the end of "f", and here it is an error instead of being cut to the text.
    // The code passes through int32_t so that it widens to a negative number; unsigned, it would
    // read as a length of over two billion.
    EXPECT_EQ(doc.GetSelStringLength(CPointU{0, 0}, CPointU{9, 2}, false, 1, 0, false, false, true, false, 0, false),
              int64_t(int32_t(0x80004005u)));
    // Makes the parallel count refuse to start. The selection length then returns the abort code,
    // but LogicalToSerial returns 0, which its caller cannot tell from an empty range.
    doc.m_nParallelStartAnswer = -1;
    EXPECT_EQ(doc.GetSelStringLength(CPointU{0, 0}, CPointU{1, 2}, false, 1, 0, false, false, true, false, 0, true),
              int64_t(int32_t(0x80004004u)))
        << "a refused count is passed on, never a short length";
    EXPECT_EQ(doc.LogicalToSerial("test", CPointU{0, 0}, CPointU{1, 1}, 0, 0, true, false, false, false, 0), 0);
}

// The copy must report exactly one unit more than the length query, for each ordered pair of the
// 13 positions; equal positions stay in, so empty selections are covered.
TEST(PositionConvertTest, SelectionLengthIsTheLengthOfTheCopyInEveryLineEndMode)
{
    // Every pair of positions, those between a CR and its LF included.
    CTestDoc doc;
    doc.AppendLines({u"ab", u"", u"c", u"de", u"f"}, LineEndCrLf);
    doc.RecordAt(2)->SetLineEnd(LineEndLf);
    doc.RecordAt(3)->SetLineEnd(LineEndCr);
    std::vector<CPointU> positions;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const int64_t n = doc.GetLineLength(y, true);
        const bool crlf = y + 1 < doc.GetLineCount() && doc.RecordAt(y)->GetLineEnd() == LineEndCrLf;
        for (int64_t x = 0; x <= n + (crlf ? 1 : 0); ++x)
            positions.push_back({x, y});
    }
    for (uint8_t mode = 0; mode < 4; ++mode)
        for (const CPointU a : positions)
            for (const CPointU b : positions) {
                if (b.y < a.y || (b.y == a.y && b.x < a.x))
                    continue;
                std::u16string text(64, u'\0');
                const int64_t r =
                    doc.GetSelStringLogicalBuf(text.data(), text.size(), a, b, false, mode, false, false, false, false);
                for (const bool clamp : {false, true}) {
                    const int64_t n = doc.GetSelStringLength(a, b, false, mode, 0, false, false, true, false, 0, clamp);
                    ASSERT_EQ(r, n + 1) << "mode " << int(mode) << " clamp " << clamp << " (" << a.x << "," << a.y
                                        << ")-(" << b.x << "," << b.y << ")";
                }
            }
}

}  // namespace

namespace {

TEST(PositionConvertTest, AdjustLogicalPosLeavesHiddenLines)
{
    CTestDoc doc;
    doc.AppendLines({u"zero", u"one", u"two", u"three", u"four"});
    SetFilterInForce(doc, true);
    for (int64_t i : {1, 3, 4})
        doc.RecordAt(i)->m_byFlags |= LINE_HIDDEN;
    doc.ReCalcFilter(-1);
    struct CCase {
        const char* name;
        CPointU in;
        CPointU out;
    };
    const CCase cases[] = {
        {"visible_kept", {2, 2}, {2, 2}},
        {"hidden_to_next_visible", {2, 1}, {0, 2}},
        {"hidden_at_the_end_to_previous", {3, 4}, {0, 2}},
        {"index_cut_to_the_line", {9, 0}, {4, 0}},
        {"negative_line", {3, -5}, {0, 0}},
        {"past_the_end", {1, 50}, {0, 2}},
    };
    for (const CCase& c : cases) {
        const CPointU p = doc.AdjustLogicalPos(c.in, true);
        EXPECT_EQ(p.x, c.out.x) << c.name;
        EXPECT_EQ(p.y, c.out.y) << c.name;
    }
    int64_t top = -1, bottom = -1;
    EXPECT_FALSE(doc.GetRestrictedTopBottomView(top, bottom));
    EXPECT_EQ(top, 0);
    EXPECT_EQ(bottom, 2);
    EXPECT_EQ(doc.ViewToLogicalAboveTop(1, -1), 2);
    EXPECT_TRUE(doc.IsFilterHiddenLine(3));
    // Turning the filter off leaves the flag on the record: IsHiddenLine goes by the flag alone,
    // IsFilterHiddenLine also needs the filter in force.
    SetFilterInForce(doc, false);
    EXPECT_FALSE(doc.IsFilterHiddenLine(3));
    EXPECT_TRUE(doc.IsHiddenLine(3));
}

// A recalculation asked for during reading returns 0, numbers nothing and sets the pending flag.
// The test asks again once reading has ended, and that call numbers the four lines.
TEST(PositionConvertTest, RecalculationWhileReadingIsOnlyNoted)
{
    CTestDoc doc;
    doc.AppendLines({u"a", u"b", u"c", u"d"});
    doc.m_bReading = 1;
    EXPECT_EQ(doc.ReCalcPos(false, 0, -1, false), 0);
    EXPECT_TRUE(doc.m_bReCalcPosPending);
    EXPECT_EQ(doc.m_nViewLines, 0);
    EXPECT_EQ(doc.LogicalToSerial("test", CPointU{0, 0}, CPointU{0, 2}, 0, 0, true, false, false, false, 0), 0)
        << "the walk refuses while a file is read";
    doc.m_bReading = 0;
    EXPECT_EQ(doc.ReCalcPos(false, 0, -1, false), 1);
    EXPECT_EQ(doc.m_nViewLines, 4);
}

}  // namespace

// A document whose lines are untouched in file order counts a span from the file's bytes;
// that count is the one the line walk gives, in units and in code points, for lines read
// in place from UTF-16, UTF-8 and single-byte files.
TEST(PositionConvertTest, SpanLengthFromTheFileAgreesWithTheWalk)
{
    const std::u16string text = u"ab\u00e9\r\n\U0001F600x\ny\rz\u20ac\r\n\r\nlast";
    struct CStorage {
        const char* name;
        uint32_t codePage;
        std::string bytes;
    };
    std::string utf16;
    for (char16_t c : text) {
        utf16 += char(c & 0xFF);
        utf16 += char(c >> 8);
    }
    // Code page 1252 has no code for the emoji, so its file has a Q there. The texts may differ
    // between rows because the two counts are compared within one document.
    const CStorage storages[] = {
        {"utf16", 65537, utf16},
        {"utf8", 65001, "ab\xc3\xa9\r\n\xf0\x9f\x98\x80x\ny\rz\xe2\x82\xac\r\n\r\nlast"},
        {"cp1252", 1252, "ab\xe9\r\nQx\ny\rz\x80\r\n\r\nlast"},
    };
    std::mt19937 rng(3160);
    for (const CStorage& s : storages) {
        SCOPED_TRACE(s.name);
        CTestDoc doc;
        CTempTestFile file(s.bytes);
        ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), s.codePage), 0);
        // What opening such a file sets besides the lines.
        doc.m_File.m_bUnicode = s.codePage == 65537;
        doc.m_bSingleByteCP = s.codePage == 1252;
        doc.m_File.m_nRangeEnd = doc.m_File.m_nFileSize;
        const int64_t lines = doc.GetLineCount();
        ASSERT_EQ(lines, 6);
        for (int i = 0; i < 300; ++i) {
            // The lines are ordered before the indexes are drawn, as each index is limited by the
            // length of its own line. An index may fall inside the surrogate pair, and the two
            // counts must agree there too.
            CPointU a{0, int64_t(rng() % uint64_t(lines))}, b{0, int64_t(rng() % uint64_t(lines))};
            if (b.y < a.y)
                std::swap(a, b);
            a.x = int64_t(rng() % uint64_t(doc.GetLineLength(a.y, true) + 1));
            b.x = int64_t(rng() % uint64_t(doc.GetLineLength(b.y, true) + 1));
            if (a.y == b.y && b.x < a.x)
                std::swap(a.x, b.x);
            for (bool utf32 : {false, true}) {
                // The flag picks the route: 1 lets the count come from the file's bytes, 0 forces
                // the walk over the lines. Nothing else changes between the two calls, so a
                // difference can only come from the route.
                doc.m_bFileOrderIntact = 1;
                const int64_t fromFile = doc.GetSelStringLength(a, b, false, 0, 0, false, false, true, utf32, 0, true);
                doc.m_bFileOrderIntact = 0;
                const int64_t walked = doc.GetSelStringLength(a, b, false, 0, 0, false, false, true, utf32, 0, true);
                ASSERT_EQ(fromFile, walked) << a.x << "," << a.y << " " << b.x << "," << b.y << " utf32 " << utf32;
            }
        }
    }
}
