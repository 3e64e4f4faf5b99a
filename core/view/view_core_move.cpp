// CViewCore: the caret keys. OnMoveKeyCore takes a key command (moves, extensions, Back
// and Delete) for the single caret, the selection and every selection of the
// multi-selection; MoveKeyCore moves the single caret by one command.
#include "core/view/view_core.h"

#include "core/document/edit/sel_array_insert.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/lines/sel_check.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/view/caret_place.h"
#include "core/view/filter_limit_refusal.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

/// A box selection of whole columns as it stood, so that a deletion that failed gives it back.
struct CBoxSelKept {
    CPointU caret, start, end;
    int32_t first = -1, last = -1, ended = -1;
    uint8_t box = 0, sel = 0, mode = 0, line = 0;
};

/// Whether Backspace (Delete, del) would remove a line: a caret alone at the start of a line
/// below a shown one (at the end of a line above a shown one) joins two lines, and so does a
/// stream selection, or one of several, that runs over a line end. A caret beside a hidden
/// line joins nothing (a hidden line is never joined): the key does what it does without the
/// limit, which is nothing. Carets beside selections that are not empty stay, as the writer
/// leaves them.
bool DeleteKeyJoinsLines(CDocCore& doc, const CViewData& d, bool del)
{
    const int64_t top = doc.GetRestrictTop(0);
    const int64_t bottom = std::min<int64_t>(doc.GetRestrictBottom(), doc.GetLineCount());
    const auto shown = [&](int64_t y) { return y >= top && y < bottom && !doc.IsFilterHiddenLine(y); };
    const auto joins = [&](CPointU caret) {
        if (del)
            return caret.x >= doc.GetLineLength(caret.y, false) && shown(caret.y + 1);
        return caret.x == 0 && shown(caret.y - 1);
    };
    if (!d.m_pSelArray) {
        if (d.m_bSel)
            return !d.m_bBox && d.m_ptSelStart.y != d.m_ptSelEnd.y;
        return joins(d.m_ptLogicalCaret);
    }
    bool anyNonEmpty = false;
    for (const CSel& sel : *d.m_pSelArray) {
        if (sel.IsEmpty())
            continue;
        if (sel.m_nStartLine != sel.m_nEndLine)
            return true;
        anyNonEmpty = true;
    }
    if (anyNonEmpty)
        return false;
    return std::any_of(d.m_pSelArray->begin(), d.m_pSelArray->end(),
                       [&](const CSel& sel) { return joins(SelCaret(sel)); });
}

CBoxSelKept KeptBoxSel(const CViewData& d)
{
    return {d.m_ptLogicalCaret, d.m_ptSelStart, d.m_ptSelEnd, d.m_nSelColFirst, d.m_nSelColLast,
            d.m_nColSelEnded, d.m_bBox, d.m_bSel, d.m_nSelMode, d.m_bLine};
}

void PutBoxSel(CViewData& d, const CBoxSelKept& k)
{
    d.m_ptLogicalCaret = k.caret;
    d.m_ptSelStart = k.start;
    d.m_ptSelEnd = k.end;
    d.m_nSelColFirst = k.first;
    d.m_nSelColLast = k.last;
    d.m_nColSelEnded = k.ended;
    d.m_bBox = k.box;
    d.m_bSel = k.sel;
    d.m_nSelMode = k.mode;
    d.m_bLine = k.line;
}

bool In(unsigned c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; }

bool IsPageMove(unsigned c) { return c == 4162 || c == 4163 || c == 4178 || c == 4179; }

/// Commands that move to the earlier end of a selection when it collapses.
bool CollapsesToStart(unsigned c)
{
    return c == 4157 || c == 4159 || c == 4164 || c == 4165 || c == 4296 || c == 4333;
}
bool CollapsesToEnd(unsigned c) { return c == 4156 || c == 4158 || c == 4166 || c == 4167; }
bool IsUpward(unsigned c) { return c == 4160 || c == 4162 || c == 4168; }
bool IsDownward(unsigned c) { return c == 4161 || c == 4163 || c == 4169; }

void SetEmpty(CSel& s, CPointU p)
{
    s.m_nStartLine = s.m_nEndLine = s.m_nCaretLine = p.y;
    s.m_nStartPos = s.m_nEndPos = s.m_nCaretPos = int32_t(p.x);
}

/// Sorts bottom-first and merges selections that overlap, share their start, or meet at
/// one point while one of the two is empty. The merged caret sits at the new start when
/// either selection was not empty and had its caret at its start (the moving ends went
/// up), else at the end.
void MergeMoved(std::vector<CSel>& sels)
{
    auto bottomFirst = [](const CSel& a, const CSel& b) {
        if (!PosEqual(SelStart(a), SelStart(b)))
            return PosLess(SelStart(b), SelStart(a));
        return PosLess(SelEnd(b), SelEnd(a));
    };
    // Moves mostly keep the order: sort only when they did not.
    if (!std::is_sorted(sels.begin(), sels.end(), bottomFirst))
        std::stable_sort(sels.begin(), sels.end(), bottomFirst);
    if (sels.size() < 2)
        return;
    auto joins = [](const CSel& below, const CSel& above) {  // above starts at or before below
        return PosLess(SelStart(below), SelEnd(above)) || PosEqual(SelStart(below), SelStart(above)) ||
               (PosEqual(SelStart(below), SelEnd(above)) && (below.IsEmpty() || above.IsEmpty()));
    };
    auto merge = [](const CSel& below, const CSel& above) {
        const CPointU start = SelStart(above);
        const CPointU end = PosLess(SelEnd(below), SelEnd(above)) ? SelEnd(above) : SelEnd(below);
        const bool caretAtStart = (!above.IsEmpty() && PosEqual(SelCaret(above), SelStart(above))) ||
                                  (!below.IsEmpty() && PosEqual(SelCaret(below), SelStart(below)));
        return MakeSel(start, end, caretAtStart ? start : end);
    };
    size_t q = 0;
    for (size_t r = 1; r < sels.size(); ++r) {
        if (!joins(sels[q], sels[r])) {
            sels[++q] = sels[r];
            continue;
        }
        sels[q] = merge(sels[q], sels[r]);
        // The merged selection may reach over selections kept before it.
        while (q > 0 && joins(sels[q - 1], sels[q])) {
            sels[q - 1] = merge(sels[q - 1], sels[q]);
            --q;
        }
    }
    sels.resize(q + 1);
}

}  // namespace

bool CViewCore::IsLogicalMoveKey(unsigned c)
{
    return In(c, 4156, 4159) || In(c, 4164, 4167) || In(c, 4172, 4175) || In(c, 4180, 4183) || c == 4296 ||
           c == 4297 || c == 4333 || c == 4334 || c == 4025 || c == 4026;
}

int32_t CViewCore::CheckSelArray() const
{
    const std::vector<CSel>* sels = Sels();
    if (!sels || sels->empty())
        return 0;
    const std::vector<CSel>& v = *sels;
    if (v[0].m_nStartLine != v[0].m_nEndLine)
        return SelSpansLines;
    if (v[0].m_nCaretPos == 0)
        return ov::E_FAIL;
    const int64_t n = int64_t(v.size());
    std::atomic<int32_t> status{0};
    auto check = [&](int64_t i) {
        const CSel& s = v[size_t(i)];
        if (s.m_nStartLine != s.m_nEndLine)
            status.store(SelSpansLines, std::memory_order_relaxed);
        else if (s.m_nCaretPos == 0)
            status.store(ov::E_FAIL, std::memory_order_relaxed);
        else if (s.m_nStartLine == v[size_t(i - 1)].m_nStartLine)
            status.store(SelSameLine, std::memory_order_relaxed);
    };
    if (n < m_tuning.m_nParallelSels || g_nMaxThread <= 1) {
        for (int64_t i = 1; i < n; ++i)
            check(i);
    } else {
        const int64_t threads = std::clamp<int64_t>(std::thread::hardware_concurrency(), 1, 1024);
        ParallelSortDetail::ParallelFor<int64_t>(n - 1, std::max<int64_t>((n - 1) / (16 * threads), 1),
                                                 [&](int64_t i) { check(i + 1); });
    }
    return status.load();
}

bool CViewCore::MoveKeyCore(IViewCoreHooks& hooks, tagSIZEU size, unsigned command, bool beepIfStuck, bool scroll)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    const unsigned s = scroll ? 4 : 0;
    const CPointU old = d.m_ptLogicalCaret;
    CPointU pos = old;
    unsigned flags = s | 3;

    if (d.m_bCellEdit) {
        if (IsLogicalMoveKey(command) && command != 4025 && command != 4026) {
            // The cell's line is read by the move: one of a changed file that cannot be had
            // stops it, told, the caret where it was.
            if (!MoveHasLineOrTell(hooks, old.y))
                return false;
            doc.MoveLogicalCaret(pos, int(command), -1);
            if (pos.y != old.y && !MoveHasLineOrTell(hooks, pos.y))
                return false;
            doc.LimitCaretCsvCell(old, pos);
            hooks.SetLogicalCaretPosCurr(pos, 0x40);
        }
        return true;
    }
    if (In(command, 4292, 4295)) {
        CPointU view = d.m_ptViewCaret;
        if (command == 4292 || command == 4293) {
            view.y = d.m_ptScroll.y + (command == 4293 ? size.cy - 1 : 0);
        } else if (UsesProportionalMetrics()) {
            view.x = hooks.ViewAtWindowEdge(d.m_ptViewCaret, command == 4294).x;
        } else {
            view.x = d.m_ptScroll.x + (command == 4294 ? size.cx - 2 : 0);
        }
        view.x = std::max<int64_t>(view.x, 0);
        view.y = std::clamp<int64_t>(view.y, 0, std::max<int64_t>(doc.GetViewLineCount() - 1, 0));
        bool rowEnd = false;
        // A line the conversion could not have (its file changed) is told: no landing at
        // a guessed place.
        CLineUnreadNote unread;
        pos = doc.ViewToLogical(view, 0, -1, &rowEnd, nullptr);
        if (!MoveLandsOrTell(hooks, unread, pos.y))
            return false;
        flags |= rowEnd ? 0x20 : 0;
        hooks.SetLogicalCaretPosCurr(pos, flags);
    } else if (command == 4276 || command == 4277) {
        // Notes a line of a file changed on disk that the searches could not have.
        CLineUnreadNote unread;
        CPointU from = old, out;
        bool atCaret = doc.FindCorresParen(from, out, false, false) != 0;
        bool found = atCaret;
        if (!found && old.x > 0) {
            from = {old.x - 1, old.y};
            found = doc.FindCorresParen(from, out, false, false) != 0;
        }
        bool byLast = false;
        if (!found) {
            from = old;
            found = byLast = doc.FindCorresParen(from, out, false, true) != 0;
        }
        if (!found && unread.Status() < 0)
            hooks.ReportError(unread.Status());  // a search stopped at a line of the changed file
        if (found) {
            if (command == 4277 && atCaret)
                out.x += 1;
            if (command == 4277 && byLast)
                d.m_ptSelStart = {from.x + 1, from.y};
            pos = out;
            ov::ShowFoldedCaretLine(doc, d, pos);  // a bracket found by text inside a fold is shown
            hooks.SetLogicalCaretPosCurr(pos, flags);
        }
    } else if (command == 4601 || command == 4602) {
        CLineUnreadNote unread;
        CPointU begin, end;
        m_bTagFound = false;
        if (command == 4602) {
            if (doc.GetCurrTagBeginEnd(old, begin, end, false, nullptr)) {
                d.m_ptSelStart = begin;
                pos = end;
                m_bTagFound = true;
            }
        } else {
            CPointU content;
            if (doc.FindCorresTag(old, end, false, content)) {
                pos = end;
                m_bTagFound = true;
            }
        }
        if (m_bTagFound) {
            ov::ShowFoldedCaretLine(doc, d, pos);  // a tag found by text inside a fold is shown
            hooks.SetLogicalCaretPosCurr(pos, flags);
        }
        else if (unread.Status() < 0)
            hooks.ReportError(unread.Status());  // a search stopped at a line of the changed file
    } else if (In(command, 4415, 4418)) {
        const int64_t line = doc.OutlineNextNode(old.y, command == 4415 || command == 4417);
        if (line >= 0) {
            if (!MoveHasLineOrTell(hooks, line))
                return false;
            pos = {0, line};
            hooks.SetLogicalCaretPosCurr(pos, flags);
        }
    } else if (IsLogicalMoveKey(command)) {
        // A move along the text reads the caret's line and lands on a line it reads too: a
        // line of a changed file that cannot be had stops it, told, the caret where it was.
        if (!MoveHasLineOrTell(hooks, old.y))
            return false;
        doc.MoveLogicalCaret(pos, int(command), int32_t(d.m_ptViewCaret.x));
        if (pos.y != old.y && !MoveHasLineOrTell(hooks, pos.y))
            return false;
        if (command == 4166 || command == 4182)
            flags |= 0x20;
        hooks.SetLogicalCaretPosCurr(pos, flags);
    } else {
        CPointU view = doc.LogicalToView(old, d.m_bCaretRowEnd != 0, false);
        if (d.m_nRememberedX != -1 && command != 4027 && command != 4028)
            view.x = d.m_nRememberedX;
        bool rowEnd = false;
        // The column on the line it lands on is found in that line's text; with wrapping,
        // an outline, a filter or hidden marks the rows of the lines passed are counted too:
        // a line of a changed file that cannot be had there is told, the caret where it was.
        CLineUnreadNote unread;
        doc.MoveToPossibleView(pos, view, size.cx, size.cy, int(command), &rowEnd);
        if (!MoveLandsOrTell(hooks, unread, pos.y))
            return false;
        flags = 2 | (IsPageMove(command) ? 0 : s);
        if (command == 4168 || command == 4169 || command == 4184 || command == 4185)
            flags |= 1;
        if (rowEnd)
            flags |= 0x20;
        hooks.SetLogicalCaretPosCurr(pos, flags);
        if (IsPageMove(command)) {
            hooks.ScrollPage(command == 4163 || command == 4179);
            if (scroll)
                hooks.CaretMoved();
        }
    }
    if (beepIfStuck && PosEqual(d.m_ptLogicalCaret, old) && PosEqual(pos, old)) {
        hooks.Beep();
        return false;
    }
    return true;
}

bool CViewCore::OnMoveKeyCore(IViewCoreHooks& hooks, tagSIZEU size, unsigned command)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    const bool multi = g_HostSettings.m_bEnableMultiSel;

    if (command == 4268 || command == 4269) {
        int64_t line = d.m_ptLogicalCaret.y;
        if (command == 4268 && line + 1 < doc.GetLineCount())
            ++line;
        else if (command == 4269 && line > 0)
            --line;
        hooks.LogicalJump({0, line}, {-1, -1}, true, -1);
        return true;
    }
    const bool cellMode = InCellSelMode();
    if (cellMode && !d.m_pSelArray) {
        if ((command == 4160 || command == 4161) && d.m_bCellEdit && hooks.DoCsvEdit(0) == -1)
            return false;
        if (!d.m_bCellEdit && command != 4186 && command != 4135)
            return CellMoveKeyCore(hooks, size, command);
    }
    if (In(command, 4025, 4028)) {
        if (cellMode) {
            hooks.Beep();
            return false;
        }
        d.m_bBox = 1;
        if (multi && !g_HostSettings.m_bMultiselKeepSel && !d.m_pSelArray) {
            if (!d.m_bSel) {
                d.m_ptSelStart = d.m_ptSelEnd = d.m_ptLogicalCaret;
                d.m_bSel = 1;
            }
            // The selections made from the box keep its moving side, the caret's: a box
            // widened to the left goes on growing from its left side on every line.
            const CPointU caret = d.m_ptLogicalCaret;
            const CPointU other = PosEqual(caret, d.m_ptSelEnd) ? d.m_ptSelStart : d.m_ptSelEnd;
            SetSelArrayCore(hooks, false);
            if (d.m_pSelArray && caret.x < other.x)
                for (CSel& sel : *d.m_pSelArray)
                    sel.m_nCaretPos = sel.m_nStartPos;
        }
    }

    // The pending closer of an automatic pair is taken here: any key ends it.
    const char16_t pending = doc.m_chAutoClosePending;
    const CPointU pendingAt = doc.m_ptAutoClosePos;
    doc.m_chAutoClosePending = 0;
    const bool back = command == 4186, del = command == 4135;
    if (back || del)
        hooks.BeforeDeleteKey();
    // The filter limit keeps the lines as they are: a key that would join two lines, shown
    // ones too, is refused with nothing changed (a line the filter hides is never joined).
    if ((back || del) && !cellMode && doc.IsFilterApplied() && !doc.m_bReadOnly && !doc.IsReading() &&
        DeleteKeyJoinsLines(doc, d, del) && ov::RefusedByFilterLimit(hooks))
        return true;

    if (back && HasSels()) {
        if (!TakeSelLinesOrTell(hooks))
            return true;
        const CSelLinesTaken taken(*this);
        if (multi && d.m_nSelMode != 0) {
            d.m_nSelMode = 0;
            hooks.CaretMoved();
        }
        // Carets that all stand past their lines' ends (virtual space) change no line: the
        // box road steps them left and leaves no step (rewriting every line would make one
        // that Undo does nothing with).
        bool allPastEnds = doc.IsVirtualSpace();
        for (const CSel& sel : *Sels()) {
            if (!allPastEnds)
                break;
            allPastEnds = sel.m_nStartPos == sel.m_nEndPos && sel.m_nStartLine == sel.m_nEndLine &&
                          sel.m_nCaretPos > doc.GetLineLength(sel.m_nCaretLine, false);
        }
        if (!doc.IsFilterApplied() && ((cellMode && d.m_ptCell.y >= 0) || (CheckSelArray() == 0 && !allPastEnds))) {
            SelArrayInsertCore(hooks, u"\b", false);
            return true;
        }
        const std::vector<std::u16string> strs{u"\b"};
        const int r = ReplaceBoxStrArrayCore(hooks, &strs, 0, 0, 0, 0, 0, false, -1, 1, false, false, 0);
        if (r < 0)
            return false;
        // Nothing changed at the selections there is the key's whole work (carets in virtual
        // space stepped left): the deletion of the selection below would take them a
        // second time.
        if (r == 0 || HasSels())
            return true;
    }
    const bool cellSel = cellMode && !d.m_bCellEdit && d.m_ptCell.y >= 0;
    if ((back || del) && (d.m_bSel || cellSel))
        return DeleteKeyWithSel(hooks, del);
    if (del) {
        if (doc.m_bReadOnly || doc.IsReading() || hooks.IsDeleteBlocked())
            return false;
        // Nothing deleted (the caret at the document's end) takes the record back and keeps
        // what Redo offers: a step holding only a caret would be one Undo does nothing with.
        CHistoryCheckpoint checkpoint(doc);
        SaveHistorySel(0);
        const CHistoryMark recorded = doc.m_UndoList.Mark();
        const uint64_t changes = doc.m_nModifyCount;
        bool stopAtLineEnd = false;
        const CPointU at = doc.DeleteCharOverwrite(d.m_ptLogicalCaret, stopAtLineEnd);
        if (doc.m_UndoList.EndsAt(recorded) && doc.m_nModifyCount == changes) {
            checkpoint.Restore();
            // Delete needs the caret's line and, at its end, the next one.
            if (TellSourceChanged(hooks, d.m_ptLogicalCaret.y, d.m_ptLogicalCaret.y + 1))
                return true;
        }
        hooks.SetLogicalCaret(at, false);
        d.m_nRememberedX = int32_t(d.m_ptViewCaret.x);
        AfterDeleteKey(hooks);
        return true;
    }
    if (back) {
        if (doc.m_bReadOnly || doc.IsReading())
            return false;
        doc.EditDeselectAll(true);
        CPointU caret = d.m_ptLogicalCaret;
        // Back right after an automatic pair removes both halves.
        if (pending && PosEqual(caret, pendingAt) && doc.WatchLogicalChar(caret) == int32_t(pending))
            caret = doc.BackSpaceLogical({caret.x + 1, caret.y}, false);
        const uint64_t changes = doc.m_nModifyCount;
        const CPointU at = doc.BackSpaceLogical(caret, false);
        // BackSpace needs the caret's line and, at its start, the one before (none at the
        // document's start).
        const bool atStart = caret.x == 0;
        if (doc.m_nModifyCount == changes && !(atStart && caret.y == 0) &&
            TellSourceChanged(hooks, atStart ? caret.y - 1 : caret.y, caret.y))
            return true;
        hooks.SetLogicalCaret(at, false);
        hooks.ScrollToCaret(0);
        hooks.CaretLineEdited(false);
        if (!g_HostSettings.m_bKeepCaretXPos)
            d.m_nRememberedX = int32_t(d.m_ptViewCaret.x);
        return true;
    }

    const bool extending = IsCommandInSelGroup(command);
    if (d.m_bSel == 1) {
        if (d.m_nSelMode == 2 && !extending)
            return MoveKeyCore(hooks, size, command, true, true);
        if (extending || d.m_nSelMode == 1 || command == 4193)
            return ExtendKeyCore(hooks, size, command);
        // The selection collapses.
        if (multi && d.m_bBox && !d.m_pSelArray && command != 4162 && command != 4163 && command != 4168 &&
            command != 4169)
            SetSelArrayCore(hooks, false);
        if (HasSels()) {
            MoveKeyMultiSelCore(hooks, size, command);
            hooks.InvalidateSel();
            return true;
        }
        if (d.m_pSelArray)
            DeleteSelArray();
        CPointU top, bottom;
        GetLogicalSelTopBottom(top, bottom, true);
        CPointU caret = d.m_ptLogicalCaret;
        const bool lines = top.y != bottom.y;
        if (CollapsesToStart(command) || (IsUpward(command) && lines))
            caret = top;
        else if (CollapsesToEnd(command) || (IsDownward(command) && lines))
            caret = bottom;
        hooks.SetLogicalCaretPosCurr(caret, 3);
        hooks.EditDeselect();
        if (command != 4156 && command != 4157)
            MoveKeyCore(hooks, size, command, true, true);
        hooks.InvalidateSel();
        if (!d.m_pSelArray)
            hooks.ScrollToCaret(0);
        return true;
    }

    if (command == 4161 && hooks.PreDownKey())
        return true;
    const bool startSel = d.m_nSelMode != 0 || extending;
    if (startSel) {
        hooks.SearchDeselect();
        if (d.m_nSelMode == 0)
            d.m_bLine = 0;
        d.m_bWordSel = 0;
        d.m_ptSelStart = d.m_ptSelEnd = d.m_ptLogicalCaret;
    }
    const bool moved = MoveKeyCore(hooks, size, command, true, true);
    if (startSel) {
        d.m_ptSelEnd = d.m_ptLogicalCaret;
        if (!PosEqual(d.m_ptSelStart, d.m_ptSelEnd)) {
            hooks.SetSel(true);
            hooks.TextEdited(1);
            hooks.InvalidateSel();
            // The move told of the caret before the selection existed: those who follow the
            // caret (the status's selected count, the primary selection) hear of it again.
            hooks.CaretMoved();
        }
    }
    return moved;
}

namespace {

/// The line needs nothing of the file: outside the document, in memory, or of no bytes.
bool LineHeldOrNone(CDocCore& doc, int64_t y)
{
    if (y < 0 || y >= doc.GetLogicalLines())
        return true;
    const CStrLine* rec = doc.RecordAt(y);
    return !rec || rec->InMemory() || rec->m_cbStored == 0;
}

}  // namespace

bool CViewCore::MoveHasLineOrTell(IViewCoreHooks& hooks, int64_t y)
{
    // A file as it was read lets the move read the line when it needs it: no line is
    // loaded here that the move itself would not load.
    return LineHeldOrNone(*m_pDoc, y) || MoveHasLineOrTell(hooks, y, CheckSourceUnchanged(*m_pDoc) < 0);
}

bool CViewCore::MoveHasLineOrTell(IViewCoreHooks& hooks, int64_t y, bool fileChanged)
{
    CDocCore& doc = *m_pDoc;
    if (!fileChanged || LineHeldOrNone(doc, y) || doc.GetStrLine(y))
        return true;
    hooks.ReportError(LineUnreadStatus(doc));
    return false;
}

bool CViewCore::LandedInFileChanged(IViewCoreHooks& hooks, const std::vector<CSel>& sels)
{
    CDocCore& doc = *m_pDoc;
    const bool inFile =
        std::any_of(sels.begin(), sels.end(), [&](const CSel& s) { return !LineHeldOrNone(doc, s.m_nCaretLine); });
    if (!inFile)
        return false;
    const ov::HRESULT changed = CheckSourceUnchanged(doc);
    if (changed >= 0)
        return false;
    hooks.ReportError(changed);
    return true;
}

bool CViewCore::MoveLandsOrTell(IViewCoreHooks& hooks, const CLineUnreadNote& unread, int64_t y)
{
    if (unread.Status() < 0) {
        hooks.ReportError(unread.Status());
        return false;
    }
    return MoveHasLineOrTell(hooks, y);
}

bool CViewCore::MoveLandsOrTell(IViewCoreHooks& hooks, const CLineUnreadNote& unread, int64_t y, bool fileChanged)
{
    if (unread.Status() < 0) {
        hooks.ReportError(unread.Status());
        return false;
    }
    return MoveHasLineOrTell(hooks, y, fileChanged);
}

bool CViewCore::TellSourceChanged(IViewCoreHooks& hooks, int64_t first, int64_t last) const
{
    const CDocCore& doc = *m_pDoc;
    bool lacking = false;
    for (int64_t y = std::max<int64_t>(first, 0); y <= last && y < doc.GetLogicalLines() && !lacking; ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        lacking = rec && !rec->InMemory() && rec->m_cbStored > 0;
    }
    if (!lacking)
        return false;
    const ov::HRESULT changed = CheckSourceUnchanged(*m_pDoc);
    if (changed < 0) {
        hooks.ReportError(changed);
        return true;
    }
    // A line of the document's own store that cannot be read back is no empty line
    // either: the edit did nothing because of it.
    for (int64_t y = std::max<int64_t>(first, 0); y <= last && y < doc.GetLogicalLines(); ++y) {
        CStrLine* rec = nullptr;
        if (const ov::HRESULT loaded = m_pDoc->LoadStrLine(y, rec); loaded < 0) {
            hooks.ReportError(loaded);
            return true;
        }
    }
    return false;
}

bool CViewCore::TakeSelLinesOrTell(IViewCoreHooks& hooks, bool rowsOnly)
{
    CDocCore& doc = *m_pDoc;
    const CViewData& d = *m_pData;
    // One pass over every selection's lines: one walk over the lines loaded, ended before
    // the words are chosen (a failed check has dropped what it loaded by then).
    CSourceLoadPass pass(doc);
    auto tell = [&](ov::HRESULT taken, int64_t first, int64_t last) {
        pass.End();
        if (!TellSourceChanged(hooks, first, last))
            hooks.ReportError(taken);
        return false;
    };
    // A deletion joins a row with the line on each side; a write needs only its rows.
    const int64_t around = rowsOnly ? 0 : 1;
    auto take = [&](int64_t first, int64_t last) -> bool {
        const ov::HRESULT taken = TakeSourceLines(doc, std::max<int64_t>(first - around, 0), last + around + 1);
        return taken == 0 ? true : tell(taken, first - around, last + around);
    };
    if (HasSels()) {
        int64_t lo = INT64_MAX, hi = -1;
        for (const CSel& sel : *Sels()) {
            const int64_t first = std::min({sel.m_nStartLine, sel.m_nEndLine, sel.m_nCaretLine});
            const int64_t last = std::max({sel.m_nStartLine, sel.m_nEndLine, sel.m_nCaretLine});
            if (!take(first, last))
                return false;
            lo = std::min(lo, first);
            hi = std::max(hi, last);
        }
        // The loads' one check, after the last copy.
        const ov::HRESULT checked = pass.Loaded() > 0 ? pass.End() : 0;
        return checked == 0 ? true : tell(checked, lo - around, hi + around);
    }
    if (d.m_bBox) {
        const int64_t first = std::max<int64_t>(std::min(d.m_ptSelStart.y, d.m_ptSelEnd.y) - around, 0);
        const int64_t last = std::max(d.m_ptSelStart.y, d.m_ptSelEnd.y) + around;
        // Under the box operation's progress window: its Cancel ends the key before any
        // line changed, and the user is told nothing more.
        CProgressDlg localProgress;
        CDocProgress& progress = m_tuning.m_pBoxProgress ? *m_tuning.m_pBoxProgress : localProgress;
        progress.Start(20000, last - first + 1, 534, false);
        progress.m_wTitle = 538;
        const ov::HRESULT taken = TakeSourceLines(doc, first, last + 1, progress);
        if (taken == ov::E_ABORT) {
            pass.End();
            return false;
        }
        if (taken != 0)
            return tell(taken, first, last);
        // The loads' one check, after the last copy (what it drops is not taken).
        const ov::HRESULT checked = pass.Loaded() > 0 ? pass.End() : 0;
        return checked == 0 ? true : tell(checked, first, last);
    }
    return true;
}

void CViewCore::AfterDeleteKey(IViewCoreHooks& hooks)
{
    const CDocCore& doc = *m_pDoc;
    if (doc.m_pConfig && doc.m_pConfig->m_CustomizeInfo.m_bHiliteCorresParen)
        hooks.HiliteCorresParen({-1, -1});
    if (doc.m_pConfig && doc.m_pConfig->m_CustomizeInfo.m_bHighlightMatchingTag)
        hooks.HiliteMatchingTag();
    hooks.ScrollToCaret(0);
    hooks.CaretLineEdited(false);
}

bool CViewCore::DeleteKeyWithSel(IViewCoreHooks& hooks, bool del)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    const bool multi = g_HostSettings.m_bEnableMultiSel;
    if (doc.m_bReadOnly || doc.IsReading() || !hooks.NotifyReadOnlyHeadings() || !SelInsideRestrict() ||
        hooks.IsDeleteBlocked())
        return false;
    const bool cellMode = InCellSelMode();
    const bool cellSel = cellMode && !d.m_bCellEdit && d.m_ptCell.y >= 0;
    std::optional<CSelLinesTaken> taken;
    if (!cellSel) {
        if (!TakeSelLinesOrTell(hooks))
            return true;
        taken.emplace(*this);
    }
    if (cellSel) {
        // Back and Delete clear a block of selected cells and leave them empty; whole
        // selected columns go.
        const bool wholeColumns = d.m_nSelColFirst >= 0 && d.m_nSelColLast >= 0;
        DeleteStringCore(hooks, false, true, false, wholeColumns, true, -1, false, true);
    } else if (!del && HasSels()) {
        const std::vector<std::u16string> strs{u"\b"};
        ReplaceBoxStrArrayCore(hooks, &strs, 0, 0, 0, 0, 0, false, -1, -1, false, false, 0);
    } else if (del && HasSels()) {
        if (multi) {
            if (cellMode && !doc.IsFilterApplied() && d.m_ptCell.y >= 0 && d.m_bKeepColumnTyping) {
                SelArrayInsertCore(hooks, u"\x7f", false);
            } else {
                const std::vector<std::u16string> strs{u"\x7f"};
                ReplaceBoxStrArrayCore(hooks, &strs, 0, 0, 0, 0, 0, false, -1, 2, false, false, 0);
            }
        } else {
            DeleteStringCore(hooks, false, true, true, false, true, -1, false, true);
        }
    } else if (d.m_bBox && d.m_nSelColFirst >= 0 && d.m_nSelColLast >= 0) {
        // Whole columns: the columns go, an empty box stays at the first one's start (the
        // leftmost, for columns selected from right to left too).
        const int32_t first = std::min(d.m_nSelColFirst, d.m_nSelColLast);
        const int32_t last = std::max(d.m_nSelColFirst, d.m_nSelColLast);
        const int64_t top = std::min(d.m_ptSelStart.y, d.m_ptSelEnd.y);
        const int64_t bottom = std::max(d.m_ptSelStart.y, d.m_ptSelEnd.y);
        // Where the column commands may not run (a narrowed document, the filter's limit),
        // the columns stay: told in words, the selection as it was.
        if (doc.m_nCsvMode != 0 && !CanEditColumnsCore()) {
            hooks.ReportError(ColumnEditRefusalCore());
            return true;
        }
        // A deletion that fails (memory, a cancel) changed no text: the selection comes back.
        const CBoxSelKept kept = KeptBoxSel(d);
        hooks.SearchDeselect();
        hooks.EditDeselect();
        if (ov::Failed(hooks.DeleteColumn(first, last, 2))) {
            PutBoxSel(d, kept);
            hooks.InvalidateText();
            return true;
        }
        d.m_ptSelStart = {doc.ColumnToLogical(top, first), top};
        d.m_ptSelEnd = {doc.ColumnToLogical(bottom, first), bottom};
        d.m_bBox = 1;
        d.m_bSel = 1;
    } else if (del && d.m_bBox && multi) {
        const std::vector<std::u16string> strs{u"\x7f"};
        ReplaceBoxStrArrayCore(hooks, &strs, 0, 0, 0, 0, 0, false, -1, 2, false, false, 0);
    } else {
        DeleteStringCore(hooks, false, true, true, false, true, -1, false, true);
    }
    return true;
}

bool CViewCore::ExtendKeyCore(IViewCoreHooks& hooks, tagSIZEU size, unsigned command)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    const bool multi = g_HostSettings.m_bEnableMultiSel;
    if ((command == 4027 || command == 4028) && d.m_pSelArray && d.m_pSelArray->size() >= 2)
        hooks.SetLogicalCaret(command == 4027 ? SelCaret(d.m_pSelArray->back()) : SelCaret(d.m_pSelArray->front()),
                              false);
    const CPointU oldEnd = d.m_ptSelEnd;
    const CPointU oldCaret = d.m_ptLogicalCaret;
    if (command != 4193 && !MoveKeyCore(hooks, size, command, true, true))
        return false;
    d.m_nSelColFirst = d.m_nSelColLast = -1;
    if (multi) {
        if (IsCommandInSelGroup(command) && !In(command, 4025, 4028) && d.m_bBox && !g_HostSettings.m_bStickySelBox &&
            d.m_nSelMode == 0 && !d.m_pSelArray)
            SetSelArrayCore(hooks, false);
        if (HasSels() && (command == 4193 || d.m_iCurSel == -1)) {
            d.m_iCurSel = -1;
            bool told = false;
            const std::array<CPointU, 2> range = ExtendSelArrayCore(hooks, size, command, &told);
            if (told) {
                hooks.SetLogicalCaret(oldCaret, false);
                return false;
            }
            hooks.InvalidateRange(range.data());
            hooks.CaretMoved();
            return true;
        }
    }
    if (d.m_bLine && !d.m_bBox) {
        const int64_t anchor = d.m_nLineSelView1;
        const int64_t caretRow = d.m_ptViewCaret.y;
        const int64_t rows = doc.GetViewLineCount();
        // The rows of the lines before are counted (wrapping, a filter): a line of a changed
        // file that cannot be had there is told, the caret and the selection where they were.
        CLineUnreadNote unread;
        auto rowStart = [&](int64_t row) {
            if (row >= rows)
                return DocumentEnd();
            return doc.ViewToLogical({0, row}, 0, -1);
        };
        const CPointU from = rowStart(caretRow >= anchor ? anchor : anchor + 1);
        const CPointU to = rowStart(caretRow >= anchor ? caretRow + 1 : caretRow);
        if (unread.Status() < 0) {
            hooks.SetLogicalCaret(oldCaret, false);
            hooks.ReportError(unread.Status());
            return false;
        }
        d.m_ptSelStart = from;
        d.m_ptSelEnd = to;
        d.m_nLineSelView2 = caretRow;
    } else {
        d.m_ptSelEnd = d.m_ptLogicalCaret;
    }
    if (HasSels() && d.m_iCurSel >= 0 && d.m_iCurSel < int(Sels()->size())) {
        CSel& cur = (*Sels())[size_t(d.m_iCurSel)];
        const CPointU a = PosLess(d.m_ptSelEnd, d.m_ptSelStart) ? d.m_ptSelEnd : d.m_ptSelStart;
        const CPointU b = PosLess(d.m_ptSelEnd, d.m_ptSelStart) ? d.m_ptSelStart : d.m_ptSelEnd;
        const CPointU caret = g_HostSettings.m_bEnableMultiSel ? d.m_ptLogicalCaret : SelCaret(cur);
        cur = MakeSel(a, b, caret);
        if (!cur.IsEmpty())
            MergeCurrSelCore(hooks);
    }
    const CPointU range[2] = {doc.LogicalToView(oldEnd, false, false),
                              doc.LogicalToView(d.m_ptSelEnd, false, false)};
    hooks.InvalidateRange(range);
    if (!HasSels() && PosEqual(d.m_ptSelStart, d.m_ptSelEnd)) {
        hooks.SetSel(false);
        hooks.CaretLineEdited(true);
    }
    hooks.CaretMoved();
    return true;
}

void CViewCore::MoveKeyMultiSelCore(IViewCoreHooks& hooks, tagSIZEU size, unsigned command)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    if (!In(command, 4156, 4169) && command != 4296 && command != 4333)
        return;
    if (!HasSels())
        return;
    if (InCellSelMode() && !doc.m_aCellEnd.empty()) {
        hooks.SelArrayInsertKey(command);
    } else {
        if (!MoveCaretsCore(hooks, size, command))
            return;
    }
    hooks.CaretMoved();
    if (g_HostSettings.m_bMultiselKeepSel)
        d.m_bKeepColumnTyping = 1;
}

bool CViewCore::MoveCaretsCore(IViewCoreHooks& hooks, tagSIZEU size, unsigned command)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    std::vector<CSel>& sels = *Sels();
    // Only a document that reads lines in place from its file can meet a line it cannot
    // have (the file changed on disk): there alone the carets are kept, to be put back when
    // one of them cannot have its line, and the file is checked once before the moves (each
    // caret then has its line had, or told, only when the file changed). A change made
    // while the carets move shows in the notes of the lines they read, and in one more
    // check after the moves when a caret landed on a line still in the file.
    const bool mayMiss = m_bMoveChecksEveryCaretForTest || (doc.m_File.m_bFileBased & 1) != 0;
    const bool fileChanged = mayMiss && !m_bMoveChecksEveryCaretForTest && CheckSourceUnchanged(doc) < 0;
    std::vector<CSel> before;
    if (mayMiss)
        before = sels;
    const auto rememberedBefore = d.m_nRememberedX;
    const int curSelBefore = d.m_iCurSel;
    auto putBack = [&] {
        if (mayMiss)
            sels = before;
        d.m_nRememberedX = rememberedBefore;
        d.m_iCurSel = curSelBefore;
        return false;
    };
    auto hasLine = [&](int64_t y) {
        return m_bMoveChecksEveryCaretForTest ? MoveHasLineOrTell(hooks, y) : MoveHasLineOrTell(hooks, y, fileChanged);
    };
    auto landsOn = [&](const CLineUnreadNote& unread, int64_t y) {
        return m_bMoveChecksEveryCaretForTest ? MoveLandsOrTell(hooks, unread, y)
                                              : MoveLandsOrTell(hooks, unread, y, fileChanged);
    };
    const bool allEmpty = AreAllSelEmpty();
    const bool keepSel = !allEmpty && g_HostSettings.m_bMultiselKeepSel;
    const bool onlyCarets = !keepSel;
    auto viewX = [&](CPointU p) { return int32_t(doc.LogicalToView(p, false, false).x); };

    if (!allEmpty && !keepSel) {
        for (CSel& s : sels) {
            const bool oneLine = s.m_nStartLine == s.m_nEndLine;
            CPointU to = SelCaret(s);
            if (CollapsesToStart(command) || (IsUpward(command) && !oneLine))
                to = SelStart(s);
            else if (CollapsesToEnd(command) || (IsDownward(command) && !oneLine))
                to = SelEnd(s);
            const bool changed = !PosEqual(to, SelCaret(s));
            SetEmpty(s, to);
            if (changed)
                s.m_nExtra = viewX(to);
        }
        const int cur = d.m_iCurSel >= 0 && d.m_iCurSel < int(sels.size()) ? d.m_iCurSel : 0;
        d.m_nRememberedX = sels[size_t(cur)].m_nCaretPos;
        d.m_iCurSel = -1;
        MergeMoved(sels);
    }
    const bool collapseOnly = !allEmpty && !keepSel && (command == 4156 || command == 4157);

    const int64_t lines = doc.GetLineCount();
    const bool stuckUp = (command == 4160 || command == 4162) && sels.back().m_nCaretLine == 0;
    int64_t bottomCaret = 0;
    for (const CSel& s : sels)
        bottomCaret = std::max(bottomCaret, s.m_nCaretLine);
    const bool stuckDown = (command == 4161 || command == 4163) && bottomCaret >= lines - 1;
    if (!collapseOnly && !stuckUp && !stuckDown) {
        const uint8_t box = d.m_bBox;
        if (doc.m_nCsvMode != 0)
            d.m_bBox = 0;
        int64_t delta = 0;
        if (command == 4168) {
            int64_t top = 0, rbottom = lines;
            doc.GetRestrictRange(top, rbottom, 0);
            int64_t target = std::max(top, doc.m_nFrozenLines);
            int64_t topCaret = sels.back().m_nCaretLine;
            for (const CSel& s : sels)
                topCaret = std::min(topCaret, s.m_nCaretLine);
            if (topCaret == target)
                target = 0;
            delta = target - topCaret;
        } else if (command == 4169) {
            int64_t target = doc.GetLogicalBottomPos(false).y;
            if (bottomCaret == target)
                target = lines - 1;
            delta = target - bottomCaret;
        }
        for (CSel& s : sels) {
            CPointU p = SelCaret(s);
            // Each caret's move reads its line and lands on one, counting rows of the lines
            // passed with wrapping or a filter: a line of a changed file that cannot be had
            // is told, and every caret stays where it was.
            CLineUnreadNote unread;
            if (!hasLine(p.y)) {
                d.m_bBox = box;
                return putBack();
            }
            if (In(command, 4160, 4163)) {
                CPointU view = doc.LogicalToView(p, false, false);
                if (s.m_nExtra != -1)
                    view.x = s.m_nExtra;
                const int32_t used = int32_t(view.x);
                doc.MoveToPossibleView(p, view, size.cx, size.cy, int(command), nullptr);
                if (command == 4160 || command == 4161)
                    s.m_nExtra = used;
            } else if (command == 4168) {
                p = {0, std::clamp<int64_t>(p.y + delta, 0, lines - 1)};
            } else if (command == 4169) {
                const int64_t y = std::clamp<int64_t>(p.y + delta, 0, lines - 1);
                p = {doc.GetLineLength(y, false), y};
            } else {
                doc.MoveLogicalCaret(p, int(command), -1);
            }
            if (!landsOn(unread, p.y)) {
                d.m_bBox = box;
                return putBack();
            }
            if (keepSel) {
                if (PosLess(p, SelStart(s)))
                    p = SelStart(s);
                if (PosLess(SelEnd(s), p))
                    p = SelEnd(s);
                s.m_nCaretLine = p.y;
                s.m_nCaretPos = int32_t(p.x);
            } else {
                if (d.m_bCellEdit)
                    doc.LimitCaretCsvCell(SelCaret(s), p);
                const int32_t extra = s.m_nExtra;
                SetEmpty(s, p);
                s.m_nExtra = extra;
            }
            if (command != 4160 && command != 4161)
                s.m_nExtra = viewX(p);
        }
        d.m_bBox = box;
        if (mayMiss && !fileChanged && !m_bMoveChecksEveryCaretForTest && LandedInFileChanged(hooks, sels))
            return putBack();
        MergeMoved(sels);
    }

    hooks.TextEdited(4);
    if (onlyCarets) {
        d.m_ptSelStart = SelStart(sels.back());
        d.m_ptSelEnd = SelEnd(sels.front());
    }
    if (sels.size() < 2 || SelArrayAllSameCaretPos() == 2) {
        hooks.SetLogicalCaretPosCurr(SelCaret(sels.front()), 4);
        return true;
    }
    if (IsUpward(command))
        hooks.SetLogicalCaretPosCurr(SelStart(sels.back()), 4);
    else if (IsDownward(command))
        hooks.SetLogicalCaretPosCurr(SelEnd(sels.front()), 4);
    else
        hooks.SetLogicalCaretPosCurr(SelEnd(sels.front()), 0);
    if (SelArrayAllSameCaretPos() == 1) {
        // Carets in one column: keep that column in sight, in steps of 8.
        int64_t caretPos = sels.front().m_nCaretPos;
        if (caretPos == 0x7FFFFFFF)
            caretPos = doc.GetLineLength(sels.front().m_nCaretLine, false);
        const int64_t m = doc.LogicalToView({caretPos, sels.front().m_nCaretLine}, false, false).x;
        const int64_t first = d.m_ptScroll.x;
        if (m < first)
            hooks.ScrollToColumn(int32_t(m == 0 ? 0 : ((m - 1) / 8) * 8));
        else if (m > first + size.cx)
            hooks.ScrollToColumn(int32_t(((m - size.cx + 1 + 7) / 8) * 8));
    }
    return true;
}

std::array<CPointU, 2> CViewCore::ExtendSelArrayCore(IViewCoreHooks& hooks, tagSIZEU size, unsigned command,
                                                     bool* told)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    std::array<CPointU, 2> range{CPointU{0, 0}, CPointU{-1, 0}};
    if (!HasSels())
        return range;
    std::vector<CSel>& sels = *Sels();
    const int64_t oldTop = doc.LogicalToView(SelStart(sels.back()), false, false).y;
    const int64_t oldBottom = doc.LogicalToView(SelEnd(sels.front()), false, false).y;

    if (In(command, 4176, 4179)) {
        const uint8_t box = d.m_bBox;
        d.m_bBox = 0;
        // The selections are extended on a copy, written back only when every caret's move
        // could have its lines: one of a changed file that cannot be had is told, and every
        // selection stays as it was.
        std::vector<CSel> moved = sels;
        for (CSel& s : moved) {
            const CPointU caret = SelCaret(s);
            const CPointU anchor = PosEqual(caret, SelStart(s)) && !s.IsEmpty() ? SelEnd(s) : SelStart(s);
            CPointU view = doc.LogicalToView(caret, false, false);
            if (s.m_nExtra != -1)
                view.x = s.m_nExtra;
            const int32_t used = int32_t(view.x);
            CPointU p = caret;
            CLineUnreadNote unread;
            doc.MoveToPossibleView(p, view, size.cx, size.cy, int(command), nullptr);
            if (!MoveLandsOrTell(hooks, unread, p.y)) {
                d.m_bBox = box;
                if (told)
                    *told = true;
                return range;
            }
            s = PosLess(p, anchor) ? MakeSel(p, anchor, p) : MakeSel(anchor, p, p);
            s.m_nExtra = used;
        }
        d.m_bBox = box;
        sels = std::move(moved);
        MergeMoved(sels);
        SelArrayToSelCore(hooks);
        if (HasSels()) {
            const CSel& top = Sels()->back();
            d.m_ptSelStart = PosEqual(SelCaret(top), SelStart(top)) ? SelEnd(top) : SelStart(top);
            hooks.SetLogicalCaret(command == 4176 || command == 4178 ? SelCaret(top) : SelCaret(Sels()->front()),
                                  false);
        }
    } else if (command == 4193) {
        const int64_t lines = doc.GetLineCount();
        for (CSel& s : sels) {
            const int64_t endLine = s.m_nEndLine + 1;
            const CPointU end = endLine >= lines ? DocumentEnd() : CPointU{0, endLine};
            s = MakeSel({0, s.m_nStartLine}, end, end);
        }
        MergeMoved(sels);
    } else if (In(command, 4027, 4028)) {
        // The line the box grows onto takes the columns of the line it grows from (the
        // bottom one going down, the top one going up): a box widened before it grows
        // stays one box, its moving end on the caret's side of every line.
        const CSel from = command == 4028 ? sels.front() : sels.back();
        const CPointU caret = d.m_ptLogicalCaret;
        const CPointU fromCaret = SelCaret(from);
        const bool atStart = PosEqual(fromCaret, SelStart(from)) && !from.IsEmpty();
        const CPointU fromAnchor = atStart ? SelEnd(from) : SelStart(from);
        CSel grown = MakeSel(caret, caret, caret);
        if (!from.IsEmpty() && fromAnchor.y == fromCaret.y) {
            const int64_t length = doc.GetLineLength(caret.y, true);
            const CPointU anchor{std::clamp<int64_t>(caret.x + (fromAnchor.x - fromCaret.x), 0, length), caret.y};
            grown = PosLess(caret, anchor) ? MakeSel(caret, anchor, caret) : MakeSel(anchor, caret, caret);
        }
        InsertSel(grown, false);
        d.m_iCurSel = -1;
    } else if (InCellSelMode() && !doc.m_aCellEnd.empty()) {
        hooks.SelArrayInsertKey(command);
    } else {
        // Logical extensions: the moving end is the caret's.
        for (CSel& s : sels) {
            const CPointU caret = SelCaret(s);
            const bool atStart = PosEqual(caret, SelStart(s)) && !s.IsEmpty();
            const CPointU anchor = atStart ? SelEnd(s) : SelStart(s);
            CPointU p = caret;
            doc.MoveLogicalCaret(p, int(command), -1);
            CSel moved = PosLess(p, anchor) ? MakeSel(p, anchor, p) : MakeSel(anchor, p, p);
            if (d.m_bCellEdit)
                doc.LimitCaretCsvCell(caret, moved);
            moved.m_nExtra = -1;
            s = moved;
        }
        MergeMoved(sels);
        SelArrayToSelCore(hooks);
        if (HasSels() && command != 4025 && command != 4026) {
            const CSel& first = Sels()->front();
            hooks.SetLogicalCaret(SelCaret(first), false);
            if (!d.m_bBox)
                d.m_ptSelStart = PosEqual(SelCaret(first), SelStart(first)) ? SelEnd(first) : SelStart(first);
        }
    }
    if (HasSels()) {
        const int64_t newTop = doc.LogicalToView(SelStart(Sels()->back()), false, false).y;
        const int64_t newBottom = doc.LogicalToView(SelEnd(Sels()->front()), false, false).y;
        range[0] = {0, std::min(oldTop, newTop)};
        range[1] = {-1, std::max(oldBottom, newBottom) + 1};
    } else {
        range[0] = {0, std::min(oldTop, d.m_ptViewCaret.y)};
        range[1] = {-1, std::max(oldBottom, d.m_ptViewCaret.y) + 1};
    }
    return range;
}
