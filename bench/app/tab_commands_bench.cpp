// Sorting the tabs of a window of 500 documents by each key (`OVTabMenu::SortedTabsOf`, the
// collation keys made inside), against the peer: std::stable_sort of the same tabs by their
// collation keys made beforehand, in the same run.

#include "app/commands/tabs/tab_menu.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

const std::vector<COVTabEntry>& Tabs()
{
    static const std::vector<COVTabEntry> tabs = [] {
        std::mt19937 random(500);
        const char* const types[] = {"txt", "csv", "md", "log", "json"};
        std::vector<COVTabEntry> made;
        for (uint64_t i = 0; i < 500; ++i) {
            COVTabEntry t;
            t.id = i + 1;
            t.path = "/home/user/data/report-" + std::to_string(random() % 1000) + "." + types[random() % 5];
            t.name = t.path.substr(t.path.rfind('/') + 1);
            t.modified = int64_t(random() % 100000);
            t.activation = random() % 600;
            made.push_back(std::move(t));
        }
        return made;
    }();
    return tabs;
}

void BM_SortedTabsOf(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(OVTabMenu::SortedTabsOf(Tabs(), state.range(0), false));
}
BENCHMARK(BM_SortedTabsOf)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_PeerStableSortOfReadyKeys(benchmark::State& state)
{
    std::vector<std::pair<std::string, uint64_t>> keys;
    for (const COVTabEntry& t : Tabs()) {
        gchar* key = g_utf8_collate_key_for_filename(t.name.c_str(), -1);
        keys.emplace_back(key, t.id);
        g_free(key);
    }
    for (auto _ : state) {
        std::vector<std::pair<std::string, uint64_t>> copy = keys;
        std::stable_sort(copy.begin(), copy.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_PeerStableSortOfReadyKeys)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
