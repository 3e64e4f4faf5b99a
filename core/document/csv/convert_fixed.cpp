// Conversion of a separated-values document into fixed-width text: every cell written in
// turn and padded with spaces to its column's end, measured in display columns (tabs,
// wide characters, clusters) or in units; the display width measure; the workers of the
// check and writing passes by storage and source kind.

#include "core/document/csv/convert.h"

#include "core/csv/cell_quote.h"
#include "core/document/csv/convert_impl.h"
#include "core/document/layout/char_cluster.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/unicode/unicode_data.h"

#include <algorithm>

namespace ov::convert {

int32_t DisplayClusterStep(const char16_t* p, int32_t i, int32_t n, int32_t tabWidth, int64_t column,
                           int64_t& width)
{
    const char16_t c = p[i];
    if (c == u'\t') {
        const int64_t t = tabWidth > 0 ? tabWidth : 1;
        width = t - column % t;
        return i + 1;
    }
    int32_t j = i + 1;
    if (c < 0x0300 && (j >= n || p[j] < 0x0300)) {
        width = c <= 0xA0 ? 1 : g_abCharWidth[c];
        return j;
    }
    bool selectorBase = IsVariationSelectorUnit(c);
    if (IsHighSurrogateUnit(c) && j < n && IsLowSurrogateUnit(p[j])) {
        const uint32_t cp = 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(p[j]) - 0xDC00);
        width = ov::UnicodeCharacterWidth(cp, g_bBasicAmbiguousWide);
        selectorBase = IsSupplementaryVariationSelector(c, p[j]);
        ++j;
    } else {
        width = c <= 0xA0 ? 1 : g_abCharWidth[c];
    }
    if (j >= n || p[j] < 0x0300)
        return j;
    // One variation selector after a base that is none itself.
    if (!selectorBase) {
        if (IsVariationSelectorUnit(p[j]))
            ++j;
        else if (j + 1 < n && IsSupplementaryVariationSelector(p[j], p[j + 1]))
            j += 2;
    }
    // A vowel jamo after a leading consonant, and a trailing jamo after the vowel.
    if (g_bHangulJamo && c >= 0x1100 && c <= 0x115F && j < n && p[j] >= 0x1160 && p[j] <= 0x11A7) {
        ++j;
        if (j < n && p[j] >= 0x11A8 && p[j] <= 0x11FF)
            ++j;
    }
    while (j < n && IsCombiningMark(p[j]))
        ++j;
    return j;
}

}  // namespace ov::convert

using namespace ov::convert;

int64_t TextDisplayWidthFrom(const char16_t* text, int32_t n, int32_t tabWidth, int64_t column)
{
    int64_t col = column;
    for (int32_t i = 0; i < n;) {
        // Units below the combining marks, not followed by one: a character each.
        const char16_t c = text[i];
        if (c < 0x0300 && c != u'\t' && (i + 1 == n || text[i + 1] < 0x0300)) {
            col += c <= 0xA0 ? 1 : g_abCharWidth[c];
            ++i;
            continue;
        }
        int64_t w = 0;
        i = DisplayClusterStep(text, i, n, tabWidth, col, w);
        col += w;
    }
    return col;
}

int32_t GetTextDisplayWidth(const CDocCore* doc, const char16_t* text, int32_t n)
{
    if (n <= 0 || !text)
        return 0;
    const int32_t tab = doc ? doc->GetConfigTabSpace() : 8;
    return int32_t(std::min<int64_t>(TextDisplayWidthFrom(text, n, tab, 0), INT32_MAX));
}

ov::HRESULT ConvertLineToFixedWidth(const CSV& src, const int32_t* ends, uint32_t count, uint32_t flags,
                                    int32_t tabWidth, const char16_t* text, int32_t n, EConvertPass pass,
                                    bool checkWidths, CConvertScratch& scratch, std::u16string& out,
                                    int32_t* invalidCol)
{
    const EConvertSource kind = ConvertSourceOf(&src);
    CellsOfLine(kind, src, text, n, scratch.m_cells);
    if (scratch.m_cells.size() != count) {
        *invalidCol = 0;
        return E_CONVERT_CELL_COUNT;
    }
    const bool check = pass == EConvertPass::Check;
    if (check && !checkWidths)
        return 0;
    const bool units = (flags & ovCsvHalfWidth) != 0;
    const bool truncate = (flags & ovCsvTruncateUnfit) != 0;
    out.clear();
    int64_t width = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const CBeginEnd& c = scratch.m_cells[i];
        const char16_t* cell = text + c.m_nBegin;
        int32_t len = c.m_nEnd - c.m_nBegin;
        if (kind == EConvertSource::Esc && std::char_traits<char16_t>::find(cell, size_t(len), u'\\')) {
            DecodeEscapedCell(cell, len, scratch.m_cell);
            cell = scratch.m_cell.data();
            len = int32_t(scratch.m_cell.size());
        }
        const size_t begin = out.size();
        const int64_t before = width;
        out.append(cell, size_t(len));
        width = units ? int64_t(out.size()) : TextDisplayWidthFrom(cell, len, tabWidth, width);
        const int64_t end = ends[i];
        if (width > end) {
            if (check) {
                *invalidCol = c.m_nBegin;
                return E_CONVERT_CELL_TOO_WIDE;
            }
            if (!truncate)
                continue;  // the next cells follow this one
            // Cut at the last character that ends within the column; never into the cells
            // before (a layout whose ends do not ascend).
            width = before;
            size_t keep = begin;
            if (units) {
                keep = std::max<size_t>(begin, size_t(std::max<int64_t>(end, 0)));
                // Never half a surrogate pair: a pair across the end becomes a space.
                if (keep > begin && keep < out.size() && IsHighSurrogateUnit(out[keep - 1]) &&
                    IsLowSurrogateUnit(out[keep]))
                    --keep;
                width = int64_t(keep);
            } else {
                for (int32_t k = 0; k < len;) {
                    int64_t w = 0;
                    const int32_t next = DisplayClusterStep(cell, k, len, tabWidth, width, w);
                    if (width + w > end)
                        break;
                    width += w;
                    k = next;
                    keep = begin + size_t(k);
                }
            }
            out.resize(keep);
        }
        // Padding to the column's end; a wide character cut at the end leaves a space.
        if (width < end) {
            out.append(size_t(end - width), u' ');
            width = end;
        }
    }
    return 0;
}

namespace {

template <EColStorage TStorage, EConvertSource TSource, EConvertPass TPass>
int32_t ConvertCsvToFixedWidth(CDocCore* doc, CConvertCsvData* data, CConvertCsvUniqData* slot)
{
    if (data->m_nPositions == 0 || !data->m_pnPositions)
        return E_REFUSED;
    const CSV& src = *data->m_pSrcCsv;
    return WalkConvertLines<TStorage>(
        doc, data, slot, [&](const char16_t* p, int32_t n, std::u16string& out, int32_t& col) {
            return ConvertLineToFixedWidth(src, data->m_pnPositions, data->m_nPositions, data->m_nFlags,
                                           data->m_nTabWidth, p, n, TPass, data->m_bCheckWidths != 0,
                                           slot->m_scratch, out, &col);
        });
}

}  // namespace

namespace ov::convert {

template <EColStorage TStorage, EConvertPass TPass>
PFN_CONVERT_WORKER PickConvertToFixedWidth(EConvertSource source)
{
    switch (source) {
    case EConvertSource::Esc:
        return &ConvertCsvToFixedWidth<TStorage, EConvertSource::Esc, TPass>;
    case EConvertSource::Quoted:
        return &ConvertCsvToFixedWidth<TStorage, EConvertSource::Quoted, TPass>;
    case EConvertSource::Plain:
        return &ConvertCsvToFixedWidth<TStorage, EConvertSource::Plain, TPass>;
    case EConvertSource::FixedWidth:
        break;
    }
    return nullptr;
}

template PFN_CONVERT_WORKER PickConvertToFixedWidth<EColStorage::Mem, EConvertPass::Check>(EConvertSource);
template PFN_CONVERT_WORKER PickConvertToFixedWidth<EColStorage::Mem, EConvertPass::Write>(EConvertSource);
template PFN_CONVERT_WORKER PickConvertToFixedWidth<EColStorage::W, EConvertPass::Check>(EConvertSource);
template PFN_CONVERT_WORKER PickConvertToFixedWidth<EColStorage::W, EConvertPass::Write>(EConvertSource);
template PFN_CONVERT_WORKER PickConvertToFixedWidth<EColStorage::A, EConvertPass::Check>(EConvertSource);
template PFN_CONVERT_WORKER PickConvertToFixedWidth<EColStorage::A, EConvertPass::Write>(EConvertSource);

}  // namespace ov::convert
