#pragma once
// Sets of line numbers kept sorted without duplicates (bookmarks of the document and of the
// large-file view), and the merge of new numbers into one.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

/// A bookmark set: ascending line numbers without duplicates and a change counter.
struct CBookmarkSet {
    static constexpr size_t MaxLines = 100000;
    std::vector<int64_t> m_anLines;
    int64_t m_nChanges = 0;
};

/// Merges lines (ascending, no duplicates) into set (any type with `m_anLines` and
/// `m_nChanges`), never growing it beyond 100,000 numbers: the smallest new numbers are
/// kept. The counter goes up even when nothing is new. True when no new number was left
/// out. The set is unchanged when memory runs out before its vector is replaced.
template <class TSet>
bool AddSortedLines(TSet& set, const std::vector<int64_t>& lines)
{
    constexpr size_t Max = 100000;
    const std::vector<int64_t>& have = set.m_anLines;
    std::vector<int64_t> fresh;
    size_t i = 0;
    for (const int64_t line : lines) {
        while (i < have.size() && have[i] < line)
            ++i;
        if (i < have.size() && have[i] == line)
            ++i;
        else
            fresh.push_back(line);
    }
    const size_t room = have.size() <= Max ? Max - have.size() : 0;
    const bool all = fresh.size() <= room;
    if (!all)
        fresh.resize(room);
    std::vector<int64_t> merged;
    merged.reserve(have.size() + fresh.size());
    std::merge(have.begin(), have.end(), fresh.begin(), fresh.end(), std::back_inserter(merged));
    set.m_anLines.swap(merged);
    ++set.m_nChanges;
    return all;
}
