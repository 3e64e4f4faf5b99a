#pragma once
// The progress window of a cell command the view runs (deleting or clearing cells, deleting
// columns): the document's long roads report to it and its Stop ends them.

#include "core/document/doc_core.h"
#include "core/runtime/host/progress_hooks.h"

/// Lends the document a progress window for the command's scope (a window of its own, or
/// the test's seam), unless one is lent already (an Undo's, the converter bar's); the
/// document's own comes back at the end.
class CCellCommandProgress {
public:
    CCellCommandProgress(CDocCore& doc, CDocProgress* seam) : m_doc(doc), m_pBefore(doc.m_pEditProgress)
    {
        if (m_pBefore)
            return;
        constexpr uint16_t TitleCells = 538;
        CDocProgress& progress = seam ? *seam : m_own;
        progress.m_wTitle = TitleCells;
        doc.m_pEditProgress = &progress;
    }
    ~CCellCommandProgress() { m_doc.m_pEditProgress = m_pBefore; }
    CCellCommandProgress(const CCellCommandProgress&) = delete;
    CCellCommandProgress& operator=(const CCellCommandProgress&) = delete;

private:
    CDocCore& m_doc;
    CDocProgress* m_pBefore;
    CProgressDlg m_own;
};
