// The per-text routines of the reference and escape conversions (ids 0x10000 to 0x10004):
// the span goes whole to its routine of text_escapes.h, which writes it at the span's
// offset with room for the units after it.

#include "core/document/convert/convert_kinds.h"

#include "core/runtime/host/text_escapes.h"


namespace ov::conv1 {

namespace {

using PFN_TEXT_ESCAPE = int32_t (*)(const char16_t*, const char16_t*, uint32_t, char16_t*, uint64_t, int32_t*);

ov::HRESULT EscapeSpan(PFN_TEXT_ESCAPE routine, const CConvertParams& params, const char16_t* line, int32_t n,
                       int32_t s, int32_t k, CSpanBuf& out, int32_t& u)
{
    int32_t length = 0;
    const int32_t r =
        routine(line + s, line + s + k, params.m_nCodePage, out.m_p + s, uint64_t(SpanRoom(out, n, s, k)), &length);
    if (r == 0)
        return 0;
    // The Kinds' bounds give every routine its worst case; only a line whose result
    // would pass the longest line a document holds finds less.
    if (r < 0 || int64_t(n) - k + length > 0x7FFFFFFF - 64)
        return ov::E_OUTOFMEMORY;
    u = length;
    return 1;
}

}  // namespace

ov::HRESULT EncodeNumericRefsSpan(const CConvertParams& params, const char16_t* line, int32_t n, int32_t s, int32_t k,
                                  CSpanBuf& out, int32_t& u)
{
    return EscapeSpan(&EncodeNumericCharRefs, params, line, n, s, k, out, u);
}

ov::HRESULT EncodeEntityRefsSpan(const CConvertParams& params, const char16_t* line, int32_t n, int32_t s, int32_t k,
                                 CSpanBuf& out, int32_t& u)
{
    return EscapeSpan(&EncodeHtmlCharEntityRefs, params, line, n, s, k, out, u);
}

ov::HRESULT DecodeRefsSpan(const CConvertParams& params, const char16_t* line, int32_t n, int32_t s, int32_t k,
                           CSpanBuf& out, int32_t& u)
{
    return EscapeSpan(&DecodeHtmlCharRefs, params, line, n, s, k, out, u);
}

ov::HRESULT DecodeUcnSpan(const CConvertParams& params, const char16_t* line, int32_t n, int32_t s, int32_t k,
                          CSpanBuf& out, int32_t& u)
{
    return EscapeSpan(&UnescapeUnicodeChars, params, line, n, s, k, out, u);
}

ov::HRESULT EncodeUcnSpan(const CConvertParams& params, const char16_t* line, int32_t n, int32_t s, int32_t k,
                          CSpanBuf& out, int32_t& u)
{
    return EscapeSpan(&EscapeUnicodeChars, params, line, n, s, k, out, u);
}

}  // namespace ov::conv1
