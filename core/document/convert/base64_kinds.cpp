// The per-text routines of Base64 decoding and encoding (ids 0x10009 to 0x1000C) and their
// walk over the cells of a range, each cell by itself.

#include "core/document/convert/cell_walk.h"
#include "core/document/convert/convert_scratch.h"
#include "core/runtime/config/base64.h"
#include "core/runtime/config/mime_codec.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/codepage/code_page_names.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

namespace ov::conv1 {

namespace {

constexpr uint32_t Utf8 = 65001;

/// The most bytes one unit gives in the code page when the text is converted as a whole,
/// or 0 for the code pages whose shift sequences make it unbounded per unit.
int BytesPerUnit(uint32_t codePage)
{
    switch (codePage) {
    case Utf8:
        return 3;  // a pair of units gives 4
    case 65000:
    case 50220:
    case 50221:
    case 50222:
    case 52936:
        return 0;
    default:
        return std::clamp(ov::CodePageMaxCharSize(codePage), 1, 16);
    }
}

/// Appends count units to out at `at`, growing it with its contents when needed.
void Append(CSpanBuf& out, int64_t& at, const char16_t* p, int64_t count)
{
    if (at + count + 64 > out.m_n) {
        CSpanBuf bigger;
        bigger.GetBuf(std::max<int64_t>(at + count + 288, out.m_n + out.m_n / 2));
        std::memcpy(bigger.m_p, out.m_p, size_t(at) * 2);
        std::swap(bigger.m_p, out.m_p);
        std::swap(bigger.m_n, out.m_n);
    }
    std::memcpy(out.m_p + at, p, size_t(count) * 2);
    at += count;
}

}  // namespace

ov::HRESULT FromBase64Span(const CConvertParams& params, const char16_t* line, int32_t n, int32_t s, int32_t k,
                           CSpanBuf& out, int32_t& u)
{
    // The decoded text is never longer than the span: the Kind's bound of n + 288 holds it.
    int64_t count = k;
    const uint32_t r =
        DecodeBase64(line + s, line + s + k, out.m_p + s, out.m_n - (int64_t(n) - k), params.m_nCodePage, count, false);
    if (r == StatusBase64NothingToDo)
        return 0;
    if (r != 0)
        return ov::HRESULT(r);
    assert(count >= 0 && count <= k);
    u = int32_t(count);
    return 1;
}

ov::HRESULT ToBase64Span(const CConvertParams& params, const char16_t* line, int32_t n, int32_t s, int32_t k,
                         CSpanBuf& out, int32_t& u)
{
    std::vector<uint8_t>& bytes = params.Scratch().m_base64Bytes;
    const uint32_t codePage = params.m_nCodePage;
    const int perUnit = BytesPerUnit(codePage);
    const int64_t most = perUnit ? int64_t(perUnit) * k
                                 : WideToMultiByteHost(codePage, line + s, k, nullptr, 0);
    if (most <= 0)
        return ov::E_FAIL;
    if (int64_t(bytes.size()) < most + 324)
        bytes.resize(size_t(most + 324));
    const int64_t got = WideToMultiByteHost(codePage, line + s, k, reinterpret_cast<char*>(bytes.data()),
                                            int64_t(bytes.size()));
    if (got <= 0)
        return ov::E_FAIL;
    const int64_t length = Base64EncodedLength(got);
    if (!params.Fits(n, k, length))
        return E_CONVERT_LINE_TOO_LONG;
    // The whole new line: the units before the span, its Base64 text and the units after.
    EnsureSpanBuf(out, int64_t(n) - k + length + 292);
    const int64_t written = base64_encode(bytes.data(), got, out.m_p + s, out.m_n - (int64_t(n) - k) - s);
    assert(written == length);
    if (written != length)
        return ov::E_FAIL;
    u = int32_t(length);
    return 1;
}

int32_t Base64CellsOfLine(const CConvertParams& params, const CSV& mode, const char16_t* p, int32_t n,
                          int32_t first, int32_t lastAsked, bool encode, CSpanBuf& out, int32_t& u, ov::HRESULT& held)
{
    CConvertScratch& scratch = params.Scratch();
    ScanConvertCells(mode, p, n, scratch.m_cells);
    const int32_t last = int32_t(std::min<int64_t>(lastAsked, int64_t(scratch.m_cells.size()) - 1));
    if (first < 0 || first > last)
        return 0;
    EnsureSpanBuf(out, int64_t(n) + 288);
    int64_t at = 0;
    int32_t from = 0;
    bool any = false;
    for (int32_t c = first; c <= last; ++c) {
        const CBeginEnd range = scratch.m_cells[size_t(c)];
        if (range.m_nEnd > n || range.m_nBegin < from || range.m_nEnd < range.m_nBegin)
            break;
        Append(out, at, p + from, range.m_nBegin - from);
        const int32_t k = range.m_nEnd - range.m_nBegin;
        const char16_t* kept = p + range.m_nBegin;
        int32_t v = k;
        if (k > 0) {
            // The cell alone, as a line of its own.
            CSpanBuf& cell = scratch.m_cell;
            EnsureSpanBuf(cell, encode ? 4 * int64_t(k) + 292 : int64_t(k) + 288);
            int32_t w = k;
            const ov::HRESULT r = encode ? ToBase64Span(params, kept, k, 0, k, cell, w)
                                         : FromBase64Span(params, kept, k, 0, k, cell, w);
            if (r == E_CONVERT_LINE_TOO_LONG)
                return r;
            if (r > 0) {
                kept = cell.m_p;
                v = w;
                any = true;
            } else if (r < 0 && held >= 0) {
                held = r;  // the cell keeps its text; the other cells still convert
            }
        }
        Append(out, at, kept, v);
        from = range.m_nEnd;
    }
    if (!any)
        return 0;
    Append(out, at, p + from, n - from);
    if (at > params.m_nLineMost)
        return E_CONVERT_LINE_TOO_LONG;
    u = int32_t(at);
    return 1;
}

}  // namespace ov::conv1
