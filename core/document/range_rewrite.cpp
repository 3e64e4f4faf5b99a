// The frame of a whole-range rewrite: old text and revision before, undo steps after, the
// way back after a failure part-way.

#include "core/document/range_rewrite.h"
#include "core/document/history/history_list.h"
#include "core/document/history/range_text.h"
#include "core/document/read/thread_buf.h"

#include <algorithm>

namespace {

constexpr uint32_t UndoAheadOfRewrite = 0x4000005;
constexpr uint32_t UndoInsertRange = 3;

}  // namespace

template <class TVisit>
void CRangeRewrite::ForEachOldLine(TVisit&& visit) const
{
    const char16_t* p = m_oldText.get();
    const char16_t* end = p + m_nOldLength;
    for (int64_t y = m_nTop; y <= m_nBottom && p; ++y) {
        const char16_t* e = y == m_nBottom ? end : std::min(end, p + m_anOldLengths[size_t(y - m_nTop)]);
        visit(y, p, int32_t(e - p));
        p = e;
        const CStrLine* rec = m_doc.RecordAt(y);
        const uint8_t kind = rec ? rec->GetLineEnd() : LineEndNone;
        if (kind == LineEndCrLf && end - p >= 2 && p[0] == u'\r' && p[1] == u'\n')
            p += 2;
        else if (p < end && (*p == u'\r' || *p == u'\n'))
            ++p;
    }
}

CRangeRewrite::CRangeRewrite(CDocCore& doc, int64_t top, int64_t bottom)
    : m_doc(doc), m_nTop(top), m_nBottom(bottom), m_nOldBottomLength(doc.GetLineLength(bottom, true)),
      m_checkpoint(doc)
{
}

CRangeRewrite::~CRangeRewrite()
{
    EndBulk();
}

void CRangeRewrite::EndBulk()
{
    if (m_bBulk)
        m_doc.GetEditState().m_bBulkEdit = m_bBulkBefore;
    m_bBulk = false;
}

ov::HRESULT CRangeRewrite::Begin()
{
    m_nRevision = m_doc.GetLineRevision(m_nTop);
    m_doc.SaveHistoryRevision(0, m_nBottom + 1);
    const ov::HRESULT taken = GetRangeText(&m_doc, CPointU{0, m_nTop}, CPointU{m_nOldBottomLength, m_nBottom},
                                           &m_oldText, &m_nOldLength);
    if (taken < 0 && taken != S_TOO_LARGE_TO_UNDO) {
        m_checkpoint.Restore();
        return taken;
    }
    m_bKept = taken >= 0;
    if (m_bKept) {
        m_anSepPos = m_doc.m_anSepPos;
        m_abColumnAlign = m_doc.m_abColumnAlign;
        m_abChanged.resize(size_t(std::max<int64_t>(m_nBottom + 1 - m_nTop, 0)));
        for (int64_t y = m_nTop; y <= m_nBottom; ++y) {
            const CStrLine* rec = m_doc.GetStrLine(y);
            m_abChanged[size_t(y - m_nTop)] = rec && (rec->m_wFlags & LineFlag::Changed) != 0;
        }
        m_anOldLengths.resize(m_abChanged.size());
        for (int64_t y = m_nTop; y <= m_nBottom; ++y)
            m_anOldLengths[size_t(y - m_nTop)] = m_doc.GetLineLength(y, true);
        ForEachOldLine([&](int64_t, const char16_t* p, int32_t n) {
            m_bInlineBreaks = m_bInlineBreaks || std::any_of(p, p + n, [](char16_t c) { return c == u'\r' || c == u'\n'; });
        });
    }
    CEditState& state = m_doc.GetEditState();
    m_bBulkBefore = state.m_bBulkEdit;
    state.m_bBulkEdit = true;
    m_bBulk = true;
    return taken;
}

CRangeRewrite::EOutcome CRangeRewrite::Finish(ov::HRESULT status, int64_t changedLines)
{
    EndBulk();
    if (changedLines <= 0) {
        // Nothing was rewritten: no group for an edit that never happened.
        if (m_bKept)
            m_checkpoint.Restore();
        m_oldText.reset();
        return EOutcome::Nothing;
    }
    bool rolledBack = false;
    if (status < 0 && m_bKept && PutOldTextBack()) {
        m_checkpoint.Restore();
        m_doc.m_anSepPos = m_anSepPos;
        m_doc.m_abColumnAlign = m_abColumnAlign;
        rolledBack = true;
    } else if (m_bKept && m_bInlineBreaks) {
        SaveHistoryByLine();
        m_doc.SetModifiedFlagInternal(true);
    } else if (m_bKept) {
        // Success, or a way back that failed itself: the old text stays undoable.
        m_doc.SaveHistory(CPointU{0, m_nTop}, CPointU{m_nOldBottomLength, m_nBottom}, UndoAheadOfRewrite, 0,
                          m_oldText.get(), m_nOldLength, 0, true, m_nRevision);
        m_doc.SetModifiedFlagInternal(true);
        m_doc.SaveHistory(CPointU{0, m_nTop}, CPointU{m_doc.GetLineLength(m_nBottom, true), m_nBottom},
                          UndoInsertRange, 0, nullptr, 0, 0, true, m_nRevision);
    }
    m_oldText.reset();
    m_doc.m_bFileOrderIntact = 0;
    Relayout();
    if (rolledBack) {
        m_doc.NotifyViews(0);
        return EOutcome::RolledBack;
    }
    m_doc.SetModifiedFlagInternal(true);
    if (status >= 0)
        m_doc.OnAfterEdit();
    m_doc.NotifyViews(0);
    return status >= 0 ? EOutcome::Done : EOutcome::KeptChanged;
}

void CRangeRewrite::Relayout()
{
    m_doc.InvalidateLayout();
    m_doc.ReCalcPos(false, m_nTop, m_nBottom + 1, false);
}

void CRangeRewrite::SaveHistoryByLine()
{
    bool first = true;
    ForEachOldLine([&](int64_t y, const char16_t* old, int32_t n) {
        CStrLine* rec = m_doc.GetStrLine(y);
        if (!rec)
            return;
        const int32_t len = rec->GetLength();
        const char16_t* now = rec->GetText();
        if (len == n && (n == 0 || std::equal(old, old + n, now)))
            return;
        // The replacement of the whole line: its undo puts the old text back inside the line.
        m_doc.SaveHistory(CPointU{0, y}, CPointU{len, y}, HistoryOp::ReplaceText, 0, old, n, 0, first,
                          RevisionModified);
        first = false;
    });
}

bool CRangeRewrite::PutOldTextBack()
{
    CThreadBuf staging(&m_doc, true, false);
    const char16_t* p = m_oldText.get();
    const char16_t* end = p + m_nOldLength;
    bool ok = true;
    for (int64_t y = m_nTop; y <= m_nBottom && ok; ++y) {
        const char16_t* e = p;
        if (y == m_nBottom)
            e = end;
        else if (!m_anOldLengths.empty())
            e = std::min(end, p + m_anOldLengths[size_t(y - m_nTop)]);
        else
            while (e < end && *e != u'\r' && *e != u'\n')
                ++e;
        CStrLine* rec = m_doc.GetStrLine(y);
        const bool wasChanged = m_abChanged.empty() ? true : bool(m_abChanged[size_t(y - m_nTop)]);
        const int32_t n = int32_t(e - p);
        // A line the work did not touch keeps its record (its text may still lie in the
        // source file); one whose text in memory is the old text needs no store either.
        const bool untouched = rec && !wasChanged && (rec->m_wFlags & LineFlag::Changed) == 0;
        const bool same = rec && rec->m_pText && rec->m_pText->m_nLen == n &&
                          std::equal(p, e, rec->m_pText->Text());
        if (rec && !untouched && !same) {
            staging.m_nLine = y;
            ok = !ov::Failed(rec->StoreTextInLineFile(&m_doc, p, n, staging));
        } else if (!rec) {
            ok = false;
        }
        if (rec && ok) {
            if (wasChanged)
                rec->m_wFlags |= LineFlag::Changed;
            else
                rec->m_wFlags &= uint16_t(~LineFlag::Changed);
        }
        p = e;
        // The copy ends each line as the line's record says.
        const uint8_t kind = rec ? rec->GetLineEnd() : LineEndNone;
        if (kind == LineEndCrLf && end - p >= 2 && p[0] == u'\r' && p[1] == u'\n')
            p += 2;
        else if (p < end && (*p == u'\r' || *p == u'\n'))
            ++p;
    }
    if (m_doc.UsesTempFile())
        ok = m_doc.FlushThreadBuf(staging) && ok;
    return ok;
}
