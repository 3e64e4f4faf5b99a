// Text edits: inserting a text of many lines into the arena and into the temporary line
// file (counting, opening records and splitting also measured alone), one-character
// inserts into a large document, deleting whole lines with their undo text, and
// removing line records.
//
// Texts come from a fixed seed: lines of 20 to 80 units, LF-separated. The default run
// uses 10^6 lines; `--benchmark_filter=.*/10000000` picks the 10^7-line case (about
// 1 GiB of UTF-16 text).

#include "bench/support/bench_main.h"
#include "core/document/doc_core.h"
#include "core/document/edit/split_lines.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/kernels/kernel_table.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>

namespace {

std::u16string SeededText(int64_t lines)
{
    std::mt19937_64 random(20261218);
    std::u16string text;
    text.reserve(size_t(lines) * 51);
    for (int64_t i = 0; i < lines; ++i) {
        const int n = 20 + int(random() % 61);
        for (int k = 0; k < n; ++k)
            text.push_back(char16_t(u'a' + random() % 26));
        text.push_back(u'\n');
    }
    return text;
}

const std::u16string& TextOf(int64_t lines)
{
    static int64_t made = -1;
    static std::u16string text;
    if (made != lines) {
        text = SeededText(lines);
        made = lines;
    }
    return text;
}

std::unique_ptr<CDocCore> OneLineDoc(bool temp)
{
    auto doc = std::make_unique<CDocCore>();
    if (temp && !doc->m_TempLineFile.Open())
        return nullptr;
    if (!doc->m_aLines.InsertRange(0, 1))
        return nullptr;
    doc->RecordAt(0)->m_pText = &EmptyStrStruct;  // an empty line held in memory
    return doc;
}

void BM_InsertStringLogical(benchmark::State& state, bool temp)
{
    const std::u16string& text = TextOf(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = OneLineDoc(temp);
        state.ResumeTiming();
        CPointU pos{0, 0};
        CDocCore::CInsertOptions options;
        options.m_pEnd = text.data() + text.size();
        const ov::HRESULT hr = doc->InsertStringLogical(pos, text.c_str(), false, false, true, 0, 0, options);
        state.PauseTiming();
        if (hr != ov::S_OK) {
            state.SkipWithError(("insert failed " + std::to_string(uint32_t(hr))).c_str());
            break;
        }
        doc.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()) * 2);
}
BENCHMARK_CAPTURE(BM_InsertStringLogical, arena, false)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InsertStringLogical, temp_file, true)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

void BM_CountLines(benchmark::State& state)
{
    const std::u16string& text = TextOf(state.range(0));
    for (auto _ : state) {
        std::atomic<bool> cut{false};
        benchmark::DoNotOptimize(CountLinesCheckMax_parallel(text.data(), text.data() + text.size(), false, &cut));
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()) * 2);
}
BENCHMARK(BM_CountLines)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

void BM_OpenRecords(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = OneLineDoc(false);
        state.ResumeTiming();
        benchmark::DoNotOptimize(doc->m_aLines.InsertRange(1, state.range(0)));
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenRecords)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

void BM_SplitArena(benchmark::State& state)
{
    const std::u16string& text = TextOf(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = OneLineDoc(false);
        doc->m_aLines.InsertRange(1, state.range(0));
        state.ResumeTiming();
        // As the insertion does: the arena is readied for the whole split first.
        doc->PrepareSplitHeap(int64_t(text.size()), state.range(0), 0);
        const char16_t* cursor = text.data();
        const ov::HRESULT hr =
            doc->SplitToLinesArena2(1, 1 + state.range(0), cursor, text.data() + text.size(), LineEndLf, 0, false);
        state.PauseTiming();
        if (hr != ov::S_OK) {
            state.SkipWithError("split failed");
            break;
        }
        doc.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()) * 2);
}
BENCHMARK(BM_SplitArena)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// One-character inserts at random lines of a 10^6-line document, with wrapping off (0) or
// by page at 60 columns (3). The filling insert runs as a replay, which leaves the view
// lines to its caller, so the document is numbered once before timing, as the replaying
// callers (undo, redo) do; an unnumbered document would make every edit renumber the rest.
void BM_InsertOneCharacter(benchmark::State& state)
{
    auto doc = OneLineDoc(false);
    const std::u16string& text = TextOf(1000000);
    CPointU pos{0, 0};
    CDocCore::CInsertOptions options;
    options.m_pEnd = text.data() + text.size();
    doc->InsertStringLogical(pos, text.c_str(), false, false, true, 0, 0, options);
    doc->m_byWrapMode = uint8_t(state.range(0));
    doc->m_nWrapPageColumns = 60;
    doc->ReCalcPos(true, 0, -1, false);
    if (doc->GetViewLineCount() < doc->GetLineCount()) {
        state.SkipWithError("document not numbered");
        return;
    }
    std::mt19937_64 random(7);
    for (auto _ : state) {
        CPointU at{0, int64_t(random() % 1000000)};
        doc->InsertStringLogical(at, u"x", false, false, false, 0, 0, CDocCore::CInsertOptions{});
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InsertOneCharacter)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);

// A document holding the seeded text of lines lines, in the arena.
std::unique_ptr<CDocCore> FilledDoc(int64_t lines)
{
    auto doc = OneLineDoc(false);
    const std::u16string& text = TextOf(lines);
    CPointU pos{0, 0};
    CDocCore::CInsertOptions options;
    options.m_pEnd = text.data() + text.size();
    if (!doc || doc->InsertStringLogical(pos, text.c_str(), false, false, true, 0, 0, options) != ov::S_OK)
        return nullptr;
    return doc;
}

/// Deletes lines [0, lines) of a filled document with its undo records, each time anew;
/// mark(doc) bookmarks lines first (outside the measure). The records the step took.
template <class TMark>
void DeleteWholeLines(benchmark::State& state, int64_t lines, TMark&& mark)
{
    g_HostSettings.m_nMaxUndoSize = 0xFFFFFFFFu;  // the undo text is part of the measure
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = FilledDoc(lines);
        if (!doc) {
            state.SkipWithError("fill failed");
            break;
        }
        mark(*doc);
        state.ResumeTiming();
        CPointU start{0, 0};
        const ov::HRESULT hr = doc->DeleteStringLogical(start, CPointU{0, lines}, false, 0, false);
        state.PauseTiming();
        if (hr != ov::S_OK || doc->m_UndoList.Empty()) {
            state.SkipWithError("delete failed or unrecorded");
            break;
        }
        state.counters["records"] = double(doc->m_UndoList.Size());
        doc.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines);
}

void BM_DeleteWholeLinesWithUndo(benchmark::State& state)
{
    DeleteWholeLines(state, state.range(0), [](CDocCore&) {});
}
BENCHMARK(BM_DeleteWholeLinesWithUndo)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// The same deletion of whole lines (10^6) with bookmarks on its lines, which the step records
// for its Undo: none (0, the row to compare with), one in the middle (1), every other line (2).
void BM_DeleteWholeLinesWithBookmarks(benchmark::State& state)
{
    const int64_t lines = 1000000, marks = state.range(0);
    DeleteWholeLines(state, lines, [&](CDocCore& doc) {
        if (marks == 1)
            doc.SetLineMarks(lines / 2, 1);
        for (int64_t y = 0; marks == 2 && y < lines; y += 2)
            doc.SetLineMarks(y, 1);
    });
}
BENCHMARK(BM_DeleteWholeLinesWithBookmarks)->ArgName("marks")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_DeleteLines(benchmark::State& state)
{
    const int64_t lines = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = OneLineDoc(false);
        doc->m_aLines.InsertRange(1, lines);
        for (int64_t i = 1; i <= lines; ++i)
            doc->RecordAt(i)->m_pText = &EmptyStrStruct;
        state.ResumeTiming();
        doc->DeleteLines(1, lines + 1, true);
        state.PauseTiming();
        if (doc->GetLineCount() != 1) {
            state.SkipWithError("wrong count");
            break;
        }
        doc.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_DeleteLines)->Arg(1000000)->Arg(20000000)->Unit(benchmark::kMillisecond);

}  // namespace

// The core starts as in the application: vector kernels and the worker count of the
// machine; without it every kernel is the scalar one and every pass runs on one thread.
int main(int argc, char** argv)
{
    return ov::bench::RunWithCore(argc, argv);
}
