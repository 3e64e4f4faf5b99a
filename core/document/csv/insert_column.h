#pragma once
// Inserting an empty column: the records of one run on the document's line-range driver
// and the growth of a line's text block in a given arena heap.

#include "core/document/doc_parallel.h"
#include "core/document/str_line.h"

#include <cstdint>

struct CSV;

/// The shared record of one insertion: set before the run, only read by the workers (the
/// head's stop flag aside).
struct CInsertColumnData : CParallelData {
    const CSV* m_pSV = nullptr;
    const char16_t* m_pszDelimiter = nullptr;
    int32_t m_nDelimiterLen = 0;
    /// The new cell's index C: cells C and later move one place to the right.
    int32_t m_nColumn = 0;
    /// Seam for tests: the store of this line fails with m_nFaultStatus (-1: none); out of
    /// memory raises the out-of-memory escape there.
    int64_t m_nFaultLine = -1;
    ov::HRESULT m_nFaultStatus = 0;
};

/// The per-slot record: the read and write context (owned, on the slot's heap), the
/// scratch buffer file-backed lines are decoded into, the buffer new texts of file-backed
/// lines are built in, and the slot's rewritten lines in `nCount`.
struct CInsertColumnUniqData : CParallelSlot {
    CInsertColumnUniqData() = default;
    CInsertColumnUniqData(const CInsertColumnUniqData&) = delete;
    CInsertColumnUniqData& operator=(const CInsertColumnUniqData&) = delete;
    ~CInsertColumnUniqData();
    /// Makes the context and, for file-backed lines, sizes both buffers for the longest
    /// line. 0; running out of memory raises the escape.
    ov::HRESULT Initialize(CDocCore* doc, CInsertColumnData* data);

    CLineBuf m_bufRead;
    CBuf<char16_t, int64_t, false, false> m_bufNew;
};

/// `EnsureLineCapacityInHeap` (core/document/str_line.h) sizes the line blocks here.
