// Where the points of the other views of a document go after an edit in one of them.
#include "core/document/doc_core.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <utility>

namespace {

bool Before(CPointU a, CPointU b) { return a.y < b.y || (a.y == b.y && a.x < b.x); }

}  // namespace

void CDocCore::NoteMarkedModified()
{
    // An edit of a span marks the document modified itself, inside its scope.
    if (m_nSpannedEditDepth > 0)
        m_bMarkedInSpannedEdit = true;
    else
        NoteChangeWithoutSpan();
}

CDocCore::CSpannedEditScope::CSpannedEditScope(CDocCore& doc)
    : m_doc(doc), m_bOuterMarked(doc.m_bMarkedInSpannedEdit)
{
    ++m_doc.m_nSpannedEditDepth;
    // The markings made from here on are this edit's.
    m_doc.m_bMarkedInSpannedEdit = false;
}

CDocCore::CSpannedEditScope::~CSpannedEditScope()
{
    --m_doc.m_nSpannedEditDepth;
    const bool marked = m_doc.m_bMarkedInSpannedEdit;
    // One that changed nothing (an empty deletion) marked nothing; one that handed its change
    // on leaves it to the edits it handed to, which counted themselves.
    if (!m_bSpan && !m_bHandedOn && marked)
        m_doc.NoteChangeWithoutSpan();
    // The edit around this one changed the text too: an untold exit of its own after this
    // one still counts.
    m_doc.m_bMarkedInSpannedEdit = m_bOuterMarked || marked;
}

CDocUpdateInfo RangeEdit(CPointU from, CPointU oldEnd, CPointU newEnd)
{
    CDocUpdateInfo edit;
    edit.m_nFirst = edit.m_nCurrent = from.y;
    edit.m_nLineDelta = newEnd.y - oldEnd.y;
    edit.m_nKind = 3;
    edit.m_bSpan = true;
    edit.m_ptFrom = from;
    edit.m_ptOldEnd = oldEnd;
    edit.m_ptNewEnd = newEnd;
    return edit;
}

CDocUpdateInfo LinesMoved(int64_t first, int64_t end, int64_t by)
{
    CDocUpdateInfo moved;
    moved.m_nFirst = moved.m_nCurrent = first;
    moved.m_nKind = 3;
    // No text changed: the span is told (so several selections follow) and empty, at the
    // first line taking part.
    moved.m_bSpan = true;
    moved.m_ptFrom = moved.m_ptOldEnd = moved.m_ptNewEnd = {0, std::min(first, first + by)};
    moved.m_nMovedEnd = end;
    moved.m_nMovedBy = by;
    return moved;
}

void CDocCore::BeginLinesMove(int64_t top)
{
    if (m_nLinesMoveDepth++ == 0) {
        m_nLinesMoveTop = std::max<int64_t>(top, 0);
        m_nLinesBeforeMove = GetLineCount();
    }
}

void CDocCore::EndLinesMove(const CDocUpdateInfo& told)
{
    if (m_nLinesMoveDepth <= 0 || --m_nLinesMoveDepth > 0)
        return;
    // The edits inside told no view and counted nothing: the move tells its own.
    if (!told.m_bSpan)
        NoteChangeWithoutSpan();
    // (Called from scopes that end on every way out, an unwinding one's too.)
    auto tell = [&] {
        if (GetEditState().m_bNotifyViews)
            NotifyViewsEdit(told);
        else
            FollowViewsQuietly(told);
    };
    if (!ov::CallCatchNoMemory(tell))
        NoteChangeWithoutSpan();
}

void CDocCore::EndStoppedLinesMove()
{
    if (m_nLinesMoveDepth != 1)
        return EndLinesMove(CDocUpdateInfo{});
    CDocUpdateInfo changed;
    changed.m_nFirst = changed.m_nCurrent = std::min(m_nLinesMoveTop, std::max<int64_t>(GetLineCount() - 1, 0));
    changed.m_nKind = 3;
    changed.m_nLineDelta = GetLineCount() - m_nLinesBeforeMove;
    EndLinesMove(changed);
}

void CDocCore::SaveHistoryLinesMoved(int64_t first, int64_t end, int64_t by)
{
    if (by == 0 || end <= first)
        return;
    SaveHistory({0, first}, {int64_t(uint32_t(int32_t(by))), end - 1}, HistoryOp::Nothing | HistoryFlag::LinesMoved, 0,
                nullptr, 0, 0, false, RevisionModified);
}

void CDocCore::ReplayLinesMovedMark(const CHistoryRecord& record)
{
    const int64_t first = record.topY, end = record.bottomY + 1, by = int32_t(record.bottomX);
    // (A mark of a move that stopped part-way tells nothing.)
    if (by == 0)
        return;
    // The way back holds the opposite move, its marks in the opposite order.
    SaveHistoryLinesMoved(first + by, end + by, -by);
    if (!m_bReplayedLinesMoveOpen) {
        m_bReplayedLinesMoveOpen = true;
        BeginLinesMove(std::min(first, first + by));
        return;
    }
    m_bReplayedLinesMoveOpen = false;
    // Lines that are not all there (a step stopped part-way before) are told as changed.
    if (first < 0 || end > GetLineCount() || first + by < 0 || end + by > GetLineCount())
        return EndStoppedLinesMove();
    EndLinesMove(LinesMoved(first, end, by));
}

void CDocCore::CloseReplayedLinesMove()
{
    if (std::exchange(m_bReplayedLinesMoveOpen, false))
        EndStoppedLinesMove();
}

CPointU FollowEdit(const CDocUpdateInfo& info, CPointU p)
{
    if (info.m_pLineTo) {
        const int64_t i = p.y - info.m_nFirst;
        if (i >= 0 && i < int64_t(info.m_pLineTo->size()))
            p.y = (*info.m_pLineTo)[size_t(i)];
        return p;
    }
    if (info.m_nMovedBy != 0) {
        // A point on a moved line goes with it; one on a line it passed goes the other way
        // by the moved lines' count.
        const int64_t first = info.m_nFirst, end = info.m_nMovedEnd, by = info.m_nMovedBy;
        if (p.y >= first && p.y < end)
            p.y += by;
        else if (by > 0 && p.y >= end && p.y < end + by)
            p.y -= end - first;
        else if (by < 0 && p.y >= first + by && p.y < first)
            p.y += end - first;
        return p;
    }
    const int64_t delta = info.m_nLineDelta;
    if (info.m_bSpan && info.m_ptNewEnd.y - info.m_ptOldEnd.y == delta && !Before(info.m_ptOldEnd, info.m_ptFrom) &&
        !Before(info.m_ptNewEnd, info.m_ptFrom)) {
        if (!Before(info.m_ptFrom, p))
            return p;
        if (Before(p, info.m_ptOldEnd))
            return info.m_ptFrom;
        if (p.y == info.m_ptOldEnd.y)
            return {info.m_ptNewEnd.x + (p.x - info.m_ptOldEnd.x), info.m_ptNewEnd.y};
        return {p.x, p.y + delta};
    }
    const int64_t at = info.m_nCurrent;
    if (delta > 0) {
        // Lines inserted at `at`: a point there or below moves with its line.
        if (p.y >= at)
            p.y += delta;
    } else if (p.y > at - delta) {
        // Lines after `at` merged into it: a point below them moves up with its line,
        p.y += delta;
    } else if (p.y > at) {
        // and one on a removed line goes to the line they merged into.
        p.y = at;
    }
    return p;
}
