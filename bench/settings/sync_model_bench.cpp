// Sync model speed: reading (Parse and Entries) and writing a manifest of 10,000 items
// (about 2.1 MB) beside jq reading the same file, the three-way plan over 10,000 names
// with every rule present, and the item hash over 16 MiB beside the byte-at-a-time
// reference. Inputs come from fixed seeds.

#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/settings/sync/sync_manifest.h"
#include "core/settings/sync/sync_plan.h"
#include "core/settings/sync/sync_shared.h"

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::u16string Text(std::mt19937_64& rng, std::size_t n)
{
    static const char16_t pool[] = u"abcdefghij KLMNOP,;:/\\\"\u00e9\u00fc\u4e2d\u6587\u0416";
    std::u16string s(n, u' ');
    for (char16_t& c : s)
        c = pool[rng() % (std::size(pool) - 1)];
    return s;
}

// 10,000 items of the three kinds as other machines write them: host settings with
// numbers and texts, configurations and lists with their files, every tenth item with a
// member of a later version, every fiftieth a removal entry; one unknown root member.
const std::string& ManifestText()
{
    static const std::string text = [] {
        std::mt19937_64 rng(20261218);
        ov::CSyncManifest manifest;
        manifest.Parse(R"({"OrvaneSync": 1, "devices": {"laptop": 41, "desk": 40}, "items": {}})");
        for (int i = 0; i < 10'000; ++i) {
            const int kind = int(rng() % 10);
            std::string name = kind < 6 ? "r:Setting" : kind < 9 ? "c:Configuration " : "l:list";
            name += std::to_string(rng() % 1'000'000);
            ov::CSyncValue value;
            if (i % 50 == 0) {
                manifest.SetRemoved(name, int64_t(rng() % 1000));
                continue;
            }
            if (name[0] != 'r') {
                value.type = ov::CSyncValue::Bytes;
                value.bytes.assign(100 + rng() % 200, 'x');
            } else if (rng() % 2) {
                value.type = ov::CSyncValue::Number;
                value.number = int32_t(rng());
            } else {
                value.type = ov::CSyncValue::Text;
                value.text = Text(rng, 180 + rng() % 200);
            }
            manifest.Set(name, int64_t(rng() % 100'000), value);
        }
        std::string json = manifest.ToJson("Orvane for Mac", "1.0 (100)");
        // Members of a later version inside every tenth item.
        std::string out;
        std::size_t items = 0;
        for (std::size_t at = 0; at < json.size();) {
            const std::size_t line = json.find('\n', at);
            const std::string_view piece(json.data() + at, line - at + 1);
            out += piece;
            if (piece.starts_with("\t\t\t\"n\": ") && piece.ends_with(",\n") && items++ % 10 == 0)
                out += "\t\t\t\"device\": \"laptop\",\n\t\t\t\"time\": 1766050000,\n";
            at = line + 1;
        }
        return out;
    }();
    return text;
}

const fs::path& ManifestFile()
{
    static const fs::path path = [] {
        fs::path p = ov::bench::ScratchFolder() / "sync.json";
        std::ofstream(p, std::ios::binary | std::ios::trunc) << ManifestText();
        return p;
    }();
    return path;
}

void ManifestParseEntries10K(benchmark::State& state)
{
    const std::string& text = ManifestText();
    std::size_t count = 0;
    for (auto _ : state) {
        ov::CSyncManifest manifest;
        if (!manifest.Parse(text)) {
            state.SkipWithError("the manifest was refused");
            return;
        }
        count = manifest.Entries().size();
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
    state.counters["bytes"] = double(text.size());
    state.counters["entries"] = double(count);
}
BENCHMARK(ManifestParseEntries10K)->Unit(benchmark::kMillisecond)->UseRealTime();

void ManifestToJson10K(benchmark::State& state)
{
    ov::CSyncManifest manifest;
    manifest.Parse(ManifestText());
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = manifest.ToJson("Orvane for Mac", "1.0 (100)").size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(ManifestToJson10K)->Unit(benchmark::kMillisecond)->UseRealTime();

// jq reads and writes the same file (compact output).
void PeerJqManifest10K(benchmark::State& state)
{
    const std::string path = ManifestFile().string();
    if (!ov::bench::RunQuiet({"jq", "-c", ".", path})) {
        state.SkipWithError("jq is not installed");
        return;
    }
    for (auto _ : state)
        ov::bench::RunQuiet({"jq", "-c", ".", path});
    state.counters["bytes"] = double(fs::file_size(path));
}
BENCHMARK(PeerJqManifest10K)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// 10,000 names, a fifth under each rule of the plan (and some under the missing-base
// rule), with hashes of 16 characters as the sync has them.
struct CPlanInput {
    ov::CSyncLocalHashes local;
    ov::CSyncRemoteItems folder;
    ov::CSyncBase base;
};

const CPlanInput& PlanInput()
{
    static const CPlanInput input = [] {
        std::mt19937_64 rng(152);
        CPlanInput in;
        auto hash = [&rng] { return ov::SyncHashOfInt(int32_t(rng())); };
        for (int i = 0; i < 10'000; ++i) {
            const std::string name = std::string(1, "clr"[i % 3]) + ":item" + std::to_string(rng() % 10'000'000);
            const std::string a = hash(), b = hash(), c = hash();
            const int64_t v = int64_t(rng() % 1000) + 2;
            switch (i % 6) {
            case 0: in.local[name] = a; in.folder[name] = {v, a}; in.base[name] = {v, a, a}; break;        // same
            case 1: in.local[name] = a; in.folder[name] = {v, b}; in.base[name] = {v - 1, c, a}; break;    // received
            case 2: in.local[name] = b; in.folder[name] = {v, a}; in.base[name] = {v, a, a}; break;        // changed here
            case 3: in.local[name] = a; in.folder[name] = {v - 1, b}; in.base[name] = {v, b, a}; break;    // folder went back
            case 4: in.local[name] = a; in.folder[name] = {v, b}; break;                                   // no base
            default: in.local[name] = a; in.folder[name] = {v, b}; in.base[name] = {v, b, a}; break;       // nothing
            }
        }
        return in;
    }();
    return input;
}

void MakeSyncPlan10K(benchmark::State& state)
{
    const CPlanInput& in = PlanInput();
    const bool force = state.range(0) != 0;
    std::size_t decided = 0;
    for (auto _ : state) {
        const ov::CSyncPlan plan = ov::MakeSyncPlan(in.local, in.folder, in.base, true, true, force, false);
        decided = plan.received.size() + plan.sent.size() + plan.same.size();
        benchmark::DoNotOptimize(decided);
    }
    state.counters["names"] = double(in.local.size());
    state.counters["decided"] = double(decided);
}
BENCHMARK(MakeSyncPlan10K)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A 16 MiB item of settings text (a configuration's JSON) and one of random bytes.
void SyncHashOfBytes16MiB(benchmark::State& state)
{
    std::mt19937_64 rng(16);
    std::string bytes(16u << 20, ' ');
    static const char json[] = "{\n\t\"cust.m_nTabSize\": 4,\n\t\"hilite.words\": [\"alpha\", \"beta\"],\n";
    for (char& c : bytes)
        c = state.range(0) ? char(rng()) : json[rng() % (sizeof json - 1)];
    for (auto _ : state)
        benchmark::DoNotOptimize(ov::SyncHashOfBytes(bytes.data(), bytes.size()));
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}
BENCHMARK(SyncHashOfBytes16MiB)->ArgName("random")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The byte-at-a-time reference on the same text: the serial chain of XOR and multiply.
void Fnv1aScalar16MiB(benchmark::State& state)
{
    std::mt19937_64 rng(16);
    std::string bytes(16u << 20, ' ');
    for (char& c : bytes)
        c = char(rng());
    for (auto _ : state)
        benchmark::DoNotOptimize(ov::scalar::Fnv1a64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}
BENCHMARK(Fnv1aScalar16MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return ov::bench::RunWithCore(argc, argv);
}
