// The per-text routines of the width conversions: full width (id 2), joining a half-width
// letter and the sound mark after it, and half width (id 3), which may split a voiced
// letter in two. A null width table means the host's table, else the core's default one.

#include "core/document/convert/convert_kinds.h"

#include "core/runtime/host/width/full_half.h"

namespace ov::conv1 {

namespace {

constexpr ov::HRESULT E_BUFFER_BELOW_BOUND = ov::HRESULT(0x80070057u);

const CFullHalfCore* WidthsOf(const CConvertParams& params)
{
    return params.m_pWidths ? params.m_pWidths : HostFullHalf();
}

}  // namespace

ov::HRESULT FullWidthSpan(const CConvertParams& params, const char16_t* line, int32_t n, int32_t s, int32_t k,
                          CSpanBuf& out, int32_t& u)
{
    // The result is never longer than the span; the Kind's bound leaves room for it.
    if (out.m_n < KindBound(EConvertKind::FullWidth, n))
        return E_BUFFER_BELOW_BOUND;
    static_assert(sizeof(CConvertParams::m_aFullAscii) / sizeof(char16_t) == FullWidthAsciiCount);
    const CFullHalfCore& widths = *WidthsOf(params);
    if (!params.m_bFullAscii) {
        FullWidthAsciiForms(widths, params.m_aFullAscii);
        params.m_bFullAscii = true;
    }
    bool changed = false;
    const int64_t written = ConvertFullWidthWithForms(widths, params.m_aFullAscii, out.m_p + s, line + s, k, changed);
    if (!changed)
        return 0;
    u = int32_t(written);
    return 1;
}

ov::HRESULT HalfWidthSpan(const CConvertParams& params, const char16_t* line, int32_t n, int32_t s, int32_t k,
                          CSpanBuf& out, int32_t& u)
{
    // A span of k units grows to at most 2k: the bound 2n + 64 leaves room after it for the
    // n - s - k units that follow in the line.
    if (out.m_n < KindBound(EConvertKind::HalfWidth, n))
        return E_BUFFER_BELOW_BOUND;
    static_assert(sizeof(CConvertParams::m_aHalfOfFullAscii) / sizeof(char16_t) == FullAsciiCount);
    const CFullHalfCore& widths = *WidthsOf(params);
    if (!params.m_bHalfOfFullAscii) {
        HalfWidthFormsOfFullAscii(widths, params.m_aHalfOfFullAscii);
        params.m_bHalfOfFullAscii = true;
    }
    bool changed = false;
    const int64_t written =
        ConvertHalfWidthWithForms(widths, params.m_aHalfOfFullAscii, out.m_p + s, line + s, k, changed);
    if (!changed)
        return 0;
    if (!params.Fits(n, k, written))
        return E_CONVERT_LINE_TOO_LONG;
    u = int32_t(written);
    return 1;
}

}  // namespace ov::conv1
