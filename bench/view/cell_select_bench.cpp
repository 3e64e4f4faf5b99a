// The pane's cell commands over a large quoted CSV document object: a click on a random
// cell followed by a drag to another across the whole document, selecting column 7 over
// every row (in cell selection mode and in text mode), and the text of a 1 MB cell beside
// a copy of the cell's units.
//
// --lines N sets the document (default 1,000,000 lines of 20 columns, about 130 MB).
// --dump DIR writes the document's text as DIR/cells.csv (UTF-8) for comparing with
// `cut -d, -f7 DIR/cells.csv | wc -c`. Texts come from a fixed seed; the documents are
// built outside the timing.

#include "bench/support/bench_main.h"
#include "bench/support/letter_lines.h"
#include "bench/support/pane_bench_doc.h"
#include "core/view/basic_view.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace pane_bench;

int64_t g_nCsvLines = 1000000;
constexpr int Columns = 20;
const char* g_sDumpDir = nullptr;

/// One line of 20 cells: short words, some empty, some quoted with a comma or a doubled
/// quote inside.
std::u16string CsvLine(std::mt19937_64& rng)
{
    std::u16string line;
    for (int c = 0; c < Columns; ++c) {
        if (c > 0)
            line += u',';
        const uint64_t r = rng();
        const int len = int(r % 9);
        std::u16string cell;
        for (int i = 0; i < len; ++i)
            cell += char16_t(u'a' + (r >> (8 + i * 4)) % 26);
        switch ((r >> 48) % 8) {
        case 0:
            line += u"\"" + cell + u",x\"";
            break;
        case 1:
            line += u"\"" + cell + u"\"\"q\"";
            break;
        case 2:
            break;  // an empty cell
        default:
            line += cell;
        }
    }
    return line;
}

class CCsvBenchDoc : private CBenchConfig, public CBasicDoc {
public:
    CCsvBenchDoc() : CBasicDoc(&m_config, nullptr) {}
    /// The given lines, line feeds between them, as mode 1 (quoted CSV) with its layout.
    void Fill(const std::vector<std::u16string>& pool, int64_t n)
    {
        m_nRestrictTop = m_nRestrictBottom = -1;
        ov::bench::InsertLines(*this, n,
                               [&](int64_t y) -> const std::u16string& { return pool[size_t(y) % pool.size()]; });
        ReCalcPos(true, 0, -1, false);
        AdjustColumns(1, 0, nullptr);
        GetEditState().m_bNewUndoGroup = true;
    }
};

const std::vector<std::u16string>& CsvPool()
{
    static const std::vector<std::u16string> pool = [] {
        std::mt19937_64 rng(60);
        std::vector<std::u16string> lines(4096);
        for (std::u16string& line : lines)
            line = CsvLine(rng);
        return lines;
    }();
    return pool;
}

CCsvBenchDoc& CsvDoc()
{
    static std::unique_ptr<CCsvBenchDoc> doc;
    if (!doc) {
        doc = std::make_unique<CCsvBenchDoc>();
        doc->Fill(CsvPool(), g_nCsvLines);
        if (g_sDumpDir) {
            std::ofstream out(std::string(g_sDumpDir) + "/cells.csv", std::ios::binary);
            for (int64_t y = 0; y < g_nCsvLines; ++y) {
                const std::u16string& line = CsvPool()[size_t(y) % CsvPool().size()];
                out << std::string(line.begin(), line.end());
                if (y + 1 < g_nCsvLines)
                    out << '\n';
            }
        }
    }
    return *doc;
}

struct CPane {
    explicit CPane(CBasicDoc& doc) : view(&doc, &window) { view.m_sizeWindow = Window; }
    CNullWindow window;
    ov::CBasicView view;
};

/// A click on a random cell and a drag to another, anywhere in the document; the time is
/// per call (two calls an iteration).
void BM_ClickThenDrag(benchmark::State& state)
{
    CCsvBenchDoc& doc = CsvDoc();
    CPane pane(doc);
    pane.view.SetCellMode(true);
    std::mt19937_64 rng(61);
    const int64_t lines = doc.GetLogicalLines();
    auto randomPos = [&] { return CPointU{int64_t(rng() % 160), int64_t(rng() % uint64_t(lines))}; };
    for (auto _ : state) {
        pane.view.ClickCell(randomPos(), false);
        pane.view.DragCellTo(randomPos());
    }
    state.counters["per_call"] =
        benchmark::Counter(double(state.iterations()) * 2, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    pane.view.SetCellMode(false);
}

/// Column 7 (index 6) selected over every row; range(0) 1 in cell selection mode, 0 in
/// text mode (a box over the column).
void BM_SelectColumn(benchmark::State& state)
{
    CCsvBenchDoc& doc = CsvDoc();
    CPane pane(doc);
    const bool cells = state.range(0) != 0;
    pane.view.SetCellMode(cells);
    for (auto _ : state) {
        pane.view.ClickCell({0, 5}, false);
        pane.view.SelectColumns(6, 6, false);
        benchmark::DoNotOptimize(pane.view.m_ViewData.m_nSelColFirst);
    }
    pane.view.SetCellMode(false);
}

/// The text of one quoted cell of 1 MiB units (with doubled quotes inside) between two
/// short cells; range(0) 0: the reference, a copy of the cell's units out of the line.
void BM_CellText(benchmark::State& state)
{
    static std::unique_ptr<CCsvBenchDoc> doc;
    constexpr size_t CellUnits = size_t(1) << 20;
    static size_t cellStart = 0;
    if (!doc) {
        std::u16string cell(CellUnits, u'x');
        for (size_t i = 1000; i + 1 < cell.size(); i += 4096)
            cell[i] = cell[i + 1] = u'"';
        const std::u16string line = u"ab,\"" + cell + u"\",cd";
        cellStart = 3;
        doc = std::make_unique<CCsvBenchDoc>();
        doc->Fill({line, u"e,f,g"}, 2);
    }
    CPane pane(*doc);
    pane.view.SetCellMode(true);
    pane.view.ClickCell({5, 0}, false);
    const bool reference = state.range(0) == 0;
    size_t units = 0;
    for (auto _ : state) {
        if (reference) {
            const CStrLine* rec = doc->GetStrLine(0);
            std::u16string copy(rec->GetText() + cellStart, CellUnits + 2);
            units = copy.size();
            benchmark::DoNotOptimize(copy.data());
        } else {
            bool quoted = false;
            const std::u16string text = pane.view.GetCellText(&quoted);
            units = text.size();
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(units * sizeof(char16_t)));
    pane.view.SetCellMode(false);
}

}  // namespace

int main(int argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lines") == 0 && i + 1 < argc)
            g_nCsvLines = std::max<int64_t>(std::atoll(argv[++i]), 1000);
        else if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc)
            g_sDumpDir = argv[++i];
        else
            argv[kept++] = argv[i];
    }
    benchmark::RegisterBenchmark("BM_ClickThenDrag", BM_ClickThenDrag)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_SelectColumn", BM_SelectColumn)
        ->ArgName("cells")
        ->Arg(1)
        ->Arg(0)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_CellText", BM_CellText)
        ->ArgName("pane")
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMicrosecond);
    return ov::bench::RunWithCore(kept, argv);
}
