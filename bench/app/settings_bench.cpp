// The application settings: OVLoadAppSettings over a 1 MB Settings.json (inside the core
// start's join), one writer's update of that file against cp + sync of it (the peer, timed in
// the same run), a user-defaults read, and 1,000 user-defaults changes that give one write.
// Everything runs in a private temporary folder that XDG_CONFIG_HOME points at.

#include "app/settings/app_settings.h"
#include "app/settings/settings_folder.h"
#include "app/settings/user_defaults.h"
#include "bench/support/peer_runs.h"
#include "bench/support/ratio_reporter.h"
#include "core/runtime/platform/write_calls.h"
#include "core/settings/settings_json.h"
#include "core/settings/settings_store.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path g_root;

// A Settings.json of about 1 MB: the host settings, then the stored menus and lists of a
// busy user (string arrays), as a writer leaves it.
void MakeSettingsFile()
{
    OVSaveHostSettings();
    OVUpdateSettingsJson([](ov::CMemorySettings& store) {
        for (int i = 0; i < 640; ++i) {
            std::vector<std::u16string> names;
            for (int j = 0; j < 60; ++j)
                names.push_back(u"Entry " + std::u16string(1, char16_t(u'A' + j % 26)) + u" of list");
            store.SetStringArray("menu.Bench" + std::to_string(i) + ".name", names);
            store.SetIntArray("menu.Bench" + std::to_string(i), std::vector<int64_t>(60, 32771));
        }
    });
}

std::string SettingsPath()
{
    return OVSettingsFileURL(OVSettingsFileName);
}

void BM_LoadAppSettings(benchmark::State& state)
{
    MakeSettingsFile();
    for (auto _ : state)
        OVLoadAppSettings();
    state.counters["file bytes"] = double(fs::file_size(SettingsPath()));
}
BENCHMARK(BM_LoadAppSettings)->Unit(benchmark::kMillisecond);

void BM_UpdateSettingsJson(benchmark::State& state)
{
    MakeSettingsFile();
    int64_t theme = 0;
    for (auto _ : state)
        OVUpdateSettingsJson([&](ov::CMemorySettings& store) { store.SetInt("app.AppTheme", ++theme & 3); });
    state.counters["file bytes"] = double(fs::file_size(SettingsPath()));
}
BENCHMARK(BM_UpdateSettingsJson)->Unit(benchmark::kMillisecond);

// The parts of an update: the read of the whole file into a store, and its JSON text.
void BM_ReadSettingsFile(benchmark::State& state)
{
    MakeSettingsFile();
    for (auto _ : state) {
        ov::CMemorySettings store;
        benchmark::DoNotOptimize(OVReadSettingsFile(SettingsPath(), store));
    }
}
BENCHMARK(BM_ReadSettingsFile)->Unit(benchmark::kMillisecond);

void BM_SettingsToJson(benchmark::State& state)
{
    MakeSettingsFile();
    ov::CMemorySettings store;
    OVReadSettingsFile(SettingsPath(), store);
    for (auto _ : state)
        benchmark::DoNotOptimize(ov::SettingsToJson(store));
}
BENCHMARK(BM_SettingsToJson)->Unit(benchmark::kMillisecond);

// The peer: cp of the same file to a new name, then sync of the copy (two programs).
void BM_CpSync(benchmark::State& state)
{
    MakeSettingsFile();
    const std::string copy = (g_root / "copy.json").string();
    if (!ov::bench::HaveProgram("cp") || !ov::bench::HaveProgram("sync")) {
        state.SkipWithError("cp or sync is not installed");
        return;
    }
    for (auto _ : state) {
        const double cp = ov::bench::TimeCommand({"cp", SettingsPath(), copy});
        const double sync = ov::bench::TimeCommand({"sync", copy});
        if (cp < 0 || sync < 0) {
            state.SkipWithError("cp or sync failed");
            return;
        }
        state.SetIterationTime(cp + sync);
    }
}
BENCHMARK(BM_CpSync)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_UserDefaultsGet(benchmark::State& state)
{
    OVUserDefaults& defaults = OVUserDefaults::Standard();
    for (int i = 0; i < 200; ++i)
        defaults.SetString("OVBenchFiller" + std::to_string(i), "a remembered value");
    defaults.SetInt("OVOpenIn", 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(defaults.Int("OVOpenIn"));
}
BENCHMARK(BM_UserDefaultsGet);

std::atomic<int> g_renames{0};

int CountingRename(const char* from, const char* to)
{
    ++g_renames;
    return ov::DefaultWriteFileCalls().pfnRename(from, to);
}

// 1,000 changes within a second, then the scheduled write: one file replacement.
void BM_ThousandSetsOneWrite(benchmark::State& state)
{
    ov::CWriteFileCalls calls = ov::DefaultWriteFileCalls();
    calls.pfnRename = CountingRename;
    ov::CScopedWriteFileCalls scoped(calls);
    std::vector<std::function<void()>> flushes;
    OVUserDefaults::SetWriteScheduler([&](std::function<void()> flush) { flushes.push_back(std::move(flush)); });
    OVUserDefaults& defaults = OVUserDefaults::Standard();
    int64_t value = 0;
    for (auto _ : state) {
        g_renames = 0;
        flushes.clear();
        for (int i = 0; i < 1000; ++i)
            defaults.SetInt("OVBenchWidth", ++value);
        for (const std::function<void()>& flush : flushes)
            flush();
    }
    state.counters["writes"] = double(g_renames.load());
    OVUserDefaults::SetWriteScheduler(nullptr);
}
BENCHMARK(BM_ThousandSetsOneWrite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    std::string pattern = (fs::temp_directory_path() / "ov-settings-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return 1;
    g_root = pattern;
    ::setenv("XDG_CONFIG_HOME", (g_root / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (g_root / "state").c_str(), 1);
    ov::StartCore();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ov::bench::CRatioReporter reporter(
        {{"one writer's update of 1 MB Settings.json / cp + sync", "BM_UpdateSettingsJson", "BM_CpSync/manual_time",
          "<= 2"}},
        false);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(g_root, ec);
    return 0;
}
