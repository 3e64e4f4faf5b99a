// A settings sheet of 40 pages of 60 controls under Xvfb with the cairo renderer: opened to its
// first frame with pages built on their first show, against the same sheet building every page
// at open, in the same run; one search keystroke over the 40 pages; and the mixed display of
// 200 items over 300 bindings (both without a window).

#include "app/dialogs/gtk/dialog_toolkit.h"
#include "app/dialogs/gtk/modal.h"
#include "app/dialogs/gtk/property_sheet.h"
#include "bench/support/bench_display.h"
#include "bench/support/bench_files.h"
#include "bench/support/first_frame.h"
#include "bench/support/ratio_reporter.h"

#include <gtk/gtk.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

// Page count and controls per page. CBenchSheet's 12 check boxes per page follow from 60 controls
// in groups of five, so a change of kControls has to be carried over there.
constexpr int kPages = 40;
constexpr int kControls = 60;

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The one source of page names: the template keys, the sheet's page list and the bindings have to
// agree on them.
std::string PageName(int page)
{
    return "IDD_PAGE_" + std::to_string(page);
}

/// 40 templates of 60 controls: labels, fields, check boxes, buttons and radios.
std::string MakeTemplates()
{
    static const char* const kinds[] = {"label", "edit", "check", "button", "radio"};
    std::string pages;
    for (int p = 0; p < kPages; ++p) {
        std::string controls;
        for (int c = 0; c < kControls; ++c) {
            const int x = 7 + c % 4 * 70, y = 7 + c / 4 * 16;
            // Control ids repeat on every page, so a control is identified by page and id
            // together. The texts differ, as in "Option 3 word57", which gives the search distinct
            // words to look through.
            controls += std::string(c ? "," : "") + "{\"t\":\"" + kinds[c % 5] + "\",\"s\":\"Option " + std::to_string(p) + " word" +
                        std::to_string(c) + "\",\"id\":\"IDC_" + std::to_string(c) + "\",\"r\":[" + std::to_string(x) + "," +
                        std::to_string(y) + ",64,12]}";
        }
        pages += std::string(p ? "," : "") + "\"" + PageName(p) + "\":{\"caption\":\"Page " + std::to_string(p) +
                 "\",\"size\":[290,250],\"controls\":[" + controls + "]}";
    }
    return "{\"en-US\":{" + pages + "}}";
}

std::vector<std::string> AllPages()
{
    std::vector<std::string> pages;
    for (int p = 0; p < kPages; ++p)
        pages.push_back(PageName(p));
    return pages;
}

/// The sheet with a check binding on every check box (control 2 of each 5): 12 per page, 480 in all.
class CBenchSheet final : public COVSheetModel {
public:
    // The count can be lowered but not raised above 480: binding 480 would name page 40, and the
    // pages end at 39.
    explicit CBenchSheet(IOVSheetDefaults& defaults, int bindings = kPages * 12)
        : COVSheetModel(OVSheetKind::Customize, AllPages(), "Bench", defaults)
    {
        for (int b = 0; b < bindings; ++b)
            BindCheck("IDC_" + std::to_string(2 + b % 12 * 5), PageName(b / 12), [this, b] { return (item + b) % 3 == 0; },
                      [](bool) {});
    }
    // The item the getters currently answer for; BM_ShowMixed200By300 moves it through the
    // callback it passes.
    size_t item = 0;
};

double FirstFrame(GtkWindow* window, double begin)
{
    ov::bench::WaitForPaintedFrame(window);
    return Now() - begin;
}

void OpenSheet(benchmark::State& state, bool everyPage)
{
    // The sheet model takes the defaults by reference, so they are declared outside the loop and
    // outlive each sheet.
    COVMemorySheetDefaults defaults;
    for (auto _ : state) {
        // Creating the model with its 480 bindings is part of the measured time in both variants,
        // so they differ only in when the pages are built.
        const double begin = Now();
        auto sheet = ov::gtk::OVPropertySheet::Make(std::make_unique<CBenchSheet>(defaults));
        // Runs before the sheet is shown, which puts the cost of all 40 pages in front of the
        // first frame.
        if (everyPage)
            sheet->BuildAllPages();
        sheet->ShowSheet();
        state.SetIterationTime(FirstFrame(sheet->Window(), begin));
        // The window is reached through the sheet, so it is closed before the sheet is released;
        // the loop below then works off what the closing left pending.
        ov::gtk::OVCloseWindowModal(sheet->Window());
        sheet.reset();
        while (g_main_context_pending(nullptr))
            g_main_context_iteration(nullptr, FALSE);
    }
}

void BM_SheetFirstFrame(benchmark::State& state)
{
    OpenSheet(state, false);
}
BENCHMARK(BM_SheetFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_SheetEveryPageFirstFrame(benchmark::State& state)
{
    OpenSheet(state, true);
}
BENCHMARK(BM_SheetEveryPageFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_SearchKeystroke(benchmark::State& state)
{
    COVMemorySheetDefaults defaults;
    CBenchSheet sheet(defaults);
    // Filled once ahead of the loop, so the search alone is timed.
    sheet.Fill();
    // A word typed letter by letter, then narrowed, then a phrase in lower case although the
    // templates write "Option". The loop cycles through the seven texts, so the result is an
    // average over short and long searches.
    const char* const typed[] = {"w", "wo", "wor", "word", "word5", "word59", "option 3 word5"};
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(sheet.PagesFoundFor(typed[i++ % std::size(typed)]).size());
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMicrosecond);

void BM_ShowMixed200By300(benchmark::State& state)
{
    COVMemorySheetDefaults defaults;
    // 300 bindings fill the first 25 pages: the last, binding 299, is IDC_57 on page 24.
    CBenchSheet sheet(defaults, 300);
    sheet.SetChangesOnly(true);
    sheet.Fill();
    // The callback makes an item current by setting sheet.item, which is what the getters read.
    // With the modulo 3 rule each binding is true for some of the 200 items and false for others,
    // so all of them end up mixed.
    for (auto _ : state)
        sheet.ShowMixedOfSettings(200, [&sheet](size_t item) { sheet.item = item; });
}
BENCHMARK(BM_ShowMixed200By300)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (const int status = ov::bench::RunUnderXvfbWithoutDisplay(argc, argv, "sheet_bench"); status >= 0)
        return status;
    setenv("GSK_RENDERER", "cairo", 1);
    const fs::path root = ov::bench::ScratchFolder();
    if (root.empty())
        return 1;
    const fs::path resource = root / "dialogs.json";
    // Written and closed within this statement, before the toolkit is pointed at the path.
    std::ofstream(resource) << MakeTemplates();
    gtk_init();
    OVInstallDialogToolkit();
    OVDialogTemplate::SetDialogsPath(resource.string());
    benchmark::Initialize(&argc, argv);
    // The names carry the suffixes that MinTime and UseManualTime add at registration; the two
    // have to be kept in step.
    ov::bench::CRatioReporter reporter({{"40-page sheet to its first frame: pages built when shown / every page built at open",
                                         "BM_SheetFirstFrame/min_time:1.000/manual_time", "BM_SheetEveryPageFirstFrame/min_time:1.000/manual_time",
                                         "< 1"}},
                                       false);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
