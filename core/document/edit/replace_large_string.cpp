// Moving or copying a text range to another position in one step (dragged text, dragged
// rows of cells), and undoing the records of a step that failed part-way for real.
#include "core/document/doc_core.h"
#include "core/runtime/config/config_core.h"

#include "core/document/history/history_checkpoint.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <vector>

namespace {

constexpr ov::HRESULT Refused = ov::HRESULT(0x80004005u);
/// Records a move's insertion and deletion write at most (their line runs, revisions, marks
/// and carets).
constexpr uint64_t ReplaceRecordsBound = 64;

/// Corrects the start and end of a text inserted after the deleted range for its removal.
void CorrectForDeletion(CPointU& pos, CPointU& ins, CPointU deleteStart, CPointU deleteEnd)
{
    const int64_t k = deleteEnd.y - deleteStart.y;
    // The end moves with the start only while both stand on the start's line.
    const bool endOnLine = ins.y == pos.y;
    if (pos.y == deleteEnd.y && k == 0) {
        if (deleteStart.x < pos.x) {
            const int64_t removed = deleteEnd.x - deleteStart.x;
            pos.x -= removed;
            if (endOnLine)
                ins.x -= removed;
        }
    } else if (pos.y == deleteEnd.y) {
        const int64_t shift = deleteStart.x - deleteEnd.x;
        pos.x += shift;
        if (endOnLine)
            ins.x += shift;
        if (k > 0) {
            pos.y = deleteStart.y;
            ins.y -= k;
        }
    } else if (k > 0) {
        pos.y = std::max<int64_t>(pos.y - k, 0);
        ins.y = std::max<int64_t>(ins.y - k, 0);
    }
}

/// The source range [start, stop) after a text from pos to ins went in at or before it.
void ShiftPastInsertion(CPointU pos, CPointU ins, CPointU& start, CPointU& stop)
{
    const int64_t lines = ins.y - pos.y;
    if (pos.y < start.y) {
        start.y += lines;
        stop.y += lines;
        return;
    }
    // On the insertion's line: what followed pos now follows ins.
    if (stop.y == start.y)
        stop = CPointU{ins.x + stop.x - pos.x, ins.y};
    else
        stop.y += lines;
    start = CPointU{ins.x + start.x - pos.x, ins.y};
}

}  // namespace

bool CDocCore::UndoRecordsAfter(const CHistoryMark& mark)
{
    const size_t at = m_UndoList.IndexOf(mark);
    if (at == CHistoryList::Gone)
        return false;
    if (at == m_UndoList.Size())
        return true;
    // The replay takes back one group: the first record after the mark opens it.
    CHistoryRecord& first = m_UndoList[at];
    if (first.Op() == HistoryOp::Marker)
        return false;
    first.flag &= ~HistoryFlag::Continue;
    CPointU caret{0, 0}, selStart{-1, -1}, selEnd{-1, -1};
    bool box = false, line = false, state = false, refresh = false, column = false, cells = false, cellEdit = false;
    std::vector<CSel>* sels = nullptr;
    const bool ok = UndoRedo(caret, false, selStart, selEnd, box, line, sels, false, state, false, refresh, column,
                             cells, cellEdit);
    delete sels;
    return ok && m_UndoList.EndsAt(mark);
}

CPointU CDocCore::ReplaceLargeString(CPointU& pos, const char16_t* text, CPointU deleteStart, CPointU deleteEnd,
                                     bool flag, bool copy, unsigned kind, ISourceSelection* source,
                                     ov::HRESULT* status, const char16_t* textEnd)
{
    const auto report = [&](ov::HRESULT s) {
        if (status)
            *status = s;
    };
    report(0);
    // An end before the text, or an end without a text, changes nothing.
    if (textEnd && (!text || textEnd < text)) {
        report(ov::E_INVALIDARG);
        return pos;
    }
    if (!text)
        text = textEnd = u"";
    const char16_t* end = textEnd ? textEnd : text + std::char_traits<char16_t>::length(text);
    const bool lineBreak = text != end && NextCrLfW(text, end) != nullptr;
    std::vector<uint8_t> collapsed;
    // Without memory for the fold state the lines arrive unfolded: nothing of the text is lost.
    auto folds = [&] { GetOutlineRange(deleteStart.y, std::min(deleteEnd.y + 1, GetLineCount()), collapsed); };
    if (!ov::CallCatchNoMemory(folds))
        collapsed.clear();
    CPointU ins = pos;
    bool inserted = false, removed = false;
    // The dropped text's line breaks take the document's kind unless the configuration
    // keeps the pasted text's own.
    const bool convertLineEnds = !(m_pConfig && m_pConfig->m_CustomizeInfo.m_bNoChangeCrLf);
    // Out of memory inside the insertion or the deletion is a failure of the move, which
    // is then taken back: the document is never left half moved.
    const auto insert = [&] {
        ov::HRESULT r = 0;
        const int32_t memory = ov::RunNoMemoryScope([&] {
            r = InsertTypedStringLogical(ins, text, kind, false, flag, convertLineEnds, 0, nullptr, end, false, 0,
                                         false, lineBreak);
        });
        r = memory < 0 ? ov::HRESULT(memory) : r;
        inserted = r >= 0;
        return r;
    };
    const auto remove = [&](CPointU start, CPointU stop) -> ov::HRESULT {
        ov::HRESULT r = 0;
        const int32_t memory = ov::RunNoMemoryScope([&] {
            r = kind == 3 && source ? source->DeleteSourceSelection() : DeleteStringLogical(start, stop, false, 0, true);
        });
        r = memory < 0 ? ov::HRESULT(memory) : r;
        removed = r >= 0;
        return r;
    };
    // Every refusal comes before the first change: a move never half happens.
    if (!InsideRestrict(ins.y) ||
        (!copy && (!InsideRestrict(deleteStart.y) || !InsideRestrict(deleteEnd.y - (deleteEnd.x == 0 ? 1 : 0))))) {
        report(Refused);
        return pos;
    }
    // Memory that runs out inside the move may stay short: the room for taking it back (the
    // way back's records, the inserted text and the lines the deletion took) is set aside
    // before anything changes, and given back just before the take-back.
    const auto rangeUnits = [&] {
        uint64_t units = 0;
        for (int64_t y = deleteStart.y; y <= deleteEnd.y && y < GetLineCount(); ++y)
            units += uint64_t(std::max(GetLineLength(y, true), 0)) + 2;
        return units;
    };
    CTakeBackRoom room;
    if (!room.Take(ReplaceRecordsBound, uint64_t(end - text) + (copy ? 0 : rangeUnits()))) {
        report(ov::E_OUTOFMEMORY);
        return pos;
    }
    CHistoryCheckpoint checkpoint(*this);
    const CTakeBackPoint point = CTakeBackPoint::Of(*this);
    const bool before = pos.y < deleteStart.y || (pos.y == deleteStart.y && pos.x <= deleteStart.x);
    ov::HRESULT failed = 0;
    if (copy) {
        failed = insert();
    } else if (before && kind == 3 && source) {
        // The source view knows its box only where it stands now: it goes first.
        failed = remove(deleteStart, deleteEnd);
        if (failed >= 0)
            failed = insert();
    } else {
        // The text goes in first, also before the source: a failed insertion has deleted
        // nothing, and a failed deletion has only the insertion to take back.
        failed = insert();
        if (failed >= 0) {
            CPointU start = deleteStart, stop = deleteEnd;
            if (before)
                ShiftPastInsertion(pos, ins, start, stop);
            failed = remove(start, stop);
            if (failed >= 0 && !before)
                CorrectForDeletion(pos, ins, deleteStart, deleteEnd);
        }
    }
    if (failed < 0) {
        // The replay runs in a scope of its own, with the room given back.
        if (UndoRecordsSince(*this, checkpoint, point, &room)) {
            report(failed);
            return pos;
        }
        // The records of what was done went with the history (or could not be replayed):
        // the text is put right by hand, unrecorded, and the history stays as it is now.
        CEditState& state = GetEditState();
        const bool off = state.m_bHistoryOff;
        state.m_bHistoryOff = true;
        auto repair = [&] {
            if (inserted && !removed)
                DeleteStringLogical(pos, ins, false, 0, true);
            else if (removed && !inserted) {
                CPointU at = deleteStart;
                InsertTypedStringLogical(at, text, kind, false, flag, convertLineEnds, 0, nullptr, end, false, 0, false,
                                         lineBreak);
            }
        };
        ov::CallCatchNoMemory(repair);
        state.m_bHistoryOff = off;
        state.m_bHistoryLost = true;
        checkpoint.Commit();
        report(failed);
        return pos;
    }
    checkpoint.Commit();
    if (!collapsed.empty())
        CollapseArray(pos.y, collapsed, true);
    return ins;
}
