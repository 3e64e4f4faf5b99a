// The command registry: registering every row of the command table into a fresh registry,
// building a menu of all of them from a template (one submenu per registration step, as the
// base menu's thirteen menus hold their items), and finding a command's item depth first in
// that menu (the last item, the worst case, and a missing ID); the validation rules of every
// row of the table (the rules' part of a revalidation, without the toolkit; the whole one is
// in command_states_bench). No peer on this machine.

#include "app/commands/command_table.h"
#include "app/commands/command_validation.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

COVTemplateValue TableTemplate()
{
    std::map<OVCommandSection, std::vector<COVTemplateValue>> sections;
    for (const COVCommandRow& row : OVCommandTable())
        sections[row.section].push_back(
            COVTemplateValue::List({COVTemplateValue::String(std::string(row.id)), COVTemplateValue::String(std::string(row.id))}));
    std::vector<COVTemplateValue> top;
    for (auto& [section, items] : sections)
        top.push_back(COVTemplateValue::List({COVTemplateValue::String("Menu"), COVTemplateValue::List(std::move(items))}));
    return COVTemplateValue::List(std::move(top));
}

void BM_RegisterAndBuild(benchmark::State& state)
{
    const COVTemplateValue entries = TableTemplate();
    size_t items = 0;
    for (auto _ : state) {
        CCommandRegistry registry;
        OVRegisterEditorCommands(registry);
        const COVMenu menu = registry.MenuFromTemplate(entries, nullptr);
        items = 0;
        for (const COVMenuItem& top : menu.items)
            items += top.submenu ? top.submenu->items.size() : 0;
        benchmark::DoNotOptimize(items);
    }
    state.counters["rows"] = double(OVCommandTable().size());
    state.counters["menu_items"] = double(items);
}
BENCHMARK(BM_RegisterAndBuild)->Unit(benchmark::kMillisecond);

void BM_FindCommandItem(benchmark::State& state)
{
    CCommandRegistry registry;
    OVRegisterEditorCommands(registry);
    const COVMenu menu = registry.MenuFromTemplate(TableTemplate(), nullptr);
    const std::string id = state.range(0) ? std::string(OVCommandTable().back().id) : std::string("ID_NOT_THERE");
    for (auto _ : state)
        benchmark::DoNotOptimize(OVFindCommandItem(menu, id));
}
BENCHMARK(BM_FindCommandItem)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_ValidateEveryRow(benchmark::State& state)
{
    COVValidationFacts facts;
    facts.currentDocument = facts.currentEdited = facts.responderPane = facts.paneSelection = true;
    facts.openDocuments = facts.frontWindowTabs = 20;
    size_t enabled = 0;
    for (auto _ : state) {
        enabled = 0;
        for (const COVCommandRow& row : OVCommandTable())
            enabled += OVValidateCommand(row.action, row.tag, facts).enabled;
        benchmark::DoNotOptimize(enabled);
    }
    state.counters["rows"] = double(OVCommandTable().size());
}
BENCHMARK(BM_ValidateEveryRow)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
