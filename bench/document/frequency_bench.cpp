// Frequent items on the comma-separated benchmark file of the range and filter benchmarks
// (bench/support/range_csv.h, "id,word,three words,integer,date,word"), held in memory,
// one run, fixed seed, beside peers on the same file in the same run:
// - frequent cells, collect + sort + count + write, on all workers: the collecting pass
//   takes every cell of a line (six a line), the peers count column 2 only
//   (`LC_ALL=C cut -d, -f2 | sort --parallel=15 | uniq -c | sort -rn`, the default-locale
//   form, `mlr --icsv --implicit-csv-header count-distinct -f 2`, a mawk hash count);
// - frequent cells of column 2 as the pane's column selection collects them (one call over
//   the column, on all workers), beside the same peers, and through one call per line over
//   the line's cell span (spans found before the clock starts; a text box's road);
// - frequent whole lines (every line distinct: the memory of many distinct items), no peer;
// - frequent words of the whole document beside
//   `LC_ALL=C tr -cs 'a-z' '\n' | sort --parallel=15 | uniq -c | sort -rn`;
// - counting words only beside a parallel pass that reads every unit once, and `wc -w`;
// - collecting words on 15 workers and on one, two ways: "alone" times the collecting call
//   only, the list and its heap of word copies freed after the clock stopped; "and free"
//   also times that freeing, as the command pays it after it used the list (the list's and
//   the heap's pages go back to the kernel on one thread: tens of milliseconds for the
//   386 MB list of 256 MiB and its heap).
// The default size is 1 GiB (16.8 M lines); `--size MIB` changes it. A table at the end
// gives the ratios; the count column shows that both sides of a ratio did the work.

#include "bench/support/bench_files.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/range_csv.h"
#include "bench/support/timed_rows.h"
#include "core/document/basic_doc.h"
#include "core/document/frequency/collect_words.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/search/find_flags.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

uint64_t g_nBytes = uint64_t(1024) << 20;
std::string g_strPath;
std::unique_ptr<CBasicDoc> g_pDoc;
std::map<std::string, int64_t> g_counts;

/// What a timed list row times besides collect.
enum class ETimed {
    /// The collecting call alone: the words and their heap freed after the clock stopped.
    CollectAlone,
    /// The collecting call and the freeing of the words and their heap.
    CollectAndFree,
    /// The collecting call, the list of the 100 most frequent items written into a new
    /// document and the freeing of the words and their heap.
    List,
};

/// Times collect (collect fills the word list, 0 on success) and what timed names; the count
/// is the number of items.
template <class TCollect>
void RunTimedList(benchmark::State& state, const std::string& name, ETimed timed, TCollect&& collect)
{
    for (auto _ : state) {
        int64_t items = 0;
        // Freed at the end of the iteration, after the clock stopped.
        CWordHeap collectedHeap;
        CWordList collected;
        const bool ok = ov::bench::Timed(state, name, [&] {
            if (timed == ETimed::CollectAlone) {
                const bool done = collect(collected, collectedHeap) == 0;
                items = int64_t(collected.size());
                return done;
            }
            CWordHeap heap;
            CWordList words;
            if (collect(words, heap) != 0)
                return false;
            items = int64_t(words.size());
            if (timed == ETimed::CollectAndFree)
                return true;
            CBasicDoc result(nullptr, nullptr);
            result.NewDocument(0);
            return g_pDoc->ExtractFrequentInto(words, heap, ovFindReplaceCase, nullptr, 100, 1, result) >= 0;
        });
        if (!ok)
            state.SkipWithError("the list failed");
        g_counts[name] = items;
    }
}

/// The list of the items of one kind on the given workers (0: all), collect + sort +
/// count + write; the count is the number of items.
void RunList(benchmark::State& state, std::string name, uint8_t kind, int32_t workers, ETimed timed)
{
    CCollectSeams seams;
    seams.nSlots = workers;
    g_pDoc->m_pCollectSeamsForTest = workers > 0 ? &seams : nullptr;
    RunTimedList(state, name, timed, [&](CWordList& words, CWordHeap& heap) {
        return g_pDoc->GetSelWords(nullptr, {0, 0}, {0, g_pDoc->GetLineCount()}, false, &words, true, kind, nullptr,
                                   heap);
    });
    g_pDoc->m_pCollectSeamsForTest = nullptr;
}

/// The list of column 2 through one call per line over the cell's span, as the pane's column
/// selection collects it; the count is the number of items.
void RunColumnList(benchmark::State& state, std::string name)
{
    const CSV* mode = GetSVFromMode(g_pDoc->m_nCsvMode);
    const int64_t lines = g_pDoc->GetLineCount();
    std::vector<CBeginEnd> spans(size_t(lines), CBeginEnd{0, 0});
    std::vector<CBeginEnd> cells;
    for (int64_t i = 0; i < lines; ++i) {
        const std::u16string text = g_pDoc->RecordAt(i)->GetCString(g_pDoc.get());
        ov::collect::LineCells(*mode, text.data(), int32_t(text.size()), cells);
        if (cells.size() > 1)
            spans[size_t(i)] = cells[1];
    }
    RunTimedList(state, name, ETimed::List, [&](CWordList& words, CWordHeap& heap) -> ov::HRESULT {
        for (int64_t i = 0; i < lines; ++i) {
            const CBeginEnd& span = spans[size_t(i)];
            const ov::HRESULT status = g_pDoc->GetSelWords(nullptr, {span.m_nBegin, i}, {span.m_nEnd, i}, false,
                                                           &words, true, 2, nullptr, heap);
            if (status != 0)
                return status;
        }
        return 0;
    });
}

/// The list of column 2 through one call over the column, as the pane's column selection
/// collects it; the count is the number of items.
void RunColumnRun(benchmark::State& state, std::string name)
{
    RunTimedList(state, name, ETimed::List, [&](CWordList& words, CWordHeap& heap) {
        return g_pDoc->GetColumnWords(nullptr, 0, g_pDoc->GetLineCount() - 1, 1, 1, false, &words, true, 2, nullptr,
                                      heap);
    });
}

void RunCount(benchmark::State& state, std::string name)
{
    for (auto _ : state) {
        int64_t words = 0;
        CWordHeap heap;
        if (!ov::bench::Timed(state, name, [&] {
                return g_pDoc->GetSelWords(nullptr, {0, 0}, {0, g_pDoc->GetLineCount()}, false, nullptr, true, 1,
                                           &words, heap) == 0;
            }))
            state.SkipWithError("counting failed");
        g_counts[name] = words;
    }
}

/// A parallel pass that reads every unit of every line once (a sum of the units).
void RunReadPass(benchmark::State& state, std::string name)
{
    for (auto _ : state) {
        std::atomic<uint64_t> sum{0};
        ov::bench::Timed(state, name, [&] {
            const int64_t lines = g_pDoc->GetLineCount();
            const int64_t block = 16384;
            ParallelSortDetail::ParallelFor<int64_t>((lines + block - 1) / block, 1, [&](int64_t k) {
                uint64_t local = 0;
                for (int64_t i = k * block; i < std::min(lines, (k + 1) * block); ++i) {
                    const CStrLine* rec = g_pDoc->RecordAt(i);
                    if (!rec->m_pText)
                        continue;
                    const char16_t* t = rec->m_pText->Text();
                    for (int32_t j = 0; j < rec->m_pText->m_nLen; ++j)
                        local += t[j];
                }
                sum.fetch_add(local, std::memory_order_relaxed);
            });
            return true;
        });
        g_counts[name] = int64_t(sum.load() & 0xFFFF);
    }
}

void RunCommand(benchmark::State& state, std::string name, std::string command)
{
    for (auto _ : state)
        if (!ov::bench::TimedCommand(state, name, command))
            state.SkipWithError("the command failed");
}

void PrintTable()
{
    ov::bench::PrintTimedRows();
    struct CRatio {
        const char* row;
        const char* peer;
        const char* aim;
    };
    const CRatio Ratios[] = {
        {"column 2 list", "cut|sort|uniq column 2", "<= 0.1"},
        {"column 2 list", "mlr count-distinct column 2", "<= 0.05"},
        {"column 2 list", "mawk hash count column 2", "-"},
        {"column 2 list per line", "cut|sort|uniq column 2", "-"},
        {"column 2 list per line", "mlr count-distinct column 2", "-"},
        {"cells list 15 workers", "cut|sort|uniq column 2", "-"},
        {"cells list 15 workers", "mlr count-distinct column 2", "-"},
        {"cells list 15 workers", "cut|sort|uniq column 2 default locale", "-"},
        {"cells list 15 workers", "mawk hash count column 2", "-"},
        {"words list 15 workers", "tr|sort|uniq words", "<= 0.1"},
        {"count words", "read every unit 15 workers", "<= 1.5"},
        {"count words", "wc -w", "-"},
        {"collect words alone 1 worker", "collect words alone 15 workers", ">= 8"},
        {"collect words and free 1 worker", "collect words and free 15 workers", ">= 8"},
    };
    std::printf("\n%-33s %-40s %8s %8s\n", "row", "peer", "ratio", "aim");
    for (const CRatio& r : Ratios)
        std::printf("%-33s %-40s %8.3f %8s\n", r.row, r.peer,
                    ov::bench::Ratio(ov::bench::BestWall(r.row), ov::bench::BestWall(r.peer)), r.aim);
    std::printf("\n%-40s %14s\n", "row", "items");
    for (const auto& [name, count] : g_counts)
        std::printf("%-40s %14lld\n", name.c_str(), (long long)count);
}

}  // namespace

int main(int argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc)
            g_nBytes = std::strtoull(argv[++i], nullptr, 10) << 20;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    ov::StartCore();
    g_strPath = (ov::bench::ScratchFolder() / "frequency.csv").string();
    ov::bench::WriteRangeCsv(g_strPath, g_nBytes);
    g_pDoc = ov::bench::OpenBenchDoc(g_strPath, 65001, false);
    if (!g_pDoc) {
        std::fprintf(stderr, "frequency_bench: opening %s failed\n", g_strPath.c_str());
        std::remove(g_strPath.c_str());
        return 1;
    }
    g_SVArray.push_back(CSV(u"bench", -1, u",", -1, false, false, 0, 16, 1, 0, false, 1, false, nullptr, 0));
    g_pDoc->m_nCsvMode = uint8_t(g_SVArray.size());
    const std::string file = "'" + g_strPath + "'";
    using ov::bench::AddTimedRow;
    // The peers' column 2 has one item a line.
    const int64_t lines = g_pDoc->GetLineCount();
    const bool emptyLast = lines > 0 && g_pDoc->RecordAt(lines - 1)->GetCString(g_pDoc.get()).empty();
    g_counts["lines: the peers' column 2 items"] = lines - (emptyLast ? 1 : 0);
    AddTimedRow("column 2 list", RunColumnRun, std::string("column 2 list"));
    AddTimedRow("column 2 list per line", RunColumnList, std::string("column 2 list per line"));
    AddTimedRow("cells list 15 workers", RunList, std::string("cells list 15 workers"), uint8_t(2), 15, ETimed::List);
    AddTimedRow("cut|sort|uniq column 2", RunCommand, std::string("cut|sort|uniq column 2"),
                "LC_ALL=C cut -d, -f2 " + file +
                    " | LC_ALL=C sort --parallel=15 | uniq -c | LC_ALL=C sort -rn > /dev/null");
    AddTimedRow("cut|sort|uniq column 2 default locale", RunCommand,
                std::string("cut|sort|uniq column 2 default locale"),
                "cut -d, -f2 " + file + " | sort --parallel=15 | uniq -c | sort -rn > /dev/null");
    if (ov::bench::HaveProgram("mlr"))
        AddTimedRow("mlr count-distinct column 2", RunCommand, std::string("mlr count-distinct column 2"),
                    "mlr --icsv --implicit-csv-header count-distinct -f 2 " + file + " > /dev/null");
    if (ov::bench::HaveProgram("mawk"))
        AddTimedRow("mawk hash count column 2", RunCommand, std::string("mawk hash count column 2"),
                    "LC_ALL=C mawk -F, '{c[$2]++} END {for (k in c) print c[k], k}' " + file + " > /dev/null");
    AddTimedRow("words list 15 workers", RunList, std::string("words list 15 workers"), uint8_t(1), 15, ETimed::List);
    AddTimedRow("lines list 15 workers", RunList, std::string("lines list 15 workers"), uint8_t(0), 15, ETimed::List);
    AddTimedRow("tr|sort|uniq words", RunCommand, std::string("tr|sort|uniq words"),
                "LC_ALL=C tr -cs 'a-z' '\\n' < " + file +
                    " | LC_ALL=C sort --parallel=15 | uniq -c | LC_ALL=C sort -rn > /dev/null");
    AddTimedRow("count words", RunCount, std::string("count words"));
    AddTimedRow("read every unit 15 workers", RunReadPass, std::string("read every unit 15 workers"));
    AddTimedRow("wc -w", RunCommand, std::string("wc -w"), "wc -w " + file + " > /dev/null");
    AddTimedRow("collect words alone 15 workers", RunList, std::string("collect words alone 15 workers"), uint8_t(1),
                15, ETimed::CollectAlone);
    AddTimedRow("collect words alone 1 worker", RunList, std::string("collect words alone 1 worker"), uint8_t(1), 1,
                ETimed::CollectAlone);
    AddTimedRow("collect words and free 15 workers", RunList, std::string("collect words and free 15 workers"),
                uint8_t(1), 15, ETimed::CollectAndFree);
    AddTimedRow("collect words and free 1 worker", RunList, std::string("collect words and free 1 worker"),
                uint8_t(1), 1, ETimed::CollectAndFree);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PrintTable();
    g_pDoc.reset();
    std::remove(g_strPath.c_str());
    return 0;
}
