// The look for table rows over several lines that a sort of a separated-values table makes
// before it moves a line, against the sort itself by a column on the same table, in memory
// and read in place. Every row holds a quoted cell (with a separator, no line break), so the
// look runs the layout's scanner over every line and finds nothing: its most costly case.
// Prints the look's time as a ratio to the sort's (the sort includes the look).
//
//   sort_records_bench [--lines N] [benchmark options]     (default 2,000,000 lines)

#include "bench/support/best_seconds.h"
#include "bench/support/bench_main.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/doc_undo.h"
#include "core/document/basic_doc.h"
#include "core/document/sort/sort_doc.h"
#include "core/document/sort/sort_records.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/locale/sort_flags.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

int64_t g_nLines = 2'000'000;
int g_nCores = 15;
ov::bench::BestSeconds g_seconds;

/// Rows of a word, a quoted cell holding a separator, a number and a word.
const std::string& InputPath()
{
    static std::string path;
    if (path.empty()) {
        path = (ov::bench::ScratchFolder() / "records.csv").string();
        std::ofstream out(path, std::ios::binary);
        std::mt19937_64 rng(46);
        for (int64_t i = 0; i < g_nLines; ++i)
            out << ov::bench::SixLetterWord(rng()) << ",\"" << ov::bench::SixLetterWord(rng()) << ", "
                << ov::bench::SixLetterWord(rng()) << "\"," << rng() % 1000000 << "," << ov::bench::SixLetterWord(rng())
                << "\n";
    }
    return path;
}

CBasicDoc* Doc(bool inPlace)
{
    static std::unique_ptr<CBasicDoc> docs[2];
    std::unique_ptr<CBasicDoc>& doc = docs[inPlace ? 1 : 0];
    if (!doc) {
        doc = ov::bench::OpenBenchDoc(InputPath(), 65001, inPlace);
        if (doc)
            doc->m_nCsvMode = 1;  // the comma-separated mode of the default list (line breaks in quotes)
    }
    return doc.get();
}

std::string Where(bool inPlace) { return inPlace ? " in place" : " memory"; }

void Look(benchmark::State& state, bool inPlace)
{
    CBasicDoc* doc = Doc(inPlace);
    if (!doc) {
        state.SkipWithError("open failed");
        return;
    }
    const int64_t end = doc->GetLineCount() - 1;  // the empty last line
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const ov::HRESULT status = ov::sortdoc::RefuseRecordsOverLines(*doc, 0, end, nullptr);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (status != 0) {
            state.SkipWithError("the look found a row over several lines or failed");
            return;
        }
        ov::bench::RecordBest(g_seconds, state, "look" + Where(inPlace), seconds);
    }
}

void SortByColumn(benchmark::State& state, bool inPlace)
{
    CBasicDoc* doc = Doc(inPlace);
    if (!doc) {
        state.SkipWithError("open failed");
        return;
    }
    g_nMaxThread = g_nCores;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (doc->Sort(ov::SortAscendingBit | ov::ovSortBinaryComparison, u"", 0) != 0) {
            state.SkipWithError("sort failed");
            return;
        }
        ov::bench::RecordBest(g_seconds, state, "sort by a column" + Where(inPlace),
                              std::chrono::duration<double>(Clock::now() - start).count());
        state.PauseTiming();
        ov::bench::UndoStep(*doc, false);
        state.ResumeTiming();
    }
}

void Register()
{
    for (const bool inPlace : {false, true}) {
        benchmark::RegisterBenchmark(("look" + Where(inPlace)).c_str(), Look, inPlace)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("sort by a column" + Where(inPlace)).c_str(), SortByColumn, inPlace)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

void PrintTable()
{
    std::printf("\n%-12s %12s %12s %8s\n", "storage", "look s", "sort s", "ratio");
    for (const bool inPlace : {false, true}) {
        const std::string w = Where(inPlace);
        if (!g_seconds.count("look" + w) || !g_seconds.count("sort by a column" + w))
            continue;
        const double look = g_seconds["look" + w], sort = g_seconds["sort by a column" + w];
        std::printf("%-12s %12.3f %12.3f %8.3f\n", w.c_str() + 1, look, sort, look / sort);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    g_nCores = int(std::max(1u, std::min(15u, std::thread::hardware_concurrency())));
    g_HostSettings.m_nMaxUndoSize = 0xFFFFFFFFu;
    Register();
    const int rc = ov::bench::RunWithCore(argc, argv);
    PrintTable();
    return rc;
}
