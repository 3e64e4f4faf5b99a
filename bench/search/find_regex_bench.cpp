// Matching-line counts of a regular expression over lines held in memory, one
// `FindRegexInString` per line, with the required-literal prefilter on and off, beside a plain
// per-line Oniguruma loop (the reference) and `rg -c` on the page-cached file; and a backward
// search per line from the last line to the only match of a document beside the forward one.
//
// Corpus: a fixed-seed UTF-8 file of ASCII words and numbers, about 100 bytes a line, with
// "foo<digits>bar" on one line in 1,000 and "id=<digits>;" on one line in 200. The default
// size is 1 GiB; `--size MIB` changes it. The lines are held as UTF-16 in one block.

#include "bench/support/bench_files.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/find_regex.h"
#include "core/search/regex_literal.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

uint64_t g_nBytes = uint64_t(1) << 30;
std::string g_path;
std::u16string g_text;          // every line, without line ends
std::vector<int64_t> g_starts;  // start of each line in g_text, plus the end

void Generate()
{
    g_path = (ov::bench::ScratchFolder() / "find-regex.txt").string();
    static const char* const Words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel",
                                        "india", "juliet", "kilo", "lima", "mike", "foo", "bar", "id=", "555-12"};
    std::mt19937_64 rng(1234);
    std::ofstream out(g_path, std::ios::binary);
    std::string line, buffer;
    uint64_t written = 0;
    g_starts.push_back(0);
    while (written < g_nBytes) {
        line.clear();
        while (line.size() < 92) {
            line += Words[rng() % std::size(Words)];
            line += ' ';
        }
        if (rng() % 1000 == 0)
            line.insert(rng() % line.size(), "foo" + std::to_string(rng() % 100000) + "bar");
        if (rng() % 200 == 0)
            line.insert(rng() % line.size(), "id=" + std::to_string(rng() % 100000) + ";");
        for (char c : line)
            g_text.push_back(char16_t(c));
        g_starts.push_back(int64_t(g_text.size()));
        line += '\n';
        buffer += line;
        written += line.size();
        if (buffer.size() > (1u << 24)) {
            out.write(buffer.data(), std::streamsize(buffer.size()));
            buffer.clear();
        }
    }
    out.write(buffer.data(), std::streamsize(buffer.size()));
}

struct CFigures {
    double seconds = 0;
    int64_t count = -1;
};
std::map<std::string, CFigures> g_rows;

CRegex* Compile(const std::u16string& pattern)
{
    return NewRegexHost(ovFindReplaceCase | ovExFindRegexOnigmo, pattern.c_str(), nullptr, false);
}

/// Matching lines: one search per line; with a literal, lines without it are passed over.
int64_t CountLines(CRegex* regex, const std::u16string& literal, bool reference)
{
    int64_t count = 0;
    const int64_t lines = int64_t(g_starts.size()) - 1;
    for (int64_t i = 0; i < lines; ++i) {
        const char16_t* p = g_text.data() + g_starts[size_t(i)];
        const char16_t* q = g_text.data() + g_starts[size_t(i + 1)];
        if (!literal.empty() && !wmemstr(p, q, literal.data(), int(literal.size())))
            continue;
        if (reference) {
            count += ov::RegexSearch(*regex, p, q, p, false) != nullptr;
            continue;
        }
        const char16_t *ms = nullptr, *me = nullptr, *next = nullptr;
        count += FindRegexInString(regex, p, q, true, &ms, &me, &next, false, false, p, q, false);
    }
    return count;
}

void BM_Count(benchmark::State& state, std::string pattern8, std::string label, bool prefilter, bool reference)
{
    const std::u16string pattern(pattern8.begin(), pattern8.end());
    CRegex* regex = Compile(pattern);
    const std::u16string literal = prefilter ? ov::GetRegexRequiredLiteral(pattern.c_str()) : std::u16string();
    CFigures f;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        f.count = CountLines(regex, literal, reference);
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(f.seconds);
    }
    DeleteRegexHost(regex);
    state.counters["lines"] = double(f.count);
    g_rows[pattern8 + " " + label] = f;
}

/// The only match of the document: its last line gets a marker; backward from the end
/// reaches it at once, so the document's first line holds it instead and both directions
/// walk every line.
void BM_Direction(benchmark::State& state, bool forward)
{
    const std::u16string pattern = u"zz[0-9]+qq";
    CRegex* regex = Compile(pattern);
    const int64_t lines = int64_t(g_starts.size()) - 1;
    const int64_t target = forward ? lines - 1 : 0;
    std::u16string saved(g_text, size_t(g_starts[size_t(target)]), 6);
    std::memcpy(g_text.data() + g_starts[size_t(target)], u"zz12qq", 12);
    CFigures f;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        f.count = -1;
        for (int64_t k = 0; k < lines; ++k) {
            const int64_t i = forward ? k : lines - 1 - k;
            const char16_t* p = g_text.data() + g_starts[size_t(i)];
            const char16_t* q = g_text.data() + g_starts[size_t(i + 1)];
            const char16_t *ms = nullptr, *me = nullptr, *next = nullptr;
            if (FindRegexInString(regex, p, q, forward, &ms, &me, &next, false, false, p, q, false)) {
                f.count = i;
                break;
            }
        }
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(f.seconds);
    }
    std::memcpy(g_text.data() + g_starts[size_t(target)], saved.data(), 12);
    DeleteRegexHost(regex);
    g_rows[forward ? "one match forward" : "one match backward"] = f;
}

void BM_Peer(benchmark::State& state, std::string label, std::string command)
{
    CFigures f;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        FILE* pipe = ::popen(command.c_str(), "r");
        char buf[64] = {};
        const bool read = pipe && std::fgets(buf, sizeof buf, pipe);
        if (pipe)
            ::pclose(pipe);
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(f.seconds);
        if (!read) {
            state.SkipWithError("the peer printed nothing");
            return;
        }
        f.count = std::strtoll(buf, nullptr, 10);
    }
    g_rows[label] = f;
}

const char* const Patterns[] = {"foo[0-9]+bar", "id=[0-9]+;", "[0-9]{3}-[0-9]{4}"};

void Register()
{
    ov::bench::RunQuiet({"cat", g_path});
    for (const char* pattern : Patterns) {
        const std::string p = pattern;
        auto add = [&](const std::string& label, bool prefilter, bool reference) {
            benchmark::RegisterBenchmark(("count/" + label + "/" + p).c_str(), BM_Count, p, label, prefilter, reference)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        };
        add("prefilter", true, false);
        add("no-prefilter", false, false);
        add("onig-per-line", false, true);
        if (ov::bench::HaveProgram("rg"))
            benchmark::RegisterBenchmark(("peer/rg/" + p).c_str(), BM_Peer, p + " rg",
                                         "rg -c '" + p + "' '" + g_path + "'")
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
    }
    for (bool forward : {true, false})
        benchmark::RegisterBenchmark(forward ? "one-match/forward" : "one-match/backward", BM_Direction, forward)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
}

void PrintTable()
{
    std::printf("\n%-40s %8s %9s %7s\n", "run", "wall s", "lines", "x rg");
    for (const auto& [name, f] : g_rows) {
        const std::string pattern = name.substr(0, name.find(' '));
        auto rg = g_rows.find(pattern + " rg");
        const double ratio = rg != g_rows.end() && rg->second.seconds > 0 ? f.seconds / rg->second.seconds : 0;
        std::printf("%-40s %8.3f %9lld %7.2f\n", name.c_str(), f.seconds, (long long)f.count, ratio);
    }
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
    Generate();
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintTable();
    return 0;
}
