// The renumbering of the loaded lines' list, the pending releases and the pins: over a
// removal of scattered lines (through the table, and in place when the table cannot be
// made) and over lines inserted at scattered places, against a reference that maps every
// old line number to its new one. Seeded cases over a document of 60 lines.

#include "core/document/basic_doc.h"
#include "core/document/line_pins.h"
#include "tests/document/join/alloc_countdown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int64_t Lines = 60;

struct CLists {
    std::vector<int64_t> loaded, pending, pins;
    bool operator==(const CLists&) const = default;
};

CLists ListsOf(const CDocCore& doc)
{
    return {doc.m_aLoadedLines, doc.m_anReleasePending, doc.m_aPinnedLines};
}

void SetLists(CDocCore& doc, const CLists& lists)
{
    doc.m_aLoadedLines = lists.loaded;
    doc.m_anReleasePending = lists.pending;
    doc.m_aPinnedLines = lists.pins;
}

/// Distinct lines in a random order (the lists keep their order), and pins that may repeat
/// a line or pin nothing (-1).
CLists RandomLists(std::mt19937& rng)
{
    std::vector<int64_t> all(Lines);
    for (int64_t y = 0; y < Lines; ++y)
        all[size_t(y)] = y;
    std::shuffle(all.begin(), all.end(), rng);
    CLists lists;
    lists.loaded.assign(all.begin(), all.begin() + 1 + rng() % 8);
    lists.pending.assign(all.begin() + 8, all.begin() + 8 + rng() % 4);
    for (int k = int(rng() % 5); k > 0; --k)
        lists.pins.push_back(rng() % 6 == 0 ? -1 : int64_t(rng() % Lines));
    return lists;
}

/// The reference: each list entry mapped through newNumber (-1 leaves the loaded and
/// pending lists; a pin keeps its place and pins nothing).
CLists Mapped(const CLists& lists, const std::vector<int64_t>& newNumber)
{
    auto map = [&](int64_t y) { return y < 0 ? y : newNumber[size_t(y)]; };
    CLists out;
    for (const int64_t y : lists.loaded)
        if (map(y) >= 0)
            out.loaded.push_back(map(y));
    for (const int64_t y : lists.pending)
        if (map(y) >= 0)
            out.pending.push_back(map(y));
    for (const int64_t y : lists.pins)
        out.pins.push_back(map(y));
    return out;
}

TEST(LinePins, ARemovalOfScatteredLinesRenumbersTheListsWithOrWithoutItsTable)
{
    CBasicDoc doc(nullptr, nullptr);
    for (const bool table : {true, false})
        for (uint32_t seed = 1; seed <= 200; ++seed) {
            SCOPED_TRACE((table ? "table, seed " : "in place, seed ") + std::to_string(seed));
            std::mt19937 rng(seed);
            const CLists before = RandomLists(rng);
            std::vector<int64_t> removed, newNumber(Lines);
            int64_t gone = 0;
            for (int64_t y = 0; y < Lines; ++y) {
                const bool remove = rng() % 3 == 0;
                newNumber[size_t(y)] = remove ? -1 : y - gone;
                if (remove) {
                    removed.push_back(y);
                    ++gone;
                }
            }
            SetLists(doc, before);
            doc.m_aPinnedLines.reserve(16);
            {
                // The first allocation is the table's: failing it renumbers in place.
                const CAllocationCountdown countdown(table ? 1000000 : 1);
                CRemovedLines renumber(doc);
                EXPECT_EQ(countdown.Fired(), !table);
                for (const int64_t y : removed)
                    renumber.Remove(y);
                renumber.Finish();
            }
            EXPECT_EQ(ListsOf(doc), Mapped(before, newNumber));
        }
}

TEST(LinePins, LinesInsertedAtScatteredPlacesMoveTheListsDown)
{
    CBasicDoc doc(nullptr, nullptr);
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const CLists before = RandomLists(rng);
        std::vector<int64_t> at, newNumber(Lines);
        for (int k = int(rng() % 10); k > 0; --k)
            at.push_back(int64_t(rng() % (Lines + 1)));
        std::sort(at.begin(), at.end());
        for (int64_t y = 0; y < Lines; ++y)
            newNumber[size_t(y)] = y + (std::upper_bound(at.begin(), at.end(), y) - at.begin());
        SetLists(doc, before);
        doc.ShiftLoadedForInserted(at);
        EXPECT_EQ(ListsOf(doc), Mapped(before, newNumber));
    }
}

}  // namespace
