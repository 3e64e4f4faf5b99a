// The wrap-point search for a device x: the choice between the device-unit scans
// (fractional or whole widths, per cluster or per unit, with or without a second target)
// and the column kernels, and the conversion of a device x on a view row into characters.

#include "core/document/doc_core.h"
#include "core/document/layout/char_cluster.h"
#include "core/document/layout/column_measure.h"
#include "core/document/layout/markdown_data.h"
#include "core/document/layout/text_measure.h"
#include "core/document/layout/wrap_layout.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

/// x truncated to int, saturating; NaN gives 0.
int32_t SaturateInt(double x)
{
    if (std::isnan(x))
        return 0;
    if (x <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    if (x >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    return int32_t(x);
}

/// x truncated to 64 bits, saturating; NaN gives 0.
int64_t Saturate64(double x)
{
    if (std::isnan(x))
        return 0;
    if (x <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    if (x >= 9223372036854775808.0)
        return std::numeric_limits<int64_t>::max();
    return int64_t(x);
}

int32_t Saturate32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

inline bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

/// A position handed to the view never lies between the halves of a surrogate pair.
const char16_t* OffLowSurrogate(const char16_t* q, const char16_t* p, const char16_t* pEnd)
{
    if (q > p && q < pEnd && IsLow(*q) && IsHigh(q[-1]))
        --q;
    return q;
}

/// Where a line is laid out in cells: the separated-values mode of the document, or the
/// Markdown table that holds the line; none for plain text.
struct CCellLayout {
    const CSV* m_pMode = nullptr;
    const CMarkdownRange* m_pRange = nullptr;
};

CCellLayout CellLayoutOf(const CDocCore* doc, int64_t line)
{
    if (const CSV* mode = GetSVFromMode(doc->m_nCsvMode))
        return {mode, nullptr};
    if (line >= 0 && doc->m_pMarkdown)
        if (const CMarkdownRange* range = FindRangeAt(doc->m_pMarkdown->m_aTables, line))
            return {&CSVMarkdown, range};
    return {};
}

/// One scan up to width w: in cells or plain. remain is written only when the text ended
/// first; widthAt receives the width at the result.
template <class TWidth, bool TCluster>
const char16_t* ScanTo(CDocCore* doc, const CCellLayout& cells, const char16_t* p, const char16_t* pEnd, int64_t line,
                       TWidth w, TWidth* remain, TWidth* widthAt)
{
    if (cells.m_pMode) {
        const char16_t* s0 = TCluster ? SkipClusterTail(p, pEnd) : p;
        return CTextMeasure<TWidth, TCluster>::CellRetPos(doc, *cells.m_pMode, cells.m_pRange, s0, pEnd, line, w,
                                                          remain, widthAt);
    }
    return NextRetPosDev<TWidth, TCluster>(doc, p, pEnd, line, g_bAssumeFixedWidthFont, w, remain, widthAt);
}

/// The device-unit search of one width type, text kind (any text by cluster, or simple
/// lines per unit) and second target. The target position equals the search for the
/// target alone, so a second x always agrees with the first; the wrap point and the width
/// at it do not depend on the target.
template <class TWidth, bool TCluster, bool TTarget>
const char16_t* NextRetPosSub(CDocCore* doc, const char16_t* p, const char16_t* pEnd, int64_t line, int32_t* pRemain,
                              TWidth width, TWidth target, const char16_t** ppTarget, TWidth* pWidthAt)
{
    constexpr bool isInt = std::is_integral_v<TWidth>;
    const CCellLayout cells = CellLayoutOf(doc, line);
    if constexpr (TTarget) {
        *ppTarget = p;
        if (target > 0)
            *ppTarget = OffLowSurrogate(ScanTo<TWidth, TCluster>(doc, cells, p, pEnd, line, target, nullptr, nullptr),
                                        p, pEnd);
        return ScanTo<TWidth, TCluster>(doc, cells, p, pEnd, line, width, nullptr, pWidthAt);
    } else {
        if (isInt ? width < 1 : !(width > 0))
            return p;
        TWidth left = std::numeric_limits<TWidth>::lowest();
        const char16_t* q = ScanTo<TWidth, TCluster>(doc, cells, p, pEnd, line, width, &left, nullptr);
        if (pRemain && left != std::numeric_limits<TWidth>::lowest())
            *pRemain = isInt ? int32_t(int64_t(left)) : SaturateInt(double(left));
        return q;
    }
}

template <class TWidth>
const char16_t* ProportionalSearch(CDocCore* doc, const char16_t* p, const char16_t* pEnd, TWidth width,
                                   int64_t line, bool simple, int32_t* pRemain, TWidth target,
                                   const char16_t** ppTarget, double* pWidthAt)
{
    if (!ppTarget)
        return simple ? NextRetPosSub<TWidth, false, false>(doc, p, pEnd, line, pRemain, width, 0, nullptr, nullptr)
                      : NextRetPosSub<TWidth, true, false>(doc, p, pEnd, line, pRemain, width, 0, nullptr, nullptr);
    TWidth widthAt = 0;
    const char16_t* q =
        simple ? NextRetPosSub<TWidth, false, true>(doc, p, pEnd, line, nullptr, width, target, ppTarget, &widthAt)
               : NextRetPosSub<TWidth, true, true>(doc, p, pEnd, line, nullptr, width, target, ppTarget, &widthAt);
    if (pWidthAt)
        *pWidthAt = double(widthAt);
    return q;
}

}  // namespace

const char16_t* CDocCore::NextRetPos(const char16_t* p, const char16_t* pEnd, double width, int64_t line,
                                     int32_t* pRemain, double target, const char16_t** ppTarget, double* pWidthAt)
{
    if (p >= pEnd) {
        if (pRemain)
            *pRemain = SaturateInt(width);
        if (ppTarget)
            *ppTarget = p;
        return p;
    }
    const bool fractional = g_HostSettings.m_bUseDirectWrite;
    const bool simple = line >= 0 && line < GetLineCount() && IsSimpleLine(line);
    if (m_CharsetInfo.m_bProportional) {
        if (fractional)
            return ProportionalSearch<double>(this, p, pEnd, width, line, simple, pRemain, target, ppTarget,
                                              pWidthAt);
        return ProportionalSearch<int64_t>(this, p, pEnd, Saturate64(width), line, simple, pRemain,
                                           Saturate64(target), ppTarget, pWidthAt);
    }
    // Columns for the kernels. Whole widths past the int range saturate, so a far-right x
    // maps to the line's end rather than wrapping round to a negative count.
    auto columns = [fractional](double w) {
        if (fractional)
            return SaturateInt(w);
        const int64_t wide = Saturate64(w);
        return wide == std::numeric_limits<int64_t>::min() ? 0 : Saturate32(wide);
    };
    auto kernel = [&](int32_t cols) {
        const int64_t n = simple ? NextRetPosFixed(this, p, pEnd, cols, 0, pRemain, 0, line)
                                 : NextRetPosUnicode(this, p, pEnd, cols, 0, pRemain, 0, line);
        return p + std::clamp<int64_t>(n, 0, pEnd - p);
    };
    if (ppTarget) {
        *ppTarget = OffLowSurrogate(kernel(columns(target)), p, pEnd);
        return kernel(columns(width));
    }
    if (fractional ? width <= 0 : (std::isnan(width) || columns(width) < 1))
        return p;
    return kernel(columns(width));
}

double CDocCore::UnscaleMarkdownX(int64_t line, double x) const
{
    if (!m_pMarkdown)
        return x;
    const int heading = GetMarkdownHeading(line);
    if (heading == 0)
        return x;
    static constexpr int Scale[] = {17, 15, 13, 11, 9, 8};
    const int level = heading - IdMarkdownHeading1;
    const int d = level >= 0 && level < 6 ? Scale[level] : 10;
    return x * 10 / d;
}

int32_t CDocCore::DevToLen(double x, const char16_t* p, const char16_t* pEnd, bool bVirtual, int64_t line,
                           int32_t nLength, double x2, int32_t* pnAtX2, double* pWidthAt)
{
    const double cell = m_CharsetInfo.m_dCellWidth;
    if (!(m_CharsetInfo.m_bProportional & 1) && cell > 0) {
        // Both x are turned into columns alike, so a second x comes back in the same units.
        x = std::trunc(x / cell);
        x2 = std::trunc(x2 / cell);
    }
    const double base = m_CharsetInfo.BaseWidth();
    if (nLength > g_nDisableCalcColor && g_bAssumeFixedWidthFont && base > 0) {
        const int64_t e = Saturate64(x / base);
        if (e > g_nDisableCalcColor)
            return int32_t(std::min<int64_t>(e, nLength));
    }
    if (!pnAtX2 && x < 1)
        return 0;
    x = UnscaleMarkdownX(line, x);
    x2 = UnscaleMarkdownX(line, x2);
    int32_t remain = 0;
    const char16_t* atX2 = p;
    const char16_t* q = NextRetPos(p, pEnd, x, line, bVirtual ? &remain : nullptr, x2, pnAtX2 ? &atX2 : nullptr,
                                   pWidthAt);
    if (m_pMarkdown) {
        // A position among zero-width spaces lands after the run.
        while (q > p && q[-1] == 0x200B)
            --q;
        while (q < pEnd && *q == 0x200B && q + 1 < pEnd)
            ++q;
    }
    int64_t length = q - p;
    if (pnAtX2)
        *pnAtX2 = Saturate32(atX2 - p);
    if (bVirtual) {
        int64_t extra = remain;
        if (m_CharsetInfo.m_bProportional == 1 && std::trunc(cell) >= 1)
            extra = int64_t(std::trunc(double(remain) / cell));
        length += extra;
    }
    return Saturate32(length);
}
