// Opening a large file in a document window: from the open call to the window mapped and to
// its first painted frame (the editor pane is not there yet: the window shows the reading
// progress), the read's end on its worker, and the anonymous resident memory after the read
// (RssAnon) beside lines x the line-record size. The file is a generated log of about 1 GiB
// and 10 million lines, lines read in place from the file. Peers on the same file: `wc -l`,
// the open phase of the document harness in "source" mode (the same read without a window),
// and `vim -u NONE -es -c q`. Runs under Xvfb: without a display it restarts itself under
// dbus-run-session and xvfb-run.

#include "app/documents/document.h"
#include "app/documents/gtk/document_window.h"
#include "app/shell/app_info.h"
#include "app/shell/options.h"
#include "bench/support/app_bench_main.h"
#include "bench/support/bench_display.h"
#include "bench/support/bench_files.h"
#include "core/document/str_line.h"
#include "tools/ovdoc/roundtrip.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace {

using ov::bench::Spin;
using ov::bench::SpinIdle;

double Now()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A kB field of /proc/self/status in bytes.
uint64_t StatusBytes(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::strtoull(line.c_str() + key.size(), nullptr, 10) * 1024;
    return 0;
}

uint64_t FileMiB()
{
    const char* size = std::getenv("OV_OPEN_BENCH_MIB");
    return size ? std::strtoull(size, nullptr, 10) : 1024;
}

// About FileMiB() of log lines of 107 bytes: 10 million lines for 1 GiB.
const std::string& LogFile()
{
    static const std::string path = [] {
        const std::string file = (ov::bench::ScratchFolder() / "big.log").string();
        std::ofstream out(file, std::ios::binary);
        const uint64_t bytes = FileMiB() << 20;
        char line[160];
        uint64_t written = 0;
        for (uint64_t n = 0; written < bytes; ++n) {
            const int len = std::snprintf(line, sizeof line,
                                          "2026-12-18 12:%02u:%02u.%03u INFO worker-%02u request %010llu served in "
                                          "%4u ms from cache node-%02u ok\n",
                                          unsigned(n / 60000 % 60), unsigned(n / 1000 % 60), unsigned(n % 1000),
                                          unsigned(n % 16), static_cast<unsigned long long>(n), unsigned(n * 7 % 1000),
                                          unsigned(n % 8));
            out.write(line, len);
            written += uint64_t(len);
        }
        return file;
    }();
    return path;
}

GtkApplication* App()
{
    static GtkApplication* app = [] {
        GtkApplication* made = gtk_application_new("org.orvane.Bench.Open", G_APPLICATION_NON_UNIQUE);
        g_application_register(G_APPLICATION(made), nullptr, nullptr);
        g_application_hold(G_APPLICATION(made));
        ov::gtk::OVInstallDocumentToolkit();
        return made;
    }();
    return app;
}

void BM_OpenInWindow(benchmark::State& state)
{
    const std::string& file = LogFile();
    GtkApplication* app = App();
    double mapped = 0, painted = 0, read = 0;
    int64_t lines = 0;
    uint64_t rssBefore = 0, rssAfter = 0;
    for (auto _ : state) {
        rssBefore = StatusBytes("RssAnon");
        bool paintedFlag = false;
        const double begin = Now();
        std::string error;
        const uint64_t id = ov::gtk::OVOpenDocument(app, file, error);
        if (!id) {
            state.SkipWithError(error.c_str());
            return;
        }
        GtkWidget* window = GTK_WIDGET(ov::gtk::OVDocumentWindow(id));
        Spin([&] { return gtk_widget_get_mapped(window) != FALSE; });
        mapped = Now() - begin;
        g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint",
                         G_CALLBACK(+[](GdkFrameClock* self, gpointer data) {
                             g_signal_handlers_disconnect_by_data(self, data);
                             *static_cast<bool*>(data) = true;
                         }),
                         &paintedFlag);
        Spin([&] { return paintedFlag; });
        painted = Now() - begin;
        auto doc = ov::gtk::OVDocumentOf(id);
        Spin([&] { return !doc->Reading(); });
        read = Now() - begin;
        state.SetIterationTime(painted);
        lines = doc->LineCount();
        rssAfter = StatusBytes("RssAnon");
        state.counters["disk_mode"] = doc->DiskMode();
        doc.reset();
        ov::gtk::OVCloseDocument(id);
        SpinIdle();
    }
    const double records = double(lines) * double(sizeof(CStrLine));
    state.counters["mapped_ms"] = mapped * 1000;
    state.counters["first_frame_ms"] = painted * 1000;
    state.counters["read_ms"] = read * 1000;
    state.counters["lines"] = double(lines);
    state.counters["rss_anon_MiB"] = double(rssAfter) / (1 << 20);
    state.counters["rss_anon_added_MiB"] = (double(rssAfter) - double(rssBefore)) / (1 << 20);
    state.counters["rss_per_record"] = records > 0 ? double(rssAfter) / records : 0;
}
BENCHMARK(BM_OpenInWindow)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HarnessOpenSource(benchmark::State& state)
{
    const std::string& file = LogFile();
    ov::roundtrip::COptions options;
    options.disk = true;
    options.inSource = true;
    options.out = (ov::bench::ScratchFolder() / "harness.out").string();
    for (auto _ : state) {
        const ov::roundtrip::CResult result = ov::roundtrip::RunRoundTrip(file, options);
        if (!result.ok || result.phases.empty()) {
            state.SkipWithError(result.error.c_str());
            return;
        }
        state.SetIterationTime(result.phases.front().seconds);
        state.counters["lines"] = double(result.lines);
        std::remove(options.out.c_str());
    }
}
BENCHMARK(BM_HarnessOpenSource)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WcLines(benchmark::State& state)
{
    const std::string& file = LogFile();
    for (auto _ : state) {
        std::string out;
        const double seconds = ov::roundtrip::TimeCommand({"wc", "-l", file}, &out);
        state.SetIterationTime(seconds > 0 ? seconds : 0);
        state.counters["lines"] = std::strtod(out.c_str(), nullptr);
    }
}
BENCHMARK(BM_WcLines)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_VimOpenQuit(benchmark::State& state)
{
    if (!ov::bench::HaveProgram("vim")) {
        state.SkipWithError("vim is not installed");
        return;
    }
    const std::string& file = LogFile();
    for (auto _ : state) {
        uint64_t peak = 0;
        const double seconds = ov::roundtrip::TimeCommand({"vim", "-u", "NONE", "-es", "-c", "q", file}, nullptr,
                                                          nullptr, &peak);
        state.SetIterationTime(seconds > 0 ? seconds : 0);
        state.counters["max_rss_MiB"] = double(peak) / (1 << 20);
    }
}
BENCHMARK(BM_VimOpenQuit)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return ov::bench::RunApplicationBenchmarks(argc, argv, "window_open_bench");
}
