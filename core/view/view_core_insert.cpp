// CViewCore: a typed or pasted string at the caret, at every row of a box or at every
// selection (InsertTypedStringCore), and the short path of one text at every selection of
// the multi-selection (SelArrayInsertCore).
#include "core/view/view_core.h"

#include "core/document/cells/csv_first_line.h"
#include "core/document/cells/csv_records.h"
#include "core/document/edit/csv_record_end.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/read/read_workers.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/filter_limit_refusal.h"
#include "core/view/virtual_caret.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int NoMemoryStatus = int(0x8007000Eu);
constexpr int AbortStatus = int(0x80004004u);

const char16_t* FindLineBreak(const char16_t* p, const char16_t* end)
{
    for (; p < end; ++p)
        if (*p == u'\r' || *p == u'\n')
            return p;
    return nullptr;
}

/// The start of the text's second line, or null for a one-line text.
const char16_t* SecondLine(const char16_t* text, const char16_t* end)
{
    const char16_t* br = FindLineBreak(text, end);
    if (!br)
        return nullptr;
    if (*br == u'\r' && br + 1 < end && br[1] == u'\n')
        return br + 2;
    return br + 1;
}

/// The end of the first record of [p, end) and the start of the next (end when none), by
/// the mode's own record rule (a quoted cell holding a line break stays one cell of one
/// row where the mode's quotes hold line breaks); at the first line break without a mode.
const char16_t* RecordEnd(const CSV* mode, const char16_t* p, const char16_t* end, const char16_t*& next)
{
    const char16_t* after = nullptr;
    if (mode) {
        CsvRecordEnd(mode, p, end - p, &after);
    } else if (const char16_t* br = FindLineBreak(p, end)) {
        after = SecondLine(br, end);
    }
    if (!after || after <= p || after > end) {
        next = end;
        return end;
    }
    next = after;
    // The record's own break ends it: CR LF, CR or LF before the next record.
    const char16_t* e = after;
    if (e > p && e[-1] == u'\n')
        --e;
    if (e > p && e[-1] == u'\r')
        --e;
    return e;
}

/// A failure of the text's preparation or of the insertion goes to the pane before it is
/// returned (a paste has no other way to tell the user). Refusals stay silent: outside the
/// narrowed range, a filter that keeps its line count (the document's 0x80004005) and a
/// cancel.
int Failed(IViewCoreHooks& hooks, int status)
{
    hooks.ReportError(status);
    return status;
}

}  // namespace

void CViewCore::SelArrayInsertCore(IViewCoreHooks& hooks, const char16_t* text, bool cellEditWrite, int64_t textLen)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    if (!HasSels())
        return;
    NormalizeSelArray();
    std::vector<CSel>& sels = *Sels();
    const int64_t span = sels.front().m_nEndLine - sels.back().m_nStartLine;
    // An insertion that changes nothing takes its record back and keeps what Redo offers.
    CHistoryCheckpoint checkpoint(doc);
    CHistoryMark point;
    if (!doc.GetEditState().m_bHistoryLost && span < int64_t(g_HostSettings.m_nMaxUndoLines))
        point = SaveHistorySel(0);
    const int caretSel = d.m_iCurSel >= 0 ? d.m_iCurSel : FindSelAt(d.m_ptLogicalCaret);
    bool changed = false;
    const int32_t status = doc.SelArrayInsert(sels, text, 0, cellEditWrite, -1, textLen, &changed);
    if (status < 0) {
        hooks.ReportError(status);
        if (!changed) {
            // Refused, or taken back, with no line changed (memory for the undo text or for
            // a line, a line that cannot be had): the selection record goes, Redo keeps what
            // it offered, and the caret and selections stay where the user left them.
            checkpoint.Restore();
            return;
        }
    } else if (status > 0) {
        doc.UndoHistory(point);  // the document reports no change
    }
    if (g_HostSettings.m_bMultiselKeepSel)
        d.m_bKeepColumnTyping = 1;
    // The caret follows its selection, so it never points past the edited text.
    if (HasSels()) {
        const std::vector<CSel>& now = *Sels();
        const CSel& s = now[size_t(caretSel >= 0 && caretSel < int(now.size()) ? caretSel : 0)];
        d.m_ptSelStart = SelStart(now.back());
        d.m_ptSelEnd = SelEnd(now.front());
        hooks.SetLogicalCaretPosCurr(SelCaret(s), g_HostSettings.m_bKeepCaretXPos ? 0x40 : 0x41);
        hooks.TextEdited(4);
    }
}

int CViewCore::InsertTypedStringCore(IViewCoreHooks& hooks, const char16_t* text, uint32_t kindWord, bool prefix,
                                     bool wrap, bool multiByte, bool convertLineEnds, bool select, bool plain,
                                     bool asBox, const char16_t* end, bool passBool, int64_t passCount,
                                     bool passLast)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    const bool cellMode = InCellSelMode();
    const bool cellSelNoEdit = cellMode && d.m_ptCell.y >= 0 && !d.m_bCellEdit;
    const bool anchorCell = cellMode && d.m_ptCellAnchor.y >= 0;
    if ((cellSelNoEdit || d.m_bSel) && !SelInsideRestrict())
        return ov::E_FAIL;

    // The working text [work, workEnd); converted or copied texts are owned here.
    std::unique_ptr<char16_t[]> owned;
    const char16_t* work = text;
    const char16_t* workEnd = end;
    if (multiByte) {
        // The byte count is known: convert exactly those bytes (no terminator needed,
        // embedded zeros kept).
        const char* bytes = reinterpret_cast<const char*>(text);
        const size_t n = end ? size_t(reinterpret_cast<const char*>(end) - bytes) : std::strlen(bytes);
        if (n == 0)
            return ov::E_FAIL;
        if (n >= size_t(INT_MAX))
            return Failed(hooks, ov::E_FAIL);
        owned.reset(new (std::nothrow) char16_t[n + 1]);
        if (!owned)
            return Failed(hooks, NoMemoryStatus);
        const int got = ov::MultiByteToUtf16(doc.m_nCodePage, 0, bytes, int(n), owned.get(), int(n + 1));
        if (got <= 0)
            return Failed(hooks, ov::E_FAIL);
        owned[size_t(got)] = 0;
        work = owned.get();
        workEnd = work + got;
    } else if (!workEnd) {
        workEnd = text + std::char_traits<char16_t>::length(text);
    }
    const int64_t length = workEnd - work;

    // Very large texts go through the temporary line file.
    if (g_bTempFileWrite) {
        const int64_t mib = g_bUseFileBased ? std::max(g_nTempFileSize, 1) : 0x7FFFFFFF;
        if (length > mib * 1048576 && !doc.UsesTempFile() && doc.SetWriteTempSub() == 0)
            return Failed(hooks, ov::E_FAIL);
    }

    uint32_t kind = kindWord & 0xF;
    bool multiCell = true;
    int64_t repeatEnd = -1;  // a row of cells pasted on every line down to this one
    if (doc.m_nCsvMode != 0) {
        const CSV* mode = GetSVFromMode(doc.m_nCsvMode);
        const char16_t* second = SecondLine(work, workEnd);
        int64_t separators = 0;
        if (mode) {
            const int32_t firstLen = int32_t(std::min<int64_t>((second ? second : workEnd) - work, INT_MAX));
            if (mode->m_bEscape)
                separators = CsvCountFirstLineCellsEsc(mode, work, firstLen, nullptr, nullptr) - 1;
            else if (mode->m_bAllowDelimiter) {
                // The first line's cells as the mode reads them: a separator inside quotes is
                // a cell's text, so that a copied cell holding the separator pastes as one
                // cell, by the same scanner that counts the cells the paste writes.
                const char16_t* br = FindLineBreak(work, workEnd);
                const char16_t* next = nullptr;
                const int64_t n = (br ? br : workEnd) - work;
                separators = (mode->m_nDelimiterLen > 1 ? CsvCountLineCellsStrQuoted(mode, work, n, &next)
                                                        : CsvCountLineCellsQuoted(mode, work, n, &next)) -
                             1;
            } else
                separators = CsvCountFirstLineCells(mode, work, firstLen, nullptr, nullptr) - 1;
        }
        if (kind == 6)
            kind = 4;
        if (mode && separators == 0 && !multiByte && mode->m_nDelimiterLen == 1 && mode->m_szDelimiter[0] != u'\t' &&
            std::find(work, workEnd, u'\t') != workEnd) {
            // Tab-separated cells pasted into another separator: the tabs become it.
            std::unique_ptr<char16_t[]> copy(new (std::nothrow) char16_t[size_t(length) + 1]);
            if (!copy)
                return Failed(hooks, NoMemoryStatus);
            std::replace_copy(work, workEnd, copy.get(), u'\t', mode->m_szDelimiter[0]);
            copy[size_t(length)] = 0;
            owned = std::move(copy);
            work = owned.get();
            workEnd = work + length;
            const char16_t* next = nullptr;
            separators = (mode->m_nDelimiterLen == 1 ? CsvCountLineCellsQuoted(mode, work, length, &next)
                                                     : CsvCountLineCellsStrQuoted(mode, work, length, &next)) -
                         1;
            second = SecondLine(work, workEnd);
        }
        multiCell = separators > 0 || second != nullptr;
        if (cellMode && !plain && !(kindWord & 0x4000) && (kind == 1 || kind == 4)) {
            bool handled = false;
            const int status = InsertCellsCore(hooks, work, workEnd, kind, multiCell, handled, repeatEnd);
            if (handled)
                return status;
        } else if (kind == 1 && !second && anchorCell) {
            hooks.DoCsvEdit(2);
        }
    } else if (kind == 6) {
        kind = 4;
    }

    // Selections: one line replaces every row or selection.
    const bool lineBreak = FindLineBreak(work, workEnd) != nullptr;
    if ((d.m_bBox || asBox || HasSels()) && (cellSelNoEdit || d.m_bSel)) {
        if (!lineBreak && kind != 3) {
            const std::vector<std::u16string> strs{std::u16string(work, size_t(length))};
            ReplaceBoxStrArrayCore(hooks, &strs, 0, 0, 0, 0, 0, false, -1, 2, false, false, 0);
            return 0;
        }
    } else if (!HasSels() && d.m_bSel && anchorCell && !d.m_bCellEdit) {
        CPointU top, bottom;
        GetLogicalSelTopBottom(top, bottom, false);
        d.m_ptLogicalCaret = top;
    }

    // A paste at several carets, over a box or of box text opens its step with the carets
    // (or the box, or the caret) as they are, so that Undo gives them back whatever the
    // paste does to them first (box rows go in from the bottom one up; near a low limit of
    // undo records the history opens such a step with the one caret).
    bool openedWithSels = false;
    CHistoryMark selMark, selRecorded;
    // A paste refused before any line changed (memory for its records, a line that cannot
    // be had) leaves no step and gives back what Redo offered, which the caret record
    // cleared: the checkpoint holds it meanwhile.
    std::optional<CHistoryCheckpoint> held;
    const uint64_t layoutBefore = doc.m_nLayoutGeneration.load(std::memory_order_relaxed);
    const auto dropSelRecord = [&] {
        // Every write of a line's text marks the layout stale: unchanged, no text changed
        // and only caret and selection records follow the checkpoint.
        if (doc.m_nLayoutGeneration.load(std::memory_order_relaxed) == layoutBefore)
            held->Restore();
        else
            DropSelRecordIfUnchanged(selMark, selRecorded);
    };
    // So does a text put at a caret past its line's end (virtual space): its Undo gives the
    // caret back there, not at the line's end where the spaces filling the gap begin.
    const bool pastEnd = ov::CaretPastLineEnd(doc, d);
    const ov::CVirtualCaretScope virtualScope{doc.GetEditState(), pastEnd};
    if (!cellMode && (d.m_pSelArray || (d.m_bBox && d.m_bSel) || kind == 3 || pastEnd) &&
        doc.GetEditState().m_bNewUndoGroup) {
        held.emplace(doc);
        selMark = SaveHistorySel(0);
        selRecorded = doc.m_UndoList.Mark();
        openedWithSels = true;
    }
    // Box rows (or lines at several carets) left over that would go onto a line below the
    // narrowed range or hidden by the filter refuse the paste before the selection goes;
    // a selection over several lines moves the lines, and the insertion checks again.
    if (repeatEnd < 0 && !cellMode) {
        const bool severalCarets = !(kindWord & 0x4000) && kind == 1 && HasSels() && Sels()->size() >= 2;
        const bool box = kind == 3 || (kind == 4 && doc.m_nCsvMode != 0) || severalCarets;
        bool sameLines = true;
        if (HasSels())
            for (const CSel& sel : *Sels())
                sameLines = sameLines && sel.m_nStartLine == sel.m_nEndLine;
        if (box && sameLines) {
            CPointU at = d.m_ptLogicalCaret;
            if (d.m_bSel && !HasSels()) {
                CPointU bottom;
                GetLogicalSelTopBottom(at, bottom, false);
            }
            if (HasSels() && (kind == 3 || severalCarets))
                at = SelCaret(Sels()->front());
            const ov::HRESULT refused = doc.InsertBoxString(at, work, workEnd, severalCarets ? 3 : kind, false,
                                                            (kind == 3 || severalCarets) ? d.m_pSelArray : nullptr,
                                                            multiCell, convertLineEnds, true);
            if (refused < 0) {
                if (openedWithSels)
                    dropSelRecord();
                return Failed(hooks, refused);
            }
        }
    }
    if (d.m_bSel && !(anchorCell && !d.m_bCellEdit)) {
        // A line break the filter limit refuses is refused before the selections it replaces
        // go, whether one selection, a box or several carets: the insertion refuses every
        // text holding a line break under the limit, and its refusal came after them and
        // left them deleted.
        if (lineBreak && doc.IsFilterLimited() && ov::FilterLimitPromptRefuses(hooks)) {
            if (openedWithSels)
                dropSelRecord();
            return ov::E_FAIL;
        }
        const CKeepALineShown keepShown(doc.GetEditState());
        if (DeleteStringCore(hooks, false, true, true, false, false, -1, false, true) < 0) {
            if (openedWithSels)
                dropSelRecord();
            return ov::E_FAIL;
        }
    }
    CPointU pos = d.m_ptLogicalCaret;
    if (cellMode && !d.m_bCellEdit && d.m_ptCellAnchor.y >= 0 && d.m_ptCell.y >= 0) {
        CPointU topLeft, bottomRight;
        GetCellTopBottom(topLeft, bottomRight);
        pos = doc.CellToLogical(topLeft, nullptr);
    }

    if (!(kindWord & 0x4000) && kind == 1) {
        if (cellMode && !d.m_bCellEdit && anchorCell)
            kind = 4;
        else if (HasSels() && Sels()->size() >= 2)
            kind = 3;
    }
    if (kind != 3 && d.m_pSelArray) {
        doc.EditDeselectAll(true);
        if (d.m_pSelArray) {
            DeleteSelArray();
            d.m_bSel = 0;
        }
    }
    int caretSel = -1;
    if (kind == 3 && HasSels()) {
        if (!d.m_bBox)
            caretSel = FindSelAt(pos);
        pos = SelCaret(Sels()->front());
    }

    const CPointU before = pos;
    ov::HRESULT status = 0;
    if (repeatEnd >= 0) {
        const int32_t column = int32_t(std::min(d.m_ptCellAnchor.x, d.m_ptCell.x));
        for (int64_t line = pos.y; line <= repeatEnd && status >= 0; ++line) {
            if (doc.IsFilterHiddenLine(line))
                continue;
            CPointU at = doc.CellToLogical({column, line}, nullptr);
            status = doc.InsertTypedStringLogical(at, work, kind, prefix && !wrap, false, convertLineEnds, 0, nullptr,
                                                  workEnd, passBool, passCount, multiCell, false);
            pos = at;
        }
    } else {
        status = doc.InsertTypedStringLogical(pos, work, kind, prefix && !wrap, false, convertLineEnds, 0,
                                              d.m_pSelArray, workEnd, passBool, passCount, multiCell, passLast);
    }
    if (openedWithSels && status < 0)
        dropSelRecord();
    else if (openedWithSels)
        DropSelRecordIfUnchanged(selMark, selRecorded);
    if (status < 0) {
        // A line that could not be had because its file changed on disk is told in words.
        if (status == ov::E_FAIL) {
            int64_t first = before.y, last = std::max<int64_t>(before.y, repeatEnd);
            if (HasSels())
                for (const CSel& sel : *Sels()) {
                    first = std::min<int64_t>(first, std::min(sel.m_nStartLine, sel.m_nEndLine));
                    last = std::max<int64_t>(last, std::max(sel.m_nStartLine, sel.m_nEndLine));
                }
            if (TellSourceChanged(hooks, first, last))
                return status;
        }
        return status == ov::E_FAIL || status == AbortStatus ? status : Failed(hooks, status);
    }

    if (caretSel >= 0 && HasSels() && caretSel < int(Sels()->size())) {
        pos = SelCaret((*Sels())[size_t(caretSel)]);
        d.m_ptSelStart = SelStart(Sels()->back());
        d.m_ptSelEnd = pos;
    } else if (kind == 3 && d.m_bBox && HasSels()) {
        pos = SelCaret(Sels()->front());
        d.m_ptSelStart = SelStart(Sels()->back());
        d.m_ptSelEnd = SelEnd(Sels()->front());
        if (SelArrayToSelCore(hooks)) {
            pos = d.m_ptSelEnd;
            if (PosEqual(d.m_ptSelStart, d.m_ptSelEnd))
                hooks.SetSel(false);
        }
    }
    if (wrap) {
        CPointU last = pos;
        doc.InsertCrWrapLogical(before, last, false);
        pos = last;
        if (prefix)
            pos = doc.InsertPrefixLogical(before, pos);
    }
    unsigned flags = 0x40 | (doc.m_nCsvMode != 0 ? 0x08 : 0x0C);
    if (anchorCell)
        flags |= 0x80;
    if (!g_HostSettings.m_bKeepCaretXPos)
        flags |= 0x01;
    hooks.SetLogicalCaretPosCurr(pos, flags);
    const CPointU caret = d.m_ptLogicalCaret;
    if (doc.m_pConfig && doc.m_pConfig->m_CustomizeInfo.m_bHiliteCorresParen && caret.x >= 1)
        hooks.HiliteCorresParen({caret.x - 1, caret.y});
    if (select) {
        d.m_ptSelStart = before;
        d.m_ptSelEnd = caret;
        if (!PosEqual(before, caret)) {
            hooks.SetSel(true);
            hooks.TextEdited(1);
        }
    } else {
        hooks.CaretLineEdited(false);
    }
    return status;
}

int CViewCore::InsertCellsCore(IViewCoreHooks& hooks, const char16_t* text, const char16_t* end, uint32_t& kind,
                               bool multiCell, bool& handled, int64_t& repeatEnd)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    handled = false;
    CPointU topLeft, bottomRight;
    GetCellTopBottom(topLeft, bottomRight);
    // Every paste into cells is a step, also one bringing the same text again (a block, a
    // fill and a column alike): Redo is given up as after any paste.
    // The column writer takes columns of the layout only: a layout that fell behind the
    // text of the target's lines is widened to it first, so that cells the user sees are
    // written, never refused as missing.
    auto widen = [&](int32_t column, int64_t first, int64_t end) {
        if (column >= doc.GetSepPosCount()) {
            // Several lines are checked once by rows (a record over several lines read
            // whole); one line by itself.
            if (end - first > 1)
                doc.CheckSepCountOfRows(first, end, nullptr);
            else
                doc.CheckSepCount(first, end, nullptr, false, false);
        }
    };
    // One cell over a rectangle of cells fills every cell of it.
    if (d.m_ptCellAnchor.y >= 0 && !multiCell && !PosEqual(d.m_ptCellAnchor, d.m_ptCell)) {
        widen(int32_t(bottomRight.x), topLeft.y, bottomRight.y + 1);
        const CHistoryMark mark = SaveHistorySel(0);
        const CHistoryMark recorded = doc.m_UndoList.Mark();
        const uint64_t changes = doc.m_nModifyCount;
        const ov::HRESULT status =
            doc.SetColumn(int32_t(topLeft.x), topLeft.y, bottomRight.y - topLeft.y + 1, text, end, nullptr, 0x81,
                          nullptr, true, int32_t(bottomRight.x), nullptr);
        if (status < 0) {
            hooks.ReportError(status);
            // A refusal before any change leaves no step behind.
            if (doc.m_nModifyCount == changes)
                DropSelRecordIfUnchanged(mark, recorded);
        }
        hooks.DoCsvEdit(3);
        handled = true;
        return 0;
    }
    const CHistoryMark mark = SaveHistorySel(0);
    const CHistoryMark recorded = doc.m_UndoList.Mark();
    const uint64_t changes = doc.m_nModifyCount;
    if (d.m_bCellEdit) {
        kind = 1;  // into the cell being edited, as text
        return 0;
    }
    if (d.m_ptCellAnchor.y < 0 || d.m_ptCell.y < 0)
        return 0;
    const CSV* mode = GetSVFromMode(doc.m_nCsvMode);
    auto cellsOf = [&](const char16_t* from, const char16_t* to) -> int64_t {
        const int32_t n = int32_t(std::min<int64_t>(to - from, INT_MAX));
        if (!mode)
            return 1;
        if (mode->m_bEscape)
            return CsvCountFirstLineCellsEsc(mode, from, n, nullptr, nullptr);
        if (mode->m_bAllowDelimiter) {
            const char16_t* next = nullptr;
            return mode->m_nDelimiterLen > 1 ? CsvCountLineCellsStrQuoted(mode, from, n, &next)
                                             : CsvCountLineCellsQuoted(mode, from, n, &next);
        }
        return CsvCountFirstLineCells(mode, from, n, nullptr, nullptr);
    };
    // The text's rows, one a record as the mode reads it (a quoted cell holding a line
    // break stays in its row), whether every break between them is a CR LF, and whether a
    // row holds a line break of its own.
    std::vector<std::pair<const char16_t*, const char16_t*>> rows;
    bool allCrLf = true, breakInRow = false;
    auto split = [&] {
        for (const char16_t* p = text; p < end;) {
            const char16_t* next = end;
            const char16_t* rowEnd = RecordEnd(mode, p, end, next);
            rows.emplace_back(p, rowEnd);
            if (next != rowEnd && next != rowEnd + 2)
                allCrLf = false;
            if (!breakInRow && FindLineBreak(p, rowEnd))
                breakInRow = true;
            p = next;
        }
    };
    if (!ov::CallCatchNoMemory(split)) {
        handled = true;
        return Failed(hooks, NoMemoryStatus);
    }
    const int64_t lines = doc.GetLineCount();
    // One column down to the document's end: the rows, whatever line ends the text had,
    // become the pieces of the column, one a line. The column writer's end is the last
    // row of cells: an empty last line is none, and rows that reach it are written one a
    // line below (the last onto the empty line), so that no piece is dropped.
    // The column writer takes one piece a line: rows holding line breaks go the way of
    // the cleared cells, where each row is inserted as its own record.
    if (!rows.empty() && !breakInRow && cellsOf(rows[0].first, rows[0].second) == 1 &&
        int64_t(rows.size()) == doc.LayoutLineCount() - topLeft.y) {
        widen(int32_t(topLeft.x), topLeft.y, doc.LayoutLineCount());
        // The column writer splits its pieces at CR LF: a text whose breaks are all CR LF
        // goes as it is (an empty last piece then ends in its break); another is copied with
        // every row ending in CR LF, so that an empty last piece is a piece too (the column
        // writer takes a text's last line end as its end).
        std::u16string pieces;
        auto join = [&] {
            for (size_t r = 0; r < rows.size(); ++r) {
                pieces.append(rows[r].first, rows[r].second);
                pieces += u"\r\n";
            }
        };
        if (!allCrLf && !ov::CallCatchNoMemory(join)) {
            handled = true;
            return Failed(hooks, NoMemoryStatus);
        }
        const char16_t* from = allCrLf ? text : pieces.data();
        const char16_t* to = allCrLf ? end : pieces.data() + pieces.size();
        const ov::HRESULT status = doc.SetColumn(int32_t(topLeft.x), topLeft.y, int64_t(rows.size()), from, to,
                                                 u"\r\n", 0x21, nullptr, true, -1, nullptr);
        if (status < 0) {
            hooks.ReportError(status);
            // A refusal before any change leaves no step behind.
            if (doc.m_nModifyCount == changes)
                DropSelRecordIfUnchanged(mark, recorded);
        }
        handled = true;
        return status;
    }
    // The target cells are cleared first, one text row per document line. One row of
    // several cells repeats over the selected lines; a row holding a line break is pasted
    // once (each copy would add lines under the next target).
    const bool repeat = rows.size() == 1 && !breakInRow && cellsOf(rows[0].first, rows[0].second) > 1;
    const int64_t last = repeat ? std::min(bottomRight.y, lines - 1) : lines - 1;
    // An escape mode: a row whose last cell ends in a backslash takes in the separator of a
    // cell after it on its line and would read as one cell with it; refused in words
    // before any change.
    if (mode && mode->m_bEscape) {
        bool held = true;
        ov::HRESULT unread = 0;
        auto check = [&] {
            std::u16string probe;
            std::vector<char16_t> buf;
            for (int64_t y = topLeft.y, r = 0; size_t(r) < rows.size() && y <= last && held; ++y) {
                if (doc.IsFilterHiddenLine(y))
                    continue;
                const auto& row = rows[size_t(r)];
                if (!repeat)
                    ++r;
                const int64_t n = std::max<int64_t>(cellsOf(row.first, row.second), 1);
                probe.assign(row.first, row.second);
                probe.append(mode->m_szDelimiter, size_t(std::max(mode->m_nDelimiterLen, 0)));
                if (cellsOf(probe.data(), probe.data() + probe.size()) == n + 1)
                    continue;  // held before a separator
                const int32_t len = doc.GetLineLength(y, true);
                buf.resize(size_t(std::max(len, 1)));
                const CLineTextSegment seg = doc.GetLineTextSegment(y, 0, buf.data(), std::max(len, 0));
                if (seg.m_nStatus != 0) {
                    unread = ov::E_FAIL;  // the line cannot be read: nothing is changed
                    return;
                }
                held = cellsOf(buf.data(), buf.data() + seg.m_cch) <= topLeft.x + n;
            }
        };
        if (!ov::CallCatchNoMemory(check))
            unread = ov::E_OUTOFMEMORY;
        if (!held || unread < 0) {
            const ov::HRESULT status = unread < 0 ? unread : ov::HRESULT(0xA0000013u);
            hooks.ReportError(status);
            DropSelRecordIfUnchanged(mark, recorded);
            handled = true;
            return status;
        }
    }
    hooks.BeginEdit(0x20D);
    int64_t cleared = 0;
    int64_t line = topLeft.y;
    for (size_t r = 0; r < rows.size() && line <= last; ++line) {
        if (doc.IsFilterHiddenLine(line))
            continue;
        const int64_t n = std::max<int64_t>(cellsOf(rows[r].first, rows[r].second), 1);
        if (!repeat)
            ++r;
        CPointU from = doc.CellToLogical({topLeft.x, line}, nullptr);
        int32_t cellEnd = 0;
        doc.CellToLogical({topLeft.x + n - 1, line}, &cellEnd);
        if (cellEnd > from.x)
            doc.DeleteStringLogical(from, {cellEnd, line}, false, 0, false);
        ++cleared;
    }
    doc.SetViewLines(topLeft.y, std::max<int64_t>(cleared, 1), -1, false);
    hooks.EndEdit(0);
    kind = 4;
    if (repeat)
        repeatEnd = last;
    return 0;
}
