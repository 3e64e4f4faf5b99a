// Settings file speed: reading and writing a 16 MB settings text beside jq and python3
// reading the same file, the same text cut short read member by member, saving a 50 KB configuration beside cp + sync of the same bytes,
// and loading a string table of 2 x 20,000 strings, in key order and out of it. Inputs come from fixed seeds.

#include "core/runtime/host/host_settings.h"
#include "core/settings/settings_json.h"
#include "core/settings/settings_read.h"
#include "core/settings/string_table.h"

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"

#include <benchmark/benchmark.h>


#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;


std::u16string Text(std::mt19937_64& rng, int n)
{
    static const char16_t pool[] = u"abcdefghij KLMNOP\u00e9\u00fc\u4e2d\u6587\u0416";
    std::u16string s(size_t(n), u' ');
    for (char16_t& c : s)
        c = pool[rng() % (std::size(pool) - 1)];
    return s;
}

// A quarter each of 64-bit integers, non-ASCII strings, arrays of 20 integers and arrays
// of 10 strings, keys from a fixed seed.
ov::CMemorySettings MakeStore(int keys, int textLength)
{
    std::mt19937_64 rng(20261218);
    ov::CMemorySettings store;
    for (int i = 0; i < keys; ++i) {
        const std::string key = "group" + std::to_string(i % 97) + ".field" + std::to_string(i);
        switch (i % 4) {
        case 0: store.SetInt(key, int64_t(rng())); break;
        case 1: store.SetString(key, Text(rng, textLength)); break;
        case 2: {
            std::vector<int64_t> v(20);
            for (auto& n : v)
                n = int64_t(rng() >> (rng() % 60));
            store.SetIntArray(key, v);
            break;
        }
        default: {
            std::vector<std::u16string> v(10);
            for (auto& s : v)
                s = Text(rng, textLength / 4);
            store.SetStringArray(key, v);
        }
        }
    }
    return store;
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

const std::string& BigText()
{
    static const std::string text = ov::SettingsToJson(MakeStore(166'630, 10));
    return text;
}

const fs::path& BigFile()
{
    static const fs::path path = [] {
        fs::path p = ov::bench::ScratchFolder() / "big.json";
        WriteFile(p, BigText());
        return p;
    }();
    return path;
}

void SettingsFromJson16MB(benchmark::State& state)
{
    const std::string& text = BigText();
    for (auto _ : state) {
        auto store = std::make_unique<ov::CMemorySettings>();
        benchmark::DoNotOptimize(ov::SettingsFromJson(text.data(), text.size(), *store));
        // Freeing the filled store is its owner's cost, not the reader's.
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(SettingsFromJson16MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same text cut short of its closing brace, read member by member (every member but the
// last is kept): the road of a damaged file, beside the whole read above.
void ReadSettingsJsonCut16MB(benchmark::State& state)
{
    const std::string& text = BigText();
    const size_t cut = text.rfind(',');
    for (auto _ : state) {
        auto store = std::make_unique<ov::CMemorySettings>();
        benchmark::DoNotOptimize(ov::ReadSettingsJson(text.data(), cut + 1, *store));
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * cut));
}
BENCHMARK(ReadSettingsJsonCut16MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void SettingsToJson16MB(benchmark::State& state)
{
    ov::CMemorySettings store;
    ov::SettingsFromJson(BigText().data(), BigText().size(), store);
    for (auto _ : state)
        benchmark::DoNotOptimize(ov::SettingsToJson(store));
    state.SetBytesProcessed(int64_t(state.iterations() * BigText().size()));
}
BENCHMARK(SettingsToJson16MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peers read the same file: jq (when installed) and python3's json module.
void PeerJq16MB(benchmark::State& state)
{
    if (!ov::bench::HaveProgram("jq")) {
        state.SkipWithError("jq is not installed");
        return;
    }
    const std::string path = BigFile().string();
    for (auto _ : state)
        ov::bench::RunQuiet({"jq", "-c", ".", path});
}
BENCHMARK(PeerJq16MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void PeerPython16MB(benchmark::State& state)
{
    const std::string path = BigFile().string();
    for (auto _ : state)
        ov::bench::RunQuiet({"python3", "-c", "import json,sys; json.load(open(sys.argv[1]))", path});
}
BENCHMARK(PeerPython16MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A configuration of about 50 KB: the save beside cp + sync of the same bytes.
const ov::CMemorySettings& SmallStore()
{
    static const ov::CMemorySettings store = MakeStore(520, 28);
    return store;
}

void SaveSettingsFile50KB(benchmark::State& state)
{
    const std::u16string target = (ov::bench::ScratchFolder() / "small.json").u16string();
    for (auto _ : state)
        benchmark::DoNotOptimize(ov::SaveSettingsFile(target.c_str(), SmallStore()));
    state.counters["bytes"] = double(ov::SettingsToJson(SmallStore()).size());
}
BENCHMARK(SaveSettingsFile50KB)->Unit(benchmark::kMicrosecond)->UseRealTime();

void PeerCpSync50KB(benchmark::State& state)
{
    const fs::path source = ov::bench::ScratchFolder() / "small-source.json";
    WriteFile(source, ov::SettingsToJson(SmallStore()));
    const std::string out = (ov::bench::ScratchFolder() / "small-copy.json").string();
    for (auto _ : state) {
        ov::bench::RunQuiet({"cp", source.string(), out});
        ov::bench::RunQuiet({"sync", out});
    }
}
BENCHMARK(PeerCpSync50KB)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 20,000 strings in English and 20,000 in another language; half numbered, half named.
ov::CMemorySettings StringsStore()
{
    std::mt19937_64 rng(7);
    ov::CMemorySettings store;
    for (const char* language : {"en-US.", "de."})
        for (int i = 0; i < 20'000; ++i)
            store.SetString(language + (i % 2 ? std::to_string(i) : "menu.item" + std::to_string(i)), Text(rng, 24));
    return store;
}

void LoadStringTable(benchmark::State& state, const fs::path& path)
{
    for (auto _ : state) {
        ov::CStringTable table;
        benchmark::DoNotOptimize(table.Load(path.u16string().c_str(), "de"));
    }
}

// In key order, as the settings writer writes it.
void StringTableLoad40K(benchmark::State& state)
{
    const fs::path path = ov::bench::ScratchFolder() / "strings.json";
    ov::SaveSettingsFile(path.u16string().c_str(), StringsStore());
    LoadStringTable(state, path);
}
BENCHMARK(StringTableLoad40K)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same strings in an order of their own (a fixed shuffle), as resources/strings.json holds
// its strings: the start's own load.
void StringTableLoad40KOutOfOrder(benchmark::State& state)
{
    const fs::path path = ov::bench::ScratchFolder() / "strings-out-of-order.json";
    {
        std::vector<std::string> members;
        std::string value;
        const ov::CMemorySettings store = StringsStore();
        for (const auto& [key, text] : store.Strings()) {
            ov::SettingsTextToUtf8(text, value);
            members.push_back("\t\"" + key + "\": \"" + value + "\"");
        }
        std::shuffle(members.begin(), members.end(), std::mt19937_64(11));
        std::string json = "{\n";
        for (std::size_t i = 0; i < members.size(); ++i)
            json += members[i] + (i + 1 < members.size() ? ",\n" : "\n");
        json += "}\n";
        std::ofstream(path, std::ios::binary) << json;
    }
    LoadStringTable(state, path);
}
BENCHMARK(StringTableLoad40KOutOfOrder)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return ov::bench::RunWithCore(argc, argv);
}
