// Deleting text between two logical positions: the narrowed-range and filter checks, the
// deletion of one range with its undo step (joining lines, or keeping over-long lines
// apart), the trimming of a range to visible lines, word ranges and the fast form.

#include "core/document/doc_core.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/history/history_list.h"
#include "core/document/edit/deleted_pieces.h"
#include "core/document/edit/filtered_runs.h"
#include "core/document/edit/text_marks.h"
#include "core/document/history/range_text.h"
#include "core/document/history/replay_rollback.h"
#include "core/document/history/text_spare.h"
#include "core/document/line_pins.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int64_t JoinLimitUnits = 0x3FFFFFD;
constexpr uint32_t UndoCsvLineBreak = 0x1000000;
constexpr int LeftWord = 4159, RightWord = 4158;
/// Up to this many lines a deletion takes room for the records of each line before it
/// changes the text; a longer range takes room for its texts and grows for the rest as the
/// records come.
constexpr int64_t RoomForEachLine = 4096;

/// The records a deletion over lines lines writes at most: the runs of the lines' revisions
/// (and of hidden lines) and of their marks with the two around them, before the change, and
/// its texts after it.
uint64_t DeletionRecords(int64_t lines, size_t texts)
{
    const uint64_t each = uint64_t(std::clamp<int64_t>(lines, 1, RoomForEachLine)) + 1;
    return 3 * each + 4 + texts;
}

bool Before(CPointU a, CPointU b)
{
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

void DropBookmark(CDocCore* doc, CStrLine* rec)
{
    if (!(rec->m_byFlags & LINE_BOOKMARK))
        return;
    rec->m_byFlags &= uint8_t(~LINE_BOOKMARK);
    LowerBookmarks(*doc);
}

}  // namespace

CStrLine* CDocCore::GetStrLineIfValid(int64_t line)
{
    if (line < 0 || line >= GetLogicalLines())
        return nullptr;
    return GetStrLine(line);
}

bool CDocCore::FilterTopBottom(CPointU& start, CPointU& end)
{
    if (!IsFilterApplied())
        return true;
    if (IsHiddenLine(start.y)) {
        int64_t y = start.y + 1;
        while (y <= end.y && IsHiddenLine(y))
            ++y;
        if (y > end.y || y >= GetLineCount())
            return false;
        start = CPointU{0, y};
    }
    if (IsHiddenLine(end.y)) {
        int64_t y = end.y - 1;
        while (y >= start.y && IsHiddenLine(y))
            --y;
        if (y < start.y)
            return false;
        // Through the line break after y the start's line would take the hidden line
        // after it in: from inside a line the end stays at y's text end.
        end = start.x > 0 ? CPointU{GetLineLength(y, true), y} : CPointU{0, y + 1};
    }
    return start.y < end.y || (start.y == end.y && end.x >= start.x);
}

namespace {

/// Whether a line outside [first, end) is shown.
bool ShownLineOutside(CDocCore& doc, int64_t first, int64_t end)
{
    for (int64_t y = first - 1; y >= 0; --y)
        if (!doc.IsHiddenLine(y))
            return true;
    for (int64_t y = end; y < doc.GetLineCount(); ++y)
        if (!doc.IsHiddenLine(y))
            return true;
    return false;
}

}  // namespace

void CDocCore::KeepALineShown(CPointU start, CPointU& end)
{
    const CEditState& state = GetEditState();
    if (!state.m_bKeepALineShown || state.m_bUndoing || state.m_bRedoing || !IsFilterApplied())
        return;
    // The ends as the filtered deletion takes them (off hidden lines at either end): whole
    // lines from the start of one to the start of another.
    CPointU from = start, to = end;
    if (!FilterTopBottom(from, to) || from.x != 0 || to.x != 0 || to.y <= from.y || to.y > GetLineCount())
        return;
    // The end line stays (the start's empty head joins it): shown, it is the line left.
    if (to.y < GetLineCount() && !IsHiddenLine(to.y))
        return;
    int64_t last = -1;
    for (int64_t y = to.y - 1; y >= from.y && last < 0; --y)
        if (!IsHiddenLine(y))
            last = y;
    if (last < 0 || ShownLineOutside(*this, from.y, to.y))
        return;
    // Every line shown would go, and typing or a paste that follows would find no line to
    // go in: the last shown line of the range keeps its line (the deletion ends at its text).
    end = CPointU{GetLineLength(last, true), last};
}

ov::HRESULT CDocCore::DeleteStringLogical(CPointU& start, CPointU end, bool defer, uint32_t flags, bool filter)
{
    if (defer)
        m_bViewLinesSet = false;
    if (!m_bIgnoreRestrict && !InsideRestrict(start.y))
        return ov::E_FAIL;
    int64_t top = 0, bottom = 0;
    GetRestrictRange(top, bottom, 0);
    // The line break after the narrowed range stays.
    if (end.x == 0 && end.y == bottom && top < bottom && end.y > 0)
        end = CPointU{GetLineLength(end.y - 1, true), end.y - 1};
    if (!m_bIgnoreRestrict && !InsideRestrict(end.y))
        return ov::E_FAIL;
    if (filter && !FilterTopBottom(start, end))
        return ov::E_FAIL;
    KeepALineShown(start, end);
    if (start.y == end.y) {
        CStrLine* rec = GetStrLineIfValid(start.y);
        // A line that lies in a file changed on disk cannot be had: nothing is deleted, and
        // the status says why.
        if (!rec && start.y >= 0 && start.y < GetLogicalLines())
            if (const ov::HRESULT changed = CheckSourceUnchanged(*this); changed < 0)
                return changed;
        if (!rec || start.x > rec->GetLength())
            return ov::S_OK;
    }
    // A range with a line of a changed file it cannot have is refused before the CR LF
    // joins or the pieces of a filtered range below record anything (the deletion would
    // stop after them). Only those cases check here: Undo and Redo and a range of two shown
    // lines go straight to the deletion, which has its lines before it records.
    const CEditState& state = GetEditState();
    const bool edit = !state.m_bUndoing && !state.m_bRedoing;
    const auto twoShown = [&] { return end.y == start.y + 1 && !IsHiddenLine(start.y) && !IsHiddenLine(end.y); };
    const bool joins = edit && end.y > start.y + 1;
    const bool hiddenPair = edit && IsFilterApplied() && end.y == start.y + 1 && !twoShown();
    if (joins || hiddenPair) {
        if (const ov::HRESULT changed = CheckSourceUnchanged(*this);
            changed < 0 && RangeReadsSourceFile(*this, start.y, end.y + 1))
            return changed;
    }
    if (joins)
        JoinCrLfPairsIn(start, end, defer);
    // A range of two lines of which one is hidden (a Select All from a hidden first line)
    // keeps that line too: only a range of two shown lines joins them as one range.
    if (!IsFilterApplied() || !edit || end.y <= start.y || twoShown())
        return DeleteStringLogicalSub(start, end, defer, flags);
    return DeleteVisibleText(start, end, defer, flags);
}

void CDocCore::JoinCrLfPairsIn(CPointU start, CPointU& end, bool defer)
{
    // A CR line before an empty LF line reads as one CR LF, and the undo of the deletion
    // puts it back as one: such a pair inside the range becomes one CR LF line first, in
    // two recorded steps whose undo gives the pair back.
    // The records are walked with the chunk iterator (a range can hold millions of lines);
    // a join changes the array, so the iterator starts again at the joined line.
    CStrLineArray::CIterator it;
    it.Init(m_aLines, start.y, GetLineCount(), 1, start.y, true);
    for (int64_t y = start.y; y + 2 <= end.y && y + 2 < GetLineCount(); ++y, it.Next()) {
        const auto* rec = reinterpret_cast<const CStrLine*>(it.m_pCur);
        if (rec && rec->GetLineEnd() != LineEndCr)
            continue;
        if (!IsCrLfPair(y) || (y == start.y && start.x > GetLineLength(y, true)))
            continue;
        // A filter deletes only visible lines: a pair with a hidden line is not joined.
        if (IsFilterApplied() && (IsHiddenLine(y) || IsHiddenLine(y + 1)))
            continue;
        if (!JoinCrLfPair(y, defer))
            return;
        --end.y;
        it.Init(m_aLines, y, GetLineCount(), 1, y, true);
    }
}

bool CDocCore::IsCrLfPair(int64_t y)
{
    return y >= 0 && y + 1 < GetLineCount() && GetReturnType(y) == LineEndCr && GetReturnType(y + 1) == LineEndLf &&
           GetLineLength(y + 1, true) == 0;
}

namespace {

/// Flag bits a split pair takes back (the line end, marks, bookmark, hidden state).
constexpr uint8_t KeptPairBits = LINE_END_MASK | LINE_HIDDEN | LINE_BOOKMARK | LINE_CHANGED_BEFORE;

}  // namespace

CDocCore::CCrLfPairFlags CDocCore::CrLfPairFlags(int64_t y)
{
    const CStrLine* rec = RecordAt(y);
    const CStrLine* next = RecordAt(y + 1);
    return {rec->m_byFlags, uint16_t(rec->m_wFlags & LineFlag::Changed), next->m_byFlags,
            uint16_t(next->m_wFlags & LineFlag::Changed)};
}

void CDocCore::SplitCrLfPair(int64_t y, const CCrLfPairFlags& flags)
{
    CStrLine* rec = RecordAt(y);
    rec->m_byFlags = uint8_t((rec->m_byFlags & ~KeptPairBits) | (flags.byFlags & KeptPairBits));
    rec->m_wFlags = uint16_t((rec->m_wFlags & ~LineFlag::Changed) | flags.wChanged);
    auto* next = reinterpret_cast<CStrLine*>(m_aLines.InsertAt(y + 1));
    if (!next)
        ov::RaiseNoMemory();
    next->m_pText = &EmptyStrStruct;
    next->m_byFlags = uint8_t(flags.byNextFlags & KeptPairBits);
    next->m_wFlags = uint16_t(LineFlag::Held | flags.wNextChanged);
    ShiftLoadedForInsert(y + 1, 1);
    m_bFileOrderIntact = 0;
    InvalidateLayout();
}

bool CDocCore::JoinCrLfPair(int64_t y, bool defer)
{
    // The CR goes (the lines join as an LF line), then comes back before that LF.
    const int64_t length = GetLineLength(y, true);
    const int64_t lines = GetLineCount();
    const CCrLfPairFlags flags = CrLfPairFlags(y);
    // Joins run on edits only (not while Undo or Redo replays): the steps go to the undo
    // list.
    const CHistoryMark mark = m_UndoList.Mark();
    try {
        CPointU cr{length, y};
        if (!ov::Failed(DeleteStringLogicalSub(cr, {0, y + 1}, defer, 0))) {
            CPointU at{length, y};
            if (!ov::Failed(InsertStringLogical(at, u"\r", false, false, false, 0, 0, CInsertOptions{})))
                return true;
        }
    } catch (const std::bad_alloc&) {
        // Memory ran out in an edit: what it did is taken back below.
    }
    // A failed edit: a line break that went is put back (the joined line is split into the
    // pair again; its text is the pair's whether or not the CR came back) and the steps
    // recorded go, so that no CR is lost and no Undo puts a line break where there was none.
    if (GetLineCount() == lines - 1 && GetLineLength(y, true) == length)
        SplitCrLfPair(y, flags);
    UndoHistory(mark);
    if (!defer)
        SetViewLines(0, GetLogicalLines(), -1, false);
    return false;
}

ov::HRESULT CDocCore::DeleteVisibleText(CPointU& start, CPointU end, bool defer, uint32_t flags)
{
    if (start.x == 0 && end.x == 0)
        return DeleteNotHiddenString(start, end, defer);
    // Each run of shown lines goes as one range (ForEachShownRun).
    ov::HRESULT status = ov::S_OK;
    CPointU top = start;
    ov::ForEachShownRun(*this, start, end, [&](CPointU from, CPointU to) {
        // The top-most run gives the start back, also when nothing of it goes.
        top = from;
        if (!Before(from, to))
            return true;
        status = DeleteStringLogicalSub(from, to, defer, flags);
        top = from;
        return status >= 0;
    });
    if (status < 0)
        return status;
    start = top;
    return status;
}

ov::HRESULT CDocCore::DeleteStringLogicalSub(CPointU& start, CPointU end, bool defer, uint32_t flags)
{
    CSpannedEditScope spanned(*this);
    // An end past the document is the end of its last line.
    if (GetLineCount() > 0 && end.y >= GetLineCount())
        end = CPointU{GetLineLength(GetLineCount() - 1, true), GetLineCount() - 1};
    if (!Before(start, end))
        return ov::S_OK;
    const CPointU startIn = start;
    // A start between the CR and the LF, or past the CR of a CR line: an empty LF line
    // left after the CR joins it again as CR LF (the undo step of a text put there).
    const bool breakStart = start.y + 1 < GetLineCount() && start.x == GetLineLength(start.y, true) + 1 &&
                            (GetReturnType(start.y) == LineEndCr || GetReturnType(start.y) == LineEndCrLf);
    // The lines the deletion changes (its ends as set below) are had before the text for
    // Undo is taken, which may already ask whether to go on without Undo: one of a changed
    // file that cannot be read ends it in the file-changed words, nothing asked or changed.
    // They are pinned first, so that neither the second fetch nor the loads of the text for
    // Undo let the first one go again: had once, they stay had until the deletion is done.
    CLinePins pins(*this, {});
    {
        const int64_t count = GetLineCount();
        CPointU from = start, to = end;
        if (from.y < count && from.x >= GetLogicalLineLengthWithCrLf(from.y, 0))
            from = CPointU{0, from.y + 1};
        if (to.y + 1 < count && to.x >= GetLogicalLineLengthWithCrLf(to.y, 0))
            to = CPointU{0, to.y + 1};
        if (Before(from, to) && from.y < count) {
            pins.Add(from.y);
            pins.Add(to.y);
            if (!GetStrLine(from.y) || (to.y != from.y && !GetStrLine(to.y)))
                return LineUnreadStatus(*this);
        }
    }
    std::unique_ptr<char16_t[]> text;
    int64_t textLen = 0;
    const ov::HRESULT taken = GetRangeText(this, start, end, &text, &textLen);
    if (taken < 0 && taken != S_TOO_LARGE_TO_UNDO)
        return taken;
    const bool haveText = taken >= 0 && text;

    if (start.y < GetLineCount() && start.x >= GetLogicalLineLengthWithCrLf(start.y, 0))
        start = CPointU{0, start.y + 1};
    // An end after a line's break is the start of the next line: the break goes too, as
    // the undo text says.
    if (end.y + 1 < GetLineCount() && end.x >= GetLogicalLineLengthWithCrLf(end.y, 0))
        end = CPointU{0, end.y + 1};
    if (!Before(start, end) || start.y >= GetLineCount())
        return ov::S_OK;
    // The CR of a CR line before an empty LF line goes: the lines join and read as an LF,
    // and the undo step must not pair that CR with the LF again.
    const bool crApart = end.x == 0 && end.y > start.y && end.y + 1 < GetLineCount() &&
                         GetReturnType(end.y - 1) == LineEndCr && GetReturnType(end.y) == LineEndLf &&
                         GetLineLength(end.y, true) == 0;
    const uint32_t revision = GetLineRevision(start.y);
    // Cut before the lines change: the pieces follow the lines' lengths. Their text blocks
    // (or the one text's) and the room for every record of the step are taken now too, so
    // that recording the lines' revisions and marks before the change and the text after it
    // (an Undo's or a Redo's way back included) needs no memory. Memory running out here
    // leaves the text as it was.
    std::vector<CDeletedPiece> pieces;
    const CEditState& editState = GetEditState();
    const bool replaying = editState.m_bUndoing || editState.m_bRedoing || ReplayIsRollingBack();
    CHistoryList& target = editState.m_bUndoing ? m_RedoList : m_UndoList;
    auto cut = [&] {
        if (haveText)
            pieces = CutAtOwnBreaks(*this, start, end, text.get(), textLen);
        // A replay takes the room for one text of its way back itself.
        if ((replaying && pieces.empty()) || WayBackGivenUp())
            return;
        const size_t one = size_t(textLen) + 1;
        std::vector<size_t> units;
        units.reserve(pieces.size());
        for (const CDeletedPiece& piece : pieces)
            units.push_back(size_t(piece.length) + 1);
        const size_t* blocks = pieces.empty() ? &one : units.data();
        const size_t count = pieces.empty() ? (haveText ? 1 : 0) : units.size();
        if (!replaying) {
            if (!TakeRoomBeforeChange(DeletionRecords(end.y - start.y + 1, count), blocks, count))
                ov::RaiseNoMemory();
            return;
        }
        const size_t records = target.Size() + pieces.size() + 8, capacity = target.m_aRecords.capacity();
        if (records <= HistoryRecordLimit && records > capacity)
            target.m_aRecords.reserve(std::max(records, std::min<size_t>(capacity + capacity / 2, HistoryRecordLimit)));
        if (!TakeMoreHistoryTextSpares(target, blocks, count))
            ov::RaiseNoMemory();
    };
    if ((haveText || !replaying) && !ov::CallCatchNoMemory(cut)) {
        if (ov::GetNoMemoryScope())
            ov::RaiseNoMemory();
        pieces.clear();  // no scope to tell the failure to: the one record, as before
    }
    // The blocks no piece took go back to the list's heap however the deletion ends.
    const CMoreSparesBack sparesBack(target);
    // A deletion that fails before a line changed leaves the records below no step.
    CRecordsBeforeChange beforeChange(*this);
    SaveHistoryRevision(start.y, end.y + 1);
    // Lines joined or taken out: their marks, for the way back (before the text's records
    // still to come: its pieces, or the one text).
    if (end.y > start.y)
        SaveHistoryLineMarks(start.y, end.y + 1, std::max<uint64_t>(pieces.size(), 1));

    const CPointU spanFrom = start, spanEnd = end;
    int32_t kind = 4;
    bool laidOut = true;
    bool bookmarkMoved = false;
    int64_t lastLine = start.y;
    if (end.y == start.y) {
        CStrLine* rec = GetStrLine(start.y);
        if (!rec) {
            beforeChange.Failed();
            return LineUnreadStatus(*this);
        }
        const uint8_t lineEnd = rec->GetLineEnd();
        const int32_t limit = rec->GetLength() + LineEndUnits[lineEnd] - (lineEnd != LineEndNone ? 1 : 0);
        const int rows = rec->DeleteString(this, int32_t(start.x), int32_t(std::min<int64_t>(end.x, limit)), start.y,
                                           nullptr, 0, nullptr, 0);
        if (rows < 0) {
            beforeChange.Failed();
            return rows;
        }
        // Unchanged rows leave every view line where it was: only the line's own state
        // (filter, outline, comment) is looked at again. The text has changed: memory
        // running out for the view lines waits until the step is recorded (below).
        if (rows == 0) {
            kind = 3;
            if (!defer) {
                auto layOut = [&] { SetViewLines(start.y, 1, -1, false); };
                laidOut = ov::CallCatchNoMemory(layOut);
            }
        } else if (!defer) {
            bool later = false;
            // Only this line's text changed: the walk below it ends where the states agree.
            auto layOut = [&] { later = SetViewLinesSub(start.y, 1, -1, EStateWalk::UntilSettled).first; };
            laidOut = ov::CallCatchNoMemory(layOut);
            if (later || !laidOut)
                kind = 3;
        }
    } else {
        const ov::HRESULT status = DeleteLineSpan(start, end, defer, bookmarkMoved, lastLine);
        if (status < 0) {
            beforeChange.Failed();
            return status;
        }
        kind = 3;
    }
    if (breakStart && JoinCrLfBreak(startIn.y, defer)) {
        start = CPointU{GetLineLength(startIn.y, true) + 1, startIn.y};
        lastLine += 1;
        kind = 3;
    }
    IDocObserver* observer = GetObserver();
    CEditState& state = GetEditState();
    // The lines have changed: memory running out while the views and the observer hear of
    // it must not cost the step its record. The record is written first, then the failure
    // goes on to the caller.
    auto notify = [&] {
        if (bookmarkMoved && state.m_bNotifyViews) {
            observer->OnRedrawLines(0, -1, 0x104000000ull);
            observer->OnDocumentChanged();
        }
        observer->OnLinesChanged(0, -1);
        CDocUpdateInfo info;
        info.m_nFirst = startIn.y;
        info.m_nCurrent = start.y;
        info.m_nLineDelta = start.y - lastLine;
        info.m_nKind = kind;
        // A CR joined again to its LF took a line more than the span tells.
        info.m_bSpan = !breakStart;
        info.m_ptFrom = info.m_ptNewEnd = spanFrom;
        info.m_ptOldEnd = spanEnd;
        if (state.m_bNotifyViews)
            NotifyViewsEdit(info);
        else
            FollowViewsQuietly(info);
        spanned.Told(info.m_bSpan);
    };
    const bool told = ov::CallCatchNoMemory(notify) && laidOut;
    if (start.y < GetLineCount() && start.x > GetLogicalLineLengthWithCrLf(start.y, 0))
        start = CPointU{0, start.y + 1};
    if (haveText) {
        // The text's breaks are kept inside a line only where the text says so (a cell's
        // or a joined record's own breaks): a kept read asked for by the caller (a Redo
        // passing on its record's) is no rule for text that may run over lines.
        uint32_t op = HistoryOp::DeleteText | (flags & ~UndoCsvLineBreak) | (crApart ? HistoryFlag::CrApart : 0);
        if (m_nCsvMode != 0 && end.y == start.y && std::u16string_view(text.get(), size_t(textLen)).find_first_of(u"\r\n") != std::u16string_view::npos)
            op |= UndoCsvLineBreak;
        // With pieces, all at the start: the text comes back whole, each line's own breaks
        // inside it.
        SaveTakenText(this, start, start, op, text.get(), textLen, pieces, true, revision);
    }
    SetModifiedFlagInternal(true);
    if (!told)
        ov::RaiseNoMemory();
    return ov::S_OK;
}

bool CDocCore::JoinCrLfBreak(int64_t line, bool defer)
{
    if (line < 0 || line + 2 >= GetLineCount() || GetReturnType(line) != LineEndCr ||
        GetReturnType(line + 1) != LineEndLf || GetLineLength(line + 1, true) != 0)
        return false;
    CStrLine* rec = GetStrLine(line);
    if (!rec)
        return false;
    rec->SetLineEnd(LineEndCrLf);
    rec->MarkEdited(this);
    OnDeleteLines(line + 1, line + 2);
    DeleteLines(line + 1, line + 2, defer);
    return true;
}

ov::HRESULT CDocCore::DeleteLineSpan(CPointU start, CPointU end, bool defer, bool& bookmarkMoved, int64_t& lastLine)
{
    SaveCrLfDef();
    // Both lines are had once each, before the first change, and pinned while the deletion
    // works on them: a temporary line file lets the oldest loaded line go as another loads,
    // and the second fetch must not take the first one's text away.
    const CLinePins pins(*this, {start.y, end.y});
    CStrLine* endRec = GetStrLine(end.y);
    CStrLine* rec = endRec ? GetStrLine(start.y) : nullptr;
    if (!rec || !endRec || !rec->InMemory() || !endRec->InMemory())
        return LineUnreadStatus(*this);
    lastLine = end.y;
    // An end between the CR and the LF of the last line takes its CR: the LF stays.
    // The end line is marked edited only once the deletion stands: a join that fails, by
    // its status or by running out of memory, gives the CR back and leaves the line as it
    // was, so that the records before the change leave no step.
    const bool endCr = endRec->GetLineEnd() == LineEndCrLf && end.x == int64_t(endRec->GetLength()) + 1;
    struct CEndCrBack {
        CStrLine* rec;  // null once the deletion stands
        ~CEndCrBack()
        {
            if (rec)
                rec->SetLineEnd(LineEndCrLf);
        }
    } endCrBack{endCr ? endRec : nullptr};
    const auto endCrStands = [&] {
        if (endCrBack.rec)
            endRec->MarkEdited(this);
        endCrBack.rec = nullptr;
    };
    if (endCr)
        endRec->SetLineEnd(LineEndLf);
    const bool joinable = start.x + int64_t(endRec->GetLength()) - std::min<int64_t>(end.x, endRec->GetLength()) <
                          JoinLimitUnits;
    if (!joinable && start.x == 0) {
        bookmarkMoved = (rec->m_byFlags & LINE_BOOKMARK) != 0;
        DropBookmark(this, rec);
    }
    const int32_t length = rec->GetLength();
    // Between the CR and the LF: the line keeps its CR and the lines after it go.
    if (rec->GetLineEnd() == LineEndCrLf && start.x == length + 1) {
        endCrStands();
        rec->SetLineEnd(LineEndCr);
        rec->MarkEdited(this);
        if (end.x > 0)
            endRec->DeleteString(this, 0, int32_t(std::min<int64_t>(end.x, endRec->GetLength())), end.y, nullptr, 0,
                                 nullptr, 0);
        OnDeleteLines(start.y + 1, end.y);
        DeleteLines(start.y + 1, end.y, defer);
        return ov::S_OK;
    }
    if (joinable) {
        const bool head = start.x > 0;
        const bool tail = std::min<int64_t>(end.x, endRec->GetLength()) < int64_t(endRec->GetLength());
        const int status = rec->DeleteString(this, int32_t(start.x), length, start.y, nullptr, 0, endRec,
                                             int32_t(std::min<int64_t>(end.x, endRec->GetLength())));
        if (status < 0)
            return status;  // the lines stay apart as they were: the end line keeps its CR
        endCrStands();
        // The joined line keeps the marks of the text it keeps: from column 0 of the first
        // line the last line's (the first line's own go), else the first line's, with the
        // last line's too when text of it is left (the way back of a break put inside a
        // line's text). Its place in a filter is the join's own (above).
        const uint8_t hidden = rec->m_byFlags & LINE_HIDDEN;
        const bool hadMark = (rec->m_byFlags & LINE_BOOKMARK) != 0;
        const bool endHadMark = (endRec->m_byFlags & LINE_BOOKMARK) != 0;
        if (!head || tail)
            PutTextMarks(*this, *rec, TakeTextMarks(*this, *endRec), head);
        rec->m_byFlags = uint8_t((rec->m_byFlags & ~LINE_HIDDEN) | hidden);
        bookmarkMoved = endHadMark || hadMark != ((rec->m_byFlags & LINE_BOOKMARK) != 0);
        OnDeleteLines(start.y + 1, end.y + 1);
        DeleteLines(start.y + 1, end.y + 1, defer);
        return ov::S_OK;
    }
    // Too long to join: the first line ends without a break before what is left of the last.
    endCrStands();
    rec->DeleteString(this, int32_t(start.x), length, start.y, nullptr, 0, nullptr, 0);
    rec->SetLineEnd(LineEndNone);
    if (end.x > 0)
        endRec->DeleteString(this, 0, int32_t(std::min<int64_t>(end.x, endRec->GetLength())), end.y, nullptr, 0,
                             nullptr, 0);
    OnDeleteLines(start.y + 1, end.y);
    DeleteLines(start.y + 1, end.y, defer);
    return ov::S_OK;
}

void CDocCore::DeleteStringLogicalFast(int32_t from, int32_t to, int64_t line)
{
    if (CStrLine* rec = GetStrLineIfValid(line))
        DeleteStringFast(rec, from, to, line);
}

void CDocCore::DeleteStringFast(CStrLine* rec, int32_t first, int32_t end, int64_t line)
{
    end = std::min(end, rec->GetLength());
    if (end <= first)
        return;
    CEditState& state = GetEditState();
    // A history dropped within this group stays dropped until the next group starts.
    const bool record = !state.m_bHistoryOff && !(state.m_bHistoryLost && !state.m_bNewUndoGroup);
    std::u16string text;
    uint32_t revision = 0;
    if (record) {
        text.assign(rec->GetText() + first, size_t(end - first));
        revision = GetLineRevision(line);
    }
    rec->DeleteString(this, first, end, line, nullptr, 0, nullptr, 0);
    if (!record)
        return;
    auto save = [&] {
        if (m_pfnBeforeFastDeleteRecord)
            m_pfnBeforeFastDeleteRecord(this);
        SaveHistoryDeleteFast(first, end, line, text.data(), revision, int64_t(text.size()));
    };
    if (!ov::CallCatchNoMemory(save)) {
        // Only this group goes unrecorded: the next group starts a new history.
        DropHistoryLists();
        m_nGroupRecords = 0;
        state.m_bHistoryLost = true;
        GetPrompt()->ConfirmNoUndo(false);
        GetObserver()->OnUndoStateChanged();
    }
}

void CDocCore::DeleteWordSub(CStrLine* rec, CPointU pos, CPointU& start, CPointU& end, int kind)
{
    if (kind == 2) {
        end = pos;
        start = pos;
        MoveLogicalCaretSub(rec, start, LeftWord, -1);
    } else if (kind == 1) {
        start = pos;
        end = pos;
        MoveLogicalCaretSub(rec, end, RightWord, -1);
    } else {
        start = pos;
        MoveLogicalCaretSub(rec, start, LeftWord, -1);
        end = start;
        MoveLogicalCaretSub(rec, end, RightWord, -1);
    }
}
