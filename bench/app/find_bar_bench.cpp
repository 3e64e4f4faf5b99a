// The find bar's finds in a document window, from the call the bar's key makes to the painted
// frame with the match selected, over a generated log of about 1 GiB (10,034,971 lines of
// `ovdoc generate --kind log`), its lines held in memory (argument 0) or read in place from
// the file (argument 1):
// - BM_IncrementalIgnoringCase: the incremental find of "REQUEST 0010030000" ignoring case
//   from the top, to the match on line 10,030,001 (the typed string's last key);
// - BM_FindNextFar: Find Next (F3) of "request 0010030000" from the top, case matched;
// - BM_FindNextOnScreen: Find Next to a match four lines below the caret, counted as the pane's
//   keystroke-to-frame is (the call and its frame's own time), a typed key its peer;
// - BM_FindNextAbsent: Find Next of a string found nowhere;
// - BM_CountInfo: the count of "INFO" (6,271,858 lines hold it, once each);
// - BM_PanelKeyIncremental: the last key of "REQUEST 0010030000" typed into the Find panel's
//   find box with incremental find and automatic highlighting on, from the box's change to
//   the frame with the match selected (both run once no input waits); its peers are the find
//   bar's incremental find of the same text in the same run (`ratio_to_bar`) and rg;
// - BM_PanelShow: showing the hidden Find panel to its first frame.
// Peers in the same run on the same file, their output piped to this program (grep skips its
// work for /dev/null): `rg -n -m1 [-i]`, `rg -c`, `grep -n -m1 [-i]` and `grep -c`. The time of
// a find is the time of its peer times the counter `ratio_to_rg` (or `ratio_to_rg_c`).
//
// OV_FIND_BENCH_MIB sets the file's size in MiB (default 1024; the far match then lies past
// the end below about 1,024). Without a display the program restarts itself under
// dbus-run-session and xvfb-run; the user's settings are kept in the program's scratch folder.

#include "app/documents/document.h"
#include "app/documents/gtk/document_window.h"
#include "app/find/find_state.h"
#include "app/find/gtk/document_find.h"
#include "app/find/gtk/find_panel.h"
#include "app/settings/user_defaults.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/shell/app_info.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "bench/support/app_bench_main.h"
#include "bench/support/bench_files.h"
#include "bench/support/first_frame.h"
#include "core/search/find_flags.h"
#include "core/view/basic_view.h"
#include "tools/ovdoc/roundtrip.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <time.h>

namespace {

using ov::bench::Spin;
using ov::bench::SpinIdle;

using namespace ov::gtk;
using ov::gtk::OVFindPanel;

double Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

uint64_t FileMiB()
{
    const char* size = std::getenv("OV_FIND_BENCH_MIB");
    return size ? std::max<uint64_t>(std::strtoull(size, nullptr, 10), 1) : 1024;
}

const std::string& LogFile()
{
    static const std::string path = [] {
        const std::string file = (ov::bench::ScratchFolder() / "big.log").string();
        if (!ov::roundtrip::GenerateInput(file, ov::roundtrip::EInput::Log, FileMiB() << 20))
            std::fprintf(stderr, "find_bar_bench: cannot write %s\n", file.c_str());
        // One warming read, so the first peer does not pay for the disk.
        ov::roundtrip::TimeCommand({"cat", file});
        return file;
    }();
    return path;
}

GtkApplication* App()
{
    static GtkApplication* app = [] {
        GtkApplication* made = gtk_application_new("org.orvane.Bench.Find", G_APPLICATION_NON_UNIQUE);
        g_application_register(G_APPLICATION(made), nullptr, nullptr);
        g_application_hold(G_APPLICATION(made));
        OVInstallDocumentToolkit();
        return made;
    }();
    return app;
}

/// The log open in a document window, its lines in memory (inPlace false) or in the file; the
/// other mode's document is closed first (two copies of 1 GiB would not fit beside each other).
uint64_t Document(bool inPlace, std::string& error)
{
    static std::map<bool, uint64_t> open;
    if (auto it = open.find(inPlace); it != open.end())
        return it->second;
    for (auto& [mode, id] : open)
        OVCloseDocument(id);
    open.clear();
    OVSetOptionInt("UseFileBased", inPlace ? 1 : 0);
    OVSetOptionInt("TempFileSize", 1);
    OVSetOptionInt("TempFileRead", 1);
    OVApplyCoreOptions();
    const uint64_t id = OVOpenDocument(App(), LogFile(), error);
    if (!id)
        return 0;
    auto doc = OVDocumentOf(id);
    Spin([&] { return !doc->Reading(); });
    GtkWidget* window = GTK_WIDGET(OVDocumentWindow(id));
    Spin([&] { return gtk_widget_get_mapped(window) && !OVDocumentPanes(id).empty(); });
    if (doc->DiskMode() != inPlace) {
        error = inPlace ? "the lines were not read in place" : "the lines were read in place";
        OVCloseDocument(id);
        return 0;
    }
    open[inPlace] = id;
    return id;
}

/// Runs work, then spins until the window has painted a frame after it: the seconds between.
double ToFrame(uint64_t id, const std::function<void()>& work)
{
    GtkWidget* window = GTK_WIDGET(OVDocumentWindow(id));
    bool painted = false;
    const double begin = Now();
    work();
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

/// Runs work, then waits for the window's next painted frame: the milliseconds of the work
/// plus those of the frame itself (from its before-paint to its after-paint: update, layout
/// and paint), without the wait for the frame clock's next tick (60 Hz under Xvfb), as the
/// pane's keystroke-to-frame figure counts; wall receives the milliseconds from the work's
/// start to the painted frame.
double WorkToFrameMs(uint64_t id, const std::function<void()>& work, double& wall)
{
    const double start = Now();
    work();
    const double done = Now();
    double end = 0;
    const double frame = ov::bench::RedrawnFrameOwnMs(OVDocumentWindow(id), GTK_WIDGET(OVDocumentPanes(id).front()), end);
    wall = (end - start) * 1000;
    return (done - start) * 1000 + frame;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

/// The caret to the start of line (no selection), painted.
void CaretTo(uint64_t id, int64_t line)
{
    OvEditorView* pane = OVDocumentPanes(id).front();
    ov::CBasicView& view = *OVCoreViewOf(pane);
    ToFrame(id, [&] {
        view.m_ViewData.m_bSel = 0;
        view.SetLogicalCaretData(CPointU{0, line}, false);
        OVCaretMoved(pane);
    });
}

/// The selection's first line, -1 without one.
int64_t SelectedLine(uint64_t id)
{
    const CViewData& d = OVCoreViewOf(OVDocumentPanes(id).front())->m_ViewData;
    return d.m_bSel ? d.m_ptSelStart.y : -1;
}

/// A peer's seconds on the log (its output piped here), -1 when it is not installed. A peer
/// that finds nothing exits with 1: it runs under `sh -c`, which answers 0 for 0 and 1.
double Peer(std::vector<std::string> argv, std::string* out = nullptr)
{
    if (!ov::bench::HaveProgram(argv.front().c_str()))
        return -1;
    std::string command = "\"$0\"";
    for (size_t i = 1; i < argv.size(); ++i)
        command += " '" + argv[i] + "'";
    command += " \"$1\"; test $? -le 1";
    argv = {"sh", "-c", command, argv.front(), LogFile()};
    std::string text;
    const double seconds = ov::roundtrip::TimeCommand(argv, &text);
    if (out)
        *out = text;
    return seconds;
}

/// The occurrences of word (a word that cannot overlap itself) in the log's bytes, read in
/// blocks: the reference a count is checked against. -1 when the log cannot be read.
int64_t Occurrences(const std::string& word)
{
    std::FILE* file = std::fopen(LogFile().c_str(), "rb");
    if (!file)
        return -1;
    int64_t found = 0;
    std::string carry;  // the block's last bytes, where a word may begin
    std::vector<char> block(size_t(1) << 22);
    for (size_t n; (n = std::fread(block.data(), 1, block.size(), file)) > 0;) {
        std::string text = carry;
        text.append(block.data(), n);
        size_t at = 0, end = 0;
        while ((at = text.find(word, at)) != std::string::npos) {
            ++found;
            at += word.size();
            end = at;
        }
        const size_t keep = std::min(text.size() - end, word.size() - 1);
        carry = text.substr(text.size() - keep);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? -1 : found;
}

/// The peers of one find, measured once per run of the benchmark.
void PeerCounters(benchmark::State& state, double own, const std::vector<std::string>& rg,
                  const std::vector<std::string>& grep, const char* ratioName)
{
    const double rgSeconds = Peer(rg), grepSeconds = Peer(grep);
    state.counters["rg_ms"] = rgSeconds * 1000;
    state.counters["grep_ms"] = grepSeconds * 1000;
    state.counters[ratioName] = rgSeconds > 0 ? own / rgSeconds : 0;
    state.counters["ratio_to_grep"] = grepSeconds > 0 ? own / grepSeconds : 0;
}

/// One find from the caret on line from: the seconds to its frame, the selected line checked.
void RunFind(benchmark::State& state, const std::u16string& text, uint64_t flags, bool incremental, int64_t from,
             int64_t wantLine, const std::vector<std::string>& rg, const std::vector<std::string>& grep)
{
    std::string error;
    const uint64_t id = Document(state.range(0) != 0, error);
    if (!id) {
        state.SkipWithError(error.c_str());
        return;
    }
    OVFindBar::SetFindString(text);
    OVFindBar::SetFindFlags(flags);
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        CaretTo(id, from);
        int32_t status = -1;
        const double seconds =
            ToFrame(id, [&] { status = incremental ? OVFindIncremental(id) : OVFindForward(id, true, false, false); });
        state.SetIterationTime(seconds);
        total += seconds;
        ++runs;
        if ((wantLine < 0) != (status != 0) || (wantLine >= 0 && SelectedLine(id) != wantLine)) {
            state.SkipWithError("the find did not give the match it should");
            return;
        }
    }
    state.counters["lines"] = double(OVDocumentOf(id)->LineCount());
    PeerCounters(state, runs ? total / double(runs) : 0, rg, grep, "ratio_to_rg");
}

// The far match's line (0-based): request numbers count lines from 0.
constexpr int64_t FarLine = 10'030'000;

void BM_IncrementalIgnoringCase(benchmark::State& state)
{
    RunFind(state, u"REQUEST 0010030000", 0, true, 0, FarLine, {"rg", "-n", "-m1", "-i", "REQUEST 0010030000"},
            {"grep", "-n", "-m1", "-i", "REQUEST 0010030000"});
}
BENCHMARK(BM_IncrementalIgnoringCase)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FindNextFar(benchmark::State& state)
{
    RunFind(state, u"request 0010030000", ovFindReplaceCase, false, 0, FarLine,
            {"rg", "-n", "-m1", "request 0010030000"}, {"grep", "-n", "-m1", "request 0010030000"});
}
BENCHMARK(BM_FindNextFar)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// F3 to the match four lines below the caret. The time is the call and the frame that paints
// its selection (update, layout, paint), as the pane's keystroke-to-frame counts; wall_ms
// adds the wait for the frame clock's tick. Its peer in the same run is a typed key on the
// same window to its frame, counted alike (`ratio_to_key`; the key is undone unpainted).
void BM_FindNextOnScreen(benchmark::State& state)
{
    std::string error;
    const uint64_t id = Document(state.range(0) != 0, error);
    if (!id) {
        state.SkipWithError(error.c_str());
        return;
    }
    OVFindBar::SetFindString(u"request 0000000004");
    OVFindBar::SetFindFlags(ovFindReplaceCase);
    OvEditorView* pane = OVDocumentPanes(id).front();
    std::vector<double> work, wall, key;
    for (auto _ : state) {
        CaretTo(id, 0);
        int32_t status = -1;
        double w = 0;
        const double ms = WorkToFrameMs(id, [&] { status = OVFindForward(id, true, false, false); }, w);
        state.SetIterationTime(ms / 1000);
        work.push_back(ms);
        wall.push_back(w);
        if (status != 0 || SelectedLine(id) != 4) {
            state.SkipWithError("the find did not give the match it should");
            return;
        }
        CaretTo(id, 2);
        key.push_back(WorkToFrameMs(id, [&] { OVInsertTypedText(pane, u"a"); }, w));
        OVUndo(pane);
    }
    const double own = Median(work), typed = Median(key);
    state.counters["median_ms"] = own;
    state.counters["max_ms"] = *std::max_element(work.begin(), work.end());
    state.counters["wall_median_ms"] = Median(wall);
    state.counters["key_median_ms"] = typed;
    state.counters["ratio_to_key"] = typed > 0 ? own / typed : 0;
}
BENCHMARK(BM_FindNextOnScreen)->Arg(0)->Arg(1)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FindNextAbsent(benchmark::State& state)
{
    RunFind(state, u"request 9999999999", ovFindReplaceCase, false, 0, -1, {"rg", "-n", "-m1", "request 9999999999"},
            {"grep", "-n", "-m1", "request 9999999999"});
}
BENCHMARK(BM_FindNextAbsent)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CountInfo(benchmark::State& state)
{
    std::string error;
    const uint64_t id = Document(state.range(0) != 0, error);
    if (!id) {
        state.SkipWithError(error.c_str());
        return;
    }
    OVFindBar::SetFindString(u"INFO");
    OVFindBar::SetFindFlags(ovFindReplaceCase);
    double total = 0;
    int64_t runs = 0, counted = 0;
    for (auto _ : state) {
        const double seconds = ToFrame(id, [&] { counted = OVCountMatches(id, false); });
        state.SetIterationTime(seconds);
        total += seconds;
        ++runs;
    }
    // A wrong count is no figure: it is checked against the log's own bytes.
    const int64_t expected = Occurrences("INFO");
    if (counted != expected) {
        const std::string error = "the count gave " + std::to_string(counted) + " matches of \"INFO\", the log holds " +
                                  std::to_string(expected);
        state.SkipWithError(error.c_str());
        return;
    }
    std::string rgOut;
    const double rgSeconds = Peer({"rg", "-c", "INFO"}, &rgOut), grepSeconds = Peer({"grep", "-c", "INFO"});
    const double own = runs ? total / double(runs) : 0;
    state.counters["matches"] = double(counted);
    state.counters["rg_lines"] = std::strtod(rgOut.c_str(), nullptr);
    state.counters["rg_c_ms"] = rgSeconds * 1000;
    state.counters["grep_c_ms"] = grepSeconds * 1000;
    state.counters["ratio_to_rg_c"] = rgSeconds > 0 ? own / rgSeconds : 0;
    state.counters["ratio_to_grep_c"] = grepSeconds > 0 ? own / grepSeconds : 0;
}
BENCHMARK(BM_CountInfo)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

/// Spins until the window's next frame is painted.
void NextFrame(GtkWidget* window)
{
    bool painted = false;
    g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint", G_CALLBACK(+[](GdkFrameClock* self, gpointer data) {
                         g_signal_handlers_disconnect_by_data(self, data);
                         *static_cast<bool*>(data) = true;
                     }),
                     &painted);
    gtk_widget_queue_draw(window);
    Spin([&] { return painted; });
}

void BM_PanelKeyIncremental(benchmark::State& state)
{
    std::string error;
    const uint64_t id = Document(state.range(0) != 0, error);
    if (!id) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::u16string text = u"REQUEST 0010030000";
    OVFindBar::SetFindFlags(0);
    OVFindBar::SetIncremental(true);
    OVUserDefaults::Standard().SetBool("OVAutoFindHighlight", true);
    OVFindPanel& panel = OVFindPanel::Shared();
    GtkWidget* box = panel.FindBox();
    // The bar's time for the same key, in the same run (as many runs as the panel's).
    OVFindBar::SetFindString(text);
    double bar = 0;
    for (int i = 0; i < 3; ++i) {
        CaretTo(id, 0);
        bar += ToFrame(id, [&] { OVFindIncremental(id); }) / 3;
    }
    double total = 0;
    int64_t runs = 0;
    const std::string typed = U16ToUtf8(text);
    for (auto _ : state) {
        panel.ShowPage(false, false);
        gtk_editable_set_text(GTK_EDITABLE(box), typed.substr(0, typed.size() - 1).c_str());
        SpinIdle();
        CaretTo(id, 0);
        const double begin = Now();
        gtk_editable_set_text(GTK_EDITABLE(box), typed.c_str());
        Spin([&] { return SelectedLine(id) == FarLine; });
        NextFrame(GTK_WIDGET(OVDocumentWindow(id)));
        const double seconds = Now() - begin;
        state.SetIterationTime(seconds);
        total += seconds;
        ++runs;
    }
    panel.Close();
    OVFindBar::SetIncremental(false);
    OVUserDefaults::Standard().Remove("OVAutoFindHighlight");
    const double own = runs ? total / double(runs) : 0;
    state.counters["bar_ms"] = bar * 1000;
    state.counters["ratio_to_bar"] = bar > 0 ? own / bar : 0;
    PeerCounters(state, own, {"rg", "-n", "-m1", "-i", "REQUEST 0010030000"}, {"grep", "-n", "-m1", "-i", "REQUEST 0010030000"},
                 "ratio_to_rg");
}
BENCHMARK(BM_PanelKeyIncremental)->Arg(0)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PanelShow(benchmark::State& state)
{
    std::string error;
    const uint64_t id = Document(false, error);
    if (!id) {
        state.SkipWithError(error.c_str());
        return;
    }
    OVFindPanel& panel = OVFindPanel::Shared();
    panel.ShowPage(false, false);  // made once: the warm showing is measured
    NextFrame(GTK_WIDGET(panel.Window()));
    for (auto _ : state) {
        panel.Close();
        SpinIdle();
        const double begin = Now();
        panel.ShowPage(false, false);
        NextFrame(GTK_WIDGET(panel.Window()));
        state.SetIterationTime(Now() - begin);
    }
    panel.Close();
}
BENCHMARK(BM_PanelShow)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The find state and the options are stored as the user's: in the scratch folder.
    return ov::bench::RunApplicationBenchmarks(argc, argv, "find_bar_bench");
}
