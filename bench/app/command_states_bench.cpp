// One revalidation of every command action (what the idle after a change runs): the snapshot
// of windows, documents and settings, each action's rule for each of its tags, and the
// actions' enabled and check states, with 20 documents open as tabs of one window and as 20
// windows. The application runs in this process, its settings in a scratch folder, under
// Xvfb: without a display the program restarts itself under dbus-run-session and xvfb-run.
// No peer on this machine.

#include "app/commands/gtk/command_actions.h"
#include "app/documents/gtk/document_window.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/options.h"
#include "bench/support/app_bench_main.h"
#include "bench/support/bench_display.h"
#include "bench/support/bench_files.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

void Drain()
{
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

void BM_RevalidateAllActions(benchmark::State& state)
{
    const bool windows = state.range(0) != 0;
    OVSetArgumentDomain({{"OVOpenIn", windows ? "0" : "1"}});
    static int serial = 0;
    const std::string id = "org.orvane.Bench.Commands" + std::to_string(++serial);
    OvApplication* app = ov::gtk::OVNewApplication(id.c_str(), {});
    g_application_register(G_APPLICATION(app), nullptr, nullptr);
    g_application_activate(G_APPLICATION(app));
    while (ov::gtk::OVOpenDocuments().size() < 20)
        ov::gtk::OVOpenUntitledDocument(GTK_APPLICATION(app));
    Drain();
    for (auto _ : state)
        ov::gtk::OVUpdateCommandStates();
    state.counters["documents"] = double(ov::gtk::OVOpenDocuments().size());
    state.counters["windows"] = double(ov::gtk::OVDocumentWindows().size());
    ov::gtk::OVQuitCheck(app);
    Drain();
    g_object_unref(app);
    OVSetArgumentDomain({});
}
BENCHMARK(BM_RevalidateAllActions)->ArgName("windows")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::CApplicationBenchHooks hooks;
    hooks.startCore = false;  // toolkit pieces alone
    return ov::bench::RunApplicationBenchmarks(argc, argv, "command_states_bench", hooks);
}
