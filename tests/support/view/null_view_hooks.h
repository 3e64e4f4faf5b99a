/*
 * Stands in for a pane at no cost: the void slots have empty bodies, and the others return a
 * constant, except ViewAtWindowEdge, which hands back its argument. The class holds no state, so
 * one object can serve several cores and its slots may be called in any order. No slot re-enters
 * the core, so a caret move, a deselection or typed text that the core requests through a hook
 * does not take place. A case that depends on such an effect needs CTestViewHooks.
 */
#pragma once
// CNullViewHooks: a pane without a window for view core benchmarks and tests; every slot does
// nothing and progress never stops.

#include "core/view/view_core_hooks.h"

class CNullViewHooks : public IViewCoreHooks {
public:
    void SetLogicalCaretPosCurr(CPointU, unsigned) override {}
    void ScrollPage(bool) override {}
    void CaretMoved() override {}
    void Beep() override {}
    void TextEdited(int) override {}
    void EditDeselect() override {}
    void SetLogicalCaret(CPointU, bool) override {}
    void SetSel(bool) override {}
    void CaretLineEdited(bool) override {}
    void LinesEdited(int64_t, int64_t) override {}
    void InvalidateText() override {}
    void JumpToCell(CPointU, bool, bool) override {}
    void SearchDeselect() override {}
    void BeginProgress(int64_t) override {}
    // True means go on, so a long operation that polls this slot is not cancelled by it.
    bool ContinueProgress() override { return true; }
    void EndProgress() override {}
    void InvalidateSel() override {}
    // The column stays where it was for either edge, since there is no scroll position or window
    // width to work from.
    CPointU ViewAtWindowEdge(CPointU view, bool) override { return view; }
    int32_t SelArrayInsertKey(unsigned) override { return 0; }
    void ScrollToColumn(int32_t) override {}
    void BeginEdit(unsigned) override {}
    void EndEdit(int64_t) override {}
    void ConvertDone() override {}
    void ReportError(ov::HRESULT) override {}
    void SortColumnBegin(const void*, const char16_t*, const char16_t*, bool, int) override {}
    void LogicalJump(CPointU, CPointU, bool, int) override {}
    ov::HRESULT SetSortLocale(const char16_t*) override { return 0; }
    void SortColumnEnd() override {}
    int ScrollToCaret(int) override { return 0; }
    void AdjustColumnsOfLines(int64_t, int64_t) override {}
    void NoMemory() override {}
    void SetCaretFromView(CPointU) override {}
    void BeepKind(int) override {}
    // Answers 0, while CTestViewHooks answers 0xA0000027, so a caller that looks at the result can
    // take another path with each double.
    ov::HRESULT DeleteStringLogicalCheckMarkdown(CPointU, CPointU) override { return 0; }
    void Reserved34() override {}
    bool IsFilterLimitPrompt() override { return false; }
    bool IsFilterEditLimited() override { return false; }
    void ColorsCleared(int64_t) override {}
    void BeforeInsertChar(int) override {}
    void BeforeInsertEnter() override {}
    void AdjustColumnsOfLine(int64_t, int64_t) override {}
    void LineOpen(bool) override {}
    int DoCsvEdit(int) override { return 0; }
    void HiliteCorresParen(CPointU) override {}
    void NextCell(bool) override {}
    // Reports 0 although nothing was inserted; the document stays unchanged.
    int32_t Type(uint32_t) override { return 0; }
    void IndentLines(bool) override {}
    void LineOpened() override {}
    void ShowCell() override {}
    void BeforeDeleteKey() override {}
    bool PreDownKey() override { return false; }
    bool NotifyReadOnlyHeadings() override { return true; }
    bool IsDeleteBlocked() override { return false; }
    ov::HRESULT DeleteColumn(int32_t, int32_t, unsigned) override { return 0; }
    void RedrawAfterDelete() override {}
    void HiliteMatchingTag() override {}
    void InvalidateRange(const CPointU*) override {}
    void ResetCurrentCell() override {}
    // No regex is made even for a valid pattern, so a regex search cannot find matches through
    // these hooks.
    CRegex* NewRegex(const char16_t*, uint64_t, const char16_t*, bool) override { return nullptr; }
    void BeforeDeleteSel() override {}
    void ShowMessage(const char16_t*, unsigned) override {}
    void CellSelChanged() override {}
    void ClearDocFlag() override {}
    void CellEditReadOnly(bool) override {}
    void CellEditEnded() override {}
    void CellEditDone() override {}
    void CsvLinesEdited(int64_t, int64_t) override {}
    void Undo() override {}
    void NextCellDone() override {}
    void ReplaceAllRegexSel(const char16_t*, const char16_t*) override {}
    void EndAutoFillDrag() override {}
    void AutoFillStarting(CPointU, CPointU, CPointU) override {}
    void SelTypeChanged() override {}
};

