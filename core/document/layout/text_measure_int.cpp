// Width measures in whole device units.

#include "core/document/layout/text_measure_impl.h"

// Compiles the whole-unit half of the family, which the header declares extern, and forwards two
// CCharsetInfo calls to it. The cell width is truncated before it is multiplied, so 10 fixed-pitch
// columns of 7.9 come to 70, not 79.
template struct CTextMeasure<int64_t, true>;
template struct CTextMeasure<int64_t, false>;

int64_t CCharsetInfo::GetStringWidthInt(const char16_t* text, int32_t len, int32_t target, int32_t startCol,
                                        CDocCore* doc, int64_t line, const double* base) const
{
    return CTextMeasure<int64_t, true>::StringWidth(*this, text, len, target, startCol, doc, line, base);
}

int64_t CCharsetInfo::GetStringWidthIntSimple(const char16_t* text, int32_t len, int32_t target, int32_t startCol,
                                              CDocCore* doc, int64_t line, const double* base) const
{
    return CTextMeasure<int64_t, false>::StringWidth(*this, text, len, target, startCol, doc, line, base);
}
