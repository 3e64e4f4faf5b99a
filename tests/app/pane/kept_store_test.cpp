// The store of values kept by key with the least recently used going first (CKeptStore): a
// seeded run of finds, adds and clears under a bound of values and a budget of bytes holds,
// after every step, the same keys, values, bytes and use order as a plain list kept in use
// order; and a table of the edges: a value past the budget, a key kept already, a bound of one.

#include "app/pane/kept_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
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

    int* Find(const std::string& key)
    {
        const auto it = std::find_if(entries.begin(), entries.end(), [&](const CModelEntry& e) { return e.key == key; });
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
        if (Find(key))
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

/// The store's keys from the least recently used on: each found in turn moves to the front,
/// so finding them from the model's last to its first leaves the order as it was.
void ExpectSameAsModel(ov::CKeptStore<int>& store, CModel& model, int step)
{
    ASSERT_EQ(store.Size(), model.entries.size()) << "step " << step;
    ASSERT_EQ(store.Bytes(), model.Bytes()) << "step " << step;
    for (auto it = model.entries.rbegin(); it != model.entries.rend(); ++it) {
        const int* value = store.Find(it->key);
        ASSERT_NE(value, nullptr) << "step " << step << " key " << it->key;
        EXPECT_EQ(*value, it->value) << "step " << step << " key " << it->key;
    }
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
    struct CCase {
        const char* what;
        size_t most, budget;
        std::vector<std::pair<std::string, size_t>> before;  // added in turn
        std::string key;
        size_t bytes;
        bool kept;
        std::vector<std::string> after;  // the keys kept, any order
    };
    const CCase cases[] = {
        {"past the budget: not kept, nothing dropped", 8, 10, {{"a", 4}, {"b", 4}}, "c", 11, false, {"a", "b"}},
        {"the whole budget: all others dropped", 8, 10, {{"a", 4}, {"b", 4}}, "c", 10, true, {"c"}},
        {"just fits: nothing dropped", 8, 10, {{"a", 4}, {"b", 4}}, "c", 2, true, {"a", "b", "c"}},
        {"one past: the oldest goes", 8, 10, {{"a", 4}, {"b", 4}}, "c", 3, true, {"b", "c"}},
        {"a bound of one: the one kept goes", 1, 100, {{"a", 1}}, "b", 1, true, {"b"}},
        {"at the bound: the oldest goes", 2, 100, {{"a", 1}, {"b", 1}}, "c", 1, true, {"b", "c"}},
        {"a key kept already stays as it was", 8, 100, {{"a", 3}}, "a", 5, false, {"a"}},
        {"a key kept already but dropped for room is kept anew", 1, 100, {{"a", 3}}, "a", 5, true, {"a"}},
        {"zero bytes under a zero budget", 8, 0, {}, "a", 0, true, {"a"}},
    };
    for (const CCase& c : cases) {
        ov::CKeptStore<int> store;
        for (const auto& [key, size] : c.before) {
            int* slot = store.Add(key, size, c.most, c.budget);
            ASSERT_NE(slot, nullptr) << c.what;
            *slot = 1;
        }
        int* slot = store.Add(c.key, c.bytes, c.most, c.budget);
        EXPECT_EQ(slot != nullptr, c.kept) << c.what;
        EXPECT_EQ(store.Size(), c.after.size()) << c.what;
        size_t expectedBytes = 0;
        for (const std::string& key : c.after) {
            EXPECT_NE(store.Find(key), nullptr) << c.what << ": " << key;
            if (key == c.key && c.kept)
                expectedBytes += c.bytes;
            else
                for (const auto& [k, size] : c.before)
                    if (k == key)
                        expectedBytes += size;
        }
        EXPECT_EQ(store.Bytes(), expectedBytes) << c.what;
    }
}

}  // namespace
