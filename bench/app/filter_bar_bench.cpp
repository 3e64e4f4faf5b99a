// The Advanced Filter sheet's list at size: a pasted condition-list text of 10,000
// conditions read into a sheet's list with its rows and checks made (what the table then
// shows), and the validation of such a list (every condition a number range that is parsed,
// the sheet's worst case), each against `mawk -F'\t' 'END{print NR}'` counting the records
// of the same text in the same run. Aims: the paste within 100 ms, the validation within
// 50 ms, each at most 10 times the peer. The text lives in a private temporary folder.

#include "app/find/advanced_filter.h"
#include "app/settings/user_defaults.h"
#include "app/shell/strings.h"
#include "bench/support/peer_runs.h"
#include "bench/support/ratio_reporter.h"
#include "core/runtime/host/host_settings.h"
#include "core/search/find_flags.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path g_root;
constexpr int Conditions = 10000;

/// The condition-list text of n conditions: plain strings, expressions, columns, custom
/// ranges and number ranges in turn, as an exported list holds them.
std::u16string ListText(int n, bool ranges)
{
    std::u16string text;
    for (int i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        std::string line;
        if (ranges)
            line = "on\t[" + k + "," + std::to_string(i + 100) + "]\t-1\t#             \t0\t-1";
        else
            switch (i % 4) {
            case 0: line = "on\tworker-" + k + "\t-1\t C            \t0\t-1"; break;
            case 1: line = "on\tid[0-9]+" + k + "\t2\t  R     O     \t0\t-1"; break;
            case 2: line = "off\tvalue " + k + "\t-2\t    W         \t3\t8"; break;
            default: line = "on\t[" + k + ",99999]\t1\t#   F   O     \t0\t-1"; break;
            }
        text += Utf8ToU16(line) + u"\r\n";
    }
    return text;
}

void BM_PasteConditions(benchmark::State& state)
{
    const std::u16string text = ListText(Conditions, false);
    for (auto _ : state) {
        const std::shared_ptr<OVAdvancedFilterSheet> sheet = OVAdvancedFilterSheet::InitWithConditionsHeadings({}, {"a", "b", "c"});
        if (!sheet->InsertConditionsOfText(text) || sheet->Conditions().size() != size_t(Conditions)) {
            state.SkipWithError("the list was not read");
            return;
        }
        benchmark::DoNotOptimize(sheet->List().Rows()->Cell(Conditions - 1, 2));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Conditions);
}
BENCHMARK(BM_PasteConditions)->Unit(benchmark::kMillisecond);

void BM_ValidateConditions(benchmark::State& state)
{
    const std::shared_ptr<OVAdvancedFilterSheet> sheet = OVAdvancedFilterSheet::InitWithConditionsHeadings({}, {});
    if (!sheet->InsertConditionsOfText(ListText(Conditions, true))) {
        state.SkipWithError("the list was not read");
        return;
    }
    for (auto _ : state)
        if (!sheet->ValidateAll()) {
            state.SkipWithError("a condition did not pass");
            return;
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * Conditions);
}
BENCHMARK(BM_ValidateConditions)->Unit(benchmark::kMillisecond);

std::string WriteText(const char* name, bool ranges)
{
    const fs::path path = g_root / name;
    std::ofstream(path, std::ios::binary) << U16ToUtf8(ListText(Conditions, ranges));
    return path.string();
}

void BM_MawkRecords(benchmark::State& state)
{
    ov::bench::TimePeer(state, {"mawk", "-F\t", "END{print NR}"}, [] { return WriteText("list.tsv", false); });
}
BENCHMARK(BM_MawkRecords)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MawkRangeRecords(benchmark::State& state)
{
    ov::bench::TimePeer(state, {"mawk", "-F\t", "END{print NR}"}, [] { return WriteText("ranges.tsv", true); });
}
BENCHMARK(BM_MawkRangeRecords)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    std::string pattern = (fs::temp_directory_path() / "ov-filter-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return 1;
    g_root = pattern;
    ::setenv("XDG_CONFIG_HOME", (g_root / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (g_root / "state").c_str(), 1);
    ov::StartCore();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ov::bench::CRatioReporter reporter(
        {{"paste of 10,000 conditions / mawk records", "BM_PasteConditions", "BM_MawkRecords/manual_time", "<= 10 (and <= 100 ms)"},
         {"validation of 10,000 number ranges / mawk records", "BM_ValidateConditions", "BM_MawkRangeRecords/manual_time",
          "<= 10 (and <= 50 ms)"}},
        false);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(g_root, ec);
    return 0;
}
