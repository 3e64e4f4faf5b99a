// The keyboard service's dispatch of a typed key against a plain hash-map lookup of the same
// keys in the same run, and its start plus the application of a map on the base menu.
//
// A million key strings are drawn (fixed seed) from the keys the applied Windows-style map
// assigns, the native keys and plain letters; HandleKeyEvent runs each against a host whose
// item runs count, and the peer looks each up in a std::unordered_map<std::u16string,
// std::string> of the same map. The start indexes the base menu, makes the registry items of
// the table commands, builds both preset maps and applies the map twice (the default map,
// then the configuration's).

#include "app/commands/base_menu.h"
#include "app/commands/command_table.h"
#include "app/commands/keyboard/keyboard.h"
#include "app/commands/keys/key_table.h"
#include "app/settings/user_defaults.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <unordered_map>

namespace {

class CCountingHost final : public IOVKeyboardHost {
public:
    bool ModalShown() override { return false; }
    CFocus Focus() override { return CFocus::Pane; }
    std::optional<std::string> MainWindowConfigurationName() override { return std::string("Text"); }
    std::optional<COVMenuItem> RegistryItem(std::string_view command) override
    {
        return CCommandRegistry::Shared().CommandActionItem(command);
    }
    bool RunItem(const COVMenuItem&, std::string_view, bool) override { return ++runs, true; }
    std::vector<std::string> ConfigurationNames() override { return {"Text"}; }
    void KeysApplied() override {}
    uint64_t runs = 0;
};

struct CFixture {
    CFixture()
        : store([] { return (std::filesystem::temp_directory_path() / "ov-key-dispatch-bench-none.json").string(); }),
          keyboard(host, store)
    {
        static const bool registered = (OVRegisterEditorCommands(CCommandRegistry::Shared()), true);
        (void)registered;
        keyboard.StartWithMenu(OVBaseMenu());
        std::vector<OVKeyString> pool;
        for (const auto& [key, command] : keyboard.AppliedKeys())
            pool.push_back(key);
        for (const auto& [key, command] : OVKeyTableNativeKeys())
            pool.push_back(key);
        for (char16_t c = u'a'; c <= u'z'; ++c)
            pool.push_back(OVKeyString(1, c));
        std::mt19937 random(102);
        keys.reserve(1'000'000);
        for (int i = 0; i < 1'000'000; ++i)
            keys.push_back(pool[random() % pool.size()]);
        for (const auto& [key, command] : keyboard.AppliedKeys())
            plain.emplace(key, command);
    }
    CCountingHost host;
    OVUserDefaults store;
    COVKeyboard keyboard;
    std::vector<OVKeyString> keys;
    std::unordered_map<std::u16string, std::string> plain;
};

CFixture& Fixture()
{
    static CFixture fixture;
    return fixture;
}

void BM_HandleKeyEvent(benchmark::State& state)
{
    CFixture& f = Fixture();
    uint64_t used = 0;
    for (auto _ : state)
        for (const OVKeyString& key : f.keys)
            used += f.keyboard.HandleKeyEvent(key);
    state.counters["used"] = double(used) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations() * f.keys.size()));
}
BENCHMARK(BM_HandleKeyEvent)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainMapLookup(benchmark::State& state)
{
    CFixture& f = Fixture();
    uint64_t found = 0;
    for (auto _ : state)
        for (const OVKeyString& key : f.keys) {
            const auto it = f.plain.find(key);
            found += it != f.plain.end() && !it->second.empty();
            benchmark::DoNotOptimize(it);
        }
    state.counters["found"] = double(found) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations() * f.keys.size()));
}
BENCHMARK(BM_PlainMapLookup)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartWithMenuAndApply(benchmark::State& state)
{
    CFixture& f = Fixture();
    for (auto _ : state)
        f.keyboard.StartWithMenu(OVBaseMenu());
    state.counters["applied"] = double(f.keyboard.AppliedKeys().size());
}
BENCHMARK(BM_StartWithMenuAndApply)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
