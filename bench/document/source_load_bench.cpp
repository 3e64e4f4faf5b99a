// Lines of a file read in place taken into memory one by one (as an edit takes the line it
// changes), and all of them in one pass (as a column move, a trim or a box deletion takes
// them: one file check for the pass), against the peer that reads the same lines through
// the line reader without taking them.
// Method: a 200,000-line UTF-8 file (about 6 MB) opened in place once per iteration outside
// the timing; the timed part loads or reads every line once. The ratios load ÷ read and
// pass ÷ read are the figures; they tell the cost of taking a line's bytes out of the file
// and checking the file, per line or once per pass.
#include "bench/support/bench_main.h"
#include "bench/support/csv_bench_doc.h"
#include "core/document/read/source_watch.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

constexpr int64_t Lines = 200000;

const std::string& SourcePath()
{
    static const std::string path = [] {
        const std::string p = (ov::bench::ScratchFolder() / "source_load.txt").string();
        std::ofstream out(p, std::ios::binary);
        for (int64_t i = 0; i < Lines; ++i)
            out << "line " << i << " of a file read in place, caf\xC3\xA9\n";
        return p;
    }();
    return path;
}

void BM_LoadLinesFromSource(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = ov::bench::OpenBenchDoc(SourcePath(), 65001, true);
        if (!doc || !doc->ReadsLinesInPlace()) {
            state.SkipWithError("the file was not read in place");
            return;
        }
        state.ResumeTiming();
        for (int64_t y = 0; y < Lines; ++y)
            benchmark::DoNotOptimize(doc->GetStrLine(y));
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Lines);
}

void BM_TakeLinesFromSourceInOnePass(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = ov::bench::OpenBenchDoc(SourcePath(), 65001, true);
        if (!doc || !doc->ReadsLinesInPlace()) {
            state.SkipWithError("the file was not read in place");
            return;
        }
        state.ResumeTiming();
        if (TakeSourceLines(*doc, 0, Lines) != 0) {
            state.SkipWithError("the lines could not be taken");
            return;
        }
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Lines);
}

void BM_ReadLinesFromSource(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = ov::bench::OpenBenchDoc(SourcePath(), 65001, true);
        if (!doc || !doc->ReadsLinesInPlace()) {
            state.SkipWithError("the file was not read in place");
            return;
        }
        CLineBuf buf;
        state.ResumeTiming();
        for (int64_t y = 0; y < Lines; ++y) {
            CStrPtrT<char16_t> text;
            doc->RecordAt(y)->GetStrPtrBuf(doc.get(), text, buf);
            benchmark::DoNotOptimize(text.m_p);
        }
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Lines);
}

void Register(bool)
{
    benchmark::RegisterBenchmark("BM_LoadLinesFromSource", BM_LoadLinesFromSource)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_TakeLinesFromSourceInOnePass", BM_TakeLinesFromSourceInOnePass)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ReadLinesFromSource", BM_ReadLinesFromSource)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv)
{
    return ov::bench::RunWithHugeOption(argc, argv, Register);
}
