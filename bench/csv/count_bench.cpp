// The shared cell counters and the equal-column-count loop, one thread, against the
// counting kernel, a unit-by-unit walk of the same quote rules, a plain copy of the text
// and awk as a peer. After the runs a table gives the ratios with the line counts.
//
// Inputs come from fixed seeds: UTF-16 lines of 12 cells, 30 % of them quoted and holding
// a separator or a doubled quote (or no quote at all for the quote-free text). `--mib N`
// sets the size of each text (default 256; the aims are stated for 1024, about 10 M lines).
// The loop's document holds the same lines with 10 % of them cut to fewer cells; the whole
// Make Columns Same command runs over them too.

#include "bench/support/bench_rng.h"
#include "bench/support/ratio_reporter.h"
#include "core/csv/cell_count.h"
#include "core/document/csv/same_count.h"
#include "core/document/doc_core.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/kernels/kernel_table.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Size of each generated text in MiB. The texts are built once, on first use, so a value set after
// that changes nothing; main hands the variable over before a benchmark runs.
int64_t g_nMiB = 256;

// Lines lie end to end in m_text with no line-end unit between them. Line y runs from m_starts[y]
// up to m_starts[y + 1], so its length is the difference of the two.
struct CText {
    std::u16string m_text;
    std::vector<int64_t> m_starts;  // one more than the line count
    int64_t Lines() const { return int64_t(m_starts.size()) - 1; }
};

using ov::bench::CRng;

// Builds whole lines until the text reaches the wanted size. The same arguments and size give the
// same text, because the random numbers come from the seed alone; adding, removing or reordering a
// draw changes what follows it.
CText Make(bool quoted, bool shortLines, uint64_t seed)
{
    CText t;
    // A unit takes two bytes, so 256 MiB gives 134,217,728 units.
    const int64_t units = g_nMiB * 1024 * 1024 / 2;
    // The last line may run past the target. The longest has 12 cells of 9 units (5 letters, 2
    // quotes, a doubled quote) and 11 separators, 119 units, so the extra 256 covers it without
    // another allocation.
    t.m_text.reserve(size_t(units) + 256);
    t.m_starts.reserve(size_t(units / 40));
    CRng rng{seed};
    const char16_t* letters = u"abcdefghijklmnopqrstuvwxyz0123456789";
    while (int64_t(t.m_text.size()) < units) {
        t.m_starts.push_back(int64_t(t.m_text.size()));
        // A short line gets 1 to 11 cells, so it lacks at least one. Without shortLines no number
        // is drawn here.
        const int cells = shortLines && rng.Next() % 10 == 0 ? 1 + int(rng.Next() % 11) : 12;
        for (int c = 0; c < cells; ++c) {
            if (c)
                t.m_text += u',';
            const int n = 1 + int(rng.Next() % 5);
            const bool q = quoted && rng.Next() % 10 < 3;
            if (q)
                t.m_text += u'"';
            for (int k = 0; k < n; ++k)
                t.m_text += letters[rng.Next() % 36];
            if (q) {
                // With the letters ab the cell becomes "ab," or "ab""" once closed: a separator
                // that must not count, or a doubled quote that must not end the cell.
                t.m_text += rng.Next() % 2 ? u"," : u"\"\"";
                t.m_text += u'"';
            }
        }
    }
    // Closing entry, which gives the last line an end like the others.
    t.m_starts.push_back(int64_t(t.m_text.size()));
    return t;
}

// Built on the first call and kept until the program ends. The benchmarks fetch their text before
// the timing loop, so generating it is not measured.
const CText& Quoted()
{
    static const CText t = Make(true, false, 0x9E3779B97F4A7C15ull);
    return t;
}
const CText& NoQuotes()
{
    static const CText t = Make(false, false, 0xD1B54A32D192ED03ull);
    return t;
}
const CText& ShortLines()
{
    static const CText t = Make(true, true, 0x94D049BB133111EBull);
    return t;
}

const CSV& CommaMode()
{
    static const CSV mode(u"CSV", -1, u",", -1, true, true, 0, 16, 1, 0, false, 1, false, nullptr, u'"');
    return mode;
}

// Runs perLine over the lines of the text and sums the results. The sum restarts on each pass, so
// the cells counter holds one pass's total however many iterations ran.
template <class F>
void OverLines(benchmark::State& state, const CText& t, F perLine)
{
    int64_t total = 0;
    for (auto _ : state) {
        total = 0;
        for (int64_t y = 0; y < t.Lines(); ++y) {
            const char16_t* p = t.m_text.data() + t.m_starts[size_t(y)];
            total += perLine(p, int32_t(t.m_starts[size_t(y) + 1] - t.m_starts[size_t(y)]));
        }
        // Without a visible use of the sum the compiler could drop the counting.
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.m_text.size()) * 2);
    state.counters["lines"] = double(t.Lines());
    state.counters["cells"] = double(total);
}

// Counts commas inside quotes too, so it is a speed baseline and not a cell count: a,"b," gives 3
// here and 2 by the quote rules.
int32_t KernelCount(const char16_t* p, int32_t len)
{
    return int32_t(CountCharW(p, p + len, u',')) + 1;
}

int32_t Counter(const char16_t* p, int32_t len)
{
    return CsvCountCellsQuoted(&CommaMode(), p, len);
}

// The same rules one unit at a time: the reference the counter's kernels are measured by.
int32_t UnitWalk(const char16_t* p, int32_t len)
{
    // pos is where the search last resumed. A quote opens a quoted stretch when it stands exactly
    // there; a"b,c has its quote later, so it is passed over and the comma still counts, giving 2.
    const char16_t sep = u',', quote = u'"';
    const char16_t* last = p + len;
    const char16_t* pos = p;
    int32_t seps = 0;
    for (;;) {
        const char16_t* h = pos;
        while (h < last && *h != sep && *h != quote)
            ++h;
        if (h == last)
            break;
        if (*h == sep) {
            ++seps;
            pos = h + 1;
            continue;
        }
        if (h != pos) {
            pos = h + 1;
            continue;
        }
        // Looks for the quote that closes the one at h. Separators passed on the way are not
        // counted.
        for (const char16_t* from = h + 1;;) {
            const char16_t* c = from;
            while (c < last && *c != quote)
                ++c;
            // No closing quote: the opening one is taken as a plain unit and the search resumes
            // right after it, so "a,b counts as 2 cells.
            if (c == last) {
                pos = h + 1;
                break;
            }
            // A quote before a separator or the line's end closes the cell. The end is tested
            // first, so c[1] is not read past the line. For "a,b",c pos lands on the second comma,
            // which the outer loop counts: 2 cells.
            if (c + 1 == last || c[1] == sep) {
                pos = c + 1;
                break;
            }
            if (c[1] == quote) {
                from = c + 2;
                continue;
            }
            // Text after a closing quote belongs to the same cell, up to the next separator. In
            // "a,b"x,c the x is skipped and the result is 2.
            const char16_t* n = c + 1;
            while (n < last && *n != sep)
                ++n;
            pos = n;
            break;
        }
    }
    // Cells are one more than separators, so an empty line counts as one cell.
    return seps + 1;
}

void BM_CountCharWQuoted(benchmark::State& state)
{
    OverLines(state, Quoted(), KernelCount);
}
void BM_CountCellsQuoted30(benchmark::State& state)
{
    OverLines(state, Quoted(), Counter);
}
void BM_UnitWalk30(benchmark::State& state)
{
    OverLines(state, Quoted(), UnitWalk);
}
void BM_CountCharWNoQuotes(benchmark::State& state)
{
    OverLines(state, NoQuotes(), KernelCount);
}
void BM_CountCellsNoQuotes(benchmark::State& state)
{
    OverLines(state, NoQuotes(), Counter);
}

/// The lines of a text held in the document's first heap.
void FillDoc(CDocCore& doc, const CText& t)
{
    doc.m_aLines.InsertRange(0, t.Lines());
    int32_t longest = 0;
    for (int64_t y = 0; y < t.Lines(); ++y) {
        CStrLine* rec = doc.RecordAt(y);
        // The record gets the shared empty text before EnsureLineCapacity is asked to give it a
        // buffer.
        rec->m_pText = &EmptyStrStruct;
        const int32_t len = int32_t(t.m_starts[size_t(y) + 1] - t.m_starts[size_t(y)]);
        char16_t* p = EnsureLineCapacity(rec, &doc, len);
        std::memcpy(p, t.m_text.data() + t.m_starts[size_t(y)], size_t(len) * 2);
        // The terminator goes one unit past the copied text, so the buffer must hold len + 1
        // units.
        p[len] = 0;
        rec->SetLineEnd(y + 1 == t.Lines() ? LineEndNone : LineEndLf);
        longest = std::max(longest, len);
    }
    doc.m_nLongestLine = longest;
}

class CBenchDoc : public CDocCore {};

// Argument 0 runs under a bulk edit, argument 1 without it. The loop changes its document, so each
// iteration fills a fresh one; filling and freeing happen while the clock is paused.
void BM_SameGrowMem(benchmark::State& state)
{
    const CText& t = ShortLines();
    int64_t filled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<CBenchDoc>();
        FillDoc(*doc, t);
        doc->GetEditState().m_bBulkEdit = state.range(0) == 0;
        doc->GetEditState().m_bNewUndoGroup = true;
        CSameCountArgs args;
        args.m_yFirst = 1;
        args.m_yEnd = t.Lines();
        // A full line of 12 cells has 11 separators.
        args.m_nTarget = 11;
        state.ResumeTiming();
        benchmark::DoNotOptimize(MakeColumnsSameLoop<ESameStorage::Mem, ESamePass::Grow>(doc.get(), CommaMode(), args));
        state.PauseTiming();
        // Has to be read before the document is freed.
        filled = int64_t(doc->m_UndoList.Size());
        doc.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.m_text.size()) * 2);
    state.counters["lines"] = double(t.Lines());
    state.counters["undo"] = double(filled);
}

/// The whole Make Columns Same command (-1: both passes, the modified mark and the views)
/// over the same lines, under a bulk edit so only the text work is timed.
void BM_MakeColumnsSameCommand(benchmark::State& state)
{
    const CText& t = ShortLines();
    // The mode table is global, so it is saved here and put back after the loop for whatever runs
    // later.
    std::vector<CSV> saved = g_SVArray;
    g_SVArray.assign(1, CommaMode());
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<CBenchDoc>();
        FillDoc(*doc, t);
        doc->m_nCsvMode = 1;
        doc->GetEditState().m_bBulkEdit = true;
        state.ResumeTiming();
        benchmark::DoNotOptimize(doc->MakeColumnsSame(-1));
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    g_SVArray = saved;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.m_text.size()) * 2);
    state.counters["lines"] = double(t.Lines());
}

void BM_MemcpyText(benchmark::State& state)
{
    const CText& t = ShortLines();
    // Filling the string writes to its memory before timing starts, so the first copy does not pay
    // for fresh pages.
    std::u16string copy(t.m_text.size(), u'\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), t.m_text.data(), t.m_text.size() * 2);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.m_text.size()) * 2);
    state.counters["lines"] = double(t.Lines());
}

/// awk on the same lines as UTF-8 (one byte per unit: the text is ASCII), to /dev/null.
void BM_AwkPeer(benchmark::State& state)
{
    const CText& t = ShortLines();
    // mkdtemp replaces the X's in place, so the name needs a writable buffer and ends in six of
    // them.
    std::string dir = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/ov-count-XXXXXX");
    if (!mkdtemp(dir.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = dir + "/lines.csv";
    {
        // The inner block frees this copy before awk is timed.
        std::string bytes;
        bytes.reserve(t.m_text.size() + size_t(t.Lines()));
        for (int64_t y = 0; y < t.Lines(); ++y) {
            for (int64_t i = t.m_starts[size_t(y)]; i < t.m_starts[size_t(y) + 1]; ++i)
                bytes += char(t.m_text[size_t(i)]);
            bytes += '\n';
        }
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    // awk splits at every comma, quoted or not, so its output differs from the loop's. Setting NF
    // pads or cuts to 12 fields: a,b,c gains nine commas. The final 1 prints the line.
    const std::string command = "awk -F, -v OFS=, '{NF=12}1' '" + path + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("awk failed");
            // Leaves the loop rather than the function, so the file and folder are still removed.
            break;
        }
    }
    std::remove(path.c_str());
    rmdir(dir.c_str());
    // One byte per unit in this file, hence no doubling as in the other benchmarks.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.m_text.size()));
    state.counters["lines"] = double(t.Lines());
}


}  // namespace

BENCHMARK(BM_CountCharWQuoted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountCellsQuoted30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnitWalk30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountCharWNoQuotes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountCellsNoQuotes)->Unit(benchmark::kMillisecond);
// The argument and the fixed iteration count become part of the reported name, as in
// BM_SameGrowMem/0/iterations:3. The ratio table in main looks rows up by that name, so a change
// here must be made there too.
BENCHMARK(BM_SameGrowMem)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MakeColumnsSameCommand)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MemcpyText)->Unit(benchmark::kMillisecond);
// awk runs in a child process, whose work does not show in this process's CPU time, so wall time
// is used. That adds /real_time to the name.
BENCHMARK(BM_AwkPeer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    // Each row holds a label, the benchmark on top of the ratio, the one below it and the aim.
    return ov::bench::RunWithRatios(argc, argv, g_nMiB,
        {
            {"counter, 30 % quoted / CountCharW", "BM_CountCellsQuoted30", "BM_CountCharWQuoted", "<= 1.5"},
            {"unit-by-unit walk / counter, 30 % quoted", "BM_UnitWalk30", "BM_CountCellsQuoted30", ">= 3"},
            {"counter, no quotes / CountCharW", "BM_CountCellsNoQuotes", "BM_CountCharWNoQuotes", "<= 1.1"},
            {"grow loop (bulk edit) / memcpy of the text", "BM_SameGrowMem/0/iterations:3", "BM_MemcpyText", "<= 2"},
            {"Make Columns Same command (bulk edit) / memcpy of the text", "BM_MakeColumnsSameCommand/iterations:3", "BM_MemcpyText", "<= 2"},
            {"grow loop (undo records) / memcpy of the text", "BM_SameGrowMem/1/iterations:3", "BM_MemcpyText", ""},
            {"grow loop (bulk edit) / awk NF=12 (UTF-8)", "BM_SameGrowMem/0/iterations:3", "BM_AwkPeer/iterations:3/real_time", ""},
        },
        true);
}
