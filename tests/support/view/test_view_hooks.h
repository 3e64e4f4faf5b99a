/*
 * Lets a test drive a view core without a window and then check what the core asked of its pane.
 * Each slot first appends a line of text to m_calls; some then write the shared view state or call
 * back into the core, passing the hooks themselves along where the core takes them. Since the line
 * is added before that work, calls made from inside a slot appear after the one that caused them.
 * Scripted members choose the answers for cancelling, sort locales, cell verification and regex
 * creation. CTestPane ties state, core and hooks together, and its document must outlive it.
 */
#pragma once
// CTestViewHooks: the pane's side of the view core for tests. It does what the pane object
// does for the slots that change view state (re-entering the core where the pane does) and
// records every call by name with its arguments.

#include "core/runtime/host/regex/regex.h"
#include "core/view/view_core.h"

#include <algorithm>
#include <string>
#include <vector>

class CTestViewHooks : public IViewCoreHooks {
public:
    // Only the reference is kept, so the core may still lack its document and data here. Both must
    // be set before a slot that uses them runs, and the core must outlive the hooks.
    explicit CTestViewHooks(CViewCore& core) : m_core(core) {}

    /// Recorded calls ("SetSel 1", "LinesEdited 3 5").
    std::vector<std::string> m_calls;
    /// What SetSortLocale answers, and the names it was given.
    ov::HRESULT m_nSortLocaleAnswer = 0;
    // One entry for each SetSortLocale call, in call order; a null name is stored as an empty one.
    std::vector<std::u16string> m_sortLocales;
    /// ContinueProgress answers false at this call (1-based); 0 never.
    int m_nCancelAt = 0;
    // BeginProgress does not reset this, so m_nCancelAt counts across all the operations run with
    // these hooks.
    int m_nProgressCalls = 0;

    /// The recorded calls that start with prefix.
    std::vector<std::string> CallsOf(const std::string& prefix) const
    {
        // A bare name can match more than one slot: "LineOpen" also finds "LineOpened", while
        // "LineOpen " with the space finds "LineOpen 1" alone.
        std::vector<std::string> out;
        for (const std::string& c : m_calls)
            if (c.compare(0, prefix.size(), prefix) == 0)
                out.push_back(c);
        return out;
    }
    // Compares the whole text, arguments included: after "SetSel 1", Called("SetSel") is false.
    bool Called(const std::string& call) const
    {
        for (const std::string& c : m_calls)
            if (c == call)
                return true;
        return false;
    }

    void SetLogicalCaretPosCurr(CPointU pos, unsigned flags) override
    {
        Rec("SetLogicalCaretPosCurr " + P(pos) + " " + std::to_string(flags));
        // The caret data changes only through this call back; recording alone would leave the core
        // with its old caret.
        m_core.SetLogicalCaretDataFlags(pos, flags);
    }
    void ScrollPage(bool down) override { Rec("ScrollPage " + B(down)); }
    void CaretMoved() override { Rec("CaretMoved"); }
    void Beep() override { Rec("Beep"); }
    void TextEdited(int hint) override { Rec("TextEdited " + std::to_string(hint)); }
    void EditDeselect() override
    {
        Rec("EditDeselect");
        CViewData& d = *m_core.m_pData;
        // Resets the selection's kind and indices but leaves m_ptSelStart and m_ptSelEnd as they
        // were.
        d.m_bSel = 0;
        d.m_bBox = 0;
        d.m_bLine = 0;
        d.m_iCurSel = -1;
        d.m_nSelMode = 0;
        d.m_nSelColFirst = d.m_nSelColLast = -1;
        delete d.m_pSelArray;
        // Must be null after the delete, because the next deselect and the destructor of CTestPane
        // delete this pointer again.
        d.m_pSelArray = nullptr;
    }
    void SetLogicalCaret(CPointU pos, bool rowEnd) override
    {
        Rec("SetLogicalCaret " + P(pos) + " " + B(rowEnd));
        m_core.SetLogicalCaretData(pos, rowEnd);
    }
    void SetSel(bool on) override
    {
        Rec("SetSel " + B(on));
        // Only the flag changes; the ends of the selection are left to the caller.
        m_core.m_pData->m_bSel = on;
    }
    void CaretLineEdited(bool all) override { Rec("CaretLineEdited " + B(all)); }
    void LinesEdited(int64_t first, int64_t end) override { Rec("LinesEdited " + N(first) + " " + N(end)); }
    void InvalidateText() override { Rec("InvalidateText"); }
    /// As the pane: the line limited to the document, the jump, the caret at the cell.
    void JumpToCell(CPointU cell, bool deselect, bool scroll) override
    {
        Rec("JumpToCell " + P(cell) + " " + B(deselect) + " " + B(scroll));
        CViewData& d = *m_core.m_pData;
        const int64_t lines = m_core.m_pDoc->GetLineCount();
        cell.y = std::clamp<int64_t>(cell.y, 0, std::max<int64_t>(lines - 1, 0));
        // Any selection mode other than 0 survives the jump's own deselect. When it does run,
        // "EditDeselect" is recorded right after "JumpToCell".
        if (deselect && d.m_nSelMode == 0)
            EditDeselect();
        int32_t column = int32_t(cell.x);
        CPointU pos{0, cell.y};
        // The caret is set only if the core reports that the jump succeeded. Scrolling adds bit 4
        // to the flags: 5 instead of 1.
        if (m_core.LogicalJumpCsvCore(*this, pos, deselect, column, true))
            m_core.SetLogicalCaretDataFlags(pos, scroll ? 5 : 1);
    }
    void SearchDeselect() override
    {
        Rec("SearchDeselect");
        CViewData& d = *m_core.m_pData;
        // Only the search selection is cleared here; the edit selection and its array have their
        // own slot, EditDeselect.
        d.m_ptSearchStart = {0, -1};
        d.m_ptSearchEnd = {0, 0};
        delete d.m_pSearchSelArray;
        d.m_pSearchSelArray = nullptr;
        d.m_bSearchBox = 0;
        d.m_bSearchCells = 0;
    }
    void BeginProgress(int64_t total) override { Rec("BeginProgress " + N(total)); }
    bool ContinueProgress() override
    {
        Rec("ContinueProgress");
        // The count rises before the comparison, so it starts at 1 and the default of 0 does not
        // cancel. Equality makes the refusal a single one: with m_nCancelAt at 3, calls 1 and 2
        // answer true, call 3 false and call 4 true again.
        return ++m_nProgressCalls != m_nCancelAt;
    }
    void EndProgress() override { Rec("EndProgress"); }
    void InvalidateSel() override { Rec("InvalidateSel"); }
    CPointU ViewAtWindowEdge(CPointU view, bool right) override
    {
        Rec("ViewAtWindowEdge " + P(view) + " " + B(right));
        const CViewData& d = *m_core.m_pData;
        // With a scroll of 10 and a width of 80, the right edge gives 10 + 80 - 2 = 88 and the
        // left gives 10. A width under 2 counts as 2, so the right edge does not fall left of the
        // scroll position.
        return {d.m_ptScroll.x + (right ? std::max<int64_t>(d.m_sizeWindow.cx, 2) - 2 : 0), view.y};
    }
    /// As the pane: the key at every selection through the document.
    int32_t SelArrayInsertKey(unsigned command) override
    {
        Rec("SelArrayInsertKey " + N(command));
        // Without a multi-selection there is nothing to insert at, and the document is not
        // touched.
        if (!m_core.m_pData->m_pSelArray)
            return 0;
        return m_core.m_pDoc->SelArrayInsert(*m_core.m_pData->m_pSelArray, nullptr, command, false, -1);
    }
    void ScrollToColumn(int32_t column) override { Rec("ScrollToColumn " + N(column)); }
    void BeginEdit(unsigned code) override { Rec("BeginEdit " + N(code)); }
    void EndEdit(int64_t count) override { Rec("EndEdit " + N(count)); }
    void ConvertDone() override { Rec("ConvertDone"); }
    // The cast makes a failing status read as a positive number: 0x8007000E is recorded as
    // 2147942414, not as a negative value.
    void ReportError(ov::HRESULT status) override { Rec("ReportError " + N(uint32_t(status))); }
    void SortColumnBegin(const void*, const char16_t*, const char16_t*, bool fromSel, int option) override
    {
        Rec("SortColumnBegin " + B(fromSel) + " " + N(option));
    }
    void LogicalJump(CPointU pos, CPointU anchor, bool select, int flags) override
    {
        // Recorded only: unlike JumpToCell, this leaves the caret where it is.
        Rec("LogicalJump " + P(pos) + " " + P(anchor) + " " + B(select) + " " + N(flags));
    }
    /// As scripted: the locale names asked for, and the answer given.
    ov::HRESULT SetSortLocale(const char16_t* locale) override
    {
        Rec("SetSortLocale");
        // A string cannot be built from a null pointer, hence the empty name. The names are kept
        // here and not in the recorded call.
        m_sortLocales.emplace_back(locale ? locale : u"");
        return m_nSortLocaleAnswer;
    }
    void SortColumnEnd() override { Rec("SortColumnEnd"); }
    int ScrollToCaret(int flags) override { Rec("ScrollToCaret " + N(flags)); return 0; }
    void AdjustColumnsOfLines(int64_t first, int64_t end) override
    {
        Rec("AdjustColumnsOfLines " + N(first) + " " + N(end));
        // AdjustColumnsOfLine makes the same core call, so only the recorded name tells which slot
        // was used.
        m_core.AdjustColumnsOfLines(first, end, m_core.m_pData->m_sizeWindow.cy);
    }
    void NoMemory() override { Rec("NoMemory"); }
    void SetCaretFromView(CPointU view) override { Rec("SetCaretFromView " + P(view)); }
    void BeepKind(int kind) override { Rec("BeepKind " + N(kind)); }
    ov::HRESULT DeleteStringLogicalCheckMarkdown(CPointU caret, CPointU bottom) override
    {
        Rec("DeleteStringLogicalCheckMarkdown " + P(caret) + " " + P(bottom));
        // A fixed answer, with nothing deleted. Its top bit is set, which marks a failure in an
        // HRESULT.
        return ov::HRESULT(0xA0000027);
    }
    void Reserved34() override { Rec("Reserved34"); }
    bool IsFilterLimitPrompt() override { Rec("IsFilterLimitPrompt"); return false; }
    bool IsFilterEditLimited() override { Rec("IsFilterEditLimited"); return false; }
    void ColorsCleared(int64_t value) override { Rec("ColorsCleared " + N(value)); }
    void BeforeInsertChar(int ch) override { Rec("BeforeInsertChar " + N(ch)); }
    void BeforeInsertEnter() override { Rec("BeforeInsertEnter"); }
    void AdjustColumnsOfLine(int64_t line, int64_t end) override
    {
        Rec("AdjustColumnsOfLine " + N(line) + " " + N(end));
        m_core.AdjustColumnsOfLines(line, end, m_core.m_pData->m_sizeWindow.cy);
    }
    /// As the pane: opens a line below (true) or above the caret line.
    void LineOpen(bool below) override
    {
        Rec("LineOpen " + B(below));
        // The core gets these hooks back, so whatever it calls while opening the line is recorded
        // after "LineOpen".
        m_core.LineOpenCore(*this, below, false);
    }
    int DoCsvEdit(int mode) override
    {
        Rec("DoCsvEdit " + N(mode));
        // Checked before the core is entered, so a scripted failure leaves the cell edit and the
        // document as they were.
        if (m_bCellFailsVerification)
            return -1;
        return m_core.DoCsvEditCore(*this, mode, false, nullptr);
    }
    /// DoCsvEdit answers -1, as when the cell being edited fails verification.
    bool m_bCellFailsVerification = false;
    void HiliteCorresParen(CPointU pos) override { Rec("HiliteCorresParen " + P(pos)); }
    void NextCell(bool forward) override
    {
        Rec("NextCell " + B(forward));
        m_core.NextCellCore(*this, forward);
    }
    /// As the pane's typing: allowed, prepared, inserted with the document's line break.
    int32_t Type(uint32_t ch) override
    {
        Rec("Type " + N(ch));
        // -1 means typing was refused, before anything was prepared or inserted.
        if (!m_core.InsertCharAllowedCore())
            return -1;
        // The prepared unit is what gets inserted, not ch itself. A unit of 0 means nothing is
        // left to insert, and the answer is then 0.
        if (const uint32_t unit = m_core.InsertCharPrepareCore(*this, ch))
            return m_core.InsertCharCore(*this, unit, 255, false);
        return 0;
    }
    /// As the pane's indenting of the selected lines: a tab before each line (indent), or
    /// one leading tab or up to a tab width of spaces taken away (outdent).
    void IndentLines(bool unindent) override
    {
        // The recorded flag is that of unindent: "IndentLines 1" takes indentation away and
        // "IndentLines 0" adds it.
        Rec("IndentLines " + B(unindent));
        const bool indent = !unindent;
        CViewData& d = *m_core.m_pData;
        CDocCore& doc = *m_core.m_pDoc;
        CPointU top, bottom;
        m_core.GetLogicalSelTopBottom(top, bottom, true);
        const int64_t last = bottom.x == 0 && bottom.y > top.y ? bottom.y - 1 : bottom.y;
        // At least 1, so that outdenting can still remove one space when the configured tab width
        // is 0 or less.
        const int width = std::max(doc.GetConfigTabSpace(), 1);
        for (int64_t y = top.y; y <= last; ++y) {
            if (indent) {
                CPointU at{0, y};
                doc.InsertStringLogical(at, u"\t", false, false, false, 0, 0, CDocCore::CInsertOptions{});
                continue;
            }
            // Copies the text before the line is edited. A missing or empty line gives an empty
            // string, which leaves n at 0.
            const std::u16string text = doc.GetStrLine(y) && doc.GetLineLength(y, false) > 0
                                            ? std::u16string(doc.GetStrLine(y)->GetText(), size_t(doc.GetLineLength(y, false)))
                                            : std::u16string();
            int64_t n = 0;
            // With a width of 4, two leading tabs lose one, six spaces lose four and two spaces
            // lose both. A space followed by a tab loses just the space, as the count stops at the
            // tab.
            if (!text.empty() && text[0] == u'\t')
                n = 1;
            else
                while (n < width && n < int64_t(text.size()) && text[size_t(n)] == u' ')
                    ++n;
            CPointU from{0, y};
            if (n > 0)
                doc.DeleteStringLogical(from, {n, y}, false, 0, false);
        }
        // The selection grows to whole lines, even if it began or ended inside one. The length is
        // read after the edits: a last line "ab" indented by a tab ends at column 3.
        d.m_ptSelStart = {0, top.y};
        d.m_ptSelEnd = {doc.GetLineLength(last, false), last};
    }
    void LineOpened() override { Rec("LineOpened"); }
    void ShowCell() override { Rec("ShowCell"); }
    void BeforeDeleteKey() override { Rec("BeforeDeleteKey"); }
    bool PreDownKey() override { Rec("PreDownKey"); return false; }
    bool NotifyReadOnlyHeadings() override { Rec("NotifyReadOnlyHeadings"); return true; }
    bool IsDeleteBlocked() override { Rec("IsDeleteBlocked"); return false; }
    ov::HRESULT DeleteColumn(int32_t first, int32_t last, unsigned flags) override
    {
        Rec("DeleteColumn " + N(first) + " " + N(last) + " " + N(flags));
        return 0;
    }
    void RedrawAfterDelete() override { Rec("RedrawAfterDelete"); }
    void HiliteMatchingTag() override { Rec("HiliteMatchingTag"); }
    // Reads two points, so range must point to an array of at least two and must not be null.
    void InvalidateRange(const CPointU* range) override { Rec("InvalidateRange " + P(range[0]) + " " + P(range[1])); }
    void ResetCurrentCell() override
    {
        Rec("ResetCurrentCell");
        m_core.m_pData->m_ptCell = m_core.m_pData->m_ptCellAnchor = CPointU{-1, -1};
    }
    /// The real factory unless m_bRefuseRegex (then none is made, as for a bad pattern).
    CRegex* NewRegex(const char16_t* pattern, uint64_t flags, const char16_t*, bool) override
    {
        Rec("NewRegex " + N(flags));
        // The pattern is not recorded, and the last two parameters are ignored: the factory gets
        // null and false in their place.
        return m_bRefuseRegex ? nullptr : NewRegexHost(flags, pattern, nullptr, false);
    }
    bool m_bRefuseRegex = false;
    void BeforeDeleteSel() override { Rec("BeforeDeleteSel"); }
    void ShowMessage(const char16_t*, unsigned flags) override { Rec("ShowMessage " + N(flags)); }
    void CellSelChanged() override { Rec("CellSelChanged"); }
    void ClearDocFlag() override { Rec("ClearDocFlag"); }
    void CellEditReadOnly(bool readOnly) override { Rec("CellEditReadOnly " + B(readOnly)); }
    void CellEditEnded() override { Rec("CellEditEnded"); }
    void CellEditDone() override { Rec("CellEditDone"); }
    void CsvLinesEdited(int64_t line, int64_t end) override { Rec("CsvLinesEdited " + N(line) + " " + N(end)); }
    void Undo() override { Rec("Undo"); }
    void NextCellDone() override { Rec("NextCellDone"); }
    void ReplaceAllRegexSel(const char16_t*, const char16_t*) override { Rec("ReplaceAllRegexSel"); }
    void EndAutoFillDrag() override { Rec("EndAutoFillDrag"); }
    void AutoFillStarting(CPointU top, CPointU bottom, CPointU destination) override
    {
        Rec("AutoFillStarting " + P(top) + " " + P(bottom) + " " + P(destination));
    }
    void SelTypeChanged() override { Rec("SelTypeChanged"); }

private:
    void Rec(std::string call) { m_calls.push_back(std::move(call)); }
    template <class T>
    static std::string N(T v) { return std::to_string(v); }
    static std::string B(bool v) { return v ? "1" : "0"; }
    // Column first and no space after the comma, as in "(3,7)"; text passed to Called must match
    // this exactly.
    static std::string P(CPointU p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }

    CViewCore& m_core;
};

/// A pane over a document: the view state, the view core and the hooks, wired together.
/// Frees the multi-selections it holds.
struct CTestPane {
    // Members are built in the order they are declared, so core exists by the time hooks binds to
    // it.
    explicit CTestPane(CDocCore& doc) : hooks(core)
    {
        core.m_pDoc = &doc;
        core.m_pData = &data;
    }
    ~CTestPane()
    {
        // Deleting null does nothing, so a pane that holds no multi-selection needs no check.
        delete data.m_pSelArray;
        delete data.m_pSearchSelArray;
    }
    // A copy would free the same selection arrays a second time, and its core and hooks would
    // still refer to the first pane's members.
    CTestPane(const CTestPane&) = delete;
    CTestPane& operator=(const CTestPane&) = delete;

    CViewData data;
    CViewCore core;
    CTestViewHooks hooks;
};
