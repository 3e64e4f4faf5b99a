// The line-key and text sorts against std::sort, __gnu_parallel::sort and
// GNU sort on the same keys.
//
// Inputs (fixed seeds): 20 million integer, real and IPv4 keys and occurrence
// records (OV_SORT_BENCH_RECORDS to change), 8 million 40-character text
// lines (OV_SORT_BENCH_LINES). Our sorts run with one thread and with all
// hardware threads; the sort phase alone is timed (the copy of the input is
// not). GNU sort --parallel=15 (LC_ALL=C, -n for numbers) reads the same keys
// written one per line to a file and writes its output to another file; its
// whole run is timed, and the "records" column counts its output lines. The
// single-threaded runs and GNU sort run once; the parallel runs take the
// repetitions of the command line.

#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/sort_slots.h"
#include "core/runtime/psort/line_keys.h"
#include "core/runtime/psort/line_str.h"
#include "core/runtime/psort/team.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <parallel/algorithm>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// An unset or empty variable gives the fallback. Parsing stops at the first character that is not
// a digit, so "5k" gives 5, and text with no leading number gives 0 rather than the fallback.
size_t EnvCount(const char* name, size_t fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? size_t(std::strtoull(value, nullptr, 10)) : fallback;
}

const size_t Records = EnvCount("OV_SORT_BENCH_RECORDS", 20000000);
const size_t Lines = EnvCount("OV_SORT_BENCH_LINES", 8000000);
const int AllThreads = int(std::thread::hardware_concurrency());

// ---- Inputs -------------------------------------------------------------------

const std::vector<LINE_INT>& IntKeys()
{
    // Built on the first call and shared by every later run, so the sorts must work on copies. The
    // callers evaluate it before their timing loop starts, which keeps the generation out of the
    // measured time.
    static const std::vector<LINE_INT> keys = [] {
        std::mt19937_64 rng(1);
        // The cast keeps the low 32 bits of each draw, so negative keys occur. At 20 million
        // records about 46,500 pairs of equal keys are expected; the second field holds the
        // record's original position, so such records still differ.
        std::vector<LINE_INT> v(Records);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = {int32_t(rng()), int64_t(i)};
        return v;
    }();
    return keys;
}

const std::vector<LINE_DBL>& DblKeys()
{
    static const std::vector<LINE_DBL> keys = [] {
        std::mt19937_64 rng(2);
        std::vector<LINE_DBL> v(Records);
        // The draw is made signed before the subtraction, so small draws become negative instead
        // of wrapping. A draw of 0 gives -1000000.0 and one of 1,500,000,000,000 gives 500000.0;
        // values have at most six decimals.
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = {double(int64_t(rng() % 2000000000000ull) - 1000000000000) / 1e6, int64_t(i)};
        return v;
    }();
    return keys;
}

const std::vector<LINE_IPV4>& IPv4Keys()
{
    static const std::vector<LINE_IPV4> keys = [] {
        std::mt19937_64 rng(3);
        std::vector<LINE_IPV4> v(Records);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = {uint32_t(rng()), int64_t(i)};
        return v;
    }();
    return keys;
}

// Occurrence records: counts of a skewed key distribution in w0, the key's
// hash word in w1.
const std::vector<HASH_INFO256_COUNT>& CountKeys()
{
    static const std::vector<HASH_INFO256_COUNT> keys = [] {
        std::mt19937_64 rng(4);
        // One distinct key per 20 records on average: 20,000,000 records share 1,000,000 keys. The
        // minimum of 1 keeps the modulo below valid when fewer than 20 records are asked for.
        const size_t distinct = std::max<size_t>(Records / 20, 1);
        std::vector<uint64_t> keyOf(Records), counts(distinct, 0), hashes(distinct);
        for (auto& h : hashes)
            h = rng();
        for (size_t i = 0; i < Records; ++i) {
            // Cubing u pushes the draws towards the low key numbers: with 1,000,000 keys, u = 0.5
            // gives key 125,000, so half the records fall on the first eighth of the keys. The
            // modulo covers a u that rounds up to 1.0, which would otherwise index one past the
            // end.
            double u = std::generate_canonical<double, 53>(rng);
            keyOf[i] = size_t(u * u * u * double(distinct)) % distinct;
            ++counts[keyOf[i]];
        }
        // A second pass is needed because a key's count is final only after the last draw. Records
        // of one key all carry the same total and the same hash word, and differ in their
        // position.
        std::vector<HASH_INFO256_COUNT> v(Records);
        for (size_t i = 0; i < Records; ++i)
            v[i] = {counts[keyOf[i]], hashes[keyOf[i]], 0, 0, int64_t(i)};
        return v;
    }();
    return keys;
}

// 40-character lines of letters, digits and spaces, NUL-terminated in one block.
struct CTextLines {
    // The records point into this block, so it must not grow or be freed while they are in use.
    // Moving the whole struct is fine, as a moved vector keeps its heap block.
    std::vector<char16_t> units;
    std::vector<LINE_STR> records;
};

const CTextLines& TextLines()
{
    static const CTextLines lines = [] {
        static const char Alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
        std::mt19937_64 rng(5);
        CTextLines t;
        t.units.resize(Lines * 41);
        t.records.resize(Lines);
        for (size_t i = 0; i < Lines; ++i) {
            char16_t* line = &t.units[i * 41];
            // The subtraction leaves out the array's own NUL, so a draw picks one of 63 characters
            // and no line ends early.
            for (int k = 0; k < 40; ++k)
                line[k] = char16_t(Alphabet[rng() % (sizeof Alphabet - 1)]);
            line[40] = 0;
            t.records[i] = {line, int64_t(i)};
        }
        return t;
    }();
    return lines;
}

// ---- Our sorts and the library sorts ----------------------------------------------

constexpr unsigned Ascending = ov::SortAscendingBit;

// Sets the team size for a scope and puts the earlier value back on exit, so one benchmark's
// setting does not leak into the next. It has to be a named local: a temporary would restore the
// old size before the sort ran.
class CThreads {
public:
    explicit CThreads(int threads) : m_nPrevious(ParallelSortDetail::SetTeamThreadsForTest(threads)) {}
    ~CThreads() { ParallelSortDetail::SetTeamThreadsForTest(m_nPrevious); }

private:
    int m_nPrevious;
};

// Every iteration gets a fresh copy, because the sort works in place and a second pass would
// otherwise see sorted input. The work vector lives outside the loop so that later copies reuse
// its storage. For text, only the records are copied; the characters stay shared.
template <class T, class TSort>
void RunTimed(benchmark::State& state, const std::vector<T>& input, TSort sort)
{
    std::vector<T> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = input;
        state.ResumeTiming();
        sort(work);
        // Makes the compiler treat the sorted memory as observed, so the sort's writes cannot be
        // dropped as unused.
        benchmark::ClobberMemory();
    }
    state.counters["records"] = double(input.size());
}

// The kernel takes a half-open range, first record to one past the last. The team size holds for
// the whole run, input copies included.
template <class T>
void OurKernel(benchmark::State& state, int teamThreads, const std::vector<T>& input,
               void (*kernel)(T*, T*, unsigned), unsigned flags)
{
    CThreads threads(teamThreads);
    RunTimed(state, input, [&](std::vector<T>& v) { kernel(v.data(), v.data() + v.size(), flags); });
}

template <class T, class TComp>
void StdSort(benchmark::State& state, const std::vector<T>& input, TComp comp)
{
    RunTimed(state, input, [&](std::vector<T>& v) { std::sort(v.begin(), v.end(), comp); });
}

template <class T, class TComp>
void GnuParallelSort(benchmark::State& state, const std::vector<T>& input, TComp comp)
{
    // This OpenMP setting stays in force after the benchmark ends; it is not restored as the
    // CThreads value is.
    omp_set_num_threads(AllThreads);
    RunTimed(state, input, [&](std::vector<T>& v) { __gnu_parallel::sort(v.begin(), v.end(), comp); });
}

void OurText(benchmark::State& state, int teamThreads, unsigned flags)
{
    CThreads threads(teamThreads);
    RunTimed(state, TextLines().records, [&](std::vector<LINE_STR>& v) {
        ov::scalar::SortLineStrW(v.data(), v.data() + v.size(), flags, u"en-US");
    });
}

// ---- GNU sort on the same keys ---------------------------------------------------

std::string TempPath(const char* name)
{
    // An empty TMPDIR counts as unset. The process id keeps simultaneous runs apart, as in
    // /tmp/ov_sort_bench_1234_int.txt.
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/ov_sort_bench_" + std::to_string(getpid()) + "_" + name;
}

// Shared by all KeyFile instances and constructed before main, so at exit it is destroyed only
// after the handler registered in KeyFile has read it.
std::vector<std::string> g_TempFiles;

// Runs at normal process exit. An output file that was never written only makes its remove call
// fail, and that result is ignored.
void RemoveTempFiles()
{
    for (const auto& path : g_TempFiles)
        std::remove(path.c_str());
}

// Each writer lambda has its own type and therefore its own copy of the static list, so the cache
// works per call site. The returned reference points into that list: asking for a second name
// through the same writer type could move the entries and invalidate earlier references.
template <class TWrite>
const std::string& KeyFile(const char* name, TWrite write)
{
    static std::vector<std::pair<std::string, std::string>> made;
    for (const auto& [key, path] : made)
        if (key == name)
            return path;
    std::string path = TempPath(name);
    {
        std::ofstream out(path, std::ios::binary);
        std::vector<char> buffer(1 << 22);
        out.rdbuf()->pubsetbuf(buffer.data(), std::streamsize(buffer.size()));
        write(out);
    }
    // The test must come before the first push, so that the handler is registered once for all
    // files. The ".out" name has to match the one GnuSort builds, or the sorted output would be
    // left behind.
    if (g_TempFiles.empty())
        std::atexit(RemoveTempFiles);
    g_TempFiles.push_back(path);
    g_TempFiles.push_back(path + ".out");
    made.emplace_back(name, path);
    return made.back().second;
}

size_t CountLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    size_t n = 0;
    // The last, short read fails but still delivers bytes, which gcount reveals. A file of 2.5 MiB
    // gives two full blocks, then half a block, then a read of nothing that ends the loop. A file
    // that cannot be opened counts as 0 lines.
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0)
        n += size_t(std::count(buffer.data(), buffer.data() + in.gcount(), '\n'));
    return n;
}

void GnuSort(benchmark::State& state, const std::string& file, const char* options)
{
    const std::string command =
        std::string("LC_ALL=C sort --parallel=15 ") + options + " -o " + file + ".out " + file;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("GNU sort failed");
        // Reported by hand because the work happens in a child process. The span includes starting
        // the shell and sort as well as the file reading and writing; counting the output lines
        // comes after it.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["records"] = double(CountLines(file + ".out"));
}

const std::string& IntFile()
{
    return KeyFile("int.txt", [](std::ofstream& out) {
        for (const auto& r : IntKeys())
            out << r.key << '\n';
    });
}

const std::string& TextFile()
{
    return KeyFile("text.txt", [](std::ofstream& out) {
        // Filled with 41 newlines of which the loop overwrites the first 40, so the last one
        // remains as the line end. Narrowing to char loses nothing, as the alphabet is plain
        // ASCII.
        std::string line(41, '\n');
        for (const auto& r : TextLines().records) {
            for (int k = 0; k < 40; ++k)
                line[size_t(k)] = char(r.text[k]);
            out << line;
        }
    });
}

// ---- Registration ------------------------------------------------------------------

// The single-threaded sorts and GNU sort take seconds each and run once; the
// parallel sorts take the repetitions asked for on the command line.
template <class TFn>
benchmark::internal::Benchmark* Add(const std::string& name, TFn fn)
{
    auto* b = benchmark::RegisterBenchmark(name.c_str(), fn);
    // Wall time is used because CPU time is by default measured on the main thread alone and would
    // miss the workers. One iteration means one sort per repetition.
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    return b;
}

// Wraps a function taking a state and a thread count into two benchmarks. Only the single-threaded
// one fixes its repetitions, which overrides the command line.
template <class TFn>
void AddOurs(const std::string& name, TFn fn)
{
    Add(name + "/threads:1", [fn](benchmark::State& s) { fn(s, 1); })->Repetitions(1);
    Add(name + "/threads:all", [fn](benchmark::State& s) { fn(s, AllThreads); });
}

template <class TFn>
void AddSerial(const std::string& name, TFn fn)
{
    Add(name, fn)->Repetitions(1);
}

// Takes the file as a function, called when the benchmark runs, so a run that is filtered out
// writes no key file. Manual time pairs with the SetIterationTime call in GnuSort.
void AddGnu(const std::string& name, const std::string& (*file)(), const char* options)
{
    auto* b = benchmark::RegisterBenchmark(name.c_str(), [file, options](benchmark::State& s) {
        GnuSort(s, file(), options);
    });
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(1);
}

void RegisterKeySorts()
{
    AddOurs("int/ours", [](benchmark::State& s, int t) { OurKernel(s, t, IntKeys(), ov::scalar::SortLineInt, Ascending); });
    AddSerial("int/std_sort", [](benchmark::State& s) { StdSort(s, IntKeys(), CompareLineA<LINE_INT>{}); });
    Add("int/gnu_parallel", [](benchmark::State& s) { GnuParallelSort(s, IntKeys(), CompareLineA<LINE_INT>{}); });
    AddGnu("int/gnu_sort_n", IntFile, "-n");

    AddOurs("real/ours", [](benchmark::State& s, int t) { OurKernel(s, t, DblKeys(), ov::scalar::SortLineDbl, Ascending); });
    AddSerial("real/std_sort", [](benchmark::State& s) { StdSort(s, DblKeys(), CompareLineA<LINE_DBL>{}); });
    Add("real/gnu_parallel", [](benchmark::State& s) { GnuParallelSort(s, DblKeys(), CompareLineA<LINE_DBL>{}); });

    // GNU sort runs on the integer keys and the text lines: its real-number
    // run adds a minute and tells nothing more, and it has no address order.
    AddOurs("ipv4/ours",
            [](benchmark::State& s, int t) { OurKernel(s, t, IPv4Keys(), ov::scalar::SortLineIPv4, Ascending); });
    AddSerial("ipv4/std_sort", [](benchmark::State& s) { StdSort(s, IPv4Keys(), CompareLineA<LINE_IPV4>{}); });
    Add("ipv4/gnu_parallel", [](benchmark::State& s) { GnuParallelSort(s, IPv4Keys(), CompareLineA<LINE_IPV4>{}); });

    // Unlike the other key sorts, these flags leave out the Ascending bit. Flags and comparator
    // must be changed together, or the rows would time different orders.
    AddOurs("occurrences/ours", [](benchmark::State& s, int t) {
        OurKernel(s, t, CountKeys(), ov::scalar::SortLineHash, ov::ovSortGroupIdentical);
    });
    AddSerial("occurrences/std_sort",
              [](benchmark::State& s) { StdSort(s, CountKeys(), Compare256CountGroupStableD{}); });
    Add("occurrences/gnu_parallel",
        [](benchmark::State& s) { GnuParallelSort(s, CountKeys(), Compare256CountGroupStableD{}); });
}

void RegisterTextSorts()
{
    AddOurs("text_binary/ours",
            [](benchmark::State& s, int t) { OurText(s, t, Ascending | ov::ovSortBinaryComparison); });
    AddSerial("text_binary/std_sort",
              [](benchmark::State& s) { StdSort(s, TextLines().records, CompareLineStrBinaryA{}); });
    Add("text_binary/gnu_parallel",
        [](benchmark::State& s) { GnuParallelSort(s, TextLines().records, CompareLineStrBinaryA{}); });
    AddGnu("text_binary/gnu_sort", TextFile, "");
    // Differs from the binary run only by the missing binary flag; the locale name passed is the
    // same. It has no library sort beside it.
    AddOurs("text_locale/ours", [](benchmark::State& s, int t) { OurText(s, t, Ascending); });
}

}  // namespace

int main(int argc, char** argv)
{
    // Occurrence sorts follow the host thread setting; leave it to the hardware.
    ov::SetScalarKernels();
    // Registration only stores closures, so no input is generated here. It must come before the
    // run call, which picks from what is registered.
    RegisterKeySorts();
    RegisterTextSorts();
    // Removes the options it knows from argv; anything left over ends the program before a sort
    // starts.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
