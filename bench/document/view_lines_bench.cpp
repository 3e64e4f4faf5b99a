// View lines and position conversions on seeded documents in memory, at 1, 2, 4, 8 and 15
// threads: the wrap recalculation of 10^7 lines of 100 units by window at 80 columns, the
// shift pass over 10^8 records, the filter recount with a known total over 10^8 records,
// LogicalToSerial over 10^8 lines, and ViewToLogical at random on 10^7 wrapped lines.
// OV_BENCH_SCALE (a divisor, default 1) shrinks every document for a quick run.

#include "core/document/doc_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/psort/team.h"
#include "tests/support/document/test_filter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

// Times view-line and position work on large synthetic documents, most cases once per thread
// count. Each case sets the thread count first, builds its document, gives up with an error if
// memory runs out, and only then enters the timed loop. Wrapping cases use real text, since layout
// has to read it; the others use bare records that carry just a stored size and flags, which keeps
// 100 million lines affordable. The random lookup keeps one laid-out document for all its calls,
// while the other cases build anew each time.
int64_t Scaled(int64_t n)
{
    const char* scale = std::getenv("OV_BENCH_SCALE");
    // An unset variable, text without a number and values below 1 all lead to divisor 1, the full
    // size.
    const int64_t divisor = scale ? std::max<int64_t>(1, std::atoll(scale)) : 1;
    return std::max<int64_t>(n / divisor, 1000);
}

// The global limit and the sort team's size change together and stay in force until the next call,
// so every case sets them for itself.
void UseThreads(int threads)
{
    g_nMaxThread = threads;
    ParallelSortDetail::SetTeamThreadsForTest(threads);
}

/// A document whose window wraps at 80 columns, with the wrap width set before each run.
class CBenchDoc : public CDocCore {
public:
    // There is no real window to supply a width, so 80 is stored here. The relaxed order is enough
    // for the number itself and orders no other data.
    void PreReCalcPos() override { m_nMaxLineWidth.store(80, std::memory_order_relaxed); }
};

/// n lines of 100 units of seeded words in the document's arena.
std::unique_ptr<CBenchDoc> MakeTextDoc(int64_t n)
{
    auto doc = std::make_unique<CBenchDoc>();
    doc->m_byWrapMode = 2;
    if (ov::Failed(doc->m_aLines.Reserve(uint64_t(n))) || !doc->m_aLines.InsertRange(0, n))
        return nullptr;
    std::mt19937 rng(42);
    char16_t text[100];
    for (int64_t i = 0; i < n; ++i) {
        // About one unit in six is a blank, which makes short words with many places to break a
        // row. Lines of 100 units need at least two rows at 80 columns.
        for (char16_t& c : text)
            c = rng() % 6 == 0 ? u' ' : char16_t(u'a' + rng() % 26);
        StrStruct* block = doc->AllocText(100);
        block->m_nLen = 100;
        block->m_byCharFlags = 0;
        std::memcpy(block->m_szText, text, sizeof text);
        // The terminator sits at index 100, beyond the counted length.
        block->m_szText[100] = 0;
        CStrLine* rec = doc->RecordAt(i);
        rec->m_pText = block;
        rec->SetLineEnd(i + 1 == n ? LineEndNone : LineEndCrLf);
    }
    return doc;
}

/// n records without text (two stored bytes each), small or full.
std::unique_ptr<CBenchDoc> MakeRecordDoc(int64_t n, bool small)
{
    auto doc = std::make_unique<CBenchDoc>();
    // The record form is chosen while the array is still empty, before any space is reserved or
    // any record exists.
    doc->m_aLines.m_bSmall = small ? 1 : 0;
    if (ov::Failed(doc->m_aLines.Reserve(uint64_t(n))) || !doc->m_aLines.InsertRange(0, n))
        return nullptr;
    std::mt19937 rng(7);
    for (int64_t i = 0; i < n; ++i) {
        CStrLine* rec = doc->RecordAt(i);
        // Stored sizes are even, from 0 to 198 bytes, which stands for 0 to 99 units, so empty
        // lines occur too.
        rec->m_cbStored = 2 * (rng() % 100);
        // About a quarter of the lines are hidden. The hidden bit shares its byte with the line
        // end, so both are combined in one write.
        rec->m_byFlags = uint8_t((i + 1 == n ? LineEndNone : LineEndCrLf) | (rng() % 4 == 0 ? LINE_HIDDEN : 0));
    }
    return doc;
}

// Has to stand above the registrations that use it, because objects at namespace scope in one
// source file are initialised in order of definition.
const std::vector<int64_t> Threads = {1, 2, 4, 8, 15};

void BM_ReCalcPosWrap(benchmark::State& state)
{
    UseThreads(int(state.range(0)));
    auto doc = MakeTextDoc(Scaled(10000000));
    if (!doc) {
        state.SkipWithError("no memory for the document");
        return;
    }
    for (auto _ : state) {
        const ov::HRESULT hr = doc->ReCalcPos(true, 0, -1, false);
        benchmark::DoNotOptimize(hr);
    }
    state.counters["lines"] = double(doc->GetLineCount());
    // The number of rows after wrapping, to be read against the number of lines.
    state.counters["views"] = double(doc->m_nViewLines.load());
    state.SetItemsProcessed(int64_t(state.iterations()) * doc->GetLineCount());
}
BENCHMARK(BM_ReCalcPosWrap)->ArgsProduct({Threads})->ArgNames({"threads"})->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(2);

void BM_ShiftPass(benchmark::State& state)
{
    UseThreads(int(state.range(0)));
    auto doc = MakeRecordDoc(Scaled(100000000), false);
    if (!doc) {
        state.SkipWithError("no memory for the document");
        return;
    }
    int64_t delta = 1;
    for (auto _ : state) {
        doc->SetViewLinesShift(1, doc->GetLineCount(), delta);
        // Switches between 1 and 2, since 1 ^ 3 = 2 and 2 ^ 3 = 1. The shift is never zero, so
        // every pass has positions to change.
        delta ^= 3;
    }
    state.counters["lines"] = double(doc->GetLineCount());
    state.SetItemsProcessed(int64_t(state.iterations()) * doc->GetLineCount());
}
BENCHMARK(BM_ShiftPass)->ArgsProduct({Threads})->ArgNames({"threads"})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReCalcFilterKnownTotal(benchmark::State& state)
{
    UseThreads(int(state.range(0)));
    auto doc = MakeRecordDoc(Scaled(100000000), true);
    if (!doc) {
        state.SkipWithError("no memory for the document");
        return;
    }
    SetFilterInForce(*doc, true);
    // The untimed call with -1 works out the total itself. The timed calls then pass that total
    // in, which is the path to be measured.
    doc->ReCalcFilter(-1);
    const int64_t total = doc->m_nViewLines;
    for (auto _ : state)
        doc->ReCalcFilter(total);
    state.counters["lines"] = double(doc->GetLineCount());
    state.counters["views"] = double(total);
    state.SetItemsProcessed(int64_t(state.iterations()) * doc->GetLineCount());
}
BENCHMARK(BM_ReCalcFilterKnownTotal)->ArgsProduct({Threads})->ArgNames({"threads"})->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_LogicalToSerial(benchmark::State& state)
{
    UseThreads(int(state.range(0)));
    auto doc = MakeRecordDoc(Scaled(100000000), true);
    if (!doc) {
        state.SkipWithError("no memory for the document");
        return;
    }
    const int64_t last = doc->GetLineCount() - 1;
    int64_t count = 0;
    for (auto _ : state) {
        // The range runs from the start of the first line to column 0 of the last one, so the last
        // line's own units lie outside it.
        count = doc->LogicalToSerial("bench", CPointU{0, 0}, CPointU{0, last}, 0, 0, true, false, false, false, 0);
        benchmark::DoNotOptimize(count);
    }
    state.counters["lines"] = double(doc->GetLineCount());
    state.counters["chars"] = double(count);
    state.SetItemsProcessed(int64_t(state.iterations()) * doc->GetLineCount());
}
BENCHMARK(BM_LogicalToSerial)->ArgsProduct({Threads})->ArgNames({"threads"})->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ViewToLogicalRandom(benchmark::State& state)
{
    UseThreads(15);
    // The library may call this function several times while it looks for an iteration count; the
    // static document is built and wrapped only on the first successful call.
    static std::unique_ptr<CBenchDoc> doc;
    if (!doc) {
        doc = MakeTextDoc(Scaled(10000000));
        if (!doc) {
            state.SkipWithError("no memory for the document");
            return;
        }
        // Wrapping must come before the lookups: it gives the rows that ViewToLogical searches and
        // the total used as the bound for random rows.
        doc->ReCalcPos(true, 0, -1, false);
    }
    std::mt19937_64 rng(3);
    const int64_t views = doc->m_nViewLines;
    for (auto _ : state) {
        // Columns fall in 0 to 79 and rows in 0 to views - 1, so every point lies within the
        // laid-out rows. The two random draws are part of the timed work.
        const CPointU p = doc->ViewToLogical(CPointU{int64_t(rng() % 80), int64_t(rng() % uint64_t(views))}, 0, -1);
        benchmark::DoNotOptimize(p);
    }
    state.counters["views"] = double(views);
}
BENCHMARK(BM_ViewToLogicalRandom)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // The kernels are selected before any case runs, so that all measurements use the same set.
    ov::SetVectorKernels();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
