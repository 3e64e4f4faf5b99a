// The per-text routines of the case conversions by the rules of a locale: lower and upper
// case (ids 9, 10) through ov::MapCase, which keeps the length a mapping gives, and
// capitalization (id 11), whose initials keep one unit each.

#include "core/document/convert/convert_kinds.h"

#include "core/runtime/config/capitalize.h"
#include "core/runtime/host/locale/locale.h"

#include <cerrno>
#include <cstring>

namespace ov::conv1 {

namespace {

constexpr ov::HRESULT E_CONVERT = ov::HRESULT(0x80004005u);

}  // namespace

ov::HRESULT LocaleCaseSpan(const CConvertParams& params, const char16_t* line, int32_t n, int32_t s, int32_t k,
                           CSpanBuf& out, int32_t& u)
{
    const uint32_t flags = params.Id() == 9 ? ov::MapCaseLinguistic | ov::MapCaseLower
                                            : ov::MapCaseLinguistic | ov::MapCaseUpper;
    // Mapped into the room the buffer has after the span's start, less a place for the
    // units after the span; a result that needs more is measured and mapped again.
    errno = 0;
    int needed = ov::MapCase(params.m_pszLocale, flags, line + s, k, out.m_p + s, SpanRoom(out, n, s, k));
    if (needed <= 0 && errno == ERANGE) {
        needed = ov::MapCase(params.m_pszLocale, flags, line + s, k, nullptr, 0);
        if (needed <= 0)
            return E_CONVERT;
        if (!params.Fits(n, k, needed))
            return E_CONVERT_LINE_TOO_LONG;
        EnsureSpanBuf(out, int64_t(n) - k + needed + 64);
        needed = ov::MapCase(params.m_pszLocale, flags, line + s, k, out.m_p + s, SpanRoom(out, n, s, k));
    }
    if (needed <= 0)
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

}  // namespace ov::conv1
