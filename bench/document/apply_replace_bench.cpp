// Applying replacement lists to a document in memory: one replacement per line (undo off
// and on), one deletion of one unit per line, joins of two lines and insertions holding a
// line feed on every tenth line, each beside a reference that rebuilds the same text into
// a new std::u16string from the same records on one thread; and the shape predicates on
// one thread and on all of them.
//
// --lines N sets the document's lines (default 1,000,000 lines of 100 units, about 200 MB
// of text; 10,000,000 gives the 1 GiB document). Inputs come from a fixed seed; every case
// builds its document and records outside the timing.

#include "bench/support/bench_main.h"
#include "bench/support/letter_lines.h"
#include "core/document/doc_core.h"
#include "core/document/replace/replace_predicates.h"
#include "core/document/replace/replace_records.h"
#include "core/runtime/host/progress_hooks.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

int64_t g_nLines = 1000000;
constexpr int64_t LineUnits = ov::bench::LetterLineUnits;
constexpr int64_t Every = 10;

const char16_t* LineText(int64_t y)
{
    return ov::bench::LetterLine(y);
}

void FillLines(CDocCore& doc, int64_t n)
{
    ov::bench::FillLetterLines(doc, n);
}

enum ECase { SingleLine, DeleteUnit, Join, InsertBreak };

std::vector<CReplaceInfo> Records(ECase kind, int64_t n)
{
    static const char16_t Seven[] = u"ABCDEFG";
    static const char16_t Break[] = u"\n";
    std::vector<CReplaceInfo> infos;
    for (int64_t y = 0; y < n; ++y) {
        CReplaceInfo r;
        switch (kind) {
        case SingleLine: r = {Seven, {10, y}, {15, y}, 7}; break;
        case DeleteUnit: r = {u"", {50, y}, {51, y}, 0}; break;
        case Join:
            if (y % Every != 0 || y + 1 >= n)
                continue;
            r = {u"", {LineUnits, y}, {0, y + 1}, 0};
            break;
        case InsertBreak:
            if (y % Every != 0)
                continue;
            r = {Break, {50, y}, {50, y}, 1};
            break;
        }
        infos.push_back(r);
    }
    return infos;
}

void BM_ActualReplace(benchmark::State& state)
{
    const ECase kind = ECase(state.range(0));
    const bool undo = state.range(1) != 0;
    const int64_t n = g_nLines;
    CDocCore doc;
    for (auto _ : state) {
        state.PauseTiming();
        FillLines(doc, n);
        doc.ClearUndoHistory();
        doc.GetEditState().m_bHistoryOff = !undo;
        doc.GetEditState().m_bNewUndoGroup = true;
        std::vector<CReplaceInfo> infos = Records(kind, n);
        CDocProgress progress;
        state.ResumeTiming();
        const ov::HRESULT status = doc.ActualReplace(&infos, &progress, 0, false, nullptr, 0, false);
        if (ov::Failed(status))
            state.SkipWithError("ActualReplace failed");
        benchmark::DoNotOptimize(doc.GetLineCount());
    }
    state.SetBytesProcessed(state.iterations() * n * LineUnits * 2);
    state.counters["lines"] = double(doc.GetLineCount());
}

/// The reference: the text as one string (LF line ends) rebuilt into a new string from
/// the same records, on one thread.
void BM_Reference(benchmark::State& state)
{
    const ECase kind = ECase(state.range(0));
    const int64_t n = g_nLines;
    std::u16string text;
    text.reserve(size_t(n * (LineUnits + 1)));
    for (int64_t y = 0; y < n; ++y) {
        text.append(LineText(y), size_t(LineUnits));
        if (y + 1 < n)
            text += u'\n';
    }
    const std::vector<CReplaceInfo> infos = Records(kind, n);
    int64_t lines = 0;
    for (auto _ : state) {
        std::u16string out;
        out.reserve(text.size() + infos.size() * 8);
        size_t read = 0;
        for (const CReplaceInfo& r : infos) {
            const size_t from = size_t(r.m_ptStart.y * (LineUnits + 1) + r.m_ptStart.x);
            const size_t to = size_t(r.m_ptEnd.y * (LineUnits + 1) + r.m_ptEnd.x);
            out.append(text, read, from - read);
            out.append(r.m_pText, size_t(r.m_nLength));
            read = to;
        }
        out.append(text, read, std::u16string::npos);
        lines = 1 + int64_t(std::count(out.begin(), out.end(), u'\n'));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * n * LineUnits * 2);
    state.counters["lines"] = double(lines);
}

void BM_Predicates(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const std::vector<CReplaceInfo> infos = Records(SingleLine, g_nLines);
    CReplaceTuning tuning;
    tuning.m_nThreads = threads;
    bool all = false;
    for (auto _ : state) {
        all = IsNoInsert(infos, &tuning) || IsNoDelete(infos, &tuning);
        all = IsAllSingleLineDelete(infos, &tuning) && IsAllSingleLineInsert(infos, &tuning) &&
              IsSameStr(infos, &tuning) && !all;
        benchmark::DoNotOptimize(all);
    }
    state.SetItemsProcessed(state.iterations() * g_nLines);
    state.counters["answer"] = all ? 1 : 0;
}

void Register()
{
    const char* names[] = {"single_line", "delete_unit", "join", "insert_break"};
    for (int k = 0; k < 4; ++k) {
        for (int undo = 0; undo < (k == SingleLine ? 2 : 1); ++undo)
            benchmark::RegisterBenchmark((std::string("BM_ActualReplace/") + names[k] + (undo ? "/undo" : "")).c_str(),
                                         BM_ActualReplace)
                ->Args({k, undo})
                ->Iterations(2)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("BM_Reference/") + names[k]).c_str(), BM_Reference)
            ->Args({k, 0})
            ->Iterations(2)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    const int all = int(std::max(1u, std::thread::hardware_concurrency()));
    benchmark::RegisterBenchmark("BM_Predicates", BM_Predicates)
        ->Arg(1)
        ->Arg(all)
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lines") == 0 && i + 1 < argc)
            g_nLines = std::max<int64_t>(std::atoll(argv[++i]), 10);
        else
            argv[kept++] = argv[i];
    }
    Register();
    return ov::bench::RunWithCore(kept, argv);
}
