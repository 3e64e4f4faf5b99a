// The per-line filter test (`CDocCore::RunFilterPass`, normal action) on the comma-separated
// benchmark file of the range and filter benchmarks (bench/support/range_csv.h) opened into
// memory, one run each, beside peers on the same file in the same run:
// - one plain condition "needle42" (match case) on 15 workers and on 1, beside `grep -c
//   needle42`, `LC_ALL=C grep -c needle42` and `rg -c needle42` (when installed);
// - cell 2 equal to "abc" OR cell 4 in [100000, 100099] on 15 workers, beside
//   `LC_ALL=C awk -F, '$2=="abc" || $4>=100000 && $4<100100'` counting the lines;
// - 10,000 plain texts as multi-string lists beside 3 texts, 15 workers;
// - `SetAllFlags` selector 2 over every line beside a parallel write of one byte a record.
// The default size is 256 MiB; `--size MIB` changes it. A table at the end gives the ratios.

#include "bench/support/bench_files.h"
#include "bench/support/range_csv.h"
#include "core/document/basic_doc.h"
#include "core/document/filter/filter_pass.h"
#include "core/document/str_line.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/lines/str_line_array_impl.h"
#include "core/search/find_flags.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

uint64_t g_nBytes = uint64_t(256) << 20;
std::string g_strPath;
std::unique_ptr<CBasicDoc> g_pDoc;

// Result of one row. The count stays -1 for rows that count nothing, the shell peers and the two
// flag rows, and the table prints it as such.
struct CFigures {
    double seconds = 0;
    int64_t count = -1;
};
// Filled by the row functions under their label. PrintTable finds run and peer by the same
// strings, so a label changed in one place only makes its ratio line vanish without a message.
std::map<std::string, CFigures> g_rows;

// Widens the path byte by byte, which holds for ASCII paths. A failed open is only reported on
// stderr; the rows still run on the document as it then is.
void OpenDocument()
{
    g_pDoc = std::make_unique<CBasicDoc>(nullptr, nullptr);
    g_pDoc->NewDocument(0);
    const std::u16string path(g_strPath.begin(), g_strPath.end());
    if (g_pDoc->OpenFile(path.c_str(), 65001, 2, 0, uint64_t(-1)) < 0)
        std::fprintf(stderr, "filter_line_test_bench: opening %s failed\n", g_strPath.c_str());
}

const CSV& CommaMode()
{
    // Static because BM_Columns puts its address in the pass data; it is built on the first call
    // and stays valid for the whole run.
    static const CSV mode(u"t", -1, u",", -1, false, false, 0, 16, 1, 0, false, 1, false, nullptr, u'"');
    return mode;
}

/// Compiled items as the run makes them for the cases here.
struct CItems {
    // A deque, since push_back leaves its existing elements where they are. The items and the
    // simple list hold c_str() pointers into these strings, which a growing vector could move. The
    // object must therefore live until the pass has ended.
    std::deque<std::u16string> texts;
    // Columns count from 0, so 1 is awk's $2 and 3 is its $4; rows without a cell condition pass
    // -1. The text is stored first, and the pointer is taken from the stored copy.
    void Add(CDocCore& doc, std::u16string text, uint64_t flags, int32_t column)
    {
        texts.push_back(std::move(text));
        CFilterItem item;
        item.m_pszFind = texts.back().c_str();
        item.m_nLen = int32_t(texts.back().size());
        item.m_nFlags = flags | FilterItemEnabled;
        item.m_nColumn = column;
        // Only range conditions get a parsed range; for the others m_pNumRange is left unset here.
        if (flags & ovExFindNumberRange) {
            item.m_pNumRange = std::make_unique<CNumRange>();
            item.m_pNumRange->ParseStringChars(item.m_pszFind, u'.', 0, 0);
        }
        doc.m_Filter.m_aFilterItem.push_back(std::move(item));
    }
};

// Times RunFilterPass alone: the caller has already filled the document's filter lists, so that
// work is not in the figure. The same seconds go to the benchmark library and to g_rows. The
// thread limit is global, so it is saved and put back for the rows that follow.
void Run(benchmark::State& state, const std::string& label, CFilterPassData& data, int threads)
{
    CFigures figures;
    const int saved = g_nMaxThread;
    g_nMaxThread = threads;
    for (auto _ : state) {
        data.m_nFirst = 0;
        data.m_nEnd = g_pDoc->GetLineCount();
        data.nForceSlots = threads;
        const auto start = std::chrono::steady_clock::now();
        int64_t count = 0;
        const ov::HRESULT status = g_pDoc->RunFilterPass(data, &count);
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.count = count;
        state.SetIterationTime(figures.seconds);
        if (status < 0)
            state.SkipWithError("the pass failed");
    }
    g_nMaxThread = saved;
    g_rows[label] = figures;
}

void BM_Plain(benchmark::State& state, std::string label, int threads)
{
    g_pDoc->m_Filter.FreeCompiled();
    CItems items;
    items.Add(*g_pDoc, u"needle42", ovFindReplaceCase, -1);
    // The condition is entered twice, as an item and in this list. The 8 is the length of
    // "needle42" in units and must follow the text if that changes.
    g_pDoc->m_Filter.m_aFilterSimple[0].push_back({items.texts.back().c_str(), 8});
    CFilterPassData data;
    data.m_bAllOr = 1;
    data.m_bSimple = 1;
    Run(state, label, data, threads);
}

void BM_Columns(benchmark::State& state, std::string label, int threads)
{
    g_pDoc->m_Filter.FreeCompiled();
    CItems items;
    items.Add(*g_pDoc, u"abc", ovFindReplaceCase | ovFindWholeString, 1);
    // The closed range matches awk's `$4>=100000 && $4<100100` on whole numbers: 100099 is in and
    // 100100 is out for both.
    items.Add(*g_pDoc, u"[100000,100099]", ovExFindNumberRange | ovFindLogicalOr, 3);
    CFilterPassData data;
    data.m_bAllOr = 1;
    data.m_pCsv = &CommaMode();
    Run(state, label, data, threads);
}

// Builds random texts of 5 to 9 units, a "q" and 4 to 8 letters, from a fixed seed, so that each
// run searches the same list. The loop counts texts before duplicates are dropped, so the simple
// list can end up shorter than the number asked for, while the items keep them all.
void BM_Multi(benchmark::State& state, std::string label, int texts)
{
    g_pDoc->m_Filter.FreeCompiled();
    CItems items;
    std::mt19937 rng(3);
    std::vector<CFindSimple>& list = g_pDoc->m_Filter.m_aFilterSimple[0];
    while (int(items.texts.size()) < texts) {
        std::u16string t = u"q";
        for (int n = int(rng() % 5) + 4; n > 0; --n)
            t += char16_t(u'a' + rng() % 26);
        items.Add(*g_pDoc, t, ovFindReplaceCase | ovFindLogicalOr, -1);
        // Points at the copy in the deque; the local string is gone at the end of this turn of the
        // loop.
        list.push_back({items.texts.back().c_str(), int32_t(t.size())});
    }
    auto key = [](const CFindSimple& a) { return std::u16string_view(a.m_pszFind, size_t(a.m_nFind)); };
    // Orders by length first, then by units, so "qzzzz" (5) comes before "qaaaaa" (6). Equal texts
    // end up side by side, which std::unique needs, as it drops adjacent duplicates only.
    std::sort(list.begin(), list.end(), [&](const CFindSimple& a, const CFindSimple& b) {
        return a.m_nFind != b.m_nFind ? a.m_nFind < b.m_nFind : key(a) < key(b);
    });
    list.erase(std::unique(list.begin(), list.end(), [&](auto& a, auto& b) { return key(a) == key(b); }), list.end());
    CFilterPassData data;
    data.m_bAllOr = 1;
    data.m_bSimple = 1;
    Run(state, label, data, 15);
}

void BM_SetAllFlags(benchmark::State& state, std::string label, bool peer)
{
    CFigures figures;
    // Both runs start with the loop team awake and the records in the cache they reach.
    g_pDoc->SetAllFlags(4, 0, -1);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The peer goes straight over the records. The lambda is generic because ForEachT is given
        // two record types.
        if (peer)
            g_pDoc->m_aLines.ForEachT<CStrLineSm, CStrLine>(0, g_pDoc->GetLineCount(),
                                                            [](auto& r) { r.m_byFlags = LINE_HIDDEN; });
        else
            g_pDoc->SetAllFlags(2, 0, -1);
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(figures.seconds);
    }
    g_rows[label] = figures;
    // Repeats the call made before the timing, so both variants leave the flags as selector 4 sets
    // them.
    g_pDoc->SetAllFlags(4, 0, -1);
}

// The time includes starting the shell and the tools. A pipe returns the status of its last
// command, so the grep rows report that of `cat`, and grep's exit code 1 for no match does not
// fail them; `rg -c` has no pipe, and there it would.
void BM_Command(benchmark::State& state, std::string label, std::string command)
{
    CFigures figures;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(figures.seconds);
        if (status != 0)
            state.SkipWithError("the peer failed");
    }
    g_rows[label] = figures;
}

template <class... TArgs>
void Add(const std::string& name, TArgs... args)
{
    // Manual time makes the library use the value given to SetIterationTime. One iteration suits
    // the row functions, which keep only the last figure.
    benchmark::RegisterBenchmark(name.c_str(), args...)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

void PrintTable()
{
    // A multimap, as one run can have several peers.
    const std::multimap<std::string, std::string> peers = {
        {"plain threads 15", "grep -c"},           {"plain threads 15", "rg -c"},
        {"plain threads 1", "LC_ALL=C grep -c"},   {"columns threads 15", "LC_ALL=C awk"},
        {"multi 10000 texts", "multi 3 texts"},    {"SetAllFlags 2", "parallel byte write"},
    };
    std::printf("\n%-22s %9s %11s\n", "run", "wall s", "count");
    for (const auto& [name, f] : g_rows)
        std::printf("%-22s %9.3f %11lld\n", name.c_str(), f.seconds, (long long)f.count);
    std::printf("\n%-22s %-22s %9s\n", "run", "peer", "x peer");
    for (const auto& [name, peer] : peers) {
        const auto a = g_rows.find(name);
        const auto b = g_rows.find(peer);
        // Skips pairs with a row that did not run, such as rg when it is not installed, and avoids
        // dividing by zero. The ratio is run over peer: 0.5 s against 2 s prints 0.25, so below 1
        // the run is faster.
        if (a != g_rows.end() && b != g_rows.end() && b->second.seconds > 0)
            std::printf("%-22s %-22s %9.2f\n", name.c_str(), peer.c_str(), a->second.seconds / b->second.seconds);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Takes `--size` and its value out of argv before benchmark::Initialize reads the rest.
    // Writing in place works because kept never passes i. A `--size` without a value stays in the
    // list.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc)
            g_nBytes = std::strtoull(argv[++i], nullptr, 10) << 20;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    ov::StartCore();
    g_strPath = (ov::bench::ScratchFolder() / "filter-line-test.csv").string();
    ov::bench::WriteRangeCsv(g_strPath, g_nBytes);
    OpenDocument();
    // Quoted for the shell, so a path with spaces stays one word; a path with a single quote in it
    // would end the quoting early.
    const std::string file = "'" + g_strPath + "'";
    Add("plain threads 15", BM_Plain, std::string("plain threads 15"), 15);
    Add("plain threads 1", BM_Plain, std::string("plain threads 1"), 1);
    // Into a pipe: writing to /dev/null grep stops at its first match.
    Add("grep -c", BM_Command, std::string("grep -c"), "grep -c needle42 " + file + " | cat > /dev/null");
    Add("LC_ALL=C grep -c", BM_Command, std::string("LC_ALL=C grep -c"),
        "LC_ALL=C grep -c needle42 " + file + " | cat > /dev/null");
    if (std::system("command -v rg > /dev/null 2>&1") == 0)
        Add("rg -c", BM_Command, std::string("rg -c"), "rg -c needle42 " + file + " > /dev/null");
    Add("columns threads 15", BM_Columns, std::string("columns threads 15"), 15);
    // `&&` binds tighter than `||` in awk, so the test needs no parentheses. `c+0` prints 0 when
    // no line matched and c was never set.
    Add("LC_ALL=C awk", BM_Command, std::string("LC_ALL=C awk"),
        "LC_ALL=C awk -F, '$2==\"abc\" || $4>=100000 && $4<100100 {c++} END {print c+0}' " + file + " > /dev/null");
    Add("multi 3 texts", BM_Multi, std::string("multi 3 texts"), 3);
    Add("multi 10000 texts", BM_Multi, std::string("multi 10000 texts"), 10000);
    Add("SetAllFlags 2", BM_SetAllFlags, std::string("SetAllFlags 2"), false);
    Add("parallel byte write", BM_SetAllFlags, std::string("parallel byte write"), true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PrintTable();
    // Releases the document before its file is deleted, and before main returns instead of during
    // the destruction of globals.
    g_pDoc.reset();
    std::remove(g_strPath.c_str());
    return 0;
}
