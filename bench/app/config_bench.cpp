// Configurations: the configuration of a file name over 500 associations (per name) against
// grep matching the same names with the same patterns, the load of a 200 KB configuration file
// with 5,000 highlight words against cat of the file (and of a never-saved built-in one, what
// every open adds), and the list of names with 300 files in
// "Configurations" against ls of that folder (the peers timed in the same run). Everything
// runs in a private temporary folder that XDG_CONFIG_HOME points at.

#include "app/settings/config/config_catalogue.h"
#include "app/settings/config/config_files.h"
#include "app/settings/config/config_names.h"
#include "app/settings/settings_folder.h"
#include "app/shell/strings.h"
#include "bench/support/peer_runs.h"
#include "bench/support/ratio_reporter.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/config/hilite_store.h"
#include "core/runtime/host/host_settings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path g_root;
constexpr int Names = 1000;

// 500 associations: 490 wildcard lists of two extensions, 10 expressions, all enabled; none
// matches the probe names but the last, so every lookup walks the whole list.
void MakeAssociations()
{
    std::vector<ov::CFileAssociation> list;
    for (int i = 0; i < 490; ++i)
        list.push_back({u"*.x" + Utf8ToU16(std::to_string(i)) + u";*.y" + Utf8ToU16(std::to_string(i)), u"Text", 1});
    for (int i = 0; i < 10; ++i)
        list.push_back({u"build" + Utf8ToU16(std::to_string(i)) + u"\\.[a-z]+", u"Ini", 3});
    OVSetAssociations(list);
}

std::vector<std::u16string> ProbeNames()
{
    std::vector<std::u16string> names;
    for (int i = 0; i < Names; ++i)
        names.push_back(u"file" + Utf8ToU16(std::to_string(i)) + u".zz");
    return names;
}

void BM_ConfigurationForFile(benchmark::State& state)
{
    MakeAssociations();
    OVSetDefaultConfiguration(u"Ruby");  // the fallback is looked up for every name
    const std::vector<std::u16string> names = ProbeNames();
    for (auto _ : state)
        for (const std::u16string& name : names)
            benchmark::DoNotOptimize(OVConfigurationForFile(name));
    state.SetItemsProcessed(int64_t(state.iterations()) * Names);
}
BENCHMARK(BM_ConfigurationForFile)->Unit(benchmark::kMillisecond);

// The peer: grep with the 500 patterns as expressions over the same 1,000 names (counting the
// lines none matches, as the lookups find none).
void BM_GrepNames(benchmark::State& state)
{
    const fs::path patterns = g_root / "patterns.txt", names = g_root / "names.txt";
    {
        std::ofstream p(patterns), n(names);
        for (int i = 0; i < 490; ++i)
            p << "\\.x" << i << "$\n\\.y" << i << "$\n";
        for (int i = 0; i < 10; ++i)
            p << "^build" << i << "\\.[a-z]+$\n";
        for (const std::u16string& name : ProbeNames())
            n << U16ToUtf8(name) << "\n";
    }
    ov::bench::TimePeer(state, {"grep", "-c", "-v", "-E", "-f", patterns.string()}, [&] { return names.string(); });
}
BENCHMARK(BM_GrepNames)->UseManualTime()->Unit(benchmark::kMillisecond);

// A configuration file of about 200 KB: the C++ defaults and 5,000 words of its own.
std::string MakeBigConfiguration()
{
    CConfigCore config;
    bool own = false;
    OVLoadConfiguration(u"Big", config, own);
    config.m_CustomizeInfo.m_byteDefHighlight = 0;
    CHiliteList words;
    for (int i = 0; i < 5000; ++i)
        words.push_back(ov::MakeHiliteEntry(u"identifier_" + Utf8ToU16(std::to_string(i)), int8_t(i % 10),
                                            i % 7 == 0 ? HiliteCase : HiliteWholeWord));
    config.m_aSlots[0].m_aNoCase.clear();
    for (const CHilite& w : words)
        ov::AddHiliteWord(config, 0, w.m_sWord, w.m_nColor, w.GetFlags());
    OVSaveConfiguration(config, true);
    return OVConfigurationFileURL(u"Big");
}

void BM_LoadConfiguration(benchmark::State& state)
{
    const std::string path = MakeBigConfiguration();
    for (auto _ : state) {
        CConfigCore config;
        bool own = false;
        OVLoadConfiguration(u"Big", config, own);
        benchmark::DoNotOptimize(config.m_aSlots[0].m_aNoCase.size());
    }
    state.counters["file bytes"] = double(fs::file_size(path));
}
BENCHMARK(BM_LoadConfiguration)->Unit(benchmark::kMillisecond);

// What every open adds before its read: the configuration of a never-saved built-in name (its
// defaults made, stored and loaded), colours resolved and expressions checked.
void BM_LoadBuiltInConfiguration(benchmark::State& state)
{
    for (auto _ : state) {
        CConfigCore config;
        bool own = false;
        OVLoadConfiguration(u"C++", config, own);
        benchmark::DoNotOptimize(config.m_aSlots[0].m_aNoCase.size());
    }
}
BENCHMARK(BM_LoadBuiltInConfiguration)->Unit(benchmark::kMillisecond);

void BM_CatConfiguration(benchmark::State& state)
{
    const std::string path = MakeBigConfiguration();
    ov::bench::TimePeer(state, {"cat"}, [&] { return path; });
}
BENCHMARK(BM_CatConfiguration)->UseManualTime()->Unit(benchmark::kMillisecond);

void MakeConfigurationFiles()
{
    const fs::path folder = fs::path(OVSettingsFolder()) / "Configurations";
    fs::create_directories(folder);
    for (int i = 0; i < 300; ++i)
        std::ofstream(folder / ("Mine " + std::to_string(i) + ".json")) << "{\"version\": 1}";
}

void BM_ConfigurationNames(benchmark::State& state)
{
    MakeConfigurationFiles();
    size_t count = 0;
    for (auto _ : state)
        count = OVConfigurationNames().size();
    state.counters["names"] = double(count);
}
BENCHMARK(BM_ConfigurationNames)->Unit(benchmark::kMillisecond);

void BM_LsConfigurations(benchmark::State& state)
{
    MakeConfigurationFiles();
    ov::bench::TimePeer(state, {"ls"}, [] { return (fs::path(OVSettingsFolder()) / "Configurations").string(); });
}
BENCHMARK(BM_LsConfigurations)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    std::string pattern = (fs::temp_directory_path() / "ov-config-bench-XXXXXX").string();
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
        {{"configuration of 1,000 names over 500 associations / grep -E -f", "BM_ConfigurationForFile",
          "BM_GrepNames/manual_time", ""},
         {"load of a 200 KB configuration / cat", "BM_LoadConfiguration", "BM_CatConfiguration/manual_time", ""},
         {"names with 300 files / ls", "BM_ConfigurationNames", "BM_LsConfigurations/manual_time", ""}},
        false);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(g_root, ec);
    return 0;
}
