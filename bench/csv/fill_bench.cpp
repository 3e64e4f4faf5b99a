// Auto fill of column 3 over every line of a 12-column CSV (unquoted), held in memory and
// read in place from a UTF-8 and a UTF-16 LE file:
// - the series "ID" + 8-digit number + "-x" and a copy of three values, through
//   CDocCore::AutoFill_SetColumn with the caller's copy of the old text (taken before, not
//   timed: the road of the view's fill command) and with the fill taking its own copy
//   (the script's road), on 15 threads and on one;
// - a same-length fill (the series again, one higher: every cell keeps its 13 units), with
//   the arena blocks it took printed;
// - against a plain copy of the file (`cp` to /dev/shm) and the awk one-liners doing the
//   same transformation, `awk -F, -v OFS=, '{$4=sprintf("ID%08d-x", NR-1)}1'` and
//   `awk -F, -v OFS=, 'BEGIN{split("a b c",v," ")}{$4=v[(NR-1)%3+1]}1'`.
// After the series run on the UTF-8 file in memory, the lines are compared with awk's
// output read back (counter awk_same: 1 when every line equals).
// Peers that are not installed are skipped.
//
// The file comes from a fixed seed, about 100 bytes a line; `--mib N` sets the size of the
// UTF-8 file (default 1024: about 10,000,000 lines). Each repetition opens the document
// again (not timed).

#include "bench/support/bench_files.h"
#include "bench/support/bench_rng.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/peer_runs.h"
#include "bench/support/ratio_reporter.h"
#include "bench/support/table_text.h"
#include "core/document/basic_doc.h"
#include "core/document/csv/auto_fill.h"
#include "core/document/history/range_text.h"
#include "core/document/read/read_workers.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/view/basic_view_status.h"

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

using ov::bench::CRng;

std::string TableText()
{
    return ov::bench::TableText(g_nMiB * 1024 * 1024, 0x2545F4914F6CDD1Dull, Columns, ',',
                                [](std::string& line, int64_t y, int c, CRng& rng) {
                                    ov::bench::AppendColumnsTableCell(line, y, c, false, rng);
                                });
}

enum EFile { Utf8 = 0, Utf16 = 1 };
const char* const FileNames[] = {"utf8", "utf16"};

const std::string& Input(int file)
{
    static std::map<int, std::string> paths;
    auto it = paths.find(file);
    if (it == paths.end()) {
        const std::string path = (ov::bench::ScratchFolder() / (std::string(FileNames[file]) + ".csv")).string();
        const std::string text = TableText();
        std::ofstream out(path, std::ios::binary);
        if (file == Utf16) {
            std::string wide;
            wide.reserve(text.size() * 2);
            for (char c : text) {
                wide += c;
                wide += '\0';
            }
            out << wide;
        } else {
            out << text;
        }
        it = paths.emplace(file, path).first;
    }
    return it->second;
}

using ov::bench::U16;

/// storage: 0 memory, 1 read in place.
std::unique_ptr<CBasicDoc> OpenDoc(int file, int storage)
{
    std::unique_ptr<CBasicDoc> doc = ov::bench::OpenBenchDoc(Input(file), file == Utf16 ? 65537 : 65001, storage == 1);
    if (!doc)
        return nullptr;
    doc->m_nCsvMode = 1;  // the comma mode with quoted cells
    for (int c = 0; c < Columns; ++c)
        doc->m_anSepPos.push_back(10 * (c + 1));
    return doc;
}

void Peer(benchmark::State& state, const std::vector<std::string>& command, int file)
{
    ov::bench::TimePeer(state, command, [&]() -> const std::string& { return Input(file); });
}

const char* const SeriesAwk = "awk -F, -v OFS=, '{$4=sprintf(\"ID%08d-x\", NR-1)}1'";
const char* const CopyAwk = "awk -F, -v OFS=, 'BEGIN{split(\"a b c\",v,\" \")}{$4=v[(NR-1)%3+1]}1'";

/// 1 when every line of the document equals the line awk wrote for it.
double SameAsAwk(CBasicDoc& doc, int64_t lines)
{
    const std::string out = (ov::bench::ScratchFolder() / "awk_series.csv").string();
    if (!ov::bench::RunQuiet({"sh", "-c", std::string(SeriesAwk) + " \"$0\" > \"$1\"", Input(Utf8), out}))
        return -1;
    std::ifstream in(out, std::ios::binary);
    std::string line;
    int64_t y = 0;
    bool same = true;
    while (same && std::getline(in, line)) {
        const std::u16string got = ov::GetLineCString(&doc, y++);
        same = got == U16(line);
    }
    std::filesystem::remove(out);
    return same && y == lines ? 1 : 0;
}

enum class EFill { Series, Copy, SameLength };
enum class ERoad { CallerText, SelfTaken };

void Fill(benchmark::State& state, int file, int storage, EFill what, ERoad road, int threads)
{
    g_nMaxThread = threads;
    // The old text of the whole document fits the undo limit.
    const unsigned undoSize = g_HostSettings.m_nMaxUndoSize;
    g_HostSettings.m_nMaxUndoSize = 0xFFFFFFFFu;
    const std::vector<std::u16string> values = {u"a", u"b", u"c"};
    int64_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CBasicDoc> doc = OpenDoc(file, storage);
        if (!doc) {
            state.SkipWithError("open failed");
            break;
        }
        lines = doc->GetLineCount();
        if (lines > 0 && doc->GetLineLength(lines - 1, true) == 0)
            --lines;
        if (what == EFill::SameLength &&
            doc->AutoFill_SetColumn(AutoFillSeries, 3, 0, lines, nullptr, u"ID", u"-x", 0, 1, 8, nullptr) != 0) {
            state.SkipWithError("the first fill failed");
            break;
        }
        std::unique_ptr<char16_t[]> oldText;
        int64_t oldLength = 0;
        if (road == ERoad::CallerText &&
            GetRangeText(doc.get(), CPointU{0, 0}, CPointU{doc->GetLineLength(lines - 1, true), lines - 1}, &oldText,
                         &oldLength) != 0) {
            state.SkipWithError("the old text was not taken");
            break;
        }
        const char16_t* old = road == ERoad::CallerText ? (oldText ? oldText.get() : u"") : nullptr;
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        int32_t used = 0;
        const ov::HRESULT status =
            what == EFill::Copy
                ? doc->AutoFill_SetColumn(AutoFillCopy, 3, 0, lines, &values, u"", u"", 0, 0, 0, &used, old, oldLength)
                : doc->AutoFill_SetColumn(AutoFillSeries, 3, 0, lines, nullptr, u"ID", u"-x",
                                          what == EFill::SameLength ? 1 : 0, 1, 8, &used, old, oldLength);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (status != 0) {
            state.SkipWithError("the fill failed");
            break;
        }
        state.PauseTiming();
        state.counters["threads"] = double(used);
        state.counters["arena_blocks"] = double(doc->m_nAutoFillArenaBlocks);
        if (what == EFill::Series && file == Utf8 && storage == 0 && road == ERoad::CallerText && threads == Threads &&
            ov::bench::HaveProgram("awk"))
            state.counters["awk_same"] = SameAsAwk(*doc, lines);
        doc.reset();
        state.ResumeTiming();
    }
    g_HostSettings.m_nMaxUndoSize = undoSize;
    state.counters["lines"] = double(lines);
}

const char* const StorageNames[] = {"memory", "in_place"};
const char* const FillNames[] = {"series", "copy", "same_length"};
const char* const RoadNames[] = {"caller_text", "self_taken"};

std::string FillName(EFill what, int file, int storage, ERoad road, int threads)
{
    return std::string("AutoFill/") + FillNames[int(what)] + "/" + FileNames[file] + "/" + StorageNames[storage] +
           "/" + RoadNames[int(road)] + "/" + std::to_string(threads);
}

void Register()
{
    auto timed = [](benchmark::internal::Benchmark* b, int iterations) {
        b->UseManualTime()->Iterations(iterations)->Unit(benchmark::kMillisecond);
    };
    timed(benchmark::RegisterBenchmark("Peer/cp_to_shm", Peer,
                                       std::vector<std::string>{"sh", "-c",
                                                                "d=$(mktemp -d /dev/shm/ov-bench-XXXXXX) && cp -- "
                                                                "\"$0\" \"$d/copy\"; r=$?; rm -rf \"$d\"; exit $r"},
                                       int(Utf8)),
          3);
    timed(benchmark::RegisterBenchmark(
              "Peer/awk_series", Peer,
              std::vector<std::string>{"sh", "-c", std::string(SeriesAwk) + " \"$0\" > /dev/null"}, int(Utf8)),
          1);
    timed(benchmark::RegisterBenchmark("Peer/awk_copy", Peer,
                                       std::vector<std::string>{"sh", "-c", std::string(CopyAwk) + " \"$0\" > /dev/null"},
                                       int(Utf8)),
          1);
    struct Where {
        int file, storage;
    };
    const Where places[] = {{Utf8, 0}, {Utf8, 1}, {Utf16, 1}};
    for (const Where& w : places)
        for (EFill what : {EFill::Series, EFill::Copy})
            for (ERoad road : {ERoad::CallerText, ERoad::SelfTaken})
                timed(benchmark::RegisterBenchmark(FillName(what, w.file, w.storage, road, Threads).c_str(), Fill,
                                                   w.file, w.storage, what, road, Threads),
                      2);
    for (const Where& w : places)
        timed(benchmark::RegisterBenchmark(FillName(EFill::Series, w.file, w.storage, ERoad::CallerText, 1).c_str(),
                                           Fill, w.file, w.storage, EFill::Series, ERoad::CallerText, 1),
              1);
    timed(benchmark::RegisterBenchmark(FillName(EFill::SameLength, Utf8, 0, ERoad::CallerText, Threads).c_str(), Fill,
                                       int(Utf8), 0, EFill::SameLength, ERoad::CallerText, Threads),
          2);
}

}  // namespace

int main(int argc, char** argv)
{
    Register();
    const std::string m = "/iterations:3/manual_time", one = "/iterations:1/manual_time",
                      two = "/iterations:2/manual_time";
    std::vector<ov::bench::CRatioRow> rows;
    struct Where {
        int file, storage;
        const char* label;
    };
    static const Where places[] = {{Utf8, 0, "UTF-8 memory"}, {Utf8, 1, "UTF-8 in place"}, {Utf16, 1, "UTF-16 in place"}};
    static std::vector<std::string> labels;
    labels.reserve(64);
    for (const Where& w : places) {
        for (EFill what : {EFill::Series, EFill::Copy}) {
            const char* peer = what == EFill::Series ? "Peer/awk_series" : "Peer/awk_copy";
            for (ERoad road : {ERoad::CallerText, ERoad::SelfTaken}) {
                const std::string name = FillName(what, w.file, w.storage, road, Threads) + two;
                const std::string head =
                    std::string(FillNames[int(what)]) + " " + w.label + (road == ERoad::SelfTaken ? " +undo" : "");
                labels.push_back(head + " / cp");
                rows.push_back({labels.back().c_str(), name, "Peer/cp_to_shm" + m, "<= 1.5"});
                labels.push_back(head + " / awk");
                rows.push_back({labels.back().c_str(), name, std::string(peer) + one, "<= 0.3"});
            }
        }
        labels.push_back(std::string("series ") + w.label + ": 15 / 1 thread");
        rows.push_back({labels.back().c_str(), FillName(EFill::Series, w.file, w.storage, ERoad::CallerText, Threads) + two,
                        FillName(EFill::Series, w.file, w.storage, ERoad::CallerText, 1) + one, "<= 0.125"});
    }
    rows.push_back({"same length UTF-8 memory / series", FillName(EFill::SameLength, Utf8, 0, ERoad::CallerText, Threads) + two,
                    FillName(EFill::Series, Utf8, 0, ERoad::CallerText, Threads) + two, ""});
    return ov::bench::RunWithRatios(argc, argv, g_nMiB, std::move(rows), true);
}
