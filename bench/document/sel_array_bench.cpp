// Insertion at every selection: one typed character at 1,000,000 carets on 1,000,000
// lines (one caret a line, a grid) in a document held in memory and in documents read in
// place from a UTF-16 LE and a UTF-8 file, on 1 and on 15 threads; Backspace at
// 10,000,000 carets beside one parallel pass that copies the bytes of every touched line
// (`memcpy`, the floor of any rewrite); keep-mode ID_RIGHT_WORD at 10,000,000 empty
// selections with cell ranges (no line is written). Each iteration works on a fresh copy
// of the selections; the documents are made once (the typed text accumulates, a line
// grows by one unit per iteration). At the end the claim counts of the two worked splits
// (50,000 and 1,000,000 lines, thread setting 8) are printed.
//
// Lines are 40 units of fixed-seed lower-case letters and spaces, LF-separated. Files go
// into a private temporary folder removed at exit.

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/fixed_lines_doc.h"
#include "core/document/doc_core.h"
#include "core/document/doc_parallel.h"
#include "core/document/edit/sel_array_insert.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/psort/parallel_for.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int LineUnits = 40;

std::u16string SeededLine(std::mt19937_64& random)
{
    std::u16string line;
    for (int k = 0; k < LineUnits; ++k) {
        const uint64_t r = random() % 32;
        line.push_back(r < 26 ? char16_t(u'a' + r) : u' ');
    }
    return line;
}

using EKind = ov::bench::EFixedLines;
constexpr auto KindName = ov::bench::FixedLinesName;

/// A document of n lines in the given storage; files are read in place.
std::unique_ptr<CDocCore> MakeDoc(EKind kind, int64_t n)
{
    std::mt19937_64 random(20261218);
    std::unique_ptr<CDocCore> doc = ov::bench::MakeFixedLinesDoc(
        kind, n, LineUnits, [&] { return SeededLine(random); }, ".txt", false);
    return doc;
}

/// Carets (or empty selections) at column x of every line, bottom-first.
std::vector<CSel> Carets(int64_t n, int32_t x)
{
    std::vector<CSel> sels(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        const int64_t y = n - 1 - i;
        sels[size_t(i)] = CSel{y, y, y, x, x, x, 0};
    }
    return sels;
}

CDocCore& CachedDoc(EKind kind, int64_t n)
{
    static std::map<std::pair<int, int64_t>, std::unique_ptr<CDocCore>> docs;
    auto& slot = docs[{int(kind), n}];
    if (!slot)
        slot = MakeDoc(kind, n);
    return *slot;
}

/// Runs with the thread setting and undo on: what a user's keystroke costs.
void BM_TypeOneCharacter(benchmark::State& state, EKind kind, int threads)
{
    const int64_t n = state.range(0);
    CDocCore& doc = CachedDoc(kind, n);
    const int saved = g_nMaxThread;
    g_nMaxThread = threads;
    const std::vector<CSel> start = Carets(n, 5);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<CSel> sels = start;
        doc.m_UndoList.Clear();
        state.ResumeTiming();
        const int32_t status = doc.SelArrayInsert(sels, u"x", 0, false, 0);
        if (status != 0)
            state.SkipWithError("insert failed");
    }
    g_nMaxThread = saved;
    state.counters["carets"] = double(n);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_Backspace(benchmark::State& state)
{
    const int64_t n = state.range(0);
    CDocCore& doc = CachedDoc(EKind::Memory, n);
    const std::vector<CSel> start = Carets(n, 30);
    // Each Backspace removes one unit; a typed unit puts the length back between runs.
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<CSel> sels = start;
        doc.m_UndoList.Clear();
        state.ResumeTiming();
        if (doc.SelArrayInsert(sels, u"\x08", 0, false, 0) != 0)
            state.SkipWithError("backspace failed");
        state.PauseTiming();
        sels = Carets(n, 29);
        doc.SelArrayInsert(sels, u"b", 0, false, 0);
        state.ResumeTiming();
    }
    state.counters["carets"] = double(n);
    state.SetItemsProcessed(state.iterations() * n);
}

/// The floor: every touched line's bytes copied once, in parallel, into a second buffer.
void BM_CopyTouchedLines(benchmark::State& state)
{
    const int64_t n = state.range(0);
    CDocCore& doc = CachedDoc(EKind::Memory, n);
    std::vector<char16_t> target(size_t(n) * (LineUnits + 8));
    for (auto _ : state) {
        ParallelSortDetail::ParallelFor<int64_t>(n, 65536, [&](int64_t y) {
            const StrStruct* text = doc.RecordAt(y)->m_pText;
            std::memcpy(target.data() + size_t(y) * (LineUnits + 8), text->Text(), size_t(text->m_nLen) * 2);
        });
        benchmark::DoNotOptimize(target.data());
    }
    state.counters["lines"] = double(n);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_KeepRightWordInCells(benchmark::State& state)
{
    const int64_t n = state.range(0);
    CDocCore& doc = CachedDoc(EKind::Memory, n);
    const std::vector<CSel> start = Carets(n, 0);
    std::vector<CCellPos> cells(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        cells[size_t(i)] = CCellPos{0, n - 1 - i, 0, 20};
    doc.m_bCsvCellMode = 1;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<CSel> sels = start;
        doc.m_aCellEnd = cells;
        state.ResumeTiming();
        if (doc.SelArrayInsert(sels, nullptr, SelCommand::RightWord, false, 1) != 0)
            state.SkipWithError("key failed");
    }
    doc.m_bCsvCellMode = 0;
    doc.m_aCellEnd.clear();
    state.counters["selections"] = double(n);
    state.SetItemsProcessed(state.iterations() * n);
}

/// Claims of the two worked splits: workers, first ranges, and the first later claim.
struct CClaimProbe : CDocCore {
    int32_t Probe(CParallelData* data, CParallelSlot* slot)
    {
        int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_firsts.push_back(end - first);
        }
        while (ClaimNextBlock(*data, first, end)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_claims.push_back({first, end - first});
        }
        return 0;
    }
    std::mutex m_mutex;
    std::vector<int64_t> m_firsts;
    std::vector<std::pair<int64_t, int64_t>> m_claims;
};

struct CProbeSlot : CParallelSlot {
    ov::HRESULT Initialize(CDocCore*, CParallelData*) { return 0; }
};

void PrintClaims()
{
    const int saved = g_nMaxThread;
    g_nMaxThread = 8;
    for (int64_t lines : {int64_t(50000), int64_t(1000000)}) {
        CClaimProbe doc;
        CParallelData data;
        data.m_nFirst = 0;
        data.m_nEnd = lines;
        DoParallel<CParallelData, CProbeSlot, &CClaimProbe::Probe>(&doc, data, nullptr, 0, false);
        std::sort(doc.m_claims.begin(), doc.m_claims.end());
        std::printf("claims of %lld lines, thread setting 8: %d workers, first ranges", (long long)lines,
                    data.m_nThreadsUsed);
        for (int64_t f : doc.m_firsts)
            std::printf(" %lld", (long long)f);
        if (doc.m_claims.empty())
            std::printf("; no later claim\n");
        else
            std::printf("; first later claim %lld lines at line %lld; %zu later claims\n",
                        (long long)doc.m_claims[0].second, (long long)doc.m_claims[0].first, doc.m_claims.size());
    }
    g_nMaxThread = saved;
}

void Register()
{
    for (EKind kind : {EKind::Memory, EKind::Utf16File, EKind::Utf8File})
        for (int threads : {1, 15})
            benchmark::RegisterBenchmark(
                (std::string("BM_TypeOneCharacter/") + KindName(kind) + "/threads:" + std::to_string(threads)).c_str(),
                [kind, threads](benchmark::State& s) { BM_TypeOneCharacter(s, kind, threads); })
                ->Arg(1000000)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    benchmark::RegisterBenchmark("BM_Backspace", BM_Backspace)->Arg(10000000)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_CopyTouchedLines", BM_CopyTouchedLines)
        ->Arg(10000000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_KeepRightWordInCells", BM_KeepRightWordInCells)
        ->Arg(10000000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv)
{
    Register();
    const int status = ov::bench::RunWithCore(argc, argv);
    PrintClaims();
    return status;
}
