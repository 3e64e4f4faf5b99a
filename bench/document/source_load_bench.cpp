// Lines of a file read in place taken into memory one by one (as an edit takes the line it
// changes), and all of them in one pass (as a column move, a trim or a box deletion takes
// them: one file check for the pass), against the peer that reads the same lines through
// the line reader without taking them.
// Method: a 200,000-line UTF-8 file (about 6 MB) opened in place once per iteration outside
// the timing; the timed part loads or reads every line once. The ratios load ÷ read and
// pass ÷ read are the figures; they tell the cost of taking a line's bytes out of the file
// and checking the file, per line or once per pass.
// A key takes few lines of a large file: 1,000 lines spread over the file, each taken in a
// pass of its own (as Delete takes the caret's line) or all in one pass around the carets'
// takes (as a key over 1,000 carets takes them), against the peer that loads the same
// lines one by one with a file check each. The ratios take ÷ load tell what a pass costs
// beyond its lines (its walk over the marks); 200,000 lines, and 2,000,000 with --huge.
// A replacement of a word in every line (as Replace All and the conversions apply their
// records): the records' lines taken a batch at a time under one file check, against the
// peer that lets each record's load check the file for itself (as before batches). The
// ratio peer ÷ batched tells what the per-line check cost a replacement.
#include "bench/support/bench_main.h"
#include "bench/support/csv_bench_doc.h"
#include "core/document/read/source_watch.h"
#include "core/document/replace/replace_records.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int64_t Lines = 200000;
constexpr int64_t HugeLines = 2000000;
constexpr int64_t Carets = 1000;

std::string WriteSource(int64_t lines)
{
    const std::string p = (ov::bench::ScratchFolder() / ("source_load_" + std::to_string(lines) + ".txt")).string();
    std::ofstream out(p, std::ios::binary);
    for (int64_t i = 0; i < lines; ++i)
        out << "line " << i << " of a file read in place, caf\xC3\xA9\n";
    return p;
}

const std::string& SourcePath(int64_t lines = Lines)
{
    static const std::string path = WriteSource(Lines);
    if (lines == Lines)
        return path;
    static const std::string huge = WriteSource(HugeLines);
    return huge;
}

/// Each iteration opens the file in place outside the timing, times `timed` over the
/// document (false: the lines could not be taken) and closes it outside the timing again.
template <class TTimed>
void OverEachOpening(benchmark::State& state, int64_t lines, TTimed&& timed)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = ov::bench::OpenBenchDoc(SourcePath(lines), 65001, true);
        if (!doc || !doc->ReadsLinesInPlace()) {
            state.SkipWithError("the file was not read in place");
            return;
        }
        state.ResumeTiming();
        if (!timed(*doc)) {
            state.SkipWithError("the lines could not be taken");
            return;
        }
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}

/// How a key's lines are taken: each in a pass of its own, all in one outer pass, or
/// loaded one by one (the peer).
enum class CTake { OwnPass, OuterPass, Load };

void TakeFewLines(benchmark::State& state, CTake how)
{
    const int64_t lines = state.range(0);
    const int64_t stride = lines / Carets;
    OverEachOpening(state, lines, [&](auto& doc) {
        bool ok = true;
        if (how == CTake::OuterPass) {
            CSourceLoadPass pass(doc);
            for (int64_t i = 0; i < Carets; ++i)
                ok = ok && TakeSourceLines(doc, i * stride + 1, i * stride + 2) == 0;
            return ok && pass.End() == 0;
        }
        for (int64_t i = 0; i < Carets; ++i) {
            if (how == CTake::OwnPass)
                ok = ok && TakeSourceLines(doc, i * stride + 1, i * stride + 2) == 0;
            else
                ok = ok && doc.GetStrLine(i * stride + 1) != nullptr;
        }
        return ok;
    });
    state.SetItemsProcessed(state.iterations() * Carets);
}

void BM_TakeFewLinesEachInAPass(benchmark::State& state)
{
    TakeFewLines(state, CTake::OwnPass);
}

void BM_TakeFewLinesInOneOuterPass(benchmark::State& state)
{
    TakeFewLines(state, CTake::OuterPass);
}

void BM_LoadFewLines(benchmark::State& state)
{
    TakeFewLines(state, CTake::Load);
}

void BM_LoadLinesFromSource(benchmark::State& state)
{
    OverEachOpening(state, Lines, [](auto& doc) {
        for (int64_t y = 0; y < Lines; ++y)
            benchmark::DoNotOptimize(doc.GetStrLine(y));
        return true;
    });
    state.SetItemsProcessed(state.iterations() * Lines);
}

void BM_TakeLinesFromSourceInOnePass(benchmark::State& state)
{
    OverEachOpening(state, Lines, [](auto& doc) { return TakeSourceLines(doc, 0, Lines) == 0; });
    state.SetItemsProcessed(state.iterations() * Lines);
}

void BM_ReadLinesFromSource(benchmark::State& state)
{
    OverEachOpening(state, Lines, [](auto& doc) {
        CLineBuf buf;
        for (int64_t y = 0; y < Lines; ++y) {
            CStrPtrT<char16_t> text;
            doc.RecordAt(y)->GetStrPtrBuf(&doc, text, buf);
            benchmark::DoNotOptimize(text.m_p);
        }
        return true;
    });
    state.SetItemsProcessed(state.iterations() * Lines);
}

/// One record a line: "line" at the line's start becomes "LINE".
void ApplyRecords(benchmark::State& state, bool batched)
{
    SetSourceTakeBatchLinesForTest(batched ? 0 : SIZE_MAX);
    OverEachOpening(state, Lines, [](auto& doc) {
        std::vector<CReplaceInfo> records(static_cast<size_t>(Lines));
        for (int64_t y = 0; y < Lines; ++y) {
            CReplaceInfo& r = records[size_t(y)];
            r.m_pText = u"LINE";
            r.m_nLength = 4;
            r.m_ptStart = {0, y};
            r.m_ptEnd = {4, y};
        }
        doc.GetEditState().m_bNewUndoGroup = true;
        return doc.ActualReplace(&records, nullptr, 0, false, nullptr, 0, false) == 0;
    });
    SetSourceTakeBatchLinesForTest(0);
    state.SetItemsProcessed(state.iterations() * Lines);
}

void BM_ApplyRecordsTakingLinesInBatches(benchmark::State& state)
{
    ApplyRecords(state, true);
}

void BM_ApplyRecordsEachLoadChecking(benchmark::State& state)
{
    ApplyRecords(state, false);
}

void Register(bool huge)
{
    const int64_t lines = huge ? HugeLines : Lines;
    benchmark::RegisterBenchmark("BM_TakeFewLinesEachInAPass", BM_TakeFewLinesEachInAPass)
        ->Arg(lines)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_TakeFewLinesInOneOuterPass", BM_TakeFewLinesInOneOuterPass)
        ->Arg(lines)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LoadFewLines", BM_LoadFewLines)->Arg(lines)->Unit(benchmark::kMillisecond);
    if (huge)
        return;
    benchmark::RegisterBenchmark("BM_LoadLinesFromSource", BM_LoadLinesFromSource)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_TakeLinesFromSourceInOnePass", BM_TakeLinesFromSourceInOnePass)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ReadLinesFromSource", BM_ReadLinesFromSource)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ApplyRecordsTakingLinesInBatches", BM_ApplyRecordsTakingLinesInBatches)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ApplyRecordsEachLoadChecking", BM_ApplyRecordsEachLoadChecking)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv)
{
    return ov::bench::RunWithHugeOption(argc, argv, Register);
}
