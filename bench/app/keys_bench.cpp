// Key strings against the toolkit's accelerator parser and labels: OVKeyOfName and
// OVKeyboard::KeyOfEvent over 1 M recorded keys beside gtk_accelerator_parse of the same
// keys, TextOfKey beside gtk_accelerator_get_label, and the key table's maps. Aims: ratios
// at most 0.5 (names, events) and 1 (text); OVKeyTableKeys under 1 ms.

#include "app/commands/keys/key_strings.h"
#include "app/commands/keys/key_table.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct CRecordedKey {
    std::u16string name;
    OVKeyString key;
    std::string accelerator;
    uint32_t keyval, unshifted, state;
};

// The key table's own keys of both styles, each with its name, key string, accelerator and
// the keyval and state the toolkit parses from it.
const std::vector<CRecordedKey>& KeyPool()
{
    static const std::vector<CRecordedKey> pool = [] {
        std::vector<CRecordedKey> pool;
        for (const COVKeyTableRow& row : OVKeyTableRows())
            for (const std::u16string_view cell : {row.defaultKeys, std::u16string_view(row.windowsKeys ? row.windowsKeys : u"")})
                for (size_t at = 0; at < cell.size();) {
                    size_t end = std::min(cell.find(u' ', at), cell.size());
                    std::u16string name(cell.substr(at, end - at));
                    at = end + 1;
                    if (!name.empty() && name[0] == u'*')
                        name.erase(0, 1);
                    const std::optional<OVKeyString> key = OVKeyOfName(name);
                    if (!key)
                        continue;
                    const std::string accelerator = OVAcceleratorOfKey(*key);
                    guint keyval = 0;
                    GdkModifierType mods = GdkModifierType(0);
                    gtk_accelerator_parse(accelerator.c_str(), &keyval, &mods);
                    pool.push_back({name, *key, accelerator, keyval, keyval, uint32_t(mods)});
                }
        return pool;
    }();
    return pool;
}

// 1 M keys drawn from the pool with a fixed seed (references, so that both sides of each
// ratio read the same few kilobytes and the figures measure the work, not the memory).
const std::vector<const CRecordedKey*>& RecordedKeys()
{
    static const std::vector<const CRecordedKey*> keys = [] {
        const std::vector<CRecordedKey>& pool = KeyPool();
        std::mt19937 random(20261229);
        std::vector<const CRecordedKey*> drawn;
        drawn.reserve(1'000'000);
        for (size_t i = 0; i < 1'000'000; ++i)
            drawn.push_back(&pool[random() % pool.size()]);
        return drawn;
    }();
    return keys;
}

void BM_OVKeyOfName(benchmark::State& state)
{
    const auto& keys = RecordedKeys();
    for (auto _ : state)
        for (const CRecordedKey* k : keys)
            benchmark::DoNotOptimize(OVKeyOfName(k->name));
    state.SetItemsProcessed(int64_t(state.iterations() * keys.size()));
}

void BM_KeyOfEvent(benchmark::State& state)
{
    const auto& keys = RecordedKeys();
    for (auto _ : state)
        for (const CRecordedKey* k : keys)
            benchmark::DoNotOptimize(OVKeyboard::KeyOfEvent(k->keyval, k->unshifted, k->state, 0));
    state.SetItemsProcessed(int64_t(state.iterations() * keys.size()));
}

void BM_gtk_accelerator_parse(benchmark::State& state)
{
    const auto& keys = RecordedKeys();
    for (auto _ : state)
        for (const CRecordedKey* k : keys) {
            guint keyval = 0;
            GdkModifierType mods = GdkModifierType(0);
            benchmark::DoNotOptimize(gtk_accelerator_parse(k->accelerator.c_str(), &keyval, &mods));
        }
    state.SetItemsProcessed(int64_t(state.iterations() * keys.size()));
}

// The label benchmarks use the first 100 000 keys (the toolkit's labels are slow).
void BM_TextOfKey(benchmark::State& state)
{
    const auto& keys = RecordedKeys();
    for (auto _ : state)
        for (size_t i = 0; i < 100'000; ++i)
            benchmark::DoNotOptimize(OVKeyboard::TextOfKey(keys[i]->key));
    state.SetItemsProcessed(int64_t(state.iterations() * 100'000));
}

void BM_gtk_accelerator_get_label(benchmark::State& state)
{
    const auto& keys = RecordedKeys();
    for (auto _ : state)
        for (size_t i = 0; i < 100'000; ++i) {
            char* label = gtk_accelerator_get_label(keys[i]->keyval, GdkModifierType(keys[i]->state));
            benchmark::DoNotOptimize(label);
            g_free(label);
        }
    state.SetItemsProcessed(int64_t(state.iterations() * 100'000));
}

void BM_OVKeyTableKeys(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(OVKeyTableKeys(state.range(0) != 0));
}

BENCHMARK(BM_OVKeyOfName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyOfEvent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_gtk_accelerator_parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextOfKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_gtk_accelerator_get_label)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OVKeyTableKeys)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
