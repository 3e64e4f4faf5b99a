// Replace in the view over a document in memory (fixed seed): N lines of words, every
// 100th with "needle" and "key=42". 10,000 successive replace steps from the top against
// the engine's own find of the next match plus one deletion and one insertion of the same
// texts; a step of an expression with groups ((\w+)=(\d+) -> \2=\1) against the plain
// step; the batch replace of 1,000 plain pairs over a box of 1 M lines against the
// engine's batch replace over the same selections alone, also as pairs taking turns going
// first (OV_BATCH_PAIRS, default 6), the median of the pairs' ratios printed. Every timed
// step of a row replaces its named pattern; after the last match of a kind the matches are
// put back from the top outside the timed spans (any number of repetitions).
//
//   replace_view_bench [--lines N] [benchmark options]     (default 10,000,000 lines)

#include "bench/support/bench_main.h"
#include "bench/support/letter_lines.h"
#include "bench/support/median.h"
#include "bench/support/null_view_hooks.h"
#include "bench/support/pairs_in_turns.h"
#include "bench/support/timed_rows.h"
#include "core/document/basic_doc.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/config/customize_info.h"
#include "core/runtime/host/regex/regex.h"
#include "core/search/find_flags.h"
#include "core/search/multi/find_simple_item.h"
#include "core/view/view_core.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using ov::bench::Timed;

int64_t g_nLines = 10'000'000;
constexpr int Steps = 10000;
constexpr int64_t BoxLines = 1'000'000;
constexpr int Pairs = 1000;
constexpr uint64_t PlainFlags = ovFindNext | ovFindReplaceCase | ovFindReplaceQuiet;
constexpr uint64_t RegexFlags = ovFindNext | ovFindReplaceRegExp | ovFindReplaceQuiet;

struct CConfig {
    CConfig()
    {
        ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
        m_config.m_CustomizeInfo.m_bWordWrap = false;
    }
    CConfigCore m_config;
};

/// A document object in memory, not wrapped.
class CReplaceDoc : private CConfig, public CBasicDoc {
public:
    CReplaceDoc() : CBasicDoc(&m_config, nullptr) {}
    /// n lines: every 100th "w needle x key=42 y", the others three of the words below
    /// and a pair key of the batch ("k" and four digits).
    void Fill(int64_t n)
    {
        m_nRestrictTop = m_nRestrictBottom = -1;
        static const char* const words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "elit", "sed", "tempor"};
        std::mt19937_64 rng(73);
        std::u16string line;
        ov::bench::InsertLines(*this, n, [&](int64_t y) -> const std::u16string& {
            std::string s;
            if (y % 100 == 50) {
                s = "w needle x key=42 y";
            } else {
                for (int w = 0; w < 3; ++w)
                    s += std::string(words[rng() % 8]) + ' ';
                char key[8];
                std::snprintf(key, sizeof key, "k%04d", int(rng() % Pairs));
                s += key;
            }
            line.assign(s.begin(), s.end());
            return line;
        });
        ReCalcPos(true, 0, -1, false);
    }
};

CReplaceDoc& Doc()
{
    static std::unique_ptr<CReplaceDoc> doc;
    if (!doc) {
        doc = std::make_unique<CReplaceDoc>();
        doc->Fill(g_nLines);
    }
    return *doc;
}

/// A pane without a window whose expressions are real.
class CBenchHooks : public CNullViewHooks {
public:
    CRegex* NewRegex(const char16_t* pattern, uint64_t flags, const char16_t*, bool) override
    {
        return NewRegexHost(flags, pattern, nullptr, false);
    }
};

struct CPane {
    explicit CPane(CDocCore& doc)
    {
        core.m_pDoc = &doc;
        core.m_pData = &data;
    }
    ~CPane()
    {
        delete data.m_pSelArray;
        delete data.m_pSearchSelArray;
    }
    CViewData data;
    CViewCore core;
    CBenchHooks hooks;
};

/// The two kinds of step, each with its one pattern for every timed step: "needle" ->
/// "thread", and (\w+)=(\d+) -> \2=\1 ("key=42" -> "42=key").
enum EKind { Plain = 0, Expression = 1 };
const char16_t* FindOf(EKind kind) { return kind == Expression ? u"(\\w+)=(\\d+)" : u"needle"; }
const char16_t* TemplateOf(EKind kind) { return kind == Expression ? u"\\2=\\1" : u"thread"; }

/// How many times the document's matches of a kind were put back: a row whose stamp is
/// older goes on from the top.
int g_restored[2] = {0, 0};

/// Where one row goes on, and the stamp of the matches it walks (kept between the runs of
/// the row, whatever order the rows run in). The view and engine rows of a kind start from
/// the top of the same matches, so when one finds none after its caret the document holds
/// none of that kind.
struct CRowState {
    CPointU caret{0, 0};
    int stamp = 0;
    /// True when the row goes on from the top (the matches were put back since its last step).
    bool Follow(EKind kind)
    {
        if (stamp == g_restored[kind])
            return false;
        stamp = g_restored[kind];
        caret = {0, 0};
        return true;
    }
};
CRowState g_viewRows[2], g_engineRows[2];

/// Untimed: every replacement of the kind turned back from the top with the engine ("thread"
/// -> "needle"; (\d+)=(\w+) -> \2=\1), so the next steps find the named pattern again.
bool RestoreMatches(EKind kind)
{
    CReplaceDoc& doc = Doc();
    const bool regex = kind == Expression;
    const char16_t* const back = regex ? u"(\\d+)=(\\w+)" : u"thread";
    CRegex* compiled = regex ? NewRegexHost(RegexFlags, back, nullptr, false) : nullptr;
    if (regex && !compiled)
        return false;
    CPointU caret{0, 0};
    bool ok = true;
    for (;;) {
        CPointU fs{0, 0}, fe{0, 0};
        std::u16string replaced;
        const int found = doc.FindStringLogicalInitRegexp(back, caret, fs, fe, false, regex ? RegexFlags : PlainFlags,
                                                          replaced, regex ? u"\\2=\\1" : nullptr, nullptr, compiled, 0,
                                                          false, false, nullptr, nullptr, nullptr, nullptr, {-1, -1},
                                                          {-1, -1}, 0, nullptr);
        if (found != 0) {
            ok = found == 1;
            break;
        }
        CPointU at = fs;
        if (doc.DeleteStringLogical(at, fe, false, 0, false) < 0 ||
            doc.InsertStringLogical(at, regex ? replaced.c_str() : u"needle", false, true, false, 0, 0,
                                    CDocCore::CInsertOptions{}) < 0) {
            ok = false;
            break;
        }
        caret = at;
    }
    DeleteRegexHost(compiled);
    ++g_restored[kind];
    return ok;
}

/// Per-step medians in microseconds, by row.
std::vector<double>& Medians(const std::string& name)
{
    static std::map<std::string, std::vector<double>> rows;
    return rows[name];
}
using ov::bench::Median;

/// What one step did: replaced a match (Last: the last one of its kind), found none after
/// its caret (not counted: the matches are put back and the step is taken again), or failed.
enum class EStep { Replaced, Last, None, Failed };

/// Steps timed one by one; putting the matches back after the last one, and a step that
/// found none, lie outside the timed spans and outside the row's wall and processor times
/// (kept as ov::bench::Timed keeps them).
template <class TStep>
bool RunSteps(benchmark::State& state, const std::string& name, EKind kind, TStep&& step)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> times;
    times.reserve(Steps);
    double untimedWall = 0, untimedCpu = 0;
    const double cpu0 = ov::bench::ProcessCpu();
    const auto start = Clock::now();
    bool ok = true;
    for (int i = 0; i < Steps && ok;) {
        const auto t0 = Clock::now();
        const EStep done = step();
        const auto t1 = Clock::now();
        if (done == EStep::Failed) {
            ok = false;
            break;
        }
        if (done != EStep::None) {
            times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            ++i;
        } else {
            untimedWall += std::chrono::duration<double>(t1 - t0).count();
        }
        if (done == EStep::Last || done == EStep::None) {
            const double c0 = ov::bench::ProcessCpu();
            const auto r0 = Clock::now();
            ok = RestoreMatches(kind);
            untimedWall += std::chrono::duration<double>(Clock::now() - r0).count();
            untimedCpu += ov::bench::ProcessCpu() - c0;
        }
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count() - untimedWall;
    const double cpu = ov::bench::ProcessCpu() - cpu0 - untimedCpu;
    state.SetIterationTime(std::max(wall, 0.0));
    ov::bench::CTimes& best = ov::bench::TimedRows()[name];
    best.wall = std::min(best.wall, wall);
    best.cpu = std::min(best.cpu, cpu);
    Medians(name).push_back(Median(times));
    return ok;
}

void ViewSteps(benchmark::State& state, bool regex)
{
    CReplaceDoc& doc = Doc();
    CPane pane(doc);
    const EKind kind = regex ? Expression : Plain;
    CRowState& row = g_viewRows[kind];
    const auto place = [&] {
        pane.data.m_bSel = 0;
        pane.data.m_ptLogicalCaret = pane.data.m_ptSelStart = pane.data.m_ptSelEnd = row.caret;
    };
    row.Follow(kind);
    place();
    for (auto _ : state) {
        const bool ok = RunSteps(state, regex ? "view step, expression with groups" : "view step, plain", kind, [&] {
            if (row.Follow(kind))
                place();
            const int status =
                pane.core.ReplaceSelCore(pane.hooks, FindOf(kind), TemplateOf(kind), regex ? RegexFlags : PlainFlags);
            row.caret = pane.data.m_ptLogicalCaret;
            return status == 0    ? EStep::Replaced
                   : status == 10 ? EStep::Last
                   : status == 1  ? EStep::None
                                  : EStep::Failed;
        });
        if (!ok)
            return state.SkipWithError("a step failed");
    }
}

/// The engine's find of the next match (an expression made once a row, its replacement
/// built by the find), one deletion and one insertion of the same texts.
void EngineSteps(benchmark::State& state, bool regex)
{
    CReplaceDoc& doc = Doc();
    const EKind kind = regex ? Expression : Plain;
    CRowState& row = g_engineRows[kind];
    CRegex* compiled = regex ? NewRegexHost(RegexFlags, FindOf(kind), nullptr, false) : nullptr;
    if (regex && !compiled)
        return state.SkipWithError("the expression could not be made");
    const char* const name = regex ? "engine expression find + delete + insert" : "engine find + delete + insert";
    for (auto _ : state) {
        const bool ok = RunSteps(state, name, kind, [&] {
            row.Follow(kind);
            CPointU fs{0, 0}, fe{0, 0};
            std::u16string replaced;
            const int found = doc.FindStringLogicalInitRegexp(
                FindOf(kind), row.caret, fs, fe, false, regex ? RegexFlags : PlainFlags, replaced,
                regex ? TemplateOf(kind) : nullptr, nullptr, compiled, 0, false, false, nullptr, nullptr, nullptr,
                nullptr, {-1, -1}, {-1, -1}, 0, nullptr);
            if (found == 1)
                return EStep::None;
            if (found != 0)
                return EStep::Failed;
            CPointU at = fs;
            if (doc.DeleteStringLogical(at, fe, false, 0, false) < 0)
                return EStep::Failed;
            row.caret = at;
            return doc.InsertStringLogical(row.caret, regex ? replaced.c_str() : TemplateOf(kind), false, true,
                                           false, 0, 0, CDocCore::CInsertOptions{}) >= 0
                       ? EStep::Replaced
                       : EStep::Failed;
        });
        if (!ok) {
            state.SkipWithError("the engine step failed");
            break;
        }
    }
    DeleteRegexHost(compiled);
}

/// What of the expression step is making the expression (it lives for one step only).
void MakeRegex(benchmark::State& state)
{
    for (auto _ : state) {
        RunSteps(state, "expression made and freed", Expression, [] {
            CRegex* regex = NewRegexHost(RegexFlags, FindOf(Expression), nullptr, false);
            DeleteRegexHost(regex);
            return regex ? EStep::Replaced : EStep::Failed;
        });
    }
}

/// The batch, from key "k" + digits to "m" + digits (back with reverse).
struct CBatch {
    explicit CBatch(bool reverse)
    {
        for (int i = 0; i < Pairs; ++i) {
            char a[8], b[8];
            std::snprintf(a, sizeof a, "%c%04d", reverse ? 'm' : 'k', i);
            std::snprintf(b, sizeof b, "%c%04d", reverse ? 'k' : 'm', i);
            finds.emplace_back(a, a + 5);
            replaces.emplace_back(b, b + 5);
        }
        for (int i = 0; i < Pairs; ++i)
            lists[0].push_back(CReplaceSimple{finds[size_t(i)].data(), replaces[size_t(i)].data(), 5, 5});
    }
    std::vector<std::u16string> finds, replaces;
    std::vector<CReplaceSimple> lists[4];
};

/// The batch to run next over the shared document: forward and back in turn, one toggle
/// for every row, so each batch finds the keys the one before it left.
const CBatch& NextBatch()
{
    static const CBatch forward(false), back(true);
    static bool reversed = false;
    const CBatch& batch = reversed ? back : forward;
    reversed = !reversed;
    return batch;
}

/// The box: columns 0 to 40 of the first 1 M lines.
void SelectBox(CPane& pane)
{
    CViewData& d = pane.data;
    delete d.m_pSelArray;
    d.m_pSelArray = nullptr;
    d.m_bSel = 1;
    d.m_bBox = 1;
    d.m_ptSelStart = {0, 0};
    d.m_ptSelEnd = d.m_ptLogicalCaret = {40, BoxLines - 1};
}

void Batch(benchmark::State& state, bool view)
{
    CReplaceDoc& doc = Doc();
    CPane pane(doc);
    // The engine's selections: what the view makes of the box.
    SelectBox(pane);
    pane.core.SetSelArrayCore(pane.hooks, false);
    std::vector<CSel> sels = *pane.data.m_pSelArray;
    for (auto _ : state) {
        const CBatch& batch = NextBatch();
        // Both rows start from an empty history: the batch's undo records join the list, and
        // a row run after the other would otherwise pay for moving a longer list.
        doc.ClearUndoHistory();
        int64_t count = 0;
        uint64_t reserved = 0;
        int32_t threads = 0;
        int status = 0;
        if (view) {
            SelectBox(pane);
            Timed(state, "view batch, box of 1 M lines", [&] {
                doc.GetEditState().m_bNewUndoGroup = true;
                status = pane.core.ReplaceDocMFCore(pane.hooks, batch.lists, ovFindReplaceSelOnly, count, reserved,
                                                    threads, nullptr, nullptr);
                return status >= 0;
            });
        } else {
            std::vector<CSel> copy = sels;
            Timed(state, "engine batch, same selections", [&] {
                doc.GetEditState().m_bNewUndoGroup = true;
                status = doc.ReplaceDocMF2(batch.lists, 0, count, reserved, threads, 0, 0, {-1, -1}, {-1, -1}, &copy,
                                           nullptr, nullptr);
                return status >= 0;
            });
        }
        if (status < 0 || count == 0)
            return state.SkipWithError("the batch replaced nothing");
    }
}

/// The two batches in turns (OV_BATCH_PAIRS pairs, default 6; each pair's first batch is
/// the view's in even pairs and the engine's in odd ones), each from an empty history: the
/// median of the pairs' ratios view / engine, which the load of the machine moves less than
/// the best of each row.
std::vector<double>& PairRatios()
{
    static std::vector<double> ratios;
    return ratios;
}

void BatchPairs(benchmark::State& state)
{
    CReplaceDoc& doc = Doc();
    const char* text = std::getenv("OV_BATCH_PAIRS");
    const long pairs = std::clamp(text ? std::strtol(text, nullptr, 10) : 6L, 1L, 1000L);
    CPane pane(doc);
    SelectBox(pane);
    pane.core.SetSelArrayCore(pane.hooks, false);
    const std::vector<CSel> sels = *pane.data.m_pSelArray;
    // One batch, timed: the view's over the box or the engine's over the same selections.
    const auto run = [&](bool view) {
        const CBatch& batch = NextBatch();
        doc.ClearUndoHistory();
        std::vector<CSel> copy = sels;
        if (view)
            SelectBox(pane);
        int64_t count = 0;
        uint64_t reserved = 0;
        int32_t threads = 0;
        const auto t0 = std::chrono::steady_clock::now();
        doc.GetEditState().m_bNewUndoGroup = true;
        const int status = view ? pane.core.ReplaceDocMFCore(pane.hooks, batch.lists, ovFindReplaceSelOnly, count,
                                                             reserved, threads, nullptr, nullptr)
                                : doc.ReplaceDocMF2(batch.lists, 0, count, reserved, threads, 0, 0, {-1, -1},
                                                    {-1, -1}, &copy, nullptr, nullptr);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return status < 0 || count == 0 ? -1.0 : seconds;
    };
    for (auto _ : state)
        if (!ov::bench::RunPairsInTurns(state, pairs, run, PairRatios()))
            return state.SkipWithError("a batch replaced nothing");
}

void PrintTable()
{
    using ov::bench::BestWall;
    using ov::bench::Ratio;
    ov::bench::PrintTimedRows();
    const double view = Median(Medians("view step, plain"));
    const double engine = Median(Medians("engine find + delete + insert"));
    const double regex = Median(Medians("view step, expression with groups"));
    std::printf("median step: view %.2f us (aim <= 50), engine %.2f us, view / engine %.3f (aim <= 1.2)\n", view,
                engine, Ratio(view, engine));
    const double engineRegex = Median(Medians("engine expression find + delete + insert"));
    std::printf("expression step %.2f us, expression / plain %.3f (aim <= 2); of it making the expression %.2f us;"
                " the engine's expression step %.2f us, view / engine %.3f\n",
                regex, Ratio(regex, view), Median(Medians("expression made and freed")), engineRegex,
                Ratio(regex, engineRegex));
    std::printf("view batch / engine batch %.3f (aim <= 1.05); median of %zu pairs in turns %.3f\n",
                Ratio(BestWall("view batch, box of 1 M lines"), BestWall("engine batch, same selections")),
                PairRatios().size(), Median(PairRatios()));
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    const auto add = [](const std::string& name, auto fn, auto... args) { ov::bench::AddTimedRow(name, fn, args...); };
    add("Step/view", ViewSteps, false);
    add("Step/engine", EngineSteps, false);
    add("Step/engine_regex", EngineSteps, true);
    add("Step/regex", ViewSteps, true);
    add("Step/make_regex", MakeRegex);
    add("Batch/engine", Batch, false);
    add("Batch/view", Batch, true);
    benchmark::RegisterBenchmark("Batch/pairs", BatchPairs)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    const int rc = ov::bench::RunWithCore(argc, argv);
    PrintTable();
    return rc;
}
