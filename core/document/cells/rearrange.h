#pragma once
// The records of a column rearrangement run (the column sort and Manage Columns end in
// it) on the document's line-range driver, and the bounded copy the key-line sort uses.

#include "core/document/doc_parallel.h"
#include "core/document/str_line.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct CSV;

/// The shared record of one rearrangement: set before the run, only read by the workers
/// (the head's stop flag aside).
struct CSortColData : CParallelData {
    const CSV* m_pSV = nullptr;
    const char16_t* m_pszDelimiter = nullptr;
    int32_t m_nDelimiterLen = 0;
    /// Output cell i takes input cell m_vOrder[i]; every entry is 0 or more.
    std::vector<int> m_vOrder;
    /// Largest entry + 1 (1 for an empty order): a non-empty line needs that many cells.
    int32_t m_nNeedCells = 1;
    /// Some input cell is named twice: a new line may be longer than old length + separator.
    bool m_bRepeatColumn = false;
    /// Seam for tests: the store of this line fails with m_nFaultStatus (-1: none); out of
    /// memory raises the out-of-memory escape there.
    int64_t m_nFaultLine = -1;
    ov::HRESULT m_nFaultStatus = 0;
};

/// The per-slot record: the read and write context (owned), the scratch buffer the
/// file-backed readers decode into, and the slot's lines rewritten in `nCount`.
struct CSortColUniqData : CParallelSlot {
    CSortColUniqData() = default;
    CSortColUniqData(const CSortColUniqData&) = delete;
    CSortColUniqData& operator=(const CSortColUniqData&) = delete;
    ~CSortColUniqData();
    /// Makes the context on the slot's heap and, for file-backed lines, sizes the scratch
    /// buffer for the longest line. 0; running out of memory raises the escape.
    ov::HRESULT Initialize(CDocCore* doc, CSortColData* data);

    CLineBuf m_bufText;
};

/// Copies at most count units of source, stopping at a NUL, into dest and ends it with a
/// NUL; a copy longer than capacity - 1 units is cut there (nothing with capacity 0).
/// Returns 0.
int32_t CopyStringBoundedW(char16_t* dest, size_t capacity, const char16_t* source, size_t count);
