// The selection conversions of a whole document through the convert driver, over a text of
// lines of about 60 bytes (fixed seed): upper case of mixed-case text in memory on every
// worker and on one, and read in place from its UTF-8 file; lower case of lower-case text
// and form C of composed text (nothing written); form D of Latin text with one accented
// letter in ten. Peers in the same run: a parallel copy of every line's text into fresh
// blocks (every unit read and written once), a parallel read of every unit, and
// `tr a-z A-Z` of the file to /dev/null and to a file.
//
//   selection_convert_bench [--lines N] [benchmark options]     (default 17,500,000 lines, ~1 GiB)

#include "bench/support/bench_main.h"
#include "bench/support/convert_bench_doc.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

using ov::bench::CConvertBenchDoc;
using ov::bench::Timed;

int64_t g_nLines = 17'500'000;
int g_nCores = 15;

/// The two texts: mixed case ASCII words, and lower-case Latin words in which one letter in
/// ten is a composed accented letter (written as UTF-8).
const std::string& TextPath(bool latin)
{
    static std::string paths[2];
    std::string& path = paths[latin];
    if (!path.empty())
        return path;
    path = (ov::bench::ScratchFolder() / (latin ? "convert_latin.txt" : "convert_mixed.txt")).string();
    std::ofstream out(path, std::ios::binary);
    uint64_t s = latin ? 0x9E3779B97F4A7C15ull : 0x2545F4914F6CDD1Dull;
    auto next = [&] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    };
    std::string line;
    for (int64_t i = 0; i < g_nLines; ++i) {
        line.clear();
        while (line.size() < 58) {
            const int word = int(3 + next() % 8);
            for (int k = 0; k < word; ++k) {
                const uint64_t r = next();
                if (latin && r % 10 == 0)
                    line += "\xC3\xA9";  // U+00E9
                else if (latin)
                    line += char('a' + r % 26);
                else
                    line += char((r & 64 ? 'A' : 'a') + (r >> 8) % 26);
            }
            line += ' ';
        }
        line.back() = '\n';
        out.write(line.data(), std::streamsize(line.size()));
    }
    return path;
}

std::unique_ptr<CConvertBenchDoc> OpenDoc(bool latin, bool inPlace)
{
    return ov::bench::OpenConvertDoc(TextPath(latin), inPlace);
}

void PeerPass(benchmark::State& state, bool copy)
{
    ov::bench::ConvertFloorPass(state, TextPath(false), copy ? "parallel copy" : "parallel read", copy, g_nCores);
}

/// A conversion row: a fresh document per iteration when the conversion changes it.
void ConvertRow(benchmark::State& state, std::string name, bool latin, bool inPlace, uint32_t id, int workers,
                bool writesNothing)
{
    g_nMaxThread = g_nCores;
    std::unique_ptr<CConvertBenchDoc> doc;
    for (auto _ : state) {
        state.PauseTiming();
        if (!doc || !writesNothing)
            doc = OpenDoc(latin, inPlace);
        state.ResumeTiming();
        if (!doc)
            return state.SkipWithError("open failed");
        long changed = 0;
        if (!Timed(state, name, [&] { return ov::bench::ConvertWholeDoc(doc.get(), id, workers, changed); }))
            return state.SkipWithError("the conversion failed");
        state.counters["changed"] = double(changed);
        if (writesNothing && changed != 0)
            return state.SkipWithError("a conversion that should change nothing wrote lines");
    }
}

void TrPeer(benchmark::State& state, bool toFile)
{
    const std::string out = toFile ? (ov::bench::ScratchFolder() / "convert_tr.txt").string() : "/dev/null";
    const std::string command = "LC_ALL=C tr a-z A-Z < '" + TextPath(false) + "' > '" + out + "'";
    for (auto _ : state)
        if (!ov::bench::TimedCommand(state, toFile ? "tr to a file" : "tr", command))
            return state.SkipWithError("tr failed");
}

void Register()
{
    const auto add = [](const std::string& name, auto fn, auto... args) { ov::bench::AddTimedRow(name, fn, args...); };
    add("Peer/tr", TrPeer, false);
    add("Peer/tr_to_file", TrPeer, true);
    add("Peer/parallel_copy", PeerPass, true);
    add("Peer/parallel_read", PeerPass, false);
    add("Upper/all/memory", ConvertRow, std::string("upper all memory"), false, false, 1u, g_nCores, false);
    add("Upper/one/memory", ConvertRow, std::string("upper one memory"), false, false, 1u, 1, false);
    add("Upper/all/in_place", ConvertRow, std::string("upper all in place"), false, true, 1u, g_nCores, false);
    add("Lower/unchanged", ConvertRow, std::string("lower of lower case"), true, false, 0u, g_nCores, true);
    add("NFC/unchanged", ConvertRow, std::string("nfc of composed"), true, false, 5u, g_nCores, true);
    add("NFD/latin", ConvertRow, std::string("nfd of latin"), true, false, 6u, g_nCores, false);
}

using ov::bench::Ratio;

double Best(const std::string& name)
{
    return ov::bench::BestWall(name);
}

void PrintTable()
{
    ov::bench::PrintTimedRows();
    std::printf("upper all memory / parallel copy %.2f (aim <= 1.0); tr / upper all memory %.2f (aim >= 5)\n",
                Ratio(Best("upper all memory"), Best("parallel copy")), Ratio(Best("tr"), Best("upper all memory")));
    std::printf("tr to a file / upper all in place %.2f (aim > 1); upper one / all %.2f (aim >= 8)\n",
                Ratio(Best("tr to a file"), Best("upper all in place")),
                Ratio(Best("upper one memory"), Best("upper all memory")));
    std::printf("lower of lower case / parallel read %.2f (aim <= 1.2); nfc of composed / parallel read %.2f "
                "(aim <= 1.5); nfd of latin / parallel copy %.2f\n",
                Ratio(Best("lower of lower case"), Best("parallel read")),
                Ratio(Best("nfc of composed"), Best("parallel read")),
                Ratio(Best("nfd of latin"), Best("parallel copy")));
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    g_nCores = int(std::max(1u, std::min(15u, std::thread::hardware_concurrency())));
    Register();
    const int rc = ov::bench::RunWithCore(argc, argv);
    PrintTable();
    return rc;
}
