// Folds under Replace All, in one pane and in two: documents of short lines with outline
// levels, some nodes collapsed from the pane, Replace All of texts that take lines away or
// add them, inside, across and around folded blocks, then Undo and Redo. After the Replace
// All each collapse mark is on the line a reference of the line records gives it (a mark
// stays with its line record, a line joined away takes its mark with it, a line the
// replacement brings is open); after each step the hidden lines are those the fold rule
// gives over the levels and marks the lines hold, and neither pane's caret stands on a
// hidden line (the acting pane's, kept at its index, comes off a fold that lines above it
// moved it into). Undo is held to the marks as they were, the lines the Replace All took
// away included, and Redo to the marks the Replace All left.
#include "core/runtime/host/host_settings.h"
#include "core/search/find_flags.h"
#include "tests/view/hostile_model_parts.h"
#include "tests/view/pane_fixture.h"
#include "tests/view/two_panes_reference.h"
#include "tests/view/view_test_util.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using ov::test::CSeededGen;

/// A line as the reference holds it: its text, its outline level and its collapse mark.
struct CFoldLine {
    std::u16string text;
    uint8_t level = 0;
    bool collapsed = false;
};

/// The lines hidden by the fold rule: a collapsed node (a line followed by a deeper one)
/// hides the deeper lines after it, up to the first that is not deeper.
std::vector<bool> HiddenByFolds(const std::vector<CFoldLine>& lines)
{
    std::vector<bool> hidden(lines.size(), false);
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (hidden[i] || !lines[i].collapsed || lines[i + 1].level <= lines[i].level)
            continue;
        for (size_t k = i + 1; k < lines.size() && lines[k].level > lines[i].level; ++k)
            hidden[k] = true;
    }
    return hidden;
}

/// The lines as the document holds them.
std::vector<CFoldLine> DocLines(CPaneDoc& doc)
{
    std::vector<CFoldLine> lines;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        lines.push_back({doc.Line(y), doc.GetOutlineLevel(y), doc.IsLineCollapsed(y)});
    return lines;
}

std::string Shown(const std::vector<CFoldLine>& lines, const std::vector<bool>& hidden)
{
    std::string s;
    for (size_t y = 0; y < lines.size(); ++y)
        s += Narrow(lines[y].text) + "[" + std::to_string(lines[y].level) + (lines[y].collapsed ? "C" : "") +
             (hidden[y] ? "H" : "") + "] ";
    return s;
}

std::string ShownDoc(CPaneDoc& doc)
{
    std::vector<bool> hidden;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        hidden.push_back(doc.IsHiddenLine(y));
    return Shown(DocLines(doc), hidden);
}

/// The line record each line of the text after Replace All of `what` by `with` is (`line`:
/// the index of the line it was, or -1 for a line the replacement brought), and where a hit's
/// pieces share one record (`group`, 0 for none). A line keeps its record when a hit rewrites
/// it in place or joins the lines after it onto it (the lines joined away go with their
/// records); a line break of the text outside the hits starts the next line it had. A hit
/// over a line break that brings line breaks keeps its first line's record on its first
/// piece and its last line's record on one of the pieces after: which one the replacement's
/// pieces leave it on is the line rebuild's choice (hits one after another on shared lines
/// make one group), so the check asks only that the group's lines hold as many marks as
/// the records it takes had.
struct CRecordsAfter {
    std::vector<int64_t> line;
    std::vector<size_t> group;
};

CRecordsAfter RecordsAfterReplace(const std::vector<CFoldLine>& lines, const std::u16string& what,
                                  const std::u16string& with)
{
    std::u16string text;
    for (size_t y = 0; y < lines.size(); ++y)
        text += (y ? u"\n" : u"") + lines[y].text;
    const int64_t taken = std::count(what.begin(), what.end(), u'\n');
    const int64_t brought = std::count(with.begin(), with.end(), u'\n');
    CRecordsAfter records{{0}, {0}};
    const auto add = [&](int64_t record, size_t n, size_t group) {
        records.line.insert(records.line.end(), n, record);
        records.group.insert(records.group.end(), n, group);
    };
    int64_t line = 0;
    size_t groups = 0;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, what.size(), what) != 0) {
            if (text[i++] == u'\n')
                add(++line, 1, 0);
            continue;
        }
        if (taken > 0 && brought > 0) {
            // A hit that begins on the last piece of the hit before joins its group.
            const size_t group = records.group.back() ? records.group.back() : ++groups;
            add(-1, size_t(brought - 1), group);
            add(line + taken, 1, group);
        } else {
            add(-1, size_t(brought), 0);
        }
        line += taken;
        i += what.size();
    }
    return records;
}

/// The collapse marks the lines `records` names hold in `lines` (a line the replacement
/// brought holds none).
std::vector<bool> MarksOfRecords(const std::vector<CFoldLine>& lines, const CRecordsAfter& records)
{
    std::vector<bool> marks;
    for (const int64_t r : records.line)
        marks.push_back(r >= 0 && lines[size_t(r)].collapsed);
    return marks;
}

std::string MarksText(const std::vector<bool>& marks)
{
    std::string s;
    for (size_t y = 0; y < marks.size(); ++y)
        if (marks[y])
            s += std::to_string(y) + " ";
    return s.empty() ? "none" : s;
}

/// What is wrong after a command: collapse marks on other lines than `marks` (a mark stays
/// with its line; of the lines of one group of `records` as many hold a mark as `marks`
/// gives them), hidden lines other than the fold rule gives over the lines the document
/// holds, a caret on a hidden line.
std::string FoldFault(CPaneDoc& doc, const std::vector<bool>& marks, const CRecordsAfter& records,
                      const std::vector<CTestPaneView*>& panes, bool checkMarks = true)
{
    const std::vector<CFoldLine> lines = DocLines(doc);
    std::vector<bool> seen;
    for (const CFoldLine& l : lines)
        seen.push_back(l.collapsed);
    bool same = !checkMarks || (seen.size() == marks.size() && records.group.size() == marks.size());
    if (!checkMarks)
        seen = marks;
    std::vector<int> inGroup(same ? marks.size() + 1 : 0, 0);
    for (size_t y = 0; same && y < marks.size(); ++y) {
        if (records.group[y] == 0)
            same = seen[y] == marks[y];
        else
            inGroup[records.group[y]] += int(seen[y]) - int(marks[y]);
    }
    same = same && std::all_of(inGroup.begin(), inGroup.end(), [](int n) { return n == 0; });
    if (!same)
        return "collapse marks on lines " + MarksText(seen) + ", wanted on " + MarksText(marks) + ": " + ShownDoc(doc);
    const std::vector<bool> rule = HiddenByFolds(lines);
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        if (doc.IsHiddenLine(y) != rule[size_t(y)])
            return "hidden lines\n  seen     " + ShownDoc(doc) + "\n  the rule " + Shown(lines, rule);
    for (size_t i = 0; i < panes.size(); ++i)
        if (doc.IsHiddenLine(panes[i]->Caret().y))
            return "pane " + std::to_string(i) + "'s caret " + PosText(panes[i]->Caret()) + " on a hidden line: " +
                   ShownDoc(doc);
    return "";
}

const std::u16string FindTexts[] = {u"a", u"b\nc", u"\na", u"ab", u"c\n", u"\n"};
const std::u16string Replacements[] = {u"", u"x", u"a\nb", u"\n", u"q\nq\n"};
const std::u16string LineTexts[] = {u"a", u"b", u"c", u"ab", u"ca", u"bc", u"cab"};

/// One seed: a document of 6 to 10 lines, folds collapsed from pane A, pane B's caret on a
/// shown line (two panes), Replace All in A, Undo, Redo. "" when every check held.
/// Walks whose Undo or Redo opened a fold for the caret (not held to the marks).
int g_nFoldsOpened = 0;

std::string FoldsThroughReplaceAll(uint32_t seed, bool twoPanes, bool undoMarks)
{
    CSeededGen gen(seed);
    std::vector<std::u16string> texts;
    std::vector<CFoldLine> start;
    for (int n = gen.Int(6, 10); n > 0; --n) {
        texts.push_back(gen.Pick(LineTexts));
        start.push_back({texts.back(), uint8_t(gen.Int(0, 3)), false});
    }
    CLoadedPaneDoc doc(texts);
    for (size_t y = 0; y < start.size(); ++y)
        doc.SetOutlineLevel(int64_t(y), start[y].level);
    doc.ReCalcOutline();
    // B made first, A last (as View > Split makes the new pane).
    std::optional<CTestPaneView> b;
    if (twoPanes)
        b.emplace(doc);
    CTestPaneView a(doc);
    std::vector<CTestPaneView*> panes{&a};
    if (b)
        panes.push_back(&*b);
    std::string log;
    a.view.Activate();
    for (int folds = gen.Int(1, 3); folds > 0; --folds) {
        const int64_t y = gen.Int64(0, int64_t(start.size()) - 1);
        if (doc.IsHiddenLine(y))
            continue;
        a.view.JumpLogical({0, y}, false, true, -1);
        a.view.OutlineLine(-1);
        log += "collapses the node of line " + std::to_string(y) + "; ";
    }
    const std::vector<CFoldLine> folded = DocLines(doc);
    if (b) {
        int64_t y = gen.Int64(0, int64_t(start.size()) - 1);
        while (doc.IsHiddenLine(y))
            y = (y + 1) % int64_t(start.size());
        b->view.Activate();
        b->view.JumpLogical({gen.Int64(0, int64_t(start[size_t(y)].text.size())), y}, false, true, -1);
        log += "B's caret " + PosText(b->Caret()) + "; ";
        a.view.Activate();
    }
    const std::u16string what = gen.Pick(FindTexts), with = gen.Pick(Replacements);
    if (what == with)
        return "";
    log += "replaces every '" + Narrow(what) + "' by '" + Narrow(with) + "'";
    const std::string before = ShownDoc(doc);
    const std::u16string textBefore = doc.GetText();
    int64_t count = 0;
    a.view.ReplaceAll(what.c_str(), with.c_str(), ovFindNext | ovFindReplaceCase, &count);
    const CRecordsAfter records = RecordsAfterReplace(folded, what, with);
    const std::vector<bool> marksAfter = MarksOfRecords(folded, records);
    if (const std::string fault = FoldFault(doc, marksAfter, records, panes); !fault.empty())
        return log + "\n  before   " + before + "\n" + fault;
    if (count == 0)
        return "";
    // Undo gives every line its mark back, the lines the Replace All took away too; Redo
    // gives back the marks the Replace All left.
    std::vector<bool> marksBefore, marksReplaced;
    for (const CFoldLine& l : folded)
        marksBefore.push_back(l.collapsed);
    for (const CFoldLine& l : DocLines(doc))
        marksReplaced.push_back(l.collapsed);
    const std::u16string textAfter = doc.GetText();
    // (A fold that Undo or Redo opens to show the caret it puts in folded text stays open:
    // the pane's doing, outside the step, which this check does not hold to the marks.)
    struct CFoldsOpened : IDocObserver {
        void OnOutlineChanged(int kind, int64_t, int value) override { m_bOpened = m_bOpened || (kind == 2 && value == 0); }
        bool m_bOpened = false;
    } opened;
    doc.m_pObserver = &opened;
    struct CObserverBack {
        CPaneDoc& doc;
        ~CObserverBack() { doc.m_pObserver = nullptr; }
    } back{doc};
    for (const bool redo : {false, true}) {
        a.view.UndoRedo(redo);
        if (opened.m_bOpened && undoMarks) {
            ++g_nFoldsOpened;
            return "";
        }
        if (doc.GetText() != (redo ? textAfter : textBefore))
            return log + (redo ? ", redo" : ", undo") + ": the text " + Narrow(doc.GetText());
        const std::vector<bool>& marks = redo ? marksReplaced : marksBefore;
        const CRecordsAfter same{std::vector<int64_t>(marks.size(), 0), std::vector<size_t>(marks.size(), 0)};
        if (const std::string fault = FoldFault(doc, marks, same, panes, undoMarks); !fault.empty())
            return log + (redo ? ", redo: " : ", undo: ") + fault;
    }
    return "";
}

uint32_t FoldSeeds()
{
    const char* more = std::getenv("OV_TWO_PANES_FOLD_SEEDS");
    return more ? uint32_t(std::strtoul(more, nullptr, 10)) : 400;
}


/// Every seed of `FoldsThroughReplaceAll` in one pane and in two; `undoMarks`: Undo and
/// Redo are held to the collapse marks too.
void CheckFoldSeeds(bool undoMarks)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bShowOutline = true;
    for (const bool twoPanes : {false, true}) {
        SCOPED_TRACE(twoPanes ? "two panes" : "one pane");
        g_nFoldsOpened = 0;
        std::string others;
        for (uint32_t seed = 1; seed <= FoldSeeds(); ++seed) {
            const std::string fault = FoldsThroughReplaceAll(seed, twoPanes, undoMarks);
            if (fault.empty())
                continue;
            if (others.empty())
                ADD_FAILURE() << "seed " << seed << ": " << fault;
            others += "seed " + std::to_string(seed) + "\n";
        }
        EXPECT_EQ(others, "") << "seeds that fail";
        // (Most walks are held to the marks: few open a fold for the caret.)
        EXPECT_LE(3 * g_nFoldsOpened, int(FoldSeeds())) << "walks not held";
    }
}

}  // namespace

// Replace All over folded blocks in one pane and in two (the second pane's caret on a shown
// line): each collapse mark is on the line the reference gives its record, the hidden lines
// follow the fold rule and no caret stands on a hidden line, after the Replace All; after
// its Undo and its Redo the hidden lines and the carets.
TEST(TwoPanesFolds, ReplaceAllKeepsEachFoldOnItsLinesInOneAndTwoPanes)
{
    CheckFoldSeeds(false);
}

// The Undo of a Replace All that joined lines gives each line its own collapse mark back (it
// gave a joined line's mark to the last of the lines it split back out: a mark on line 0 came
// back on line 8 after every line break of nine lines was replaced, and the fold covered other
// lines than it did), the lines the Replace All took away too; its Redo the marks it left.
TEST(TwoPanesFolds, UndoOfReplaceAllGivesEachLineItsCollapseMarkBack)
{
    CheckFoldSeeds(true);
}

// Several carets and folds: a secondary caret that Replace All in its pane leaves at its
// index on a line a collapsed fold hides, or that a fold collapsed in the other pane covers,
// takes the several selections away (what is typed at each caret would land in folded
// text), and no caret stays on a hidden line; typing then writes on a shown line only.
TEST(TwoPanesFolds, SeveralCaretsNeverStayOnFoldedLines)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bShowOutline = true;
    struct CCase {
        const char* name;
        bool collapseInOtherPane;  // else Replace All in the pane of the carets
        CPointU main, second;
    };
    // Lines: o x x h i i t with h's node (the two i lines one level deeper) collapsed; Replace
    // All of "\nx" by nothing joins the two x lines away onto o, above the carets kept at
    // their index.
    const CCase cases[] = {
        {"Replace All, the second caret kept on a folded line", false, {0, 6}, {0, 3}},
        {"Replace All, the main caret kept on a folded line", false, {0, 3}, {0, 6}},
        {"a fold collapsed in the other pane over the second caret", true, {0, 6}, {0, 4}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLoadedPaneDoc doc({u"o", u"x", u"x", u"h", u"i", u"i", u"t"});
        const uint8_t levels[] = {0, 0, 0, 0, 1, 1, 0};
        for (int64_t y = 0; y < 7; ++y)
            doc.SetOutlineLevel(y, levels[y]);
        doc.ReCalcOutline();
        CTestPaneView other(doc);
        CTestPaneView carets(doc);
        const auto collapse = [&](CTestPaneView& pane) {
            pane.view.Activate();
            pane.view.JumpLogical({0, 3}, false, true, -1);
            pane.view.OutlineLine(-1);
        };
        if (!c.collapseInOtherPane)
            collapse(carets);
        carets.view.Activate();
        carets.view.Deselect();
        carets.data().m_pSelArray =
            new std::vector<CSel>{MakeSel(c.second, c.second, c.second), MakeSel(c.main, c.main, c.main)};
        carets.data().m_bSel = 1;
        carets.view.SetLogicalCaretData(c.main, false);
        if (c.collapseInOtherPane) {
            collapse(other);
        } else {
            int64_t count = 0;
            carets.view.ReplaceAll(u"\nx", u"", ovFindNext | ovFindReplaceCase, &count);
            ASSERT_EQ(count, 2);
        }
        ASSERT_TRUE(doc.IsHiddenLine(c.collapseInOtherPane ? 4 : 2)) << ShownDoc(doc);
        const CViewData& d = carets.data();
        EXPECT_FALSE(doc.IsHiddenLine(d.m_ptLogicalCaret.y)) << PosText(d.m_ptLogicalCaret);
        if (d.m_pSelArray) {
            for (const CSel& sel : *d.m_pSelArray)
                EXPECT_FALSE(doc.IsHiddenLine(sel.m_nCaretLine) || doc.IsHiddenLine(sel.m_nStartLine) ||
                             doc.IsHiddenLine(sel.m_nEndLine))
                    << "a caret on line " << sel.m_nCaretLine;
        }
        std::vector<std::u16string> hidden;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            if (doc.IsHiddenLine(y))
                hidden.push_back(doc.Line(y));
        carets.view.Activate();
        carets.view.TypeString(u"z", false);
        size_t k = 0;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
            if (!doc.IsHiddenLine(y))
                continue;
            ASSERT_LT(k, hidden.size());
            EXPECT_EQ(Narrow(doc.Line(y)), Narrow(hidden[k++])) << "folded line " << y;
        }
    }
}

// Folds and bookmarks through a filter put on and cleared in one pane: the filter's hidden
// lines are its own while it is on; cleared, each collapse mark and bookmark is on its line
// again and the lines the folds hide are those the fold rule gives, in both panes, the
// other pane's caret on a shown line.
TEST(TwoPanesFolds, AFilterPutOnAndClearedLeavesEveryFoldAndBookmarkOnItsLine)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bShowOutline = true;
    CLoadedPaneDoc doc({u"ab", u"b", u"ab", u"c", u"ab", u"b", u"c"});
    const uint8_t levels[] = {0, 1, 1, 0, 0, 1, 0};
    for (int64_t y = 0; y < 7; ++y)
        doc.SetOutlineLevel(y, levels[y]);
    doc.ReCalcOutline();
    CTestPaneView b(doc);
    CTestPaneView a(doc);
    a.view.Activate();
    for (const int64_t y : {0, 4}) {
        a.view.JumpLogical({0, y}, false, true, -1);
        a.view.OutlineLine(-1);
    }
    doc.BookmarkToggleLine(2, 1);
    doc.BookmarkToggleLine(3, 1);
    b.view.Activate();
    b.view.JumpLogical({1, 3}, false, true, -1);
    const std::vector<CFoldLine> folded = DocLines(doc);
    const std::string shown = ShownDoc(doc);
    ASSERT_EQ(shown, "ab[0C] b[1H] ab[1H] c[0] ab[0C] b[1H] c[0] ");
    a.view.Activate();
    long count = 0;
    a.view.Filter(u"b", 0, 0, 0, &count);
    ASSERT_TRUE(doc.IsFilterApplied());
    EXPECT_TRUE(doc.IsHiddenLine(3) && doc.IsHiddenLine(6)) << "the filter hides the lines without b";
    a.view.Filter(u"", 0, 0, 0, &count);
    ASSERT_FALSE(doc.IsFilterApplied());
    EXPECT_EQ(ShownDoc(doc), shown) << "the folds as they were";
    for (int64_t y = 0; y < 7; ++y)
        EXPECT_EQ(doc.IsBookmarkLine(y), y == 2 || y == 3) << "line " << y;
    std::vector<bool> marks;
    for (const CFoldLine& l : folded)
        marks.push_back(l.collapsed);
    const CRecordsAfter same{std::vector<int64_t>(7, 0), std::vector<size_t>(7, 0)};
    EXPECT_EQ(FoldFault(doc, marks, same, {&a, &b}), "");
}

// Undo and Redo of a Replace All over many collapsed folds rebuild the outline once for the
// step, not once for each run of marks they give back (each rebuild walks every line).
TEST(TwoPanesFolds, UndoAndRedoOfAReplaceAllOverManyFoldsRebuildTheOutlineOnce)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bShowOutline = true;
    std::vector<std::u16string> text;
    for (int i = 0; i < 40; ++i) {
        text.push_back(u"h");
        text.push_back(u"x");
    }
    CLoadedPaneDoc doc(text);
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        doc.SetOutlineLevel(y, uint8_t(y % 2));
    doc.ReCalcOutline();
    CTestPaneView a(doc);
    a.view.Activate();
    for (int64_t y = 0; y < doc.GetLineCount(); y += 2) {
        a.view.JumpLogical({0, y}, false, true, -1);
        a.view.OutlineLine(-1);
    }
    const std::string folded = ShownDoc(doc);
    ASSERT_NE(folded.find("h[0C] x[1H]"), std::string::npos) << folded;
    long count = 0;
    a.view.ReplaceAll(u"\nx", u"x", ovFindNext | ovFindReplaceCase, &count);
    ASSERT_EQ(count, 40);
    ASSERT_EQ(doc.GetLineCount(), 40);
    for (const bool redo : {false, true}) {
        const uint64_t before = doc.m_nOutlineRecalcs;
        a.view.UndoRedo(redo);
        EXPECT_EQ(doc.GetLineCount(), redo ? 40 : 80);
        // (A few for the step and the view, whatever the number of folds: 40 here.)
        EXPECT_LE(doc.m_nOutlineRecalcs - before, 6u) << (redo ? "Redo" : "Undo");
    }
    a.view.UndoRedo(false);
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        EXPECT_EQ(doc.IsLineCollapsed(y), y % 2 == 0) << "line " << y;
}
