// Hard line breaks at wrap points, and the join of line runs that takes them out again.

#include "core/document/doc_core.h"
#include "core/document/edit/join_reach.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/history/range_text.h"
#include "core/document/history/text_spare.h"
#include "core/document/read/source_watch.h"
#include "core/document/replace/replace_predicates.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/progress_hooks.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint16_t JoinMessage = 538;

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == 0x3000;
}

}  // namespace

ov::HRESULT CDocCore::InsertCrWrapLogical(CPointU start, CPointU& end, bool trim)
{
    const CPointU endView = LogicalToViewLimit(end, false, true, false);
    int64_t lastView = endView.y;
    if (g_HostSettings.m_bIgnoreLastCharSJ && lastView > 0) {
        const CPointU rowStart = ViewToLogical(CPointU{0, lastView});
        if (rowStart.y == end.y && rowStart.x == end.x)
            --lastView;
    }
    const int64_t firstView = LogicalToViewLimit(start, false, true, false).y;

    // Queue the replacements from the last row up; nothing changes before they all are.
    std::vector<CReplaceInfo> list;
    int64_t visited = -1;
    for (int64_t v = lastView; v > firstView; --v) {
        const CPointU at = ViewToLogical(CPointU{0, v});
        CStrLine* rec = GetStrLine(at.y);
        if (!rec)
            return LineUnreadStatus(*this);  // (nothing changed yet)
        const std::u16string text = rec->GetCString(this);
        int64_t kept = int64_t(text.size());
        if (trim) {
            while (kept > 0 && IsBlank(text[size_t(kept - 1)]))
                --kept;
            if (at.y != visited && kept < int64_t(text.size()))
                list.push_back({NULL_STR, {kept, at.y}, {int64_t(text.size()), at.y}, 0});
        }
        visited = at.y;
        if (at.x <= 0 || at.x >= kept)
            continue;
        int64_t from = at.x;
        if (trim)
            while (from > 0 && IsBlank(text[size_t(from - 1)]))
                --from;
        list.push_back({u"\n", {from, at.y}, {at.x, at.y}, 1});
    }
    if (list.empty())
        return 1;

    std::sort(list.begin(), list.end(), [](const CReplaceInfo& a, const CReplaceInfo& b) {
        return a.m_ptStart.y != b.m_ptStart.y ? a.m_ptStart.y < b.m_ptStart.y : a.m_ptStart.x < b.m_ptStart.x;
    });
    // A split that stops part-way (memory running out among the lines) is taken back through
    // its own records, with room set aside for that now: memory may stay short.
    uint64_t units = 0;
    for (size_t k = 0; k < list.size(); ++k)
        if (k == 0 || list[k].m_ptStart.y != list[k - 1].m_ptStart.y)
            units += uint64_t(std::max(GetLineLength(list[k].m_ptStart.y, true), 0)) + 2;
    CTakeBackRoom room;
    if (!room.Take(2 * uint64_t(list.size()) + 16, units))
        return ov::E_OUTOFMEMORY;
    CSaveBottomPos keep(this, end);
    CProgressDlg progress;
    progress.Start(20000, int64_t(list.size()), JoinMessage, false);
    NotifyViews(0);
    // Line breaks at wrap points take the document's own line-end kind (bit 32 clear).
    bool changed = false;
    const ov::HRESULT status = ApplyOrTakeBack(
        *this,
        [&](int64_t& applied) { return ActualReplace(&list, &progress, 0, false, nullptr, 0, false, &applied); },
        changed, &room);
    end = keep.GetPos();
    if (ov::Failed(status))
        return status;
    SetModifiedFlagInternal(true);
    return ov::S_OK;
}

bool CDocCore::TakeJoinRecordsRoom(int64_t first, int64_t last, int64_t oldLength,
                                   const std::vector<CDeletedPiece>& pieces)
{
    std::vector<size_t> units;
    auto list = [&] {
        units.reserve(std::max<size_t>(pieces.size(), 1));
        for (const CDeletedPiece& piece : pieces)
            units.push_back(size_t(piece.length) + 1);
        if (pieces.empty() && oldLength > 0)
            units.push_back(size_t(oldLength) + 1);
    };
    if (!ov::CallCatchNoMemory(list))
        return false;
    // A revision run a line at most, the old text's records, the joined range and a few more.
    const uint64_t records = uint64_t(std::max<int64_t>(last - first + 1, 1)) + units.size() + 8;
    return TakeRoomBeforeChange(records, units.data(), units.size());
}

ov::HRESULT CDocCore::DeleteCrWrapLogical(CPointU start, CPointU& end, uint32_t mode, std::u16string_view separator)
{
    std::unique_ptr<char16_t[]> oldText;
    int64_t oldLength = 0;
    // Lines whose cells hold line breaks keep them inside the line on Undo.
    std::vector<CDeletedPiece> oldPieces;
    bool withUndo = false, marksWritten = false;
    const uint32_t revision = GetLineRevision(start.y);
    // The join rewrites whole lines (the blanks that begin a joined line go, also on a
    // last line the selection only touches): the undo text runs to the end of the last
    // line the join reaches.
    const int64_t lastJoined = ov::LastJoinedLine(start.y, end.x, end.y);
    const bool lowered = lastJoined != end.y;
    // Nothing to join: no step, and no room asked for (memory short answers as memory enough).
    if (start.y >= lastJoined)
        return 1;
    const CPointU undoEnd{GetLineLength(lastJoined, true), lastJoined};
    // A join that joins nothing (empty lines only) is no step: what it recorded goes.
    CHistoryCheckpoint checkpoint(*this);
    // Text read from a source file that changed would be joined, and put back by Undo, as
    // the document's: the file is checked before the undo copy and after it.
    const CSourceWatch watch(*this);
    if (const ov::HRESULT changedOnDisk = watch.Check(); changedOnDisk < 0)
        return changedOnDisk;
    if (!GetEditState().m_bHistoryOff) {
        // The text first: a range too long to keep asks whether to go on without undo before
        // any record of the step is written (the marks' records alone may pass the limit of
        // undo records and let the older steps go before the user could cancel).
        const ov::HRESULT taken = GetRangeText(this, start, undoEnd, &oldText, &oldLength, &oldPieces);
        if (taken < 0 && taken != ov::HRESULT(0xA0000027u)) {
            checkpoint.Restore();
            return taken;
        }
        if (const ov::HRESULT read = taken >= 0 ? watch.Check() : 0; read < 0) {
            checkpoint.Restore();
            return read;
        }
        withUndo = taken >= 0;
        // The step's records after the join (the old text, a block a piece, and the joined
        // range) and the lines' revisions before it find their room now: a record that found
        // no memory once the lines changed could only give the history up.
        if (withUndo && !TakeJoinRecordsRoom(start.y, end.y, oldLength, oldPieces)) {
            checkpoint.Restore();
            return ov::E_OUTOFMEMORY;
        }
        // Going on without undo records nothing of the step. The lines' marks (bookmarks,
        // collapse marks) are recorded as they are before the join: the text Undo puts back
        // keeps none, and each line gets its own again.
        if (withUndo) {
            SaveHistoryRevision(start.y, end.y + 1);
            const size_t before = m_UndoList.Size();
            SaveHistoryLineMarks(start.y, undoEnd.y + 1, oldPieces.size() + 3);
            marksWritten = m_UndoList.Size() > before;
        }
    }
    // The blocks no record took go back to the list's heap however the join ends.
    const CMoreSparesBack sparesBack(m_UndoList);
    // The released lines carry the found mark that the compaction removes by: no other
    // line may carry it.
    ResetFoundFlags(this, 0, -1);
    m_bFoundLines.store(0, std::memory_order_release);
    SaveCrLfDef();
    CProgressDlg progress;
    progress.Start(20000, std::max<int64_t>(end.y - start.y, 0), JoinMessage, false);
    if (UsesTempFile())
        ReleasePendingLines();

    CPointU joinEnd = end;
    if (lowered) {
        joinEnd.y -= 1;
        joinEnd.x = GetLineLength(joinEnd.y, true);
    }
    ov::HRESULT status;
    bool changed = false;
    if (start.y >= joinEnd.y)
        status = 1;
    else if (mode > 2)
        status = ov::E_NOTIMPL;
    else
        status = JoinLinesSub(start.y, joinEnd, mode, separator, &changed);
    if (status == ov::S_OK)
        changed = true;
    if (!changed) {
        checkpoint.Restore();
        return status;
    }
    // Joined lines are recorded also when a later group failed: text never changes
    // without its history. After a failure the end point stays where it was (moved up by
    // the lines taken out above it).
    if (status == ov::S_OK)
        end = lowered ? CPointU{0, joinEnd.y + 1} : joinEnd;
    else
        end.y = joinEnd.y + (lowered ? 1 : 0);
    SetViewLines(0, GetLineCount(), -1, false);
    ReCalcPos(false, start.y, end.y + 1, false);
    SetModifiedFlagInternal(true);
    const CPointU newEnd{GetLineLength(joinEnd.y, true), joinEnd.y};
    if (withUndo) {
        SaveTakenText(this, start, undoEnd, HistoryOp::DeleteText | HistoryFlag::ByCommand, oldText.get(),
                      oldLength, oldPieces, true, revision);
        SaveHistory(start, newEnd, 3, 0, nullptr, 0, 0, true, revision);
        // And after it, for Redo.
        SaveHistoryLineMarks(start.y, joinEnd.y + 1, 0, marksWritten);
    }
    // The other views follow the join as its records tell it to Undo and Redo: the lines
    // taken out, the joined line put in; points below it stay on their text.
    FollowViewsThroughEdits(2, [&](size_t i) {
        return i == 0 ? RangeEdit(start, undoEnd, start) : RangeEdit(start, start, newEnd);
    });
    return status;
}
