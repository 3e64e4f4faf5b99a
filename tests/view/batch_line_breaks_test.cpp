// The batch Replace list with a replacement that holds a line break: the break becomes a
// line break, as Replace All makes it (a plain CR, LF or CR LF, or one an expression's
// template gives), taking the line's own line end, over the whole document, inside a
// selection, at several carets' selections and under a filter that hides lines (whose lines
// stay as they are); the filter limit refuses it in words. One Undo gives back the text, the
// line ends and the selection; Redo the lines made. (The breaks went into one line's text.)

#include "core/document/replace/filter_line_change.h"
#include "tests/view/filter_model_reference.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using CItems = std::vector<CBasicDoc::CMultiItem>;
constexpr uint64_t Regex = ovFindReplaceRegExp;

/// The line ends of the document, one letter a line: C for CR LF, R for CR, L for LF, - for
/// none.
std::string LineEnds(CDocCore& doc)
{
    std::string out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        out += "CRL-"[doc.GetReturnType(y) & 3];
    return out;
}

/// No line holds a CR or an LF in its text.
bool NoBreakInText(CPaneDoc& doc)
{
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        if (doc.Line(y).find_first_of(u"\r\n") != std::u16string::npos)
            return false;
    return true;
}

struct CBreakCase {
    const char* name;
    uint8_t lineEnd;  // of the document's lines
    CItems items;
    uint64_t flags;
    CPointU from, to;  // the selection before (from == to: the caret alone)
    const char16_t* text;
    const char* ends;
    const char* seen;  // the selection and caret after
};

const std::vector<std::u16string> Text = {u"a,b", u"c,d", u"e"};

const CBreakCase Cases[] = {
    {"a_plain_line_feed", LineEndLf, {{u",", u"\n", 0}}, 0, {0, 0}, {0, 0}, u"a|b|c|d|e", "LLLLL", "caret (1,4)"},
    {"a_plain_cr_lf_in_a_lf_document", LineEndLf, {{u",", u"\r\n", 0}}, 0, {0, 0}, {0, 0}, u"a|b|c|d|e", "LLLLL",
     "caret (1,4)"},
    {"a_lone_cr", LineEndLf, {{u",", u"\r", 0}}, 0, {0, 0}, {0, 0}, u"a|b|c|d|e", "LLLLL", "caret (1,4)"},
    {"a_line_feed_in_a_cr_lf_document", LineEndCrLf, {{u",", u"\n", 0}}, 0, {0, 0}, {0, 0}, u"a|b|c|d|e",
     "CCCCC", "caret (1,4)"},
    {"an_expression_template", LineEndLf, {{u",(.)", u"\\n[\\1]\\n", Regex}}, 0, {0, 0}, {0, 0},
     u"a|[b]||c|[d]||e", "LLLLLLL", "caret (1,6)"},
    {"two_breaks_in_one_replacement_and_a_plain_item", LineEndLf, {{u",", u"\n-\n", 0}, {u"d", u"D", 0}}, 0,
     {0, 0}, {0, 0}, u"a|-|b|c|-|D|e", "LLLLLLL", "caret (1,6)"},
    {"inside_a_selection_of_one_line", LineEndLf, {{u",", u"\n", 0}}, ovFindReplaceSelOnly, {0, 1}, {3, 1},
     u"a,b|c|d|e", "LLLL", "sel (0,1)-(1,2); caret (1,2)"},
    {"inside_a_selection_over_lines", LineEndLf, {{u",", u"\n", 0}}, ovFindReplaceSelOnly, {0, 0}, {3, 1},
     u"a|b|c|d|e", "LLLLL", "sel (0,0)-(1,3); caret (1,3)"},
    {"inside_a_selection_from_a_lines_middle", LineEndCrLf, {{u"[,e]", u"\\r\\n", Regex}}, ovFindReplaceSelOnly,
     {1, 0}, {1, 2}, u"a|b|c|d||", "CCCCCC", "sel (1,0)-(0,5); caret (0,5)"},
};

TEST(BatchLineBreaks, ALineBreakInAReplacementMakesALineBreak)
{
    for (const CBreakCase& c : Cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        CPaneDoc doc;
        doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
        AppendTestLines(doc, Text, c.lineEnd);
        doc.ReCalcPos(true, 0, -1, false);
        CTestPaneView pane(doc);
        if (c.from.x != c.to.x || c.from.y != c.to.y)
            SelectStreamAlone(pane, c.from, c.to);
        const std::string before = ShownSelection(pane);
        const std::string endsBefore = LineEnds(doc);
        int64_t count = 0;
        EXPECT_EQ(pane.view.ReplaceMulti(c.items, c.flags | ovFindNext, &count), 0);
        EXPECT_GT(count, 0);
        EXPECT_EQ(LinesJoined(doc), c.text);
        EXPECT_EQ(LineEnds(doc), c.ends);
        EXPECT_TRUE(NoBreakInText(doc));
        EXPECT_EQ(ShownSelection(pane), c.seen);
        EXPECT_TRUE(doc.m_bModified);
        // One step: Undo gives everything back, Redo the lines made.
        EXPECT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(LinesJoined(doc), u"a,b|c,d|e");
        EXPECT_EQ(LineEnds(doc), endsBefore);
        EXPECT_EQ(ShownSelection(pane), before);
        EXPECT_FALSE(doc.m_bModified);
        EXPECT_EQ(doc.m_UndoList.Size(), 0u);
        EXPECT_EQ(pane.view.UndoRedo(true), 1);
        EXPECT_EQ(LinesJoined(doc), c.text);
        EXPECT_EQ(LineEnds(doc), c.ends);
        EXPECT_TRUE(NoBreakInText(doc));
        EXPECT_TRUE(doc.m_bModified);
        EXPECT_EQ(doc.m_RedoList.Size(), 0u);
    }
}

// Through the document object alike (the batch's own entry).
TEST(BatchLineBreaks, TheDocumentsEntryMakesTheLineBreaksToo)
{
    CPaneSettingsGuard settings;
    CPaneDoc doc;
    doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
    AppendTestLines(doc, Text, LineEndCrLf);
    doc.ReCalcPos(true, 0, -1, false);
    int64_t count = 0;
    EXPECT_EQ(doc.ReplaceMulti({{u",", u"\r\n", 0}}, 0, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(LinesJoined(doc), u"a|b|c|d|e");
    EXPECT_EQ(LineEnds(doc), "CCCCC");
    EXPECT_TRUE(NoBreakInText(doc));
}

// A selection on each of two lines (several carets' selections): each selection's breaks
// are made and the selections follow their text onto the lines made.
TEST(BatchLineBreaks, SelectionsOfSeveralCaretsFollowTheLinesMade)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    CPaneDoc doc;
    doc.Load({u"a,b,c", u"d,e"});
    CTestPaneView pane(doc);
    pane.view.Deselect();
    CViewData& d = pane.data();
    d.m_pSelArray = new std::vector<CSel>{MakeSel({0, 1}, {3, 1}, {3, 1}), MakeSel({2, 0}, {5, 0}, {5, 0})};
    d.m_bSel = 1;
    d.m_ptSelStart = {0, 1};
    d.m_ptSelEnd = {3, 1};
    pane.view.SetLogicalCaretData({3, 1}, false);
    int64_t count = 0;
    EXPECT_EQ(pane.view.ReplaceMulti({{u",", u"\n", 0}}, ovFindNext | ovFindReplaceSelOnly, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(LinesJoined(doc), u"a,b|c|d|e");
    EXPECT_TRUE(NoBreakInText(doc));
    EXPECT_EQ(SelArrayShown(d), "multi (0,2)-(1,3) (2,0)-(1,1); ");
    EXPECT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(LinesJoined(doc), u"a,b,c|d,e");
}

// Under a filter (its limit off) the shown lines take the breaks and the hidden line stays as
// it was; with the limit on the batch is refused in words and nothing changes.
TEST(BatchLineBreaks, UnderAFilterTheShownLinesTakeTheBreaksOrTheLimitRefuses)
{
    for (const bool limit : {false, true}) {
        SCOPED_TRACE(limit ? "limit on" : "limit off");
        CPaneSettingsGuard settings;
        g_HostSettings.m_bFilterLimit = limit;
        g_HostSettings.m_bPromptFilterLimit = false;
        CPaneDoc doc;
        doc.Load({u"k,1", u"h,2", u"k,3"});
        CTestPaneView pane(doc);
        long lines = -1;
        ASSERT_EQ(pane.view.Filter(u"k", 0, 0, 0, &lines), 0);
        ASSERT_EQ(Shown(doc), "101");
        for (const uint64_t flags : {uint64_t(0), Regex}) {
            SCOPED_TRACE(flags ? "expression" : "plain");
            int64_t count = 0;
            const int32_t status =
                pane.view.ReplaceMulti({{u",", flags ? u"\\n" : u"\n", flags}}, ovFindNext, &count);
            if (limit) {
                EXPECT_EQ(status, int32_t(ov::E_FILTER_LIMITS_LINES));
                EXPECT_EQ(LinesJoined(doc), u"k,1|h,2|k,3");
                EXPECT_FALSE(doc.m_bModified);
                EXPECT_EQ(doc.m_UndoList.Size(), 0u);
                continue;
            }
            EXPECT_EQ(status, 0);
            EXPECT_EQ(LinesJoined(doc), u"k|1|h,2|k|3");
            EXPECT_EQ(Shown(doc), "11011");
            EXPECT_TRUE(NoBreakInText(doc));
            EXPECT_EQ(pane.view.UndoRedo(false), 1);
            EXPECT_EQ(LinesJoined(doc), u"k,1|h,2|k,3");
            EXPECT_EQ(Shown(doc), "101");
        }
    }
}

// Under the filter limit a template whose line break only its expansion makes (a code point
// escape, a line-break escape in a number range's template, a script result) is refused
// before the pass: nothing changes and nothing is left to undo, never a part of the batch in.
TEST(BatchLineBreaks, UnderTheLimitATemplateThatExpandsToALineBreakIsRefusedWhole)
{
    struct CCase {
        const char* name;
        CBasicDoc::CMultiItem item;
    } cases[] = {
        {"code_point_escape", {u",", u"\\x0A", Regex}},
        {"braced_code_point_escape", {u",", u"\\x{d}", Regex}},
        {"number_range_line_break", {u"[1,3]", u"\\n", ovExFindNumberRange}},
        {"script_result", {u",", u"\\J\"x\"", Regex}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        g_HostSettings.m_bFilterLimit = true;
        g_HostSettings.m_bPromptFilterLimit = false;
        CPaneDoc doc;
        doc.Load({u"k,1", u"h,2", u"k,3", u"k,1"});
        CTestPaneView pane(doc);
        long lines = -1;
        ASSERT_EQ(pane.view.Filter(u"k", 0, 0, 0, &lines), 0);
        int64_t count = 0;
        // An earlier item that changes lines without a break goes in the same batch.
        EXPECT_EQ(pane.view.ReplaceMulti({{u"k", u"K", 0}, c.item}, ovFindNext, &count),
                  int32_t(ov::E_FILTER_LIMITS_LINES));
        EXPECT_EQ(LinesJoined(doc), u"k,1|h,2|k,3|k,1");
        EXPECT_FALSE(doc.m_bModified);
        EXPECT_EQ(doc.m_UndoList.Size(), 0u);
    }
}

}  // namespace
