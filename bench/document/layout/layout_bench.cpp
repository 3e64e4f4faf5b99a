// Outline folding and the device x search on seeded documents: the outline-aware plain and
// wrapped passes, the compare pass at 1 and 15 threads and collapse-all over 17.4 M records
// of 32 bytes, and DevToLen at column 5 Mi of a 10 Mi-unit line once the jump ratio is
// learnt, beside a scan from the row start. OV_BENCH_SCALE (a divisor) shrinks the inputs.

#include "core/document/doc_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/psort/team.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

namespace {

int64_t Scaled(int64_t n)
{
    const char* scale = std::getenv("OV_BENCH_SCALE");
    const int64_t divisor = scale ? std::max<int64_t>(1, std::atoll(scale)) : 1;
    return std::max<int64_t>(n / divisor, 1000);
}

void UseThreads(int threads)
{
    g_nMaxThread = threads;
    ParallelSortDetail::SetTeamThreadsForTest(threads);
}

/// n full records with seeded outline levels (0 to 4), a tenth collapsed.
std::unique_ptr<CDocCore> MakeOutlineDoc(int64_t n)
{
    auto doc = std::make_unique<CDocCore>();
    if (ov::Failed(doc->m_aLines.Reserve(uint64_t(n))) || !doc->m_aLines.InsertRange(0, n))
        return nullptr;
    std::mt19937 rng(11);
    for (int64_t i = 0; i < n; ++i) {
        CStrLine* rec = doc->RecordAt(i);
        rec->m_byFlags = uint8_t(i + 1 == n ? LineEndNone : LineEndCrLf);
        rec->m_qwWrap = (uint64_t(rng() % 5) << 56) | (rng() % 10 == 0 ? uint64_t(1) << 62 : 0);
    }
    return doc;
}

std::unique_ptr<CDocCore>& OutlineDoc()
{
    static std::unique_ptr<CDocCore> doc = MakeOutlineDoc(Scaled(17400000));
    return doc;
}

void BM_OutlinePass(benchmark::State& state)
{
    CDocCore& doc = *OutlineDoc();
    const bool outline = state.range(0) != 0;
    const bool wrap = state.range(1) == 1;
    const bool compare = state.range(1) == 2;
    UseThreads(int(state.range(2)));
    doc.m_aDiffInfo.clear();
    // A diff record with alignment rows every million lines.
    if (compare)
        for (int64_t line = 0; line < doc.GetLineCount(); line += 1000000)
            doc.m_aDiffInfo.push_back(CDiffInfo{line, line, 2});
    for (auto _ : state) {
        doc.ReCalcOutlineLoop(outline, wrap, compare);
        benchmark::DoNotOptimize(doc.m_nViewLines.load());
    }
    state.SetItemsProcessed(state.iterations() * doc.GetLineCount());
    doc.m_aDiffInfo.clear();
}
// Arguments: outline, form (0 plain, 1 wrapped, 2 compare), threads.
BENCHMARK(BM_OutlinePass)
    ->Args({1, 0, 1})
    ->Args({1, 1, 1})
    ->Args({1, 2, 1})
    ->Args({0, 2, 1})
    ->Args({0, 2, 15})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_OutlineCollapseAll(benchmark::State& state)
{
    CDocCore& doc = *OutlineDoc();
    UseThreads(1);
    g_HostSettings.m_bShowOutline = true;
    doc.ReCalcOutline();
    for (auto _ : state) {
        doc.OutlineCollapseAll(int(state.range(0)), 0, -1);
        benchmark::DoNotOptimize(doc.m_nViewLines.load());
    }
    state.SetItemsProcessed(state.iterations() * doc.GetLineCount());
}
BENCHMARK(BM_OutlineCollapseAll)->Arg(2)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime();

/// A proportional document (fractional widths, 2 units per character) and a line of n
/// seeded letters and spaces.
struct CLongLine {
    CLongLine() : m_text(size_t(Scaled(10 * 1024 * 1024)), u'a')
    {
        CCharsetInfo& widths = m_doc.m_CharsetInfo;
        widths.m_dCellWidth = widths.m_dColumnUnit = 2;
        for (uint32_t c = 0; c < 65536; ++c)
            widths.SetUnitWidth(char16_t(c), 2.0f);
        widths.m_bProportional = 1;
        std::mt19937 rng(5);
        for (char16_t& c : m_text)
            c = rng() % 6 == 0 ? u' ' : char16_t(u'a' + rng() % 26);
    }
    CDocCore m_doc;
    std::u16string m_text;
};

void BM_DevToLenFarColumn(benchmark::State& state)
{
    static CLongLine line;
    g_HostSettings.m_bUseDirectWrite = true;
    const bool jump = state.range(0) == 1;
    const bool fromStart = state.range(0) == 2;
    // A ratio of 0 puts the jump point at the row start: the whole scan.
    line.m_doc.m_dWrapFillRatio.store(fromStart ? 0.0 : 1.0);
    const int64_t column = int64_t(line.m_text.size() / 2);
    const char16_t* p = line.m_text.c_str();
    const char16_t* end = p + line.m_text.size();
    // Without the jump the x stays under the jump threshold of the scan from a later start.
    const double x = jump || fromStart ? double(column) * 2 : 2.0 * 262144;
    const char16_t* from = jump || fromStart ? p : p + (column - 262144);
    line.m_doc.DevToLen(x, from, end, false, 0, int32_t(line.m_text.size()), 0, nullptr, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(line.m_doc.DevToLen(x, from, end, false, 0, int32_t(end - from), 0, nullptr, nullptr));
    state.SetLabel(jump        ? "column 5 Mi from the row start, ratio learnt"
                   : fromStart ? "column 5 Mi, scan from the row start"
                               : "scan of 256 Ki columns");
}
BENCHMARK(BM_DevToLenFarColumn)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMicrosecond);

/// An 80-column row of a separated-values line: ten cells of seven letters, columns every
/// 8 cells, a device x in the last cell (fractional widths, simple and full cell loops).
void BM_DevToLenCsvRow(benchmark::State& state)
{
    static CLongLine widths;
    CDocCore& doc = widths.m_doc;
    g_HostSettings.m_bUseDirectWrite = true;
    doc.m_nCsvMode = 1;
    doc.m_anSepPos.clear();
    for (int32_t i = 1; i <= 10; ++i)
        doc.m_anSepPos.push_back(8 * i);
    doc.m_abColumnAlign.assign(10, state.range(0) != 0 ? 1 : 0);
    std::u16string row;
    for (int i = 0; i < 10; ++i)
        row += i + 1 < 10 ? u"abcdefg," : u"abcdefg";
    const char16_t* p = row.c_str();
    const double x = 2.0 * 75.5;
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.DevToLen(x, p, p + row.size(), false, 0, int32_t(row.size()), 0, nullptr, nullptr));
    doc.m_nCsvMode = 0;
    doc.m_abColumnAlign.clear();
    state.SetLabel(state.range(0) != 0 ? "right-aligned columns (full loop)" : "left-aligned columns (simple loop)");
}
BENCHMARK(BM_DevToLenCsvRow)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
