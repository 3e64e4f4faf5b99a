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

#include <unicode/uchar.h>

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
    if (IsSelector(c) || (c >= 0xD800 && c <= 0xDFFF))
        return false;
    const int8_t type = u_charType(UChar32(c));
    return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK;
}

inline uint32_t CodePointAt(const std::u16string& text, size_t i, size_t& units)
{
    const char16_t c = text[i];
    units = 1;
    if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1])) {
        units = 2;
        return 0x10000u + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
    }
    return c;
}

/// Columns of a code point by the character properties (ICU's, not the editor's tables):
/// East Asian wide and fullwidth take two, ambiguous ones two when they are asked to, a
/// lone surrogate and everything else one (units below U+00A1 included).
inline int CodePointColumns(uint32_t cp)
{
    if (cp < 0xA1 || (cp >= 0xD800 && cp <= 0xDFFF))
        return 1;
    const int eaw = u_getIntPropertyValue(UChar32(cp), UCHAR_EAST_ASIAN_WIDTH);
    if (eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH)
        return 2;
    if (eaw == U_EA_AMBIGUOUS)
        return g_bBasicAmbiguousWide ? 2 : 1;
    return 1;
}

/// Columns of the character that starts at text[i] (a pair: its code point's width).
inline int BaseWidth(const std::u16string& text, size_t i, size_t& units)
{
    return CodePointColumns(CodePointAt(text, i, units));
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

/// End of one emoji sequence at i: a code point with the Emoji property, then a
/// presentation selector (and a keycap after it) or a skin tone; i when none begins there.
inline size_t EmojiSequenceAt(const std::u16string& text, size_t i)
{
    if (i >= text.size())
        return i;
    size_t units = 0;
    const uint32_t cp = CodePointAt(text, i, units);
    if ((cp >= 0xD800 && cp <= 0xDFFF) || !u_hasBinaryProperty(UChar32(cp), UCHAR_EMOJI))
        return i;
    size_t k = i + units;
    if (k < text.size() && (text[k] == 0xFE0E || text[k] == 0xFE0F)) {
        ++k;
        if (k < text.size() && text[k] == 0x20E3)
            ++k;
        return k;
    }
    if (k < text.size()) {
        size_t more = 0;
        if (u_hasBinaryProperty(UChar32(CodePointAt(text, k, more)), UCHAR_EMOJI_MODIFIER))
            return k + more;
    }
    return k;
}

inline bool IsIndicatorAt(const std::u16string& text, size_t i)
{
    size_t units = 0;
    const uint32_t cp = i < text.size() ? CodePointAt(text, i, units) : 0;
    return units == 2 && cp >= 0x1F1E6 && cp <= 0x1F1FF;
}

/// Where the cluster a caret steps over ends: two regional indicators (a walk from the
/// line's start pairs them from the start of their run), emoji sequences joined by U+200D
/// (a joiner with no sequence after it is the cluster's last unit), then combining marks;
/// any other text its column cluster.
inline size_t CaretClusterEndAt(const std::u16string& text, size_t i)
{
    // Emoji are looked for only when the unit after the first character is U+0300 or above.
    size_t units = 0;
    CodePointAt(text, i, units);
    if (i + units >= text.size() || text[i + units] < 0x0300)
        return i + units;
    size_t e;
    if (IsIndicatorAt(text, i) && IsIndicatorAt(text, i + 2)) {
        e = i + 4;
    } else {
        e = EmojiSequenceAt(text, i);
        if (e == i)
            return ClusterEndAt(text, i);
        while (e < text.size() && text[e] == 0x200D) {
            const size_t next = EmojiSequenceAt(text, e + 1);
            if (next == e + 1) {
                ++e;  // the joiner ends the cluster (with the marks after it)
                break;
            }
            e = next;
        }
    }
    while (e < text.size() && IsMark(text[e]))
        ++e;
    return e;
}

/// The caret stops of text: the ends of its caret clusters from the line's start.
inline std::vector<size_t> CaretBoundaries(const std::u16string& text, size_t from = 0)
{
    std::vector<size_t> at;
    for (size_t i = from; i < text.size(); i = CaretClusterEndAt(text, i))
        at.push_back(i);
    at.push_back(text.size());
    return at;
}

/// The last caret stop before q of the stops walked from `from`.
inline size_t CaretStopBefore(const std::u16string& text, size_t from, size_t q)
{
    size_t last = from;
    for (size_t i = from; i < q; i = CaretClusterEndAt(text, i))
        last = i;
    return last;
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
        return CaretStopBefore(text.substr(s, i - s), 0, i - s);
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
    auto narrow = [&](size_t p) {
        size_t units = 0;
        return BaseWidth(text, p, units) == 1 && !IsMark(text[p]);
    };
    const std::vector<size_t> stops = CaretBoundaries(text);
    // The last caret stop before q (a search over the stops from the line's start).
    auto stopBefore = [&](size_t q) {
        return q == 0 ? size_t(0) : *(std::lower_bound(stops.begin(), stops.end(), q) - 1);
    };
    size_t s = 0;
    for (;;) {
        size_t b = s + RowUnits(text, s, width, measured);
        if (b >= text.size())
            break;
        if (wordWrap && narrow(b)) {
            bool blank = IsBlankUnit(text[b]);
            for (size_t q = b;;) {
                const size_t prev = std::max(stopBefore(q), s);
                if (prev <= s)
                    break;
                if (IsBlankUnit(text[prev])) {
                    if (!blank) {
                        b = q;
                        break;
                    }
                } else if (!narrow(prev)) {
                    b = CaretClusterEndAt(text, prev);
                    break;
                } else {
                    blank = false;
                }
                q = prev;
            }
        }
        if (b <= s)
            b = CaretClusterEndAt(text, s);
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
