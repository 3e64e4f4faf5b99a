// Application foundations: option reads and writes (against a copy and sync of a file of
// the same size), the string-table load of a 2 MB strings file, and localized lookups.
// Everything runs in a private temporary folder that XDG_CONFIG_HOME points at.

#include "app/shell/options.h"
#include "app/shell/strings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::path g_root;

void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// About 10 KB of stored options.
void FillOptions()
{
    std::error_code ec;
    for (int i = 0; fs::file_size(OVOptionsFilePath(), ec) < 10'000 || ec; ++i)
        OVSetOptionString("BenchFiller" + std::to_string(i), "value of the filler option number " + std::to_string(i));
}

void BM_OptionInt(benchmark::State& state)
{
    FillOptions();
    OVSetOptionInt("TabWidth", 120);
    for (auto _ : state) {
        benchmark::DoNotOptimize(OVOptionInt("TabWidth"));
        benchmark::DoNotOptimize(OVOptionInt("TempFileSize"));  // a default
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_OptionInt);

void BM_SetOption(benchmark::State& state)
{
    FillOptions();
    int64_t value = 0;
    for (auto _ : state)
        OVSetOptionInt("RepeatCount", 100 + (value++ & 1));  // always a change: one file replacement
    state.counters["file bytes"] = double(fs::file_size(OVOptionsFilePath()));
}
BENCHMARK(BM_SetOption)->Unit(benchmark::kMicrosecond);

// The reference: cp of the options file to a new name, then fsync of the copy.
void BM_CopyAndSync(benchmark::State& state)
{
    FillOptions();
    const std::string from = OVOptionsFilePath();
    const std::string to = (g_root / "copy.json").string();
    std::string bytes(size_t(fs::file_size(from)), '\0');
    for (auto _ : state) {
        const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t got = ::read(in, bytes.data(), bytes.size());
        ::close(in);
        const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        benchmark::DoNotOptimize(::write(out, bytes.data(), size_t(got)));
        ::fsync(out);
        ::close(out);
    }
}
BENCHMARK(BM_CopyAndSync)->Unit(benchmark::kMicrosecond);

// A strings file of about 2 MB: English and German numbered strings and menu titles.
void MakeResources()
{
    std::string strings = "{\n";
    std::string appTexts = "{\n";
    for (int i = 0; strings.size() < 2'000'000; ++i) {
        const std::string n = std::to_string(i);
        strings += "\"en-US." + n + "\": \"Status text number " + n + "\\nTip " + n + "\",\n";
        strings += "\"de." + n + "\": \"Statustext Nummer " + n + "\\nTipp " + n + "\",\n";
        strings += "\"en-US.menu.ID_CMD_" + n + "\": \"&Command " + n + "...\\tCtrl+" + n + "\",\n";
        strings += "\"de.menu.ID_CMD_" + n + "\": \"&Befehl " + n + "...\\tStrg+" + n + "\",\n";
        if (i < 2000) {
            appTexts += "\"Command " + n + "\u2026\": {\"menu\": \"ID_CMD_" + n + "\"},\n";
            appTexts += "\"Text " + n + "\": {\"de\": \"Text auf Deutsch " + n + "\", \"fr\": \"Texte " + n + "\"},\n";
        }
    }
    strings += "\"name.0\": \"ID_CMD_0\"\n}\n";
    appTexts += "\"Last\": {\"de\": \"Zuletzt\"}\n}\n";
    WriteFile(g_root / "res" / "strings.json", strings);
    WriteFile(g_root / "res" / "app-strings.json", appTexts);
    OVSetResourceFolders({(g_root / "res").string()});
    ::setenv("LANGUAGE", "de", 1);
}

void BM_LoadStringTable(benchmark::State& state)
{
    for (auto _ : state) {
        OVForgetStringsForTest();
        OVLoadStringTable();
    }
    state.counters["file bytes"] = double(fs::file_size(g_root / "res" / "strings.json"));
}
BENCHMARK(BM_LoadStringTable)->Unit(benchmark::kMillisecond);

void BM_Localized(benchmark::State& state)
{
    OVLoadStringTable();
    benchmark::DoNotOptimize(OVLocalized("Last"));  // loads the map of application texts once
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(OVLocalized("Text 1234"));               // a translation
        benchmark::DoNotOptimize(OVLocalized("Command 777\u2026"));       // a cleaned menu title
        benchmark::DoNotOptimize(OVLocalized(i++ & 1 ? "Unknown" : "x")); // no entry
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_Localized);

}  // namespace

int main(int argc, char** argv)
{
    std::string pattern = (fs::temp_directory_path() / "ov-app-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return 1;
    g_root = pattern;
    ::setenv("XDG_CONFIG_HOME", (g_root / "config").c_str(), 1);
    MakeResources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(g_root, ec);
    return 0;
}
