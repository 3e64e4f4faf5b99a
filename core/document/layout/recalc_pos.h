#pragma once
// The recalculation of wrap points over line ranges: its shared and per-slot records and
// the per-slot loop family (eight instances: device units or columns, fractional or whole
// widths, with or without classification of the lines' characters).

#include "core/document/doc_parallel.h"

#include <cstdint>

/// The record all slots of one recalculation share.
struct CThreadReCalcData : CParallelData {
    double dWrapWidth = 0;
    int64_t nWrapWidth = 0;
    /// A line without tabs shorter than this never wraps.
    int32_t nShortNoTab = 0;
    /// Any line shorter than this never wraps.
    int32_t nShortAny = 0;
    uint8_t bQuoteMargin = 0;
};

/// One slot of a recalculation.
struct CThreadReCalcUniqueData : CParallelSlot {
    const double* pWidthContext = nullptr;
    void* pWrapHeap = nullptr;
    ov::HRESULT Initialize(CDocCore* doc, CThreadReCalcData* data);
};

/// The loop of one slot: lays out every line of its blocks that can reach the width.
/// TMeasured: widths in device units; TWidth double or int64_t; TClassify: lines are
/// classified as simple or complex by their characters (else every line is simple).
template <bool TMeasured, class TWidth, bool TClassify>
void ThreadReCalcPosLoop(CDocCore* doc, CThreadReCalcData* data, CThreadReCalcUniqueData* slot, bool quote,
                         bool wordWrap, bool kinsoku, bool face);

extern template void ThreadReCalcPosLoop<true, double, true>(CDocCore*, CThreadReCalcData*, CThreadReCalcUniqueData*,
                                                             bool, bool, bool, bool);
extern template void ThreadReCalcPosLoop<true, double, false>(CDocCore*, CThreadReCalcData*,
                                                              CThreadReCalcUniqueData*, bool, bool, bool, bool);
extern template void ThreadReCalcPosLoop<true, int64_t, true>(CDocCore*, CThreadReCalcData*,
                                                              CThreadReCalcUniqueData*, bool, bool, bool, bool);
extern template void ThreadReCalcPosLoop<true, int64_t, false>(CDocCore*, CThreadReCalcData*,
                                                               CThreadReCalcUniqueData*, bool, bool, bool, bool);
extern template void ThreadReCalcPosLoop<false, double, true>(CDocCore*, CThreadReCalcData*,
                                                              CThreadReCalcUniqueData*, bool, bool, bool, bool);
extern template void ThreadReCalcPosLoop<false, double, false>(CDocCore*, CThreadReCalcData*,
                                                               CThreadReCalcUniqueData*, bool, bool, bool, bool);
extern template void ThreadReCalcPosLoop<false, int64_t, true>(CDocCore*, CThreadReCalcData*,
                                                               CThreadReCalcUniqueData*, bool, bool, bool, bool);
extern template void ThreadReCalcPosLoop<false, int64_t, false>(CDocCore*, CThreadReCalcData*,
                                                                CThreadReCalcUniqueData*, bool, bool, bool, bool);
