#pragma once
// Console output of a benchmark program followed by a table of time ratios against their
// aims, and the main that reads --mib before Google Benchmark sees the command line.

#include "bench/support/bench_main.h"
#include "core/runtime/host/host_settings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ov::bench {

/// One row of the ratio table: time of benchmark a over time of benchmark b.
struct CRatioRow {
    const char* what;
    std::string a, b;
    const char* aim;
};

/// Prints the usual console output, then the ratio of each row's medians (or single
/// runs; a median is named with its "_median" suffix); a row whose benchmark a or b did not
/// report is printed with the name it could not find. With showLines the "lines" counter of
/// benchmark a is printed too.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    CRatioReporter(std::vector<CRatioRow> rows, bool showLines) : m_rows(std::move(rows)), m_bShowLines(showLines) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median") {
                m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
                if (r.counters.count("lines"))
                    m_lines[r.benchmark_name()] = int64_t(r.counters.at("lines").value);
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (m_bShowLines)
            std::printf("\n%-58s %8s %10s %s\n", "ratio (time / time)", "measured", "lines", "aim");
        else
            std::printf("\n%-58s %8s %s\n", "ratio (time / time)", "measured", "aim");
        for (const CRatioRow& row : m_rows) {
            if (!m_times.count(row.a) || !m_times.count(row.b)) {
                std::printf("%-58s %8s no result named %s\n", row.what, "-",
                            (m_times.count(row.a) ? row.b : row.a).c_str());
                continue;
            }
            if (m_times[row.b] <= 0)
                continue;
            const double ratio = m_times[row.a] / m_times[row.b];
            if (m_bShowLines)
                std::printf("%-58s %8.2f %10lld %s\n", row.what, ratio, static_cast<long long>(m_lines[row.a]),
                            row.aim);
            else
                std::printf("%-58s %8.2f %s\n", row.what, ratio, row.aim);
        }
    }

private:
    std::vector<CRatioRow> m_rows;
    bool m_bShowLines;
    std::map<std::string, double> m_times;
    std::map<std::string, int64_t> m_lines;
};

/// Takes "--mib N" (at least 1) into mib, starts the core and runs the benchmarks with
/// the ratio table of rows.
inline int RunWithRatios(int argc, char** argv, int64_t& mib, std::vector<CRatioRow> rows, bool showLines)
{
    TakeMibOption(argc, argv, mib);
    ov::StartCore();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CRatioReporter reporter(std::move(rows), showLines);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace ov::bench
