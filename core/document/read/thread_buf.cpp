/*
 * Allocates a worker's buffers once, on construction, and frees them on destruction, after giving
 * back any block still pinned.
 */
#include "core/document/read/thread_buf.h"

#include "core/document/doc_core.h"
#include "core/runtime/memory/blocks.h"

CThreadBuf::CThreadBuf(CDocCore* doc, bool staging, bool noRead) : m_pDoc(doc)
{
    CMyFile& file = doc->m_File;
    if ((!noRead || staging) && file.IsOpen() && !file.IsHeldWhole())
        m_window.m_pBuf = static_cast<char*>(ov::AlignedAlloc(file.BlockBytes(), 64));
    if (staging && doc->UsesTempFile()) {
        m_cbStagingCap = doc->StagingBytes();
        m_pStaging = static_cast<char*>(ov::AlignedAlloc(m_cbStagingCap, 64));
    }
}

CThreadBuf::~CThreadBuf()
{
    ReleasePin();
    ov::AlignedFree(m_window.m_pBuf);
    ov::AlignedFree(m_pStaging);
}

void CThreadBuf::ReleasePin()
{
    if (m_pPinned)
        m_pPinned->Unpin();
    // Cleared so that a later call, such as the destructor's after an explicit release, cannot
    // unpin the same block twice.
    m_pPinned = nullptr;
}
