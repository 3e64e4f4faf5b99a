// The column commands over a document whose filter hides lines and over a narrowed
// document: each command acts on every line (hidden ones included: Insert and Add Column
// give them an empty cell, Duplicate empty copies, Make Columns Same pads them), on the
// lines shown only (Clear Contents, over the selected cells), or is refused in words that
// say why (those that would change hidden lines unseen: Delete, Move, Combine, Split,
// Manage Columns and Transpose under the filter's limit; the commands over every line
// while narrowed), and a refusal changes nothing the user sees. Remove Empty Columns
// deletes the columns empty in every line from every line, hidden or not. Transpose's
// own refusals name their reason.

#include "core/document/csv/column_entries.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t Narrowed = 0xA0000019u;
constexpr uint32_t LinesHidden = 0xA0000076u;

struct CFilterPane {
    explicit CFilterPane(const std::vector<std::u16string>& lines)
    {
        doc.Load(lines);
        doc.m_nCsvMode = modes.Add(u",", true, false);
        doc.m_anSepPos = {6, 12, 18};
    }
    /// The lines, a hidden one in braces, with the selection, what Undo and Redo offer.
    std::string Seen()
    {
        const CViewData& d = pane.view.m_ViewData;
        std::string s;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
            const std::u16string l = doc.GetLineText(y);
            const bool hidden = doc.IsHiddenLine(y);
            s += (hidden ? "{" : "[") + std::string(l.begin(), l.end()) + (hidden ? "}" : "]");
        }
        return s + " caret " + PosText(d.m_ptLogicalCaret) + " sel " + std::to_string(d.m_bSel) + " " +
               PosText(d.m_ptSelStart) + "-" + PosText(d.m_ptSelEnd) + " columns " +
               std::to_string(d.m_nSelColFirst) + ".." + std::to_string(d.m_nSelColLast) + " undo " +
               std::to_string(!doc.IsUndoEmpty()) + " redo " + std::to_string(!doc.IsRedoEmpty());
    }
    std::string Lines()
    {
        const std::string s = Seen();
        return s.substr(0, s.find(" caret"));
    }

    CTestModes modes;
    CPaneDoc doc;
    CTestPaneView pane{doc};
};

struct CCommandCase {
    const char* name;
    std::function<int32_t(ov::CBasicView&)> run;
    uint32_t filtered;
    /// The lines after it under the filter (empty: refused, nothing changed).
    const char* filteredLines;
    uint32_t narrowed;
    const char* narrowedLines;
    /// The first selected column (to column 1).
    int32_t first = 1;
};

const std::vector<std::u16string> Start = {u"h1,h2,h3", u"xa,xb,", u"ya,yb,yc", u"xc,,xd", u"za,zb", u""};

TEST(ColumnCommandsFilter, EachCommandActsOnTheLinesItsRuleNamesOrIsRefusedInWords)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    const CCommandCase cases[] = {
        {"insert left", [](ov::CBasicView& v) { return v.InsertColumn(false); }, 0,
         "{h1,,h2,h3}[xa,,xb,]{ya,,yb,yc}[xc,,,xd]{za,,zb}[]", Narrowed, ""},
        {"insert right", [](ov::CBasicView& v) { return v.InsertColumn(true); }, 0,
         "{h1,h2,,h3}[xa,xb,,]{ya,yb,,yc}[xc,,,xd]{za,zb,}[]", Narrowed, ""},
        {"add", [](ov::CBasicView& v) { return v.AddColumn(); }, 0, "{h1,h2,h3,}[xa,xb,,]{ya,yb,yc,}[xc,,xd,]{za,zb,,}[]",
         Narrowed, ""},
        {"delete", [](ov::CBasicView& v) { return v.DeleteColumns(); }, LinesHidden, "", Narrowed, ""},
        {"move right", [](ov::CBasicView& v) { return v.MoveColumns(true); }, LinesHidden, "", Narrowed, ""},
        {"move left", [](ov::CBasicView& v) { return v.MoveColumns(false); }, LinesHidden, "", Narrowed, ""},
        {"move to", [](ov::CBasicView& v) { return v.MoveColumnsTo(0, false); }, LinesHidden, "", Narrowed, ""},
        {"copy to", [](ov::CBasicView& v) { return v.MoveColumnsTo(0, true); }, LinesHidden, "", Narrowed, ""},
        {"make same", [](ov::CBasicView& v) { return v.MakeColumnsSame(); }, 0,
         "{h1,h2,h3}[xa,xb,]{ya,yb,yc}[xc,,xd]{za,zb,}[]", 0, "[h1,h2,h3][xa,xb,][ya,yb,yc][xc,,xd][za,zb][]"},
        {"duplicate", [](ov::CBasicView& v) { return v.DuplicateColumns(false); }, 0,
         "{h1,h2,,h3}[xa,xb,xb,]{ya,yb,,yc}[xc,,,xd]{za,zb,}[]", Narrowed, ""},
        {"transpose", [](ov::CBasicView& v) { return v.Transpose(); }, LinesHidden, "", Narrowed, ""},
        {"combine", [](ov::CBasicView& v) { return v.CombineColumns(u"-", ovColumnConcat, 0, nullptr); },
         LinesHidden, "", Narrowed, "", 0},
        {"combine at", [](ov::CBasicView& v) { return v.CombineColumnsAt(0, 1, ovColumnConcat, u"-", 0, nullptr); },
         LinesHidden, "", Narrowed, ""},
        {"split", [](ov::CBasicView& v) { return v.SplitColumn(u"b", ovSplitIntoColumns, 0, 0, nullptr); },
         LinesHidden, "", Narrowed, ""},
        {"manage", [](ov::CBasicView& v) { return v.ManageColumns({1, 0, 2}); }, LinesHidden, "", Narrowed, ""},
        {"edit columns", [](ov::CBasicView& v) { return v.EditColumns(0, 0, 2, ovColumnMove); }, LinesHidden, "",
         Narrowed, ""},
        {"remove empty", [](ov::CBasicView& v) {
             v.RemoveEmptyColumns();
             return 0;
         }, 0, "{h1,h2,h3}[xa,xb,]{ya,yb,yc}[xc,,xd]{za,zb}[]", Narrowed, ""},
        {"clear contents", [](ov::CBasicView& v) {
             v.SetCellMode(true);
             v.SelectColumns(1, 1, false);
             v.ClearContents();
             return 0;
         }, 0, "{h1,h2,h3}[xa,,]{ya,yb,yc}[xc,,xd]{za,zb}[]", 0, "[h1,h2,h3][xa,,][ya,,yc][xc,,xd][za,zb][]"},
    };
    for (const bool narrow : {false, true})
        for (const CCommandCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (narrow ? ", narrowed" : ", filtered"));
            CFilterPane p(Start);
            ov::CBasicView& v = p.pane.view;
            if (narrow) {
                p.doc.m_nRestrictTop = 1;
                p.doc.m_nRestrictBottom = 3;
            } else {
                long count = 0;
                ASSERT_EQ(v.Filter(u"x", 0, 0, 0, &count), 0);
            }
            ASSERT_EQ(v.SelectColumns(c.first, 1, false), 0);
            const std::string before = p.Seen();
            p.pane.window.Clear();
            uint32_t status = uint32_t(c.run(v));
            // A command that answers no status tells its refusal to the window.
            if (status == 0)
                for (const std::string& call : p.pane.window.m_calls)
                    if (call.rfind("ReportError ", 0) == 0)
                        status = uint32_t(std::stoul(call.substr(12)));
            const uint32_t want = narrow ? c.narrowed : c.filtered;
            const std::string lines = narrow ? c.narrowedLines : c.filteredLines;
            EXPECT_EQ(status, want) << std::hex << status;
            if (lines.empty()) {
                EXPECT_EQ(p.Seen(), before) << "a refusal changes nothing";
                continue;
            }
            EXPECT_EQ(p.Lines(), lines);
        }
}

// Under a filter the commands that delete whole columns delete them from every line,
// hidden or not (Remove Empty Columns whatever the filter's limit, Delete Column where
// column editing is let run: without the limit); a move, a copy and a combine change
// every line alike. Undo gives the text back exactly and Redo takes the step again, the
// filter still applied; with the limit the editing commands are refused in words.
TEST(ColumnCommandsFilter, DeletionsMovesAndCopiesChangeEveryLineAndUndoGivesItBack)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    const char* const start = "{a,,b}[xc,,d]{e,,f}[]";
    const struct {
        const char* name;
        std::function<int32_t(ov::CBasicView&)> run;
        uint32_t limited;
        /// The lines after it (without the limit; with it too where limited is 0).
        const char* lines;
    } cases[] = {
        {"delete", [](ov::CBasicView& v) { return v.DeleteColumns(); }, LinesHidden, "{a,b}[xc,d]{e,f}[]"},
        {"remove empty", [](ov::CBasicView& v) {
             v.RemoveEmptyColumns();
             return 0;
         }, 0, "{a,b}[xc,d]{e,f}[]"},
        {"edit columns delete", [](ov::CBasicView& v) { return v.EditColumns(1, 1, 0, ovColumnDelete); },
         LinesHidden, "{a,b}[xc,d]{e,f}[]"},
        {"move to", [](ov::CBasicView& v) { return v.MoveColumnsTo(0, false); }, LinesHidden,
         "{,a,b}[,xc,d]{,e,f}[]"},
        {"copy to", [](ov::CBasicView& v) { return v.MoveColumnsTo(0, true); }, LinesHidden,
         "{,a,,b}[,xc,,d]{,e,,f}[]"},
        {"copy to the end", [](ov::CBasicView& v) { return v.MoveColumnsTo(3, true); }, LinesHidden,
         "{a,,b,}[xc,,d,]{e,,f,}[]"},
        {"combine at", [](ov::CBasicView& v) { return v.CombineColumnsAt(0, 1, ovColumnConcat, u"-", 0, nullptr); },
         LinesHidden, "{a-,b}[xc-,d]{e-,f}[]"},
    };
    for (const bool limit : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (limit ? ", the filter's limit on" : ""));
            g_HostSettings.m_bFilterLimit = limit;
            CFilterPane p({u"a,,b", u"xc,,d", u"e,,f", u""});
            ov::CBasicView& v = p.pane.view;
            long count = 0;
            ASSERT_EQ(v.Filter(u"x", 0, 0, 0, &count), 0);
            ASSERT_EQ(v.SelectColumns(1, 1, false), 0);
            ASSERT_EQ(p.Lines(), start);
            const std::string before = p.Seen();
            const uint32_t want = limit ? c.limited : 0;
            EXPECT_EQ(uint32_t(c.run(v)), want);
            if (want != 0) {
                EXPECT_EQ(p.Seen(), before) << "a refusal changes nothing";
                continue;
            }
            EXPECT_EQ(p.Lines(), c.lines);
            const std::string after = p.Seen();
            ASSERT_TRUE(v.UndoRedo(false) >= 0);
            EXPECT_EQ(p.Lines(), start) << "Undo gives every line back, hidden or not";
            ASSERT_TRUE(v.UndoRedo(true) >= 0);
            EXPECT_EQ(p.Lines(), c.lines) << "Redo takes the step again";
        }
}

// A copy made with every line shown and taken back under a filter (and the other way
// round) gives back every line exactly: Undo deletes the copies from the hidden lines too.
TEST(ColumnCommandsFilter, UndoOfACopyAcrossTheFilterGivesTheTextBackExactly)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    g_HostSettings.m_bFilterLimit = false;
    const std::vector<std::u16string> lines = {u"a,b,c", u"xd,e,f", u"g,h,i", u"xj,k,l", u""};
    for (const bool filterFirst : {false, true}) {
        SCOPED_TRACE(filterFirst ? "copied under the filter, undone without it" : "copied, undone under the filter");
        CFilterPane p(lines);
        ov::CBasicView& v = p.pane.view;
        long count = 0;
        if (filterFirst) {
            ASSERT_EQ(v.Filter(u"x", 0, 0, 0, &count), 0);
        }
        ASSERT_EQ(v.SelectColumns(2, 2, false), 0);
        ASSERT_EQ(v.MoveColumnsTo(0, true), 0);
        ASSERT_GE(v.Filter(filterFirst ? u"" : u"x", 0, 0, 0, &count), 0);
        ASSERT_TRUE(v.UndoRedo(false) >= 0);
        std::vector<std::u16string> now;
        for (int64_t y = 0; y < p.doc.GetLineCount(); ++y)
            now.push_back(p.doc.GetLineText(y));
        EXPECT_EQ(now, lines);
        ASSERT_TRUE(v.UndoRedo(true) >= 0);
        EXPECT_EQ(p.doc.GetLineText(2), u"i,g,h,i");
        EXPECT_EQ(p.doc.GetLineText(1), u"f,xd,e,f");
    }
}

// The Delete key over whole selected columns where Delete Column would be refused (a
// narrowed document, the filter's limit) says why in words and keeps the selection and
// the text; where it may run, it deletes the columns from every line, hidden or not.
TEST(ColumnCommandsFilter, TheDeleteKeyOverWholeColumnsRefusedKeepsTheSelection)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    const struct {
        const char* name;
        bool narrow, limit;
        uint32_t told;
        const char* lines;
    } cases[] = {
        {"narrowed", true, false, Narrowed, ""},
        {"the filter's limit", false, true, LinesHidden, ""},
        {"a filter without the limit", false, false, 0, "{h1,h3}[xa,]{ya,yc}[xc,xd]{za}[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_HostSettings.m_bFilterLimit = c.limit;
        CFilterPane p(Start);
        ov::CBasicView& v = p.pane.view;
        long count = 0;
        if (c.narrow) {
            p.doc.m_nRestrictTop = 1;
            p.doc.m_nRestrictBottom = 3;
        } else {
            ASSERT_EQ(v.Filter(u"x", 0, 0, 0, &count), 0);
        }
        ASSERT_EQ(v.SelectColumns(1, 1, false), 0);
        ASSERT_TRUE(v.m_ViewData.m_bBox);
        const std::string before = p.Seen();
        p.pane.window.Clear();
        v.Key(ov::ID_DELETE);
        if (c.told != 0) {
            EXPECT_EQ(p.Seen(), before);
            EXPECT_TRUE(p.pane.window.Called("ReportError " + std::to_string(c.told)));
        } else {
            EXPECT_EQ(p.Lines(), c.lines);
        }
    }
}

// Undo of a column command after the user narrows the document is refused whole in words:
// the text stays as the step left it and the step is still offered (a move's Undo used to
// lose the step and keep the moved text); widened again, Undo gives every line back.
TEST(ColumnCommandsFilter, UndoOfAColumnCommandAfterNarrowingIsWholeOrRefusedWhole)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    const std::vector<std::u16string> lines = {u"a,b,c", u"d,e,f", u"g,h,i", u"j,k,l", u""};
    const struct {
        const char* name;
        std::function<int32_t(ov::CBasicView&)> run;
    } cases[] = {
        {"move to", [](ov::CBasicView& v) { return v.MoveColumnsTo(0, false); }},
        {"copy to", [](ov::CBasicView& v) { return v.MoveColumnsTo(0, true); }},
        {"move right", [](ov::CBasicView& v) { return v.MoveColumns(true); }},
        {"delete", [](ov::CBasicView& v) { return v.DeleteColumns(); }},
        {"insert", [](ov::CBasicView& v) { return v.InsertColumn(false); }},
        {"duplicate", [](ov::CBasicView& v) { return v.DuplicateColumns(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFilterPane p(lines);
        ov::CBasicView& v = p.pane.view;
        ASSERT_EQ(v.SelectColumns(1, 1, false), 0);
        ASSERT_EQ(c.run(v), 0);
        const std::string done = p.Lines();
        p.doc.m_nRestrictTop = 1;
        p.doc.m_nRestrictBottom = 3;
        p.pane.window.Clear();
        const int32_t undone = v.UndoRedo(false);
        const std::string now = p.Lines();
        std::string told;
        for (const std::string& call : p.pane.window.m_calls)
            if (call.rfind("ReportError ", 0) == 0)
                told = call;
        EXPECT_EQ(undone, 0);
        EXPECT_EQ(now, done) << "a refused Undo changes no line";
        EXPECT_FALSE(p.doc.IsUndoEmpty()) << "a refused Undo keeps the step";
        EXPECT_EQ(told, "ReportError " + std::to_string(Narrowed)) << "a refused Undo says why";
        // Widened again, the Undo gives every line back.
        p.doc.m_nRestrictTop = p.doc.m_nRestrictBottom = -1;
        EXPECT_EQ(v.UndoRedo(false), 1);
        EXPECT_EQ(p.Lines(), "[a,b,c][d,e,f][g,h,i][j,k,l][]");
    }
}

// Transpose refuses in words that say why: lines of unequal cell counts, a quote that
// does not enclose its cell; what the user sees stays.
TEST(ColumnCommandsFilter, TransposeRefusalsNameTheirReason)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    const struct {
        const char* name;
        std::vector<std::u16string> lines;
        uint32_t status;
    } cases[] = {
        {"ragged lines", {u"a,b,c", u"d,e", u"f,g,h", u""}, 0xA0000074u},
        {"an unclosed quote", {u"a,b", u"c,\"open", u"d,e", u""}, 0xA0000075u},
        {"a stray quote", {u"a,b\"x", u"c,d", u""}, 0xA0000075u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFilterPane p(c.lines);
        ov::CBasicView& v = p.pane.view;
        const std::string before = p.Seen();
        EXPECT_EQ(uint32_t(v.Transpose()), c.status);
        EXPECT_EQ(p.Seen(), before);
        EXPECT_EQ(p.doc.m_anSepPos, (std::vector<int32_t>{6, 12, 18}));
    }
}

}  // namespace
