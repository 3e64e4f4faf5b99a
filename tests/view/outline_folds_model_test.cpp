// A seeded model check of outline folds under the pane's commands: documents of indented
// lines (the outline level of a line is the number of its leading spaces, written as the
// outline builder writes levels) are folded and unfolded at the caret line and by level,
// typed into, cut into by Delete Lines, Move Line Up and Down and Duplicate Line, walked
// with Up and Down, and taken back and forth with Undo and Redo. After every command the
// hidden lines, the first view line of every line and the number of view lines equal a
// fresh computation of the fold rule over the levels and collapse marks the lines hold
// (a collapsed node hides the deeper lines after it), the caret stands on a line that is
// shown, and after the levels are written again for the new text (as the outline bar does
// after a change) the same holds. Undo gives back the text seen before a command and Redo
// the text seen after it. Lines in memory, on the temporary line file (its small records
// hold no levels: nothing is ever hidden) and read in place from UTF-16 LE and UTF-8 files.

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

using ov::test::CRefLine;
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
    Count
};

const char* CommandName(ECommand c)
{
    static const char* const Names[] = {"Collapse",       "Expand", "Toggle Outlining", "Collapse to Level",
                                        "Expand All",     "type",   "Delete Lines",     "Move Line Up",
                                        "Move Line Down", "Duplicate Line", "Down", "Up", "Undo", "Redo"};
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

class CRun {
public:
    CRun(uint32_t seed, EStore store) : m_gen(seed), m_store(store) {}
    std::string Go();
    std::map<int, int> m_ran;
    int m_hiddenSeen = 0;

private:
    std::string Step();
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
    const ECommand command = ECommand(m_gen.Int(0, int(ECommand::Count) - 1));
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
        const std::u16string typed = m_gen.Chance(50) ? u"  " : u"z";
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
    default: break;
    }
    ++m_ran[int(command)];
    if (const std::string failed = FoldsHold(doc, pane); !failed.empty())
        return "after the command: " + failed;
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
    for (int64_t line = 0; line < doc.GetLineCount(); ++line)
        m_hiddenSeen += (doc.RecordAt(line)->m_byFlags & LINE_HIDDEN) != 0;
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
    for (int c = 0; c < int(ECommand::Count); ++c) {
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
                         [](const auto& info) {
                             std::string id = StoreName(info.param);
                             for (char& c : id)
                                 c = (c == ' ' || c == '-') ? '_' : c;
                             return id;
                         });

}  // namespace
