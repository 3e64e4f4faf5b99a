#pragma once
// CSepWalk: the unit-by-unit walk over one line's text that finds the separators ending
// its cells under a separated-values mode: quotes, backslash escapes and the recorded
// ends of cells under edit.

#include "core/runtime/host/csv_modes.h"
#include "core/runtime/lines/plain_cells.h"

#include <cstdint>
#include <cstring>

/// Mode kinds in the order every cell operation tests them.
enum class ECsvKind : uint8_t { Escape, Quote, Plain };

inline ECsvKind CsvKindOf(const CSV& mode)
{
    if (mode.m_bEscape)
        return ECsvKind::Escape;
    return mode.m_bAllowDelimiter || mode.m_bAllowNL ? ECsvKind::Quote : ECsvKind::Plain;
}

/// Separator units of a mode (at least 1).
inline int32_t SepLength(const CSV& mode)
{
    return mode.m_nDelimiterLen > 0 ? mode.m_nDelimiterLen : 1;
}

/// The walk keeps the current column, the quote and escape state and the recorded end of
/// the current column. Separators never overlap: after one the walk continues behind it.
class CSepWalk {
public:
    /// [first, last) are the cell-end entries of the line (column descending); empty when
    /// cell mode is off.
    CSepWalk(const CSV& mode, const char16_t* text, int32_t len, const CCellPos* first, const CCellPos* last)
        : m_pText(text), m_nLen(len), m_pSep(mode.m_szDelimiter), m_nSep(SepLength(mode)), m_chQ(mode.m_chQ),
          m_kind(CsvKindOf(mode)), m_pFirst(first), m_pLast(last)
    {
        m_e = FindRecordedCellEnd(m_pFirst, m_pLast, 0);
    }

    bool SepAt(int32_t at) const
    {
        return at + m_nSep <= m_nLen && m_pText[at] == m_pSep[0] &&
               (m_nSep == 1 || std::memcmp(m_pText + at + 1, m_pSep + 1, size_t(m_nSep - 1) * 2) == 0);
    }

    /// The start of the next separator that ends a cell and begins before limit, or -1;
    /// after a hit the walk stands behind it in the next column.
    int32_t Next(int32_t limit)
    {
        while (m_p < limit) {
            if (m_e != -1 && m_p == m_e && SepAt(m_p))
                return Take();
            const char16_t c = m_pText[m_p];
            if (m_bQuoted) {
                if (c == m_chQ) {
                    m_bQuoted = false;
                    m_bMayOpen = true;
                }
                ++m_p;
                continue;
            }
            if (m_bEscaped) {
                m_bEscaped = false;
                m_bMayOpen = false;
                ++m_p;
                continue;
            }
            if (m_e == -1 && SepAt(m_p))
                return Take();
            if (m_kind == ECsvKind::Quote && c == m_chQ && m_bMayOpen)
                m_bQuoted = true;
            m_bMayOpen = false;
            if (m_kind == ECsvKind::Escape && c == u'\\')
                m_bEscaped = true;
            ++m_p;
        }
        return -1;
    }

    int32_t Column() const { return m_i; }
    int32_t Pos() const { return m_p; }
    int32_t SepLen() const { return m_nSep; }
    bool Quoted() const { return m_bQuoted; }

private:
    int32_t Take()
    {
        const int32_t at = m_p;
        m_p += m_nSep;
        ++m_i;
        m_bQuoted = false;
        m_bMayOpen = true;
        m_bEscaped = false;
        m_e = FindRecordedCellEnd(m_pFirst, m_pLast, m_i);
        return at;
    }

    const char16_t* m_pText;
    int32_t m_nLen;
    const char16_t* m_pSep;
    int32_t m_nSep;
    char16_t m_chQ;
    ECsvKind m_kind;
    const CCellPos* m_pFirst;
    const CCellPos* m_pLast;
    int32_t m_p = 0;
    int32_t m_i = 0;
    int32_t m_e = -1;
    bool m_bQuoted = false;
    bool m_bMayOpen = true;
    bool m_bEscaped = false;
};
