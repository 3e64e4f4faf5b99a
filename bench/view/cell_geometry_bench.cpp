// The per-cell selection of a cell range (1 M lines x 10 columns) on one thread and on
// every processor, device x of every character boundary of a 60 x 200 screen with
// proportional widths and wrapping, and device x back to a position far into a 3 M-unit
// line (the first call against the next one).

#include "bench/support/bench_main.h"
#include "bench/support/null_view_hooks.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/config/customize_info.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/view/view_core.h"
#include "tests/support/view/charset_setups.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace {

/// A document in memory holding text (lines split at CR LF), with default settings.
struct CBenchDoc {
    // The text goes in through the document's own insert, into a document that first gets one
    // empty line. If either step fails, ok stays false, and a caller has to test it before using
    // core.
    explicit CBenchDoc(const std::u16string& text)
    {
        ov::MakeDefaultCustomizeInfo(-1, config.m_CustomizeInfo);
        config.m_CustomizeInfo.m_bWordWrap = false;
        doc.m_pConfig = &config;
        if (!doc.m_aLines.InsertRange(0, 1))
            return;
        // The fresh record needs a text before the insert at {0, 0} works on it, so it starts as
        // the shared empty string.
        doc.RecordAt(0)->m_pText = &EmptyStrStruct;
        CPointU pos{0, 0};
        ok = doc.InsertStringLogical(pos, text.c_str(), false, false, true, 0, 0, CDocCore::CInsertOptions{}) >= 0;
        // core points at its sibling members, so a CBenchDoc must stay where it was built; the
        // benchmarks hold it through a unique_ptr, which moves only the pointer.
        core.m_pDoc = &doc;
        core.m_pData = &data;
    }
    ~CBenchDoc()
    {
        // The selection made through core is left in data, and this object frees it.
        delete data.m_pSelArray;
        data.m_pSelArray = nullptr;
    }
    CConfigCore config;
    CDocCore doc;
    CViewData data;
    CViewCore core;
    CNullViewHooks hooks;
    bool ok = false;
};

constexpr int64_t CsvLines = 1000000;
constexpr int32_t CsvColumns = 10;

// Built on the first call and kept for the whole run, so both thread settings select over the same
// text.
CBenchDoc& CsvDoc()
{
    static std::unique_ptr<CBenchDoc> doc = [] {
        std::mt19937 rng(51);
        std::u16string text;
        // A row averages about 42 units: ten cells of 3.125, nine commas and the CR LF. 48 a row
        // therefore leaves room and avoids regrowth.
        text.reserve(size_t(CsvLines) * 48);
        for (int64_t i = 0; i < CsvLines; ++i) {
            for (int32_t c = 0; c < CsvColumns; ++c) {
                if (c > 0)
                    text += u',';
                // About one cell in four is quoted with a comma inside, so counting commas does
                // not find the columns. The other cells have 0 to 5 letters and may be empty.
                if (rng() % 4 == 0) {
                    text += u"\"q,";
                    text += char16_t(u'a' + rng() % 26);
                    text += u'"';
                } else {
                    for (uint32_t k = rng() % 6; k > 0; --k)
                        text += char16_t(u'a' + rng() % 26);
                }
            }
            text += u"\r\n";
        }
        auto d = std::make_unique<CBenchDoc>(text);
        g_SVArray.push_back(CSV(u"bench", -1, u",", -1, true, false, 0, 16, 1, 0, false, 1, false, nullptr, 0));
        // The mode is the 1-based place of the entry just appended: with three entries before it,
        // the new one has index 3 and the mode is 4.
        d->doc.m_nCsvMode = uint8_t(g_SVArray.size());
        for (int32_t c = 0; c < CsvColumns; ++c)
            d->doc.m_anSepPos.push_back(10 * (c + 1));
        return d;
    }();
    return *doc;
}

// One thread against every processor (at least 10,000 lines a part).
void BM_SelectEveryCell(benchmark::State& state)
{
    CBenchDoc& f = CsvDoc();
    if (!f.ok) {
        state.SkipWithError("no document");
        return;
    }
    const int saved = g_nMaxThread;
    // hardware_concurrency may return 0 when the count is unknown; max keeps the limit at one
    // thread or more.
    g_nMaxThread = state.range(0) == 1 ? 1 : int(std::max(1u, std::thread::hardware_concurrency()));
    for (auto _ : state) {
        f.core.SelectCellRangeCore(f.hooks, 0, CsvColumns - 1, 0, CsvLines - 1, false, 1, false, false);
        benchmark::DoNotOptimize(f.data.m_pSelArray->size());
    }
    // The limit is global, so it is put back for whatever runs next.
    g_nMaxThread = saved;
    state.SetItemsProcessed(state.iterations() * CsvLines * CsvColumns);
}
// Wall time is the measure, since the main thread's CPU time would miss work done on other
// threads.
BENCHMARK(BM_SelectEveryCell)->ArgName("one_thread")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

double g_dBase = 8;

/// Mixed text (words, tabs, wide characters, surrogate pairs, combining marks) wrapped at
/// 200 columns, proportional widths.
CBenchDoc& ScreenDoc()
{
    static std::unique_ptr<CBenchDoc> doc = [] {
        std::mt19937 rng(7);
        std::u16string text;
        for (int i = 0; i < 200; ++i) {
            for (int k = 0; k < 120; ++k) {
                switch (rng() % 6) {
                case 0: text += u"word "; break;
                case 1: text += u'\t'; break;
                case 2: text += char16_t(0x4E00 + rng() % 500); break;
                case 3: text += u"\xD83D\xDE00"; break;
                case 4: text += u"e\x0301"; break;
                default: text += u" ab"; break;
                }
            }
            text += u"\r\n";
        }
        auto d = std::make_unique<CBenchDoc>(text);
        SetProportionalMetrics(d->doc.m_CharsetInfo, 9, 4, g_dBase, 16);
        d->doc.m_bCheckChars = true;
        d->doc.m_byWrapMode = 3;
        d->doc.m_nWrapPageColumns = 200;
        // Metrics, character checking and wrapping are set before this call, so that the layout is
        // computed with them.
        d->doc.ReCalcPos(true, 0, -1, false);
        return d;
    }();
    return *doc;
}

// Every character boundary of the first 60 view rows.
void BM_LogicalToDevScreen(benchmark::State& state)
{
    CBenchDoc& f = ScreenDoc();
    if (!f.ok) {
        state.SkipWithError("no document");
        return;
    }
    // View rows count from 0, so row 59 is the last of the 60. Its logical line may wrap on past
    // the screen.
    const int64_t lastLine = f.doc.ViewToLogical({0, 59}).y;
    int64_t positions = 0;
    for (auto _ : state) {
        // Reset each time, so the counter reports one pass and not the sum of all iterations.
        positions = 0;
        for (int64_t line = 0; line <= lastLine; ++line) {
            const int32_t len = f.doc.GetLineLength(line, false);
            // The end of the line counts as a position: a line of 5 units gives 6.
            for (int32_t x = 0; x <= len; ++x) {
                int64_t viewLine = 0;
                const CDevPoint p = f.core.LogicalToDevCore({x, line}, false, false, 0, &viewLine);
                benchmark::DoNotOptimize(p.x);
                // Reached when the last line wraps beyond the screen; the rest of it is skipped.
                if (viewLine >= 60)
                    break;
                ++positions;
            }
        }
    }
    state.counters["positions"] = double(positions);
}
BENCHMARK(BM_LogicalToDevScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

// Column 2,500,000 of a 3 M-unit line: the first call, then the same call again.
void BM_DevToLogicalFarRight(benchmark::State& state)
{
    static std::unique_ptr<CBenchDoc> doc = [] {
        std::u16string text(3000000, u'a');
        // Every 13th unit is a wide character, so the widths along the line are not uniform.
        for (size_t i = 7; i < text.size(); i += 13)
            text[i] = char16_t(0x4E00 + i % 300);
        auto d = std::make_unique<CBenchDoc>(text);
        SetProportionalMetrics(d->doc.m_CharsetInfo, 3, 0, g_dBase, 16);
        d->doc.m_bCheckChars = true;
        d->doc.ReCalcPos(true, 0, -1, false);
        return d;
    }();
    // With a base of 8 this is device x 20,000,000.
    const double x = 2500000.0 * g_dBase;
    double first = 0, second = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(doc->core.DevToLogicalProportionalCore(x, 0, nullptr, nullptr, true, 0, false));
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(doc->core.DevToLogicalProportionalCore(x, 0, nullptr, nullptr, true, 0, false));
        auto t2 = std::chrono::steady_clock::now();
        first += std::chrono::duration<double, std::milli>(t1 - t0).count();
        second += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    // Each counter is the mean of one call, while the benchmark's own time covers both calls of an
    // iteration.
    state.counters["first_ms"] = first / double(state.iterations());
    state.counters["second_ms"] = second / double(state.iterations());
}
BENCHMARK(BM_DevToLogicalFarRight)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return ov::bench::RunWithCore(argc, argv); }
