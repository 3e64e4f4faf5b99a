// Where the points of the other views of a document go after an edit in one of them.
#include "core/document/doc_core.h"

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
        ++m_nChangesWithoutSpan;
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
        ++m_doc.m_nChangesWithoutSpan;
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

void CDocCore::BeginLinesMove()
{
    if (m_nLinesMoveDepth++ == 0)
        m_nChangesWithoutSpanBeforeMove = m_nChangesWithoutSpan;
}

void CDocCore::EndLinesMove(const CDocUpdateInfo& told)
{
    if (m_nLinesMoveDepth <= 0 || --m_nLinesMoveDepth > 0)
        return;
    // The edits inside told no view, so their spans do not count: the move tells its own.
    m_nChangesWithoutSpan = m_nChangesWithoutSpanBeforeMove;
    if (!told.m_bSpan)
        ++m_nChangesWithoutSpan;
    if (GetEditState().m_bNotifyViews)
        NotifyViewsEdit(told);
    else
        FollowViewsQuietly(told);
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
        BeginLinesMove();
        return;
    }
    m_bReplayedLinesMoveOpen = false;
    // Lines that are not all there (a step stopped part-way before) are told as changed.
    if (first < 0 || end > GetLineCount() || first + by < 0 || end + by > GetLineCount()) {
        CDocUpdateInfo changed;
        changed.m_nFirst = changed.m_nCurrent = std::max<int64_t>(first, 0);
        return EndLinesMove(changed);
    }
    EndLinesMove(LinesMoved(first, end, by));
}

void CDocCore::CloseReplayedLinesMove()
{
    if (!std::exchange(m_bReplayedLinesMoveOpen, false))
        return;
    CDocUpdateInfo changed;
    EndLinesMove(changed);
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
