// A seeded model check of the marks a line keeps through the document's own line splits in
// a filtered document: breaks typed (the document's typed-character primitive, as Enter reaches
// it) and lines pasted (its string insertion, as a paste and a drop reach it) on shown and on
// hidden lines, at a line's start, inside it and at its end, with Undo and Redo in between. A
// plainly written reference over each line (its text, whether the filter hides it, whether it
// carries a bookmark) gives what must be seen after every step: the hidden flag goes with the
// line's start (it stays on the first part unless the split is at column 0), the bookmark goes
// down with the line's text (a typed break at or past the end leaves it; a paste at column 0
// takes it down also from an empty line), the new lines between are shown and unmarked; Undo
// gives back the lines and marks of before the step, Redo those of after it, and the document
// counts each bookmark once.

#include "tests/support/document/test_filter.h"
#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using ov::test::StepsOffered;

struct CLine {
    std::string text;
    bool hidden = false;
    bool mark = false;
};
using CLines = std::vector<CLine>;

std::string Shown(const CLines& lines, int64_t undo, int64_t redo)
{
    std::string out;
    for (const CLine& l : lines)
        out += std::string(l.hidden ? "~" : "") + (l.mark ? "*" : "") + l.text + "|";
    return out + " undo " + std::to_string(undo) + " redo " + std::to_string(redo);
}

std::string Seen(CPaneDoc& doc)
{
    CLines lines;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        std::string text;
        for (const char16_t c : doc.GetLineText(y))
            text += char(c);
        lines.push_back({text, (rec->m_byFlags & LINE_HIDDEN) != 0, (rec->m_byFlags & LINE_BOOKMARK) != 0});
    }
    int64_t marks = 0;
    for (const CLine& l : lines)
        marks += l.mark ? 1 : 0;
    return Shown(lines, StepsOffered(doc, false), StepsOffered(doc, true)) +
           (marks == doc.m_nBookmarks.load() ? "" : " bookmarks counted " + std::to_string(doc.m_nBookmarks.load()));
}

/// The reference of a split of line y at x into pieces (two for a typed break).
void Split(CLines& lines, int64_t y, size_t x, const std::vector<std::string>& pieces, bool typed)
{
    CLine& line = lines[size_t(y)];
    const bool markDown = x < line.text.size() || (!typed && x == 0);
    const bool hiddenDown = x == 0;
    CLine last{pieces.back() + line.text.substr(x), hiddenDown && line.hidden, markDown && line.mark};
    line.text = line.text.substr(0, x) + pieces.front();
    line.hidden = line.hidden && !hiddenDown;
    line.mark = line.mark && !markDown;
    CLines added;
    for (size_t k = 1; k + 1 < pieces.size(); ++k)
        added.push_back({pieces[k], false, false});
    added.push_back(last);
    lines.insert(lines.begin() + y + 1, added.begin(), added.end());
}

TEST(SplitMarksModel, TheHiddenFlagAndTheBookmarkOfASplitLineFollowOneRuleThroughUndoAndRedo)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bFilterLimit = false;
    int typed = 0, pasted = 0, onHidden = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const auto pick = [&](size_t n) { return size_t(rng() % uint32_t(n)); };
        const char* words[] = {"one", "two", "", "four", "five", "sixty"};
        CLines m;
        std::vector<std::u16string> texts;
        for (const char* w : words) {
            m.push_back({w, pick(3) == 0, pick(3) == 0});
            texts.push_back(std::u16string(w, w + std::char_traits<char>::length(w)));
        }
        m.front().hidden = false;  // a filter always shows a line
        CPaneDoc doc;
        doc.Load(texts);
        CTestPaneView pane(doc);
        SetFilterInForce(doc, true);
        for (size_t y = 0; y < m.size(); ++y) {
            CStrLine* rec = doc.RecordAt(int64_t(y));
            if (m[y].hidden)
                rec->m_byFlags |= LINE_HIDDEN;
            if (m[y].mark) {
                rec->m_byFlags |= LINE_BOOKMARK;
                ++doc.m_nBookmarks;
            }
        }
        doc.SetViewLines(0, doc.GetLineCount(), -1, false);
        std::vector<std::pair<CLines, CLines>> undo, redo;
        std::string log;
        for (int step = 0; step < 30; ++step) {
            const size_t what = pick(8);
            if (what == 0 && !undo.empty()) {
                log += " undo";
                ASSERT_EQ(pane.view.UndoRedo(false), 1) << log;
                m = undo.back().first;
                redo.push_back(undo.back());
                undo.pop_back();
            } else if (what == 1 && !redo.empty()) {
                log += " redo";
                ASSERT_EQ(pane.view.UndoRedo(true), 1) << log;
                m = redo.back().second;
                undo.push_back(redo.back());
                redo.pop_back();
            } else {
                const int64_t y = int64_t(pick(m.size()));
                const size_t len = m[size_t(y)].text.size();
                const size_t where = pick(3);
                const size_t x = where == 0 ? 0 : where == 1 ? len : pick(len + 1);
                const bool paste = what >= 5;
                log += std::string(paste ? " paste(" : " enter(") + std::to_string(x) + "," + std::to_string(y) + ")";
                onHidden += m[size_t(y)].hidden ? 1 : 0;
                const CLines before = m;
                doc.GetEditState().m_bNewUndoGroup = true;
                if (paste) {
                    const bool three = pick(2) == 0;
                    CPointU at{int64_t(x), y};
                    ASSERT_EQ(doc.InsertStringLogical(at, three ? u"ab\ncd\nef" : u"ab\ncd", false, false, false, 0,
                                                      0, CDocCore::CInsertOptions{}),
                              0)
                        << log;
                    Split(m, y, x, three ? std::vector<std::string>{"ab", "cd", "ef"}
                                         : std::vector<std::string>{"ab", "cd"},
                          false);
                    ++pasted;
                } else {
                    doc.InsertCharLogical({int64_t(x), y}, u'\n', 0xFF, true);
                    Split(m, y, x, {"", ""}, true);
                    ++typed;
                }
                undo.emplace_back(before, m);
                redo.clear();
            }
            ASSERT_EQ(Seen(doc), Shown(m, int64_t(undo.size()), int64_t(redo.size()))) << log;
        }
    }
    EXPECT_GT(typed, 200);
    EXPECT_GT(pasted, 200);
    EXPECT_GT(onHidden, 60);
}

}  // namespace
