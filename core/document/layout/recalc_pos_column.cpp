// Recalculation loops of documents whose widths are counted in columns.

#include "core/document/layout/recalc_pos_impl.h"

// Compiles the four instances that count in columns, where simple lines are laid out by the
// ColumnFixed kernel and complex ones by ColumnUnicode. The header declares them extern, so the
// loop table in recalc_pos.cpp links only while all four are defined.
template void ThreadReCalcPosLoop<false, double, true>(CDocCore*, CThreadReCalcData*, CThreadReCalcUniqueData*, bool,
                                                       bool, bool, bool);
template void ThreadReCalcPosLoop<false, double, false>(CDocCore*, CThreadReCalcData*, CThreadReCalcUniqueData*,
                                                        bool, bool, bool, bool);
template void ThreadReCalcPosLoop<false, int64_t, true>(CDocCore*, CThreadReCalcData*, CThreadReCalcUniqueData*,
                                                        bool, bool, bool, bool);
template void ThreadReCalcPosLoop<false, int64_t, false>(CDocCore*, CThreadReCalcData*, CThreadReCalcUniqueData*,
                                                         bool, bool, bool, bool);
