// The hashing pass, the duplicate search and the sort by occurrence over a file of 10 M
// lines of which about half repeat (fixed seed), in memory and read in place (decoded and
// raw bytes): the hashing pass against sha256_DontCareByteOrder over the same bytes on all
// threads and against one worker, FindDuplicateHashes on the records (and on records that
// are all equal), the occurrence sort against `sort | uniq -c | sort -n`, and hashed
// duplicate marking against `awk '!seen[$0]++'`.
//
//   duplicates_bench [--lines N] [benchmark options]     (default 10,000,000 lines)

#include "bench/support/best_seconds.h"
#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/doc_undo.h"
#include "core/document/basic_doc.h"
#include "core/document/read/read_workers.h"
#include "core/document/sort/duplicate_hashes.h"
#include "core/document/sort/hash_lines.h"
#include "core/document/sort/key_occurrence.h"
#include "core/document/sort/key_pass.h"
#include "core/document/sort/sort_doc.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/psort/parallel_for.h"

#include <benchmark/benchmark.h>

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

// A change after the first InputPath call has no effect on the file, so main reads --lines before
// Register.
int64_t g_nLines = 10'000'000;
int g_nCores = 15;

/// Lines of about 107 bytes; about half of them repeat an earlier one.
const std::string& InputPath()
{
    // Doubles as the mark that the file exists: while it is empty the file is still to be written,
    // and later calls return at once.
    static std::string path;
    if (!path.empty())
        return path;
    path = (ov::bench::ScratchFolder() / "duplicates.txt").string();
    std::ofstream out(path, std::ios::binary);
    uint64_t s = 0x9E3779B97F4A7C15ull;
    // A xorshift generator with the upper half of its state as the result. The state must not be
    // zero, since zero would stay zero for good.
    auto next = [&] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return uint32_t(s >> 32);
    };
    const std::string filler(120, 'd');
    std::string line;
    for (int64_t i = 0; i < g_nLines; ++i) {
        // The first line gets id 0 on either branch. For i = 9 an odd draw gives 9 and an even one
        // something from 0 to 9, so the lines that repeat each other can lie far apart.
        const uint64_t id = next() % 2 ? uint64_t(i) : uint64_t(next()) % uint64_t(i + 1);
        line = "record " + std::to_string(id) + " ";
        // For id 1,234,567 the head has 15 characters (7 + 7 + 1) and 91 of filler follow, so
        // lines have the same length whatever their id.
        line.append(filler, 0, 106 - line.size());
        line += '\n';
        out << line;
    }
    return path;
}


// Keeps one document open and hands out the static slot itself, so benchmarks that ask for the
// same mode share one load. Asking for the other mode replaces the document, also for a caller
// still holding the reference. Since the document is shared, a benchmark that changes it must put
// it back. The slot is null when the read failed, and callers test for that.
std::unique_ptr<CBasicDoc>& OpenDoc(bool inPlace)
{
    static std::unique_ptr<CBasicDoc> doc;
    static int key = -1;
    if (key == int(inPlace))
        return doc;
    // The old document goes before the new one is read, so the two are never in memory together.
    // With key back at -1 a failed read leaves the slot null, and the next call tries again.
    doc.reset();
    key = -1;
    auto fresh = std::make_unique<CBasicDoc>(nullptr, nullptr);
    if (ov::bench::ReadBenchDoc(*fresh, InputPath(), 65001, inPlace)) {
        doc = std::move(fresh);
        key = int(inPlace);
    }
    return doc;
}

ov::bench::BestSeconds g_seconds;

// The raw flag changes the name of in-place rows only. PrintTable spells these endings out in its
// literals, so both places have to agree.
std::string Where(bool inPlace, bool raw) { return inPlace ? (raw ? " in place raw" : " in place") : " memory"; }

// One buffer for the Hashing runs, kept between them so that its storage can be reused.
std::vector<HASH_INFO256>& Records()
{
    static std::vector<HASH_INFO256> records;
    return records;
}

void Hashing(benchmark::State& state, bool inPlace, bool raw, int threads)
{
    std::unique_ptr<CBasicDoc>& doc = OpenDoc(inPlace);
    if (!doc) {
        state.SkipWithError("open failed");
        return;
    }
    // Set on each run, since the one-worker row and the all-threads rows go through this same
    // function.
    g_nMaxThread = threads;
    const int64_t n = doc->GetLineCount();
    std::vector<HASH_INFO256>& records = Records();
    // Writes the whole buffer ahead of the clock, so the first use of its memory is not charged to
    // the pass.
    records.assign(size_t(n), HASH_INFO256{});
    CHashKeyRules rules;
    rules.columns = {-1};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        // A negative result means failure. The range 0 to n takes in all lines of the document,
        // the last one included.
        if (HashLinesPass(doc.get(), records.data(), nullptr, rules, 0, n, nullptr, raw, nullptr) < 0) {
            state.SkipWithError("the pass failed");
            return;
        }
        // The thread count is part of the name, as in "hashing memory x1". On a machine with one
        // core the all-threads row gets that same name, and the speedup prints as 1.
        ov::bench::RecordBest(g_seconds, state, "hashing" + Where(inPlace, raw) + " x" + std::to_string(threads),
               std::chrono::duration<double>(Clock::now() - start).count());
    }
}

/// SHA-256 over every line's bytes of the file, on all threads.
void PlainHash(benchmark::State& state)
{
    // The file is read whole before the loop, so the measured time has hashing in it but no disk
    // access.
    std::ifstream in(InputPath(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Holds the start of each line and, last, the position after the final newline. The text
    // "ab\nc\n" gives 0, 3 and 5: two lines, with lengths 3 - 0 - 1 = 2 and 5 - 3 - 1 = 1. The
    // last entry is needed as the end of the last line.
    std::vector<size_t> starts{0};
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n')
            starts.push_back(i + 1);
    const int64_t lines = int64_t(starts.size()) - 1;
    // Takes the kernel chosen for this machine, or the scalar one when the pointer is null.
    auto sha = ::sha256_DontCareByteOrder ? ::sha256_DontCareByteOrder : &ov::scalar::sha256_DontCareByteOrder;
    // Four 64-bit words hold one 256-bit digest. Line i writes to words 4 * i to 4 * i + 3, so
    // workers never touch the same slot and need no lock.
    std::vector<uint64_t> out(size_t(lines) * 4);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        ParallelSortDetail::ParallelFor(lines, int64_t(16384), [&](int64_t i) {
            sha(reinterpret_cast<const unsigned char*>(bytes.data() + starts[size_t(i)]),
                unsigned(starts[size_t(i) + 1] - starts[size_t(i)] - 1),
                reinterpret_cast<unsigned char*>(out.data() + 4 * i));
        });
        ov::bench::RecordBest(g_seconds, state, "sha256 of the bytes, all threads", std::chrono::duration<double>(Clock::now() - start).count());
        // Keeps the compiler from dropping digests that nothing reads.
        benchmark::DoNotOptimize(out.data());
    }
}

/// SHA-256 over every line's UTF-16 text of the memory document (the bytes the hashing
/// pass hashes), on all threads.
void PlainHashText(benchmark::State& state)
{
    std::unique_ptr<CBasicDoc>& doc = OpenDoc(false);
    if (!doc) {
        state.SkipWithError("open failed");
        return;
    }
    const int64_t n = doc->GetLineCount();
    auto sha = ::sha256_DontCareByteOrder ? ::sha256_DontCareByteOrder : &ov::scalar::sha256_DontCareByteOrder;
    std::vector<uint64_t> out(size_t(n) * 4);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        ParallelSortDetail::ParallelFor(n, int64_t(16384), [&](int64_t i) {
            const CStrLine* rec = doc->RecordAt(i);
            // A record without text counts as an empty line; the u"" gives the kernel a valid
            // pointer to go with length 0.
            const char16_t* p = rec->m_pText ? rec->m_pText->Text() : u"";
            const int32_t len = rec->m_pText ? rec->m_pText->m_nLen : 0;
            // The length is in UTF-16 units, the kernel wants bytes. A line of 106 units is 212
            // bytes, which with padding takes four SHA-256 blocks, against two for the 106 bytes
            // in PlainHash. That is why each form of the hashing pass has its own reference.
            sha(reinterpret_cast<const unsigned char*>(p), unsigned(len) * 2,
                reinterpret_cast<unsigned char*>(out.data() + 4 * i));
        });
        ov::bench::RecordBest(g_seconds, state, "sha256 of the UTF-16 text, all threads",
               std::chrono::duration<double>(Clock::now() - start).count());
        benchmark::DoNotOptimize(out.data());
    }
}

void Search(benchmark::State& state, bool allEqual)
{
    std::unique_ptr<CBasicDoc>& doc = OpenDoc(false);
    if (!doc) {
        state.SkipWithError("open failed");
        return;
    }
    g_nMaxThread = g_nCores;
    const int64_t n = doc->GetLineCount();
    // A vector of its own and not Records(), because the all-equal case overwrites the digests.
    std::vector<HASH_INFO256> records(static_cast<size_t>(n));
    CHashKeyRules rules;
    rules.columns = {-1};
    if (HashLinesPass(doc.get(), records.data(), nullptr, rules, 0, n, nullptr, false, nullptr) < 0) {
        state.SkipWithError("the pass failed");
        return;
    }
    // Gives each record the digest of the first line, the extreme case in which all lines are
    // duplicates of one.
    if (allEqual)
        for (HASH_INFO256& r : records)
            std::memcpy(r.w, records[0].w, sizeof r.w);
    std::vector<uint8_t> marks(static_cast<size_t>(n));
    for (auto _ : state) {
        // Clears the marks of the iteration before, ahead of the clock, so each search starts from
        // the same state.
        std::fill(marks.begin(), marks.end(), 0);
        CDuplicateSearch search;
        search.pRecords = records.data();
        search.nRecords = n;
        search.pMarks = marks.data();
        const Clock::time_point start = Clock::now();
        if (FindDuplicateHashesOnPool(search) != 0) {
            state.SkipWithError("the search failed");
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        ov::bench::RecordBest(g_seconds, state, allEqual ? "search, all equal" : "search", seconds);
        state.counters["found"] = double(search.nFound);
    }
}

/// The count pass of the occurrence sort over the digests of the lines: the hash sort, then
/// the chunked count tasks.
void Count(benchmark::State& state)
{
    std::unique_ptr<CBasicDoc>& doc = OpenDoc(false);
    if (!doc) {
        state.SkipWithError("open failed");
        return;
    }
    g_nMaxThread = g_nCores;
    const int64_t n = doc->GetLineCount();
    std::vector<HASH_INFO256> hashes(static_cast<size_t>(n));
    CHashKeyRules rules;
    rules.columns = {-1};
    if (HashLinesPass(doc.get(), hashes.data(), nullptr, rules, 0, n, nullptr, false, nullptr) < 0) {
        state.SkipWithError("the pass failed");
        return;
    }
    std::vector<HASH_INFO256_COUNT> records(static_cast<size_t>(n));
    for (auto _ : state) {
        // Refilled for each iteration, as the sort moves the records about and a second run would
        // otherwise start from sorted input. The line number travels with the digest, so a record
        // can still be traced to its line. The clock starts after this.
        for (int64_t i = 0; i < n; ++i) {
            const HASH_INFO256& h = hashes[size_t(i)];
            records[size_t(i)] = {h.w[0], h.w[1], h.w[2], h.w[3], i};
        }
        const Clock::time_point start = Clock::now();
        SortDocOccurrenceCount(records.data(), records.data() + n, ov::ovSortGroupIdentical, g_nCores);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        ov::bench::RecordBest(g_seconds, state, "count pass", seconds);
    }
}

/// Hashing and searching together: the marks of a duplicate removal without the deletion.
void Marking(benchmark::State& state)
{
    std::unique_ptr<CBasicDoc>& doc = OpenDoc(false);
    if (!doc) {
        state.SkipWithError("open failed");
        return;
    }
    g_nMaxThread = g_nCores;
    const int64_t n = doc->GetLineCount();
    std::vector<HASH_INFO256> records(static_cast<size_t>(n));
    std::vector<uint8_t> marks(static_cast<size_t>(n));
    CHashKeyRules rules;
    rules.columns = {-1};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        CDuplicateSearch search;
        search.pRecords = records.data();
        search.nRecords = n;
        search.pMarks = marks.data();
        // The order matters: the search reads the digests the pass writes, and || keeps it from
        // running when the pass has failed. Both are inside the measured time, since awk also does
        // the whole job in one go.
        if (HashLinesPass(doc.get(), records.data(), nullptr, rules, 0, n, nullptr, false, nullptr) < 0 ||
            FindDuplicateHashesOnPool(search) != 0) {
            state.SkipWithError("marking failed");
            return;
        }
        ov::bench::RecordBest(g_seconds, state, "hashed marking", std::chrono::duration<double>(Clock::now() - start).count());
    }
}

void Occurrence(benchmark::State& state, bool inPlace)
{
    std::unique_ptr<CBasicDoc>& doc = OpenDoc(inPlace);
    if (!doc) {
        state.SkipWithError("open failed");
        return;
    }
    g_nMaxThread = g_nCores;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (doc->Sort(ov::sortdoc::KindOccurrence, u"", -1) != 0) {
            state.SkipWithError("sort failed");
            return;
        }
        ov::bench::RecordBest(g_seconds, state, "occurrence sort" + Where(inPlace, false), std::chrono::duration<double>(Clock::now() - start).count());
        // Puts the lines back in file order, after the time is taken. Without it the next
        // iteration would sort a document already in order, and later benchmarks that share it
        // would see the sorted text.
        ov::bench::UndoStep(*doc);
    }
}

void Peer(benchmark::State& state, const char* name, const std::string& command)
{
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        // The redirection belongs to the last command of a pipeline; the earlier ones still feed
        // the next. The output is dropped, so unlike the time no line count is kept.
        if (std::system((command + " > /dev/null").c_str()) != 0) {
            state.SkipWithError("the peer failed");
            return;
        }
        ov::bench::RecordBest(g_seconds, state, name, std::chrono::duration<double>(Clock::now() - start).count());
    }
}

void Register()
{
    // The caller fixes the iteration count, so the library does not search for one and the slow
    // rows run once.
    auto add = [](const std::string& name, int iterations, auto fn, auto... args) {
        benchmark::RegisterBenchmark(name.c_str(), fn, args...)
            ->UseManualTime()
            ->Iterations(iterations)
            ->Unit(benchmark::kMillisecond);
    };
    // The input file is written by this call, ahead of the timed runs.
    const std::string file = "'" + InputPath() + "'";
    const std::string parallel = " --parallel=" + std::to_string(g_nCores);
    // Both sorts of the pipeline get our number of threads, and LC_ALL=C makes them compare bytes.
    add("Peer/sort_uniq_sort", 1, Peer, "sort | uniq -c | sort -n",
        "LC_ALL=C sort" + parallel + " " + file + " | uniq -c | LC_ALL=C sort -n" + parallel);
    add("Peer/awk", 1, Peer, "awk !seen[$0]++", "LC_ALL=C awk '!seen[$0]++' " + file);
    add("PlainHash", 3, PlainHash);
    add("PlainHashText", 3, PlainHashText);
    add("Hashing/memory/1", 1, Hashing, false, false, 1);
    add("Hashing/memory/all", 3, Hashing, false, false, g_nCores);
    add("Hashing/in_place/all", 3, Hashing, true, false, g_nCores);
    add("Hashing/in_place_raw/all", 3, Hashing, true, true, g_nCores);
    // From here the memory document is needed again, so the first of these rows loads it anew,
    // outside its timed loop.
    add("Search", 3, Search, false);
    add("Search/all_equal", 3, Search, true);
    add("Marking", 3, Marking);
    add("Count", 3, Count);
    add("Occurrence/memory", 3, Occurrence, false);
    add("Occurrence/in_place", 3, Occurrence, true);
}

// Uses find because [] would add a row of 0 seconds for a benchmark that did not run.
double Best(const std::string& name)
{
    const auto it = g_seconds.find(name);
    return it == g_seconds.end() ? 0 : it->second;
}

// A row left out by a filter has time 0. As the divisor it gives 0 here instead of a division by
// zero, so a printed 0 means that there was nothing to compare.
double Ratio(double a, double b) { return b > 0 ? a / b : 0; }

void PrintTable()
{
    std::printf("\n%-40s %10s\n", "row", "best s");
    for (const auto& [name, s] : g_seconds)
        std::printf("%-40s %10.3f\n", name.c_str(), s);
    // Rebuilds the ending that Hashing put on its all-threads rows; both take it from g_nCores.
    const std::string all = " x" + std::to_string(g_nCores);
    // The first two ratios are better when small, the last when large: 8 s with one worker and 1 s
    // with all of them print as 8.00.
    std::printf("hashing memory / sha256 of the same UTF-16 text %.2f, raw in place / sha256 of the same file "
                "bytes %.2f (aim 2), x1 / x%d %.2f (aim 8)\n",
                Ratio(Best("hashing memory" + all), Best("sha256 of the UTF-16 text, all threads")),
                Ratio(Best("hashing in place raw" + all), Best("sha256 of the bytes, all threads")), g_nCores,
                Ratio(Best("hashing memory x1"), Best("hashing memory" + all)));
    std::printf("search %.3f s (aim 0.3), all equal %.3f s (aim 1)\n", Best("search"), Best("search, all equal"));
    std::printf("occurrence memory / sort|uniq -c|sort -n %.4f, in place %.4f (aim 0.1)\n",
                Ratio(Best("occurrence sort memory"), Best("sort | uniq -c | sort -n")),
                Ratio(Best("occurrence sort in place"), Best("sort | uniq -c | sort -n")));
    std::printf("hashed marking / awk %.4f (aim 0.05)\n", Ratio(Best("hashed marking"), Best("awk !seen[$0]++")));
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    // hardware_concurrency may return 0 when the number is unknown. The bounds turn 0 into 1,
    // leave 8 alone and cut 64 to 15. It has to come before Register, which copies the value into
    // the benchmarks and the sort commands.
    g_nCores = int(std::max(1u, std::min(15u, std::thread::hardware_concurrency())));
    Register();
    const int rc = ov::bench::RunWithCore(argc, argv);
    // Printed after the run, when g_seconds holds the best times of the rows that ran.
    PrintTable();
    return rc;
}
