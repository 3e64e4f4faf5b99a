// The pivot table on a seeded comma file (default 1 GiB, 10 M lines: a row key of 10,000
// values, a column key of 50 values, an integer value and a filler cell), UTF-8 read in
// place, against datamash and Miller on the same file:
//   sum with row and column keys / `datamash -t, -s --header-in crosstab 1,2 sum 3`, and /
//   `mlr --icsv --ocsv stats1 -a sum -f v -g r,c then reshape -s c,v_sum`; the cells are
//   read back and compared with datamash's once (key order aside);
//   count without a column key / `datamash -t, -s --header-in groupby 1 count 1`;
//   MergeSortHashInfoYX of 10 M records on the hardware threads / std::sort of the same.
// `--mib N` scales the file and its line count. Each repetition opens the document again
// (not timed).

#include "bench/support/bench_files.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/ratio_reporter.h"
#include "core/document/basic_doc.h"
#include "core/document/csv/pivot.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/psort/hash_yx.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Register() must not call Input(): the file is written once, at the size this holds on the first
// call, and RunWithRatios gets the variable only after Register() has run.
int64_t g_nMiB = 1024;

// Writes the file on the first call and hands out the cached path afterwards. The stream closes on
// return, so the caller finds the whole file on disk.
const std::string& Input()
{
    static std::string path;
    if (!path.empty())
        return path;
    path = (ov::bench::ScratchFolder() / "pivot.csv").string();
    std::ofstream out(path, std::ios::binary);
    // Miller picks its columns by these names and datamash by position, so a change here must also
    // be made in the peer commands and in Request().
    out << "r,c,v,f\n";
    // 1024 MiB gives 10,000,000 lines and 1 MiB gives 9,765. The floor of 1,000 keeps the division
    // below away from zero.
    const int64_t lines = std::max<int64_t>(1000, g_nMiB * 10000000 / 1024);
    // 1,073,741,824 / 10,000,000 gives 107 bytes a line, the newline included.
    const int64_t perLine = g_nMiB * 1024 * 1024 / lines;
    std::mt19937_64 rng(20261219);
    std::string line;
    for (int64_t y = 0; y < lines; ++y) {
        // The cast comes before the subtraction because the generator's values are unsigned and
        // would wrap; the result runs from -1,000,000 to 1,000,000.
        line = "r" + std::to_string(rng() % 10000) + ",c" + std::to_string(rng() % 50) + "," +
               std::to_string(int64_t(rng() % 2000001) - 1000000) + ",";
        // Filler to the line length of the file's size.
        const int64_t fill = std::max<int64_t>(1, perLine - int64_t(line.size()) - 1);
        // With "r1234,c7,-56789," (16 bytes) the filler is 107 - 16 - 1 = 90 bytes, and the
        // newline makes 107. The filler cell has at least one character, even on a line already
        // too long.
        line.append(size_t(fill), char('a' + y % 26));
        line += '\n';
        out << line;
    }
    return path;
}

using ov::bench::DocText;

// Null when the file can't be read; Pivot() then skips the benchmark.
std::unique_ptr<CBasicDoc> OpenDoc()
{
    auto doc = std::make_unique<CBasicDoc>(nullptr, nullptr);
    if (!ov::bench::ReadBenchDoc(*doc, Input(), 65001, false))
        return nullptr;
    doc->m_nCsvMode = 1;
    return doc;
}

// Columns count from 0 here and from 1 in datamash: 0, 1 and 2 are its "crosstab 1,2 sum 3".
// Without a column key (-1) the row key itself is counted, as in "groupby 1 count 1". The one
// heading line matches --header-in.
CPivotData Request(bool columns)
{
    CPivotData data;
    data.m_nRowColumn = 0;
    data.m_nColColumn = columns ? 1 : -1;
    data.m_nValueColumn = columns ? 2 : 0;
    data.m_nType = columns ? PivotSum : PivotCount;
    data.m_nHeadingLines = 1;
    return data;
}

/// A peer program; datamash reads the file from its standard input.
void Peer(benchmark::State& state, std::vector<std::string> command)
{
    // Checked on the program's own name, before it is wrapped in sh, so a missing program isn't
    // reported as a failed command.
    if (!ov::bench::HaveProgram(command[0].c_str())) {
        state.SkipWithError("the program is not installed");
        return;
    }
    std::vector<std::string> args = command;
    if (command[0] == "datamash") {
        // sh takes the argument after the script as $0, here the input path, and the rest as "$@",
        // the command itself. Input() is called ahead of the loop, so writing the file is not
        // timed.
        args = {"sh", "-c", "\"$@\" < \"$0\"", Input()};
        args.insert(args.end(), command.begin(), command.end());
    } else {
        args.push_back(Input());
    }
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (!ov::bench::RunQuiet(args)) {
            state.SkipWithError("the command failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

// Used both for the timed peer and for the reference output in Pivot(), so the two can't drift
// apart.
const std::vector<std::string> Crosstab = {"datamash", "-t,", "-s", "--header-in", "crosstab", "1,2", "sum", "3"};

/// (row key, column key) -> cell of a cross table whose first line heads the columns;
/// datamash's "N/A" and our empty cells are no cell.
std::map<std::pair<std::string, std::string>, std::string> Cells(const std::string& text)
{
    // Keyed by names, so the order of rows and columns doesn't matter. Values are compared as
    // text: the same number written in two ways would count as a difference.
    std::map<std::pair<std::string, std::string>, std::string> cells;
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> heads;
    for (bool first = true; std::getline(in, line); first = false) {
        std::vector<std::string> parts;
        std::stringstream split(line);
        for (std::string part; std::getline(split, part, ',');)
            parts.push_back(part);
        // getline yields no part after a final comma: "r1,5," splits into two parts, and this adds
        // the empty third.
        if (!line.empty() && line.back() == ',')
            parts.emplace_back();
        if (first) {
            heads = parts;
            continue;
        }
        // Under the heading ",c0,c1,c2" the line "r1,5,,7" gives (r1,c0) = 5 and (r1,c2) = 7. An
        // empty line has no parts and adds nothing.
        for (size_t i = 1; i < parts.size() && i < heads.size(); ++i)
            if (!parts[i].empty() && parts[i] != "N/A")
                cells[{parts[0], heads[i]}] = parts[i];
    }
    return cells;
}

void Pivot(benchmark::State& state, bool columns)
{
    // Saved here and put back after the loop. Every early exit in the loop is a break, as a return
    // would leave the setting off for later benchmarks.
    const bool adjust = g_HostSettings.m_bAdjustColumnAuto;
    g_HostSettings.m_bAdjustColumnAuto = false;
    int64_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CBasicDoc> doc = OpenDoc();
        if (!doc) {
            state.SkipWithError("open failed");
            break;
        }
        // Taken before the pivot, because afterwards the document's text is the resulting table.
        // That is also why each iteration opens a new document.
        lines = doc->GetLineCount();
        CPivotData data = Request(columns);
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        const ov::HRESULT status = doc->PivotTable(data);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (status != 0) {
            state.SkipWithError("the pivot failed");
            break;
        }
        state.PauseTiming();
        // Static, so the comparison runs once per process, in the first iteration with a column
        // key, and outside the measured time.
        static bool compared = false;
        if (columns && !compared && ov::bench::HaveProgram("datamash")) {
            compared = true;
            const std::string theirs = (ov::bench::ScratchFolder() / "datamash.csv").string();
            // $0 is the input and $1 the output path; shift drops $1 but leaves $0, so "$@" is
            // then the datamash command alone.
            std::vector<std::string> args{"sh", "-c", "o=$1; shift; \"$@\" < \"$0\" > \"$o\"", Input(), theirs};
            args.insert(args.end(), Crosstab.begin(), Crosstab.end());
            ov::bench::RunQuiet(args);
            std::ifstream in(theirs, std::ios::binary);
            const std::string expected((std::istreambuf_iterator<char>(in)), {});
            const auto a = Cells(DocText(*doc)), b = Cells(expected);
            // The number of equal cells, at most 10,000 * 50 = 500,000. Two empty tables are equal
            // too, but show up as 0.
            state.counters["same_cells"] = double(a == b ? a.size() : 0);
            if (a != b) {
                state.SkipWithError("the cells differ from datamash's");
                break;
            }
        }
        doc.reset();
        state.ResumeTiming();
    }
    g_HostSettings.m_bAdjustColumnAuto = adjust;
    state.counters["lines"] = double(lines);
}

std::vector<HASH_INFO256_YX> SortRecords()
{
    // The count is fixed and doesn't follow --mib. Each record carries four random words and its
    // own index.
    std::vector<HASH_INFO256_YX> v(10000000);
    std::mt19937_64 rng(7);
    for (size_t i = 0; i < v.size(); ++i) {
        v[i] = HASH_INFO256_YX{{rng(), rng(), rng(), rng()}, int64_t(i), 0};
    }
    return v;
}

void SortBench(benchmark::State& state, bool merge)
{
    const std::vector<HASH_INFO256_YX> input = SortRecords();
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh copy each time, because the sort works in place and a second pass would
        // otherwise get sorted input.
        std::vector<HASH_INFO256_YX> v = input;
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        if (merge)
            MergeSortHashInfoYX(v.data(), v.data() + v.size(), HashInfoYX::Compare256Y);
        else
            std::sort(v.begin(), v.end(), HashInfoYX::Compare256Y);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        benchmark::DoNotOptimize(v.data());
    }
    state.counters["lines"] = double(input.size());
}

// The names and iteration counts here make up the run names that main() looks up, such as
// "Pivot/count_row/iterations:3/manual_time"; change both together.
void Register()
{
    // stats1 names its result v_sum, and reshape then turns each value of c into a column, which
    // gives the same layout as the crosstab.
    const std::vector<std::string> mlr = {"mlr",  "--icsv",  "--ocsv", "stats1",  "-a",  "sum", "-f",
                                          "v",    "-g",      "r,c",    "then",    "reshape", "-s", "c,v_sum"};
    const std::vector<std::string> groupby = {"datamash", "-t,", "-s", "--header-in", "groupby", "1", "count", "1"};
    benchmark::RegisterBenchmark("Peer/datamash_crosstab", Peer, Crosstab)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Peer/mlr_pivot", Peer, mlr)->UseManualTime()->Iterations(1)->Unit(
        benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Peer/datamash_groupby_count", Peer, groupby)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Pivot/sum_row_col", Pivot, true)
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Pivot/count_row", Pivot, false)
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Sort/MergeSortHashInfoYX", SortBench, true)
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Sort/std_sort", SortBench, false)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv)
{
    Register();
    // Each row gives a label, our run, the run it is divided by and the target for that ratio;
    // 0.167 asks for about a sixth of std::sort's time.
    return ov::bench::RunWithRatios(
        argc, argv, g_nMiB,
        {
            {"sum, row and column keys / datamash crosstab", "Pivot/sum_row_col/iterations:3/manual_time",
             "Peer/datamash_crosstab/iterations:1/manual_time", "<= 0.5"},
            {"sum, row and column keys / mlr stats1 + reshape", "Pivot/sum_row_col/iterations:3/manual_time",
             "Peer/mlr_pivot/iterations:1/manual_time", "<= 0.2"},
            {"count, row key / datamash groupby count", "Pivot/count_row/iterations:3/manual_time",
             "Peer/datamash_groupby_count/iterations:1/manual_time", "<= 0.3"},
            {"MergeSortHashInfoYX 10 M / std::sort", "Sort/MergeSortHashInfoYX/iterations:3/manual_time",
             "Sort/std_sort/iterations:1/manual_time", "<= 0.167"},
        },
        true);
}
