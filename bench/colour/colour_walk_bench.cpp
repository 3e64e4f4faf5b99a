// The walk of the lines' start states after one keystroke, with the C++ fixture configuration
// and quotes that go on over line ends: a double quote typed near the top (every later
// line then starts in another state) and a closing comment typed where a block comment opens
// near the top (the lines up to the next closer change, the rest are as they were), each
// against its peer, a letter typed at the same place; and a letter typed near the top while a
// second pane shows the end of the document, against the same letter with no pane there.
// Each keystroke is followed by what the pane reads to draw the screen below it (the start
// states of 60 lines) and undone outside the timing, so every iteration meets the same
// document. Each case runs with the edit's walk bounded (bounded 1: a bounded number of
// lines and units, the rest left to their readers) and unbounded (0: to the end, as before).
//
// Sizes: 10^4, 10^5 and 10^6 lines of about 40 units from a fixed seed.

#include "bench/support/bench_main.h"
#include "bench/support/cpp_fixture_config.h"
#include "bench/support/letter_lines.h"
#include "bench/support/pane_bench_doc.h"
#include "core/document/basic_doc.h"
#include "core/document/colour/scan_attr.h"
#include "core/runtime/config/config_core.h"
#include "core/view/basic_view.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using pane_bench::CNullWindow;

constexpr uint8_t QuoteSpansLines = 4;
/// Lines of a screen the pane reads the start states of after the keystroke.
constexpr int64_t ShownLines = 60;

/// The C++ fixture configuration of the tests with quotes going on over line ends.
std::unique_ptr<CConfigCore> SpanningQuotes()
{
    std::unique_ptr<CConfigCore> config = ov::bench::CppFixtureConfig();
    config->m_CustomizeInfo.m_bQuoteType |= QuoteSpansLines;
    for (CHiliteSlot& slot : config->m_aSlots)
        slot.m_byteQuoteType |= QuoteSpansLines;
    config->m_CustomizeInfo.m_bAutoIndent = false;
    config->m_CustomizeInfo.m_bAutoCompleteParen = false;
    config->m_CustomizeInfo.m_bWordWrap = false;
    return config;
}

// Code lines with balanced quotes; line 1 opens a block comment that line 40 closes.
const char* const Templates[] = {
    "    int value = compute(first, second);",
    "    const char* text = \"a quoted string\";",
    "    total += item.size() * factor; // sum",
    "    char c = 'x'; if (c) return c + 1;",
};

struct CWalkDoc {
    explicit CWalkDoc(int64_t lines) : config(SpanningQuotes()), doc(config.get(), nullptr)
    {
        std::mt19937 rng(53);
        std::vector<std::string> text(static_cast<size_t>(lines), std::string());
        for (size_t y = 0; y < text.size(); ++y)
            text[y] = Templates[rng() % std::size(Templates)];
        text[1] = "    /* opened here";
        text[40] = "    closed here */ x = 0;";
        doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
        ov::bench::FillAsciiLines(doc, text);
        ov::InstallTokenizer(&doc);
        doc.ReCalcPos(true, 0, -1, false);
        doc.ReCalcComment();
        doc.GetEditState().m_bNewUndoGroup = true;
    }
    std::unique_ptr<CConfigCore> config;
    CBasicDoc doc;
};

CWalkDoc& DocOf(int64_t lines)
{
    static std::map<int64_t, std::unique_ptr<CWalkDoc>> docs;
    std::unique_ptr<CWalkDoc>& kept = docs[lines];
    if (!kept)
        kept = std::make_unique<CWalkDoc>(lines);
    return *kept;
}

/// Types units at (x, y) and undoes them outside the timing. range(2) 0 lets every edit walk
/// to the end of the document (the walk before it was bounded), 1 keeps the bound. farRead
/// also reads the last screen of the document after each keystroke (a second pane there).
void TypeAndUndo(benchmark::State& state, CPointU at, const std::u16string& units, bool farRead = false)
{
    CWalkDoc& walk = DocOf(state.range(0));
    const bool bounded = state.range(2) != 0;
    walk.doc.m_nStateWalkLines = bounded ? CDocCore::StateWalkLines : INT64_MAX;
    walk.doc.m_nStateWalkUnits = bounded ? CDocCore::StateWalkUnits : INT64_MAX;
    walk.doc.SettleStatesTo(INT64_MAX);
    CNullWindow window;
    ov::CBasicView view(&walk.doc, &window);
    view.m_sizeWindow = pane_bench::Window;
    const int64_t last = walk.doc.GetLineCount();
    for (auto _ : state) {
        view.ClickAt(at, false, false);
        for (const char16_t unit : units)
            view.Type(unit);
        // The start states of the screen of lines the pane then draws from the caret down.
        for (int64_t y = at.y; y < at.y + ShownLines; ++y)
            benchmark::DoNotOptimize(walk.doc.LineStartState(y));
        for (int64_t y = last - ShownLines; farRead && y < last; ++y)
            benchmark::DoNotOptimize(walk.doc.LineStartState(y));
        state.PauseTiming();
        view.UndoRedo(false);
        state.ResumeTiming();
    }
    state.counters["lines"] = double(walk.doc.GetLineCount());
}

/// A double quote on line 46, after the block comment (range(1) 1), or its peer, a letter (0).
void BM_QuoteTyped(benchmark::State& state)
{
    TypeAndUndo(state, {4, 45}, state.range(1) ? u"\"" : u"q");
}

/// A block comment closed on line 1 right after it opens (range(1) 1), or a letter (0).
void BM_CommentClosed(benchmark::State& state)
{
    TypeAndUndo(state, {18, 1}, state.range(1) ? u"*/" : u"qq");
}

/// A letter typed on line 10 while a second pane shows the end of the document (range(1)
/// 1), or its peer, the same letter with only the caret's screen read (0).
void BM_FarReader(benchmark::State& state)
{
    TypeAndUndo(state, {4, 10}, u"q", state.range(1) != 0);
}

void Register()
{
    for (auto* bench : {benchmark::RegisterBenchmark("BM_QuoteTyped", BM_QuoteTyped),
                        benchmark::RegisterBenchmark("BM_CommentClosed", BM_CommentClosed),
                        benchmark::RegisterBenchmark("BM_FarReader", BM_FarReader)}) {
        bench->ArgNames({"lines", "walks", "bounded"})->Unit(benchmark::kMillisecond)->UseRealTime();
        for (const int64_t lines : {10000, 100000, 1000000})
            for (const int64_t bounded : {0, 1})
                bench->Args({lines, 0, bounded})->Args({lines, 1, bounded});
    }
}

}  // namespace

int main(int argc, char** argv)
{
    Register();
    return ov::bench::RunWithCore(argc, argv);
}
