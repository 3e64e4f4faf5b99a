// The text sort end to end over a file of 10 M lines of 40 to 173 bytes (about 1 GiB), in
// memory and read in place: binary order, binary order ignoring case and locale order, each
// with its undo and redo, and locale order over a second file where one line in ten holds
// an accented letter (the locale keys give up and UTF-16 keys sort the range). Peers on the
// same files: GNU sort in the C locale and under a generated en_US.UTF-8 (skipped when the
// locale cannot be generated). Prints a table with the ratios and the peak resident memory
// each sort added, against the memory the document took when it was loaded.
//
//   text_sort_bench [--lines N] [benchmark options]     (default 10,000,000 lines)

#include "bench/support/best_seconds.h"
#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/doc_undo.h"
#include "bench/support/proc_status.h"
#include "core/document/basic_doc.h"
#include "core/document/read/read_workers.h"
#include "core/document/sort/sort_doc.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/lines/sel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace ov::sortdoc;

int64_t g_nLines = 10'000'000;
int g_nCores = 15;

/// The inputs: seeded lines of 40 to 173 bytes of printable ASCII words; in the accented
/// file one line in ten ends in an accented word.
const std::string& InputPath(bool accented)
{
    static std::string paths[2];
    std::string& path = paths[accented];
    if (path.empty()) {
        path = (ov::bench::ScratchFolder() / (accented ? "text_accented.txt" : "text_ascii.txt")).string();
        std::ofstream out(path, std::ios::binary);
        uint64_t s = 0x9E3779B97F4A7C15ull;
        auto next = [&] {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            return uint32_t(s >> 32);
        };
        static const char* const words[] = {"alpha", "Beta", "gamma", "Delta", "epsilon", "zeta", "Eta", "theta",
                                            "iota",  "kappa", "Lambda", "mu",   "nu",      "xi",   "omicron", "pi"};
        std::string line;
        for (int64_t i = 0; i < g_nLines; ++i) {
            const size_t length = 40 + next() % 134;
            line.clear();
            while (line.size() < length) {
                line += words[next() % 16];
                line += next() % 4 ? ' ' : char('0' + next() % 10);
            }
            line.resize(length);
            if (accented && next() % 10 == 0)
                line.replace(length - 6, 6, "caf\xC3\xA9!");
            line += '\n';
            out << line;
        }
    }
    return path;
}

using ov::bench::StatusKb;
using ov::bench::ResetPeak;

struct CLoaded {
    std::unique_ptr<CBasicDoc> doc;
    int64_t ownBytes = 0;  // resident growth when it was loaded
};

CLoaded& OpenDoc(bool inPlace, bool accented)
{
    static CLoaded loaded;
    static int key = -1;
    const int want = int(inPlace) + 2 * int(accented);
    if (key == want)
        return loaded;
    loaded.doc.reset();
    key = -1;
    const std::string& input = InputPath(accented);
    const int64_t before = StatusKb("VmRSS:");
    auto fresh = std::make_unique<CBasicDoc>(nullptr, nullptr);
    if (!ov::bench::ReadBenchDoc(*fresh, input, 65001, inPlace))
        return loaded;
    loaded.doc = std::move(fresh);
    loaded.ownBytes = (StatusKb("VmRSS:") - before) * 1024;
    key = want;
    return loaded;
}

ov::bench::BestSeconds g_seconds;
std::map<std::string, double> g_rss;  // peak growth / the document's own size

std::string Where(bool inPlace) { return inPlace ? " in place" : " memory"; }

/// One sort of the whole document, then its undo and redo, then undo again so that every
/// iteration starts from the file's order.
void SortOp(benchmark::State& state, bool inPlace, bool accented, const char* what, uint32_t flags)
{
    CLoaded& l = OpenDoc(inPlace, accented);
    if (!l.doc) {
        state.SkipWithError("open failed");
        return;
    }
    CBasicDoc& doc = *l.doc;
    g_nMaxThread = g_nCores;
    const std::string name = what + Where(inPlace);
    for (auto _ : state) {
        const int64_t rss = StatusKb("VmRSS:");
        ResetPeak();
        const Clock::time_point start = Clock::now();
        if (doc.Sort(flags, u"en-US", -1) != 0) {
            state.SkipWithError("sort failed");
            return;
        }
        ov::bench::RecordBest(g_seconds, state, name, std::chrono::duration<double>(Clock::now() - start).count());
        const double growth = double(StatusKb("VmHWM:") - rss) * 1024 / double(l.ownBytes);
        g_rss[name] = std::max(g_rss[name], growth);
        if (!ov::bench::UndoStep(doc, false)) {
            state.SkipWithError("undo failed");
            return;
        }
    }
}

void Peer(benchmark::State& state, const char* name, std::vector<std::string> args)
{
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (!ov::bench::RunQuiet(args)) {
            state.SkipWithError("peer failed");
            return;
        }
        ov::bench::RecordBest(g_seconds, state, name, std::chrono::duration<double>(Clock::now() - start).count());
    }
}

/// The folder of a generated en_US.UTF-8 for the locale peer, or empty when it cannot be made.
std::string PeerLocaleFolder()
{
    const std::string folder = (ov::bench::ScratchFolder() / "locale").string();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (ov::bench::RunQuiet({"localedef", "-i", "en_US", "-c", "-f", "UTF-8", folder + "/en_US.UTF-8"}))
        return folder;
    return {};
}

void Register()
{
    auto add = [](const std::string& name, auto fn, auto... args) {
        benchmark::RegisterBenchmark(name.c_str(), fn, args...)
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    };
    const std::string parallel = "--parallel=" + std::to_string(g_nCores);
    add("GnuSortC", Peer, "GNU sort C",
        std::vector<std::string>{"env", "LC_ALL=C", "sort", parallel, "-S", "8G", InputPath(false)});
    const std::string locale = PeerLocaleFolder();
    if (!locale.empty()) {
        for (bool accented : {false, true})
            add(std::string("GnuSortLocale/") + (accented ? "accented" : "ascii"), Peer,
                accented ? "GNU sort en_US accented" : "GNU sort en_US",
                std::vector<std::string>{"env", "LOCPATH=" + locale, "LC_ALL=en_US.UTF-8", "sort", parallel, "-S",
                                         "8G", InputPath(accented)});
    }
    for (bool inPlace : {false, true}) {
        const std::string w = inPlace ? "in_place" : "memory";
        add("Binary/" + w, SortOp, inPlace, false, "binary", ov::ovSortBinaryComparison | ov::SortAscendingBit);
        add("BinaryIgnoreCase/" + w, SortOp, inPlace, false, "binary ignore case",
            ov::ovSortBinaryComparison | ov::ovSortIgnoreCase | ov::SortAscendingBit);
        add("Locale/" + w, SortOp, inPlace, false, "locale", ov::SortAscendingBit);
        add("LocaleAccented/" + w, SortOp, inPlace, true, "locale accented", ov::SortAscendingBit);
    }
}

double Best(const std::string& name)
{
    const auto it = g_seconds.find(name);
    return it == g_seconds.end() ? 0 : it->second;
}

double Ratio(const std::string& a, const std::string& b) { return Best(b) > 0 ? Best(a) / Best(b) : 0; }

void PrintTable()
{
    std::printf("\n%-40s %10s %14s\n", "row", "best s", "peak RSS / doc");
    for (const auto& [name, s] : g_seconds) {
        if (g_rss.count(name))
            std::printf("%-40s %10.3f %14.3f\n", name.c_str(), s, g_rss[name]);
        else
            std::printf("%-40s %10.3f\n", name.c_str(), s);
    }
    for (bool inPlace : {false, true}) {
        const std::string w = Where(inPlace);
        std::printf("%-10s binary / GNU sort C: %.4f   locale / GNU sort en_US: %.4f   accented: %.4f\n", w.c_str(),
                    Ratio("binary" + w, "GNU sort C"), Ratio("locale" + w, "GNU sort en_US"),
                    Ratio("locale accented" + w, "GNU sort en_US accented"));
    }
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
