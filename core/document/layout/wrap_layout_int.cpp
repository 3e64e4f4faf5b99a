// Row layout instances with whole-number widths.

#include "core/document/layout/wrap_layout_impl.h"

// Emits the row layout with 64-bit whole-number widths: character widths come from the integer
// table, tab stops use integer division, and margins are cut to whole units. The bodies come from
// the included implementation header, and wrap_layout.h declares these instances extern, so this
// is where callers such as RunInstance<int64_t> find them at link time. Signatures here and there
// must match.
template const char16_t* NextRetPosDev<int64_t, true>(CDocCore*, const char16_t*, const char16_t*, int64_t, bool, int64_t, int64_t*, int64_t*);
template const char16_t* NextRetPosDev<int64_t, false>(CDocCore*, const char16_t*, const char16_t*, int64_t, bool, int64_t, int64_t*, int64_t*);
template void CalcRetPosT<int64_t, ERowKernel::DevCluster>(CStrLine*, CDocCore*, int32_t, int64_t, std::vector<int32_t>&,
                                                      bool, int64_t, const CWrapOptions&);
template void CalcRetPosT<int64_t, ERowKernel::DevSimple>(CStrLine*, CDocCore*, int32_t, int64_t, std::vector<int32_t>&,
                                                     bool, int64_t, const CWrapOptions&);
template void CalcRetPosT<int64_t, ERowKernel::ColumnUnicode>(CStrLine*, CDocCore*, int32_t, int64_t,
                                                         std::vector<int32_t>&, bool, int64_t, const CWrapOptions&);
template void CalcRetPosT<int64_t, ERowKernel::ColumnFixed>(CStrLine*, CDocCore*, int32_t, int64_t, std::vector<int32_t>&,
                                                       bool, int64_t, const CWrapOptions&);
