// The block of cells as a multi-selection: all 10 columns of every line of a quoted CSV
// document (10 cells of 96 letters in quotes, 990 bytes a line with its LF) held in memory
// and read in place from a UTF-16 LE and a UTF-8 file, on 1 and on 15 threads; beside it
// the merge of 15 slots' entries beside one `memcpy` of the same bytes, and a parallel
// `memcpy` of as many `CSel` and `CCellPos` as the block gives. The default size is 100,000 lines (99 MB as UTF-8); --huge adds 1,000,000
// lines (a 0.99 GB UTF-8 file, 1.98 GB as UTF-16; 10,000,000 cells). The files are mapped
// whole; one more UTF-8 kind reads through the file's block windows. Files go into a
// private temporary folder removed at exit.

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/fixed_lines_doc.h"
#include "core/document/csv/sel_array_csv.h"
#include "core/document/doc_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/psort/parallel_for.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int Columns = 10;
constexpr int CellLetters = 96;
constexpr int LineUnits = Columns * (CellLetters + 2) + Columns - 1;

std::u16string SeededLine(std::mt19937_64& random)
{
    std::u16string line;
    for (int c = 0; c < Columns; ++c) {
        if (c)
            line.push_back(u',');
        line.push_back(u'"');
        for (int k = 0; k < CellLetters; ++k)
            line.push_back(char16_t(u'a' + random() % 26));
        line.push_back(u'"');
    }
    return line;
}

using EKind = ov::bench::EFixedLines;
constexpr auto KindName = ov::bench::FixedLinesName;

uint8_t QuotedMode()
{
    static const uint8_t mode = [] {
        g_SVArray.push_back(CSV(u"bench", -1, u",", -1, true, false, 0, 16, 1, 0, false, 1, false, nullptr, 0));
        return uint8_t(g_SVArray.size());
    }();
    return mode;
}

/// A document of n lines in the given storage; files are read in place.
std::unique_ptr<CDocCore> MakeDoc(EKind kind, int64_t n)
{
    std::mt19937_64 random(20261218);
    std::unique_ptr<CDocCore> doc = ov::bench::MakeFixedLinesDoc(
        kind, n, LineUnits, [&] { return SeededLine(random); }, ".csv", true);
    if (doc) {
        doc->m_nCsvMode = QuotedMode();
        // The column layout a document in cell mode has: one separator position per column.
        for (int c = 1; c <= Columns; ++c)
            doc->m_anSepPos.push_back(c * (CellLetters + 3));
    }
    return doc;
}

CDocCore& CachedDoc(EKind kind, int64_t n)
{
    static std::map<std::pair<int, int64_t>, std::unique_ptr<CDocCore>> docs;
    auto& slot = docs[{int(kind), n}];
    if (!slot)
        slot = MakeDoc(kind, n);
    return *slot;
}

/// Edit kind 2 (every cell selected) over all columns of every line.
void BM_BlockSelection(benchmark::State& state, EKind kind, int threads)
{
    const int64_t n = state.range(0);
    CDocCore& doc = CachedDoc(kind, n);
    const int saved = g_nMaxThread;
    g_nMaxThread = threads;
    std::vector<CSel> sels;
    for (auto _ : state) {
        const ov::HRESULT hr = doc.SetSelArrayCsv1(sels, CPointU{0, 0}, CPointU{Columns - 1, n - 1}, 2, -1, -1);
        if (hr < 0 || int64_t(sels.size()) != n * Columns) {
            state.SkipWithError("the block selection failed");
            break;
        }
        benchmark::DoNotOptimize(sels.data());
    }
    g_nMaxThread = saved;
    state.counters["cells"] = double(sels.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * n * Columns);
    state.SetBytesProcessed(int64_t(state.iterations()) * n * (LineUnits + 1) * (kind == EKind::Utf8File || kind == EKind::Utf8FileWindows ? 1 : 2));
}

/// The merge's floor: the result arrays copied once by a parallel memcpy.
void BM_MergeFloorMemcpy(benchmark::State& state)
{
    const int64_t cells = state.range(0) * Columns;
    const size_t count = size_t(cells);
    std::vector<CSel> from(count, CSel{1, 1, 1, 2, 3, 3, -1});
    std::vector<CSel> to(count);
    std::vector<CCellPos> cellsFrom(count, CCellPos{1, 1, 2, 3});
    std::vector<CCellPos> cellsTo(count);
    const int64_t block = 1 << 16;
    for (auto _ : state) {
        ParallelSortDetail::ParallelFor<int64_t>((cells + block - 1) / block, 1, [&](int64_t b) {
            const int64_t first = b * block, count = std::min(block, cells - first);
            std::memcpy(to.data() + first, from.data() + first, size_t(count) * sizeof(CSel));
            std::memcpy(cellsTo.data() + first, cellsFrom.data() + first, size_t(count) * sizeof(CCellPos));
        });
        benchmark::DoNotOptimize(to.data());
        benchmark::DoNotOptimize(cellsTo.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * cells * int64_t(sizeof(CSel) + sizeof(CCellPos)));
}

/// The merge of 15 slots' entries into empty result arrays (their capacity kept, as a
/// repeated selection keeps it), beside one memcpy of the same bytes on one thread.
void BM_MergeSlots(benchmark::State& state, bool floor)
{
    const int64_t cells = state.range(0) * Columns;
    constexpr int Slots = 15;
    std::vector<std::unique_ptr<CSetSelArrayUniqData>> owned;
    std::vector<CSetSelArrayUniqData*> slots;
    for (int k = 0; k < Slots; ++k) {
        owned.push_back(std::make_unique<CSetSelArrayUniqData>());
        const size_t part = size_t(cells / Slots + (k < cells % Slots ? 1 : 0));
        owned.back()->m_selArray.assign(part, CSel{1, 1, 1, 2, 3, 3, -1});
        owned.back()->m_cellPosArray.assign(part, CCellPos{1, 1, 2, 3});
        slots.push_back(owned.back().get());
    }
    std::vector<CSel> sels;
    std::vector<CCellPos> cellEnds;
    sels.reserve(size_t(cells));
    cellEnds.reserve(size_t(cells));
    sels.resize(size_t(cells));
    cellEnds.resize(size_t(cells));
    CSetSelArrayData data;
    data.m_pSelArray = &sels;
    data.m_pCellEndArray = &cellEnds;
    for (auto _ : state) {
        if (floor) {
            size_t at = 0;
            for (int k = Slots; k-- > 0;) {
                std::memcpy(sels.data() + at, slots[size_t(k)]->m_selArray.data(),
                            slots[size_t(k)]->m_selArray.size() * sizeof(CSel));
                std::memcpy(cellEnds.data() + at, slots[size_t(k)]->m_cellPosArray.data(),
                            slots[size_t(k)]->m_cellPosArray.size() * sizeof(CCellPos));
                at += slots[size_t(k)]->m_selArray.size();
            }
        } else {
            sels.clear();
            cellEnds.clear();
            MergeSelArraySlots(0, Slots, slots.data(), data);
        }
        benchmark::DoNotOptimize(sels.data());
        benchmark::DoNotOptimize(cellEnds.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * cells * int64_t(sizeof(CSel) + sizeof(CCellPos)));
}

void Register(bool huge)
{
    const int64_t n = huge ? 1000000 : 100000;
    for (EKind kind : {EKind::Memory, EKind::Utf16File, EKind::Utf8File, EKind::Utf8FileWindows}) {
        for (int threads : {1, 15}) {
            const std::string name = std::string("BM_BlockSelection/") + KindName(kind) + "/threads:" +
                                     std::to_string(threads);
            benchmark::RegisterBenchmark(name.c_str(), BM_BlockSelection, kind, threads)
                ->Arg(n)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    benchmark::RegisterBenchmark("BM_MergeSlots/merge", BM_MergeSlots, false)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_MergeSlots/memcpy_one_thread", BM_MergeSlots, true)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_MergeFloorMemcpy", BM_MergeFloorMemcpy)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv)
{
    return ov::bench::RunWithHugeOption(argc, argv, Register);
}
