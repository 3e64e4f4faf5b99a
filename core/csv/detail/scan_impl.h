#pragma once
// The algorithms behind the cell scanners: the split finders of the three cell kinds,
// the walk over a line's cells with the edited-cell override, and the range, count and
// vector forms over that walk. Included only by scan.cpp.

#include "core/csv/scan.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace ov::csv_detail {

/// The first CR or LF in [first, last), or last: a record's line break, held in a line
/// whose quoted cells run over line breaks; after a closing quote it ends the text that
/// belongs to the cell.
inline const char16_t* FindLineBreak(const char16_t* first, const char16_t* last)
{
    return std::find_if(first, last, [](char16_t u) { return u == u'\r' || u == u'\n'; });
}

/// Searches for two units through a window of 64 units whose match masks one kernel call
/// gives; past a window without a match the unit finder kernel jumps to the next match and
/// the window moves there. Short cells then cost a bit scan instead of a kernel call.
class CUnitWindow {
public:
    static constexpr int32_t Width = 64;

    CUnitWindow(const char16_t* text, int32_t len, char16_t a, char16_t b)
        : m_pText(text), m_nLen(len), m_chA(a), m_chB(b)
    {
    }

    /// The first unit equal to a (to b with second) at or after from, or -1.
    int32_t Next(int32_t from, bool second)
    {
        if (from >= m_nLen)
            return -1;
        if (from < m_nBase || from >= m_nBase + Width)
            Load(from);
        const uint64_t mask = (second ? m_maskB : m_maskA) >> (from - m_nBase);
        if (mask)
            return from + std::countr_zero(mask);
        const int64_t past = m_nBase + Width;
        if (past >= m_nLen)
            return -1;
        const char16_t* hit = wmemchr_fast(m_pText + past, second ? m_chB : m_chA,
                                           static_cast<unsigned long>(m_nLen - past));
        if (!hit)
            return -1;
        Load(int32_t(hit - m_pText));
        return int32_t(m_nBase);
    }

    /// The masks of the units from `from` on as far as the window reaches (bit 0 for from),
    /// and the number of those units (at least 1 while from is inside the line).
    int32_t Slice(int32_t from, uint64_t& a, uint64_t& b)
    {
        if (from < m_nBase || from >= m_nBase + Width || (m_nBase + Width - from < 16 && m_nBase + Width < m_nLen))
            Load(from);
        const int32_t rel = int32_t(from - m_nBase);
        a = m_maskA >> rel;
        b = m_maskB >> rel;
        return int32_t(std::min<int64_t>(m_nBase + Width, m_nLen) - from);
    }

private:
    void Load(int32_t from)
    {
        m_nBase = from;
        const char16_t* end = m_pText + std::min<int64_t>(m_nLen, int64_t(from) + Width);
        m_maskA = MatchMask2W(m_pText + from, end, m_chA, m_chB, m_maskB);
    }

    const char16_t* m_pText;
    int32_t m_nLen;
    char16_t m_chA;
    char16_t m_chB;
    int64_t m_nBase = -(int64_t(1) << 40);
    uint64_t m_maskA = 0;
    uint64_t m_maskB = 0;
};

/// Separator matches with the kernels. TOne: a one-unit separator (the mode's first unit),
/// searched through a window that also finds the mode's quote.
template <bool TOne>
class CSepSearch {
public:
    CSepSearch(const CSV& mode, const char16_t* text, int32_t len)
        : m_pText(text), m_nLen(len), m_pSep(mode.m_szDelimiter),
          m_nSep(mode.m_nDelimiterLen < 1 ? 0 : TOne ? 1 : mode.m_nDelimiterLen),
          m_window(text, len, mode.m_szDelimiter[0], mode.m_chQ)
    {
    }

    int32_t Len() const { return m_nSep; }

    /// The leftmost match at or after from, or -1. A mode without a separator never splits.
    int32_t Find(int32_t from)
    {
        if (m_nSep < 1 || int64_t(m_nLen) - from < m_nSep)
            return -1;
        if constexpr (TOne) {
            return m_window.Next(from, false);
        } else {
            const char16_t* hit = wmemstr(m_pText + from, m_pText + m_nLen, m_pSep, m_nSep);
            return hit ? int32_t(hit - m_pText) : -1;
        }
    }

    /// The next quote at or after from, or -1.
    int32_t FindQuote(int32_t from, char16_t quote)
    {
        if constexpr (TOne) {
            return m_window.Next(from, true);
        } else {
            if (from >= m_nLen)
                return -1;
            const char16_t* hit = wmemchr_fast(m_pText + from, quote, static_cast<unsigned long>(m_nLen - from));
            return hit ? int32_t(hit - m_pText) : -1;
        }
    }

    /// A match starts at pos.
    bool At(int32_t pos) const
    {
        if (m_nSep < 1 || int64_t(m_nLen) - pos < m_nSep)
            return false;
        if constexpr (TOne)
            return m_pText[pos] == m_pSep[0];
        else
            return std::equal(m_pSep, m_pSep + m_nSep, m_pText + pos);
    }

private:
    const char16_t* m_pText;
    int32_t m_nLen;
    const char16_t* m_pSep;
    int32_t m_nSep;
    CUnitWindow m_window;  // used by the one-unit search only
};

/// The last answer of a forward search, reused while the next question starts at or after
/// the position it was asked from and not beyond the hit.
class CSearchCache {
public:
    template <class TFind>
    int32_t Get(int32_t from, TFind find)
    {
        if (m_nFrom < 0 || from < m_nFrom || (m_nHit >= 0 && from > m_nHit)) {
            m_nFrom = from;
            m_nHit = find(from);
        }
        return m_nHit;
    }

private:
    int32_t m_nFrom = -1;
    int32_t m_nHit = -1;
};

/// Where the cell that begins at a given start ends under each kind: the start of the
/// separator that splits it, or -1 when it runs to the line's end.
template <ECsvKind TKind, bool TOne>
class CSplitFinder;

template <bool TOne>
class CSplitFinder<ECsvKind::Plain, TOne> {
public:
    CSplitFinder(const CSV& mode, const char16_t* text, int32_t len) : m_sep(mode, text, len) {}
    int32_t SepLen() const { return m_sep.Len(); }
    int32_t SplitAfter(int32_t start) { return m_sep.Find(start); }

private:
    CSepSearch<TOne> m_sep;
};

template <bool TOne>
class CSplitFinder<ECsvKind::Escape, TOne> {
public:
    CSplitFinder(const CSV& mode, const char16_t* text, int32_t len) : m_sep(mode, text, len), m_pText(text) {}
    int32_t SepLen() const { return m_sep.Len(); }

    int32_t SplitAfter(int32_t start)
    {
        // Only the one unit before a match counts: a backslash there keeps the match in
        // the cell, and the search goes on one unit after the match's start.
        for (int32_t from = start;;) {
            const int32_t at = m_sep.Find(from);
            if (at <= 0 || m_pText[at - 1] != u'\\')
                return at;
            from = at + 1;
        }
    }

private:
    CSepSearch<TOne> m_sep;
    const char16_t* m_pText;
};

template <bool TOne>
class CSplitFinder<ECsvKind::Quote, TOne> {
public:
    CSplitFinder(const CSV& mode, const char16_t* text, int32_t len)
        : m_sep(mode, text, len), m_pText(text), m_nLen(len), m_chQ(mode.m_chQ)
    {
    }
    int32_t SepLen() const { return m_sep.Len(); }

    int32_t SplitAfter(int32_t start)
    {
        for (int32_t pos = start;;) {
            const int32_t quote = NextQuote(pos);
            const int32_t sep = NextSep(pos);
            if (quote < 0 || (sep >= 0 && sep < quote))
                return sep;
            // A quote at the scan position opens a section; elsewhere it is text, and a
            // quote right behind it stands at the new scan position.
            pos = quote == pos ? PastSection(quote) : quote + 1;
        }
    }

private:
    /// The scan position after the quoted section opened at `open`.
    int32_t PastSection(int32_t open)
    {
        for (int32_t from = open + 1;;) {
            const int32_t close = NextQuote(from);
            if (close < 0)
                return open + 1;  // unterminated: the section ends at once
            if (close + 1 >= m_nLen || m_sep.At(close + 1))
                return close + 1;
            if (m_pText[close + 1] == m_chQ) {
                from = close + 2;  // a doubled quote stays inside
                continue;
            }
            // Closed before other text: that text belongs to the cell up to the next separator;
            // a record's line break outside quotes ends it first (the scan goes on there).
            const int32_t sep = NextSep(close + 1);
            const char16_t* brk = FindLineBreak(m_pText + close + 1, m_pText + (sep >= 0 ? sep : m_nLen));
            if (brk < m_pText + m_nLen && (sep < 0 || brk < m_pText + sep))
                return int32_t(brk - m_pText);
            return sep >= 0 ? sep : close + 1;
        }
    }

    int32_t NextSep(int32_t from)
    {
        return m_nextSep.Get(from, [this](int32_t f) { return m_sep.Find(f); });
    }

    int32_t NextQuote(int32_t from)
    {
        return m_nextQuote.Get(from, [this](int32_t f) { return m_sep.FindQuote(f, m_chQ); });
    }

    CSepSearch<TOne> m_sep;
    const char16_t* m_pText;
    int32_t m_nLen;
    char16_t m_chQ;
    CSearchCache m_nextSep;
    CSearchCache m_nextQuote;
};

/// The splits of a line with a one-unit separator and no cell under edit, found a window
/// of 64 units at a time with one kernel call: in the window every separator splits, up to
/// the window's first quote (quoted kind) or unless a backslash precedes it (escape kind).
/// From a quote on, the quoted rules find the next split and the windows go on behind it.
/// SplitAfter must be asked for the cells in order.
template <ECsvKind TKind>
class CSplitStream {
public:
    CSplitStream(const CSV& mode, const char16_t* text, int32_t len)
        : m_rules(mode, text, len), m_window(text, len, mode.m_szDelimiter[0],
                                             TKind == ECsvKind::Escape ? u'\\' : mode.m_chQ),
          m_pText(text), m_nLen(len), m_bNoSep(mode.m_nDelimiterLen < 1),
          m_bParity(mode.m_szDelimiter[0] != mode.m_chQ), m_chSep(mode.m_szDelimiter[0]), m_chQuote(mode.m_chQ)
    {
    }

    int32_t SepLen() const { return 1; }

    /// Continues with the cell that begins at start.
    void Reset(int32_t start)
    {
        m_nScan = start;
        m_bits = 0;
        m_bRules = false;
        m_nParityNext = m_nParityCount = 0;
    }

    /// The split after the cell that begins at start (0, or just past the last split).
    int32_t SplitAfter(int32_t start)
    {
        if (m_bits) [[likely]] {
            const int32_t at = int32_t(m_nBase + std::countr_zero(m_bits));
            m_bits &= m_bits - 1;
            return at;
        }
        return NextWindow(start);
    }

private:
    [[gnu::noinline]] int32_t NextWindow(int32_t start)
    {
        if (m_bNoSep)
            return -1;
        for (;;) {
            if (m_bits) {
                const int32_t at = int32_t(m_nBase + std::countr_zero(m_bits));
                m_bits &= m_bits - 1;
                return at;
            }
            if (m_nParityNext < m_nParityCount) {
                m_bits = m_aParity[m_nParityNext++];
                m_nBase += 64;
                continue;
            }
            if (m_bRules) {
                m_bRules = false;
                int32_t split = -1;
                if (!QuotedInWindow(start, split))
                    split = m_rules.SplitAfter(start);
                m_nScan = split < 0 ? m_nLen : split + 1;
                return split;
            }
            if (m_nScan >= m_nLen)
                return -1;
            Slice(m_nScan == start);
        }
    }

    static uint64_t From(uint64_t mask, int32_t pos) { return pos >= 64 ? 0 : mask & (~uint64_t(0) << pos); }
    static bool Has(uint64_t mask, int32_t pos) { return pos < 64 && (mask >> pos) & 1; }

    /// The quoted rules for the cell that begins at start over the masks of one window:
    /// false when the window ends before they decide (the rules then search the line).
    bool QuotedInWindow(int32_t start, int32_t& split)
    {
        uint64_t seps = 0, quotes = 0;
        const int32_t n = m_window.Slice(start, seps, quotes);
        const uint64_t valid = n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
        seps &= valid;
        quotes &= valid;
        const bool lineEnds = int64_t(start) + n >= m_nLen;
        split = -1;
        for (int32_t pos = 0;;) {
            const uint64_t q = From(quotes, pos), s = From(seps, pos);
            if (!q || (s && std::countr_zero(s) < std::countr_zero(q))) {
                if (s)
                    split = start + std::countr_zero(s);
                return s || lineEnds;
            }
            const int32_t quote = std::countr_zero(q);
            if (quote != pos) {
                pos = quote + 1;  // an ordinary quote
                continue;
            }
            // A section: its closing quote.
            for (int32_t from = quote + 1;;) {
                const uint64_t c = From(quotes, from);
                if (!c) {
                    if (!lineEnds)
                        return false;
                    pos = quote + 1;  // unterminated
                    break;
                }
                const int32_t close = std::countr_zero(c);
                if (close + 1 >= n) {
                    if (!lineEnds)
                        return false;
                    pos = n;  // closed at the line's end
                    break;
                }
                if (Has(seps, close + 1)) {
                    pos = close + 1;
                    break;
                }
                if (Has(quotes, close + 1)) {
                    from = close + 2;
                    continue;
                }
                const uint64_t later = From(seps, close + 1);
                if (!later && !lineEnds)
                    return false;
                // A record's line break before the separator ends the text after the quote.
                const int32_t to = later ? std::countr_zero(later) : n;
                const int32_t brk =
                    int32_t(FindLineBreak(m_pText + start + close + 1, m_pText + start + to) - (m_pText + start));
                pos = brk < to ? brk : later ? to : close + 1;
                break;
            }
        }
    }

    static constexpr int32_t ParityWindows = 16;

    /// The rest of the line from a cell start (at most 16 windows) read as well-formed
    /// quoted cells by the parity of its quotes, the splits of each window kept: false
    /// unless every section opens at a cell start (or right after its doubled quote) and the
    /// last one closes. Such a line has no quote outside the rules' sections, so they find
    /// the same cells.
    /// seps0 and quotes0 are the masks of the first window when it holds n0 units.
    bool SplitsByParity(uint64_t seps0, uint64_t quotes0, int32_t n0)
    {
        int32_t count = 0;
        uint64_t carry = 0;
        bool cellStart = true;  // the next window begins a cell or follows a closing quote
        for (int64_t pos = m_nScan; pos < m_nLen; pos += 64, ++count) {
            const int32_t n = int32_t(std::min<int64_t>(m_nLen - pos, 64));
            uint64_t quotes = quotes0;
            const uint64_t seps = count == 0 && n == n0
                                      ? seps0
                                      : MatchMask2W(m_pText + pos, m_pText + pos + n, m_chSep, m_chQuote, quotes);
            uint64_t inside = quotes;  // bit i: an odd count of quotes up to i
            for (int shift = 1; shift < 64; shift <<= 1)
                inside ^= inside << shift;
            inside ^= carry ? ~uint64_t(0) : 0;
            if (n < 64)
                inside &= (uint64_t(1) << n) - 1;
            const uint64_t splits = seps & ~inside;
            const uint64_t opens = quotes & inside, closes = quotes & ~inside;
            if (opens & ~(uint64_t(cellStart) | (splits << 1) | (closes << 1)))
                return false;
            m_aParity[count] = splits;
            carry = (inside >> (n - 1)) & 1;
            cellStart = ((splits | closes) >> (n - 1)) & 1;
        }
        if (carry)
            return false;
        m_bits = m_aParity[0];
        m_nParityNext = 1;
        m_nParityCount = count;
        m_nBase = m_nScan;
        m_nScan = m_nLen;
        return true;
    }

    void Slice(bool atCellStart)
    {
        uint64_t seps = 0, other = 0;
        const int32_t n = m_window.Slice(m_nScan, seps, other);
        const uint64_t valid = n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
        seps &= valid;
        other &= valid;
        int32_t stop = n;
        if constexpr (TKind == ECsvKind::Quote) {
            if (other && atCellStart && m_bParity && int64_t(m_nLen) - m_nScan <= 64 * ParityWindows &&
                SplitsByParity(seps, other, n))
                return;
            if (other) {
                stop = std::countr_zero(other);
                m_bRules = true;
            }
        } else if constexpr (TKind == ECsvKind::Escape) {
            const uint64_t carry = m_nScan > 0 && m_pText[m_nScan - 1] == u'\\' ? 1 : 0;
            seps &= ~((other << 1) | carry);
        }
        m_bits = stop >= 64 ? seps : seps & ((uint64_t(1) << stop) - 1);
        m_nBase = m_nScan;
        m_nScan += stop;
    }

    CSplitFinder<TKind, true> m_rules;
    CUnitWindow m_window;
    const char16_t* m_pText;
    int32_t m_nLen;
    bool m_bNoSep;
    bool m_bParity;  // separator and quote differ
    char16_t m_chSep;
    char16_t m_chQuote;
    bool m_bRules = false;
    int32_t m_nParityNext = 0;
    int32_t m_nParityCount = 0;
    uint64_t m_aParity[ParityWindows];
    int32_t m_nScan = 0;
    int32_t m_nBase = 0;
    uint64_t m_bits = 0;
};

/// The recorded ends of the line's cells under edit: records sorted by line, then column,
/// both descending; the line is the first record's.
class CEditEnds {
public:
    CEditEnds(const CCellPos* begin, const CCellPos* end) : m_pBegin(begin), m_pEnd(end) {}

    /// The recorded end of the column, or -1.
    int32_t EndOf(int32_t column) const
    {
        if (m_pBegin >= m_pEnd)
            return -1;
        const int64_t line = m_pBegin->m_nLine;
        const CCellPos* it = std::lower_bound(m_pBegin, m_pEnd, column, [line](const CCellPos& e, int32_t c) {
            return e.m_nLine != line ? e.m_nLine > line : e.m_nColumn > c;
        });
        return it != m_pEnd && it->m_nLine == line && it->m_nColumn == column ? it->m_nEnd : -1;
    }

private:
    const CCellPos* m_pBegin;
    const CCellPos* m_pEnd;
};

/// A walk over the cells of one non-empty line, cell by cell from cell 0.
template <ECsvKind TKind, bool TOne, bool TEdit>
class CCellWalk {
public:
    CCellWalk(const CSV& mode, const char16_t* text, int32_t len, const CCellPos* editBegin,
              const CCellPos* editEnd)
        : m_split(mode, text, len), m_edits(editBegin, editEnd), m_nLen(len)
    {
    }

    int32_t Index() const { return m_nIndex; }
    int32_t Start() const { return m_nStart; }

    /// The start of the separator after the current cell, or -1 when it is the last cell.
    /// A recorded end of a cell under edit stands for that separator (not before the
    /// cell's start; at or past the line's end it makes the cell the last).
    int32_t End()
    {
        if constexpr (TEdit) {
            const int32_t recorded = m_edits.EndOf(m_nIndex);
            if (recorded >= m_nStart)
                return recorded >= m_nLen ? -1 : recorded;
        }
        return m_split.SplitAfter(m_nStart);
    }

    /// The end of the current cell ending at separator `end`, over that separator with
    /// includeSep (as far as the line reaches).
    int32_t CellEnd(int32_t end, bool includeSep) const { return includeSep ? PastSep(end) : end; }

    /// Steps to the next cell behind the separator at `end`.
    void Advance(int32_t end)
    {
        m_nStart = PastSep(end);
        ++m_nIndex;
    }

    /// Continues at cell `index` beginning at `start` (found by a faster search).
    void Seek(int32_t index, int32_t start)
    {
        m_nIndex = index;
        m_nStart = start;
        if constexpr (TOne && !TEdit)
            m_split.Reset(start);
    }

private:
    int32_t PastSep(int32_t end) const
    {
        return int32_t(std::min<int64_t>(int64_t(end) + m_split.SepLen(), m_nLen));
    }

    // Without cells under edit the cells come in order: a one-unit separator streams.
    std::conditional_t<TOne && !TEdit, CSplitStream<TKind>, CSplitFinder<TKind, TOne>> m_split;
    CEditEnds m_edits;
    int32_t m_nLen;
    int32_t m_nIndex = 0;
    int32_t m_nStart = 0;
};

/// Plain cells, one-unit separator, no cell under edit: jumps over the cells before
/// `index` with the counting kernel. False when the line has fewer cells.
template <ECsvKind TKind, bool TOne, bool TEdit>
bool SkipCells(CCellWalk<TKind, TOne, TEdit>& walk, const CSV& mode, const char16_t* text, int32_t len,
               int32_t index)
{
    if constexpr (TKind == ECsvKind::Plain && TOne && !TEdit) {
        if (mode.m_nDelimiterLen < 1)
            return index == 0;
        if (index > 0) {
            long n = index;
            const char16_t* past = wmemchr_times(text, mode.m_szDelimiter[0], static_cast<unsigned long>(len), n);
            if (!past)
                return false;
            walk.Seek(index, int32_t(past - text));
        }
        return true;
    }
    while (walk.Index() < index) {
        const int32_t end = walk.End();
        if (end < 0)
            return false;
        walk.Advance(end);
    }
    return true;
}

template <ECsvKind TKind, bool TOne, bool TEdit>
int32_t RangeForm(const CSV& mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                  int32_t* rangeLen, bool includeSep, const CCellPos* editBegin, const CCellPos* editEnd)
{
    int32_t dummy;
    int32_t& length = rangeLen ? *rangeLen : dummy;
    length = 0;
    first = std::max(first, 0);
    if (last < first)
        return -1;
    if (len <= 0 || !text)
        return first == 0 ? 0 : -1;
    CCellWalk<TKind, TOne, TEdit> walk(mode, text, len, editBegin, editEnd);
    if (!SkipCells(walk, mode, text, len, first))
        return -1;
    const int32_t start = walk.Start();
    for (;;) {
        const int32_t end = walk.End();
        if (end < 0) {
            length = len - start;
            return start;
        }
        if (walk.Index() == last) {
            length = walk.CellEnd(end, includeSep) - start;
            return start;
        }
        walk.Advance(end);
    }
}

template <ECsvKind TKind, bool TOne>
CCellCount CountForm(const CSV& mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                     bool includeSep)
{
    first = std::max(first, 0);
    CCellCount out{-1, 0, 0, false};
    if (len <= 0 || !text) {
        if (first == 0 && last >= 0)
            out.m_nStart = 0;
        out.m_bFound = first == 0 && last == 0;
        return out;
    }
    CCellWalk<TKind, TOne, false> walk(mode, text, len, nullptr, nullptr);
    for (;;) {
        if (walk.Index() == first && first <= last)
            out.m_nStart = walk.Start();
        const int32_t end = walk.End();
        if (end < 0) {
            out.m_nLastCell = walk.Index();
            if (out.m_nStart >= 0 && !out.m_bFound) {
                out.m_nLength = len - out.m_nStart;
                out.m_bFound = walk.Index() == last;
            }
            return out;
        }
        if (walk.Index() == last && out.m_nStart >= 0) {
            out.m_bFound = true;
            out.m_nLength = walk.CellEnd(end, includeSep) - out.m_nStart;
            if constexpr (TKind == ECsvKind::Plain && TOne) {
                // The rest only counts separators.
                const int32_t from = end + 1;
                out.m_nLastCell = walk.Index() + 1 + int32_t(CountCharW(text + from, text + len, mode.m_szDelimiter[0]));
                return out;
            }
        }
        walk.Advance(end);
    }
}

template <ECsvKind TKind, bool TOne, bool TEdit>
int32_t VectorForm(const CSV& mode, const char16_t* text, int32_t len, bool includeSep,
                   std::vector<CBeginEnd>& cells, const CCellPos* editBegin, const CCellPos* editEnd)
{
    if (len <= 0 || !text) {
        cells.push_back(CBeginEnd{0, 0});
        return 1;
    }
    CCellWalk<TKind, TOne, TEdit> walk(mode, text, len, editBegin, editEnd);
    for (;;) {
        const int32_t start = walk.Start();
        const int32_t end = walk.End();
        if (end < 0) {
            cells.push_back(CBeginEnd{start, len});
            return walk.Index() + 1;
        }
        cells.push_back(CBeginEnd{start, walk.CellEnd(end, includeSep)});
        walk.Advance(end);
    }
}

template <ECsvKind TKind, bool TOne, bool TEdit>
int32_t SeparatorsBefore(const CSV& mode, const char16_t* text, int32_t len, int32_t bound,
                         const CCellPos* editBegin, const CCellPos* editEnd)
{
    if (len <= 0 || !text)
        return 0;
    CCellWalk<TKind, TOne, TEdit> walk(mode, text, len, editBegin, editEnd);
    for (;;) {
        const int32_t end = walk.End();
        if (end < 0 || int64_t(end) + SepLength(mode) > bound)
            return walk.Index();
        walk.Advance(end);
    }
}

}  // namespace ov::csv_detail
