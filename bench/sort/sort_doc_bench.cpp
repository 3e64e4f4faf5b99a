// The document sort end to end over a file of about 107 bytes a line (an address and a
// tail), in memory and read in place: reverse, random order and the IPv4 sort, each with
// its undo and redo, the gather alone against a parallel copy of the records, and GNU shuf
// and GNU sort on the same file. Prints a table with the ratios and the peak resident
// memory each operation added, against the memory the document took when it was loaded.
//
//   sort_doc_bench [--lines N] [benchmark options]     (default 10,000,000 lines)

#include "bench/support/best_seconds.h"
#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/doc_undo.h"
#include "bench/support/proc_status.h"
#include "core/document/basic_doc.h"
#include "core/document/read/read_workers.h"
#include "core/document/sort/sort_doc.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/lines/sel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace ov::sortdoc;

// Must be final before Register, which writes the input file with this many lines.
int64_t g_nLines = 10'000'000;
int g_nCores = 15;

/// The input: seeded addresses, each followed by a filler that brings the line to about
/// 107 bytes (1 GiB for 10 M lines).
const std::string& InputPath()
{
    static std::string path;
    if (path.empty()) {
        path = (ov::bench::ScratchFolder() / "lines.txt").string();
        std::ofstream out(path, std::ios::binary);
        // Any fixed seed but zero works; from zero the three steps below would produce nothing but
        // zeros.
        uint64_t s = 0x9E3779B97F4A7C15ull;
        auto next = [&] {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            return uint32_t(s >> 32);
        };
        const std::string filler(92, 'x');
        std::string line;
        for (int64_t i = 0; i < g_nLines; ++i) {
            const uint32_t a = next();
            line = std::to_string(1 + (a >> 24) % 255) + "." + std::to_string((a >> 16) & 255) + "." +
                   std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255) + " ";
            line.append(filler, 0, 106 - line.size());
            line += '\n';
            out << line;
        }
    }
    return path;
}

using ov::bench::StatusKb;
using ov::bench::ResetPeak;

struct CLoaded {
    std::unique_ptr<CBasicDoc> doc;
    int64_t ownBytes = 0;  // resident growth when it was loaded
};

// Keeps one document for all benchmarks of a storage. Asking for the other storage destroys it, so
// the result must not be held across such a call; a null doc in it means the open failed.
CLoaded& OpenDoc(bool inPlace)
{
    static CLoaded loaded;
    static int key = -1;
    if (key == int(inPlace))
        return loaded;
    // Dropping the old document before the baseline is read keeps its memory out of the new one's
    // figure. With the key cleared, a failed open is tried again on the next call.
    loaded.doc.reset();
    key = -1;
    InputPath();
    const int64_t before = StatusKb("VmRSS:");
    auto fresh = std::make_unique<CBasicDoc>(nullptr, nullptr);
    if (!ov::bench::ReadBenchDoc(*fresh, InputPath(), 65001, inPlace))
        return loaded;
    loaded.doc = std::move(fresh);
    loaded.ownBytes = (StatusKb("VmRSS:") - before) * 1024;
    key = int(inPlace);
    return loaded;
}

ov::bench::BestSeconds g_seconds;
// Filled by SortOp alone; PrintTable leaves the column blank for rows without an entry.
std::map<std::string, double> g_rss;  // peak growth / the document's own size

std::string Where(bool inPlace) { return inPlace ? " in place" : " memory"; }

/// One sort of the whole document, then its undo and redo, then undo again so that every
/// iteration starts from the file's order.
void SortOp(benchmark::State& state, bool inPlace, const char* what, uint32_t flags)
{
    CLoaded& l = OpenDoc(inPlace);
    if (!l.doc) {
        state.SkipWithError("open failed");
        return;
    }
    CBasicDoc& doc = *l.doc;
    g_nMaxThread = g_nCores;
    const std::string name = what + Where(inPlace);
    for (auto _ : state) {
        // This must come before the reset and the sort: the peak afterwards less this value is the
        // memory the sort added. The figure is taken before the undo and redo, so these do not
        // raise it.
        const int64_t rss = StatusKb("VmRSS:");
        ResetPeak();
        Clock::time_point start = Clock::now();
        if (doc.Sort(flags, u"", -1) != 0) {
            state.SkipWithError("sort failed");
            return;
        }
        ov::bench::RecordBest(g_seconds, state, name, std::chrono::duration<double>(Clock::now() - start).count());
        const double growth = double(StatusKb("VmHWM:") - rss) * 1024 / double(l.ownBytes);
        // Keeps the worst growth over the iterations, whereas the times keep the best.
        g_rss[name] = std::max(g_rss[name], growth);
        start = Clock::now();
        // The flag selects the direction: false takes the sort back, true applies it again.
        if (!ov::bench::UndoStep(doc, false)) {
            state.SkipWithError("undo failed");
            return;
        }
        // 1e9 seconds stands for "no time yet", so the first measurement wins the minimum. This
        // relies on the right side of an assignment being evaluated first, as C++17 requires: the
        // operator[] on the left adds an entry of 0, which would otherwise win.
        g_seconds[name + " undo"] = std::min(g_seconds.count(name + " undo") ? g_seconds[name + " undo"] : 1e9,
                                             std::chrono::duration<double>(Clock::now() - start).count());
        start = Clock::now();
        if (!ov::bench::UndoStep(doc, true)) {
            state.SkipWithError("redo failed");
            return;
        }
        g_seconds[name + " redo"] = std::min(g_seconds.count(name + " redo") ? g_seconds[name + " redo"] : 1e9,
                                             std::chrono::duration<double>(Clock::now() - start).count());
        // The redo left the lines sorted. This untimed step restores the file's order for the next
        // iteration and for later benchmarks, which share the cached document.
        ov::bench::UndoStep(doc, false);
    }
}

/// The gather of every record in a random order against one parallel copy of them.
void Gather(benchmark::State& state, bool inPlace, bool copy)
{
    CLoaded& l = OpenDoc(inPlace);
    if (!l.doc) {
        state.SkipWithError("open failed");
        return;
    }
    g_nMaxThread = g_nCores;
    CStrLineArray& a = l.doc->m_aLines;
    const int64_t n = a.m_nCount;
    // The order holds 32-bit indices, so the line count has to stay below 2^32.
    std::vector<uint32_t> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0u);
    // A fixed seed gives both storages the same permutation, so their gather times can be
    // compared.
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    // One buffer serves the copy and the gather, and both fill it completely. It is allocated
    // ahead of the loop and so is not timed.
    std::vector<char> buffer(size_t(n) * a.RecordBytes());
    const std::string name = std::string(copy ? "parallel copy of the records" : "gather") + Where(inPlace);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (copy) {
            // Records are copied chunk by chunk, with a line count of 0 a chunk meaning one single
            // run. With 10 records and 4 a chunk the copies are 4, 4 and 2, the last cut by the
            // minimum.
            const int64_t per = a.m_nLinesPerChunk ? a.m_nLinesPerChunk : n;
            for (int64_t at = 0; at < n; at += per) {
                const int64_t m = std::min(per, n - at);
                memcpy_parallel(buffer.data() + at * a.RecordBytes(), a.RecordAt(at), uint64_t(m) * a.RecordBytes());
            }
        } else {
            SortDocGather(a, buffer.data(), CSortItems{0, n, nullptr}, order.data());
        }
        ov::bench::RecordBest(g_seconds, state, name, std::chrono::duration<double>(Clock::now() - start).count());
    }
    benchmark::DoNotOptimize(buffer.data());
}

// The arguments are taken by value because the registration keeps them until the benchmark runs.
// The name doubles as the row name that PrintTable looks up.
void Peer(benchmark::State& state, const char* name, std::vector<std::string> args)
{
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (!ov::bench::RunQuiet(args)) {
            state.SkipWithError("peer failed");
            return;
        }
        ov::bench::RecordBest(g_seconds, state, name, std::chrono::duration<double>(Clock::now() - start).count());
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
    // Writes the file now, before any clock runs, as the peers' command lines below need its path.
    InputPath();
    const std::string parallel = "--parallel=" + std::to_string(g_nCores);
    // The input itself is the source of random bytes, so shuf makes the same permutation each time
    // it runs on this file.
    add("GnuShuf", Peer, "GNU shuf", std::vector<std::string>{"shuf", "--random-source=" + InputPath(), InputPath()});
    // Splitting at dots leaves the last part and the filler together in field 4. The numeric key
    // reads the leading digits and stops at the space, so the filler does not affect that key.
    add("GnuSort", Peer, "GNU sort",
        std::vector<std::string>{"env", "LC_ALL=C", "sort", "-t.", "-k1,1n", "-k2,2n", "-k3,3n", "-k4,4n", parallel,
                                 InputPath()});
    // All benchmarks of one storage come before those of the other, so the document is loaded
    // twice in a full run and not for each benchmark.
    for (bool inPlace : {false, true}) {
        const std::string w = inPlace ? "in_place" : "memory";
        add("Reverse/" + w, SortOp, inPlace, "reverse", KindReverse);
        add("Random/" + w, SortOp, inPlace, "random", KindRandom);
        add("IPv4/" + w, SortOp, inPlace, "IPv4 sort", KindIPv4 | ov::SortAscendingBit);
        add("Gather/" + w, Gather, inPlace, false);
        add("Copy/" + w, Gather, inPlace, true);
    }
}

// Returns 0 for a row that did not run, without adding it to the map; PrintTable tests its
// divisors for that.
double Best(const std::string& name)
{
    const auto it = g_seconds.find(name);
    return it == g_seconds.end() ? 0 : it->second;
}

void PrintTable()
{
    std::printf("\n%-40s %10s %14s\n", "row", "best s", "peak RSS / doc");
    for (const auto& [name, s] : g_seconds) {
        if (g_rss.count(name))
            std::printf("%-40s %10.3f %14.3f\n", name.c_str(), s, g_rss[name]);
        else
            std::printf("%-40s %10.3f\n", name.c_str(), s);
    }
    for (bool inPlace : {false, true}) {
        const std::string w = Where(inPlace);
        // Lower is better in all three ratios: a sort of 1.5 s against a peer of 30 s prints
        // 0.0500. A missing peer or copy row prints 0 instead of dividing by zero.
        std::printf("%-10s random / GNU shuf: %.4f   IPv4 sort / GNU sort: %.4f   gather / copy: %.2f\n", w.c_str(),
                    Best("GNU shuf") > 0 ? Best("random" + w) / Best("GNU shuf") : 0,
                    Best("GNU sort") > 0 ? Best("IPv4 sort" + w) / Best("GNU sort") : 0,
                    Best("parallel copy of the records" + w) > 0
                        ? Best("gather" + w) / Best("parallel copy of the records" + w)
                        : 0);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    // An unknown thread count is reported as 0 and becomes 1. Register puts the value into the
    // --parallel option, so it has to be set first.
    g_nCores = int(std::max(1u, std::min(15u, std::thread::hardware_concurrency())));
    Register();
    const int rc = ov::bench::RunWithCore(argc, argv);
    PrintTable();
    return rc;
}
