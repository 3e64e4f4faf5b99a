// Host settings speed: finding option defaults by name, loading and saving a
// full host settings store, and applying the host settings with and without a
// change of the ambiguous-width rule (which rebuilds the 65,536-entry width
// table). Inputs come from fixed seeds.

#include "core/runtime/config/char_range.h"
#include "core/runtime/host/host_settings.h"
#include "core/settings/host_settings_store.h"
#include "core/settings/reg_settings.h"
#include "core/settings/settings_store.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// All 429 names in a shuffled order, half of them in upper case.
void BM_FindRegEntryDefault(benchmark::State& state)
{
    std::vector<std::string> names;
    for (const ov::CRegEntryDefault& row : ov::g_aRegEntryDefaults)
        names.emplace_back(row.name);
    std::mt19937 random(429);
    std::shuffle(names.begin(), names.end(), random);
    for (size_t i = 0; i < names.size(); i += 2)
        std::transform(names[i].begin(), names[i].end(), names[i].begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    for (auto _ : state) {
        for (const std::string& name : names)
            benchmark::DoNotOptimize(ov::FindRegEntryDefault(name));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}
BENCHMARK(BM_FindRegEntryDefault);

// A full store: every host key, strings of typical length, and a fuzzy
// configuration with eight ranges.
ov::CMemorySettings FullStore()
{
    CHostSettings settings;
    settings.m_sSortDateFormat = u"yyyy/MM/dd HH:mm:ss";
    settings.m_sNumberLocale = u"de-DE";
    settings.m_sExtractFreqIgnore = u"the,a,an,of,to,in,and";
    settings.m_pszAlphanumericChars = u"_-$@";
    CFuzzyCore fuzzy;
    const char* const props[] = {"Latn", "Grek,Lu", "Hira,Kana", "Nd"};
    for (int i = 0; i < 8; ++i) {
        fuzzy.m_CCArray.emplace_back();
        fuzzy.m_CCArray.back().Set(i * 100, i * 100 + 99, props[i % 4], u"find text", u"x", i % 2 == 0, true);
    }
    ov::CMemorySettings store;
    ov::SaveHostSettings(store, settings, fuzzy);
    return store;
}

void BM_LoadSaveHostSettings(benchmark::State& state)
{
    const ov::CMemorySettings store = FullStore();
    CHostSettings settings;
    CFuzzyCore fuzzy;
    std::u16string alphanumeric;
    for (auto _ : state) {
        ov::LoadHostSettings(store, settings, alphanumeric, fuzzy);
        ov::CMemorySettings saved;
        ov::SaveHostSettings(saved, settings, fuzzy);
        benchmark::DoNotOptimize(saved);
    }
}
BENCHMARK(BM_LoadSaveHostSettings)->Unit(benchmark::kMicrosecond);

void BM_ApplyHostSettings(benchmark::State& state)
{
    const bool toggle = state.range(0) != 0;
    CHostSettings settings;
    settings.m_sNumberLocale = u"de-DE";
    for (auto _ : state) {
        if (toggle)
            settings.m_bTreatAmbiguousFull = !settings.m_bTreatAmbiguousFull;
        ov::ApplyHostSettings(settings);
    }
    ov::ApplyHostSettings(CHostSettings());
}
BENCHMARK(BM_ApplyHostSettings)->ArgName("ambiguousChanges")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
