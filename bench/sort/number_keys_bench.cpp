// The number, IPv6 and count keys of the line sort over files of 10 M lines (numbers with
// fractions and text after them; IPv6 addresses; mixed text), in memory and read in place:
// the whole sort (keys, key sort, gather, undo record) against GNU sort -n, -g and -V on
// the same file, the key sort alone against __gnu_parallel::sort of the same records, the
// number pass on all threads against one, the length, width and word passes against a
// plain parallel read, and the peak resident growth of each sort against the document's
// own size.
//
//   number_keys_bench [--lines N] [benchmark options]     (default 10,000,000 lines)

#include "bench/support/best_seconds.h"
#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/doc_undo.h"
#include "bench/support/parallel_read.h"
#include "bench/support/proc_status.h"
#include "core/document/basic_doc.h"
#include "core/document/read/read_workers.h"
#include "core/document/sort/key_pass.h"
#include "core/document/sort/sort_doc.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/lines/sel.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <parallel/algorithm>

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
using namespace ov::sortdoc;

// Main replaces this from --lines before Register runs. InputPath writes a file once per kind, so
// a change after the first call would not reach a file already written.
int64_t g_nLines = 10'000'000;
// Main sets this to the hardware threads, held to 1 to 15. Register copies it into arguments and
// Pass puts it into row names such as "number pass memory x15", so it must stay the same from
// registration to PrintTable.
int g_nCores = 15;

// The values are indices: InputPath uses them in an array of three and OpenDoc builds its cache
// key from them. A further kind needs a larger array and its own case in InputName, which calls
// anything else "mixed".
enum class EInput { Numbers, Addresses, Mixed };
const char* InputName(EInput in) { return in == EInput::Numbers ? "numbers" : in == EInput::Addresses ? "ipv6" : "mixed"; }

/// A seeded xorshift.
struct CRng {
    // The seed must not be zero: shifts and xors of zero give zero, so the generator would return
    // 0 forever.
    uint64_t s = 0x9E3779B97F4A7C15ull;
    uint32_t operator()()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return uint32_t(s >> 32);
    }
};

/// The input files: lines of about 107 bytes (1 GiB for 10 M lines).
const std::string& InputPath(EInput in)
{
    // One path for each kind, kept for the life of the program. A non-empty entry means the file
    // was written by this process, so later calls return at once and all readers of a kind get the
    // same text.
    static std::string paths[3];
    std::string& path = paths[int(in)];
    if (!path.empty())
        return path;
    path = (ov::bench::ScratchFolder() / (std::string(InputName(in)) + ".txt")).string();
    std::ofstream out(path, std::ios::binary);
    CRng rng;
    static const char* const words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
    const std::string filler(120, 'x');
    std::string line;
    for (int64_t i = 0; i < g_nLines; ++i) {
        line.clear();
        if (in == EInput::Numbers) {
            // About one number in five is negative.
            if (rng() % 5 == 0)
                line += '-';
            line += std::to_string(rng() % 10000000);
            // The fraction is not padded with zeros, so the digits are those of the integer: 7
            // gives ".7", the value seven tenths, and 70 gives ".70", the same value written
            // longer.
            line += '.';
            line += std::to_string(rng() % 1000);
            line += " units ";
        } else if (in == EInput::Addresses) {
            char buf[64];
            // The "::" stands for the two zero groups of the eight. The last group starts at 1, so
            // it is not zero. The longest result is 29 characters, well inside the buffer.
            std::snprintf(buf, sizeof buf, "2001:db8:%x:%x::%x:%x ", rng() % 4096, rng() % 65536, rng() % 65536,
                          1 + rng() % 65535);
            line = buf;
        } else {
            // Twelve words with eight spaces and four ", " make 52 characters if all are "eta" and
            // 100 if all are "epsilon", so a mixed line can already be longer than its drawn
            // width.
            for (int k = 0; k < 12; ++k) {
                line += words[rng() % 8];
                line += k % 3 == 2 ? ", " : " ";
            }
        }
        // The mixed lines differ in length (96 to 116 bytes), so a sort by length has an order
        // to make; the others are filled to 106.
        const size_t width = in == EInput::Mixed ? 96 + rng() % 21 : 106;
        // The test keeps the unsigned subtraction from wrapping. With 99 characters and a width of
        // 96 it would give a huge count, and append would add the whole filler. The filler must
        // also cover the largest gap, 96 for a line starting "0.0 units ".
        line.append(filler, 0, line.size() < width ? width - line.size() : 0);
        line += '\n';
        out << line;
    }
    return path;
}

using ov::bench::StatusKb;
using ov::bench::ResetPeak;

using ov::bench::CReadDoc;

// A null doc is how a failed open reaches the benchmarks, which test it before anything else.
// ownBytes is the resident growth during loading and the divisor of the memory ratio in WholeSort.
struct CLoaded {
    std::unique_ptr<CReadDoc> doc;
    int64_t ownBytes = 0;
};

CLoaded& OpenDoc(EInput in, bool inPlace)
{
    // One document is held at a time. The reference stays valid, but a call with another input or
    // storage destroys the document behind it, so a benchmark must not keep the document past its
    // own run.
    static CLoaded loaded;
    static int key = -1;
    // Each pair of input and storage gets its own number: addresses in place is 1 * 2 + 1 = 3,
    // mixed text in memory is 2 * 2 + 0 = 4. The starting value -1 matches none.
    const int want = int(in) * 2 + int(inPlace);
    if (key == want)
        return loaded;
    // The old document goes first, so that two are not held at once and its memory is released
    // before the baseline is read. Clearing the key makes a call after a failed open try again
    // instead of returning the empty entry.
    loaded.doc.reset();
    key = -1;
    // The path is asked for before the baseline, so memory used to write the file does not count
    // as the document's own.
    InputPath(in);
    const int64_t before = StatusKb("VmRSS:");
    auto fresh = std::make_unique<CReadDoc>(nullptr, nullptr);
    if (!ov::bench::ReadBenchDoc(*fresh, InputPath(in), 65001, inPlace))
        return loaded;
    loaded.doc = std::move(fresh);
    // A document read in place may add little or nothing to the resident size. The floor of 1
    // keeps the division in WholeSort defined.
    loaded.ownBytes = std::max<int64_t>((StatusKb("VmRSS:") - before) * 1024, 1);
    key = want;
    return loaded;
}

// Both maps are keyed by row name, and PrintTable finds its rows by building the same strings
// again. A changed name in a benchmark must be changed there too, or the ratio silently becomes 0.
ov::bench::BestSeconds g_seconds;
std::map<std::string, double> g_rss;

// The leading space is part of the row name: "number sort" + " memory".
std::string Where(bool inPlace) { return inPlace ? " in place" : " memory"; }

/// The whole sort of the document, then its undo, so every iteration starts from the file
/// order.
void WholeSort(benchmark::State& state, EInput in, bool inPlace, const char* what, uint32_t flags)
{
    CLoaded& l = OpenDoc(in, inPlace);
    if (!l.doc) {
        state.SkipWithError("open failed");
        return;
    }
    // Set on each run, because a one-thread Pass leaves the global at 1.
    g_nMaxThread = g_nCores;
    const std::string name = what + Where(inPlace);
    for (auto _ : state) {
        // The resident size is read before the peak is reset, so the later peak less this value is
        // what the sort added. For a document of 1000 MB, a peak 500 MB above the baseline gives
        // 0.5.
        const int64_t rss = StatusKb("VmRSS:");
        ResetPeak();
        const Clock::time_point start = Clock::now();
        if (l.doc->Sort(flags, u"", -1) != 0) {
            state.SkipWithError("sort failed");
            return;
        }
        ov::bench::RecordBest(g_seconds, state, name, std::chrono::duration<double>(Clock::now() - start).count());
        // Time keeps the best iteration, memory the worst. The entry starts at 0 when first
        // touched, so a negative growth is stored as 0.
        g_rss[name] = std::max(g_rss[name], double(StatusKb("VmHWM:") - rss) * 1024 / double(l.ownBytes));
        // The undo comes after the clock was read and so is not in the recorded time. Without it
        // the next iteration would sort lines that are already in order.
        if (!ov::bench::UndoStep(*l.doc)) {
            state.SkipWithError("undo failed");
            return;
        }
    }
}

/// One key pass over the whole document, with threads workers.
template <class TKey>
void Pass(benchmark::State& state, EInput in, bool inPlace, const char* what, uint32_t flags, int threads)
{
    CLoaded& l = OpenDoc(in, inPlace);
    if (!l.doc) {
        state.SkipWithError("open failed");
        return;
    }
    g_nMaxThread = threads;
    const int64_t n = l.doc->GetLineCount();
    // Allocated once before the loop, so the allocation is not timed; the iterations write over
    // the same storage.
    std::vector<TKey> keys(static_cast<size_t>(n));
    // The thread count is part of the name because PrintTable divides the x1 row by the row for
    // all threads. On a machine with one core both are the same row and the ratio is 1.
    const std::string name = what + Where(inPlace) + " x" + std::to_string(threads);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        // A negative result means failure here, unlike Sort, where any value but 0 does.
        if (SortDocExtractKeys<TKey>(l.doc.get(), keys.data(), nullptr, -1, flags, u"", 0, n, nullptr, nullptr,
                                     nullptr) < 0) {
            state.SkipWithError("the pass failed");
            return;
        }
        ov::bench::RecordBest(g_seconds, state, name, std::chrono::duration<double>(Clock::now() - start).count());
    }
    benchmark::DoNotOptimize(keys.data());
}

/// The key sort of the number keys alone, ours and __gnu_parallel::sort, on copies.
void KeySort(benchmark::State& state, bool gnu)
{
    CLoaded& l = OpenDoc(EInput::Numbers, false);
    if (!l.doc) {
        state.SkipWithError("open failed");
        return;
    }
    g_nMaxThread = g_nCores;
    const int64_t n = l.doc->GetLineCount();
    const uint32_t flags = KindNumber | ov::SortAscendingBit | ov::ovSortStable;
    std::vector<LINE_DBL> keys(static_cast<size_t>(n));
    if (SortDocExtractKeys<LINE_DBL>(l.doc.get(), keys.data(), nullptr, -1, flags, u"", 0, n, nullptr, nullptr,
                                     nullptr) < 0) {
        state.SkipWithError("the pass failed");
        return;
    }
    // The GNU parallel mode takes its thread count from OpenMP and does not see g_nMaxThread, so
    // both limits are set to give the two sorts the same threads.
    omp_set_num_threads(g_nCores);
    for (auto _ : state) {
        // Both sorts work in place, so each iteration needs a fresh unsorted copy, made before the
        // clock starts.
        std::vector<LINE_DBL> v = keys;
        const Clock::time_point start = Clock::now();
        if (gnu)
            __gnu_parallel::sort(v.begin(), v.end(), CompareLineStableA<LINE_DBL>{});
        else if (SortKeysOnPool<LINE_DBL>(v.data(), v.data() + n, flags, nullptr, nullptr) != 0) {
            state.SkipWithError("the sort failed");
            return;
        }
        ov::bench::RecordBest(g_seconds, state, gnu ? "key sort __gnu_parallel::sort" : "key sort ours",
               std::chrono::duration<double>(Clock::now() - start).count());
        benchmark::DoNotOptimize(v.data());
    }
}

// The divisor for the length, width and word passes in PrintTable, so it must read the same mixed
// input with the same threads as they do.
void PlainRead(benchmark::State& state, bool inPlace)
{
    CLoaded& l = OpenDoc(EInput::Mixed, inPlace);
    if (!l.doc) {
        state.SkipWithError("open failed");
        return;
    }
    g_nMaxThread = g_nCores;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const int64_t units = ov::bench::ReadEveryLine(l.doc.get());
        ov::bench::RecordBest(g_seconds, state, "plain parallel read" + Where(inPlace), std::chrono::duration<double>(Clock::now() - start).count());
        benchmark::DoNotOptimize(units);
    }
}

void GnuSort(benchmark::State& state, EInput in, const char* option)
{
    const std::string parallel = "--parallel=" + std::to_string(g_nCores);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (!ov::bench::RunQuiet({"env", "LC_ALL=C", "sort", option, parallel, InputPath(in)})) {
            state.SkipWithError("sort failed");
            return;
        }
        ov::bench::RecordBest(g_seconds, state, std::string("GNU sort ") + option, std::chrono::duration<double>(Clock::now() - start).count());
    }
}

void Register()
{
    // Manual time makes the library use the time a benchmark reports, which leaves out the undo
    // and the copies. The fixed iteration count keeps the library from choosing its own.
    auto add = [](const std::string& name, int iterations, auto fn, auto... args) {
        benchmark::RegisterBenchmark(name.c_str(), fn, args...)
            ->UseManualTime()
            ->Iterations(iterations)
            ->Unit(benchmark::kMillisecond);
    };
    const uint32_t asc = ov::SortAscendingBit;
    add("GnuSort/n", 1, GnuSort, EInput::Numbers, "-n");
    add("GnuSort/g", 1, GnuSort, EInput::Numbers, "-g");
    add("GnuSort/V", 1, GnuSort, EInput::Addresses, "-V");
    add("KeySort/ours", 3, KeySort, false);
    add("KeySort/gnu_parallel", 3, KeySort, true);
    // The order matters to the run time: benchmarks on the same input stand together, so OpenDoc
    // loads three documents for each storage. The first in-memory one is already there from
    // KeySort.
    for (bool inPlace : {false, true}) {
        const std::string w = inPlace ? "in_place" : "memory";
        add("Number/" + w, 3, WholeSort, EInput::Numbers, inPlace, "number sort", KindNumber | asc);
        add("NumberPass/" + w + "/1", 1, Pass<LINE_DBL>, EInput::Numbers, inPlace, "number pass", KindNumber | asc, 1);
        add("NumberPass/" + w + "/all", 3, Pass<LINE_DBL>, EInput::Numbers, inPlace, "number pass", KindNumber | asc,
            g_nCores);
        add("IPv6/" + w, 3, WholeSort, EInput::Addresses, inPlace, "ipv6 sort", KindIPv6 | asc);
        add("PlainRead/" + w, 3, PlainRead, inPlace);
        add("LengthPass/" + w, 3, Pass<LINE_INT>, EInput::Mixed, inPlace, "length pass", KindLength | asc, g_nCores);
        add("WidthPass/" + w, 3, Pass<LINE_INT>, EInput::Mixed, inPlace, "width pass",
            KindLength | asc | ov::ovSortLengthView, g_nCores);
        add("WordPass/" + w, 3, Pass<LINE_INT>, EInput::Mixed, inPlace, "word pass", KindWords | asc, g_nCores);
        add("Length/" + w, 3, WholeSort, EInput::Mixed, inPlace, "length sort", KindLength | asc);
    }
}

// A row that did not run, for example under a benchmark filter, gives 0 and is not added to the
// map, as operator[] would do.
double Best(const std::string& name)
{
    const auto it = g_seconds.find(name);
    return it == g_seconds.end() ? 0 : it->second;
}

// A missing divisor gives 0, so a printed ratio of 0 means that a row is absent, not that it was
// fast.
double Ratio(double a, double b) { return b > 0 ? a / b : 0; }

void PrintTable()
{
    std::printf("\n%-40s %10s %10s\n", "row", "best s", "RSS/doc");
    for (const auto& [name, s] : g_seconds)
        std::printf("%-40s %10.3f %10.3f\n", name.c_str(), s, g_rss.count(name) ? g_rss[name] : 0.0);
    const std::string all = " x" + std::to_string(g_nCores);
    for (bool inPlace : {false, true}) {
        const std::string w = Where(inPlace);
        std::printf("%-10s number / sort -n %.4f (aim 0.05), number / sort -g %.4f (aim 0.03), ipv6 / sort -V %.4f "
                    "(aim 0.05)\n",
                    w.c_str(), Ratio(Best("number sort" + w), Best("GNU sort -n")),
                    Ratio(Best("number sort" + w), Best("GNU sort -g")), Ratio(Best("ipv6 sort" + w), Best("GNU sort -V")));
        // The first figure is a speed-up, where higher is better: 4.0 s on one thread and 0.5 s on
        // all give 8. The other three are costs against the plain read, where lower is better.
        std::printf("%-10s number pass x1 / x%d %.2f (aim 8), length %.2f, width %.2f, words %.2f / plain read (aim 2)\n",
                    w.c_str(), g_nCores, Ratio(Best("number pass" + w + " x1"), Best("number pass" + w + all)),
                    Ratio(Best("length pass" + w + all), Best("plain parallel read" + w)),
                    Ratio(Best("width pass" + w + all), Best("plain parallel read" + w)),
                    Ratio(Best("word pass" + w + all), Best("plain parallel read" + w)));
    }
    std::printf("key sort ours / __gnu_parallel::sort %.2f (aim 1.0)\n",
                Ratio(Best("key sort ours"), Best("key sort __gnu_parallel::sort")));
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    // hardware_concurrency may return 0 when the count is unknown, which becomes 1; 64 becomes 15.
    // This has to precede Register, which copies the value into the benchmark arguments.
    g_nCores = int(std::max(1u, std::min(15u, std::thread::hardware_concurrency())));
    Register();
    const int rc = ov::bench::RunWithCore(argc, argv);
    PrintTable();
    return rc;
}
