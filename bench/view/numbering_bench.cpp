// The numbering writers and the numbering command: 10 M decimal lines from the 64-bit
// writer (a fresh buffer as the callers allocate it, and a reused one), the same with a
// prefix and a suffix, the 32-bit writer beside the 64-bit one on values that fit 32
// bits, and 10 M numbered lines inserted at the caret of the large document with their
// undo, beside the writer plus one insertion of the same text.
//
// "units" is what the writer wrote (for 1..10,000,000 it must equal the bytes of
// `seq 1 10000000`: 78,888,897). --lines N sets the document (default 10,000,000 lines of
// 100 units, about 1 GiB); the document is built outside the timing.

#include "bench/support/bench_main.h"
#include "bench/support/pane_bench_doc.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/view/basic_view.h"
#include "core/view/numbering_writers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

using namespace pane_bench;

constexpr int64_t Lines = 10000000;
constexpr int64_t SeqBytes = 78888897;

/// One run of a writer into buf; the units written.
int64_t Run(CNumberingBuf& buf, bool wide, int64_t first, const char16_t* prefix, uint64_t prefixLen,
            const char16_t* suffix, uint64_t suffixLen)
{
    CDocProgress progress;
    progress.Start(20000, Lines, 534, false);
    return wide ? GenerateNumbering64(buf, first, 1, Lines, 10, 1, false, &progress, prefix, prefixLen, suffix,
                                      suffixLen)
                : GenerateNumbering32(buf, int32_t(first), 1, Lines, 10, 1, false, &progress, prefix, prefixLen,
                                      suffix, suffixLen);
}

/// range(0): 0 a fresh buffer of the callers' first estimate every run, 1 the buffer reused.
void BM_Decimal64(benchmark::State& state)
{
    const bool reuse = state.range(0) == 1;
    CNumberingBuf buf;
    int64_t units = 0;
    for (auto _ : state) {
        if (!reuse || !buf.m_p)
            GetNumberingBuf(buf, NumberingFirstEstimate(Lines, 10, 1, 0, 0));
        units = Run(buf, true, 1, nullptr, 0, nullptr, 0);
        benchmark::DoNotOptimize(buf.m_p);
    }
    if (units != SeqBytes)
        state.SkipWithError("the run differs from seq's output");
    state.counters["units"] = double(units);
}

/// "Item 1." ... "Item 10000000."; range(0) as above.
void BM_PrefixSuffix64(benchmark::State& state)
{
    const bool reuse = state.range(0) == 1;
    CNumberingBuf buf;
    int64_t units = 0;
    for (auto _ : state) {
        if (!reuse || !buf.m_p)
            GetNumberingBuf(buf, NumberingFirstEstimate(Lines, 10, 1, 5, 1));
        units = Run(buf, true, 1, u"Item ", 5, u".", 1);
        benchmark::DoNotOptimize(buf.m_p);
    }
    state.counters["units"] = double(units);
}

/// range(0): 32 or 64, the writer's width, on 1..10,000,000 (reused buffer).
void BM_Width(benchmark::State& state)
{
    const bool wide = state.range(0) == 64;
    CNumberingBuf buf;
    buf.TryGetBuf(NumberingFirstEstimate(Lines, 10, 1, 0, 0));
    int64_t units = 0;
    for (auto _ : state) {
        units = Run(buf, wide, 1, nullptr, 0, nullptr, 0);
        benchmark::DoNotOptimize(buf.m_p);
    }
    state.counters["units"] = double(units);
}

struct CPane {
    explicit CPane(CBasicDoc& doc) : view(&doc, &window) { view.m_sizeWindow = Window; }
    CNullWindow window;
    ov::CBasicView view;
};

/// range(0): 1 InsertNumbering of 10 M lines at the top of the document and its undo; 0
/// the reference: the writer and one InsertTypedStringCore of its text (undone untimed).
void BM_InsertAtCaret(benchmark::State& state)
{
    CBenchDoc& doc = Doc();
    CPane pane(doc);
    const bool command = state.range(0) == 1;
    const int64_t before = doc.GetLogicalLines();
    for (auto _ : state) {
        pane.view.SetLogicalCaretData({0, 0}, false);
        if (command) {
            if (pane.view.InsertNumbering(u"1", u"1", Lines, 0) < 0)
                state.SkipWithError("numbering failed");
            pane.view.UndoRedo(false);
        } else {
            CNumberingBuf buf;
            GetNumberingBuf(buf, NumberingFirstEstimate(Lines, 10, 1, 0, 0));
            const int64_t units = Run(buf, true, 1, nullptr, 0, nullptr, 0);
            pane.view.BeginCommand(false);
            pane.view.InsertTypedStringCore(pane.view.Hooks(), buf.m_p, 1, false, false, false, true, false, false,
                                            false, buf.m_p + units, true, Lines + 1, false);
            state.PauseTiming();
            buf.Free();
            pane.view.UndoRedo(false);
            state.ResumeTiming();
        }
        if (doc.GetLogicalLines() != before)
            state.SkipWithError("the undo did not restore the document");
    }
    state.counters["lines"] = double(doc.GetLogicalLines());
}

void Register()
{
    benchmark::RegisterBenchmark("BM_Decimal64", BM_Decimal64)->ArgName("reuse")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_PrefixSuffix64", BM_PrefixSuffix64)->ArgName("reuse")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_Width", BM_Width)->ArgName("bits")->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_InsertAtCaret", BM_InsertAtCaret)->ArgName("command")->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

int main(int argc, char** argv)
{
    const int kept = TakeLinesOption(argc, argv);
    Register();
    return ov::bench::RunWithCore(kept, argv);
}
