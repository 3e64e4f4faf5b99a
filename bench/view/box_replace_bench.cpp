// Box replace and box deletion over a large document: typing one character into a box of
// every line (beside the replace engine's call alone on the same records), deleting a box
// of every line, typing and Backspace at one caret per line, and numbering every row.
//
// --lines N sets the lines of the box cases (default 10,000,000 lines of 100 units, about
// 2 GB of text); --carets N the lines and carets of the caret and numbering cases (default
// 1,048,576, where the large insertion path starts). Texts come from a fixed seed; every
// case builds its document outside the timing.

#include "bench/support/bench_main.h"
#include "bench/support/letter_lines.h"
#include "bench/support/null_view_hooks.h"
#include "core/document/replace/replace_records.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/config/customize_info.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/view/view_core.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int64_t g_nLines = 10000000;
int64_t g_nCarets = 1048576;
constexpr int64_t LineUnits = 100;

const std::u16string& Pool()
{
    static const std::u16string pool = ov::bench::SeededLetters(52, size_t(LineUnits) * 1024);
    return pool;
}

/// A document of n lines of LineUnits letters, laid out without wrapping.
class CBenchDoc : public CDocCore {
public:
    CBenchDoc()
    {
        ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
        m_config.m_CustomizeInfo.m_bWordWrap = false;
        m_pConfig = &m_config;
    }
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

struct CPane {
    explicit CPane(CDocCore& doc)
    {
        core.m_pDoc = &doc;
        core.m_pData = &data;
    }
    ~CPane() { delete data.m_pSelArray; }
    void Box(CPointU a, CPointU b)
    {
        data.m_bSel = 1;
        data.m_bBox = 1;
        data.m_ptSelStart = a;
        data.m_ptSelEnd = b;
        data.m_ptLogicalCaret = b;
    }
    void Carets(int64_t n, int32_t x)
    {
        delete data.m_pSelArray;
        data.m_pSelArray = new std::vector<CSel>;
        data.m_pSelArray->reserve(size_t(n));
        for (int64_t y = n - 1; y >= 0; --y)
            data.m_pSelArray->push_back(CSel{y, y, y, x, x, x, -1});
        data.m_bSel = 1;
        data.m_bBox = 0;
        data.m_bKeepColumnTyping = 0;
    }
    CViewData data;
    CViewCore core;
    CNullViewHooks hooks;
};

const std::vector<std::u16string> OneX{u"x"};
const std::vector<std::u16string> Back{std::u16string(1, char16_t(8))};

/// Times one edit per iteration on a fresh document of `lines` lines: `place` sets the pane's
/// selection outside the timing, `edit` runs the command and returns its status (0 is success).
template <class Place, class Edit>
void TimeEdit(benchmark::State& state, int64_t lines, Place place, Edit edit, const char* failed)
{
    CBenchDoc doc;
    for (auto _ : state) {
        state.PauseTiming();
        doc.Fill(lines);
        CPane pane(doc);
        place(pane);
        state.ResumeTiming();
        if (edit(pane) != 0)
            state.SkipWithError(failed);
    }
}

/// Types `text` (one character or a Backspace) into every row of the pane's selection;
/// `mode` is the box command's kind (2 typing, 1 Backspace).
int TypeRows(CPane& pane, const std::vector<std::u16string>& text, int mode)
{
    return pane.core.ReplaceBoxStrArrayCore(pane.hooks, &text, 0, 0, 0, 0, 0, false, -1, mode, false, false, 0);
}

/// range(0): "host.enableMultiSel" (on: the box becomes one selection per line first).
void BM_BoxTypeChar(benchmark::State& state)
{
    const bool multi = g_HostSettings.m_bEnableMultiSel;
    g_HostSettings.m_bEnableMultiSel = state.range(0) != 0;
    TimeEdit(
        state, g_nLines, [](CPane& pane) { pane.Box({50, 0}, {50, g_nLines - 1}); },
        [](CPane& pane) { return TypeRows(pane, OneX, 2); }, "box replace failed");
    g_HostSettings.m_bEnableMultiSel = multi;
    state.counters["lines"] = double(g_nLines);
}

/// The replace engine alone on the records the box writes.
void BM_ActualReplaceSameRecords(benchmark::State& state)
{
    CBenchDoc doc;
    for (auto _ : state) {
        state.PauseTiming();
        doc.Fill(g_nLines);
        std::vector<CReplaceInfo> infos(static_cast<size_t>(g_nLines));
        for (int64_t y = 0; y < g_nLines; ++y)
            infos[size_t(y)] = {u"x", {50, y}, {50, y}, 1};
        CDocProgress progress;
        state.ResumeTiming();
        const ov::HRESULT status = doc.ActualReplace(&infos, &progress, uint64_t(1) << 32, false, nullptr, 0, false);
        if (ov::Failed(status))
            state.SkipWithError("ActualReplace failed");
    }
    state.counters["lines"] = double(g_nLines);
}

void BM_BoxDelete(benchmark::State& state)
{
    TimeEdit(
        state, g_nLines, [](CPane& pane) { pane.Box({10, 0}, {20, g_nLines - 1}); },
        [](CPane& pane) {
            return pane.core.DeleteStringCore(pane.hooks, false, true, false, false, true, -1, false, true);
        },
        "box delete failed");
    state.counters["lines"] = double(g_nLines);
}

void BM_CaretsTypeChar(benchmark::State& state)
{
    TimeEdit(
        state, g_nCarets, [](CPane& pane) { pane.Carets(g_nCarets, 50); },
        [](CPane& pane) { return TypeRows(pane, OneX, 2); }, "typing failed");
    state.counters["carets"] = double(g_nCarets);
}

void BM_CaretsBackspace(benchmark::State& state)
{
    TimeEdit(
        state, g_nCarets, [](CPane& pane) { pane.Carets(g_nCarets, 50); },
        [](CPane& pane) { return TypeRows(pane, Back, 1); }, "backspace failed");
    state.counters["carets"] = double(g_nCarets);
}

void BM_Numbering(benchmark::State& state)
{
    TimeEdit(
        state, g_nCarets, [](CPane& pane) { pane.Box({0, 0}, {0, g_nCarets - 1}); },
        [](CPane& pane) {
            return pane.core.ReplaceBoxStrArrayCore(pane.hooks, nullptr, 1, 1, 7, 10, 0, false, -1, 2, false, false,
                                                    0);
        },
        "numbering failed");
    state.counters["rows"] = double(g_nCarets);
}

void Register()
{
    benchmark::RegisterBenchmark("BM_BoxTypeChar", BM_BoxTypeChar)
        ->ArgName("multisel")
        ->Arg(0)
        ->Arg(1)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_ActualReplaceSameRecords", BM_ActualReplaceSameRecords)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_BoxDelete", BM_BoxDelete)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_CaretsTypeChar", BM_CaretsTypeChar)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_CaretsBackspace", BM_CaretsBackspace)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_Numbering", BM_Numbering)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lines") == 0 && i + 1 < argc)
            g_nLines = std::max<int64_t>(std::atoll(argv[++i]), 10);
        else if (std::strcmp(argv[i], "--carets") == 0 && i + 1 < argc)
            g_nCarets = std::max<int64_t>(std::atoll(argv[++i]), 10);
        else
            argv[kept++] = argv[i];
    }
    Register();
    return ov::bench::RunWithCore(kept, argv);
}
