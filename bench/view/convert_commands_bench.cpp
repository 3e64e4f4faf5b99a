// The whole-document convert and trim commands over a document in memory (fixed seed): N
// lines of ten words, each ending in a space. The document's Convert to upper case against
// the conversion plus the frame's old-text copy alone, with `LC_ALL=C tr a-z A-Z` over the
// same text as the reference; the document's TrimRight of every line against `LC_ALL=C sed
// 's/[ \t]*$//'` over the same text as a file; and the pane's Convert with a whole-document
// selection against the view core's Convert1Core alone. Every case starts from the lower-
// case text with its blanks and no history, made outside the timing.
//
//   convert_commands_bench [--lines N] [benchmark options]     (default 10,700,000 lines, ~749 MB)

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/null_view_hooks.h"
#include "bench/support/pane_bench_doc.h"
#include "bench/support/timed_rows.h"
#include "core/document/basic_doc.h"
#include "core/document/range_rewrite.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/view/basic_view.h"
#include "core/view/view_core.h"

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
constexpr uint32_t Upper = 1;

/// A document object in memory holding the corpus (LF line ends), not wrapped.
class CConvertDoc : private pane_bench::CBenchConfig, public CBasicDoc {
public:
    CConvertDoc() : CBasicDoc(&m_config, nullptr) {}
    void Fill(const std::vector<std::string>& lines)
    {
        m_nRestrictTop = m_nRestrictBottom = -1;
        ov::bench::FillAsciiLines(*this, lines);
        ReCalcPos(true, 0, -1, false);
        GetEditState().m_bNewUndoGroup = true;
    }
};

struct CCorpus {
    std::string path;
    std::vector<std::string> lines;
};

const CCorpus& Corpus()
{
    static CCorpus c;
    if (!c.path.empty())
        return c;
    c.path = (ov::bench::ScratchFolder() / "convert_commands.txt").string();
    std::ofstream out(c.path, std::ios::binary);
    std::mt19937_64 rng(194);
    static const char* const words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "elit", "sed", "tempor", "magna"};
    c.lines.reserve(size_t(g_nLines));
    for (int64_t y = 0; y < g_nLines; ++y) {
        std::string line;
        for (int w = 0; w < 10; ++w) {
            line += words[rng() % 9];
            line += ' ';
        }
        out << line << '\n';
        c.lines.push_back(std::move(line));
    }
    return c;
}

/// One document at a time: the one before is dropped first to make room.
std::unique_ptr<CConvertDoc>& Current()
{
    static std::unique_ptr<CConvertDoc> doc;
    return doc;
}

CConvertDoc& FreshDoc()
{
    Current().reset();
    Current() = std::make_unique<CConvertDoc>();
    Current()->Fill(Corpus().lines);
    return *Current();
}

CPointU DocEnd(CDocCore& doc)
{
    const int64_t last = doc.GetLineCount() - 1;
    return {doc.GetLineLength(last, true), last};
}

void Peer(benchmark::State& state, bool trim)
{
    const std::string path = Corpus().path;
    const std::string command = trim ? "LC_ALL=C sed 's/[ \\t]*$//' '" + path + "' > /dev/null"
                                     : "LC_ALL=C tr a-z A-Z < '" + path + "' > /dev/null";
    const std::string name = trim ? "peer: LC_ALL=C sed trailing blanks" : "peer: LC_ALL=C tr a-z A-Z";
    for (auto _ : state)
        if (!ov::bench::TimedCommand(state, name, command))
            return state.SkipWithError("the peer failed");
}

/// The conversion of the whole text plus the frame's old-text copy.
void ConvertFloor(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        CConvertDoc& doc = FreshDoc();
        state.ResumeTiming();
        const bool done = Timed(state, "DoConvert1 + old-text copy, upper case", [&] {
            CRangeRewrite rewrite(doc, 0, doc.GetLineCount() - 1);
            if (rewrite.Begin() != 0)
                return false;
            CProgressDlg progress;
            CPointU end = DocEnd(doc);
            long changed = 0;
            const ov::HRESULT status = doc.DoConvert1(&progress, {0, 0}, end, Upper | 0x100, nullptr, nullptr, &changed,
                                                      {-1, -1}, {-1, -1}, nullptr, nullptr, 0, nullptr);
            rewrite.Finish(status, changed);
            return status == 0;
        });
        if (!done)
            return state.SkipWithError("the old text was not kept or the conversion failed");
    }
}

void ConvertDocument(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        CConvertDoc& doc = FreshDoc();
        state.ResumeTiming();
        if (!Timed(state, "CBasicDoc::Convert, upper case",
                   [&] { return doc.Convert(Upper, nullptr, nullptr, 0, nullptr, nullptr) == 0; }))
            return state.SkipWithError("the conversion failed");
    }
}

void TrimDocument(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        CConvertDoc& doc = FreshDoc();
        state.ResumeTiming();
        if (!Timed(state, "CBasicDoc::TrimRight, every line", [&] { return doc.TrimRight(-1, 0) == 1; }))
            return state.SkipWithError("nothing trimmed");
    }
}

/// The whole document selected in a pane over a fresh document.
struct CSelectedPane {
    CSelectedPane() : doc(FreshDoc()), view(&doc, &window)
    {
        view.ClickAt({0, 0}, false, false);
        view.ClickAt(DocEnd(doc), false, true);
    }
    CConvertDoc& doc;
    pane_bench::CNullWindow window;
    ov::CBasicView view;
};

void ConvertCore(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto pane = std::make_unique<CSelectedPane>();
        CNullViewHooks hooks;
        state.ResumeTiming();
        const bool done = Timed(state, "Convert1Core alone, whole-document selection", [&] {
            pane->doc.GetEditState().m_bNewUndoGroup = true;
            int32_t value = 1;
            return pane->view.Convert1Core(hooks, Upper, nullptr, &value, nullptr, nullptr, 0, nullptr) == 0;
        });
        state.PauseTiming();
        pane.reset();
        state.ResumeTiming();
        if (!done)
            return state.SkipWithError("the conversion failed");
    }
}

void ConvertPane(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto pane = std::make_unique<CSelectedPane>();
        state.ResumeTiming();
        const bool done = Timed(state, "pane Convert, whole-document selection", [&] {
            return pane->view.Convert(Upper, nullptr, nullptr, 0, nullptr, nullptr) == 0;
        });
        state.PauseTiming();
        pane.reset();
        state.ResumeTiming();
        if (!done)
            return state.SkipWithError("the conversion failed");
    }
}

void PrintTable()
{
    using ov::bench::BestWall;
    using ov::bench::Ratio;
    ov::bench::PrintTimedRows();
    std::printf("Convert: document / (DoConvert1 + copy) %.3f (aim <= 1.05); document / tr %.2f\n",
                Ratio(BestWall("CBasicDoc::Convert, upper case"), BestWall("DoConvert1 + old-text copy, upper case")),
                Ratio(BestWall("CBasicDoc::Convert, upper case"), BestWall("peer: LC_ALL=C tr a-z A-Z")));
    std::printf("TrimRight: document / sed %.3f (aim <= 0.1)\n",
                Ratio(BestWall("CBasicDoc::TrimRight, every line"), BestWall("peer: LC_ALL=C sed trailing blanks")));
    std::printf("Convert: pane / Convert1Core %.3f (aim <= 1.02)\n",
                Ratio(BestWall("pane Convert, whole-document selection"),
                      BestWall("Convert1Core alone, whole-document selection")));
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    // The whole text is kept for undo, as the aims count its copy.
    g_HostSettings.m_nMaxUndoSize = 0xFFFFFFFFu;
    const auto add = [](const std::string& name, auto fn, auto... args) { ov::bench::AddTimedRow(name, fn, args...); };
    add("Peer/tr", Peer, false);
    add("Convert/floor", ConvertFloor);
    add("Convert/document", ConvertDocument);
    add("Peer/sed", Peer, true);
    add("Trim/document", TrimDocument);
    add("Convert/core", ConvertCore);
    add("Convert/pane", ConvertPane);
    const int rc = ov::bench::RunWithCore(argc, argv);
    PrintTable();
    return rc;
}
