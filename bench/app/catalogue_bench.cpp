// The command catalogue and the named menus, each beside a peer in the same run:
// - RowsOfKeys of the full applied Windows-style map (base menu started) with the two-word
//   filter "save all", against copying the same map's pairs into rows (the floor of any
//   listing);
// - CommandsOfCategory of every category 0 to 21 after the start, against one pass over
//   the command table reading each row's category;
// - OVEditorMenu("IDR_CONTEXT_MENU") (template, items, keys) against MenuFromTemplate of
//   the same template alone.
// The resources come from the build tree (share/orvane beside the program).

#include "app/commands/base_menu.h"
#include "app/commands/command_numbers.h"
#include "app/commands/command_table.h"
#include "app/commands/keyboard/catalogue.h"
#include "app/commands/menu/editor_menu.h"
#include "app/settings/user_defaults.h"
#include "app/shell/strings.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

class CHost final : public IOVKeyboardHost {
public:
    bool ModalShown() override { return false; }
    CFocus Focus() override { return CFocus::Pane; }
    std::optional<std::string> MainWindowConfigurationName() override { return std::string("Text"); }
    std::optional<COVMenuItem> RegistryItem(std::string_view command) override
    {
        return CCommandRegistry::Shared().CommandActionItem(command);
    }
    bool RunItem(const COVMenuItem&, std::string_view, bool) override { return true; }
    std::vector<std::string> ConfigurationNames() override { return {"Text"}; }
    void KeysApplied() override {}
};

struct CFixture {
    CFixture()
        : store([] { return (std::filesystem::temp_directory_path() / "ov-catalogue-bench-none.json").string(); }),
          keyboard(host, store)
    {
        OVLoadStringTable();
        OVRegisterEditorCommands(CCommandRegistry::Shared());
        // The base menu stands in the main menu's place: the named menus take its items.
        mainMenu = OVBaseMenu();
        CCommandRegistry::Shared().SetMainMenu(&mainMenu);
        keyboard.StartWithMenu(mainMenu);
        OVKeyboardSetShared(&keyboard);
        keys = OVKeyboardCurrentKeys(keyboard);
    }
    CHost host;
    COVMenu mainMenu;
    OVUserDefaults store;
    COVKeyboard keyboard;
    COVKeyMap keys;
};

CFixture& Fixture()
{
    static CFixture fixture;
    return fixture;
}

void BM_RowsOfKeys(benchmark::State& state)
{
    CFixture& f = Fixture();
    size_t rows = 0;
    for (auto _ : state) {
        rows = OVKeyboardMap::RowsOfKeys(f.keys, "save all").size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["keys"] = double(f.keys.size());
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_RowsOfKeys)->Unit(benchmark::kMillisecond);

void BM_CopyKeysPeer(benchmark::State& state)
{
    CFixture& f = Fixture();
    for (auto _ : state) {
        std::vector<COVKeyRow> rows;
        rows.reserve(f.keys.size());
        for (const auto& [key, command] : f.keys)
            rows.push_back({U16ToUtf8(key), command, {}, command});
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_CopyKeysPeer)->Unit(benchmark::kMillisecond);

void BM_CommandsOfEveryCategory(benchmark::State& state)
{
    Fixture();
    size_t commands = 0;
    for (auto _ : state) {
        commands = 0;
        for (int64_t category = 0; category <= 21; ++category)
            commands += OVKeyboard::CommandsOfCategory(category).size();
        benchmark::DoNotOptimize(commands);
    }
    state.counters["commands"] = double(commands);
}
BENCHMARK(BM_CommandsOfEveryCategory)->Unit(benchmark::kMillisecond);

void BM_TablePassPeer(benchmark::State& state)
{
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const ov::CCommandNumber& row : ov::g_aCommandTable)
            sum += row.category;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_TablePassPeer)->Unit(benchmark::kMicrosecond);

void BM_EditorMenu(benchmark::State& state)
{
    Fixture();
    size_t items = 0;
    for (auto _ : state) {
        std::optional<COVMenu> menu = OVEditorMenu("IDR_CONTEXT_MENU");
        items = menu ? menu->items.size() : 0;
        benchmark::DoNotOptimize(items);
    }
    if (items == 0)
        state.SkipWithError("no context menu template in share/orvane");
    state.counters["items"] = double(items);
    state.counters["missing"] = double(OVEditorMenuMissingCommands("IDR_CONTEXT_MENU").size());
}
BENCHMARK(BM_EditorMenu)->Unit(benchmark::kMicrosecond);

void BM_MenuFromTemplatePeer(benchmark::State& state)
{
    Fixture();
    const std::optional<std::vector<COVMenuEntry>> entries = OVDialogTemplate::MenuNamed("IDR_CONTEXT_MENU");
    if (!entries) {
        state.SkipWithError("no context menu template in share/orvane");
        return;
    }
    const COVTemplateValue values = OVTemplateOfEntries(*entries);
    for (auto _ : state) {
        COVMenu menu = CCommandRegistry::Shared().MenuFromTemplate(values, nullptr);
        benchmark::DoNotOptimize(menu.items.data());
    }
}
BENCHMARK(BM_MenuFromTemplatePeer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
