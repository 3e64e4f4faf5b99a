// The find-in-files panel's overhead over the core call. The document's find in files is not
// built yet, so the core here is the bench's own: a walk over a generated tree of 2,010 files
// in 201 folders (500 lines each) that counts the lines holding a literal and writes a result
// line per hit into the results document. The peer is that core called alone on a document;
// the panel's run (headless views, the run's own thread, the results posted back through a
// GLib main loop, the 0.2 s progress timer as a g_timeout) calls the same core. Aim: the run at
// most 1.05 times the core alone. Warm: the tree is read once before the timings.

#include "app/documents/document.h"
#include "app/documents/main_queue.h"
#include "app/find/grep_run.h"
#include "app/find/gtk/grep_panel.h"
#include "app/shell/strings.h"
#include "bench/support/bench_files.h"
#include "bench/support/ratio_reporter.h"
#include "core/document/basic_doc.h"

#include <glib.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path g_root;
std::vector<std::string> g_files;

void MakeTree()
{
    for (int folder = 0; folder < 201; ++folder) {
        const fs::path dir = g_root / "tree" / ("d" + std::to_string(folder));
        fs::create_directories(dir);
        for (int file = 0; file < 10; ++file) {
            const fs::path path = dir / ("f" + std::to_string(file) + ".log");
            std::ofstream out(path);
            for (int line = 0; line < 500; ++line)
                out << "2026-12-30 request " << (folder * 5000 + file * 500 + line) * 10 << " served in 12 ms\n";
            g_files.push_back(path.string());
        }
    }
}

/// The bench's core: every file read whole, the lines holding the literal written as
/// "file(line): text".
int32_t WalkCore(CBasicDoc& doc, const COVGrepCall& call, int64_t& count)
{
    const std::string find = U16ToUtf8(call.items.front().m_strFind);
    std::string out;
    int64_t found = 0;
    for (const std::string& file : g_files) {
        if (doc.GetProgress()->m_bCancel.load())
            return int32_t(0x80004004u);
        doc.GetProgress()->SetText(Utf8ToU16(file).c_str());
        std::ifstream in(file, std::ios::binary);
        std::string line;
        for (int64_t n = 1; std::getline(in, line); ++n)
            if (line.find(find) != std::string::npos) {
                ++found;
                out += file + "(" + std::to_string(n) + "): " + line + "\n";
            }
    }
    doc.NewDocument(2);
    CPointU at;
    const std::u16string units = Utf8ToU16(out);
    doc.InsertStringLogical(at, units.c_str(), false, false, false, 0, 0, CDocCore::CInsertOptions {});
    count = found;
    return 0;
}

COVGrepCall Call()
{
    COVGrepCall call;
    call.items = {CFindReplacePair(u"request 10030000 ", u"", 0x400)};
    call.path = Utf8ToU16((g_root / "tree").string()) + u"/*.log";
    return call;
}

void BM_CoreAlone(benchmark::State& state)
{
    for (auto _ : state) {
        std::shared_ptr<COVDocument> doc = COVDocument::NewUnnumbered();
        int64_t count = 0;
        benchmark::DoNotOptimize(WalkCore(*doc->CoreDocument(), Call(), count));
        if (count != 1)
            state.SkipWithError("the literal was not found once");
    }
}
BENCHMARK(BM_CoreAlone)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

/// The panel's run; with inlineCore the core runs on the main thread (the run's own thread
/// left out, to tell its cost apart).
void PanelRun(benchmark::State& state, bool inlineCore)
{
    COVGrepDialogViews views;
    COVGrepPanelHooks hooks;
    hooks.isGranted = [](const std::string&) { return true; };
    OVGrepPanelModel model(views, hooks);
    model.SetFindString(u"request 10030000 ");
    model.SetFolder((g_root / "tree").string());
    model.SetFileSpec("*.log");
    model.SetFindFlags(0x400);
    COVGrepRunHooks runHooks;
    runHooks.newResultsDocument = [](std::string&) { return COVDocument::NewUnnumbered(); };
    runHooks.startTimer = ov::gtk::OVStartGrepProgressTimer;
    runHooks.stopTimer = [](uint64_t id) { g_source_remove(guint(id)); };
    runHooks.showResults = [](const std::shared_ptr<COVDocument>& doc) { return doc->Id(); };
    if (inlineCore)
        runHooks.startThread = [](std::function<void()> work) { work(); };
    auto run = std::make_shared<COVGrepRun>(model, runHooks, WalkCore);
    for (auto _ : state) {
        bool ended = false;
        run->FindWithCompletion([&](std::shared_ptr<COVDocument>, bool) { ended = true; }, false);
        while (!ended)
            g_main_context_iteration(nullptr, TRUE);
    }
}
void BM_PanelRun(benchmark::State& state)
{
    PanelRun(state, false);
}
BENCHMARK(BM_PanelRun)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
void BM_PanelRunOnTheMainThread(benchmark::State& state)
{
    PanelRun(state, true);
}
BENCHMARK(BM_PanelRunOnTheMainThread)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    g_root = ov::bench::ScratchFolder();
    if (g_root.empty())
        return 1;
    ::setenv("XDG_CONFIG_HOME", (g_root / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (g_root / "state").c_str(), 1);
    ov::StartCore();
    MakeTree();
    // Posted work runs in the default GLib main context, as in the application.
    OVSetMainPoster([](std::function<void()> work) {
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(work)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ov::bench::CRatioReporter reporter({{"panel run / the core call alone", "BM_PanelRun/min_time:2.000/real_time",
                                         "BM_CoreAlone/min_time:2.000/real_time", "<= 1.05"},
                                        {"panel run without its thread / the core call alone",
                                         "BM_PanelRunOnTheMainThread/min_time:2.000/real_time",
                                         "BM_CoreAlone/min_time:2.000/real_time", "(information)"}},
                                       false);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    OVSetMainPoster(nullptr);
    return 0;
}
