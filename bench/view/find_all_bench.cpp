// The pane object's find-all commands over a document in memory (fixed seed) of N lines of
// ten words (N = 10,700,000: ~749 MB of text) holding "needle42" once at nine tenths and
// "tick" on every tenth line of the first 10,000,000 (1,000,000 matches), each beside the
// calls it is built on, in the same run:
// - Count of "needle42" against the document's FindAll counting alone, with `grep -c -F`
//   over the same text in a file beside it;
// - SelectAllFound of "tick" against FindAll collecting the same selections alone;
// - ExtractFrequent of the words against ExtractWordsCore plus ExtractFrequentInto alone,
//   with a mawk hash count of the words beside it.
// Each command and its calls alone share one row and take turns, the order swapped every
// iteration; the table compares the best of each. Google Benchmark adds the two timed calls
// of an iteration, so the console and JSON time of such a row is the calls alone plus the
// command; only the table at the end compares them.
//
//   find_all_bench [--lines N] [benchmark options]   (default 10,700,000)

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/letter_lines.h"
#include "bench/support/pane_bench_doc.h"
#include "bench/support/peer_runs.h"
#include "bench/support/timed_rows.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/memory/private_heap.h"
#include "core/search/find_flags.h"
#include "core/view/basic_view.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using ov::bench::Timed;

int64_t g_nLines = 10'700'000;
constexpr int64_t TickLines = 10'000'000;
constexpr uint64_t Flags = ovFindNext | ovFindReplaceCase;
/// Frequent items: words (kind 1), the 100 most frequent, the first separated-values mode.
constexpr uint8_t WordKind = 1;
constexpr int32_t FrequentLines = 100;
constexpr uint8_t FrequentMode = 1;

int64_t NeedleLine() { return g_nLines * 9 / 10; }
int64_t Ticks() { return (std::min(g_nLines, TickLines) + 9) / 10; }

/// A document object in memory: ten words a line, LF line ends, not wrapped.
class CWordsDoc : private pane_bench::CBenchConfig, public CBasicDoc {
public:
    CWordsDoc() : CBasicDoc(&m_config, nullptr)
    {
        static const char* const words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "elit", "sed", "tempor", "magna"};
        std::mt19937_64 rng(199);
        m_nRestrictTop = m_nRestrictBottom = -1;
        std::string s;
        ov::bench::InsertLines(*this, g_nLines, [&](int64_t y) {
            s.clear();
            for (int w = 0; w < 10; ++w) {
                if (w)
                    s += ' ';
                if (y == NeedleLine() && w == 5)
                    s += "needle42";
                else if (y < TickLines && y % 10 == 0 && w == 3)
                    s += "tick";
                else
                    s += words[rng() % 9];
            }
            return std::u16string(s.begin(), s.end());
        });
        ReCalcPos(true, 0, -1, false);
    }
};

CWordsDoc& Doc()
{
    static std::unique_ptr<CWordsDoc> doc;
    if (!doc)
        doc = std::make_unique<CWordsDoc>();
    return *doc;
}

/// The document's text in a file of the benchmark's folder, for the outside programs.
const std::string& TextFile()
{
    static std::string path;
    if (path.empty()) {
        path = (ov::bench::ScratchFolder() / "words.txt").string();
        std::ofstream out(path, std::ios::binary);
        CWordsDoc& doc = Doc();
        std::string line;
        for (int64_t y = 0; y < doc.GetLogicalLines(); ++y) {
            const std::u16string text = doc.GetLineText(y);
            line.assign(text.begin(), text.end());
            out << line << (y + 1 < doc.GetLogicalLines() ? "\n" : "");
        }
    }
    return path;
}

/// A document the frequent items are written into.
struct COutputDoc : private pane_bench::CBenchConfig, public CBasicDoc {
    COutputDoc() : CBasicDoc(&m_config, nullptr) { m_nRestrictTop = m_nRestrictBottom = -1; }
};

/// A pane object over the document with a window that draws nothing.
struct CPane {
    CPane() : view(&Doc(), &window) { view.m_sizeWindow = pane_bench::Window; }
    pane_bench::CNullWindow window;
    ov::CBasicView view;
};

// One timed run each; false (the row skipped with the reason) when the result is wrong.

bool CountCommand(benchmark::State& state)
{
    CPane pane;
    int64_t count = 0;
    Timed(state, "Count needle42", [&] { return pane.view.Count(u"needle42", Flags, &count, nullptr) == 0; });
    if (count != 1)
        state.SkipWithError("the needle was not counted once");
    return count == 1;
}

bool CountAlone(benchmark::State& state)
{
    long long count = 0;
    Timed(state, "FindAll counting needle42",
          [&] { return Doc().FindAll(u"needle42", Flags, &count, nullptr, nullptr, nullptr) == 0; });
    if (count != 1)
        state.SkipWithError("the needle was not counted once");
    return count == 1;
}

bool SelectAllCommand(benchmark::State& state)
{
    g_HostSettings.m_bEnableMultiSel = true;
    CPane pane;
    pane.view.Deselect();
    pane.view.SetLogicalCaretData({0, 0}, false);
    int64_t count = 0;
    Timed(state, "SelectAllFound tick", [&] { return pane.view.SelectAllFound(u"tick", Flags, &count, nullptr) == 0; });
    const bool ok = count == Ticks() && pane.view.m_ViewData.m_pSelArray &&
                    int64_t(pane.view.m_ViewData.m_pSelArray->size()) == Ticks();
    pane.view.Deselect();
    if (!ok)
        state.SkipWithError("not every tick was selected");
    return ok;
}

bool SelectAllAlone(benchmark::State& state)
{
    std::vector<CSel> sels;
    long long count = 0;
    Timed(state, "FindAll collecting tick",
          [&] { return Doc().FindAll(u"tick", Flags | ovFindSelectAll, &count, nullptr, &sels, nullptr) == 0; });
    if (int64_t(sels.size()) != Ticks())
        state.SkipWithError("not every tick was collected");
    return int64_t(sels.size()) == Ticks();
}

bool FrequentCommand(benchmark::State& state)
{
    CPane pane;
    COutputDoc output;
    Timed(state, "ExtractFrequent words", [&] {
        return pane.view.ExtractFrequent(output, 0, WordKind, nullptr, FrequentLines, FrequentMode, nullptr) == 0;
    });
    if (output.GetLogicalLines() < 10)
        state.SkipWithError("no frequent items were written");
    return output.GetLogicalLines() >= 10;
}

bool FrequentAlone(benchmark::State& state)
{
    CPane pane;
    COutputDoc output;
    Timed(state, "ExtractWordsCore + ExtractFrequentInto", [&] {
        CWordList words;
        CMyHeap<char16_t, 4u, 16ul> heap;
        if (pane.view.ExtractWordsCore(Doc().GetProgress(), &words, 0, WordKind, nullptr, &heap) != 0)
            return false;
        return Doc().ExtractFrequentInto(words, heap, 0, nullptr, FrequentLines, FrequentMode, output) == 0;
    });
    if (output.GetLogicalLines() < 10)
        state.SkipWithError("no frequent items were written");
    return output.GetLogicalLines() >= 10;
}

/// The command and the calls it is built on in one row, the order swapped every
/// iteration, so that neither always runs first (on a heap or caches the other warmed);
/// the table compares the best wall time of each.
void Alternating(benchmark::State& state, bool (*alone)(benchmark::State&), bool (*command)(benchmark::State&))
{
    Doc();  // built outside the timing
    bool aloneFirst = true;
    for (auto _ : state) {
        if (!(aloneFirst ? alone(state) && command(state) : command(state) && alone(state)))
            return;
        aloneFirst = !aloneFirst;
    }
}

void Peer(benchmark::State& state, const std::string& name, const std::string& script)
{
    if (!ov::bench::HaveProgram(name == "grep -c -F needle42" ? "grep" : "mawk"))
        return state.SkipWithError("the program is not installed");
    const std::string file = TextFile();
    for (auto _ : state) {
        bool ok = true;
        Timed(state, name, [&] { return ok = ov::bench::RunQuiet({"sh", "-c", script + " '" + file + "'"}); });
        if (!ok)
            return state.SkipWithError("the command failed");
    }
}

void PrintTable()
{
    using ov::bench::BestWall;
    using ov::bench::Ratio;
    ov::bench::PrintTimedRows();
    std::printf("Count / FindAll %.3f (aim <= 1.01); grep -c -F %.3f s\n",
                Ratio(BestWall("Count needle42"), BestWall("FindAll counting needle42")),
                BestWall("grep -c -F needle42"));
    std::printf("SelectAllFound / FindAll collecting %.3f (aim <= 1.1)\n",
                Ratio(BestWall("SelectAllFound tick"), BestWall("FindAll collecting tick")));
    std::printf("ExtractFrequent / (ExtractWordsCore + ExtractFrequentInto) %.3f (aim <= 1.02); mawk %.3f s\n",
                Ratio(BestWall("ExtractFrequent words"), BestWall("ExtractWordsCore + ExtractFrequentInto")),
                BestWall("mawk word count"));
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    using ov::bench::AddTimedRow;
    // Four iterations of each pair: each order twice.
    const auto pair = [](const char* name, bool (*alone)(benchmark::State&), bool (*command)(benchmark::State&)) {
        benchmark::RegisterBenchmark(name, Alternating, alone, command)
            ->UseManualTime()
            ->Iterations(4)
            ->Unit(benchmark::kMillisecond);
    };
    pair("Count/alone_and_command", CountAlone, CountCommand);
    AddTimedRow("Count/grep", Peer, std::string("grep -c -F needle42"), std::string("LC_ALL=C grep -c -F needle42"));
    pair("SelectAll/alone_and_command", SelectAllAlone, SelectAllCommand);
    pair("Frequent/alone_and_command", FrequentAlone, FrequentCommand);
    AddTimedRow("Frequent/mawk", Peer, std::string("mawk word count"),
                std::string("LC_ALL=C mawk '{for(i=1;i<=NF;i++) c[$i]++} END{for(k in c) print c[k], k}' > /dev/null"));
    const int rc = ov::bench::RunWithCore(argc, argv);
    PrintTable();
    return rc;
}
