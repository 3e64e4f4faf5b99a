// The width conversions and the locale case of a whole document through the convert
// driver, over a text of ASCII words in lines of about 60 bytes (fixed seed), in memory on
// every worker: full width of every letter (every line changed, the same length), half
// width of that result back, and upper case by the simple mapping (id 1) against upper
// case with the locale "tr-TR" (id 10). Peers in the same run: a parallel copy of every
// line's text into fresh blocks and `iconv -f UTF-8 -t UTF-16LE` of the file, which only
// re-encodes.
//
//   convert_width_bench [--lines N] [benchmark options]     (default 17,500,000 lines, ~1 GiB)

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

const std::string& TextPath()
{
    static std::string path;
    if (!path.empty())
        return path;
    path = (ov::bench::ScratchFolder() / "convert_width.txt").string();
    ov::bench::WriteWordLines(path, g_nLines, 0x2545F4914F6CDD1Dull, [](std::string& line, auto& next) {
        const int word = int(3 + next() % 8);
        for (int k = 0; k < word; ++k) {
            const uint64_t r = next();
            line += char((r & 64 ? 'A' : 'a') + (r >> 8) % 26);
        }
    });
    return path;
}

/// A conversion row on a fresh document per iteration; first (when not 0xFFFF) converts it
/// untimed before.
void ConvertRow(benchmark::State& state, std::string name, uint32_t first, uint32_t id, const char16_t* locale)
{
    g_nMaxThread = g_nCores;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CConvertBenchDoc> doc = ov::bench::OpenConvertDoc(TextPath(), false);
        long changed = 0;
        const bool ready = doc && (first == 0xFFFF || ov::bench::ConvertWholeDoc(doc.get(), first, g_nCores, changed));
        state.ResumeTiming();
        if (!ready)
            return state.SkipWithError("open failed");
        if (!Timed(state, name, [&] { return ov::bench::ConvertWholeDoc(doc.get(), id, g_nCores, changed, locale); }))
            return state.SkipWithError("the conversion failed");
        state.counters["changed"] = double(changed);
        // Every line but the empty one after the last line end.
        if (changed < doc->GetLineCount() - 1)
            return state.SkipWithError("not every line changed");
    }
}

void CopyFloor(benchmark::State& state)
{
    ov::bench::ConvertFloorPass(state, TextPath(), "parallel copy", true, g_nCores);
}

void IconvPeer(benchmark::State& state)
{
    const std::string command = "iconv -f UTF-8 -t UTF-16LE < '" + TextPath() + "' > /dev/null";
    for (auto _ : state)
        if (!ov::bench::TimedCommand(state, "iconv", command))
            return state.SkipWithError("iconv failed");
}

void Register()
{
    const auto add = [](const std::string& name, auto fn, auto... args) { ov::bench::AddTimedRow(name, fn, args...); };
    add("Peer/iconv", IconvPeer);
    add("Peer/parallel_copy", CopyFloor);
    add("Width/full", ConvertRow, std::string("full width"), 0xFFFFu, 2u, static_cast<const char16_t*>(nullptr));
    add("Width/half_of_full", ConvertRow, std::string("half width of full"), 2u, 3u,
        static_cast<const char16_t*>(nullptr));
    add("Case/upper", ConvertRow, std::string("upper id 1"), 0xFFFFu, 1u, static_cast<const char16_t*>(nullptr));
    add("Case/upper_tr", ConvertRow, std::string("upper id 10 tr-TR"), 0xFFFFu, 10u,
        static_cast<const char16_t*>(u"tr-TR"));
}

using ov::bench::Ratio;

double Best(const std::string& name)
{
    return ov::bench::BestWall(name);
}

void PrintTable()
{
    ov::bench::PrintTimedRows();
    std::printf("full width / parallel copy %.2f (aim <= 1.0); iconv / full width %.2f (aim >= 3)\n",
                Ratio(Best("full width"), Best("parallel copy")), Ratio(Best("iconv"), Best("full width")));
    std::printf("half width of full / parallel copy %.2f (aim <= 1.2); id 10 tr-TR / id 1 %.2f (aim <= 2)\n",
                Ratio(Best("half width of full"), Best("parallel copy")),
                Ratio(Best("upper id 10 tr-TR"), Best("upper id 1")));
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
