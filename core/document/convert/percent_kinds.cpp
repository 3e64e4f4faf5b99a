// The per-text routines of percent-decoding and percent-encoding (ids 0x10005 to 0x10008)
// over the routines of percent_codec.h.

#include "core/document/convert/convert_kinds.h"

#include "core/document/convert/convert_scratch.h"
#include "core/runtime/host/percent_codec.h"

#include <cassert>

namespace ov::conv1 {

namespace {

constexpr uint32_t Utf8 = 65001;

/// The room for a span's result at offset s, less a place for the units after it.
int64_t RoomAt(const CSpanBuf& out, int32_t n, int32_t k)
{
    return out.m_n - (int64_t(n) - k);
}

ov::HRESULT EncodeSpan(const CConvertParams& params, bool utf8, const char16_t* line, int32_t n, int32_t s, int32_t k,
                       CSpanBuf& out, int32_t& u)
{
    const uint32_t codePage = utf8 ? Utf8 : params.m_nCodePage;
    int64_t bound = PercentEncodedBound(codePage, k);
    if (!params.Fits(n, k, bound - PercentReserve)) {
        // The worst case is past the longest line: the exact length decides.
        const int64_t exact = UrlPercentEncodedLength(line + s, line + s + k, codePage, utf8);
        if (exact < 0)
            return 0;
        if (!params.Fits(n, k, exact))
            return E_CONVERT_LINE_TOO_LONG;
        bound = exact + PercentReserve;
    }
    EnsureSpanBuf(out, int64_t(n) - k + bound + 64);
    int32_t length = 0;
    const int32_t r = utf8 ? UrlPercentEncodeUtf8(line + s, line + s + k, codePage, out.m_p + s, RoomAt(out, n, k), &length)
                           : UrlPercentEncodeCodePage(line + s, line + s + k, codePage, out.m_p + s,
                                                      RoomAt(out, n, k), &length);
    // The buffer holds the code page's bound: the result always fits.
    assert(r != PercentNoRoom);
    if (r < 0)
        return ov::E_FAIL;
    if (r == 0)
        return 0;
    u = length;
    return 1;
}

}  // namespace

ov::HRESULT DecodePercentSpan(const CConvertParams& params, const char16_t* line, int32_t n, int32_t s, int32_t k,
                              CSpanBuf& out, int32_t& u)
{
    // Decoding never lengthens the span: the Kind's bound of n + 288 holds it and the reserve.
    int32_t length = 0;
    const int32_t r = UrlPercentDecode(line + s, line + s + k, params.m_nCodePage, out.m_p + s, RoomAt(out, n, k),
                                       &length, params.Scratch().m_percentBytes);
    assert(r != PercentNoRoom);
    if (r < 0)
        return ov::E_FAIL;
    if (r == 0)
        return 0;
    u = length;
    return 1;
}

ov::HRESULT EncodePercentSpan(const CConvertParams& params, const char16_t* line, int32_t n, int32_t s, int32_t k,
                              CSpanBuf& out, int32_t& u)
{
    return EncodeSpan(params, params.m_nCodePage == Utf8, line, n, s, k, out, u);
}

ov::HRESULT EncodePercentUtf8Span(const CConvertParams& params, const char16_t* line, int32_t n, int32_t s, int32_t k,
                                  CSpanBuf& out, int32_t& u)
{
    return EncodeSpan(params, true, line, n, s, k, out, u);
}

}  // namespace ov::conv1
