/*
 * Measures line text in both directions: from an index to an x, and from an x back to a position.
 * StringWidth chooses one of three ways: cells times the unit for fixed-pitch fonts,
 * PlainWithMarks for plain lines, CellLayout for tables. Run sums glyph widths for the last two,
 * and PlainWithMarks keeps checkpoints in the document so that a long line is not measured from
 * its start again. CellLayout, CellTextOffset and CCellRetPos all step through cells with
 * CCellWalk, which carries quote state and must therefore move forward from the start of a cell.
 */
#pragma once
// The body of the width-measure family; included only by text_measure_<width>.cpp.

#include "core/document/doc_core.h"
#include "core/document/layout/char_cluster.h"
#include "core/document/layout/charset_info.h"
#include "core/document/layout/text_measure.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace measure_detail {

template <class TWidth>
constexpr bool IsInt = std::is_same_v<TWidth, int64_t>;

template <class TWidth>
TWidth Unit(double u)
{
    if constexpr (IsInt<TWidth>)
        return int64_t(u);
    else
        return u;
}

template <class TWidth>
TWidth TableWidth(const CCharsetInfo& info, char16_t c)
{
    if constexpr (IsInt<TWidth>)
        return info.m_pnWidthTable[c];
    else
        return info.m_pfWidthTable[c];
}

/// The next tab stop after x: the first stop more than a quarter unit ahead.
template <class TWidth>
TWidth TabStop(TWidth x, TWidth u, TWidth tabWidth)
{
    if constexpr (IsInt<TWidth>) {
        if (tabWidth <= 0)
            return x;
        // With u 8 and tab width 64, x 61 goes to 64, but x 62 gives (62 + 2) / 64 = 1 and goes to
        // 128, so a tab is not squeezed to a quarter unit or less.
        return tabWidth * ((x + u / 4) / tabWidth) + tabWidth;
    } else {
        if (tabWidth <= 0)
            return x;
        return tabWidth * (std::floor((x + u / 4) / tabWidth) + 1);
    }
}

/// Cells of [text, text + n) with tab stops every tab cells (cluster rule or per unit).
template <bool TCluster>
int64_t CountColumns(const char16_t* text, int32_t n, int32_t len, int tab)
{
    int64_t cells = 0;
    const char16_t* p = text;
    const char16_t* to = text + n;
    const char16_t* limit = text + len;
    while (p < to) {
        const char16_t c = *p;
        if (c == u'\t') {
            // Fills up to the next multiple: with tab 8, 10 cells gain 6, and 16 cells gain a full
            // 8. tab must not be zero, as it is the divisor.
            cells += tab - cells % tab;
            ++p;
        } else if (!TCluster) {
            cells += c < 0xA1 ? 1 : g_abCharWidth[c];
            ++p;
        } else {
            const char16_t* e = ClusterEnd(p, limit, false);
            cells += CCharsetInfo::ClusterCells(p, e);
            p = e;
        }
    }
    return cells;
}

}  // namespace measure_detail

template <class TWidth, bool TCluster>
const char16_t* CTextMeasure<TWidth, TCluster>::Run(const CCharsetInfo& info, const char16_t* p, const char16_t* to,
                                                    const char16_t* limit, TWidth& x)
{
    using namespace measure_detail;
    if constexpr (!TCluster) {
        TWidth sum = 0;
        for (; p < to; ++p)
            sum += TableWidth<TWidth>(info, *p);
        x += sum;
        return p;
    } else {
        while (p < to) {
            const char16_t c = *p;
            // Shortcut past ClusterEnd: combining marks start at U+0300, so a unit below that,
            // followed by another such unit or by the end, is taken to stand alone. The bound is
            // tested before p[1] is read.
            if (c < 0x0300 && (p + 1 >= limit || p[1] < 0x0300)) {
                x += TableWidth<TWidth>(info, c);
                ++p;
                continue;
            }
            const char16_t* e = ClusterEnd(p, limit, false);
            if (e - p == 1)
                x += TableWidth<TWidth>(info, c);
            else if constexpr (IsInt<TWidth>)
                x += int64_t(info.GetClusterWidth(p, int32_t(e - p)) + 0.5);
            else
                x += info.GetClusterWidth(p, int32_t(e - p));
            p = e;
        }
        return p;
    }
}

namespace measure_detail {

/// Plain text from p to to with tab stops; returns where the walk stopped.
template <class TWidth, bool TCluster>
const char16_t* PlainRun(const CCharsetInfo& info, const char16_t* p, const char16_t* to, const char16_t* limit,
                         TWidth& x, TWidth u, TWidth tabWidth, bool searchTabs)
{
    while (p < to) {
        const char16_t* tab = searchTabs ? wmemchr_fast(p, u'\t', (unsigned long)(to - p)) : nullptr;
        const char16_t* segmentEnd = tab ? tab : to;
        p = CTextMeasure<TWidth, TCluster>::Run(info, p, segmentEnd, limit, x);
        // A cluster that begins before the tab may end beyond it; then the tab has been measured
        // already and must not move x to a stop as well.
        if (tab && p == tab) {
            x = TabStop<TWidth>(x, u, tabWidth);
            ++p;
        }
    }
    return p;
}

constexpr int MarkKind(bool isInt, bool cluster)
{
    return (isInt ? 2 : 0) + (cluster ? 1 : 0);
}

/// Plain layout of [0, n) of a document line, resuming from and storing checkpoints.
template <class TWidth, bool TCluster>
TWidth PlainWithMarks(const CCharsetInfo& info, const char16_t* text, int32_t len, int32_t n, CDocCore* doc,
                      int64_t line, TWidth u, TWidth tabWidth, bool searchTabs)
{
    const char16_t* limit = text + len;
    TWidth x = 0;
    // Short targets, unknown lines and a null document take the direct walk. The comma matters:
    // PlainRun raises x by reference first, and only then is x returned.
    if (line < 0 || doc == nullptr || n < LongLineChunk)
        return PlainRun<TWidth, TCluster>(info, text, text + n, limit, x, u, tabWidth, searchTabs), x;
    // Lists what a stored x depends on: layout generation, text address and length, tab setting,
    // unit, tab width and ambiguous width. A new influence on widths has to join the key, or x
    // values from another setting could be resumed.
    const CLongLineKey key{doc->m_nLayoutGeneration.load(std::memory_order_relaxed), text, len,
                           doc->GetConfigTabSpace(), double(u), double(tabWidth), g_bBasicAmbiguousWide};
    const int kind = MarkKind(IsInt<TWidth>, TCluster);
    const int64_t chunks = n / LongLineChunk;
    CLongLineMark<TWidth> mark;
    const char16_t* p = text;
    int64_t chunk = 0;
    if (doc->m_LongLineMarks.Find<TWidth>(line, key, kind, chunks, mark)) {
        p = text + mark.m_nPos;
        x = mark.m_x;
        chunk = (mark.m_nPos - 1) / LongLineChunk + 1;
    }
    for (; chunk < chunks; ++chunk) {
        const char16_t* to = text + (chunk + 1) * LongLineChunk;
        // A cluster may have carried p over this chunk's end already; then there is nothing to
        // measure and no mark to store.
        if (p < to) {
            p = PlainRun<TWidth, TCluster>(info, p, to, limit, x, u, tabWidth, searchTabs);
            // Stores where the walk really stopped, not the chunk boundary: resuming at a boundary
            // inside a cluster would split it and change the sum.
            doc->m_LongLineMarks.Set<TWidth>(line, key, kind, chunk, CLongLineMark<TWidth>{x, int32_t(p - text)});
        }
    }
    PlainRun<TWidth, TCluster>(info, p, text + n, limit, x, u, tabWidth, searchTabs);
    return x;
}

/// Where a separated-values or Markdown-table line keeps its cells.
struct CCellSource {
    CDocCore* m_pDoc;
    const CMarkdownRange* m_pRange;
    const CSV* m_pMode;
    int64_t m_nLine;
    bool m_bCellMode;

    int32_t ColumnPos(int32_t i) const
    {
        if (i < 0)
            return 0;
        return m_pRange ? GetCellPosAt(*m_pRange, i) : m_pDoc->GetSepPos(i);
    }
    uint8_t Align(int32_t i) const
    {
        if (i < 0)
            return 0;
        if (m_pRange)
            return size_t(i) < m_pRange->m_abAlign.size() ? m_pRange->m_abAlign[size_t(i)] : 0;
        return m_pDoc->GetColumnAlign(i);
    }
    // -1 tells the walk that no end is recorded, so it has to find the delimiter by quotes and
    // escapes.
    int32_t CellEnd(int32_t i) const { return m_bCellMode && !m_pRange ? m_pDoc->GetCellPosRight(m_nLine, i) : -1; }
};

/// The cell walk of one line: delimiters, quotes and escapes, recorded cell ends.
template <bool TCluster>
class CCellWalk {
public:
    // Keeps a reference to source, which must outlive the walk. The first text unit has to be the
    // line start when cell ends are recorded, because EndsCell compares them with offsets in text.
    CCellWalk(const CCellSource& source, const char16_t* text, int32_t len, int32_t firstCell)
        : m_src(source), m_text(text), m_len(len), m_nCell(firstCell)
    {
        const CSV& mode = *source.m_pMode;
        m_pDelim = mode.m_szDelimiter;
        m_nDelim = mode.m_nDelimiterLen;
        m_chQ = mode.m_chQ;
        m_chEscape = mode.m_bEscape ? u'\\' : char16_t(0);
        // Quotes shield delimiters only in modes without backslash escapes that allow a delimiter
        // or a line break inside a cell, and only while the document does not hide them.
        m_bQuoting = !mode.m_bEscape && (mode.m_bAllowDelimiter || mode.m_bAllowNL) && !source.m_pDoc->IsHideQuotes();
        m_nEnd = source.CellEnd(m_nCell);
    }

    /// True when a delimiter that ends the current cell begins at q.
    bool EndsCell(int32_t q) const
    {
        if (m_nDelim <= 0 || q + m_nDelim > m_len ||
            std::memcmp(m_text + q, m_pDelim, size_t(m_nDelim) * sizeof(char16_t)) != 0)
            return false;
        // A recorded end overrules the quote state: with end 7, a comma at 4 is text even outside
        // quotes, and the one at 7 ends the cell.
        return m_nEnd >= 0 ? q == m_nEnd : (!m_bInQuotes && !m_bEscaped);
    }
    /// Passes the delimiter at q; returns the start of the next cell's text.
    int32_t PassDelimiter(int32_t q)
    {
        ++m_nCell;
        m_bInQuotes = false;
        m_bAtStart = true;
        m_bEscaped = false;
        m_nEnd = m_src.CellEnd(m_nCell);
        return q + m_nDelim;
    }
    /// Passes the character at q, keeping the quote state; returns the position after it.
    int32_t PassChar(int32_t q)
    {
        const char16_t c = m_text[q];
        if (m_bInQuotes) {
            // A closing quote sets m_bAtStart again, so a doubled quote closes and at once
            // reopens. With a comma delimiter, "a"",b" stays one cell: the second quote closes,
            // the third reopens, and the comma is passed inside quotes.
            if (!m_bEscaped && c == m_chQ) {
                m_bInQuotes = false;
                m_bAtStart = true;
            } else {
                m_bAtStart = false;
            }
        } else {
            if (!m_bEscaped && m_bAtStart && m_bQuoting && c == m_chQ)
                m_bInQuotes = true;
            m_bAtStart = false;
        }
        const int32_t next = TCluster ? int32_t(ClusterEnd(m_text + q, m_text + m_len, false) - m_text) : q + 1;
        m_bEscaped = m_chEscape != 0 && m_text[next - 1] == m_chEscape;
        return next;
    }
    /// Walks from q up to the end of the current cell: where its delimiter begins, or len.
    int32_t CellEndFrom(int32_t q)
    {
        while (q < m_len && !EndsCell(q))
            q = PassChar(q);
        return std::min(q, m_len);
    }
    int32_t Cell() const { return m_nCell; }

private:
    const CCellSource& m_src;
    const char16_t* m_text;
    int32_t m_len;
    int32_t m_nCell;
    const char16_t* m_pDelim;
    int32_t m_nDelim;
    char16_t m_chQ;
    char16_t m_chEscape;
    bool m_bQuoting;
    bool m_bInQuotes = false;
    // True at the cell's start and right after a closing quote, the two places where a quote may
    // open.
    bool m_bAtStart = true;
    bool m_bEscaped = false;
    int32_t m_nEnd;
};

template <class TWidth>
TWidth Half(TWidth v)
{
    if constexpr (IsInt<TWidth>)
        return v / 2;
    else
        return v / 2.0;
}

/// Cell layout of [0, n): x of index n from cell startCol.
template <class TWidth, bool TCluster>
TWidth CellLayout(const CCharsetInfo& info, const char16_t* text, int32_t len, int32_t n, int32_t startCol,
                  const CCellSource& src, TWidth u)
{
    using M = CTextMeasure<TWidth, TCluster>;
    const char16_t* limit = text + len;
    CCellWalk<TCluster> walk(src, text, len, startCol);
    TWidth xc = 0;
    int32_t s = 0;
    int32_t q = 0;
    while (q < n) {
        if (walk.EndsCell(q) && q + 1 <= n) {
            // Cell() is read before PassDelimiter raises it: the right edge of the cell just ended
            // is the left edge of the next. Column position 12 with unit 8 gives 96.
            xc = u * TWidth(src.ColumnPos(walk.Cell()));
            s = q = walk.PassDelimiter(q);
            continue;
        }
        q = walk.PassChar(q);
    }
    const int32_t i = walk.Cell();
    const uint8_t align = src.Align(i);
    auto width = [&](int32_t a, int32_t b) {
        TWidth w = 0;
        // n may lie inside a delimiter: with a two-unit one at 5 and n 6, the walk ends with s 7,
        // and the empty run puts x at the next cell's start.
        if (a < b)
            M::Run(info, text + a, text + b, limit, w);
        return w;
    };
    if (align == 0)
        return xc + width(s, n);
    const int32_t cellEnd = walk.CellEndFrom(q);
    const TWidth right = u * TWidth(src.ColumnPos(i));
    TWidth x;
    if (align == 1) {
        // Right alignment measures backward from the edge: with right 160 and 24 of text from n
        // on, x is 136.
        x = right - width(n, cellEnd);
    } else {
        const TWidth left = i > 0 ? u * TWidth(src.ColumnPos(i - 1)) : TWidth(0);
        // Half the free room goes before the text: left 80, right 160, cell text 40 and 16 of it
        // before n give 80 + 20 + 16 = 116. Text wider than the box makes the room negative and
        // starts left of it.
        x = left + Half<TWidth>((right - left) - width(s, cellEnd)) + width(s, n);
    }
    if (startCol > 0)
        x -= u * TWidth(src.ColumnPos(startCol - 1));
    return x;
}

template <class TWidth>
void RaiseWidest(CDocCore* doc, TWidth x, TWidth u)
{
    if (doc->m_byWrapMode != 0 || u == 0)
        return;
    if constexpr (IsInt<TWidth>)
        doc->RaiseMaxLineWidth(int32_t(std::min<int64_t>(x / u + 1, INT32_MAX)));
    else
        doc->RaiseMaxLineWidth(int32_t(std::min(std::floor(x / u) + 1, double(INT32_MAX))));
}

template <class TWidth>
TWidth HeadingScale(CDocCore* doc, int64_t line, TWidth x)
{
    if (!doc || line < 0 || !doc->m_pMarkdown)
        return x;
    if constexpr (IsInt<TWidth>)
        return doc->ScaleMarkdownHeading(line, x);
    else
        return doc->GetMarkdownFontSize(line, x);
}

}  // namespace measure_detail

template <class TWidth, bool TCluster>
TWidth CTextMeasure<TWidth, TCluster>::StringWidth(const CCharsetInfo& info, const char16_t* text, int32_t len,
                                                   int32_t target, int32_t startCol, CDocCore* doc, int64_t line,
                                                   const double* base)
{
    using namespace measure_detail;
    const double unit = base ? *base : info.m_dCellWidth;
    const TWidth u = Unit<TWidth>(unit);
    const int32_t n = std::max(0, std::min(len, target));
    // Indexes past the text count one unit each: len 10 and target 13 measure 10 units of text and
    // add 3.
    const int64_t extra = target > len ? int64_t(target) - len : 0;
    const int tab = doc ? doc->GetConfigTabSpace() : 8;
    // Fixed pitch returns early, so cell layout, heading scale and the widest-line update apply to
    // proportional fonts only.
    if (!info.m_bProportional) {
        const int64_t cells = CountColumns<TCluster>(text, n, len, tab);
        return u * TWidth(cells + extra);
    }
    const CSV* mode = doc ? GetSVFromMode(doc->m_nCsvMode) : nullptr;
    const CMarkdownRange* range = nullptr;
    if (!mode && doc && line >= 0 && doc->m_pMarkdown) {
        range = FindRangeAt(doc->m_pMarkdown->m_aTables, line);
        if (range)
            mode = &CSVMarkdown;
    }
    TWidth x = 0;
    // Index 0 of an aligned cell need not be x 0, as the text may begin further right, so the
    // layout runs even for n 0.
    const bool alignedStart = mode && !range && startCol >= 0 && doc->GetColumnAlign(startCol) != 0;
    if (n > 0 || alignedStart) {
        if (mode) {
            const CCellSource src{doc, range, mode, line, doc->m_bCsvCellMode != 0};
            x = CellLayout<TWidth, TCluster>(info, text, len, n, std::max(startCol, 0), src, u);
        } else {
            bool searchTabs = true;
            if (doc && line >= 0 && line < doc->GetLineCount()) {
                const CStrLine* rec = doc->RecordAt(line);
                // The flags describe the line's stored text, so they can switch off the tab search
                // only if text is that very buffer and not a copy.
                if (rec->m_pText && rec->GetText() == text && (rec->m_pText->m_byCharFlags & 0x0C) == 4)
                    searchTabs = false;
            }
            // Multiplies before truncating: unit 7.5 and tab 8 give 60, where the truncated unit
            // would give 56.
            const TWidth tabWidth = IsInt<TWidth> ? TWidth(int64_t(unit * tab)) : TWidth(unit * tab);
            x = PlainWithMarks<TWidth, TCluster>(info, text, len, n, doc, line, u, tabWidth, searchTabs);
        }
        if (doc)
            RaiseWidest<TWidth>(doc, x, u);
    }
    x += u * TWidth(extra);
    return HeadingScale<TWidth>(doc, line, x);
}

template <class TWidth, bool TCluster>
TWidth CTextMeasure<TWidth, TCluster>::PlainWidth(CDocCore* doc, const char16_t* text, int32_t len, int32_t n,
                                                  int64_t line, TWidth u, TWidth tabWidth)
{
    return measure_detail::PlainWithMarks<TWidth, TCluster>(doc->m_CharsetInfo, text, len,
                                                            std::max(0, std::min(n, len)), doc, line, u, tabWidth,
                                                            true);
}

template <class TWidth, bool TCluster>
TWidth CTextMeasure<TWidth, TCluster>::CellTextOffset(CDocCore* doc, const CSV& mode, const char16_t* lineStart,
                                                      const char16_t* cellText, const char16_t* lineEnd,
                                                      int64_t line, int32_t b)
{
    using namespace measure_detail;
    const CCharsetInfo& info = doc->m_CharsetInfo;
    const TWidth w = Unit<TWidth>(info.BaseWidth());
    const uint8_t align = doc->GetColumnAlign(b + 1);
    if (align == 0)
        return b < 0 ? TWidth(0) : w * TWidth(doc->GetSepPos(b));
    // The walk runs over the whole line so that recorded cell ends, which count from the
    // line start, compare with positions counted the same way.
    const CCellSource src{doc, nullptr, &mode, line, doc->m_bCsvCellMode != 0};
    const int32_t len = int32_t(lineEnd - lineStart);
    CCellWalk<TCluster> walk(src, lineStart, len, b + 1);
    const int32_t first = int32_t(cellText - lineStart);
    // The new walk starts with quotes closed, which holds only if cellText is the cell's first
    // unit.
    const int32_t cellEnd = walk.CellEndFrom(first);
    TWidth v = 0;
    Run(info, cellText, lineStart + cellEnd, lineEnd, v);
    // Below -1 there is no column box, and the result is just the shift: 40 of text gives -40 for
    // right alignment and -20 for centred.
    if (b < -1)
        return align == 1 ? -v : -Half<TWidth>(v);
    const TWidth start = b == -1 ? TWidth(0) : w * TWidth(doc->GetSepPos(b));
    const TWidth end = w * TWidth(doc->GetSepPos(b + 1));
    if (align == 1)
        return end - v;
    return start + Half<TWidth>((end - start) - v);
}

namespace measure_detail {

/// The left edge of a column in device units: whole widths truncate R times the position.
template <class TWidth>
TWidth ColumnEdge(double base, int32_t pos)
{
    // In whole units, base 7.5 at position 3 gives 22, while CellTextOffset, with its unit cut to
    // 7 first, gives 21.
    return Unit<TWidth>(base * double(pos));
}

/// The two cell loops of the wrap-point search. The simple loop starts every cell at its
/// column's left edge; the full loop (edit cells, long delimiters or aligned columns) starts
/// it where its aligned text begins.
template <class TWidth, bool TCluster>
class CCellRetPos {
public:
    CCellRetPos(CDocCore* doc, const CSV& mode, const CMarkdownRange* range, const char16_t* s0, const char16_t* E,
                int64_t line)
        : m_pDoc(doc), m_mode(mode), m_src{doc, range, &mode, line, doc->m_bCsvCellMode != 0}, m_s0(s0), m_E(E),
          m_nLine(line), m_base(doc->m_CharsetInfo.BaseWidth())
    {
        const bool editCells = !doc->m_aCellEnd.empty() && line != -1;
        const bool aligned = std::any_of(doc->m_abColumnAlign.begin(), doc->m_abColumnAlign.end(),
                                         [](uint8_t a) { return a != 0; });
        m_bFull = editCells || mode.m_nDelimiterLen != 1 || aligned;
    }

    const char16_t* Run(TWidth w, TWidth* remain, TWidth* widthAt)
    {
        const CCharsetInfo& info = m_pDoc->m_CharsetInfo;
        const int32_t len = int32_t(m_E - m_s0);
        CCellWalk<TCluster> walk(m_src, m_s0, len, 0);
        TWidth x = m_bFull ? TextStart(m_s0, -1) : TWidth(0);
        int32_t q = 0;
        while (q < len) {
            const int32_t start = q;
            // Kept because the unit that crosses w is left out of the result, and widthAt must
            // then give the x in front of it.
            const TWidth before = x;
            const bool delimiter = walk.EndsCell(q);
            if (delimiter) {
                const int32_t cell = walk.Cell();
                q = walk.PassDelimiter(q);
                x = m_bFull ? TextStart(m_s0 + q, cell) : ColumnEdge<TWidth>(m_base, m_src.ColumnPos(cell));
            } else {
                q = walk.PassChar(q);
                CTextMeasure<TWidth, TCluster>::Run(info, m_s0 + start, m_s0 + q, m_E, x);
            }
            // Column edge 80, w 100: text that runs to 104 is outside its box and is passed over;
            // the delimiter puts x back to 80, and the walk stops once the next cell reaches 100.
            if (x < w || !Exits(walk.Cell(), x))
                continue;
            int32_t at = start;
            // An exact hit keeps the unit: from 48, a glyph of 8 stops before itself for w 50, and
            // after itself for w 56. A delimiter that leads into an aligned column is passed too,
            // since x is then that column's text start.
            if (x == w || (delimiter && m_bFull && m_src.Align(walk.Cell()) != 0))
                at = q;
            if (widthAt)
                *widthAt = at == start ? before : x;
            return m_s0 + at;
        }
        // Negative when the last text overran both its column and w.
        if (remain)
            *remain = w - x;
        if (widthAt)
            *widthAt = x;
        return m_E;
    }

private:
    /// The x where the text of cell b + 1 begins, its first unit at text.
    TWidth TextStart(const char16_t* text, int32_t b) const
    {
        return CTextMeasure<TWidth, TCluster>::CellTextOffset(m_pDoc, m_mode, m_s0, text, m_E, m_nLine, b);
    }
    /// The box test (the point still lies inside column j), or in the full loop an aligned
    /// column, whose text may start anywhere in its box.
    bool Exits(int32_t j, TWidth x) const
    {
        // Past the last column there is no box, so reaching w is enough. The edge is compared
        // untruncated, also in whole units.
        if (j >= m_pDoc->GetSepPosCount() || double(x) < m_base * double(m_src.ColumnPos(j)))
            return true;
        return m_bFull && m_src.Align(j) != 0;
    }

    CDocCore* m_pDoc;
    const CSV& m_mode;
    CCellSource m_src;
    const char16_t* m_s0;
    const char16_t* m_E;
    int64_t m_nLine;
    double m_base;
    bool m_bFull;
};

}  // namespace measure_detail

template <class TWidth, bool TCluster>
const char16_t* CTextMeasure<TWidth, TCluster>::CellRetPos(CDocCore* doc, const CSV& mode,
                                                           const CMarkdownRange* range, const char16_t* s0,
                                                           const char16_t* E, int64_t line, TWidth w, TWidth* remain,
                                                           TWidth* widthAt)
{
    measure_detail::CCellRetPos<TWidth, TCluster> scan(doc, mode, range, s0, E, line);
    return scan.Run(w, remain, widthAt);
}
