// Width measures in fractional device units.

#include "core/document/layout/text_measure_impl.h"

// Instantiates the two fractional families, which the header declares extern and which other files
// therefore link to, and forwards the two CCharsetInfo width calls to StringWidth. Units, tab
// stops and column edges stay in double, so x keeps its fraction.
template struct CTextMeasure<double, true>;
template struct CTextMeasure<double, false>;

double CCharsetInfo::GetStringWidth(const char16_t* text, int32_t len, int32_t target, int32_t startCol,
                                    CDocCore* doc, int64_t line, const double* base) const
{
    return CTextMeasure<double, true>::StringWidth(*this, text, len, target, startCol, doc, line, base);
}

double CCharsetInfo::GetStringWidthSimple(const char16_t* text, int32_t len, int32_t target, int32_t startCol,
                                          CDocCore* doc, int64_t line, const double* base) const
{
    return CTextMeasure<double, false>::StringWidth(*this, text, len, target, startCol, doc, line, base);
}
