// The pane object's find commands over documents in memory (fixed seed), each beside the
// call it is built on, in the same run:
// - Find forward from the top to the one "needle42" at nine tenths of N lines of ten words
//   (N = 10,700,000: ~749 MB of text) against FindString2Core alone with the same flags;
// - AddNextOccurrence 10,000 times on M lines holding "target" every 1,000 lines against
//   10,000 FindString2Core calls over the same steps;
// - FindFuzzyScan over F lines without a match against the document's FindScanRange alone.
//
//   find_commands_bench [--lines N] [--occurrence-lines M] [--fuzzy-lines F] [benchmark options]
//   (defaults 10,700,000, 10,000,000 and 1,000,000)

#include "bench/support/bench_main.h"
#include "bench/support/letter_lines.h"
#include "bench/support/null_view_hooks.h"
#include "bench/support/pane_bench_doc.h"
#include "bench/support/timed_rows.h"
#include "core/runtime/host/host_settings.h"
#include "core/search/find_flags.h"
#include "core/view/basic_view.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace {

using ov::bench::Timed;

// The three counts are defaults that main may replace from the command line before a row runs.
// They must be final by then, because each document is built from its count on first use and then
// kept.
int64_t g_nLines = 10'700'000;
int64_t g_nOccurrenceLines = 10'000'000;
int64_t g_nFuzzyLines = 1'000'000;
constexpr int Additions = 10000;
constexpr uint64_t Flags = ovFindNext | ovFindReplaceCase;

/// A document object in memory of n lines made by line(y), LF line ends, not wrapped.
class CFindDoc : private pane_bench::CBenchConfig, public CBasicDoc {
public:
    // The config base is listed ahead of CBasicDoc, so m_config is already constructed when its
    // address is passed here, and it is destroyed after the document. Swapping the bases would
    // break both.
    CFindDoc(int64_t n, const std::function<std::u16string(int64_t)>& line) : CBasicDoc(&m_config, nullptr)
    {
        m_nRestrictTop = m_nRestrictBottom = -1;
        ov::bench::InsertLines(*this, n, line);
        // Runs once, after the last line is in. The rows fetch their document before their timed
        // section, so this cost and the inserts stay out of the figures.
        ReCalcPos(true, 0, -1, false);
    }
};

// Makes a line generator whose text depends on the order of calls: the random numbers run on from
// line to line, so asking for a line twice gives different words. A needleLine of -1 matches no
// line and gives plain words throughout.
std::function<std::u16string(int64_t)> Words(int64_t needleLine, const char* needle)
{
    // Held by shared pointer so that copies of the returned function go on with one sequence
    // instead of each restarting from the seed.
    auto rng = std::make_shared<std::mt19937_64>(73);
    return [rng, needleLine, needle](int64_t y) {
        static const char* const words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "elit", "sed", "tempor", "magna"};
        std::string s;
        for (int w = 0; w < 10; ++w) {
            if (w)
                s += ' ';
            // The needle takes the place of the sixth word. The conditional draws no random number
            // for it, so that line uses nine draws and the others ten.
            s += y == needleLine && w == 5 ? needle : words[(*rng)() % 9];
        }
        // Widens char by char, which is right only because the words and the needle are plain
        // ASCII.
        return std::u16string(s.begin(), s.end());
    };
}

CFindDoc& BigDoc()
{
    static std::unique_ptr<CFindDoc> doc;
    if (!doc)
        doc = std::make_unique<CFindDoc>(g_nLines, Words(g_nLines * 9 / 10, "needle42"));
    return *doc;
}

CFindDoc& OccurrenceDoc()
{
    static std::unique_ptr<CFindDoc> doc;
    if (!doc)
        doc = std::make_unique<CFindDoc>(g_nOccurrenceLines, [](int64_t y) {
            // In "some target here" the target covers units 5 up to 11, which is why the rows
            // start at columns 5 and 6. The other lines do not contain the word.
            return y % 1000 == 0 ? std::u16string(u"some target here") : std::u16string(u"plain words only");
        });
    return *doc;
}

CFindDoc& FuzzyDoc()
{
    static std::unique_ptr<CFindDoc> doc;
    // No line has number -1, so the empty needle is never inserted. None of the nine words
    // contains a z or a q, so "zzqq" has nothing to match and a scan must go through to the last
    // line.
    if (!doc)
        doc = std::make_unique<CFindDoc>(g_nFuzzyLines, Words(-1, ""));
    return *doc;
}

/// A pane object over doc with a window that draws nothing.
struct CPane {
    // window is declared before view, so it exists when its address is passed and is destroyed
    // after the view. The document is only referred to and must outlive the pane.
    explicit CPane(CBasicDoc& doc) : view(&doc, &window) { view.m_sizeWindow = pane_bench::Window; }
    pane_bench::CNullWindow window;
    ov::CBasicView view;
};

void FindCommand(benchmark::State& state)
{
    CPane pane(BigDoc());
    for (auto _ : state) {
        // The previous iteration left the needle selected. Without clearing that and putting the
        // caret back at the top, the next find would not cover the same lines.
        pane.view.Deselect();
        pane.view.SetLogicalCaretData({0, 0}, false);
        int32_t status = 0;
        Timed(state, "Find, from the top", [&] { return (status = pane.view.Find(u"needle42", Flags)) == 0; });
        // The line is checked as well as the status, so a match in the wrong place cannot pass as
        // a fast result.
        if (status != 0 || pane.view.m_ViewData.m_ptSelStart.y != g_nLines * 9 / 10)
            return state.SkipWithError("the needle was not found");
    }
}

void FindCore(benchmark::State& state)
{
    CViewData data;
    CViewCore core;
    // The core gets plain pointers to a document and a view state, with no pane around it. The
    // start point is an argument of the call, so this row has no caret to reset between
    // iterations.
    core.m_pDoc = &BigDoc();
    core.m_pData = &data;
    CNullViewHooks hooks;
    for (auto _ : state) {
        CPointU fs, fe;
        int status = 0;
        Timed(state, "FindString2Core alone, from the top", [&] {
            status = core.FindString2Core<true>(hooks, u"needle42", Flags, {0, 0}, fs, fe, {-1, -1}, {-1, -1}, {0, 0},
                                                {0, 0}, nullptr);
            return status == 0;
        });
        if (status != 0 || fs.y != g_nLines * 9 / 10)
            return state.SkipWithError("the needle was not found");
    }
}

void AddOccurrences(benchmark::State& state)
{
    // A global switch that this row needs for its many selections. It is not put back, so rows
    // that run later see it on as well.
    g_HostSettings.m_bEnableMultiSel = true;
    CPane pane(OccurrenceDoc());
    for (auto _ : state) {
        pane.view.Deselect();
        pane.view.SetLogicalCaretData({6, 0}, false);
        bool ok = true;
        Timed(state, "AddNextOccurrence x 10,000", [&] {
            for (int i = 0; i < Additions && ok; ++i)
                ok = pane.view.AddNextOccurrence(false, ovFindReplaceCase, nullptr) == 0;
            return ok;
        });
        // The null test comes first because the array is reached through a pointer. A size equal
        // to Additions shows that the steps gave one selection apiece.
        if (!ok || !pane.view.m_ViewData.m_pSelArray || pane.view.m_ViewData.m_pSelArray->size() != size_t(Additions))
            return state.SkipWithError("an occurrence was not added");
    }
}

void AddCore(benchmark::State& state)
{
    CViewData data;
    CViewCore core;
    core.m_pDoc = &OccurrenceDoc();
    core.m_pData = &data;
    CNullViewHooks hooks;
    for (auto _ : state) {
        bool ok = true;
        Timed(state, "FindString2Core x 10,000", [&] {
            CPointU at{5, 0};
            for (int i = 0; i < Additions && ok; ++i) {
                CPointU fs, fe;
                ok = core.FindString2Core<true>(hooks, u"target", Flags | FindFlagAddOccurrence, at, fs, fe,
                                                {-1, -1}, {-1, -1}, at, at, nullptr) == 0;
                at = fe;
            }
            return ok;
        });
        if (!ok)
            return state.SkipWithError("an occurrence was not found");
    }
}

void FuzzyScan(benchmark::State& state)
{
    CPane pane(FuzzyDoc());
    for (auto _ : state) {
        CPointU s, e;
        int32_t status = 0;
        Timed(state, "FindFuzzyScan, no match", [&] {
            // For this row status 1, nothing found, is the success, while 0 would mean a match.
            // The status is kept outside the lambda so it can be tested after the clock has
            // stopped.
            return (status = pane.view.FindFuzzyScan(u"zzqq", ovFindNext | ovExFindFuzzy, s, e)) == 1;
        });
        if (status != 1)
            return state.SkipWithError("the scan found something");
    }
}

void FuzzyRange(benchmark::State& state)
{
    CFindDoc& doc = FuzzyDoc();
    const int64_t last = doc.GetLogicalLines() - 1;
    // The end of the last line, so the range from {0, 0} takes in the whole document. It is worked
    // out once, outside the timing.
    const CPointU end{doc.GetLineLength(last, false), last};
    for (auto _ : state) {
        CPointU s, e;
        ov::HRESULT status = 0;
        Timed(state, "FindScanRange alone, no match", [&] {
            return (status = doc.FindScanRange(u"zzqq", ovFindNext | ovExFindFuzzy, {0, 0}, end, s, e)) == 1;
        });
        if (status != 1)
            return state.SkipWithError("the range find found something");
    }
}

void PrintTable()
{
    using ov::bench::BestWall;
    using ov::bench::Ratio;
    ov::bench::PrintTimedRows();
    // The strings given to BestWall are the labels the rows pass to Timed. They are the only link
    // between a row and its ratio, so a label has to be changed in both places.
    std::printf("Find / FindString2Core %.3f (aim <= 1.02)\n",
                Ratio(BestWall("Find, from the top"), BestWall("FindString2Core alone, from the top")));
    std::printf("AddNextOccurrence / FindString2Core %.2f (aim <= 2)\n",
                Ratio(BestWall("AddNextOccurrence x 10,000"), BestWall("FindString2Core x 10,000")));
    std::printf("FindFuzzyScan / FindScanRange %.3f (aim <= 1.1)\n",
                Ratio(BestWall("FindFuzzyScan, no match"), BestWall("FindScanRange alone, no match")));
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    ov::bench::TakeCountOption(argc, argv, "--occurrence-lines", g_nOccurrenceLines);
    ov::bench::TakeCountOption(argc, argv, "--fuzzy-lines", g_nFuzzyLines);
    const auto add = [](const std::string& name, auto fn) { ov::bench::AddTimedRow(name, fn); };
    add("Find/core", FindCore);
    add("Find/command", FindCommand);
    add("Add/core", AddCore);
    add("Add/command", AddOccurrences);
    add("Fuzzy/range", FuzzyRange);
    add("Fuzzy/scan", FuzzyScan);
    // The table is printed after the run because it reads the recorded times. The run's own result
    // stays the exit code, whatever the ratios are.
    const int rc = ov::bench::RunWithCore(argc, argv);
    PrintTable();
    return rc;
}
