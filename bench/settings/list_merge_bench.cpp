// List merge speed: markers and batch items (100,000 local, 100,000 received, half the
// received items duplicates), snips (1,000 a side, texts of 9,000 units in mixed CR LF
// and LF line ends), and saving and loading 100,000 markers through the settings file
// beside jq reading that file. Inputs come from fixed seeds.

#include "core/runtime/host/host_settings.h"
#include "core/settings/list_merge.h"
#include "core/settings/markers_store.h"
#include "core/settings/settings_json.h"
#include "core/settings/snip_store.h"

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"

#include <benchmark/benchmark.h>


#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;


std::u16string Text(std::mt19937_64& rng, size_t n)
{
    static const char16_t pool[] = u"abcdefghij KLMNOP\u00e9\u00fc\u4e2d\u6587\u0416";
    std::u16string s(n, u' ');
    for (char16_t& c : s)
        c = pool[rng() % (std::size(pool) - 1)];
    return s;
}

// `count` local items and `count` received ones, every other received item a copy of a
// local one.
template <typename TItem, typename TMake>
void MakeLists(size_t count, TMake make, std::vector<TItem>& local, std::vector<TItem>& received)
{
    std::mt19937_64 rng(20261218);
    for (size_t i = 0; i < count; ++i)
        local.push_back(make(rng, i));
    for (size_t i = 0; i < count; ++i)
        received.push_back(i % 2 ? local[rng() % count] : make(rng, count + i));
}

ov::CMarkerCore MakeMarker(std::mt19937_64& rng, size_t i)
{
    ov::CMarkerCore m;
    m.m_strWord = Text(rng, 8 + rng() % 24) + char16_t(u'0' + i % 10);
    m.m_strTitle = Text(rng, rng() % 20);
    m.m_nColor = uint8_t('0' + i % 10);
    m.m_nFlags = uint8_t(rng() & 0x1F);
    return m;
}

void MergeMarkers100K(benchmark::State& state)
{
    std::vector<ov::CMarkerCore> local, received;
    MakeLists(100'000, MakeMarker, local, received);
    for (auto _ : state) {
        auto out = std::make_unique<std::vector<ov::CMarkerCore>>();
        ov::MergeMarkers(local, received, *out);
        benchmark::DoNotOptimize(out->data());
        // Freeing the merged list is its owner's cost, not the merge's.
        state.PauseTiming();
        out.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(MergeMarkers100K)->Unit(benchmark::kMillisecond)->UseRealTime();

void MergeBatchList100K(benchmark::State& state)
{
    std::vector<CFindReplacePair> local, received;
    MakeLists(
        100'000,
        [](std::mt19937_64& rng, size_t i) {
            CFindReplacePair item(Text(rng, 8 + rng() % 24), Text(rng, rng() % 16), rng() & 0x1000000000146ull);
            item.m_strTitle = Text(rng, i % 3 ? 0 : 12);
            return item;
        },
        local, received);
    for (auto _ : state) {
        auto out = std::make_unique<std::vector<CFindReplacePair>>();
        ov::MergeBatchList(local, received, *out);
        benchmark::DoNotOptimize(out->data());
        // Freeing the merged list is its owner's cost, not the merge's.
        state.PauseTiming();
        out.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(MergeBatchList100K)->Unit(benchmark::kMillisecond)->UseRealTime();

void MergeSnipList1K(benchmark::State& state)
{
    std::vector<ov::CSnipData> local, received;
    MakeLists(
        1'000,
        [](std::mt19937_64& rng, size_t i) {
            ov::CSnipData snip;
            snip.m_strTitle = Text(rng, 12);
            // Lines of about 60 units, ended by CR LF or LF at random: 9,000 units in all.
            while (snip.m_strText.size() < 9'000) {
                snip.m_strText += Text(rng, std::min<size_t>(60, 9'000 - snip.m_strText.size()));
                if (snip.m_strText.size() + 2 <= 9'000)
                    snip.m_strText += rng() % 2 ? u"\r\n" : u"\n";
            }
            snip.m_nSerial = int64_t(i % 1'500);
            return snip;
        },
        local, received);
    // The received copies of local snips come with the other line ends.
    for (ov::CSnipData& snip : received)
        snip.m_strText = ov::NormalizeLineEnds(snip.m_strText, snip.m_nSerial % 2);
    for (auto _ : state) {
        auto out = std::make_unique<std::vector<ov::CSnipData>>();
        ov::MergeSnipList(local, received, *out);
        benchmark::DoNotOptimize(out->data());
        // Freeing the merged list is its owner's cost, not the merge's.
        state.PauseTiming();
        out.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(MergeSnipList1K)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<ov::CMarkerCore> Markers100K()
{
    std::vector<ov::CMarkerCore> local, received;
    MakeLists(100'000, MakeMarker, local, received);
    return local;
}

const fs::path& MarkersFile()
{
    static const fs::path path = [] {
        ov::CMemorySettings store;
        ov::SaveMarkers(store, Markers100K());
        fs::path p = ov::bench::ScratchFolder() / "markers.json";
        ov::SaveSettingsFile(p.u16string().c_str(), store);
        return p;
    }();
    return path;
}

// The whole route of the markers through the settings file: save and write, read and load.
void MarkersFileRoundTrip100K(benchmark::State& state)
{
    const std::vector<ov::CMarkerCore> markers = Markers100K();
    const std::u16string path = (ov::bench::ScratchFolder() / "markers-out.json").u16string();
    for (auto _ : state) {
        ov::CMemorySettings out;
        ov::SaveMarkers(out, markers);
        ov::SaveSettingsFile(path.c_str(), out);
        ov::CMemorySettings in;
        ov::LoadSettingsFile(path.c_str(), in);
        std::vector<ov::CMarkerCore> loaded;
        benchmark::DoNotOptimize(ov::LoadMarkers(in, loaded));
    }
    state.counters["bytes"] = double(fs::file_size(MarkersFile()));
}
BENCHMARK(MarkersFileRoundTrip100K)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two parts of that route apart: the store's own save and load, and the file.
void MarkersStoreOnly100K(benchmark::State& state)
{
    const std::vector<ov::CMarkerCore> markers = Markers100K();
    for (auto _ : state) {
        ov::CMemorySettings store;
        ov::SaveMarkers(store, markers);
        std::vector<ov::CMarkerCore> loaded;
        benchmark::DoNotOptimize(ov::LoadMarkers(store, loaded));
    }
}
BENCHMARK(MarkersStoreOnly100K)->Unit(benchmark::kMillisecond)->UseRealTime();

void MarkersFileOnly100K(benchmark::State& state)
{
    ov::CMemorySettings store;
    ov::SaveMarkers(store, Markers100K());
    const std::u16string path = (ov::bench::ScratchFolder() / "markers-file.json").u16string();
    for (auto _ : state) {
        ov::SaveSettingsFile(path.c_str(), store);
        ov::CMemorySettings in;
        benchmark::DoNotOptimize(ov::LoadSettingsFile(path.c_str(), in));
    }
}
BENCHMARK(MarkersFileOnly100K)->Unit(benchmark::kMillisecond)->UseRealTime();

void PeerJqMarkers100K(benchmark::State& state)
{
    const std::string path = MarkersFile().string();
    if (!ov::bench::RunQuiet({"jq", "-c", ".", path})) {
        state.SkipWithError("jq is not installed");
        return;
    }
    for (auto _ : state)
        ov::bench::RunQuiet({"jq", "-c", ".", path});
    state.counters["bytes"] = double(fs::file_size(MarkersFile()));
}
BENCHMARK(PeerJqMarkers100K)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    return ov::bench::RunWithCore(argc, argv);
}
