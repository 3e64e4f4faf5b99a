// The reference and escape conversions of a whole document through the convert driver, in
// memory on every worker, over a text of words in lines of about 60 bytes (fixed seed) in
// which 1 % of the letters are non-ASCII (é, ©, €) and 1 % of the words are "&", "<" or
// ">": named references (id 0x10001) and decoding them back (0x10002), universal character
// names (0x10004) and decoding them back (0x10003); and named references over pure ASCII
// text without "&", "$", "@" or "`", which writes nothing (checked). Peers in the same
// run: a parallel copy of every line's text into fresh blocks, a parallel read of every
// unit, and `sed` encoding the three markup characters of the file to /dev/null.
//
//   convert_escape_bench [--lines N] [benchmark options]     (default 17,500,000 lines, ~1 GiB)

#include "bench/support/bench_main.h"
#include "bench/support/convert_bench_doc.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace {

using ov::bench::CConvertBenchDoc;
using ov::bench::Timed;

int64_t g_nLines = 17'500'000;
int g_nCores = 15;

/// The non-ASCII letters and the markup words of the mixed text, in UTF-8.
const char* const Special[] = {"\xC3\xA9", "\xC2\xA9", "\xE2\x82\xAC"};
const char* const Markup[] = {"&", "<", ">"};

/// The mixed text (markup) or the pure ASCII one.
const std::string& TextPath(bool markup)
{
    static std::string paths[2];
    std::string& path = paths[markup];
    if (!path.empty())
        return path;
    path = (ov::bench::ScratchFolder() / (markup ? "convert_escape_mixed.txt" : "convert_escape_ascii.txt")).string();
    ov::bench::WriteWordLines(path, g_nLines, markup ? 0x9E3779B97F4A7C15ull : 0x2545F4914F6CDD1Dull,
                              [markup](std::string& line, auto& next) {
                                  if (markup && next() % 100 == 0) {
                                      line += Markup[next() % 3];
                                      return;
                                  }
                                  const int word = int(3 + next() % 8);
                                  for (int k = 0; k < word; ++k) {
                                      const uint64_t r = next();
                                      if (markup && r % 100 == 0)
                                          line += Special[(r >> 8) % 3];
                                      else
                                          line += char('a' + (r >> 8) % 26);
                                  }
                              });
    return path;
}

constexpr uint32_t NoId = 0xFFFFFFFF;

/// A conversion row on a fresh document per iteration; first (when not NoId) converts it
/// untimed before. A row on the ASCII text must write nothing.
void ConvertRow(benchmark::State& state, std::string name, bool markup, uint32_t first, uint32_t id)
{
    g_nMaxThread = g_nCores;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CConvertBenchDoc> doc = ov::bench::OpenConvertDoc(TextPath(markup), false);
        long changed = 0;
        const bool ready = doc && (first == NoId || ov::bench::ConvertWholeDoc(doc.get(), first, g_nCores, changed));
        state.ResumeTiming();
        if (!ready)
            return state.SkipWithError("open failed");
        if (!Timed(state, name, [&] { return ov::bench::ConvertWholeDoc(doc.get(), id, g_nCores, changed); }))
            return state.SkipWithError("the conversion failed");
        state.counters["changed"] = double(changed);
        state.counters["lines"] = double(doc->GetLineCount());
        if (!markup && changed != 0)
            return state.SkipWithError("a conversion that should change nothing wrote lines");
        if (markup && changed == 0)
            return state.SkipWithError("nothing changed");
    }
}

void FloorPass(benchmark::State& state, bool copy)
{
    ov::bench::ConvertFloorPass(state, TextPath(copy), copy ? "parallel copy" : "parallel read of ascii", copy,
                                g_nCores);
}

void SedPeer(benchmark::State& state)
{
    const std::string command =
        "LC_ALL=C sed -e 's/&/\\&amp;/g; s/</\\&lt;/g; s/>/\\&gt;/g' '" + TextPath(true) + "' > /dev/null";
    for (auto _ : state)
        if (!ov::bench::TimedCommand(state, "sed", command))
            return state.SkipWithError("sed failed");
}

void Register()
{
    const auto add = [](const std::string& name, auto fn, auto... args) { ov::bench::AddTimedRow(name, fn, args...); };
    add("Peer/sed", SedPeer);
    add("Peer/parallel_copy", FloorPass, true);
    add("Peer/parallel_read_ascii", FloorPass, false);
    add("Named/encode", ConvertRow, std::string("named refs"), true, NoId, 0x10001u);
    add("Named/decode", ConvertRow, std::string("decode refs"), true, 0x10001u, 0x10002u);
    add("Ucn/encode", ConvertRow, std::string("escape ucn"), true, NoId, 0x10004u);
    add("Ucn/decode", ConvertRow, std::string("unescape ucn"), true, 0x10004u, 0x10003u);
    add("Named/ascii", ConvertRow, std::string("named refs of ascii"), false, NoId, 0x10001u);
}

using ov::bench::Ratio;

double Best(const std::string& name)
{
    return ov::bench::BestWall(name);
}

void PrintTable()
{
    ov::bench::PrintTimedRows();
    std::printf("named refs / parallel copy %.2f (aim <= 1.5); sed / named refs %.2f (aim >= 5)\n",
                Ratio(Best("named refs"), Best("parallel copy")), Ratio(Best("sed"), Best("named refs")));
    std::printf("decode refs / parallel copy %.2f (aim <= 1.5); escape ucn / parallel copy %.2f (aim <= 1.5); "
                "unescape ucn / parallel copy %.2f (aim <= 1.5)\n",
                Ratio(Best("decode refs"), Best("parallel copy")), Ratio(Best("escape ucn"), Best("parallel copy")),
                Ratio(Best("unescape ucn"), Best("parallel copy")));
    std::printf("named refs of ascii / parallel read %.2f (aim <= 1.1)\n",
                Ratio(Best("named refs of ascii"), Best("parallel read of ascii")));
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
