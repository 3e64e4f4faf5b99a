// The IPv4 key pass and key sort over a file of dotted addresses, in memory and read in
// place, against one worker, a plain parallel read of the same lines, and GNU sort on the
// same file. Prints a table with the ratios and the peak resident memory per line.
//
//   key_pass_bench [--lines N] [benchmark options]     (default 10,000,000 lines)

#include "bench/support/best_seconds.h"
#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/parallel_read.h"
#include "core/document/basic_doc.h"
#include "core/document/read/read_workers.h"
#include "core/document/sort/key_pass.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/locale/sort_flags.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Read when the input file is first written, so main must apply --lines before the benchmarks run.
int64_t g_nLines = 10'000'000;
int g_nCores = 15;

/// The input: seeded addresses, one in eight followed by a word, one in 32 junk.
const std::string& InputPath()
{
    // Filled by the first call, which also writes the file; later calls return the same path
    // without writing again. The stream closes at the end of the inner block, so readers get a
    // flushed file.
    static std::string path;
    if (path.empty()) {
        path = (ov::bench::ScratchFolder() / "ipv4.txt").string();
        std::ofstream out(path, std::ios::binary);
        // A fixed nonzero seed makes the same line count give the same file in each run; a zero
        // state would stay zero under these shifts and xors.
        uint64_t s = 0x9E3779B97F4A7C15ull;
        auto next = [&] {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            return uint32_t(s >> 32);
        };
        std::string line;
        for (int64_t i = 0; i < g_nLines; ++i) {
            const uint32_t r = next();
            line.clear();
            // The two tests on r cannot both hold, since a multiple of 32 leaves 0 modulo 8: r =
            // 64 gives "none", r = 33 an address with " host", r = 34 a bare address.
            if (r % 32 == 0) {
                line = "none";
            } else {
                const uint32_t a = next();
                line = std::to_string(1 + (a >> 24) % 255) + "." + std::to_string((a >> 16) & 255) + "." +
                       std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255);
                if (r % 8 == 1)
                    line += " host";
            }
            line += '\n';
            out << line;
        }
    }
    return path;
}


using ov::bench::CReadDoc;

// Keeps one document open and returns a borrowed pointer, valid until a call with the other
// storage mode replaces it. Null means the read failed.
CReadDoc* OpenDoc(bool inPlace)
{
    static std::unique_ptr<CReadDoc> doc;
    static int key = -1;
    if (key == int(inPlace))
        return doc.get();
    // The old document goes before the new one is read, so the two never add up in the peak
    // memory. Resetting key makes a call after a failed read try again instead of returning the
    // empty cache.
    doc.reset();
    key = -1;
    auto fresh = std::make_unique<CReadDoc>(nullptr, nullptr);
    if (!ov::bench::ReadBenchDoc(*fresh, InputPath(), 65001, inPlace))
        return nullptr;
    doc = std::move(fresh);
    key = int(inPlace);
    return doc.get();
}

ov::bench::BestSeconds g_seconds;
std::map<std::string, int64_t> g_lines;

void Record(benchmark::State& state, const std::string& name, double seconds, int64_t lines)
{
    ov::bench::RecordBest(g_seconds, state, name, seconds);
    g_lines[name] = lines;
}

// The leading space belongs to the row name. PrintTable rebuilds these names to find its rows, so
// a change to the wording here or in the benchmarks must be made there too.
std::string StorageName(bool inPlace) { return inPlace ? " in place" : " memory"; }

void KeyPass(benchmark::State& state, bool inPlace, int threads, bool sort)
{
    CReadDoc* doc = OpenDoc(inPlace);
    if (!doc) {
        state.SkipWithError("open failed");
        return;
    }
    // The limit is a global that outlives the benchmark, so each document benchmark sets its own
    // before working.
    g_nMaxThread = threads;
    const int64_t n = doc->GetLineCount();
    std::vector<LINE_IPV4> keys(static_cast<size_t>(n));
    const std::string name = std::string(sort ? "key pass + sort" : "key pass") + StorageName(inPlace) + " x" +
                             std::to_string(threads);
    const uint32_t flags = ov::SortAscendingBit | ov::ovSortStable;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        // Extraction refills the whole key array on each iteration, so the sort never starts from
        // the previous sorted result. The sort runs only if extraction did not return a negative
        // value, and the array's allocation stays outside the clock.
        if (SortDocExtractKeys<LINE_IPV4>(doc, keys.data(), nullptr, -1, flags, nullptr, 0, n, nullptr, nullptr,
                                          nullptr) < 0 ||
            (sort && SortKeysOnPool<LINE_IPV4>(keys.data(), keys.data() + n, flags, nullptr, nullptr) != 0)) {
            state.SkipWithError("the pass failed");
            return;
        }
        Record(state, name, std::chrono::duration<double>(Clock::now() - start).count(), n);
    }
    benchmark::DoNotOptimize(keys.data());
}

void PlainRead(benchmark::State& state, bool inPlace)
{
    CReadDoc* doc = OpenDoc(inPlace);
    if (!doc) {
        state.SkipWithError("open failed");
        return;
    }
    g_nMaxThread = g_nCores;
    const int64_t n = doc->GetLineCount();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const int64_t units = ov::bench::ReadEveryLine(doc);
        Record(state, "plain parallel read" + StorageName(inPlace), std::chrono::duration<double>(Clock::now() - start).count(), n);
        benchmark::DoNotOptimize(units);
    }
}

void GnuSort(benchmark::State& state)
{
    const std::string parallel = "--parallel=" + std::to_string(g_nCores);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        // Each key is closed at its own field (-k1,1n): left open, it would run on past the dot
        // and "10.25" would compare as a decimal number.
        if (!ov::bench::RunQuiet({"env", "LC_ALL=C", "sort", "-t.", "-k1,1n", "-k2,2n", "-k3,3n", "-k4,4n", parallel,
                                  InputPath()})) {
            state.SkipWithError("sort failed");
            return;
        }
        Record(state, "GNU sort " + parallel, std::chrono::duration<double>(Clock::now() - start).count(), g_nLines);
    }
}

void Register()
{
    auto add = [](const std::string& name, auto fn, auto... args) {
        benchmark::RegisterBenchmark(name.c_str(), fn, args...)
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    };
    add("GnuSort", GnuSort);
    // Grouping by storage lets neighbouring benchmarks share the document cached by OpenDoc;
    // alternating the modes would read the file again each time.
    for (bool inPlace : {false, true}) {
        const std::string where = inPlace ? "in_place" : "memory";
        add("PlainRead/" + where, PlainRead, inPlace);
        add("KeyPass/" + where + "/1", KeyPass, inPlace, 1, false);
        add("KeyPass/" + where + "/" + std::to_string(g_nCores), KeyPass, inPlace, g_nCores, false);
        add("KeyPassSort/" + where + "/" + std::to_string(g_nCores), KeyPass, inPlace, g_nCores, true);
    }
}

// Gives 0 for a row that was not recorded, as when a benchmark filter leaves it out; the ratios
// below test for that before dividing.
double Best(const std::string& name)
{
    const auto it = g_seconds.find(name);
    return it == g_seconds.end() ? 0 : it->second;
}

void PrintTable()
{
    std::printf("\n%-34s %10s %12s\n", "row", "best s", "lines");
    for (const auto& [name, s] : g_seconds)
        std::printf("%-34s %10.3f %12lld\n", name.c_str(), s, (long long)g_lines[name]);
    const std::string x = " x" + std::to_string(g_nCores);
    const std::string gnu = "GNU sort --parallel=" + std::to_string(g_nCores);
    for (bool inPlace : {false, true}) {
        const std::string w = StorageName(inPlace);
        const double one = Best("key pass" + w + " x1"), many = Best("key pass" + w + x);
        const double read = Best("plain parallel read" + w), both = Best("key pass + sort" + w + x);
        // With 8 s on one worker and 1 s on many, the speed-up prints as 8.00. A ratio prints as 0
        // when either of its rows is missing.
        std::printf("%-12s speed-up x%d / x1: %.2f   key pass / plain read: %.2f   pass+sort / GNU sort: %.4f\n",
                    w.c_str(), g_nCores, many > 0 ? one / many : 0, read > 0 ? many / read : 0,
                    Best(gnu) > 0 ? both / Best(gnu) : 0);
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in KiB: 1,048,576 prints as 1024.0 MiB, or 107.4 B a line at
    // 10,000,000 lines. RUSAGE_SELF leaves out child processes, so the memory of GNU sort is not
    // counted.
    std::printf("peak RSS of the whole run: %.1f MiB (%.1f B a line)\n", double(usage.ru_maxrss) / 1024,
                double(usage.ru_maxrss) * 1024 / double(g_nLines));
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    // hardware_concurrency may return 0 when the count is unknown, which becomes 1 here; 64
    // becomes 15. This must precede Register, which puts the count into benchmark names and
    // arguments.
    g_nCores = int(std::max(1u, std::min(15u, std::thread::hardware_concurrency())));
    Register();
    const int rc = ov::bench::RunWithCore(argc, argv);
    PrintTable();
    return rc;
}
