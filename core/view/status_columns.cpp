// Kept columns of caret places (see status_columns.h).

#include "core/view/status_columns.h"

#include <algorithm>

namespace ov {

namespace {

/// A unit that is a character of its own on either side of a split: Latin, Greek and the
/// other letters below the combining marks, and the CJK ideographs, hiragana and katakana
/// without their combining sound marks. Line ends are not (CR LF is one cluster).
bool PlainUnit(char16_t u)
{
    if (u < 0x0300)
        return u != 0x0D && u != 0x0A;
    return (u >= 0x3041 && u <= 0x3096) || (u >= 0x30A1 && u <= 0x30FA) || (u >= 0x3400 && u <= 0x4DBF) ||
           (u >= 0x4E00 && u <= 0x9FFF);
}

}  // namespace

bool OVStatusPlainSplit(const char16_t* text, int64_t length, int64_t k)
{
    // The line's end is a split no measure crosses; text[length] is not read (the line's text
    // may end there, at the end of a mapped view or of a block).
    return k <= 0 || k >= length || (PlainUnit(text[k - 1]) && PlainUnit(text[k]));
}

CStatusColumns::CLine& CStatusColumns::LineOf(const CStatusColumnsKey& key)
{
    CLine* oldest = &m_lines[0];
    for (CLine& line : m_lines) {
        if (line.key == key) {
            line.used = ++m_nUses;
            return line;
        }
        if (line.used < oldest->used)
            oldest = &line;
    }
    oldest->key = key;
    oldest->places.clear();
    oldest->places.emplace(0, 0);
    oldest->used = ++m_nUses;
    return *oldest;
}

void CStatusColumns::Clear()
{
    for (CLine& line : m_lines) {
        line.key = {};
        line.places.clear();
        line.used = 0;
    }
}

int64_t CStatusColumns::ColumnAt(const CStatusColumnsKey& key, const char16_t* text, int64_t n,
                                 const CStatusColumnMeasure& measure,
                                 const std::function<bool(const char16_t*, const char16_t*)>& backward)
{
    n = std::clamp<int64_t>(n, 0, std::max<int64_t>(key.length, 0));
    CLine& line = LineOf(key);
    if (line.places.size() > MostPlaces) {
        line.places.clear();
        line.places.emplace(0, 0);
    }
    auto above = line.places.lower_bound(n);
    if (above != line.places.end() && above->first == n)
        return above->second;
    auto below = std::prev(above);  // the place 0 is always kept
    const bool plain = OVStatusPlainSplit(text, key.length, n);
    if (plain && above != line.places.end() && above->first - n < n - below->first &&
        backward(text + n, text + above->first)) {
        const int64_t column = above->second - (measure(text + n, text + above->first, 0));
        line.places.emplace(n, column);
        return column;
    }
    // Forward from the place below, keeping a place about every stride on a long way.
    int64_t from = below->first, column = below->second;
    while (n - from > 2 * PlaceStride) {
        int64_t mid = from + PlaceStride;
        while (mid < n && !OVStatusPlainSplit(text, key.length, mid))
            ++mid;
        if (mid >= n)
            break;
        column = measure(text + from, text + mid, column);
        line.places.emplace(mid, column);
        from = mid;
    }
    column = measure(text + from, text + n, column);
    if (plain)
        line.places.emplace(n, column);
    return column;
}

}  // namespace ov
