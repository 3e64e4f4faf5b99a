#pragma once
// The sum of the numbers in a block of cells or a stretch of text: the shared and per-worker
// records of one pass (T int64_t for the integer pass, double for the real one).

#include "core/document/doc_parallel.h"
#include "core/runtime/host/locale/number_locale.h"

#include <cstdint>
#include <mutex>

struct CSV;

/// Success status of CDocCore::SumCellNumbers whose sum is real (in the real-sum output).
inline constexpr ov::HRESULT S_SUM_IS_REAL = static_cast<ov::HRESULT>(0x20000008u);

/// The request of one pass, shared by its workers. The workers add their totals under
/// m_merge when they end; an integer total that would overflow sets m_bOverflow.
template <class T>
struct CSumCellData : CParallelData {
    int32_t m_nFirstColumn = -1;  ///< first column of the block, -1 for a text sum
    int32_t m_nLastColumn = -1;   ///< last column (inclusive)
    const CSV* m_pMode = nullptr;
    bool m_bFiltered = false;  ///< lines hidden by the filter are skipped
    CNumberLocale m_locale;
    std::mutex m_merge;
    T m_Sum = 0;
    int64_t m_nCount = 0;
    bool m_bOverflow = false;
};

/// One worker: its read context and scratch buffer for lines not held in memory.
template <class T>
struct CSumCellUniqData : CParallelSlot {
    CSumCellUniqData() = default;
    ~CSumCellUniqData();
    CSumCellUniqData(const CSumCellUniqData&) = delete;
    CSumCellUniqData& operator=(const CSumCellUniqData&) = delete;
    /// Makes the read context of a file-backed document; raises out of memory.
    ov::HRESULT Initialize(CDocCore* doc, CSumCellData<T>* data);
    CLineBuf m_bufRead;
};
