// The shared pieces of the replace engine on one thread: the regular-expression rewrite of
// every line with its undo records beside a loop of ov::RegexSearch and
// std::u16string::append building the same lines, and beside rg on the text as UTF-8; the
// undo-record appender beside a reserved std::vector and a bump arena; and growing the
// arena's last line beside a memcpy of the added units into fresh memory.
//
// --lines N sets the lines (default 2,000,000 lines of about 100 units; 10,000,000 gives
// the 1 GiB text). Inputs come from fixed seeds and are built outside the timing; one
// run per case (--benchmark_repetitions for more).

#include "bench/support/bench_main.h"
#include "bench/support/peer_runs.h"
#include "core/document/doc_core.h"
#include "core/document/replace/line/regex_steps.h"
#include "core/document/replace/line/undo_append.h"
#include "core/document/str_line.h"
#include "core/runtime/host/regex/regex.h"
#include "core/search/find_flags.h"
#include "core/search/regex_literal.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

int64_t g_nLines = 2000000;
const char16_t* const Pattern = u"id=([0-9]+);";
const char16_t* const Template = u"$1=di;";

/// The text: lines of about 100 letters and spaces; one line in 7 holds "id=<digits>;".
struct CText {
    std::u16string units;
    std::vector<size_t> starts;  ///< line starts, one past the end last
};

const CText& Text()
{
    static const CText text = [] {
        CText t;
        std::mt19937_64 rng(151);
        t.units.reserve(size_t(g_nLines) * 102);
        for (int64_t y = 0; y < g_nLines; ++y) {
            t.starts.push_back(t.units.size());
            const int len = 90 + int(rng() % 21);
            const int at = y % 7 == 3 ? int(rng() % 60) : -1;
            for (int i = 0; i < len; ++i) {
                if (i == at) {
                    t.units += u"id=" + std::u16string(1 + rng() % 6, u'0' + char16_t(rng() % 10)) + u";";
                    continue;
                }
                t.units += rng() % 6 == 0 ? u' ' : char16_t(u'a' + rng() % 26);
            }
        }
        t.starts.push_back(t.units.size());
        return t;
    }();
    return text;
}

struct CRegexFree {
    void operator()(CRegex* r) const { DeleteRegexHost(r); }
};

std::unique_ptr<CRegex, CRegexFree> CompilePattern()
{
    return std::unique_ptr<CRegex, CRegexFree>(
        NewRegexHost(ovFindReplaceCase | ovExFindRegexOnigmo, Pattern, nullptr, false));
}

void BM_RegExpRewrite(benchmark::State& state)
{
    const CText& text = Text();
    auto regex = CompilePattern();
    CDocCore doc;
    CHistoryList history;
    CLineBuf buf;
    int64_t len = 0;
    int64_t changed = 0;
    const bool withLiteral = state.range(0) != 0;
    const ov::CRegexPrefilter prefilter(Pattern, ovFindReplaceCase);
    for (auto _ : state) {
        state.PauseTiming();
        history.Clear();
        CRegExpReplaceData ctx;
        InitRegExpReplaceData(ctx, &doc, &history, regex.get(), Template, ovFindReplaceCase);
        // The driver's required literal, or none (every line goes to the pattern).
        if (withLiteral)
            ctx.m_pPrefilter = &prefilter;
        ctx.m_pLineBuf = &buf;
        ctx.m_pLineLen = &len;
        changed = 0;
        state.ResumeTiming();
        for (int64_t y = 0; y < g_nLines; ++y) {
            const char16_t* p = text.units.data() + text.starts[size_t(y)];
            const int64_t n = int64_t(text.starts[size_t(y) + 1] - text.starts[size_t(y)]);
            const int32_t k = RegExpRewriteLine(ctx, p, n, y, 0, int32_t(n), 0, true);
            changed += k > 0;
            benchmark::DoNotOptimize(buf.m_p);
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.units.size()) * 2);
    state.counters["changed"] = double(changed);
    state.counters["undo"] = double(history.Size());
}

/// The reference: the same matches found with ov::RegexSearch and the same lines built with
/// std::u16string::append (the group copied by hand), no undo.
void BM_RegexSearchAppend(benchmark::State& state)
{
    const CText& text = Text();
    auto regex = CompilePattern();
    std::u16string out;
    int64_t changed = 0;
    for (auto _ : state) {
        changed = 0;
        for (int64_t y = 0; y < g_nLines; ++y) {
            const char16_t* p = text.units.data() + text.starts[size_t(y)];
            const char16_t* q = text.units.data() + text.starts[size_t(y) + 1];
            out.clear();
            const char16_t* from = p;
            bool any = false;
            while (from < q && ov::RegexSearch(*regex, p, q, from, false)) {
                int s = 0, l = 0, gs = 0, gl = 0;
                ov::RegexGroup(*regex, 0, s, l);
                ov::RegexGroup(*regex, 1, gs, gl);
                out.append(from, size_t(p + s - from));
                out.append(p + gs, size_t(gl));
                out.append(u"=di;");
                from = p + s + std::max(l, 1);
                any = true;
            }
            if (any) {
                out.append(from, size_t(q - from));
                ++changed;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.units.size()) * 2);
    state.counters["changed"] = double(changed);
}

std::string Utf8File()
{
    static const std::string path = [] {
        const CText& text = Text();
        const std::string file = (ov::bench::ScratchFolder() / "replace_frame.txt").string();
        std::ofstream out(file, std::ios::binary);
        std::string line;
        for (size_t y = 0; y + 1 < text.starts.size(); ++y) {
            line.clear();
            for (size_t i = text.starts[y]; i < text.starts[y + 1]; ++i)
                line += char(text.units[i]);
            line += '\n';
            out << line;
        }
        return file;
    }();
    return path;
}

void BM_Peer_rg(benchmark::State& state)
{
    ov::bench::TimePeer(state, {"rg", "--passthru", "id=([0-9]+);", "-r", "$1=di;"}, Utf8File);
    state.SetBytesProcessed(state.iterations() * int64_t(Text().units.size()));
}

// ---- Undo records -----------------------------------------------------------------------

constexpr int64_t Records = 10000000;
const char16_t* const Removed = u"id=1234;";
constexpr size_t RemovedLen = 8;

void BM_AppendReplaceRecord(benchmark::State& state)
{
    CDocCore doc;
    for (auto _ : state) {
        state.PauseTiming();
        CHistoryList list;
        list.m_nPendingReserve = uint64_t(Records);
        state.ResumeTiming();
        for (int64_t i = 0; i < Records; ++i)
            AppendReplaceRecord(&doc, &list, {3, i}, {9, i}, Removed, RemovedLen, 0);
        benchmark::DoNotOptimize(list.m_aRecords.data());
        state.PauseTiming();
        state.counters["records"] = double(list.Size());
        list.Clear();
        state.ResumeTiming();
    }
}

/// The reference: the same records into a reserved vector, texts copied into a bump arena.
void BM_VectorAndArena(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<CHistoryRecord> records;
        records.reserve(size_t(Records));
        std::vector<char16_t> arena(size_t(Records) * (RemovedLen + 1));
        state.ResumeTiming();
        char16_t* next = arena.data();
        for (int64_t i = 0; i < Records; ++i) {
            std::memcpy(next, Removed, RemovedLen * 2);
            next[RemovedLen] = 0;
            records.push_back({next, i, i, 0, 9, 0, 3, 9});
            next += RemovedLen + 1;
        }
        benchmark::DoNotOptimize(records.data());
        state.counters["records"] = double(records.size());
    }
}

// ---- Line capacity ----------------------------------------------------------------------

constexpr int64_t Grows = 1000000;
const char16_t Piece[64] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.";

/// Grows by range(0) units a call.
void BM_EnsureLineCapacity(benchmark::State& state)
{
    const int64_t added = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        CDocCore doc;
        CStrLine line{};
        line.m_pText = &EmptyStrStruct;
        state.ResumeTiming();
        int64_t len = 0;
        for (int64_t i = 0; i < Grows; ++i) {
            char16_t* p = EnsureLineCapacity(&line, &doc, len + added);
            std::memcpy(p + len, Piece, size_t(added) * 2);
            len += added;
        }
        benchmark::DoNotOptimize(line.m_pText);
        state.PauseTiming();
        state.counters["units"] = double(len);
        line.m_pText = &EmptyStrStruct;
        state.ResumeTiming();
    }
}

/// The reference: the same pieces copied one after the other into fresh memory (not
/// touched before, as the arena's new blocks are not).
void BM_MemcpyAdded(benchmark::State& state)
{
    const int64_t added = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto* out = static_cast<char16_t*>(std::malloc(size_t(Grows * added + 1) * 2));
        state.ResumeTiming();
        int64_t len = 0;
        for (int64_t i = 0; i < Grows; ++i) {
            std::memcpy(out + len, Piece, size_t(added) * 2);
            len += added;
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(out);
        state.PauseTiming();
        state.counters["units"] = double(len);
        std::free(out);
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_RegExpRewrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RegexSearchAppend)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Peer_rg)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_AppendReplaceRecord)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_VectorAndArena)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EnsureLineCapacity)->Arg(8)->Arg(63)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MemcpyAdded)->Arg(8)->Arg(63)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    return ov::bench::RunWithCore(argc, argv);
}
