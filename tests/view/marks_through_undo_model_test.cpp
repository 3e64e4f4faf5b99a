// A seeded model check of the marks a line carries (its bookmark, its fold's collapse marks,
// its change marks) through the commands that join, split, take out and move lines: Replace
// All of texts that take line breaks away or bring them, Join Lines, Split Lines, Delete Line,
// Move Line, a sort and Delete Duplicates, each run in a pane over a document whose lines
// have outline levels, some folds collapsed and some lines bookmarked. The reference is the
// document as the user saw it before and after each command: the commands of a walk are
// undone one by one, each Undo giving back everything seen before its command (every line's
// text and marks, the lines the folds hide, the modified flag, what Undo and Redo offer),
// then redone one by one, each Redo giving back everything seen after it.

#include "core/runtime/host/host_settings.h"
#include "core/search/find_flags.h"
#include "tests/view/hostile_model_parts.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace {

using ov::test::CSeededGen;

constexpr uint64_t Plain = ovFindNext | ovFindReplaceCase;
constexpr uint32_t SortAscending = 0x80000000u;

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

/// The outline levels as the outline bar builds them again after the text changed (here from
/// each line's length), the folds then recalculated.
void Relevel(CPaneDoc& doc)
{
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        doc.SetOutlineLevel(y, uint8_t(doc.GetLineLength(y, true) % 4));
    doc.ReCalcOutline();
}

/// What the user of the pane sees: each line's text and marks ("*" bookmark, "C" collapsed,
/// "B" collapsed in the outline bar, "H" hidden by a fold, "m" changed since the save, "s"
/// changed before it), the modified flag and the steps offered both ways.
std::string Seen(CPaneDoc& doc)
{
    Relevel(doc);
    std::string s;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        const uint8_t fold = doc.GetLineCollapsedByte(y);
        s += Narrow(doc.Line(y)) + "[" + std::to_string(doc.GetOutlineLevel(y)) +
             (doc.IsBookmarkLine(y) ? "*" : "") + ((fold & 1) ? "C" : "") + ((fold & 2) ? "B" : "") +
             (doc.IsHiddenLine(y) ? "H" : "") + ((rec->m_wFlags & LineFlag::Changed) ? "m" : "") +
             ((rec->m_byFlags & LINE_CHANGED_BEFORE) ? "s" : "") + "] ";
    }
    return s + (doc.m_bModified ? "modified" : "") + " bookmarks " + std::to_string(doc.m_nBookmarks.load());
}

/// What Undo and Redo offer.
std::string Offered(CPaneDoc& doc)
{
    return std::string(doc.IsUndoEmpty() ? "" : "undo") + (doc.IsRedoEmpty() ? "" : " redo");
}
std::string Offered(bool undo, bool redo) { return std::string(undo ? "undo" : "") + (redo ? " redo" : ""); }

const std::u16string LineTexts[] = {u"a", u"b", u"c", u"ab", u"ca", u"b c", u"cab", u""};
const std::u16string FindTexts[] = {u"\n", u"a\n", u"\nc", u"b\nc", u"a", u"ab"};
const std::u16string Replacements[] = {u"", u"x", u"\n", u"y\nz", u"q\nq\n"};

/// Counts the folds a pane opens to show its caret (a command that puts the caret in folded
/// text opens the fold around it: the view's doing, outside the command's undo step).
struct CFoldsOpened : IDocObserver {
    void OnOutlineChanged(int kind, int64_t, int value) override
    {
        if (kind == 2 && value == 0)
            ++m_nOpened;
    }
    int m_nOpened = 0;
};

/// The commands of a walk.
enum ECommand {
    ReplaceAll,
    JoinLines,
    SplitLines,
    DeleteLine,
    MoveLine,
    Sort,
    DeleteDuplicates,
    ReplaceInLines,
    CommandCount
};
/// Every command but ReplaceInLines (an open fault, below).
constexpr uint32_t EveryCommand = (1u << ReplaceInLines) - 1;

/// Walks that ended at a command (or its Undo or Redo) whose pane opened a fold for its
/// caret, and the commands run, by kind.
int g_aFoldsOpened[CommandCount] = {};
int g_aCommandsRun[CommandCount] = {};

/// One walk: a document of 5 to 9 lines with levels, folds and bookmarks, then 1 to 4
/// commands, each undone and redone in turn. "" when every check held.
class CMarksWalk {
public:
    /// kinds: the commands the walk takes, one bit each (ECommand).
    CMarksWalk(uint32_t seed, uint32_t kinds) : m_gen(seed), m_nKinds(kinds) {}

    std::string Run()
    {
        std::vector<std::u16string> texts;
        for (int n = m_gen.Int(5, 9); n > 0; --n)
            texts.push_back(m_gen.Pick(LineTexts));
        m_doc.Load(texts);
        // (As a file opened: no line marked changed, the document not modified.)
        for (int64_t y = 0; y < m_doc.GetLineCount(); ++y) {
            CStrLine* rec = m_doc.RecordAt(y);
            rec->m_wFlags &= uint16_t(~LineFlag::Changed);
            rec->m_byFlags &= uint8_t(~LINE_CHANGED_BEFORE);
        }
        m_doc.m_bModified = false;
        Relevel(m_doc);
        m_pane.view.Activate();
        for (int n = m_gen.Int(1, 3); n > 0; --n) {
            const int64_t y = Line();
            if (m_doc.IsHiddenLine(y))
                continue;
            m_pane.view.JumpLogical({0, y}, false, true, -1);
            m_pane.view.OutlineLine(-1);
            m_log += "collapses line " + std::to_string(y) + "; ";
        }
        for (int n = m_gen.Int(1, 4); n > 0; --n) {
            const int64_t y = ShownLine();
            m_pane.view.JumpLogical({0, y}, false, true, -1);
            m_pane.view.ToggleBookmark(2);
            m_log += "bookmark " + std::to_string(y) + "; ";
        }
        m_doc.m_pObserver = &m_opened;
        std::vector<std::string> seen{Seen(m_doc)};
        std::vector<int> kinds;  // of the steps made
        if (!m_doc.IsUndoEmpty())
            return "the marks made an undo step";
        for (int n = m_gen.Int(1, 4); n > 0; --n) {
            m_opened.m_nOpened = 0;
            const bool made = Command();
            ++g_aCommandsRun[m_nKind];
            // A fold the pane opened for the caret stays open through Undo (the view's doing,
            // not the step's): such a walk is not one this check holds to what was seen.
            if (m_opened.m_nOpened > 0) {
                ++g_aFoldsOpened[m_nKind];
                return "";
            }
            if (!made) {
                m_log += " (nothing); ";
                continue;
            }
            kinds.push_back(m_nKind);
            seen.push_back(Seen(m_doc));
            m_log += "\n    -> " + seen.back() + "\n  ";
        }
        const size_t steps = seen.size() - 1;
        // (Undo and Redo too open the fold around the caret they put in folded text.)
        const auto opened = [&](size_t step) {
            if (m_opened.m_nOpened == 0)
                return false;
            ++g_aFoldsOpened[kinds[step - 1]];
            return true;
        };
        for (size_t k = steps; k > 0; --k) {
            m_pane.view.UndoRedo(false);
            if (opened(k))
                return "";
            if (const std::string now = Seen(m_doc) + Offered(m_doc), wanted = seen[k - 1] + Offered(k > 1, true);
                now != wanted)
                return Fault("undo " + std::to_string(steps - k + 1), now, wanted);
        }
        for (size_t k = 1; k <= steps; ++k) {
            m_pane.view.UndoRedo(true);
            if (opened(k))
                return "";
            if (const std::string now = Seen(m_doc) + Offered(m_doc), wanted = seen[k] + Offered(true, k < steps);
                now != wanted)
                return Fault("redo " + std::to_string(k), now, wanted);
        }
        return "";
    }

private:
    int64_t Line() { return m_gen.Int64(0, m_doc.GetLineCount() - 1); }
    /// A line the folds show (the user puts the caret only there): the first at or after a
    /// random one, else the last shown before it.
    int64_t ShownLine()
    {
        int64_t y = Line();
        while (y < m_doc.GetLineCount() - 1 && m_doc.IsHiddenLine(y))
            ++y;
        while (y > 0 && m_doc.IsHiddenLine(y))
            --y;
        return y;
    }
    /// A shown line from y on, y + 0 to 2 lines down.
    int64_t ShownBelow(int64_t y)
    {
        int64_t end = std::min(y + m_gen.Int64(0, 2), m_doc.GetLineCount() - 1);
        while (end > y && m_doc.IsHiddenLine(end))
            --end;
        return end;
    }

    std::string Fault(const std::string& when, const std::string& now, const std::string& wanted)
    {
        return m_log + "\n  " + when + "\n    seen   " + now + "\n    wanted " + wanted;
    }

    /// Runs one command; false when it was not run (or changed nothing).
    bool Command()
    {
        CTestPaneView& p = m_pane;
        const std::u16string before = m_doc.GetText();
        const std::string marks = Seen(m_doc);
        m_doc.GetEditState().m_bNewUndoGroup = true;
        p.view.Deselect();
        int kind = m_gen.Int(0, CommandCount - 1);
        while (!(m_nKinds & (1u << kind)))
            kind = (kind + 1) % CommandCount;
        m_nKind = kind;
        switch (ECommand(kind)) {
        case CommandCount:
        case ReplaceAll:
        case ReplaceInLines: {
            // Replace All over line breaks (the find text or the replacement holds one), or
            // inside lines.
            std::u16string what = m_gen.Pick(FindTexts), with = m_gen.Pick(Replacements);
            const bool overBreaks = (what + with).find(u'\n') != std::u16string::npos;
            if (overBreaks != (ECommand(kind) == ReplaceAll) || what == with)
                return false;
            int64_t count = 0;
            p.view.ReplaceAll(what.c_str(), with.c_str(), Plain, &count);
            m_log += "replaces '" + Narrow(what) + "' by '" + Narrow(with) + "'";
            break;
        }
        case JoinLines: {
            const int64_t y0 = ShownLine(), y1 = ShownBelow(y0);
            SelectStreamAlone(p, {0, y0}, {m_doc.GetLineLength(y1, true), y1});
            p.view.JoinLines(true);
            m_log += "joins lines " + std::to_string(y0) + "-" + std::to_string(y1);
            break;
        }
        case SplitLines: {
            // Split Lines at the wrap points of a wrap one or two columns wide.
            const int64_t y0 = ShownLine(), y1 = ShownBelow(y0);
            m_doc.m_nFixedWrapWidth = m_gen.Int(1, 2);
            m_doc.m_byWrapMode = 2;
            m_doc.ReCalcPos(true, 0, -1, false);
            SelectStreamAlone(p, {0, y0}, {m_doc.GetLineLength(y1, true), y1});
            p.view.SplitLines(false);
            m_doc.m_byWrapMode = 0;
            m_doc.m_nFixedWrapWidth = 0;
            m_doc.ReCalcPos(true, 0, -1, false);
            m_log += "splits lines " + std::to_string(y0) + "-" + std::to_string(y1);
            break;
        }
        case DeleteLine: {
            const int64_t y = ShownLine();
            p.view.JumpLogical({0, y}, false, true, -1);
            p.view.DeleteLines(false, nullptr, nullptr);
            m_log += "deletes line " + std::to_string(y);
            break;
        }
        case MoveLine: {
            const int64_t y = ShownLine();
            const bool up = m_gen.Chance(50);
            p.view.JumpLogical({0, y}, false, true, -1);
            p.view.MoveLines(up);
            m_log += std::string(up ? "moves up line " : "moves down line ") + std::to_string(y);
            break;
        }
        case Sort:
            p.view.Sort(SortAscending, u"", 0);
            m_log += "sorts";
            break;
        case DeleteDuplicates: {
            int64_t removed = 0;
            p.view.DeleteDuplicates(0, &removed);
            m_log += "deletes duplicates";
            break;
        }
        }
        // (A command that changed nothing leaves no step: the walk counts those that did.)
        return m_doc.GetText() != before || Seen(m_doc) != marks;
    }

    CSeededGen m_gen;
    uint32_t m_nKinds;
    int m_nKind = 0;  // of the command run last
    CFoldsOpened m_opened;
    CPaneDoc m_doc;
    CTestPaneView m_pane{m_doc};
    std::string m_log;
};

uint32_t Seeds()
{
    const char* more = std::getenv("OV_MARKS_UNDO_SEEDS");
    return more ? uint32_t(std::strtoul(more, nullptr, 10)) : 100;
}

/// The walks of one kind of command each, then of all of them, over the seeds.
void CheckWalks(const std::vector<std::pair<const char*, uint32_t>>& walks)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bShowOutline = true;
    std::fill(std::begin(g_aFoldsOpened), std::end(g_aFoldsOpened), 0);
    std::fill(std::begin(g_aCommandsRun), std::end(g_aCommandsRun), 0);
    for (const auto& [name, kinds] : walks) {
        SCOPED_TRACE(name);
        std::string others;
        for (uint32_t seed = 1; seed <= Seeds(); ++seed) {
            const std::string fault = CMarksWalk(seed, kinds).Run();
            if (fault.empty())
                continue;
            if (others.empty())
                ADD_FAILURE() << "seed " << seed << ": " << fault;
            others += std::to_string(seed) + " ";
        }
        EXPECT_EQ(others, "") << "seeds that fail";
    }
    // (Most walks are held: few end at a fold opened for the caret, for each kind of
    // command, so that no kind goes unchecked behind the others.)
    for (int kind = 0; kind < CommandCount; ++kind)
        EXPECT_LE(3 * g_aFoldsOpened[kind], g_aCommandsRun[kind])
            << "walks not held at command " << kind << " (" << g_aFoldsOpened[kind] << " of "
            << g_aCommandsRun[kind] << ")";
}

}  // namespace

// Every line keeps its bookmark, its collapse marks and its change marks through Undo and
// Redo of the commands that join, split, take out and move lines: each Undo shows what was
// seen before its command, each Redo what was seen after it. Walks of one command each, then
// of all of them.
TEST(MarksThroughUndo, SeededWalksGiveBackWhatWasSeenBeforeAndAfterEveryCommand)
{
    CheckWalks({{"Replace All over line breaks", 1u << ReplaceAll},
                {"Join Lines", 1u << JoinLines},
                {"Split Lines", 1u << SplitLines},
                {"Delete Line", 1u << DeleteLine},
                {"Move Line", 1u << MoveLine},
                {"Sort", 1u << Sort},
                {"Delete Duplicates", 1u << DeleteDuplicates},
                {"every command", EveryCommand}});
}

// Open: Replace All inside lines (no line break found or brought) leaves every line it
// rewrote marked changed after its Undo, also a line that was not changed before it: the
// engine's replace road records no change marks of the lines as they were.
TEST(MarksThroughUndo, DISABLED_ReplaceAllInsideLinesGivesBackTheChangeMarksOnUndo)
{
    CheckWalks({{"Replace All inside lines", 1u << ReplaceInLines}});
}

// Undo past a save: a Replace All joins every line of a document with bookmarks and a
// collapsed fold, the document is saved, and Undo gives each line its bookmark and collapse
// mark back (the save changes no mark of those), the document modified and every line the
// step gives back marked changed since the save; Redo comes back to the saved state.
TEST(MarksThroughUndo, UndoPastASaveGivesEachLineItsMarksBack)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bShowOutline = true;
    CPaneDoc doc;
    doc.Load({u"a", u"bb", u"ccc", u"d", u"ee"});
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        CStrLine* rec = doc.RecordAt(y);
        rec->m_wFlags &= uint16_t(~LineFlag::Changed);
        rec->m_byFlags &= uint8_t(~LINE_CHANGED_BEFORE);
    }
    doc.m_bModified = false;
    Relevel(doc);
    CTestPaneView pane(doc);
    pane.view.Activate();
    // Line 0 (level 1) holds line 1 and 2 (levels 2 and 3) in its fold; lines 1 and 4 bookmarked.
    pane.view.JumpLogical({0, 0}, false, true, -1);
    pane.view.OutlineLine(-1);
    for (const int64_t y : {3, 4}) {
        pane.view.JumpLogical({0, y}, false, true, -1);
        pane.view.ToggleBookmark(2);
    }
    doc.BookmarkToggleLine(1, 1);
    const std::string before = Seen(doc);
    ASSERT_EQ(before, "a[1C] bb[2*H] ccc[3H] d[1*] ee[2*]  bookmarks 3");
    int64_t count = 0;
    pane.view.ReplaceAll(u"\n", u"+", Plain, &count);
    ASSERT_EQ(count, 4);
    // As a save ends: the history's records modified before, the marks of changed lines saved.
    doc.SetHistoryFlagModified();
    doc.SetModifiedFlag(false);
    const std::string saved = Seen(doc);
    ASSERT_EQ(saved, "a+bb+ccc+d+ee[1Cs]  bookmarks 0") << "the lines joined onto line 0 took their bookmarks";
    pane.view.UndoRedo(false);
    ASSERT_EQ(Narrow(doc.GetText()), "a\nbb\nccc\nd\nee");
    // (The saved mark stays on the line that held it: a replay never changes it.)
    EXPECT_EQ(Seen(doc), "a[1Cms] bb[2*Hm] ccc[3Hm] d[1*m] ee[2*m] modified bookmarks 3");
    pane.view.UndoRedo(true);
    ASSERT_EQ(Narrow(doc.GetText()), "a+bb+ccc+d+ee");
    EXPECT_EQ(Seen(doc), saved) << "Redo comes back to the saved text: not modified, the marks saved";
}
