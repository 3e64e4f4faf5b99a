// Row layout of one long line at 80 columns in device units: a simple ASCII line (per-unit
// instance) and cluster-heavy lines (CJK, combining marks) through the cluster instance.
// Inputs come from fixed seeds. With word wrap on, lines of units that each begin a cluster
// (lone low surrogates, selectors) beside an ASCII line of the same length.

#include "core/document/doc_core.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/kernels/kernel_table.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

enum EText { Ascii, Cjk, Marks, Tabs, LowSurrogates, Selectors };

std::u16string MakeText(size_t n, EText kind, uint32_t seed = 7)
{
    std::u16string text(n, u'a');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245 + 12345;
        const uint32_t r = (seed >> 16) % 64;
        char16_t c = char16_t(u'a' + r % 26);
        if (r < 8)
            c = u' ';
        if (kind == Cjk && r % 3 == 0)
            c = char16_t(0x4E00 + r * 37);
        if (kind == Marks && r % 4 == 0 && i > 0 && text[i - 1] < 0x0300)
            c = char16_t(0x0300 + r % 0x30);
        if (kind == Tabs && r % 16 == 0)
            c = u'\t';
        if (kind == LowSurrogates)
            c = char16_t(0xDC00 + r);
        if (kind == Selectors)
            c = i == 0 ? u'a' : u'\xFE0F';
        text[i] = c;
    }
    return text;
}

struct CBenchDoc {
    CDocCore m_doc;
    CStrLine* m_pRec;

    CBenchDoc(const std::u16string& text, bool simple)
    {
        ov::SetVectorKernels();
        m_doc.m_byWrapMode = 2;
        m_doc.m_nMaxLineWidth = 80;
        m_doc.m_bCheckChars = true;
        CCharsetInfo& info = m_doc.m_CharsetInfo;
        info.m_dCellWidth = info.m_dColumnUnit = 8;
        for (uint32_t c = 0; c < 65536; ++c)
            info.SetUnitWidth(char16_t(c), float((c < 161 ? 1 : g_abCharWidth[c]) * 8));
        info.m_bProportional = 1;
        m_pRec = reinterpret_cast<CStrLine*>(m_doc.m_aLines.InsertAt(0));
        m_pRec->m_pText = &EmptyStrStruct;
        int32_t pos = 0;
        const uint8_t mode = m_doc.m_byWrapMode;
        m_doc.m_byWrapMode = 0;
        m_pRec->TryInsertString(&m_doc, text.data(), int32_t(text.size()), pos, 0, nullptr);
        m_doc.m_byWrapMode = mode;
        m_pRec->m_pText->m_byCharFlags = simple ? 1 : 2;
    }
};

void BM_LayoutLine(benchmark::State& state)
{
    const EText kind = EText(state.range(0));
    g_HostSettings.m_bUseDirectWrite = state.range(1) != 0;
    const std::u16string text = MakeText(512 * 1024, kind);  // 1 MiB of UTF-16
    CBenchDoc bench(text, kind == Ascii || kind == Tabs);
    int64_t rows = 0;
    for (auto _ : state) {
        bench.m_pRec->CalcRetPos(&bench.m_doc, 0, 0);
        rows = bench.m_pRec->GetLines2(&bench.m_doc);
    }
    state.counters["rows"] = double(rows);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()) * 2);
}
BENCHMARK(BM_LayoutLine)
    ->ArgsProduct({{Ascii, Tabs, Cjk, Marks}, {1, 0}})
    ->ArgNames({"text", "fractional"})
    ->Unit(benchmark::kMillisecond);

// Word wrap steps back cluster by cluster from each row's cut to a blank.
void BM_WordWrapLine(benchmark::State& state)
{
    const EText kind = EText(state.range(0));
    g_HostSettings.m_bUseDirectWrite = true;
    const std::u16string text = MakeText(512 * 1024, kind);
    CBenchDoc bench(text, false);
    CConfigCore config;
    ov::MakeDefaultCustomizeInfo(-1, config.m_CustomizeInfo);
    config.m_CustomizeInfo.m_bWordWrap = true;
    bench.m_doc.m_pConfig = &config;
    int64_t rows = 0;
    for (auto _ : state) {
        bench.m_pRec->CalcRetPos(&bench.m_doc, 0, 0);
        rows = bench.m_pRec->GetLines2(&bench.m_doc);
    }
    bench.m_doc.m_pConfig = nullptr;
    state.counters["rows"] = double(rows);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()) * 2);
}
BENCHMARK(BM_WordWrapLine)
    ->Arg(Ascii)
    ->Arg(LowSurrogates)
    ->Arg(Selectors)
    ->ArgName("text")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
