// Dialog templates: loading a 2 MB joined resource (against RapidJSON parsing the same bytes
// into a document, in the same run), making a 60-control template with its units measured on
// Pango, and the display texts. Everything runs in a private temporary folder.

#include "app/dialogs/model/dialog_template.h"
#include "app/dialogs/model/dialog_text.h"
#include "app/dialogs/model/text_measure.h"
#include "bench/support/bench_files.h"
#include "bench/support/ratio_reporter.h"

#include <rapidjson/document.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path g_root;
std::string g_path;
// The same bytes as the file at g_path, kept in memory for the RapidJSON reference and for the
// byte counts.
std::string g_bytes;

/// A joined resource of about 2 MB: dialogs of 60 controls each.
std::string MakeResource()
{
    std::string text = "{\"$resize\":{},\"$resizeHorizontal\":[],\"$toolbarImages\":{},\"en-US\":{";
    // The size is tested between dialogs only, so the text ends with the first whole dialog that
    // takes it past 2,000,000 bytes. At roughly 100 bytes a control that makes a few hundred
    // dialogs.
    for (int dialog = 0; text.size() < 2'000'000; ++dialog) {
        text += (dialog ? ",\"IDD_BENCH_" : "\"IDD_BENCH_") + std::to_string(dialog) +
                "\":{\"caption\":\"Bench &Dialog\",\"size\":[300,200],\"controls\":[";
        for (int c = 0; c < 60; ++c) {
            text += c ? "," : "";
            // Every third control is a check box, the others are labels: 20 and 40 per dialog. The
            // last one sits at (217, 175) and ends at (283, 185), inside the 300 by 200 dialog.
            text += "{\"t\":\"" + std::string(c % 3 ? "label" : "check") + "\",\"s\":\"Option &" + std::to_string(c) +
                    " (with a text)\",\"id\":\"IDC_CONTROL_" + std::to_string(c) + "\",\"r\":[" + std::to_string(7 + c % 4 * 70) +
                    "," + std::to_string(7 + c / 4 * 12) + ",66,10],\"f\":[\"group\"]}";
        }
        text += "]}";
    }
    return text + "}}";
}

void BM_LoadResource(benchmark::State& state)
{
    for (auto _ : state) {
        // Set again in each pass so that the lookup after it has to load the resource; set once
        // before the loop, later passes would find it already parsed.
        OVDialogTemplate::SetDialogsPath(g_path);
        benchmark::DoNotOptimize(OVDialogTemplate::TopLevelTable("$resize"));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_bytes.size()));
}
BENCHMARK(BM_LoadResource)->Unit(benchmark::kMillisecond);

void BM_RapidJsonParse(benchmark::State& state)
{
    for (auto _ : state) {
        // Declared inside the loop, so allocating and freeing the document count as part of each
        // parse.
        rapidjson::Document document;
        document.Parse(g_bytes.data(), g_bytes.size());
        benchmark::DoNotOptimize(document.IsObject());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_bytes.size()));
}
BENCHMARK(BM_RapidJsonParse)->Unit(benchmark::kMillisecond);

void BM_TemplateNamed60(benchmark::State& state)
{
    OVDialogTemplate::SetDialogsPath(g_path);
    benchmark::DoNotOptimize(OVDialogTemplate::TemplateNamed("IDD_BENCH_0"));  // the parse, once
    // A different dialog from the one that triggered the parse. The name depends on MakeResource
    // numbering its dialogs from 0.
    for (auto _ : state)
        benchmark::DoNotOptimize(OVDialogTemplate::TemplateNamed("IDD_BENCH_7"));
}
BENCHMARK(BM_TemplateNamed60)->Unit(benchmark::kMicrosecond);

void BM_DialogText(benchmark::State& state)
{
    std::string text;
    // Whole phrases are added until the text passes a million bytes. Each mixes single and doubled
    // ampersands, a mnemonic in parentheses, a link and plain words.
    while (text.size() < 1'000'000)
        text += "Find &Next  Save && Close  Options (&O)...  See <a href='x'>help</a>.  Plain words of a label ";
    for (auto _ : state)
        benchmark::DoNotOptimize(OVDialogText(text));
    // Items are bytes of input here, so the reported rate is bytes per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_DialogText)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    g_root = ov::bench::ScratchFolder();
    if (g_root.empty())
        return 1;
    g_bytes = MakeResource();
    g_path = (g_root / "dialogs-en-US.json").string();
    // Binary mode keeps the file byte for byte equal to g_bytes, which the comparison with
    // RapidJSON rests on.
    std::ofstream(g_path, std::ios::binary) << g_bytes;
    // Installed before the benchmarks run, because making a template measures its units with it.
    // The result depends on the font that Pango finds for this description.
    OVSetDialogTextMeasure(std::shared_ptr<const IOVTextMeasure>(OVNewPangoTextMeasure("Sans 10")));
    benchmark::Initialize(&argc, argv);
    // These names have no suffixes, since the two benchmarks set only a display unit, which
    // doesn't become part of the name.
    ov::bench::CRatioReporter reporter({{"load of a 2 MB resource / RapidJSON parse of its bytes", "BM_LoadResource",
                                         "BM_RapidJsonParse", "<= 1.5"}},
                                       false);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
