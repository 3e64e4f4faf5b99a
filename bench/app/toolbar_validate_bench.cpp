// The toolbar buttons at work under Xvfb: `validateButtons` of a window's area whose Main band
// holds 120 command buttons, against its peer in the same run, one pass of the application's
// validation over the same 120 actions and tags (the facts taken once, each action's state);
// and a click of a button to its action's activation (validated again at the click, the
// command recorded for Repeat, the buttons validated after it). The application runs in this
// process, its settings in a scratch folder; without a display the program restarts itself
// under dbus-run-session and xvfb-run.

#include "app/commands/command_registry.h"
#include "app/commands/command_table.h"
#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/rebar.h"
#include "app/commands/gtk/rebar_actions.h"
#include "app/commands/toolbar/toolbar_store.h"
#include "app/documents/gtk/document_window.h"
#include "app/shell/gtk/ov_application.h"
#include "bench/support/app_bench_main.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;

void Drain()
{
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

struct CBench {
    OvApplication* app = nullptr;
    OvRebar* rebar = nullptr;
    std::vector<COVRebarView*> buttons;  // the 120 command buttons
    COVRebarView* noop = nullptr;
    uint64_t activations = 0;
};

// The application with one window whose Main band holds 120 command buttons (the first
// commands of the table with an action someone performs) and a button of a command that
// does nothing.
CBench& Bench()
{
    static CBench b;
    if (b.app)
        return b;
    CCommandRegistry::Shared().SetCommandAction("ID_BENCH_NOOP", "benchNoop:", 0);
    b.app = OVNewApplication("org.orvane.Bench.ToolbarValidate", {});
    g_application_register(G_APPLICATION(b.app), nullptr, nullptr);
    g_application_activate(G_APPLICATION(b.app));
    OVSetCommandPerformer("benchNoop:", {[](int64_t, const COVCommandObject&) { ++Bench().activations; }, nullptr});
    std::vector<std::string> commands{"ID_BENCH_NOOP"};
    std::set<std::string> actions;
    for (const COVCommandRow& row : OVCommandTable()) {
        if (commands.size() > 120)
            break;
        const std::string action(row.action);
        if (action.empty() || !OVCommandHasPerformer(action) || !actions.insert(action + std::to_string(row.tag)).second)
            continue;
        commands.emplace_back(row.id);
    }
    OVSetToolbarBandButtons(OVToolbarBandMain, commands);
    const uint64_t doc = OVOpenDocuments().front().id;
    GtkWindow* window = OVDocumentWindow(doc);
    gtk_window_present(window);
    b.rebar = OVToolbarAreaOfWindow(window);
    for (int i = 0; i < 2000 && (OVRebarModel(b.rebar).Bands().empty() || OVToolbarRebuildPending()); ++i)
        g_main_context_iteration(nullptr, TRUE);
    Drain();
    for (const COVRebarViewPtr& v : OVRebarModel(b.rebar).Bands()[0])
        if (v->kind == OVRebarViewKind::Button && !v->action.empty()) {
            if (v->identifier == "ID_BENCH_NOOP")
                b.noop = v.get();
            else if (b.buttons.size() < 120)
                b.buttons.push_back(v.get());
        }
    return b;
}

void BM_ValidateButtons120(benchmark::State& state)
{
    CBench& b = Bench();
    COVRebarActions& actions = OVRebarActionsOf(b.rebar);
    for (auto _ : state)
        benchmark::DoNotOptimize(actions.ValidateButtons());
    state.counters["buttons"] = double(b.buttons.size() + 1);
}
BENCHMARK(BM_ValidateButtons120)->Unit(benchmark::kMicrosecond);

// The peer: the application's validation of the same actions and tags, one pass.
void BM_PeerValidation120(benchmark::State& state)
{
    CBench& b = Bench();
    for (auto _ : state) {
        const COVValidationFacts facts = OVCurrentValidationFacts();
        size_t enabled = 0;
        for (const COVRebarView* v : b.buttons)
            enabled += OVCommandStateOf(v->action, v->tag, facts).enabled ? 1 : 0;
        enabled += OVCommandStateOf(b.noop->action, b.noop->tag, facts).enabled ? 1 : 0;
        benchmark::DoNotOptimize(enabled);
    }
    state.counters["actions"] = double(b.buttons.size() + 1);
}
BENCHMARK(BM_PeerValidation120)->Unit(benchmark::kMicrosecond);

// A click of the button to its action's activation, and the whole click with the validation after it.
void BM_ClickToActivation(benchmark::State& state)
{
    CBench& b = Bench();
    COVRebarActions& actions = OVRebarActionsOf(b.rebar);
    double toActivation = 0;
    for (auto _ : state) {
        const uint64_t before = b.activations;
        const auto start = std::chrono::steady_clock::now();
        auto activated = start;
        OVSetCommandPerformer("benchNoop:", {[&activated](int64_t, const COVCommandObject&) {
                                                 ++Bench().activations;
                                                 activated = std::chrono::steady_clock::now();
                                             },
                                             nullptr});
        actions.ButtonClicked(*b.noop);
        if (b.activations == before)
            state.SkipWithError("the click did not activate its action");
        toActivation += std::chrono::duration<double, std::micro>(activated - start).count();
    }
    state.counters["to_activation_us"] = benchmark::Counter(toActivation, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ClickToActivation)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::CApplicationBenchHooks hooks;
    hooks.startCore = false;
    hooks.afterRun = [] {
        if (Bench().app) {
            OVQuitCheck(Bench().app);
            Drain();
        }
    };
    return ov::bench::RunApplicationBenchmarks(argc, argv, "toolbar_validate_bench", hooks);
}
