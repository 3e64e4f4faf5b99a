// The pane's clipboard, line and mouse commands over a large document object: a copy of the
// whole document beside a memcpy of its bytes with the line-end formatting, a cut with its
// undo, deleting 1 M selected lines and undoing it, hit tests at every cell of a 60 x 200
// screen in proportional metrics wrapped at 80, and 100,000 carets added at random.
//
// --lines N sets the document (default 10,000,000 lines of 100 units, about 1 GiB of text).
// Texts come from a fixed seed; the document is built outside the timing.

#include "bench/support/bench_main.h"
#include "bench/support/pane_bench_doc.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/config/customize_info.h"
#include "core/view/basic_view.h"
#include "tests/support/view/charset_setups.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace pane_bench;

struct CPane {
    explicit CPane(CBasicDoc& doc) : view(&doc, &window) { view.m_sizeWindow = Window; }
    CNullWindow window;
    ov::CBasicView view;
};


/// The whole document selected.
void SelectWhole(CPane& pane, CBasicDoc& doc)
{
    CViewData& d = pane.view.m_ViewData;
    const int64_t last = doc.GetLogicalLines() - 1;
    d.m_ptSelStart = {0, 0};
    d.m_ptSelEnd = {doc.GetLineLength(last, true), last};
    d.m_bSel = 1;
    pane.view.SetLogicalCaretData(d.m_ptSelEnd, false);
}

/// Copy of the whole document; range(0) 0: the reference, a memcpy of the same units with
/// every LF written as CR LF.
void BM_CopyWhole(benchmark::State& state)
{
    CBenchDoc& doc = Doc();
    CPane pane(doc);
    const bool reference = state.range(0) == 0;
    std::u16string text;
    uint32_t kind = 0;
    size_t units = 0;
    for (auto _ : state) {
        if (reference) {
            const int64_t n = doc.GetLineCount();
            std::u16string out;
            out.resize(size_t(n) * (LineUnits + 2));
            char16_t* p = out.data();
            for (int64_t y = 0; y < n; ++y) {
                std::memcpy(p, Pool().data() + (y % 1024) * LineUnits, LineUnits * sizeof(char16_t));
                p += LineUnits;
                if (y + 1 < n) {
                    *p++ = u'\r';
                    *p++ = u'\n';
                }
            }
            out.resize(size_t(p - out.data()));
            units = out.size();
            benchmark::DoNotOptimize(out.data());
        } else {
            SelectWhole(pane, doc);
            pane.view.Copy(text, kind, false);
            units = text.size();
            text = std::u16string();
        }
    }
    state.counters["MiB"] = double(units * 2) / (1 << 20);
}

/// Cut of the whole document and one undo that brings it back (the lines after the undo).
void BM_CutAndUndo(benchmark::State& state)
{
    CBenchDoc& doc = Doc();
    CPane pane(doc);
    std::u16string text;
    uint32_t kind = 0;
    for (auto _ : state) {
        SelectWhole(pane, doc);
        pane.view.Cut(text, kind);
        text = std::u16string();
        pane.view.UndoRedo(false);
    }
    state.counters["lines"] = double(doc.GetLineCount());
}

/// DeleteLines over 1 M selected lines in the middle (range(0) 0), or its undo (1).
void BM_DeleteMillionLines(benchmark::State& state)
{
    CBenchDoc& doc = Doc();
    CPane pane(doc);
    const bool undo = state.range(0) != 0;
    const int64_t first = doc.GetLineCount() / 2;
    const int64_t count = std::min<int64_t>(1000000, doc.GetLineCount() / 4);
    for (auto _ : state) {
        state.PauseTiming();
        CViewData& d = pane.view.m_ViewData;
        d.m_ptSelStart = {3, first};
        d.m_ptSelEnd = {0, first + count};
        d.m_bSel = 1;
        if (!undo)
            state.ResumeTiming();
        pane.view.DeleteLines(false, nullptr, nullptr);
        if (undo)
            state.ResumeTiming();
        else
            state.PauseTiming();
        pane.view.UndoRedo(false);
        if (!undo)
            state.ResumeTiming();
    }
    state.counters["lines"] = double(count);
}

/// 10,000 characters typed one by one in the middle of the document (outside the measure),
/// then the Undo that takes them back (measured); range(0) 1: each character a record of its
/// own (the history's character-by-character form), which Undo replays one by one.
void BM_UndoTypedCharacters(benchmark::State& state)
{
    CBenchDoc& doc = Doc();
    CPane pane(doc);
    doc.GetEditState().m_bUndoCharByChar = state.range(0) != 0;
    const int64_t line = doc.GetLineCount() / 2;
    const int64_t before = doc.GetLineLength(line, false);
    for (auto _ : state) {
        state.PauseTiming();
        pane.view.SetLogicalCaretData({0, line}, false);
        for (int k = 0; k < 10000; ++k)
            pane.view.Type(u'x');
        state.ResumeTiming();
        // (Step by step: character by character, each is a step of its own.)
        for (int k = 0; k < 10000 && doc.GetLineLength(line, false) != before; ++k)
            pane.view.UndoRedo(false);
        state.PauseTiming();
        if (doc.GetLineLength(line, false) != before) {
            state.SkipWithError("the undo left typed characters");
            break;
        }
        state.ResumeTiming();
    }
    doc.GetEditState().m_bUndoCharByChar = false;
    state.SetItemsProcessed(state.iterations() * 10000);
}

/// A document of its own: proportional metrics, wrapped at 80.
class CWrappedBenchDoc : public CBenchDoc {
public:
    void PreReCalcPos() override { m_nMaxLineWidth.store(80, std::memory_order_relaxed); }
};

/// HitTest at every cell of a 60 x 200 screen in the middle of the document.
void BM_HitTestScreen(benchmark::State& state)
{
    static std::unique_ptr<CWrappedBenchDoc> doc;
    static const double base = 8;
    if (!doc) {
        doc = std::make_unique<CWrappedBenchDoc>();
        SetProportionalMetrics(doc->m_CharsetInfo, 20261219, 4, base, 16);
        doc->m_byWrapMode = 2;
        doc->Fill(std::min<int64_t>(g_nLines, 1000000));
    }
    CPane pane(*doc);
    const int64_t top = doc->GetViewLineCount() / 2;
    int64_t sum = 0;
    for (auto _ : state) {
        for (int64_t row = 0; row < 60; ++row)
            for (int column = 0; column < 200; ++column)
                sum += pane.view.HitTest(column + 0.5, top + row, nullptr).x;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["cells"] = 60 * 200;
}

/// 100,000 carets added at random positions (fixed seed).
void BM_AddCarets(benchmark::State& state)
{
    CBenchDoc& doc = Doc();
    g_HostSettings.m_bEnableMultiSel = true;
    for (auto _ : state) {
        CPane pane(doc);
        std::mt19937_64 rng(57);
        for (int i = 0; i < 100000; ++i)
            pane.view.AddCaretAt({int64_t(rng() % LineUnits), int64_t(rng() % uint64_t(doc.GetLineCount()))});
        state.counters["carets"] = double(pane.view.m_ViewData.m_pSelArray ? pane.view.m_ViewData.m_pSelArray->size() : 0);
        pane.view.EditDeselect();
    }
}

void Register()
{
    benchmark::RegisterBenchmark("BM_CopyWhole", BM_CopyWhole)->ArgName("pane")->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_DeleteMillionLines", BM_DeleteMillionLines)->ArgName("undo")->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_HitTestScreen", BM_HitTestScreen)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_AddCarets", BM_AddCarets)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_UndoTypedCharacters", BM_UndoTypedCharacters)->ArgName("byChar")->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
    // Last: when the history cannot hold the cut text, the undo brings nothing back and the
    // document stays empty ("lines" reports what the undo restored).
    benchmark::RegisterBenchmark("BM_CutAndUndo", BM_CutAndUndo)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

int main(int argc, char** argv)
{
    const int kept = TakeLinesOption(argc, argv);
    Register();
    return ov::bench::RunWithCore(kept, argv);
}
