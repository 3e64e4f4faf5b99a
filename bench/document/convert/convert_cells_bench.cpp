// The blank and cell conversions of a whole document in memory (fixed seed, 15 workers):
// trailing blanks removed from a text whose every second line ends in one to three
// blanks, every line indented (on every worker and on one), and the document's cell
// deletion of column 2 and clearing of columns 2 and 3 of a comma-separated text of seven
// columns (with the history on, as a user gets them: a block over the undo size limit, as
// the default 17.5 M lines are, goes on without undo and takes the road of the history off;
// and with the history off, with the workers' cut logs or a copy of the whole block as the
// way back of a stop). Peers in the
// same run: the parallel copy of every line of each text (the floor), `sed 's/[ \t]*$//'`
// of the text and `cut -d, -f1,3-` of the comma-separated file, both to /dev/null. And on
// one thread, the split of two million of the seven-cell lines held in memory up to the
// fourth cell (what clearing columns 2-3 reads) against the split of every cell.
//
//   convert_cells_bench [--lines N] [benchmark options]     (default 17,500,000 lines, ~1 GiB)

#include "bench/support/bench_main.h"
#include "bench/support/convert_bench_doc.h"
#include "bench/support/proc_status.h"
#include "core/document/convert/cell_walk.h"
#include "core/document/convert/convert_data.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using ov::bench::CConvertBenchDoc;
using ov::bench::Timed;

int64_t g_nLines = 17'500'000;
int g_nCores = 15;

uint64_t Next(uint64_t& s)
{
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}

/// The two files: words of about 60 bytes a line, every second line ending in one to three
/// blanks (csv false); seven comma-separated cells of one to fifteen letters (csv true).
const std::string& TextPath(bool csv)
{
    static std::string paths[2];
    std::string& path = paths[csv];
    if (!path.empty())
        return path;
    path = (ov::bench::ScratchFolder() / (csv ? "cells_seven.csv" : "cells_blanks.txt")).string();
    std::ofstream out(path, std::ios::binary);
    uint64_t s = csv ? 0x9E3779B97F4A7C15ull : 0x2545F4914F6CDD1Dull;
    std::string line;
    for (int64_t i = 0; i < g_nLines; ++i) {
        line.clear();
        if (csv) {
            for (int c = 0; c < 7; ++c) {
                if (c)
                    line += ',';
                const int cell = int(1 + Next(s) % 15);
                for (int k = 0; k < cell; ++k)
                    line += char('a' + Next(s) % 26);
            }
        } else {
            while (line.size() < 56) {
                const int word = int(3 + Next(s) % 8);
                for (int k = 0; k < word; ++k)
                    line += char('a' + Next(s) % 26);
                line += ' ';
            }
            line.pop_back();
            if (i % 2)
                line.append(size_t(1 + Next(s) % 3), Next(s) % 2 ? ' ' : '\t');
        }
        line += '\n';
        out.write(line.data(), std::streamsize(line.size()));
    }
    return path;
}

/// A conversion row over a fresh document per iteration.
void ConvertRow(benchmark::State& state, std::string name, uint32_t id, int workers)
{
    g_nMaxThread = g_nCores;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CConvertBenchDoc> doc = ov::bench::OpenConvertDoc(TextPath(false), false);
        state.ResumeTiming();
        if (!doc)
            return state.SkipWithError("open failed");
        long changed = 0;
        if (!Timed(state, name, [&] { return ov::bench::ConvertWholeDoc(doc.get(), id, workers, changed); }))
            return state.SkipWithError("the conversion failed");
        state.counters["changed"] = double(changed);
    }
}

/// The document's cell deletion of columns [first, last] (mode 2 deletes, 1 clears), with
/// the history on or off; blockCopy takes the copy of the whole block as the way back of a
/// stop even with no undo copy (the road of lines in files). Counters: the rise of the
/// peak resident size over the call and the resident size it leaves behind, in MiB.
void DeleteCellRow(benchmark::State& state, std::string name, int32_t first, int32_t last, int mode, bool historyOff,
                   bool blockCopy)
{
    g_nMaxThread = g_nCores;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CConvertBenchDoc> doc = ov::bench::OpenConvertDoc(TextPath(true), false);
        if (doc) {
            doc->m_nCsvMode = 1;  // the comma-separated mode of the default list
            doc->m_nConvertSlotsForTest = g_nCores;
            doc->GetEditState().m_bHistoryOff = historyOff;
        }
        if (!doc) {
            state.ResumeTiming();
            return state.SkipWithError("open failed");
        }
        // The switch is on only for this deletion, whatever way the row ends.
        struct CSwitchOff {
            ~CSwitchOff() { g_bCellBlockCopyForTest = false; }
        } switchOff;
        g_bCellBlockCopyForTest = blockCopy;
        ov::bench::ResetPeak();
        const int64_t rss = ov::bench::StatusKb("VmRSS:");
        state.ResumeTiming();
        if (!Timed(state, name, [&] { return doc->DeleteCell(first, last, 0, doc->GetLineCount(), mode) == 0; }))
            return state.SkipWithError("the cell deletion failed");
        state.counters["peak_MiB"] = double(ov::bench::StatusKb("VmHWM:") - rss) / 1024;
        state.counters["kept_MiB"] = double(ov::bench::StatusKb("VmRSS:") - rss) / 1024;
    }
}

/// Lines of the seven-cell text, in memory: the units of all and where each line starts.
struct CSevenCells {
    std::u16string units;
    std::vector<int32_t> starts;
};

const CSevenCells& SevenCells()
{
    static CSevenCells text;
    if (!text.starts.empty())
        return text;
    uint64_t s = 0x9E3779B97F4A7C15ull;
    for (int64_t i = 0; i < 2'000'000; ++i) {
        text.starts.push_back(int32_t(text.units.size()));
        for (int c = 0; c < 7; ++c) {
            if (c)
                text.units += u',';
            const int cell = int(1 + Next(s) % 15);
            for (int k = 0; k < cell; ++k)
                text.units += char16_t(u'a' + Next(s) % 26);
        }
    }
    text.starts.push_back(int32_t(text.units.size()));
    return text;
}

/// The split of every line of the seven-cell text on one thread at the comma, the quote
/// being '"': of every cell (most 0), or of the first most cells, as clearing columns 2-3
/// asks for four. Counter: the cells found.
void SplitRow(benchmark::State& state, std::string name, size_t most)
{
    const CSevenCells& text = SevenCells();
    for (auto _ : state) {
        std::vector<CBeginEnd> cells;
        uint64_t found = 0;
        const bool ok = Timed(state, name, [&] {
            for (size_t y = 0; y + 1 < text.starts.size(); ++y) {
                const char16_t* p = text.units.data() + text.starts[y];
                const int32_t n = text.starts[y + 1] - text.starts[y];
                char16_t units = 0;
#if defined(__SSE2__)
                const bool split = most ? ov::conv1::SplitCellsAtUnitToSse2(p, n, u',', u'"', most, cells)
                                        : ov::conv1::SplitCellsAtUnit(p, n, u',', u'"', cells, units);
#else
                const bool split = ov::conv1::SplitCellsAtUnit(p, n, u',', u'"', cells, units);
#endif
                if (!split)
                    return false;
                found += cells.size();
            }
            return true;
        });
        if (!ok)
            return state.SkipWithError("a line held the quote");
        benchmark::DoNotOptimize(found);
        state.counters["cells"] = double(found);
    }
}

void FloorRow(benchmark::State& state, bool csv)
{
    ov::bench::ConvertFloorPass(state, TextPath(csv), csv ? "parallel copy of the csv" : "parallel copy", true,
                                g_nCores);
}

void CommandPeer(benchmark::State& state, std::string name, std::string command, bool csv)
{
    const std::string line = command + " '" + TextPath(csv) + "' > /dev/null";
    for (auto _ : state)
        if (!ov::bench::TimedCommand(state, name, line))
            return state.SkipWithError("the peer command failed");
}

void Register()
{
    const auto add = [](const std::string& name, auto fn, auto... args) { ov::bench::AddTimedRow(name, fn, args...); };
    add("Peer/sed", CommandPeer, std::string("sed"), std::string("LC_ALL=C sed 's/[ \\t]*$//'"), false);
    add("Peer/cut", CommandPeer, std::string("cut"), std::string("LC_ALL=C cut -d, -f1,3-"), true);
    add("Peer/parallel_copy", FloorRow, false);
    add("Peer/parallel_copy_csv", FloorRow, true);
    add("Trim/trailing", ConvertRow, std::string("trailing blanks"), 12u, g_nCores);
    add("Indent/all", ConvertRow, std::string("indent all"), 14u, g_nCores);
    add("Indent/one", ConvertRow, std::string("indent one"), 14u, 1);
    add("Split/every_cell", SplitRow, std::string("split of every cell"), size_t(0));
    add("Split/four_cells", SplitRow, std::string("split of four cells"), size_t(4));
    add("Split/seven_cells", SplitRow, std::string("split of seven cells"), size_t(7));
    add("Cells/delete_column_2", DeleteCellRow, std::string("delete column 2"), 1, 1, 2, false, false);
    add("Cells/clear_columns_2_3", DeleteCellRow, std::string("clear columns 2-3"), 1, 2, 1, false, false);
    add("Cells/clear_columns_2_7", DeleteCellRow, std::string("clear columns 2-7"), 1, 6, 1, false, false);
    add("Cells/delete_column_2_history_off", DeleteCellRow, std::string("delete column 2, history off"), 1, 1, 2, true,
        false);
    add("Cells/clear_columns_2_3_history_off", DeleteCellRow, std::string("clear columns 2-3, history off"), 1, 2, 1,
        true, false);
    add("Cells/delete_column_2_history_off_block_copy", DeleteCellRow,
        std::string("delete column 2, history off, block copy"), 1, 1, 2, true, true);
    add("Cells/clear_columns_2_3_history_off_block_copy", DeleteCellRow,
        std::string("clear columns 2-3, history off, block copy"), 1, 2, 1, true, true);
}

using ov::bench::BestWall;
using ov::bench::Ratio;

void PrintTable()
{
    ov::bench::PrintTimedRows();
    std::printf("trailing blanks / parallel copy %.2f (aim <= 1.0); sed / trailing blanks %.2f (aim >= 10)\n",
                Ratio(BestWall("trailing blanks"), BestWall("parallel copy")),
                Ratio(BestWall("sed"), BestWall("trailing blanks")));
    std::printf("delete column 2 / parallel copy %.2f (aim <= 1.2); cut / delete column 2 %.2f (aim >= 5)\n",
                Ratio(BestWall("delete column 2"), BestWall("parallel copy of the csv")),
                Ratio(BestWall("cut"), BestWall("delete column 2")));
    std::printf("clear columns 2-3 / parallel copy %.2f (aim <= 1.2); cut / clear columns 2-3 %.2f (aim >= 5)\n",
                Ratio(BestWall("clear columns 2-3"), BestWall("parallel copy of the csv")),
                Ratio(BestWall("cut"), BestWall("clear columns 2-3")));
    std::printf("split of four cells / of every cell (one thread) %.2f\n",
                Ratio(BestWall("split of four cells"), BestWall("split of every cell")));
    std::printf("split up to the last of seven cells / of every cell (one thread) %.2f (aim <= 1.0)\n",
                Ratio(BestWall("split of seven cells"), BestWall("split of every cell")));
    std::printf("history off, cut logs / block copy: delete column 2 %.2f, clear columns 2-3 %.2f\n",
                Ratio(BestWall("delete column 2, history off"), BestWall("delete column 2, history off, block copy")),
                Ratio(BestWall("clear columns 2-3, history off"),
                      BestWall("clear columns 2-3, history off, block copy")));
    std::printf("indent all / parallel copy %.2f (aim <= 1.1); indent one / all %.2f (aim >= 8)\n",
                Ratio(BestWall("indent all"), BestWall("parallel copy")),
                Ratio(BestWall("indent one"), BestWall("indent all")));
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
