// Sorting the items of selected text: one line of 1 M comma-separated items (numbers, then
// text) against `tr ',' '\n' | sort | paste -sd,` (LC_ALL=C) on the same text, with the
// results compared; and many short pieces of 20 items, one call a piece with the scratch
// reused, in pieces a second on one thread, with the allocations counted after the first call;
// the ranks of 1 M distinct pivot keys of a 10 M-line CSV (numbers and texts) against the cell
// reads plus the list sort of the same keys, with the peak heap use of the ranking.
//
//   split_pivot_bench [--items N] [--pieces N] [--pivot-lines N] [benchmark options]
//                     (defaults 1,000,000, 10,000,000 and 10,000,000)

#include "bench/support/best_seconds.h"
#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "core/document/basic_doc.h"
#include "core/document/sort/pivot_row_sort.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/psort/sort_string.h"

#include <malloc.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Every allocation of the program is counted, so a loop can show it allocates nothing. The
// replacements pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// The counters have constant initial values and so are ready before any constructor of a static
// object runs, which matters because such constructors may already allocate.
std::atomic<uint64_t> g_nAllocations{0};
// Bytes held through operator new, and the highest value since the last reset.
std::atomic<int64_t> g_nHeld{0}, g_nPeakHeld{0};

// Books the result of a malloc and hands it back unchanged, null included, so that the callers
// decide how to report failure. The call is counted even when it failed, the bytes are not.
void* Counted(void* p)
{
    g_nAllocations.fetch_add(1, std::memory_order_relaxed);
    if (p) {
        // The usable size is booked instead of the requested one, because Release gets just the
        // pointer and must subtract the same figure. fetch_add returns the old total, hence the
        // second addition.
        const int64_t now = g_nHeld.fetch_add(int64_t(malloc_usable_size(p)), std::memory_order_relaxed) +
                            int64_t(malloc_usable_size(p));
        int64_t peak = g_nPeakHeld.load(std::memory_order_relaxed);
        // Raises the peak without a lock. A failed exchange loads the current peak into the local
        // value: with now at 500 and another thread having just stored 600, the loop ends and the
        // higher value stays.
        while (now > peak && !g_nPeakHeld.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
        }
    }
    return p;
}

// The size has to be read before the free, after which the pointer may no longer be asked about.
// Null is allowed, as delete requires.
void Release(void* p)
{
    if (p)
        g_nHeld.fetch_sub(int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

void* operator new(size_t n)
{
    // malloc(0) may return null, which would look like a failure here; operator new must return a
    // real pointer even for zero bytes.
    if (void* p = Counted(std::malloc(n ? n : 1)))
        return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, so an array allocation is counted once.
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Counted(std::malloc(n ? n : 1)); }
void* operator new[](size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
// The forms of delete are replaced together with those of new, so memory booked by Counted is
// taken off again by Release whichever form the compiler picks. The size argument of the sized
// forms is not needed.
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace {

using Clock = std::chrono::steady_clock;

int64_t g_nItems = 1'000'000;
int64_t g_nPieces = 10'000'000;
// Main raises a smaller value to PivotKeys, since PivotRows expects a line for each of the
// distinct keys at the start of the file.
int64_t g_nPivotLines = 10'000'000;
constexpr int64_t PivotKeys = 1'000'000;
ov::bench::BestSeconds g_seconds;
// The sorted text by row name, from OneLine and Peer, for the comparison in PrintTable.
std::map<std::string, std::string> g_results;
uint64_t g_nPieceAllocations = 0;

// The peer command mirrors these flags: sort -s for the stable order, LC_ALL=C for the binary
// comparison and -n for numbers. A change here must be made there too, or the results differ.
constexpr unsigned TextAsc = SortListByType | ov::SortAscendingBit | ov::ovSortStable | ov::ovSortBinaryComparison;
constexpr unsigned NumberAsc = SortListByType | ov::SortAscendingBit | ov::ovSortStable | SortTypeNumber;

// Advances the caller's state, so each user has its own repeatable sequence. The state must not
// start at zero, which maps to itself.
uint64_t Next(uint64_t& s)
{
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}

/// The line of items, numbers (plain integers) or words, fixed seed.
const std::string& Line(bool numbers)
{
    // Indexed by the flag: 0 holds the words, 1 the numbers. Built once, so OneLine and Peer work
    // on the same text.
    static std::string lines[2];
    std::string& line = lines[numbers];
    if (!line.empty())
        return line;
    uint64_t s = numbers ? 0x9E3779B97F4A7C15ull : 0xD1B54A32D192ED03ull;
    for (int64_t i = 0; i < g_nItems; ++i) {
        if (i)
            line += ',';
        if (numbers) {
            // The range is -1,000,000,000 to 999,999,999; a remainder of 250,000,000 gives
            // -750,000,000. The cast must come before the subtraction, which would wrap in
            // unsigned arithmetic.
            line += std::to_string(int64_t(Next(s) % 2'000'000'000) - 1'000'000'000);
        } else {
            // Words have 3 to 10 letters.
            const int len = 3 + int(Next(s) % 8);
            for (int k = 0; k < len; ++k)
                line += char('a' + Next(s) % 26);
        }
    }
    return line;
}

std::string LinePath(bool numbers)
{
    const std::string path =
        (ov::bench::ScratchFolder() / (numbers ? "split_numbers.txt" : "split_words.txt")).string();
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before its path is returned to the caller.
    std::ofstream(path, std::ios::binary) << Line(numbers) << '\n';
    return path;
}

// What the sort calls reuse from one to the next. The destructor deletes pHeap, so an object of
// this type must not be copied: both copies would delete the same heap.
struct CScratch {
    ~CScratch() { delete pHeap; }
    CSortTextHeap* pHeap = nullptr;
    CSortKeyBuf keys;
    CSortStringScratch text;
    std::vector<const char16_t*> items, ordered;
};

void OneLine(benchmark::State& state, bool numbers)
{
    const std::string& line = Line(numbers);
    // Widens one byte to one UTF-16 unit, which is correct because the line holds nothing but
    // ASCII.
    const std::u16string text(line.begin(), line.end());
    // Sorting keeps the items and the commas, so the result needs no more room than the input; one
    // unit is spare.
    std::vector<char16_t> out(text.size() + 1);
    CScratch scratch;
    const std::string name = numbers ? "SortString numbers" : "SortString words";
    for (auto _ : state) {
        int32_t length = 0;
        const Clock::time_point start = Clock::now();
        const bool ok = SortString(text.data(), text.data() + text.size(), out.data(), int64_t(out.size()), &length,
                                   u",", 1, numbers ? NumberAsc : TextAsc, u"en-US", scratch.pHeap, scratch.keys,
                                   scratch.text, scratch.items, scratch.ordered, u"en-US", nullptr);
        ov::bench::RecordBest(g_seconds, state, name, std::chrono::duration<double>(Clock::now() - start).count());
        if (!ok) {
            state.SkipWithError("SortString failed");
            return;
        }
        // The way back to bytes, again for ASCII alone, so the result can be compared with the
        // peer's. It comes after the clock was read.
        g_results[name] = std::string(out.begin(), out.begin() + length);
    }
}

void Peer(benchmark::State& state, bool numbers)
{
    const std::string path = LinePath(numbers);
    const std::string outPath = path + ".sorted";
    // tr puts each item on its own line, sort orders the lines and paste joins them with commas
    // again. The -s option keeps equal items in input order, and LC_ALL=C applies to sort alone.
    const std::string command = std::string("tr ',' '\\n' < '") + path + "' | LC_ALL=C sort -s" +
                                (numbers ? " -n" : "") + " | paste -sd, > '" + outPath + "'";
    const std::string name = numbers ? "peer numbers" : "peer words";
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the peer failed");
            return;
        }
        ov::bench::RecordBest(g_seconds, state, name, std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::ifstream in(outPath, std::ios::binary);
    std::string result;
    // getline drops the newline that paste writes at the end; SortString's result has none, so the
    // texts could not be equal with it.
    std::getline(in, result);
    g_results[name] = result;
    std::remove(outPath.c_str());
    std::remove(path.c_str());
}

/// Short pieces of 20 items each, one call a piece, the scratch kept from call to call.
void ShortPieces(benchmark::State& state)
{
    // The loop goes round this many different pieces, so one text is not sorted over and over
    // while the memory for the input stays small.
    constexpr int Distinct = 4096;
    std::vector<std::u16string> pieces(Distinct);
    uint64_t s = 0x2545F4914F6CDD1Dull;
    for (std::u16string& piece : pieces) {
        for (int i = 0; i < 20; ++i) {
            if (i)
                piece += u',';
            const int len = 1 + int(Next(s) % 6);
            for (int k = 0; k < len; ++k)
                piece += char16_t(u'a' + Next(s) % 26);
        }
    }
    // The longest piece has 20 items of 6 letters and 19 commas, 139 units, which fits.
    std::vector<char16_t> out(256);
    CScratch scratch;
    for (auto _ : state) {
        int32_t length = 0;
        // A first call outside the clock and the count, which gives the scratch its first buffers.
        // If a later, longer piece makes a buffer grow, that is still counted.
        const std::u16string& first = pieces[0];
        SortString(first.data(), first.data() + first.size(), out.data(), int64_t(out.size()), &length, u",", 1,
                   TextAsc, u"en-US", scratch.pHeap, scratch.keys, scratch.text, scratch.items, scratch.ordered,
                   u"en-US", nullptr);
        const uint64_t before = g_nAllocations.load(std::memory_order_relaxed);
        const Clock::time_point start = Clock::now();
        for (int64_t p = 0; p < g_nPieces; ++p) {
            // The index wraps round: call 4097 sorts piece 1 again.
            const std::u16string& piece = pieces[size_t(p % Distinct)];
            SortString(piece.data(), piece.data() + piece.size(), out.data(), int64_t(out.size()), &length, u",", 1,
                       TextAsc, u"en-US", scratch.pHeap, scratch.keys, scratch.text, scratch.items, scratch.ordered,
                       u"en-US", nullptr);
        }
        ov::bench::RecordBest(g_seconds, state, "short pieces", std::chrono::duration<double>(Clock::now() - start).count());
        g_nPieceAllocations = g_nAllocations.load(std::memory_order_relaxed) - before;
    }
}

/// A CSV of g_nPivotLines lines "n,number key,text key"; line j < PivotKeys holds key j (so
/// those lines are the distinct keys' first lines), later lines repeat keys at random.
CBasicDoc* PivotDoc()
{
    // Shared by the ranking and the reference for both key kinds. A failed open is not stored, so
    // the next call writes the file and tries again.
    static std::unique_ptr<CBasicDoc> doc;
    if (doc)
        return doc.get();
    const std::string path = (ov::bench::ScratchFolder() / "pivot_keys.csv").string();
    {
        // The inner block closes the stream, so the last lines are on disk before OpenFile reads
        // them.
        std::ofstream out(path, std::ios::binary);
        uint64_t s = 0x9E3779B97F4A7C15ull;
        std::string line;
        for (int64_t i = 0; i < g_nPivotLines; ++i) {
            const uint64_t key = i < PivotKeys ? uint64_t(i) : Next(s) % PivotKeys;
            // The shift leaves the top 30 bits of the product. Key 1 gives 663608942, so its line
            // reads "1,663608942,k27d78434".
            const uint64_t value = (key * 0x9E3779B97F4A7C15ull) >> 34;  // distinct for distinct keys
            char text[32];
            // The xor can be reversed, so distinct values give distinct texts. At most 8 hex
            // digits follow the "k".
            std::snprintf(text, sizeof text, "k%llx", (unsigned long long)(value ^ 0x5A5A5A));
            line = std::to_string(i) + "," + std::to_string(value) + "," + text + "\n";
            out << line;
        }
    }
    auto fresh = std::make_unique<CBasicDoc>(nullptr, nullptr);
    fresh->NewDocument(0);
    const std::u16string wide(path.begin(), path.end());
    const int64_t read = fresh->OpenFile(wide.c_str(), 65001, 2, 0, uint64_t(-1));
    std::remove(path.c_str());
    if (read < 0)
        return nullptr;
    fresh->m_nCsvMode = 1;  // "CSV"
    doc = std::move(fresh);
    return doc.get();
}

// Row k names line k, which is right because PivotDoc puts key k on that line. Changing the order
// of keys in the file would break this.
std::vector<HASH_INFO256_YX> PivotRows()
{
    std::vector<HASH_INFO256_YX> rows(static_cast<size_t>(PivotKeys));
    for (int64_t k = 0; k < PivotKeys; ++k)
        rows[size_t(k)] = HASH_INFO256_YX{{0, 0, 0, 0}, k, 0};
    return rows;
}

// Both arrays are indexed by the numbers flag: 0 for texts, 1 for numbers. PivotRanks fills the
// first and PivotReference the second; PrintTable needs both to judge the heap use.
int64_t g_nPeakPivotBytes[2] = {0, 0};
int64_t g_nPivotTextBytes[2] = {0, 0};

void PivotRanks(benchmark::State& state, bool numbers)
{
    CBasicDoc* doc = PivotDoc();
    if (!doc) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<HASH_INFO256_YX> rows = PivotRows();
    const unsigned flags = numbers ? NumberAsc : TextAsc;
    const std::string name = numbers ? "ranks numbers" : "ranks texts";
    for (auto _ : state) {
        // The peak is set back to what is held now, so the peak after the call less this base is
        // the extra heap: 900 MB before and 930 MB at most gives 30 MB. It includes allocations
        // made through operator new on other threads.
        const int64_t base = g_nHeld.load();
        g_nPeakHeld.store(base);
        // Starts as a failure, so a call that does not set the status is not taken for a success.
        ov::HRESULT status = -1;
        const Clock::time_point start = Clock::now();
        // Column 1 is the number key and column 2 the text key, counted from 0; column 0 is the
        // line number. The flags have to fit the column.
        doc->SortHashInfo(rows.data(), long(rows.size()), false, numbers ? 1 : 2, flags, u"en-US", &status);
        ov::bench::RecordBest(g_seconds, state, name, std::chrono::duration<double>(Clock::now() - start).count());
        // Overwritten by each iteration, so the table shows the last one's peak, while the time
        // shown is the best.
        g_nPeakPivotBytes[numbers] = g_nPeakHeld.load() - base;
        if (status != 0) {
            state.SkipWithError("SortHashInfo failed");
            return;
        }
    }
}

/// The same keys read one by one, then ordered by the list sort: the floor of the ranking.
void PivotReference(benchmark::State& state, bool numbers)
{
    CBasicDoc* doc = PivotDoc();
    if (!doc) {
        state.SkipWithError("open failed");
        return;
    }
    const std::string name = numbers ? "reads + key sort numbers" : "reads + key sort texts";
    for (auto _ : state) {
        // The clock covers the allocation of the texts, the reads and the sort.
        const Clock::time_point start = Clock::now();
        std::vector<std::u16string> texts(static_cast<size_t>(PivotKeys));
        CLineBuf buf;
        int64_t bytes = 0;
        for (int64_t k = 0; k < PivotKeys; ++k) {
            const int32_t n = doc->GetCellText(CPointU{numbers ? 1 : 2, k}, 0, buf);
            // The buffer is used again for the next cell, so the text has to be copied out here.
            texts[size_t(k)].assign(buf.m_p, size_t(n));
            // Two bytes a UTF-16 unit: "k27d78434" counts as 18. The sum enters the heap limit in
            // PrintTable.
            bytes += int64_t(n) * 2;
        }
        // Holds pointers into the strings, so it is filled once all texts are read; changing a
        // string or resizing the vector afterwards could leave them dangling.
        std::vector<const char16_t*> input(texts.size());
        for (size_t i = 0; i < texts.size(); ++i)
            input[i] = texts[i].c_str();
        std::vector<int> order;
        CScratch scratch;
        SortSplitIndexHost(order, input, numbers ? NumberAsc : TextAsc, u"en-US", scratch.keys, scratch.pHeap,
                           u"en-US", nullptr);
        ov::bench::RecordBest(g_seconds, state, name, std::chrono::duration<double>(Clock::now() - start).count());
        g_nPivotTextBytes[numbers] = bytes;
    }
}

// Gives 0 for a row that did not run, which Ratio turns into 0 when it is the divisor.
double Best(const std::string& name)
{
    const auto it = g_seconds.find(name);
    return it == g_seconds.end() ? 0 : it->second;
}

double Ratio(double a, double b) { return b > 0 ? a / b : 0; }

void PrintTable()
{
    std::printf("\nSorting the items of a string (%lld items a line; %lld short pieces)\n", (long long)g_nItems,
                (long long)g_nPieces);
    for (const char* kind : {"numbers", "words"}) {
        // These must match the names that OneLine and Peer record under, letter for letter.
        const std::string ours = std::string("SortString ") + kind, peer = std::string("peer ") + kind;
        std::printf("%-8s SortString %.3f s, tr|sort|paste %.3f s, ratio %.3f (aim 0.5), same result: %s\n", kind,
                    Best(ours), Best(peer), Ratio(Best(ours), Best(peer)),
                    g_results[ours] == g_results[peer] ? "yes" : "NO");
    }
    const double seconds = Best("short pieces");
    // Pieces divided by seconds, in millions: 10,000,000 pieces in 2 s print as 5.00.
    std::printf("short pieces: %.2f M pieces a second on one thread (aim 5), %llu allocations after the first call "
                "(aim 0)\n",
                seconds > 0 ? double(g_nPieces) / seconds / 1e6 : 0.0, (unsigned long long)g_nPieceAllocations);
    std::printf("\nPivot key ranks (%lld distinct keys of %lld lines)\n", (long long)PivotKeys,
                (long long)g_nPivotLines);
    for (const bool numbers : {true, false}) {
        const char* kind = numbers ? "numbers" : "texts";
        const double ours = Best(std::string("ranks ") + kind), floor = Best(std::string("reads + key sort ") + kind);
        // The limit is the size of the cell texts plus 40 bytes a key. With 1 M keys and texts of
        // 18 bytes on average that is 18 + 40 = 58 MB.
        const double allowed = double(g_nPivotTextBytes[numbers]) + 40.0 * double(PivotKeys);
        std::printf("%-8s SortHashInfo %.3f s, reads + key sort %.3f s, ratio %.2f (aim 2); peak heap %.1f MB, "
                    "cell texts + 40 B a key %.1f MB (%s)\n",
                    kind, ours, floor, Ratio(ours, floor), double(g_nPeakPivotBytes[numbers]) / 1e6, allowed / 1e6,
                    double(g_nPeakPivotBytes[numbers]) <= allowed ? "met" : "missed");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Takes out the program's own options and moves the rest to the front for the benchmark
    // library, starting at 1 to keep the program name. From "--items 5 --benchmark_filter=x" only
    // the filter stays, as argument 1. An option without a value at the end is passed on too.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--items") == 0 && i + 1 < argc)
            g_nItems = std::atoll(argv[++i]);
        else if (std::strcmp(argv[i], "--pieces") == 0 && i + 1 < argc)
            g_nPieces = std::atoll(argv[++i]);
        else if (std::strcmp(argv[i], "--pivot-lines") == 0 && i + 1 < argc)
            g_nPivotLines = std::max<int64_t>(std::atoll(argv[++i]), PivotKeys);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    // The library uses the times the benchmarks report themselves, so checks and text conversions
    // outside their clocks do not count.
    auto add = [](const char* name, int iterations, auto fn, auto... args) {
        benchmark::RegisterBenchmark(name, fn, args...)
            ->UseManualTime()
            ->Iterations(iterations)
            ->Unit(benchmark::kMillisecond);
    };
    add("Peer/numbers", 1, Peer, true);
    add("Peer/words", 1, Peer, false);
    add("SortString/numbers", 3, OneLine, true);
    add("SortString/words", 3, OneLine, false);
    add("SortString/short_pieces", 1, ShortPieces);
    add("SortHashInfo/numbers", 3, PivotRanks, true);
    add("SortHashInfo/texts", 3, PivotRanks, false);
    add("Reference/numbers", 3, PivotReference, true);
    add("Reference/texts", 3, PivotReference, false);
    const int status = ov::bench::RunWithCore(argc, argv);
    // Comes after the run because it reads what the benchmarks left in the globals.
    PrintTable();
    return status;
}
