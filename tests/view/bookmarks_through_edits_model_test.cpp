// A seeded model check of bookmarks through the edits that make and take line breaks: a
// stream paste of a line break, typing Enter, Delete at a line's end and Backspace at a
// line's start, Move Line Up and Down, and Undo and Redo of each. A bookmark stays with the
// text it marked: a break put inside a line's text (at its start too) takes the bookmark
// down with the text to the new second line; at or past the line's end it leaves it on the
// line, but a pasted break at the start of an empty line takes it down. Two lines joined keep the bookmark of the line below when the line above was empty
// (its own goes), else that of the line above, with the one of the line below when text of
// it is left. A moved line takes its bookmark along.
// Undo gives back the bookmarks of before the step and Redo those of after it, the lines
// a step took out and the line a moved line went past included. Selections over several
// lines are deleted and lines pasted too, in each line storage. After every step the
// reference and the pane must show the same lines, bookmarks and steps offered both ways,
// and after every edit the same caret.

#include "tests/view/comma_rows.h"
#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using ov::test::EStore;
using ov::test::FillStore;
using ov::test::StepsOffered;

struct CLine {
    std::u16string text;
    bool mark = false;
};

/// The reference: the lines, the caret, and each step as the lines before and after it.
struct CModel {
    using CLines = std::vector<CLine>;
    CLines lines;
    CPointU caret{0, 0};
    std::vector<std::pair<CLines, CLines>> undo, redo;

    void Split(int64_t y, int64_t x, bool typed)
    {
        CLine& upper = lines[size_t(y)];
        // A pasted break at the line's start takes the marks down with the line, an empty
        // one too (a join from column 0 put there the marks of the line it took).
        const bool inside = x < int64_t(upper.text.size()) || (!typed && x == 0);
        CLine lower{upper.text.substr(size_t(x)), inside && upper.mark};
        upper.text.resize(size_t(x));
        upper.mark = upper.mark && !inside;
        lines.insert(lines.begin() + y + 1, lower);
        caret = {0, y + 1};
    }
    void Join(int64_t y)
    {
        CLine& upper = lines[size_t(y)];
        const CLine& lower = lines[size_t(y + 1)];
        const int64_t x = int64_t(upper.text.size());
        const bool head = !upper.text.empty(), tail = !lower.text.empty();
        upper.mark = !head ? lower.mark : tail ? upper.mark || lower.mark : upper.mark;
        upper.text += lower.text;
        lines.erase(lines.begin() + y + 1);
        caret = {x, y};
    }
    /// Text of two or more pieces pasted at (x, y): the line's marks go down with its text to
    /// the last line when text of the line follows there or the paste is at its start.
    void Insert(int64_t y, int64_t x, const std::vector<std::u16string>& pieces)
    {
        CLine& line = lines[size_t(y)];
        const bool moves = x < int64_t(line.text.size()) || x == 0;
        CLine last{pieces.back() + line.text.substr(size_t(x)), moves && line.mark};
        line.text = line.text.substr(0, size_t(x)) + pieces.front();
        line.mark = line.mark && !moves;
        std::vector<CLine> added;
        for (size_t k = 1; k + 1 < pieces.size(); ++k)
            added.push_back({pieces[k], false});
        added.push_back(last);
        lines.insert(lines.begin() + y + 1, added.begin(), added.end());
        caret = {int64_t(pieces.back().size()), y + int64_t(pieces.size()) - 1};
    }
    /// The text from (x1, y1) to (x2, y2) deleted (y2 > y1).
    void Delete(int64_t y1, int64_t x1, int64_t y2, int64_t x2)
    {
        CLine& upper = lines[size_t(y1)];
        const CLine& lower = lines[size_t(y2)];
        const bool head = x1 > 0, tail = x2 < int64_t(lower.text.size());
        upper.mark = !head ? lower.mark : tail ? upper.mark || lower.mark : upper.mark;
        upper.text = upper.text.substr(0, size_t(x1)) + lower.text.substr(size_t(x2));
        lines.erase(lines.begin() + y1 + 1, lines.begin() + y2 + 1);
        caret = {x1, y1};
    }
    void Swap(int64_t y) { std::swap(lines[size_t(y)], lines[size_t(y + 1)]); }
    template <class TEdit>
    void Do(TEdit&& edit)
    {
        CLines before = lines;
        edit();
        undo.emplace_back(std::move(before), lines);
        redo.clear();
    }
    void Undo()
    {
        lines = undo.back().first;
        redo.push_back(std::move(undo.back()));
        undo.pop_back();
    }
    void Redo()
    {
        lines = redo.back().second;
        undo.push_back(std::move(redo.back()));
        redo.pop_back();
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

class BookmarksThroughEdits : public ::testing::TestWithParam<EStore> {};

TEST_P(BookmarksThroughEdits, SeededModelComparesLinesBookmarksAndStepsAfterEveryEditUndoAndRedo)
{
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        CModel m;
        const char16_t* words[] = {u"one", u"two", u"three", u"", u"four", u"five"};
        std::u16string flat;
        for (const char16_t* w : words) {
            m.lines.push_back({w, rng() % 2 == 0});
            flat += std::u16string(w) + (m.lines.size() < std::size(words) ? u"\n" : u"");
        }
        CPaneDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillStore(doc, GetParam(), flat, file));
        CTestPaneView pane(doc);
        for (size_t y = 0; y < m.lines.size(); ++y)
            if (m.lines[y].mark)
                doc.BookmarkToggle(int64_t(y), 1);
        std::string log;
        for (int step = 0; step < 60; ++step) {
            const int64_t count = int64_t(m.lines.size());
            const int64_t y = int64_t(rng() % uint32_t(count));
            const int64_t len = int64_t(m.lines[size_t(y)].text.size());
            const uint32_t pick = rng() % 10;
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
                m.Do([&] { m.Split(y, x, pick == 1); });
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
                m.Do([&] { m.Join(y); });
                break;
            }
            case 4: {
                const bool up = rng() % 2 == 0;
                if ((up && y == 0) || (!up && y + 1 >= count))
                    continue;
                log += std::string(up ? " up(" : " down(") + std::to_string(y) + ")";
                pane.view.ClickAt({0, y}, false, false);
                pane.view.MoveLines(up);
                // Equal lines (text and bookmark) trade places without a step.
                const CLine& upper = m.lines[size_t(up ? y - 1 : y)];
                const CLine& lower = m.lines[size_t(up ? y : y + 1)];
                if (upper.text != lower.text || upper.mark != lower.mark)
                    m.Do([&] { m.Swap(up ? y - 1 : y); });
                withCaret = false;
                break;
            }
            case 8: {
                // A selection over several lines deleted: from column 0, inside or from the
                // end of the first line to column 0, inside or the end of the last.
                const int64_t y2 = std::min<int64_t>(count - 1, y + 1 + int64_t(rng() % 2));
                if (y2 == y)
                    continue;
                const int64_t len2 = int64_t(m.lines[size_t(y2)].text.size());
                const auto place = [&](int64_t n) {
                    const uint32_t where = rng() % 3;
                    return where == 0 ? 0 : where == 1 ? n : int64_t(rng() % uint32_t(n + 1));
                };
                const int64_t x1 = place(len), x2 = place(len2);
                log += " delete(" + std::to_string(x1) + "," + std::to_string(y) + "-" + std::to_string(x2) + "," +
                       std::to_string(y2) + ")";
                SelectStreamAlone(pane, {x1, y}, {x2, y2});
                pane.view.Key(ov::ID_DELETE);
                m.Do([&] { m.Delete(y, x1, y2, x2); });
                break;
            }
            case 9: {
                // Lines pasted at a line's start or end, or inside it.
                const uint32_t where = rng() % 3;
                const int64_t x = where == 0 ? 0 : where == 1 ? len : int64_t(rng() % uint32_t(len + 1));
                const bool three = rng() % 2 == 0;
                log += " paste(" + std::to_string(x) + "," + std::to_string(y) + (three ? ",3)" : ",2)");
                pane.view.ClickAt({x, y}, false, false);
                pane.view.Paste(three ? u"ab\r\ncd\r\n" : u"ab\r\ncd", 1, false, false, nullptr);
                m.Do([&] {
                    m.Insert(y, x, three ? std::vector<std::u16string>{u"ab", u"cd", u""}
                                         : std::vector<std::u16string>{u"ab", u"cd"});
                });
                break;
            }
            case 5:
            case 6: {
                if (m.undo.empty())
                    continue;
                log += " undo";
                ASSERT_EQ(pane.view.UndoRedo(false), 1) << log;
                m.Undo();
                withCaret = false;
                break;
            }
            default: {
                if (m.redo.empty())
                    continue;
                log += " redo";
                ASSERT_EQ(pane.view.UndoRedo(true), 1) << log;
                m.Redo();
                withCaret = false;
                break;
            }
            }
            ASSERT_EQ(Seen(doc, pane, withCaret), Wanted(m, withCaret)) << log;
        }
    }
}

// Enter typed on a bookmarked line, then Undo and Redo: each gives the bookmark to the line
// the step left it on (Redo puts the break back as text, which at the start of an empty line
// would take the bookmark down to the new line).
TEST_P(BookmarksThroughEdits, EnterOnABookmarkedLineThenUndoAndRedoLeaveTheBookmarkWhereTheStepPutIt)
{
    struct CCase {
        const char16_t* line;
        int64_t x;
        const char* typed;  // the lines after Enter, "*" before a bookmarked one
    };
    const CCase cases[] = {
        {u"", 0, "a|*||b|"},
        {u"xy", 0, "a||*xy|b|"},
        {u"xy", 1, "a|x|*y|b|"},
        {u"xy", 2, "a|*xy||b|"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " in \"" + comma_rows::Narrow(c.line) + "\"");
        CPaneDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillStore(doc, GetParam(), u"a\n" + std::u16string(c.line) + u"\nb", file));
        CTestPaneView pane(doc);
        ASSERT_EQ(doc.BookmarkToggle(1, 1), 1);
        const std::string before = "a|*" + comma_rows::Narrow(c.line) + "|b|";
        const auto lines = [&] {
            const std::string seen = Seen(doc, pane, false);
            return seen.substr(0, seen.find(' '));
        };
        pane.view.ClickAt({c.x, 1}, false, false);
        pane.view.Type(u'\r');
        EXPECT_EQ(lines(), c.typed) << "typed";
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(lines(), before) << "after Undo";
        ASSERT_EQ(pane.view.UndoRedo(true), 1);
        EXPECT_EQ(lines(), c.typed) << "after Redo";
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(lines(), before) << "after Undo again";
        EXPECT_EQ(doc.m_nBookmarks.load(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, BookmarksThroughEdits, ::testing::ValuesIn(ov::test::AllStores),
                         [](const auto& info) { return ov::test::StoreTestName(info.param); });

}  // namespace
