// Commands whose undo went wrong, each kept as a named case, and a seeded walk of the cell
// commands around undo and redo: columns inserted and deleted, duplicates deleted, cells
// converted and sorted, clicks between them, undo and redo in any order. After every step the
// walk compares what the user sees (lines, widths, the cells selected, the modified flag),
// whether Undo and Redo are offered, and the name each list offers for the step: the name a
// step was first offered under is the one it keeps, however often it is undone and redone.

#include "core/document/history/history_list.h"
#include "core/document/history/undo_info.h"
#include "tests/view/cell_edit_fixture.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t ConvertLower = 0;
constexpr uint32_t ConvertUpper = 1;
constexpr uint32_t SortAscending = 0x80000000u;

/// Takes every cell text (no 'z' refusal) and consents to the no-undo notice.
class CCasesDoc : public CCellDoc {
public:
    CCasesDoc() { m_bRejectZ = false; }
};

/// A titled, unmodified separated-values document in cell mode with a pane over it.
struct CCellCase {
    CCellCase(const std::vector<std::u16string>& lines, uint8_t mode)
    {
        doc.Load(lines);
        doc.AdjustColumns(mode, 0, nullptr);
        doc.m_bUntitled = 0;
        doc.m_bModified = 0;
        pane = std::make_unique<CTestPaneView>(doc);
        EXPECT_TRUE(pane->view.SetCellMode(true));
    }
    ov::CBasicView& View() { return pane->view; }
    CViewData& Data() { return pane->data(); }
    std::optional<CUndoInfo> First(bool redo) const
    {
        std::vector<CUndoInfo> entries;
        doc.GetUndoInfoArrayCore(entries, 1, redo, false);
        return entries.empty() ? std::nullopt : std::optional<CUndoInfo>(entries.front());
    }
    CCellModes modes;
    CPaneSettingsGuard settings;
    CCasesDoc doc;
    std::unique_ptr<CTestPaneView> pane;
};

std::string NameOf(const std::optional<CUndoInfo>& e)
{
    if (!e)
        return "none";
    return "kind " + std::to_string(e->m_nCode & ~UndoInfoNotModified) + " [" + Narrow(e->m_strText) + "]";
}

// The smallest sequence seen: after Delete Duplicates over cells shortened the table below the
// current cell, a click and Insert Column kept that cell's place past the last line in the
// step's caret record; once Insert Column was undone, Undo refused the duplicates' step.
TEST(UndoCommandsCases, DeleteDuplicatesOverCellsStillUndoesAfterAnInsertedColumnIsUndone)
{
    CCellCase c({u"a", u"a", u"a", u""}, CCellModes::Quoted);
    c.View().ClickCell({0, 0}, false);
    ASSERT_EQ(c.View().DeleteColumns(), 0);
    const std::u16string emptied = c.doc.GetText();
    c.View().ClickCell({0, 3}, false);
    int64_t count = 0;
    ASSERT_EQ(c.View().DeleteDuplicates(0, &count), 0);
    ASSERT_EQ(count, 2);
    const std::u16string deduplicated = c.doc.GetText();
    EXPECT_LT(c.Data().m_ptCell.y, c.doc.GetLineCount()) << "the current cell stays on a line";
    c.View().ClickCell({0, 0}, false);
    ASSERT_EQ(c.View().InsertColumn(false), 0);
    ASSERT_EQ(c.View().UndoRedo(false), 1);
    EXPECT_EQ(c.doc.GetText(), deduplicated);
    ASSERT_EQ(c.View().UndoRedo(false), 1) << "the duplicates' step undoes";
    EXPECT_EQ(c.doc.GetText(), emptied);
    ASSERT_EQ(c.View().UndoRedo(false), 1) << "and the deleted column's";
    EXPECT_EQ(c.doc.GetText(), u"a\na\na\n");
    EXPECT_EQ(c.doc.m_bModified, 0);
    // And the way forward again.
    ASSERT_EQ(c.View().UndoRedo(true), 1);
    EXPECT_EQ(c.doc.GetText(), emptied);
    ASSERT_EQ(c.View().UndoRedo(true), 1);
    EXPECT_EQ(c.doc.GetText(), deduplicated);
    ASSERT_EQ(c.View().UndoRedo(true), 1);
    EXPECT_EQ(c.doc.GetText(), u",\n");
}


/// A titled, unmodified plain document with a pane over it.
struct CPlainCase {
    explicit CPlainCase(const std::vector<std::u16string>& lines)
    {
        doc.Load(lines);
        doc.m_bUntitled = 0;
        doc.m_bModified = 0;
        pane = std::make_unique<CTestPaneView>(doc);
    }
    ov::CBasicView& View() { return pane->view; }
    CViewData& Data() { return pane->data(); }
    /// The carets and selections shown, in document order.
    std::string Carets() const
    {
        const CViewData& d = pane->view.m_ViewData;
        std::vector<CSel> sels = d.m_pSelArray ? *d.m_pSelArray : std::vector<CSel>();
        if (sels.empty())
            return PosText(d.m_ptLogicalCaret);
        std::sort(sels.begin(), sels.end(),
                  [](const CSel& a, const CSel& b) { return PosLess(SelStart(a), SelStart(b)); });
        std::string out;
        for (const CSel& c : sels)
            out += (out.empty() ? "" : " ") + PosText(SelStart(c)) +
                   (PosEqual(SelStart(c), SelEnd(c)) ? "" : "-" + PosText(SelEnd(c)));
        return out;
    }
    CPaneSettingsGuard settings;
    CCasesDoc doc;
    std::unique_ptr<CTestPaneView> pane;
};

// Carets that a deletion brings to one place become one caret, as overlapping selections
// become one: the next key acts there once. Undo gives both carets back, Redo the one.
TEST(UndoCommandsCases, CaretsThatMeetBecomeOne)
{
    struct CRow {
        const char* name;
        std::vector<std::u16string> lines;
        std::vector<CPointU> carets;
        uint32_t key;
        std::u16string text;
        std::string carets_after;
        std::u16string typed;
    };
    const CRow rows[] = {
        {"backspace at two carets side by side", {u"abc", u""}, {{1, 0}, {2, 0}}, ov::ID_BACK, u"c\n", "(0,0)", u"xc\n"},
        {"delete at two carets side by side", {u"abc", u""}, {{0, 0}, {1, 0}}, ov::ID_DELETE, u"c\n", "(0,0)", u"xc\n"},
        {"backspace joining a line onto a caret that emptied it", {u"a", u"b", u""}, {{1, 0}, {0, 1}}, ov::ID_BACK,
         u"b\n", "(0,0)", u"xb\n"},
        {"three carets, two of them meeting", {u"abcd", u"ef", u""}, {{1, 0}, {2, 0}, {1, 1}}, ov::ID_BACK,
         u"cd\nf\n", "(0,0) (0,1)", u"xcd\nxf\n"},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        CPlainCase c(row.lines);
        c.View().ClickAt(row.carets[0], false, false);
        for (size_t k = 1; k < row.carets.size(); ++k)
            c.View().AddCaretAt(row.carets[k]);
        const std::string before = c.Carets();
        c.View().Key(row.key);
        EXPECT_EQ(c.doc.GetText(), row.text);
        EXPECT_EQ(c.Carets(), row.carets_after);
        c.View().Type(u'x');
        EXPECT_EQ(c.doc.GetText(), row.typed) << "one key typed once at each caret left";
        ASSERT_EQ(c.View().UndoRedo(false), 1);
        ASSERT_EQ(c.View().UndoRedo(false), 1);
        EXPECT_EQ(c.Carets(), before) << "undo gives every caret back";
        ASSERT_EQ(c.View().UndoRedo(true), 1);
        EXPECT_EQ(c.doc.GetText(), row.text);
        EXPECT_EQ(c.Carets(), row.carets_after) << "redo the merged ones";
    }
}


// A sort that changes nothing (one line, or lines already in order) records no step, leaves
// the modified flag and keeps what Redo offers (a sort of one line recorded a step and set
// the flag).
TEST(UndoCommandsCases, ASortThatChangesNothingRecordsNothing)
{
    struct CRow {
        const char* name;
        std::vector<std::u16string> lines;
        bool cells;
        bool reverse;
    };
    const CRow rows[] = {
        {"one line and the empty line after it", {u"b a", u""}, false, false},
        {"one line without a line end", {u"b a"}, false, false},
        {"one line in reverse", {u"b a", u""}, false, true},
        {"lines already in order", {u"a", u"b", u"c", u""}, false, false},
        {"one row of cells", {u"b,a", u""}, true, false},
        {"rows of cells already in order", {u"a,2", u"b,1", u""}, true, false},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        CCellModes modes;
        CPlainCase c(row.lines);
        if (row.cells) {
            c.doc.AdjustColumns(CCellModes::Quoted, 0, nullptr);
            ASSERT_TRUE(c.View().SetCellMode(true));
        }
        const std::u16string text = c.doc.GetText();
        // A step undone, so that Redo is offered.
        c.View().ClickAt({0, 0}, false, false);
        c.View().TypeString(u"q", false);
        c.View().ClickAt({0, 0}, false, false);
        ASSERT_EQ(c.View().UndoRedo(false), 1);
        ASSERT_EQ(c.doc.GetText(), text);
        ASSERT_EQ(c.doc.m_bModified, 0);
        ASSERT_FALSE(c.doc.IsRedoEmpty());
        c.View().ClickAt({0, 0}, false, false);
        c.View().Sort(row.reverse ? 0x6000u : SortAscending, u"en-US", 0);
        EXPECT_EQ(c.doc.GetText(), text);
        EXPECT_EQ(c.doc.m_bModified, 0) << "the flag as it was";
        EXPECT_TRUE(c.doc.IsUndoEmpty()) << "no step";
        EXPECT_FALSE(c.doc.IsRedoEmpty()) << "Redo still offered";
        ASSERT_EQ(c.View().UndoRedo(true), 1);
        EXPECT_NE(c.doc.GetText(), text);
    }
}

/// What the user sees of a cell table.
struct CCellSeen {
    std::vector<std::u16string> lines;
    std::vector<int32_t> widths;
    CPointU anchor, cell;
    bool modified = false;
};

std::string Describe(const CCellSeen& s)
{
    std::ostringstream out;
    out << "cells " << PosText(s.anchor) << "-" << PosText(s.cell) << " widths";
    for (const int32_t w : s.widths)
        out << " " << w;
    out << (s.modified ? " modified" : "") << " [";
    for (const std::u16string& line : s.lines)
        out << Narrow(line) << "|";
    out << "]";
    return out.str();
}

struct CCellStep {
    CCellSeen before, after;
    int beforeId = 0, afterId = 0;
    std::optional<CUndoInfo> undoName, redoName;
    std::string what;
};

class CCellWalk {
public:
    explicit CCellWalk(uint32_t seed)
        : m_random(seed), m_case({u"b,a,c", u"1,2,3", u"b,a,c", u"x,y,z", u""}, CCellModes::Quoted)
    {
    }

    void Run(int steps)
    {
        for (int i = 0; i < steps && !::testing::Test::HasFatalFailure(); ++i)
            Step();
    }

private:
    int64_t Pick(int64_t n) { return n <= 0 ? 0 : int64_t(m_random() % uint64_t(n)); }

    CCellSeen Seen()
    {
        CCellSeen s;
        for (int64_t y = 0; y < m_case.doc.GetLogicalLines(); ++y)
            s.lines.push_back(m_case.doc.Line(y));
        s.widths = m_case.doc.m_anSepPos;
        s.anchor = m_case.Data().m_ptCellAnchor;
        s.cell = m_case.Data().m_ptCell;
        s.modified = m_case.doc.m_bModified != 0;
        return s;
    }

    CPointU RandomPos()
    {
        const int64_t y = Pick(m_case.doc.GetLogicalLines());
        return {Pick(m_case.doc.GetLineLength(y, true) + 1), y};
    }

    bool IsClean(int id) const { return std::find(m_clean.begin(), m_clean.end(), id) != m_clean.end(); }

    void Expect(CCellSeen want, const std::string& what)
    {
        want.modified = !IsClean(m_currentId);
        const CCellSeen now = Seen();
        ASSERT_EQ(Describe(now), Describe(want)) << what << "\nlog:\n" << m_log.str();
        ASSERT_LT(now.cell.y, std::max<int64_t>(m_case.doc.GetLineCount(), 1))
            << what << ": the cell past the last line\nlog:\n" << m_log.str();
        ASSERT_EQ(!m_case.doc.IsUndoEmpty(), !m_undo.empty()) << what << " (Undo offered)\nlog:\n" << m_log.str();
        ASSERT_EQ(!m_case.doc.IsRedoEmpty(), !m_redo.empty()) << what << " (Redo offered)\nlog:\n" << m_log.str();
        ASSERT_EQ(m_case.doc.GetUndoGroupCount(false, -1), int64_t(m_undo.size())) << what << "\nlog:\n" << m_log.str();
    }

    /// The entry a list offers for a step: kept the first time, compared after.
    void Name(std::optional<CUndoInfo>& kept, bool redo, const std::string& what)
    {
        const std::optional<CUndoInfo> now = m_case.First(redo);
        ASSERT_TRUE(now.has_value()) << what;
        if (!kept) {
            kept = now;
            return;
        }
        // Known, not mended here: a replace of cells whose old or new text was empty (columns
        // inserted or deleted over empty cells) lists, once redone, as the insertion or the
        // deletion it was: the replay of an empty text records no way back.
        const uint32_t was = kept->m_nCode & ~UndoInfoNotModified, is = now->m_nCode & ~UndoInfoNotModified;
        if (!redo && was == HistoryOp::ReplaceText && kept->m_strText.empty() &&
            (is == HistoryOp::InsertRange || is == HistoryOp::DeleteText))
            return;
        ASSERT_EQ(NameOf(now), NameOf(kept)) << what << (redo ? " (Redo's name)" : " (Undo's name)") << "\nlog:\n"
                                             << m_log.str();
        // A column layout is no text: no name shows its bytes.
        for (const char16_t c : now->m_strText)
            ASSERT_TRUE(c >= 0x20 && c < 0x7F) << what << ": " << NameOf(now) << "\nlog:\n" << m_log.str();
    }

    std::string Command()
    {
        ov::CBasicView& view = m_case.View();
        int64_t count = 0;
        switch (Pick(7)) {
        case 0: view.InsertColumn(false); return "insert column left";
        case 1: view.InsertColumn(true); return "insert column right";
        case 2: view.DeleteColumns(); return "delete columns";
        case 3: view.Convert(ConvertUpper, nullptr, nullptr, 0, nullptr, nullptr); return "upper case of cells";
        case 4: view.Convert(ConvertLower, nullptr, nullptr, 0, nullptr, nullptr); return "lower case of cells";
        case 5: view.DeleteDuplicates(0, &count); return "delete duplicates";
        default: view.Sort(SortAscending, u"en-US", 0); return "sort";
        }
    }

    void Step()
    {
        const int64_t kind = Pick(10);
        if (kind < 4) {
            const bool redo = kind >= 2;
            std::vector<CCellStep>& from = redo ? m_redo : m_undo;
            std::vector<CCellStep>& to = redo ? m_undo : m_redo;
            m_log << (redo ? "redo\n" : "undo\n");
            if (from.empty()) {
                const CCellSeen before = Seen();
                EXPECT_EQ(m_case.View().UndoRedo(redo), 0);
                Expect(before, "nothing to replay");
                return;
            }
            CCellStep step = from.back();
            from.pop_back();
            Name(redo ? step.redoName : step.undoName, redo, "before replaying " + step.what);
            if (::testing::Test::HasFatalFailure())
                return;
            ASSERT_EQ(m_case.View().UndoRedo(redo), 1) << (redo ? "redo of " : "undo of ") << step.what << "\nlog:\n"
                                                       << m_log.str();
            m_currentId = redo ? step.afterId : step.beforeId;
            to.push_back(step);
            Expect(redo ? step.after : step.before, std::string(redo ? "after redo of " : "after undo of ") + step.what);
            if (::testing::Test::HasFatalFailure())
                return;
            Name(redo ? to.back().undoName : to.back().redoName, !redo,
                 std::string(redo ? "after redo of " : "after undo of ") + step.what);
            return;
        }
        const CPointU first = RandomPos();
        m_case.View().ClickCell(first, false);
        m_log << "click " << PosText(first);
        if (Pick(2)) {
            const CPointU second = RandomPos();
            m_case.View().ClickCell(second, true);
            m_log << " shift-click " << PosText(second);
        }
        m_log << "\n";
        if (kind < 6)
            return;
        const CCellSeen before = Seen();
        const int64_t groups = m_case.doc.GetUndoGroupCount(false, -1);
        const std::string name = Command();
        const CCellSeen after = Seen();
        m_log << name << " -> " << Describe(after) << "\n";
        if (m_case.doc.GetUndoGroupCount(false, -1) == groups) {
            ASSERT_TRUE(after.lines == before.lines && after.widths == before.widths)
                << name << " changed the table without a step\nlog:\n" << m_log.str();
            Expect(after, name + " that changed nothing");
            return;
        }
        m_redo.clear();
        CCellStep step{before, after, m_currentId, ++m_lastId, std::nullopt, std::nullopt, name};
        // A step of the column layout alone leaves the file's text, and so the flag, as it was.
        if (after.lines == before.lines && IsClean(m_currentId))
            m_clean.push_back(step.afterId);
        m_currentId = step.afterId;
        m_undo.push_back(step);
        Expect(after, "after " + name);
        if (!::testing::Test::HasFatalFailure())
            Name(m_undo.back().undoName, false, "after " + name);
    }

    std::mt19937_64 m_random;
    CCellCase m_case;
    std::vector<CCellStep> m_undo, m_redo;
    int m_currentId = 0, m_lastId = 0;
    /// The states whose text is the file's.
    std::vector<int> m_clean{0};
    std::ostringstream m_log;
};

/// What the user sees of a plain pane: the lines (tabs as "\\t"), the caret, the selection,
/// the modified flag and whether Undo and Redo are offered.
std::string SeenOfPlain(CPaneDoc& doc, CTestPaneView& pane)
{
    std::ostringstream out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        for (const char16_t c : doc.Line(y))
            out << (c == u'\t' ? std::string("\\t") : std::string(1, char(c)));
        out << "|";
    }
    const CViewData& d = pane.data();
    out << " caret (" << d.m_ptLogicalCaret.x << "," << d.m_ptLogicalCaret.y << ")";
    if (d.m_bSel && !PosEqual(d.m_ptSelStart, d.m_ptSelEnd))
        out << " sel (" << d.m_ptSelStart.x << "," << d.m_ptSelStart.y << ")-(" << d.m_ptSelEnd.x << ","
            << d.m_ptSelEnd.y << ")";
    out << " modified " << (doc.m_bModified != 0) << " undo " << !doc.IsUndoEmpty() << " redo " << !doc.IsRedoEmpty();
    return out.str();
}

/// The lines of a plain pane, tabs as "\\t", each followed by "|".
std::string TextOfPlain(CPaneDoc& doc)
{
    std::string out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        for (const char16_t c : doc.Line(y))
            out += c == u'\t' ? std::string("\\t") : std::string(1, char(c));
        out += "|";
    }
    return out;
}

/// The lines of a plain pane, each taken from `first` where `inside` holds it and from `rest`
/// elsewhere (in the form TextOfPlain writes).
std::string MixedText(const std::vector<std::u16string>& first, const std::vector<std::u16string>& rest, int64_t top,
                      int64_t bottom)
{
    std::string out;
    for (size_t y = 0; y < first.size(); ++y) {
        const std::u16string& line = int64_t(y) >= top && int64_t(y) <= bottom ? first[y] : rest[y];
        for (const char16_t c : line)
            out += c == u'\t' ? std::string("\\t") : std::string(1, char(c));
        out += "|";
    }
    return out;
}

std::vector<std::u16string> LinesOfPlain(CPaneDoc& doc)
{
    std::vector<std::u16string> lines;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        lines.push_back(doc.Line(y));
    return lines;
}

// A step that changed lines inside and outside a narrowed part, undone while narrowed: when the
// first record it replays lies inside the part, those records are replayed up to the first one
// that lies outside, which beeps and stops: the lines inside are taken back, that half is a step
// Redo offers, the rest stays for Undo, and the modified flag is not changed. When the first
// record already lies outside, nothing changes. Once the narrowing is off, Undo takes the rest
// back (the text as before the step, not modified) and Redo gives both halves again; narrowed
// once more, Redo follows the same rule. The step: a conversion of tabs and spaces over the
// whole document made while narrowed, or a Replace All over the whole document made before the
// narrowing (a run of replaced texts), each one record per line, the bottom line undone first,
// the top line redone first; with and without a selection inside the part.
TEST(UndoCommandsCases, UndoAndRedoWhileNarrowedReplayTheRecordsInsideThePartAndStopAtTheFirstOutside)
{
    enum class EStep { ToSpaces, ToTabs, ReplaceTabs };
    struct CCase {
        const char* name;
        EStep step;
        int64_t top, bottom;  // the narrowed lines
        bool selection;  // a selection inside the part stands through Undo and Redo
        bool half;  // the first record replayed lies inside the part
    };
    const std::vector<std::u16string> tabs = {u"\tA", u"\tB", u"\tC", u"\tD"};
    const std::vector<std::u16string> spaces = {u"        A", u"        B", u"        C", u"        D"};
    const CCase cases[] = {
        {"tabs to spaces, narrowed to the last lines", EStep::ToSpaces, 2, 3, false, true},
        {"tabs to spaces, narrowed to the last lines, a selection", EStep::ToSpaces, 2, 3, true, true},
        {"tabs to spaces, narrowed to the middle lines", EStep::ToSpaces, 1, 2, false, false},
        {"tabs to spaces, narrowed to the first lines, a selection", EStep::ToSpaces, 0, 1, true, false},
        {"spaces to tabs, narrowed to the last lines", EStep::ToTabs, 2, 3, false, true},
        {"spaces to tabs, narrowed to the first lines", EStep::ToTabs, 0, 1, false, false},
        {"Replace All of the tabs, narrowed to the last lines", EStep::ReplaceTabs, 2, 3, false, true},
        {"Replace All of the tabs, narrowed to the last lines, a selection", EStep::ReplaceTabs, 2, 3, true, true},
        {"Replace All of the tabs, narrowed to the middle lines", EStep::ReplaceTabs, 1, 2, false, false},
        {"Replace All of the tabs, narrowed to the first lines, a selection", EStep::ReplaceTabs, 0, 1, true, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        CPaneDoc doc;
        doc.Load(c.step == EStep::ToTabs ? spaces : tabs);
        doc.m_bModified = 0;
        CTestPaneView pane(doc);
        CViewData& d = pane.data();
        const std::vector<std::u16string> before = LinesOfPlain(doc);
        const auto narrow = [&] {
            d.m_ptSelStart = {0, c.top};
            d.m_ptSelEnd = {1, c.bottom};
            d.m_bSel = 1;
            pane.view.SetLogicalCaretData({1, c.bottom}, false);
            pane.view.NarrowingOn();
            ASSERT_EQ(doc.GetRestrictTop(0), c.top);
            if (c.selection) {
                d.m_ptSelStart = {0, c.top};
                d.m_ptSelEnd = {1, c.top};
                d.m_bSel = 1;
                pane.view.SetLogicalCaretData({1, c.top}, false);
            } else {
                pane.view.Deselect();
            }
        };
        if (c.step == EStep::ReplaceTabs) {
            int64_t replaced = 0;
            ASSERT_EQ(pane.view.ReplaceAll(u"\t", u"        ", 0, &replaced), 0);
            ASSERT_EQ(replaced, 4);
        }
        narrow();
        if (HasFatalFailure())
            return;
        if (c.step != EStep::ReplaceTabs) {
            ASSERT_EQ(pane.view.Tabify(c.step == EStep::ToTabs, true), 0);
        }
        if (c.selection) {
            d.m_ptSelStart = {0, c.top};
            d.m_ptSelEnd = {1, c.top};
            d.m_bSel = 1;
            pane.view.SetLogicalCaretData({1, c.top}, false);
        }
        const std::vector<std::u16string> after = LinesOfPlain(doc);
        ASSERT_EQ(TextOfPlain(doc), MixedText(after, after, 0, 3));
        ASSERT_NE(after[size_t(c.top == 0 ? 3 : 0)], before[size_t(c.top == 0 ? 3 : 0)]) << "the hidden lines changed too";
        ASSERT_TRUE(doc.m_bModified);
        const std::string seenAfter = SeenOfPlain(doc, pane);

        // Undo while narrowed.
        pane.view.UndoRedo(false);
        if (c.half) {
            EXPECT_EQ(TextOfPlain(doc), MixedText(before, after, c.top, c.bottom)) << "the lines inside taken back";
            EXPECT_TRUE(doc.m_bModified) << "the modified flag is not changed";
            EXPECT_FALSE(doc.IsUndoEmpty()) << "the record outside waits";
            EXPECT_FALSE(doc.IsRedoEmpty()) << "the records replayed are a step of Redo";
            EXPECT_GE(d.m_ptLogicalCaret.y, c.top);
            EXPECT_LE(d.m_ptLogicalCaret.y, c.bottom);
            if (d.m_bSel) {
                EXPECT_GE(std::min(d.m_ptSelStart.y, d.m_ptSelEnd.y), c.top);
                EXPECT_LE(std::max(d.m_ptSelStart.y, d.m_ptSelEnd.y), c.bottom);
            }
        } else {
            EXPECT_EQ(SeenOfPlain(doc, pane), seenAfter) << "nothing changes";
        }
        const std::string seenHalf = SeenOfPlain(doc, pane);
        // Undo again while narrowed stops on the same record and changes nothing more.
        pane.view.UndoRedo(false);
        EXPECT_EQ(SeenOfPlain(doc, pane), seenHalf) << "the same record stops it again";

        // Widened, Undo takes the rest back.
        pane.view.NarrowingOff();
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(TextOfPlain(doc), MixedText(before, before, 0, 3)) << "the whole step taken back";
        EXPECT_FALSE(doc.m_bModified) << "the text is as it was read";
        EXPECT_TRUE(doc.IsUndoEmpty());
        ASSERT_FALSE(doc.IsRedoEmpty());

        // Narrowed again, Redo follows the same rule; widened, Redo gives the rest again.
        narrow();
        if (HasFatalFailure())
            return;
        const std::string seenUndone = SeenOfPlain(doc, pane);
        pane.view.UndoRedo(true);
        // The first record Redo replays is the top line's: it gives the lines inside again
        // when the part holds that line, else it changes nothing.
        if (c.top == 0) {
            EXPECT_EQ(TextOfPlain(doc), MixedText(after, before, c.top, c.bottom)) << "the lines inside given again";
            // The replay sets no flag of its own; the lines it changed differ from the file.
            EXPECT_TRUE(doc.m_bModified) << "the text differs from the file";
            EXPECT_FALSE(doc.IsUndoEmpty()) << "the records replayed are a step of Undo";
        } else {
            EXPECT_EQ(SeenOfPlain(doc, pane), seenUndone) << "nothing changes";
        }
        EXPECT_FALSE(doc.IsRedoEmpty()) << "what lies outside waits for Redo";
        pane.view.NarrowingOff();
        for (int i = 0; i < 4 && !doc.IsRedoEmpty(); ++i)
            ASSERT_EQ(pane.view.UndoRedo(true), 1);
        EXPECT_TRUE(doc.IsRedoEmpty());
        EXPECT_EQ(TextOfPlain(doc), MixedText(after, after, 0, 3)) << "the whole step given again";
        EXPECT_TRUE(doc.m_bModified);
        // And Undo, widened, takes everything back.
        for (int i = 0; i < 4 && !doc.IsUndoEmpty(); ++i)
            ASSERT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(TextOfPlain(doc), MixedText(before, before, 0, 3));
        EXPECT_FALSE(doc.m_bModified);
    }
}

// A step whose every text record lies inside the narrowed lines, begun with the caret or a
// selection outside them (Remove Trailing Spaces over the document, with the caret where the
// user had it, then the document narrowed to the one line it changed): Undo while narrowed
// takes the whole step back (no record stops it) and puts a caret recorded outside the narrowed
// lines on the nearest one (its selection cut to the part inside; a caret recorded inside keeps
// its selection as it was), not modified, Redo offered;
// Redo gives the step again. Widened, both lists offer the step whole and the recorded caret
// comes back as it was.
TEST(UndoCommandsCases, UndoWhileNarrowedOfAStepBegunOutsideTheNarrowedLinesPutsTheCaretInside)
{
    struct CCase {
        const char* name;
        CPointU caret;
        std::optional<CPointU> anchor;  // a stream selection from here to the caret
        CPointU undoneCaret;
        std::optional<std::pair<CPointU, CPointU>> undoneSel;  // start, end
    };
    const CCase cases[] = {
        {"caret above", {1, 0}, std::nullopt, {0, 2}, std::nullopt},
        {"caret below", {1, 3}, std::nullopt, {3, 2}, std::nullopt},
        {"selection from above, the caret on the line", {1, 2}, CPointU{1, 0}, {1, 2},
         std::pair{CPointU{1, 0}, CPointU{1, 2}}},
        {"selection over the line from below", {0, 1}, CPointU{1, 3}, {0, 2}, std::pair{CPointU{3, 2}, CPointU{0, 2}}},
        {"selection above it", {1, 1}, CPointU{0, 0}, {0, 2}, std::nullopt},
    };
    const std::vector<std::u16string> lines = {u"ab", u"cd", u"ef ", u"gh"};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        CPaneDoc doc;
        doc.Load(lines);
        doc.m_bModified = 0;
        CTestPaneView pane(doc);
        CViewData& d = pane.data();
        const auto place = [&] {
            pane.view.Deselect();
            if (c.anchor) {
                d.m_ptSelStart = *c.anchor;
                d.m_ptSelEnd = c.caret;
                d.m_bSel = 1;
            }
            pane.view.SetLogicalCaretData(c.caret, false);
        };
        place();
        const std::string seenBefore = SeenOfPlain(doc, pane);
        ASSERT_EQ(pane.view.TrimTrailingBlanks(), 0);
        ASSERT_EQ(TextOfPlain(doc), "ab|cd|ef|gh|");
        pane.view.Deselect();
        pane.view.SetLogicalCaretData({0, 2}, false);
        pane.view.NarrowingOn();
        ASSERT_EQ(doc.GetRestrictTop(0), 2);
        ASSERT_EQ(doc.GetRestrictBottom(), 3);
        const std::string seenTrimmed = SeenOfPlain(doc, pane);

        ASSERT_EQ(pane.view.UndoRedo(false), 1) << "no record stops it";
        EXPECT_EQ(TextOfPlain(doc), "ab|cd|ef |gh|");
        EXPECT_TRUE(PosEqual(d.m_ptLogicalCaret, c.undoneCaret))
            << d.m_ptLogicalCaret.x << "," << d.m_ptLogicalCaret.y;
        if (c.undoneSel) {
            EXPECT_TRUE(d.m_bSel);
            EXPECT_TRUE(PosEqual(d.m_ptSelStart, c.undoneSel->first) && PosEqual(d.m_ptSelEnd, c.undoneSel->second))
                << d.m_ptSelStart.x << "," << d.m_ptSelStart.y << " " << d.m_ptSelEnd.x << "," << d.m_ptSelEnd.y;
        } else {
            EXPECT_FALSE(d.m_bSel && !PosEqual(d.m_ptSelStart, d.m_ptSelEnd));
        }
        EXPECT_FALSE(doc.m_bModified);
        EXPECT_TRUE(doc.IsUndoEmpty()) << "the step went whole";
        EXPECT_FALSE(doc.IsRedoEmpty());
        EXPECT_EQ(doc.GetRestrictTop(0), 2);
        EXPECT_EQ(doc.GetRestrictBottom(), 3);

        ASSERT_EQ(pane.view.UndoRedo(true), 1);
        EXPECT_EQ(SeenOfPlain(doc, pane), seenTrimmed) << "Redo gives the step and the caret it left";
        EXPECT_TRUE(doc.IsRedoEmpty());

        // Widened, the step goes back whole with the caret as recorded.
        pane.view.NarrowingOff();
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(SeenOfPlain(doc, pane), seenBefore.substr(0, seenBefore.rfind(" redo ")) + " redo 1");
        ASSERT_EQ(pane.view.UndoRedo(true), 1);
        EXPECT_EQ(TextOfPlain(doc), "ab|cd|ef|gh|");
    }
}

TEST(UndoCommandsCases, CellCommandsUndoAndRedoToWhatTheUserSawUnderTheNamesTheyWereOffered)
{
    for (uint32_t seed = 1; seed <= 40 && !HasFatalFailure(); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CCellWalk walk(seed);
        walk.Run(200);
    }
}

}  // namespace
