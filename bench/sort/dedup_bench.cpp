// Duplicate removal over a file of 10 M lines of which about half repeat (fixed seed), in
// memory and read in place: removal keeping order against `awk '!seen[$0]++'`, the sorted
// removal (binary sort, then the adjacent road) against `sort -u`, removal by the third
// column against `sort -t, -k3,3 -u`, the undo of the removal, and the peak RSS of the
// removal against the document's own size. The count column proves the same work: lines
// kept by us and by the peer.
//
//   dedup_bench [--lines N] [benchmark options]     (default 10,000,000 lines)

#include "bench/support/best_seconds.h"
#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/doc_undo.h"
#include "bench/support/proc_status.h"
#include "core/document/basic_doc.h"
#include "core/document/read/read_workers.h"
#include "core/document/sort/delete_duplicates.h"
#include "core/document/sort/sort_doc.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/lines/sel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Has to be final before Register runs, because InputPath reads it once, when it writes the file.
int64_t g_nLines = 10'000'000;
// The limit for our workers and also the --parallel value of the sort peers, so both sides may use
// the same number of threads.
int g_nCores = 15;

/// Comma-separated lines of about 107 bytes: "record,<id>,<id mod 1000003>,dddd...";
/// about half of them repeat an earlier id.
const std::string& InputPath()
{
    // An empty path means the file is not written yet. The stream closes as the function returns,
    // so a caller finds the file complete.
    static std::string path;
    if (!path.empty())
        return path;
    path = (ov::bench::ScratchFolder() / "dedup.txt").string();
    std::ofstream out(path, std::ios::binary);
    uint64_t s = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return uint32_t(s >> 32);
    };
    const std::string filler(120, 'd');
    std::string line;
    for (int64_t i = 0; i < g_nLines; ++i) {
        // An odd draw gives the line its own number as id, an even one an id from 0 to i. The + 1
        // keeps the modulus from being zero on the first line.
        const uint64_t id = next() % 2 ? uint64_t(i) : uint64_t(next()) % uint64_t(i + 1);
        // The third column has at most 1,000,003 values: ids 5 and 1,000,008 both give 5. Removal
        // by column therefore also drops lines that differ as a whole.
        line = "record," + std::to_string(id) + "," + std::to_string(id % 1000003) + ",";
        // Fills the line to 106 characters. Id 9,999,999 makes a head of 22 (7 + 7 + 1 + 6 + 1)
        // and gets 84 of filler; no head comes near 106, so the subtraction cannot wrap.
        line.append(filler, 0, 106 - line.size());
        line += '\n';
        out << line;
    }
    return path;
}


// Returns null when the file cannot be read, which the caller must test. 65001 is the UTF-8 code
// page.
std::unique_ptr<CBasicDoc> OpenDoc(bool inPlace)
{
    auto doc = std::make_unique<CBasicDoc>(nullptr, nullptr);
    if (!ov::bench::ReadBenchDoc(*doc, InputPath(), 65001, inPlace))
        doc.reset();
    else
        doc->m_nCsvMode = 1;
    return doc;
}

ov::bench::BestSeconds g_seconds;
std::map<std::string, double> g_counts;

std::string Where(bool inPlace) { return inPlace ? " in place" : " memory"; }

/// Resident and peak resident kilobytes of the process (the peak can be reset).
using ov::bench::StatusKb;
using ov::bench::ResetPeak;

enum class EKind { KeepOrder, Sorted, Column };

// These texts joined with Where make the row names, and PrintTable looks them up as literals. A
// text changed here alone leaves Best without a match, and the ratio prints as 0.
const char* KindName(EKind kind)
{
    if (kind == EKind::KeepOrder)
        return "removal keeping order";
    return kind == EKind::Sorted ? "sorted removal" : "column removal";
}

/// One removal per iteration on a freshly opened document; the undo of the keep-order
/// removal is timed too.
void Removal(benchmark::State& state, EKind kind, bool inPlace)
{
    g_nMaxThread = g_nCores;
    for (auto _ : state) {
        state.PauseTiming();
        // Read before the document is opened, so that docKb is the growth caused by opening it.
        const int64_t before = StatusKb("VmRSS:");
        std::unique_ptr<CBasicDoc> doc = OpenDoc(inPlace);
        if (!doc) {
            state.SkipWithError("open failed");
            return;
        }
        const int64_t docKb = StatusKb("VmRSS:") - before;
        // The file ends in a newline, after which the document has one more, empty line; it is not
        // counted.
        const int64_t lines = doc->GetLineCount() - 1;
        // Placed after the load, so that the peak read further down belongs to the removal and not
        // to reading the file.
        ResetPeak();
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        int64_t count = 0;
        ov::HRESULT status = 0;
        if (kind == EKind::Sorted)
            status = doc->Sort(ov::ovSortBinaryComparison | ov::SortAscendingBit, u"", -1);
        const Clock::time_point sorted = Clock::now();
        // Sorting has made equal lines neighbours, so the sorted kind asks for the adjacent
        // comparison alone. A failed sort leaves its status set and skips this step.
        if (status == 0 && kind != EKind::Column)
            status = doc->DeleteDuplicates(kind == EKind::Sorted ? ov::dedup::ovAdjacentOnly : 0, &count);
        if (status == 0 && kind == EKind::Column) {
            // Columns count from zero here: 2 is the third one, the -k3,3 of the peer.
            const std::vector<CSortInfo> keys{{2, ov::sortdoc::ovRemoveDuplicates}};
            CPointU from{0, 0}, to{0, doc->GetLineCount() - 1};
            doc->GetEditState().m_bNewUndoGroup = true;
            status = doc->OnSortColumn(&keys, from, to, &count, u"", nullptr, nullptr, nullptr, 0, nullptr);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (status != 0) {
            state.SkipWithError("the removal failed");
            return;
        }
        const std::string name = std::string(KindName(kind)) + Where(inPlace);
        ov::bench::RecordBest(g_seconds, state, name, seconds);
        // The adjacent pass is part of the sorted total and also gets a row of its own. The count
        // test comes first because g_seconds[part] would insert 0 for a missing name, and no time
        // could beat that.
        if (kind == EKind::Sorted) {
            const std::string part = "adjacent pass of the sorted removal" + Where(inPlace);
            const double partSeconds = std::chrono::duration<double>(Clock::now() - sorted).count();
            if (!g_seconds.count(part) || partSeconds < g_seconds[part])
                g_seconds[part] = partSeconds;
        }
        g_counts[name] = double(lines - count);
        state.counters["kept"] = double(lines - count);
        // The document itself is part of the figure: one of 2,000,000 kB with a peak 5,000,000 kB
        // above the start gives 2.50. The peak is read before the undo, so the undo's memory stays
        // out of it.
        if (!inPlace && docKb > 0)
            g_counts[name + " peak/doc"] = double(StatusKb("VmHWM:") - before) / double(docKb);
        if (kind == EKind::KeepOrder) {
            const Clock::time_point undoStart = Clock::now();
            if (!ov::bench::UndoStep(*doc)) {
                state.SkipWithError("the undo failed");
                return;
            }
            const double undoSeconds = std::chrono::duration<double>(Clock::now() - undoStart).count();
            const std::string undoName = "undo of the removal" + Where(inPlace);
            if (!g_seconds.count(undoName) || undoSeconds < g_seconds[undoName])
                g_seconds[undoName] = undoSeconds;
            // Back at the input's line count if the undo restored the removed lines, so the table
            // shows whether it did.
            g_counts[undoName] = double(doc->GetLineCount() - 1);
        }
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}

/// An outside program over the file; its output lines are counted.
void Peer(benchmark::State& state, const char* name, const std::string& command)
{
    const std::string counted = (ov::bench::ScratchFolder() / "peer_lines.txt").string();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (std::system((command + " > '" + counted + "'").c_str()) != 0) {
            state.SkipWithError("the peer failed");
            return;
        }
        // The time is taken before the output file is read, so counting the lines costs the peer
        // nothing.
        ov::bench::RecordBest(g_seconds, state, name, std::chrono::duration<double>(Clock::now() - start).count());
        std::ifstream in(counted, std::ios::binary);
        int64_t lines = 0;
        for (std::string l; std::getline(in, l);)
            ++lines;
        g_counts[name] = double(lines);
        state.counters["kept"] = double(lines);
    }
    std::remove(counted.c_str());
}

void Register()
{
    auto add = [](const std::string& name, int iterations, auto fn, auto... args) {
        benchmark::RegisterBenchmark(name.c_str(), fn, args...)
            ->UseManualTime()
            ->Iterations(iterations)
            ->Unit(benchmark::kMillisecond);
    };
    // Writes the input file here, before any benchmark runs and whatever filter was given.
    const std::string file = "'" + InputPath() + "'";
    const std::string parallel = " --parallel=" + std::to_string(g_nCores);
    // LC_ALL=C makes the peers work on bytes instead of a locale's rules, as the binary sort on
    // our side does. The text before the command is the row name PrintTable looks up.
    add("Peer/awk", 1, Peer, "awk !seen[$0]++", "LC_ALL=C awk '!seen[$0]++' " + file);
    add("Peer/sort_u", 1, Peer, "sort -u", "LC_ALL=C sort -u" + parallel + " " + file);
    add("Peer/sort_k3_u", 1, Peer, "sort -t, -k3,3 -u", "LC_ALL=C sort -t, -k3,3 -u" + parallel + " " + file);
    add("KeepOrder/memory", 2, Removal, EKind::KeepOrder, false);
    add("KeepOrder/in_place", 2, Removal, EKind::KeepOrder, true);
    add("Sorted/memory", 2, Removal, EKind::Sorted, false);
    add("Sorted/in_place", 2, Removal, EKind::Sorted, true);
    add("Column/memory", 2, Removal, EKind::Column, false);
}

double Best(const std::string& name)
{
    const auto it = g_seconds.find(name);
    return it == g_seconds.end() ? 0 : it->second;
}

double Ratio(double a, double b) { return b > 0 ? a / b : 0; }

void PrintTable()
{
    std::printf("\n%-40s %10s %12s\n", "row", "best s", "count");
    for (const auto& [name, s] : g_seconds)
        std::printf("%-40s %10.3f %12.0f\n", name.c_str(), s, g_counts.count(name) ? g_counts[name] : 0.0);
    for (const auto& [name, c] : g_counts)
        if (name.find("peak/doc") != std::string::npos)
            std::printf("%-40s %10.2f\n", name.c_str(), c);
    std::printf("keeping order / awk: memory %.4f, in place %.4f (aim 0.05)\n",
                Ratio(Best("removal keeping order memory"), Best("awk !seen[$0]++")),
                Ratio(Best("removal keeping order in place"), Best("awk !seen[$0]++")));
    std::printf("sorted / sort -u: memory %.4f, in place %.4f (aim 0.1)\n",
                Ratio(Best("sorted removal memory"), Best("sort -u")),
                Ratio(Best("sorted removal in place"), Best("sort -u")));
    std::printf("column / sort -t, -k3,3 -u: memory %.4f\n",
                Ratio(Best("column removal memory"), Best("sort -t, -k3,3 -u")));
    std::printf("undo of the removal: memory %.3f s, in place %.3f s (aim 1 s)\n", Best("undo of the removal memory"),
                Best("undo of the removal in place"));
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    g_nCores = int(std::max(1u, std::min(15u, std::thread::hardware_concurrency())));
    // The removal keeps the old text of the whole document for its undo step.
    g_HostSettings.m_nMaxUndoSize = 0xFFFFFFFFu;
    Register();
    const int rc = ov::bench::RunWithCore(argc, argv);
    PrintTable();
    return rc;
}
