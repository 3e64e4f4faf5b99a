// The per-text routines of the case and normalization conversions, and the parameters
// every routine reads.

#include "core/document/convert/convert_kinds.h"

#include "core/document/convert/convert_scratch.h"
#include "core/document/doc_core.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace ov::conv1 {

namespace {

// Zero or a negative value means no override. Relaxed access is enough because no other data is
// published through this number.
std::atomic<int64_t> LongestLineForTest{0};


// The kernel writes at the same offset s that the span has in the line, so out must already hold s
// + k units. On no change u stays as the caller left it.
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
    // Id 5 picks index 0 (C) and id 8 picks index 3 (KD). Any other id gives 0, which StableBelow
    // answers with its lowest limit.
    return id >= 5 && id <= 8 ? Forms[id - 5] : 0;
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

void SetLongestConvertedLineForTest(int64_t units)
{
    LongestLineForTest.store(units, std::memory_order_relaxed);
}

int64_t LongestConvertedLineNow()
{
    const int64_t seam = LongestLineForTest.load(std::memory_order_relaxed);
    // The override can only lower the limit, never raise it.
    return seam > 0 ? std::min(seam, LongestConvertedLine) : LongestConvertedLine;
}

ov::HRESULT NormalizeSpan(const CConvertParams& params, const char16_t* line, int32_t n, int32_t s, int32_t k,
                          CSpanBuf& out, int32_t& u)
{
    const int form = FormOfId(params.Id());
    const char16_t* span = line + s;
    const char16_t stable = StableBelow(form);
    // Plain text leaves here without a call to the normalizer and with out unwritten.
    if (std::all_of(span, span + k, [stable](char16_t c) { return c < stable; }))
        return 0;
    // The worker's own buffer serves as the test's scratch: normalize, then compare.
    errno = 0;
    // errno is cleared first because the next test reads it, and a stale ERANGE would pass for a
    // short buffer.
    int r = ov::Normalize(form, span, k, out.m_p + s, SpanRoom(out, n, s, k));
    if (r <= 0 && errno == ERANGE) {
        const int needed = ov::Normalize(form, span, k, nullptr, 0);
        if (needed > 0 && !params.Fits(n, k, needed))
            return E_CONVERT_LINE_TOO_LONG;
        if (needed > 0) {
            // Growing may drop the contents, but span points into line, so the source survives.
            // With n = 100, k = 20 and needed = 200 the buffer gets 344 units; SpanRoom takes off
            // the 80 outside the span and leaves 264.
            out.GetBuf(int64_t(n) - k + needed + 64);
            errno = 0;
            r = ov::Normalize(form, span, k, out.m_p + s, SpanRoom(out, n, s, k));
        }
    }
    // A failed measuring call also ends here, with r still from the first attempt.
    if (r <= 0)
        return ov::LastErrorFailure();
    if (r == k && std::memcmp(out.m_p + s, span, size_t(k) * 2) == 0)
        return 0;
    u = r;
    return 1;
}

CConvertScratch& CConvertParams::Scratch() const
{
    // A copy of the parameters taken after this point shares the scratch, while one taken earlier
    // makes its own.
    if (!m_pScratch)
        m_pScratch = std::make_shared<CConvertScratch>();
    return *m_pScratch;
}

void CConvertParams::SetParam(const char16_t* param)
{
    // Only the pointer is kept, so the string must outlive these parameters.
    m_pszParam = param;
    const size_t length = param ? std::char_traits<char16_t>::length(param) : 0;
    m_nParamLength = int32_t(std::min<size_t>(length, 0x7FFFFFFF));
}

}  // namespace ov::conv1
