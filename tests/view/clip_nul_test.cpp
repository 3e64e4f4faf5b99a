// Text holding U+0000 on the roads that carry a user's text into the document: a paste
// into cells (one cell, a box of cells, several lines, one column down), a paste over a
// box of text, a dropped stream text, dragged cells and a cell text set by a command. Each
// keeps the whole text; none stops at the first U+0000.
#include "core/runtime/platform/status.h"
#include "tests/view/cell_edit_fixture.h"
#include "tests/view/kind_pane.h"

#include <gtest/gtest.h>

namespace {

/// The text with U+0000 as \0 and line feeds as \n, for messages.
std::string Show(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c == 0)
            out += "\\0";
        else if (c == u'\n')
            out += "\\n";
        else
            out += c < 0x80 ? std::string(1, char(c)) : "\\u" + std::to_string(unsigned(c));
    }
    return out;
}

std::u16string U(const char16_t* s, size_t n) { return std::u16string(s, n); }

// A paste into cells keeps every unit of the text, in every mode and for both kinds a
// paste can bring (stream text from elsewhere, cells copied here), and a text of lines
// with LF line ends fills the column as one with CR LF does.
TEST(ClipNul, CellPasteKeepsTheWholeText)
{
    struct CCase {
        const char* name;
        CPointU anchor, cell;
        std::u16string text;
        std::u16string expected;
    };
    const CCase cases[] = {
        {"two cells into one", {1, 0}, {1, 0}, U(u"p\0q,r", 5), U(u"a,p\0q,r\nd,e,f", 13)},
        {"one cell over a box", {1, 0}, {1, 1}, U(u"p\0q", 3), U(u"a,p\0q,c\nd,p\0q,f", 15)},
        {"a column down to the end", {1, 0}, {1, 0}, U(u"p\0q\nr\0s", 7), U(u"a,p\0q,c\nd,r\0s,f", 15)},
        {"a column of CR LF lines", {1, 0}, {1, 0}, U(u"p\0q\r\nr\0s", 8), U(u"a,p\0q,c\nd,r\0s,f", 15)},
        {"a column without U+0000", {1, 0}, {1, 0}, u"pq\nrs", u"a,pq,c\nd,rs,f"},
        {"a leading U+0000", {0, 1}, {0, 1}, U(u"\0x", 2), U(u"a,b,c\n\0x,e,f", 12)},
    };
    for (uint8_t mode : {CCellModes::Quoted, CCellModes::Comma, CCellModes::Escape}) {
        for (uint32_t kind : {1u, 4u}) {
            for (const CCase& c : cases) {
                SCOPED_TRACE(std::string(CCellModes::Name(mode)) + " kind " + std::to_string(kind) + ": " + c.name);
                CCellModes modes;
                CPaneSettingsGuard settings;
                CCellPane p({u"a,b,c", u"d,e,f"}, mode);
                p.SelectCells(c.anchor, c.cell);
                p.View().Paste(c.text, kind, false, false, nullptr);
                EXPECT_EQ(Show(p.Text()), Show(c.expected));
                for (const std::string& call : p.Window().m_calls)
                    EXPECT_EQ(call.rfind("ReportError", 0), std::string::npos) << "no failure told: " << call;
                EXPECT_EQ(p.View().UndoRedo(false), 1);
                EXPECT_EQ(Show(p.Text()), "a,b,c\\nd,e,f") << "undo";
                EXPECT_EQ(p.View().UndoRedo(true), 1);
                EXPECT_EQ(Show(p.Text()), Show(c.expected)) << "redo";
            }
        }
    }
}

// One line pasted over a box of text goes into every row whole.
TEST(ClipNul, PasteOverABoxKeepsTheWholeLine)
{
    CPaneSettingsGuard settings;
    CPaneDoc doc;
    doc.Load({u"abcd", u"efgh"});
    CTestPaneView pane(doc);
    CViewData& d = pane.data();
    d.m_ptSelStart = {1, 0};
    d.m_ptSelEnd = {3, 1};
    d.m_bSel = 1;
    d.m_bBox = 1;
    pane.view.SetLogicalCaretData({3, 1}, false);
    pane.view.Paste(U(u"x\0y", 3), 1, false, false, nullptr);
    EXPECT_EQ(Show(doc.Line(0)), "ax\\0yd");
    EXPECT_EQ(Show(doc.Line(1)), "ex\\0yh");
}

// A paste over a box that would make a line longer than a line can hold (what stays of the
// line and the text together) is refused whole with its failure told, the rows and the undo
// list as they were (the limit lowered through the view's tuning: no text of gigabytes is
// made); one unit shorter, it goes into every row.
TEST(ClipNul, PasteOverABoxLongerThanALineCanHoldIsRefused)
{
    for (const bool fits : {false, true}) {
        SCOPED_TRACE(fits ? "at the limit" : "past the limit");
        CPaneSettingsGuard settings;
        CPaneDoc doc;
        doc.Load({u"abcd", u"efgh"});
        CTestPaneView pane(doc);
        pane.view.m_tuning.m_nMaxBoxTextUnits = 5;  // "a" + the text + "d"
        CViewData& d = pane.data();
        d.m_ptSelStart = {1, 0};
        d.m_ptSelEnd = {3, 1};
        d.m_bSel = 1;
        d.m_bBox = 1;
        pane.view.SetLogicalCaretData({3, 1}, false);
        const size_t steps = doc.m_UndoList.Size();
        pane.view.Paste(fits ? U(u"x\0y", 3) : U(u"x\0yz", 4), 1, false, false, nullptr);
        EXPECT_EQ(Show(doc.Line(0)), fits ? "ax\\0yd" : "abcd");
        EXPECT_EQ(Show(doc.Line(1)), fits ? "ex\\0yh" : "efgh");
        std::vector<std::string> told;
        for (const std::string& call : pane.window.m_calls)
            if (call.rfind("ReportError", 0) == 0)
                told.push_back(call);
        EXPECT_EQ(told, fits ? std::vector<std::string>{}
                             : std::vector<std::string>{"ReportError " + std::to_string(uint32_t(ov::E_TOO_LONG))})
            << "the failure is told: a line would become too long";
        if (!fits) {
            EXPECT_EQ(doc.m_UndoList.Size(), steps) << "no undo step is left behind";
        }
    }
}

// Dragged stream text is moved or copied whole.
TEST(ClipNul, DroppedTextKeepsTheWholeText)
{
    for (bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        CPaneDoc doc;
        doc.Load({U(u"ab\0cdefgh", 9)});
        CTestPaneView pane(doc);
        CViewData& d = pane.data();
        d.m_ptSelStart = {1, 0};
        d.m_ptSelEnd = {4, 0};
        d.m_bSel = 1;
        pane.view.SetLogicalCaretData({4, 0}, false);
        ASSERT_TRUE(pane.view.DropText({7, 0}, U(u"b\0c", 3), 1, move));
        EXPECT_EQ(Show(doc.Line(0)), move ? "adefb\\0cgh" : "ab\\0cdefb\\0cgh");
        EXPECT_EQ(PosText(d.m_ptSelStart), move ? "(4,0)" : "(7,0)");
        EXPECT_EQ(PosText(d.m_ptSelEnd), move ? "(7,0)" : "(10,0)");
    }
}

// Cells holding U+0000 dragged to other cells, rows dragged below: every unit arrives
// (the target cell takes the dragged text) and the moved cells are emptied, in every mode.
TEST(ClipNul, DraggedCellsKeepTheirText)
{
    for (uint8_t mode : {CCellModes::Quoted, CCellModes::Comma, CCellModes::Escape}) {
        for (bool copy : {false, true}) {
            SCOPED_TRACE(std::string(CCellModes::Name(mode)) + (copy ? " copy" : " move"));
            CCellModes modes;
            CPaneSettingsGuard settings;
            CCellPane p({U(u"a\0b,c,d", 7), u"e,f,g"}, mode);
            p.SelectCells({0, 0}, {0, 0});
            ASSERT_TRUE(p.View().MoveCells({2, 1}, 0, copy));
            EXPECT_EQ(Show(p.Text()), copy ? "a\\0b,c,d\\ne,f,a\\0b" : ",c,d\\ne,f,a\\0b");
        }
    }
}

// The cell text set by a command (the cell bar, a script, the MCP tool) is written whole,
// quoted or escaped as one cell.
TEST(ClipNul, SetCellTextKeepsTheWholeText)
{
    struct CCase {
        uint8_t mode;
        std::u16string text;
        const char* expected;
    };
    const CCase cases[] = {
        {CCellModes::Quoted, U(u"x\0y", 3), "a,x\\0y,c"},
        {CCellModes::Quoted, U(u"x\0,y", 4), "a,\"x\\0,y\",c"},
        {CCellModes::Comma, U(u"\0\0", 2), "a,\\0\\0,c"},
        {CCellModes::Escape, U(u"x\0,y", 4), "a,x\\0\\,y,c"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::string(CCellModes::Name(c.mode)) + " " + Show(c.text));
        CCellModes modes;
        CPaneSettingsGuard settings;
        CCellPane p({u"a,b,c"}, c.mode);
        p.SelectCells({1, 0}, {1, 0});
        EXPECT_EQ(p.View().SetCellText(c.text), 0);
        EXPECT_EQ(Show(p.Text()), c.expected);
    }
}

// An end before the text, or an end without a text, is refused before anything changes,
// on the roads that take a text with its end.
TEST(ClipNul, EndsBeforeTheTextAreRefused)
{
    const char16_t* text = u"xyz";
    struct CEnds {
        const char* name;
        const char16_t *text, *end;
    };
    const CEnds ends[] = {{"end before the text", text + 2, text + 1}, {"end without a text", nullptr, text + 1}};
    for (const CEnds& e : ends) {
        SCOPED_TRACE(e.name);
        {
            CPaneDoc doc;
            doc.Load({u"abcdefgh"});
            CPointU pos{6, 0};
            ov::HRESULT status = 0;
            const size_t steps = doc.m_UndoList.Size();
            doc.ReplaceLargeString(pos, e.text, {1, 0}, {3, 0}, false, false, 1, nullptr, &status, e.end);
            EXPECT_EQ(status, ov::E_INVALIDARG) << "moved text";
            EXPECT_EQ(Show(doc.Line(0)), "abcdefgh") << "moved text";
            EXPECT_EQ(doc.m_UndoList.Size(), steps) << "moved text";
        }
        {
            CKindEditPane p(HookKind::Test);
            p.Load({u"a,b,c", u"d,e,f"});
            CCellDropResult result;
            EXPECT_FALSE(p.pane.core.DropCellsCore(p.hooks, p.pane.core, p.hooks, {2, 1}, 0, e.text, false, true,
                                                   result, e.end))
                << "dragged cells";
            EXPECT_EQ(AllLines(p.doc), (std::vector<std::u16string>{u"a,b,c", u"d,e,f"})) << "dragged cells";
        }
    }
}

}  // namespace
