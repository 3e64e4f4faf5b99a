// Combining columns 2..4 with "-" on 15 threads, and splitting column 3 (which holds
// "a;b;c") at ";" into columns and into lines on the calling thread, over a 12-column CSV
// with the lines held in memory and read in place from the UTF-8 file. The time covers the
// whole operation: the copy of the old text for undo, the rewrite and the undo steps.
// Peers: a plain copy of the file (`cp` to /dev/shm), awk and mlr scripts that make the
// same lines. The Equal rows run the operation and the peer on the file and compare their
// lines (counter equal: 1 when every line is the same).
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
/// The column that holds "a;b;c" (0-based; the peers' field 4).
constexpr int SplitColumn = 3;

using ov::bench::CRng;

/// Writes the 12-column file (column 3 holds a;b;c); quoted: every cell is enclosed in
/// quotes. Returns the line count.
int64_t WriteTable(const std::string& path, bool quoted)
{
    const char* q = quoted ? "\"" : "";
    return ov::bench::WriteTableFile(path, g_nMiB * 1024 * 1024, 0x2545F4914F6CDD1Dull, Columns, ',',
                                     [&](std::string& line, int64_t y, int c, CRng& rng) {
                                         line += q;
                                         if (c == 0)
                                             line += std::to_string(y);
                                         else if (c == SplitColumn)
                                             line += "a;b;c";
                                         else
                                             ov::bench::AppendWordOrNumber(line, c, rng);
                                         line += q;
                                     });
}

enum EFile { FileUnquoted = 0, FileQuoted = 1 };
const char* const FileNames[] = {"unquoted", "quoted"};

const std::string& Input(int file)
{
    static std::map<int, std::string> paths;
    auto it = paths.find(file);
    if (it == paths.end()) {
        const std::string path = (ov::bench::ScratchFolder() / (std::string(FileNames[file]) + ".csv")).string();
        WriteTable(path, file == FileQuoted);
        it = paths.emplace(file, path).first;
    }
    return it->second;
}

using ov::bench::U16;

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

enum EOp { Combine, IntoColumns, IntoLines };
const char* const OpNames[] = {"Combine", "SplitIntoColumns", "SplitIntoLines"};

/// Runs one operation on an open document: its status; threads gets the slots used.
ov::HRESULT RunOp(CBasicDoc& doc, int op)
{
    const int32_t column = SplitColumn;
    if (op == Combine)
        return doc.CombineColumns(2, 4, 2, u"-", 0, u"");
    return doc.SplitColumn(&column, 1, op == IntoColumns ? 4 : 5, u";", 0, nullptr, 0, nullptr);
}

void Operation(benchmark::State& state, int op, bool inPlace)
{
    g_nMaxThread = Threads;
    // The old text of the whole document is kept for undo (the default limit is 200 M units).
    const unsigned undoSize = g_HostSettings.m_nMaxUndoSize;
    g_HostSettings.m_nMaxUndoSize = 0xFFFFFFFFu;
    const bool autoLayout = g_HostSettings.m_bAdjustColumnAuto;
    g_HostSettings.m_bAdjustColumnAuto = false;
    int64_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CBasicDoc> doc = OpenDoc(FileUnquoted, inPlace, 1);
        if (!doc) {
            state.SkipWithError("open failed");
            break;
        }
        lines = doc->GetLineCount();
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        const ov::HRESULT status = RunOp(*doc, op);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (status != 0) {
            state.SkipWithError("the operation failed");
            break;
        }
        state.counters["undo_steps"] = double(doc->m_UndoList.Size());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    g_HostSettings.m_nMaxUndoSize = undoSize;
    g_HostSettings.m_bAdjustColumnAuto = autoLayout;
    state.counters["lines"] = double(lines);
}

/// The operation on the document and the peer on the file give the same lines.
void Equal(benchmark::State& state, int op, std::string script)
{
    if (!ov::bench::HaveProgram(op == Combine ? "awk" : "mlr")) {
        state.SkipWithError("the program is not installed");
        return;
    }
    const std::string out = (ov::bench::ScratchFolder() / (std::string(OpNames[op]) + ".peer.csv")).string();
    for (auto _ : state) {
        if (!ov::bench::RunQuiet({"sh", "-c", script + " \"$0\" > \"$1\"", Input(FileUnquoted), out})) {
            state.SkipWithError("the peer failed");
            return;
        }
        std::unique_ptr<CBasicDoc> doc = OpenDoc(FileUnquoted, true, 1);
        if (!doc || RunOp(*doc, op) != 0) {
            state.SkipWithError("the operation failed");
            return;
        }
        std::ifstream peer(out, std::ios::binary);
        std::string line;
        int64_t y = 0, differ = 0;
        while (std::getline(peer, line)) {
            const bool same = y < doc->GetLineCount() &&
                              doc->GetMidStringLogical(CPointU{0, y}, doc->GetLineLength(y, true)) == U16(line);
            if (!same)
                ++differ;
            ++y;
        }
        if (y != doc->GetLineCount() - (doc->GetLineLength(doc->GetLineCount() - 1, true) == 0 ? 1 : 0))
            ++differ;
        state.counters["equal"] = differ == 0 ? 1 : 0;
        state.counters["lines"] = double(y);
    }
    std::remove(out.c_str());
}

const char* const AwkCombine =
    "awk -F, -v OFS=, '{$3=$3\"-\"$4\"-\"$5; for (i = 4; i < NF - 1; i++) $i = $(i + 2); NF -= 2}1'";
const char* const MlrCombine =
    "mlr --icsv --ocsv --implicit-csv-header --headerless-csv-output put '$3=$3.\"-\".$4.\"-\".$5' then cut -x -f 4,5";
const char* const MlrAcrossFields = "mlr --icsv --ocsv --implicit-csv-header --headerless-csv-output nest --explode "
                                    "--values --across-fields -f 4 --nested-fs ';'";
const char* const MlrAcrossRecords = "mlr --icsv --ocsv --implicit-csv-header --headerless-csv-output nest --explode "
                                     "--values --across-records -f 4 --nested-fs ';'";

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
    const std::pair<const char*, const char*> peers[] = {{"Peer/awk_combine", AwkCombine},
                                                         {"Peer/mlr_combine", MlrCombine},
                                                         {"Peer/mlr_across_fields", MlrAcrossFields},
                                                         {"Peer/mlr_across_records", MlrAcrossRecords}};
    for (const auto& [name, script] : peers)
        timed(benchmark::RegisterBenchmark(
                  name, Peer, std::vector<std::string>{"sh", "-c", std::string(script) + " \"$0\" >/dev/null"},
                  int(FileUnquoted)),
              1);
    for (const int op : {int(Combine), int(IntoColumns), int(IntoLines)})
        for (const bool inPlace : {false, true})
            timed(benchmark::RegisterBenchmark(
                      (std::string(OpNames[op]) + (inPlace ? "/in_place" : "/memory")).c_str(), Operation, op, inPlace),
                  3);
    benchmark::RegisterBenchmark("Equal/combine_awk", Equal, int(Combine), std::string(AwkCombine))->Iterations(1);
    benchmark::RegisterBenchmark("Equal/into_columns_mlr", Equal, int(IntoColumns), std::string(MlrAcrossFields))
        ->Iterations(1);
    benchmark::RegisterBenchmark("Equal/into_lines_mlr", Equal, int(IntoLines), std::string(MlrAcrossRecords))
        ->Iterations(1);
}

}  // namespace

int main(int argc, char** argv)
{
    Register();
    const char* cp = "Peer/cp_to_shm/iterations:3/manual_time";
    const char* combine = "Combine/in_place/iterations:3/manual_time";
    const char* columns = "SplitIntoColumns/in_place/iterations:3/manual_time";
    const char* lines = "SplitIntoLines/in_place/iterations:3/manual_time";
    return ov::bench::RunWithRatios(
        argc, argv, g_nMiB,
        {
            {"combine 2..4, memory / cp", "Combine/memory/iterations:3/manual_time", cp, "<= 1.5"},
            {"combine 2..4, in place / cp", combine, cp, "<= 1.5"},
            {"combine 2..4, in place / awk", combine, "Peer/awk_combine/iterations:1/manual_time", "<= 0.3"},
            {"combine 2..4, in place / mlr", combine, "Peer/mlr_combine/iterations:1/manual_time", "<= 0.1"},
            {"split into columns, memory / cp", "SplitIntoColumns/memory/iterations:3/manual_time", cp, "<= 2"},
            {"split into columns, in place / cp", columns, cp, "<= 2"},
            {"split into columns, in place / mlr", columns, "Peer/mlr_across_fields/iterations:1/manual_time",
             "<= 0.5"},
            {"split into lines, in place / mlr", lines, "Peer/mlr_across_records/iterations:1/manual_time", "<= 0.5"},
        },
        true);
}
