#pragma once
// The algorithms behind the separator counts and cell widths: one template per cell
// kind, with the separator (one unit or a string) and the measure (none, code units,
// display columns) as parameters. Included by sep_count.cpp and sep_multiline.cpp.

#include "core/csv/sep_count.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ov::sep_detail {

/// A one-unit separator. The quoted scans over UTF-16 text look for the separator and
/// the quote through a window of 64 units whose match masks one kernel call gives, so
/// that the many short cells of a line cost a bit scan each instead of a kernel call.
/// One object serves one line (the window is bound to the end and quote it is asked
/// with). The byte form (TChar char) scans a line's stored bytes, one byte for one unit.
template <class TChar>
struct CSepUnitT {
    using Unit = TChar;
    TChar m_ch;
    mutable const TChar* m_pBase = nullptr;
    mutable uint64_t m_maskSep = 0;
    mutable uint64_t m_maskQuote = 0;

    int Len() const { return 1; }
    /// Forgets the window (the scan moved to another line).
    void Reset() const { m_pBase = nullptr; }
    const TChar* Find(const TChar* p, const TChar* e) const
    {
        if (p >= e)
            return nullptr;
        if constexpr (std::is_same_v<TChar, char>)
            return memchr_fast(p, m_ch, static_cast<unsigned long>(e - p));
        else
            return wmemchr_fast(p, m_ch, static_cast<unsigned long>(e - p));
    }
    const TChar* FindOrQuote(const TChar* p, const TChar* e, TChar quote) const
    {
        if constexpr (std::is_same_v<TChar, char>)
            return p < e ? memchr2(p, e, m_ch, quote) : nullptr;
        else
            return Next(p, e, quote, true);
    }
    const TChar* FindQuote(const TChar* p, const TChar* e, TChar quote) const
    {
        if constexpr (std::is_same_v<TChar, char>)
            return p < e ? memchr_fast(p, quote, static_cast<unsigned long>(e - p)) : nullptr;
        else
            return Next(p, e, quote, false);
    }
    bool At(const TChar* p, const TChar* e) const { return p < e && *p == m_ch; }
    int Count(const TChar* p, const TChar* e) const
    {
        if (p >= e)
            return 0;
        if constexpr (std::is_same_v<TChar, char>)
            return int(CountCharA(p, e, m_ch));
        else
            return int(CountCharW(p, e, m_ch));
    }

private:
    const TChar* Next(const TChar* p, const TChar* e, TChar quote, bool sep) const
    {
        while (p < e) {
            if (!m_pBase || p < m_pBase || p - m_pBase >= 64) {
                m_pBase = p;
                m_maskSep = MatchMask2W(p, e, m_ch, quote, m_maskQuote);
            }
            const uint64_t mask = ((sep ? m_maskSep : 0) | m_maskQuote) >> (p - m_pBase);
            if (mask)
                return p + std::countr_zero(mask);
            if (e - m_pBase <= 64)
                return nullptr;
            p = m_pBase + 64;
        }
        return nullptr;
    }
};

/// A separator string of at least one unit.
template <class TChar>
struct CSepStringT {
    using Unit = TChar;
    const TChar* m_pSep;
    int m_nLen;

    int Len() const { return m_nLen; }
    void Reset() const {}
    const TChar* Find(const TChar* p, const TChar* e) const
    {
        if (e - p < m_nLen)
            return nullptr;
        if constexpr (std::is_same_v<TChar, char>)
            return memstr_sbcs(p, e, m_pSep, m_nLen);
        else
            return wmemstr(p, e, m_pSep, m_nLen);
    }
    const TChar* FindOrQuote(const TChar* p, const TChar* e, TChar quote) const
    {
        if (p >= e)
            return nullptr;
        if constexpr (std::is_same_v<TChar, char>)
            return memchr1str1(p, e, quote, m_pSep, m_nLen);
        else
            return wmemchr1str1(p, e, quote, m_pSep, m_nLen);
    }
    const TChar* FindQuote(const TChar* p, const TChar* e, TChar quote) const
    {
        if (p >= e)
            return nullptr;
        if constexpr (std::is_same_v<TChar, char>)
            return memchr_fast(p, quote, static_cast<unsigned long>(e - p));
        else
            return wmemchr_fast(p, quote, static_cast<unsigned long>(e - p));
    }
    bool At(const TChar* p, const TChar* e) const
    {
        return e - p >= m_nLen && std::equal(m_pSep, m_pSep + m_nLen, p);
    }
    int Count(const TChar* p, const TChar* e) const
    {
        if constexpr (std::is_same_v<TChar, char>) {
            // Occurrences left to right without overlap.
            int n = 0;
            for (const char* hit; (hit = Find(p, e)) != nullptr; p = hit + m_nLen)
                ++n;
            return n;
        } else {
            if (m_nLen == 1)
                return p < e ? int(CountCharW(p, e, m_pSep[0])) : 0;
            return e - p >= m_nLen ? int(CountStrW(p, e, m_pSep, m_nLen)) : 0;
        }
    }
};

using CSepUnit = CSepUnitT<char16_t>;
using CSepString = CSepStringT<char16_t>;
using CSepUnitA = CSepUnitT<char>;
using CSepStringA = CSepStringT<char>;

/// The separator count of a line whose quotes all stand where they belong (an opening
/// quote at a cell's start or right after a closing one, a closing quote before a
/// separator, a quote or the line's end, no quote left open), from 64-unit match masks
/// and the running parity of the quotes; -1 for any other line, which then takes the
/// quote rules one event at a time. Such a line has no quoting problem, so strict and
/// lenient scans count it alike. onSep(position) is called for each splitting separator
/// as it is found, before the line is known to qualify.
template <class TOnSep>
int WalkWellQuoted(const char16_t* first, const char16_t* last, char16_t sep, char16_t quote, TOnSep&& onSep)
{
    int count = 0;
    uint64_t carry = 0;        // 1 when the unit before the window lies inside quotes
    uint64_t prevSep = 1;      // the unit before the window is a separator (or none)
    uint64_t prevClose = 0;    // the unit before the window is a closing quote
    for (const char16_t* p = first; p < last;) {
        uint64_t q = 0;
        const uint64_t s = MatchMask2W(p, last, sep, quote, q);
        const int64_t n = std::min<int64_t>(last - p, 64);
        if (!(q | carry | prevClose)) {
            // No quote in the window and none open: every separator splits.
            count += std::popcount(s);
            if constexpr (!std::is_same_v<std::decay_t<TOnSep>, std::nullptr_t>) {
                for (uint64_t splits = s; splits; splits &= splits - 1)
                    onSep(p + std::countr_zero(splits));
            }
            prevSep = (s >> 63) & 1;
            p += n;
            continue;
        }
        const uint64_t valid = n == 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
        uint64_t x = q;  // bit i: parity of the quotes up to and including unit i
        x ^= x << 1;
        x ^= x << 2;
        x ^= x << 4;
        x ^= x << 8;
        x ^= x << 16;
        x ^= x << 32;
        if (carry)
            x = ~x;
        const uint64_t inside = (x << 1) | carry;  // parity before unit i
        const uint64_t opening = q & ~inside;
        const uint64_t closing = q & inside;
        const uint64_t afterClose = (closing << 1) | prevClose;
        if (opening & ~((s << 1) | prevSep | afterClose))
            return -1;
        if (valid & ~(s | q) & afterClose)
            return -1;
        uint64_t splits = s & ~inside;
        count += std::popcount(splits);
        if constexpr (!std::is_same_v<std::decay_t<TOnSep>, std::nullptr_t>) {
            for (; splits; splits &= splits - 1)
                onSep(p + std::countr_zero(splits));
        }
        carry = (x >> 63) & 1;
        prevSep = (s >> 63) & 1;
        prevClose = (closing >> 63) & 1;
        if (n < 64)
            carry = (x >> (n - 1)) & 1;
        p += n;
    }
    return carry ? -1 : count;
}

inline int CountWellQuoted(const char16_t* first, const char16_t* last, char16_t sep, char16_t quote)
{
    return WalkWellQuoted(first, last, sep, quote, nullptr);
}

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
    template <class TChar>
    static int Width(const TChar*, const TChar*)
    {
        return 0;
    }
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

    template <class TChar>
    void Cell(int index, const TChar* b, const TChar* e) const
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
template <bool TEscape, class TSep, class TMeasure, class U = typename TSep::Unit>
int ScanSimple(const TSep& sep, const U* first, const U* last, const CRecorder<TMeasure>& rec, bool shortRow)
{
    int index = 0;
    const U* start = first;
    const U* from = first;
    for (;;) {
        const U* hit = sep.Find(from, last);
        if constexpr (TEscape) {
            while (hit && hit != first && hit[-1] == U('\\'))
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
template <class TSep, class TMeasure, class U = typename TSep::Unit>
uint32_t ScanQuotedStrict(const TSep& sep, const U* first, const U* last, U quote,
                          const CRecorder<TMeasure>& rec, int* count, int* problem)
{
    const U* start = first;
    int index = 0;
    const U* h = *first == quote ? first : sep.FindOrQuote(first, last, quote);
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
        const U* lastQuote = h;
        const U* from = h + 1;
        for (;;) {
            const U* c = sep.FindQuote(from, last, quote);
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

/// The first CR or LF in [first, last), or last: a record's line break, held in a line
/// whose quoted cells run over line breaks.
template <class U>
const U* FindLineBreak(const U* first, const U* last)
{
    return std::find_if(first, last, [](U u) { return u == U('\r') || u == U('\n'); });
}

/// The step after a quote c met inside a quoted cell, shared by the lenient scan and the
/// multi-line one: true when the scan goes on at pos (the cell closed at the line's end or
/// before a separator; or the quote is followed by other text, which is flagged, and the
/// cell runs to the next separator, a line break or the line's end, its quotes being
/// text); false for a doubled quote, which stays inside the cell (the search goes on from
/// after the pair).
template <class TSep, class TFlag, class U = typename TSep::Unit>
bool AfterQuote(const TSep& sep, const U* c, const U* last, U quote, TFlag&& flag,
                const U*& pos, const U*& from, const U*& lastQuote)
{
    if (c + 1 == last) {
        pos = last;
        return true;
    }
    if (sep.At(c + 1, last)) {
        pos = c + 1;
        return true;
    }
    if (c[1] == quote) {
        lastQuote = c + 1;
        from = c + 2;
        return false;
    }
    flag(c);
    // As the cell scanners: the text up to the next separator belongs to the cell, but a
    // record's line break outside quotes ends it first.
    const U* next = sep.Find(c + 1, last);
    const U* end = next ? next : last;
    pos = FindLineBreak(c + 1, end);
    return true;
}

/// The lenient quoted scan of a line that holds the quote: the cells are those of the
/// cell scanners (a quote inside an unquoted cell is text, an unterminated quote leaves
/// the separators after it splitting, text after a closing quote runs to the next
/// separator); the first problem on the way is flagged and its position written. With
/// THandOffOpen a quoted cell still open at the line's end ends the scan with
/// SepOpenQuotedCell instead (the byte scan hands such a line to the text scan).
template <class TSep, class TMeasure, bool THandOffOpen = false, class U = typename TSep::Unit>
uint32_t ScanQuotedLenient(const TSep& sep, const U* first, const U* last, U quote,
                           const CRecorder<TMeasure>& rec, int* count, int* problem)
{
    uint32_t flags = 0;
    auto flag = [&](const U* at) {
        if (flags)
            return;
        flags = SepQuoteProblem;
        if (*problem == -1)
            *problem = int(at - first);
    };
    const U* start = first;
    const U* pos = first;
    int index = 0;
    for (;;) {
        const U* h = sep.FindOrQuote(pos, last, quote);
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
        const U* lastQuote = h;
        const U* from = h + 1;
        for (;;) {
            const U* c = sep.FindQuote(from, last, quote);
            if (!c) {
                if constexpr (THandOffOpen) {
                    // The cell may run on over the next lines: only the text scan can
                    // follow it. The count so far is stored; no position is recorded.
                    *count = index;
                    return flags | SepOpenQuotedCell;
                }
                flag(lastQuote);
                pos = h + 1;
                break;
            }
            if (AfterQuote(sep, c, last, quote, flag, pos, from, lastQuote))
                break;
        }
    }
    rec.Cell(index, start, last);
    *count = index;
    return flags;
}

}  // namespace ov::sep_detail
