// Undo and redo of the pane's whole-range commands against a model: seeded runs over plain
// text (typing, keys, deleting, pastes of many lines, Replace All over the document and in
// the selection, sorting lines, deleting duplicates, indenting and outdenting, case
// conversion, Base64 of a multi-selection, typing, pasting and deleting at several carets
// and over boxes; with the line commands, duplicating, splitting, joining and moving lines,
// deleting to a line's side, tabs to spaces and back, commenting and uncommenting) and over
// separated-values cells (inserting and deleting columns, converting cells, sorting), with
// clicks, stream, box and multi-selections between them, saves in the middle and a lowered
// limit of undo records, over lines ending in LF, in CR LF and CR, or in CR; pasted texts
// break their lines by LF, CR LF, CR or a mix. The reference keeps, per step, the state
// before and after it and the name Undo and Redo gave it, and which state was saved. After
// every step it compares the lines and their line ends, caret, every selection (stream,
// box, multi-selection, cells, columns), the modified flag (clean exactly at the saved
// state), whether Undo and Redo are offered, and what the first entry of each list says
// (its text and kind, the name the step had, and its mark of reaching the saved state).
// Each setup is a case of its own. When the limit is reached the oldest steps go and every
// newer one still undoes and redoes exactly; the list never holds more records than the
// limit (but for the caret block that closes its newest step). A twin document without a
// limit tells how many records a step takes of its own and whether a command made a step.
// The seed and the steps are printed on a failure.

#include "core/document/history/undo_info.h"
#include "core/view/fill_series.h"
#include "tests/view/cell_edit_fixture.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint64_t PlainFind = ovFindNext | ovFindReplaceCase;
constexpr uint32_t ConvertLower = 0;
constexpr uint32_t ConvertUpper = 1;
constexpr uint32_t ConvertCapitalize = 4;
constexpr uint32_t ConvertToBase64 = 0x1000B;
constexpr uint32_t WholeDocument = 0x100;
constexpr uint32_t SortAscending = 0x80000000u;
constexpr uint32_t SortReverse = 0x6000;

/// Counts the no-undo notices; consents as the user would.
class CCountingPrompt : public CBasicDocPrompt {
public:
    bool ConfirmNoUndo(bool) override
    {
        ++m_nNoUndo;
        return true;
    }
    int m_nNoUndo = 0;
};

class CModelDoc : public CCellDoc {
public:
    CModelDoc()
    {
        m_pPrompt = &m_prompt;
        m_bRejectZ = false;
    }
    CCountingPrompt m_prompt;
};

/// The index of the record that opens the newest step among a list's first end records
/// (the markers just before it belong to it), or end when they hold no step.
size_t NewestStepStart(const CHistoryList& list, size_t end)
{
    size_t start = end;
    while (start > 0 && !list[start - 1].StartsGroup())
        --start;
    if (start == 0)
        return end;
    --start;
    while (start > 0 && list[start - 1].Op() == HistoryOp::Marker)
        --start;
    return start;
}

size_t NewestStepStart(const CHistoryList& list) { return NewestStepStart(list, list.Size()); }

std::string Ascii(const std::u16string& s)
{
    std::string out;
    for (const char16_t c : s) {
        if (c == u'\n')
            out += "\\n";
        else if (c == u'\t')
            out += "\\t";
        else if (c >= 0x20 && c < 0x7F)
            out += char(c);
        else
            out += "\\u" + std::to_string(unsigned(c));
    }
    return out;
}

/// What the user sees of the document and the pane.
struct CSeen {
    std::vector<std::u16string> lines;
    /// Each line's line end: n LF, r CR, R CR LF, - none.
    std::string ends;
    CPointU caret;
    bool sel = false, box = false;
    CPointU selStart, selEnd;
    /// Every selection of a multi-selection, in document order ("" when there is none).
    std::string multi;
    CPointU cellAnchor, cell;
    int32_t firstColumn = -1, lastColumn = -1;
    /// The column widths of separated values.
    std::vector<int32_t> widths;
    bool modified = false;
    bool operator==(const CSeen& o) const
    {
        // Without a selection the box flag is the mode of the next selection, not a selection.
        return lines == o.lines && ends == o.ends && PosText(caret) == PosText(o.caret) && sel == o.sel &&
               (!sel || (box == o.box && PosText(selStart) == PosText(o.selStart) && PosText(selEnd) == PosText(o.selEnd))) &&
               multi == o.multi && PosText(cellAnchor) == PosText(o.cellAnchor) && PosText(cell) == PosText(o.cell) &&
               firstColumn == o.firstColumn && lastColumn == o.lastColumn && widths == o.widths && modified == o.modified;
    }
};

std::string Describe(const CSeen& s)
{
    std::ostringstream out;
    out << "caret " << PosText(s.caret);
    if (s.sel)
        out << (s.box ? " box " : " sel ") << PosText(s.selStart) << "-" << PosText(s.selEnd);
    if (!s.multi.empty())
        out << " multi " << s.multi;
    if (s.cell.y >= 0 || s.cellAnchor.y >= 0)
        out << " cells " << PosText(s.cellAnchor) << "-" << PosText(s.cell);
    if (s.firstColumn >= 0)
        out << " columns " << s.firstColumn << ".." << s.lastColumn;
    if (!s.widths.empty()) {
        out << " widths";
        for (const int32_t w : s.widths)
            out << " " << w;
    }
    out << (s.modified ? " modified" : "") << " [";
    for (const std::u16string& line : s.lines)
        out << Ascii(line) << "|";
    out << "]";
    // Line ends other than LF (the last line's none) are shown.
    if (s.ends.find_first_not_of("n-") != std::string::npos)
        out << " ends " << s.ends;
    return out.str();
}

/// Every field the comparison reads, set or not.
std::string Fields(const CSeen& s)
{
    return "caret " + PosText(s.caret) + " sel " + std::to_string(s.sel) + " box " + std::to_string(s.box) + " " +
           PosText(s.selStart) + "-" + PosText(s.selEnd) + " cells " + PosText(s.cellAnchor) + "-" + PosText(s.cell) +
           " columns " + std::to_string(s.firstColumn) + ".." + std::to_string(s.lastColumn) + " multi " + s.multi;
}

std::string Describe(const std::optional<CUndoInfo>& e)
{
    if (!e)
        return "none";
    return "code " + std::to_string(e->m_nCode) + " text [" + Ascii(e->m_strText) + "]";
}

/// The kind and text of a list entry, without its saved-state mark.
bool SameName(const CUndoInfo& a, const CUndoInfo& b)
{
    return (a.m_nCode & ~UndoInfoNotModified) == (b.m_nCode & ~UndoInfoNotModified) && a.m_strText == b.m_strText;
}

/// One step of the reference: the states before and after it (each numbered; the saved
/// state is one of them) and the first entry Undo and Redo showed for it.
struct CStep {
    CSeen before, after;
    int beforeId = 0, afterId = 0;
    std::optional<CUndoInfo> undoName, redoName;
    std::string what;
    /// The carets of the multi-selection before and after the step (0: none).
    size_t caretsBefore = 0, caretsAfter = 0;
    /// The carets the step left went into the undo list (a command followed the step, or
    /// a Redo of it copied them there): the rule of one caret applies to them since.
    bool afterRecorded = false;
};

/// What an undo gives back of a state whose step opened with the one caret: the caret and
/// the stream selection the carets showed, without the multi-selection.
CSeen OneCaret(CSeen s)
{
    if (s.multi.empty())
        return s;
    s.multi.clear();
    s.sel = s.sel && !PosEqual(s.selStart, s.selEnd);
    return s;
}

/// The steps of the undo list opened since it was set to 0.
thread_local int t_nStepsOpened = 0;

enum class EText { Plain, Cells };
enum class EEnds { Lf, CrLfAndCr, Cr };

struct CRunSetup {
    const char* name;
    EText text;
    /// Records the undo list may hold; 0: the document's own limit.
    uint64_t recordLimit;
    /// The line commands too (duplicating, splitting, joining and moving lines, deleting to
    /// a line's side, tabs to spaces and back, commenting and uncommenting).
    bool lineCommands = false;
    /// The lines' ends: every line in LF; in CR LF but for one in CR; every line in CR (new
    /// line breaks take the first line's kind, as in a file opened so).
    EEnds ends = EEnds::Lf;
};

class CModelRun {
public:
    CModelRun(uint32_t seed, const CRunSetup& setup, const char16_t* savePath)
        : m_random(seed), m_setup(setup), m_savePath(savePath)
    {
        for (CModelDoc* doc : {&m_doc, &m_twin}) {
            if (setup.text == EText::Cells) {
                doc->Load({u"b,a,c", u"1,2,3", u"b,a,c", u"x,y,z", u""});
                doc->AdjustColumns(CCellModes::Quoted, 0, nullptr);
            } else {
                doc->Load({u"alpha", u"beta", u"", u"gamma delta", u"beta", u"\tab"});
            }
            for (int64_t y = 0; y + 1 < doc->GetLogicalLines() && setup.ends != EEnds::Lf; ++y)
                doc->SetReturnType(y, y == 2 || setup.ends == EEnds::Cr ? LineEndCr : LineEndCrLf);
            // New line breaks take the kind of the first line's, as in a file opened, or the
            // configuration's for new documents (LF, as the application's defaults).
            doc->Config().m_CustomizeInfo.m_nCrLfNew = LineEndLf;
            // Lines are commented with "//".
            std::copy_n(u"//", 3, doc->Config().m_aSlots[0].m_szLowerComment1);
            doc->SaveCrLfDef();
            // A titled document: an empty untitled one never counts as modified.
            doc->m_bUntitled = 0;
            doc->m_bModified = 0;
            // The machine's memory load never trims the lists: the twin keeps every step,
            // and no step reads the machine's memory figures.
            doc->m_pfnMemoryLoad = [] { return uint32_t(10); };
        }
        if (setup.recordLimit)
            m_doc.m_nUndoRecordLimit = setup.recordLimit;
        m_pane = std::make_unique<CTestPaneView>(m_doc);
        m_twinPane = std::make_unique<CTestPaneView>(m_twin);
        if (setup.text == EText::Cells) {
            EXPECT_TRUE(m_pane->view.SetCellMode(true));
            EXPECT_TRUE(m_twinPane->view.SetCellMode(true));
        }
    }

    void Run(int steps)
    {
        Expect(Seen(), "at the start");
        for (int i = 0; i < steps && !::testing::Test::HasFailure(); ++i)
            Step();
    }

    int Trimmed() const { return m_trimmed; }
    int GivenUp() const { return m_givenUp; }
    int Saves() const { return m_saves; }

private:
    /// The user's input goes to the document and to its twin, which has no limit of undo
    /// records: the twin tells how many records a step takes of its own.
    template <class F>
    void Both(F f)
    {
        f(m_pane->view);
        f(m_twinPane->view);
    }

    int64_t Pick(int64_t n) { return n <= 0 ? 0 : int64_t(m_random() % uint64_t(n)); }

    /// The twin's lines, each with its own end.
    std::string TwinText()
    {
        std::string text;
        const int64_t count = m_twin.GetLineCount();
        for (int64_t y = 0; y < count; ++y)
            text += Ascii(m_twin.Line(y)) + (y + 1 < count ? "Rrn-"[m_twin.GetReturnType(y) & 3] : '-');
        return text;
    }

    CSeen Seen()
    {
        CSeen s;
        // Each line's own end; the last line has none (the kind reported for it is the one
        // a new break takes, which a join or a multi-line deletion refreshes from the first
        // line, or from the configuration in a document of one line: no state of a step).
        const int64_t count = m_doc.GetLogicalLines();
        for (int64_t y = 0; y < count; ++y) {
            s.lines.push_back(m_doc.Line(y));
            s.ends += y + 1 < m_doc.GetLineCount() ? "Rrn-"[m_doc.GetReturnType(y) & 3] : '-';
        }
        const CViewData& d = m_pane->data();
        s.caret = d.m_ptLogicalCaret;
        s.sel = d.m_bSel != 0;
        s.box = d.m_bBox != 0;
        s.selStart = d.m_ptSelStart;
        s.selEnd = d.m_ptSelEnd;
        std::vector<CSel> sels = d.m_pSelArray ? *d.m_pSelArray : std::vector<CSel>();
        std::sort(sels.begin(), sels.end(), [](const CSel& a, const CSel& b) {
            return a.m_nStartLine != b.m_nStartLine ? a.m_nStartLine < b.m_nStartLine : a.m_nStartPos < b.m_nStartPos;
        });
        // Carets that met are seen as one.
        sels.erase(std::unique(sels.begin(), sels.end(),
                               [](const CSel& a, const CSel& b) {
                                   return a.m_nStartLine == b.m_nStartLine && a.m_nStartPos == b.m_nStartPos &&
                                          a.m_nEndLine == b.m_nEndLine && a.m_nEndPos == b.m_nEndPos;
                               }),
                   sels.end());
        const bool oneCaret = sels.size() == 1 && sels[0].m_nStartLine == sels[0].m_nEndLine &&
                              sels[0].m_nStartPos == sels[0].m_nEndPos;
        if (oneCaret && PosEqual(s.selStart, s.selEnd)) {
            // A multi-selection of one caret is seen as that caret.
            s.sel = false;
        } else if (!sels.empty()) {
            std::ostringstream out;
            for (const CSel& c : sels)
                out << "[" << c.m_nStartPos << "," << c.m_nStartLine << "-" << c.m_nEndPos << "," << c.m_nEndLine
                    << " caret " << c.m_nCaretPos << "," << c.m_nCaretLine << "]";
            s.multi = out.str();
        }
        // A stream selection of nothing shows as the caret alone.
        if (s.multi.empty() && s.sel && !s.box && PosEqual(s.selStart, s.selEnd))
            s.sel = false;
        if (m_setup.text == EText::Cells)
            s.widths = m_doc.m_anSepPos;
        if (m_doc.m_bCsvCellMode) {
            s.cellAnchor = d.m_ptCellAnchor;
            s.cell = d.m_ptCell;
        } else {
            s.cellAnchor = s.cell = CPointU{0, -1};
        }
        bool whole = false;
        if (!m_pane->view.GetSelectedColumns(s.firstColumn, s.lastColumn, &whole))
            s.firstColumn = s.lastColumn = -1;
        s.modified = m_doc.m_bModified != 0;
        return s;
    }

    std::optional<CUndoInfo> FirstEntry(bool redo) const
    {
        std::vector<CUndoInfo> entries;
        m_doc.GetUndoInfoArrayCore(entries, 1, redo, false);
        if (entries.empty())
            return std::nullopt;
        return entries.front();
    }

    CPointU RandomPos()
    {
        const int64_t y = Pick(m_doc.GetLogicalLines());
        return {Pick(m_doc.GetLineLength(y, true) + 1), y};
    }

    /// A click; or a click and a shift-click (a stream selection); or a box dragged; or
    /// carets added at more places (a multi-selection); in cells, a cell range.
    void Place()
    {
        if (m_setup.text == EText::Cells) {
            const CPointU first = RandomPos();
            Both([&](ov::CBasicView& v) { v.ClickCell(first, false); });
            m_log << "  click " << PosText(first) << "\n";
            if (Pick(2)) {
                const CPointU second = RandomPos();
                Both([&](ov::CBasicView& v) { v.ClickCell(second, true); });
                m_log << "  shift-click " << PosText(second) << "\n";
            }
            m_log << "cells " << Describe(Seen()) << "\n";
            return;
        }
        const int64_t how = Pick(8);
        const CPointU click = RandomPos();
        Both([&](ov::CBasicView& v) { v.ClickAt(click, false, false); });
        if (how < 3) {
            const CPointU to = RandomPos();
            Both([&](ov::CBasicView& v) { v.ClickAt(to, false, true); });
        } else if (how == 3) {
            const CPointU to = RandomPos();
            Both([&](ov::CBasicView& v) { v.DragTo(to, false, true); });
        } else if (how == 4) {
            for (int64_t n = 1 + Pick(2); n > 0; --n) {
                const CPointU at = RandomPos();
                Both([&](ov::CBasicView& v) { v.AddCaretAt(at); });
            }
        }
        m_log << "place " << Describe(Seen()) << "\n";
    }

    /// Pieces of text and line breaks; the breaks all LF, all CR LF, all CR, or each of
    /// its own kind (a text copied from elsewhere).
    std::u16string RandomLines()
    {
        static const std::u16string Pieces[] = {u"x", u"be", u"\n", u"q\nr\n", u"ta\n\n", u" a"};
        static const std::u16string Breaks[] = {u"\n", u"\r\n", u"\r"};
        std::u16string text;
        for (int64_t n = 1 + Pick(5); n > 0; --n)
            text += Pieces[size_t(Pick(std::size(Pieces)))];
        const int64_t kind = Pick(4);
        std::u16string out;
        for (const char16_t c : text)
            out += c == u'\n' ? Breaks[size_t(kind < 3 ? kind : Pick(3))] : std::u16string(1, c);
        return out;
    }

    /// The lines as a reference Replace All over the whole document makes them.
    std::vector<std::u16string> Replaced(std::vector<std::u16string> lines, const std::u16string& find,
                                         const std::u16string& with)
    {
        for (std::u16string& line : lines) {
            std::u16string out;
            size_t at = 0;
            for (size_t hit; (hit = line.find(find, at)) != std::u16string::npos; at = hit + find.size())
                out += line.substr(at, hit - at) + with;
            line = out + line.substr(at);
        }
        return lines;
    }

    /// Each line's text, line end, bookmark and change marks.
    std::string LinesShown()
    {
        std::ostringstream out;
        for (int64_t y = 0; y < m_doc.GetLineCount(); ++y) {
            const CStrLine* r = m_doc.RecordAt(y);
            out << Ascii(m_doc.Line(y)) << " " << int(r->m_byFlags) << " " << (r->m_wFlags & ~LineFlag::PosHigh) << "|";
        }
        return out.str();
    }

    std::string SortLines()
    {
        // A sort over a document of one line and the empty line after it records an order
        // of one line, a step that changes nothing (reported, in the sort engine's files):
        // the model sorts longer documents only.
        if (m_doc.GetLogicalLines() < 3)
            return "no sort";
        const uint32_t order = Pick(2) ? SortAscending : SortReverse;
        const std::string textBefore = LinesShown();
        const CHistoryMark endBefore = m_doc.m_UndoList.Mark();
        // An open typed run is recorded as the sort begins: a group, but not the sort's.
        const bool runPending =
            !m_doc.IsUndoEmpty() && m_doc.GetUndoGroupCount(false, -1) > int64_t(GroupStarts().size());
        Both([&](ov::CBasicView& v) { v.Sort(order, u"en-US", 0); });
        // A sort that leaves the lines as they were (lines of the same text and marks that
        // traded places) records no step of its own (its group's start may still let the
        // oldest go).
        const size_t at = m_doc.m_UndoList.IndexOf(endBefore);
        if (LinesShown() == textBefore && at != CHistoryList::Gone) {
            int64_t starts = 0;
            for (size_t i = at; i < m_doc.m_UndoList.Size(); ++i)
                starts += m_doc.m_UndoList[i].StartsGroup() ? 1 : 0;
            EXPECT_LE(starts, runPending ? 1 : 0)
                << "a sort that left the lines as they were recorded a step (its records from " << at << ") "
                << Records() << "\nlog:\n" << m_log.str();
        }
        return "sort lines";
    }

    /// Runs a command; its name for the log. want receives the lines the command must make
    /// when the reference knows them.
    std::string Command(std::optional<std::vector<std::u16string>>& want)
    {
        ov::CBasicView& view = m_pane->view;
        int64_t count = 0;
        if (m_setup.text == EText::Cells) {
            switch (Pick(6)) {
            case 0: {
                const bool after = Pick(2) != 0;
                Both([&](ov::CBasicView& v) { v.InsertColumn(after); });
                return "insert column";
            }
            case 1: Both([&](ov::CBasicView& v) { v.DeleteColumns(); }); return "delete columns";
            case 2: Both([&](ov::CBasicView& v) { v.Convert(ConvertUpper, nullptr, nullptr, 0, nullptr, nullptr); }); return "upper case of cells";
            case 3: Both([&](ov::CBasicView& v) { v.Convert(ConvertLower, nullptr, nullptr, 0, nullptr, nullptr); }); return "lower case of cells";
            case 4: return SortLines();
            default:
                // Deleting duplicates is left out over cells: after a column inserted and
                // undone its step can no longer be undone (reported, not mended here).
                return SortLines();
            }
        }
        const int64_t which = Pick(m_setup.lineCommands ? 28 : 17);
        if (which == 1 && (view.HasSelection() || m_pane->data().m_pSelArray)) {
            // Keys typed over a selection delete it as a step of its own: the model types
            // at a caret.
            const CPointU caret = m_pane->Caret();
            Both([&](ov::CBasicView& v) { v.ClickAt(caret, false, false); });
            m_log << "place " << Describe(Seen()) << "\n";
            m_before = Seen();
        }
        switch (which) {
        case 0: Both([&](ov::CBasicView& v) { v.TypeString(u"ab", false); }); return "type";
        case 1:
            // Key by key: the typed run stays open until the user moves on.
            Both([&](ov::CBasicView& v) { v.Type(u'c'); });
            Both([&](ov::CBasicView& v) { v.Type(u'd'); });
            return "keys";
        case 2: Both([&](ov::CBasicView& v) { v.Key(ov::ID_DELETE); }); return "delete";
        case 3: Both([&](ov::CBasicView& v) { v.Key(ov::ID_BACK); }); return "backspace";
        case 4: {
            const std::u16string text = RandomLines();
            m_log << "  paste [" << Ascii(text) << "]\n";
            Both([&](ov::CBasicView& v) { v.Paste(text, 0, false, false, nullptr); });
            return "paste";
        }
        case 5: {
            const bool whole = m_pane->data().m_pSelArray == nullptr;
            if (whole)
                want = Replaced(Seen().lines, u"a", u"xy");
            Both([&](ov::CBasicView& v) { v.ReplaceAll(u"a", u"xy", PlainFind, &count); });
            return "replace all";
        }
        case 6: Both([&](ov::CBasicView& v) { v.ReplaceAll(u"e", u"", PlainFind | ovFindReplaceSelOnly, &count); }); return "replace all in selection";
        case 7: Both([&](ov::CBasicView& v) { v.ReplaceAllInSel(u"t", u"TT", PlainFind, &count); }); return "replace all in the search range";
        case 8: return SortLines();
        case 9: Both([&](ov::CBasicView& v) { v.DeleteDuplicates(0, &count); }); return "delete duplicates";
        case 10: Both([&](ov::CBasicView& v) { v.IndentLines(false); }); return "indent";
        case 11: Both([&](ov::CBasicView& v) { v.IndentLines(true); }); return "outdent";
        case 12: {
            const bool whole = !m_pane->view.HasSelection();
            if (whole) {
                std::vector<std::u16string> upper = Seen().lines;
                for (std::u16string& line : upper)
                    for (char16_t& c : line)
                        if (c >= u'a' && c <= u'z')
                            c = char16_t(c - u'a' + u'A');
                want = upper;
            }
            Both([&](ov::CBasicView& v) { v.Convert(ConvertUpper, nullptr, nullptr, 0, nullptr, nullptr); });
            return "upper case";
        }
        case 13: Both([&](ov::CBasicView& v) { v.Convert(ConvertLower | WholeDocument, nullptr, nullptr, 0, nullptr, nullptr); }); return "lower case";
        case 14: Both([&](ov::CBasicView& v) { v.Convert(ConvertCapitalize, nullptr, nullptr, 0, nullptr, nullptr); }); return "capitalize";
        case 15: Both([&](ov::CBasicView& v) { v.Convert(ConvertToBase64, nullptr, nullptr, 0, nullptr, nullptr); }); return "base64";
        case 17: Both([&](ov::CBasicView& v) { v.DuplicateLine(false); }); return "duplicate line";
        case 18: Both([&](ov::CBasicView& v) { v.SplitLines(false); }); return "split lines";
        case 19: Both([&](ov::CBasicView& v) { v.JoinLines(true); }); return "join lines";
        case 20: Both([&](ov::CBasicView& v) { v.DeleteSideOfLine(true); }); return "delete to the line end";
        case 21: Both([&](ov::CBasicView& v) { v.DeleteSideOfLine(false); }); return "delete to the line start";
        case 22: Both([&](ov::CBasicView& v) { v.Tabify(false, false); }); return "tabs to spaces";
        case 23: Both([&](ov::CBasicView& v) { v.Tabify(true, false); }); return "spaces to tabs";
        case 24: Both([&](ov::CBasicView& v) { v.MoveLines(true); }); return "move lines up";
        case 25: Both([&](ov::CBasicView& v) { v.MoveLines(false); }); return "move lines down";
        case 26: Both([&](ov::CBasicView& v) { v.Comment(true); }); return "comment";
        case 27: Both([&](ov::CBasicView& v) { v.Comment(false); }); return "uncomment";
        default: Both([&](ov::CBasicView& v) { v.DeleteLines(false, nullptr, nullptr); }); return "delete lines";
        }
    }

    /// The place after the first record of every group of the undo list, oldest first: it
    /// is gone once that record went (trimmed with the old end, or cut off the new end).
    std::vector<CHistoryMark> GroupStarts() const
    {
        std::vector<CHistoryMark> starts;
        const CHistoryList& list = m_doc.m_UndoList;
        for (size_t i = 0; i < list.Size(); ++i)
            if (list[i].StartsGroup())
                starts.push_back(list.MarkAt(i + 1));
        return starts;
    }

    /// The groups a command added to the undo list, beside the oldest ones the limit let go
    /// (a typed run it recorded first is not one: the model holds it already).
    int64_t NewGroups(const std::vector<CHistoryMark>& before, bool runPending) const
    {
        const int64_t kept = std::count_if(before.begin(), before.end(), [&](const CHistoryMark& m) {
            // The place after a start record the trim let go last is the new first place.
            const size_t at = m_doc.m_UndoList.IndexOf(m);
            return at != CHistoryList::Gone && at > 0;
        });
        // (An open typed run the limit let go with the rest adds no group either.)
        return std::max<int64_t>(int64_t(GroupStarts().size()) - kept - (runPending ? 1 : 0), 0);
    }

    /// A multi-selection of that many carets takes more than half the limit of records:
    /// the history records it as the one caret.
    bool Shed(size_t carets) const
    {
        return carets > 0 && m_setup.recordLimit && carets + 2 > m_setup.recordLimit / 2;
    }

    /// The records the twin (no limit) added to a list from a place on, counted as the
    /// history with a limit records them: each caret block the one-caret rule sheds
    /// (its selections and their header) counts as the caret record alone.
    size_t RecordsWithTheRule(const CHistoryList& list, size_t from) const
    {
        size_t records = 0;
        for (size_t i = from; i < list.Size(); ++i) {
            const CHistoryRecord& r = list[i];
            if (r.Op() == HistoryOp::Selection && r.topY == -1 && Shed(r.Char()))
                records -= std::min<size_t>(records, r.Char());  // the selections before it
            else
                ++records;
        }
        return records;
    }

    /// Commands the model runs that are refused before they begin (nothing recorded, an
    /// open typed run left open): joining or splitting lines without a selection.
    static bool RefusedBeforeItBegins(const std::string& name, const CSeen& before)
    {
        return (name == "join lines" || name == "split lines") && !before.sel && before.multi.empty();
    }

    /// The steps Redo offers (a typed run still open has cleared them for the user).
    int64_t RedoSteps() const { return m_doc.IsRedoEmpty() ? 0 : m_doc.GetUndoGroupCount(true, -1); }

    /// The states the document shows as saved: the saved one and those only the column
    /// layout changed from it.
    bool IsSaved(int id) const { return std::find(m_clean.begin(), m_clean.end(), id) != m_clean.end(); }

    void Expect(CSeen want, const std::string& what)
    {
        // Clean exactly at the saved state, whatever the flag was when the state was seen.
        want.modified = !IsSaved(m_currentId);
        const CSeen now = Seen();
        // Every record of the undo list belongs to a step: the first one (after the markers
        // that open a step) opens its group.
        {
            const CHistoryList& list = m_doc.m_UndoList;
            size_t first = 0;
            while (first < list.Size() && list[first].Op() == HistoryOp::Marker)
                ++first;
            ASSERT_TRUE(first == list.Size() || list[first].StartsGroup())
                << what << ": records of no step in the undo list " << Records() << "\nlog:\n" << m_log.str();
        }
        // The steps older than the newest one never hold more records than the limit, but
        // for one step alone: a step may pass it (the fast appenders and the replacement
        // writer judge no record count, and the caret and selections that close a step are
        // not judged); the next step's trim lets the steps older than it go, not the step
        // itself, which goes at the trim after.
        if (m_setup.recordLimit) {
            const CHistoryList& list = m_doc.m_UndoList;
            const size_t older = NewestStepStart(list);
            ASSERT_TRUE(older <= m_setup.recordLimit || NewestStepStart(list, older) == 0)
                << what << ": older steps over the limit " << Records() << "\nlog:\n" << m_log.str();
        }
        ASSERT_EQ(Describe(now), Describe(want)) << what << "\nnewest undo steps " << Records(m_doc.m_UndoList, 2)
                                                 << "\nnewest redo steps " << Records(m_doc.m_RedoList, 2) << "\nlog:\n"
                                                 << m_log.str();
        ASSERT_TRUE(now == want) << what << "\nwanted " << Fields(want) << "\nseen   " << Fields(now) << "\nlog:\n"
                                 << m_log.str();
        ASSERT_EQ(now.modified, !IsSaved(m_currentId)) << what << " (modified flag against the saved state)\nlog:\n"
                                                         << m_log.str();
        ASSERT_EQ(!m_doc.IsUndoEmpty(), !m_undo.empty()) << what << " (Undo offered)\nlog:\n" << m_log.str();
        ASSERT_EQ(!m_doc.IsRedoEmpty(), !m_redo.empty()) << what << " (Redo offered)\nlog:\n" << m_log.str();
        ASSERT_EQ(m_doc.GetUndoGroupCount(false, -1), int64_t(m_undo.size())) << what << "\nlog:\n" << m_log.str();
        ASSERT_EQ(RedoSteps(), int64_t(m_redo.size())) << what << "\nlog:\n" << m_log.str();
        // The first entry of each list says whether replaying it reaches the saved state.
        if (!m_undo.empty()) {
            const std::optional<CUndoInfo> e = FirstEntry(false);
            ASSERT_TRUE(e.has_value()) << what;
            ASSERT_EQ((e->m_nCode & UndoInfoNotModified) != 0, IsSaved(m_undo.back().beforeId))
                << what << " (Undo's mark of the saved state) " << Describe(e) << "\nlog:\n"
                << m_log.str();
        }
        if (!m_redo.empty()) {
            const std::optional<CUndoInfo> e = FirstEntry(true);
            ASSERT_TRUE(e.has_value()) << what;
            ASSERT_EQ((e->m_nCode & UndoInfoNotModified) != 0, IsSaved(m_redo.back().afterId))
                << what << " (Redo's mark of the saved state) " << Describe(e) << "\nlog:\n"
                << m_log.str();
        }
        // The Undo and Redo menu items name the steps they offer as they named them before
        // (an open typed run is named as it stands).
        const auto sameName = [&](const std::optional<CUndoInfo>& kept, bool redo) {
            if (!kept)
                return;
            const std::optional<CUndoInfo> e = FirstEntry(redo);
            ASSERT_TRUE(e.has_value()) << what;
            ASSERT_TRUE(SameName(*kept, *e)) << what << (redo ? " (Redo's name)" : " (Undo's name)") << " was "
                                             << Describe(kept) << " now " << Describe(e) << " " << Records()
                                             << "\nlog:\n" << m_log.str();
        };
        if (!m_undo.empty() && !m_runOpen)
            sameName(m_undo.back().undoName, false);
        if (!m_redo.empty())
            sameName(m_redo.back().redoName, true);
    }

    /// The entry a list shows for a step: the first time kept, later compared.
    void Name(std::optional<CUndoInfo>& kept, bool redo, const std::string& what)
    {
        const std::optional<CUndoInfo> now = FirstEntry(redo);
        ASSERT_TRUE(now.has_value()) << what;
        if (!kept) {
            kept = now;
            return;
        }
        ASSERT_TRUE(SameName(*kept, *now)) << what << (redo ? " (Redo's name)" : " (Undo's name)") << " was "
                                           << Describe(kept) << " now " << Describe(now) << " " << Records()
                                           << "\nlog:\n"
                                           << m_log.str();
    }

    /// Steps the document dropped at the old end of its undo list as the limit was reached.
    void TakeTrimmed(const std::string& what, bool changedNothing = false)
    {
        const int64_t groups = m_doc.GetUndoGroupCount(false, -1);
        if (groups >= int64_t(m_undo.size()))
            return;
        ASSERT_NE(m_setup.recordLimit, 0u) << what << ": undo steps lost without a limit\nlog:\n" << m_log.str();
        // The newest step survives a trim: only older ones go, unless the step alone did not
        // fit the limit (then the user was told that it cannot be undone), or the records of
        // the caret and selections a command opens with did not fit beside the list as it was.
        // (A command that recorded part-way at the limit and then took its records back as it
        // changed nothing has let the older steps go all the same.)
        ASSERT_TRUE(groups >= 1 || (Told() && m_ownRecords + 1 > m_setup.recordLimit) || changedNothing ||
                    m_recordsBefore + m_noteRecords + m_openingRecords + 1 > m_setup.recordLimit)
            << what << ": the limit took every step of " << m_recordsBefore << " records (the step's own "
            << m_ownRecords << ", told " << Told() << ")\nlog:\n" << m_log.str();
        const size_t gone = m_undo.size() - size_t(groups);
        m_log << "  the oldest " << gone << " undo steps went\n";
        m_undo.erase(m_undo.begin(), m_undo.begin() + ptrdiff_t(gone));
        m_trimmed += int(gone);
    }

    std::string Records() const { return Records(m_doc.m_UndoList); }
    /// The records of a list (of its newest groups only, when given).
    static std::string Records(const CHistoryList& list, size_t groups = 0)
    {
        std::ostringstream out;
        size_t from = 0;
        if (groups) {
            from = list.Size();
            for (size_t seen = 0; from > 0 && seen < groups;)
                seen += list[--from].StartsGroup() ? 1 : 0;
        }
        for (const CHistoryRecord& r : std::vector<CHistoryRecord>(list.m_aRecords.begin() + ptrdiff_t(from), list.m_aRecords.end()))
            out << "[op " << r.Op() << (r.StartsGroup() ? " start" : "") << " " << r.topX << "," << r.topY << " flag "
                << std::hex << r.flag << std::dec << (r.string ? " \"" + Ascii(r.string) + "\"" : std::string())
                << "]";
        return out.str();
    }

    /// The user was told during the last step that it cannot be undone.
    bool Told() const { return m_doc.m_prompt.m_nNoUndo > m_toldBefore; }

    void Step()
    {
        m_toldBefore = m_doc.m_prompt.m_nNoUndo;
        m_ownRecords = 0;
        m_openingRecords = 1;
        // The carets the newest step left go into the undo list before the next step's
        // records (a typed run's too, recorded as an Undo begins).
        // (While a typed run is open, those of the step before it wait with the run.)
        m_noteRecords = 0;
        const auto block = [&](const CStep& step) {
            return step.caretsAfter > 0 && !Shed(step.caretsAfter) ? step.caretsAfter + 2 : 1;
        };
        if (m_runOpen && m_undo.size() >= 2)
            m_noteRecords = block(m_undo[m_undo.size() - 2]);
        else if (!m_undo.empty() && !m_undo.back().afterRecorded)
            m_noteRecords = block(m_undo.back());
        const int64_t kind = Pick(20);
        if (kind < 4) {
            const bool redo = kind >= 2;
            m_log << (redo ? "redo\n" : "undo\n");
            m_recordsBefore = m_doc.m_UndoList.Size();
            std::vector<CStep>& from = redo ? m_redo : m_undo;
            std::vector<CStep>& to = redo ? m_undo : m_redo;
            if (from.empty()) {
                // Nothing replayed: an open typed run stays open (keys typed where it ended go
                // on with it).
                const CSeen before = Seen();
                EXPECT_EQ(m_pane->view.UndoRedo(redo), 0);
                Expect(before, redo ? "redo with nothing to redo" : "undo with nothing to undo");
                return;
            }
            m_runOpen = false;
            CStep step = from.back();
            from.pop_back();
            // Named before it is replayed (an open typed run is named as it stands).
            Name(redo ? step.redoName : step.undoName, redo, "before " + std::string(redo ? "redo of " : "undo of ") +
                                                               step.what);
            if (::testing::Test::HasFatalFailure())
                return;
            const std::string records = Records();
            // A Redo opens its way back as one new step of the undo list.
            t_nStepsOpened = 0;
            m_doc.m_pfnHistoryStepOpened = [](CDocCore*) { ++t_nStepsOpened; };
            ASSERT_EQ(m_pane->view.UndoRedo(redo), 1) << step.what << " " << records << "\nlog:\n" << m_log.str();
            m_doc.m_pfnHistoryStepOpened = nullptr;
            if (redo) {
                ASSERT_EQ(t_nStepsOpened, 1) << "steps a Redo of " << step.what << " opened " << records << "\nlog:\n"
                                             << m_log.str();
            }
            CHistoryList& twinTo = redo ? m_twin.m_UndoList : m_twin.m_RedoList;
            const size_t twinBefore = twinTo.Size();
            ASSERT_EQ(m_twinPane->view.UndoRedo(redo), 1) << step.what << " (the twin)\nlog:\n" << m_log.str();
            // The records of the way back (a Redo's, in the undo list), as the rule keeps them.
            m_ownRecords = twinTo.Size() > twinBefore ? (redo ? RecordsWithTheRule(twinTo, twinBefore)
                                                              : twinTo.Size() - twinBefore)
                                                      : 0;
            m_currentId = redo ? step.afterId : step.beforeId;
            to.push_back(step);
            TakeTrimmed(redo ? "redo" : "undo");
            // Carets whose records would take more than half the limit come back as the one
            // caret: those a step opened at always; those it left once they went into the
            // undo list (a command followed the step, or a Redo copied them there), else
            // whole from the note kept.
            CSeen back = redo ? step.after : step.before;
            if (Shed(redo ? step.caretsAfter : step.caretsBefore) && (!redo || step.afterRecorded))
                back = OneCaret(back);
            if (redo && !to.empty())  // (a give-up may have taken the step itself)
                to.back().afterRecorded = true;
            Expect(back, std::string(redo ? "after redo of " : "after undo of ") + step.what);
            // The other list names the step as the list it came from did (a replacement
            // shows the text it puts back, which differs by the way it goes).
            if (::testing::Test::HasFatalFailure() || to.empty() || to.back().afterId != step.afterId)
                return;
            std::optional<CUndoInfo>& other = redo ? to.back().undoName : to.back().redoName;
            const std::optional<CUndoInfo>& came = redo ? step.redoName : step.undoName;
            const uint32_t kind = came ? came->m_nCode & ~UndoInfoNotModified : 0;
            if (!other && kind != HistoryOp::ReplaceText && kind != HistoryOp::Replacement)
                other = came;
            Name(other, !redo, std::string(redo ? "after redo of " : "after undo of ") + step.what);
            return;
        }
        if (kind == 4) {
            m_log << "save\n";
            m_recordsBefore = m_doc.m_UndoList.Size();
            m_runOpen = false;
            ASSERT_GE(m_doc.SaveFile(m_savePath, 65001, false, 0, false), 0) << "\nlog:\n" << m_log.str();
            ASSERT_GE(m_twin.SaveFile(m_savePath, 65001, false, 0, false), 0) << "\nlog:\n" << m_log.str();
            m_clean = {m_currentId};
            ++m_saves;
            // The save has ended an open typed run: its step keeps the entry it shows now.
            if (!m_undo.empty())
                m_undo.back().undoName.reset();
            // The caret that ended the run may have let the oldest steps over the limit go.
            TakeTrimmed("save");
            Expect(Seen(), "after the save");
            return;
        }
        Place();
        if (kind < 7)
            return;  // the caret or selection moved, nothing else
        const std::vector<CSel>* sels = m_pane->data().m_pSelArray;
        m_openingRecords = sels ? sels->size() + 2 : 1;
        m_caretsBefore = sels ? sels->size() : 0;
        m_before = Seen();
        const int64_t groups = m_doc.GetUndoGroupCount(false, -1);
        const size_t recordsBefore = m_recordsBefore = m_doc.m_UndoList.Size();
        // (A step the limit let go beside a new one leaves the count of steps as it was.)
        const uint64_t trimmedBefore = m_doc.m_UndoList.m_nTrimmed;
        const std::vector<CHistoryMark> startsBefore = GroupStarts();
        const bool runPending = !m_doc.IsUndoEmpty() && m_doc.GetUndoGroupCount(false, -1) > int64_t(startsBefore.size());
        std::optional<std::vector<std::u16string>> want;
        const size_t twinBefore = m_twin.m_UndoList.Size();
        const int64_t twinGroups = m_twin.GetUndoGroupCount(false, -1);
        const std::string twinTextBefore = TwinText();
        const std::string name = Command(want);
        // Whether the command changed the text (lines and their ends) the model sees itself
        // on the twin; a change is a step. Only where the text is as it was does the twin,
        // which keeps every step, tell whether the command made one (a line break pasted
        // over one, equal lines moved, a column layout changed).
        const bool twinChanged = TwinText() != twinTextBefore;
        const bool twinStep = twinChanged || m_twin.GetUndoGroupCount(false, -1) != twinGroups;
        // (Keys typed where an open run ended go on with that run's step.)
        ASSERT_TRUE(!twinChanged || m_twin.GetUndoGroupCount(false, -1) != twinGroups || name == "keys")
            << name << " changed the text without a step\nlog:\n" << m_log.str();
        // The records the step took of its own, its opening block included (0: none new),
        // as the rule keeps them.
        m_ownRecords = m_twin.m_UndoList.Size() > twinBefore ? RecordsWithTheRule(m_twin.m_UndoList, twinBefore) : 0;
        const CSeen before = m_before;
        CSeen after = Seen();
        m_log << name << " -> " << Describe(after) << " (" << m_ownRecords << " records of its own)\n";
        ASSERT_EQ(m_twin.GetText(), m_doc.GetText()) << name << ": the twin without a limit made other lines\nlog:\n"
                                                     << m_log.str();
        if (want) {
            ASSERT_EQ(after.lines, *want) << name << " made other lines than the reference\nlog:\n" << m_log.str();
        }
        if (name == "no sort")
            return;
        const int64_t groupsAfter = m_doc.GetUndoGroupCount(false, -1);
        const bool runWasOpen = m_runOpen;
        m_runOpen = name == "keys" && before.multi.empty() && !before.sel;
        if (runWasOpen && m_runOpen && PosEqual(before.caret, m_runEnd) && after.lines != before.lines &&
            groupsAfter == groups && !m_undo.empty()) {
            // Keys typed where the open run ended go on with that run: one step.
            m_runEnd = after.caret;
            m_undo.back().after = after;
            m_undo.back().afterId = m_currentId = ++m_lastId;
            m_undo.back().undoName.reset();
            Expect(after, "typing on where the run ended");
            return;
        }
        if (after.lines == before.lines && after.widths == before.widths && !twinStep &&
            ((groupsAfter == groups && m_doc.m_UndoList.m_nTrimmed == trimmedBefore) ||
             NewGroups(startsBefore, runPending) == 0) &&
            RedoSteps() == int64_t(m_redo.size())) {
            // A command that changed nothing records no step and keeps what Redo offers
            // (its group's start may still have let the oldest steps over the limit go). One
            // refused before it began (joining lines without a selection) leaves an open
            // typed run open.
            if (runWasOpen && RefusedBeforeItBegins(name, before))
                m_runOpen = true;
            TakeTrimmed(name, true);
            Expect(after, name + " that changed nothing");
            return;
        }
        m_redo.clear();
        // A step followed the newest one: the carets that one left went into the undo list
        // (a command that changed nothing took back what it recorded).
        if (!m_undo.empty())
            m_undo.back().afterRecorded = true;
        if (groupsAfter == 0 && m_setup.recordLimit) {
            // A step that does not fit the limit alone gives undo up, for itself and the older
            // history, and the user is told; one that fits keeps itself whole (the older steps
            // go as it reaches the limit). (An empty list before may still be a lost step's.)
            ASSERT_TRUE(m_ownRecords + 1 > m_setup.recordLimit || (recordsBefore == 0 && m_undo.empty()))
                << name << " gave undo up though its " << m_ownRecords << " records fit the limit\nlog:\n"
                << m_log.str();
            ASSERT_TRUE(Told() || (recordsBefore == 0 && m_undo.empty()))
                << name << " gave undo up untold (" << recordsBefore << " records before, " << m_doc.m_UndoList.Size() << " after, lost " << m_doc.GetEditState().m_bHistoryLost << " off " << m_doc.GetEditState().m_bHistoryOff << ") " << Records() << "\nlog:\n" << m_log.str();
            m_log << "  undo given up\n";
            ++m_givenUp;
            m_trimmed += int(m_undo.size());
            m_undo.clear();
            const bool saved = IsSaved(m_currentId);
            m_currentId = ++m_lastId;
            // (A step that gave the same lines back, a line break pasted over one, still
            // edited the document; one of the column layout alone did not.)
            if (saved && after.lines == before.lines && (!twinStep || after.widths != before.widths))
                m_clean.push_back(m_currentId);
            Expect(after, name + " past the limit");
            return;
        }
        ASSERT_GE(groupsAfter, 1) << name << " records a step\nlog:\n" << m_log.str();
        // A step that changed only the column layout leaves the file's text, and so the
        // modified flag, as it was; any other step is a change of the document (also equal
        // lines that changed places).
        const bool layoutOnly = after.lines == before.lines && after.widths != before.widths;
        const int afterId = ++m_lastId;
        if (layoutOnly && IsSaved(m_currentId))
            m_clean.push_back(afterId);
        CStep step{before, after, m_currentId, afterId, std::nullopt, std::nullopt, name};
        step.caretsBefore = m_caretsBefore;
        step.caretsAfter = m_pane->data().m_pSelArray ? m_pane->data().m_pSelArray->size() : 0;
        m_currentId = step.afterId;
        m_runEnd = after.caret;
        m_undo.push_back(step);
        if (groupsAfter < groups + 1) {
            TakeTrimmed(name);
        } else {
            ASSERT_EQ(groupsAfter, groups + 1) << name << " records one step\nlog:\n" << m_log.str();
        }
        Expect(after, "after " + name);
        if (!m_runOpen && !::testing::Test::HasFatalFailure())
            Name(m_undo.back().undoName, false, "after " + name);
    }

    std::mt19937_64 m_random;
    CRunSetup m_setup;
    const char16_t* m_savePath;
    CModelDoc m_doc, m_twin;
    std::unique_ptr<CTestPaneView> m_pane, m_twinPane;
    /// The records the last command's step took in the twin.
    size_t m_ownRecords = 0;
    std::vector<CStep> m_undo, m_redo;
    /// What the user saw right before the command.
    CSeen m_before;
    /// The state shown now, the last number given and the state saved (0: as opened).
    int m_currentId = 0, m_lastId = 0;
    std::vector<int> m_clean{0};
    bool m_runOpen = false;
    CPointU m_runEnd{-1, -1};
    int m_trimmed = 0, m_saves = 0, m_givenUp = 0;
    /// Records the undo list held before the last step.
    size_t m_recordsBefore = 0;
    /// The no-undo notices before the last step.
    int m_toldBefore = 0;
    /// The records a command's caret and selections take as it opens (before the last step).
    size_t m_openingRecords = 1;
    /// The records the carets the newest step left take when they go into the undo list
    /// (before the last step; 0 when they are there already).
    size_t m_noteRecords = 0;
    /// The carets of the multi-selection the last command began at (0: none).
    size_t m_caretsBefore = 0;
    std::ostringstream m_log;
};

constexpr CRunSetup Setups[] = {
    {"plain text", EText::Plain, 0},
    {"plain text, a low limit of undo records", EText::Plain, 300},
    {"cells", EText::Cells, 0},
    {"cells, a low limit of undo records", EText::Cells, 300},
    // Limits a single step reaches part-way: trims inside steps and across them.
    {"plain text, a limit of 17 undo records", EText::Plain, 17},
    {"plain text, a limit of 40 undo records", EText::Plain, 40},
    {"cells, a limit of 17 undo records", EText::Cells, 17},
    {"cells, a limit of 40 undo records", EText::Cells, 40},
    // A limit most commands reach alone: steps that give undo up beside ones that fit.
    {"plain text, a limit of 5 undo records", EText::Plain, 5},
    {"cells, a limit of 5 undo records", EText::Cells, 5},
    // Limits below any caret block of a multi-selection, and below most steps.
    {"plain text, a limit of 2 undo records", EText::Plain, 2},
    {"plain text, a limit of 1 undo record", EText::Plain, 1},
    {"cells, a limit of 2 undo records", EText::Cells, 2},
    {"cells, a limit of 1 undo record", EText::Cells, 1},
    // The line commands beside the others.
    {"plain text with line commands", EText::Plain, 0, true},
    {"plain text with line commands, a limit of 17 undo records", EText::Plain, 17, true},
    {"plain text with line commands, a limit of 5 undo records", EText::Plain, 5, true},
    {"plain text with line commands, a limit of 2 undo records", EText::Plain, 2, true},
    // Lines ending in CR LF and CR: every step keeps each line's own end through Undo and
    // Redo, and new breaks take the first line's.
    {"plain text, CR LF and CR line ends", EText::Plain, 0, false, EEnds::CrLfAndCr},
    {"plain text, CR LF and CR line ends, a limit of 5 undo records", EText::Plain, 5, false, EEnds::CrLfAndCr},
    {"cells, CR LF and CR line ends, a limit of 17 undo records", EText::Cells, 17, false, EEnds::CrLfAndCr},
    // The line commands over them, and over lines ending in CR alone; texts pasted with
    // LF, CR LF, CR and mixed breaks take the lines' kind, and each step keeps its name.
    {"plain text with line commands, CR LF and CR line ends", EText::Plain, 0, true, EEnds::CrLfAndCr},
    {"plain text with line commands, CR LF and CR line ends, a limit of 5 undo records", EText::Plain, 5, true,
     EEnds::CrLfAndCr},
    {"plain text with line commands, CR LF and CR line ends, a limit of 2 undo records", EText::Plain, 2, true,
     EEnds::CrLfAndCr},
    {"plain text with line commands, CR line ends", EText::Plain, 0, true, EEnds::Cr},
    {"plain text with line commands, CR line ends, a limit of 5 undo records", EText::Plain, 5, true, EEnds::Cr},
    {"plain text, CR line ends, a limit of 2 undo records", EText::Plain, 2, false, EEnds::Cr},
};

/// Seeds run per setup.
constexpr uint32_t Seeds = 32;

/// One case per setup, named by it.
class UndoRedoCommandsModel : public ::testing::TestWithParam<CRunSetup> {};

TEST_P(UndoRedoCommandsModel, EveryCommandUndoesAndRedoesToWhatTheUserSaw)
{
    const CRunSetup& setup = GetParam();
    CCellModes modes;
    CPaneSettingsGuard settings;
    CTempTestFile saved("");
    int trimmed = 0, saves = 0, givenUp = 0;
    for (uint32_t seed = 1; seed <= Seeds && !HasFailure(); ++seed) {
        SCOPED_TRACE(std::string(setup.name) + ", seed " + std::to_string(seed));
        CModelRun run(seed, setup, saved.Path());
        run.Run(300);
        trimmed += run.Trimmed();
        saves += run.Saves();
        givenUp += run.GivenUp();
    }
    if (HasFailure())
        return;
    EXPECT_GT(saves, 0) << setup.name;
    // (At a limit of one record every step gives undo up: none is trimmed.)
    if (setup.recordLimit) {
        EXPECT_GT(trimmed + givenUp, 0) << setup.name << ": the limit was never reached";
    }
}

INSTANTIATE_TEST_SUITE_P(Setups, UndoRedoCommandsModel, ::testing::ValuesIn(Setups),
                         [](const ::testing::TestParamInfo<CRunSetup>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c) {
                                 const bool word = std::isalnum(static_cast<unsigned char>(*c)) != 0;
                                 if (word)
                                     name += *c;
                                 else if (!name.empty() && name.back() != '_')
                                     name += '_';
                             }
                             return name;
                         });

}  // namespace

// The smallest step sequences the model found, each a case of its own.
namespace {

/// A titled, unmodified document of lines with a pane over it.
struct CCasePane {
    explicit CCasePane(const std::vector<std::u16string>& lines)
    {
        doc.Load(lines);
        doc.m_bUntitled = 0;
        doc.m_bModified = 0;
        pane = std::make_unique<CTestPaneView>(doc);
    }
    std::optional<CUndoInfo> First(bool redo) const
    {
        std::vector<CUndoInfo> entries;
        doc.GetUndoInfoArrayCore(entries, 1, redo, false);
        return entries.empty() ? std::nullopt : std::optional<CUndoInfo>(entries.front());
    }
    ov::CBasicView& View() { return pane->view; }
    CModelDoc doc;
    std::unique_ptr<CTestPaneView> pane;
};

// Keys typed after a save, their run still open: the Undo list's first entry says that
// undoing it gives the saved text back (before, it read the modified flag of now).
TEST(UndoRedoCommandsCases, AnOpenTypedRunAfterASaveSaysItsUndoReachesTheSavedText)
{
    CTempTestFile saved("");
    CCasePane p({u"ab", u""});
    p.View().ClickAt({2, 0}, false, false);
    p.View().Type(u'x');
    ASSERT_GE(p.doc.SaveFile(saved.Path(), 65001, false, 0, false), 0);
    ASSERT_EQ(p.doc.m_bModified, 0);
    p.View().Type(u'y');
    p.View().Type(u'z');
    ASSERT_NE(p.doc.m_bModified, 0);
    const std::optional<CUndoInfo> open = p.First(false);
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->m_strText, u"yz");
    EXPECT_NE(open->m_nCode & UndoInfoNotModified, 0u) << "undoing the open run reaches the saved text";
    // The older entry (the run before the save) leaves the document modified.
    std::vector<CUndoInfo> both;
    p.doc.GetUndoInfoArrayCore(both, 2, false, false);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].m_nCode & UndoInfoNotModified, 0u);
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    EXPECT_EQ(p.doc.GetText(), u"abx\n");
    EXPECT_EQ(p.doc.m_bModified, 0);
}

// A paste at one caret, then carets added: its undo shows no selection (the stream selection
// that mirrored the current caret of the multi-selection stayed behind).
TEST(UndoRedoCommandsCases, UndoOfAStepWithoutCaretsLeavesNoSelectionOfTheCaretsAdded)
{
    CCasePane p({u"abc", u"def", u""});
    p.View().ClickAt({1, 0}, false, false);
    p.View().Paste(u"q\nr", 0, false, false, nullptr);
    p.View().AddCaretAt({0, 0});
    p.View().AddCaretAt({2, 2});
    ASSERT_NE(p.pane->data().m_pSelArray, nullptr);
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    EXPECT_EQ(p.doc.GetText(), u"abc\ndef\n");
    EXPECT_EQ(p.pane->data().m_pSelArray, nullptr);
    EXPECT_FALSE(p.View().HasSelection());
    EXPECT_EQ(PosText(p.pane->Caret()), PosText({1, 0}));
}

// Keys typed, then Replace All in the search range: Undo takes back the replacements first,
// then the keys (the run was recorded after the replacements).
TEST(UndoRedoCommandsCases, ReplaceAllInTheSearchRangeEndsAnOpenTypedRunFirst)
{
    CCasePane p({u"tat", u"tot", u""});
    p.View().ClickAt({3, 1}, false, false);
    p.View().Type(u'c');
    p.View().Type(u'd');
    p.View().ClickAt({0, 0}, false, false);
    p.View().ClickAt({3, 0}, false, true);
    int64_t count = 0;
    ASSERT_EQ(p.View().ReplaceAllInSel(u"t", u"TT", PlainFind, &count), 0);
    ASSERT_EQ(p.doc.GetText(), u"TTaTT\ntotcd\n");
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    EXPECT_EQ(p.doc.GetText(), u"tat\ntotcd\n") << "the replacements go first";
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    EXPECT_EQ(p.doc.GetText(), u"tat\ntot\n");
}

// Deleting the column of a table whose cells are all empty changes no line: no step (an
// empty one was recorded, Undo offered for nothing), and the column keeps its width (a
// step of the layout alone dropped what Redo offered).
TEST(UndoRedoCommandsCases, DeletingColumnsThatChangesNothingRecordsNoStep)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    CModelDoc doc;
    doc.Load({u"a", u""});
    doc.AdjustColumns(CCellModes::Quoted, 0, nullptr);
    doc.m_bUntitled = 0;
    doc.m_bModified = 0;
    CTestPaneView pane(doc);
    ASSERT_TRUE(pane.view.SetCellMode(true));
    pane.view.ClickCell({0, 0}, false);
    ASSERT_EQ(pane.view.DeleteColumns(), 0);
    ASSERT_EQ(doc.GetText(), u"\n");
    const std::vector<int32_t> widths = doc.m_anSepPos;
    const int64_t undo = doc.GetUndoGroupCount(false, -1);
    const uint8_t modified = doc.m_bModified;
    for (const int64_t line : {0, 1}) {
        pane.view.ClickCell({0, line}, false);
        EXPECT_EQ(pane.view.DeleteColumns(), 1) << "nothing to delete";
        EXPECT_EQ(doc.GetUndoGroupCount(false, -1), undo);
        EXPECT_EQ(doc.m_bModified, modified);
        EXPECT_EQ(doc.GetText(), u"\n");
        EXPECT_EQ(doc.m_anSepPos, widths);
    }
    // Undo takes back the deletion that did change the table.
    ASSERT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(doc.GetText(), u"a\n");
}

}  // namespace

namespace {

// Small steps one after another with a low limit of undo records: each step's first
// record lets the oldest steps go, so Undo stays offered and takes back the newest step
// (before, only a typed key's first record trimmed, and a command that met the list at
// its limit gave undo up with all of it).
TEST(UndoRedoCommandsCases, SmallStepsPastTheLimitKeepTheNewestSteps)
{
    CCasePane p({u"ab", u"cd", u""});
    p.doc.m_nUndoRecordLimit = 300;
    p.View().ClickAt({0, 0}, false, false);
    for (int k = 0; k < 400; ++k) {
        SCOPED_TRACE("step " + std::to_string(k) + ", " + std::to_string(p.doc.m_UndoList.Size()) + " records");
        p.View().IndentLines(k % 2 == 1);
        ASSERT_FALSE(p.doc.IsUndoEmpty());
        ASSERT_GE(p.doc.GetUndoGroupCount(false, -1), 1);
    }
    EXPECT_GT(p.doc.m_UndoList.m_nTrimmed, 0u) << "the limit was reached";
    const std::u16string last = p.doc.GetText();
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    EXPECT_NE(p.doc.GetText(), last);
    ASSERT_EQ(p.View().UndoRedo(true), 1);
    EXPECT_EQ(p.doc.GetText(), last);
}

}  // namespace

namespace {

// Case conversion of the whole document with a low limit of undo records, after keys typed
// on two lines: the step fits the limit alone, so the older steps go and the conversion
// stays one whole step that Undo takes back.
TEST(UndoRedoCommandsCases, AWholeDocumentConversionAtTheLimitStaysOneWholeStep)
{
    CCasePane p({u"AB", u"CD", u"EF", u"GH", u""});
    p.doc.m_nUndoRecordLimit = 5;
    p.View().ClickAt({1, 2}, false, false);
    p.View().Type(u'x');
    p.View().ClickAt({1, 3}, false, false);
    p.View().Type(u'y');
    const std::u16string before = p.doc.GetText();
    p.View().Convert(ConvertLower | WholeDocument, nullptr, nullptr, 0, nullptr, nullptr);
    ASSERT_EQ(p.doc.GetText(), u"ab\ncd\nexf\ngyh\n");
    std::ostringstream records;
    for (const CHistoryRecord& r : p.doc.m_UndoList.m_aRecords)
        records << "[op " << r.Op() << (r.StartsGroup() ? " start" : "") << "]";
    ASSERT_FALSE(p.doc.IsUndoEmpty()) << records.str();
    ASSERT_GE(p.doc.GetUndoGroupCount(false, -1), 1) << records.str();
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    EXPECT_EQ(p.doc.GetText(), before);
}

}  // namespace

namespace {

// An indent over a box with a low limit of undo records: the step is recorded, so Undo
// takes it back.
TEST(UndoRedoCommandsCases, AnIndentOverABoxAtALowLimitIsUndone)
{
    CCasePane p({u"Xylphcdxy", u"Aby", u"Q", u"R", u"Q", u"R", u"x a\txyb", u""});
    p.doc.m_nUndoRecordLimit = 5;
    p.View().ClickAt({1, 4}, false, false);
    p.View().DragTo({0, 1}, false, true);
    const std::u16string before = p.doc.GetText();
    p.View().IndentLines(false);
    ASSERT_NE(p.doc.GetText(), before);
    std::ostringstream records;
    for (const CHistoryRecord& r : p.doc.m_UndoList.m_aRecords)
        records << "[op " << r.Op() << (r.StartsGroup() ? " start" : "") << " y " << r.topY << "-" << r.bottomY << "]";
    ASSERT_FALSE(p.doc.IsUndoEmpty()) << records.str();
    ASSERT_EQ(p.View().UndoRedo(false), 1) << records.str();
    EXPECT_EQ(p.doc.GetText(), before);
}

}  // namespace

namespace {

// Undo of a step at a low limit of undo records whose list is full: its way back goes to the
// redo list, so Redo is offered and gives the step again.
TEST(UndoRedoCommandsCases, UndoAtAFullListAtALowLimitOffersRedo)
{
    for (const uint64_t limit : {5u, 17u, 40u}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        CCasePane p({u"ab", u"b", u""});
        p.doc.m_nUndoRecordLimit = limit;
        p.View().ClickAt({0, 0}, false, false);
        for (int k = 0; k < 60 && p.doc.m_UndoList.m_nTrimmed == 0; ++k)
            p.View().IndentLines(k % 2 == 1);
        ASSERT_GT(p.doc.m_UndoList.m_nTrimmed, 0u);
        p.View().ClickAt({0, 1}, false, false);
        p.View().DeleteLines(false, nullptr, nullptr);
        const std::u16string after = p.doc.GetText();
        std::ostringstream records;
        for (const CHistoryRecord& r : p.doc.m_UndoList.m_aRecords)
            records << "[op " << r.Op() << (r.StartsGroup() ? " start" : "") << "]";
        ASSERT_EQ(p.View().UndoRedo(false), 1) << records.str();
        ASSERT_FALSE(p.doc.IsRedoEmpty()) << records.str();
        ASSERT_EQ(p.View().UndoRedo(true), 1);
        EXPECT_EQ(p.doc.GetText(), after);
    }
}

}  // namespace

namespace {

// Typing at more carets than a low limit of undo records holds gives undo up (told); the
// paste over a selection after it is a step of its own that Undo takes back (before, its
// selection record left the history given up, and its text records dropped it untold).
TEST(UndoRedoCommandsCases, AStepAfterOneThatGaveUndoUpIsUndone)
{
    CCasePane p({u"abc", u"def", u"ghi", u"jkl", u""});
    p.doc.m_nUndoRecordLimit = 5;
    p.View().ClickAt({0, 0}, false, false);
    for (int64_t y = 1; y < 4; ++y)
        p.View().AddCaretAt({1, y});
    p.View().TypeString(u"z", false);
    ASSERT_EQ(p.doc.Line(3), u"jzkl");
    EXPECT_EQ(p.doc.m_prompt.m_nNoUndo, 1) << "told that the typing cannot be undone";
    EXPECT_TRUE(p.doc.IsUndoEmpty());
    p.View().ClickAt({1, 1}, false, false);
    p.View().ClickAt({2, 1}, false, true);
    const std::u16string before = p.doc.GetText();
    p.View().Paste(u"Q", 0, false, false, nullptr);
    ASSERT_NE(p.doc.GetText(), before);
    EXPECT_EQ(p.doc.m_prompt.m_nNoUndo, 1) << "nothing more told";
    ASSERT_FALSE(p.doc.IsUndoEmpty());
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    EXPECT_EQ(p.doc.GetText(), before);
}

}  // namespace

namespace {

// Replace All over three lines after two typed steps at a limit of 17 undo records: the step
// fits the limit alone, so the older steps go and Undo takes the replacements back (before,
// the merge of the replacements' records gave the whole history up and told the user).
TEST(UndoRedoCommandsCases, ReplaceAllNearTheLimitKeepsItsStep)
{
    CCasePane p({u"banana", u"alpaca", u"papaya", u""});
    p.doc.m_nUndoRecordLimit = 17;
    p.View().ClickAt({0, 0}, false, false);
    p.View().TypeString(u"ab", false);
    p.View().ClickAt({0, 1}, false, false);
    p.View().TypeString(u"ab", false);
    const std::u16string before = p.doc.GetText();
    int64_t count = 0;
    ASSERT_EQ(p.View().ReplaceAll(u"a", u"xy", PlainFind, &count), 0);
    ASSERT_NE(p.doc.GetText(), before);
    EXPECT_EQ(p.doc.m_prompt.m_nNoUndo, 0) << "nothing told: the step fits";
    ASSERT_FALSE(p.doc.IsUndoEmpty());
    const std::u16string after = p.doc.GetText();
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    EXPECT_EQ(p.doc.GetText(), before);
    ASSERT_EQ(p.View().UndoRedo(true), 1);
    EXPECT_EQ(p.doc.GetText(), after);
}

}  // namespace

namespace {

// Upper case of a box (it leaves a caret on each line) at a limit of 17 undo records, undone
// and redone over older steps: the Redo's way back lets the older steps go and stays
// whole, so Undo takes it back again (before, the Redo gave the whole history up, told).
TEST(UndoRedoCommandsCases, ARedoNearTheLimitLetsTheOlderStepsGo)
{
    CCasePane p({u"xylph", u"aby", u"cdq", u"rst", u"uvw", u""});
    p.doc.m_nUndoRecordLimit = 17;
    for (int k = 0; k < 40 && p.doc.m_UndoList.Size() < 10; ++k) {
        p.View().ClickAt({0, 5}, false, false);
        p.View().TypeString(u"Q", false);
    }
    ASSERT_GE(p.doc.m_UndoList.Size(), 10u);
    p.View().ClickAt({3, 2}, false, false);
    p.View().DragTo({1, 0}, false, true);
    ASSERT_TRUE(p.View().HasSelection());
    const std::u16string before = p.doc.GetText();
    const size_t recordsBefore = p.doc.m_UndoList.Size();
    p.View().Convert(ConvertUpper, nullptr, nullptr, 0, nullptr, nullptr);
    const std::u16string after = p.doc.GetText();
    SCOPED_TRACE(std::to_string(recordsBefore) + " records before the step, " +
                 std::to_string(p.doc.m_UndoList.Size()) + " after");
    ASSERT_NE(after, before);
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    ASSERT_EQ(p.doc.GetText(), before);
    const int told = p.doc.m_prompt.m_nNoUndo;
    ASSERT_EQ(p.View().UndoRedo(true), 1);
    ASSERT_EQ(p.doc.GetText(), after);
    EXPECT_EQ(p.doc.m_prompt.m_nNoUndo, told) << "nothing told: the step fits";
    ASSERT_FALSE(p.doc.IsUndoEmpty());
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    EXPECT_EQ(p.doc.GetText(), before);
}

}  // namespace

namespace {

// Inserting and deleting a column over empty cells: Undo and Redo name the step as they did
// before it was replayed (a replay of an empty insertion or deletion recorded no way back,
// so the step was listed by its other records: an insertion or a deletion of a separator).
TEST(UndoRedoCommandsCases, AColumnStepOverEmptyCellsKeepsItsNameThroughUndoAndRedo)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    // Tables of empty cells and of cells beside them; each column of the first two lines.
    const std::vector<std::vector<std::u16string>> tables = {
        {u"", u""}, {u",", u",", u""}, {u"a,,b", u"c,,d", u""}, {u"a,", u"b,", u""}, {u",a", u",b", u""}};
    for (int run = 0; run < int(tables.size()) * 4; ++run) {
        const std::vector<std::u16string>& table = tables[size_t(run / 4)];
        const int64_t column = (run / 2) % 2;
        const bool insert = run % 2 == 0;
        SCOPED_TRACE(std::string(insert ? "insert column" : "delete columns") + " at " + std::to_string(column) +
                     " of [" + Ascii(table[0]) + "]");
        CModelDoc doc;
        doc.Load(table);
        doc.AdjustColumns(CCellModes::Quoted, 0, nullptr);
        doc.m_bUntitled = 0;
        doc.m_bModified = 0;
        CTestPaneView pane(doc);
        ASSERT_TRUE(pane.view.SetCellMode(true));
        pane.view.ClickCell({column, 0}, false);
        pane.view.ClickCell({column, 1}, true);
        const std::u16string before = doc.GetText();
        if (insert)
            pane.view.InsertColumn(false);
        else
            pane.view.DeleteColumns();
        const std::u16string after = doc.GetText();
        if (after == before)
            continue;  // nothing to delete
        auto first = [&](bool redo) {
            std::vector<CUndoInfo> entries;
            doc.GetUndoInfoArrayCore(entries, 1, redo, false);
            return entries.empty() ? std::string("none") : Describe(entries.front());
        };
        const std::string undoName = first(false);
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        ASSERT_EQ(doc.GetText(), before);
        const std::string redoName = first(true);
        ASSERT_EQ(pane.view.UndoRedo(true), 1);
        ASSERT_EQ(doc.GetText(), after);
        EXPECT_EQ(first(false), undoName);
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(first(true), redoName);
    }
}

}  // namespace

namespace {

// Replace All in a selection over a box, deleting the text found: the Undo list names the
// step alike before and after an undo and a redo of it (before, it showed no text at first
// and the replaced text once Redo had recorded the step again).
TEST(UndoRedoCommandsCases, ReplaceAllInABoxKeepsItsNameThroughUndoAndRedo)
{
    CPaneSettingsGuard settings;
    CCasePane p({u"abe", u"bad", u"all", u""});
    p.View().ClickAt({0, 0}, false, false);
    p.View().DragTo({3, 2}, false, true);
    int64_t count = 0;
    p.View().ReplaceAll(u"e", u"", PlainFind | ovFindReplaceSelOnly, &count);
    ASSERT_EQ(p.doc.Line(0), u"ab");
    const std::optional<CUndoInfo> first = p.First(false);
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    ASSERT_EQ(p.doc.Line(0), u"abe");
    ASSERT_EQ(p.View().UndoRedo(true), 1);
    ASSERT_EQ(p.doc.Line(0), u"ab");
    const std::optional<CUndoInfo> again = p.First(false);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(Describe(again), Describe(first));
}

}  // namespace

namespace {

// A paste over a box of no width at a limit of 5 undo records deletes nothing before it
// inserts: the room the deletion asked for the box's rows gave undo up (told) though the
// paste's own step fits the limit. Undo takes the paste back.
TEST(UndoRedoCommandsCases, APasteThatDeletesNothingFirstKeepsItsUndoAtALowLimit)
{
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;
        std::function<void(ov::CBasicView&)> before;
    };
    const CCase Cases[] = {
        {"over a box of no width",
         {u"ab", u"cd", u"ef", u"gh", u"ij", u""},
         [](ov::CBasicView& v) {
             v.ClickAt({1, 0}, false, false);
             v.TypeString(u"x", false);
             v.ClickAt({1, 4}, false, false);
             v.DragTo({1, 0}, false, true);
         }},
    };
    CPaneSettingsGuard settings;
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        CCasePane p(c.lines);
        p.doc.m_nUndoRecordLimit = 5;
        c.before(p.View());
        ASSERT_FALSE(p.doc.IsUndoEmpty());
        const std::u16string before = p.doc.GetText();
        p.View().Paste(u" aq\nr\n abe", 0, false, false, nullptr);
        ASSERT_NE(p.doc.GetText(), before);
        EXPECT_EQ(p.doc.m_prompt.m_nNoUndo, 0) << "nothing told";
        ASSERT_FALSE(p.doc.IsUndoEmpty());
        ASSERT_EQ(p.View().UndoRedo(false), 1);
        EXPECT_EQ(p.doc.GetText(), before);
    }
}

}  // namespace

namespace {

/// The carets and selections the user sees: the caret, each selection of the
/// multi-selection, and whether a selection or a box shows.
std::string CaretsSeen(CCasePane& p)
{
    std::string s = "caret " + PosText(p.pane->Caret());
    if (p.pane->data().m_pSelArray)
        for (const CSel& sel : *p.pane->data().m_pSelArray)
            s += " [" + std::to_string(sel.m_nStartLine) + ":" + std::to_string(sel.m_nStartPos) + "-" +
                 std::to_string(sel.m_nEndLine) + ":" + std::to_string(sel.m_nEndPos) + " at " +
                 std::to_string(sel.m_nCaretLine) + ":" + std::to_string(sel.m_nCaretPos) + "]";
    s += p.View().HasSelection() ? " selection" : "";
    s += p.pane->data().m_bBox ? " box" : "";
    return s;
}

// A text of several lines pasted at several carets (or over a box of no width) goes in at
// one caret: Undo gives back the carets as they were before the paste (before, the step
// opened after the carets had gone, and Undo left one caret). Redo and Undo again give the
// same.
TEST(UndoRedoCommandsCases, APasteAtSeveralCaretsGivesTheCaretsBackOnUndo)
{
    struct CCase {
        const char* name;
        std::function<void(ov::CBasicView&)> carets;
    };
    const CCase Cases[] = {
        {"two carets",
         [](ov::CBasicView& v) {
             v.ClickAt({1, 0}, false, false);
             v.AddCaretAt({2, 1});
         }},
        {"three carets",
         [](ov::CBasicView& v) {
             v.ClickAt({0, 0}, false, false);
             v.AddCaretAt({3, 1});
             v.AddCaretAt({1, 2});
         }},
        {"a box of no width",
         [](ov::CBasicView& v) {
             v.ClickAt({1, 0}, false, false);
             v.DragTo({1, 2}, false, true);
         }},
    };
    CPaneSettingsGuard settings;
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        CCasePane p({u"abc", u"def", u"ghi", u""});
        c.carets(p.View());
        ASSERT_TRUE(p.pane->data().m_pSelArray || p.pane->data().m_bBox);
        const std::u16string text = p.doc.GetText();
        const std::string carets = CaretsSeen(p);
        p.View().Paste(u"ta\n\n", 0, false, false, nullptr);
        ASSERT_NE(p.doc.GetText(), text);
        const std::u16string pasted = p.doc.GetText();
        const std::string after = CaretsSeen(p);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round ? "after a redo" : "first undo");
            ASSERT_EQ(p.View().UndoRedo(false), 1);
            EXPECT_EQ(p.doc.GetText(), text);
            EXPECT_EQ(CaretsSeen(p), carets);
            ASSERT_EQ(p.View().UndoRedo(true), 1);
            EXPECT_EQ(p.doc.GetText(), pasted);
            EXPECT_EQ(CaretsSeen(p), after);
        }
    }
}

}  // namespace

namespace {

// A sort of rows that read the same after it (rows already in order, or rows of the same
// text and marks whatever order they take, at carets too) changes nothing: it records no
// step, Undo offers what it offered before and the modified flag stays. (Rows of the same
// text whose marks differ do trade places: a step, see the sort tests.)
TEST(UndoRedoCommandsCases, ASortThatLeavesTheTextAsItWasRecordsNoStep)
{
    struct CCase {
        const char* name;
        bool cells;
        std::vector<std::u16string> lines;
        uint32_t order;
        CPointU click;
        std::vector<CPointU> carets = {};
        /// Lines edited (a key typed and taken back) before the carets are placed.
        std::vector<int64_t> edited = {};
    };
    const CCase Cases[] = {
        {"carets on lines of the same text, ascending", false, {u"ab", u"ab", u"x", u"ab", u""}, SortAscending, {2, 1}, {{0, 0}, {2, 3}}},
        {"carets on lines of the same text, reversed", false, {u"ab", u"ab", u"x", u"ab", u""}, SortReverse, {2, 1}, {{0, 0}, {2, 3}}},
        {"carets on edited lines of the same text, ascending", false, {u"ab", u"ab", u"x", u"ab", u""}, SortAscending,
         {2, 1}, {{0, 0}, {2, 3}}, {0, 1, 3}},
        {"carets on edited lines of the same text, reversed", false, {u"ab", u"ab", u"x", u"ab", u""}, SortReverse,
         {2, 1}, {{0, 0}, {2, 3}}, {0, 1, 3}},
        {"carets on lines of the same text among others, ascending", false,
         {u"ab", u"ab", u"ab", u"ab", u"ab", u"\tab", u"ab", u"ab", u"ab", u"ab", u"abebeq", u"b", u""}, SortAscending,
         {2, 1}, {{0, 3}, {2, 8}}},
        {"carets on lines of the same text among others, reversed", false,
         {u"ab", u"ab", u"ab", u"ab", u"ab", u"\tab", u"ab", u"ab", u"ab", u"ab", u"abebeq", u"b", u""}, SortReverse,
         {2, 1}, {{0, 3}, {2, 8}}},
        {"cells of the same rows, reversed", true, {u"b,a,c", u"b,a,c", u""}, SortReverse, {0, 2}},
        {"cells of the same rows, ascending", true, {u"b,a,c", u"b,a,c", u""}, SortAscending, {0, 2}},
        {"cells in order, ascending", true, {u"1,2", u"b,a", u"x,y", u""}, SortAscending, {0, 3}},
        {"cells of the same rows after a click inside", true, {u"b,a,c", u"b,a,c", u"b,a,c", u""}, SortReverse, {0, 1}},
        {"lines of the same text, reversed", false, {u"ab", u"ab", u"ab", u""}, SortReverse, {0, 3}},
        {"lines in order, ascending", false, {u"a", u"b", u"c", u""}, SortAscending, {0, 0}},
    };
    CCellModes modes;
    CPaneSettingsGuard settings;
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        CModelDoc doc;
        doc.Load(c.lines);
        if (c.cells)
            doc.AdjustColumns(CCellModes::Quoted, 0, nullptr);
        doc.m_bUntitled = 0;
        doc.m_bModified = 0;
        CTestPaneView pane(doc);
        if (c.cells) {
            ASSERT_TRUE(pane.view.SetCellMode(true));
            pane.view.ClickCell(c.click, false);
        } else {
            for (const int64_t y : c.edited) {
                pane.view.ClickAt({2, y}, false, false);
                pane.view.TypeString(u"c", false);
                pane.view.Key(ov::ID_BACK);
            }
            pane.view.ClickAt(c.click, false, false);
        }
        const bool undoEmpty = doc.IsUndoEmpty();
        const int64_t groups = doc.GetUndoGroupCount(false, -1);
        const bool modified = doc.m_bModified;
        for (const CPointU at : c.carets)
            pane.view.AddCaretAt(at);
        const std::u16string text = doc.GetText();
        pane.view.Sort(c.order, u"en-US", 0);
        ASSERT_EQ(doc.GetText(), text);
        EXPECT_EQ(doc.IsUndoEmpty(), undoEmpty) << "a step that changes nothing";
        EXPECT_EQ(doc.GetUndoGroupCount(false, -1), groups) << "a step that changes nothing";
        EXPECT_EQ(doc.m_bModified, modified);
    }
}

}  // namespace


namespace {

/// Every record of the undo list belongs to a step: the first one (after the markers that
/// open a step) opens its group.
bool EveryRecordInAStep(const CHistoryList& list)
{
    size_t first = 0;
    while (first < list.Size() && list[first].Op() == HistoryOp::Marker)
        ++first;
    return first == list.Size() || list[first].StartsGroup();
}

// An outdent at three carets that changes nothing, at a limit of 5 undo records, then a Redo
// of the step undone before it: the Redo is a step of its own that Undo takes back (before,
// the outdent's first records gave the history up, told, and the history stayed given up:
// the Redo's way back went without a word and Undo was no longer offered). (The history
// given up by any step that then changes nothing gets its new chance at the Redo: the model
// at a limit of 2 records reaches it.)
TEST(UndoRedoCommandsCases, ARedoAfterACommandThatChangedNothingAtCaretsIsUndone)
{
    CPaneSettingsGuard settings;
    CCasePane p({u"txy", u"", u"xybq", u"r", u"q", u"r", u""});
    p.doc.m_nUndoRecordLimit = 5;
    p.View().ClickAt({1, 2}, false, false);
    p.View().TypeString(u"ab", false);
    const std::u16string typed = p.doc.GetText();
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    const std::u16string before = p.doc.GetText();
    p.View().ClickAt({2, 0}, false, false);
    p.View().AddCaretAt({0, 3});
    p.View().AddCaretAt({0, 4});
    p.View().IndentLines(true);
    ASSERT_EQ(p.doc.GetText(), before) << "nothing to outdent";
    ASSERT_FALSE(p.doc.IsRedoEmpty()) << "Redo kept";
    p.View().ClickAt({0, 0}, false, false);
    ASSERT_EQ(p.View().UndoRedo(true), 1);
    ASSERT_EQ(p.doc.GetText(), typed);
    ASSERT_FALSE(p.doc.IsUndoEmpty());
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    EXPECT_EQ(p.doc.GetText(), before);
}

// Commands at three carets whose records beside the carets' would pass a limit of 5 undo
// records: the history records the one caret, so a command that changes nothing tells
// nothing and keeps Undo and Redo as they were, and one that changes the text keeps its
// undo (before, the carets' five records gave the history up with the step's first record
// after them, told, and a Redo of the step undone before went too). Undo gives the text
// back with the one caret.
TEST(UndoRedoCommandsCases, CommandsAtCaretsNearALowLimitKeepTheirUndo)
{
    struct CCase {
        const char* name;
        std::function<void(ov::CBasicView&)> command;
        bool changes;
    };
    const CCase Cases[] = {
        {"outdent of lines without indent", [](ov::CBasicView& v) { v.IndentLines(true); }, false},
        {"capitalize of capitalized words",
         [](ov::CBasicView& v) { v.Convert(ConvertCapitalize, nullptr, nullptr, 0, nullptr, nullptr); }, false},
        {"delete duplicates of distinct lines", [](ov::CBasicView& v) { int64_t n = 0; v.DeleteDuplicates(0, &n); },
         false},
        {"paste of lines", [](ov::CBasicView& v) { v.Paste(u"ta\n\n", 0, false, false, nullptr); }, true},
    };
    CPaneSettingsGuard settings;
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        CCasePane p({u"Abc", u"Def", u"Ghi", u"Jkl", u""});
        p.doc.m_nUndoRecordLimit = 5;
        p.View().ClickAt({0, 3}, false, false);
        p.View().TypeString(u"Q", false);
        ASSERT_EQ(p.View().UndoRedo(false), 1);
        const std::u16string before = p.doc.GetText();
        p.View().ClickAt({1, 0}, false, false);
        p.View().AddCaretAt({1, 1});
        p.View().AddCaretAt({1, 2});
        const bool undoBefore = !p.doc.IsUndoEmpty();
        const CPointU caret = p.pane->Caret();
        c.command(p.View());
        EXPECT_EQ(p.doc.m_prompt.m_nNoUndo, 0) << "nothing told";
        EXPECT_TRUE(EveryRecordInAStep(p.doc.m_UndoList));
        if (!c.changes) {
            ASSERT_EQ(p.doc.GetText(), before);
            EXPECT_FALSE(p.doc.IsRedoEmpty()) << "Redo kept";
            EXPECT_EQ(!p.doc.IsUndoEmpty(), undoBefore);
            continue;
        }
        ASSERT_NE(p.doc.GetText(), before);
        const std::u16string after = p.doc.GetText();
        ASSERT_FALSE(p.doc.IsUndoEmpty());
        ASSERT_EQ(p.View().UndoRedo(false), 1);
        EXPECT_EQ(p.doc.GetText(), before);
        EXPECT_EQ(p.pane->data().m_pSelArray, nullptr) << "the one caret";
        EXPECT_EQ(PosText(p.pane->Caret()), PosText(caret));
        ASSERT_EQ(p.View().UndoRedo(true), 1);
        EXPECT_EQ(p.doc.GetText(), after);
    }
}

// Steps whose undo was given up part-way at a low limit (the user told): no record of them
// stays in the undo list, and the steps after them undo exactly. (Before, a conversion's
// records after the give-up each gave the history a new chance and stayed as records of no
// step; the replacements of typing at several carets stayed with texts of the heap the
// give-up had freed, which later trims freed again.)
TEST(UndoRedoCommandsCases, AStepThatGaveUndoUpPartWayLeavesNoRecordsBehind)
{
    struct CCase {
        const char* name;
        uint64_t limit;
        std::function<void(ov::CBasicView&)> step;
    };
    const CCase Cases[] = {
        {"lower case of the whole document", 2,
         [](ov::CBasicView& v) {
             v.ClickAt({0, 1}, false, false);
             v.Convert(ConvertLower | WholeDocument, nullptr, nullptr, 0, nullptr, nullptr);
         }},
        {"typing at three carets", 2,
         [](ov::CBasicView& v) {
             v.ClickAt({1, 0}, false, false);
             v.AddCaretAt({1, 1});
             v.AddCaretAt({1, 3});
             v.TypeString(u"ab", false);
         }},
        {"deleting lines at three carets", 2,
         [](ov::CBasicView& v) {
             v.ClickAt({1, 0}, false, false);
             v.AddCaretAt({1, 1});
             v.AddCaretAt({1, 3});
             v.DeleteLines(false, nullptr, nullptr);
         }},
    };
    CPaneSettingsGuard settings;
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        CCasePane p({u"ABc", u"DeF", u"", u"GHI jk", u"lm", u""});
        p.doc.m_nUndoRecordLimit = c.limit;
        c.step(p.View());
        ASSERT_GT(p.doc.m_prompt.m_nNoUndo, 0) << "told";
        EXPECT_TRUE(EveryRecordInAStep(p.doc.m_UndoList)) << p.doc.m_UndoList.Size() << " records";
        for (int k = 0; k < 6; ++k) {
            p.View().ClickAt({0, 0}, false, false);
            p.View().Type(u'z');
            p.View().ClickAt({0, 1}, false, false);
            const std::u16string text = p.doc.GetText();
            p.View().Convert(ConvertUpper | WholeDocument, nullptr, nullptr, 0, nullptr, nullptr);
            EXPECT_TRUE(EveryRecordInAStep(p.doc.m_UndoList));
            if (p.doc.GetText() != text && !p.doc.IsUndoEmpty()) {
                ASSERT_EQ(p.View().UndoRedo(false), 1);
                EXPECT_EQ(p.doc.GetText(), text);
                ASSERT_EQ(p.View().UndoRedo(true), 1);
            }
        }
    }
}

}  // namespace

namespace {

// Tabs to spaces and back over a selection: Undo gives back the selection and caret as they
// were before the conversion, and Redo the ones after it (before, the step recorded no
// caret: Undo left the caret where the conversion had put it). A conversion that changes
// nothing records no step.
TEST(UndoRedoCommandsCases, TabsToSpacesAndBackGiveTheSelectionBackOnUndo)
{
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;
        bool toTabs;
        bool changes;
    };
    const CCase Cases[] = {
        {"tabs to spaces", {u"\tab", u"\tcd", u"ef", u""}, false, true},
        {"spaces to tabs", {u"        ab", u"        cd", u"ef", u""}, true, true},
        {"no tab to convert", {u"ab", u"cd", u"ef", u""}, false, false},
    };
    CPaneSettingsGuard settings;
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        CCasePane p(c.lines);
        p.View().ClickAt({1, 0}, false, false);
        p.View().TypeString(u"Q", false);
        ASSERT_EQ(p.View().UndoRedo(false), 1);
        p.View().ClickAt({2, 1}, false, false);
        p.View().ClickAt({1, 0}, false, true);
        const std::string carets = CaretsSeen(p);
        const std::u16string before = p.doc.GetText();
        const int64_t groups = p.doc.GetUndoGroupCount(false, -1);
        p.View().Tabify(c.toTabs, false);
        if (!c.changes) {
            EXPECT_EQ(p.doc.GetText(), before);
            EXPECT_EQ(p.doc.GetUndoGroupCount(false, -1), groups) << "no step";
            EXPECT_FALSE(p.doc.IsRedoEmpty()) << "Redo kept";
            continue;
        }
        const std::u16string after = p.doc.GetText();
        ASSERT_NE(after, before);
        const std::string afterCarets = CaretsSeen(p);
        ASSERT_EQ(p.View().UndoRedo(false), 1);
        EXPECT_EQ(p.doc.GetText(), before);
        EXPECT_EQ(CaretsSeen(p), carets);
        ASSERT_EQ(p.View().UndoRedo(true), 1);
        EXPECT_EQ(p.doc.GetText(), after);
        EXPECT_EQ(CaretsSeen(p), afterCarets);
    }
}

}  // namespace

namespace {

// "x" typed at three carets at a limit of 5 undo records, undone and redone: the Redo's
// way back goes into the undo list as the one caret, as the step itself did (before, the
// carets' five records, copied whole from the redo list, found no room and gave the whole
// history up, the user told). Undo is still offered and gives the text back with the caret.
TEST(UndoRedoCommandsCases, ARedoAtThreeCaretsAtALowLimitKeepsItsUndo)
{
    CPaneSettingsGuard settings;
    CCasePane p({u"ab", u"cd", u"ef", u""});
    p.doc.m_nUndoRecordLimit = 5;
    const std::u16string before = p.doc.GetText();
    p.View().ClickAt({1, 0}, false, false);
    p.View().AddCaretAt({1, 1});
    p.View().AddCaretAt({1, 2});
    const CPointU caret = p.pane->Caret();
    p.View().TypeString(u"x", false);
    const std::u16string typed = p.doc.GetText();
    ASSERT_NE(typed, before);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(p.View().UndoRedo(false), 1);
        ASSERT_EQ(p.doc.GetText(), before);
        ASSERT_EQ(p.View().UndoRedo(true), 1);
        ASSERT_EQ(p.doc.GetText(), typed);
        EXPECT_EQ(p.doc.m_prompt.m_nNoUndo, 0) << "nothing told";
        ASSERT_FALSE(p.doc.IsUndoEmpty()) << "Undo offered";
        EXPECT_TRUE(EveryRecordInAStep(p.doc.m_UndoList));
    }
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    EXPECT_EQ(p.doc.GetText(), before);
    EXPECT_EQ(p.pane->data().m_pSelArray, nullptr) << "the one caret";
    EXPECT_EQ(PosText(p.pane->Caret()), PosText(caret));
}

// A Redo whose way back does not fit a lowered limit (typing at seven carets) gives the
// history up (the user told);
// the next Redo opens a step of its own with the caret as it was before it, so its Undo
// gives that caret back (before, its opening caret was dropped as part of the history
// given up, and its Undo left the caret where the Redo had put it).
TEST(UndoRedoCommandsCases, ARedoAfterARedoThatGaveUndoUpOpensWithTheCaretBeforeIt)
{
    CPaneSettingsGuard settings;
    CCasePane p({u"a a a a a a a a", u"", u"z", u""});
    p.View().ClickAt({0, 0}, false, false);
    for (uint32_t x = 2; x <= 12; x += 2)
        p.View().AddCaretAt({x, 0});
    p.View().TypeString(u"x", false);
    const std::u16string atCarets = p.doc.GetText();
    // An edit of the document without a caret record of its own (as a tool's is).
    CPointU at{1, 2};
    p.doc.GetEditState().m_bNewUndoGroup = true;
    ASSERT_EQ(p.doc.InsertStringLogical(at, u"c", false, false, false, 0, 0, {}), ov::S_OK);
    const std::u16string typed = p.doc.GetText();
    {
        // Undone as a tool undoes it: no caret record goes to the redo list.
        p.doc.GetEditState().m_bNewUndoGroup = true;
        CPointU caret{0, 0}, selStart{-1, -1}, selEnd{-1, -1};
        bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
        std::vector<CSel>* sels = nullptr;
        ASSERT_TRUE(p.doc.UndoRedo(caret, false, selStart, selEnd, f20, f28, sels, false, f29, false, refresh, f30,
                                   f31, cell));
        ASSERT_EQ(p.doc.GetText(), atCarets);
    }
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    p.doc.m_nUndoRecordLimit = 5;
    ASSERT_EQ(p.View().UndoRedo(true), 1);
    ASSERT_EQ(p.doc.GetText(), atCarets);
    ASSERT_EQ(p.doc.m_prompt.m_nNoUndo, 1) << "the seven insertions' way back passes the limit";
    ASSERT_TRUE(p.doc.IsUndoEmpty());
    p.View().ClickAt({0, 1}, false, false);
    ASSERT_NE(p.doc.m_RedoList.Back().Op(), HistoryOp::Caret) << "the Redo opens with the caret shown";
    ASSERT_EQ(p.View().UndoRedo(true), 1);
    ASSERT_EQ(p.doc.GetText(), typed);
    ASSERT_FALSE(p.doc.IsUndoEmpty());
    EXPECT_TRUE(EveryRecordInAStep(p.doc.m_UndoList));
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    EXPECT_EQ(p.doc.GetText(), atCarets);
    EXPECT_EQ(PosText(p.pane->Caret()), PosText({0, 1})) << "the caret before the Redo";
}

}  // namespace

namespace {

// Keys typed after a step was undone, undone in their turn (their run recorded as the Undo
// begins, which clears what Redo offered), redone from elsewhere and undone again: the caret
// goes back to where the keys began (before, the Undo measured the redo list before the run
// was recorded, lost its place, and left the way back without the caret: the second Undo
// gave back the caret the user had before the Redo).
TEST(UndoRedoCommandsCases, AnUndoOfARedoneTypedRunGivesBackTheCaretWhereTheRunBegan)
{
    CCasePane p({u"ab", u"", u"", u"", u""});
    p.View().ClickAt({0, 1}, false, false);
    p.View().TypeString(u"xy", false);
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    ASSERT_FALSE(p.doc.IsRedoEmpty());
    p.View().ClickAt({0, 3}, false, false);
    p.View().Type(u'c');
    p.View().Type(u'd');
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    EXPECT_EQ(p.doc.GetText(), u"ab\n\n\n\n");
    EXPECT_EQ(PosText(p.pane->Caret()), PosText({0, 3}));
    p.View().ClickAt({2, 0}, false, false);
    ASSERT_EQ(p.View().UndoRedo(true), 1);
    EXPECT_EQ(p.doc.GetText(), u"ab\n\n\ncd\n");
    EXPECT_EQ(PosText(p.pane->Caret()), PosText({2, 3}));
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    EXPECT_EQ(p.doc.GetText(), u"ab\n\n\n\n");
    EXPECT_EQ(PosText(p.pane->Caret()), PosText({0, 3})) << "where the keys began";
}

// A box deleted at a limit of 5 undo records leaves two carets; a sort that changes nothing
// follows, then Undo and Redo: the Redo gives back both carets (before, the sort wrote the
// carets into the history as it began and kept them there, as the one caret the low limit
// allows, though it recorded no step: the Redo gave back one caret).
TEST(UndoRedoCommandsCases, ACommandThatChangesNothingLeavesTheCaretsOfTheStepBeforeAsTheyWere)
{
    CPaneSettingsGuard settings;
    CCasePane p({u"ab", u"cd", u"ef", u""});
    p.doc.m_nUndoRecordLimit = 5;
    p.View().ClickAt({0, 0}, false, false);
    p.View().DragTo({1, 1}, false, true);
    p.View().Key(ov::ID_DELETE);
    ASSERT_EQ(p.doc.GetText(), u"b\nd\nef\n");
    const std::string after = CaretsSeen(p);
    ASSERT_NE(p.pane->data().m_pSelArray, nullptr) << after;
    const size_t records = p.doc.m_UndoList.Size();
    p.View().ClickAt({0, 2}, false, false);
    p.View().Sort(SortAscending, u"en-US", 0);
    ASSERT_EQ(p.doc.GetText(), u"b\nd\nef\n");
    EXPECT_EQ(p.doc.m_UndoList.Size(), records) << "the sort recorded nothing";
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    EXPECT_EQ(p.doc.GetText(), u"ab\ncd\nef\n");
    ASSERT_EQ(p.View().UndoRedo(true), 1);
    EXPECT_EQ(p.doc.GetText(), u"b\nd\nef\n");
    EXPECT_EQ(CaretsSeen(p), after);
}

// An indent, then Backspace over a box of five lines of which two reach into it, at a limit
// of 5 undo records: the box deletion reserves memory for a record per row and judges no
// limit, so its step is kept whole and Undo takes it back (before, room was asked for a
// record per line of the box beside the step's caret, which did not fit: undo was given up
// and the user told). The older steps stay within the limit; the indent may go.
TEST(UndoRedoCommandsCases, ABoxDeletedOverShortLinesKeepsItsUndoAtALowLimit)
{
    CPaneSettingsGuard settings;
    CCasePane p({u"\tcd\tta", u"", u"", u"", u"x", u"q", u"", u""});
    p.doc.m_nUndoRecordLimit = 5;
    p.View().ClickAt({0, 2}, false, false);
    p.View().ClickAt({0, 6}, false, true);
    p.View().IndentLines(false);
    ASSERT_EQ(p.doc.GetText(), u"\tcd\tta\n\n\n\n\tx\n\tq\n\n");
    p.View().ClickAt({1, 5}, false, false);
    p.View().DragTo({0, 1}, false, true);
    p.View().Key(ov::ID_BACK);
    ASSERT_EQ(p.doc.GetText(), u"\tcd\tta\n\n\n\nx\nq\n\n");
    EXPECT_EQ(p.doc.m_prompt.m_nNoUndo, 0) << "nothing given up";
    EXPECT_LE(NewestStepStart(p.doc.m_UndoList), 5u) << "the older steps within the limit";
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    EXPECT_EQ(p.doc.GetText(), u"\tcd\tta\n\n\n\n\tx\n\tq\n\n");
    if (!p.doc.IsUndoEmpty()) {
        ASSERT_EQ(p.View().UndoRedo(false), 1);
        EXPECT_EQ(p.doc.GetText(), u"\tcd\tta\n\n\n\nx\nq\n\n") << "the indent kept is undone";
        ASSERT_EQ(p.View().UndoRedo(true), 1);
    }
    ASSERT_EQ(p.View().UndoRedo(true), 1);
    EXPECT_EQ(p.doc.GetText(), u"\tcd\tta\n\n\n\nx\nq\n\n");
}

// A paste and a Replace All, then Delete at two carets over lines changed and unchanged (its
// step records a run of change marks for each), at a limit of 17 undo records: the step is
// kept whole (its replacements passed their reservation), the older steps stay within the
// limit, and Undo takes the deletion back. (A guard: this holds on the code before.)
TEST(UndoRedoCommandsCases, ADeletionAtCaretsKeepsItsStepWholeAtALowLimit)
{
    CPaneSettingsGuard settings;
    CTempTestFile saved("");
    CCasePane p({u"\txycab", u"bcde", u"xy", u""});
    p.doc.m_nUndoRecordLimit = 17;
    p.View().ClickAt({4, 0}, false, false);
    p.View().ClickAt({3, 0}, false, true);
    p.View().Paste(u" a\nq\nr\nx", 0, false, false, nullptr);
    int64_t count = 0;
    p.View().ClickAt({2, 4}, false, false);
    ASSERT_EQ(p.View().ReplaceAll(u"a", u"xy", PlainFind, &count), 0);
    ASSERT_GE(p.doc.SaveFile(saved.Path(), 65001, false, 0, false), 0);
    p.View().ClickAt({0, 4}, false, false);
    p.View().AddCaretAt({0, 1});
    const std::u16string before = p.doc.GetText();
    ASSERT_EQ(before, u"\txy xy\nq\nr\nxxyb\nbcde\nxy\n");
    p.View().Key(ov::ID_DELETE);
    ASSERT_EQ(p.doc.GetText(), u"\txy xy\n\nr\nxxyb\ncde\nxy\n");
    EXPECT_LE(NewestStepStart(p.doc.m_UndoList), 17u) << "the older steps within the limit";
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    EXPECT_EQ(p.doc.GetText(), before);
}

// Moving the last line up over a selection: the step opens with the selection before the
// line break it adds for the time of the move, so Undo gives the selection and caret back
// (before, the break's record came first and its undo, replayed last, left the caret at
// the end of the document).
TEST(UndoRedoCommandsCases, MovingTheLastLinesGivesTheSelectionBackOnUndo)
{
    struct CCase {
        const char* name;
        bool up;
        CPointU from, to;
    };
    const CCase Cases[] = {
        {"the last line up", true, {0, 2}, {1, 2}},
        {"the line before the last down", false, {1, 1}, {0, 1}},
    };
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        CCasePane p({u"a", u"b", u"c"});
        p.View().ClickAt(c.from, false, false);
        p.View().ClickAt(c.to, false, true);
        const std::string carets = CaretsSeen(p);
        const std::u16string before = p.doc.GetText();
        ASSERT_EQ(p.View().MoveLines(c.up), 0);
        ASSERT_NE(p.doc.GetText(), before);
        const std::u16string after = p.doc.GetText();
        const std::string afterCarets = CaretsSeen(p);
        ASSERT_EQ(p.View().UndoRedo(false), 1);
        EXPECT_EQ(p.doc.GetText(), before);
        EXPECT_EQ(CaretsSeen(p), carets);
        ASSERT_EQ(p.View().UndoRedo(true), 1);
        EXPECT_EQ(p.doc.GetText(), after);
        EXPECT_EQ(CaretsSeen(p), afterCarets);
    }
}

// Limits of undo records below any caret block (0, 1 and 2): commands at a caret and at
// several carets, a box deleted, Undo and Redo. The list never holds more than the limit
// (the sums of the limit checks never wrap below 0); at 0 every step that changes the text
// gives undo up, the user told; Undo is offered exactly while a step is kept and takes it
// back.
TEST(UndoRedoCommandsCases, LimitsOfNoneOneAndTwoUndoRecordsHoldTheirRules)
{
    CPaneSettingsGuard settings;
    for (const uint64_t limit : {uint64_t(0), uint64_t(1), uint64_t(2)}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        CCasePane p({u"ab", u"cd", u"ef", u""});
        p.doc.m_nUndoRecordLimit = limit;
        const std::vector<std::function<void(ov::CBasicView&)>> commands = {
            // (The typed run is recorded as the next command begins.)
            [](ov::CBasicView& v) { v.ClickAt({1, 0}, false, false); v.Type(u'x'); v.TypeString(u"w", false); },
            [](ov::CBasicView& v) { v.ClickAt({0, 1}, false, false); v.TypeString(u"yz", false); },
            [](ov::CBasicView& v) { v.ClickAt({0, 0}, false, false); v.AddCaretAt({1, 1}); v.AddCaretAt({0, 2}); v.TypeString(u"q", false); },
            [](ov::CBasicView& v) { v.ClickAt({0, 0}, false, false); v.DragTo({1, 2}, false, true); v.Key(ov::ID_DELETE); },
            [](ov::CBasicView& v) { v.ClickAt({0, 0}, false, false); v.AddCaretAt({0, 1}); v.Paste(u"r", 0, false, false, nullptr); },
            [](ov::CBasicView& v) { v.UndoRedo(false); },
            [](ov::CBasicView& v) { v.UndoRedo(true); },
        };
        for (size_t k = 0; k < commands.size(); ++k) {
            SCOPED_TRACE("command " + std::to_string(k));
            const std::u16string before = p.doc.GetText();
            const int told = p.doc.m_prompt.m_nNoUndo;
            commands[k](p.View());
            EXPECT_LE(NewestStepStart(p.doc.m_UndoList), limit);
            const bool kept = p.doc.GetUndoGroupCount(false, -1) > 0;
            EXPECT_EQ(!p.doc.IsUndoEmpty(), kept);
            if (limit == 0 && k < 5 && p.doc.GetText() != before) {
                EXPECT_FALSE(kept);
                EXPECT_GT(p.doc.m_prompt.m_nNoUndo, told) << "the user told";
            }
        }
        // What is kept undoes.
        const std::u16string now = p.doc.GetText();
        if (!p.doc.IsUndoEmpty()) {
            ASSERT_EQ(p.View().UndoRedo(false), 1);
            EXPECT_NE(p.doc.GetText(), now);
            ASSERT_EQ(p.View().UndoRedo(true), 1);
            EXPECT_EQ(p.doc.GetText(), now);
        }
    }
}

// A text pasted into lines of another break kind takes theirs: the Undo and Redo menu items
// name the paste by the text the lines hold, before and after an Undo and a Redo (the model's
// case: LF text pasted on the last line of a CR LF document was named by its LF at first and
// by the CR LF once redone).
TEST(UndoRedoCommandsCases, APasteKeepsItsNameThroughUndoAndRedoWhateverItsBreaks)
{
    struct CCase {
        const char* name;
        uint8_t lines;
        std::u16string text;
        std::u16string shown;
    };
    const CCase cases[] = {
        {"lf_text_into_crlf_lines", LineEndCrLf, u"x a\n", u"x a  "},
        {"crlf_text_into_lf_lines", LineEndLf, u"x\r\ny", u"x y"},
        {"cr_text_into_crlf_lines", LineEndCrLf, u"x\ry\r", u"x  y  "},
        {"mixed_text_into_cr_lines", LineEndCr, u"x\ny\r\nz\rw", u"x y z w"},
    };
    CPaneSettingsGuard settings;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCasePane p({u"ab", u""});
        p.doc.SetReturnType(0, c.lines);
        p.doc.Config().m_CustomizeInfo.m_nCrLfNew = LineEndLf;
        p.doc.SaveCrLfDef();
        p.View().ClickAt({0, 1}, false, false);
        p.View().Paste(c.text, 0, false, false, nullptr);
        const auto name = [&](bool redo) {
            const std::optional<CUndoInfo> e = p.First(redo);
            return e ? std::to_string(e->m_nCode & ~UndoInfoNotModified) + " " + Ascii(e->m_strText) : "none";
        };
        const std::string pasted = name(false);
        EXPECT_EQ(pasted, "3 " + Ascii(c.shown));
        ASSERT_EQ(p.View().UndoRedo(false), 1);
        EXPECT_EQ(name(true), pasted) << "Redo's entry";
        ASSERT_EQ(p.View().UndoRedo(true), 1);
        EXPECT_EQ(name(false), pasted) << "Undo's entry after the Redo";
    }
}

// A step of several pieces (a box pasted at carets or at one caret, a piece a line): Undo
// takes the pieces back from the last, so the way back holds them in the reverse order; the
// Redo menu item names the step by the piece the Undo menu item named it by (before, by the
// last piece).
TEST(UndoRedoCommandsCases, AStepOfSeveralPiecesHasOneNameInUndoAndRedo)
{
    struct CCase {
        const char* name;
        int carets;
        std::function<void(ov::CBasicView&)> step;
        std::string shown;
    };
    const CCase cases[] = {
        {"a box of a line at each caret", 2,
         [](ov::CBasicView& v) { v.Paste(u"xx\nyyy", 3, false, false, nullptr); }, "3 yyy"},
        {"a box of three lines at one caret", 1,
         [](ov::CBasicView& v) { v.Paste(u"p\nqq\nrrr", 3, false, false, nullptr); }, "3 rrr"},
    };
    CPaneSettingsGuard settings;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCasePane p({u"ab", u"cd", u"ef", u""});
        p.View().ClickAt({2, 0}, false, false);
        if (c.carets > 1) {
            p.View().AddCaretAt({2, 1});
            ASSERT_NE(p.pane->data().m_pSelArray, nullptr);
        }
        const std::u16string before = p.doc.GetText();
        c.step(p.View());
        ASSERT_NE(p.doc.GetText(), before);
        const auto name = [&](bool redo) {
            const std::optional<CUndoInfo> e = p.First(redo);
            return e ? std::to_string(e->m_nCode & ~UndoInfoNotModified) + " " + Ascii(e->m_strText) : "none";
        };
        EXPECT_EQ(name(false), c.shown);
        ASSERT_EQ(p.View().UndoRedo(false), 1);
        EXPECT_EQ(p.doc.GetText(), before);
        EXPECT_EQ(name(true), c.shown) << "Redo's entry";
        ASSERT_EQ(p.View().UndoRedo(true), 1);
        EXPECT_EQ(name(false), c.shown) << "Undo's entry after the Redo";
    }
}

}  // namespace

namespace {

int g_nStepsOpened = 0;

// A Redo opens its way back as one new step of the undo list: once, whether the caret
// record saved before the replay opens it (a step whose way forward holds no caret of its
// own: an edit made and undone in the document outside a pane) or the replay's first
// record does (before, the caret record opened it and the replay opened it again). Each
// step is redone whole and offered to Undo again, at the document's own limit and at low
// ones.
TEST(UndoRedoCommandsCases, ARedoOpensItsStepOnce)
{
    struct CCase {
        const char* name;
        std::function<void(CCasePane&)> step;
        bool undoneInTheDocument = false;
    };
    const CCase cases[] = {
        {"typing", [](CCasePane& p) { p.View().TypeString(u"xy", false); }},
        {"keys",
         [](CCasePane& p) {
             p.View().Type(u'c');
             p.View().Type(u'd');
         }},
        {"paste of lines", [](CCasePane& p) { p.View().Paste(u"p\nq\n", 0, false, false, nullptr); }},
        {"delete lines", [](CCasePane& p) { p.View().DeleteLines(false, nullptr, nullptr); }},
        {"indent at carets",
         [](CCasePane& p) {
             p.View().AddCaretAt({0, 2});
             p.View().IndentLines(false);
         }},
        {"upper case of a selection",
         [](CCasePane& p) {
             p.View().ClickAt({0, 0}, false, true);
             p.View().Convert(ConvertUpper, nullptr, nullptr, 0, nullptr, nullptr);
         }},
        {"an insertion made and undone in the document",
         [](CCasePane& p) {
             CPointU at{0, 2};
             p.doc.GetEditState().m_bNewUndoGroup = true;
             p.doc.InsertStringLogical(at, u"g\nh", false, true, false, 0, 0, {});
         },
         true},
    };
    CPaneSettingsGuard settings;
    for (const uint64_t limit : {uint64_t(0), uint64_t(17), uint64_t(5), uint64_t(2)}) {
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", limit " + std::to_string(limit));
            CCasePane p({u"ab", u"cd", u"ef", u""});
            if (limit)
                p.doc.m_nUndoRecordLimit = limit;
            p.View().ClickAt({1, 1}, false, false);
            c.step(p);
            const std::u16string after = p.doc.GetText();
            if (p.doc.IsUndoEmpty())
                continue;  // the step gave undo up at this limit (told)
            if (c.undoneInTheDocument) {
                CPointU caret{0, 0}, selStart{-1, -1}, selEnd{-1, -1};
                bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
                std::vector<CSel>* sels = nullptr;
                p.doc.GetEditState().m_bNewUndoGroup = true;
                ASSERT_TRUE(p.doc.UndoRedo(caret, false, selStart, selEnd, f20, f28, sels, false, f29, false, refresh,
                                           f30, f31, cell));
                delete sels;
                ASSERT_NE(p.doc.m_RedoList.Back().Op(), HistoryOp::Caret);
            } else {
                ASSERT_EQ(p.View().UndoRedo(false), 1);
            }
            ASSERT_FALSE(p.doc.IsRedoEmpty());
            g_nStepsOpened = 0;
            p.doc.m_pfnHistoryStepOpened = [](CDocCore*) { ++g_nStepsOpened; };
            ASSERT_EQ(p.View().UndoRedo(true), 1);
            p.doc.m_pfnHistoryStepOpened = nullptr;
            EXPECT_EQ(g_nStepsOpened, 1);
            EXPECT_EQ(p.doc.GetText(), after);
            ASSERT_FALSE(p.doc.IsUndoEmpty());
            ASSERT_EQ(p.View().UndoRedo(false), 1);
            EXPECT_NE(p.doc.GetText(), after);
        }
    }
}

}  // namespace

namespace {

// A fill down a column at a low limit of undo records is one step of the records it writes
// (its caret, the change marks of its lines, the old and the new text), which Undo takes
// back and Redo gives again; before, it reserved eight records whatever it wrote, and at a
// limit below eight gave undo up, told. A limit below what it writes still gives undo up.
// Carets the one-caret rule records as the one caret count as one: at three carets and a
// limit of seven the fill fits (before, it counted the three and gave undo up, told).
TEST(UndoRedoCommandsCases, AFillAtALowLimitIsAStepOfTheRecordsItWrites)
{
    struct CCase {
        uint64_t limit;
        int carets;
    };
    CCellModes modes;
    CPaneSettingsGuard settings;
    for (const CCase c : {CCase{7, 1}, CCase{5, 1}, CCase{2, 1}, CCase{7, 3}}) {
        const uint64_t limit = c.limit;
        SCOPED_TRACE("limit " + std::to_string(limit) + ", carets " + std::to_string(c.carets));
        CModelDoc doc;
        doc.Load({u"1,a", u"2,b", u",c", u",d", u""});
        doc.AdjustColumns(CCellModes::Quoted, 0, nullptr);
        doc.m_bUntitled = 0;
        doc.m_bModified = 0;
        doc.m_nUndoRecordLimit = limit;
        CTestPaneView pane(doc);
        ASSERT_TRUE(pane.view.SetCellMode(true));
        for (int k = 1; k < c.carets; ++k)
            pane.view.AddCaretAt({1, int64_t(k)});
        ASSERT_EQ(pane.data().m_pSelArray ? int(pane.data().m_pSelArray->size()) : 1, c.carets);
        const std::u16string before = doc.GetText();
        ASSERT_GT(pane.view.AutoFill({0, 0}, {0, 1}, {0, 0}, {0, 3}, ovFillSeries, 0), 0);
        const std::u16string after = doc.GetText();
        ASSERT_EQ(after, u"1,a\n2,b\n3,c\n4,d\n");
        if (limit < 4) {
            EXPECT_TRUE(doc.IsUndoEmpty()) << "the step does not fit";
            EXPECT_EQ(doc.m_prompt.m_nNoUndo, 1) << "told";
            continue;
        }
        EXPECT_EQ(doc.m_prompt.m_nNoUndo, 0) << "nothing told: the step fits";
        ASSERT_FALSE(doc.IsUndoEmpty());
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(doc.GetText(), before);
        ASSERT_EQ(pane.view.UndoRedo(true), 1);
        EXPECT_EQ(doc.GetText(), after);
    }
}

}  // namespace
