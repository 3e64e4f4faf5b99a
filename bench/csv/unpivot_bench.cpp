// Unpivot on one thread: a 12-column CSV (2 kept columns, 10 value columns, a heading line
// c1..c12) of about 100 MB and 1,000,000 lines held in memory, against
// `mlr --icsv --ocsv reshape -i c3,...,c12 -o key,value` on the same file (the lines of
// both compared apart from their order, once; the count is shown). The copy of the old
// text kept for undo is timed on its own beside a memcpy of the same number of UTF-16
// units, and GetColumnIndex looks up the last heading of a 60-column heading line.
//
// The file comes from a fixed seed; `--mib N` sets its size (default 100). Each repetition
// opens the document again (not timed).

#include "bench/support/bench_files.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/ratio_reporter.h"
#include "core/document/basic_doc.h"
#include "core/document/csv/unpivot.h"
#include "core/document/history/range_text.h"
#include "core/document/read/read_workers.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Must have its final value before Input is first called, since the file is written once and later
// calls only return its path.
int64_t g_nMiB = 100;
constexpr int Columns = 12;
// The first two columns are kept and the other ten (c3 to c12) are unpivoted, so one data line of
// the input becomes ten lines of key and value.
constexpr int Kept = 2;

// Writes the file on the first call and gives back the stored path after that, so all rows read
// the same bytes. The path itself marks the file as made. The stream is closed on return, which
// flushes its last bytes before a reader opens the file.
const std::string& Input()
{
    static std::string path;
    if (!path.empty())
        return path;
    path = (ov::bench::ScratchFolder() / "unpivot.csv").string();
    std::ofstream out(path, std::ios::binary);
    std::string line;
    for (int c = 0; c < Columns; ++c)
        line += (c ? ",c" : "c") + std::to_string(c + 1);
    out << line << '\n';
    // The state of a xorshift generator must not be zero, because zero shifts and xors to zero
    // forever. The fixed start makes each run write the same text, and next() hands out the upper
    // 32 bits.
    uint64_t s = 0x2545F4914F6CDD1Dull;
    const auto next = [&] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return uint32_t(s >> 32);
    };
    const char* words[] = {"north", "south", "east", "west"};
    const int64_t target = g_nMiB * 1024 * 1024;
    // The heading line is not counted in written, and the check comes before a line is made, so
    // the file ends up past the target by the heading and at most part of one line.
    for (int64_t written = 0, y = 0; written < target; ++y) {
        // The row number in the first column makes each data line unique, and with the key it
        // keeps the unpivoted lines distinct too. No cell holds a comma, quote or line break, so
        // none needs quoting.
        line = std::to_string(y) + ',' + words[next() % 4];
        for (int c = Kept; c < Columns; ++c)
            line += ',' + std::to_string(next() % 10000000);
        line += '\n';
        out << line;
        written += int64_t(line.size());
    }
    return path;
}

using ov::bench::DocText;

// Gives a new document on each call, because the unpivot changes the one it runs on. Returns null
// when the file can't be read, which callers must check. 65001 is the UTF-8 code page.
std::unique_ptr<CBasicDoc> OpenDoc()
{
    auto doc = std::make_unique<CBasicDoc>(nullptr, nullptr);
    if (!ov::bench::ReadBenchDoc(*doc, Input(), 65001, false))
        return nullptr;
    doc->m_nCsvMode = 1;
    return doc;
}

// A true flag marks a column to unpivot: all twelve are set first and then the kept ones cleared,
// which leaves the same ten columns that MlrCommand names.
CUnpivotData Request()
{
    CUnpivotData data;
    data.m_vColumns.assign(Columns, true);
    for (int c = 0; c < Kept; ++c)
        data.m_vColumns[size_t(c)] = false;
    // The counts include the terminating null: "key" is 3 units plus 1, so 4 units or 8 bytes are
    // copied.
    std::memcpy(data.m_szAttrLabel, u"key", 4 * sizeof(char16_t));
    std::memcpy(data.m_szValueLabel, u"value", 6 * sizeof(char16_t));
    return data;
}

// Sorting makes the comparison blind to order but not to repeated lines, which stay in the list. A
// missing line break at the end makes no difference, while a carriage return would stay in its
// line and count as a difference.
std::vector<std::string> SortedLines(std::string text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> MlrCommand()
{
    std::string values;
    // The index is zero-based and the headings start at 1, so c = 2 gives "c3" and the last, c =
    // 11, gives ",c12".
    for (int c = Kept; c < Columns; ++c)
        values += (c > Kept ? ",c" : "c") + std::to_string(c + 1);
    return {"mlr", "--icsv", "--ocsv", "reshape", "-i", values, "-o", "key,value"};
}

// The time is wall time for the whole command, including process start and reading the file.
// Input() is called before the loop, so that writing the file is not part of it.
void PeerMlr(benchmark::State& state)
{
    if (!ov::bench::HaveProgram("mlr")) {
        state.SkipWithError("the program is not installed");
        return;
    }
    std::vector<std::string> args = MlrCommand();
    args.push_back(Input());
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (!ov::bench::RunQuiet(args)) {
            state.SkipWithError("the command failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

void Unpivot(benchmark::State& state)
{
    g_nMaxThread = 1;
    // Switched off for the run and put back after the loop. The failures inside the loop leave it
    // with break, not return, so that the old value is restored in those cases too.
    const bool adjust = g_HostSettings.m_bAdjustColumnAuto;
    g_HostSettings.m_bAdjustColumnAuto = false;
    int64_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CBasicDoc> doc = OpenDoc();
        if (!doc) {
            state.SkipWithError("open failed");
            break;
        }
        CUnpivotData data = Request();
        state.ResumeTiming();
        // The reported time is this interval alone. Opening the document, building the request,
        // comparing and freeing all lie outside it.
        const Clock::time_point start = Clock::now();
        const ov::HRESULT status = doc->Unpivot(&data);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (status != 0) {
            state.SkipWithError("the unpivot failed");
            break;
        }
        state.PauseTiming();
        lines = doc->GetLineCount();
        // The same lines as the peer's apart from their order, once.
        static bool compared = false;
        // The flag is static, so the comparison is made in one repetition only. Without mlr it is
        // skipped and the same_lines counter does not appear.
        if (!compared && ov::bench::HaveProgram("mlr")) {
            compared = true;
            const std::string theirs = (ov::bench::ScratchFolder() / "mlr.csv").string();
            // After `sh -c script`, the first argument becomes $0 and the rest "$@". So the output
            // path is $0, the mlr command with its input is "$@", and the quotes keep paths with
            // spaces whole.
            std::vector<std::string> args{"sh", "-c", "\"$@\" > \"$0\"", theirs};
            for (const std::string& a : MlrCommand())
                args.push_back(a);
            args.push_back(Input());
            ov::bench::RunQuiet(args);
            std::ifstream in(theirs, std::ios::binary);
            const std::string expected((std::istreambuf_iterator<char>(in)), {});
            const std::vector<std::string> a = SortedLines(DocText(*doc)), b = SortedLines(expected);
            // Shows the number of matching lines, or 0 when the two outputs differ in any line.
            state.counters["same_lines"] = double(a == b ? a.size() : 0);
            if (a != b)
                state.SkipWithError("the lines differ from mlr's");
        }
        doc.reset();
        state.ResumeTiming();
    }
    g_HostSettings.m_bAdjustColumnAuto = adjust;
    state.counters["lines"] = double(lines);
}

/// The old-text copy for undo, and a memcpy of as many UTF-16 units.
void OldTextCopy(benchmark::State& state, bool plainCopy)
{
    std::unique_ptr<CBasicDoc> doc = OpenDoc();
    if (!doc) {
        state.SkipWithError("open failed");
        return;
    }
    // The empty line after the final break is counted: three lines of text give a count of 4, and
    // the last one with text has index 2.
    const int64_t last = doc->GetLineCount() - 2;  // the file ends with a line break
    const CPointU end{doc->GetLineLength(last, true), last};
    std::unique_ptr<char16_t[]> text;
    int64_t length = 0;
    // This first copy is not timed. It supplies the source and the length for the memcpy row, so
    // both rows move the same text.
    if (GetRangeText(doc.get(), CPointU{0, 0}, end, &text, &length) != 0) {
        state.SkipWithError("no old text");
        return;
    }
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (plainCopy) {
            // Into a new buffer, as the undo copy is.
            std::unique_ptr<char16_t[]> copy(new char16_t[size_t(length) + 1]);
            std::memcpy(copy.get(), text.get(), size_t(length) * sizeof(char16_t));
            benchmark::DoNotOptimize(copy.get());
        } else {
            std::unique_ptr<char16_t[]> again;
            GetRangeText(doc.get(), CPointU{0, 0}, end, &again, nullptr);
            benchmark::DoNotOptimize(again.get());
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.counters["lines"] = double(doc->GetLineCount());
}

void ColumnIndex(benchmark::State& state)
{
    const std::string path = (ov::bench::ScratchFolder() / "headings.csv").string();
    {
        // The inner block closes the stream, so the headings are on disk before the document reads
        // them.
        std::ofstream out(path, std::ios::binary);
        for (int c = 0; c < 60; ++c)
            out << (c ? ",\"Heading " : "\"Heading ") << c + 1 << '"';
        out << "\n1,2,3\n";
    }
    auto doc = std::make_unique<CBasicDoc>(nullptr, nullptr);
    if (!ov::bench::ReadBenchDoc(*doc, path, 65001, false)) {
        state.SkipWithError("open failed");
        return;
    }
    doc->m_nCsvMode = 1;
    doc->m_anSepPos.assign(60, 10);
    // Checked once before timing. The heading in the file is "Heading 60" in quotes, so a match
    // must ignore case and the quotes; the index is zero-based, hence 59.
    if (doc->GetColumnIndex(u"heading 60", nullptr) != 59) {
        state.SkipWithError("the heading was not found");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(doc->GetColumnIndex(u"heading 60", nullptr));
}

// Google Benchmark adds the iteration count and "manual_time" to these names, and main looks the
// rows up by the full name. Changing an iteration count here means changing the string there.
void Register()
{
    benchmark::RegisterBenchmark("Peer/mlr_reshape", PeerMlr)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Unpivot/memory/1t", Unpivot)
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OldText/GetRangeText", OldTextCopy, false)
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OldText/memcpy", OldTextCopy, true)
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    // No manual time here: the loop body is nothing but the lookup, so the library's own timing
    // and iteration count fit.
    benchmark::RegisterBenchmark("GetColumnIndex/60_headings", ColumnIndex)->Unit(benchmark::kMicrosecond);
}

}  // namespace

// Registering only stores the functions. The input is written when a row first runs.
int main(int argc, char** argv)
{
    Register();
    return ov::bench::RunWithRatios(argc, argv, g_nMiB,
                                    {
                                        {"unpivot, memory, 1 thread / mlr reshape",
                                         "Unpivot/memory/1t/iterations:3/manual_time",
                                         "Peer/mlr_reshape/iterations:1/manual_time", "<= 0.5"},
                                        {"old-text copy / memcpy", "OldText/GetRangeText/iterations:5/manual_time",
                                         "OldText/memcpy/iterations:5/manual_time", "<= 1.5"},
                                    },
                                    true);
}
