#pragma once
// A plainly written reference of wrapping and positions for the model checks: the column
// cluster rule (a base, one selector, combining marks), each cluster's width in columns
// with tab stops, the row a column limit takes, the wrap points of a line with or without
// word wrap, view columns, cluster boundaries, code points and UTF-8 bytes; and a hostile
// text generator (NULs, lone surrogates, combining runs, wide and zero-width characters,
// emoji sequences, tabs).

#include "core/document/layout/char_cluster.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/unicode/unicode_data.h"
#include "core/search/char_width.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace ov::test::wrapref {

/// Gives a global back its value however the scope ends (a failed ASSERT returns early).
template <class T>
class CKeepValue {
public:
    explicit CKeepValue(T& value) : m_value(value), m_old(value) {}
    ~CKeepValue() { m_value = m_old; }
    CKeepValue(const CKeepValue&) = delete;
    CKeepValue& operator=(const CKeepValue&) = delete;

private:
    T& m_value;
    T m_old;
};

// ---- The reference ---------------------------------------------------------------------

inline constexpr int TabWidth = 4;

inline bool IsHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
inline bool IsLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}
/// Variation selectors of one unit (a base never takes one when it is one itself).
inline bool IsSelector(char16_t c)
{
    return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x180B && c <= 0x180D);
}
/// The combining marks of the palette below (general category Mn or Mc); the enclosing
/// marks (Me) the palette holds are not among them.
inline bool IsMark(char16_t c)
{
    return (c >= 0x0300 && c <= 0x036F) || c == 0x0903 || c == 0x093E;
}

/// Columns of the character that starts at text[i] (a pair: its code point's width).
inline int BaseWidth(const std::u16string& text, size_t i, size_t& units)
{
    const char16_t c = text[i];
    units = 1;
    if (c < 0xA1)
        return 1;
    if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1])) {
        units = 2;
        const uint32_t cp = 0x10000u + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
        return ov::UnicodeCharacterWidth(cp, g_bBasicAmbiguousWide);
    }
    return g_abCharWidth[c];
}

/// Where the column cluster that starts at text[i] ends: the base, one selector, then
/// any combining marks (tried only when the unit after the base is U+0300 or above).
inline size_t ClusterEndAt(const std::u16string& text, size_t i)
{
    size_t units = 0;
    BaseWidth(text, i, units);
    size_t k = i + units;
    if (k >= text.size() || text[k] < 0x0300)
        return k;
    if (!IsSelector(text[i])) {
        if (IsSelector(text[k]))
            ++k;
        else if (k + 1 < text.size() && text[k] == 0xDB40 && text[k + 1] >= 0xDD00 && text[k + 1] <= 0xDDEF)
            k += 2;
    }
    while (k < text.size() && IsMark(text[k]))
        ++k;
    return k;
}

/// Width of the cluster at text[i] from column col (a tab runs to the next stop of tab
/// columns).
inline int ClusterWidth(const std::u16string& text, size_t i, int64_t col, int tab = TabWidth)
{
    if (text[i] == u'\t')
        return int(tab * (col / tab) + tab - col);
    size_t units = 0;
    return BaseWidth(text, i, units);
}

/// The column kernel: units of text[s, end) that belong to the row ending at column
/// limit. A character that cannot begin a row (a mark or a selector on its own) is taken
/// at the limit; anything else, a tab and a supplementary character included, stops
/// there. A character that crosses the limit goes back to the next row whole.
inline size_t RowUnits(const std::u16string& text, size_t s, int64_t limit, bool measured)
{
    // Rows in device units put their tab stops no further apart than the row is wide.
    const int tab = measured ? int(std::min<int64_t>(TabWidth, std::max<int64_t>(limit, 1))) : TabWidth;
    int64_t count = 0;
    size_t i = s, last = s;
    if (measured) {
        // Device units: a row that begins inside a cluster the row above split (a low
        // surrogate, marks, selectors) steps over that tail at no width.
        if (i < text.size() && IsLow(text[i]))
            ++i;
        while (i < text.size() && (IsMark(text[i]) || IsSelector(text[i])))
            ++i;
    }
    while (i < text.size()) {
        const char16_t c = text[i];
        if (count >= limit && (c == u'\t' || !(IsMark(c) || IsSelector(c))))
            break;
        const size_t next = ClusterEndAt(text, i);
        count += ClusterWidth(text, i, count, tab);
        last = i;
        i = next;
    }
    if (count > limit && i > s)
        return size_t(PrevCharCluster(text.data() + s, text.data() + i) - text.data()) - s;
    (void)last;
    return i - s;
}

inline bool IsBlankUnit(char16_t c)
{
    return c == u' ' || c == u'\t';
}

/// The wrap points of one line for a row width in columns, with or without word wrap, in
/// columns or in device units.
inline std::vector<int32_t> ReferenceRows(const std::u16string& text, int64_t width, bool wordWrap, bool measured)
{
    std::vector<int32_t> rows;
    if (text.empty())
        return rows;
    const char16_t* base = text.data();
    const char16_t* end = base + text.size();
    auto narrow = [&](size_t p) { return GetUnicodeCharWidth(base + p) == 1 && !IsMark(text[p]); };
    size_t s = 0;
    for (;;) {
        size_t b = s + RowUnits(text, s, width, measured);
        if (b >= text.size())
            break;
        if (wordWrap && narrow(b)) {
            bool blank = IsBlankUnit(text[b]);
            for (size_t q = b;;) {
                const size_t prev = size_t(std::max(PrevCharCluster(base, base + q), base + s) - base);
                if (prev <= s)
                    break;
                if (IsBlankUnit(text[prev])) {
                    if (!blank) {
                        b = q;
                        break;
                    }
                } else if (!narrow(prev)) {
                    b = size_t(NextCharCluster(base + prev, end) - base);
                    break;
                } else {
                    blank = false;
                }
                q = prev;
            }
        }
        if (b <= s)
            b = size_t(NextCharCluster(base + s, end) - base);
        if (b >= text.size())
            break;
        rows.push_back(int32_t(b));
        s = b;
    }
    return rows;
}

/// The view column of x in the row that starts at rowStart.
inline int64_t ReferenceColumn(const std::u16string& text, size_t rowStart, size_t x, int tab = TabWidth)
{
    int64_t col = 0;
    for (size_t i = rowStart; i < x;) {
        col += ClusterWidth(text, i, col, tab);
        i = std::min(ClusterEndAt(text, i), x);
    }
    return col;
}

/// Where a cluster of the layout may begin: the positions the conversions round-trip.
inline std::vector<size_t> Boundaries(const std::u16string& text)
{
    std::vector<size_t> at;
    for (size_t i = 0; i < text.size(); i = ClusterEndAt(text, i))
        at.push_back(i);
    at.push_back(text.size());
    return at;
}

/// Whether a tab takes a selector or mark into its cluster somewhere in the text.
inline bool TabTakesExtender(const std::u16string& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == u'\t' && ClusterEndAt(text, i) > i + 1)
            return true;
    return false;
}

inline bool HasLoneSurrogate(const std::u16string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1]))
            ++i;
        else if (IsHigh(text[i]) || IsLow(text[i]))
            return true;
    }
    return false;
}

/// Code points of text[0, n): a pair counts one, a lone high surrogate one, a lone low
/// surrogate none.
inline int64_t CodePoints(const std::u16string& text, size_t n)
{
    int64_t count = 0;
    for (size_t i = 0; i < n; ++i)
        if (!IsLow(text[i]))
            ++count;
    return count;
}

/// Bytes of a line's text in UTF-8 (no lone surrogate).
inline int64_t Utf8Bytes(const std::u16string& text, size_t n)
{
    int64_t bytes = 0;
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1])) {
            bytes += 4;
            ++i;
        } else {
            bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        }
    }
    return bytes;
}

/// The units of text[from, to) in hexadecimal, for messages.
inline std::string Units(const std::u16string& text, size_t from, size_t to)
{
    std::ostringstream out;
    for (size_t u = from; u < std::min(text.size(), to); ++u)
        out << ' ' << std::hex << int(text[u]);
    return out.str();
}

// ---- Hostile text ------------------------------------------------------------------------

inline const std::u16string Pieces[] = {
    u"a", u"b", u"x", u"7", u"_", u" ", u"  ", u"\t", std::u16string(1, u'\0'),
    u"\x4E00", u"\xFF21", u"\x00B1", u"\x00E9",
    u"\x200B", u"\x200D", u"\xFEFF",
    u"e\x0301", u"a\x0301\x0308\x0302", u"\x0915\x093E", u"\x0915\x0903",
    u"\x0301",   // a mark with no base of its own
    u"o\x20DD",  // an enclosing mark (not a combining mark for the layout)
    u"\x2764\xFE0F", u"\xFE0F",
    u"\xD83D\xDE00", u"\xD840\xDC00",
    u"\xD83D\xDC68\x200D\xD83D\xDC69\x200D\xD83D\xDC67", u"\xD83C\xDDEF\xD83C\xDDF5",
    u"1\xFE0F\x20E3", u"\xD83D\xDC4D\xD83C\xDFFD",
    u"\xD800", u"\xDC00", u"\x1100\x1161",
};

inline std::u16string HostileLine(std::mt19937& rng, size_t most)
{
    std::u16string text;
    const uint32_t kind = rng() % 10;
    if (kind == 0)
        return text;
    const size_t n = kind == 1 ? rng() % 4 : rng() % most;
    while (text.size() < n) {
        const uint32_t r = rng() % 3;
        if (r == 0)
            text += char16_t(u'a' + rng() % 26);
        else
            text += Pieces[rng() % std::size(Pieces)];
    }
    return text;
}

}  // namespace ov::test::wrapref
