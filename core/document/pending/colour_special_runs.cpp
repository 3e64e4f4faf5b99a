// Stand-ins until the special-text, link and spelling passes land (addresses, colour values,
// character references, tab marks, tag links, Unicode and invalid characters, links,
// misspellings): each has nothing to colour.

#include "core/document/doc_core.h"

// The colour record is neither read nor written, so attribute words already in it, such as the
// string and comment kinds CalcColorPos sets, stay as they were. A null pointer or an empty range
// makes no difference, as no argument is dereferenced.
void CDocCore::CalcIPv4(CColorArrayInfo*, const char16_t*, const char16_t*, const char16_t*, const char16_t*) {}
void CDocCore::CalcIPv6(CColorArrayInfo*, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                        const char16_t*)
{
}
void CDocCore::CalcHexColor(CColorArrayInfo*, const char16_t*, const char16_t*, const char16_t*) {}
void CDocCore::CalcRgbColor(CColorArrayInfo*, const char16_t*, const char16_t*, const char16_t*, const char16_t*) {}
// With no return value and an untouched record, a caller cannot learn from this call whether the
// text holds a link.
void CDocCore::CalcUrl(CColorArrayInfo*, const char16_t*, const char16_t*, const char16_t*, const char16_t*, int32_t,
                       bool)
{
}
void CDocCore::CalcCharRef(CColorArrayInfo*, const char16_t*, const char16_t*, const char16_t*, const char16_t*) {}
void CDocCore::CalcHtmlCharRef(CColorArrayInfo*, const char16_t*, const char16_t*, const char16_t*, const char16_t*)
{
}
void CDocCore::CalcUcn(CColorArrayInfo*, const char16_t*, const char16_t*, const char16_t*, const char16_t*) {}
void CDocCore::CalcTab(CColorArrayInfo*, const char16_t*, const char16_t*, const char16_t*) {}
void CDocCore::CalcTabSpace(CColorArrayInfo*, const char16_t*, const char16_t*, const char16_t*) {}
// The parameter types must match the class declaration exactly, or the definition does not
// compile.
void CDocCore::CalcTagLink(CColorArrayInfo*, const char16_t*, const char16_t*, int32_t, int32_t) {}
void CDocCore::CalcUnicode(CColorArrayInfo*, const char16_t*, const char16_t*, const char16_t*) {}
void CDocCore::CalcInvalid(CColorArrayInfo*, const char16_t*, const char16_t*, const char16_t*) {}
// Nothing is kept in the document either, so repeating or reordering these passes leaves the
// colours the same.
void CDocCore::CalcSpell(CColorArrayInfo*, const char16_t*, int32_t, int32_t, int32_t, bool) {}
