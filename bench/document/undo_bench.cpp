// Undo and redo: a replace-all over 10^6 lines in memory undone and redone as one run of
// replaced-text records, 10^5 typed characters undone in one step, the merge of 15
// worker histories of 10^6 records (with the driver's one reservation of their sum), and
// the tab conversion of 10^6 lines.
//
// Inputs come from fixed texts; every case builds its document outside the timing.

#include "bench/support/bench_main.h"
#include "bench/support/letter_lines.h"
#include "core/document/doc_core.h"
#include "core/document/history/replace_history.h"
#include "core/runtime/lines/sel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

/// A document whose typing runs become undo steps, as the document object does it.
class CBenchDoc : public CDocCore {
public:
    // Turns the text gathered in the macro recorder into a single history record that spans the
    // typing from start to end. With record false, the gathered text is dropped without a trace in
    // the history. Both paths empty the buffer and reset the typing state, so the next run starts
    // afresh.
    void FinishTypedText(bool record) override
    {
        std::u16string& text = GetMacroRecorder()->InsertText();
        if (record && !text.empty()) {
            // The group flag as it stood for the typing run is put back for this one record, since
            // the current flag may have changed while typing went on. It is raised afterwards, so
            // that the next edit opens a step of its own.
            GetEditState().m_bNewUndoGroup = m_bTypingNewGroup;
            SaveHistory(m_ptTypingStart, m_ptTypingEnd, HistoryOp::InsertRange, 0, text.c_str(),
                        int64_t(text.size()), m_byTypingModified == 2 ? 2 : 1, false, m_nTypingRevision);
            GetEditState().m_bNewUndoGroup = true;
        }
        m_byTypingModified = 0;
        // text is a reference to the recorder's own buffer, so it may be cleared only after
        // SaveHistory has read it.
        text.clear();
    }
};

/// n lines of text held in the first heap.
void FillLines(CDocCore& doc, int64_t n, const std::u16string& text)
{
    // The explicit reference return type matters: without it the lambda would return a copy of the
    // string for each line.
    ov::bench::InsertLines(doc, n, [&](int64_t) -> const std::u16string& { return text; });
    doc.SetViewLines(0, n, -1, false);
}

// Performs one undo or redo step and passes on only whether it succeeded. The caret, selection and
// flag outputs are needed for the call and then dropped.
bool Replay(CDocCore& doc, bool redo)
{
    CPointU caret, selStart, selEnd;
    bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
    std::vector<CSel>* sels = nullptr;
    doc.GetEditState().m_bNewUndoGroup = true;
    const bool ok = doc.UndoRedo(caret, redo, selStart, selEnd, f20, f28, sels, false, f29, false, refresh, f30, f31,
                                 cell);
    // A selection list handed back by UndoRedo belongs to this caller; if there was none, the
    // pointer is still null and the delete does nothing.
    delete sels;
    return ok;
}

void BM_UndoReplaceAll(benchmark::State& state)
{
    const int64_t n = state.range(0);
    CDocCore doc;
    FillLines(doc, n, u"alpha beta gamma");
    // Raised once before the loop, not once per line, so that all the replacements form one step
    // that a single Replay takes back.
    doc.GetEditState().m_bNewUndoGroup = true;
    for (int64_t y = 0; y < n; ++y)
        doc.RecordAt(y)->ReplaceSub(&doc, 6, u"beta", 4, u"delta", 5, y, 0, true);
    for (auto _ : state) {
        if (!Replay(doc, false))
            state.SkipWithError("undo failed");
        state.PauseTiming();
        // The untimed redo brings the replacements back, so every timed undo has the same work to
        // do.
        Replay(doc, true);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_RedoReplaceAll(benchmark::State& state)
{
    const int64_t n = state.range(0);
    CDocCore doc;
    FillLines(doc, n, u"alpha beta gamma");
    doc.GetEditState().m_bNewUndoGroup = true;
    for (int64_t y = 0; y < n; ++y)
        doc.RecordAt(y)->ReplaceSub(&doc, 6, u"beta", 4, u"delta", 5, y, 0, true);
    // The replacements are undone once before timing, as a redo needs a step that has been taken
    // back.
    Replay(doc, false);
    for (auto _ : state) {
        if (!Replay(doc, true))
            state.SkipWithError("redo failed");
        state.PauseTiming();
        // Undoes the timed redo outside the clock, which leaves the next pass something to redo.
        Replay(doc, false);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_UndoTypingRun(benchmark::State& state)
{
    const int64_t n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        CBenchDoc doc;
        FillLines(doc, 1, u"");
        CPointU caret{0, 0};
        for (int64_t i = 0; i < n; ++i) {
            // The flag is raised for every character, yet the run still becomes one step, because
            // the characters collect in the recorder and are saved as one record.
            doc.GetEditState().m_bNewUndoGroup = true;
            // The returned caret is the position for the next character. Letters cycle through the
            // alphabet, so character 27 is "b" again.
            caret = doc.InsertCharLogical(caret, u'a' + char16_t(i % 26), 0xFF, true);
        }
        // Until the run is finished its text sits only in the recorder, and the undo below would
        // find no record of it.
        doc.GetMacroRecorder()->FinishInsert(true);
        state.ResumeTiming();
        // One undo has to empty the line; any text left over means that the run was split into
        // several steps.
        if (!Replay(doc, false) || doc.GetLineLength(0, true) != 0)
            state.SkipWithError("undo failed");
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_CombineThreadHistory(benchmark::State& state)
{
    const int64_t perWorker = state.range(0);
    constexpr int Workers = 15;
    for (auto _ : state) {
        state.PauseTiming();
        CDocCore doc;
        // Declared after doc, so the lists are destroyed before the document whose undo heap they
        // borrow.
        std::vector<CHistoryList> workers(Workers);
        for (CHistoryList& worker : workers) {
            LendUndoHeap(doc, worker);
            // The records are identical and hold a null text pointer, so the case measures the
            // moving of records and not of text.
            worker.m_aRecords.resize(size_t(perWorker),
                                     CHistoryRecord{nullptr, 0, 0, 0, 5, RevisionModified, 0, HistoryOp::ReplaceText});
        }
        doc.GetEditState().m_bNewUndoGroup = true;
        int first = 0;
        state.ResumeTiming();
        // The driver knows the sum of the worker lists and reserves it once.
        doc.ReserveUndoHistory(uint64_t(perWorker) * Workers, false);
        for (CHistoryList& worker : workers)
            doc.CombineThreadHistory(&worker, first, false);
        benchmark::DoNotOptimize(doc.m_UndoList.Size());
        state.PauseTiming();
        // Both sides are emptied with the clock stopped, so the release of 15 million records per
        // pass is not counted.
        workers.clear();
        doc.m_UndoList.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * perWorker * Workers);
}

void BM_TabifySelLogical(benchmark::State& state)
{
    const int64_t n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        // Conversion changes the text, so each pass needs a new document with its two tabs per
        // line intact.
        CDocCore doc;
        FillLines(doc, n, u"\tindented\tline");
        doc.GetEditState().m_bNewUndoGroup = true;
        state.ResumeTiming();
        if (!doc.TabifySelLogical(0, n, false))
            state.SkipWithError("nothing converted");
        state.PauseTiming();
        doc.m_UndoList.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// With the huge option on, no case is registered, as this program has none of that size.
void Register(bool huge)
{
    if (huge)
        return;
    // Iteration counts are fixed here and below. The library would otherwise choose them from the
    // timed part alone, which leaves out the costly untimed setup.
    benchmark::RegisterBenchmark("BM_UndoReplaceAll", BM_UndoReplaceAll)
        ->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_RedoReplaceAll", BM_RedoReplaceAll)
        ->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_UndoTypingRun", BM_UndoTypingRun)
        ->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_CombineThreadHistory", BM_CombineThreadHistory)
        ->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_TabifySelLogical", BM_TabifySelLogical)
        ->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

int main(int argc, char** argv)
{
    return ov::bench::RunWithHugeOption(argc, argv, Register);
}
