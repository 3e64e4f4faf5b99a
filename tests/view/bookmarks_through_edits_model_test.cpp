// A seeded model check of bookmarks through the edits that make and take line breaks: a
// stream paste of a line break, typing Enter, Delete at a line's end and Backspace at a
// line's start, Move Line Up and Down, and Undo and Redo of each. The history keeps no
// record of bookmarks: they follow the edits' own rules, and Undo and Redo make and take
// the same breaks by the same rules. A line's marks move with its line end: a pasted break
// takes the bookmark down to the last line it makes, wherever it goes in. Enter inside a
// line's text takes the bookmark to the new second line; at or past the line's end it
// leaves it on the line. Two lines joined keep the bookmark of the line above, or of the
// line below when the line above was empty (its own goes). The Redo of Enter puts its
// break back as a text, by the paste's rule. So the Undo of a break loses
// the bookmark the break took down to a line after text, or that stayed on an empty line.
// A moved line takes its bookmark along; the Undo of a move deletes the neighbour line
// that changed sides and puts its text back, which loses that line's bookmark (the
// deletion's rule: no record brings it back), and the moved line's too when it went down
// into the last line. After every step the
// reference and the pane must show the same lines, bookmarks and steps offered both ways,
// and after every edit the same caret.

#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using ov::test::StepsOffered;

struct CLine {
    std::u16string text;
    bool mark = false;
};

/// An edit of the reference: split line y at x, join line y with the next (at x, the
/// length of line y), or swap lines y and y + 1. The Undo of a join puts its break back as
/// a text.
struct CEdit {
    enum EKind { Split, Join, Swap } kind;
    int64_t y = 0;
    int64_t x = 0;
    bool typed = false;  // a split by Enter (else by a paste)
};

struct CModel {
    std::vector<CLine> lines;
    CPointU caret{0, 0};
    std::vector<CEdit> undo, redo;

    void Split(int64_t y, int64_t x, bool typed)
    {
        CLine& upper = lines[size_t(y)];
        // A pasted break takes the line's marks down with its line end; Enter only from
        // inside the text.
        const bool inside = !typed || x < int64_t(upper.text.size());
        CLine lower{upper.text.substr(size_t(x)), inside && upper.mark};
        upper.text.resize(size_t(x));
        if (inside)
            upper.mark = false;
        lines.insert(lines.begin() + y + 1, lower);
        caret = {0, y + 1};
    }
    void Join(int64_t y)
    {
        CLine& upper = lines[size_t(y)];
        const CLine& lower = lines[size_t(y + 1)];
        const int64_t x = int64_t(upper.text.size());
        if (upper.text.empty())
            upper.mark = lower.mark;
        upper.text += lower.text;
        lines.erase(lines.begin() + y + 1);
        caret = {x, y};
    }
    void Apply(const CEdit& e, bool back)
    {
        switch (e.kind) {
        case CEdit::Split:
            back ? Join(e.y) : Split(e.y, e.x, e.typed);
            break;
        case CEdit::Join:
            back ? Split(e.y, e.x, false) : Join(e.y);
            break;
        case CEdit::Swap:
            // The move's step takes the neighbour line out and puts it back on the other
            // side; its Undo deletes that whole line again (its bookmark goes) and puts its
            // text back where it was.
            // A move down into the last line puts the lines back by a break after the
            // text of the line above (which takes the marks down, then goes with the
            // deleted line): the moved line's bookmark goes too.
            if (back) {
                lines[size_t(e.y + e.x)].mark = false;
                if (e.x == 0 && e.y + 2 == int64_t(lines.size()))
                    lines[size_t(e.y + 1)].mark = false;
            }
            std::swap(lines[size_t(e.y)], lines[size_t(e.y + 1)]);
            break;
        }
    }
    void Do(const CEdit& e)
    {
        Apply(e, false);
        undo.push_back(e);
        redo.clear();
    }
};

std::string Shown(const std::vector<CLine>& lines, CPointU caret, int64_t undo, int64_t redo)
{
    std::string out;
    for (const CLine& l : lines) {
        out += l.mark ? "*" : "";
        for (const char16_t c : l.text)
            out += char(c);
        out += "|";
    }
    return out + " caret " + std::to_string(caret.x) + "," + std::to_string(caret.y) + " undo " +
           std::to_string(undo) + " redo " + std::to_string(redo);
}

std::string Seen(CPaneDoc& doc, CTestPaneView& pane, bool withCaret)
{
    std::vector<CLine> lines;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        lines.push_back({doc.GetLineText(y), doc.IsBookmarkLine(y)});
    const CPointU caret = withCaret ? pane.data().m_ptLogicalCaret : CPointU{0, 0};
    return Shown(lines, caret, StepsOffered(doc, false), StepsOffered(doc, true));
}

std::string Wanted(const CModel& m, bool withCaret)
{
    return Shown(m.lines, withCaret ? m.caret : CPointU{0, 0}, int64_t(m.undo.size()), int64_t(m.redo.size()));
}

TEST(BookmarksThroughEdits, SeededModelComparesLinesBookmarksAndStepsAfterEveryEditUndoAndRedo)
{
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        CModel m;
        const char16_t* words[] = {u"one", u"two", u"three", u"", u"four", u"five"};
        for (const char16_t* w : words)
            m.lines.push_back({w, rng() % 2 == 0});
        CPaneDoc doc;
        std::vector<std::u16string> texts;
        for (const CLine& l : m.lines)
            texts.push_back(l.text);
        doc.Load(texts);
        CTestPaneView pane(doc);
        for (size_t y = 0; y < m.lines.size(); ++y)
            if (m.lines[y].mark)
                doc.BookmarkToggle(int64_t(y), 1);
        std::string log;
        for (int step = 0; step < 60; ++step) {
            const int64_t count = int64_t(m.lines.size());
            const int64_t y = int64_t(rng() % uint32_t(count));
            const int64_t len = int64_t(m.lines[size_t(y)].text.size());
            const uint32_t pick = rng() % 8;
            // Undo and Redo give no caret of their own to the reference: only edits are
            // compared with the caret.
            bool withCaret = true;
            switch (pick) {
            case 0:
            case 1: {
                // Mostly at the line's ends, where the bookmark's side matters.
                const uint32_t where = rng() % 3;
                const int64_t x = where == 0 ? 0 : where == 1 ? len : int64_t(rng() % uint32_t(len + 1));
                log += " break(" + std::to_string(x) + "," + std::to_string(y) + (pick ? ",enter)" : ",paste)");
                pane.view.ClickAt({x, y}, false, false);
                if (pick == 0)
                    pane.view.Paste(u"\r\n", 1, false, false, nullptr);
                else
                    pane.view.Type(u'\r');
                m.Do({CEdit::Split, y, x, pick == 1});
                break;
            }
            case 2:
            case 3: {
                if (y + 1 >= count)
                    continue;
                log += std::string(pick == 2 ? " delete-end(" : " backspace-start(") + std::to_string(y) + ")";
                if (pick == 2) {
                    pane.view.ClickAt({len, y}, false, false);
                    pane.view.Key(ov::ID_DELETE);
                } else {
                    pane.view.ClickAt({0, y + 1}, false, false);
                    pane.view.Key(ov::ID_BACK);
                }
                m.Do({CEdit::Join, y, len});
                break;
            }
            case 4: {
                const bool up = rng() % 2 == 0;
                if ((up && y == 0) || (!up && y + 1 >= count))
                    continue;
                log += std::string(up ? " up(" : " down(") + std::to_string(y) + ")";
                pane.view.ClickAt({0, y}, false, false);
                pane.view.MoveLines(up);
                // x: where the neighbour line stands after the move (1 the lower of the two).
                // Equal lines (text and bookmark) trade places without a step.
                const CLine& upper = m.lines[size_t(up ? y - 1 : y)];
                const CLine& lower = m.lines[size_t(up ? y : y + 1)];
                if (upper.text != lower.text || upper.mark != lower.mark)
                    m.Do({CEdit::Swap, up ? y - 1 : y, up ? 1 : 0});
                withCaret = false;
                break;
            }
            case 5:
            case 6: {
                if (m.undo.empty())
                    continue;
                log += " undo";
                ASSERT_EQ(pane.view.UndoRedo(false), 1) << log;
                m.Apply(m.undo.back(), true);
                m.redo.push_back(m.undo.back());
                m.undo.pop_back();
                withCaret = false;
                break;
            }
            default: {
                if (m.redo.empty())
                    continue;
                log += " redo";
                ASSERT_EQ(pane.view.UndoRedo(true), 1) << log;
                // The Redo of Enter puts its break back as a text, as a paste does.
                CEdit again = m.redo.back();
                again.typed = false;
                m.Apply(again, false);
                m.undo.push_back(m.redo.back());
                m.redo.pop_back();
                withCaret = false;
                break;
            }
            }
            ASSERT_EQ(Seen(doc, pane, withCaret), Wanted(m, withCaret)) << log;
        }
    }
}

}  // namespace
