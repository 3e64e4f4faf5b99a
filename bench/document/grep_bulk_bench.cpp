// Bulk find in files end to end (walk, file list, every item at once, results document) over
// the generated comma-separated tree of the find-in-files run benchmark: 10,000 files, 500
// MiB in all ("--mib N" for another size), and the same text as one file. The literals (3 to
// 10 units) are drawn with a fixed seed from the text at the number fields of its lines, so
// that each matches a few lines. Warm cache, one run each, 15 threads unless said otherwise,
// output format 0. Peers on the same data in the same run: rg -c -F -f with the 100 and the
// 10,000 literals, LC_ALL=C grep -r -c -F -f with the 100, and the one-pass-per-item batch
// find with the 100. Lines longer than a view: a file of 64 MiB in lines of 4 MiB searched on
// one thread in views of 1 MiB (overlapping views, each matched line shown whole across them)
// against one view larger than the file, the same lines out.

#include "bench/support/bench_files.h"
#include "bench/support/grep_csv_tree.h"
#include "bench/support/peer_runs.h"
#include "bench/support/range_csv.h"
#include "bench/support/ratio_reporter.h"
#include "core/document/doc_core.h"
#include "core/document/grep/grep_bulk.h"
#include "core/document/grep/grep_find_run.h"
#include "core/document/grep/grep_format.h"
#include "core/runtime/host/core_globals.h"
#include "core/search/find_flags.h"
#include "core/settings/list_records.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

int64_t g_nMib = 500;
constexpr int TreeFiles = 10000;
constexpr uint32_t AnsiWithDetection = 0x10303;

const std::string& Tree() { return ov::bench::CsvTreeFolder(TreeFiles, g_nMib); }
const std::string& OneFileFolder() { return ov::bench::OneCsvFileFolder(g_nMib); }

// n distinct literals from the one-file text, each starting at a line's fourth field.
const std::vector<std::string>& Literals(size_t n)
{
    static std::map<size_t, std::vector<std::string>> made;
    std::vector<std::string>& list = made[n];
    if (!list.empty())
        return list;
    std::ifstream in(OneFileFolder() + "/range.csv");
    std::mt19937 rng(173);
    std::set<std::string> seen;
    std::string line;
    while (list.size() < n && std::getline(in, line)) {
        if (rng() % 7 != 0)
            continue;
        size_t at = 0;
        for (int comma = 0; comma < 3 && at != std::string::npos; ++comma)
            at = line.find(',', at + 1);
        if (at == std::string::npos)
            continue;
        const size_t length = 3 + rng() % 8;
        const std::string literal = line.substr(at + 1, length);
        if (literal.size() == length && seen.insert(literal).second)
            list.push_back(literal);
    }
    return list;
}

std::string ListFile(size_t n)
{
    const std::string path = (ov::bench::ScratchFolder() / ("list" + std::to_string(n) + ".txt")).string();
    std::ofstream out(path);
    for (const std::string& s : Literals(n))
        out << s << "\n";
    return path;
}

// A folder with one file of 64 MiB in lines of 4 MiB from a few letters and spaces (seeded),
// made on first use.
const std::string& LongLinesFolder()
{
    static const std::string folder = [] {
        const std::filesystem::path path = ov::bench::ScratchFolder() / "long-lines";
        std::filesystem::create_directories(path);
        std::ofstream out(path / "long.txt", std::ios::binary);
        std::mt19937 rng(4711);
        const char alphabet[] = "abcdefgh  ";
        std::string line(size_t(4) << 20, ' ');
        for (int k = 0; k < 16; ++k) {
            for (char& c : line)
                c = alphabet[rng() % (sizeof(alphabet) - 1)];
            line.back() = '\n';
            out << line;
        }
        return path.string();
    }();
    return folder;
}

// One find in files as the document object runs it, with the bulk find or item by item (views
// of at most largestView bytes when that is set).
void Find(benchmark::State& state, const std::string& folder, size_t literals, bool bulk, int threads,
          int64_t largestView = 0, const std::vector<std::string>* own = nullptr)
{
    const int savedThreads = g_nMaxThread;
    g_nMaxThread = threads;
    const std::vector<std::string>& literalList = own ? *own : Literals(literals);
    std::vector<CFindReplacePair> items(literalList.size());
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].m_strFind = ov::bench::U16(literalList[i]);
        items[i].m_nFlags = ovFindReplaceCase | (bulk ? ovExFindMulti : 0);
    }
    int64_t lines = 0, parts = 0;
    for (auto _ : state) {
        CDocCore doc;
        CGrepData run;
        CGrepRunSeams seams;
        seams.m_nThreads = threads;
        run.m_pRunSeams = &seams;
        CGrepFileSeams fileSeams;
        fileSeams.m_nLargestView = largestView;
        run.m_pFileSeams = &fileSeams;
        run.m_pszFileSpec = u"*";
        run.m_nRunFlags = items[0].m_nFlags | GrepRecursive;
        run.m_nCodePage = AnsiWithDetection;
        run.m_nOutputFormat = GrepFormat::FileAndLine;
        const std::u16string folders = ov::bench::U16(folder + "/");
        std::vector<std::u16string> read;
        if (doc.GrepEnumFiles(run, folders.c_str(), read) != 0 || doc.GrepMakeFileInfo(run, AnsiWithDetection) != 0) {
            state.SkipWithError("the walk failed");
            break;
        }
        const int64_t before = doc.GetLineCount();
        CGrepResult* prepared = nullptr;
        const ov::HRESULT hr = bulk ? doc.GrepBulkFind(run, items.data(), int(items.size()), prepared)
                                    : doc.GrepFindBatchArray(run, items.data(), int32_t(items.size()));
        if (hr < 0) {
            state.SkipWithError("the run failed");
            break;
        }
        lines = doc.GetLineCount() - before;
        parts = run.m_nThreads;
    }
    g_nMaxThread = savedThreads;
    state.counters["lines"] = double(lines);
    state.counters["parts"] = double(parts);
}

void BM_Warm(benchmark::State& state)
{
    for (auto _ : state) {
        ov::bench::RunQuiet({"sh", "-c", "find \"$0\" -type f -exec cat {} + > /dev/null", Tree()});
        ov::bench::RunQuiet({"sh", "-c", "cat \"$0\"/range.csv > /dev/null", OneFileFolder()});
        ListFile(100);
        ListFile(10000);
    }
}
void BM_WarmPool(benchmark::State& state) { Find(state, Tree(), 100, true, 15); }
void BM_Bulk100(benchmark::State& state) { Find(state, Tree(), 100, true, 15); }
void BM_Bulk10000(benchmark::State& state) { Find(state, Tree(), 10000, true, 15); }
void BM_Batch100(benchmark::State& state) { Find(state, Tree(), 100, false, 15); }
void BM_OneFile100(benchmark::State& state) { Find(state, OneFileFolder(), 100, true, 15); }
void BM_OneFile100OneThread(benchmark::State& state) { Find(state, OneFileFolder(), 100, true, 1); }
// Five literals of the long lines' letters: every line holds them.
const std::vector<std::string> LongLineLiterals = {"abcd", "hgfe", "a b c", "ddd", "egg"};
void BM_LongLinesViews(benchmark::State& state)
{
    Find(state, LongLinesFolder(), 0, true, 1, int64_t(1) << 20, &LongLineLiterals);
}
void BM_LongLinesOneView(benchmark::State& state)
{
    Find(state, LongLinesFolder(), 0, true, 1, int64_t(256) << 20, &LongLineLiterals);
}

void Peer(benchmark::State& state, const std::string& command)
{
    ov::bench::TimePeer(state, {"sh", "-c", command + " \"$0\" | cat > /dev/null"}, [] { return Tree(); });
}
std::string ListPath(size_t n) { return (ov::bench::ScratchFolder() / ("list" + std::to_string(n) + ".txt")).string(); }

void BM_Peer_rg100(benchmark::State& state) { Peer(state, "rg -c -F -f '" + ListPath(100) + "'"); }
void BM_Peer_rg10000(benchmark::State& state) { Peer(state, "rg -c -F -f '" + ListPath(10000) + "'"); }
void BM_Peer_grep_C100(benchmark::State& state) { Peer(state, "LC_ALL=C grep -r -c -F -f '" + ListPath(100) + "'"); }

}  // namespace

#define OV_ONE_RUN(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(1)
#define OV_ONE_PEER(name) OV_ONE_RUN(name)->UseManualTime()
OV_ONE_RUN(BM_Warm);
OV_ONE_RUN(BM_WarmPool);
OV_ONE_RUN(BM_Bulk100);
OV_ONE_RUN(BM_Bulk10000);
OV_ONE_RUN(BM_Batch100);
OV_ONE_RUN(BM_OneFile100);
OV_ONE_RUN(BM_OneFile100OneThread);
OV_ONE_RUN(BM_LongLinesViews);
OV_ONE_RUN(BM_LongLinesOneView);
OV_ONE_PEER(BM_Peer_rg100);
OV_ONE_PEER(BM_Peer_rg10000);
OV_ONE_PEER(BM_Peer_grep_C100);

int main(int argc, char** argv)
{
    auto run = [](const char* name) { return std::string(name) + "/iterations:1"; };
    auto peer = [](const char* name) { return std::string(name) + "/iterations:1/manual_time"; };
    return ov::bench::RunWithRatios(
        argc, argv, g_nMib,
        {{"tree, 100 literals / rg -c -F -f", run("BM_Bulk100"), peer("BM_Peer_rg100"), "<= 1.0"},
         {"tree, 10,000 literals / rg -c -F -f", run("BM_Bulk10000"), peer("BM_Peer_rg10000"), "<= 1.0"},
         {"tree, 100 literals / LC_ALL=C grep -r -c -F -f", run("BM_Bulk100"), peer("BM_Peer_grep_C100"),
          "<= 0.05"},
         {"tree, one pass per item / bulk, 100 literals", run("BM_Batch100"), run("BM_Bulk100"), ">= 20"},
         {"one file, one thread / 15 threads", run("BM_OneFile100OneThread"), run("BM_OneFile100"), ">= 8.0"},
         {"lines longer than a view: views of 1 MiB / one view", run("BM_LongLinesViews"),
          run("BM_LongLinesOneView"), "<= 1.5"}},
        true);
}
