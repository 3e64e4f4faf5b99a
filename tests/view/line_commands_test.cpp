// Moving and duplicating lines against a model of lines with bookmarks (with undo, and in
// a document that keeps no undo text), and the edge cases of commenting, tabifying,
// splitting and joining the selected lines.

#include "tests/view/kind_pane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>

namespace {

// The two values the tests hand to MoveLinesCore as its command argument to choose the direction.
// The model gets the same choice as its bool `up`.
constexpr uint16_t Up = 0x0F12, Down = 0x0F13;

// Takes the gtest fixture and the pane together, so each test starts with a new document and view
// core and uses `doc`, `pane` and `hooks` unqualified. Derived fixtures choose the kind of hooks
// through the constructor argument.
class LineCommands : public ::testing::Test, public CKindEditPane {
protected:
    explicit LineCommands(HookKind kind = HookKind::Test) : CKindEditPane(kind) {}
    std::set<int64_t> Bookmarks()
    {
        std::set<int64_t> out;
        for (int64_t y = doc.GetNextBookmark(-1, -1); y >= 0; y = doc.GetNextBookmark(y, -1))
            out.insert(y);
        return out;
    }
    /// The line end of every line.
    std::vector<uint8_t> LineEnds()
    {
        std::vector<uint8_t> ends;
        // Takes in the last line too, which ExpectLineEnds skips, so that a comparison around an
        // Undo also notices a break gained or lost at the end of the document.
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            ends.push_back(uint8_t(doc.GetReturnType(y) & 3));
        return ends;
    }
    /// Every line but the last (which has no line break) ends in LF.
    void ExpectLineEnds()
    {
        const int64_t n = doc.GetLineCount();
        // An ASSERT returns from this helper only, not from the test that called it. A caller that
        // must stop on a failure has to wrap the call in ASSERT_NO_FATAL_FAILURE, as the model
        // loop does.
        for (int64_t y = 0; y + 1 < n; ++y)
            ASSERT_EQ(doc.GetReturnType(y) & 3, LineEndLf) << "line " << y;
    }
};

/// The line command cases with both kinds of hooks.
class LineCommandsKinds : public LineCommands, public ::testing::WithParamInterface<HookKind> {
protected:
    // GetParam is static and gtest sets the parameter before it creates the fixture, so it can be
    // read here although the WithParamInterface base is constructed after LineCommands.
    LineCommandsKinds() : LineCommands(GetParam()) {}
};

TEST_P(LineCommandsKinds, MovingTheLastLineUpKeepsTheDocumentWithoutAFinalBreak)
{
    Load({u"a", u"b", u"c"});
    // Points are written {column, line}: this is column 1 of the last line. That line has no break
    // and must take one over when it moves above "b", while "b" becomes the line without one.
    Caret({1, 2});
    EXPECT_EQ(pane.core.MoveLinesCore(hooks, Up), 1);
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"a", u"c", u"b"}));
    ExpectLineEnds();
    EXPECT_EQ(CaretPos().y, 1);
    EXPECT_EQ(CaretPos().x, 1);
}

TEST_P(LineCommandsKinds, MovesThatCannotHappenChangeNothing)
{
    Load({u"a", u"b", u"c"});
    const size_t history = doc.m_UndoList.Size();
    Caret({0, 0});
    EXPECT_EQ(pane.core.MoveLinesCore(hooks, Up), 0);
    Caret({0, 2});
    EXPECT_EQ(pane.core.MoveLinesCore(hooks, Down), 0);
    Select({0, 0}, {1, 2});
    EXPECT_EQ(pane.core.MoveLinesCore(hooks, Up), 0);
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"a", u"b", u"c"}));
    ExpectLineEnds();
    EXPECT_EQ(doc.m_UndoList.Size(), history) << "no undo records for a refused move";
}

TEST_P(LineCommandsKinds, CaretsOnLinesThreeFourAndNineMoveDown)
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < 12; ++i)
        lines.push_back(std::u16string(1, char16_t(u'a' + i)));
    Load(lines);
    std::vector<CSel>& sels = Array();
    for (int64_t y : {9, 4, 3})
        sels.push_back(MakeSel({1, y}, {1, y}, {1, y}));
    EXPECT_EQ(pane.core.MoveLinesCore(hooks, Down), 1);
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"a", u"b", u"c", u"f", u"d", u"e", u"g", u"h", u"i",
                                                           u"k", u"j", u"l"}));
    ASSERT_TRUE(pane.data.m_pSelArray);
    std::vector<int64_t> caretLines;
    for (const CSel& s : *pane.data.m_pSelArray)
        caretLines.push_back(s.m_nCaretLine);
    EXPECT_EQ(caretLines, (std::vector<int64_t>{10, 5, 4}));
}

TEST_P(LineCommandsKinds, DuplicateTheCaretLineAndASelectionEndingAtColumnZero)
{
    Load({u"one", u"two", u"three"});
    Caret({2, 1});
    pane.core.DuplicateLineCore(hooks, false);
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"one", u"two", u"two", u"three"}));
    EXPECT_EQ(CaretPos().y, 2);
    EXPECT_EQ(CaretPos().x, 2);
    Select({1, 0}, {0, 2});
    pane.core.DuplicateLineCore(hooks, false);
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"one", u"two", u"one", u"two", u"two", u"three"}));
}

TEST_P(LineCommandsKinds, DuplicatingTheLastLineWithoutABreakMakesTwoLines)
{
    Load({u"one", u"two"});
    Caret({1, 1});
    pane.core.DuplicateLineCore(hooks, false);
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"one", u"two", u"two"}));
    // The original "two" had no break while it was the last line, so the command has to give it
    // one to keep the copy apart from it.
    ExpectLineEnds();
    EXPECT_EQ(CaretPos().y, 2);
}

TEST_P(LineCommandsKinds, ARefusedDuplicateLeavesNoUndoStep)
{
    Load({u"one", u"two", u"three", u"four"});
    doc.m_nRestrictTop = 1;
    doc.m_nRestrictBottom = 3;
    const size_t history = doc.m_UndoList.Size();
    Select({0, 0}, {2, 1});  // starts above the narrowed range
    pane.core.DuplicateLineCore(hooks, false);
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"one", u"two", u"three", u"four"}));
    EXPECT_EQ(doc.m_UndoList.Size(), history);
    EXPECT_TRUE(pane.data.m_bSel) << "the selection stays";
}

struct ModelCase {
    const char* name;
    // When false, the run switches the document's history off and skips the Undo and Redo checks.
    // The lines, bookmarks and line ends are still compared after each step.
    bool keepUndoText;
    HookKind kind = HookKind::Test;
};

class LineModel : public LineCommands, public ::testing::WithParamInterface<ModelCase> {
protected:
    LineModel() : LineCommands(GetParam().kind) {}
};

/// Moves the block [first, end) of a model by one line, with the bookmarks.
bool ModelMove(std::vector<std::u16string>& lines, std::set<int64_t>& marks, bool up, int64_t first, int64_t end)
{
    const int64_t n = int64_t(lines.size());
    // A block moves by letting its one neighbour jump over it. With lines a b c d and the block
    // [1, 3), up takes "a" from 0 and gives b c a d; down takes "d" from 3 and gives a d b c.
    const int64_t source = up ? first - 1 : end;
    if (source < 0 || source >= n || end > n)
        return false;
    const std::u16string text = lines[size_t(source)];
    const bool mark = marks.count(source) != 0;
    // The moved marks go into a new set because shifting them in place could merge two: with marks
    // on 1 and 2 moving down, 1 would become 2 before the old 2 had left. The neighbour's mark is
    // held back, since it travels the length of the block and not one line.
    std::set<int64_t> moved;
    for (int64_t m : marks) {
        if (m == source)
            continue;
        moved.insert(m >= first && m < end ? m + (up ? -1 : 1) : m);
    }
    lines.erase(lines.begin() + source);
    // An index into the list after the erase. Going up, the block has slid to [first - 1, end -
    // 1), so end - 1 is the place just behind it; going down, the block has not shifted and the
    // line goes in before it.
    const int64_t destination = up ? end - 1 : first;
    lines.insert(lines.begin() + destination, text);
    if (mark)
        moved.insert(destination);
    marks = moved;
    return true;
}

TEST_P(LineModel, MoveAndDuplicateKeepEveryLine)
{
    const bool undo = GetParam().keepUndoText;
    // The fixed seed makes each run take the same steps, so a failure can be repeated, and the log
    // names the commands that led to it.
    std::mt19937 rng(123);
    std::vector<std::u16string> lines;
    // Each line has its own letter, so a misplaced line shows up, and at least two characters, so
    // that column 1, used below for selection ends, exists on every line.
    for (int i = 0; i < 14; ++i)
        lines.push_back(u"L" + std::u16string(1, char16_t(u'a' + i)) + std::u16string(size_t(rng() % 4), u'x'));
    Load(lines);
    if (!undo)
        doc.GetEditState().m_bHistoryOff = true;
    // Marks the first line, one in the middle and the last one, so that bookmarks at both edges of
    // the document are moved as well.
    std::set<int64_t> marks{0, 5, 13};
    for (int64_t m : marks)
        doc.BookmarkToggle(m, 1);
    std::ostringstream log;
    for (int step = 0; step < 150; ++step) {
        const int64_t n = int64_t(lines.size());
        hooks.EditDeselect();
        // Opens a new undo group for each step. Without it commands could share a group, and the
        // single Undo below would take back more than the step under test.
        doc.GetEditState().m_bNewUndoGroup = true;
        const std::vector<std::u16string> before = lines;
        const std::set<int64_t> marksBefore = marks;
        const std::vector<uint8_t> endsBefore = LineEnds();
        const int kind = int(rng() % 4);
        const bool up = rng() % 2;
        int64_t first = int64_t(rng() % uint32_t(n)), end = first + 1;
        bool changed = false;
        if (kind == 0) {
            Caret({0, first});
            log << (up ? " up@" : " down@") << first;
            const int r = pane.core.MoveLinesCore(hooks, up ? Up : Down);
            changed = ModelMove(lines, marks, up, first, end);
            // The command answers 1 for a move and 0 for a refusal, and the model has to come to
            // the same decision on its own.
            ASSERT_EQ(r, changed ? 1 : 0) << log.str();
            // The caret goes with its line.
            ASSERT_EQ(CaretPos().y, changed ? first + (up ? -1 : 1) : first) << log.str();
            ASSERT_EQ(CaretPos().x, 0) << log.str();
        } else if (kind == 1) {
            end = std::min<int64_t>(n, first + 1 + int64_t(rng() % 3));
            // Column 0 of the line after the block is possible only when there is such a line.
            // Both forms of the bottom select the same lines [first, end), so the model needs no
            // separate case.
            const bool column0 = end < n && rng() % 2;
            const CPointU bottom = column0 ? CPointU{0, end} : CPointU{1, end - 1};
            Select({0, first}, bottom);
            log << (up ? " up" : " down") << "[" << first << "," << end << ")";
            const int r = pane.core.MoveLinesCore(hooks, up ? Up : Down);
            changed = ModelMove(lines, marks, up, first, end);
            ASSERT_EQ(r, changed ? 1 : 0) << log.str();
            // The selection goes with its lines; a bottom at column 0 of the line after the
            // block stays on the last line when it would pass it.
            const int64_t shift = changed ? (up ? -1 : 1) : 0;
            ASSERT_TRUE(pane.data.m_bSel) << log.str();
            ASSERT_EQ(pane.data.m_ptSelStart.y, first + shift) << log.str();
            ASSERT_EQ(pane.data.m_ptSelStart.x, 0) << log.str();
            const int64_t last = int64_t(lines.size()) - 1;
            if (bottom.y + shift > last) {
                ASSERT_EQ(pane.data.m_ptSelEnd.y, last) << log.str();
                ASSERT_EQ(pane.data.m_ptSelEnd.x, int64_t(lines[size_t(last)].size())) << log.str();
            } else {
                ASSERT_EQ(pane.data.m_ptSelEnd.y, bottom.y + shift) << log.str();
                ASSERT_EQ(pane.data.m_ptSelEnd.x, bottom.x) << log.str();
            }
        } else if (kind == 2) {
            // Carets on distinct lines: the blocks they make move one by one.
            std::set<int64_t> at;
            // Equal draws fall together in the set, so a step has one to three carets, sorted by
            // line.
            for (int k = 0; k < 3; ++k)
                at.insert(int64_t(rng() % uint32_t(n)));
            std::vector<CSel>& sels = Array();
            for (auto it = at.rbegin(); it != at.rend(); ++it)
                sels.push_back(MakeSel({0, *it}, {0, *it}, {0, *it}));
            Caret({0, *at.begin()});
            log << (up ? " multi-up" : " multi-down");
            for (int64_t y : at)
                log << "," << y;
            const bool possible = up ? *at.begin() > 0 : *at.rbegin() + 1 < n;
            const int r = pane.core.MoveLinesCore(hooks, up ? Up : Down);
            ASSERT_EQ(r, possible ? 1 : 0) << log.str();
            if (possible) {
                // Runs of neighbouring lines move as one block; blocks in move order.
                std::vector<std::pair<int64_t, int64_t>> blocks;
                for (int64_t y : at) {
                    if (!blocks.empty() && blocks.back().second == y)
                        blocks.back().second = y + 1;
                    else
                        blocks.emplace_back(y, y + 1);
                }
                if (!up)
                    std::reverse(blocks.begin(), blocks.end());
                for (auto [f, e] : blocks)
                    ModelMove(lines, marks, up, f, e);
                changed = true;
            }
        } else {
            Caret({0, first});
            log << " dup@" << first;
            pane.core.DuplicateLineCore(hooks, false);
            // The inserted value is an element of the same vector. The standard requires this
            // insert to work even when the vector has to reallocate.
            lines.insert(lines.begin() + first + 1, lines[size_t(first)]);
            std::set<int64_t> shifted;
            // A bookmark on the duplicated line stays with the original and the copy gets none;
            // marks further down shift by one.
            for (int64_t m : marks)
                shifted.insert(m > first ? m + 1 : m);
            marks = shifted;
            changed = true;
        }
        ASSERT_EQ(AllLines(doc), lines) << log.str();
        ASSERT_EQ(Bookmarks(), marks) << log.str();
        ASSERT_NO_FATAL_FAILURE(ExpectLineEnds()) << log.str();
        // Undo gives back the lines, their bookmarks (the line moved past's too) and their
        // line ends before the command, Redo those after it; a move past equal lines that
        // moved a bookmark is a step too.
        if (undo && changed && (lines != before || marks != marksBefore) && step % 5 == 0) {
            const std::vector<uint8_t> endsAfter = LineEnds();
            ASSERT_TRUE(UndoOnce(doc, false)) << log.str();
            ASSERT_EQ(AllLines(doc), before) << "undo" << log.str();
            ASSERT_EQ(Bookmarks(), marksBefore) << "undo" << log.str();
            ASSERT_EQ(LineEnds(), endsBefore) << "undo" << log.str();
            // Redo also brings the document back in line with the model, so the next step can go
            // on without resetting either.
            ASSERT_TRUE(UndoOnce(doc, true)) << log.str();
            ASSERT_EQ(AllLines(doc), lines) << "redo" << log.str();
            ASSERT_EQ(Bookmarks(), marks) << "redo" << log.str();
            ASSERT_EQ(LineEnds(), endsAfter) << "redo" << log.str();
        }
    }
}

// The prefixes Undo and UndoPane keep the two instantiations of LineModel apart, which lets both
// use the same case names.
INSTANTIATE_TEST_SUITE_P(Undo, LineModel,
                         ::testing::Values(ModelCase{"KeepsUndoText", true}, ModelCase{"NoUndoText", false}),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Kinds, LineCommandsKinds, ::testing::Values(HookKind::Test, HookKind::Pane),
                         [](const auto& info) { return HookKindName(info.param); });
// The same with the pane object as the view core's hooks.
INSTANTIATE_TEST_SUITE_P(UndoPane, LineModel,
                         ::testing::Values(ModelCase{"KeepsUndoText", true, HookKind::Pane},
                                           ModelCase{"NoUndoText", false, HookKind::Pane}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- comment, tabify, split and join ----------------------------------------------------

TEST_P(LineCommandsKinds, TabifyingASelectionEndingAtColumnZeroLeavesThatLine)
{
    doc.m_config.m_CustomizeInfo.m_nTabSpace = 4;
    Load({u"    a", u"    b", u"    c"});
    Select({0, 0}, {0, 2});
    EXPECT_EQ(pane.core.TabifyCore(hooks, true, false), 1);
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"\ta", u"\tb", u"    c"}));
    hooks.EditDeselect();
    EXPECT_EQ(pane.core.TabifyCore(hooks, true, false), 0) << "no selection";
}

TEST_P(LineCommandsKinds, JoiningNothingTakesItsSelectionRecordBack)
{
    Load({u"a", u"", u"b"});
    Select({0, 0}, {1, 0});
    const size_t history = doc.m_UndoList.Size();
    EXPECT_EQ(pane.core.DeleteCrWrapCore(hooks, 0), 1);
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"a", u"", u"b"}));
    EXPECT_EQ(doc.m_UndoList.Size(), history);
    // Over the empty line too: an empty line joins with nothing, so nothing changes and
    // no step is left.
    Select({0, 0}, {1, 2});
    doc.GetEditState().m_bNewUndoGroup = true;
    EXPECT_EQ(pane.core.DeleteCrWrapCore(hooks, 0), 1);
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"a", u"", u"b"}));
    EXPECT_EQ(doc.m_UndoList.Size(), history);
}

TEST_P(LineCommandsKinds, SplittingNothingTakesItsSelectionRecordBack)
{
    Load({u"ab", u"cd"});  // no line is wider than a row: nothing to split
    Select({0, 0}, {2, 1});
    const size_t history = doc.m_UndoList.Size();
    EXPECT_EQ(pane.core.InsertCrWrapCore(hooks, false), 1);
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"ab", u"cd"}));
    EXPECT_EQ(doc.m_UndoList.Size(), history);
}

TEST_P(LineCommandsKinds, UntabifyingAMultiSelectionLeavesOneSelectionEndingOnItsScreenColumn)
{
    doc.m_config.m_CustomizeInfo.m_nTabSpace = 4;
    Load({u"\ta", u"x\tb", u"\t\tc"});
    std::vector<CSel>& sels = Array();
    // Each tab of the third line becomes four spaces, so the end after "c" goes from offset 3 to
    // offset 9.
    sels.push_back(MakeSel({2, 2}, {3, 2}, {3, 2}));  // after the "c": view column 9
    sels.push_back(MakeSel({0, 0}, {1, 0}, {1, 0}));
    Caret({3, 2});
    EXPECT_EQ(pane.core.TabifyCore(hooks, false, false), 1);
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"    a", u"x   b", u"        c"}));
    EXPECT_FALSE(pane.data.m_pSelArray);
    EXPECT_TRUE(pane.data.m_bSel);
    EXPECT_EQ(pane.data.m_ptSelStart.x, 0);
    EXPECT_EQ(pane.data.m_ptSelStart.y, 0);
    EXPECT_EQ(pane.data.m_ptSelEnd.x, 9);
    EXPECT_EQ(pane.data.m_ptSelEnd.y, 2);
    EXPECT_EQ(CaretPos().x, 9);
    EXPECT_EQ(CaretPos().y, 2);
}

TEST_P(LineCommandsKinds, CommentingWithoutASelectionKeepsTheCaretOnItsCharacter)
{
    // Copies three units, the two slashes and the terminating null.
    std::copy_n(u"//", 3, doc.m_config.m_CustomizeInfo.m_szNewLineComment1);
    Load({u"abc def"});
    Caret({4, 0});
    pane.core.EditCommentCore(hooks, true);
    const std::u16string line = LineOf(doc, 0);
    ASSERT_NE(line, u"abc def") << "the line was commented";
    // Looks at the character under the caret instead of a fixed column, so the check holds however
    // many characters the comment adds before it.
    EXPECT_EQ(line[size_t(CaretPos().x)], u'd') << Printable(line);
}


// Not run for both kinds of hooks, because it reads the calls that the recording hooks have
// logged.
TEST(LineCommandsCsv, CellRowsMoveAndDuplicate)
{
    CHostSettingsGuard guard;
    CCsvViewDoc doc;
    doc.Fill({u"a,b", u"c,d", u"e,f", u"g,h"}, 1, 2);
    doc.m_bCsvCellMode = 1;
    CTestPane pane(doc);
    CEditHooks hooks(pane.core);
    // The cells span rows 0 and 1, and the command moves these rows whole, so "e,f" goes above
    // them.
    pane.data.m_ptCellAnchor = {0, 0};
    pane.data.m_ptCell = {1, 1};
    EXPECT_EQ(pane.core.MoveLinesCore(hooks, Down), 1);
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"e,f", u"a,b", u"c,d", u"g,h"}));
    // The new cell positions are read from the recorded calls: the cell goes from (1,1) to (1,2)
    // and the anchor from (0,0) to (0,1), one row down with their columns kept.
    EXPECT_TRUE(hooks.Called("JumpToCell (1,2) 1 0"));
    EXPECT_TRUE(hooks.Called("JumpToCell (0,1) 0 1"));
    pane.data.m_ptCellAnchor = {0, 1};
    pane.data.m_ptCell = {1, 2};
    pane.core.DuplicateLineCore(hooks, false);
    EXPECT_EQ(AllLines(doc), (std::vector<std::u16string>{u"e,f", u"a,b", u"c,d", u"a,b", u"c,d", u"g,h"}));
    // Rows 1 and 2 are copied to rows 3 and 4. The cell was on the bottom row of the range and the
    // anchor on the top one; after the command they have changed sides.
    EXPECT_EQ(pane.data.m_ptCell.y, 3) << "the copy's top row";
    EXPECT_EQ(pane.data.m_ptCellAnchor.y, 4) << "the copy's bottom row";
}

}  // namespace
