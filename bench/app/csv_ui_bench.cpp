// The column dialogs on a large CSV document in real windows: Extract Columns of city and
// amount from OK to the first painted frame of the window that shows the new document, and
// Delete Duplicates by city from OK to the repaint, and Extract Frequent of the cells (100
// lines) from OK to the first painted frame of the new window. The sample is the generated
// CSV of about 191 MiB (OV_CSV_UI_BENCH_MIB to change it), opened and laid out in columns
// before the timing. Peers on the same file in the same run: `mlr --csv cut -o -f
// city,amount`, `LC_ALL=C cut -d, -f3,5` (not CSV-aware), `mlr --csv uniq -g city`,
// `LC_ALL=C sort -u --parallel=15 -t, -k3,3` and, for the frequent cells, `mlr --icsv --onidx
// --ofs '\n' cat | LC_ALL=C sort | uniq -c | sort -rn | head -100`. Convert > Half-Width over
// the whole of a full-width text (the first 50 MB of the sample, whole lines, through `uconv
// -x Halfwidth-Fullwidth`, made once) and Convert > Full-Width over those 50 MB, each from the
// item's activation to the repaint, against `uconv -x Fullwidth-Halfwidth` and `uconv -x
// Halfwidth-Fullwidth` of the same files. Join on id of the sample cut by `mlr cut` into
// id, name, city and id, amount, date, both open as tabs, from OK (the dialog's completion)
// to the first frame of the result's window, its peak resident memory beside that of
// `mlr --csv join -j id -f left.csv right.csv`. The pivot table of the sum of amount by city
// from OK to the repaint, against `mlr --icsv --ocsv stats1 -a sum,count -f amount -g city`.
// The open of the sample until the first frame painted after its layout in columns, against
// the open of the same file with the detection off (the Text configuration's mask 0), `mlr
// --icsv --opprint cat` and `csvtool width`; Sort > Advanced Sort… by city ascending, then
// amount numbers descending, from OK to the repaint, against `mlr --csv sort -f city -nr
// amount` and `LC_ALL=C sort --parallel=15 -t, -k3,3 -k5,5nr` (not CSV-aware).
// Runs under Xvfb: without a display it restarts itself under dbus-run-session and xvfb-run.

#include "app/commands/gtk/command_actions.h"
#include "app/csv/gtk/csv_dialogs.h"
#include "app/documents/document.h"
#include "app/documents/document_record.h"
#include "app/documents/gtk/csv_mode_window.h"
#include "app/documents/gtk/document_window.h"
#include "app/settings/config/config_files.h"
#include "app/shell/app_info.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "bench/support/app_bench_main.h"
#include "bench/support/bench_files.h"
#include "bench/support/first_frame.h"
#include "bench/support/proc_status.h"
#include "core/document/basic_doc.h"
#include "core/runtime/config/config_core.h"
#include "tools/ovdoc/roundtrip.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <time.h>

namespace {

using ov::bench::Spin;
using ov::bench::SpinIdle;

using namespace ov::gtk;

double Now()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

const std::string& Sample()
{
    static const std::string path = [] {
        const char* mib = std::getenv("OV_CSV_UI_BENCH_MIB");
        const uint64_t bytes = (mib ? std::strtoull(mib, nullptr, 10) : 191) << 20;
        const std::string file = (ov::bench::ScratchFolder() / "sample.csv").string();
        ov::roundtrip::GenerateInput(file, ov::roundtrip::EInput::Csv, bytes);
        return file;
    }();
    return path;
}

/// The first 50 MB of the sample, cut after a line break, as text (not columns).
const std::string& HalfWidthText()
{
    static const std::string path = [] {
        const std::string file = (ov::bench::ScratchFolder() / "width_half.txt").string();
        std::ifstream in(Sample(), std::ios::binary);
        std::string bytes(size_t(50'000'000), '\0');
        in.read(bytes.data(), std::streamsize(bytes.size()));
        bytes.resize(size_t(in.gcount()));
        if (const size_t end = bytes.rfind('\n'); end != std::string::npos)
            bytes.resize(end + 1);
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }();
    return path;
}

/// The same through `uconv -x Halfwidth-Fullwidth`; empty when uconv is missing or fails.
const std::string& FullWidthText()
{
    static const std::string path = [] {
        const std::string file = (ov::bench::ScratchFolder() / "width_full.txt").string();
        if (!ov::bench::HaveProgram("uconv"))
            return std::string();
        const std::string command = "uconv -x Halfwidth-Fullwidth '" + HalfWidthText() + "' > '" + file + "'";
        return ov::roundtrip::TimeCommand({"sh", "-c", command}) >= 0 ? file : std::string();
    }();
    return path;
}

GtkApplication* App()
{
    static GtkApplication* app = [] {
        GtkApplication* made = gtk_application_new("org.orvane.Bench.CsvUi", G_APPLICATION_NON_UNIQUE);
        g_application_register(G_APPLICATION(made), nullptr, nullptr);
        g_application_hold(G_APPLICATION(made));
        OVInstallDocumentToolkit();
        // The menu's commands, as the application's menu items run them.
        OVInstallCommandActions(made);
        return made;
    }();
    return app;
}

/// The sample opened and laid out in columns, its pane ready; 0 when it cannot be opened.
uint64_t OpenSample(std::string& error)
{
    const uint64_t id = OVOpenDocument(App(), Sample(), error);
    if (!id)
        return 0;
    const std::shared_ptr<COVDocument> doc = OVDocumentOf(id);
    Spin([&] { return !doc->Reading() && !OVDocumentPanes(id).empty() && doc->CoreDocument()->m_nCsvMode != 0; });
    SpinIdle();
    return id;
}

int64_t IndexOf(const std::vector<std::string>& headings, const std::string& name)
{
    // The headings read "N: name".
    const std::string suffix = ": " + name;
    const auto it = std::find_if(headings.begin(), headings.end(), [&](const std::string& h) {
        return h == name || (h.size() >= suffix.size() && h.compare(h.size() - suffix.size(), suffix.size(), suffix) == 0);
    });
    return it == headings.end() ? -1 : int64_t(it - headings.begin());
}

std::set<uint64_t> OpenIds()
{
    std::set<uint64_t> ids;
    for (const COVQuitDocument& doc : OVOpenDocuments())
        ids.insert(doc.id);
    return ids;
}

/// The document opened since before (0 for none yet).
uint64_t OpenedSince(const std::set<uint64_t>& before)
{
    for (uint64_t id : OpenIds())
        if (!before.count(id))
            return id;
    return 0;
}

/// OK clicked, then the time until the new document's window painted its first frame taken
/// as the iteration's; the new document, else 0 with the run skipped and the status bar's
/// message of the source document.
uint64_t OkUntilPainted(benchmark::State& state, OVCsvSheet& sheet, uint64_t source, const std::string& what)
{
    const std::set<uint64_t> before = OpenIds();
    const double begin = Now();
    sheet.ControlClicked(sheet.Control("IDOK"));
    const uint64_t made = OpenedSince(before);
    if (!made) {
        state.SkipWithError((what + " failed: " + OVStatusMessage(source)).c_str());
        return 0;
    }
    ov::bench::WaitForPaintedFrame(OVDocumentWindow(made));
    state.SetIterationTime(Now() - begin);
    return made;
}

/// Closes a document the run made; its line count.
int64_t CloseMade(uint64_t made)
{
    const int64_t lines = OVDocumentOf(made)->LineCount();
    OVMarkDocumentUnchanged(made);
    OVCloseDocument(made);
    SpinIdle();
    return lines;
}

void BM_ExtractCityAmountOkToFirstFrame(benchmark::State& state)
{
    std::string error;
    const uint64_t id = OpenSample(error);
    if (!id) {
        state.SkipWithError(error.c_str());
        return;
    }
    int64_t lines = 0;
    for (auto _ : state) {
        const std::shared_ptr<IOVCsvPane> pane = OVEditorCsvPane(id);
        const std::vector<std::string> headings = pane->CsvHeadings();
        const int64_t city = IndexOf(headings, "city"), amount = IndexOf(headings, "amount");
        if (city < 0 || amount < 0) {
            std::string names;
            for (const std::string& h : headings)
                names += h + "|";
            state.SkipWithError(("the sample has no city and amount columns: " + names).c_str());
            OVCloseDocument(id);
            return;
        }
        OVCsvDialogs::ExtractColumnsOf(pane);
        const std::shared_ptr<OVCsvSheet> sheet = OVShownCsvSheet();
        if (!sheet) {
            state.SkipWithError("the dialog did not show");
            OVCloseDocument(id);
            return;
        }
        COVCsvList& list = *sheet->CsvModel()->List("IDC_LIST");
        for (size_t i = 0; i < list.checks.size(); ++i)
            list.checks[i] = int64_t(i) == city || int64_t(i) == amount ? 1 : 0;
        sheet->Refresh();
        std::set<uint64_t> before;
        for (const COVQuitDocument& doc : OVOpenDocuments())
            before.insert(doc.id);
        const double begin = Now();
        sheet->ControlClicked(sheet->Control("IDOK"));
        uint64_t made = 0;
        Spin([&] {
            for (const COVQuitDocument& doc : OVOpenDocuments())
                if (!before.count(doc.id))
                    made = doc.id;
            return made != 0;
        });
        ov::bench::WaitForPaintedFrame(OVDocumentWindow(made));
        state.SetIterationTime(Now() - begin);
        lines = OVDocumentOf(made)->LineCount();
        OVMarkDocumentUnchanged(made);
        OVCloseDocument(made);
        SpinIdle();
    }
    state.counters["lines"] = double(lines);
    OVCloseDocument(id);
}
BENCHMARK(BM_ExtractCityAmountOkToFirstFrame)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

/// A dialog of the sample's pane timed from OK to the repaint of the edited document: run
/// shows it, choose sets its controls from the headings (false: the sample lacks a column).
void OkToRepaint(benchmark::State& state, const std::function<void(const std::shared_ptr<IOVCsvPane>&)>& run,
                 const std::function<bool(COVCsvDialog&, const std::vector<std::string>&)>& choose)
{
    std::string error;
    for (auto _ : state) {
        state.PauseTiming();
        const uint64_t id = OpenSample(error);
        if (!id) {
            state.SkipWithError(error.c_str());
            return;
        }
        const std::shared_ptr<IOVCsvPane> pane = OVEditorCsvPane(id);
        run(pane);
        const std::shared_ptr<OVCsvSheet> sheet = OVShownCsvSheet();
        if (!sheet || !choose(*sheet->CsvModel(), pane->CsvHeadings())) {
            state.SkipWithError("the dialog did not show or the sample lacks its columns");
            if (sheet)
                sheet->Finish(false);
            OVCloseDocument(id);
            return;
        }
        sheet->Refresh();
        const int64_t before = OVDocumentOf(id)->LineCount();
        state.ResumeTiming();
        const double begin = Now();
        sheet->ControlClicked(sheet->Control("IDOK"));
        ov::bench::WaitForPaintedFrame(OVDocumentWindow(id));
        state.SetIterationTime(Now() - begin);
        state.counters["lines_before"] = double(before);
        state.counters["lines_after"] = double(OVDocumentOf(id)->LineCount());
        OVMarkDocumentUnchanged(id);
        OVCloseDocument(id);
        SpinIdle();
    }
}

void BM_DeleteDuplicatesByCityOkToRepaint(benchmark::State& state)
{
    OkToRepaint(state, OVCsvDialogs::DeleteDuplicatesOf, [](COVCsvDialog& model, const std::vector<std::string>& headings) {
        const int64_t city = IndexOf(headings, "city");
        if (city < 0)
            return false;
        for (const char* radio : {"IDC_WHOLE_LINES", "IDC_INSPECT_SEL_ONLY"})
            model.SetCheck(radio, 0);
        model.SetCheck("IDC_SPECIFIED_COLUMNS_ONLY", 1);
        COVCsvList& list = *model.List("IDC_LIST");
        for (size_t i = 0; i < list.checks.size(); ++i)
            list.checks[i] = int64_t(i) == city ? 1 : 0;
        return true;
    });
}
BENCHMARK(BM_DeleteDuplicatesByCityOkToRepaint)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Advanced Sort by city ascending, then amount with numbers descending.
void BM_SortCityAmountOkToRepaint(benchmark::State& state)
{
    OkToRepaint(state, OVCsvDialogs::SortMultiOf, [](COVCsvDialog& model, const std::vector<std::string>& headings) {
        const int64_t city = IndexOf(headings, "city"), amount = IndexOf(headings, "amount");
        if (city < 0 || amount < 0 || !dynamic_cast<OVSortMultiDialog*>(&model))
            return false;
        // The keys a run stored go; city with text ascending, amount with numbers descending.
        COVCsvList& keys = *model.List("IDC_LIST");
        keys.selection = COVIndexSet::Range(0, int64_t(keys.rows.size()));
        model.ListChanged("IDC_LIST");
        model.DialogCommand("IDC_DELETE");
        for (const auto& [column, how] : {std::pair{city, int64_t(0)}, std::pair{amount, int64_t(3)}}) {
            model.DialogCommand("IDC_ADD");
            model.SetSelected("IDC_COMBO_COL", int32_t(column + 1));
            model.DialogCommand("IDC_COMBO_COL");
            model.List("IDC_LIST_HOW")->selection = COVIndexSet{how};
            model.ListChanged("IDC_LIST_HOW");
        }
        return true;
    });
}
BENCHMARK(BM_SortCityAmountOkToRepaint)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The detection mask of the Text configuration (bit i: mode i + 1), which the sample opens
/// with; the mask before.
uint8_t SetTextDetection(uint8_t mask)
{
    CConfigCore config;
    bool own = false;
    OVLoadConfiguration(u"Text", config, own);
    const uint8_t before = config.m_CustomizeInfo.m_byteDetectSV;
    config.m_CustomizeInfo.m_byteDetectSV = mask;
    OVSaveConfiguration(config, own);
    return before;
}

/// The open of the sample until the first frame its window painted after the pane showed it
/// (laid out in columns, or as text with detect false).
void OpenToFirstFrame(benchmark::State& state, bool detect)
{
    const uint8_t mask = detect ? 0 : SetTextDetection(0);
    for (auto _ : state) {
        std::string error;
        const double begin = Now();
        const uint64_t id = OVOpenDocument(App(), Sample(), error);
        if (!id) {
            state.SkipWithError(error.c_str());
            break;
        }
        const std::shared_ptr<COVDocument> doc = OVDocumentOf(id);
        Spin([&] { return !doc->Reading() && !OVDocumentPanes(id).empty(); });
        ov::bench::WaitForPaintedFrame(OVDocumentWindow(id));
        state.SetIterationTime(Now() - begin);
        state.counters["mode"] = double(doc->CoreDocument()->m_nCsvMode);
        state.counters["lines"] = double(doc->LineCount());
        OVCloseDocument(id);
        SpinIdle();
    }
    if (!detect)
        SetTextDetection(mask);
}

void BM_OpenLaidOutToFirstFrame(benchmark::State& state)
{
    OpenToFirstFrame(state, true);
}
BENCHMARK(BM_OpenLaidOutToFirstFrame)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OpenWithoutDetectionToFirstFrame(benchmark::State& state)
{
    OpenToFirstFrame(state, false);
}
BENCHMARK(BM_OpenWithoutDetectionToFirstFrame)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The pivot table of the sum of amount by city (no column field, one heading line).
void BM_PivotSumOfAmountByCityOkToRepaint(benchmark::State& state)
{
    OkToRepaint(
        state, [](const std::shared_ptr<IOVCsvPane>& pane) { OVCsvDialogs::PivotOfUnpivot(pane, false); },
        [](COVCsvDialog& model, const std::vector<std::string>& headings) {
            const int64_t city = IndexOf(headings, "city"), amount = IndexOf(headings, "amount");
            if (city < 0 || amount < 0)
                return false;
            model.SetSelected("IDC_COMBO_ROW", int32_t(city));
            model.SetSelected("IDC_COMBO_COL", 0);
            model.SetSelected("IDC_COMBO_VALUE", int32_t(amount) + 1);
            model.SetSelected("IDC_COMBO_TYPE", 1);
            model.SetSelected("IDC_COMBO_HEADER", 1);
            return true;
        });
}
BENCHMARK(BM_PivotSumOfAmountByCityOkToRepaint)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ExtractFrequentCellsOkToFirstFrame(benchmark::State& state)
{
    std::string error;
    const uint64_t id = OpenSample(error);
    if (!id) {
        state.SkipWithError(error.c_str());
        return;
    }
    int64_t lines = 0;
    for (auto _ : state) {
        OVCsvDialogs::ExtractFrequentOf(OVEditorCsvPane(id));
        const std::shared_ptr<OVCsvSheet> sheet = OVShownCsvSheet();
        if (!sheet) {
            state.SkipWithError("the dialog did not show");
            break;
        }
        COVDialogModel& model = *sheet->CsvModel();
        for (const char* radio : OVExtractFrequentDialog::TypeButtons())
            model.SetCheck(radio, std::string_view(radio) == "IDC_CELLS" ? 1 : 0);
        model.SetCheck("IDC_SEL_ONLY", 0);
        model.SetCheck("IDC_OPEN_DOC", 0);
        model.SetText("IDC_LINES", "100");
        sheet->Refresh();
        // The runner is done when OK returns: a new document, or a failure in the status bar.
        const uint64_t made = OkUntilPainted(state, *sheet, id, "the extraction");
        if (!made)
            break;
        lines = CloseMade(made);
    }
    state.counters["lines"] = double(lines);
    OVCloseDocument(id);
}
BENCHMARK(BM_ExtractFrequentCellsOkToFirstFrame)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The first units of the document's second line (the first holds the headings).
std::u16string FirstUnits(COVDocument& doc, int64_t n)
{
    std::u16string text(size_t(n), u'\0');
    const CLineTextSegment segment = doc.CoreDocument()->GetLineTextSegment(1, 0, text.data(), n);
    text.resize(segment.m_nStatus == 0 ? size_t(segment.m_cch) : 0);
    return text;
}

/// The quotation marks and apostrophes the saved options pair with their curly forms instead.
bool Kept(char16_t c)
{
    return c == u'"' || c == u'\'' || c == u'\uFF02' || c == u'\uFF07';
}

/// Opens path as text, makes its window current, activates the Convert menu item's action
/// and times it to the repaint; one conversion an iteration, on a fresh copy.
void WidthConversion(benchmark::State& state, const std::string& path, const char* action, char16_t first, char16_t last)
{
    if (path.empty()) {
        state.SkipWithError("uconv is not installed or failed");
        return;
    }
    for (auto _ : state) {
        std::string error;
        const uint64_t id = OVOpenDocument(App(), path, error);
        if (!id) {
            state.SkipWithError(error.c_str());
            return;
        }
        const std::shared_ptr<COVDocument> doc = OVDocumentOf(id);
        Spin([&] { return !doc->Reading() && !OVDocumentPanes(id).empty(); });
        // As text: in columns the active cell would be what is converted.
        if (doc->CoreDocument()->m_nCsvMode != 0)
            OVSetDocumentCsvMode(id, 0);
        Spin([&] { return doc->CoreDocument()->m_nCsvMode == 0; });
        GtkWindow* window = OVDocumentWindow(id);
        gtk_window_present(window);
        Spin([&] { return OVCurrentDocumentId() == id; });
        SpinIdle();
        OVUpdateCommandStates();
        if (!g_action_group_get_action_enabled(G_ACTION_GROUP(App()), action)) {
            state.SkipWithError("the Convert item is disabled");
            OVCloseDocument(id);
            return;
        }
        const std::u16string before = FirstUnits(*doc, 4096);
        const double begin = Now();
        g_action_group_activate_action(G_ACTION_GROUP(App()), action, g_variant_new_int64(0));
        ov::bench::WaitForPaintedFrame(window);
        state.SetIterationTime(Now() - begin);
        // The line changed, and none of the characters converted from is left in it.
        const std::u16string after = FirstUnits(*doc, 4096);
        if (after == before ||
            std::any_of(after.begin(), after.end(), [&](char16_t c) { return c >= first && c <= last && !Kept(c); }))
            state.SkipWithError(("the text was not converted: " + U16ToUtf8(before.substr(0, 60)) + " | " +
                                 U16ToUtf8(after.substr(0, 60))).c_str());
        state.counters["lines"] = double(doc->LineCount());
        OVMarkDocumentUnchanged(id);
        OVCloseDocument(id);
        SpinIdle();
    }
}

void BM_ConvertHalfWidthActivationToRepaint(benchmark::State& state)
{
    // No full-width letter, digit or sign is left.
    WidthConversion(state, FullWidthText(), "convertHalfWidth", u'\uFF01', u'\uFF5E');
}
BENCHMARK(BM_ConvertHalfWidthActivationToRepaint)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ConvertFullWidthActivationToRepaint(benchmark::State& state)
{
    // No ASCII letter, digit or sign is left.
    WidthConversion(state, HalfWidthText(), "convertFullWidth", u'!', u'~');
}
BENCHMARK(BM_ConvertFullWidthActivationToRepaint)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void PeerOn(benchmark::State& state, std::vector<std::string> command, const std::string& file)
{
    if (!ov::bench::HaveProgram(command[0].c_str()) || file.empty()) {
        state.SkipWithError("the program is not installed");
        return;
    }
    command.push_back(file);
    for (auto _ : state) {
        const double seconds = ov::roundtrip::TimeCommand(command);
        if (seconds < 0) {
            state.SkipWithError("the command failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_PeerUconvFullwidthHalfwidth(benchmark::State& state)
{
    PeerOn(state, {"uconv", "-x", "Fullwidth-Halfwidth"}, FullWidthText());
}
BENCHMARK(BM_PeerUconvFullwidthHalfwidth)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PeerUconvHalfwidthFullwidth(benchmark::State& state)
{
    PeerOn(state, {"uconv", "-x", "Halfwidth-Fullwidth"}, HalfWidthText());
}
BENCHMARK(BM_PeerUconvHalfwidthFullwidth)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void Peer(benchmark::State& state, std::vector<std::string> command)
{
    if (!ov::bench::HaveProgram(command[0].c_str())) {
        state.SkipWithError("the program is not installed");
        return;
    }
    command.push_back(Sample());
    for (auto _ : state) {
        const double seconds = ov::roundtrip::TimeCommand(command);
        if (seconds < 0) {
            state.SkipWithError("the command failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_PeerMlrCut(benchmark::State& state)
{
    Peer(state, {"mlr", "--csv", "cut", "-o", "-f", "city,amount"});
}
BENCHMARK(BM_PeerMlrCut)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PeerCut(benchmark::State& state)
{
    Peer(state, {"env", "LC_ALL=C", "cut", "-d,", "-f3,5"});
}
BENCHMARK(BM_PeerCut)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PeerMlrUniq(benchmark::State& state)
{
    Peer(state, {"mlr", "--csv", "uniq", "-g", "city"});
}
BENCHMARK(BM_PeerMlrUniq)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PeerSortUnique(benchmark::State& state)
{
    Peer(state, {"env", "LC_ALL=C", "sort", "-u", "--parallel=15", "-t,", "-k3,3"});
}
BENCHMARK(BM_PeerSortUnique)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PeerMlrStatsSumByCity(benchmark::State& state)
{
    Peer(state, {"mlr", "--icsv", "--ocsv", "stats1", "-a", "sum,count", "-f", "amount", "-g", "city"});
}
BENCHMARK(BM_PeerMlrStatsSumByCity)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PeerMlrOpprint(benchmark::State& state)
{
    Peer(state, {"mlr", "--icsv", "--opprint", "cat"});
}
BENCHMARK(BM_PeerMlrOpprint)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PeerCsvtoolWidth(benchmark::State& state)
{
    Peer(state, {"csvtool", "width"});
}
BENCHMARK(BM_PeerCsvtoolWidth)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PeerMlrSort(benchmark::State& state)
{
    Peer(state, {"mlr", "--csv", "sort", "-f", "city", "-nr", "amount"});
}
BENCHMARK(BM_PeerMlrSort)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PeerSortCityAmount(benchmark::State& state)
{
    Peer(state, {"env", "LC_ALL=C", "sort", "--parallel=15", "-t,", "-k3,3", "-k5,5nr"});
}
BENCHMARK(BM_PeerSortCityAmount)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Every cell on a line of its own, counted and the 100 most frequent kept (the sample path
// is the script's $0).
void BM_PeerMlrFrequentCells(benchmark::State& state)
{
    if (!ov::bench::HaveProgram("mlr")) {
        state.SkipWithError("the program is not installed");
        return;
    }
    Peer(state, {"sh", "-c", "mlr --icsv --onidx --ofs '\\n' cat \"$0\" | LC_ALL=C sort | uniq -c | sort -rn 2>/dev/null | head -100"});
}
BENCHMARK(BM_PeerMlrFrequentCells)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// ---- Join: the sample's id, name, city against its id, amount, date ---------------------------

/// The sample cut once by `mlr cut` into the two sides of the join: left (id, name, city) and
/// right (id, amount, date); empty paths when mlr is missing or fails.
const std::pair<std::string, std::string>& JoinSides()
{
    static const std::pair<std::string, std::string> sides = [] {
        const std::string left = (ov::bench::ScratchFolder() / "left.csv").string();
        const std::string right = (ov::bench::ScratchFolder() / "right.csv").string();
        if (!ov::bench::HaveProgram("mlr"))
            return std::pair<std::string, std::string>();
        for (const auto& [fields, file] : {std::pair{"id,name,city", left}, std::pair{"id,amount,date", right}}) {
            const std::string command = std::string("mlr --csv cut -o -f ") + fields + " '" + Sample() + "' > '" + file + "'";
            if (ov::roundtrip::TimeCommand({"sh", "-c", command}) < 0)
                return std::pair<std::string, std::string>();
        }
        return std::pair{left, right};
    }();
    return sides;
}

/// A file opened and laid out in columns as a tab of the window files open in.
uint64_t OpenColumns(const std::string& path, std::string& error)
{
    const uint64_t id = OVOpenDocument(App(), path, error);
    if (!id)
        return 0;
    const std::shared_ptr<COVDocument> doc = OVDocumentOf(id);
    Spin([&] { return !doc->Reading() && !OVDocumentPanes(id).empty() && doc->CoreDocument()->m_nCsvMode != 0; });
    SpinIdle();
    return id;
}

void BM_JoinOnIdCompletionToFirstFrame(benchmark::State& state)
{
    const auto& [leftPath, rightPath] = JoinSides();
    if (leftPath.empty()) {
        state.SkipWithError("mlr is not installed or could not cut the sample");
        return;
    }
    std::string error;
    const uint64_t left = OpenColumns(leftPath, error);
    const uint64_t right = left ? OpenColumns(rightPath, error) : 0;
    if (!left || !right || OVDocumentWindow(left) != OVDocumentWindow(right)) {
        state.SkipWithError(error.empty() ? "the two sides are not tabs of one window" : error.c_str());
        return;
    }
    OVSelectDocument(left);
    int64_t lines = 0, peakKb = 0;
    for (auto _ : state) {
        OVCsvDialogs::JoinCsvOf(OVEditorCsvPane(left));
        const std::shared_ptr<OVCsvSheet> sheet = OVShownCsvSheet();
        auto* dialog = sheet ? dynamic_cast<OVJoinCsvDialog*>(sheet->CsvModel()) : nullptr;
        if (!dialog || !dialog->DocumentOf(1) || dialog->DocumentOf(1)->id != right) {
            state.SkipWithError("the dialog did not show with both sides");
            if (sheet)
                sheet->Finish(false);
            break;
        }
        // On id (column 0 of both), every column, the first use's options.
        dialog->SetSelected("IDC_COMBO_WHERE", 0);
        dialog->SetSelected("IDC_COMBO_COL1", 0);
        dialog->SetSelected("IDC_COMBO_COL2", 0);
        dialog->DialogCommand("IDC_COMBO_WHERE");
        sheet->Refresh();
        ov::bench::ResetPeak();
        // The join runs to its end inside OK's completion.
        const uint64_t made = OkUntilPainted(state, *sheet, left, "the join");
        if (!made)
            break;
        peakKb = ov::bench::StatusKb("VmHWM:");
        lines = CloseMade(made);
    }
    state.counters["lines"] = double(lines);
    state.counters["peak_MiB"] = double(peakKb) / 1024;
    OVCloseDocument(right);
    OVCloseDocument(left);
}
BENCHMARK(BM_JoinOnIdCompletionToFirstFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PeerMlrJoin(benchmark::State& state)
{
    const auto& [leftPath, rightPath] = JoinSides();
    if (leftPath.empty()) {
        state.SkipWithError("mlr is not installed or could not cut the sample");
        return;
    }
    uint64_t peak = 0;
    for (auto _ : state) {
        const double seconds = ov::roundtrip::TimeCommand({"mlr", "--csv", "join", "-j", "id", "-f", leftPath, rightPath}, nullptr,
                                                          nullptr, &peak);
        if (seconds < 0) {
            state.SkipWithError("the command failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["peak_MiB"] = double(peak) / (1024 * 1024);
}
BENCHMARK(BM_PeerMlrJoin)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return ov::bench::RunApplicationBenchmarks(argc, argv, "csv_ui_bench");
}
