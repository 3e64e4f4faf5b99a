// A move of many carets at once (Down then Up, and Right then Left), over a document held
// in memory and over a file read in place (its loaded lines kept, or at most 256 of them
// through a temporary line file), each beside the road that checks every caret in the same
// run: that road copies every selection before each move and checks the file once per
// caret whose line is not in memory (the view core's seam
// `m_bMoveChecksEveryCaretForTest` takes it). The ratio table at the end gives each
// case over its peer.
//
// --lines N sets the document (default 400,000 lines of 60 units); --carets N the carets
// (default 100,000, one every other line from the top). Texts come from a fixed seed; the
// documents are built and the file written outside the timing. One more case times the
// first Right of the carets right after the file read in place was opened, when no caret's
// line is in memory yet.

#include "bench/support/bench_files.h"
#include "bench/support/null_view_hooks.h"
#include "bench/support/ratio_reporter.h"
#include "core/document/basic_doc.h"
#include "core/document/read/read_workers.h"
#include "core/view/view_core.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

int64_t g_nLines = 400000;
int64_t g_nCarets = 100000;
constexpr int LineUnits = 60;
constexpr tagSIZEU Window{80, 24};

/// The document's text as UTF-8: lines of lower-case words.
const std::string& TextBytes()
{
    static const std::string text = [] {
        std::mt19937_64 rng(42);
        std::string s;
        s.reserve(size_t(g_nLines) * (LineUnits + 1));
        for (int64_t y = 0; y < g_nLines; ++y) {
            for (int i = 0; i < LineUnits; ++i)
                s += rng() % 7 == 0 ? ' ' : char('a' + rng() % 26);
            s += '\n';
        }
        return s;
    }();
    return text;
}

/// Where the document's lines are.
enum class EStore { Memory, InPlace, InPlaceLineFile };
const char* const StoreNames[] = {"memory", "in_place", "in_place_line_file"};

/// The document: its lines in memory (a file read whole), or left in the file, where a
/// line once loaded stays in memory, or read through a temporary line file, which keeps at
/// most 256 loaded lines (a move then meets lines not in memory at every step).
CBasicDoc& Doc(EStore store)
{
    static std::unique_ptr<CBasicDoc> docs[3];
    std::unique_ptr<CBasicDoc>& doc = docs[int(store)];
    if (!doc) {
        const std::filesystem::path path =
            ov::bench::ScratchFolder() / (std::string(StoreNames[int(store)]) + ".txt");
        std::ofstream(path, std::ios::binary) << TextBytes();
        doc = std::make_unique<CBasicDoc>(nullptr, nullptr);
        doc->NewDocument(2);
        const std::u16string wide = ov::bench::U16(path.string());
        const bool keep = g_bUseTempFileRead;
        g_bUseTempFileRead = store == EStore::InPlace;
        doc->OpenFile(wide.c_str(), 65001, store == EStore::Memory ? 0 : 1, 0, ~uint64_t(0));
        g_bUseTempFileRead = keep;
    }
    return *doc;
}

struct CPane : CCorePane {
    explicit CPane(CDocCore& doc) : CCorePane(doc, Window) {}
};

/// Over one of the documents, by the road that checks every caret or by the one check
/// before the moves, Down and Up or Right and Left.
void MoveManyCarets(benchmark::State& state, EStore store, bool everyCaret, bool vertical)
{
    CBasicDoc& doc = Doc(store);
    const bool inFile = (doc.m_File.m_bFileBased & 1) != 0;
    if (doc.GetLineCount() < 2 || inFile != (store != EStore::Memory) ||
        doc.UsesTempFile() != (store == EStore::InPlaceLineFile)) {
        state.SkipWithError("the document could not be opened as asked");
        return;
    }
    const int64_t carets = std::min(g_nCarets, doc.GetLineCount() / 2 - 1);
    CPane pane(doc);
    pane.core.m_bMoveChecksEveryCaretForTest = everyCaret;
    pane.data.m_pSelArray = new std::vector<CSel>;
    for (int64_t y = carets - 1; y >= 0; --y)
        pane.data.m_pSelArray->push_back(CSel{y * 2 + 1, y * 2 + 1, y * 2 + 1, 5, 5, 5, -1});
    pane.data.m_bSel = 1;
    pane.core.SetLogicalCaretData({5, 1}, false);
    const unsigned there = vertical ? 4161 : 4156, back = vertical ? 4160 : 4157;
    for (auto _ : state) {
        pane.core.OnMoveKeyCore(pane.hooks, Window, there);
        pane.core.OnMoveKeyCore(pane.hooks, Window, back);
    }
    state.counters["carets"] = double(pane.data.m_pSelArray->size());
    state.counters["lines"] = double(doc.GetLineCount());
}

/// The first Right of the carets after the file read in place was opened (each iteration
/// opens it again outside the timing): no caret's line is in memory yet, so the road that
/// checks every caret checks the file at every caret.
void FirstMoveAfterOpen(benchmark::State& state, bool everyCaret)
{
    const std::filesystem::path path = ov::bench::ScratchFolder() / "fresh.txt";
    if (!std::filesystem::exists(path))
        std::ofstream(path, std::ios::binary) << TextBytes();
    const std::u16string wide = ov::bench::U16(path.string());
    int64_t carets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<CBasicDoc>(nullptr, nullptr);
        doc->NewDocument(2);
        const bool keep = g_bUseTempFileRead;
        g_bUseTempFileRead = true;
        doc->OpenFile(wide.c_str(), 65001, 1, 0, ~uint64_t(0));
        g_bUseTempFileRead = keep;
        if (!doc->ReadsLinesInPlace()) {
            state.SkipWithError("the file was not read in place");
            return;
        }
        carets = std::min(g_nCarets, doc->GetLineCount() / 2 - 1);
        auto pane = std::make_unique<CPane>(*doc);
        pane->core.m_bMoveChecksEveryCaretForTest = everyCaret;
        pane->data.m_pSelArray = new std::vector<CSel>;
        for (int64_t y = carets - 1; y >= 0; --y)
            pane->data.m_pSelArray->push_back(CSel{y * 2 + 1, y * 2 + 1, y * 2 + 1, 5, 5, 5, -1});
        pane->data.m_bSel = 1;
        pane->core.SetLogicalCaretData({5, 1}, false);
        state.ResumeTiming();
        pane->core.OnMoveKeyCore(pane->hooks, Window, 4156);
        state.PauseTiming();
        pane.reset();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["carets"] = double(carets);
}

void Register()
{
    for (const int peer : {0, 1}) {
        const std::string name = std::string("BM_MoveManyCarets/first_after_open") + (peer ? "/every_caret" : "");
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
            FirstMoveAfterOpen(state, peer != 0);
        })->Unit(benchmark::kMillisecond);
    }
    for (const EStore store : {EStore::Memory, EStore::InPlace, EStore::InPlaceLineFile})
    for (const int peer : {0, 1})
    for (const int vertical : {1, 0}) {
        const std::string name = std::string("BM_MoveManyCarets/") + StoreNames[int(store)] + "/" +
                                 (vertical ? "down_up" : "right_left") + (peer ? "/every_caret" : "");
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
            MoveManyCarets(state, store, peer != 0, vertical != 0);
        })->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    ov::bench::TakeCountOption(argc, argv, "--carets", g_nCarets);
    Register();
    std::vector<ov::bench::CRatioRow> rows = {{"first move after the open / check at every caret",
                                               "BM_MoveManyCarets/first_after_open",
                                               "BM_MoveManyCarets/first_after_open/every_caret", "below 1"}};
    std::deque<std::string> labels;  // the rows' names, kept in place
    for (const char* doc : StoreNames)
        for (const char* move : {"down_up", "right_left"}) {
            const std::string base = std::string("BM_MoveManyCarets/") + doc + "/" + move;
            labels.push_back(std::string(doc) + " " + move + ": one check / check at every caret");
            rows.push_back({labels.back().c_str(), base, base + "/every_caret", "below 1"});
        }
    ov::StartCore();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ov::bench::CRatioReporter reporter(rows, false);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
