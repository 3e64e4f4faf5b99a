#pragma once
// The sum of the numbers in a block of cells or a stretch of text: the shared and per-worker
// records of one pass (T int64_t for the integer pass, double for the real one).

#include "core/document/doc_parallel.h"
#include "core/runtime/host/locale/number_locale.h"

#include <cstdint>

struct CSV;

/// Success status of CDocCore::SumCellNumbers whose sum is real (in the real-sum output).
inline constexpr ov::HRESULT S_SUM_IS_REAL = static_cast<ov::HRESULT>(0x20000008u);

/// The request of one pass, shared by its workers. The driver adds the workers' totals
/// into m_Sum and m_nCount after they ran, in slot order (so a real total has the same
/// bits from run to run); an integer total that would overflow asks for the real pass.
template <class T>
struct CSumCellData : CParallelData {
    int32_t m_nFirstColumn = -1;  ///< first column of the block, -1 for a text sum
    int32_t m_nLastColumn = -1;   ///< last column (inclusive)
    const CSV* m_pMode = nullptr;
    bool m_bFiltered = false;  ///< lines hidden by the filter are skipped
    CNumberLocale m_locale;
    T m_Sum = 0;
    int64_t m_nCount = 0;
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
    /// The driver's merge step: after a run that did not fail, adds this worker's total
    /// and count to the request's; an integer total that would overflow answers
    /// S_SUM_NOT_INTEGER (the real pass then runs), as a real number does.
    ov::HRESULT Merge(CSumCellData<T>& data, ov::HRESULT status);
    CLineBuf m_bufRead;
    T m_Sum = 0;
    int64_t m_nSumCount = 0;
};
