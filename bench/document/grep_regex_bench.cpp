// Find in files with regular expressions, one task on one file, one run, fixed seed: the
// comma-separated benchmark file (bench/support/range_csv.h, 1 GiB by default, "--mib N" for
// another size) in UTF-8, counted with format 5. Peers on the same file in the same run:
// rg -c and grep -c -E with the same expressions; the expression on the lower-cased copy
// against the same expression without it. A fuzzy pattern of 8 units with 1 edit: lines/s,
// against a brute-force loop of edit distances over every line in this program and against
// tre-agrep -c -1.

#include "bench/support/bench_files.h"
#include "bench/support/peer_runs.h"
#include "bench/support/range_csv.h"
#include "bench/support/ratio_reporter.h"
#include "core/document/doc_core.h"
#include "core/document/grep/grep_file_loop.h"
#include "core/document/grep/grep_format.h"
#include "core/runtime/config/host_fuzzy.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace {

int64_t g_nMib = 1024;

const std::string& Utf8File()
{
    static const std::string path = [] {
        const std::string p = (ov::bench::ScratchFolder() / "range.csv").string();
        ov::bench::WriteRangeCsv(p, uint64_t(g_nMib) << 20);
        return p;
    }();
    return path;
}

// One task over the file; the count of matches in "matches".
void Scan(benchmark::State& state, const std::u16string& pattern, uint64_t flags, uint64_t kind = GrepRegExp)
{
    CDocCore doc;
    int64_t found = 0;
    for (auto _ : state) {
        CGrepData run;
        const std::u16string wide = ov::bench::U16(Utf8File());
        CGrepFoundFile file;
        file.m_pszPath = run.CopyText(wide.data(), wide.size());
        file.m_nSize = std::filesystem::file_size(Utf8File());
        run.m_Files.emplace_back(file, &run.m_Heap, 65001);
        run.m_nFindFlags = GrepMatchCase | kind | flags;
        run.m_pszFind = pattern.c_str();
        run.m_nFindLen = int32_t(pattern.size());
        run.m_nOutputFormat = GrepFormat::FileMatched;
        CGrepUniqueData task;
        if (ThreadGrepFile(doc, run, task) != 1) {
            state.SkipWithError("the scan failed");
            return;
        }
        found = run.m_nFound.load();
    }
    state.counters["matches"] = double(found);
}

// Reads the file once, so that every case finds it in the page cache.
void BM_Warm(benchmark::State& state)
{
    for (auto _ : state) {
        std::ifstream in(Utf8File(), std::ios::binary);
        std::string block(1 << 20, '\0');
        while (in.read(block.data(), std::streamsize(block.size())) || in.gcount() > 0) {
        }
    }
}
void BM_Literal(benchmark::State& state) { Scan(state, u"needle[0-9]+", 0); }
void BM_Anchored(benchmark::State& state) { Scan(state, u"^[0-9]+,[a-z]{3},", 0); }
void BM_LowerCopy(benchmark::State& state) { Scan(state, u"needle[0-9]+", GrepLowerCopy); }

// The fuzzy pattern: "needle42" with one unit changed, one edit allowed.
constexpr char FuzzyPattern[] = "needlx42";

// The lines of the file (for lines/s).
int64_t FileLines()
{
    static const int64_t lines = [] {
        std::ifstream in(Utf8File(), std::ios::binary);
        std::string block(1 << 20, '\0');
        int64_t n = 0;
        while (in.read(block.data(), std::streamsize(block.size())) || in.gcount() > 0)
            n += std::count(block.data(), block.data() + in.gcount(), '\n');
        return n;
    }();
    return lines;
}

void BM_Fuzzy(benchmark::State& state)
{
    const CFuzzyCore saved = g_HostFuzzy;
    g_HostFuzzy.m_nMaxEditDist = 1;
    Scan(state, std::u16string(FuzzyPattern, FuzzyPattern + 8), 0, GrepFuzzy);
    g_HostFuzzy = saved;
    state.counters["lines/s"] = benchmark::Counter(double(FileLines()), benchmark::Counter::kIsRate);
}

// The brute-force reference: for every line, the least edit distance of the pattern to any
// substring (one row of the edit-distance table per unit, restarted at each line start);
// the lines within one edit counted.
void BM_FuzzyReference(benchmark::State& state)
{
    constexpr int M = 8;
    int64_t matched = 0;
    for (auto _ : state) {
        std::ifstream in(Utf8File(), std::ios::binary);
        std::string block(1 << 22, '\0');
        int row[M + 1];
        for (int j = 0; j <= M; ++j)
            row[j] = j;
        bool hit = false;
        matched = 0;
        while (in.read(block.data(), std::streamsize(block.size())) || in.gcount() > 0) {
            for (std::streamsize i = 0; i < in.gcount(); ++i) {
                const char c = block[size_t(i)];
                if (c == '\n') {
                    matched += hit;
                    hit = false;
                    for (int j = 0; j <= M; ++j)
                        row[j] = j;
                    continue;
                }
                int diagonal = row[0];  // a match may begin anywhere: the first column stays 0
                for (int j = 1; j <= M; ++j) {
                    const int up = row[j];
                    row[j] = std::min({up + 1, row[j - 1] + 1, diagonal + (FuzzyPattern[j - 1] != c)});
                    diagonal = up;
                }
                hit = hit || row[M] <= 1;
            }
        }
        matched += hit;
    }
    state.counters["matches"] = double(matched);
    state.counters["lines/s"] = benchmark::Counter(double(FileLines()), benchmark::Counter::kIsRate);
}

// The output goes through a pipe: grep stops at its first match when it writes to /dev/null.
void Peer(benchmark::State& state, const std::string& command)
{
    ov::bench::TimePeer(state, {"sh", "-c", command + " \"$0\" | cat > /dev/null"}, [] { return Utf8File(); });
}
void BM_Peer_rg(benchmark::State& state) { Peer(state, "rg -c 'needle[0-9]+'"); }
void BM_Peer_grep(benchmark::State& state) { Peer(state, "grep -c -E 'needle[0-9]+'"); }
void BM_Peer_rg_anchored(benchmark::State& state) { Peer(state, "rg -c '^[0-9]+,[a-z]{3},'"); }
void BM_Peer_grep_anchored(benchmark::State& state) { Peer(state, "grep -c -E '^[0-9]+,[a-z]{3},'"); }
void BM_Peer_agrep(benchmark::State& state) { Peer(state, std::string("tre-agrep -c -1 '") + FuzzyPattern + "'"); }

}  // namespace

#define OV_ONE_RUN(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(1)
#define OV_ONE_PEER(name) OV_ONE_RUN(name)->UseManualTime()
OV_ONE_RUN(BM_Warm);
OV_ONE_RUN(BM_Literal);
OV_ONE_RUN(BM_Anchored);
OV_ONE_RUN(BM_LowerCopy);
OV_ONE_PEER(BM_Peer_rg);
OV_ONE_PEER(BM_Peer_grep);
OV_ONE_PEER(BM_Peer_rg_anchored);
OV_ONE_PEER(BM_Peer_grep_anchored);
OV_ONE_RUN(BM_Fuzzy);
OV_ONE_RUN(BM_FuzzyReference);
OV_ONE_PEER(BM_Peer_agrep);

int main(int argc, char** argv)
{
    return ov::bench::RunWithRatios(
        argc, argv, g_nMib,
        {{"needle[0-9]+ / rg -c", "BM_Literal/iterations:1", "BM_Peer_rg/iterations:1/manual_time", "<= 1.0"},
         {"needle[0-9]+ / grep -c -E", "BM_Literal/iterations:1", "BM_Peer_grep/iterations:1/manual_time", "<= 0.3"},
         {"anchored, no literal / rg -c", "BM_Anchored/iterations:1", "BM_Peer_rg_anchored/iterations:1/manual_time",
          "(reported)"},
         {"anchored, no literal / grep -c -E", "BM_Anchored/iterations:1",
          "BM_Peer_grep_anchored/iterations:1/manual_time", "(reported)"},
         {"on the lower-cased copy / without it", "BM_LowerCopy/iterations:1", "BM_Literal/iterations:1", "<= 1.2"},
         {"fuzzy, 8 units, 1 edit / brute-force loop", "BM_Fuzzy/iterations:1", "BM_FuzzyReference/iterations:1",
          "(reported)"},
         {"fuzzy, 8 units, 1 edit / tre-agrep -c -1", "BM_Fuzzy/iterations:1", "BM_Peer_agrep/iterations:1/manual_time",
          "(reported)"}},
        false);
}
