// The line store: opening records at line 0 of a large array, looking lines up in order
// and at random, walking a resident temporary line file, appending into its cache, the
// switch to the temporary line file, and the arena check over every record.
//
// Inputs come from fixed seeds. The default sizes run in the main job (10^7 records);
// `--huge` adds the 10^8-record cases (3.2 GB of records).

#include "bench/support/bench_main.h"
#include "core/document/doc_core.h"
#include "core/runtime/host/host_settings.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A document of n records, each a held line of `text` (one shared block in the arena).
std::unique_ptr<CDocCore> MakeDoc(int64_t n, const std::u16string& text = u"a line of text")
{
    auto doc = std::make_unique<CDocCore>();
    // The null result stands for records that could not be allocated, and nothing has been written
    // to the document's text by then.
    if (!doc->m_aLines.InsertRange(0, n))
        return nullptr;
    StrStruct* block = doc->AllocText(int64_t(text.size()));
    std::memcpy(block->Text(), text.data(), text.size() * 2);
    // The text is stored as UTF-16 units, so the copy takes two bytes a unit; the terminator
    // follows the last unit and is not part of m_nLen.
    block->Text()[text.size()] = 0;
    block->m_nLen = int32_t(text.size());
    // The callback takes auto& because the array is visited under two record types, and both get
    // the same fields. Every record points at the one block, so n lines cost n records but a
    // single text.
    doc->m_aLines.ForEachT<CStrLineSm, CStrLine>(0, n, [block](auto& rec) {
        rec.m_pText = block;
        rec.m_wFlags = LineFlag::Held | LineFlag::Changed;
        rec.m_byFlags = LineEndLf;
    });
    return doc;
}

// Distinct texts per line, so that the line file holds n different lines.
std::unique_ptr<CDocCore> MakeDistinctDoc(int64_t n)
{
    auto doc = std::make_unique<CDocCore>();
    if (!doc->m_aLines.InsertRange(0, n))
        return nullptr;
    for (int64_t i = 0; i < n; ++i) {
        char16_t text[24];
        int len = 0;
        for (int64_t v = i; len == 0 || v; v /= 10)
            text[len++] = char16_t(u'0' + v % 10);
        for (int k = 0; k < 8; ++k)
            text[len++] = u'x';
        StrStruct* block = doc->AllocText(len);
        std::memcpy(block->Text(), text, size_t(len) * 2);
        block->Text()[len] = 0;
        block->m_nLen = len;
        CStrLine* rec = doc->RecordAt(i);
        rec->m_pText = block;
        rec->m_wFlags = LineFlag::Held | LineFlag::Changed;
    }
    return doc;
}

// Times the insertion of a million records in front of n existing ones.
void BM_OpenRecordsAtLineZero(benchmark::State& state)
{
    const int64_t n = state.range(0), opened = 1000000;
    CStrLineArray lines;
    // Room for both the n records and the opened million is reserved before the timing, so that
    // growing the array is not part of the measured insert.
    if (!lines.InsertRange(0, n) || ov::Failed(lines.Reserve(uint64_t(n + opened)))) {
        state.SkipWithError("no memory for the records");
        return;
    }
    for (auto _ : state) {
        lines.InsertRange(0, opened);
        state.PauseTiming();
        // Taking the million records out again, with the clock stopped, gives the next iteration
        // the same n records to start from.
        lines.DeleteRange(0, opened);
        state.ResumeTiming();
    }
    // The rate is based on the n records that lie behind the opened gap, not on the million new
    // ones.
    state.SetBytesProcessed(state.iterations() * n * int64_t(FullRecordBytes));
    state.counters["records"] = double(n);
}

void BM_GetStrLineInOrder(benchmark::State& state)
{
    const int64_t n = state.range(0);
    auto doc = MakeDoc(n);
    for (auto _ : state) {
        for (int64_t i = 0; i < n; ++i)
            benchmark::DoNotOptimize(doc->GetStrLine(i));
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The lookups follow a fixed sequence of 2^20 line numbers, whatever n is.
void BM_GetStrLineRandom(benchmark::State& state)
{
    const int64_t n = state.range(0);
    auto doc = MakeDoc(n);
    // The numbers are drawn before the loop so that the generator's cost stays out of the time;
    // the remainder keeps each one within 0 to n - 1.
    std::mt19937_64 rng(42);
    std::vector<int64_t> order(1 << 20);
    for (auto& v : order)
        v = int64_t(rng() % uint64_t(n));
    for (auto _ : state) {
        for (int64_t line : order)
            benchmark::DoNotOptimize(doc->GetStrLine(line));
    }
    // One iteration does order.size() lookups, 1,048,576 of them, so that count and not n gives
    // the items.
    state.SetItemsProcessed(state.iterations() * int64_t(order.size()));
}

void BM_SetWriteTempSub(benchmark::State& state)
{
    const int64_t n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        // The switch changes the document, so each iteration needs a freshly built one, made while
        // the clock is stopped.
        auto doc = MakeDistinctDoc(n);
        state.ResumeTiming();
        if (doc->SetWriteTempSub() != 1)
            state.SkipWithError("the switch failed");
        state.PauseTiming();
        // An explicit reset frees the document under the paused clock; left to the end of the
        // scope, the destructor would run after timing resumes.
        doc.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_GetStrPtrBufResident(benchmark::State& state)
{
    const int64_t n = state.range(0);
    auto doc = MakeDistinctDoc(n);
    // The order matters: the lines must have gone to the line file before that file can be cached
    // whole.
    if (doc->SetWriteTempSub() != 1 || !doc->m_TempLineFile.CacheWholeFile()) {
        state.SkipWithError("the line file is not resident");
        return;
    }
    // One buffer serves all the calls, so its setup is not repeated for each line.
    CLineBuf buf;
    for (auto _ : state) {
        // Summing the lengths uses every result, and handing the sum to DoNotOptimize keeps the
        // compiler from dropping the loop.
        int64_t units = 0;
        for (int64_t i = 0; i < n; ++i) {
            CStrPtrT<char16_t> text;
            doc->RecordAt(i)->GetStrPtrBuf(doc.get(), text, buf);
            units += text.m_nLen;
        }
        benchmark::DoNotOptimize(units);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Each iteration writes 512 MiB in pieces to a newly opened store, so no block is left in the
// cache from an earlier pass.
void BM_AppendIntoCache(benchmark::State& state)
{
    const uint32_t piece = uint32_t(state.range(0));
    const uint64_t total = uint64_t(512) << 20;
    std::vector<char> bytes(piece, 'q');
    for (auto _ : state) {
        state.PauseTiming();
        CTempFileStore store;
        if (!store.Open()) {
            state.SkipWithError("no temporary file");
            return;
        }
        state.ResumeTiming();
        // The piece size should divide the total, or the last write runs past it while the byte
        // rate still counts the total. The registered sizes do: 4096 bytes gives 131,072 writes, 1
        // MiB gives 512.
        for (uint64_t at = 0; at < total; at += piece)
            store.Write(at, bytes.data(), piece);
        state.PauseTiming();
        store.Close();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(total));
}

// The same appends into blocks already in the cache (a second pass over the range).
void BM_AppendIntoWarmCache(benchmark::State& state)
{
    const uint32_t piece = uint32_t(state.range(0));
    const uint64_t total = uint64_t(512) << 20;
    std::vector<char> bytes(piece, 'q');
    CTempFileStore store;
    if (!store.Open()) {
        state.SkipWithError("no temporary file");
        return;
    }
    // This untimed pass brings the blocks in; the timed loop then rewrites the same offsets in the
    // same store.
    for (uint64_t at = 0; at < total; at += piece)
        store.Write(at, bytes.data(), piece);
    for (auto _ : state) {
        for (uint64_t at = 0; at < total; at += piece)
            store.Write(at, bytes.data(), piece);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(total));
}

void BM_VerifyAllValidPtr(benchmark::State& state)
{
    const int64_t n = state.range(0);
    auto doc = MakeDoc(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(doc->VerifyAllValidPtr());
    state.SetItemsProcessed(state.iterations() * n);
}

void Register(bool huge)
{
    const int64_t big = huge ? 100000000 : 10000000;
    const char* suffix = huge ? "/huge" : "";
    // The returned string is a temporary that lives to the end of the registering statement, long
    // enough for the library to take its copy of the name.
    auto name = [suffix](const char* base) { return std::string(base) + suffix; };
    // Five fixed iterations bound the run, since the untimed delete is repeated with each. Real
    // time makes the wall clock the measure instead of the main thread's CPU time.
    benchmark::RegisterBenchmark(name("BM_OpenRecordsAtLineZero").c_str(), BM_OpenRecordsAtLineZero)
        ->Arg(big)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(name("BM_VerifyAllValidPtr").c_str(), BM_VerifyAllValidPtr)
        ->Arg(big)->Unit(benchmark::kMillisecond)->UseRealTime();
    // The larger size applies to the two cases above alone; the others are left out of a huge run.
    if (huge)
        return;
    benchmark::RegisterBenchmark("BM_GetStrLineInOrder", BM_GetStrLineInOrder)->Arg(10000000)->Unit(benchmark::kMillisecond);
    // Random access varies more from run to run, so five repetitions are made and just their
    // aggregates, such as mean and median, are shown.
    benchmark::RegisterBenchmark("BM_GetStrLineRandom", BM_GetStrLineRandom)
        ->Arg(10000000)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
    // Two iterations are set by hand because each one also builds ten million separate text blocks
    // off the clock.
    benchmark::RegisterBenchmark("BM_SetWriteTempSub", BM_SetWriteTempSub)->Arg(10000000)->Iterations(2)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_GetStrPtrBufResident", BM_GetStrPtrBufResident)->Arg(5000000)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_AppendIntoCache", BM_AppendIntoCache)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_AppendIntoWarmCache", BM_AppendIntoWarmCache)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv)
{
    return ov::bench::RunWithHugeOption(argc, argv, Register);
}
