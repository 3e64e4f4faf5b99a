// Flash fill on 15 threads over a 12-column CSV held in memory and read in place from a
// UTF-8 and a UTF-16 LE file, three example rows, the rest filled:
// - the first 4 units of column 2 upper-cased into column 5 (ExtractColumnToColumn),
//   against `awk -F, -v OFS=, '{$6=toupper(substr($3,1,4))}1'` and a plain copy (`cp` to
//   /dev/shm);
// - the text between "(" and ")" of column 1 into column 5 (ExtractColumnToColumnMark),
//   against `awk -F, -v OFS=, '{match($2,/\([^)]*\)/); $6=substr($2,RSTART+1,RLENGTH-2)}1'`;
// - columns 0 and 1 joined with "-" into column 5 (JoinColumnsToColumn), against
//   `awk -F, -v OFS=, '{$6=$1"-"$2}1'`;
// - the example pass alone (the fill range ends at the last example).
// Each fill keeps the old text for undo (two rows also without it). The extract's output on the UTF-8 file is
// compared line by line with awk's (counter "mismatches", must be 0). Peers that are not
// installed are skipped.
//
// The files come from a fixed seed, about 100 bytes a line; `--mib N` sets the size of the
// UTF-8 files (default 1024: about 10,000,000 lines). Each repetition opens the document
// again (not timed).

#include "bench/support/bench_files.h"
#include "bench/support/bench_rng.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/peer_runs.h"
#include "bench/support/ratio_reporter.h"
#include "core/document/basic_doc.h"
#include "core/document/csv/flash_fill.h"
#include "core/document/read/read_workers.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int64_t g_nMiB = 1024;
constexpr int Threads = 15;
constexpr int Columns = 12;

enum class ERule { Extract, Mark, Join };
const char* const RuleNames[] = {"extract", "mark", "join"};

using ov::bench::CRng;

const char* const Words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};

std::string Upper4(const std::string& w)
{
    std::string out = w.substr(0, 4);
    for (char& c : out)
        c = char(c - 32);
    return out;
}

/// The table of one rule: column 1 "p(word)q", column 2 a word, column 5 empty but on the
/// three example rows, which hold the rule's value.
std::string TableText(ERule rule)
{
    const int64_t target = g_nMiB * 1024 * 1024;
    CRng rng{0x2545F4914F6CDD1Dull};
    std::string text, line;
    text.reserve(size_t(target + 256));
    for (int64_t y = 0; int64_t(text.size()) < target; ++y) {
        const std::string inner = Words[rng.Next() % 8];
        const std::string word = Words[rng.Next() % 8];
        const std::string first = std::to_string(y);
        const std::string marked = "p(" + inner + ")q";
        line = first + "," + marked + "," + word;
        for (int c = 3; c < Columns; ++c) {
            line += ',';
            if (c == 5) {
                if (y < 3)
                    line += rule == ERule::Extract ? Upper4(word) : rule == ERule::Mark ? inner : first + "-" + marked;
            } else {
                line += std::to_string(rng.Next() % 10000000);
            }
        }
        line += '\n';
        text += line;
    }
    return text;
}

/// file: rule * 2 + (0 UTF-8, 1 UTF-16 LE).
const std::string& Input(ERule rule, bool wide)
{
    static std::map<int, std::string> paths;
    const int key = int(rule) * 2 + (wide ? 1 : 0);
    auto it = paths.find(key);
    if (it == paths.end()) {
        const std::string path = (ov::bench::ScratchFolder() / (std::string("flash_") + RuleNames[int(rule)] +
                                                                 (wide ? "_utf16" : "_utf8") + ".csv"))
                                     .string();
        const std::string text = TableText(rule);
        std::ofstream out(path, std::ios::binary);
        if (wide) {
            std::string bytes;
            bytes.reserve(text.size() * 2);
            for (char c : text) {
                bytes += c;
                bytes += '\0';
            }
            out << bytes;
        } else {
            out << text;
        }
        it = paths.emplace(key, path).first;
    }
    return it->second;
}

/// storage: 0 memory, 1 read in place.
std::unique_ptr<CBasicDoc> OpenDoc(ERule rule, bool wide, int storage)
{
    std::unique_ptr<CBasicDoc> doc = ov::bench::OpenBenchDoc(Input(rule, wide), wide ? 65537 : 65001, storage == 1);
    if (doc)
        doc->m_nCsvMode = 1;  // the comma mode with quoted cells
    return doc;
}

const std::vector<int32_t> JoinColumns = {0, 1};
const std::vector<uint8_t> JoinCases = {0, 0};
const std::vector<std::u16string> JoinTexts = {u"", u"-"};

ov::HRESULT RunRule(CBasicDoc& doc, ERule rule, int64_t lastFill, int32_t* threads)
{
    switch (rule) {
    case ERule::Extract: return doc.ExtractColumnToColumn(2, 5, 0, 4, 2, false, 0, 2, 0, lastFill, threads);
    case ERule::Mark:
        return doc.ExtractColumnToColumnMark(1, 5, u'(', 1, u')', 3, 0, false, 0, 2, 0, lastFill, threads);
    case ERule::Join: break;
    }
    return doc.JoinColumnsToColumn(JoinColumns, JoinCases, JoinTexts, u"", 5, false, 0, 2, 0, lastFill, threads);
}

std::string Narrow(const std::u16string& s)
{
    return std::string(s.begin(), s.end());
}

/// Lines of the document that differ from awk's output of the same rule.
int64_t MismatchesWithAwk(CBasicDoc& doc, const std::string& program, const std::string& input)
{
    const std::string out = (ov::bench::ScratchFolder() / "flash_awk_out.csv").string();
    if (!ov::bench::RunQuiet({"sh", "-c", "awk -F, -v OFS=, '" + program + "' \"$0\" > \"$1\"", input, out}))
        return -1;
    std::ifstream in(out, std::ios::binary);
    std::string line;
    int64_t bad = 0, y = 0;
    for (; std::getline(in, line); ++y)
        bad += Narrow(doc.GetLineText(y)) != line ? 1 : 0;
    std::remove(out.c_str());
    return bad + (y + 1 < doc.GetLineCount() ? 1 : 0);
}

/// One fill over every line, with the old text kept for undo unless noUndo (the user
/// then goes on without undo); exampleOnly: the fill range ends at the examples.
void Fill(benchmark::State& state, ERule rule, bool wide, int storage, bool exampleOnly, bool noUndo)
{
    g_nMaxThread = Threads;
    const unsigned undoSize = g_HostSettings.m_nMaxUndoSize;
    g_HostSettings.m_nMaxUndoSize = noUndo ? 1u : 0xFFFFFFFFu;
    int64_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CBasicDoc> doc = OpenDoc(rule, wide, storage);
        if (!doc) {
            state.SkipWithError("open failed");
            break;
        }
        lines = doc->GetLineCount();
        if (lines > 0 && doc->GetLineLength(lines - 1, true) == 0)
            --lines;
        state.ResumeTiming();
        int32_t threads = 0;
        const Clock::time_point start = Clock::now();
        const ov::HRESULT status = RunRule(*doc, rule, exampleOnly ? 2 : lines - 1, &threads);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (status != (exampleOnly ? 0 : S_FLASHFILL_WRITTEN)) {
            state.SkipWithError("the fill failed");
            break;
        }
        state.PauseTiming();
        state.counters["threads"] = threads;
        if (rule == ERule::Extract && !wide && storage == 0 && !exampleOnly)
            state.counters["mismatches"] = double(
                MismatchesWithAwk(*doc, "{$6=toupper(substr($3,1,4))}1", Input(ERule::Extract, false)));
        doc.reset();
        state.ResumeTiming();
    }
    g_HostSettings.m_nMaxUndoSize = undoSize;
    state.counters["lines"] = double(lines);
}

void Peer(benchmark::State& state, const std::vector<std::string>& command, ERule rule)
{
    ov::bench::TimePeer(state, command, [&]() -> const std::string& { return Input(rule, false); });
}

void Register()
{
    auto timed = [](benchmark::internal::Benchmark* b, int iterations) {
        b->UseManualTime()->Iterations(iterations)->Unit(benchmark::kMillisecond);
    };
    auto awk = [](const std::string& program) {
        return std::vector<std::string>{"sh", "-c", "awk -F, -v OFS=, '" + program + "' \"$0\" > /dev/null"};
    };
    timed(benchmark::RegisterBenchmark("Peer/cp_to_shm", Peer,
                                       std::vector<std::string>{"sh", "-c",
                                                                "d=$(mktemp -d /dev/shm/ov-bench-XXXXXX) && cp -- "
                                                                "\"$0\" \"$d/copy\"; r=$?; rm -rf \"$d\"; exit $r"},
                                       ERule::Extract),
          3);
    timed(benchmark::RegisterBenchmark("Peer/awk_extract", Peer, awk("{$6=toupper(substr($3,1,4))}1"), ERule::Extract),
          1);
    timed(benchmark::RegisterBenchmark("Peer/awk_mark", Peer,
                                       awk("{match($2,/\\([^)]*\\)/); $6=substr($2,RSTART+1,RLENGTH-2)}1"),
                                       ERule::Mark),
          1);
    timed(benchmark::RegisterBenchmark("Peer/awk_join", Peer, awk("{$6=$1\"-\"$2}1"), ERule::Join), 1);
    const char* const storages[] = {"utf8/memory", "utf8/in_place", "utf16/in_place"};
    for (const ERule rule : {ERule::Extract, ERule::Mark, ERule::Join})
        for (int s = 0; s < 3; ++s)
            timed(benchmark::RegisterBenchmark((std::string("FlashFill/") + RuleNames[int(rule)] + "/" + storages[s])
                                                   .c_str(),
                                               Fill, rule, s == 2, s == 0 ? 0 : 1, false, false),
                  2);
    timed(benchmark::RegisterBenchmark("FlashFill/extract_no_undo/utf8/memory", Fill, ERule::Extract, false, 0, false,
                                       true),
          2);
    timed(benchmark::RegisterBenchmark("FlashFill/extract_no_undo/utf8/in_place", Fill, ERule::Extract, false, 1,
                                       false, true),
          2);
    timed(benchmark::RegisterBenchmark("FlashFill/examples_only/utf8/in_place", Fill, ERule::Extract, false, 1, true,
                                       false),
          5);
}

}  // namespace

int main(int argc, char** argv)
{
    Register();
    const std::string m = "/iterations:3/manual_time", one = "/iterations:1/manual_time",
                      two = "/iterations:2/manual_time";
    return ov::bench::RunWithRatios(
        argc, argv, g_nMiB,
        {
            {"extract, memory / awk", "FlashFill/extract/utf8/memory" + two, "Peer/awk_extract" + one, "<= 0.3"},
            {"extract, UTF-8 in place / awk", "FlashFill/extract/utf8/in_place" + two, "Peer/awk_extract" + one,
             "<= 0.3"},
            {"extract, UTF-16 in place / awk", "FlashFill/extract/utf16/in_place" + two, "Peer/awk_extract" + one,
             "<= 0.3"},
            {"extract, memory / cp", "FlashFill/extract/utf8/memory" + two, "Peer/cp_to_shm" + m, "<= 1.5"},
            {"extract, UTF-8 in place / cp", "FlashFill/extract/utf8/in_place" + two, "Peer/cp_to_shm" + m, "<= 1.5"},
            {"extract, UTF-16 in place / cp", "FlashFill/extract/utf16/in_place" + two, "Peer/cp_to_shm" + m,
             "<= 1.5"},
            {"extract without undo, memory / cp", "FlashFill/extract_no_undo/utf8/memory" + two, "Peer/cp_to_shm" + m,
             ""},
            {"extract without undo, UTF-8 in place / cp", "FlashFill/extract_no_undo/utf8/in_place" + two,
             "Peer/cp_to_shm" + m, ""},
            {"mark, memory / awk", "FlashFill/mark/utf8/memory" + two, "Peer/awk_mark" + one, "<= 0.3"},
            {"mark, UTF-8 in place / awk", "FlashFill/mark/utf8/in_place" + two, "Peer/awk_mark" + one, "<= 0.3"},
            {"mark, UTF-16 in place / awk", "FlashFill/mark/utf16/in_place" + two, "Peer/awk_mark" + one, "<= 0.3"},
            {"join, memory / awk", "FlashFill/join/utf8/memory" + two, "Peer/awk_join" + one, "<= 0.3"},
            {"join, UTF-8 in place / awk", "FlashFill/join/utf8/in_place" + two, "Peer/awk_join" + one, "<= 0.3"},
            {"join, UTF-16 in place / awk", "FlashFill/join/utf16/in_place" + two, "Peer/awk_join" + one, "<= 0.3"},
        },
        true);
}
