// The application settings of the theme, remembered file attributes and recent fonts:
// a theme switch with 10 document windows open until every window painted its next frame
// (light to dark windows and views, and light to dark views in light windows); remembering
// one file's caret with 1,000 entries stored; reading 16 recent fonts. The application runs
// in this process, its settings in a scratch folder, under Xvfb: without a display the
// program restarts itself under dbus-run-session and xvfb-run. No peer on this machine; the
// aims are 50 ms, 1 ms and 0.2 ms.

#include "app/documents/gtk/document_window.h"
#include "app/settings/file_attrs.h"
#include "app/settings/recent_fonts.h"
#include "app/settings/theme.h"
#include "app/settings/user_defaults.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/options.h"
#include "bench/support/app_bench_main.h"
#include "bench/support/bench_display.h"
#include "bench/support/bench_files.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

void Drain()
{
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// Frames painted by every document window, counted by their frame clocks.
struct CPaints {
    std::vector<int> counts;
    bool AllAfter(const std::vector<int>& before) const
    {
        for (size_t i = 0; i < counts.size(); ++i)
            if (counts[i] <= before[i])
                return false;
        return true;
    }
};

void BM_ThemeSwitchToPaintedFrames(benchmark::State& state)
{
    const int darkTheme = int(state.range(0));  // 3: dark windows and views; 2: dark views only
    OVSetArgumentDomain({{"OVOpenIn", "0"}});
    static int serial = 0;
    const std::string id = "org.orvane.Bench.Appearance" + std::to_string(++serial);
    OvApplication* app = ov::gtk::OVNewApplication(id.c_str(), {});
    g_application_register(G_APPLICATION(app), nullptr, nullptr);
    g_application_activate(G_APPLICATION(app));
    while (ov::gtk::OVOpenDocuments().size() < 10)
        ov::gtk::OVOpenUntitledDocument(GTK_APPLICATION(app));
    Drain();
    CPaints paints;
    const std::vector<GtkWindow*> windows = ov::gtk::OVDocumentWindows();
    paints.counts.assign(windows.size(), 0);
    std::vector<std::pair<GdkFrameClock*, gulong>> handlers;
    for (size_t i = 0; i < windows.size(); ++i) {
        gtk_widget_realize(GTK_WIDGET(windows[i]));
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(windows[i]));
        handlers.emplace_back(clock, g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                                          ++*static_cast<int*>(data);
                                                      }),
                                                      &paints.counts[i]));
    }
    OVSetAppTheme(1);
    Drain();
    bool dark = false;
    for (auto _ : state) {
        dark = !dark;
        const std::vector<int> before = paints.counts;
        OVSetAppTheme(dark ? darkTheme : 1);
        while (!paints.AllAfter(before))
            g_main_context_iteration(nullptr, TRUE);
    }
    state.counters["windows"] = double(windows.size());
    for (auto& [clock, handler] : handlers)
        g_signal_handler_disconnect(clock, handler);
    OVSetAppTheme(0);
    ov::gtk::OVQuitCheck(app);
    Drain();
    g_object_unref(app);
    OVSetArgumentDomain({});
}
BENCHMARK(BM_ThemeSwitchToPaintedFrames)->ArgName("theme")->Arg(3)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RememberFileAttrOf1000(benchmark::State& state)
{
    OVSetOptionInt("UseAttrTypes", 3);
    const std::filesystem::path file = ov::bench::ScratchFolder() / "attrs.txt";
    std::ofstream(file) << "text\n";
    std::string json = "[";
    for (int i = 0; i < 1000; ++i)
        json += (i ? "," : "") + std::string("{\"p\":\"/bench/file-") + std::to_string(i) +
                ".txt\",\"t\":1.7e9,\"x\":12,\"y\":345,\"b\":[1,2,40,41],\"s\":1000,\"m\":1700000000000000000}";
    OVUserDefaults::Standard().SetJson("OVFileAttrs", json + "]");
    OVSetFileAttrClock([] { return 1.7e9 + 86400; });
    int64_t y = 0;
    for (auto _ : state)
        OVRememberFileAttr(file.string(), 3, ++y, {0, 0});
    state.counters["entries"] = double(OVUserDefaults::Standard().Json("OVFileAttrs")->size());
    OVSetFileAttrClock(nullptr);
    OVClearFileAttrs();
}
BENCHMARK(BM_RememberFileAttrOf1000)->Unit(benchmark::kMicrosecond);

void BM_RecentFontsOf16(benchmark::State& state)
{
    OVSetOptionInt("MaxRecentFont", 16);
    OVClearRecentFonts();
    const char* faces[] = {"DejaVu Sans Mono", "DejaVu Sans", "DejaVu Serif", "Monospace"};
    for (int i = 0; i < 16; ++i)
        OVAddRecentFont({std::string(faces[i % 4]) + (i % 8 < 4 ? "" : " Bold"), double(10 + i)});
    size_t fonts = 0;
    for (auto _ : state)
        fonts = OVRecentFonts().size();
    state.counters["fonts"] = double(fonts);
    OVClearRecentFonts();
}
BENCHMARK(BM_RecentFontsOf16)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::CApplicationBenchHooks hooks;
    hooks.startCore = false;  // toolkit pieces alone
    return ov::bench::RunApplicationBenchmarks(argc, argv, "appearance_bench", hooks);
}
