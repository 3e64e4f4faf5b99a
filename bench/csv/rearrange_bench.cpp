// Whole-document column rewrites on 15 threads: rearranging the columns of a 12-column CSV
// (unquoted, and with quoted cells) to [2, 0, 1, 5], with the lines held in memory and read
// in place from the UTF-8 file; transposing a table of 20,000 lines of 500 cells; finding
// the fixed-width separators of 50,000 lines. Peers: a plain copy of the file (`cp` to
// /dev/shm), `mlr --icsv --ocsv reorder -f` on the quoted file, `cut -d, -f3,1,2,6` (it
// cannot reorder, time only) and `awk -F, -v OFS=,` printing the fields in the new order on
// the unquoted file, and `datamash -t, transpose` (its output compared with ours). Peers
// that are not installed are skipped.
//
// The files come from a fixed seed, about 100 bytes a line; `--mib N` sets the size of each
// rearranged file (default 1024: about 10,000,000 lines). Each repetition opens the
// document again (not timed), so every run rewrites the same text; the time covers the
// whole command: the copy of the old text for undo, the parallel rewrite and the undo steps.

#include "bench/support/bench_files.h"
#include "bench/support/bench_rng.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/peer_runs.h"
#include "bench/support/ratio_reporter.h"
#include "bench/support/table_text.h"
#include "core/document/basic_doc.h"
#include "core/document/read/read_workers.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Read when a rearranged table is first written, so it must have its final value before the first
// benchmark runs; a later change would not resize a file already on disk. The transposed and
// fixed-width inputs ignore it.
int64_t g_nMiB = 1024;
constexpr int Threads = 15;
constexpr int Columns = 12;
constexpr int TransposeLines = 20000;
constexpr int TransposeCells = 500;
constexpr int FixedLines = 50000;

using ov::bench::CRng;

/// Writes the 12-column file; quoted: cells 1 and 7 are quoted, one of them holding the
/// separator. Returns the line count.
int64_t WriteTable(const std::string& path, bool quoted)
{
    // Both tables get the same seed and target size. The product is computed in 64 bits because
    // g_nMiB comes first: 1024 gives 1,073,741,824 bytes, and larger settings do not overflow an
    // int.
    return ov::bench::WriteTableFile(path, g_nMiB * 1024 * 1024, 0x2545F4914F6CDD1Dull, Columns, ',',
                                     [&](std::string& line, int64_t y, int c, CRng& rng) {
                                         ov::bench::AppendColumnsTableCell(line, y, c, quoted, rng);
                                     });
}

// Writes 20,000 x 500 = 10,000,000 unquoted numbers from 0 to 99999, so a cell has one to five
// digits. A comma goes before each cell but the first, which leaves no empty cell at the line's
// end.
void WriteTransposeTable(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    CRng rng{0x9E3779B97F4A7C15ull};
    std::string line;
    for (int y = 0; y < TransposeLines; ++y) {
        line.clear();
        for (int c = 0; c < TransposeCells; ++c) {
            if (c)
                line += ',';
            line += std::to_string(rng.Next() % 100000);
        }
        line += '\n';
        out << line;
    }
}

void WriteFixedWidth(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    CRng rng{0xD1B54A32D192ED03ull};
    for (int y = 0; y < FixedLines; ++y) {
        char line[128];
        // The widths are minimums, but no value exceeds its field, so the columns line up on every
        // line: 10 + 14 + 12 + 2 + 20 + 8 = 66 characters plus the LF, well inside the 128-byte
        // buffer.
        std::snprintf(line, sizeof line, "%-10u%-14s%12u  %-20s%8u\n", rng.Next() % 100000, "name", rng.Next() % 1000,
                      (rng.Next() % 2) ? "north" : "south-east", rng.Next() % 100);
        out << line;
    }
}

// The values index FileNames, and their order matters: Input treats everything up to FileQuoted as
// a 12-column table. A new kind needs a name at the same index and a branch in Input.
enum EFile { FileUnquoted = 0, FileQuoted = 1, FileTranspose = 2, FileFixed = 3 };
const char* const FileNames[] = {"unquoted", "quoted", "transpose", "fixed"};

// Creates an input on first request and returns the remembered path afterwards, so the benchmarks
// that share a file pay for writing it once. The returned reference stays valid when other files
// are added, because inserting into a std::map does not move its elements.
const std::string& Input(int file)
{
    static std::map<int, std::string> paths;
    auto it = paths.find(file);
    if (it == paths.end()) {
        const std::string path = (ov::bench::ScratchFolder() / (std::string(FileNames[file]) + ".csv")).string();
        if (file <= FileQuoted)
            WriteTable(path, file == FileQuoted);
        else if (file == FileTranspose)
            WriteTransposeTable(path);
        else
            WriteFixedWidth(path);
        it = paths.emplace(file, path).first;
    }
    return it->second;
}

using ov::bench::DocText;

// Returns null if the file cannot be opened, which each caller must check. The mode is set only
// after opening: callers pass 1 for the comma-separated files and 0 for the fixed-width one. 65001
// is the UTF-8 code page.
std::unique_ptr<CBasicDoc> OpenDoc(int file, bool inPlace, uint8_t csvMode)
{
    std::unique_ptr<CBasicDoc> doc = ov::bench::OpenBenchDoc(Input(file), 65001, inPlace);
    if (doc)
        doc->m_nCsvMode = csvMode;
    return doc;
}

void Peer(benchmark::State& state, const std::vector<std::string>& command, int file)
{
    // The path is handed over as a callback, so registering a peer writes no file. The explicit
    // return type keeps it a reference into the map in Input instead of a copy.
    ov::bench::TimePeer(state, command, [&]() -> const std::string& { return Input(file); });
}

void Rearrange(benchmark::State& state, int file, bool inPlace)
{
    g_nMaxThread = Threads;
    // Switched off for the runs and put back after the loop. Failures inside the loop therefore
    // leave it with break; a return there would skip the restore and change the setting for later
    // benchmarks.
    const bool adjust = g_HostSettings.m_bAdjustColumnAuto;
    g_HostSettings.m_bAdjustColumnAuto = false;
    int64_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CBasicDoc> doc = OpenDoc(file, inPlace, 1);
        if (!doc) {
            state.SkipWithError("open failed");
            break;
        }
        // Gives the document one separator position per column, in ascending order: 10, 20, ...
        // 120 for the 12 columns.
        doc->m_anSepPos.clear();
        for (int c = 0; c < Columns; ++c)
            doc->m_anSepPos.push_back(10 * (c + 1));
        // Taken before the rewrite and outside the timed span, so the counter reports the lines of
        // the input.
        lines = doc->GetLineCount();
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        int threads = 0;
        // Column numbers count from 0 here, so {2, 0, 1, 5} names the same columns as 3, 1, 2, 6
        // in the peer commands. Any status other than 0 counts as failure.
        const ov::HRESULT status = doc->RearrangeColumns({2, 0, 1, 5}, &threads);
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        // With UseManualTime this value is the reported time, so each successful iteration has to
        // set it. Pausing and resuming only affects the library's own clocks, and the start is
        // read after ResumeTiming to leave its cost out.
        state.SetIterationTime(s);
        if (status != 0) {
            state.SkipWithError("the rearrangement failed");
            break;
        }
        state.counters["threads"] = threads;
        state.PauseTiming();
        // Destroyed here, while the clocks are paused; left to the end of the scope, the release
        // would fall after ResumeTiming and count as CPU time.
        doc.reset();
        state.ResumeTiming();
    }
    g_HostSettings.m_bAdjustColumnAuto = adjust;
    state.counters["lines"] = double(lines);
}

void Transpose(benchmark::State& state, bool inPlace)
{
    g_nMaxThread = Threads;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CBasicDoc> doc = OpenDoc(FileTranspose, inPlace, 1);
        if (!doc) {
            state.SkipWithError("open failed");
            break;
        }
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        const ov::HRESULT status = doc->TransposeCore();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (status != 0) {
            state.SkipWithError("the transposition failed");
            break;
        }
        state.PauseTiming();
        // Equal output with the peer's, once.
        static bool compared = false;
        if (!compared && ov::bench::HaveProgram("datamash")) {
            compared = true;
            const std::string theirs = (ov::bench::ScratchFolder() / "datamash.csv").string();
            // The arguments after the script become $0 and $1, so the paths reach the redirections
            // as data and need no escaping.
            ov::bench::RunQuiet({"sh", "-c", "datamash -t, transpose < \"$0\" > \"$1\"", Input(FileTranspose), theirs});
            std::ifstream in(theirs, std::ios::binary);
            const std::string expected((std::istreambuf_iterator<char>(in)), {});
            if (DocText(*doc) != expected)
                state.SkipWithError("the output differs from datamash's");
        }
        doc.reset();
        state.ResumeTiming();
    }
    // The line count of the result: each of the 500 input columns becomes a line.
    state.counters["lines"] = double(TransposeCells);
}

void AutoSeparators(benchmark::State& state)
{
    // One document serves all iterations and is opened before the loop, so opening is not timed.
    // This benchmark uses the library's own clock rather than a manual time.
    std::unique_ptr<CBasicDoc> doc = OpenDoc(FileFixed, false, 0);
    if (!doc) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(doc->AutoAddSeparators());
    state.counters["lines"] = double(doc->GetLineCount());
}

void Register()
{
    // Both settings become part of the benchmark's name: Peer/cut with 3 iterations is reported as
    // "Peer/cut/iterations:3/manual_time". The ratio table in main looks for these full names, so
    // a changed count must be changed there too.
    auto timed = [](benchmark::internal::Benchmark* b, int iterations) {
        b->UseManualTime()->Iterations(iterations)->Unit(benchmark::kMillisecond);
    };
    // The input path arrives as $0. The status of cp is kept in r because the rm that follows
    // would overwrite $?, and a failed copy would then pass for a good one. If mktemp fails, cp is
    // not run and r holds that failure.
    timed(benchmark::RegisterBenchmark("Peer/cp_to_shm", Peer,
                                       std::vector<std::string>{"sh", "-c",
                                                                "d=$(mktemp -d /dev/shm/ov-bench-XXXXXX) && cp -- "
                                                                "\"$0\" \"$d/copy\"; r=$?; rm -rf \"$d\"; exit $r"},
                                       int(FileUnquoted)),
          3);
    timed(benchmark::RegisterBenchmark("Peer/cut", Peer, std::vector<std::string>{"cut", "-d,", "-f3,1,2,6"},
                                       int(FileUnquoted)),
          3);
    timed(benchmark::RegisterBenchmark("Peer/awk", Peer,
                                       std::vector<std::string>{"awk", "-F,", "-v", "OFS=,",
                                                                "{ print $3, $1, $2, $6 }"},
                                       int(FileUnquoted)),
          1);
    // The implicit header makes the first line data and names the fields by position, which is why
    // -f can take numbers; the headerless output keeps those names out of the result.
    timed(benchmark::RegisterBenchmark("Peer/mlr_reorder_quoted", Peer,
                                       std::vector<std::string>{"mlr", "--icsv", "--ocsv", "--implicit-csv-header",
                                                                "--headerless-csv-output", "reorder", "-f", "3,1,2,6"},
                                       int(FileQuoted)),
          1);
    timed(benchmark::RegisterBenchmark("Peer/datamash_transpose", Peer,
                                       std::vector<std::string>{"sh", "-c", "datamash -t, transpose < \"$0\""},
                                       int(FileTranspose)),
          3);
    // Yields four benchmarks, from Rearrange/unquoted/memory to Rearrange/quoted/in_place.
    for (const int file : {int(FileUnquoted), int(FileQuoted)})
        for (const bool inPlace : {false, true})
            timed(benchmark::RegisterBenchmark((std::string("Rearrange/") + FileNames[file] +
                                                (inPlace ? "/in_place" : "/memory"))
                                                   .c_str(),
                                               Rearrange, file, inPlace),
                  3);
    for (const bool inPlace : {false, true})
        timed(benchmark::RegisterBenchmark((std::string("Transpose/") + (inPlace ? "in_place" : "memory")).c_str(),
                                           Transpose, inPlace),
              3);
    // No fixed iteration count: the library chooses one, and no row of the ratio table refers to
    // this benchmark.
    benchmark::RegisterBenchmark("AutoAddSeparators/50000_lines", AutoSeparators)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv)
{
    // Registration stores file numbers, not paths, so it can come before the arguments are read;
    // the inputs are written later, at the size then in force.
    Register();
    // Each row holds a label, the measured benchmark, the one it is divided by, and the aim, which
    // is empty for cut and awk. For example, 600 ms against 400 ms for cp gives 1.5 and just meets
    // "<= 1.5". The quoted rows also divide by the copy of the unquoted file, which has the same
    // target size.
    return ov::bench::RunWithRatios(
        argc, argv, g_nMiB,
        {
            {"rearrange unquoted, memory / cp", "Rearrange/unquoted/memory/iterations:3/manual_time",
             "Peer/cp_to_shm/iterations:3/manual_time", "<= 1.5"},
            {"rearrange unquoted, in place / cp", "Rearrange/unquoted/in_place/iterations:3/manual_time",
             "Peer/cp_to_shm/iterations:3/manual_time", "<= 1.5"},
            {"rearrange quoted, memory / cp", "Rearrange/quoted/memory/iterations:3/manual_time",
             "Peer/cp_to_shm/iterations:3/manual_time", "<= 1.5"},
            {"rearrange quoted, in place / mlr reorder", "Rearrange/quoted/in_place/iterations:3/manual_time",
             "Peer/mlr_reorder_quoted/iterations:1/manual_time", "<= 0.1"},
            {"rearrange unquoted, memory / cut", "Rearrange/unquoted/memory/iterations:3/manual_time",
             "Peer/cut/iterations:3/manual_time", ""},
            {"rearrange unquoted, memory / awk", "Rearrange/unquoted/memory/iterations:3/manual_time",
             "Peer/awk/iterations:1/manual_time", ""},
            {"transpose, memory / datamash", "Transpose/memory/iterations:3/manual_time",
             "Peer/datamash_transpose/iterations:3/manual_time", "<= 2"},
            {"transpose, in place / datamash", "Transpose/in_place/iterations:3/manual_time",
             "Peer/datamash_transpose/iterations:3/manual_time", "<= 2"},
        },
        true);
}
