// A seeded model check of Undo and Redo of the commands that work inside the selection: the
// user selects text (a stream, a box, several matches at once, whole lines), finds in the
// selection (which leaves a search range with the match selected), replaces a step or all
// in it, counts in it, clicks elsewhere, and takes steps back and forth. After every step
// the text, the caret and every selection, the whole-line flag, the range a command in the
// selection would work in, the modified flag and the steps Undo and Redo offer are compared
// with a reference of snapshots: an edit is one step (Redo gone), Undo gives back everything
// seen before the step, Redo everything seen when it was taken back; a command that
// changes no text offers what was offered. And a command run again right after its Undo
// gives what it gave the first time, so that Replace All in the selection after Ctrl+Z works
// in the range the user had, not in the match Undo selects.

#include "core/runtime/host/core_globals.h"
#include "core/search/find_flags.h"
#include "tests/view/hostile_model_parts.h"
#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint64_t Plain = ovFindNext | ovFindReplaceCase;
constexpr uint64_t InSel = Plain | ovFindReplaceSelOnly;

const std::u16string Pieces[] = {u"ab", u" ", u"a", u"b", u"x"};

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

enum class ECommand {
    Stream,
    Box,
    Several,
    Lines,
    Find,
    Replace,
    ReplaceAll,
    Count,
    Click,
    Type,
    Undo,
    Redo,
    Again,
    Clear,
    GiveUp,
    End
};

const char* CommandName(ECommand c)
{
    static const char* const Names[] = {"select a stream", "select a box",        "select several", "select lines",
                                        "find in it",      "replace in it",       "replace all in it",
                                        "count in it",     "click",               "type",
                                        "Undo",            "Redo",                "the undone command again",
                                        "clear the history", "give the history up"};
    return Names[int(c)];
}

/// What the user sees and what the next command in the selection works in.
struct CSnapshot {
    std::string text, shown, range;
    bool lines = false, modified = false;
    bool operator==(const CSnapshot&) const = default;
    std::string Describe() const
    {
        return "\"" + text + "\" [" + shown + (lines ? ", lines" : "") + "] works in " + range +
               (modified ? ", modified" : "");
    }
};

/// The range a command in the selection takes: the search range while it is in use, else
/// the selection.
std::string RangeWorkedIn(CTestPaneView& pane)
{
    const CViewData& d = pane.data();
    if (d.m_ptSearchStart.y == -1 || !pane.view.SearchRangeInUse())
        return "the selection";
    std::string s = "range " + PosText(d.m_ptSearchStart) + "-" + PosText(d.m_ptSearchEnd) +
                    (d.m_bSearchBox ? " box" : "");
    if (d.m_pSearchSelArray)
        for (const CSel& e : *d.m_pSearchSelArray)
            s += " " + PosText({e.m_nStartPos, e.m_nStartLine}) + "-" + PosText({e.m_nEndPos, e.m_nEndLine});
    return s;
}

CSnapshot SnapshotOf(CPaneDoc& doc, CTestPaneView& pane)
{
    CSnapshot s;
    s.text = Narrow(LinesJoined(doc));
    s.shown = ShownSelection(pane);
    s.lines = pane.data().m_bSel && pane.data().m_bLine;
    s.range = RangeWorkedIn(pane);
    s.modified = doc.m_bModified != 0;
    return s;
}

/// A command that works in the selection, with what it was given.
struct CInSel {
    ECommand command = ECommand::End;
    std::u16string find, replacement;
};

/// A step of the reference: the command, what was seen before it and after it, and what was
/// seen when it was last taken back or done again.
struct CRefStep {
    CInSel command;
    CSnapshot before, after;
    std::optional<CSnapshot> atUndo, atRedo;
};

class CRun {
public:
    explicit CRun(uint32_t seed) : m_gen(seed, Pieces) {}
    bool Go(int steps, std::string& report);
    int m_ran[int(ECommand::End)] = {};
    int m_againReplaceAllInRange = 0;
    /// Steps the record limit trimmed off the old end of the undo list.
    int m_trimmed = 0;

private:
    bool Step(std::string& name, std::string& why);
    CPointU RandomPos();
    /// Runs a command in the selection; false when it is not one.
    int32_t Run(const CInSel& c);
    CInSel Draw(ECommand command);

    ov::test::CSeededGen m_gen;
    CPaneDoc m_doc;
    std::unique_ptr<CTestPaneView> m_pane;
    std::vector<CRefStep> m_undo, m_redo;
    bool m_lastWasUndo = false;
};

CPointU CRun::RandomPos()
{
    const int64_t y = m_gen.Int64(0, m_doc.GetLogicalLines() - 1);
    return {m_gen.Int64(0, m_doc.GetLineLength(y, false)), y};
}

CInSel CRun::Draw(ECommand command)
{
    static const std::u16string Finds[] = {u"ab", u"b", u"a b"};
    // Never the find text itself: a replacement by the same text is a step of the engine's.
    static const std::u16string Replacements[] = {u"X", u"", u"YY", u"ba"};
    return CInSel{command, m_gen.Pick(Finds), m_gen.Pick(Replacements)};
}

int32_t CRun::Run(const CInSel& c)
{
    ov::CBasicView& view = m_pane->view;
    int64_t n = 0;
    switch (c.command) {
    case ECommand::Find: return view.Find(c.find.c_str(), InSel);
    case ECommand::Replace: return view.Replace(c.find.c_str(), c.replacement.c_str(), InSel);
    case ECommand::ReplaceAll: return view.ReplaceAll(c.find.c_str(), c.replacement.c_str(), InSel, &n);
    case ECommand::Count: return view.Count(c.find.c_str(), InSel, &n, nullptr);
    default: return 0;
    }
}

bool CRun::Go(int steps, std::string& report)
{
    std::vector<std::u16string> lines;
    const int count = m_gen.Int(2, 4);
    for (int i = 0; i < count; ++i) {
        std::u16string line;
        for (int k = m_gen.Int(1, 5); k > 0; --k)
            line += m_gen.Piece();
        lines.push_back(line);
    }
    m_doc.Load(lines);
    // Some runs keep a short history: the oldest steps go while the newest stay replayable.
    if (m_gen.Int(0, 2) == 0)
        m_doc.m_nUndoRecordLimit = uint64_t(m_gen.Int(12, 30));
    m_pane = std::make_unique<CTestPaneView>(m_doc);
    return RunModelSteps(steps, report, [&](std::string& name, std::string& why) { return Step(name, why); });
}

bool CRun::Step(std::string& name, std::string& why)
{
    CTestPaneView& pane = *m_pane;
    ov::CBasicView& view = pane.view;
    // The commands in the selection come more often than the selecting ones.
    static const ECommand Drawn[] = {ECommand::Stream,     ECommand::Box,        ECommand::Several, ECommand::Lines,
                                     ECommand::Find,       ECommand::Find,       ECommand::Replace, ECommand::Replace,
                                     ECommand::ReplaceAll, ECommand::ReplaceAll, ECommand::Count,   ECommand::Click,
                                     ECommand::Type,       ECommand::Undo,       ECommand::Undo,    ECommand::Redo,
                                     ECommand::Again,      ECommand::Again,      ECommand::Clear,   ECommand::GiveUp};
    ECommand command = m_gen.Pick(Drawn);
    if (command == ECommand::Again &&
        (!m_lastWasUndo || m_redo.empty() || m_redo.back().command.command == ECommand::Type))
        command = ECommand::Undo;
    name = CommandName(command);
    // Typing is at a caret alone: text typed over several selections is a step even when it
    // is theirs. The click comes before the step.
    const CPointU typedAt = command == ECommand::Type ? RandomPos() : CPointU{};
    if (command == ECommand::Type)
        view.ClickAt(typedAt, false, false);
    const CSnapshot before = SnapshotOf(m_doc, pane);
    const bool wasUndo = m_lastWasUndo;
    m_lastWasUndo = false;
    CInSel inSel;
    // What the step may show: a replay gives back one moment the user saw whole (the
    // selection with the range of that moment), the step's own or the one when it was
    // replayed the other way last (the user moved on since).
    std::vector<CSnapshot> expected;
    m_doc.GetEditState().m_bNewUndoGroup = true;
    switch (command) {
    case ECommand::Stream:
    case ECommand::Box: {
        const CPointU a = RandomPos(), b = RandomPos();
        name += " " + PosText(a) + "-" + PosText(b);
        view.ClickAt(a, false, false);
        if (command == ECommand::Box)
            view.DragTo(b, false, true);
        else
            view.ClickAt(b, false, true);
        break;
    }
    case ECommand::Several: {
        static const std::u16string Texts[] = {u"ab", u"a", u"b"};
        const std::u16string& text = m_gen.Pick(Texts);
        name += " \"" + Narrow(text) + "\"";
        int64_t n = 0;
        view.SelectAllFound(text.c_str(), Plain, &n, nullptr);
        break;
    }
    case ECommand::Lines: {
        const CPointU a = RandomPos(), b = RandomPos();
        name += " " + std::to_string(a.y) + "-" + std::to_string(b.y);
        view.SelectLineAt(a);
        view.ClickAt({0, b.y}, false, true);
        break;
    }
    case ECommand::Click: {
        const CPointU a = RandomPos();
        name += " " + PosText(a);
        view.ClickAt(a, false, false);
        break;
    }
    case ECommand::Type: {
        // After an Undo this gives Redo up: a step kept for the redo list is gone with it.
        const std::u16string& piece = m_gen.Piece();
        inSel.command = command;
        name += " \"" + Narrow(piece) + "\" at " + PosText(typedAt);
        view.TypeString(piece, false);
        break;
    }
    case ECommand::Clear:
    case ECommand::GiveUp:
        // The lists grow again from nothing: a step kept before is never taken for a new one.
        if (command == ECommand::Clear)
            m_doc.ClearUndoHistory();
        else
            m_doc.DropHistoryLists();
        m_undo.clear();
        m_redo.clear();
        break;
    case ECommand::Undo:
    case ECommand::Redo: {
        std::vector<CRefStep>& from = command == ECommand::Undo ? m_undo : m_redo;
        std::vector<CRefStep>& to = command == ECommand::Undo ? m_redo : m_undo;
        const int32_t replayed = view.UndoRedo(command == ECommand::Redo);
        if (from.empty()) {
            if (replayed != 0) {
                why = "a replay with nothing to replay";
                return false;
            }
            break;
        }
        name += " (of " + std::string(CommandName(from.back().command.command)) + ")";
        CRefStep step = from.back();
        from.pop_back();
        const bool undo = command == ECommand::Undo;
        expected.push_back(undo ? step.before : step.after);
        if (const std::optional<CSnapshot>& then = undo ? step.atRedo : step.atUndo)
            expected.push_back(*then);
        // Typing is no command in the search range: its replay gives back no range.
        if (step.command.command == ECommand::Type)
            for (size_t i = 0, n = expected.size(); i < n; ++i) {
                expected.push_back(expected[i]);
                expected.back().range = "the selection";
            }
        (undo ? step.atUndo : step.atRedo) = before;
        m_lastWasUndo = undo;
        to.push_back(step);
        break;
    }
    case ECommand::Again: {
        // Right after Undo: what was seen before the step is seen again, so the command
        // gives what it gave then.
        const CRefStep& step = m_redo.back();
        inSel = step.command;
        name += " (" + std::string(CommandName(inSel.command)) + " \"" + Narrow(inSel.find) + "\" by \"" +
                Narrow(inSel.replacement) + "\")";
        Run(inSel);
        expected.push_back(step.after);
        m_againReplaceAllInRange +=
            wasUndo && inSel.command == ECommand::ReplaceAll && step.before.range != "the selection";
        break;
    }
    default: {
        inSel = Draw(command);
        name += " \"" + Narrow(inSel.find) + "\" by \"" + Narrow(inSel.replacement) + "\"";
        name += " = " + std::to_string(Run(inSel));
        break;
    }
    }
    ++m_ran[int(command)];
    const CSnapshot after = SnapshotOf(m_doc, pane);
    if (!expected.empty() && std::find(expected.begin(), expected.end(), after) == expected.end()) {
        why = "saw " + after.Describe() + ", wanted " + expected[0].Describe() +
              (expected.size() > 1 ? " or " + expected[1].Describe() : "") + "; before the step " + before.Describe();
        return false;
    }
    const bool replay = command == ECommand::Undo || command == ECommand::Redo;
    if (!replay && after.text != before.text) {
        m_redo.clear();
        m_undo.push_back(CRefStep{inSel, before, after, std::nullopt, std::nullopt});
        if (!after.modified) {
            why = "an edit left the document unmodified";
            return false;
        }
    }
    if (!replay && after.text == before.text && after.modified != before.modified) {
        why = "a command that changed no text changed the modified flag";
        return false;
    }
    const int64_t undo = ov::test::StepsOffered(m_doc, false), redo = ov::test::StepsOffered(m_doc, true);
    // The record limit lets the oldest steps go (never the newest).
    if (!m_undo.empty() && undo > 0 && undo < int64_t(m_undo.size())) {
        m_trimmed += int(m_undo.size()) - int(undo);
        m_undo.erase(m_undo.begin(), m_undo.end() - undo);
    }
    if (undo != int64_t(m_undo.size()) || redo != int64_t(m_redo.size())) {
        why = "Undo offers " + std::to_string(undo) + " and Redo " + std::to_string(redo) + ", wanted " +
              std::to_string(m_undo.size()) + " and " + std::to_string(m_redo.size()) + "; " + after.Describe();
        return false;
    }
    return true;
}

TEST(SearchRangeUndoModel, UndoAndRedoGiveBackTheSelectionAndTheRangeTheUserSaw)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    int ran[int(ECommand::End)] = {};
    int againInRange = 0, trimmed = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CRun run(seed * 2654435761u);
        std::string report;
        ASSERT_TRUE(run.Go(40, report)) << report;
        for (int c = 0; c < int(ECommand::End); ++c)
            ran[c] += run.m_ran[c];
        againInRange += run.m_againReplaceAllInRange;
        trimmed += run.m_trimmed;
    }
    for (int c = 0; c < int(ECommand::End); ++c) {
        EXPECT_GT(ran[c], 0) << CommandName(ECommand(c));
    }
    EXPECT_GT(againInRange, 0) << "Replace All again after the Undo of one made in a search range";
    EXPECT_GT(trimmed, 0) << "steps trimmed by the record limit";
}

}  // namespace
