// Document structure on seeded documents: the outline builder (Spaces and Braces with
// guides, Custom with three plain entries, and a build cut into 8 ms steps), bookmark
// invert and clear on 1 and 15 threads and the ranges of 1 M bookmarks over 17.4 M lines,
// the markers of a 10,000-unit line, and the corresponding tag across 1 M lines.
// OV_BENCH_SCALE (a divisor) shrinks the inputs.

#include "bench/support/bench_main.h"
#include "core/document/doc_core.h"
#include "core/document/structure/marker_core.h"
#include "core/document/structure/outline_builder.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/color_info.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/platform/clock.h"
#include "core/runtime/psort/team.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds a large seeded code document and a smaller tag document, then times outline building,
// bookmarks, marker colouring and tag matching on them. The code document is made once, on first
// use, and is shared by the outline and bookmark cases. Whatever a case writes into it or its
// config therefore stays for the next: outline cases set their indent type before building, and
// bookmark cases clear their marks at the end. A timed outline pass goes through Reset, a fresh
// list of regex slots, and Run. The marker case works on its own short line, but puts its markers
// into the global host settings and empties that list again.
int64_t Scaled(int64_t n)
{
    const char* scale = std::getenv("OV_BENCH_SCALE");
    // Text that is not a number gives 0 from atoll; the lower bound of 1 covers that and negative
    // values, so the division below never meets a zero.
    const int64_t divisor = scale ? std::max<int64_t>(1, std::atoll(scale)) : 1;
    // The floor matters for large divisors: 17,400,000 divided by 100,000 would leave 174 lines,
    // and 1000 are used.
    return std::max<int64_t>(n / divisor, 1000);
}

// Sets the global limit and the size of the sort team together, so that both agree. Nothing
// restores the old values; they hold until the next call.
void UseThreads(int threads)
{
    g_nMaxThread = threads;
    ParallelSortDetail::SetTeamThreadsForTest(threads);
}

/// A text block in the document's arena.
StrStruct* Block(CDocCore& doc, const std::u16string& text)
{
    StrStruct* s = doc.AllocText(int64_t(text.size()));
    std::memcpy(s->m_szText, text.data(), text.size() * sizeof(char16_t));
    // The terminator goes one unit past the counted length, so the block needs room for size() + 1
    // units, while m_nLen leaves the terminator out.
    s->m_szText[text.size()] = 0;
    s->m_nLen = int32_t(text.size());
    s->m_byCharFlags = 0;
    return s;
}

/// n full records of seeded code: blocks opened by "if (x) {" and closed by "}", bodies
/// indented four spaces per depth, and a "#", "##" or "###" heading every 50 lines or so.
/// Records share one text block per kind of line and depth.
std::unique_ptr<CDocCore> MakeCodeDoc(int64_t n)
{
    auto doc = std::make_unique<CDocCore>();
    if (ov::Failed(doc->m_aLines.Reserve(uint64_t(n))) || !doc->m_aLines.InsertRange(0, n))
        return nullptr;
    constexpr int MaxDepth = 12;
    std::vector<StrStruct*> open, body, close, heading;
    for (int d = 0; d < MaxDepth; ++d) {
        const std::u16string indent(size_t(4 * d), u' ');
        open.push_back(Block(*doc, indent + u"if (value > limit) {"));
        body.push_back(Block(*doc, indent + u"value = value * 3 + 1;"));
        close.push_back(Block(*doc, indent + u"}"));
    }
    for (const char16_t* h : {u"# Part", u"## Section", u"### Topic"})
        heading.push_back(Block(*doc, h));
    // The seed is fixed, so a given line count yields the same document on every run.
    std::mt19937 rng(17);
    int depth = 0;
    for (int64_t i = 0; i < n; ++i) {
        CStrLine* rec = doc->RecordAt(i);
        // One draw decides the kind of line: 0 to 1 a heading, 2 to 13 an opener, 14 to 25 a
        // closer, the rest a body line. The depth shifts these shares. At depth 0 a closer draw
        // becomes a body line, and at depth 11 an opener draw falls through to the closer branch,
        // so depth stays within 0 to 11 and indexes the block lists without overrun.
        const uint32_t r = rng() % 100;
        if (r < 2)
            rec->m_pText = heading[rng() % 3];
        else if (r < 14 && depth + 1 < MaxDepth)
            rec->m_pText = open[size_t(depth++)];
        else if (r < 26 && depth > 0)
            rec->m_pText = close[size_t(--depth)];
        else
            rec->m_pText = body[size_t(depth)];
        // Only the last record goes without a line end, as in a text that does not finish with a
        // line break.
        rec->m_byFlags = uint8_t(i + 1 == n ? LineEndNone : LineEndLf);
    }
    return doc;
}

// The document keeps a plain pointer to the config member beside it, so an object of this type has
// to stay where it was built.
struct CCodeDoc {
    std::unique_ptr<CDocCore> doc = MakeCodeDoc(Scaled(17400000));
    CConfigCore config;
    CCodeDoc()
    {
        // The length of this list also sets how many regex slots each timed build prepares.
        config.m_OutlineProp.m_aRules = {{u"#", u"", 0}, {u"##", u"", 0}, {u"###", u"", 0}};
        config.m_OutlineProp.m_bComments = 0;
        doc->m_pConfig = &config;
    }
};

// The first caller pays for building the document. Each case calls this ahead of its timing loop,
// so that cost stays out of the results.
CCodeDoc& CodeDoc()
{
    static CCodeDoc doc;
    return doc;
}

/// Hooks without comments, with a deadline on the steady clock (0: none).
class CBenchHooks : public ov::IOutlineHooks {
public:
    bool IsCommentLine(int64_t, const char16_t*) override { return false; }
    // A deadline of 0 ends the test before the clock is read, so unstepped builds don't pay for
    // clock calls. Otherwise the stored value is compared as raw steady clock ticks.
    bool IsTimeUp() override { return m_nDeadline && std::chrono::steady_clock::now().time_since_epoch().count() > m_nDeadline; }
    bool ReplaceMatch(CLineBuf&, CRegex&, const char16_t*) override { return false; }
    int64_t m_nDeadline = 0;
};

void BM_OutlineBuild(benchmark::State& state)
{
    CCodeDoc& code = CodeDoc();
    code.config.m_OutlineProp.m_byteIndentType = uint8_t(state.range(0));
    const bool guides = state.range(1) != 0;
    const bool items = state.range(2) != 0;
    CBenchHooks hooks;
    // The outline bar keeps its builder, so the item array has its capacity from the
    // build before; one untimed build gives it that here.
    ov::COutlineBuilder builder;
    builder.Reset(*code.doc);
    builder.Run(*code.doc, hooks, items, guides, code.doc->GetLineCount(), true);
    for (auto _ : state) {
        builder.Reset(*code.doc);
        // One null slot per rule, three here, put in place after Reset and before Run reads the
        // rules.
        builder.m_apRegex.assign(code.config.m_OutlineProp.m_aRules.size(), nullptr);
        const uint32_t status = builder.Run(*code.doc, hooks, items, guides, code.doc->GetLineCount(), true);
        benchmark::DoNotOptimize(status);
    }
    state.SetItemsProcessed(state.iterations() * code.doc->GetLineCount());
    // Taken from the last build, to show how many entries the chosen outline type produced.
    state.counters["items"] = double(builder.m_aItems.size());
}
// Arguments: outline type (1 Spaces, 0 Braces, 2 Custom), guides, items.
BENCHMARK(BM_OutlineBuild)
    ->Args({1, 1, 1})
    ->Args({0, 1, 1})
    ->Args({0, 1, 0})
    ->Args({2, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

/// The same Spaces build in 8 ms steps, as the outline bar takes them.
void BM_OutlineBuildStepped(benchmark::State& state)
{
    CCodeDoc& code = CodeDoc();
    code.config.m_OutlineProp.m_byteIndentType = 1;
    CBenchHooks hooks;
    ov::COutlineBuilder builder;
    builder.Reset(*code.doc);
    // The hooks still have no deadline at this point, so this warm-up build is not cut by time.
    builder.Run(*code.doc, hooks, true, true, code.doc->GetLineCount(), true);
    int64_t steps = 0;
    for (auto _ : state) {
        builder.Reset(*code.doc);
        builder.m_apRegex.assign(code.config.m_OutlineProp.m_aRules.size(), nullptr);
        // Starting as pending makes the loop take at least one step.
        uint32_t status = ov::OutlinePending;
        while (status == ov::OutlinePending) {
            // The deadline is renewed for every step. The one from the step before has already
            // passed, and IsTimeUp would answer true at once.
            hooks.m_nDeadline = (std::chrono::steady_clock::now() + std::chrono::milliseconds(8)).time_since_epoch().count();
            status = builder.Run(*code.doc, hooks, true, true, code.doc->GetLineCount(), false);
            ++steps;
        }
    }
    state.SetItemsProcessed(state.iterations() * code.doc->GetLineCount());
    // Average steps per build: a build that needs about 80 ms in all shows roughly 10.
    state.counters["steps"] = double(steps) / double(state.iterations());
}
BENCHMARK(BM_OutlineBuildStepped)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BookmarkInvertClear(benchmark::State& state)
{
    CDocCore& doc = *CodeDoc().doc;
    UseThreads(int(state.range(1)));
    const bool invert = state.range(0) != 0;
    for (auto _ : state) {
        if (invert)
            doc.BookmarkInvert();
        else
            doc.BookmarkClear();
        benchmark::DoNotOptimize(doc.m_nBookmarks.load());
    }
    // Inverting may leave marks behind, depending on the number of passes, and the document is
    // shared, so they are removed before the next case.
    doc.BookmarkClear();
    state.SetItemsProcessed(state.iterations() * doc.GetLineCount());
}
// Arguments: invert (else clear), threads.
BENCHMARK(BM_BookmarkInvertClear)
    ->Args({1, 1})
    ->Args({1, 15})
    ->Args({0, 1})
    ->Args({0, 15})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_GetBookmarks(benchmark::State& state)
{
    CDocCore& doc = *CodeDoc().doc;
    doc.BookmarkClear();
    const int64_t n = doc.GetLineCount();
    const int64_t every = std::max<int64_t>(n / Scaled(1000000), 2);
    std::vector<std::pair<int64_t, int64_t>> marks;
    for (int64_t y = 0; y < n; y += every)
        marks.emplace_back(y, y);
    doc.SetBookmarks(&marks);
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (auto _ : state) {
        doc.GetBookmarks(&ranges);
        benchmark::DoNotOptimize(ranges.data());
    }
    state.counters["bookmarks"] = double(doc.m_nBookmarks.load());
    doc.BookmarkClear();
}
BENCHMARK(BM_GetBookmarks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CalcMarkers(benchmark::State& state)
{
    std::mt19937 rng(5);
    const char16_t* words[] = {u"alpha", u"beta", u"gamma", u"delta", u"omega", u"kappa", u"sigma", u"theta",
                               u"lambda", u"zeta"};
    std::u16string text;
    while (text.size() < 10000) {
        text += rng() % 4 == 0 ? std::u16string(words[rng() % 10]) : u"text";
        // Digits are joined straight to the word before them, as in "alpha42", so plain,
        // whole-word and digit markers meet different situations.
        text += rng() % 7 == 0 ? u"42 " : u" ";
    }
    // The loop stops at or beyond 10,000 units; the cut makes the length exact, even inside a
    // word.
    text.resize(10000);
    // Every word is already in lower case, so a plain copy serves as the lowered text.
    std::u16string lower = text;
    std::vector<std::unique_ptr<ov::CMarkerCore>> markers;
    for (int i = 0; i < 12; ++i) {
        auto& m = markers.emplace_back(std::make_unique<ov::CMarkerCore>());
        m->m_strWord = i < 10 ? words[i] : i == 10 ? u"[0-9]+" : u"ga(m+)a";
        // Markers 0 to 9 are words, with whole-word matching on the odd ones; 10 and 11 are
        // regular expressions.
        m->m_nFlags = uint8_t(ov::MarkerEnabled | (i < 10 ? (i % 2 ? ov::MarkerWholeWord : 0) : ov::MarkerRegex));
        // Colours run from 48 to 59, which the 64-entry tables below cover.
        m->m_nColor = uint8_t(48 + i);
        // The global list gets plain pointers while the local vector keeps ownership, so the list
        // has to be emptied before this function returns.
        g_HostSettings.m_apMarker.push_back(m.get());
    }
    CColorInfo info;
    info.m_adwTextColor.assign(64, 1);
    info.m_adwBackColor.assign(64, 2);
    info.m_anAttr.assign(64, 0);
    CDocCore doc;
    CColorArrayInfo colors;
    colors.m_pDoc = &doc;
    colors.m_pColorInfo = &info;
    colors.m_nTo = int(text.size());
    colors.m_adwColor.assign(text.size(), 0);
    colors.m_abFont.assign(text.size(), 0);
    for (auto _ : state) {
        doc.CalcMarkers(&colors, lower.c_str(), lower.c_str(), lower.c_str() + lower.size(), text.c_str(),
                        int(text.size()));
        benchmark::DoNotOptimize(colors.m_adwColor.data());
    }
    // The regex objects are released while the markers that point to them still exist.
    for (auto& m : markers)
        DeleteRegexHost(m->m_pRegex);
    g_HostSettings.m_apMarker.clear();
    state.SetBytesProcessed(state.iterations() * int64_t(text.size() * sizeof(char16_t)));
}
BENCHMARK(BM_CalcMarkers)->Unit(benchmark::kMicrosecond);

/// "<div>", then n - 2 lines of closed elements, then "</div>".
std::unique_ptr<CDocCore> MakeTagDoc(int64_t n)
{
    auto doc = std::make_unique<CDocCore>();
    if (ov::Failed(doc->m_aLines.Reserve(uint64_t(n))) || !doc->m_aLines.InsertRange(0, n))
        return nullptr;
    StrStruct* first = Block(*doc, u"<div>");
    // Every element closes on its own line, so nesting is back at the outer div after each one and
    // the search must cross the whole document.
    StrStruct* middle = Block(*doc, u"  <p class=\"x\">text <b>bold</b> and <br/> more</p>");
    StrStruct* last = Block(*doc, u"</div>");
    for (int64_t i = 0; i < n; ++i) {
        CStrLine* rec = doc->RecordAt(i);
        rec->m_pText = i == 0 ? first : i + 1 == n ? last : middle;
        rec->m_byFlags = uint8_t(i + 1 == n ? LineEndNone : LineEndLf);
    }
    return doc;
}

void BM_FindCorresTag(benchmark::State& state)
{
    static std::unique_ptr<CDocCore> doc = MakeTagDoc(Scaled(1000000));
    const bool forward = state.range(0) != 0;
    const CPointU from = forward ? CPointU{1, 0} : CPointU{1, doc->GetLineCount() - 1};
    int found = 0;
    for (auto _ : state) {
        CPointU tag, content;
        found = doc->FindCorresTag(from, tag, false, content);
        benchmark::DoNotOptimize(tag);
    }
    state.counters["found"] = found;
    state.SetItemsProcessed(state.iterations() * doc->GetLineCount());
}
BENCHMARK(BM_FindCorresTag)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return ov::bench::RunWithCore(argc, argv);
}
