// The find bar's Replace All and the count over all documents in document windows, from the
// call the bar's button makes to the painted frame with the status text, over generated logs
// (`ovdoc generate --kind log`), their lines held in memory:
// - BM_ReplaceAllDense: "INFO" -> "INFO!" over the 1 GiB log (10,034,971 lines, 6,271,858 of
//   them change), beside the pane's replace all called alone (ratio_to_pane) and
//   `sed 's/INFO/INFO!/g' log > /dev/null` (ratio_to_sed);
// - BM_ReplaceAllRare: "request 0010030000 " (one line) beside `rg -n -m1` of it (ratio_to_rg);
// - BM_CountAllDocuments: "INFO" counted over 10 tabs of 100 MiB each beside `rg -c INFO` over
//   the ten files (ratio_to_rg_c).
// - BM_BatchFindAbsent: the Find panel's Find Next of any of 20 literals "needle10" ...
//   "needle29" (none occurs: the whole log is scanned) beside `rg -n -m1 -F -f` (ratio_to_rg);
// - BM_BatchReplaceOnePass: the panel's one-pass replace of the 20 literals "worker-10" ...
//   "worker-29" (each by itself with "!") over the big log beside the pane's batch replace
//   alone (ratio_to_pane) and `sed` with the 20 expressions (ratio_to_sed, measured once);
// - BM_BatchCount: the panel's count of the 20 worker literals beside twenty runs of
//   `rg -c -F` (ratio_to_rg_c).
// Each replace is undone after its iteration (not timed), so every iteration starts from the
// same text. Peers run in the same run on the same files. The two Replace All rows time the
// bar and the pane alone once each an iteration, taking turns at going first, and report
// medians (the ratio: the median of each pair's ratio).
//
// OV_FIND_BENCH_MIB sets the big log's size in MiB (default 1024), OV_FIND_BENCH_TAB_MIB
// each tab's (default 100) and OV_FIND_BENCH_PAIRS the pairs of the Replace All rows
// (default 4). Without a display the program restarts itself under
// dbus-run-session and xvfb-run; the user's settings are kept in the program's scratch folder.

#include "app/documents/document.h"
#include "app/documents/gtk/document_window.h"
#include "app/find/batch_panel.h"
#include "app/find/find_state.h"
#include "app/find/gtk/document_find.h"
#include "app/find/gtk/find_panel.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/user_defaults.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "bench/support/app_bench_main.h"
#include "bench/support/bench_files.h"
#include "bench/support/median.h"
#include "core/search/find_flags.h"
#include "core/view/basic_view.h"
#include "tools/ovdoc/roundtrip.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <time.h>

namespace {

using ov::bench::Spin;

using namespace ov::gtk;

double Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

uint64_t EnvNumber(const char* variable, uint64_t fallback)
{
    const char* size = std::getenv(variable);
    return size ? std::max<uint64_t>(std::strtoull(size, nullptr, 10), 1) : fallback;
}

std::string Generated(const std::string& name, uint64_t mib)
{
    const std::string file = (ov::bench::ScratchFolder() / name).string();
    if (!ov::roundtrip::GenerateInput(file, ov::roundtrip::EInput::Log, mib << 20))
        std::fprintf(stderr, "find_replace_bench: cannot write %s\n", file.c_str());
    ov::roundtrip::TimeCommand({"cat", file});  // one warming read
    return file;
}

const std::string& BigLog()
{
    static const std::string path = Generated("big.log", EnvNumber("OV_FIND_BENCH_MIB", 1024));
    return path;
}

const std::vector<std::string>& TabLogs()
{
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> files;
        for (int k = 0; k < 10; ++k)
            files.push_back(Generated("tab" + std::to_string(k) + ".log", EnvNumber("OV_FIND_BENCH_TAB_MIB", 100)));
        return files;
    }();
    return paths;
}

GtkApplication* App()
{
    static GtkApplication* app = [] {
        GtkApplication* made = gtk_application_new("org.orvane.Bench.Replace", G_APPLICATION_NON_UNIQUE);
        g_application_register(G_APPLICATION(made), nullptr, nullptr);
        g_application_hold(G_APPLICATION(made));
        OVInstallDocumentToolkit();
        return made;
    }();
    return app;
}

/// The documents open now: the big log's (one) or the tabs' (ten); the other set is closed
/// first, so that the two never fill memory together.
std::vector<uint64_t> Open(const std::vector<std::string>& files, std::string& error)
{
    static std::vector<std::string> openFiles;
    static std::vector<uint64_t> open;
    if (openFiles == files)
        return open;
    for (uint64_t id : open)
        OVCloseDocument(id);
    open.clear();
    openFiles.clear();
    OVSetOptionInt("UseFileBased", 0);
    OVUserDefaults::Standard().SetInt("OVOpenIn", 1);  // tabs of one window
    OVApplyCoreOptions();
    for (const std::string& file : files) {
        const uint64_t id = OVOpenDocument(App(), file, error);
        if (!id)
            return {};
        auto doc = OVDocumentOf(id);
        Spin([&] { return !doc->Reading(); });
        GtkWidget* window = GTK_WIDGET(OVDocumentWindow(id));
        Spin([&] { return gtk_widget_get_mapped(window) && !OVDocumentPanes(id).empty(); });
        open.push_back(id);
    }
    openFiles = files;
    OVSelectDocument(open.front());
    return open;
}

/// Runs work, then spins until the window has painted a frame after it: the seconds between.
double ToFrame(uint64_t id, const std::function<void()>& work, double* call = nullptr)
{
    GtkWidget* window = GTK_WIDGET(OVDocumentWindow(id));
    bool painted = false;
    const double begin = Now();
    work();
    if (call)
        *call += Now() - begin;
    g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint",
                     G_CALLBACK(+[](GdkFrameClock* self, gpointer data) {
                         g_signal_handlers_disconnect_by_data(self, data);
                         *static_cast<bool*>(data) = true;
                     }),
                     &painted);
    gtk_widget_queue_draw(GTK_WIDGET(OVDocumentPanes(id).front()));
    Spin([&] { return painted; });
    return Now() - begin;
}

/// The caret to the top without a selection.
void CaretToTop(uint64_t id)
{
    OvEditorView* pane = OVDocumentPanes(id).front();
    ov::CBasicView& view = *OVCoreViewOf(pane);
    view.m_ViewData.m_bSel = 0;
    view.SetLogicalCaretData(CPointU{0, 0}, false);
    OVCaretMoved(pane);
}

/// A peer's seconds on files (its output piped here: some skip their work for /dev/null),
/// -1 when it is not installed. A peer that finds nothing exits with 1.
double Peer(std::vector<std::string> argv, const std::vector<std::string>& files, std::string* out = nullptr)
{
    if (!ov::bench::HaveProgram(argv.front().c_str()))
        return -1;
    std::string command = "\"$0\"";
    for (size_t i = 1; i < argv.size(); ++i)
        command += " '" + argv[i] + "'";
    command += " \"$@\"; test $? -le 1";
    std::vector<std::string> shell = {"sh", "-c", command, argv.front()};
    shell.insert(shell.end(), files.begin(), files.end());
    std::string text;
    const double seconds = ov::roundtrip::TimeCommand(shell, &text);
    if (out)
        *out = text;
    return seconds;
}

/// The replace pairs of a run (OV_FIND_BENCH_PAIRS, default 4): each pair times the bar's
/// Replace All and the pane's alone once.
int64_t ReplacePairs()
{
    static const int64_t pairs = int64_t(EnvNumber("OV_FIND_BENCH_PAIRS", 4));
    return pairs;
}

using ov::bench::Median;

/// Replace All from the bar over the big log and the same replace by the pane alone, once
/// each an iteration (the iteration's time is the bar's), each undone after it; both must
/// replace at least atLeast strings, and the same number. The two take turns at going first
/// (bar, pane; pane, bar; ...): the first run after the warming one, or after an undo of a
/// different size, meets the memory otherwise than the second. The ratios are the medians of
/// the pairs' own ratios, so that a slow minute of the machine weighs on both sides of a pair.
void RunReplaceAll(benchmark::State& state, const std::u16string& find, const std::u16string& with, int64_t atLeast,
                   const std::function<void(double own)>& peers)
{
    std::string error;
    const std::vector<uint64_t> ids = Open({BigLog()}, error);
    if (ids.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const uint64_t id = ids.front();
    OvEditorView* pane = OVDocumentPanes(id).front();
    OVFindBar::SetFindString(find);
    OVFindBar::SetReplaceString(with);
    OVFindBar::SetFindFlags(ovFindReplaceCase);
    std::vector<double> bar, paneFrame, barCall, paneCall, ratios, callRatios;
    int64_t runs = 0, replaced = 0;
    // One replace and its undo first: the first replace over a text just read maps the memory
    // of the lines it rewrites, which every later one finds mapped.
    {
        int64_t warm = 0;
        CaretToTop(id);
        OVReplaceAllString(pane, find, with, OVFindBar::FindFlags() | ovFindNext, &warm);
        OVCoreViewOf(pane)->UndoRedo(false);
    }
    for (auto _ : state) {
        int64_t alone = 0;
        double paneSeconds = 0, paneCallSeconds = 0;
        const auto paneAlone = [&] {
            CaretToTop(id);
            paneSeconds = ToFrame(id, [&] {
                OVReplaceAllString(pane, find, with, OVFindBar::FindFlags() | ovFindNext, &alone);
            }, &paneCallSeconds);
            OVCoreViewOf(pane)->UndoRedo(false);
        };
        if (runs % 2)
            paneAlone();
        CaretToTop(id);
        double callSeconds = 0;
        const double seconds = ToFrame(id, [&] { replaced = OVReplaceAllMatches(id, false); }, &callSeconds);
        state.SetIterationTime(seconds);
        OVCoreViewOf(pane)->UndoRedo(false);
        if (runs % 2 == 0)
            paneAlone();
        ++runs;
        if (replaced < atLeast || alone != replaced) {
            state.SkipWithError("the replace did not replace what it should");
            return;
        }
        bar.push_back(seconds);
        barCall.push_back(callSeconds);
        paneFrame.push_back(paneSeconds);
        paneCall.push_back(paneCallSeconds);
        // A pair whose pane time is too short to be measured gives no ratio.
        if (paneSeconds > 0)
            ratios.push_back(seconds / paneSeconds);
        if (paneCallSeconds > 0)
            callRatios.push_back(callSeconds / paneCallSeconds);
    }
    state.counters["replaced"] = double(replaced);
    state.counters["bar_ms"] = Median(bar) * 1000;
    state.counters["pane_ms"] = Median(paneFrame) * 1000;
    state.counters["ratio_to_pane"] = Median(ratios);
    // The calls alone, without the frame after them.
    state.counters["call_ms"] = Median(barCall) * 1000;
    state.counters["pane_call_ms"] = Median(paneCall) * 1000;
    state.counters["call_ratio_to_pane"] = Median(callRatios);
    peers(Median(bar));
}

void BM_ReplaceAllDense(benchmark::State& state)
{
    RunReplaceAll(state, u"INFO", u"INFO!", 1, [&](double own) {
        const double sed = ov::roundtrip::TimeCommand({"sed", "s/INFO/INFO!/g", BigLog()});
        state.counters["sed_ms"] = sed * 1000;
        state.counters["ratio_to_sed"] = sed > 0 ? own / sed : 0;
    });
}
BENCHMARK(BM_ReplaceAllDense)->Iterations(ReplacePairs())->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReplaceAllRare(benchmark::State& state)
{
    RunReplaceAll(state, u"request 0010030000 ", u"request 0010030000! ", 0, [&](double own) {
        const double rg = Peer({"rg", "-n", "-m1", "request 0010030000 "}, {BigLog()});
        state.counters["rg_ms"] = rg * 1000;
        state.counters["ratio_to_rg"] = rg > 0 ? own / rg : 0;
    });
}
BENCHMARK(BM_ReplaceAllRare)->Iterations(ReplacePairs())->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CountAllDocuments(benchmark::State& state)
{
    std::string error;
    const std::vector<uint64_t> ids = Open(TabLogs(), error);
    if (ids.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    OVFindBar::SetFindString(u"INFO");
    OVFindBar::SetFindFlags(ovFindReplaceCase);
    double total = 0;
    int64_t runs = 0, counted = 0;
    for (auto _ : state) {
        const double seconds = ToFrame(ids.front(), [&] { counted = OVCountMatches(ids.front(), true); });
        state.SetIterationTime(seconds);
        total += seconds;
        ++runs;
    }
    std::string out;
    const double rg = Peer({"rg", "-c", "INFO"}, TabLogs(), &out);
    state.counters["matches"] = double(counted);
    state.counters["rg_c_ms"] = rg * 1000;
    state.counters["ratio_to_rg_c"] = rg > 0 && runs ? total / double(runs) / rg : 0;
}
BENCHMARK(BM_CountAllDocuments)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The 20 batch literals prefix10 ... prefix29, replaced by each one with "!".
std::vector<OVBatchItem> BatchItems(const std::string& prefix)
{
    std::vector<OVBatchItem> items;
    for (int k = 10; k < 30; ++k) {
        const std::u16string find = Utf8ToU16(prefix + std::to_string(k));
        OVBatchItem item = OVBatchItem::ItemWithFind(find, find + u"!");
        item.matchCase = true;
        items.push_back(item);
    }
    return items;
}

/// A file of the literals, one a line, for `rg -f`.
std::string PatternFile(const std::vector<OVBatchItem>& items, const std::string& name)
{
    const std::string file = (ov::bench::ScratchFolder() / name).string();
    std::ofstream out(file, std::ios::binary);
    for (const OVBatchItem& item : items)
        out << U16ToUtf8(item.find) << "\n";
    return file;
}

/// The Find panel on its batch page with items, the big log open and current.
uint64_t BatchSetUp(benchmark::State& state, const std::vector<OVBatchItem>& items, bool replace)
{
    std::string error;
    const std::vector<uint64_t> ids = Open({BigLog()}, error);
    if (ids.empty()) {
        state.SkipWithError(error.c_str());
        return 0;
    }
    OVBatchPanel::Shared().SetItems(items);
    OVFindBar::SetFindFlags(0);
    ov::gtk::OVFindPanel::Shared().ShowPage(replace, true);
    OVSelectDocument(ids.front());
    return ids.front();
}

void BM_BatchFindAbsent(benchmark::State& state)
{
    const std::vector<OVBatchItem> items = BatchItems("needle");
    const uint64_t id = BatchSetUp(state, items, false);
    if (!id)
        return;
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        CaretToTop(id);
        const double seconds = ToFrame(id, [&] { ov::gtk::OVFindPanel::Shared().Batch().FindAny(true); });
        state.SetIterationTime(seconds);
        total += seconds;
        ++runs;
    }
    const double rg = Peer({"rg", "-n", "-m1", "-F", "-f", PatternFile(items, "needles.txt")}, {BigLog()});
    state.counters["rg_ms"] = rg * 1000;
    state.counters["ratio_to_rg"] = rg > 0 && runs ? total / double(runs) / rg : 0;
}
BENCHMARK(BM_BatchFindAbsent)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BatchReplaceOnePass(benchmark::State& state)
{
    const std::vector<OVBatchItem> items = BatchItems("worker-");
    const uint64_t id = BatchSetUp(state, items, true);
    if (!id)
        return;
    OvEditorView* pane = OVDocumentPanes(id).front();
    std::vector<CBasicDoc::CMultiItem> multi;
    for (const OVBatchItem& item : items)
        multi.push_back(CBasicDoc::CMultiItem{item.find, item.replace, item.Flags()});
    double total = 0, paneTotal = 0, call = 0, paneCall = 0;
    int64_t runs = 0, alone = 0;
    const auto paneAlone = [&] {
        CaretToTop(id);
        paneTotal += ToFrame(id, [&] { OVReplaceBatch(pane, multi, ovFindNext, &alone); }, &paneCall);
        OVCoreViewOf(pane)->UndoRedo(false);
    };
    // A replace and its undo first: later ones find the memory of the lines mapped.
    paneAlone();
    paneTotal = paneCall = 0;
    for (auto _ : state) {
        // The two take turns at going first.
        if (runs % 2)
            paneAlone();
        CaretToTop(id);
        const double seconds = ToFrame(id, [&] { ov::gtk::OVFindPanel::Shared().Batch().ReplaceOnePass(); }, &call);
        state.SetIterationTime(seconds);
        total += seconds;
        OVCoreViewOf(pane)->UndoRedo(false);
        if (runs % 2 == 0)
            paneAlone();
        ++runs;
    }
    state.counters["replaced"] = double(alone);
    state.counters["pane_ms"] = runs ? paneTotal / double(runs) * 1000 : 0;
    state.counters["ratio_to_pane"] = paneTotal > 0 ? total / paneTotal : 0;
    // The calls alone, without the frame after them.
    state.counters["call_ms"] = runs ? call / double(runs) * 1000 : 0;
    state.counters["pane_call_ms"] = runs ? paneCall / double(runs) * 1000 : 0;
    std::vector<std::string> sed = {"sed"};
    for (const OVBatchItem& item : items)
        sed.insert(sed.end(), {"-e", "s/" + U16ToUtf8(item.find) + "/" + U16ToUtf8(item.replace) + "/g"});
    sed.push_back(BigLog());
    const double sedSeconds = ov::roundtrip::TimeCommand(sed);
    state.counters["sed_ms"] = sedSeconds * 1000;
    state.counters["ratio_to_sed"] = sedSeconds > 0 && runs ? total / double(runs) / sedSeconds : 0;
}
BENCHMARK(BM_BatchReplaceOnePass)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BatchCount(benchmark::State& state)
{
    const std::vector<OVBatchItem> items = BatchItems("worker-");
    const uint64_t id = BatchSetUp(state, items, false);
    if (!id)
        return;
    OVUserDefaults::Standard().SetBool("OVFindCountMatches", true);
    if (GtkWidget* count = ov::gtk::OVFindPanel::Shared().CurrentControl("IDC_COUNT"); GTK_IS_CHECK_BUTTON(count))
        gtk_check_button_set_active(GTK_CHECK_BUTTON(count), TRUE);
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const double seconds = ToFrame(id, [&] { ov::gtk::OVFindPanel::Shared().Batch().CountBatch(); });
        state.SetIterationTime(seconds);
        total += seconds;
        ++runs;
    }
    int64_t matches = 0;
    for (const OVBatchItem& item : OVBatchPanel::Shared().Items())
        matches += std::max<int64_t>(item.Count(), 0);
    double rg = 0;
    for (const OVBatchItem& item : items) {
        const double one = Peer({"rg", "-c", "-F", U16ToUtf8(item.find)}, {BigLog()});
        if (one < 0) {
            rg = -1;
            break;
        }
        rg += one;
    }
    state.counters["matches"] = double(matches);
    state.counters["rg_c_ms"] = rg * 1000;
    state.counters["ratio_to_rg_c"] = rg > 0 && runs ? total / double(runs) / rg : 0;
}
BENCHMARK(BM_BatchCount)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The find state and the options are stored as the user's: in the scratch folder.
    return ov::bench::RunApplicationBenchmarks(argc, argv, "find_replace_bench");
}
