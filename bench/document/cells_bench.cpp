// Separated-values cells: the plain cell scanner over every line, position to column and
// column to position, extracting column 3 of every line beside `cut -d, -f3` on the same
// file, the compaction of flagged lines and the match of cell ends with selections.
//
// The CSV is generated from a fixed seed: 10 columns of 1 to 8 letters or digits. The
// default run uses 10^6 lines (10^7 records for the compaction); `--huge` adds the sizes
// of the aims (10^7 lines, 10^8 records).

#include "bench/support/bench_main.h"
#include "core/document/cells/column_walk.h"
#include "core/document/doc_core.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/lines/plain_cells.h"
#include "core/runtime/lines/sel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The lines of the CSV, back to back, with their starts.
struct CCsvText {
    // The lines follow one another with no line end between them, so line y is the units from
    // m_starts[y] up to m_starts[y + 1]. Two lines "ab,c" and "d" would give the text "ab,cd" and
    // the starts 0, 4 and 5.
    std::u16string m_text;
    std::vector<int64_t> m_starts;  // one more than the line count
    std::string m_path;             // the same lines as a UTF-8 file
};

// Builds the text for a line count on the first call and hands the same object to every later row
// of that size, so only the first row to ask pays for it. The benchmarks call it before their
// timed loop. The reference stays good when another size is added, since the map holds pointers
// that live until the program ends.
const CCsvText& Csv(int64_t lines)
{
    static std::map<int64_t, std::unique_ptr<CCsvText>> made;
    auto& slot = made[lines];
    if (slot)
        return *slot;
    slot = std::make_unique<CCsvText>();
    // The generator is seeded anew for each size and drawn line by line, so a smaller text equals
    // the first lines of a larger one.
    std::mt19937 rng(2026);
    const char16_t* alphabet = u"abcdefghijklmnopqrstuvwxyz0123456789";
    slot->m_text.reserve(size_t(lines) * 50);
    slot->m_starts.reserve(size_t(lines) + 1);
    for (int64_t y = 0; y < lines; ++y) {
        slot->m_starts.push_back(int64_t(slot->m_text.size()));
        for (int c = 0; c < 10; ++c) {
            if (c)
                slot->m_text += u',';
            const int n = 1 + int(rng() % 8);
            for (int k = 0; k < n; ++k)
                slot->m_text += alphabet[rng() % 36];
        }
    }
    // The closing start gives the last line its length by the same subtraction as the others.
    slot->m_starts.push_back(int64_t(slot->m_text.size()));
    slot->m_path = "/tmp/ov_cells_bench_" + std::to_string(lines) + ".csv";
    if (FILE* f = std::fopen(slot->m_path.c_str(), "wb")) {
        std::string line;
        for (int64_t y = 0; y < lines; ++y) {
            // Narrowing each UTF-16 unit to one char is right only because the alphabet and the
            // comma are ASCII. Letters outside ASCII would need a real conversion to UTF-8 here.
            line.assign(slot->m_text.begin() + slot->m_starts[size_t(y)],
                        slot->m_text.begin() + slot->m_starts[size_t(y) + 1]);
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), f);
        }
        std::fclose(f);
    }
    return *slot;
}

// One document shared by the rows that walk columns. They pass it the text by pointer and take
// only the mode from it here; its own lines stay unfilled.
CDocCore& CsvDoc()
{
    static CDocCore doc;
    doc.m_nCsvMode = 1;  // "CSV"
    return doc;
}

const CSV& PlainComma()
{
    // Built on the first call only; the scan asks for it once per line, so it must not be
    // constructed each time.
    static const CSV mode(u"plain", -1, u",", -1, false, false, 0, 16, 1, 0, false, 1, false, nullptr, 0);
    return mode;
}

void BM_PlainCells1(benchmark::State& state)
{
    const CCsvText& csv = Csv(state.range(0));
    const int64_t lines = state.range(0);
    std::vector<CCellRange> ranges;
    // Ten cells a line fit in this room, and clear() keeps the capacity, so the vector need not
    // grow while a line of this text is scanned.
    ranges.reserve(16);
    int64_t cells = 0;
    for (auto _ : state) {
        // Restarted in each pass, so the counter shows the cells of one pass and does not grow
        // with the number of iterations.
        cells = 0;
        for (int64_t y = 0; y < lines; ++y) {
            ranges.clear();
            const int64_t s = csv.m_starts[size_t(y)];
            cells += GetColumnRangePlainCells1(PlainComma(), csv.m_text.data() + s,
                                               int32_t(csv.m_starts[size_t(y) + 1] - s), false, ranges, nullptr,
                                               nullptr);
        }
        benchmark::DoNotOptimize(cells);
    }
    // Bytes are counted as UTF-16, two per unit, with the commas but without line ends, which this
    // text does not hold.
    state.SetBytesProcessed(state.iterations() * int64_t(csv.m_text.size()) * 2);
    state.counters["cells"] = double(cells);
}

void BM_LogicalToColumn(benchmark::State& state)
{
    const CCsvText& csv = Csv(state.range(0));
    const int64_t lines = state.range(0);
    CDocCore& doc = CsvDoc();
    int64_t sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (int64_t y = 0; y < lines; ++y) {
            const int64_t s = csv.m_starts[size_t(y)];
            const int32_t len = int32_t(csv.m_starts[size_t(y) + 1] - s);
            // The position asked for is the end of the line, behind all nine commas, so the answer
            // depends on the whole line and not on a prefix.
            sum += LogicalToColumn(&doc, csv.m_text.data() + s, len, CPointU{len, y}, false);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(csv.m_text.size()) * 2);
    state.counters["separators"] = double(sum);
}

void BM_ColumnToLogical(benchmark::State& state)
{
    const CCsvText& csv = Csv(state.range(0));
    const int64_t lines = state.range(0);
    CDocCore& doc = CsvDoc();
    int64_t sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (int64_t y = 0; y < lines; ++y) {
            const char16_t* p = csv.m_text.data() + csv.m_starts[size_t(y)];
            const char16_t* e = csv.m_text.data() + csv.m_starts[size_t(y) + 1];
            int32_t end = 0;
            // Column index 9 is the last of the ten cells, so all nine commas lie before it. Both
            // the start and the end go into the sum, which keeps both results in use.
            sum += ColumnToLogical(p, e, &doc, CPointU{9, y}, &end, false, nullptr) + end;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(csv.m_text.size()) * 2);
}

// Column 3 (index 2) of every line into one output buffer, one line each.
void BM_ExtractColumn3(benchmark::State& state)
{
    const CCsvText& csv = Csv(state.range(0));
    const int64_t lines = state.range(0);
    CDocCore& doc = CsvDoc();
    std::u16string out;
    // A cell has at most 8 units and its line end adds one, so 9 units a line always fit in 10 and
    // no pass has to grow the buffer.
    out.reserve(size_t(lines) * 10);
    int64_t count = 0;
    for (auto _ : state) {
        out.clear();
        count = 0;
        for (int64_t y = 0; y < lines; ++y) {
            const char16_t* p = csv.m_text.data() + csv.m_starts[size_t(y)];
            const char16_t* e = csv.m_text.data() + csv.m_starts[size_t(y) + 1];
            int32_t end = 0;
            const int32_t start = ColumnToLogical(p, e, &doc, CPointU{2, y}, &end, false, nullptr);
            // Both offsets count from the start of the line, so their difference is the length of
            // the cell. For "ab,c,def" column index 2 gives 5 and 8, which appends "def".
            out.append(p + start, size_t(end - start));
            out += u'\n';
            ++count;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(csv.m_text.size()) * 2);
    state.counters["lines"] = double(count);
}

// Times the external command by hand: the clock covers starting the shell, reading the CSV and
// writing the result file. Counting the lines of that file comes after the time is taken, and the
// count can be held against the one of BM_ExtractColumn3.
void BM_CutSameFile(benchmark::State& state)
{
    const CCsvText& csv = Csv(state.range(0));
    const std::string out = csv.m_path + ".f3";
    const std::string command = "cut -d, -f3 '" + csv.m_path + "' > '" + out + "'";
    int64_t count = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // A failed command ends the loop, but the code behind the loop still runs and removes
        // whatever output was left.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("cut failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        count = 0;
        if (FILE* f = std::fopen(out.c_str(), "rb")) {
            for (int c; (c = std::fgetc(f)) != EOF;)
                count += c == '\n';
            std::fclose(f);
        }
    }
    std::remove(out.c_str());
    state.counters["lines"] = double(count);
}

// n records sharing one text; every tenth record (seeded) flagged.
void BM_DeleteLinesBoolArray(benchmark::State& state)
{
    const int64_t n = state.range(0);
    std::vector<uint8_t> flags(static_cast<size_t>(n));
    std::mt19937 rng(10);
    for (auto& f : flags)
        f = rng() % 10 == 0;
    int64_t deleted = 0;
    for (auto _ : state) {
        // The deletion uses up the records, so each iteration needs a new document. Building it
        // and freeing it both happen with the clock stopped, leaving only DeleteLinesBoolArray in
        // the time.
        state.PauseTiming();
        auto doc = std::make_unique<CDocCore>();
        doc->m_aLines.m_bSmall = 1;
        if (!doc->m_aLines.InsertRange(0, n)) {
            state.SkipWithError("no room for the records");
            break;
        }
        state.ResumeTiming();
        deleted = doc->DeleteLinesBoolArray(0, n, flags.data(), nullptr);
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    // The rate counts the records looked at, not those deleted; about a tenth of them are flagged,
    // near 10^6 of 10^7.
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["deleted"] = double(deleted);
}

void BM_CellEndArrayMatchesSelArray(benchmark::State& state)
{
    const int64_t n = state.range(0);
    CDocCore doc;
    std::vector<CSel> sels(static_cast<size_t>(n));
    doc.m_aCellEnd.resize(size_t(n));
    for (int64_t i = 0; i < n; ++i) {
        const int64_t line = n - i;
        doc.m_aCellEnd[size_t(i)] = CCellPos{1, line, 0, 1};
        sels[size_t(i)] = CSel{line, line, line, 0, 1, 1, 0};
    }
    bool match = false;
    // The result is stored as well as kept from the optimizer, because the counter below reports
    // whether the arrays matched.
    for (auto _ : state)
        benchmark::DoNotOptimize(match = doc.CellEndArrayMatchesSelArray(sels));
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["match"] = match ? 1 : 0;
}

// Chooses one set of sizes per call; the suffix keeps the names of the large rows apart from those
// of the default ones.
void Register(bool huge)
{
    const int64_t lines = huge ? 10000000 : 1000000;
    const int64_t records = huge ? 100000000 : 10000000;
    const char* suffix = huge ? "/huge" : "";
    auto name = [suffix](const char* base) { return std::string(base) + suffix; };
    benchmark::RegisterBenchmark(name("BM_PlainCells1").c_str(), BM_PlainCells1)->Arg(lines)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("BM_LogicalToColumn").c_str(), BM_LogicalToColumn)->Arg(lines)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("BM_ColumnToLogical").c_str(), BM_ColumnToLogical)->Arg(lines)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("BM_ExtractColumn3").c_str(), BM_ExtractColumn3)->Arg(lines)->Unit(benchmark::kMillisecond);
    // UseManualTime makes the library take the seconds handed to SetIterationTime, so the row must
    // set them in every iteration it completes.
    benchmark::RegisterBenchmark(name("BM_CutSameFile").c_str(), BM_CutSameFile)
        ->Arg(lines)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    // The fixed count also bounds the untimed work: left to choose, the library would repeat until
    // enough timed seconds had passed, building a full document each time.
    benchmark::RegisterBenchmark(name("BM_DeleteLinesBoolArray").c_str(), BM_DeleteLinesBoolArray)
        ->Arg(records)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("BM_CellEndArrayMatchesSelArray").c_str(), BM_CellEndArrayMatchesSelArray)
        ->Arg(huge ? 10000000 : 1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

int main(int argc, char** argv)
{
    return ov::bench::RunWithHugeOption(argc, argv, Register);
}
