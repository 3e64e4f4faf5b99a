// The pane's status fields over a real document object: every field of an empty document,
// character codes by code page, the position by column mode, base and page, the lines and
// columns fields, sums and averages, placeholders on large selections, and fields that
// run out of memory.
#include "core/document/cells/sum_cells.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/view/basic_view_status.h"
#include "core/view/status_char_code.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/view/pane_fixture.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <new>

namespace {

std::string Utf8(const std::u16string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Field(ov::CBasicView& view, int code, bool clicked = false)
{
    std::u16string text = u"stale";
    EXPECT_TRUE(view.GetStatusText(code, text, clicked)) << "code " << code;
    return Utf8(text);
}

void SelectStream(CTestPaneView& pane, CPointU a, CPointU b)
{
    pane.view.JumpLogical(b, false, true, -1);
    pane.data().m_bSel = 1;
    pane.data().m_ptSelStart = a;
    pane.data().m_ptSelEnd = b;
}

TEST(BasicViewStatus, EmptyDocumentFields)
{
    CPaneDoc doc;
    doc.Load({});
    ASSERT_EQ(doc.GetLineCount(), 0);
    CTestPaneView pane(doc);
    for (int code : {2, 3, 8, 9, 10, 11, 20})
        EXPECT_EQ(Field(pane.view, code), "") << "code " << code;
    EXPECT_EQ(Field(pane.view, 12), "Columns: 0 of 0");
    EXPECT_EQ(Field(pane.view, 13), "Average:  ");
    EXPECT_EQ(Field(pane.view, 14), "Sum:  ");
    EXPECT_EQ(Field(pane.view, 16), "Plain text");
    EXPECT_EQ(Field(pane.view, 17), "Bookmarks: 0");
}

TEST(BasicViewStatus, UnknownCodesReturnFalseWithEmptyText)
{
    CPaneDoc doc;
    doc.Load({u"abc"});
    CTestPaneView pane(doc);
    for (int code : {-1, 0, 1, 4, 5, 6, 7, 15, 18, 19, 21, 22, 1000}) {
        std::u16string text = u"stale";
        EXPECT_FALSE(pane.view.GetStatusText(code, text, true)) << "code " << code;
        EXPECT_TRUE(text.empty()) << "code " << code;
    }
}

struct CCharCodeCase {
    const char* name;
    std::vector<std::u16string> lines;
    uint8_t lineEnd;
    uint32_t codePage;
    CPointU caret;
    std::string text;
};

TEST(BasicViewStatus, CharacterCodeAtTheCaret)
{
    const std::u16string twoMarks = u"e\u0301\u0308z";
    const std::u16string fourMarks = u"e\u0301\u0308\u0323\u0330z";
    const std::vector<CCharCodeCase> cases = {
        {"crlf_line_end_utf8", {u"ab", u"c"}, LineEndCrLf, 65001, {2, 0}, "U+000D U+000A(0x0D 0x0A)"},
        {"lf_line_end_utf8", {u"ab", u"c"}, LineEndLf, 65001, {2, 0}, "U+000A(0x0A)"},
        {"cr_line_end_utf16", {u"ab", u"c"}, LineEndCr, 65537, {2, 0}, "U+000D(0x000D)"},
        {"end_of_last_line", {u"ab", u"c"}, LineEndLf, 65001, {1, 1}, ""},
        {"ascii_utf8", {u"xA"}, LineEndLf, 65001, {1, 0}, "U+0041(0x41)"},
        {"hiragana_utf8", {u"\u3042"}, LineEndLf, 65001, {0, 0}, "U+3042(0xE3 0x81 0x82)"},
        {"supplementary_utf16", {u"\U0001F600!"}, LineEndLf, 65537, {0, 0}, "U+1F600(0xD83D 0xDE00)"},
        {"supplementary_utf16_be", {u"\U0001F600!"}, LineEndLf, 65538, {0, 0}, "U+1F600(0xD83D 0xDE00)"},
        {"base_and_two_marks", {twoMarks}, LineEndLf, 65001, {0, 0},
         "U+0065 U+0301 U+0308(0x65 0xCC 0x81 0xCC 0x88)"},
        {"five_points_show_four", {fourMarks}, LineEndLf, 65001, {0, 0},
         "U+0065 U+0301 U+0308 U+0323(0x65 0xCC 0x81 0xCC 0x88 0xCC 0xA3)"},
        {"utf7_no_bytes", {u"\u3042"}, LineEndLf, 65000, {0, 0}, "U+3042"},
        {"binary_no_bytes", {u"A"}, LineEndLf, 65540, {0, 0}, "U+0041"},
        {"single_byte_page", {u"A"}, LineEndLf, 1252, {0, 0}, "U+0041(0x41)"},
        {"crlf_in_a_byte_page", {u"a", u"b"}, LineEndCrLf, 1252, {1, 0}, "U+000D U+000A(0x0D 0x0A)"},
    };
    for (const CCharCodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        AppendTestLines(doc, c.lines, c.lineEnd);
        doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
        doc.ReCalcPos(true, 0, -1, false);
        doc.m_nCodePage = c.codePage;
        CTestPaneView pane(doc);
        pane.view.JumpLogical(c.caret, false, true, -1);
        EXPECT_EQ(Field(pane.view, 3), c.text);
    }
}

// A selection that covers exactly the character at its top shows that character; a longer
// one shows nothing; a multi-selection hides the field.
TEST(BasicViewStatus, CharacterCodeOfASelection)
{
    CPaneDoc doc;
    doc.Load({u"xyz"});
    CTestPaneView pane(doc);
    SelectStream(pane, {2, 0}, {1, 0});
    EXPECT_EQ(Field(pane.view, 3), "U+0079(0x79)");
    SelectStream(pane, {0, 0}, {2, 0});
    EXPECT_EQ(Field(pane.view, 3), "");
    pane.data().m_pSelArray = new std::vector<CSel>{CSel{0, 0, 0, 1, 1, 1, -1}};
    EXPECT_EQ(Field(pane.view, 3), "");
}

struct CPositionCase {
    const char* name;
    uint8_t columnMode;
    bool zeroBase;
    CPointU caret;
    std::string text;
};

// "\tab" then an ideograph: in the view the tab takes the tab width (4 here), the ideograph
// two cells; the logical width counts the tab as one cell, except on a line without tabs.
TEST(BasicViewStatus, PositionByColumnModeAndBase)
{
    const std::vector<CPositionCase> cases = {
        {"view_after_tab", 0, false, {1, 1}, "Ln 2, Col 5"},
        {"view_after_wide", 0, false, {4, 1}, "Ln 2, Col 9"},
        {"logical_a_tab_counts_one", 1, false, {4, 1}, "Ln 2, Col 6"},
        {"logical_a_line_without_tab", 1, false, {3, 2}, "Ln 3, Col 5"},
        {"logical_w_counts_points", 2, false, {4, 1}, "Ln 2, Col 5"},
        {"logical_w_surrogates_once", 2, false, {6, 1}, "Ln 2, Col 6"},
        {"tab_a_after_wide", 3, false, {4, 1}, "Ln 2, Col 9"},
        {"tab_a_line_start", 3, false, {0, 1}, "Ln 2, Col 1"},
        {"zero_base_start", 1, true, {0, 0}, "Ln 0, Col 0"},
        {"zero_base_view", 0, true, {4, 1}, "Ln 1, Col 8"},
        {"one_base_start", 2, false, {0, 0}, "Ln 1, Col 1"},
    };
    for (const CPositionCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Config().m_CustomizeInfo.m_nTabSpace = 4;
        doc.Config().m_CustomizeInfo.m_bShowLogicalLine = c.columnMode;
        doc.Config().m_CustomizeInfo.m_byteShowLineNum = c.zeroBase ? 0x02 : 0;
        doc.Load({u"first", u"\tab\u6F22\U0001F600x", u"a\u6F22bc"});
        CTestPaneView pane(doc);
        pane.view.JumpLogical(c.caret, false, true, -1);
        EXPECT_EQ(Field(pane.view, 2), c.text);
    }
}

// With pages of three rows the caret on line 7 is on page 3: in view mode the line is its
// row inside the page, otherwise the logical line.
TEST(BasicViewStatus, PositionWithPages)
{
    for (uint8_t mode : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(mode));
        CPaneDoc doc;
        doc.Config().m_CustomizeInfo.m_bShowLogicalLine = mode;
        doc.Config().m_CustomizeInfo.m_bShowPage = true;
        doc.Load(NumberedLines(12));
        doc.m_nPageRows = 3;
        CTestPaneView pane(doc);
        pane.view.JumpLogical({2, 7}, false, true, -1);
        EXPECT_EQ(Field(pane.view, 2), mode == 0 ? "Page 3, Ln 2, Col 3" : "Page 3, Ln 8, Col 3");
        doc.m_nPageRows = 0;
        EXPECT_EQ(Field(pane.view, 2), "Ln 8, Col 3") << "no page length: no page";
    }
}

TEST(BasicViewStatus, CaretPastTheLogicalLinesHidesThePosition)
{
    CPaneDoc doc;
    doc.Load({u"a", u"b"});
    CTestPaneView pane(doc);
    pane.data().m_ptLogicalCaret = {0, 2};
    for (int code : {2, 3, 9, 10, 11})
        EXPECT_EQ(Field(pane.view, code), "") << "code " << code;
}

struct CSumCase {
    const char* name;
    std::u16string line;
    std::string sum;
    std::string average;
};

TEST(BasicViewStatus, SumAndAverageOfSelectedNumbers)
{
    const std::vector<CSumCase> cases = {
        {"three_and_four", u"3 4", "Sum: 7", "Average: 3.5"},
        {"negatives", u"-3 -4", "Sum: -7", "Average: -3.5"},
        {"integer_average", u"2 4", "Sum: 6", "Average: 3"},
        {"grouped_sum", u"1000 234", "Sum: 1,234", "Average: 617"},
        {"reals", u"1.5 and 2", "Sum: 3.5", "Average: 1.75"},
        {"thirds", u"1 1 2", "Sum: 4", "Average: 1.33333333333333"},
        {"no_numbers", u"none here", "Sum:  ", "Average:  "},
    };
    for (const CSumCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load({c.line, u"99"});
        CTestPaneView pane(doc);
        SelectStream(pane, {0, 0}, {int32_t(c.line.size()), 0});
        EXPECT_EQ(Field(pane.view, 14), c.sum);
        EXPECT_EQ(Field(pane.view, 13), c.average);
    }
    CPaneDoc doc;
    doc.Load({u"3 4"});
    CTestPaneView pane(doc);
    EXPECT_EQ(Field(pane.view, 14), "Sum:  ") << "no selection: a blank value";
}

TEST(BasicViewStatus, CharactersWordsLinesAndColumns)
{
    CTestModes modes;
    CPaneDoc doc;
    doc.Load({u"ab cd", u"ef,gh", u"ij", u"kl mn op"});
    CTestPaneView pane(doc);
    EXPECT_EQ(Field(pane.view, 9), "Characters: 0");
    EXPECT_EQ(Field(pane.view, 10), "Words: 0");
    EXPECT_EQ(Field(pane.view, 11), "Lines: 0 of 4");
    // From the middle of line 0 to the middle of line 3: "cd", line 1, line 2, "kl".
    SelectStream(pane, {3, 0}, {2, 3});
    EXPECT_EQ(Field(pane.view, 9), "Characters: 14");  // "cd\nef,gh\nij\nkl"
    EXPECT_EQ(Field(pane.view, 10), "Words: 5");
    EXPECT_EQ(Field(pane.view, 11), "Lines: 4 of 4");
    SelectStream(pane, {3, 0}, {0, 3});
    EXPECT_EQ(Field(pane.view, 11), "Lines: 3 of 4") << "an end at column 0 leaves its line out";
    EXPECT_EQ(Field(pane.view, 12), "Columns: 0 of 0");
    EXPECT_EQ(Field(pane.view, 20), "");
    pane.data().m_bLine = 1;
    EXPECT_EQ(Field(pane.view, 20), "Line selection");
    pane.data().m_bBox = 1;
    EXPECT_EQ(Field(pane.view, 20), "Box selection");
    pane.data().m_bBox = 0;
    pane.data().m_bLine = 0;

    doc.m_nCsvMode = modes.Add(u",", false, false);
    doc.ReCalcPos(true, 0, -1, false);
    pane.data().m_nSelColFirst = 0;
    pane.data().m_nSelColLast = 1;
    EXPECT_EQ(Field(pane.view, 16), "test");
    const std::string columns = Field(pane.view, 12);
    EXPECT_EQ(columns.rfind("Columns: 2 of ", 0), 0u) << columns;

    // A multi-selection counts each selection's lines.
    pane.data().m_nSelColFirst = pane.data().m_nSelColLast = -1;
    pane.data().m_pSelArray = new std::vector<CSel>{CSel{3, 3, 3, 0, 2, 2, -1}, CSel{0, 1, 1, 1, 1, 1, -1}};
    EXPECT_EQ(Field(pane.view, 11), "Lines: 3 of 4");
}

TEST(BasicViewStatus, BookmarksAndLineEnds)
{
    CPaneDoc doc;
    AppendTestLines(doc, {u"a", u"b", u"c"}, LineEndCr);
    doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
    doc.ReCalcPos(true, 0, -1, false);
    CTestPaneView pane(doc);
    EXPECT_EQ(Field(pane.view, 8), "CR");
    doc.BookmarkToggle(0, 1);
    doc.BookmarkToggle(2, 1);
    EXPECT_EQ(Field(pane.view, 17), "Bookmarks: 2");
}

// Above 4,096 selected lines the expensive fields wait for a click; field 8 waits above
// 4,096 lines in the document.
TEST(BasicViewStatus, LargeSelectionShowsPlaceholdersUntilClicked)
{
    CPaneDoc doc;
    std::vector<std::u16string> lines(5000, u"1 w");
    doc.Load(lines);
    CTestPaneView pane(doc);
    SelectStream(pane, {0, 0}, {3, 4999});
    EXPECT_EQ(Field(pane.view, 9), "Characters: (click to compute)");
    EXPECT_EQ(Field(pane.view, 10), "Words: (click to compute)");
    EXPECT_EQ(Field(pane.view, 13), "Average: (click to compute)");
    EXPECT_EQ(Field(pane.view, 14), "Sum: (click to compute)");
    EXPECT_EQ(Field(pane.view, 8), "Line ends: (click to compute)");
    EXPECT_EQ(Field(pane.view, 11), "Lines: 5,000 of 5,000") << "without a filter the lines are cheap";
    EXPECT_EQ(Field(pane.view, 9, true), "Characters: 19,999");
    EXPECT_EQ(Field(pane.view, 10, true), "Words: 10,000");
    EXPECT_EQ(Field(pane.view, 13, true), "Average: 1");
    EXPECT_EQ(Field(pane.view, 14, true), "Sum: 5,000");
    EXPECT_EQ(Field(pane.view, 8, true), "LF");
}

// The character code reads a bounded stretch from the caret, never the whole line: on a line
// of a million units the code at the caret is the same, near the line's start and its end.
TEST(BasicViewStatus, TheCharacterCodeReadsOnlyTheCharacterAtTheCaret)
{
    CPaneDoc doc;
    std::u16string line(1000000, u'a');
    line[500000] = u'e';
    line[500001] = u'\u0301';
    line[999999] = u'z';
    doc.Load({line});
    CTestPaneView pane(doc);
    struct CCase {
        int32_t x;
        const char* text;
    };
    const CCase cases[] = {{0, "U+0061(0x61)"}, {500000, "U+0065 U+0301(0x65 0xCC 0x81)"}, {999999, "U+007A(0x7A)"}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.x);
        pane.data().m_ptLogicalCaret = CPointU{c.x, 0};
        EXPECT_EQ(Field(pane.view, 3), c.text);
    }
    EXPECT_EQ(ov::LineUnitsFrom(&doc, 0, 10, 256).size(), 256u);
    EXPECT_EQ(ov::LineUnitsFrom(&doc, 0, 999998, 256), u"az");
    EXPECT_EQ(ov::LineUnitsFrom(&doc, 0, 1000000, 256), u"");
    EXPECT_EQ(ov::LineUnitsFrom(&doc, 1, 0, 256), u"");
}

// The sums of a multi-selection scan each selection where it lies (no copy of the selected
// text); a Stop given to the count (as the long work of a click gives it) leaves the sum and
// the words without a value, and the fields empty; the count runs again once the Stop is gone.
TEST(BasicViewStatus, SumsStreamAndAStoppedCountHasNoValue)
{
    CPaneDoc doc;
    doc.Load({u"12 30", u"5"});
    CTestPaneView pane(doc);
    pane.data().m_bSel = 1;
    pane.data().m_pSelArray = new std::vector<CSel>{CSel{1, 1, 1, 0, 1, 1, -1}, CSel{0, 0, 0, 0, 5, 5, -1}};
    int64_t sum = -1, count = -1;
    double real = -1;
    EXPECT_EQ(pane.view.SumSelectedNumbers(&sum, &real, &count), 0);
    EXPECT_EQ(sum, 47);
    EXPECT_EQ(count, 3);
    std::atomic<bool> stop {true};
    {
        const ov::CStatusStopScope scope(&stop);
        EXPECT_LT(pane.view.SumSelectedNumbers(&sum, &real, &count), 0);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(Field(pane.view, 14, true), "Sum:  ");
        EXPECT_EQ(Field(pane.view, 13, true), "Average:  ");
        EXPECT_EQ(Field(pane.view, 10, true), "");
        EXPECT_EQ(pane.view.CountSelectedWords(), -1);
    }
    EXPECT_EQ(Field(pane.view, 14, true), "Sum: 47");
    EXPECT_EQ(Field(pane.view, 10, true), "Words: 3");
}

// The selected characters counted as long work take its Stop: a Stop already given leaves
// the clicked field without a value for a stream over lines, a stream in one line and a
// multi-selection; without it they count.
TEST(BasicViewStatus, AStoppedCharacterCountHasNoValue)
{
    CPaneDoc doc;
    doc.Load({u"ab cd", u"ef,gh", u"ij", u"kl mn op"});
    CTestPaneView pane(doc);
    struct CShape {
        const char* name;
        std::function<void()> select;
        std::string counted;
    };
    const CShape shapes[] = {
        {"stream over lines", [&] { SelectStream(pane, {3, 0}, {2, 3}); }, "Characters: 14"},
        {"stream in a line", [&] { SelectStream(pane, {1, 3}, {5, 3}); }, "Characters: 4"},
        {"several selections",
         [&] {
             SelectStream(pane, {0, 0}, {2, 0});
             pane.data().m_pSelArray = new std::vector<CSel>{CSel{3, 3, 3, 0, 2, 2, -1}, CSel{0, 1, 1, 1, 1, 1, -1}};
         },
         ""},
    };
    std::atomic<bool> stop {true};
    for (const CShape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        shape.select();
        const std::string counted = Field(pane.view, 9, true);
        if (!shape.counted.empty()) {
            EXPECT_EQ(counted, shape.counted);
        }
        EXPECT_EQ(counted.rfind("Characters: ", 0), 0u) << counted;
        {
            const ov::CStatusStopScope scope(&stop);
            EXPECT_EQ(Field(pane.view, 9, true), "") << "a stopped count shows no value";
        }
        EXPECT_EQ(Field(pane.view, 9, true), counted) << "the next count is whole again";
        // Memory running out in the counts' run leaves no Stop behind on the thread.
        try {
            const ov::CStatusStopScope scope(&stop);
            throw std::bad_alloc();
        } catch (const std::bad_alloc&) {
        }
        EXPECT_EQ(CharCountStop(), nullptr);
        EXPECT_EQ(Field(pane.view, 9, true), counted) << "a run left by an exception stops no later count";
        pane.view.Deselect();
    }
}

// The code points of a range of a UTF-8 file read in place are counted from the file's bytes;
// a Stop set (the one the status counts run with) ends that walk before it measures a piece
// (before, the walk ran to its end and the Stop was asked only afterwards).
long (*g_pPointsBefore)(const char*, unsigned long) = nullptr;
int g_nPointWalks = 0;
long CountedPoints(const char* src, unsigned long len)
{
    ++g_nPointWalks;
    return g_pPointsBefore(src, len);
}

TEST(BasicViewStatus, AStopEndsTheCodePointWalkOfAFileReadInPlace)
{
    CPaneDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Utf8File, u"ab \U0001F600\u6F22\nsecond line\nthird\n", file));
    // The selection's count (lines in memory here) and the file's own walk over its bytes,
    // which a selection of a large file read in place takes.
    const auto points = [&] {
        const int64_t selected = doc.GetSelStringLength({1, 0}, {3, 2}, false, 0, 0, false, false, true, true, 0, false);
        const int64_t walked = doc.m_File.GetUnicodeLength(&doc, 0, 28, true, true, CharCountStop());
        return selected < 0 ? selected : walked < 0 ? walked : selected * 100 + walked;
    };
    g_pPointsBefore = Utf8Utf32Len_parallel;
    Utf8Utf32Len_parallel = CountedPoints;
    g_nPointWalks = 0;
    const int64_t counted = points();
    const int walks = g_nPointWalks;
    std::atomic<bool> stop{true};
    int64_t stopped = 0;
    {
        const ov::CStatusStopScope scope(&stop);
        g_nPointWalks = 0;
        stopped = points();
    }
    const int stoppedWalks = g_nPointWalks;
    Utf8Utf32Len_parallel = g_pPointsBefore;
    EXPECT_EQ(counted, 20 * 100 + 23);
    EXPECT_GT(walks, 0) << "counted from the file's bytes";
    EXPECT_LT(stopped, 0) << "a stopped count has no value";
    EXPECT_EQ(stoppedWalks, 0) << "the walk ends at the Stop";
}

// A real number met after integers (on a later line) sums every number again in reals.
TEST(BasicViewStatus, StreamedSumTurnsRealAcrossLines)
{
    CPaneDoc doc;
    doc.Load({u"1 2", u"3", u"0.5 x", u"7"});
    CTestPaneView pane(doc);
    SelectStream(pane, {0, 0}, {3, 2});
    EXPECT_EQ(Field(pane.view, 14, true), "Sum: 6.5");
    EXPECT_EQ(Field(pane.view, 13, true), "Average: 1.625");
}

TEST(BasicViewStatus, SumShapes)
{
    CTestModes modes;
    CPaneDoc doc;
    doc.Load({u"1,2,3", u"4,5.5,6", u"7,8,9"});
    CTestPaneView pane(doc);
    int64_t sum = 0, count = 0;
    double real = 0;
    // An empty plain selection: status 0 with count 0.
    SelectStream(pane, {1, 1}, {1, 1});
    EXPECT_EQ(pane.view.SumSelectedNumbers(&sum, &real, &count), 0);
    EXPECT_EQ(count, 0);
    // A multi-selection of empty selections has no text.
    pane.data().m_pSelArray = new std::vector<CSel>{CSel{2, 2, 2, 1, 1, 1, -1}, CSel{0, 0, 0, 1, 1, 1, -1}};
    EXPECT_EQ(pane.view.SumSelectedNumbers(&sum, &real, &count), ov::HRESULT(0x80004005u));
    EXPECT_EQ(count, 0);
    delete pane.data().m_pSelArray;
    pane.data().m_pSelArray = nullptr;
    // A text selection that holds a real number sums in reals.
    SelectStream(pane, {0, 1}, {5, 2});
    EXPECT_EQ(pane.view.SumSelectedNumbers(&sum, &real, &count), S_SUM_IS_REAL);
    EXPECT_DOUBLE_EQ(real, 4 + 5.5 + 6 + 7 + 8 + 9);
    EXPECT_EQ(count, 6);
    // Column 2 of every line of a separated-values document under a box (a plain text
    // selection with columns would sum its text).
    doc.m_nCsvMode = modes.Add(u",", false, false);
    SelectStream(pane, {0, 0}, {1, 2});
    pane.data().m_bBox = 1;
    pane.data().m_nSelColFirst = 2;
    pane.data().m_nSelColLast = 2;
    const ov::HRESULT status = pane.view.SumSelectedNumbers(&sum, &real, &count);
    EXPECT_GE(status, 0);
    EXPECT_EQ(sum, 3 + 6 + 9);
    EXPECT_EQ(count, 3);
}

}  // namespace

namespace {

// Under an active filter the lines field counts the shown lines, waits for a click above
// 4,096 lines, and shows 0 while the document is compared; in cell mode it counts the rows
// of the cell selection.
TEST(BasicViewStatus, LinesFieldUnderAFilterAndInCellMode)
{
    CPaneDoc doc;
    doc.Load(NumberedLines(6000));
    CTestPaneView pane(doc);
    for (int64_t y : {2, 4, 7})
        doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
    SetFilterInForce(doc, true);
    SelectStream(pane, {0, 1}, {0, 6});
    EXPECT_EQ(Field(pane.view, 11), "Lines: 3 of 6,000") << "lines 1, 3 and 5";
    SelectStream(pane, {0, 1}, {2, 6});
    EXPECT_EQ(Field(pane.view, 11), "Lines: 4 of 6,000") << "the bottom line counts past column 0";
    SelectStream(pane, {0, 0}, {0, 5000});
    EXPECT_EQ(Field(pane.view, 11), "Lines: (click to compute) of 6,000");
    EXPECT_EQ(Field(pane.view, 11, true), "Lines: 4,997 of 6,000");
    EXPECT_EQ(ov::CountShownLines(&doc, 0, 5000), 4997);
    EXPECT_EQ(ov::CountShownLines(&doc, 5990, 7000), 10) << "clamped to the document";
    doc.m_bFilterOff = 1;
    EXPECT_EQ(Field(pane.view, 11), "Lines: 5,000 of 6,000") << "the filter switched off";
    doc.m_bFilterOff = 0;
    pane.data().m_bSel = 0;

    CTestModes modes;
    SetFilterInForce(doc, false);
    doc.m_nCsvMode = modes.Add(u",", false, false);
    doc.m_bCsvCellMode = 1;
    pane.data().m_ptCellAnchor = {0, 9};
    pane.data().m_ptCell = {0, 3};
    EXPECT_EQ(Field(pane.view, 11), "Lines: 7 of 6,000");
    doc.m_bCsvCellMode = 0;
}

}  // namespace

namespace {

TEST(BasicViewStatus, LineEndKinds)
{
    struct CCase {
        const char* name;
        std::vector<uint8_t> ends;  ///< the line end of each line but the last
        std::string text;
    };
    const std::vector<CCase> cases = {
        {"crlf", {LineEndCrLf, LineEndCrLf}, "CR+LF"},
        {"cr", {LineEndCr, LineEndCr}, "CR"},
        {"lf", {LineEndLf, LineEndLf}, "LF"},
        {"mixed", {LineEndLf, LineEndCrLf}, "Mixed line ends"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load({u"a", u"b", u"c"});
        for (size_t y = 0; y < c.ends.size(); ++y)
            doc.RecordAt(int64_t(y))->SetLineEnd(c.ends[y]);
        CTestPaneView pane(doc);
        EXPECT_EQ(Field(pane.view, 8), c.text);
    }
}

// Cells selected in cell mode are summed cell by cell: the real pass when one holds a real.
TEST(BasicViewStatus, CellSelectionSums)
{
    CTestModes modes;
    CPaneDoc doc;
    doc.Load({u"x,1,2", u"y,3,4.5", u"z,5,6"});
    doc.m_nCsvMode = modes.Add(u",", false, false);
    doc.m_bCsvCellMode = 1;
    CTestPaneView pane(doc);
    pane.data().m_ptCellAnchor = {1, 0};
    pane.data().m_ptCell = {1, 2};
    EXPECT_EQ(Field(pane.view, 14), "Sum: 9");
    EXPECT_EQ(Field(pane.view, 13), "Average: 3");
    pane.data().m_ptCell = {2, 1};
    EXPECT_EQ(Field(pane.view, 14), "Sum: 10.5");
    EXPECT_EQ(Field(pane.view, 13), "Average: 2.625");
    doc.m_bCsvCellMode = 0;
}

}  // namespace

namespace {

// The text the large-file window asks for with signed code points, and the code page that
// stands for the system's ANSI page.
TEST(StatusCharCode, OverloadsAndAnsiPage)
{
    EXPECT_EQ(Utf8(ov::StatusCharCodeText(65001, std::vector<uint32_t>{})), "");
    EXPECT_EQ(Utf8(ov::StatusCharCodeText(65001, std::vector<int32_t>{})), "");
    EXPECT_EQ(Utf8(ov::StatusCharCodeText(65001, std::vector<int32_t>{0x3042, 0x3099})),
              Utf8(ov::StatusCharCodeText(65001, std::vector<uint32_t>{0x3042, 0x3099})));
    EXPECT_EQ(Utf8(ov::StatusCharCodeText(65537, std::vector<int32_t>{0x1F600})), "U+1F600(0xD83D 0xDE00)");
    EXPECT_EQ(Utf8(ov::StatusCharCodeText(65536, std::vector<uint32_t>{u'A'})),
              Utf8(ov::StatusCharCodeText(ov::AnsiCodePage(), std::vector<uint32_t>{u'A'})));
    EXPECT_EQ(Utf8(ov::StatusCharCodeText(0, std::vector<uint32_t>{0x41, 0x42, 0x43, 0x44, 0x45})),
              "U+0041 U+0042 U+0043 U+0044(0x0041 0x0042 0x0043 0x0044)");
}

}  // namespace
