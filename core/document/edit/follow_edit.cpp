// Where the points of the other views of a document go after an edit in one of them.
#include "core/document/doc_core.h"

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

CPointU FollowEdit(const CDocUpdateInfo& info, CPointU p)
{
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
