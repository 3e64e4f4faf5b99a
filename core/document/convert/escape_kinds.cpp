// The per-text routines of the reference and escape conversions (ids 0x10000 to 0x10004):
// the span goes whole to its routine of text_escapes.h, which writes it at the span's
// offset with room for the units after it.

#include "core/document/convert/convert_kinds.h"

#include "core/runtime/host/text_escapes.h"


namespace ov::conv1 {

namespace {

using PFN_TEXT_ESCAPE = int32_t (*)(const char16_t*, const char16_t*, uint32_t, char16_t*, uint64_t, int32_t*);

/// The room for the span's result at offset s, less a place for the units after it (the
/// routines take a 64-bit capacity: no cap).
uint64_t EscapeRoom(const CSpanBuf& out, int32_t n, int32_t k)
{
    return uint64_t(out.m_n - (int64_t(n) - k));
}

ov::HRESULT EscapeSpan(PFN_TEXT_ESCAPE routine, const CConvertParams& params, const char16_t* line, int32_t n,
                       int32_t s, int32_t k, CSpanBuf& out, int32_t& u)
{
    // Into the room the buffer has; a result that needs more tells its length, and the
    // buffer grows by exactly that (the line's other units, the result and the reserve).
    int32_t length = 0;
    int32_t r = routine(line + s, line + s + k, params.m_nCodePage, out.m_p + s, EscapeRoom(out, n, k), &length);
    if (r == TextEscapeShort) {
        if (!params.Fits(n, k, length))
            return E_CONVERT_LINE_TOO_LONG;
        EnsureSpanBuf(out, int64_t(n) - k + length + int64_t(TextEscapeReserve));
        r = routine(line + s, line + s + k, params.m_nCodePage, out.m_p + s, EscapeRoom(out, n, k), &length);
    }
    if (r == 0)
        return 0;
    if (r == TextEscapeTooLong || (r == 1 && !params.Fits(n, k, length)))
        return E_CONVERT_LINE_TOO_LONG;
    if (r != 1)
        return ov::E_FAIL;  // the room was grown to the length the routine asked for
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
