// A seeded model check of the commands of a narrowed document around Undo and Redo. Each run
// narrows a document to some of its lines (held in memory, on the temporary line file, read in
// place from UTF-16 LE, UTF-8 and 1252 files; plain text, or separated values whose quoted
// cells hold line breaks, some of their records running over two lines) and runs random
// commands at a caret or over a selection inside the narrowed lines: typing, paste, Delete
// Lines, Sort, Delete Duplicates, Join Lines, Uppercase and Lowercase, Increase and Decrease
// Indent, Replace All in the selection, Move Lines Up and Down, with Undo and Redo now and
// then. The reference is the history the user walked: after a command the lines above and
// below the narrowed lines are as they were and the narrowed lines follow the edit, the caret
// and the selection stay inside them, and a command that changed the text is one step (one
// that changed nothing leaves none); Undo gives back exactly what was seen before the step
// (text, line ends, the narrowed lines, caret, selection, the modified flag, the steps Undo
// and Redo offer) and Redo what was seen after it, all while the document stays narrowed.

#include "core/document/sort/sort_doc.h"
#include "core/search/find_flags.h"
#include "tests/support/csv/test_modes.h"
#include "tests/view/hostile_model_parts.h"
#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using ov::test::AllStores;
using ov::test::CLinesSeen;
using ov::test::CRefLine;
using ov::test::CSeededGen;
using ov::test::Describe;
using ov::test::Differ;
using ov::test::EStore;
using ov::test::FileText;
using ov::test::FillStore;
using ov::test::LinesSeenOf;
using ov::test::OpenedAsWritten;
using ov::test::RandomColumn;
using ov::test::RunSteps;
using ov::test::SameSeen;
using ov::test::StartModelStep;
using ov::test::Storable;
using ov::test::StoreName;

constexpr uint32_t SortAscending = 0x80000000u;
constexpr uint32_t RemoveDuplicates = 0x0C000000u;
constexpr uint32_t ConvertLower = 0;
constexpr uint32_t ConvertUpper = 1;
constexpr uint64_t PlainFind = ovFindNext | ovFindReplaceCase;

/// Pieces of the plain lines: tabs and spaces for the indents, case pairs, a pair, a mark, a
/// wide character; repeated pieces make duplicate lines likely.
const std::u16string PlainPieces[] = {u"a", u"b", u"B", u"ab", u"\t", u"  ", u"x y", u"10", u"9",
                                      u"\U0001F600", u"e\u0301", u"\u4e2d"};
/// Cells of the separated-values lines.
const std::u16string Cells[] = {u"a", u"A", u"b", u"10", u"x y", u"\"q\"", u""};

enum class ECommand {
    Type,
    Paste,
    DeleteLines,
    Sort,
    DeleteDuplicates,
    JoinLines,
    Upper,
    Lower,
    Indent,
    Unindent,
    ReplaceInSel,
    MoveUp,
    MoveDown,
    Undo,
    Redo,
    Count
};
const char* CommandName(ECommand c)
{
    static const char* const Names[] = {"type",  "paste",    "delete lines", "sort",         "delete duplicates",
                                        "join",  "uppercase", "lowercase",   "indent",       "unindent",
                                        "replace all in the selection",       "move lines up", "move lines down",
                                        "undo",  "redo"};
    return Names[int(c)];
}

/// What is seen, with the narrowed lines.
struct CNarrowedSeen {
    CLinesSeen seen;
    int64_t top = 0, bottom = 0;  // the narrowed lines [top, bottom)
};

std::string DescribeRange(const CNarrowedSeen& s)
{
    return " narrowed " + std::to_string(s.top) + ".." + std::to_string(s.bottom);
}

/// One history step the user made: what was seen before and after it.
struct CStep {
    CNarrowedSeen before, after;
    std::string name;
};

class CRun {
public:
    CRun(uint32_t seed, EStore store, bool csv) : m_gen(seed, PlainPieces), m_store(store), m_csv(csv) {}
    std::string Go();
    std::map<int, int> m_changedBy;

private:
    std::string Step();
    std::string Command(ECommand command);
    std::string Replay(bool redo);
    CNarrowedSeen Seen();
    std::vector<CRefLine> MakeLines();
    void PlaceCaret(int64_t top, int64_t bottom, int selectPercent);

    CSeededGen m_gen;
    EStore m_store;
    bool m_csv;
    CModeScope m_modes;
    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<CPaneDoc> m_doc;
    std::unique_ptr<CTestPaneView> m_pane;
    std::vector<CStep> m_undo, m_redo;
    /// The last step was a command's (not an Undo or a Redo): the caret it left is the one
    /// the user has when the next command begins, which is what Redo gives back.
    bool m_bStepOpen = false;
    std::string m_trace;
};

CNarrowedSeen CRun::Seen()
{
    CNarrowedSeen s;
    s.seen = LinesSeenOf(*m_doc, *m_pane);
    s.top = m_doc->GetRestrictTop(2);
    s.bottom = m_doc->GetRestrictBottom();
    return s;
}

std::vector<CRefLine> CRun::MakeLines()
{
    std::vector<CRefLine> lines;
    const int count = m_gen.Int(3, 12);
    for (int i = 0; i < count; ++i) {
        const uint8_t end = m_gen.Chance(30) ? LineEndCrLf : LineEndLf;
        if (!lines.empty() && m_gen.Chance(25)) {
            lines.push_back(lines[size_t(m_gen.Int(0, int(lines.size()) - 1))]);
            lines.back().end = end;
            continue;
        }
        std::u16string text;
        if (m_csv) {
            for (int c = m_gen.Int(1, 3); c > 0; --c)
                text += m_gen.Pick(Cells) + (c > 1 ? u"," : u"");
            // Now and then a record whose quoted cell holds a line break: two lines.
            if (m_gen.Chance(20)) {
                lines.push_back({text + u",\"" + m_gen.Pick(Cells), end});
                text = m_gen.Pick(Cells) + u"\"";
            }
        } else {
            for (int n = m_gen.Int(0, 4); n > 0; --n)
                text += m_gen.Piece();
        }
        lines.push_back({text, end});
    }
    lines.push_back({u"", LineEndNone});
    for (CRefLine& line : lines)
        line.text = Storable(m_store, line.text);
    return lines;
}

std::string CRun::Go()
{
    const std::vector<CRefLine> lines = MakeLines();
    m_doc = std::make_unique<CPaneDoc>();
    if (!FillStore(*m_doc, m_store, FileText(lines), m_file))
        return "could not fill the document";
    if (m_csv) {
        m_doc->m_nCsvMode = m_modes.AddMode(TestMode(u",", true, true, false));
        m_doc->m_anSepPos.clear();
        for (int c = 1; c <= 3; ++c)
            m_doc->m_anSepPos.push_back(c * 8);
    }
    m_pane = std::make_unique<CTestPaneView>(*m_doc);
    m_pane->view.SetCellMode(false);
    m_doc->m_bModified = 0;
    if (const std::string failed = OpenedAsWritten(Seen().seen, lines); !failed.empty())
        return failed;
    // Narrowed to some lines: the first, the last, or lines between.
    const int64_t n = m_doc->GetLineCount();
    m_doc->m_nRestrictTop = m_gen.Int(0, int(n) - 2);
    m_doc->m_nRestrictBottom = m_gen.Int(int(m_doc->m_nRestrictTop) + 1, int(n));
    return RunSteps(
        24, [&] { return Step(); }, m_trace);
}

/// A caret, and by a chance of selectPercent in 100 a selection, inside the narrowed lines
/// [top, bottom).
void CRun::PlaceCaret(int64_t top, int64_t bottom, int selectPercent)
{
    CPaneDoc& doc = *m_doc;
    CViewData& d = m_pane->data();
    const int64_t last = std::min(bottom, doc.GetLineCount()) - 1;
    const auto pos = [&] {
        const int64_t y = m_gen.Int64(top, last);
        return CPointU{RandomColumn(m_gen, doc.GetLineText(y)), y};
    };
    const CPointU caret = pos();
    if (m_gen.Chance(selectPercent)) {
        d.m_ptSelStart = pos();
        d.m_ptSelEnd = caret;
        d.m_bSel = 1;
    }
    m_pane->view.SetLogicalCaretData(caret, false);
}

std::string CRun::Step()
{
    ECommand command = ECommand(m_gen.Int(0, int(ECommand::Count) - 1));
    m_trace = CommandName(command);
    if (command == ECommand::Undo || command == ECommand::Redo)
        return Replay(command == ECommand::Redo);
    return Command(command);
}

std::string CRun::Command(ECommand command)
{
    CPaneDoc& doc = *m_doc;
    ov::CBasicView& view = m_pane->view;
    int64_t top = 0, bottom = 0;
    StartModelStep(doc, *m_pane, top, bottom);
    // Replace All in the selection works on the selection made here, not on a search range
    // an earlier one left (that range is the find dialog's; it does not follow later edits).
    view.SearchDeselect();
    PlaceCaret(top, bottom, command == ECommand::ReplaceInSel ? 85 : 45);
    const CNarrowedSeen before = Seen();
    m_trace += " at " + before.seen.sel + DescribeRange(before);
    // A command closes the step before it with the caret it finds, unless it is refused
    // before it begins (Replace All in the selection without one).
    const bool begins = command != ECommand::ReplaceInSel || m_pane->data().m_bSel;
    if (begins && m_bStepOpen && !m_undo.empty()) {
        m_undo.back().after.seen.sel = before.seen.sel;
        m_bStepOpen = false;
    }
    int64_t count = 0;
    switch (command) {
    case ECommand::Type: view.TypeString(m_gen.Chance(30) ? u"q\r\n" : u"zZ", false); break;
    case ECommand::Paste: view.Paste(m_gen.Chance(50) ? u"p\r\nq" : u"pq", 1, false, false, nullptr); break;
    case ECommand::DeleteLines: view.DeleteLines(false, nullptr, nullptr); break;
    case ECommand::Sort: view.Sort(SortAscending, u"", 0); break;
    case ECommand::DeleteDuplicates: view.Sort({CSortInfo{-1, RemoveDuplicates}}, u""); break;
    case ECommand::JoinLines: view.JoinLines(true); break;
    case ECommand::Upper: view.Convert(ConvertUpper, nullptr, nullptr, 0, nullptr, nullptr); break;
    case ECommand::Lower: view.Convert(ConvertLower, nullptr, nullptr, 0, nullptr, nullptr); break;
    case ECommand::Indent: view.IndentLines(false); break;
    case ECommand::Unindent: view.IndentLines(true); break;
    case ECommand::ReplaceInSel: view.ReplaceAllInSel(u"a", u"a\r\nb", PlainFind, &count); break;
    case ECommand::MoveUp: view.MoveLines(true); break;
    case ECommand::MoveDown: view.MoveLines(false); break;
    default: break;
    }
    const CNarrowedSeen after = Seen();
    const std::vector<CRefLine>& was = before.seen.lines;
    const std::vector<CRefLine>& now = after.seen.lines;
    const auto same = [](const CRefLine& a, const CRefLine& b) { return a.text == b.text && a.end == b.end; };
    bool changed = was.size() != now.size() || !std::equal(was.begin(), was.end(), now.begin(), same);
    const std::string picture = "\n    before " + Describe(before.seen) + DescribeRange(before) + "\n    after  " +
                                Describe(after.seen) + DescribeRange(after);
    // The lines outside the narrowed lines stay, and the narrowed lines follow the edit.
    const int64_t below = int64_t(was.size()) - before.bottom;
    if (after.top != before.top || int64_t(now.size()) - after.bottom != below || after.bottom <= after.top)
        return "the narrowed lines went wrong" + picture;
    if (!std::equal(was.begin(), was.begin() + before.top, now.begin(), same) ||
        !std::equal(was.end() - below, was.end(), now.end() - below, same))
        return "a line outside the narrowed lines changed" + picture;
    // The caret and the selection stay inside the narrowed lines.
    const CViewData& d = m_pane->data();
    const auto inside = [&](const CPointU& p) { return p.y >= after.top && p.y < after.bottom; };
    if (!inside(d.m_ptLogicalCaret) || (d.m_bSel && (!inside(d.m_ptSelStart) || !inside(d.m_ptSelEnd))))
        return "the caret or the selection left the narrowed lines" + picture;
    // Lines moved over lines of the same text, and text typed or pasted over the same text,
    // change no text, yet the user did them: a step.
    const bool done = (command == ECommand::MoveUp || command == ECommand::MoveDown || command == ECommand::Type ||
                       command == ECommand::Paste) &&
                      after.seen.undoSteps == before.seen.undoSteps + 1;
    if (!changed && !done) {
        if (after.seen.undoSteps != before.seen.undoSteps || after.seen.redoSteps != before.seen.redoSteps ||
            after.seen.modified != before.seen.modified)
            return "nothing changed but the steps or the flag did" + picture;
        return "";
    }
    if ((changed && !after.seen.modified) || after.seen.undoSteps != before.seen.undoSteps + 1 || after.seen.redoSteps != 0)
        return "a change is not one step" + picture;
    ++m_changedBy[int(command)];
    m_undo.push_back({before, after, m_trace});
    m_redo.clear();
    m_bStepOpen = true;
    return "";
}

std::string CRun::Replay(bool redo)
{
    std::vector<CStep>& from = redo ? m_redo : m_undo;
    std::vector<CStep>& to = redo ? m_undo : m_redo;
    const CNarrowedSeen before = Seen();
    // An Undo closes the step it takes back with the caret it finds, as a command does.
    if (!redo && m_bStepOpen && !m_undo.empty())
        m_undo.back().after.seen.sel = before.seen.sel;
    m_bStepOpen = false;
    const int32_t replayed = m_pane->view.UndoRedo(redo);
    const CNarrowedSeen after = Seen();
    if (from.empty()) {
        if (replayed != 0 || !SameSeen(after.seen, before.seen) || after.top != before.top ||
            after.bottom != before.bottom)
            return std::string(redo ? "Redo" : "Undo") + " with nothing to replay changed something" +
                   Differ(after.seen, before.seen);
        return "";
    }
    const CStep step = from.back();
    m_trace += " of " + step.name;
    if (replayed != 1)
        return std::string(redo ? "Redo" : "Undo") + " refused\n    now " + Describe(before.seen) +
               DescribeRange(before);
    CNarrowedSeen want = redo ? step.after : step.before;
    want.seen.undoSteps = before.seen.undoSteps + (redo ? 1 : -1);
    want.seen.redoSteps = before.seen.redoSteps + (redo ? -1 : 1);

    if (!SameSeen(after.seen, want.seen) || after.top != want.top || after.bottom != want.bottom)
        return std::string(redo ? "Redo" : "Undo") + " differs" + Differ(after.seen, want.seen) + "\n    got " +
               DescribeRange(after) + ", want " + DescribeRange(want);
    from.pop_back();
    to.push_back(step);
    m_bStepOpen = false;
    return "";
}

struct CModelCase {
    EStore store;
    bool csv;
};

class NarrowedCommandsModel : public ::testing::TestWithParam<CModelCase> {};

TEST_P(NarrowedCommandsModel, EveryCommandKeepsTheLinesOutsideAndUndoAndRedoGiveBackWhatWasSeenWhileNarrowed)
{
    CPaneSettingsGuard settings;
    std::map<int, int> changedBy;
    // More seeds: OV_NARROWED_MODEL_SEEDS.
    const char* more = std::getenv("OV_NARROWED_MODEL_SEEDS");
    const uint32_t seeds = more ? uint32_t(std::max(1, std::atoi(more))) : 30;
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE(std::string(StoreName(GetParam().store)) + (GetParam().csv ? ", separated values" : ", plain") +
                     ", seed " + std::to_string(seed));
        CRun run(seed * 104729u + (GetParam().csv ? 7u : 0u), GetParam().store, GetParam().csv);
        const std::string failed = run.Go();
        ASSERT_TRUE(failed.empty()) << failed;
        for (const auto& [c, n] : run.m_changedBy)
            changedBy[c] += n;
    }
    // Every command changed the text in some run (Undo and Redo are checked as replays; Join
    // Lines refuses the records of separated values; a replacement holding a line break is
    // not available over lines read in place or kept on the temporary line file).
    for (int c = 0; c < int(ECommand::Undo); ++c) {
        const bool skipped = (GetParam().csv && ECommand(c) == ECommand::JoinLines) ||
                             (GetParam().store != EStore::Memory && ECommand(c) == ECommand::ReplaceInSel);
        if (!skipped) {
            EXPECT_GT(changedBy[c], 0) << CommandName(ECommand(c));
        }
    }
}

std::vector<CModelCase> ModelCases()
{
    std::vector<CModelCase> cases;
    for (const EStore store : AllStores)
        for (const bool csv : {false, true})
            cases.push_back({store, csv});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Stores, NarrowedCommandsModel, ::testing::ValuesIn(ModelCases()), [](const auto& info) {
    std::string id = StoreName(info.param.store);
    for (char& c : id)
        c = (c == ' ' || c == '-') ? '_' : c;
    return id + (info.param.csv ? "_csv" : "_plain");
});

}  // namespace
