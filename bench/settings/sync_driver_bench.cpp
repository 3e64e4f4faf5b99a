// Settings sync runs over a real folder under the temporary folder: 200 configurations of
// 50 KB, 40 lists of 200 KB and 150 host values (about 18 MB). A run with nothing changed,
// a first run that sends everything (beside cp of the same files into a fresh folder and
// a sync of each file), and a run that receives everything into an empty local side.
// Inputs come from fixed seeds.

#include "core/settings/sync/sync_driver.h"

#include "tests/support/sync/model_sync_local.h"

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
constexpr uint32_t RS = ov::ovSyncReceive | ov::ovSyncSend;

// Settings JSON of about size bytes.
std::string SettingsText(std::mt19937_64& rng, std::size_t size)
{
    static const char* pieces[] = {"\t\"cust.m_nTabSize\": 4,\n", "\t\"hilite.words\": [\"alpha\", \"beta\", \"gamma\"],\n",
                                   "\t\"outline.expr\": \"^\\\\s*(class|def) \",\n", "\t\"batch.find\": [\"x\", \"y\"],\n"};
    std::string text = "{\n";
    while (text.size() < size)
        text += pieces[rng() % std::size(pieces)];
    text += "\t\"end\": " + std::to_string(rng()) + "\n}\n";
    return text;
}

const ov::CSyncItems& Items()
{
    static const ov::CSyncItems items = [] {
        std::mt19937_64 rng(79);
        ov::CSyncItems out;
        for (int i = 0; i < 200; ++i)
            out["c:Configuration " + std::to_string(i)] = ov::test::SyncBytes(SettingsText(rng, 50'000));
        for (int i = 0; i < 40; ++i)
            out["l:list" + std::to_string(i)] = ov::test::SyncBytes(SettingsText(rng, 200'000));
        for (int i = 0; i < 150; ++i)
            out["r:Setting" + std::to_string(i)] =
                i % 2 ? ov::test::SyncNumber(int32_t(rng())) : ov::test::SyncText(u"text value " + std::u16string(20, u'a' + i % 26));
        return out;
    }();
    return items;
}

std::u16string Path16(const fs::path& path)
{
    std::u16string text;
    for (const char c : path.string())
        text += char16_t(static_cast<unsigned char>(c));
    return text;
}

fs::path FreshFolder(const char* name)
{
    const fs::path folder = ov::bench::ScratchFolder() / name;
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    return folder;
}

// A folder that holds every item, and the base of the machine that sent them.
struct CSynced {
    fs::path folder;
    ov::test::CModelSyncLocal local;
    ov::CSyncBase base;
};

CSynced& Synced()
{
    static CSynced synced = [] {
        CSynced s;
        s.folder = FreshFolder("synced");
        s.local.items = Items();
        ov::SyncSharedSettings(Path16(s.folder).c_str(), s.local, &s.base, RS, "Orvane", "bench");
        return s;
    }();
    return synced;
}

void NothingChanged(benchmark::State& state)
{
    CSynced& s = Synced();
    const std::u16string folder = Path16(s.folder);
    for (auto _ : state) {
        const ov::CSyncResult r = ov::SyncSharedSettings(folder.c_str(), s.local, &s.base, RS, "Orvane", "bench");
        if (!r.ok || !r.sent.empty() || !r.received.empty())
            state.SkipWithError("the run changed something");
    }
}
BENCHMARK(NothingChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

void FirstRunSendsEverything(benchmark::State& state)
{
    ov::test::CModelSyncLocal local;
    local.items = Items();
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path folder = FreshFolder("send");
        const std::u16string folder16 = Path16(folder);
        ov::CSyncBase base;
        state.ResumeTiming();
        const ov::CSyncResult r = ov::SyncSharedSettings(folder16.c_str(), local, &base, RS, "Orvane", "bench");
        if (!r.ok || r.sent.size() != Items().size())
            state.SkipWithError("the first run did not send everything");
    }
}
BENCHMARK(FirstRunSendsEverything)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same 240 files copied by cp into a fresh folder, then a sync of each file.
void CopyAndSyncBaseline(benchmark::State& state)
{
    const fs::path source = FreshFolder("source");
    int n = 0;
    for (const auto& [name, value] : Items())
        if (value.type == ov::CSyncValue::Bytes)
            std::ofstream(source / ("item" + std::to_string(n++) + ".json"), std::ios::binary) << value.bytes;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path folder = FreshFolder("copy");
        const std::string command = "cp " + (source / "*").string() + " " + folder.string() + " && sync " +
                                    (folder / "*").string();
        state.ResumeTiming();
        if (!ov::bench::RunQuiet({"sh", "-c", command}))
            state.SkipWithError("cp or sync failed");
    }
}
BENCHMARK(CopyAndSyncBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void ReceiveEverything(benchmark::State& state)
{
    const std::u16string folder = Path16(Synced().folder);
    for (auto _ : state) {
        state.PauseTiming();
        ov::test::CModelSyncLocal local;
        ov::CSyncBase base;
        state.ResumeTiming();
        const ov::CSyncResult r = ov::SyncSharedSettings(folder.c_str(), local, &base, RS, "Orvane", "bench");
        if (!r.ok || r.received.size() != Items().size())
            state.SkipWithError("the run did not receive everything");
    }
}
BENCHMARK(ReceiveEverything)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return ov::bench::RunWithCore(argc, argv);
}
