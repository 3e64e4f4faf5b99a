#pragma once
// CThreadBuf: one worker's read and write context of a document operation: a window on
// the source file, a pinned block of the temporary line file, and the staging buffer of
// new line texts bound for that file.

#include "core/document/read/my_file.h"

#include <cstdint>
#include <vector>

class CDocCore;
class CMyHeap2Base;
struct CTempFileBlock;

class CThreadBuf {
public:
    /// With reading on (noRead clear) or staging, and a source file open and not held whole, a read
    /// window; with staging and the temporary line file open, a staging buffer. Raises
    /// out of memory when a buffer cannot be had.
    CThreadBuf(CDocCore* doc, bool staging, bool noRead);
    ~CThreadBuf();
    CThreadBuf(const CThreadBuf&) = delete;
    CThreadBuf& operator=(const CThreadBuf&) = delete;

    /// Gives the pinned block of the temporary line file back.
    void ReleasePin();

    CDocCore* m_pDoc;
    CReadWindow m_window;
    /// The line the worker is writing.
    int64_t m_nLine = -1;
    char* m_pStaging = nullptr;
    uint32_t m_cbStaged = 0;
    uint32_t m_cbStagingCap = 0;
    std::vector<int64_t> m_anStagedLines;
    CTempFileBlock* m_pPinned = nullptr;
    /// The worker's arena (null: the document's first).
    CMyHeap2Base* m_pHeap = nullptr;
};
