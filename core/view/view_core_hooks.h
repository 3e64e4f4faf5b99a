#pragma once
// IViewCoreHooks: how the view core reaches its pane. Every operation of CViewCore that
// acts takes the hooks first; some slots re-enter the view core.

#include "core/document/doc_core.h"
#include "core/runtime/platform/status.h"

#include <atomic>
#include <cstdint>

struct CRegex;

/// The pane's side of the view core, in slot order. Re-entrant slots (DoCsvEdit, NextCell,
/// LineOpen, DeleteColumn) call back into the core.
class IViewCoreHooks {
public:
    virtual void SetLogicalCaretPosCurr(CPointU pos, unsigned flags) = 0;
    virtual void ScrollPage(bool down) = 0;
    virtual void CaretMoved() = 0;
    virtual void Beep() = 0;
    /// hint 1, 2 or 4
    virtual void TextEdited(int hint) = 0;
    /// Drops the selection and the multi-selection; keeps the caret.
    virtual void EditDeselect() = 0;
    virtual void SetLogicalCaret(CPointU pos, bool rowEnd) = 0;
    virtual void SetSel(bool on) = 0;
    virtual void CaretLineEdited(bool all) = 0;
    virtual void LinesEdited(int64_t first, int64_t end) = 0;
    virtual void InvalidateText() = 0;
    virtual void JumpToCell(CPointU cell, bool select, bool keep) = 0;
    virtual void SearchDeselect() = 0;
    virtual void BeginProgress(int64_t total) = 0;
    /// false when the user cancelled
    virtual bool ContinueProgress() = 0;
    virtual void EndProgress() = 0;
    virtual void InvalidateSel() = 0;
    virtual CPointU ViewAtWindowEdge(CPointU view, bool right) = 0;
    /// The key at every selection; the status (negative ones are reported already).
    virtual int32_t SelArrayInsertKey(unsigned command) = 0;
    virtual void ScrollToColumn(int32_t column) = 0;
    /// code 0x0A0D, 0x020D or 0
    virtual void BeginEdit(unsigned code) = 0;
    virtual void EndEdit(int64_t count) = 0;
    virtual void ConvertDone() = 0;
    virtual void ReportError(ov::HRESULT status) = 0;
    virtual void SortColumnBegin(const void* keys, const char16_t* locale, const char16_t* options, bool fromSel,
                                 int option) = 0;
    virtual void LogicalJump(CPointU pos, CPointU anchor, bool select, int flags) = 0;
    virtual ov::HRESULT SetSortLocale(const char16_t* locale) = 0;
    virtual void SortColumnEnd() = 0;
    virtual int ScrollToCaret(int flags) = 0;
    virtual void AdjustColumnsOfLines(int64_t first, int64_t end) = 0;
    virtual void NoMemory() = 0;
    virtual void SetCaretFromView(CPointU view) = 0;
    virtual void BeepKind(int kind) = 0;
    /// 0xA0000027 when nothing was deleted
    virtual ov::HRESULT DeleteStringLogicalCheckMarkdown(CPointU caret, CPointU bottom) = 0;
    virtual void Reserved34() = 0;
    virtual bool IsFilterLimitPrompt() = 0;
    virtual bool IsFilterEditLimited() = 0;
    virtual void ColorsCleared(int64_t value) = 0;
    virtual void BeforeInsertChar(int ch) = 0;
    virtual void BeforeInsertEnter() = 0;
    virtual void AdjustColumnsOfLine(int64_t line, int64_t end) = 0;
    /// below: the line after the caret line, else before it
    virtual void LineOpen(bool below) = 0;
    /// mode 0-3; -1 when a cell failed verification
    virtual int DoCsvEdit(int mode) = 0;
    /// the position before the caret, or (-1,-1) to clear
    virtual void HiliteCorresParen(CPointU pos) = 0;
    virtual void NextCell(bool forward) = 0;
    /// Types one UTF-16 unit as the pane does; -1 refused, 0 nothing typed.
    virtual int32_t Type(uint32_t ch) = 0;
    /// unindent false (Tab), true (Shift+Tab)
    virtual void IndentLines(bool unindent) = 0;
    virtual void LineOpened() = 0;
    virtual void ShowCell() = 0;
    virtual void BeforeDeleteKey() = 0;
    /// true when the key was taken
    virtual bool PreDownKey() = 0;
    /// false: do not edit
    virtual bool NotifyReadOnlyHeadings() = 0;
    /// true: stop
    virtual bool IsDeleteBlocked() = 0;
    /// Deletes whole columns; its status (a failure changed no text and was told).
    virtual ov::HRESULT DeleteColumn(int32_t first, int32_t last, unsigned flags) = 0;
    virtual void RedrawAfterDelete() = 0;
    virtual void HiliteMatchingTag() = 0;
    /// range[0] from, range[1] to
    virtual void InvalidateRange(const CPointU* range) = 0;
    virtual void ResetCurrentCell() = 0;
    virtual CRegex* NewRegex(const char16_t* pattern, uint64_t flags, const char16_t* typed, bool wide) = 0;
    virtual void BeforeDeleteSel() = 0;
    virtual void ShowMessage(const char16_t* text, unsigned flags) = 0;
    virtual void CellSelChanged() = 0;
    virtual void ClearDocFlag() = 0;
    virtual void CellEditReadOnly(bool readOnly) = 0;
    virtual void CellEditEnded() = 0;
    virtual void CellEditDone() = 0;
    virtual void CsvLinesEdited(int64_t line, int64_t end) = 0;
    virtual void Undo() = 0;
    virtual void NextCellDone() = 0;
    virtual void ReplaceAllRegexSel(const char16_t* pattern, const char16_t* replacement) = 0;
    virtual void EndAutoFillDrag() = 0;
    virtual void AutoFillStarting(CPointU sourceTop, CPointU sourceBottom, CPointU destination) = 0;
    virtual void SelTypeChanged() = 0;

    /// A number no other hooks object of the process had: what one hooks object made is
    /// known as its own even where another one later stands at the same address.
    uint64_t HooksSerial() const noexcept { return m_nHooksSerial; }

protected:
    IViewCoreHooks() noexcept : m_nHooksSerial(NextHooksSerial()) {}
    /// A copy is another object: it takes a serial of its own.
    IViewCoreHooks(const IViewCoreHooks&) noexcept : m_nHooksSerial(NextHooksSerial()) {}
    IViewCoreHooks& operator=(const IViewCoreHooks&) noexcept { return *this; }
    ~IViewCoreHooks() = default;

private:
    static uint64_t NextHooksSerial() noexcept
    {
        static std::atomic<uint64_t> next{0};
        return next.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    const uint64_t m_nHooksSerial;
};
