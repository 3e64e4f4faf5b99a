// The per-text routines of the blank conversions: trailing and leading blanks (ids 12 and
// 13), indent (14) and unindent (15), over the blank kernels of the kernel table.

#include "core/document/convert/convert_kinds.h"

#include "core/document/doc_core.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>

namespace ov::conv1 {

namespace {

using PFN_TRIM = bool (*)(const char16_t*, const char16_t*, char16_t*, long, int32_t*);

/// A trim kernel over the span, its answer as a routine's: 1 with u the new length when
/// the span changed.
ov::HRESULT TrimWith(PFN_TRIM kernel, const char16_t* line, int32_t s, int32_t k, CSpanBuf& out, int32_t& u)
{
    int32_t length = 0;
    if (!kernel(line + s, line + s + k, out.m_p + s, long(k), &length))
        return 0;
    u = length;
    return 1;
}

}  // namespace

void CConvertParams::ReadIndentSettings()
{
    m_nTabWidth = m_pDoc ? std::clamp(m_pDoc->GetConfigTabSpace(), 1, 255) : 4;
    m_bTabSpaces = m_pDoc && m_pDoc->IsInsertTabSpace();
}

std::u16string LineIndentText(CDocCore& doc)
{
    CConvertParams params;
    params.m_pDoc = &doc;
    params.ReadIndentSettings();
    // IndentSpan at the start of a line: one tab, or a whole tab width of spaces.
    return params.m_bTabSpaces ? std::u16string(size_t(std::max(params.m_nTabWidth, 1)), u' ')
                               : std::u16string(1, u'\t');
}

ov::HRESULT IndentSpan(const CConvertParams& params, const char16_t* line, int32_t n, int32_t s, int32_t k,
                       CSpanBuf& out, int32_t& u)
{
    const int32_t w = std::max(params.m_nTabWidth, 1);
    const int32_t indent = !params.m_bTabSpaces ? 1 : params.m_bSelScope ? w - s % w : w;
    EnsureSpanBuf(out, int64_t(n) + indent + 64);
    std::fill(out.m_p + s, out.m_p + s + indent, params.m_bTabSpaces ? u' ' : u'\t');
    std::copy(line + s, line + s + k, out.m_p + s + indent);
    u = k + indent;
    return 1;
}

ov::HRESULT TrimTrailingSpan(const CConvertParams&, const char16_t* line, int32_t, int32_t s, int32_t k,
                             CSpanBuf& out, int32_t& u)
{
    return TrimWith(TrimRightBlanks, line, s, k, out, u);
}

ov::HRESULT TrimLeadingSpan(const CConvertParams&, const char16_t* line, int32_t, int32_t s, int32_t k,
                            CSpanBuf& out, int32_t& u)
{
    return TrimWith(TrimLeftBlanks, line, s, k, out, u);
}

ov::HRESULT UnindentSpan(const CConvertParams& params, const char16_t* line, int32_t, int32_t s, int32_t k,
                         CSpanBuf& out, int32_t& u)
{
    int32_t length = 0;
    if (!UnindentBlanks(line + s, line + s + k, out.m_p + s, long(k), &length, std::max(params.m_nTabWidth, 1)))
        return 0;
    u = length;
    return 1;
}

}  // namespace ov::conv1
