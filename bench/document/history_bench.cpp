// The undo history: recording one-character steps, recording deleted texts with the fast
// appender, the revision snapshot before a bulk edit, turning unsaved marks into saved
// ones, and the caret record of a large multi-selection.
//
// Inputs come from fixed seeds. The default sizes run in the main job (10^7 lines);
// `--huge` adds the 10^8-line cases (3.2 GB of records).

#include "bench/support/bench_main.h"
#include "core/document/doc_core.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/lines/sel.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int64_t Batch = 1000000;

// n line records without text; about one line in a hundred carries the unsaved mark.
std::unique_ptr<CDocCore> MakeMarkedDoc(int64_t n)
{
    auto doc = std::make_unique<CDocCore>();
    if (!doc->m_aLines.InsertRange(0, n))
        return nullptr;
    std::mt19937_64 random(1217);
    for (int64_t i = 0; i < n; i += 1 + int64_t(random() % 199)) {
        if (CStrLine* rec = doc->RecordAt(i))
            rec->m_wFlags |= LineFlag::Changed;
    }
    return doc;
}

// An empty list with room for one batch: the appenders are measured, not the growth of
// the vector from nothing (a long session grows it once).
void FreshList(CHistoryList& list)
{
    list.Clear();
    list.IncReserve(Batch);
}

void BM_SaveHistoryOneCharSteps(benchmark::State& state)
{
    CDocCore doc;
    FreshList(doc.m_UndoList);
    doc.GetEditState().m_bNewUndoGroup = true;
    for (auto _ : state) {
        for (int64_t i = 0; i < Batch; ++i)
            doc.SaveHistory({i & 1023, i >> 10}, {0, 0}, HistoryOp::InsertChar, u'a', nullptr, 0, 0, false,
                            RevisionModified);
        state.PauseTiming();
        FreshList(doc.m_UndoList);
        doc.GetEditState().m_bNewUndoGroup = true;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Batch);
}

void BM_SaveHistoryDeleteFast(benchmark::State& state)
{
    // The list keeps growing: its heap is destroyed only when the list is cleared, and
    // a heap emptied of a million blocks would leave the allocator's bins unlike a session's.
    CDocCore doc;
    const char16_t* text = u"0123456789";
    for (auto _ : state) {
        state.PauseTiming();
        doc.m_UndoList.IncReserve(Batch);
        state.ResumeTiming();
        for (int64_t i = 0; i < Batch; ++i)
            doc.SaveHistoryDeleteFast(3, 13, i, text, RevisionModified);
    }
    state.SetItemsProcessed(state.iterations() * Batch);
}

void BM_SaveHistoryRevision(benchmark::State& state)
{
    const int64_t n = state.range(0);
    auto doc = MakeMarkedDoc(n);
    if (!doc) {
        state.SkipWithError("no memory for the records");
        return;
    }
    size_t records = 0;
    for (auto _ : state) {
        doc->GetEditState().m_bNewUndoGroup = true;
        doc->SaveHistoryRevision(0, n);
        state.PauseTiming();
        records = doc->m_UndoList.Size();
        doc->m_UndoList.Clear();
        state.ResumeTiming();
    }
    state.counters["records"] = double(records);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_ClearStrLineModifiedFlag(benchmark::State& state)
{
    const int64_t n = state.range(0);
    auto doc = MakeMarkedDoc(n);
    if (!doc) {
        state.SkipWithError("no memory for the records");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        doc->m_aLines.ForEachT<CStrLineSm, CStrLine>(0, n, [](auto& rec) {
            if (rec.m_byFlags & LINE_CHANGED_BEFORE)
                rec.m_wFlags |= LineFlag::Changed;
        });
        state.ResumeTiming();
        doc->ClearStrLineModifiedFlag();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_SaveHistoryCaretPos(benchmark::State& state)
{
    const int64_t n = state.range(0);
    std::vector<CSel> sels(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        sels[size_t(i)] = {n - i, n - i, n - i, 3, 7, 7, 0};
    CDocCore doc;
    for (auto _ : state) {
        doc.GetEditState().m_bNewUndoGroup = true;
        doc.SaveHistoryCaretPos(0, {7, 1}, {3, 1}, {7, 1}, 0, &sels);
        state.PauseTiming();
        doc.m_UndoList.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void Register(bool huge)
{
    const int64_t big = huge ? 100000000 : 10000000;
    const char* suffix = huge ? "/huge" : "";
    auto name = [suffix](const char* base) { return std::string(base) + suffix; };
    benchmark::RegisterBenchmark(name("BM_SaveHistoryRevision").c_str(), BM_SaveHistoryRevision)
        ->Arg(big)->Iterations(huge ? 3 : 10)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(name("BM_ClearStrLineModifiedFlag").c_str(), BM_ClearStrLineModifiedFlag)
        ->Arg(big)->Iterations(huge ? 3 : 10)->Unit(benchmark::kMillisecond)->UseRealTime();
    if (huge)
        return;
    benchmark::RegisterBenchmark("BM_SaveHistoryOneCharSteps", BM_SaveHistoryOneCharSteps)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_SaveHistoryDeleteFast", BM_SaveHistoryDeleteFast)
        ->Iterations(8)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_SaveHistoryCaretPos", BM_SaveHistoryCaretPos)
        ->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

int main(int argc, char** argv)
{
    return ov::bench::RunWithHugeOption(argc, argv, Register);
}
