// Conversion of a line into a separated-values mode: from fixed-width columns or from
// another mode's cells. Every cell is read by the source's rule (quoted cells unquoted,
// escapes decoded) and written by the target's (quoted or escaped where the target could
// not hold it as it is), so that the target reads the same cell texts; the workers of the
// check and writing passes by storage and source kind.

#include "core/document/csv/convert.h"

#include "core/csv/cell_quote.h"
#include "core/csv/cell_text.h"
#include "core/document/csv/convert_impl.h"
#include "core/document/layout/char_cluster.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <string_view>

using namespace ov::convert;

namespace {

/// The target of a conversion as its cells are written.
struct CTarget {
    EConvertSource kind;
    const char16_t* sep;
    int32_t sepLen;
    char16_t quote;
    bool lineBreaks;
};

bool HoldsSeparator(const CTarget& t, const char16_t* c, int32_t len)
{
    if (t.sepLen == 1)
        return std::char_traits<char16_t>::find(c, size_t(len), t.sep[0]) != nullptr;
    return len >= t.sepLen && wmemstr_bool(c, c + len, t.sep, t.sepLen);
}

/// The text ends in the start of a separator that the separator written after it would
/// complete ("a:" before "::"): the target would read the cell shorter.
/// The units of the longest such end (0: none).
int32_t SeparatorStartAtEnd(const CTarget& t, const char16_t* c, int32_t len)
{
    int32_t longest = 0;
    for (int32_t k = 1; k < t.sepLen && k <= len; ++k)
        if (std::equal(t.sep, t.sep + k, c + len - k) && std::equal(t.sep, t.sep + (t.sepLen - k), t.sep + k))
            longest = k;
    return longest;
}

bool EndsInSeparatorStart(const CTarget& t, const char16_t* c, int32_t len)
{
    return SeparatorStartAtEnd(t, c, len) > 0;
}

bool Enclosed(const char16_t* c, int32_t len, char16_t q)
{
    return len >= 2 && c[0] == q && c[len - 1] == q;
}

void AppendDoubled(const char16_t* c, int32_t len, char16_t q, std::u16string& out)
{
    out.push_back(q);
    for (int32_t i = 0; i < len; ++i) {
        out.push_back(c[i]);
        if (c[i] == q)
            out.push_back(q);
    }
    out.push_back(q);
}

/// Writes the cell text c[0, len) for the target; quoted: the source had it quoted.
void WriteCell(const CTarget& t, const char16_t* c, int32_t len, bool quoted, bool last, std::u16string& out)
{
    if (t.kind == EConvertSource::Esc) {
        // Refused before (a text ending in a backslash with a cell after it).
        AppendEscapedCell(t.sep, t.sepLen, c, len, !last, out);
        return;
    }
    const bool inside = HoldsSeparator(t, c, len);
    // A text ending in the start of a separator that the separator after it would complete
    // ("a:" before "::") is held by the quotes around it.
    const bool endsInStart = !last && EndsInSeparatorStart(t, c, len);
    const bool holdsSep = inside || endsInStart;
    if (t.kind == EConvertSource::Quoted) {
        const bool breaks = t.lineBreaks && std::any_of(c, c + len, [](char16_t u) { return u == u'\r' || u == u'\n'; });
        if (quoted || holdsSep || breaks || std::char_traits<char16_t>::find(c, size_t(len), t.quote))
            AppendDoubled(c, len, t.quote, out);
        else
            out.append(c, size_t(len));
        return;
    }
    // A target without quoting reads a cell by taking off one enclosing pair, nothing else:
    // the pair goes round a text that was quoted, would lose its own, or ends in the start
    // of the separator after it (its quotes inside stay single: doubled, they would read
    // doubled). A separator inside cannot be held at all (the check pass refuses it); it
    // is enclosed all the same, its quotes doubled.
    if (inside) {
        AppendDoubled(c, len, t.quote, out);
    } else if (quoted || endsInStart || Enclosed(c, len, t.quote)) {
        out.push_back(t.quote);
        out.append(c, size_t(len));
        out.push_back(t.quote);
    } else {
        out.append(c, size_t(len));
    }
}

/// The column ends of a fixed-width line as unit indices, ascending (an end that would
/// come before the previous one makes an empty cell).
void FixedEdges(const int32_t* pos, uint32_t k, uint32_t flags, int32_t tab, const char16_t* p, int32_t n,
                std::vector<int32_t>& edges)
{
    edges.resize(k);
    int32_t at = 0;
    int64_t col = 0;
    for (uint32_t i = 0; i < k; ++i) {
        const int32_t want = pos[i];
        int32_t e;
        if (want <= 0) {
            e = 0;
        } else if ((flags & ovCsvHalfWidth) || (g_bAssumeFixedWidthFont && want > g_nDisableCalcColor)) {
            // A surrogate pair across the end stays whole, in the cell before (as a wide
            // character across a display column does).
            e = std::min(want, n);
            if (e < n && IsHighSurrogateUnit(p[e - 1]) && IsLowSurrogateUnit(p[e]))
                ++e;
        } else {
            // The first character that begins at column `want` or later; one across it
            // belongs to the cell before.
            while (at < n && col < want) {
                int64_t w = 0;
                at = DisplayClusterStep(p, at, n, tab, col, w);
                col += w;
            }
            e = at;
        }
        edges[i] = i ? std::max(e, edges[i - 1]) : e;
    }
}

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

}  // namespace

ov::HRESULT ConvertLineToMode(const CSV* src, const CSV& dst, const int32_t* positions, uint32_t count,
                              uint32_t flags, int32_t tabWidth, const char16_t* text, int32_t n, EConvertPass pass,
                              CConvertScratch& scratch, std::u16string& out, int32_t* invalidCol)
{
    const EConvertSource kind = ConvertSourceOf(src);
    const CTarget t{ConvertSourceOf(&dst), dst.m_szDelimiter, SepLength(dst), dst.m_chQ,
                    dst.m_bAllowNL && dst.m_bAllowDelimiter};
    const bool check = pass == EConvertPass::Check;
    // Only a target that can neither quote nor escape refuses cells.
    if (check && t.kind != EConvertSource::Plain)
        return 0;
    std::vector<CBeginEnd>& cells = scratch.m_cells;
    if (kind == EConvertSource::FixedWidth) {
        FixedEdges(positions, count, flags, tabWidth, text, n, scratch.m_edges);
        cells.clear();
        int32_t prev = 0;
        bool ended = false;
        for (uint32_t i = 0; i < count && !ended; ++i) {
            const int32_t e = scratch.m_edges[i];
            ended = e >= n;
            cells.push_back({prev, ended ? n : e});
            prev = e;
        }
        if (!ended)
            cells.push_back({prev, n});
        // Trailing blanks go, unless the cell is all blanks.
        for (CBeginEnd& c : cells) {
            int32_t e = c.m_nEnd;
            while (e > c.m_nBegin && IsBlank(text[e - 1]))
                --e;
            if (e > c.m_nBegin)
                c.m_nEnd = e;
        }
    } else {
        CellsOfLine(kind, *src, text, n, cells);
    }
    const char16_t q = src ? src->m_chQ : t.quote;
    out.clear();
    for (size_t i = 0; i < cells.size(); ++i) {
        const bool last = i + 1 == cells.size();
        const char16_t* raw = text + cells[i].m_nBegin;
        const int32_t rawLen = cells[i].m_nEnd - cells[i].m_nBegin;
        const char16_t* c = raw;
        int32_t len = rawLen;
        bool quoted = false;
        // A cell written as it stands (its quotes are the target's).
        bool asIs = false;
        switch (kind) {
        case EConvertSource::FixedWidth:
            asIs = t.kind != EConvertSource::Esc && Enclosed(raw, rawLen, t.quote);
            break;
        case EConvertSource::Esc:
            if (std::char_traits<char16_t>::find(raw, size_t(rawLen), u'\\')) {
                DecodeEscapedCell(raw, rawLen, scratch.m_cell);
                c = scratch.m_cell.data();
                len = int32_t(scratch.m_cell.size());
            }
            break;
        case EConvertSource::Quoted:
            if (rawLen >= 1 && raw[0] == q) {
                scratch.m_cell.resize(size_t(rawLen) + 1);
                bool dropped = false;
                int32_t written = 0;
                if (CsvUnquoteCell(raw, rawLen, scratch.m_cell.data(), rawLen + 1, q, &dropped, &written) &&
                    !dropped) {
                    c = scratch.m_cell.data();
                    len = written;  // every unit of the inside, NULs too
                    quoted = true;
                }
                // Otherwise (a lone quote, an open quote, text after the closing quote)
                // the source reads the raw cell: it is written as that text, so that its
                // quote characters stay what they are and a target separator in it is
                // protected.
            }
            break;
        case EConvertSource::Plain:
            if (Enclosed(raw, rawLen, q)) {
                c = raw + 1;
                len = rawLen - 2;
                quoted = true;
            }
            break;
        }
        if (check) {
            // (A text ending in the start of the separator after it is held by quotes.)
            const bool cannot = HoldsSeparator(t, c, len);
            if (cannot) {
                *invalidCol = cells[i].m_nBegin;
                return E_CONVERT_CELL_NOT_HELD;
            }
            continue;
        }
        if (t.kind == EConvertSource::Esc && !EscapedCellHeld(c, len, !last)) {
            *invalidCol = cells[i].m_nBegin;
            return E_CONVERT_CELL_NOT_HELD;
        }
        if (i)
            out.append(t.sep, size_t(t.sepLen));
        if (asIs)
            out.append(c, size_t(len));
        else
            WriteCell(t, c, len, quoted, last, out);
    }
    return 0;
}

namespace {

template <EColStorage TStorage, EConvertSource TSource, EConvertPass TPass>
int32_t ConvertCsvToMode(CDocCore* doc, CConvertCsvData* data, CConvertCsvUniqData* slot)
{
    if constexpr (TSource == EConvertSource::FixedWidth) {
        if (data->m_nPositions == 0 || !data->m_pnPositions)
            return ov::HRESULT(0x80070057u);
    }
    const CSV* src = TSource == EConvertSource::FixedWidth ? nullptr : data->m_pSrcCsv;
    const CSV& dst = *data->m_pDstCsv;
    return WalkConvertLines<TStorage>(
        doc, data, slot, [&](const char16_t* p, int32_t n, std::u16string& out, int32_t& col) {
            return ConvertLineToMode(src, dst, data->m_pnPositions, data->m_nPositions, data->m_nFlags,
                                     data->m_nTabWidth, p, n, TPass, slot->m_scratch, out, &col);
        });
}

}  // namespace

namespace ov::convert {

template <EColStorage TStorage, EConvertPass TPass>
PFN_CONVERT_WORKER PickConvertToMode(EConvertSource source)
{
    switch (source) {
    case EConvertSource::FixedWidth:
        return &ConvertCsvToMode<TStorage, EConvertSource::FixedWidth, TPass>;
    case EConvertSource::Esc:
        return &ConvertCsvToMode<TStorage, EConvertSource::Esc, TPass>;
    case EConvertSource::Quoted:
        return &ConvertCsvToMode<TStorage, EConvertSource::Quoted, TPass>;
    case EConvertSource::Plain:
        break;
    }
    return &ConvertCsvToMode<TStorage, EConvertSource::Plain, TPass>;
}

template PFN_CONVERT_WORKER PickConvertToMode<EColStorage::Mem, EConvertPass::Check>(EConvertSource);
template PFN_CONVERT_WORKER PickConvertToMode<EColStorage::Mem, EConvertPass::Write>(EConvertSource);
template PFN_CONVERT_WORKER PickConvertToMode<EColStorage::W, EConvertPass::Check>(EConvertSource);
template PFN_CONVERT_WORKER PickConvertToMode<EColStorage::W, EConvertPass::Write>(EConvertSource);
template PFN_CONVERT_WORKER PickConvertToMode<EColStorage::A, EConvertPass::Check>(EConvertSource);
template PFN_CONVERT_WORKER PickConvertToMode<EColStorage::A, EConvertPass::Write>(EConvertSource);

}  // namespace ov::convert
