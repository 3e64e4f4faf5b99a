// The status bar's position field on one huge line: the caret moved by one unit to the
// right and back in the middle of a line of --units units (default 40,000,000: letters, a
// tab now and then, an ideograph now and then), the field asked after each move, in each
// column mode; beside it the peer, the measure of the whole text before the caret that each
// move cost before the field kept its columns (GetStringWidth or the code-point count over
// the same prefix). The counter column "column" is the last column each computed: both did
// the same work. The caret's own move is outside the timing. The text comes from a fixed seed and is built outside the timing.

#include "bench/support/bench_main.h"
#include "bench/support/letter_lines.h"
#include "bench/support/pane_bench_doc.h"
#include "core/document/layout/column_measure.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/view/basic_view.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

namespace {

using pane_bench::CNullWindow;
using pane_bench::Window;

int64_t g_nUnits = 40000000;

struct CConfigHolder {
    CConfigHolder()
    {
        ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
        m_config.m_CustomizeInfo.m_bWordWrap = false;
    }
    CConfigCore m_config;
};

/// One line of g_nUnits units between two short ones.
class CHugeLineDoc : private CConfigHolder, public CBasicDoc {
public:
    CHugeLineDoc() : CBasicDoc(&m_config, nullptr)
    {
        std::mt19937_64 rng(71);
        m_line.resize(size_t(g_nUnits));
        for (char16_t& c : m_line) {
            const uint64_t r = rng() % 64;
            c = r == 0 ? u'\t' : r == 1 ? u'\u6F22' : char16_t(u'a' + rng() % 26);
        }
        m_nRestrictTop = m_nRestrictBottom = -1;
        const std::u16string lines[3] = {u"first", m_line, u"last"};
        ov::bench::InsertLines(*this, 3, [&](int64_t y) -> const std::u16string& { return lines[y]; });
        ReCalcPos(true, 0, -1, false);
    }
    void SetColumnMode(uint8_t mode) { m_config.m_CustomizeInfo.m_bShowLogicalLine = mode; }
    std::u16string m_line;
};

CHugeLineDoc& Doc()
{
    static std::unique_ptr<CHugeLineDoc> doc;
    if (!doc)
        doc = std::make_unique<CHugeLineDoc>();
    return *doc;
}

int64_t LastNumber(const std::u16string& text)
{
    int64_t n = 0;
    for (char16_t c : text)
        if (c >= u'0' && c <= u'9')
            n = n * 10 + (c - u'0');
        else if (c != u',')
            n = 0;
    return n;
}

/// range(0): the column mode (1 widths, tabs one cell; 2 code points; 3 tabs expanded).
void BM_PositionFieldMoveByOne(benchmark::State& state)
{
    CHugeLineDoc& doc = Doc();
    doc.SetColumnMode(uint8_t(state.range(0)));
    CNullWindow window;
    ov::CBasicView view(&doc, &window);
    view.m_sizeWindow = Window;
    const int64_t middle = g_nUnits / 2;
    std::u16string text;
    view.JumpLogical(CPointU{middle, 1}, false, true, -1);
    view.GetStatusText(2, text, false);  // the first measure of the line, outside the timing
    int64_t step = 0;
    for (auto _ : state) {
        // The caret's own move (its view place on the line) is not the field's work.
        state.PauseTiming();
        view.JumpLogical(CPointU{middle + (step++ & 1), 1}, false, true, -1);
        state.ResumeTiming();
        view.GetStatusText(2, text, false);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["column"] = double(LastNumber(text));
}

/// The peer: the whole prefix before the caret measured at each move, as the field did.
void BM_PrefixMeasureMoveByOne(benchmark::State& state)
{
    CHugeLineDoc& doc = Doc();
    const std::u16string& line = doc.m_line;
    const int64_t middle = g_nUnits / 2;
    const uint8_t mode = uint8_t(state.range(0));
    int64_t step = 0, column = 0;
    for (auto _ : state) {
        const char16_t* end = line.data() + middle + (step++ & 1);
        column = mode == 2 ? int64_t(Utf16Utf32Len(line.data(), (unsigned long)(end - line.data())))
                 : mode == 3 ? GetTextWidth<true>(&doc, line.data(), int32_t(line.size()), int32_t(end - line.data()), 1)
                             : GetStringWidth<true>(line.data(), end);
        benchmark::DoNotOptimize(column);
    }
    state.counters["column"] = double(column + 1);
}

void Register()
{
    for (int64_t mode : {1, 2, 3}) {
        // A fixed count: each iteration's caret move, outside the timing, takes long itself.
        benchmark::RegisterBenchmark("BM_PositionFieldMoveByOne", BM_PositionFieldMoveByOne)
            ->Arg(mode)
            ->Iterations(16)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_PrefixMeasureMoveByOne", BM_PrefixMeasureMoveByOne)
            ->Arg(mode)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--units", g_nUnits);
    Register();
    return ov::bench::RunWithCore(argc, argv);
}
