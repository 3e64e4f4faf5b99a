// Undo and redo of commands that rewrite a whole range of lines in place (Uppercase of a
// selection or of the whole document, typing into a multi-selection) over every shape of
// selection: no selection, a stream on one line and over lines, a box, carets and
// selections of a multi-selection on separate lines and two on one line (in the order the
// view keeps them, bottom-most first, and the other). After the command, after Undo and
// after Redo, twice over and also where the user clicked elsewhere before undoing, the
// text, caret, selection, selections, modified flag and what Undo and Redo offer are what
// the user saw before the command (Undo) or right after it (Redo).

#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t Upper = 1;

CSel Span(int64_t y, int32_t from, int32_t to) { return CSel{y, y, y, from, to, to, 0}; }

/// Everything the user sees of the document and the pane, as one text.
std::string Seen(CPaneDoc& doc, CTestPaneView& pane)
{
    const CViewData& d = pane.data();
    std::ostringstream out;
    for (const char16_t c : doc.GetText())
        out << (c == u'\n' ? '|' : char(c));
    out << " caret " << d.m_ptLogicalCaret.x << "," << d.m_ptLogicalCaret.y;
    if (d.m_bSel && !d.m_pSelArray)
        out << " sel " << d.m_ptSelStart.x << "," << d.m_ptSelStart.y << "-" << d.m_ptSelEnd.x << ","
            << d.m_ptSelEnd.y << (d.m_bBox ? " box" : "");
    if (d.m_pSelArray) {
        std::vector<CSel> sorted = *d.m_pSelArray;
        std::sort(sorted.begin(), sorted.end(), [](const CSel& a, const CSel& b) {
            return a.m_nCaretLine != b.m_nCaretLine ? a.m_nCaretLine < b.m_nCaretLine : a.m_nCaretPos < b.m_nCaretPos;
        });
        out << " sels";
        for (const CSel& s : sorted)
            out << " [" << s.m_nStartPos << "," << s.m_nStartLine << "-" << s.m_nEndPos << "," << s.m_nEndLine
                << " caret " << s.m_nCaretPos << "," << s.m_nCaretLine << "]";
    }
    out << (doc.m_bModified ? " modified" : "") << " undo " << (doc.IsUndoEmpty() ? 0 : 1) << " redo "
        << (doc.IsRedoEmpty() ? 0 : 1);
    return out.str();
}

struct CShape {
    const char* name;
    /// Sets the selection up on a fresh pane.
    std::function<void(CTestPaneView&)> place;
};

void Stream(CTestPaneView& pane, CPointU from, CPointU to, bool box)
{
    CViewData& d = pane.data();
    d.m_ptSelStart = from;
    d.m_ptSelEnd = to;
    d.m_bSel = 1;
    d.m_bBox = box ? 1 : 0;
    pane.view.SetLogicalCaretData(to, false);
}

void Multi(CTestPaneView& pane, std::vector<CSel> sels)
{
    const CSel last = sels.front();
    pane.data().m_pSelArray = new std::vector<CSel>(std::move(sels));
    pane.data().m_bSel = 1;
    pane.view.SetLogicalCaretData({last.m_nCaretPos, last.m_nCaretLine}, false);
}

const std::vector<CShape>& Shapes()
{
    static const std::vector<CShape> shapes = {
        {"no selection", [](CTestPaneView& p) { p.view.SetLogicalCaretData({2, 1}, false); }},
        {"stream on one line", [](CTestPaneView& p) { Stream(p, {1, 0}, {5, 0}, false); }},
        {"stream backwards over lines", [](CTestPaneView& p) { Stream(p, {2, 2}, {4, 0}, false); }},
        {"box", [](CTestPaneView& p) { Stream(p, {1, 0}, {3, 2}, true); }},
        {"carets on separate lines", [](CTestPaneView& p) { Multi(p, {Span(2, 1, 1), Span(1, 0, 0), Span(0, 3, 3)}); }},
        {"selections on separate lines", [](CTestPaneView& p) { Multi(p, {Span(2, 0, 2), Span(0, 4, 7)}); }},
        {"two on one line, bottom-most first", [](CTestPaneView& p) { Multi(p, {Span(1, 4, 6), Span(1, 0, 2)}); }},
        {"two on one line, top-most first", [](CTestPaneView& p) { Multi(p, {Span(1, 0, 2), Span(1, 4, 6)}); }},
        {"two carets on one line", [](CTestPaneView& p) { Multi(p, {Span(0, 5, 5), Span(0, 1, 1)}); }},
    };
    return shapes;
}

struct CCommand {
    const char* name;
    std::function<void(CTestPaneView&)> run;
};

const std::vector<CCommand>& Commands()
{
    static const std::vector<CCommand> commands = {
        {"uppercase", [](CTestPaneView& p) { p.view.Convert(Upper, nullptr, nullptr, 0, nullptr, nullptr); }},
        {"type", [](CTestPaneView& p) { p.view.TypeString(u"X", false); }},
        {"key", [](CTestPaneView& p) { p.view.Type(u'X'); }},
    };
    return commands;
}

TEST(RedoSelectionShapes, UndoGivesBackTheStateBeforeAndRedoTheStateAfter)
{
    for (const CCommand& command : Commands()) {
        for (const CShape& shape : Shapes()) {
            for (const bool clickFirst : {false, true}) {
                SCOPED_TRACE(std::string(command.name) + ", " + shape.name + (clickFirst ? ", clicked first" : ""));
                CPaneDoc doc;
                doc.Load({u"abc def", u"ghi jkl", u"mno pq"});
                doc.m_bUntitled = 0;
                doc.m_bModified = 0;
                CTestPaneView pane(doc);
                shape.place(pane);
                // After the undo, Redo is offered.
                std::string before = Seen(doc, pane);
                ASSERT_EQ(before.substr(before.size() - 6), "redo 0");
                before.back() = '1';
                pane.view.BeginCommand(false);
                command.run(pane);
                const std::string after = Seen(doc, pane);
                if (doc.GetText() == u"abc def\nghi jkl\nmno pq")
                    continue;  // a shape the command leaves alone (carets have no letters to convert)
                if (clickFirst)
                    pane.view.ClickAt({0, 2}, false, false);
                for (int round = 0; round < 2; ++round) {
                    SCOPED_TRACE("round " + std::to_string(round));
                    pane.view.BeginCommand(false);
                    ASSERT_EQ(pane.view.UndoRedo(false), 1);
                    EXPECT_EQ(Seen(doc, pane), before) << "after undo";
                    pane.view.BeginCommand(false);
                    ASSERT_EQ(pane.view.UndoRedo(true), 1);
                    EXPECT_EQ(Seen(doc, pane), after) << "after redo";
                }
            }
        }
    }
}

}  // namespace
