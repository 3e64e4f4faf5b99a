// Width measures of line text: the column kernels, the column string measure and the
// device-unit x of a position far into a very long line once its checkpoints exist.
// Inputs come from fixed seeds: ASCII, CJK, combining marks and tabs.

#include "core/document/doc_core.h"
#include "core/document/layout/column_measure.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

enum EText { Ascii, Cjk, Marks, Tabs };

// Builds n UTF-16 units from a linear congruential generator, so the same seed, kind and length
// give the same text on every run.
std::u16string MakeText(size_t n, EText kind, uint32_t seed = 42)
{
    std::u16string text(n, u'a');
    for (size_t i = 0; i < n; ++i) {
        // The product wraps modulo 2^32, as unsigned arithmetic does. The low bits of such a
        // generator repeat after short periods, so r comes from bit 16 upwards and lies in 0 to
        // 63.
        seed = seed * 1103515245 + 12345;
        const uint32_t r = (seed >> 16) % 64;
        char16_t c = char16_t(u'a' + r % 26);
        if (r == 0)
            c = u' ';
        // 22 of the 64 values of r are multiples of 3, so about a third of the units become
        // ideographs, from 0x4E00 up to 0x571B (r = 63). r = 0 lands here too and replaces the
        // space.
        if (kind == Cjk && r % 3 == 0)
            c = char16_t(0x4E00 + r * 37);
        // A mark needs a base before it: never at index 0, and never after another mark, because
        // text[i - 1] already holds the final unit.
        if (kind == Marks && r % 4 == 0 && i > 0 && text[i - 1] < 0x0300)
            c = char16_t(0x0300 + r % 0x30);
        // r is 0, 16, 32 or 48 here, so on average one unit in 16 is a tab.
        if (kind == Tabs && r % 16 == 0)
            c = u'\t';
        text[i] = c;
    }
    return text;
}

// One document shared by the benchmarks here, built on first use after the vector kernels are
// selected. It is never deleted, so its destructor does not run at exit.
CDocCore& Doc()
{
    static CDocCore* doc = [] {
        ov::SetVectorKernels();
        return new CDocCore;
    }();
    return *doc;
}

void BM_NextRetPosFixed(benchmark::State& state)
{
    const std::u16string text = MakeText(size_t(state.range(0)), Ascii);
    for (auto _ : state)
        benchmark::DoNotOptimize(NextRetPosFixed(&Doc(), text.data(), text.data() + text.size(), INT32_MAX, 0, nullptr, 0, -1));
    // An item is one UTF-16 unit, which counts as two bytes in the next line.
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 2);
}
BENCHMARK(BM_NextRetPosFixed)->Arg(1 << 10)->Arg(1 << 20);

void BM_NextRetPosUnicode(benchmark::State& state)
{
    const std::u16string text = MakeText(1 << 20, EText(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(NextRetPosUnicode(&Doc(), text.data(), text.data() + text.size(), INT32_MAX, 0, nullptr, 0, -1));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()) * 2);
}
BENCHMARK(BM_NextRetPosUnicode)->Arg(Ascii)->Arg(Cjk)->Arg(Marks);

template <bool TCluster>
void BM_ColumnStringWidth(benchmark::State& state)
{
    const std::u16string text = MakeText(1 << 20, EText(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(GetStringWidthNormal<TCluster>(text.data(), text.data() + text.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()) * 2);
}
BENCHMARK_TEMPLATE(BM_ColumnStringWidth, true)->Arg(Ascii)->Arg(Cjk)->Arg(Marks);
BENCHMARK_TEMPLATE(BM_ColumnStringWidth, false)->Arg(Ascii);

/// x at index 10^8 of a line of 2 x 10^8 units; the first measure stores the checkpoints.
void BM_StringWidthFarIntoALongLine(benchmark::State& state)
{
    static CDocCore* doc = [] {
        CDocCore* d = &Doc();
        const std::u16string text = MakeText(200000000, Tabs);
        CStrLine* rec = reinterpret_cast<CStrLine*>(d->m_aLines.InsertAt(0));
        rec->m_pText = &EmptyStrStruct;
        int32_t pos = 0;
        rec->TryInsertString(d, text.data(), int32_t(text.size()), pos, 0, nullptr);
        d->m_CharsetInfo.m_bProportional = 1;
        return d;
    }();
    const CStrLine* rec = doc->RecordAt(0);
    // Runs before the loop, so the cost of the first measure stays out of the timing.
    doc->m_CharsetInfo.GetStringWidth(rec->GetText(), rec->GetLength(), 100000000, 0, doc, 0);
    int32_t target = 100000000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(doc->m_CharsetInfo.GetStringWidth(rec->GetText(), rec->GetLength(), target, 0, doc, 0));
        // Flips the lowest bit: 100000000, 100000001, 100000000 and so on, so no two calls in a
        // row within the loop ask for the same position.
        target ^= 1;
    }
}
BENCHMARK(BM_StringWidthFarIntoALongLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
