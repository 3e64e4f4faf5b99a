// Caret keys and typing over a large document wrapped at 120 columns: Ctrl+End and
// Ctrl+Home, Down and Page Down (on the large document and on a small one, to show that no
// step walks the document), Down with many carets, characters typed one at a time in the
// middle of the document, a large paste there (beside the document's insertion alone), and
// moving a middle line up.
//
// --lines N sets the large document (default 10,000,000 lines of 100 units, about 1 GiB of
// text); --small N the small one (default 10,000); --carets N the carets of the caret case
// (default 1,048,576); --paste N the units of the paste (default 50,000,000: 100 MB).
// Texts come from a fixed seed; documents are built outside the timing.

#include "bench/support/bench_main.h"
#include "bench/support/letter_lines.h"
#include "bench/support/null_view_hooks.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/config/customize_info.h"
#include "core/runtime/host/host_settings.h"
#include "core/view/view_core.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

int64_t g_nLines = 10000000;
int64_t g_nSmall = 10000;
int64_t g_nCarets = 1048576;
int64_t g_nPaste = 50000000;
constexpr int64_t LineUnits = 100;
constexpr tagSIZEU Window{80, 24};

const std::u16string& Pool()
{
    static const std::u16string pool = ov::bench::SeededLetters(54, size_t(LineUnits) * 1024, true);
    return pool;
}

/// A document of n lines of LineUnits units, wrapped at 120 columns.
class CBenchDoc : public CDocCore {
public:
    CBenchDoc()
    {
        ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
        m_config.m_CustomizeInfo.m_bAutoIndent = false;
        m_config.m_CustomizeInfo.m_bAutoCompleteParen = false;
        m_pConfig = &m_config;
        m_byWrapMode = 2;
    }
    void PreReCalcPos() override { m_nMaxLineWidth.store(120, std::memory_order_relaxed); }
    void Fill(int64_t n)
    {
        RemoveAll(true);
        ClearUndoHistory();
        ov::bench::InsertPooledLines(*this, n, int32_t(LineUnits),
                                     [](int64_t y) { return Pool().data() + (y % 1024) * LineUnits; });
        ReCalcPos(true, 0, -1, false);
        GetEditState().m_bNewUndoGroup = true;
    }
    CConfigCore m_config;
};

struct CPane : CCorePane {
    explicit CPane(CDocCore& doc) : CCorePane(doc, Window) {}
};

/// The large and the small document, built once.
CBenchDoc& Doc(bool large)
{
    static std::unique_ptr<CBenchDoc> docs[2];
    std::unique_ptr<CBenchDoc>& doc = docs[large ? 1 : 0];
    if (!doc) {
        doc = std::make_unique<CBenchDoc>();
        doc->Fill(large ? g_nLines : g_nSmall);
    }
    return *doc;
}

void BM_CtrlEndHome(benchmark::State& state)
{
    CPane pane(Doc(true));
    pane.core.SetLogicalCaretData({0, 0}, false);
    for (auto _ : state) {
        pane.core.OnMoveKeyCore(pane.hooks, Window, 4169);
        pane.core.OnMoveKeyCore(pane.hooks, Window, 4168);
    }
    state.counters["lines"] = double(Doc(true).GetLineCount());
}

/// range(0): the command (4161 Down, 4163 Page Down); range(1): 1 on the large document.
void BM_DownKey(benchmark::State& state)
{
    CDocCore& doc = Doc(state.range(1) != 0);
    CPane pane(doc);
    const int64_t middle = doc.GetLineCount() / 2;
    pane.core.SetLogicalCaretData({7, middle}, false);
    const unsigned command = unsigned(state.range(0));
    int64_t steps = 0;
    for (auto _ : state) {
        pane.core.OnMoveKeyCore(pane.hooks, Window, command);
        if (++steps == 1000) {
            state.PauseTiming();
            pane.core.SetLogicalCaretData({7, middle}, false);
            steps = 0;
            state.ResumeTiming();
        }
    }
    state.counters["lines"] = double(doc.GetLineCount());
}

void BM_DownManyCarets(benchmark::State& state)
{
    CDocCore& doc = Doc(true);
    const int64_t carets = std::min(g_nCarets, doc.GetLineCount() / 2);
    for (auto _ : state) {
        state.PauseTiming();
        CPane pane(doc);
        pane.data.m_pSelArray = new std::vector<CSel>;
        pane.data.m_pSelArray->reserve(size_t(carets));
        for (int64_t y = carets - 1; y >= 0; --y)
            pane.data.m_pSelArray->push_back(CSel{y * 2, y * 2, y * 2, 5, 5, 5, -1});
        pane.data.m_bSel = 1;
        pane.core.SetLogicalCaretData({5, 0}, false);
        state.ResumeTiming();
        pane.core.OnMoveKeyCore(pane.hooks, Window, 4161);
    }
    state.counters["carets"] = double(carets);
}

/// 10,000 characters typed one at a time at a caret in the middle of the large document;
/// each character is timed and the median and the 99th percentile are reported (a line that
/// gains a row now and then costs the document a walk of the view lines).
void BM_TypeCharMiddle(benchmark::State& state)
{
    CDocCore& doc = Doc(true);
    CPane pane(doc);
    const int64_t middle = doc.GetLineCount() / 2;
    std::vector<double> times;
    for (auto _ : state) {
        times.clear();
        pane.core.SetLogicalCaretData({10, middle}, false);
        for (int i = 0; i < 10000; ++i) {
            if (i % 100 == 0) {
                doc.GetMacroRecorder()->FinishInsert(true);
                pane.core.SetLogicalCaretData({10, middle + i / 100}, false);
            }
            const auto start = std::chrono::steady_clock::now();
            if (pane.core.InsertCharAllowedCore()) {
                const uint32_t unit = pane.core.InsertCharPrepareCore(pane.hooks, u'q');
                pane.core.InsertCharCore(pane.hooks, unit, 255, false);
            }
            times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
        doc.GetMacroRecorder()->FinishInsert(true);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_us"] = times[times.size() / 2];
    state.counters["p99_us"] = times[times.size() * 99 / 100];
}

const std::u16string& PasteText()
{
    static const std::u16string text = [] {
        std::u16string s;
        s.reserve(size_t(g_nPaste));
        while (int64_t(s.size()) < g_nPaste) {
            s.append(Pool().data() + (s.size() / 80 % 1024) * LineUnits, 79);
            s += u'\n';
        }
        s.resize(size_t(g_nPaste));
        return s;
    }();
    return text;
}

/// range(0): 1 through the view core, 0 the document's insertion alone.
void BM_PasteMiddle(benchmark::State& state)
{
    const std::u16string& text = PasteText();
    CBenchDoc& doc = Doc(true);  // the paste stays in: one large document in memory only
    for (auto _ : state) {
        state.PauseTiming();
        CPane pane(doc);
        const int64_t middle = doc.GetLineCount() / 2;
        pane.core.SetLogicalCaretData({10, middle}, false);
        state.ResumeTiming();
        if (state.range(0)) {
            pane.core.InsertTypedStringCore(pane.hooks, text.c_str(), 1, false, false, false, true, false, false,
                                            false, text.c_str() + text.size(), false, 0, false);
        } else {
            CPointU pos{10, middle};
            doc.InsertTypedStringLogical(pos, text.c_str(), 1, false, false, true, 0, nullptr,
                                         text.c_str() + text.size(), false, 0, true, false);
        }
    }
    state.counters["units"] = double(text.size());
}

void BM_MoveLineUpMiddle(benchmark::State& state)
{
    CDocCore& doc = Doc(true);
    CPane pane(doc);
    const int64_t middle = doc.GetLineCount() / 2;
    int64_t line = middle;
    for (auto _ : state) {
        pane.core.SetLogicalCaretData({3, line}, false);
        pane.core.MoveLinesCore(pane.hooks, 0x0F12);
        line = line > middle - 1000 ? line - 1 : middle;
    }
}

void Register()
{
    benchmark::RegisterBenchmark("BM_CtrlEndHome", BM_CtrlEndHome)->Unit(benchmark::kMicrosecond);
    for (int large : {0, 1})
        benchmark::RegisterBenchmark("BM_DownKey", BM_DownKey)
            ->ArgNames({"command", "large"})
            ->Args({4161, large})
            ->Args({4163, large})
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_DownManyCarets", BM_DownManyCarets)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_TypeCharMiddle", BM_TypeCharMiddle)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_PasteMiddle", BM_PasteMiddle)
        ->ArgName("view")
        ->Arg(1)
        ->Arg(0)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_MoveLineUpMiddle", BM_MoveLineUpMiddle)
        ->Iterations(500)
        ->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lines") == 0 && i + 1 < argc)
            g_nLines = std::max<int64_t>(std::atoll(argv[++i]), 2000);
        else if (std::strcmp(argv[i], "--small") == 0 && i + 1 < argc)
            g_nSmall = std::max<int64_t>(std::atoll(argv[++i]), 2000);
        else if (std::strcmp(argv[i], "--carets") == 0 && i + 1 < argc)
            g_nCarets = std::max<int64_t>(std::atoll(argv[++i]), 10);
        else if (std::strcmp(argv[i], "--paste") == 0 && i + 1 < argc)
            g_nPaste = std::max<int64_t>(std::atoll(argv[++i]), 100);
        else
            argv[kept++] = argv[i];
    }
    Register();
    return ov::bench::RunWithCore(kept, argv);
}
