// The batch list on a 100,000-item "Batch.tsv" in UTF-16: reading it into items (the list
// file's text, the batch-list records, the items) against iconv to UTF-8 piped into mawk
// counting its records; writing it against iconv of the same text to UTF-16; and SetItems of
// 100,000 items with its one save. Everything runs in a private temporary folder that
// XDG_CONFIG_HOME points at.

#include "app/dialogs/model/dialog_text.h"
#include "app/find/batch_items.h"
#include "app/find/batch_panel.h"
#include "app/settings/user_defaults.h"
#include "app/shell/strings.h"
#include "bench/support/peer_runs.h"
#include "bench/support/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path g_root;
constexpr int Items = 100000;

/// 100,000 items of a busy list: words, expressions, options, some disabled.
const std::vector<OVBatchItem>& BenchItems()
{
    static const std::vector<OVBatchItem> items = [] {
        std::vector<OVBatchItem> v;
        v.reserve(Items);
        for (int i = 0; i < Items; ++i) {
            const std::u16string n = Utf8ToU16(std::to_string(i));
            OVBatchItem item = OVBatchItem::ItemWithFind(u"search term number " + n, u"replacement " + n);
            item.enabled = i % 7 != 0;
            item.matchCase = i % 3 == 0;
            item.regularExpression = i % 5 == 0;
            v.push_back(std::move(item));
        }
        return v;
    }();
    return items;
}

std::u16string BenchText()
{
    std::u16string text;
    std::string refusal;
    OVBatchTextOfItems(BenchItems(), text, refusal);
    return text;
}

/// The UTF-16 file (about 7.6 MB), written once.
const std::string& Utf16File()
{
    static const std::string path = [] {
        const std::string p = (g_root / "Batch.tsv").string();
        std::ofstream(p, std::ios::binary) << OVListFileData(BenchText());
        return p;
    }();
    return path;
}

/// The same text in UTF-8, for the writing peer.
const std::string& Utf8File()
{
    static const std::string path = [] {
        const std::string p = (g_root / "Batch-utf8.tsv").string();
        std::ofstream(p, std::ios::binary) << U16ToUtf8(BenchText());
        return p;
    }();
    return path;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void BM_ReadBatchTsv(benchmark::State& state)
{
    const std::string bytes = ReadAll(Utf16File());
    state.counters["MB"] = double(bytes.size()) / 1e6;
    for (auto _ : state) {
        const std::optional<std::u16string> text = OVListFileText(bytes);
        std::vector<CFindReplacePair> records;
        OVReadBatchItems(*text, records);
        std::vector<OVBatchItem> items;
        items.reserve(records.size());
        for (const CFindReplacePair& record : records)
            items.push_back(OVBatchList::ItemOfPair(record));
        benchmark::DoNotOptimize(items.data());
        if (items.size() != size_t(Items))
            state.SkipWithError("the file did not read back whole");
    }
}
BENCHMARK(BM_ReadBatchTsv)->Unit(benchmark::kMillisecond);

void BM_IconvMawk(benchmark::State& state)
{
    ov::bench::TimePeer(state, {"sh", "-c", "iconv -f UTF-16 -t UTF-8 \"$0\" | mawk -F'\\t' 'END{print NR}' > /dev/null"},
                        [] { return Utf16File(); });
}
BENCHMARK(BM_IconvMawk)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_WriteBatchTsv(benchmark::State& state)
{
    const std::vector<OVBatchItem>& items = BenchItems();
    for (auto _ : state) {
        std::u16string text;
        std::string refusal;
        OVBatchTextOfItems(items, text, refusal);
        const std::string bytes = OVListFileData(text);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_WriteBatchTsv)->Unit(benchmark::kMillisecond);

void BM_IconvToUtf16(benchmark::State& state)
{
    ov::bench::TimePeer(state, {"sh", "-c", "iconv -f UTF-8 -t UTF-16 \"$0\" > /dev/null"}, [] { return Utf8File(); });
}
BENCHMARK(BM_IconvToUtf16)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_SetItemsWithOneSave(benchmark::State& state)
{
    // Each iteration stores a list that differs from the one stored (the first item's
    // enabled state alternates). The time is SetItems with its save into the user defaults;
    // the settings file's atomic rewrite that follows at idle (written, flushed to the disk,
    // renamed) is timed apart, as write_ms.
    const std::vector<OVBatchItem>& items = BenchItems();
    std::vector<OVBatchItem> changed = items;
    double writes = 0;
    for (auto _ : state) {
        changed.front().enabled = !changed.front().enabled;
        const auto begin = std::chrono::steady_clock::now();
        OVBatchPanel::Shared().SetItems(changed);
        const auto stored = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stored - begin).count());
        if (!OVUserDefaults::Standard().Synchronize().Ok())
            state.SkipWithError("the settings file was not written");
        writes += std::chrono::duration<double>(std::chrono::steady_clock::now() - stored).count();
        benchmark::DoNotOptimize(OVBatchPanel::Shared().Count());
    }
    state.counters["write_ms"] = state.iterations() ? writes / double(state.iterations()) * 1000 : 0;
}
BENCHMARK(BM_SetItemsWithOneSave)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    std::string pattern = (fs::temp_directory_path() / "ov-batch-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return 1;
    g_root = pattern;
    ::setenv("XDG_CONFIG_HOME", (g_root / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (g_root / "state").c_str(), 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ov::bench::CRatioReporter reporter({{"read 100,000 items / iconv | mawk", "BM_ReadBatchTsv", "BM_IconvMawk/manual_time", "<= 3"},
                                        {"write 100,000 items / iconv to UTF-16", "BM_WriteBatchTsv", "BM_IconvToUtf16/manual_time", "<= 3"}},
                                       false);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(g_root, ec);
    return 0;
}
