// The per-text routines of the case, normalization, locale case, indent and item-sort
// conversions.

#include "core/document/convert/convert_kinds.h"

#include "core/document/doc_core.h"
#include "core/runtime/config/capitalize.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ov::conv1 {

namespace {

constexpr ov::HRESULT E_CONVERT = ov::HRESULT(0x80004005u);
constexpr ov::HRESULT E_INVALIDARG = ov::HRESULT(0x80070057u);
constexpr ov::HRESULT E_NOT_BUILT = ov::HRESULT(0x80004001u);

ov::HRESULT CaseSpan(void (*kernel)(const char16_t*, char16_t*, long), const char16_t* line, int32_t s, int32_t k,
                     CSpanBuf& out, int32_t& u)
{
    kernel(line + s, out.m_p + s, long(k));
    if (std::memcmp(line + s, out.m_p + s, size_t(k) * 2) == 0)
        return 0;
    u = k;
    return 1;
}

/// Units below which every unit is its own normal form: nothing below U+0300 changes or
/// combines under C, nothing below U+00C0 decomposes under D, nothing below U+00A0 has a
/// compatibility mapping.
char16_t StableBelow(int form)
{
    switch (form) {
    case ov::NormalizationC:
        return 0x300;
    case ov::NormalizationD:
        return 0xC0;
    default:
        return 0xA0;
    }
}

int FormOfId(uint32_t id)
{
    static constexpr int Forms[] = {ov::NormalizationC, ov::NormalizationD, ov::NormalizationKC,
                                    ov::NormalizationKD};
    return id >= 5 && id <= 8 ? Forms[id - 5] : 0;
}

/// The room for a span's result at offset s that leaves the units after the span a place.
int RoomAt(const CSpanBuf& out, int32_t n, int32_t s, int32_t k)
{
    return int(std::min<int64_t>(out.m_n - s - (n - s - k), 0x7FFFFFFF));
}

}  // namespace

ov::HRESULT LowerSpan(const CConvertParams&, const char16_t* line, int32_t, int32_t s, int32_t k, CSpanBuf& out,
                      int32_t& u)
{
    return CaseSpan(MakeLowerFast, line, s, k, out, u);
}

ov::HRESULT UpperSpan(const CConvertParams&, const char16_t* line, int32_t, int32_t s, int32_t k, CSpanBuf& out,
                      int32_t& u)
{
    return CaseSpan(MakeUpperFast, line, s, k, out, u);
}

ov::HRESULT CapitalizeSpan(const CConvertParams&, const char16_t* line, int32_t, int32_t s, int32_t k,
                           CSpanBuf& out, int32_t& u)
{
    return CaseSpan(MakeCapitalize, line, s, k, out, u);
}

ov::HRESULT NormalizeSpan(const CConvertParams& params, const char16_t* line, int32_t n, int32_t s, int32_t k,
                          CSpanBuf& out, int32_t& u)
{
    const int form = FormOfId(params.Id());
    const char16_t* span = line + s;
    const char16_t stable = StableBelow(form);
    if (std::all_of(span, span + k, [stable](char16_t c) { return c < stable; }))
        return 0;
    // The worker's own buffer serves as the test's scratch: normalize, then compare.
    errno = 0;
    int r = ov::Normalize(form, span, k, out.m_p + s, RoomAt(out, n, s, k));
    if (r <= 0 && errno == ERANGE) {
        const int needed = ov::Normalize(form, span, k, nullptr, 0);
        if (needed > 0) {
            out.GetBuf(int64_t(n) - k + needed + 64);
            errno = 0;
            r = ov::Normalize(form, span, k, out.m_p + s, RoomAt(out, n, s, k));
        }
    }
    if (r <= 0)
        return ov::LastErrorFailure();
    if (r == k && std::memcmp(out.m_p + s, span, size_t(k) * 2) == 0)
        return 0;
    u = r;
    return 1;
}

ov::HRESULT LocaleCaseSpan(const CConvertParams& params, const char16_t* line, int32_t n, int32_t s, int32_t k,
                           CSpanBuf& out, int32_t& u)
{
    const uint32_t flags = params.Id() == 9 ? ov::MapCaseLinguistic | ov::MapCaseLower
                                            : ov::MapCaseLinguistic | ov::MapCaseUpper;
    const int needed = ov::MapCase(params.m_pszLocale, flags, line + s, k, nullptr, 0);
    if (needed <= 0)
        return E_CONVERT;
    EnsureSpanBuf(out, int64_t(n) - k + needed + 64);
    if (ov::MapCase(params.m_pszLocale, flags, line + s, k, out.m_p + s, needed) != needed)
        return E_CONVERT;
    if (needed == k && std::memcmp(out.m_p + s, line + s, size_t(k) * 2) == 0)
        return 0;
    u = needed;
    return 1;
}

ov::HRESULT LocaleCapitalizeSpan(const CConvertParams& params, const char16_t* line, int32_t, int32_t s, int32_t k,
                                 CSpanBuf& out, int32_t& u)
{
    MakeCapitalizeL(params.m_pszLocale, line + s, out.m_p + s, k);
    if (std::memcmp(out.m_p + s, line + s, size_t(k) * 2) == 0)
        return 0;
    u = k;
    return 1;
}

void CConvertParams::ReadIndentSettings()
{
    m_nTabWidth = m_pDoc ? std::clamp(m_pDoc->GetConfigTabSpace(), 1, 255) : 4;
    m_bTabSpaces = m_pDoc && m_pDoc->IsInsertTabSpace();
}

ov::HRESULT IndentSpan(const CConvertParams& params, const char16_t* line, int32_t n, int32_t s, int32_t k,
                       CSpanBuf& out, int32_t& u)
{
    const int32_t w = std::max(params.m_nTabWidth, 1);
    const int32_t indent = !params.m_bTabSpaces ? 1 : params.m_bSelScope ? w - s % w : w;
    EnsureSpanBuf(out, int64_t(n) + indent + 64);
    std::fill(out.m_p + s, out.m_p + s + indent, params.m_bTabSpaces ? u' ' : u'\t');
    std::memcpy(out.m_p + s + indent, line + s, size_t(k) * 2);
    u = k + indent;
    return 1;
}

ov::HRESULT TrimTrailingSpan(const CConvertParams&, const char16_t* line, int32_t, int32_t s, int32_t k,
                             CSpanBuf& out, int32_t& u)
{
    int32_t j = s + k;
    while (j > s && IsConvertBlank(line[j - 1]))
        --j;
    if (j == s + k)
        return 0;
    u = j - s;
    std::memcpy(out.m_p + s, line + s, size_t(u) * 2);
    return 1;
}

ov::HRESULT TrimLeadingSpan(const CConvertParams&, const char16_t* line, int32_t, int32_t s, int32_t k,
                            CSpanBuf& out, int32_t& u)
{
    int32_t j = s;
    while (j < s + k && IsConvertBlank(line[j]))
        ++j;
    if (j == s)
        return 0;
    u = s + k - j;
    std::memcpy(out.m_p + s, line + j, size_t(u) * 2);
    return 1;
}

ov::HRESULT UnindentSpan(const CConvertParams& params, const char16_t* line, int32_t, int32_t s, int32_t k,
                         CSpanBuf& out, int32_t& u)
{
    const int32_t w = std::max(params.m_nTabWidth, 1);
    int32_t width = 0, j = s;
    while (j < s + k && width < w) {
        const char16_t c = line[j];
        if (c == u' ')
            width += 1;
        else if (c == u'\u3000')
            width += 2;
        else if (c == u'\t')
            width = (width / w + 1) * w;
        else
            break;
        ++j;
    }
    if (j == s)
        return 0;
    u = s + k - j;
    std::memcpy(out.m_p + s, line + j, size_t(u) * 2);
    return 1;
}

ov::HRESULT SortItemsSpan(const CConvertParams& params, const char16_t*, int32_t, int32_t, int32_t, CSpanBuf&,
                          int32_t&)
{
    if (!params.m_pszParam || !*params.m_pszParam)
        return E_INVALIDARG;
    return E_NOT_BUILT;
}

}  // namespace ov::conv1
