// Text out of the view: copying a whole in-memory document as a stream selection (count
// and fill) beside two memcpy passes over the same UTF-16 bytes, the capped text of the
// same selection, counting columns 2-4 of a separated-values document on one and on every
// thread beside `cut -d, -f2-4 FILE | wc -c`, and copying a box of 1 M rows x 40 columns
// and a multi-selection of 1 M one-line pieces.
//
// --mib N sizes the stream document (default 1024 MiB of UTF-16) and the separated-values
// document (N / 1024 x 10 M lines of about 100 units). Texts come from fixed seeds; the
// documents are built once, outside the timing.

#include "bench/support/bench_files.h"
#include "bench/support/letter_lines.h"
#include "bench/support/null_view_hooks.h"
#include "bench/support/ratio_reporter.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/config/customize_info.h"
#include "core/runtime/host/core_globals.h"
#include "core/view/view_core.h"
#include "core/view/view_core_celltext.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <string>
#include <vector>

namespace {

// Each document builder reads this once, on its first call, so a value set later leaves documents
// already built as they are. The runners reach the documents through StreamDoc and CsvDoc and
// share them, and each runner sets up its own selection in its own CPane.
int64_t g_nMiB = 1024;
// The line end is not counted: with its LF a line takes 101 units, which is why the sizes below
// use LineUnits + 1.
constexpr int64_t LineUnits = 100;
constexpr int64_t BoxRows = 1048576;
constexpr int64_t Pieces = 1048576;

/// A document in memory, laid out without wrapping.
class CBenchDoc : public CDocCore {
public:
    // The document keeps a pointer to its own m_config member, so a copied or moved object would
    // still point at the source's config. The pointer is set in the body because the base is
    // constructed before m_config.
    CBenchDoc()
    {
        ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
        m_config.m_CustomizeInfo.m_bWordWrap = false;
        m_pConfig = &m_config;
    }
    /// n lines taken in turn from texts, LF line ends.
    void Fill(const std::vector<std::u16string>& texts, int64_t n)
    {
        // The line number modulo the number of texts picks the text, so texts must not be empty.
        // The callback returns a reference into texts, which spares a string copy per line.
        ov::bench::InsertLines(*this, n,
                               [&](int64_t y) -> const std::u16string& { return texts[size_t(y) % texts.size()]; });
        ReCalcPos(true, 0, -1, false);
    }
    CConfigCore m_config;
};

// Joins a view core to its own view data and to a document that must outlive it. The pane owns
// data.m_pSelArray and deletes it, so a selection array put there has to come from new; null is
// fine.
struct CPane {
    explicit CPane(CDocCore& doc)
    {
        core.m_pDoc = &doc;
        core.m_pData = &data;
    }
    ~CPane() { delete data.m_pSelArray; }
    CViewData data;
    CViewCore core;
    CNullViewHooks hooks;
};

/// The stream document: g_nMiB MiB of UTF-16 in lines of LineUnits letters.
CBenchDoc& StreamDoc()
{
    // The static initialiser runs once, on the first call. Runners call this before their timing
    // loop, so whichever runs first bears the cost without it being measured.
    static std::unique_ptr<CBenchDoc> doc = [] {
        std::mt19937_64 rng(130);
        std::vector<std::u16string> texts(1024);
        for (auto& t : texts) {
            t.resize(size_t(LineUnits));
            for (char16_t& c : t)
                c = char16_t(u'a' + rng() % 26);
        }
        auto d = std::make_unique<CBenchDoc>();
        // MiB become bytes, then units of two bytes, then lines of 101 units, rounded down: 1024
        // MiB is 536,870,912 units, or 5,315,553 lines.
        d->Fill(texts, (g_nMiB << 20) / 2 / (LineUnits + 1));
        return d;
    }();
    return *doc;
}

/// The separated-values document (8 cells a line) and the same lines as a UTF-8 file.
struct CCsvBench {
    CBenchDoc doc;
    std::string path;
    // The number of lines asked of both the document and the file, so that the two counting runs
    // cover the same rows.
    int64_t lines = 0;
};

CCsvBench& CsvDoc()
{
    static std::unique_ptr<CCsvBench> csv = [] {
        std::mt19937_64 rng(134);
        std::vector<std::u16string> texts(4096);
        for (auto& t : texts) {
            for (int k = 0; k < 8; ++k) {
                if (k)
                    t += u',';
                // A cell has 4 to 19 letters, 11.5 on average, so eight cells and seven commas
                // come to about 99 units.
                for (int j = 4 + int(rng() % 16); j > 0; --j)
                    t += char16_t(u'a' + rng() % 26);
            }
        }
        auto c = std::make_unique<CCsvBench>();
        // Multiplying before dividing keeps small sizes from rounding to zero: 1 MiB gives 9,765
        // lines. Anything that comes out below 1,000 is raised to 1,000.
        c->lines = std::max<int64_t>(g_nMiB * 10000000 / 1024, 1000);
        c->doc.Fill(texts, c->lines);
        c->doc.m_nCsvMode = 1;
        c->doc.m_anSepPos.assign(8, 10);
        c->path = (ov::bench::ScratchFolder() / "columns.csv").string();
        if (FILE* f = std::fopen(c->path.c_str(), "wb")) {
            std::string line;
            for (int64_t y = 0; y < c->lines; ++y) {
                const std::u16string& t = texts[size_t(y) % texts.size()];
                // Each unit is narrowed to one byte, which is valid UTF-8 only because the texts
                // hold nothing but ASCII letters and commas. It also makes bytes in the file
                // comparable with units in the document.
                line.assign(t.begin(), t.end());
                line += '\n';
                std::fwrite(line.data(), 1, line.size(), f);
            }
            std::fclose(f);
        }
        return c;
    }();
    return *csv;
}

void SelectAll(CPane& pane, CDocCore& doc)
{
    const int64_t last = doc.GetLineCount() - 1;
    pane.data.m_bSel = 1;
    pane.data.m_ptSelStart = {0, 0};
    // Points are column first, then line. The end lies after the last unit of the last line, so
    // that line is selected in full.
    pane.data.m_ptSelEnd = {doc.GetLineLength(last, false), last};
}

void BM_CopyWholeStream(benchmark::State& state)
{
    CBenchDoc& doc = StreamDoc();
    CPane pane(doc);
    SelectAll(pane, doc);
    std::u16string text;
    for (auto _ : state) {
        // The first call has no buffer and returns the size to reserve. With the exact argument
        // false the fill may return less, so the check below accepts 1 to n.
        const int64_t n = pane.core.GetSelStringBufCore(nullptr, 0, nullptr, false, 0, false, false, false);
        // The string outlives the iteration, so growing and zero-filling it weighs on the first
        // pass; later passes find it at the right size.
        text.resize(size_t(n));
        const int64_t r = pane.core.GetSelStringBufCore(text.data(), uint64_t(n), nullptr, false, 0, false, false, false);
        if (r < 1 || r > n)
            state.SkipWithError("copy failed");
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()) * 2);
}

void BM_CountWholeStream(benchmark::State& state)
{
    CBenchDoc& doc = StreamDoc();
    CPane pane(doc);
    SelectAll(pane, doc);
    // Passed as the sixth argument, the one the copy runs leave false, so the two rows show what
    // an exact count costs over the quick one.
    const bool exact = state.range(0) != 0;
    int64_t n = 0;
    for (auto _ : state)
        n = pane.core.GetSelStringBufCore(nullptr, 0, nullptr, false, 0, exact, false, false);
    state.counters["units"] = double(n);
}

/// Two memcpy passes over as many UTF-16 bytes (the text gathered, then copied out).
void BM_TwoMemcpy(benchmark::State& state)
{
    CBenchDoc& doc = StreamDoc();
    const size_t units = size_t(doc.GetLineCount()) * size_t(LineUnits + 1);
    // All three buffers are allocated and written here, before the loop, so the timed copies do
    // not pay for first touching their memory.
    std::vector<char16_t> a(units, u'a'), b(units), c(units);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), units * 2);
        std::memcpy(c.data(), b.data(), units * 2);
        benchmark::DoNotOptimize(c.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(units) * 2);
}

void BM_CappedText1Mi(benchmark::State& state)
{
    CBenchDoc& doc = StreamDoc();
    CPane pane(doc);
    SelectAll(pane, doc);
    std::u16string out;
    for (auto _ : state) {
        // A complete result counts as an error, so the document must exceed the cap of 1,048,576
        // units. At --mib 2 it has 10,381 lines, or 1,048,481 units with line ends, which is still
        // too few.
        const bool complete = pane.core.GetSelTextCapped(out, 1 << 20, false, 0);
        if (complete || out.size() > (1u << 20))
            state.SkipWithError("capped text not cut at the cap");
        benchmark::DoNotOptimize(out.data());
    }
}

/// range(0): worker threads (1 or all).
void BM_CountColumns2To4(benchmark::State& state)
{
    CCsvBench& csv = CsvDoc();
    // The thread limit is global to the process, so it is put back after the loop for the runners
    // that follow.
    const int saved = g_nMaxThread;
    g_nMaxThread = int(state.range(0));
    int64_t n = 0;
    for (auto _ : state)
        n = GetCellsText(&csv.doc, nullptr, 0, 1, 3, 0, csv.lines, 2, 1, false);
    g_nMaxThread = saved;
    // One unit is taken off the returned count before it is reported beside the byte count of the
    // cut run.
    state.counters["units"] = double(n - 1);
    state.counters["lines"] = double(csv.lines);
}

void BM_CutColumns2To4WcC(benchmark::State& state)
{
    CCsvBench& csv = CsvDoc();
    // cut numbers fields from 1, so 2-4 here are the columns passed as 1 and 3 to GetCellsText.
    const std::string command = "cut -d, -f2-4 '" + csv.path + "' | wc -c";
    long long count = 0;
    for (auto _ : state) {
        FILE* p = ::popen(command.c_str(), "r");
        // A run counts only if the pipe opens and a number can be read from it. On failure an
        // opened pipe is still closed, and the loop is left as SkipWithError requires.
        if (!p || std::fscanf(p, "%lld", &count) != 1) {
            if (p)
                ::pclose(p);
            state.SkipWithError("cut failed");
            break;
        }
        ::pclose(p);
    }
    state.counters["units"] = double(count);
    state.counters["lines"] = double(csv.lines);
}

/// 1 M rows of 40 columns out of the stream document.
void BM_CopyBox1MRows40Columns(benchmark::State& state)
{
    CBenchDoc& doc = StreamDoc();
    CPane pane(doc);
    pane.data.m_bSel = 1;
    pane.data.m_bBox = 1;
    pane.data.m_ptSelStart = {30, 0};
    // Columns 30 to 70 give 40 a row, all within the 100-letter lines. The end row is inclusive,
    // hence the minus one, and a small document lowers the row count.
    pane.data.m_ptSelEnd = {70, std::min<int64_t>(BoxRows, doc.GetLineCount()) - 1};
    std::u16string text;
    for (auto _ : state) {
        const int64_t n = pane.core.GetSelStringBufCore(nullptr, 0, nullptr, false, 2, false, false, false);
        text.resize(size_t(n));
        pane.core.GetSelStringBufCore(text.data(), uint64_t(n), nullptr, false, 2, false, false, false);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["units"] = double(text.size());
}

void BM_CopyMultiSel1MPieces(benchmark::State& state)
{
    CBenchDoc& doc = StreamDoc();
    CPane pane(doc);
    const int64_t n = std::min<int64_t>(Pieces, doc.GetLineCount());
    // Not deleted here: the pane's destructor frees it.
    pane.data.m_pSelArray = new std::vector<CSel>;
    // Pieces are pushed from the bottom line up, each taking the 20 units from column 10 to 30 of
    // its own line.
    for (int64_t y = n - 1; y >= 0; --y)
        pane.data.m_pSelArray->push_back(CSel{y, y, y, 10, 30, 30, -1});
    pane.data.m_bSel = 1;
    std::u16string text;
    for (auto _ : state) {
        const int64_t units = pane.core.GetSelStringBufCore(nullptr, 0, nullptr, false, 2, false, false, false);
        text.resize(size_t(units));
        pane.core.GetSelStringBufCore(text.data(), uint64_t(units), nullptr, false, 2, false, false, false);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["units"] = double(text.size());
}

}  // namespace

int main(int argc, char** argv)
{
    // hardware_concurrency may return 0 when the number is unknown, so at least one thread is
    // used.
    const int threads = std::max(1, int(std::thread::hardware_concurrency()));
    // The fixed count becomes part of the reported name as "/iterations:4", and UseRealTime adds
    // "/real_time". The ratio rows below look runs up by these full names, so a change here must
    // be repeated there.
    benchmark::RegisterBenchmark("BM_CopyWholeStream", BM_CopyWholeStream)
        ->Iterations(4)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_CountWholeStream", BM_CountWholeStream)
        ->ArgName("exact")
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_TwoMemcpy", BM_TwoMemcpy)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_CappedText1Mi", BM_CappedText1Mi)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_CountColumns2To4", BM_CountColumns2To4)
        ->ArgName("threads")
        ->Arg(1)
        ->Arg(threads)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // Registered only where cut is installed, as the peer run has nothing to start otherwise.
    if (ov::bench::HaveProgram("cut"))
        benchmark::RegisterBenchmark("BM_CutColumns2To4WcC", BM_CutColumns2To4WcC)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::RegisterBenchmark("BM_CopyBox1MRows40Columns", BM_CopyBox1MRows40Columns)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_CopyMultiSel1MPieces", BM_CopyMultiSel1MPieces)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // Rebuilds the name the library gives the all-threads run, for example
    // "BM_CountColumns2To4/threads:8/real_time" with 8 threads.
    const std::string all = "BM_CountColumns2To4/threads:" + std::to_string(threads) + "/real_time";
    return ov::bench::RunWithRatios(
        argc, argv, g_nMiB,
        {{"copy whole stream / two memcpy passes", "BM_CopyWholeStream/iterations:4/real_time", "BM_TwoMemcpy/iterations:4/real_time", "<= 3"},
         {"capped 1 Mi / copy whole stream", "BM_CappedText1Mi/real_time", "BM_CopyWholeStream/iterations:4/real_time", "<= 0.01"},
         {"columns 2-4, all threads / one thread", all, "BM_CountColumns2To4/threads:1/real_time", "<= 1/6"},
         {"columns 2-4, all threads / cut | wc -c", all, "BM_CutColumns2To4WcC/iterations:1/real_time", "<= 1/3"}},
        false);
}
