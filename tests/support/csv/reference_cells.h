#pragma once
// A plain reader of a separated-values line by the quote and escape rules, written apart
// from the editor's scanners so that tests can compare the cells those scanners find with
// the cells a user reads.

#include "core/runtime/host/csv_modes.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace ov::test {

/// The cells of one line, as a user reads them.
using CellRow = std::vector<std::u16string>;

/// The cell boundaries of a line by the quote rules, written plainly: the scan position
/// moves over the line; a quote at the scan position opens a quoted section, any other
/// quote is a character after which a quote opens one; a section ends at the next quote
/// that is not doubled (none: the opening quote was a character); text after a closing
/// quote runs to the next separator; escape modes keep a separator after a backslash.
/// A line break (CR or LF, held in a line whose quoted cells run over line breaks) ends the
/// text after a closing quote: the scan goes on at the break. sections, when given,
/// receives each closed quoted section as (opening quote, closing quote).
inline std::vector<std::pair<size_t, size_t>> RefBounds(const CSV& m, const std::u16string& line,
                                                        std::vector<std::pair<size_t, size_t>>* sections = nullptr)
{
    const std::u16string sep(m.m_szDelimiter);
    const size_t n = line.size();
    const size_t s = sep.size();
    const bool quoted = !m.m_bEscape && (m.m_bAllowDelimiter || m.m_bAllowNL);
    auto sepAt = [&](size_t i) { return i + s <= n && line.compare(i, s, sep) == 0; };
    std::vector<std::pair<size_t, size_t>> out;
    size_t cell = 0;
    size_t pos = 0;
    while (pos <= n) {
        // The next separator match and the next quote from pos.
        size_t nextSep = pos;
        while (nextSep < n && !(sepAt(nextSep) && !(m.m_bEscape && nextSep > 0 && line[nextSep - 1] == u'\\')))
            ++nextSep;
        size_t nextQuote = n;
        if (quoted)
            for (nextQuote = pos; nextQuote < n && line[nextQuote] != m.m_chQ; ++nextQuote) {
            }
        if (nextSep < n && (nextQuote >= n || nextSep < nextQuote)) {
            out.emplace_back(cell, nextSep);
            cell = pos = nextSep + s;
            continue;
        }
        if (nextQuote >= n) {
            out.emplace_back(cell, n);
            break;
        }
        if (nextQuote != pos) {
            pos = nextQuote + 1;
            continue;
        }
        size_t j = pos + 1;
        while (j < n && !(line[j] == m.m_chQ && !(j + 1 < n && line[j + 1] == m.m_chQ)))
            j += line[j] == m.m_chQ ? 2 : 1;
        if (j < n && sections)
            sections->emplace_back(pos, j);
        if (j >= n) {
            pos = pos + 1;  // open: the quote was a character
        } else if (j + 1 == n || sepAt(j + 1)) {
            pos = j + 1;
        } else {
            size_t k = j + 1;
            const auto breaks = [&](size_t at) { return line[at] == u'\r' || line[at] == u'\n'; };
            while (k < n && !sepAt(k) && !breaks(k))
                ++k;
            pos = k < n ? k : j + 1;
        }
    }
    return out;
}

/// The text a user reads from one stored cell: escapes decoded (a backslash stands for
/// the unit after it; one at the end stays); a quoting mode's enclosed cell unquoted (a
/// doubled quote is one; an undoubled one inside would lose text, so the raw cell
/// stands); other modes take one enclosing pair off.
inline std::u16string RefText(const CSV& m, const std::u16string& raw)
{
    const char16_t q = m.m_chQ;
    if (m.m_bEscape) {
        std::u16string t;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == u'\\' && i + 1 < raw.size())
                ++i;
            t += raw[i];
        }
        return t;
    }
    if (raw.size() < 2 || raw.front() != q || raw.back() != q)
        return raw;
    const std::u16string in = raw.substr(1, raw.size() - 2);
    if (!(m.m_bAllowDelimiter || m.m_bAllowNL))
        return in;
    std::u16string t;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == q) {
            if (i + 1 < in.size() && in[i + 1] == q) {
                t += q;
                ++i;
                continue;
            }
            return raw;
        }
        t += in[i];
    }
    return t;
}

/// The last line of the record that begins at line first, as a user reads records whose
/// quoted cells hold line breaks: the lines joined with line feeds are split by RefBounds,
/// and the record ends at the first line break outside every closed quoted section, or
/// after linesCell further lines (the mode's bound), or at the last line.
inline size_t RefRecordLast(const CSV& m, const std::vector<std::u16string>& lines, size_t first, size_t linesCell)
{
    const size_t last = std::min(lines.size() - 1, first + linesCell);
    std::u16string text;
    std::vector<size_t> feeds;  // the line feed after each line but the last
    for (size_t y = first; y <= last; ++y) {
        if (y > first) {
            feeds.push_back(text.size());
            text += u'\n';
        }
        text += lines[y];
    }
    std::vector<std::pair<size_t, size_t>> sections;
    RefBounds(m, text, &sections);
    for (size_t k = 0; k < feeds.size(); ++k) {
        const size_t at = feeds[k];
        const bool inside = std::any_of(sections.begin(), sections.end(),
                                        [at](const auto& s) { return s.first < at && at < s.second; });
        if (!inside)
            return first + k;
    }
    return last;
}

inline CellRow RefRead(const CSV& m, const std::u16string& line)
{
    CellRow row;
    for (const auto& [b, e] : RefBounds(m, line))
        row.push_back(RefText(m, line.substr(b, e - b)));
    return row;
}

}  // namespace ov::test
