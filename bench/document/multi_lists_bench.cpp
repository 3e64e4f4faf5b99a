// The lists of a several-strings batch and the batch find of the document object, from a
// fixed seed:
// - `CBasicDoc::CMultiArrays::Make` for a replace of 300,000 plain items of 3 to 22 letters
//   in one class beside `LC_ALL=C sort -u` of the same strings as lines;
// - the two sorts of `SortByLengthString` on those items with 1 and 15 threads;
// - `CBasicDoc::FindMulti` of 1,000 items over a document of 1 GiB of letters in memory to
//   the one match at its end, beside `CDocCore::FindMultiSimpleCore` with the lists made
//   beforehand (what the lists cost is Make's).
// `--mib N` sets the document's size (default 1024). A table at the end gives the ratios.

#include "bench/support/bench_files.h"
#include "bench/support/letter_lines.h"
#include "bench/support/peer_runs.h"
#include "bench/support/ratio_reporter.h"
#include "core/document/basic_doc.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/search/find_flags.h"
#include "core/search/multi/sort_by_length.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

int64_t g_nMib = 1024;

/// 300,000 items of 3 to 22 random lower-case letters (repeats possible), replaced by "x".
const std::vector<CBasicDoc::CMultiItem>& ListItems()
{
    static const std::vector<CBasicDoc::CMultiItem> items = [] {
        std::mt19937_64 rng(197);
        std::vector<CBasicDoc::CMultiItem> out(300000);
        for (CBasicDoc::CMultiItem& item : out) {
            const int len = 3 + int(rng() % 20);
            for (int k = 0; k < len; ++k)
                item.strFind += char16_t(u'a' + rng() % 26);
            item.strReplace = u"x";
            item.nFlags = ovFindReplaceCase;
        }
        return out;
    }();
    return items;
}

/// The same strings as lines of a file in the program's folder.
std::string ListFile()
{
    static const std::string path = [] {
        const std::string p = (ov::bench::ScratchFolder() / "multi-items.txt").string();
        std::ofstream out(p, std::ios::binary);
        for (const CBasicDoc::CMultiItem& item : ListItems()) {
            for (char16_t c : item.strFind)
                out.put(char(c));
            out.put('\n');
        }
        return p;
    }();
    return path;
}

CNumberLocale Locale()
{
    return CNumberLocale{};
}

void BM_MakeReplace(benchmark::State& state)
{
    const auto& items = ListItems();
    size_t entries = 0;
    for (auto _ : state) {
        auto arrays = std::make_unique<CBasicDoc::CMultiArrays>();
        const auto start = std::chrono::steady_clock::now();
        if (arrays->Make(items, true, Locale()) != 0)
            state.SkipWithError("Make failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        entries = arrays->m_aReplace[0].size();
        state.PauseTiming();
        arrays.reset();
        state.ResumeTiming();
    }
    state.counters["lines"] = double(entries);
}

void BM_SortUnique(benchmark::State& state)
{
    ov::bench::TimePeer(state, {"sh", "-c", "LC_ALL=C sort -u \"$0\""}, ListFile);
}

/// The two sorts alone on the unsorted entries of the class, with threads threads.
void BM_SortByLength(benchmark::State& state, int threads)
{
    CBasicDoc::CMultiArrays arrays;
    std::vector<CReplaceSimple> unsorted;
    for (const CBasicDoc::CMultiItem& item : ListItems()) {
        const char16_t* find = arrays.Keep(item.strFind);
        const char16_t* repl = arrays.Keep(item.strReplace);
        unsorted.push_back(CReplaceSimple{find, repl, int32_t(item.strFind.size()), int32_t(item.strReplace.size())});
    }
    const int saved = g_nMaxThread;
    g_nMaxThread = threads;
    for (auto _ : state) {
        std::vector<CReplaceSimple> v = unsorted;
        const auto start = std::chrono::steady_clock::now();
        SortByLengthString(v.data(), v.data() + v.size());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(v.data());
    }
    g_nMaxThread = saved;
    state.counters["lines"] = double(unsorted.size());
}

// ---- The batch find over a large document ----------------------------------------------

/// 1,000 items of 3 to 22 upper-case letters (the document holds lower-case letters only),
/// match case; the last is also written at the end of the document's last line.
const std::vector<CBasicDoc::CMultiItem>& FindItems()
{
    static const std::vector<CBasicDoc::CMultiItem> items = [] {
        std::mt19937_64 rng(1000);
        std::vector<CBasicDoc::CMultiItem> out(1000);
        for (CBasicDoc::CMultiItem& item : out) {
            const int len = 3 + int(rng() % 20);
            for (int k = 0; k < len; ++k)
                item.strFind += char16_t(u'A' + rng() % 26);
            item.nFlags = ovFindReplaceCase;
        }
        return out;
    }();
    return items;
}

/// The document: lines of 100 letters up to the size, the last line ending in the last
/// item.
CBasicDoc& BigDocument()
{
    static std::unique_ptr<CBasicDoc> doc = [] {
        auto d = std::make_unique<CBasicDoc>(nullptr, nullptr);
        d->NewDocument(0);
        const int64_t lines = std::max<int64_t>(1, (g_nMib << 20) / (ov::bench::LetterLineUnits + 1));
        ov::bench::FillLetterLines(*d, lines);
        CStrLine* last = d->RecordAt(lines - 1);
        const std::u16string& needle = FindItems().back().strFind;
        int32_t pos = int32_t(ov::bench::LetterLineUnits);
        last->TryInsertString(d.get(), needle.data(), int32_t(needle.size()), pos, lines - 1, nullptr);
        d->SetViewLines(0, lines, -1, false);
        return d;
    }();
    return *doc;
}

void BM_FindMulti(benchmark::State& state)
{
    CBasicDoc& doc = BigDocument();
    int64_t line = -1;
    for (auto _ : state) {
        CPointU s{}, e{};
        const auto start = std::chrono::steady_clock::now();
        const ov::HRESULT status = doc.FindMulti(FindItems(), ovFindNext, CPointU{0, 0}, s, e);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (status != 0)
            state.SkipWithError("no match");
        line = s.y;
    }
    state.counters["lines"] = double(line + 1);
}

void BM_FindMultiSimpleCore(benchmark::State& state)
{
    CBasicDoc& doc = BigDocument();
    CBasicDoc::CMultiArrays arrays;
    if (arrays.Make(FindItems(), false, Locale()) != 0) {
        state.SkipWithError("Make failed");
        return;
    }
    int64_t line = -1;
    for (auto _ : state) {
        CPointU from{0, 0}, found{};
        uint32_t length = 0;
        const auto start = std::chrono::steady_clock::now();
        const ov::HRESULT status =
            doc.FindMultiSimpleCore(from, arrays.m_aFind, ovFindNext, false, arrays.m_apRegex, arrays.m_apNumRange,
                                    &arrays.m_aRegexItems, &arrays.m_aNumRangeItems, found, length);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (status != 0)
            state.SkipWithError("no match");
        line = found.y;
    }
    state.counters["lines"] = double(line + 1);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("BM_MakeReplace", BM_MakeReplace)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_SortUnique", BM_SortUnique)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_SortByLength/threads:1", BM_SortByLength, 1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_SortByLength/threads:15", BM_SortByLength, 15)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FindMulti", BM_FindMulti)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FindMultiSimpleCore", BM_FindMultiSimpleCore)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    const std::string m = "/manual_time";
    return ov::bench::RunWithRatios(
        argc, argv, g_nMib,
        {{"Make, replace of 300,000 items / LC_ALL=C sort -u", "BM_MakeReplace" + m, "BM_SortUnique" + m, "<= 2"},
         {"the two sorts, 1 thread / 15 threads", "BM_SortByLength/threads:1" + m,
          "BM_SortByLength/threads:15" + m, ">= 4"},
         {"FindMulti / FindMultiSimpleCore, 1,000 items", "BM_FindMulti" + m, "BM_FindMultiSimpleCore" + m,
          "<= 1.05"}},
        true);
}
