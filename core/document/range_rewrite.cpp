// The frame of a whole-range rewrite: old text and revision before, undo steps after, the
// way back after a failure part-way.

#include "core/document/range_rewrite.h"
#include "core/document/history/range_text.h"
#include "core/document/read/thread_buf.h"

namespace {

constexpr uint32_t UndoAheadOfRewrite = 0x4000005;
constexpr uint32_t UndoInsertRange = 3;

}  // namespace

CRangeRewrite::CRangeRewrite(CDocCore& doc, int64_t top, int64_t bottom)
    : m_doc(doc), m_nTop(top), m_nBottom(bottom), m_nOldBottomLength(doc.GetLineLength(bottom, true)),
      m_checkpoint(doc)
{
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
    return taken;
}

CRangeRewrite::EOutcome CRangeRewrite::Finish(ov::HRESULT status, int64_t changedLines)
{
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
        rolledBack = true;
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

bool CRangeRewrite::PutOldTextBack()
{
    CThreadBuf staging(&m_doc, true, false);
    const char16_t* p = m_oldText.get();
    const char16_t* end = p + m_nOldLength;
    bool ok = true;
    for (int64_t y = m_nTop; y <= m_nBottom && ok; ++y) {
        const char16_t* e = p;
        if (y < m_nBottom)
            while (e < end && *e != u'\r' && *e != u'\n')
                ++e;
        else
            e = end;
        CStrLine* rec = m_doc.GetStrLine(y);
        staging.m_nLine = y;
        ok = rec && !ov::Failed(rec->StoreTextInLineFile(&m_doc, p, int32_t(e - p), staging));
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
