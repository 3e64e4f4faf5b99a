#pragma once
// The corpus of the replace benchmarks: fixed-seed UTF-8 files of ASCII words, about 100
// bytes a line, "needle42" on one line in 1,000 (sparse) or on every line (dense),
// "id=<digits>;" on one line in 100; and the figures of a run.

#include "bench/support/bench_files.h"
#include "core/runtime/host/host_settings.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>

namespace ov::bench {

inline uint64_t g_nReplaceCorpusBytes = uint64_t(1) << 30;

struct CCorpus {
    const char* name;
    int every;
    std::string path;
    int64_t lines = 0;
};
inline CCorpus g_replaceCorpora[] = {{"sparse", 1000, {}, 0}, {"dense", 1, {}, 0}};

struct CFigures {
    double seconds = 0;
    int64_t count = -1;
};
inline std::map<std::string, CFigures> g_replaceRows;

/// Writes the corpus file (named prefix + its name) of g_nReplaceCorpusBytes.
inline void Generate(CCorpus& corpus, const std::string& prefix)
{
    corpus.path = (ScratchFolder() / (prefix + corpus.name + ".txt")).string();
    static const char* const Words[] = {"alpha", "bravo", "charlie", "delta", "echo",   "foxtrot", "golf",
                                        "hotel", "india", "juliet",  "kilo",  "lima",   "mike",    "november",
                                        "oscar", "papa",  "quebec",  "romeo", "sierra", "tango",   "Uniform",
                                        "Victor", "whiskey", "xray", "yankee", "zulu",  "needle",  "17"};
    std::mt19937_64 rng(42 + uint64_t(corpus.every));
    std::ofstream out(corpus.path, std::ios::binary);
    std::string line, buffer;
    uint64_t written = 0;
    int64_t lines = 0;
    while (written < g_nReplaceCorpusBytes) {
        line.clear();
        while (line.size() < 90) {
            line += Words[rng() % std::size(Words)];
            line += ' ';
        }
        if (rng() % uint64_t(corpus.every) == 0)
            line.insert(rng() % line.size(), "needle42");
        if (rng() % 100 == 0)
            line += "id=" + std::to_string(rng() % 100000) + ";";
        line += '\n';
        buffer += line;
        written += line.size();
        ++lines;
        if (buffer.size() > (1u << 24)) {
            out.write(buffer.data(), std::streamsize(buffer.size()));
            buffer.clear();
        }
    }
    out.write(buffer.data(), std::streamsize(buffer.size()));
    corpus.lines = lines;
}

/// The main program of a replace benchmark: `--size MIB` sets the corpus size, the core
/// starts, both corpora are made (file names beginning with prefix), `registerRuns()`
/// registers the runs, they run, `printTable()` prints the ratios, the files go.
inline int RunReplaceBench(int argc, char** argv, const std::string& prefix, void (*registerRuns)(),
                           void (*printTable)(), void (*beforeTable)() = nullptr)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc)
            g_nReplaceCorpusBytes = std::strtoull(argv[++i], nullptr, 10) << 20;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    ov::StartCore();
    for (CCorpus& corpus : g_replaceCorpora)
        Generate(corpus, prefix);
    registerRuns();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeTable)
        beforeTable();
    printTable();
    for (CCorpus& corpus : g_replaceCorpora)
        std::remove(corpus.path.c_str());
    return 0;
}

}  // namespace ov::bench
