// Colour runs of a line on a generated C++-like source (fixed seed) with the C++ fixture
// configuration (its highlight words, to-end and whole-line words and two regular-expression
// items): one visible screen (60 lines of 200 units, drawing form), screens at the end of a
// 3,000,000-unit line through the cache (the first screen, then later ones), the whole-file
// pass of CalcColorPos over every line on one thread with highlighting on and off, and
// `grep -c -w -F -f keywords.txt` on the same bytes. The count columns: lines whose colour
// array holds a highlight slot (14 to 23), and grep's count of lines holding a highlight word;
// the generator keeps highlight words out of comments and strings, so the two must agree.
//
// --size-mib=N sets the size of the generated source (default 64; 1024 is the size the
// figures are quoted for). The source and the word list go to the benchmark's scratch folder.

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/cpp_fixture_config.h"
#include "core/document/colour/colour_state.h"
#include "core/document/colour/scan_attr.h"
#include "core/document/doc_core.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/settings/settings_json.h"
#include "core/settings/settings_store.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

int64_t g_nSizeMiB = 64;

/// The C++ fixture configuration of the tests.
std::unique_ptr<CConfigCore> CppFixture(bool hilite)
{
    std::unique_ptr<CConfigCore> config = ov::bench::CppFixtureConfig();
    config->m_CustomizeInfo.m_bHilite = hilite;
    return config;
}

// Highlight words appear only in code, standing alone; comments and strings hold none.
const char* const Templates[] = {
    "    int value = compute(first, second); // adds them up",
    "    if (value > limit) { return value * 3 + 1; }",
    "    const char* text = \"a quoted string here\";",
    "/* a block comment that opens here",
    "   and goes on over a line with words",
    "   closes here */ x = 0;",
    "    total += item.size() * factor;",
    "    bool done = select(null, true);",
    "    Select(query); TODO check the result",
    "#pragma once",
    "}",
    "",
    "    value = other + third; // nothing special",
    "    for (auto& entry : table) { sum += entry.weight; }",
    "    result.append(\"text, more text\"); /* short */ next();",
};

std::vector<int> TemplateLines(int64_t bytes, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<int> lines;
    int64_t total = 0;
    while (total < bytes) {
        const uint32_t r = rng() % 100;
        if (r < 5) {
            for (int i = 3; i <= 5; ++i)
                lines.push_back(i), total += int64_t(std::strlen(Templates[i])) + 1;
            continue;
        }
        static const int Pick[] = {0, 0, 1, 1, 2, 6, 6, 7, 8, 9, 10, 10, 11, 12, 12, 13, 14, 14};
        const int t = Pick[rng() % std::size(Pick)];
        lines.push_back(t);
        total += int64_t(std::strlen(Templates[t])) + 1;
    }
    return lines;
}

/// The document of the generated lines (one text block per template), its start
/// attributes, the file for grep and the word list.
struct CSource {
    std::unique_ptr<CConfigCore> config = CppFixture(true);
    std::unique_ptr<CConfigCore> plain = CppFixture(false);
    std::unique_ptr<CDocCore> doc = std::make_unique<CDocCore>();
    std::vector<int> lines = TemplateLines(g_nSizeMiB << 20, 67);
    std::vector<uint8_t> attrs;
    std::string path;
    std::string words;
    int64_t bytes = 0;

    CSource()
    {
        doc->m_pConfig = config.get();
        ov::InstallTokenizer(doc.get());
        const int64_t n = int64_t(lines.size());
        if (ov::Failed(doc->m_aLines.Reserve(uint64_t(n))) || !doc->m_aLines.InsertRange(0, n))
            std::abort();
        StrStruct* blocks[std::size(Templates)] = {};
        for (size_t t = 0; t < std::size(Templates); ++t) {
            const size_t len = std::strlen(Templates[t]);
            StrStruct* s = doc->AllocText(int64_t(len));
            for (size_t k = 0; k < len; ++k)
                s->m_szText[k] = char16_t(Templates[t][k]);
            s->m_szText[len] = 0;
            s->m_nLen = int32_t(len);
            s->m_byCharFlags = 1;
            blocks[t] = s;
        }
        for (int64_t i = 0; i < n; ++i) {
            CStrLine* rec = doc->RecordAt(i);
            rec->m_pText = blocks[lines[size_t(i)]];
            rec->m_byFlags = uint8_t(i + 1 == n ? LineEndNone : LineEndLf);
            bytes += int64_t(std::strlen(Templates[lines[size_t(i)]])) + 1;
        }
        doc->ReCalcComment();
        attrs.resize(size_t(n));
        for (int64_t i = 0; i < n; ++i)
            attrs[size_t(i)] = doc->RecordAt(i)->GetCommentState(doc.get());
        const auto& folder = ov::bench::ScratchFolder();
        path = (folder / "source.cpp").string();
        words = (folder / "keywords.txt").string();
        FILE* f = std::fopen(path.c_str(), "wb");
        for (int t : lines) {
            std::fputs(Templates[t], f);
            std::fputc('\n', f);
        }
        std::fclose(f);
        FILE* w = std::fopen(words.c_str(), "wb");
        const CHiliteSlot& slot = config->m_aSlots[0];
        for (const CHiliteList* list : {&slot.m_aCase, &slot.m_aNoCase})
            for (const CHilite& h : *list)
                std::fprintf(w, "%s\n", std::string(h.m_sWord.begin(), h.m_sWord.end()).c_str());
        std::fclose(w);
    }

    const char16_t* Text(int64_t i) const { return doc->RecordAt(i)->GetText(); }
    int32_t Length(int64_t i) const { return doc->RecordAt(i)->GetLength(); }
};

CSource& Source()
{
    static CSource source;
    return source;
}

bool HoldsHighlight(const CColorArrayInfo& info)
{
    for (int32_t i = 0; i < info.m_nTo - info.m_nFrom; ++i) {
        const uint32_t w = info.m_adwColor[size_t(i)];
        for (int b = 0; b < 3; ++b) {
            const uint32_t slot = (w >> (8 * b)) & 0xFF;
            if (slot >= 14 && slot <= 23)
                return true;
        }
    }
    return false;
}

/// 60 rows of 200 units, drawing form, highlight words on.
void Screen(benchmark::State& state)
{
    g_nMaxThread = 1;
    CSource& s = Source();
    std::vector<std::u16string> rows;
    std::vector<uint8_t> starts;
    for (int64_t i = 1000; rows.size() < 60; ++i) {
        std::u16string row;
        for (int64_t k = i; row.size() < 200; ++k)
            row += std::u16string(s.Text(k), size_t(s.Length(k))) + u" ";
        row.resize(200);
        rows.push_back(row);
        starts.push_back(s.attrs[size_t(i)]);
    }
    CColorArrayInfo info;
    int64_t highlighted = 0;
    for (auto _ : state) {
        highlighted = 0;
        for (size_t r = 0; r < rows.size(); ++r) {
            s.doc->CalcColorPos(&info, rows[r].c_str(), 200, 0, 200, starts[r], 0, false, false, 0x010101, 0, 0, 1);
            highlighted += HoldsHighlight(info);
        }
        benchmark::DoNotOptimize(info.m_adwColor.data());
    }
    state.counters["rows_with_highlight"] = double(highlighted);
}
BENCHMARK(Screen)->Unit(benchmark::kMicrosecond);

/// Screens of 60 rows of 200 units at the end of a 3,000,000-unit line through the cache:
/// later false the first screen (empty cache), true a later screen (the window scrolled by
/// one screen inside the cached computation); with the find highlight of a string the line
/// does not hold when asked (each window then reads the line from its start).
void LongLineScreens(benchmark::State& state, bool later, bool findHilite)
{
    g_nMaxThread = 1;
    CSource& s = Source();
    static const std::u16string line = [&s] {
        std::u16string text;
        for (int64_t k = 0; text.size() < 3000000; ++k)
            text += std::u16string(s.Text(k), size_t(s.Length(k))) + u" ";
        text.resize(3000000);
        return text;
    }();
    if (findHilite) {
        s.doc->SetFindHiliteCore(u"qzq", 0, false);
        s.doc->m_bFindHiliteOn = 1;
    }
    s.doc->ClearColorCache();
    const int32_t length = int32_t(line.size());
    CColorArrayInfo info;
    const ov::CColorCacheKey key{7, 1};
    int32_t screenEnd = length;
    for (auto _ : state) {
        if (!later) {
            state.PauseTiming();
            s.doc->ClearColorCache();
            state.ResumeTiming();
        } else {
            screenEnd = screenEnd - 12000 < length - 24000 ? length : screenEnd - 12000;
        }
        for (int32_t row = 0; row < 60; ++row) {
            const int32_t first = screenEnd - 12000 + row * 200;
            s.doc->CalcColorPosCached(&info, line.c_str(), length, first, first + 200, 0, 0, false, false, 0x010101, 0,
                                      0, 1, key);
        }
        benchmark::DoNotOptimize(info.m_adwColor.data());
    }
    s.doc->m_bFindHiliteOn = 0;
    s.doc->ClearColorCache();
    state.SetLabel(later ? "later_screens" : "first_screen");
}

void LongLineScreen(benchmark::State& state) { LongLineScreens(state, state.range(0) != 0, false); }
void LongLineScreenFindHilite(benchmark::State& state) { LongLineScreens(state, state.range(0) != 0, true); }
BENCHMARK(LongLineScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(LongLineScreenFindHilite)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

/// CalcColorPos over every line, drawing form, one thread; arg 1 with highlighting on
/// (the keyword pass), 0 with it off (the token loop alone).
void WholeFile(benchmark::State& state)
{
    g_nMaxThread = 1;
    CSource& s = Source();
    const bool hilite = state.range(0) != 0;
    s.doc->m_pConfig = hilite ? s.config.get() : s.plain.get();
    ov::InstallTokenizer(s.doc.get());
    CColorArrayInfo info;
    const int64_t n = int64_t(s.lines.size());
    // The count column comes from one pass outside the timed ones.
    int64_t highlighted = 0;
    for (int64_t i = 0; i < n; ++i) {
        const int32_t len = s.Length(i);
        s.doc->CalcColorPos(&info, s.Text(i), len, 0, len, s.attrs[size_t(i)], 0, false, false, 0x010101, 0, 0, 1);
        highlighted += HoldsHighlight(info);
    }
    for (auto _ : state) {
        for (int64_t i = 0; i < n; ++i) {
            const int32_t len = s.Length(i);
            s.doc->CalcColorPos(&info, s.Text(i), len, 0, len, s.attrs[size_t(i)], 0, false, false, 0x010101, 0, 0,
                                1);
        }
        benchmark::DoNotOptimize(info.m_adwColor.data());
    }
    s.doc->m_pConfig = s.config.get();
    ov::InstallTokenizer(s.doc.get());
    state.counters["lines_with_highlight"] = double(highlighted);
    state.SetLabel(hilite ? "highlight_on" : "highlight_off");
    state.SetBytesProcessed(int64_t(state.iterations()) * s.bytes);
}
BENCHMARK(WholeFile)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

/// grep on the same bytes; its count is the count column.
void GrepKeywords(benchmark::State& state)
{
    CSource& s = Source();
    const std::string command = "LC_ALL=C grep -c -w -F -f '" + s.words + "' '" + s.path + "'";
    long long count = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe || std::fscanf(pipe, "%lld", &count) != 1)
            state.SkipWithError("grep did not run");
        if (pipe)
            pclose(pipe);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["lines_with_highlight"] = double(count);
    state.SetBytesProcessed(int64_t(state.iterations()) * s.bytes);
}
BENCHMARK(GrepKeywords)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--size-mib=", 11) == 0)
            g_nSizeMiB = std::max<int64_t>(1, std::atoll(argv[i] + 11));
        else
            argv[kept++] = argv[i];
    }
    return ov::bench::RunWithCore(kept, argv);
}
