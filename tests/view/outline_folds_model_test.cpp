// A seeded model check of outline folds under the pane's commands: documents of indented
// lines (the outline level of a line is the number of its leading spaces, written as the
// outline builder writes levels) are folded and unfolded at the caret line and by level,
// typed into (a line break at a line's start among it), cut into by Delete Lines, Move Line
// Up and Down, Duplicate Line and whole-line pastes (at a collapsed node's own line too: the
// node keeps its mark, as it does under a break typed at its start), walked with Up and
// Down, filtered and unfiltered, and taken back and forth with Undo and Redo. After every command the hidden lines, the first view line of every line
// and the number of view lines equal a fresh computation of the fold rule over the levels
// and collapse marks the lines hold (a collapsed node hides the deeper lines after it), the
// caret stands on a line that is shown, and the collapse marks are the reference's: only the
// fold commands set or take them off, Up, Down, typing and a filter leave them, and an edit
// keeps those of the lines it left alone (a command that puts the caret by its text may
// open folds). Up and Down go to the next shown line; typing leaves the caret after the
// typed text; a command that edits nothing keeps the text, the modified flag and the undo
// and redo offer; an edit is modified with Undo offered and no Redo. After the levels are
// written again for the new text (as the outline bar does after a change) the folds hold
// too. Undo gives back the text seen before a command and Redo the text seen after it.
// Lines in memory, on the temporary line file (its small records hold no levels: nothing is
// ever hidden) and read in place from UTF-16 LE and UTF-8 files.

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "tests/view/hostile_model_parts.h"
#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using ov::test::CLinesSeen;
using ov::test::CRefLine;
using ov::test::LinesSeenOf;
using ov::test::EStore;
using ov::test::FileText;
using ov::test::FillStore;
using ov::test::PieceLines;
using ov::test::Storable;
using ov::test::StoreName;

const std::u16string Pieces[] = {u"a", u"b", u" ", u"  ", u"\t", u"\u3042", u"e\u0301", u"\U0001F600",
                                 std::u16string(1, char16_t(0xD800)), u"x"};

class CGen : public ov::test::CSeededGen {
public:
    explicit CGen(uint32_t seed) : CSeededGen(seed, Pieces) {}
};

/// The outline level a line of text gets: its leading spaces (at most 31).
uint8_t LevelOfText(const std::u16string& text)
{
    size_t n = 0;
    while (n < text.size() && text[n] == u' ')
        ++n;
    return uint8_t(std::min<size_t>(n, 31));
}

enum class ECommand {
    Collapse,
    Expand,
    Toggle,
    CollapseToLevel,
    ExpandAll,
    Type,
    DeleteLines,
    MoveUp,
    MoveDown,
    Duplicate,
    Down,
    Up,
    Undo,
    Redo,
    PasteLines,
    Filter,
    Count,
    /// Drawn as a kind of typing.
    Break
};

const char* CommandName(ECommand c)
{
    static const char* const Names[] = {"Collapse",       "Expand", "Toggle Outlining", "Collapse to Level",
                                        "Expand All",     "type",   "Delete Lines",     "Move Line Up",
                                        "Move Line Down", "Duplicate Line", "Down", "Up", "Undo", "Redo",
                                        "paste whole lines", "filter", "", "break at the line's start"};
    return Names[int(c)];
}

/// What the fold rule gives for the levels and collapse marks the document holds.
struct CFolds {
    std::vector<bool> hidden;
    std::vector<int64_t> firstRow;
    int64_t rows = 0;
};

CFolds FoldsOf(CPaneDoc& doc)
{
    CFolds f;
    bool inside = false;
    int head = 0;
    const int64_t n = doc.GetLineCount();
    for (int64_t y = 0; y < n; ++y) {
        const int level = doc.GetOutlineLevel(y);
        if (inside && level > head) {
            f.hidden.push_back(true);
            f.firstRow.push_back(f.rows - 1);
            continue;
        }
        f.hidden.push_back(false);
        f.firstRow.push_back(f.rows++);
        if (y + 1 < n && doc.GetOutlineLevel(y + 1) > level) {
            inside = doc.IsLineCollapsed(y);
            if (inside)
                head = level;
        }
    }
    return f;
}

/// "" when the document's hidden flags, first view lines and view-line count are the fold
/// rule's and the caret stands in the document (on a shown line with caretShown), else what
/// differs.
std::string FoldsHold(CPaneDoc& doc, CTestPaneView& pane, bool caretShown = true)
{
    const CFolds want = FoldsOf(doc);
    std::string got, wanted;
    bool same = doc.m_nViewLines.load() == want.rows;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        const bool hidden = (rec->m_byFlags & LINE_HIDDEN) != 0;
        const int64_t row = doc.LogicalToView(y, false);
        got += (hidden ? "h" : "") + std::to_string(row) + " ";
        wanted += (want.hidden[size_t(y)] ? "h" : "") + std::to_string(want.firstRow[size_t(y)]) + " ";
        same = same && hidden == want.hidden[size_t(y)] && row == want.firstRow[size_t(y)];
    }
    if (!same)
        return "folds differ from the fold rule: rows " + std::to_string(doc.m_nViewLines.load()) + " [" + got +
               "] want " + std::to_string(want.rows) + " [" + wanted + "]";
    const CPointU caret = pane.data().m_ptLogicalCaret;
    if (caret.y < 0 || caret.y >= doc.GetLineCount())
        return "the caret " + PosText(caret) + " is outside the document";
    if (caretShown && (doc.RecordAt(caret.y)->m_byFlags & LINE_HIDDEN))
        return "the caret " + PosText(caret) + " stands on a hidden line";
    return "";
}

std::vector<std::u16string> TextsOf(CPaneDoc& doc)
{
    std::vector<std::u16string> texts;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        texts.push_back(doc.GetLineText(y));
    return texts;
}

/// The collapse mark of every line.
std::vector<bool> MarksOf(CPaneDoc& doc)
{
    std::vector<bool> marks;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        marks.push_back(doc.IsLineCollapsed(y));
    return marks;
}

std::string MarksText(const std::vector<bool>& marks)
{
    std::string t;
    for (const bool m : marks)
        t += m ? 'c' : '.';
    return t;
}

/// "" when the lines an edit left as they were (those above the first line it changed and
/// those below the last, counted from the end) keep their collapse marks, else what differs;
/// a command that put the caret by its text (mayOpen) may have opened some of them.
std::string UntouchedMarksKept(const std::vector<std::u16string>& before, const std::vector<bool>& marksBefore,
                               const std::vector<std::u16string>& after, const std::vector<bool>& marksAfter,
                               bool mayOpen)
{
    const size_t n = std::min(before.size(), after.size());
    auto kept = [&](size_t b, size_t a) { return marksBefore[b] == marksAfter[a] || (mayOpen && marksBefore[b]); };
    size_t top = 0;
    while (top < n && before[top] == after[top]) {
        if (!kept(top, top))
            return "the collapse mark of line " + std::to_string(top) + " changed";
        ++top;
    }
    for (size_t k = 1; k <= n - top && before[before.size() - k] == after[after.size() - k]; ++k)
        if (!kept(before.size() - k, after.size() - k))
            return "the collapse mark of line " + std::to_string(after.size() - k) + " (from the end) changed";
    return "";
}

class CRun {
public:
    CRun(uint32_t seed, EStore store) : m_gen(seed), m_store(store) {}
    std::string Go();
    std::map<int, int> m_ran;
    int m_hiddenSeen = 0;

private:
    std::string Step();
    /// "" when the collapse marks, the caret, the selection and what the user sees are the
    /// reference's after command, else what differs.
    std::string Compare(ECommand command, const CPointU& at, const std::u16string& typed, const CLinesSeen& seenBefore,
                        const std::vector<std::u16string>& before, const std::vector<bool>& marksBefore);
    /// Writes every line's level for its text, as the outline bar does after a change, and
    /// has the document recalculate its folds when a level changed.
    void WriteLevels();
    int64_t ShownLine();

    CGen m_gen;
    EStore m_store;
    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<CPaneDoc> m_doc;
    std::unique_ptr<CTestPaneView> m_pane;
    std::string m_trace;
    std::vector<bool> m_marks;  // the reference's collapse marks
};

void CRun::WriteLevels()
{
    bool changed = false;
    for (int64_t y = 0; y < m_doc->GetLineCount(); ++y)
        changed |= m_doc->SetOutlineLevel(y, LevelOfText(m_doc->GetLineText(y)));
    if (changed)
        m_doc->ReCalcOutline();
}

int64_t CRun::ShownLine()
{
    std::vector<int64_t> shown;
    for (int64_t y = 0; y < m_doc->GetLineCount(); ++y)
        if (!(m_doc->RecordAt(y)->m_byFlags & LINE_HIDDEN))
            shown.push_back(y);
    return shown[size_t(m_gen.Int(0, int(shown.size()) - 1))];
}

std::string CRun::Go()
{
    std::vector<CRefLine> lines = PieceLines(m_gen, {4, 14, 0, 10, 6});
    for (CRefLine& line : lines) {
        const int indent = m_gen.Int(0, 3) * 2;
        line.text = Storable(m_store, std::u16string(size_t(indent), u' ') + line.text);
    }
    m_doc = std::make_unique<CPaneDoc>();
    if (!FillStore(*m_doc, m_store, FileText(lines), m_file))
        return "could not fill the document";
    m_pane = std::make_unique<CTestPaneView>(*m_doc);
    WriteLevels();
    m_doc->ReCalcOutline();
    if (const std::string failed = FoldsHold(*m_doc, *m_pane); !failed.empty())
        return "opened: " + failed;
    m_marks = MarksOf(*m_doc);
    std::string log;
    for (int k = 0; k < 14; ++k) {
        const std::string failed = Step();
        log += "step " + std::to_string(k) + ": " + m_trace + "\n";
        if (!failed.empty())
            return log + "  " + failed;
    }
    return "";
}

std::string CRun::Step()
{
    CPaneDoc& doc = *m_doc;
    CTestPaneView& pane = *m_pane;
    ECommand command = ECommand(m_gen.Int(0, int(ECommand::Count) - 1));
    doc.GetEditState().m_bNewUndoGroup = true;
    pane.view.EditDeselect();
    pane.data().m_bSel = 0;
    // The user puts the caret on a shown line only.
    const int64_t y = ShownLine();
    const CPointU at{ov::test::RandomColumn(m_gen, doc.GetLineText(y)), y};
    if (command != ECommand::Undo && command != ECommand::Redo)
        pane.view.SetLogicalCaretData(at, false);
    m_trace = std::string(CommandName(command)) + " at " + PosText(pane.data().m_ptLogicalCaret);
    const std::vector<std::u16string> before = TextsOf(doc);
    const CLinesSeen seenBefore = LinesSeenOf(doc, pane);
    const std::vector<bool> marksBefore = MarksOf(doc);
    if (marksBefore != m_marks)
        return "the collapse marks " + MarksText(marksBefore) + " are not the reference's " + MarksText(m_marks);
    std::u16string typed;
    const bool undoable = ov::test::StepsOffered(doc, false) > 0;
    const bool redoable = ov::test::StepsOffered(doc, true) > 0;
    bool edits = false;
    switch (command) {
    case ECommand::Collapse: pane.view.OutlineLine(-1); break;
    case ECommand::Expand: pane.view.OutlineLine(1); break;
    case ECommand::Toggle: pane.view.OutlineLine(0); break;
    case ECommand::CollapseToLevel: {
        const int level = m_gen.Int(0, 6);
        m_trace += " " + std::to_string(level);
        pane.view.OutlineCollapseAll(level);
        break;
    }
    case ECommand::ExpandAll: pane.view.OutlineCollapseAll(INT32_MAX); break;
    case ECommand::Type: {
        const int pick = m_gen.Int(0, 99);
        if (pick >= 80) {
            // A line break typed at the start of a line (a collapsed node's too) puts an
            // empty line above it; the node keeps its mark.
            command = ECommand::Break;
            pane.view.SetLogicalCaretData({0, pane.data().m_ptLogicalCaret.y}, false);
            m_trace = std::string(CommandName(command)) + " at " + PosText(pane.data().m_ptLogicalCaret);
            pane.view.Type(13);
            edits = true;
            break;
        }
        typed = pick < 40 ? u"  " : u"z";
        pane.view.TypeString(typed, false);
        edits = true;
        break;
    }
    case ECommand::DeleteLines:
        pane.view.DeleteLines(false, nullptr, nullptr);
        edits = true;
        break;
    case ECommand::MoveUp:
    case ECommand::MoveDown:
        pane.view.MoveLines(command == ECommand::MoveUp);
        edits = true;
        break;
    case ECommand::Duplicate:
        pane.view.DuplicateLine(false);
        edits = true;
        break;
    case ECommand::Down: pane.view.Key(ov::ID_DOWN); break;
    case ECommand::Up: pane.view.Key(ov::ID_UP); break;
    case ECommand::Undo:
    case ECommand::Redo: {
        if (!(command == ECommand::Undo ? undoable : redoable))
            return "";
        pane.view.UndoRedo(command == ECommand::Redo);
        edits = true;
        break;
    }
    case ECommand::PasteLines:
        // Also at a collapsed node's own line: the whole lines go in above it and the
        // collapse mark stays with the node.
        pane.view.Paste(m_gen.Chance(50) ? u"  p\r\n" : u"q\r\n   r\r\n", 2, false, false, nullptr);
        edits = true;
        break;
    case ECommand::Filter: {
        // Lines a filter hides are the filter's: the folds come back as they were when it
        // is taken off.
        const int32_t filtered = pane.view.Filter(u"a", 0, 0, 0, nullptr);
        m_trace += " (" + std::to_string(filtered) + ")";
        // A refusal (a store the filter does not take) changes nothing, which is compared
        // below; with no line passing the caret is at the start, by the filter's rule.
        if (filtered == 0 && doc.IsHiddenLine(pane.data().m_ptLogicalCaret.y))
            return "the caret " + PosText(pane.data().m_ptLogicalCaret) + " stands on a line the filter hides";
        if (MarksOf(doc) != m_marks)
            return "the filter changed the collapse marks";
        if (doc.MayHideLines()) {
            doc.ClearFilter();
            pane.view.AfterFilter();
        }
        break;
    }
    default: break;
    }
    ++m_ran[int(command)];
    if (const std::string failed = FoldsHold(doc, pane); !failed.empty())
        return "after the command: " + failed;
    if (const std::string failed = Compare(command, at, typed, seenBefore, before, marksBefore); !failed.empty())
        return failed;
    const std::vector<std::u16string> after = TextsOf(doc);
    if (edits && after != before && command != ECommand::Undo && command != ECommand::Redo) {
        // Undo gives back what was seen before, Redo what was seen after.
        pane.view.UndoRedo(false);
        if (TextsOf(doc) != before)
            return "Undo did not give back the text before the command";
        if (const std::string failed = FoldsHold(doc, pane); !failed.empty())
            return "after Undo: " + failed;
        pane.view.UndoRedo(true);
        if (TextsOf(doc) != after)
            return "Redo did not give back the text after the command";
        if (const std::string failed = FoldsHold(doc, pane); !failed.empty())
            return "after Redo: " + failed;
    }
    // New levels under a collapsed node may fold the caret's line away: what the outline bar
    // does with the caret then is the bar's (side bars are not built), so only the folds
    // are compared.
    WriteLevels();
    if (const std::string failed = FoldsHold(doc, pane, false); !failed.empty())
        return "after the levels were written again: " + failed;
    m_marks = MarksOf(doc);  // new levels may take marks from lines that hold no node now
    for (int64_t line = 0; line < doc.GetLineCount(); ++line)
        m_hiddenSeen += (doc.RecordAt(line)->m_byFlags & LINE_HIDDEN) != 0;
    return "";
}

std::string CRun::Compare(ECommand command, const CPointU& at, const std::u16string& typed,
                          const CLinesSeen& seenBefore, const std::vector<std::u16string>& before,
                          const std::vector<bool>& marksBefore)
{
    CPaneDoc& doc = *m_doc;
    CTestPaneView& pane = *m_pane;
    const CLinesSeen seen = LinesSeenOf(doc, pane);
    const CPointU caret = pane.data().m_ptLogicalCaret;
    const std::vector<bool> marks = MarksOf(doc);
    const bool folds = command <= ECommand::ExpandAll;
    const bool moves = command == ECommand::Up || command == ECommand::Down || command == ECommand::Filter;
    if (folds || moves) {
        // Nothing of the text, the modified flag or the undo and redo offer changes.
        if (TextsOf(doc) != before || seen.modified != seenBefore.modified ||
            seen.undoSteps != seenBefore.undoSteps || seen.redoSteps != seenBefore.redoSteps)
            return "a command that edits nothing changed " + ov::test::Describe(seenBefore) + " into " +
                   ov::test::Describe(seen);
    }
    if (folds) {
        m_marks = marks;  // the fold commands are the ones that set and take off marks
    } else if (moves || command == ECommand::Type) {
        if (marks != m_marks)
            return "the collapse marks " + MarksText(m_marks) + " became " + MarksText(marks);
    } else {
        const bool byText =
            command != ECommand::PasteLines && command != ECommand::DeleteLines && command != ECommand::Break;
        if (const std::string failed = UntouchedMarksKept(before, marksBefore, TextsOf(doc), marks, byText);
            !failed.empty())
            return failed + ": " + MarksText(marksBefore) + " became " + MarksText(marks);
        m_marks = marks;
    }
    if (command != ECommand::Undo && command != ECommand::Redo && pane.data().m_bSel)
        return "a selection " + seen.sel + " was left by a command given none";
    if (command == ECommand::Up || command == ECommand::Down) {
        // The caret goes to the next line shown that way, or stays on the first or last one.
        const CFolds f = FoldsOf(doc);
        int64_t want = at.y;
        const int64_t step = command == ECommand::Down ? 1 : -1;
        for (int64_t y = at.y + step; y >= 0 && y < doc.GetLineCount(); y += step)
            if (!f.hidden[size_t(y)]) {
                want = y;
                break;
            }
        if (caret.y != want)
            return "the caret went to " + PosText(caret) + ", not to line " + std::to_string(want);
    }
    if (command == ECommand::Type && !PosEqual(caret, {at.x + int64_t(typed.size()), at.y}))
        return "the caret after typing stands at " + PosText(caret);
    const bool changed = TextsOf(doc) != before;
    if (changed && command != ECommand::Undo && command != ECommand::Redo &&
        (!seen.modified || seen.undoSteps == 0 || seen.redoSteps != 0))
        return "an edit left " + ov::test::Describe(seen) + ": modified, undo offered and no redo wanted";
    if (changed && command == ECommand::Undo && seen.redoSteps == 0)
        return "Undo offers no Redo";
    if (changed && command == ECommand::Redo && seen.undoSteps == 0)
        return "Redo offers no Undo";
    return "";
}

class OutlineFoldsModel : public ::testing::TestWithParam<EStore> {};

TEST_P(OutlineFoldsModel, FoldsFollowTheFoldRuleAndTheCaretStaysOnShownLinesThroughEditsUndoAndRedo)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bShowOutline = true;
    std::map<int, int> ran;
    int hidden = 0;
    for (uint32_t seed = 1; seed <= 80; ++seed) {
        SCOPED_TRACE(std::string(StoreName(GetParam())) + ", seed " + std::to_string(seed));
        CRun run(seed * 7919u, GetParam());
        const std::string failed = run.Go();
        ASSERT_TRUE(failed.empty()) << failed;
        for (const auto& [c, n] : run.m_ran)
            ran[c] += n;
        hidden += run.m_hiddenSeen;
    }
    for (int c = 0; c <= int(ECommand::Break); ++c) {
        if (c == int(ECommand::Count))
            continue;
        EXPECT_GT(ran[c], 0) << CommandName(ECommand(c));
    }
    if (GetParam() == EStore::TempFile) {
        EXPECT_EQ(hidden, 0) << "small records hold no levels";
    } else {
        EXPECT_GT(hidden, 0) << "some lines were folded away";
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, OutlineFoldsModel,
                         ::testing::Values(EStore::Memory, EStore::TempFile, EStore::Utf16Le, EStore::Utf8),
                         [](const auto& info) { return ov::test::StoreTestName(info.param); });

}  // namespace
