// Column workers on 15 threads over a 12-column CSV (unquoted, and with quoted cells),
// held in memory and read in place from a UTF-8 and a UTF-16 LE file:
// - reading column 3 with GetColumnLoop on 15 parts (flags 0x10 on the unquoted file,
//   flags 0 on the quoted one), against `cut -d, -f4 > /dev/null` and
//   `mlr --icsv --ocsv cut -f 4` (headerless); 1 part against 15;
// - the driver alone with a worker that does nothing, over every line;
// - setting column 3 to "x", inserting an empty column 3, and one piece per line (LF-joined),
//   through SetColumnLoop1 without undo, against a plain copy of the file (`cp` to
//   /dev/shm), `awk -F, -v OFS=, '{$4="x"}1'` and `mlr --icsv --ocsv put '$4="x"'`;
// - a same-length overwrite, with the arena blocks it allocated printed;
// - the entries on 1 and 15 threads: GetColumn (column 3 into a buffer measured before),
//   and SetColumn writing "x" into column 3 and inserting an empty column 3, with the
//   old text kept for undo (the copy, the parallel rewrite and the undo steps timed), the
//   insert also against `awk -F, -v OFS=, '{$4 = "," $4}1'`.
// Peers that are not installed are skipped.
//
// The files come from a fixed seed, about 100 bytes a line; `--mib N` sets the size of the
// UTF-8 files (default 1024: about 10,000,000 lines). Each writing repetition opens the
// document again (not timed).

#include "bench/support/bench_files.h"
#include "bench/support/bench_rng.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/peer_runs.h"
#include "bench/support/ratio_reporter.h"
#include "bench/support/table_text.h"
#include "core/document/basic_doc.h"
#include "core/document/csv/get_column.h"
#include "core/document/csv/set_column_loops.h"
#include "core/document/doc_parallel.h"
#include "core/document/read/read_workers.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The size in MiB of the UTF-8 text. Register does not read it. The benchmark bodies do, directly
// or through Input, so the value handed to RunWithRatios in main can still change after
// registration.
int64_t g_nMiB = 1024;
// The ratio table in main spells this count out as /15, and so do the plain GetColumn names in
// Register. A new value has to be carried into both, or the rows no longer find their runs.
constexpr int Threads = 15;
constexpr int Columns = 12;

using ov::bench::CRng;

/// The 12-column table; quoted: cells 1 and 7 quoted, one of them holding the separator.
std::string TableText(bool quoted)
{
    // The seed is the same for both variants and for every run, so repeated runs measure the same
    // text. g_nMiB is 64 bits wide, so the product does not overflow: 1024 gives 1,073,741,824
    // bytes.
    return ov::bench::TableText(g_nMiB * 1024 * 1024, 0x2545F4914F6CDD1Dull, Columns, ',',
                                [&](std::string& line, int64_t y, int c, CRng& rng) {
                                    ov::bench::AppendColumnsTableCell(line, y, c, quoted, rng);
                                });
}

// The values index FileNames, and their order matters: Input and OpenDoc take everything from
// Unquoted16 upwards as UTF-16. A new UTF-8 file has to go before it.
enum EFile { Unquoted8 = 0, Quoted8 = 1, Unquoted16 = 2, Quoted16 = 3 };
// In the order of EFile. The names serve as file names and as parts of the benchmark names that
// main looks up.
const char* const FileNames[] = {"unquoted_utf8", "quoted_utf8", "unquoted_utf16", "quoted_utf16"};

// Returns the path of the input file, writing it on the first request and taking it from the map
// afterwards. The reference stays valid because map entries do not move when others are added.
// There is no lock, so it must not be called from several threads at once.
const std::string& Input(int file)
{
    static std::map<int, std::string> paths;
    auto it = paths.find(file);
    if (it == paths.end()) {
        const std::string path = (ov::bench::ScratchFolder() / (std::string(FileNames[file]) + ".csv")).string();
        // The UTF-16 files get the text of their UTF-8 counterparts, so runs on the two differ in
        // encoding and not in content.
        const std::string text = TableText(file == Quoted8 || file == Quoted16);
        std::ofstream out(path, std::ios::binary);
        if (file >= Unquoted16) {
            std::string wide;
            wide.reserve(text.size() * 2);
            // Each byte becomes one little-endian unit by adding a zero byte: 'a' (61) is written
            // as 61 00. This is right only for ASCII text, so the table must not get other
            // characters. No byte order mark is written; OpenDoc states the encoding instead.
            for (char c : text) {
                wide += c;
                wide += '\0';
            }
            out << wide;
        } else {
            out << text;
        }
        // The path is stored after the text was written. The stream closes at the end of this
        // block, so the file is complete before a caller gets its path.
        it = paths.emplace(file, path).first;
    }
    return it->second;
}

/// storage: 0 memory, 1 read in place.
std::unique_ptr<CBasicDoc> OpenDoc(int file, int storage)
{
    std::unique_ptr<CBasicDoc> doc =
        ov::bench::OpenBenchDoc(Input(file), file >= Unquoted16 ? 65537 : 65001, storage == 1);
    // The mode is set after opening and on every document, the unquoted ones too. A failed open is
    // passed on as null, which each caller checks.
    if (doc)
        doc->m_nCsvMode = 1;  // the comma mode with quoted cells
    return doc;
}

void Peer(benchmark::State& state, const std::vector<std::string>& command, int file)
{
    // The path goes over as a callable, so a missing input file is generated when TimePeer asks
    // for it and not when the benchmark is registered.
    ov::bench::TimePeer(state, command, [&]() -> const std::string& { return Input(file); });
}

/// Column 3 read on `parts` threads, each part one line range.
void ReadColumn(benchmark::State& state, int file, int storage, uint32_t flags, int parts)
{
    // Reading leaves the text as it is, so one document serves all iterations, unlike in
    // WriteColumn.
    std::unique_ptr<CBasicDoc> doc = OpenDoc(file, storage);
    if (!doc) {
        state.SkipWithError("open failed");
        return;
    }
    const int64_t lines = doc->GetLineCount();
    size_t units = 0;
    for (auto _ : state) {
        // Both vectors get their full size before any thread starts and do not grow later, so the
        // element each thread works on stays where it is. They are new for each iteration and
        // built before the clock starts.
        std::vector<CGetColumnUD> records(static_cast<size_t>(parts));
        std::vector<int32_t> status(static_cast<size_t>(parts), 0);
        const Clock::time_point start = Clock::now();
        std::vector<std::thread> pool;
        for (int k = 0; k < parts; ++k) {
            // Neighbouring parts share a bound, so no line is lost or read twice. With 10,000,000
            // lines and 15 parts, part 0 is 0 to 666,666, part 1 starts at 666,666 and part 14
            // ends at 10,000,000. With fewer lines than parts some ranges are empty.
            records[size_t(k)].m_yFirst = lines * k / parts;
            records[size_t(k)].m_yEnd = lines * (k + 1) / parts;
            // k is captured by value because the loop changes it while the thread runs. The rest
            // is captured by reference and outlives the threads, which are joined below.
            auto one = [&, k] { status[size_t(k)] = doc->GetColumnLoop(&records[size_t(k)], 3, flags, u"\n"); };
            // The last part runs on the calling thread, so 15 parts start 14 threads and a run
            // with 1 part starts none and carries no thread cost.
            if (k + 1 < parts)
                pool.emplace_back(one);
            else
                one();
        }
        // The records and the status values may be read only after the join. It also puts the
        // slowest part, and the starting and ending of the threads, inside the measured time.
        for (std::thread& t : pool)
            t.join();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // Reset in each iteration so that the counter shows the length of one read and not the sum
        // over the repetitions.
        units = 0;
        for (int k = 0; k < parts; ++k) {
            if (status[size_t(k)] != 0)
                state.SkipWithError("the read failed");
            units += records[size_t(k)].m_text.size();
        }
    }
    state.counters["lines"] = double(lines);
    state.counters["units"] = double(units);
}

struct CNothingData : CParallelData {};
struct CNothingSlot : CParallelSlot {
    // There is no state to prepare per slot; 0 reports success.
    ov::HRESULT Initialize(CDocCore*, CNothingData*) { return 0; }
};
class CNothingDoc : public CBasicDoc {
public:
    CNothingDoc() : CBasicDoc(nullptr, nullptr) {}
    // Counts the lines of the blocks it is given without touching them, so what DriverAlone
    // measures is the cost of handing out work.
    int32_t Nothing(CNothingData* data, CNothingSlot* slot)
    {
        int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
        int64_t n = 0;
        // The slot already holds a first block, so it is counted before another one is claimed.
        // ClaimNextBlock puts the next bounds into first and end and ends the loop by returning
        // false. Blocks 0 to 1000 and 5000 to 6000 give n = 2000.
        do {
            n += end - first;
        } while (ClaimNextBlock(*data, first, end));
        // The counts come back to DriverAlone as total. A block left out or handed out twice
        // changes that sum, and the check against lines reports it.
        slot->nCount = n;
        return 0;
    }
};

void DriverAlone(benchmark::State& state)
{
    g_nMaxThread = Threads;
    CNothingDoc doc;
    doc.NewDocument(0);
    // The line count is estimated at 100 bytes a line, with no file read: 1024 MiB gives
    // 10,737,418 lines.
    const int64_t lines = g_nMiB * 1024 * 1024 / 100;
    doc.m_aLines.InsertRange(0, lines);
    for (auto _ : state) {
        // Built anew for each run, since ClaimNextBlock works on this object while the blocks are
        // handed out.
        CNothingData data;
        data.m_nFirst = 0;
        data.m_nEnd = lines;
        int64_t total = 0;
        const Clock::time_point start = Clock::now();
        const ov::HRESULT status =
            DoParallel<CNothingData, CNothingSlot, &CNothingDoc::Nothing>(&doc, data, &total, 0, false);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (status != 0 || total != lines)
            state.SkipWithError("the run failed");
        state.counters["threads"] = data.m_nThreadsUsed;
    }
    state.counters["lines"] = double(lines);
}

enum class EWrite { Set, InsertEmpty, Pieces, SameLength };

// Times one SetColumnLoop1 call per iteration. The call changes the document, so each iteration
// opens a new one. The reported time is the span from start to SetIterationTime; pausing the timer
// keeps opening and freeing out of the CPU time as well.
void WriteColumn(benchmark::State& state, int file, int storage, EWrite what)
{
    g_nMaxThread = Threads;
    int64_t lines = 0;
    // Declared outside the loop so that the text is built once. Later iterations open the same
    // file and need the same number of pieces.
    std::u16string pieces;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CBasicDoc> doc = OpenDoc(file, storage);
        if (!doc) {
            state.SkipWithError("open failed");
            break;
        }
        lines = doc->GetLineCount();
        // An empty last line, as left by a closing line break, is not written to. The pieces are
        // built from the reduced count, so there is one for each line in the range.
        if (lines > 0 && doc->GetLineLength(lines - 1, true) == 0)
            --lines;
        if (what == EWrite::Pieces && pieces.empty()) {
            pieces.reserve(size_t(lines) * 2);
            // The break goes before every piece but the first, so there is none at the end: 3
            // lines give "x\nx\nx", which is 5 units and fits the 6 reserved.
            for (int64_t y = 0; y < lines; ++y)
                pieces += y ? u"\nx" : u"x";
        }
        // Counted before the clock starts, so that the difference after the call shows the blocks
        // the write itself added.
        size_t blocksBefore = 0;
        for (CTextHeap* heap : doc->m_aHeaps)
            blocksBefore += heap->m_apBlocks.size();
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        int32_t threads = 0;
        int32_t status = 0;
        switch (what) {
        case EWrite::Set:
            status = doc->SetColumnLoop1(3, 0, lines, nullptr, nullptr, nullptr, 0, u"x", &threads, -1, nullptr);
            break;
        case EWrite::InsertEmpty:
            status = doc->SetColumnLoop1(3, 0, lines, nullptr, nullptr, nullptr, SetColumnInsert, u"", &threads, -1,
                                         nullptr);
            break;
        case EWrite::Pieces:
            // The pieces are passed as a start and an end pointer together with their separator,
            // and the single text stays empty. The other cases pass null for all three.
            status = doc->SetColumnLoop1(3, 0, lines, pieces.c_str(), pieces.c_str() + pieces.size(), u"\n", 1, u"",
                                         &threads, -1, nullptr);
            break;
        case EWrite::SameLength:
            // Column 2 holds words of 3 to 7 letters: "zzzz" keeps the 4-letter ones in place.
            status = doc->SetColumnLoop1(2, 0, lines, nullptr, nullptr, nullptr, 0, u"zzzz", &threads, -1, nullptr);
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // Only a negative status is a failure here, whereas EntrySet takes any value other than 0
        // as one.
        if (status < 0) {
            state.SkipWithError("the set failed");
            break;
        }
        state.PauseTiming();
        size_t blocksAfter = 0;
        for (CTextHeap* heap : doc->m_aHeaps)
            blocksAfter += heap->m_apBlocks.size();
        state.counters["threads"] = threads;
        state.counters["arena_blocks_added"] = double(blocksAfter - blocksBefore);
        // Freed while the timer is paused, because releasing millions of lines takes time of its
        // own. The timer has to run again before the body ends, since the next iteration starts by
        // pausing it.
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["lines"] = double(lines);
}

// Indexed by the storage argument of OpenDoc: 0 is memory, 1 is in place.
const char* const StorageNames[] = {"memory", "in_place"};

/// The document of an entry run: the file opened again with the 12 columns laid out.
std::unique_ptr<CBasicDoc> OpenLaidOut(int file, int storage)
{
    std::unique_ptr<CBasicDoc> doc = OpenDoc(file, storage);
    if (doc) {
        // Existing positions are dropped first, so that there is exactly one per column: 10, 20
        // and so on up to 120.
        doc->m_anSepPos.clear();
        for (int c = 0; c < Columns; ++c)
            doc->m_anSepPos.push_back(10 * (c + 1));
    }
    return doc;
}

/// GetColumn of column 3 into a buffer of the length it asked for before (not timed).
void EntryGet(benchmark::State& state, int file, int storage, uint32_t flags, int threads)
{
    // The limit is a global that keeps the value of the benchmark before, so each run sets its own
    // before it starts.
    g_nMaxThread = threads;
    std::unique_ptr<CBasicDoc> doc = OpenLaidOut(file, storage);
    if (!doc) {
        state.SkipWithError("open failed");
        return;
    }
    // The call without a buffer returns the length needed. The timed call below gets the same
    // column, separator and flags, so it has to return the same number.
    const int64_t needed = doc->GetColumn(3, 0, 0, nullptr, 0, u"\n", flags, nullptr);
    if (needed < 1) {
        state.SkipWithError("the measure failed");
        return;
    }
    // The vector fills its memory with zeros, so the pages are already in use when the clock
    // starts and the timed read does not pay for their first touch.
    std::vector<char16_t> buffer(static_cast<size_t>(needed));
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const int64_t got = doc->GetColumn(3, 0, 0, buffer.data(), uint64_t(needed), u"\n", flags, nullptr);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (got != needed) {
            state.SkipWithError("the read failed");
            break;
        }
    }
    state.counters["lines"] = double(doc->GetLineCount());
    // One unit of the buffer length is not counted as text, so a needed length of 1 is reported as
    // 0 units.
    state.counters["units"] = double(needed - 1);
}

/// SetColumn over every line with undo: "x" into column 3, or (text null) an empty
/// column 3 inserted.
void EntrySet(benchmark::State& state, int file, int storage, const char16_t* text, int threads)
{
    g_nMaxThread = threads;
    // The old text of the whole document is kept for undo (the default limit is 200 M units).
    const unsigned undoSize = g_HostSettings.m_nMaxUndoSize;
    g_HostSettings.m_nMaxUndoSize = 0xFFFFFFFFu;
    int64_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CBasicDoc> doc = OpenLaidOut(file, storage);
        if (!doc) {
            state.SkipWithError("open failed");
            break;
        }
        lines = doc->GetLineCount();
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        int64_t used = 0;
        // The text pointer selects the operation: a text replaces the column with flags 0, and
        // null adds SetColumnInsert. The line range 0, 0 covers the whole document, and true asks
        // for the old text to be kept.
        const ov::HRESULT status =
            doc->SetColumn(3, 0, 0, text, nullptr, nullptr, text ? 0 : SetColumnInsert, &used, true, -1, nullptr);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (status != 0) {
            state.SkipWithError("the command failed");
            break;
        }
        state.counters["threads"] = double(used);
        // The old text was kept: the command recorded its two undo steps.
        state.counters["undo_steps"] = double(doc->m_UndoList.Size());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    g_HostSettings.m_nMaxUndoSize = undoSize;
    state.counters["lines"] = double(lines);
}

void Register()
{
    // Manual time makes the library report what SetIterationTime was given. The fixed iteration
    // count becomes part of the benchmark name, as in /iterations:3/manual_time, so changing it
    // here means changing the suffix used in main.
    auto timed = [](benchmark::internal::Benchmark* b, int iterations) {
        b->UseManualTime()->Iterations(iterations)->Unit(benchmark::kMillisecond);
    };
    // The shell puts the first argument after the script into $0, which is where these scripts
    // expect the file path. cut counts fields from 1, so -f4 is the column 3 of the calls above.
    timed(benchmark::RegisterBenchmark("Peer/cut_f4", Peer,
                                       std::vector<std::string>{"sh", "-c", "cut -d, -f4 \"$0\" > /dev/null"},
                                       int(Unquoted8)),
          3);
    // The table has no header line. Without the two header options miller would take the first
    // record as column names.
    timed(benchmark::RegisterBenchmark("Peer/mlr_cut_quoted", Peer,
                                       std::vector<std::string>{"sh", "-c",
                                                                "mlr --icsv --ocsv --implicit-csv-header "
                                                                "--headerless-csv-output cut -f 4 \"$0\" > /dev/null"},
                                       int(Quoted8)),
          1);
    // The exit code of the copy is kept in r, because the clean-up that follows would otherwise
    // replace it and hide a failed copy.
    timed(benchmark::RegisterBenchmark("Peer/cp_to_shm", Peer,
                                       std::vector<std::string>{"sh", "-c",
                                                                "d=$(mktemp -d /dev/shm/ov-bench-XXXXXX) && cp -- "
                                                                "\"$0\" \"$d/copy\"; r=$?; rm -rf \"$d\"; exit $r"},
                                       int(Unquoted8)),
          3);
    // awk splits at every comma, those inside quotes too, so on this file it does simpler work
    // than a reader that follows the quotes. It gives a time to compare with and not the same
    // output.
    timed(benchmark::RegisterBenchmark("Peer/awk_set_quoted", Peer,
                                       std::vector<std::string>{"sh", "-c",
                                                                "awk -F, -v OFS=, '{$4=\"x\"}1' \"$0\" > /dev/null"},
                                       int(Quoted8)),
          1);
    // Putting a comma in front of field 4 creates an empty field before it: a,b,c,d becomes
    // a,b,c,,d.
    timed(benchmark::RegisterBenchmark("Peer/awk_insert", Peer,
                                       std::vector<std::string>{"sh", "-c",
                                                                "awk -F, -v OFS=, '{ $4 = \",\" $4 } 1' \"$0\" > "
                                                                "/dev/null"},
                                       int(Unquoted8)),
          1);
    timed(benchmark::RegisterBenchmark("Peer/mlr_put_quoted", Peer,
                                       std::vector<std::string>{"sh", "-c",
                                                                "mlr --icsv --ocsv --implicit-csv-header "
                                                                "--headerless-csv-output put '$4=\"x\"' \"$0\" > "
                                                                "/dev/null"},
                                       int(Quoted8)),
          1);
    for (const int file : {int(Unquoted8), int(Quoted8), int(Unquoted16)}) {
        for (const int storage : {0, 1}) {
            // Skipping the delimiter check suits the unquoted files, where no cell is enclosed in
            // quotes. The quoted file needs flags 0, since its cells can contain the separator.
            const uint32_t flags = file == Quoted8 ? 0 : ovCellDontCheckDelimiter;
            timed(benchmark::RegisterBenchmark((std::string("GetColumn/") + FileNames[file] + "/" +
                                                StorageNames[storage] + "/15")
                                                   .c_str(),
                                               ReadColumn, file, storage, flags, Threads),
                  3);
        }
    }
    // The single-thread base of the 15-thread ratio. It runs once, so main looks it up with the
    // suffix for one iteration.
    timed(benchmark::RegisterBenchmark("GetColumn/unquoted_utf8/memory/1", ReadColumn, int(Unquoted8), 0,
                                       ovCellDontCheckDelimiter, 1),
          1);
    timed(benchmark::RegisterBenchmark("Driver/do_nothing", DriverAlone), 5);
    for (const int file : {int(Unquoted8), int(Quoted8), int(Unquoted16)})
        for (const int storage : {0, 1})
            for (const EWrite what : {EWrite::Set, EWrite::InsertEmpty, EWrite::Pieces}) {
                const char* name = what == EWrite::Set           ? "set_x"
                                   : what == EWrite::InsertEmpty ? "insert_empty"
                                                                 : "pieces";
                // The name is a temporary string, which is enough because the library copies it
                // during registration.
                timed(benchmark::RegisterBenchmark((std::string("SetColumnLoop1/") + name + "/" + FileNames[file] + "/" +
                                                    StorageNames[storage])
                                                       .c_str(),
                                                   WriteColumn, file, storage, what),
                      2);
            }
    timed(benchmark::RegisterBenchmark("SetColumnLoop1/same_length/unquoted_utf8/memory", WriteColumn, int(Unquoted8),
                                       0, EWrite::SameLength),
          2);
    for (const int file : {int(Unquoted8), int(Quoted8)})
        for (const int storage : {0, 1})
            for (const int threads : {1, Threads}) {
                // One tail for the three entry benchmarks, for example /unquoted_utf8/in_place/15.
                // Here the thread count comes from the variable, and main has to spell the same
                // name.
                const std::string tail =
                    std::string("/") + FileNames[file] + "/" + StorageNames[storage] + "/" + std::to_string(threads);
                const uint32_t flags = file == Quoted8 ? 0 : ovCellDontCheckDelimiter;
                timed(benchmark::RegisterBenchmark(("GetColumn/entry" + tail).c_str(), EntryGet, file, storage, flags,
                                                   threads),
                      3);
                timed(benchmark::RegisterBenchmark(("SetColumn/set_x" + tail).c_str(), EntrySet, file, storage, u"x",
                                                   threads),
                      2);
                // The null text makes EntrySet insert an empty column instead of writing one.
                timed(benchmark::RegisterBenchmark(("SetColumn/insert_empty" + tail).c_str(), EntrySet, file, storage,
                                                   nullptr, threads),
                      2);
            }
}

}  // namespace

int main(int argc, char** argv)
{
    // The benchmarks have to be registered before RunWithRatios runs them.
    Register();
    // The endings the library adds to the names for 3, 1 and 2 iterations. They have to agree with
    // the counts given to timed in Register.
    const std::string m = "/iterations:3/manual_time", one = "/iterations:1/manual_time",
                      two = "/iterations:2/manual_time";
    // Each row holds a label, the measured benchmark, the one it is divided by, and the limit.
    // Both names must match a registered one in full. A limit of 0.125 for 15 threads against 1
    // asks for a run at least 8 times as fast.
    return ov::bench::RunWithRatios(
        argc, argv, g_nMiB,
        {
            {"get column 3 unquoted UTF-8 in place / cut -f4", "GetColumn/unquoted_utf8/in_place/15" + m,
             "Peer/cut_f4" + m, "<= 0.5"},
            {"get column 3 unquoted UTF-8 memory / cut -f4", "GetColumn/unquoted_utf8/memory/15" + m,
             "Peer/cut_f4" + m, "<= 0.5"},
            {"get column 3 unquoted UTF-16 in place / cut -f4", "GetColumn/unquoted_utf16/in_place/15" + m,
             "Peer/cut_f4" + m, "<= 0.5"},
            {"get column 3 quoted UTF-8 in place / mlr cut", "GetColumn/quoted_utf8/in_place/15" + m,
             "Peer/mlr_cut_quoted" + one, "<= 0.05"},
            {"get column 3: 15 threads / 1 thread", "GetColumn/unquoted_utf8/memory/15" + m,
             "GetColumn/unquoted_utf8/memory/1" + one, "<= 0.125"},
            {"set x unquoted memory / cp", "SetColumnLoop1/set_x/unquoted_utf8/memory" + two, "Peer/cp_to_shm" + m,
             "<= 2"},
            {"set x unquoted in place / cp", "SetColumnLoop1/set_x/unquoted_utf8/in_place" + two, "Peer/cp_to_shm" + m,
             "<= 2"},
            {"set x UTF-16 in place / cp", "SetColumnLoop1/set_x/unquoted_utf16/in_place" + two, "Peer/cp_to_shm" + m,
             "<= 2"},
            {"insert empty unquoted memory / cp", "SetColumnLoop1/insert_empty/unquoted_utf8/memory" + two,
             "Peer/cp_to_shm" + m, "<= 2"},
            {"set x quoted in place / awk", "SetColumnLoop1/set_x/quoted_utf8/in_place" + two, "Peer/awk_set_quoted" + one,
             ""},
            {"set x quoted in place / mlr put", "SetColumnLoop1/set_x/quoted_utf8/in_place" + two,
             "Peer/mlr_put_quoted" + one, ""},
            {"pieces / one text, unquoted memory", "SetColumnLoop1/pieces/unquoted_utf8/memory" + two,
             "SetColumnLoop1/set_x/unquoted_utf8/memory" + two, "<= 1.3"},
            {"pieces / one text, unquoted in place", "SetColumnLoop1/pieces/unquoted_utf8/in_place" + two,
             "SetColumnLoop1/set_x/unquoted_utf8/in_place" + two, "<= 1.3"},
            {"entry: get column 3 unquoted in place / cut -f4", "GetColumn/entry/unquoted_utf8/in_place/15" + m,
             "Peer/cut_f4" + m, "<= 0.5"},
            {"entry: get column 3 quoted in place / mlr cut", "GetColumn/entry/quoted_utf8/in_place/15" + m,
             "Peer/mlr_cut_quoted" + one, "<= 0.05"},
            {"entry: get column 3 unquoted in place, 15 / 1 thread", "GetColumn/entry/unquoted_utf8/in_place/15" + m,
             "GetColumn/entry/unquoted_utf8/in_place/1" + m, "<= 0.125"},
            {"entry: set x unquoted memory, undo / cp", "SetColumn/set_x/unquoted_utf8/memory/15" + two,
             "Peer/cp_to_shm" + m, "<= 2"},
            {"entry: set x unquoted in place, undo / cp", "SetColumn/set_x/unquoted_utf8/in_place/15" + two,
             "Peer/cp_to_shm" + m, "<= 2"},
            {"entry: set x quoted in place, undo / awk", "SetColumn/set_x/quoted_utf8/in_place/15" + two,
             "Peer/awk_set_quoted" + one, ""},
            {"entry: set x unquoted in place, 15 / 1 thread", "SetColumn/set_x/unquoted_utf8/in_place/15" + two,
             "SetColumn/set_x/unquoted_utf8/in_place/1" + two, "<= 0.125"},
            {"entry: insert unquoted memory, undo / cp", "SetColumn/insert_empty/unquoted_utf8/memory/15" + two,
             "Peer/cp_to_shm" + m, "<= 2"},
            {"entry: insert unquoted in place, undo / cp", "SetColumn/insert_empty/unquoted_utf8/in_place/15" + two,
             "Peer/cp_to_shm" + m, "<= 2"},
            {"entry: insert quoted in place, undo / cp", "SetColumn/insert_empty/quoted_utf8/in_place/15" + two,
             "Peer/cp_to_shm" + m, "<= 2"},
            {"entry: insert unquoted in place, undo / awk", "SetColumn/insert_empty/unquoted_utf8/in_place/15" + two,
             "Peer/awk_insert" + one, ""},
            {"entry: insert unquoted in place, 15 / 1 thread", "SetColumn/insert_empty/unquoted_utf8/in_place/15" + two,
             "SetColumn/insert_empty/unquoted_utf8/in_place/1" + two, "<= 0.125"},
        },
        true);
}
