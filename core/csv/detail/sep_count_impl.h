#pragma once
// The algorithms behind the separator counts and cell widths: one template per cell
// kind, with the separator (one unit or a string) and the measure (none, code units,
// display columns) as parameters. Included only by sep_count.cpp.

#include "core/csv/sep_count.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace ov::sep_detail {

/// A one-unit separator.
struct CSepUnit {
    char16_t m_ch;

    int Len() const { return 1; }
    const char16_t* Find(const char16_t* p, const char16_t* e) const
    {
        return p < e ? wmemchr_fast(p, m_ch, static_cast<unsigned long>(e - p)) : nullptr;
    }
    const char16_t* FindOrQuote(const char16_t* p, const char16_t* e, char16_t quote) const
    {
        return p < e ? wmemchr2(p, e, quote, m_ch) : nullptr;
    }
    bool At(const char16_t* p, const char16_t* e) const { return p < e && *p == m_ch; }
    int Count(const char16_t* p, const char16_t* e) const { return p < e ? int(CountCharW(p, e, m_ch)) : 0; }
};

/// A separator string of at least one unit.
struct CSepString {
    const char16_t* m_pSep;
    int m_nLen;

    int Len() const { return m_nLen; }
    const char16_t* Find(const char16_t* p, const char16_t* e) const
    {
        return e - p >= m_nLen ? wmemstr(p, e, m_pSep, m_nLen) : nullptr;
    }
    const char16_t* FindOrQuote(const char16_t* p, const char16_t* e, char16_t quote) const
    {
        return p < e ? wmemchr1str1(p, e, quote, m_pSep, m_nLen) : nullptr;
    }
    bool At(const char16_t* p, const char16_t* e) const
    {
        return e - p >= m_nLen && std::equal(m_pSep, m_pSep + m_nLen, p);
    }
    int Count(const char16_t* p, const char16_t* e) const
    {
        return e - p >= m_nLen ? int(CountStrW(p, e, m_pSep, m_nLen)) : 0;
    }
};

inline int ClampWidth(int64_t width)
{
    return width > INT_MAX ? INT_MAX : int(width);
}

inline void RaiseWidth(CSepWidths& widths, int column, int width)
{
    if (widths.size() <= size_t(column))
        widths.resize(size_t(column) + 1, 0);
    if (width > widths[size_t(column)])
        widths[size_t(column)] = width;
}

/// Counting only: no widths.
struct CMeasureNone {
    static constexpr bool Measures = false;
    static int Width(const char16_t*, const char16_t*) { return 0; }
};
struct CMeasureUnits {
    static constexpr bool Measures = true;
    static int Width(const char16_t* b, const char16_t* e) { return ClampWidth(e - b); }
};
struct CMeasureDisp {
    static constexpr bool Measures = true;
    static int Width(const char16_t* b, const char16_t* e) { return CellDispWidth(b, e); }
};

/// Where the widths of one scan go: every cell (column -1) or only cell `column`.
template <class TMeasure>
struct CRecorder {
    CSepWidths* m_pWidths;
    int m_nColumn;

    void Cell(int index, const char16_t* b, const char16_t* e) const
    {
        if constexpr (TMeasure::Measures) {
            if (m_nColumn >= 0 && index != m_nColumn)
                return;
            RaiseWidth(*m_pWidths, index, TMeasure::Width(b, e));
        }
    }
    /// The Markdown short-row rule applies to cell `index`: all columns, an existing entry.
    bool Existing(int index) const
    {
        return TMeasure::Measures && m_nColumn < 0 && size_t(index) < m_pWidths->size();
    }
};

/// Escape and plain kinds: count of the line, widths recorded. With shortRow (Markdown
/// display forms) the scan returns 0 unmeasured when cell 0 or 1, still an existing
/// entry, has no separator after it.
template <bool TEscape, class TSep, class TMeasure>
int ScanSimple(const TSep& sep, const char16_t* first, const char16_t* last, const CRecorder<TMeasure>& rec,
               bool shortRow)
{
    int index = 0;
    const char16_t* start = first;
    const char16_t* from = first;
    for (;;) {
        const char16_t* hit = sep.Find(from, last);
        if constexpr (TEscape) {
            while (hit && hit != first && hit[-1] == u'\\')
                hit = sep.Find(hit + 1, last);
        }
        if (!hit) {
            if (shortRow && index <= 1 && rec.Existing(index))
                return 0;
            rec.Cell(index, start, last);
            return index;
        }
        rec.Cell(index, start, hit);
        ++index;
        start = from = hit + sep.Len();
    }
}

/// The plain one-unit code-unit scan of all columns: the kernel raises the existing
/// entries in one pass; further cells are appended.
inline int ScanPlainUnitsAll(char16_t sep, const char16_t* first, const char16_t* last, CSepWidths& widths)
{
    const char16_t* cursor = first;
    const int stopped = AdjustSepPosSimple(sep, cursor, last, &widths);
    if (stopped >= 0)
        return stopped;
    const CSepUnit unit{sep};
    for (;;) {
        const char16_t* hit = unit.Find(cursor, last);
        widths.push_back(ClampWidth((hit ? hit : last) - cursor));
        if (!hit)
            return int(widths.size()) - 1;
        cursor = hit + 1;
    }
}

/// The strict quoted scan of a line that holds the quote: ends at the first quote that
/// cannot belong to a cell of this line (the record may go on over the next lines).
template <class TSep, class TMeasure>
uint32_t ScanQuotedStrict(const TSep& sep, const char16_t* first, const char16_t* last, char16_t quote,
                          const CRecorder<TMeasure>& rec, int* count, int* problem)
{
    const char16_t* start = first;
    int index = 0;
    const char16_t* h = *first == quote ? first : sep.FindOrQuote(first, last, quote);
    for (;;) {
        if (!h) {
            rec.Cell(index, start, last);
            *count = index;
            return 0;
        }
        if (sep.At(h, last)) {
            rec.Cell(index, start, h);
            ++index;
            start = h + sep.Len();
            if (start >= last) {
                *count = index;
                return 0;
            }
            h = *start == quote ? start : sep.FindOrQuote(start, last, quote);
            continue;
        }
        if (h != start) {
            *count = index + 1;
            return SepQuoteProblem;
        }
        const char16_t* lastQuote = h;
        const char16_t* from = h + 1;
        for (;;) {
            const char16_t* c = from < last ? wmemchr_fast(from, quote, static_cast<unsigned long>(last - from)) : nullptr;
            if (!c) {
                if (*problem == -1)
                    *problem = int(lastQuote - first);
                rec.Cell(index, start, last);
                *count = index;
                return SepQuoteProblem;
            }
            if (c + 1 == last) {
                rec.Cell(index, start, last);
                *count = index;
                return 0;
            }
            if (sep.At(c + 1, last)) {
                h = c + 1;
                break;
            }
            if (c[1] == quote) {
                lastQuote = c + 1;
                from = c + 2;
                continue;
            }
            *count = index + 1;
            return SepQuoteProblem;
        }
    }
}

/// The lenient quoted scan of a line that holds the quote: the cells are those of the
/// cell scanners (a quote inside an unquoted cell is text, an unterminated quote leaves
/// the separators after it splitting, text after a closing quote runs to the next
/// separator); the first problem on the way is flagged and its position written.
template <class TSep, class TMeasure>
uint32_t ScanQuotedLenient(const TSep& sep, const char16_t* first, const char16_t* last, char16_t quote,
                           const CRecorder<TMeasure>& rec, int* count, int* problem)
{
    uint32_t flags = 0;
    auto flag = [&](const char16_t* at) {
        if (flags)
            return;
        flags = SepQuoteProblem;
        if (*problem == -1)
            *problem = int(at - first);
    };
    const char16_t* start = first;
    const char16_t* pos = first;
    int index = 0;
    for (;;) {
        const char16_t* h = sep.FindOrQuote(pos, last, quote);
        if (!h)
            break;
        if (sep.At(h, last)) {
            rec.Cell(index, start, h);
            ++index;
            start = pos = h + sep.Len();
            if (start >= last) {
                *count = index;
                return flags;
            }
            continue;
        }
        if (h != pos) {
            // A quote inside a cell is text; before any problem the scan position is the
            // cell's start, so this is the quote that the strict scan stops at.
            flag(h);
            pos = h + 1;
            continue;
        }
        const char16_t* lastQuote = h;
        const char16_t* from = h + 1;
        for (;;) {
            const char16_t* c = from < last ? wmemchr_fast(from, quote, static_cast<unsigned long>(last - from)) : nullptr;
            if (!c) {
                flag(lastQuote);
                pos = h + 1;
                break;
            }
            if (c + 1 == last) {
                pos = last;
                break;
            }
            if (sep.At(c + 1, last)) {
                pos = c + 1;
                break;
            }
            if (c[1] == quote) {
                lastQuote = c + 1;
                from = c + 2;
                continue;
            }
            flag(c);
            const char16_t* next = sep.Find(c + 1, last);
            pos = next ? next : last;
            break;
        }
    }
    rec.Cell(index, start, last);
    *count = index;
    return flags;
}

}  // namespace ov::sep_detail
