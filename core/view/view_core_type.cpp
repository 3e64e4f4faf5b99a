// CViewCore: one typed character (at the caret, in overwrite mode, around a selection as a
// bracket pair, at every selection of a box or multi-selection), Tab and Shift+Tab, and
// opening an empty line above or below the caret.
#include "core/view/view_core.h"

#include "core/document/edit/insert_char_parts.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/history/history_list.h"
#include "core/document/layout/char_cluster.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/lines/sel_check.h"
#include "core/view/filter_limit_refusal.h"
#include "core/view/virtual_caret.h"
#include "core/view/range_text.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr uint32_t Lf = 10, Cr = 13, TabChar = 9;
/// Line-end kind of InsertCharLogical that keeps the document from adding its automatic
/// closer: the pair wrap inserts both halves itself.
constexpr uint8_t NoAutoCloser = 0xFE;

/// The UTF-16 units of a code point (a surrogate pair above U+FFFF).
std::u16string Units(uint32_t ch)
{
    if (ch > 0xFFFF && ch <= 0x10FFFF)
        return {char16_t(0xD800 + ((ch - 0x10000) >> 10)), char16_t(0xDC00 + (ch & 0x3FF))};
    return std::u16string(1, char16_t(ch));
}

/// Types a half of a pair wrapped around a selection at `at`: a re-indent of its line may
/// add indent but cuts no blank from column `keepFrom` on (the selected part of the line).
CPointU TypePairHalf(CDocCore& doc, CPointU at, uint32_t ch, int64_t keepFrom)
{
    const CReindentKeepsFromScope keeps(doc, at.y, keepFrom);
    return doc.InsertCharLogical(at, ch, NoAutoCloser, false);
}

}  // namespace

char16_t CViewCore::ClosingCharOf(uint32_t ch) const
{
    const CDocCore& doc = *m_pDoc;
    if (!doc.m_pConfig || !doc.m_pConfig->m_CustomizeInfo.m_bAutoCompleteParen || ch > 0xFFFF)
        return 0;
    if (const char16_t close = doc.IsLeftParenChar(char16_t(ch)))
        return close;
    const uint8_t quotes = doc.m_pConfig->m_CustomizeInfo.m_bQuoteType;
    if (ch == u'\'' && (quotes & 1))
        return u'\'';
    if (ch == u'"' && (quotes & 2))
        return u'"';
    return 0;
}

int CViewCore::InsertCharAllowedCore() const
{
    const CViewData& d = *m_pData;
    const CDocCore& doc = *m_pDoc;
    const bool cellSel = InCellSelMode() && d.m_ptCell.y >= 0 && !d.m_bCellEdit;
    if ((cellSel || d.m_bSel) && !SelInsideRestrict())
        return 0;
    if (!doc.InsideRestrict(d.m_ptLogicalCaret.y))
        return 0;
    if (doc.IsFilterApplied() && doc.GetViewLineCount() <= 0)
        return 0;
    if (doc.m_bReadOnly || doc.IsReading())
        return 0;
    return 1;
}

uint32_t CViewCore::InsertCharPrepareCore(IViewCoreHooks& hooks, uint32_t ch)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    const bool cellMode = InCellSelMode();
    if (cellMode) {
        if ((d.m_ptCellAnchor.y >= 0 && doc.IsFilterHiddenLine(d.m_ptCellAnchor.y)) ||
            (d.m_ptCell.y >= 0 && doc.IsFilterHiddenLine(d.m_ptCell.y)))
            hooks.SetLogicalCaretPosCurr(d.m_ptLogicalCaret, 0xC0);
    } else if (doc.IsFilterHiddenLine(d.m_ptLogicalCaret.y)) {
        hooks.SetLogicalCaretPosCurr(d.m_ptLogicalCaret, 0x40);
    }
    d.m_bClearOnType = 0;
    if (ch == Cr)
        ch = Lf;
    if (ch == 0)
        return 0;
    if (ch == Lf) {
        if (ov::FilterLimitPromptRefuses(hooks) || d.m_bCellEdit)
            return 0;
    } else if ((ch < 0x20 && ch != TabChar) || ch == 0x7F) {
        if (!doc.m_pConfig || !doc.m_pConfig->m_CustomizeInfo.m_bAllowCtrlChars) {
            hooks.BeepKind(0);
            return 0;
        }
    }
    IMacroRecorder* recorder = doc.GetMacroRecorder();
    if (recorder->GetOverwrite() != g_HostSettings.m_bOverwrite) {
        recorder->FinishInsert(true);
        recorder->SetOverwrite(g_HostSettings.m_bOverwrite);
    }
    if (cellMode && !HasSels() && d.m_ptCellAnchor.y >= 0)
        hooks.DoCsvEdit(2);
    return ch;
}

int CViewCore::InsertCharCore(IViewCoreHooks& hooks, uint32_t ch, uint8_t newline, bool updateViews)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    const bool overwrite = g_HostSettings.m_bOverwrite;
    // A selection typed over opens the key's step already.
    const bool typedOverSel = d.m_bSel && !(ch == Lf && overwrite);

    if (typedOverSel) {
        const char16_t close = ClosingCharOf(ch);
        if (!d.m_bBox && !HasSels()) {
            if (close) {
                // Wrap the selection in the pair; the caret ends after the closing one. The
                // pair is one step, which opens with the selection: its Undo gives the
                // selection back with the text (a wrap that inserted nothing leaves none).
                CPointU top, bottom;
                GetLogicalSelTopBottom(top, bottom, false);
                IMacroRecorder* recorder = doc.GetMacroRecorder();
                recorder->FinishInsert(true);
                CEditState& edit = doc.GetEditState();
                edit.m_bNewUndoGroup = true;
                const CHistoryMark mark = SaveHistorySel(2);
                const CHistoryMark recorded = doc.m_UndoList.Mark();
                hooks.EditDeselect();
                // The pair keeps the text it wraps: a half's re-indent cuts no blank of the
                // selected part of its line (all of the closing half's line when the
                // selection began above it).
                const CPointU first = TypePairHalf(doc, top, ch, top.x);
                if (first.y == bottom.y && top.y == bottom.y)
                    bottom.x += first.x - top.x;
                // The opening character's run is recorded; the closing one joins its step.
                recorder->FinishInsert(true);
                edit.m_bNewUndoGroup = false;
                const CPointU second = TypePairHalf(doc, bottom, close, bottom.y == top.y ? first.x : 0);
                doc.m_chAutoClosePending = 0;
                recorder->FinishInsert(true);
                DropSelRecordIfUnchanged(mark, recorded);
                hooks.SetLogicalCaretPosCurr(second, 0x43);
                return 2;
            }
            const CKeepALineShown keepShown(doc.GetEditState());
            // The selection's deletion refused (told in words): nothing is typed, and the
            // answer says so.
            if (DeleteStringCore(hooks, false, true, false, false, true, -1, false, true) < 0)
                return -1;
        } else {
            return InsertCharAtSels(hooks, ch, newline, close);
        }
    }

    // Enter in overwrite mode drops a selection without deleting it: where it then breaks
    // the last row, its step opens with the selection, which its Undo gives back (a move
    // down records nothing).
    const bool enterOverSel = overwrite && ch == Lf && d.m_bSel;
    CHistoryMark selMark, selRecorded;
    if (enterOverSel) {
        doc.GetMacroRecorder()->FinishInsert(true);
        doc.GetEditState().m_bNewUndoGroup = true;
        selMark = SaveHistorySel(2);
        selRecorded = doc.m_UndoList.Mark();
    }
    // Typed past the line's end (virtual space): the step opens with the caret, so that its
    // Undo puts the caret back where it stood beyond the end (the spaces that fill the gap
    // and the character alone would give it the line's end). Nothing typed, no record.
    // So does a character typed over another with each character a step of its own: no
    // typing run takes the overwritten text back with it, and the Undo of that deletion
    // alone would leave the caret after the character it gives back.
    // (Enter in overwrite mode that goes to the row below types nothing: it leaves a typing
    // run open, as any move does.)
    const auto goesBelow = [&] {
        const CPointU caret = d.m_ptLogicalCaret;
        int32_t outside = 0;
        const CPointU below =
            doc.ViewToLogical({d.m_ptViewCaret.x, d.m_ptViewCaret.y + 1}, 0, caret.y, nullptr, &outside);
        return outside == 0 && !PosEqual(below, caret) && (below.y == caret.y || doc.InsideRestrict(below.y));
    };
    // The caret itself stands past its line's end: the text goes to a column beyond it.
    const bool virtualCaret = ov::CaretPastLineEnd(doc, d);
    const ov::CVirtualCaretScope virtualScope{doc.GetEditState(), virtualCaret};
    // Inside a cell edit every typed unit belongs to the edit's one step: none opens here.
    const bool pastEnd = !enterOverSel && !typedOverSel && !d.m_bCellEdit &&
                         ((virtualCaret && !(overwrite && ch == Lf && goesBelow())) ||
                          (overwrite && ch != Lf && doc.GetEditState().m_bUndoCharByChar));
    if (pastEnd) {
        doc.GetMacroRecorder()->FinishInsert(true);
        doc.GetEditState().m_bNewUndoGroup = true;
        selMark = SaveHistorySel(2);
        selRecorded = doc.m_UndoList.Mark();
    }
    // Plain insertion at the caret.
    doc.EditDeselectAll(true);
    hooks.BeforeInsertChar(int(ch));
    if (overwrite && ch == Lf) {
        // Enter goes to the row below, or breaks the last row: over a line whose text lies
        // in a file changed on disk neither can be done (its rows are not known), so the
        // caret stays and the user is told why.
        if (TellSourceChanged(hooks, d.m_ptLogicalCaret.y, d.m_ptLogicalCaret.y)) {
            if (enterOverSel || pastEnd)
                DropSelRecordIfUnchanged(selMark, selRecorded);
            return 3;
        }
        const CPointU at = doc.InsertEnterOverwrite(d.m_ptLogicalCaret, d.m_ptViewCaret, newline);
        if (enterOverSel || pastEnd)
            DropSelRecordIfUnchanged(selMark, selRecorded);
        hooks.SetLogicalCaretPosCurr(at, 0x43);
    } else {
        if (overwrite) {
            // The character under the caret goes with the typing run, which gives it back in
            // its one step (a character that opens a pair takes it into the pair's step).
            const CPointU at = doc.DeleteCharOverwriteTyped(d.m_ptLogicalCaret);
            hooks.SetLogicalCaretPosCurr(at, 0x43);
        }
        // A line break typed between an automatic pair opens an empty line between them;
        // the closer counts only where it was put and while it is still there.
        const CPointU caret = d.m_ptLogicalCaret;
        const char16_t pending = doc.m_chAutoClosePending;
        const bool betweenPair = ch == Lf && pending != 0 && PosEqual(caret, doc.m_ptAutoClosePos) &&
                                 doc.WatchLogicalChar(caret) == int32_t(pending);
        hooks.BeforeInsertEnter();
        // The whole code point goes to the document: one above U+FFFF becomes its
        // surrogate pair there, in one undo step.
        const CPointU at = doc.InsertCharLogical(caret, ch, newline, false);
        if (pastEnd)
            DropSelRecordIfUnchanged(selMark, selRecorded);
        // A line whose text lies in a file changed on disk cannot be edited: nothing was
        // typed, the caret stays, and the user is told why.
        if (PosEqual(at, caret) && TellSourceChanged(hooks, caret.y, caret.y))
            return 3;
        hooks.SetLogicalCaretPosCurr(at, g_HostSettings.m_bKeepCaretXPos ? 0x42 : 0x43);
        hooks.AdjustColumnsOfLine(at.y, at.y + 1);
        if (updateViews)
            doc.NotifyViews(0);
        if (betweenPair)
            hooks.LineOpen(false);
    }
    const int64_t line = d.m_ptLogicalCaret.y;
    if (doc.m_nCsvMode != 0)
        doc.CheckSepCount(line, line + 1, nullptr, false, true);
    return 3;
}

bool CViewCore::TypeOverItsOwnTextCore(IViewCoreHooks& hooks, uint32_t ch)
{
    return TypeOverItsOwnTextCore(hooks, Units(ch), EOverType::Key);
}

bool CViewCore::TypeOverItsOwnTextCore(IViewCoreHooks& hooks, std::u16string_view typed, EOverType how)
{
    CViewData& d = *m_pData;
    // Only a plain selection replaced by the same text, or the same characters overwritten:
    // a line break, a Tab (spaces, or an indent), a character that wraps the selection in a
    // pair, a character that re-indents its line, text over a selection in overwrite mode
    // (Overwrite takes the text after the selection too), boxes, several selections and
    // cells type as they do.
    const bool overwriting = how == EOverType::Overwrite || (how == EOverType::Key && g_HostSettings.m_bOverwrite);
    if (typed.empty() || d.m_bBox || HasSels() || InCellSelMode() || d.m_bCellEdit)
        return false;
    if (overwriting ? d.m_bSel != 0 || !SelOrCaretInsideRestrict()
                    : d.m_bSel != 1 || g_HostSettings.m_bOverwrite || !SelInsideRestrict())
        return false;
    const CCustomizeInfo& info = EditInfoOf(*m_pDoc);
    for (const char16_t unit : typed) {
        if (unit == Lf || unit == Cr || unit == TabChar || ClosingCharOf(unit) != 0)
            return false;
        const bool reindents = info.m_bRegexIndent == 1 || unit == info.m_chIndentEnd ||
                               unit == info.m_chIndentBegin;
        if (info.m_bAutoIndent && reindents && !IsSurrogateUnit(unit))
            return false;
    }
    const int64_t units = int64_t(typed.size());
    CPointU top, bottom;
    if (overwriting) {
        // The characters the overwriting takes: as many whole characters as it types, which
        // are just its units (a mark after them would go too).
        top = d.m_ptLogicalCaret;
        std::u16string line;
        if (ov::ReadRange(*m_pDoc, {0, top.y}, {m_pDoc->GetLineLength(top.y, false), top.y}, line) != 0 ||
            top.x < 0 || top.x + units > int64_t(line.size()))
            return false;
        const char16_t* const first = line.data() + top.x;
        const char16_t* const end = line.data() + line.size();
        const char16_t* p = first;
        for (const char16_t* t = typed.data(); t < typed.data() + typed.size() && p < end;) {
            const char16_t* next = ClusterEnd(t, typed.data() + typed.size(), true);
            t = next && next > t ? next : t + 1;
            const char16_t* taken = ClusterEnd(p, end, true);
            p = taken && taken > p ? taken : p + 1;
        }
        if (p - first != units || std::u16string_view(first, size_t(units)) != typed)
            return false;
        bottom = {top.x + units, top.y};
    } else {
        GetLogicalSelTopBottom(top, bottom, false);
        if (top.y != bottom.y || bottom.x - top.x != units)
            return false;
        std::u16string held;
        if (ov::ReadRange(*m_pDoc, top, bottom, held) != 0 || held != typed)
            return false;
    }
    hooks.EditDeselect();
    hooks.SetLogicalCaretPosCurr(bottom, 0x43);
    return true;
}

int CViewCore::InsertCharAtSels(IViewCoreHooks& hooks, uint32_t ch, uint8_t newline, char16_t close)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    if (g_HostSettings.m_bEnableMultiSel && d.m_nSelMode != 0) {
        d.m_nSelMode = 0;
        hooks.CaretMoved();
    }
    std::u16string text;
    if (ch == Lf)
        text = newline == 0 ? u"\r\n" : newline == 1 ? u"\r" : (newline == 2 || newline == 255) ? u"\n" : u"";
    else
        text = Units(ch);

    IMacroRecorder* recorder = doc.GetMacroRecorder();
    if (recorder->BeginRecord()) {
        recorder->Record(g_HostSettings.m_bOverwrite ? char16_t(8) : char16_t(3));
        for (char16_t u : text)
            recorder->Record(u);
        recorder->Record(0);
        recorder->EndRecord();
    }
    const bool tabToSpace = ch == TabChar && doc.IsInsertTabSpace();
    // In overwrite mode each caret types over the character under it, as one caret does:
    // the box replace does that, the insertion at every selection does not. Selected cells
    // take the insertion in either mode (overwriting there would take the cell's separator).
    if (!close && ch != Lf && !doc.IsFilterApplied() && HasSels() && !tabToSpace) {
        const bool cellSel = InCellSelMode() && d.m_ptCell.y >= 0;
        const bool plain =
            !g_HostSettings.m_bOverwrite && ::CheckSelArray<true, false>(*Sels(), m_tuning.m_nParallelSels) == 0;
        if (cellSel || plain) {
            SelArrayInsertCore(hooks, text.c_str(), false, int64_t(text.size()));
            return 1;
        }
    }
    const std::vector<std::u16string> strs{text};
    ReplaceBoxStrArrayCore(hooks, &strs, 0, 0, 0, 0, 0, tabToSpace, -1, 2, ch == Lf && newline == 255, false,
                           close);
    return 1;
}

void CViewCore::TabCore(IViewCoreHooks& hooks, bool back)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    if (InCellSelMode()) {
        hooks.NextCell(!back);
        return;
    }
    if (back) {
        if (d.m_bSel) {
            hooks.IndentLines(true);
            return;
        }
        const int64_t t = std::max(doc.GetConfigTabSpace(), 1);
        const int64_t x = d.m_ptViewCaret.x;
        int64_t n = x / t;
        if (x % t == 0)
            --n;
        if (n < 0)
            return;
        const int64_t viewLine = d.m_ptViewCaret.y;
        CPointU target = doc.ViewToLogical({n * t, viewLine}, 0, d.m_ptLogicalCaret.y);
        if (n != 0 && target.x == d.m_ptLogicalCaret.x && target.y == d.m_ptLogicalCaret.y)
            target = doc.ViewToLogical({(n - 1) * t, viewLine}, 0, d.m_ptLogicalCaret.y);
        hooks.SetLogicalCaretPosCurr(target, 5);
        return;
    }
    if (d.m_bSel && !HasSels() && !d.m_bBox && d.m_ptSelStart.y != d.m_ptSelEnd.y) {
        hooks.IndentLines(false);
        return;
    }
    if (d.m_bSel && !SelInsideRestrict())
        return;
    hooks.Type(TabChar);
}

void CViewCore::LineOpenCore(IViewCoreHooks& hooks, bool below, bool rowOutsideCellMode)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    if (doc.m_bReadOnly || doc.IsReading() || hooks.DoCsvEdit(0) == -1)
        return;
    int64_t top = 0, bottom = doc.GetLineCount();
    doc.GetRestrictRange(top, bottom, 0);
    const int64_t caretLine = d.m_ptLogicalCaret.y;
    if ((!below && caretLine < top) || (below && caretLine >= bottom))
        return;
    const bool cellMode = InCellSelMode();
    if (cellMode || rowOutsideCellMode) {
        const int64_t r = cellMode ? d.m_ptCell.y : caretLine;
        const int64_t n = below ? r + 1 : r;
        // The row's undo record reads the line break it takes from the line above (when the
        // row goes last) or gives the line below: a line whose text lies in a file changed on
        // disk cannot be read, and the row is not opened (nothing changed, the user told why).
        if (const ov::HRESULT loaded =
                doc.CheckLinesLoad(std::max<int64_t>(n - 1, 0), std::min(n + 1, doc.GetLineCount()));
            loaded < 0) {
            hooks.ReportError(loaded);
            return;
        }
        // A row whose record cannot be made takes the caret record back with it.
        CHistoryCheckpoint checkpoint(doc);
        SaveHistorySel(2);
        // The line above as it was: its line end changes when the row goes last.
        const CStrLine* aboveRec = n > 0 ? doc.RecordAt(n - 1) : nullptr;
        const uint8_t aboveFlags = aboveRec ? aboveRec->m_byFlags : uint8_t(0);
        const uint16_t aboveMoreFlags = aboveRec ? aboveRec->m_wFlags : uint16_t(0);
        doc.InsertEmptyLine(n, 255);
        doc.SetViewLines(std::max<int64_t>(n - 1, 0), 1, -1, false);
        const char16_t* delimiter = doc.GetDelimiter();
        CStrLine* rec = doc.GetStrLine(n);
        if (rec && delimiter && *delimiter) {
            const int32_t columns = std::max<int32_t>(int32_t(doc.m_anSepPos.size()), 1);
            std::u16string fill;
            for (int32_t i = 1; i < columns; ++i)
                fill += delimiter;
            rec->SetNewString(&doc, fill.c_str(), int32_t(fill.size()), n, true);
        }
        // The row and its line break as one undo step.
        const int64_t last = doc.GetLineCount() - 1;
        CPointU from, to;
        if (n == last && n > 0) {
            from = {doc.GetLineLength(n - 1, true), n - 1};
            to = {doc.GetLineLength(n, true), n};
        } else {
            from = {0, n};
            to = {0, n + 1};
        }
        std::u16string text;
        if (const ov::HRESULT read = ov::ReadRange(doc, from, to, text); read < 0) {
            // The row goes again, and the line above gets its line end back.
            doc.DeleteLine(n);
            if (CStrLine* above = aboveRec ? doc.RecordAt(n - 1) : nullptr) {
                above->m_byFlags = aboveFlags;
                above->m_wFlags = aboveMoreFlags;
            }
            doc.SetViewLines(std::max<int64_t>(n - 1, 0), 1, -1, false);
            checkpoint.Restore();
            hooks.ReportError(read);
            return;
        }
        doc.SaveHistory(from, to, HistoryOp::InsertRange, 0, text.c_str(), int64_t(text.size()), 0, false, 0);
        checkpoint.Commit();
        if (cellMode)
            hooks.JumpToCell({d.m_ptCell.x, r + (below ? 1 : 0)}, true, true);
        doc.SetModifiedFlag(true);
        return;
    }

    // The step's opening caret keeps what Redo offers: the line's own records clear it, so
    // a line that could not be opened (no memory) leaves Redo as it was.
    SaveHistorySel(2);
    if (d.m_bSel)
        doc.EditDeselectAll(true);
    CPointU caret = d.m_ptLogicalCaret;
    bool moveUp = false;
    if (!below) {
        if (caret.y == 0) {
            caret = {0, 0};
            moveUp = true;
        } else {
            caret = {doc.GetLineLength(caret.y - 1, false), caret.y - 1};
        }
    } else {
        caret.x = doc.GetLineLength(caret.y, false);
    }
    hooks.LineOpened();
    CPointU at = doc.InsertCharLogical(caret, Lf, 255, false);
    if (moveUp)
        at = {doc.GetLineLength(0, false), 0};
    hooks.SetLogicalCaretPosCurr(at, 0x86);
}
