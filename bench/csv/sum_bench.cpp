// The sum of cell numbers over column 3 of a whole CSV document read in place from its UTF-8
// file, on 15 threads and on one, for a file of integers and one where 5 % of the summed
// cells are reals. Peers on the same files: `datamash -t, sum 4` and
// `awk -F, '{s+=$4} END{print s}'`. Before timing, each document's sum and count are
// checked against datamash's (integers exactly, reals within 1e-9 relative). After the runs
// a table gives every row's best time and its ratio to datamash and to awk. The text sum
// over every line (all numbers of every cell) on 15 threads is timed too, with its ratio
// to the block sum of one column.
//
// The files come from a fixed seed: about 107 bytes a line, eight cells. `--mib N` sets the
// size of each file (default 1024: about 10,000,000 lines).

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/bench_rng.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/peer_runs.h"
#include "core/document/basic_doc.h"
#include "core/document/cells/sum_cells.h"
#include "core/document/read/read_workers.h"
#include "core/runtime/host/core_globals.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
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

/// Writes the file; reals: one summed cell in twenty holds a real number. The line count.
int64_t WriteCsv(const std::string& path, bool reals)
{
    std::ofstream out(path, std::ios::binary);
    const int64_t target = g_nMiB * 1024 * 1024;
    CRng rng{0x9E3779B97F4A7C15ull};
    const char* words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
    std::string rec;
    int64_t written = 0, lines = 0;
    while (written < target) {
        rec = std::to_string(lines);
        rec += ',';
        rec += words[rng.Next() % 8];
        rec += ',';
        rec += words[rng.Next() % 8];
        rec += ',';
        rec += std::to_string(int64_t(rng.Next() % 2000001) - 1000000);
        if (reals && rng.Next() % 20 == 0)
            rec += "." + std::to_string(rng.Next() % 1000);
        for (int c = 0; c < 4; ++c) {
            rec += ',';
            rec += std::to_string(rng.Next() % 100000000);
        }
        rec += ",x\n";
        out << rec;
        written += int64_t(rec.size());
        ++lines;
    }
    return lines;
}

struct CInput {
    std::string path;
    int64_t lines = 0;
};

const CInput& Input(bool reals)
{
    static std::map<bool, CInput> inputs;
    auto it = inputs.find(reals);
    if (it == inputs.end()) {
        CInput in;
        in.path = (ov::bench::ScratchFolder() / (reals ? "reals.csv" : "integers.csv")).string();
        in.lines = WriteCsv(in.path, reals);
        it = inputs.emplace(reals, in).first;
    }
    return it->second;
}

const char* FileName(bool reals)
{
    return reals ? "reals" : "integers";
}

/// datamash's sum and count of column 4 (1-based), or false.
bool DatamashSum(const std::string& path, double& sum, int64_t& count)
{
    const std::string command = "datamash -t, --format=%.6f sum 4 count 4 < '" + path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return false;
    double n = 0;
    const bool read = std::fscanf(pipe, "%lf,%lf", &sum, &n) == 2;
    count = int64_t(n);
    return ::pclose(pipe) == 0 && read;
}

/// One document at a time, read in place: the one of the running row.
CBasicDoc* OpenDoc(bool reals)
{
    static std::unique_ptr<CBasicDoc> doc;
    static int key = -1;
    if (key == int(reals))
        return doc.get();
    doc.reset();
    key = -1;
    std::unique_ptr<CBasicDoc> fresh = ov::bench::OpenBenchDoc(Input(reals).path, 65001, true);
    if (!fresh)
        return nullptr;
    fresh->m_nCsvMode = 1;
    doc = std::move(fresh);
    key = int(reals);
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

void Peer(benchmark::State& state, bool reals, bool awk)
{
    const char* program = awk ? "awk" : "datamash";
    if (!ov::bench::HaveProgram(program)) {
        state.SkipWithError("the peer is not installed");
        return;
    }
    const CInput& in = Input(reals);
    const std::string name = std::string(awk ? "awk" : "datamash") + " " + FileName(reals);
    for (auto _ : state) {
        const double s = awk ? TimeCommand({"awk", "-F,", "{s+=$4} END{print s}", in.path})
                             : TimeCommand({"sh", "-c", "datamash -t, sum 4 < '" + in.path + "'"});
        if (s < 0) {
            state.SkipWithError("the command failed");
            return;
        }
        Record(state, name, s, in.lines);
    }
}

void Sum(benchmark::State& state, bool reals, int threads)
{
    g_nMaxThread = threads;
    CBasicDoc* doc = OpenDoc(reals);
    if (!doc) {
        state.SkipWithError("open failed");
        return;
    }
    const int64_t n = doc->GetLogicalLines();
    double want = 0;
    int64_t wantCount = 0;
    const bool peer = DatamashSum(Input(reals).path, want, wantCount);
    const std::string name = std::string("sum ") + std::to_string(threads) + "t " + FileName(reals);
    for (auto _ : state) {
        double real = 0;
        int64_t integer = 0, count = 0;
        const Clock::time_point start = Clock::now();
        const int32_t status = doc->SumCellNumbers(3, 3, CPointU{0, 0}, CPointU{0, n}, &real, &integer, &count);
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        const double got = status == S_SUM_IS_REAL ? real : double(integer);
        const bool same = !peer || (count == wantCount && (reals ? std::abs(got - want) <= std::abs(want) * 1e-9
                                                                 : integer == int64_t(std::llround(want))));
        if (status < 0 || (status == S_SUM_IS_REAL) != reals || !same) {
            state.SkipWithError("the sum differs from datamash's");
            return;
        }
        Record(state, name, s, n);
    }
    state.counters["lines"] = double(n);
}

/// The text sum over every line of the document (every number of every cell), on 15
/// threads; its table row gives the ratio to the block sum of one column.
void TextSum(benchmark::State& state, bool reals)
{
    g_nMaxThread = 15;
    CBasicDoc* doc = OpenDoc(reals);
    if (!doc) {
        state.SkipWithError("open failed");
        return;
    }
    const int64_t n = doc->GetLogicalLines();
    const std::string name = std::string("text 15t ") + FileName(reals);
    for (auto _ : state) {
        double real = 0;
        int64_t integer = 0, count = 0;
        const Clock::time_point start = Clock::now();
        const int32_t status = doc->SumCellNumbers(-1, -1, CPointU{0, 0}, CPointU{0, n}, &real, &integer, &count);
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        if (status < 0) {
            state.SkipWithError("the text sum failed");
            return;
        }
        state.counters["count"] = double(count);
        Record(state, name, s, n);
    }
    state.counters["lines"] = double(n);
}

void Register()
{
    for (const bool reals : {false, true}) {
        const std::string file = FileName(reals);
        for (const bool awk : {false, true})
            benchmark::RegisterBenchmark(("Peer/" + std::string(awk ? "awk/" : "datamash/") + file).c_str(), Peer,
                                         reals, awk)
                ->UseManualTime()
                ->Iterations(3)
                ->Unit(benchmark::kMillisecond);
        for (const int threads : {1, 15})
            benchmark::RegisterBenchmark(("Sum/" + std::to_string(threads) + "t/" + file).c_str(), Sum, reals, threads)
                ->UseManualTime()
                ->Iterations(3)
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("TextSum/15t/" + file).c_str(), TextSum, reals)
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    }
}

void PrintTable()
{
    std::printf("\n%-28s %10s %12s %12s %9s %s\n", "row", "best s", "lines", "/ datamash", "/ awk", "aim");
    for (const auto& [name, s] : g_seconds) {
        const bool reals = name.find("reals") != std::string::npos;
        const auto ratio = [&](const char* peer) {
            const auto it = g_seconds.find(std::string(peer) + " " + FileName(reals));
            return it != g_seconds.end() && it->second > 0 ? s / it->second : 0;
        };
        const bool aim = name.rfind("sum 15t", 0) == 0;
        if (name.rfind("text 15t", 0) == 0) {
            const auto block = g_seconds.find(std::string("sum 15t ") + FileName(reals));
            std::printf("%-28s %10.3f %12lld %12.2f %9.2f / block sum %.2f (<= 1.5)\n", name.c_str(), s,
                        (long long)g_lines[name], ratio("datamash"), ratio("awk"),
                        block != g_seconds.end() && block->second > 0 ? s / block->second : 0.0);
            continue;
        }
        std::printf("%-28s %10.3f %12lld %12.2f %9.2f %s\n", name.c_str(), s, (long long)g_lines[name],
                    ratio("datamash"), ratio("awk"), aim ? "<= 0.5 of datamash" : "");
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
