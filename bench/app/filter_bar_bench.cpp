// The filter bar in a document window and the Advanced Filter sheet's list at size.
//
// The bar, under Xvfb, over the log of `ovdoc generate --kind log` (1 GiB, 10,034,971 lines,
// its lines held in memory), from the bar's Return (its apply) to the painted frame showing
// the filtered lines, beside peers run in the same run with their output piped here:
// - BM_FilterWorker: "worker-07 " (627,186 lines) beside `rg 'worker-07 ' log` (ratio_to_rg,
//   aim <= 1.5) and `grep` (ratio_to_grep, aim <= 0.7);
// - BM_FilterNegative: the lines without "INFO" (3,763,113) beside `rg -c -v INFO`
//   (ratio_to_rg_v, aim <= 1.5);
// - BM_FilterRemove: removing the filter of "worker-07 " (not timed: set again before each
//   iteration) beside `wc -l log` (ratio_to_wc, aim <= 1.0).
// The ratios are of middle values: the middle of the bar's three runs to the middle of three
// runs of the peer. Each benchmark also gives the lines it left shown (shown_lines) beside the
// lines each peer printed or counted (the same results), and splits its time into the pane's
// filter (filter_ms) and the window's part until the frame (to_frame_ms).
// OV_FILTER_BENCH_MIB sets the log's size in MiB (default 1024).
//
// The sheet's list: a pasted condition-list text of 10,000 conditions read into a sheet's
// list with its rows and checks made (what the table then shows), and the validation of such
// a list (every condition a number range that is parsed, the sheet's worst case), each
// against `mawk -F'\t' 'END{print NR}'` counting the records of the same text in the same
// run. Aims: the paste within 100 ms, the validation within 50 ms, each at most 10 times the
// peer.
//
// Without a display the program restarts itself under Xvfb; the user's settings and the
// files live in the program's scratch folder.

#include "app/documents/document.h"
#include "app/documents/gtk/document_window.h"
#include "app/find/advanced_filter.h"
#include "app/find/gtk/document_filter.h"
#include "app/find/gtk/filter_bar.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/user_defaults.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "bench/support/app_bench_main.h"
#include "bench/support/bench_files.h"
#include "bench/support/first_frame.h"
#include "bench/support/peer_runs.h"
#include "bench/support/ratio_reporter.h"
#include "core/search/find_flags.h"
#include "tools/ovdoc/roundtrip.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <time.h>

namespace {

using ov::bench::Spin;

namespace fs = std::filesystem;
using namespace ov::gtk;

constexpr int Conditions = 10000;

// ---- the filter bar in a window ------------------------------------------------------------

double Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

const std::string& LogFile()
{
    static const std::string path = [] {
        const char* size = std::getenv("OV_FILTER_BENCH_MIB");
        const uint64_t mib = size ? std::max<uint64_t>(std::strtoull(size, nullptr, 10), 1) : 1024;
        const std::string file = (ov::bench::ScratchFolder() / "filter.log").string();
        if (!ov::roundtrip::GenerateInput(file, ov::roundtrip::EInput::Log, mib << 20))
            std::fprintf(stderr, "filter_bar_bench: cannot write %s\n", file.c_str());
        ov::roundtrip::TimeCommand({"cat", file});  // one warming read
        return file;
    }();
    return path;
}

/// The log open in a window with its lines in memory and its filter bar shown: its id, 0
/// with error set.
uint64_t LogDocument(std::string& error)
{
    static uint64_t id = 0;
    if (id)
        return id;
    static GtkApplication* app = [] {
        GtkApplication* made = gtk_application_new("org.orvane.Bench.Filter", G_APPLICATION_NON_UNIQUE);
        g_application_register(G_APPLICATION(made), nullptr, nullptr);
        g_application_hold(G_APPLICATION(made));
        OVInstallDocumentToolkit();
        return made;
    }();
    OVSetOptionInt("UseFileBased", 0);
    OVApplyCoreOptions();
    OVUserDefaults::Standard().SetBool("OVFilterIncremental", false);
    const uint64_t opened = OVOpenDocument(app, LogFile(), error);
    if (!opened)
        return 0;
    const auto doc = OVDocumentOf(opened);
    Spin([&] { return !doc->Reading(); });
    GtkWidget* window = GTK_WIDGET(OVDocumentWindow(opened));
    Spin([&] { return gtk_widget_get_mapped(window) && !OVDocumentPanes(opened).empty(); });
    OVShowFilterBar(opened);
    Spin([&] { return OVFilterBarOf(opened) && gtk_widget_get_mapped(GTK_WIDGET(OVFilterBarOf(opened))); });
    id = opened;
    return id;
}

/// The bar's apply with text and flags (empty text: the filter removed), then the painted
/// frame after the run: the seconds between; run, when given, gets the seconds from the apply
/// to the end of the pane's filter (the rest is the window's until the frame).
double ApplyToFrame(uint64_t id, const std::u16string& text, uint64_t flags, double* run = nullptr)
{
    OvFilterBar* bar = OVFilterBarOf(id);
    OVFilterBarSetString(bar, text);
    OVFilterBarSetFlags(bar, flags);
    bool ran = false;
    double ranAt = 0;
    OVSetFilterRunObserver([&](uint64_t) {
        ran = true;
        ranAt = Now();
    });
    const double begin = Now();
    OVApplyFilterBar(id);
    Spin([&] { return ran; });
    ov::bench::WaitForRedrawnFrame(OVDocumentWindow(id), GTK_WIDGET(OVDocumentPanes(id).front()));
    const double seconds = Now() - begin;
    OVSetFilterRunObserver({});
    if (run)
        *run = ranAt - begin;
    return seconds;
}

constexpr int PeerRuns = 3;

/// The middle value of times (the mean of the middle two for an even count); 0 for none.
double Median(std::vector<double> times)
{
    if (times.empty())
        return 0;
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

/// A peer's seconds over the log, its output piped here; -1 when it is not installed. lines
/// gets the lines it printed, or the count it printed when that is its one line.
double Peer(const std::vector<std::string>& argv, int64_t& lines)
{
    lines = -1;
    if (!ov::bench::HaveProgram(argv.front().c_str()))
        return -1;
    std::vector<std::string> args = argv;
    args.push_back(LogFile());
    // The middle of three runs, as the bar's runs are taken: one run of a peer on a busy
    // machine can take several times its usual time.
    std::string out;
    std::vector<double> times;
    for (int i = 0; i < PeerRuns; ++i) {
        out.clear();
        times.push_back(ov::roundtrip::TimeCommand(args, &out));
    }
    const double seconds = Median(times);
    lines = std::count(out.begin(), out.end(), '\n');
    if (lines == 1 && !out.empty() && out[0] >= '0' && out[0] <= '9')
        lines = std::strtoll(out.c_str(), nullptr, 10);
    return seconds;
}

/// The lines of the document.
int64_t LogLines(uint64_t id)
{
    return OVDocumentOf(id)->CoreDocument()->GetLineCount();
}

/// The lines the filter leaves shown, as the peers count lines: the empty line after the
/// last line break (which the filter always shows) left out.
int64_t ShownLines(uint64_t id)
{
    CDocCore& core = *OVDocumentOf(id)->CoreDocument();
    int64_t n = core.GetLineCount();
    if (n > 0 && core.GetLineLength(n - 1, false) == 0)
        --n;
    int64_t shown = 0;
    for (int64_t line = 0; line < n; ++line)
        shown += !core.IsFilterHiddenLine(line);
    return shown;
}

/// Times filters by text and flags (before, when given, runs untimed ahead of each); the
/// peers' seconds become counters.
void RunFilter(benchmark::State& state, const std::u16string& text, uint64_t flags,
               const std::function<void(uint64_t id)>& before,
               const std::vector<std::pair<std::string, std::vector<std::string>>>& peers)
{
    std::string error;
    const uint64_t id = LogDocument(error);
    if (!id) {
        state.SkipWithError(error.c_str());
        return;
    }
    double total = 0, filtering = 0;
    int64_t runs = 0;
    std::vector<double> times;
    for (auto _ : state) {
        if (before)
            before(id);
        double run = 0;
        const double seconds = ApplyToFrame(id, text, flags, &run);
        state.SetIterationTime(seconds);
        total += seconds;
        filtering += run;
        times.push_back(seconds);
        ++runs;
    }
    state.counters["log_lines"] = double(LogLines(id));
    state.counters["shown_lines"] = double(ShownLines(id));
    const double own = Median(times);
    // The pane's filter alone, and the window's part after it until the frame.
    state.counters["filter_ms"] = runs ? filtering / double(runs) * 1000 : 0;
    state.counters["to_frame_ms"] = runs ? (total - filtering) / double(runs) * 1000 : 0;
    for (const auto& [name, argv] : peers) {
        int64_t lines = 0;
        const double peer = Peer(argv, lines);
        state.counters[name + "_ms"] = peer * 1000;
        state.counters[name + "_lines"] = double(lines);
        state.counters["ratio_to_" + name] = peer > 0 ? own / peer : 0;
    }
}

void BM_FilterWorker(benchmark::State& state)
{
    RunFilter(state, u"worker-07 ", ovFindReplaceCase, {},
              {{"rg", {"rg", "worker-07 "}}, {"grep", {"grep", "worker-07 "}}});
}
BENCHMARK(BM_FilterWorker)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FilterNegative(benchmark::State& state)
{
    RunFilter(state, u"INFO", ovFindReplaceCase | ovFindNegative, {}, {{"rg_v", {"rg", "-c", "-v", "INFO"}}});
}
BENCHMARK(BM_FilterNegative)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FilterRemove(benchmark::State& state)
{
    RunFilter(state, u"", ovFindReplaceCase,
              [](uint64_t id) { ApplyToFrame(id, u"worker-07 ", ovFindReplaceCase); }, {{"wc", {"wc", "-l"}}});
}
BENCHMARK(BM_FilterRemove)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- the Advanced Filter sheet's list ------------------------------------------------------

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
    const fs::path path = ov::bench::ScratchFolder() / name;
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
    // The settings and the files are the scratch folder's; the bar's ratios are counters.
    ov::bench::CRatioReporter reporter(
        {{"paste of 10,000 conditions / mawk records", "BM_PasteConditions", "BM_MawkRecords/manual_time", "<= 10 (and <= 100 ms)"},
         {"validation of 10,000 number ranges / mawk records", "BM_ValidateConditions", "BM_MawkRangeRecords/manual_time",
          "<= 10 (and <= 50 ms)"}},
        false);
    ov::bench::CApplicationBenchHooks hooks;
    hooks.reporter = &reporter;
    return ov::bench::RunApplicationBenchmarks(argc, argv, "filter_bar_bench", hooks);
}
