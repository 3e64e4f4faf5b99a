// Row layout instances with fractional widths.

#include "core/document/layout/wrap_layout_impl.h"

// Emits the row layout with double widths, so table widths, tab stops and margins keep their
// fractions from one unit to the next. The bodies come from the included implementation header,
// and the extern template declarations in wrap_layout.h make other sources link against these
// definitions. An instance dropped here leaves its callers, such as RunInstance<double>, without a
// definition at link time.
template const char16_t* NextRetPosDev<double, true>(CDocCore*, const char16_t*, const char16_t*, int64_t, bool, double, double*, double*);
template const char16_t* NextRetPosDev<double, false>(CDocCore*, const char16_t*, const char16_t*, int64_t, bool, double, double*, double*);
template void CalcRetPosT<double, ERowKernel::DevCluster>(CStrLine*, CDocCore*, int32_t, int64_t, std::vector<int32_t>&,
                                                      bool, double, const CWrapOptions&);
template void CalcRetPosT<double, ERowKernel::DevSimple>(CStrLine*, CDocCore*, int32_t, int64_t, std::vector<int32_t>&,
                                                     bool, double, const CWrapOptions&);
template void CalcRetPosT<double, ERowKernel::ColumnUnicode>(CStrLine*, CDocCore*, int32_t, int64_t,
                                                         std::vector<int32_t>&, bool, double, const CWrapOptions&);
template void CalcRetPosT<double, ERowKernel::ColumnFixed>(CStrLine*, CDocCore*, int32_t, int64_t, std::vector<int32_t>&,
                                                       bool, double, const CWrapOptions&);
