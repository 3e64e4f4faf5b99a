// Mode detection, number alignment and the line breaks held inside lines, on UTF-8 CSV
// files read in place: DetectCSV on a 1 MiB and a large file (16 lines examined, so the two
// should take the same time), AlignNumbersRight (99 lines), the checking form of
// RemoveInlineNL on a file without breaks (15 threads), and the split of a file whose
// records run over lines (1 % of them), as the collection of its runs on the zones alone
// and as the whole call with the replacement. Peer: `wc -l` on the same file. After the
// runs a table gives every row's best time and its ratio to `wc -l` of its file.
//
// The files come from a fixed seed: about 70 bytes a record, eight cells, two quoted.
// `--mib N` sets the size of the large files (default 1024).

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/bench_rng.h"
#include "bench/support/csv_bench_doc.h"
#include "core/document/basic_doc.h"
#include "core/document/csv/inline_nl.h"
#include "core/document/read/read_workers.h"
#include "core/document/replace/replace_records.h"
#include "core/runtime/host/core_globals.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int64_t g_nMiB = 1024;

using ov::bench::CRng;

/// Writes about mib MiB of records; multi: one record in a hundred holds a line break in
/// its quoted cell. Returns the line count.
int64_t WriteCsv(const std::string& path, int64_t mib, bool multi)
{
    std::ofstream out(path, std::ios::binary);
    const int64_t target = mib * 1024 * 1024;
    CRng rng{0x9E3779B97F4A7C15ull};
    const char* words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
    std::string rec;
    int64_t written = 0, lines = 0;
    while (written < target) {
        rec = std::to_string(lines) + ",\"" + words[rng.Next() % 8] + " " + words[rng.Next() % 8] + "\"";
        for (int c = 0; c < 5; ++c)
            rec += "," + std::to_string(rng.Next() % 1000000);
        const bool broken = multi && rng.Next() % 100 == 0;
        rec += std::string(",\"") + words[rng.Next() % 8] + (broken ? "\n" : " ") + words[rng.Next() % 8] + "\"\n";
        out << rec;
        written += int64_t(rec.size());
        lines += broken ? 2 : 1;
    }
    return lines;
}

enum EFile { FileSmall = 0, FileLarge = 1, FileMulti = 2 };
const char* const FileNames[] = {"1 MiB", "large", "large multi"};

struct CInput {
    std::string path;
    int64_t lines = 0;
};

const CInput& Input(int file)
{
    static std::map<int, CInput> inputs;
    auto it = inputs.find(file);
    if (it == inputs.end()) {
        CInput in;
        in.path = (ov::bench::ScratchFolder() / (std::string("detect") + std::to_string(file) + ".csv")).string();
        in.lines = WriteCsv(in.path, file == FileSmall ? 1 : g_nMiB, file == FileMulti);
        it = inputs.emplace(file, in).first;
    }
    return it->second;
}

std::unique_ptr<CBasicDoc> Open(int file)
{
    return ov::bench::OpenBenchDoc(Input(file).path, 65001, true);
}

/// One document at a time, opened read in place on first use.
CBasicDoc* Doc(int file)
{
    static std::unique_ptr<CBasicDoc> doc;
    static int key = -1;
    if (key != file) {
        doc.reset();
        doc = Open(file);
        key = doc ? file : -1;
    }
    return doc.get();
}

std::map<std::string, double> g_seconds;
std::map<std::string, int> g_files;

void Record(benchmark::State& state, const std::string& name, int file, double seconds)
{
    state.SetIterationTime(seconds);
    if (!g_seconds.count(name) || seconds < g_seconds[name])
        g_seconds[name] = seconds;
    g_files[name] = file;
}

template <class F>
double Seconds(F&& f)
{
    const Clock::time_point start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void WcL(benchmark::State& state, int file)
{
    const CInput& in = Input(file);
    for (auto _ : state) {
        bool ok = false;
        const double s = Seconds([&] { ok = ov::bench::RunQuiet({"wc", "-l", in.path}); });
        if (!ok) {
            state.SkipWithError("wc failed");
            return;
        }
        Record(state, std::string("wc -l ") + FileNames[file], file, s);
    }
}

void Detect(benchmark::State& state, int file)
{
    CBasicDoc* doc = Doc(file);
    if (!doc) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        doc->ChangeCsvMode(0);
        bool found = false;
        const double s = Seconds([&] { found = doc->DetectCSV(true); });
        if (!found || doc->m_nCsvMode != 1) {
            state.SkipWithError("the file was not detected as comma-separated");
            return;
        }
        Record(state, std::string("DetectCSV ") + FileNames[file], file, s);
    }
}

void Align(benchmark::State& state, int file)
{
    CBasicDoc* doc = Doc(file);
    if (!doc) {
        state.SkipWithError("open failed");
        return;
    }
    doc->m_nCsvMode = 1;
    doc->m_anSepPos.assign(8, 10);
    for (auto _ : state) {
        bool any = false;
        const double s = Seconds([&] { any = doc->AlignNumbersRight(); });
        if (!any) {
            state.SkipWithError("no number column found");
            return;
        }
        Record(state, std::string("AlignNumbersRight ") + FileNames[file], file, s);
    }
}

void Check(benchmark::State& state, int threads)
{
    g_nMaxThread = threads;
    CBasicDoc* doc = Doc(FileLarge);
    if (!doc) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        ov::HRESULT status = -1;
        const double s = Seconds([&] { status = doc->RemoveInlineNL(true); });
        if (status != 0) {
            state.SkipWithError("the check failed");
            return;
        }
        Record(state, "RemoveInlineNL check " + std::to_string(threads) + "t large", FileLarge, s);
    }
    state.counters["lines"] = double(doc->GetLineCount());
}

/// A fresh document of the multi-line file with its records joined by the layout.
std::unique_ptr<CBasicDoc> JoinedDoc()
{
    std::unique_ptr<CBasicDoc> doc = Open(FileMulti);
    if (!doc)
        return nullptr;
    doc->m_nCsvMode = 1;
    const int64_t n = doc->LayoutLineCount();
    CDocProgress progress;
    doc->AdjustSepPos2(0, n, 0, n, true, 0x08, -1, &progress, nullptr);
    return doc;
}

/// The runs collected on zones of 15 threads halved, as RemoveInlineNL cuts them.
size_t CollectOnZones(CBasicDoc& doc, int zones)
{
    std::vector<CReplaceInfo> list;
    CInlineNLHeap heap;
    heap.EnsureHeap();
    std::mutex lock;
    const int64_t lines = doc.GetLogicalLines();
    std::vector<std::thread> team;
    for (int k = 0; k < zones; ++k) {
        const int64_t a = lines / zones * k, b = k == zones - 1 ? lines : a + lines / zones;
        team.emplace_back([&, a, b] { doc.AsyncRemoveInlineNLZone(a, b, &list, &heap, &lock, false, false); });
    }
    for (std::thread& t : team)
        t.join();
    return list.size();
}

void Split(benchmark::State& state, bool whole)
{
    g_nMaxThread = 15;
    for (auto _ : state) {
        std::unique_ptr<CBasicDoc> doc = JoinedDoc();
        if (!doc) {
            state.SkipWithError("open failed");
            return;
        }
        const int64_t joined = doc->GetLineCount();
        ov::HRESULT status = 0;
        size_t runs = 0;
        const double s = whole ? Seconds([&] { status = doc->RemoveInlineNL(false); })
                               : Seconds([&] { runs = CollectOnZones(*doc, 7); });
        if (status != 0 || (whole ? doc->GetLineCount() <= joined : runs == 0)) {
            state.SkipWithError("the split did not happen");
            return;
        }
        Record(state, whole ? "RemoveInlineNL split 15t large multi" : "collect on 7 zones large multi", FileMulti,
               s);
    }
}

void Register()
{
    auto reg = [](const std::string& id, auto fn, auto arg, int iterations) {
        benchmark::RegisterBenchmark(id.c_str(), fn, arg)
            ->UseManualTime()
            ->Iterations(iterations)
            ->Unit(benchmark::kMillisecond);
    };
    for (int file : {FileSmall, FileLarge, FileMulti})
        reg(std::string("Peer/wc_l/") + std::to_string(file), WcL, file, 3);
    for (int file : {FileSmall, FileLarge}) {
        reg(std::string("DetectCSV/") + std::to_string(file), Detect, file, 20);
        reg(std::string("AlignNumbersRight/") + std::to_string(file), Align, file, 20);
    }
    for (int threads : {1, 15})
        reg("RemoveInlineNL/check/" + std::to_string(threads) + "t", Check, threads, 3);
    reg("RemoveInlineNL/collect_zones", Split, false, 2);
    reg("RemoveInlineNL/split", Split, true, 2);
}

void PrintTable()
{
    std::printf("\n%-40s %12s %9s\n", "row", "best ms", "/ wc -l");
    for (const auto& [name, s] : g_seconds) {
        const auto wc = g_seconds.find(std::string("wc -l ") + FileNames[g_files[name]]);
        const double ratio = wc != g_seconds.end() && wc->second > 0 ? s / wc->second : 0;
        std::printf("%-40s %12.3f %9.3f\n", name.c_str(), s * 1000, ratio);
    }
    const auto small = g_seconds.find("DetectCSV 1 MiB"), large = g_seconds.find("DetectCSV large");
    if (small != g_seconds.end() && large != g_seconds.end() && small->second > 0)
        std::printf("%-40s %12s %9.3f\n", "DetectCSV large / 1 MiB", "", large->second / small->second);
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeMibOption(argc, argv, g_nMiB);
    Register();
    const int rc = ov::bench::RunWithCore(argc, argv);
    PrintTable();
    return rc;
}
