// The store of values kept by key with the least recently used going first (CKeptStore): a
// seeded run of finds, adds and clears under a bound of values and a budget of bytes holds,
// after every step, the same keys, values, bytes and use order as a plain list kept in use
// order (read without finding, which would move them); and a table of the edges: a value past
// the budget, a key kept already (left where it was in the use order), a bound of one.

#include "app/pane/kept_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

/// The reference: (key, value, bytes), the most recently used first.
struct CModelEntry {
    std::string key;
    int value = 0;
    size_t bytes = 0;
};

struct CModel {
    std::vector<CModelEntry> entries;

    /// The entry kept by key, its place left as it is (end when none).
    std::vector<CModelEntry>::iterator Lookup(const std::string& key)
    {
        return std::find_if(entries.begin(), entries.end(), [&](const CModelEntry& e) { return e.key == key; });
    }
    int* Find(const std::string& key)
    {
        const auto it = Lookup(key);
        if (it == entries.end())
            return nullptr;
        std::rotate(entries.begin(), it, it + 1);
        return &entries.front().value;
    }
    int* Add(const std::string& key, size_t bytes, size_t most, size_t budget)
    {
        if (bytes > budget)
            return nullptr;
        while (!entries.empty() && (entries.size() >= most || Bytes() + bytes > budget))
            entries.pop_back();
        if (Lookup(key) != entries.end())
            return nullptr;
        entries.insert(entries.begin(), CModelEntry{key, 0, bytes});
        return &entries.front().value;
    }
    size_t Bytes() const
    {
        size_t sum = 0;
        for (const CModelEntry& e : entries)
            sum += e.bytes;
        return sum;
    }
};

/// (key, value, bytes) of each value the store keeps, the most recently used first, read
/// without finding, so that the check itself moves nothing.
std::vector<std::tuple<std::string, int, size_t>> InUseOrder(const ov::CKeptStore<int>& store)
{
    std::vector<std::tuple<std::string, int, size_t>> kept;
    store.VisitInUseOrder([&](const std::string& key, int value, size_t bytes) { kept.emplace_back(key, value, bytes); });
    return kept;
}

/// The store holds the model's keys in the model's use order, with its values and bytes.
void ExpectSameAsModel(const ov::CKeptStore<int>& store, const CModel& model, int step)
{
    ASSERT_EQ(store.Size(), model.entries.size()) << "step " << step;
    ASSERT_EQ(store.Bytes(), model.Bytes()) << "step " << step;
    std::vector<std::tuple<std::string, int, size_t>> expected;
    for (const CModelEntry& e : model.entries)
        expected.emplace_back(e.key, e.value, e.bytes);
    ASSERT_EQ(InUseOrder(store), expected) << "step " << step;
}

TEST(KeptStore, ASeededRunKeepsWhatAListInUseOrderKeeps)
{
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 random(seed);
        ov::CKeptStore<int> store;
        CModel model;
        // A bound of values (or none) and a budget of bytes that both bite.
        const size_t most = seed % 2 ? 6 : SIZE_MAX;
        const size_t budget = 40;
        for (int step = 0; step < 600; ++step) {
            const std::string key = "k" + std::to_string(random() % 12);
            const unsigned op = random() % 10;
            if (op < 4) {
                int* kept = store.Find(key);
                int* expected = model.Find(key);
                ASSERT_EQ(kept != nullptr, expected != nullptr) << "seed " << seed << " step " << step;
                if (kept) {
                    ASSERT_EQ(*kept, *expected);
                }
            } else if (op < 9) {
                // Mostly within what is left or past it; now and then past the whole budget.
                const size_t bytes = random() % 20 == 0 ? budget + 1 : random() % 16;
                int* slot = store.Add(key, bytes, most, budget);
                int* expected = model.Add(key, bytes, most, budget);
                ASSERT_EQ(slot != nullptr, expected != nullptr) << "seed " << seed << " step " << step;
                if (slot)
                    *slot = *expected = step;
            } else if (random() % 8 == 0) {
                store.Clear();
                model.entries.clear();
            }
            ASSERT_NO_FATAL_FAILURE(ExpectSameAsModel(store, model, step));
        }
    }
}

TEST(KeptStore, TheEdgesOfAdding)
{
    struct CAdd {
        std::string key;
        size_t bytes;
        bool kept = true;  // whether Add gives room for it
    };
    struct CCase {
        const char* what;
        size_t most, budget;
        std::vector<CAdd> before;  // added in turn
        CAdd last;
        std::vector<std::string> after;  // the keys kept, the most recently used first
    };
    const CCase cases[] = {
        {"past the budget: not kept, nothing dropped", 8, 10, {{"a", 4}, {"b", 4}}, {"c", 11, false}, {"b", "a"}},
        {"the whole budget: all others dropped", 8, 10, {{"a", 4}, {"b", 4}}, {"c", 10}, {"c"}},
        {"just fits: nothing dropped", 8, 10, {{"a", 4}, {"b", 4}}, {"c", 2}, {"c", "b", "a"}},
        {"one past: the oldest goes", 8, 10, {{"a", 4}, {"b", 4}}, {"c", 3}, {"c", "b"}},
        {"a bound of one: the one kept goes", 1, 100, {{"a", 1}}, {"b", 1}, {"b"}},
        {"at the bound: the oldest goes", 2, 100, {{"a", 1}, {"b", 1}}, {"c", 1}, {"c", "b"}},
        {"a key kept already stays as it was", 8, 100, {{"a", 3}}, {"a", 5, false}, {"a"}},
        {"a key kept already but dropped for room is kept anew", 1, 100, {{"a", 3}}, {"a", 5}, {"a"}},
        {"a key added again is not made the most recently used: it goes first", 8, 3,
         {{"a", 1}, {"b", 1}, {"a", 1, false}}, {"c", 2}, {"c", "b"}},
        {"zero bytes under a zero budget", 8, 0, {}, {"a", 0}, {"a"}},
    };
    for (const CCase& c : cases) {
        ov::CKeptStore<int> store;
        std::vector<CAdd> adds = c.before;
        adds.push_back(c.last);
        int value = 0;
        for (const CAdd& add : adds) {
            int* slot = store.Add(add.key, add.bytes, c.most, c.budget);
            ASSERT_EQ(slot != nullptr, add.kept) << c.what << ": " << add.key;
            if (slot)
                *slot = ++value;
        }
        // Each key kept holds the value and bytes of the add that kept it.
        std::vector<std::tuple<std::string, int, size_t>> expected;
        for (const std::string& key : c.after) {
            int keptValue = 0;
            size_t keptBytes = 0;
            int n = 0;
            for (const CAdd& add : adds)
                if (add.kept && (++n, add.key == key)) {
                    keptValue = n;
                    keptBytes = add.bytes;
                }
            expected.emplace_back(key, keptValue, keptBytes);
        }
        EXPECT_EQ(InUseOrder(store), expected) << c.what;
        size_t expectedBytes = 0;
        for (const auto& [key, kept, bytes] : expected)
            expectedBytes += bytes;
        EXPECT_EQ(store.Bytes(), expectedBytes) << c.what;
        EXPECT_EQ(store.Size(), c.after.size()) << c.what;
    }
}

}  // namespace
