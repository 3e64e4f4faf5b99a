// The cell commands over a 12-column CSV with the lines held in memory and read in place
// from the UTF-8 file, on 15 threads: Add Quotes on an unquoted file, Remove Unnecessary
// Quotes on the same table with every cell quoted, and Duplicate Columns 2..3. The time
// covers the whole command: the copy of the old text for undo, the parallel rewrite and the
// undo steps. Peers: a plain copy of the file (`cp` to /dev/shm), `mlr --icsv --ocsv
// --quote-all cat`, `mlr --icsv --ocsv cat` on the quoted file, and an awk duplicate.
//
// The format conversion over a 12-column table with 30 % quoted cells (commas, tabs and
// doubled quotes inside), in memory and read in place, on 1 and 15 threads: comma to tab
// (quoting on), tab to comma, and comma to fixed width with 12 column ends. Peers: the
// plain copy, `mlr --icsv --otsv cat` and `mlr --itsv --ocsv cat` (miller writes tabs in
// cells as \t: times only).
//
// The files come from a fixed seed, about 100 bytes a line; `--mib N` sets the size of each
// file (default 1024: about 10,000,000 lines). Each repetition opens the document again
// (not timed), so every run rewrites the same text.

#include "bench/support/bench_files.h"
#include "bench/support/bench_rng.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/peer_runs.h"
#include "bench/support/ratio_reporter.h"
#include "bench/support/table_text.h"
#include "core/document/basic_doc.h"
#include "core/document/csv/cell_commands.h"
#include "core/document/csv/convert.h"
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

int64_t g_nMiB = 1024;
constexpr int Threads = 15;
constexpr int Columns = 12;

using ov::bench::CRng;

/// Writes the 12-column file; quoted: every cell is enclosed in quotes. Returns the line
/// count.
int64_t WriteTable(const std::string& path, bool quoted)
{
    const char* q = quoted ? "\"" : "";
    return ov::bench::WriteTableFile(path, g_nMiB * 1024 * 1024, 0x2545F4914F6CDD1Dull, Columns, ',',
                                     [&](std::string& line, int64_t y, int c, CRng& rng) {
                                         line += q;
                                         if (c == 0)
                                             line += std::to_string(y);
                                         else
                                             ov::bench::AppendWordOrNumber(line, c, rng);
                                         line += q;
                                     });
}

/// Writes the 12-column table of the conversion: 30 % of the cells quoted, holding commas,
/// tabs and doubled quotes; sep ',' or '\t' (a quoted cell is quoted in both). For miller's
/// tab format (miller): no quotes, a tab in a cell written as \t. Returns the line count.
int64_t WriteMixedTable(const std::string& path, char sep, bool miller = false)
{
    const char* inner[] = {"a,b", "x\ty", "say \"\"hi\"\"", "p, q\tr"};
    return ov::bench::WriteTableFile(path, g_nMiB * 1024 * 1024, 0x9E3779B97F4A7C15ull, Columns, sep,
                                     [&](std::string& line, int64_t, int c, CRng& rng) {
                                         if (rng.Next() % 10 >= 3) {
                                             ov::bench::AppendWordOrNumber(line, c, rng);
                                             return;
                                         }
                                         const std::string text = inner[rng.Next() % 4];
                                         if (miller) {
                                             for (char ch : text)
                                                 line += ch == '\t' ? std::string("\\t") : std::string(1, ch);
                                             return;
                                         }
                                         line += '"';
                                         line += text;
                                         line += '"';
                                     });
}

enum EFile { FileUnquoted = 0, FileQuoted = 1, FileMixedCsv = 2, FileMixedTsv = 3, FileMixedMillerTsv = 4 };
const char* const FileNames[] = {"unquoted", "quoted", "mixed", "mixed_tab", "mixed_miller_tab"};

const std::string& Input(int file)
{
    static std::map<int, std::string> paths;
    auto it = paths.find(file);
    if (it == paths.end()) {
        const std::string path = (ov::bench::ScratchFolder() / (std::string(FileNames[file]) + ".csv")).string();
        if (file >= FileMixedCsv)
            WriteMixedTable(path, file == FileMixedCsv ? ',' : '\t', file == FileMixedMillerTsv);
        else
            WriteTable(path, file == FileQuoted);
        it = paths.emplace(file, path).first;
    }
    return it->second;
}

std::unique_ptr<CBasicDoc> OpenDoc(int file, bool inPlace, uint8_t csvMode)
{
    std::unique_ptr<CBasicDoc> doc = ov::bench::OpenBenchDoc(Input(file), 65001, inPlace);
    if (doc)
        doc->m_nCsvMode = csvMode;
    return doc;
}

void Peer(benchmark::State& state, const std::vector<std::string>& command, int file)
{
    ov::bench::TimePeer(state, command, [&]() -> const std::string& { return Input(file); });
}

enum ECommand { AddQuotes, RemoveQuotes, Duplicate, RemoveBreaks };
const char* const CommandNames[] = {"AddQuotes", "RemoveQuotes", "Duplicate", "RemoveBreaks"};

/// The comma modes of the escape probe's runs, added after the built-in modes once: plain
/// (every comma separates, no quoting) and escape (a backslash before a comma keeps it in
/// its cell), both with the double quote.
uint8_t CommaMode(bool escape)
{
    static uint8_t modes[2] = {0, 0};
    uint8_t& m = modes[escape ? 1 : 0];
    if (!m) {
        g_SVArray.push_back(CSV(escape ? u"escape comma" : u"plain comma", -1, u",", -1, false, false, 0, 16, 1, 0,
                                escape, 1, false, nullptr, u'"'));
        m = uint8_t(g_SVArray.size());
    }
    return m;
}

/// The command on the 12-column file in csvMode (0: mode 1, comma with quoted cells).
void Command(benchmark::State& state, int command, bool inPlace, int threads, uint32_t flags, uint8_t csvMode)
{
    g_nMaxThread = threads;
    // The old text of the whole document is kept for undo (the default limit is 200 M units).
    const unsigned undoSize = g_HostSettings.m_nMaxUndoSize;
    g_HostSettings.m_nMaxUndoSize = 0xFFFFFFFFu;
    const int file = command == RemoveQuotes ? FileQuoted : FileUnquoted;
    int64_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Mode 1: comma with quoted cells.
        std::unique_ptr<CBasicDoc> doc = OpenDoc(file, inPlace, csvMode ? csvMode : 1);
        if (!doc) {
            state.SkipWithError("open failed");
            break;
        }
        doc->m_anSepPos.clear();
        for (int c = 0; c < Columns; ++c)
            doc->m_anSepPos.push_back(10 * (c + 1));
        lines = doc->GetLineCount();
        if (command == RemoveBreaks) {
            // One line in 100 gets a CR LF inside its text (in its block in memory).
            for (int64_t y = 0; y < lines; y += 100) {
                CStrLine* rec = doc->RecordAt(y);
                if (rec && rec->m_pText && rec->m_pText->m_nLen > 5) {
                    rec->m_pText->Text()[3] = u'\r';
                    rec->m_pText->Text()[4] = u'\n';
                }
            }
        }
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        int32_t used = 0;
        ov::HRESULT status;
        if (command == RemoveBreaks) {
            const int32_t none[1] = {0};
            status = doc->RunCellCommand(CmdRemoveEmbeddedNL, none, 0, flags, &used);
        } else if (command == Duplicate) {
            status = doc->DuplicateColumns(2, 3, flags, &used);
        } else {
            const int32_t none[1] = {0};
            status = doc->RunCellCommand(command == AddQuotes ? CmdAddQuotes : CmdRemoveUnnecessaryQuotes, none, 0,
                                         flags, &used);
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (status != 0) {
            state.SkipWithError("the command failed");
            break;
        }
        state.counters["threads"] = double(used);
        state.counters["undo_steps"] = double(doc->m_UndoList.Size());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    g_HostSettings.m_nMaxUndoSize = undoSize;
    state.counters["lines"] = double(lines);
}

enum EConversion { CsvToTsv, TsvToCsv, CsvToFixed };
const char* const ConversionNames[] = {"csv_to_tsv", "tsv_to_csv", "csv_to_fixed"};

/// The comma and tab modes with quoting, added after the built-in modes once.
uint8_t QuotedMode(char16_t sep)
{
    static uint8_t modes[2] = {0, 0};
    uint8_t& m = modes[sep == u'\t' ? 1 : 0];
    if (!m) {
        const char16_t text[2] = {sep, 0};
        g_SVArray.push_back(CSV(sep == u'\t' ? u"tab" : u"comma", -1, text, -1, true, true, 0, 16, 1, 0, false, 1,
                                false, nullptr, u'"'));
        m = uint8_t(g_SVArray.size());
    }
    return m;
}

void Convert(benchmark::State& state, int conversion, bool inPlace, int threads)
{
    g_nMaxThread = threads;
    const unsigned undoSize = g_HostSettings.m_nMaxUndoSize;
    g_HostSettings.m_nMaxUndoSize = 0xFFFFFFFFu;
    const uint8_t comma = QuotedMode(u','), tab = QuotedMode(u'\t');
    const int file = conversion == TsvToCsv ? FileMixedTsv : FileMixedCsv;
    int64_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CBasicDoc> doc = OpenDoc(file, inPlace, conversion == TsvToCsv ? tab : comma);
        if (!doc) {
            state.SkipWithError("open failed");
            break;
        }
        doc->m_anSepPos.clear();
        for (int c = 0; c < Columns; ++c)
            doc->m_anSepPos.push_back(16 * (c + 1));
        lines = doc->GetLineCount();
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        int32_t used = 0;
        const int32_t target = conversion == CsvToTsv ? tab : conversion == TsvToCsv ? comma : 0;
        const ov::HRESULT status = doc->ConvertCsv(target, 0, nullptr, 0, 0, &used);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (status != 0) {
            state.SkipWithError("the conversion failed");
            break;
        }
        state.counters["threads"] = double(used);
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    g_HostSettings.m_nMaxUndoSize = undoSize;
    state.counters["lines"] = double(lines);
}

void Register()
{
    auto timed = [](benchmark::internal::Benchmark* b, int iterations) {
        b->UseManualTime()->Iterations(iterations)->Unit(benchmark::kMillisecond);
    };
    timed(benchmark::RegisterBenchmark("Peer/cp_to_shm", Peer,
                                       std::vector<std::string>{"sh", "-c",
                                                                "d=$(mktemp -d /dev/shm/ov-bench-XXXXXX) && cp -- "
                                                                "\"$0\" \"$d/copy\"; r=$?; rm -rf \"$d\"; exit $r"},
                                       int(FileUnquoted)),
          3);
    timed(benchmark::RegisterBenchmark("Peer/mlr_quote_all", Peer,
                                       std::vector<std::string>{"sh", "-c", "mlr --icsv --ocsv --quote-all cat \"$0\" >/dev/null"},
                                       int(FileUnquoted)),
          1);
    timed(benchmark::RegisterBenchmark("Peer/mlr_cat_quoted", Peer,
                                       std::vector<std::string>{"sh", "-c", "mlr --icsv --ocsv cat \"$0\" >/dev/null"},
                                       int(FileQuoted)),
          1);
    timed(benchmark::RegisterBenchmark("Peer/awk_duplicate", Peer,
                                       std::vector<std::string>{"sh", "-c",
                                                                "awk -F, -v OFS=, '{$0=$0; $5=$3 OFS $4 OFS $5}1' "
                                                                "\"$0\" >/dev/null"},
                                       int(FileUnquoted)),
          1);
    for (const int command : {int(AddQuotes), int(RemoveQuotes), int(Duplicate)})
        for (const bool inPlace : {false, true})
            timed(benchmark::RegisterBenchmark((std::string("CellCommand/") + CommandNames[command] +
                                                (inPlace ? "/in_place/" : "/memory/") + std::to_string(Threads) + "t")
                                                   .c_str(),
                                               Command, command, inPlace, Threads, 0u, uint8_t(0)),
                  3);
    // Add Quotes in an escape mode, where each rewritten cell is read again by the escape
    // scanner (the probe that leaves a cell whose quotes would change what it reads), beside
    // the same file in a plain mode, which writes the same text without any probe.
    // The escape_every rows probe every rewritten cell, as the command did before it skipped
    // the cells that cannot read otherwise between quotes: the same text, the skip's gain.
    const char* const variants[] = {"escape", "escape_every", "plain"};
    for (const char* variant : variants)
        for (const int threads : {1, Threads})
            timed(benchmark::RegisterBenchmark((std::string("CellCommand/AddQuotes/") + variant + "/memory/" +
                                                std::to_string(threads) + "t")
                                                   .c_str(),
                                               [variant, threads](benchmark::State& state) {
                                                   const std::string name = variant;
                                                   SetProbeEveryEscapedCellForTest(name == "escape_every");
                                                   Command(state, AddQuotes, false, threads, 0u,
                                                           CommaMode(name != "plain"));
                                                   SetProbeEveryEscapedCellForTest(false);
                                               }),
                  threads == 1 ? 1 : 3);
    // Remove Embedded Line Breaks on lines held in memory, 1 % of them holding CR LF.
    timed(benchmark::RegisterBenchmark("CellCommand/RemoveBreaks/memory/15t", Command, int(RemoveBreaks), false, Threads,
                                       0u, uint8_t(0)),
          3);
    timed(benchmark::RegisterBenchmark("CellCommandNoUndo/RemoveBreaks/memory/15t", Command, int(RemoveBreaks), false,
                                       Threads, CellCmdDiscardUndo, uint8_t(0)),
          3);
    timed(benchmark::RegisterBenchmark("Peer/mlr_csv_to_tsv", Peer,
                                       std::vector<std::string>{"sh", "-c", "mlr --icsv --otsv cat \"$0\" >/dev/null"},
                                       int(FileMixedCsv)),
          1);
    timed(benchmark::RegisterBenchmark("Peer/mlr_tsv_to_csv", Peer,
                                       std::vector<std::string>{"sh", "-c", "mlr --itsv --ocsv cat \"$0\" >/dev/null"},
                                       int(FileMixedMillerTsv)),
          1);
    for (const int conversion : {int(CsvToTsv), int(TsvToCsv), int(CsvToFixed)})
        for (const bool inPlace : {false, true})
            for (const int threads : {1, Threads})
                timed(benchmark::RegisterBenchmark((std::string("Convert/") + ConversionNames[conversion] +
                                                    (inPlace ? "/in_place/" : "/memory/") + std::to_string(threads) +
                                                    "t")
                                                       .c_str(),
                                                   Convert, conversion, inPlace, threads),
                      threads == 1 ? 1 : 3);
    // The same without the old text kept: the share of the copy for undo.
    for (const int command : {int(AddQuotes), int(RemoveQuotes), int(Duplicate)})
        timed(benchmark::RegisterBenchmark((std::string("CellCommandNoUndo/") + CommandNames[command] + "/memory/" +
                                            std::to_string(Threads) + "t")
                                               .c_str(),
                                           Command, command, false, Threads, CellCmdDiscardUndo, uint8_t(0)),
              3);
}

}  // namespace

int main(int argc, char** argv)
{
    Register();
    const char* cp = "Peer/cp_to_shm/iterations:3/manual_time";
    return ov::bench::RunWithRatios(
        argc, argv, g_nMiB,
        {
            {"add quotes, memory / cp", "CellCommand/AddQuotes/memory/15t/iterations:3/manual_time", cp, "<= 1.5"},
            {"add quotes, in place / cp", "CellCommand/AddQuotes/in_place/15t/iterations:3/manual_time", cp, "<= 1.5"},
            {"add quotes, in place / mlr --quote-all",
             "CellCommand/AddQuotes/in_place/15t/iterations:3/manual_time",
             "Peer/mlr_quote_all/iterations:1/manual_time", "<= 0.1"},
            {"remove quotes, memory / cp", "CellCommand/RemoveQuotes/memory/15t/iterations:3/manual_time", cp,
             "<= 1.5"},
            {"remove quotes, in place / cp", "CellCommand/RemoveQuotes/in_place/15t/iterations:3/manual_time", cp,
             "<= 1.5"},
            {"remove quotes, in place / mlr cat", "CellCommand/RemoveQuotes/in_place/15t/iterations:3/manual_time",
             "Peer/mlr_cat_quoted/iterations:1/manual_time", "<= 0.1"},
            {"duplicate 2..3, memory / cp", "CellCommand/Duplicate/memory/15t/iterations:3/manual_time", cp, "<= 1.5"},
            {"duplicate 2..3, in place / cp", "CellCommand/Duplicate/in_place/15t/iterations:3/manual_time", cp,
             "<= 1.5"},
            {"remove breaks (1 % of lines), memory / cp", "CellCommand/RemoveBreaks/memory/15t/iterations:3/manual_time",
             cp, "<= 0.5"},
            {"duplicate 2..3, in place / awk", "CellCommand/Duplicate/in_place/15t/iterations:3/manual_time",
             "Peer/awk_duplicate/iterations:1/manual_time", ""},
            {"csv to tsv, in place / mlr", "Convert/csv_to_tsv/in_place/15t/iterations:3/manual_time",
             "Peer/mlr_csv_to_tsv/iterations:1/manual_time", "<= 0.2"},
            {"csv to tsv, memory / mlr", "Convert/csv_to_tsv/memory/15t/iterations:3/manual_time",
             "Peer/mlr_csv_to_tsv/iterations:1/manual_time", "<= 0.2"},
            {"tsv to csv, in place / mlr", "Convert/tsv_to_csv/in_place/15t/iterations:3/manual_time",
             "Peer/mlr_tsv_to_csv/iterations:1/manual_time", "<= 0.2"},
            {"csv to fixed, in place / cp", "Convert/csv_to_fixed/in_place/15t/iterations:3/manual_time", cp, "<= 2"},
            {"csv to fixed, memory / cp", "Convert/csv_to_fixed/memory/15t/iterations:3/manual_time", cp, "<= 2"},
            {"csv to tsv, 15 / 1 thread, memory", "Convert/csv_to_tsv/memory/15t/iterations:3/manual_time",
             "Convert/csv_to_tsv/memory/1t/iterations:1/manual_time", "<= 0.125"},
            {"csv to fixed, 15 / 1 thread, memory", "Convert/csv_to_fixed/memory/15t/iterations:3/manual_time",
             "Convert/csv_to_fixed/memory/1t/iterations:1/manual_time", "<= 0.125"},
            {"add quotes, escape (probed) / plain, memory, 15 threads",
             "CellCommand/AddQuotes/escape/memory/15t/iterations:3/manual_time",
             "CellCommand/AddQuotes/plain/memory/15t/iterations:3/manual_time", ""},
            {"add quotes, escape (probed) / plain, memory, 1 thread",
             "CellCommand/AddQuotes/escape/memory/1t/iterations:1/manual_time",
             "CellCommand/AddQuotes/plain/memory/1t/iterations:1/manual_time", ""},
            {"add quotes, escape (every cell probed) / plain, memory, 15 threads",
             "CellCommand/AddQuotes/escape_every/memory/15t/iterations:3/manual_time",
             "CellCommand/AddQuotes/plain/memory/15t/iterations:3/manual_time", ""},
            {"add quotes, escape (every cell probed) / plain, memory, 1 thread",
             "CellCommand/AddQuotes/escape_every/memory/1t/iterations:1/manual_time",
             "CellCommand/AddQuotes/plain/memory/1t/iterations:1/manual_time", ""},
            {"add quotes, escape (probed) / escape (every cell probed), memory, 15 threads",
             "CellCommand/AddQuotes/escape/memory/15t/iterations:3/manual_time",
             "CellCommand/AddQuotes/escape_every/memory/15t/iterations:3/manual_time", ""},
        },
        true);
}
