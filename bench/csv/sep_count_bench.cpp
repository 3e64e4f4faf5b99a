// Separator counts and cell widths over every line of a separated-values text held in
// memory, one thread, against the counting kernel over the same text: the plain count,
// the lenient quoted count on lines without quotes and with 30 % quoted cells, the
// code-unit width measure against the count, and the display measure on CJK text against
// the code-unit measure of the same text. After the runs a table gives the ratios.
//
// Inputs come from fixed seeds: lines of 12 cells. `--mib N` sets the size of each UTF-16
// text (default 256; the aims are stated for 1024).

#include "bench/support/bench_rng.h"
#include "bench/support/ratio_reporter.h"
#include "core/csv/sep_count.h"
#include "core/csv/sep_multiline.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/kernels/kernel_table.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int64_t g_nMiB = 256;

struct CText {
    std::u16string m_text;
    std::vector<int64_t> m_starts;  // one more than the line count
};

using ov::bench::CRng;

enum class EText { Plain, Quoted, Cjk };

CText Make(EText kind, uint64_t seed)
{
    CText t;
    const int64_t units = g_nMiB * 1024 * 1024 / 2;
    t.m_text.reserve(size_t(units) + 256);
    t.m_starts.reserve(size_t(units / 40));
    CRng rng{seed};
    const char16_t* letters = u"abcdefghijklmnopqrstuvwxyz0123456789";
    auto letter = [&]() -> char16_t {
        if (kind == EText::Cjk)
            return char16_t(0x4E00 + rng.Next() % 0x5000);
        return letters[rng.Next() % 36];
    };
    while (int64_t(t.m_text.size()) < units) {
        t.m_starts.push_back(int64_t(t.m_text.size()));
        for (int c = 0; c < 12; ++c) {
            if (c)
                t.m_text += u',';
            const int n = 1 + int(rng.Next() % 5);
            if (kind == EText::Quoted && rng.Next() % 10 < 3) {
                t.m_text += u'"';
                for (int k = 0; k < n; ++k)
                    t.m_text += letter();
                t.m_text += rng.Next() % 2 ? u"," : u"\"\"";
                t.m_text += u'"';
                continue;
            }
            for (int k = 0; k < n; ++k)
                t.m_text += letter();
        }
    }
    t.m_starts.push_back(int64_t(t.m_text.size()));
    return t;
}

// Each text is made on first use.
const CText& Text(EText kind)
{
    switch (kind) {
    case EText::Plain: {
        static const CText plain = Make(EText::Plain, 0xD1B54A32D192ED03ull);
        return plain;
    }
    case EText::Quoted: {
        static const CText quoted = Make(EText::Quoted, 0x9E3779B97F4A7C15ull);
        return quoted;
    }
    case EText::Cjk:
        break;
    }
    static const CText cjk = Make(EText::Cjk, 0x94D049BB133111EBull);
    return cjk;
}

template <class F>
void OverLines(benchmark::State& state, const CText& t, F perLine)
{
    int64_t total = 0;
    const int64_t lines = int64_t(t.m_starts.size()) - 1;
    for (auto _ : state) {
        total = 0;
        for (int64_t y = 0; y < lines; ++y) {
            const char16_t* p = t.m_text.data() + t.m_starts[size_t(y)];
            total += perLine(p, t.m_text.data() + t.m_starts[size_t(y) + 1]);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.m_text.size()) * 2);
    state.counters["seps"] = double(total);
}

void Kernel(benchmark::State& state, EText kind)
{
    const CText& t = Text(kind);
    int64_t seps = 0;
    for (auto _ : state) {
        seps = CountCharW(t.m_text.data(), t.m_text.data() + t.m_text.size(), u',');
        benchmark::DoNotOptimize(seps);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.m_text.size()) * 2);
}

void BM_CountCharWPlain(benchmark::State& state)
{
    Kernel(state, EText::Plain);
}

void BM_CountCharWQuoted(benchmark::State& state)
{
    Kernel(state, EText::Quoted);
}

// The plain one-unit count is the kernel itself, line by line: the baseline of the
// per-line scanners.
void BM_CountCharWLines(benchmark::State& state)
{
    OverLines(state, Text(EText::Plain),
              [](const char16_t* b, const char16_t* e) { return int(CountCharW(b, e, u',')); });
}

void BM_CountCharWLinesQuoted(benchmark::State& state)
{
    OverLines(state, Text(EText::Quoted),
              [](const char16_t* b, const char16_t* e) { return int(CountCharW(b, e, u',')); });
}

void BM_PlainStrCountLines(benchmark::State& state)
{
    const char16_t sep[] = u"::";
    OverLines(state, Text(EText::Plain),
              [&](const char16_t* b, const char16_t* e) { return CountSepStr(sep, 2, b, e); });
}

int QuotedCount(const char16_t* b, const char16_t* e)
{
    int count = 0, problem = -1;
    CountSepQuotedLenient(b, e, &count, u',', &problem, u'"');
    return count;
}

void BM_QuotedCountNoQuotes(benchmark::State& state)
{
    OverLines(state, Text(EText::Plain), QuotedCount);
}

void BM_QuotedCount30(benchmark::State& state)
{
    OverLines(state, Text(EText::Quoted), QuotedCount);
}

template <bool TDisp>
void Measure(benchmark::State& state, EText kind)
{
    CSepWidths widths;
    OverLines(state, Text(kind), [&](const char16_t* b, const char16_t* e) {
        int count = 0, problem = -1;
        if constexpr (TDisp)
            AdjustSepPosQuotedLenientDisp(b, e, -1, &count, u',', widths, &problem, u'"', false);
        else
            AdjustSepPosQuotedLenient(b, e, -1, &count, u',', widths, &problem, u'"', false);
        return count;
    });
}

void BM_QuotedUnits30(benchmark::State& state)
{
    Measure<false>(state, EText::Quoted);
}

void BM_CjkUnits(benchmark::State& state)
{
    Measure<false>(state, EText::Cjk);
}

void BM_CjkDisp(benchmark::State& state)
{
    Measure<true>(state, EText::Cjk);
}

// Records of three lines: one cell of each record is quoted and holds two line breaks.
// The lines are stored without their breaks; m_starts has one entry per line.
const CText& MultiLineText()
{
    static const CText text = [] {
        CText t;
        const int64_t units = g_nMiB * 1024 * 1024 / 2;
        t.m_text.reserve(size_t(units) + 256);
        CRng rng{0xBF58476D1CE4E5B9ull};
        const char16_t* letters = u"abcdefghijklmnopqrstuvwxyz0123456789";
        while (int64_t(t.m_text.size()) < units) {
            t.m_starts.push_back(int64_t(t.m_text.size()));
            const int split = int(rng.Next() % 12);
            for (int c = 0; c < 12; ++c) {
                if (c)
                    t.m_text += u',';
                const int n = 1 + int(rng.Next() % 5);
                if (c == split)
                    t.m_text += u'"';
                for (int k = 0; k < n; ++k)
                    t.m_text += letters[rng.Next() % 36];
                if (c == split) {
                    for (int line = 0; line < 2; ++line) {
                        t.m_starts.push_back(int64_t(t.m_text.size()));
                        for (int k = 0; k < n; ++k)
                            t.m_text += letters[rng.Next() % 36];
                    }
                    t.m_text += u'"';
                }
            }
        }
        t.m_starts.push_back(int64_t(t.m_text.size()));
        return t;
    }();
    return text;
}

class CTextLines : public ILineSource {
public:
    explicit CTextLines(const CText& t) : m_t(t) {}
    int64_t LineCount() const override { return int64_t(m_t.m_starts.size()) - 1; }
    int32_t ReadLine(int64_t line, const char16_t*& text, int32_t& len) override
    {
        text = m_t.m_text.data() + m_t.m_starts[size_t(line)];
        len = int32_t(m_t.m_starts[size_t(line) + 1] - m_t.m_starts[size_t(line)]);
        return 0;
    }
    uint8_t LineEnd(int64_t) const override { return 0; }

private:
    const CText& m_t;
};

// The lines of the three-line records one by one with the lenient count (each record's
// quoted cell then reads as unterminated on its first and last line).
void BM_MultiLineAsSingleLines(benchmark::State& state)
{
    OverLines(state, MultiLineText(), QuotedCount);
}

// The same records followed as records of three lines.
void BM_MultiLineFollow(benchmark::State& state)
{
    const CText& t = MultiLineText();
    CTextLines source(t);
    std::vector<CSepJoin> joins;
    joins.reserve(16);
    int64_t total = 0;
    const int64_t lines = source.LineCount();
    for (auto _ : state) {
        total = 0;
        for (int64_t y = 0; y < lines; ++y) {
            joins.clear();
            CSepRecord record{&source, y, 10, &joins};
            const char16_t* b = t.m_text.data() + t.m_starts[size_t(y)];
            const char16_t* e = t.m_text.data() + t.m_starts[size_t(y) + 1];
            int count = 0, problem = -1;
            CountSepQuotedMultiLine(record, b, e, &count, u',', &problem, u'"');
            total += count;
            y = record.m_nLine;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.m_text.size()) * 2);
    state.counters["seps"] = double(total);
}

// Keeps each benchmark's time per iteration for the ratio table.

}  // namespace

BENCHMARK(BM_CountCharWPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountCharWQuoted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountCharWLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountCharWLinesQuoted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainStrCountLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedCountNoQuotes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedCount30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedUnits30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CjkUnits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CjkDisp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultiLineAsSingleLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultiLineFollow)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return ov::bench::RunWithRatios(argc, argv, g_nMiB,
        {
            {"CountCharW line by line / over the whole text", "BM_CountCharWLines", "BM_CountCharWPlain", ""},
            {"plain string count / CountCharW line by line", "BM_PlainStrCountLines", "BM_CountCharWLines", "<= 1.2"},
            {"quoted count, no quotes / CountCharW line by line", "BM_QuotedCountNoQuotes", "BM_CountCharWLines", "<= 1.3"},
            {"quoted count, 30 % quoted / CountCharW line by line", "BM_QuotedCount30", "BM_CountCharWLinesQuoted", "<= 3"},
            {"code-unit widths / quoted count (30 % quoted)", "BM_QuotedUnits30", "BM_QuotedCount30", "<= 2"},
            {"display widths / code-unit widths (CJK)", "BM_CjkDisp", "BM_CjkUnits", "<= 6"},
            {"multi-line follow / lenient count of the same lines", "BM_MultiLineFollow", "BM_MultiLineAsSingleLines", "<= 2"},
        },
        false);
}
