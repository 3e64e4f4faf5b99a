// Validation of a whole quoted CSV document on one thread and on 15 (the count check,
// operation 0, and the check with the cell measure, operation 1), with its lines held in
// memory and read in place from the UTF-8 file (the count check in place on the stored
// bytes, and with every line decoded), on a file whose records run over lines (5 % of them hold a
// line break in a quoted cell, checked with the multi-line flag) and on a file of the same
// size whose records are single lines, and on that file with one ragged row at 90 % (the
// restart cost of the threaded pass), and the single-line records read in place from a
// UTF-16 LE file. Peers: `wc -l` on the same file, and
// `mlr --icsv --ojson cat` as the reference for a full quoted parse (skipped when absent).
// After the runs a table gives every row's time and its ratio to `wc -l`.
//
// The files come from a fixed seed: about 107 bytes a record, ten cells of which two are
// quoted (one holds the separator). `--mib N` sets the size of each file (default 1024:
// about 10,000,000 records); the joins the multi-line check collects are not applied, so
// every repetition checks the same text.

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/bench_rng.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/peer_runs.h"
#include "core/document/basic_doc.h"
#include "core/document/read/read_workers.h"
#include "core/runtime/host/core_globals.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int64_t g_nMiB = 1024;

using ov::bench::CRng;
using ov::bench::TimeCommand;

/// Writes the file; multi: one record in twenty holds a line break in its quoted cell;
/// ragged: the first record after 90 % of the file lacks its last cell. Returns the record
/// count.
int64_t WriteCsv(const std::string& path, bool multi, bool ragged = false)
{
    std::ofstream out(path, std::ios::binary);
    const int64_t target = g_nMiB * 1024 * 1024;
    CRng rng{0x9E3779B97F4A7C15ull};
    std::string rec;
    int64_t written = 0, records = 0;
    bool cut = false;
    const char* words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
    while (written < target) {
        rec.clear();
        rec += std::to_string(records);
        rec += ",\"";
        rec += words[rng.Next() % 8];
        rec += ", ";
        rec += words[rng.Next() % 8];
        rec += '"';
        for (int c = 0; c < 6; ++c) {
            rec += ',';
            rec += std::to_string(rng.Next() % 1000000);
        }
        rec += ",\"";
        rec += words[rng.Next() % 8];
        rec += (rng.Next() % 20 == 0) ? (multi ? "\n" : " ") : " ";
        rec += words[rng.Next() % 8];
        rec += " ";
        rec += words[rng.Next() % 8];
        rec += '"';
        if (ragged && !cut && written >= target / 10 * 9) {
            cut = true;
        } else {
            rec += ',';
            rec += std::to_string(rng.Next());
        }
        rec += '\n';
        out << rec;
        written += int64_t(rec.size());
        ++records;
    }
    return records;
}

struct CInput {
    std::string path;
    int64_t records = 0;
};

/// The files: 0 single-line records, 1 multi-line records, 2 single-line with one ragged row,
/// 3 the single-line records as UTF-16 LE.
enum EFile { FileSingle = 0, FileMulti = 1, FileRagged = 2, FileSingleUtf16 = 3 };
const char* const FileNames[] = {"single", "multi", "ragged", "single_utf16"};

/// The UTF-16 LE form of an ASCII file.
void WriteUtf16Copy(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    std::vector<char> bytes(1 << 20), wide(2 << 20, 0);
    while (in) {
        in.read(bytes.data(), std::streamsize(bytes.size()));
        const std::streamsize n = in.gcount();
        for (std::streamsize i = 0; i < n; ++i)
            wide[size_t(2 * i)] = bytes[size_t(i)];
        out.write(wide.data(), 2 * n);
    }
}

const CInput& Input(int file)
{
    static std::map<int, CInput> inputs;
    auto it = inputs.find(file);
    if (it == inputs.end()) {
        CInput in;
        in.path = (ov::bench::ScratchFolder() / (std::string(FileNames[file]) + ".csv")).string();
        if (file == FileSingleUtf16) {
            const CInput& single = Input(FileSingle);
            WriteUtf16Copy(single.path, in.path);
            in.records = single.records;
        } else {
            in.records = WriteCsv(in.path, file == FileMulti, file == FileRagged);
        }
        it = inputs.emplace(file, in).first;
    }
    return it->second;
}

/// One document at a time: the one of the running row, opened on first use.
CBasicDoc* OpenDoc(int file, bool inPlace)
{
    static std::unique_ptr<CBasicDoc> doc;
    static int key = -1;
    const int wanted = file * 2 + (inPlace ? 1 : 0);
    if (key == wanted)
        return doc.get();
    doc.reset();
    key = -1;
    const uint32_t codePage = file == FileSingleUtf16 ? 65537 : 65001;
    std::unique_ptr<CBasicDoc> fresh = ov::bench::OpenBenchDoc(Input(file).path, codePage, inPlace);
    if (!fresh)
        return nullptr;
    fresh->m_nCsvMode = 1;
    doc = std::move(fresh);
    key = wanted;
    return doc.get();
}

std::map<std::string, double> g_seconds;
std::map<std::string, int64_t> g_lines;

void Record(benchmark::State& state, const std::string& name, double seconds, int64_t lines)
{
    state.SetIterationTime(seconds);
    if (!g_seconds.count(name) || seconds < g_seconds[name])
        g_seconds[name] = seconds;
    g_lines[name] = lines;
}

void Peer(benchmark::State& state, bool multi, bool mlr)
{
    const CInput& in = Input(multi ? FileMulti : FileSingle);
    if (mlr && !ov::bench::HaveProgram("mlr")) {
        state.SkipWithError("mlr is not installed");
        return;
    }
    const std::string name = std::string(mlr ? "mlr --icsv --ojson cat" : "wc -l") + (multi ? " multi" : " single");
    for (auto _ : state) {
        const double s = mlr ? TimeCommand({"mlr", "--icsv", "--ojson", "cat", in.path})
                             : TimeCommand({"wc", "-l", in.path});
        if (s < 0) {
            state.SkipWithError("the command failed");
            return;
        }
        Record(state, name, s, in.records);
    }
}

/// One validation row: the file, the storage, op 0 or 1, the threads, the byte path.
struct CRow {
    int file;
    bool inPlace;
    bool measure;
    int threads;
    bool bytePath;
};

std::string RowName(const CRow& r)
{
    return std::string(r.measure ? "measure (op 1)" : "check (op 0)") + (r.inPlace ? " in place" : " memory") +
           (r.bytePath ? "" : " decoded") + " " + std::to_string(r.threads) + "t " + FileNames[r.file];
}

void Validate(benchmark::State& state, CRow r)
{
    g_nMaxThread = r.threads;
    CBasicDoc* doc = OpenDoc(r.file, r.inPlace);
    if (!doc) {
        state.SkipWithError("open failed");
        return;
    }
    doc->m_bSepBytePath = r.bytePath;
    const bool multi = r.file == FileMulti;
    const int64_t n = doc->LayoutLineCount();
    const std::string name = RowName(r);
    std::vector<CDocValidatorMsg> msgs;
    for (auto _ : state) {
        msgs.clear();
        doc->m_anSepPos.clear();
        const Clock::time_point start = Clock::now();
        const uint32_t result = doc->AdjustSepPos2(0, n, 0, n, multi, r.measure ? 1 : 0, -1, nullptr, &msgs);
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        const bool ragged = r.file == FileRagged;
        if ((result & 0x1C) != (ragged ? 0x18u : 0u) || msgs.size() != (ragged ? 1u : 0u)) {
            state.SkipWithError("the file did not validate as made");
            return;
        }
        Record(state, name, s, n);
    }
    state.counters["lines"] = double(n);
}

void Register()
{
    const auto add = [](const CRow& r) {
        std::string id = std::string("Validate/") + (r.measure ? "op1/" : "op0/") +
                         (r.inPlace ? "in_place/" : "memory/") + (r.bytePath ? "" : "decoded/") +
                         std::to_string(r.threads) + "t/" + FileNames[r.file];
        benchmark::RegisterBenchmark(id.c_str(), Validate, r)
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    };
    for (const bool multi : {false, true}) {
        const char* file = multi ? "multi" : "single";
        benchmark::RegisterBenchmark((std::string("Peer/wc_l/") + file).c_str(), Peer, multi, false)
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Peer/mlr/") + file).c_str(), Peer, multi, true)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        for (const bool inPlace : {false, true})
            for (const bool measure : {false, true})
                for (const int threads : {1, 15})
                    add({multi ? FileMulti : FileSingle, inPlace, measure, threads, true});
    }
    // The byte path against decoding every line, one thread and all; the restart cost of
    // one ragged row at 90 %.
    for (const int threads : {1, 15})
        add({FileSingle, true, false, threads, false});
    for (const bool inPlace : {false, true})
        add({FileRagged, inPlace, false, 15, true});
    // The same records read in place from a UTF-16 LE file.
    for (const bool measure : {false, true})
        for (const int threads : {1, 15})
            add({FileSingleUtf16, true, measure, threads, true});
}

void PrintTable()
{
    std::printf("\n%-36s %10s %12s %9s\n", "row", "best s", "lines", "/ wc -l");
    for (const auto& [name, s] : g_seconds) {
        const bool multi = name.find("multi") != std::string::npos;
        // The ragged file is the single one with a row cut short: the same wc -l.
        const auto wc = g_seconds.find(multi ? "wc -l multi" : "wc -l single");
        const double ratio = wc != g_seconds.end() && wc->second > 0 ? s / wc->second : 0;
        std::printf("%-36s %10.3f %12lld %9.2f\n", name.c_str(), s, (long long)g_lines[name], ratio);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeMibOption(argc, argv, g_nMiB);
    Register();
    const int rc = ov::bench::RunWithCore(argc, argv);
    PrintTable();
    return rc;
}
