#pragma once
// The reference of the reorderable column list for the dialog model checks, written out from
// its rules: the moves (each selected row the same distance, the block keeping its gaps), the
// drag (the dropped rows one block at the drop row), and the hostile headings and selections
// the checks draw.

#include "app/csv/csv_dialogs.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace ov::csvref {

using Rng = std::mt19937;

inline int64_t Pick(Rng& rng, int64_t lo, int64_t hi)
{
    return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
}

/// A heading a document can give: empty, a label look-alike, or text with separators, quotes,
/// tabs, line breaks, an emoji and the bytes a lone surrogate half is written as.
inline std::string HostileText(Rng& rng)
{
    static const char* const parts[] = {"", "A", "B", "Z", "AA", "1", "0", "-3", " 7", "+2", "a", "b,c", "\"q\"",
                                        "\t", "x\ty", "\n", "\r\n", "\r", ";", "\xF0\x9F\x98\x80", "\xED\xA0\x80",
                                        "99999999999999999999", "AB3", "zz", " "};
    std::string text;
    const int64_t n = Pick(rng, 0, 3);
    for (int64_t i = 0; i < n; ++i)
        text += parts[Pick(rng, 0, int64_t(std::size(parts)) - 1)];
    return text;
}

inline std::vector<std::string> HostileHeadings(Rng& rng)
{
    const int64_t kind = Pick(rng, 0, 3);
    const int64_t n = kind == 0 ? Pick(rng, 0, 3) : kind == 1 ? Pick(rng, 300, 420) : Pick(rng, 1, 30);
    std::vector<std::string> headings;
    for (int64_t i = 0; i < n; ++i) {
        // Generated labels (A, B ... or 1, 2 ...) as the pane gives for headings it lacks.
        if (kind == 2)
            headings.push_back(std::to_string(i + 1));
        else if (kind == 3 && i < 3)
            headings.push_back(std::string(1, char('A' + i)));
        else
            headings.push_back(HostileText(rng));
    }
    return headings;
}

/// A random selection: some rows, maybe rows past the end (left over from a longer list).
inline COVIndexSet RandomSelection(Rng& rng, int64_t rows)
{
    COVIndexSet set;
    const int64_t kind = Pick(rng, 0, 4);
    if (kind == 0)
        return set;
    if (kind == 1 && rows > 0)
        return COVIndexSet{Pick(rng, 0, rows - 1)};
    if (kind == 2 && rows > 0) {
        const int64_t first = Pick(rng, 0, rows - 1);
        return COVIndexSet::Range(first, Pick(rng, 1, rows - first));
    }
    const int64_t n = Pick(rng, 1, 5);
    for (int64_t i = 0; i < n; ++i)
        set.Add(Pick(rng, 0, rows + 2));
    return set;
}

/// The rows of a selection below the row count, ascending.
inline std::vector<int64_t> Below(const COVIndexSet& set, int64_t rows)
{
    std::vector<int64_t> out;
    for (int64_t r : set.Indexes())
        if (r >= 0 && r < rows)
            out.push_back(r);
    return out;
}

inline COVIndexSet SetOf(const std::vector<int64_t>& rows)
{
    COVIndexSet set;
    for (int64_t r : rows)
        set.Add(r);
    return set;
}

/// The move of the reorderable column list, written out: the selected rows each go the same
/// distance; an empty order when the move cannot be made.
inline std::vector<int64_t> RefMove(const COVIndexSet& selection, int64_t n, const std::string& id, COVIndexSet& after)
{
    const std::vector<int64_t> s = Below(selection, n);
    const bool up = id == "IDC_UP" || id == "IDC_TOP";
    if (s.empty() || (up ? s.front() == 0 : s.back() + 1 >= n))
        return {};
    const int64_t distance = id == "IDC_TOP" ? s.front() : id == "IDC_BOTTOM" ? n - s.back() - 1 : 1;
    std::vector<int64_t> order;
    for (int64_t i = 0; i < n; ++i)
        order.push_back(i);
    std::vector<int64_t> landed;
    std::vector<int64_t> visit = s;
    if (!up)
        std::reverse(visit.begin(), visit.end());
    for (int64_t row : visit) {
        const int64_t at = int64_t(std::find(order.begin(), order.end(), row) - order.begin());
        order.erase(order.begin() + at);
        const int64_t to = up ? at - distance : at + distance;
        order.insert(order.begin() + to, row);
        landed.push_back(to);
    }
    after = SetOf(landed);
    return order;
}

/// The drag of the list, written out: the dropped rows as one block at the drop row.
inline std::vector<int64_t> RefDrag(const COVIndexSet& dropped, int64_t n, int64_t t, COVIndexSet& after)
{
    const std::vector<int64_t> d = dropped.Indexes();
    if (d.empty() || d.front() < 0 || t < 0 || d.back() >= n || t > n)
        return {};
    std::vector<int64_t> rest;
    for (int64_t i = 0; i < n; ++i)
        if (!std::binary_search(d.begin(), d.end(), i))
            rest.push_back(i);
    const int64_t above = int64_t(std::count_if(d.begin(), d.end(), [t](int64_t r) { return r < t; }));
    std::vector<int64_t> order(rest.begin(), rest.begin() + (t - above));
    order.insert(order.end(), d.begin(), d.end());
    order.insert(order.end(), rest.begin() + (t - above), rest.end());
    after = COVIndexSet::Range(t - above, int64_t(d.size()));
    return order;
}

}  // namespace ov::csvref
