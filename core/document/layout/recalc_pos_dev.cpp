// Recalculation loops of documents whose widths are measured in device units.

#include "core/document/layout/recalc_pos_impl.h"

// Compiles the four instances that measure in device units, with DevSimple for simple lines and
// DevCluster for complex ones. Their width is the column count times the base width, and the loop
// table needs each of them to link.
template void ThreadReCalcPosLoop<true, double, true>(CDocCore*, CThreadReCalcData*, CThreadReCalcUniqueData*, bool,
                                                      bool, bool, bool);
template void ThreadReCalcPosLoop<true, double, false>(CDocCore*, CThreadReCalcData*, CThreadReCalcUniqueData*, bool,
                                                       bool, bool, bool);
template void ThreadReCalcPosLoop<true, int64_t, true>(CDocCore*, CThreadReCalcData*, CThreadReCalcUniqueData*, bool,
                                                       bool, bool, bool);
template void ThreadReCalcPosLoop<true, int64_t, false>(CDocCore*, CThreadReCalcData*, CThreadReCalcUniqueData*, bool,
                                                        bool, bool, bool);
