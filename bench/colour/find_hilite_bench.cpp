// The find highlight on a generated text (fixed seed, lower-case words separated by spaces
// and commas): one visible screen (60 rows of 200 units) with 10 highlighted strings of the
// single mode (plain, whole word, match case, one regular expression), with the regular
// expression kept compiled or compiled for every row; every line with one plain string
// beside `grep -c -F`; and the batch lists with 300,000 plain strings in four lists beside
// `grep -c -F -f strings.txt`.
//
// Every word carries a tag letter for its length at both ends and letters a to p between,
// so no word occurs inside another: a string is found by grep exactly where the highlight
// finds it, whatever its list. The count columns: lines whose colour array holds the "Find"
// colour (4), and grep's count of lines holding a string; they must agree.
//
// The timed part of the whole-text passes is the find highlight's colouring step over
// every line (CalcFindHilite); the lower-cased copies of the lines, which the colouring
// makes once for all its passes, are made beforehand and timed apart (counter lower_ms).
// The text is turned into UTF-16 block by block outside the timing.
//
// --size-mib=N sets the size of the generated text (default 64; 1024 is the size the figures
// are quoted for). The text and the string list go to the benchmark's scratch folder.

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "core/document/colour/find_matchers.h"
#include "core/document/doc_core.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

int64_t g_nSizeMiB = 64;

constexpr size_t VocabularyWords = 50000;
constexpr size_t ListStrings = 300000;
constexpr size_t ListStringsInText = 3000;
constexpr int64_t BlockBytes = int64_t(16) << 20;

/// A word of n units (4 to 13): the tag of its length at both ends, letters a to p between.
std::string MakeWord(std::mt19937& rng, int n)
{
    const char tag = char('q' + (n - 4));
    std::string w(size_t(n), tag);
    for (int i = 1; i + 1 < n; ++i)
        w[size_t(i)] = char('a' + rng() % 16);
    return w;
}

struct CText {
    std::vector<std::string> vocabulary;
    std::string bytes;                 // lines, each ended by '\n'
    std::vector<int64_t> starts;       // line starts, and the end of the text last
    std::vector<std::string> strings;  // the batch strings
    std::string needle;
    std::string textPath;
    std::string stringsPath;

    CText()
    {
        std::mt19937 rng(7304);
        std::unordered_set<std::string> seen;
        while (vocabulary.size() < VocabularyWords) {
            std::string w = MakeWord(rng, 4 + int(rng() % 10));
            if (seen.insert(w).second)
                vocabulary.push_back(std::move(w));
        }
        needle = vocabulary[12345];
        const int64_t target = g_nSizeMiB << 20;
        bytes.reserve(size_t(target + 4096));
        while (int64_t(bytes.size()) < target) {
            starts.push_back(int64_t(bytes.size()));
            const int words = 5 + int(rng() % 16);
            for (int k = 0; k < words; ++k) {
                if (k > 0)
                    bytes += rng() % 6 == 0 ? ", " : " ";
                bytes += vocabulary[rng() % vocabulary.size()];
            }
            bytes += '\n';
        }
        starts.push_back(int64_t(bytes.size()));
        // The batch: a few thousand words of the text and the rest words it never holds.
        for (size_t i = 0; i < ListStringsInText; ++i)
            strings.push_back(vocabulary[(i * 16381) % vocabulary.size()]);
        while (strings.size() < ListStrings) {
            std::string w = MakeWord(rng, 4 + int(rng() % 10));
            if (seen.insert(w).second)
                strings.push_back(std::move(w));
        }
        const auto& folder = ov::bench::ScratchFolder();
        textPath = (folder / "text.txt").string();
        stringsPath = (folder / "strings.txt").string();
        FILE* f = std::fopen(textPath.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
            std::abort();
        FILE* s = std::fopen(stringsPath.c_str(), "wb");
        if (!s)
            std::abort();
        for (const std::string& w : strings)
            std::fprintf(s, "%s\n", w.c_str());
        std::fclose(s);
    }
    int64_t Lines() const { return int64_t(starts.size()) - 1; }
};

CText& Text()
{
    static CText text;
    return text;
}

/// A document core whose colours 0 to 119 each have a text colour.
struct CHiliteDoc {
    std::unique_ptr<CConfigCore> config = std::make_unique<CConfigCore>();
    CDocCore doc;

    CHiliteDoc()
    {
        config->m_CustomizeInfo.m_nMaxFindHilite = 9;
        CColorInfo& ci = config->m_ColorInfo;
        ci.m_adwTextColor.assign(120, 0x123456);
        ci.m_adwBackColor.assign(120, ColorInherit);
        ci.m_anAttr.assign(120, 0);
        doc.m_pConfig = config.get();
    }
    CColorArrayInfo Info(int32_t capacity)
    {
        CColorArrayInfo info;
        info.m_pDoc = &doc;
        info.m_pColorInfo = &config->m_ColorInfo;
        info.m_adwColor.assign(size_t(capacity) + 12, 0);
        info.m_abFont.assign(size_t(capacity) + 12, 0);
        return info;
    }
};

bool HoldsFind(const CColorArrayInfo& info, int32_t length)
{
    for (int32_t i = 0; i < length; ++i) {
        if ((info.m_adwColor[size_t(i)] & 0xFF) == ov::ColourFind)
            return true;
    }
    return false;
}

std::u16string Widen(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

/// The find highlight's colouring step over every line of the text, block by block: the
/// text of a block in UTF-16 and its lower-cased copy (lines NUL-terminated) are made first,
/// then every line is coloured. Returns the seconds of the colouring step; lowerSeconds gets
/// the lower-casing time and matched the lines holding colour 4 (from a second, untimed pass).
double ColourEveryLine(CHiliteDoc& d, double& lowerSeconds, int64_t& matched)
{
    const CText& t = Text();
    std::vector<char16_t> text;
    std::vector<char16_t> lower;
    std::vector<int64_t> offsets;
    CColorArrayInfo info = d.Info(1 << 16);
    double seconds = 0;
    lowerSeconds = 0;
    matched = 0;
    for (int64_t first = 0; first < t.Lines();) {
        int64_t last = first;
        while (last < t.Lines() && t.starts[size_t(last)] - t.starts[size_t(first)] < BlockBytes)
            ++last;
        const int64_t base = t.starts[size_t(first)];
        const int64_t units = t.starts[size_t(last)] - base;
        text.resize(size_t(units));
        lower.resize(size_t(units));
        for (int64_t i = 0; i < units; ++i)
            text[size_t(i)] = char16_t(uint8_t(t.bytes[size_t(base + i)]));
        offsets.clear();
        for (int64_t l = first; l <= last; ++l)
            offsets.push_back(t.starts[size_t(l)] - base);
        const auto lowerStart = std::chrono::steady_clock::now();
        for (size_t l = 0; l + 1 < offsets.size(); ++l) {
            const int64_t at = offsets[l];
            const long n = long(offsets[l + 1] - at - 1);
            MakeLowerFast(text.data() + at, lower.data() + at, n);
            lower[size_t(at + n)] = 0;
        }
        const auto colourStart = std::chrono::steady_clock::now();
        for (size_t l = 0; l + 1 < offsets.size(); ++l) {
            const int64_t at = offsets[l];
            const int32_t n = int32_t(offsets[l + 1] - at - 1);
            const char16_t* lo = lower.data() + at;
            info.m_nFrom = 0;
            info.m_nTo = n;
            d.doc.CalcFindHilite(&info, lo, lo, lo + n, text.data() + at, n);
        }
        const auto colourEnd = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(info.m_adwColor.data());
        lowerSeconds += std::chrono::duration<double>(colourStart - lowerStart).count();
        seconds += std::chrono::duration<double>(colourEnd - colourStart).count();
        for (size_t l = 0; l + 1 < offsets.size(); ++l) {
            const int64_t at = offsets[l];
            const int32_t n = int32_t(offsets[l + 1] - at - 1);
            const char16_t* lo = lower.data() + at;
            std::fill_n(info.m_adwColor.begin(), n, 0u);
            info.m_nFrom = 0;
            info.m_nTo = n;
            d.doc.CalcFindHilite(&info, lo, lo, lo + n, text.data() + at, n);
            matched += HoldsFind(info, n);
        }
        first = last;
    }
    return seconds;
}

/// 60 rows of 200 units with 10 highlighted strings of the single mode; arg 0 keeps the
/// regular expression compiled, arg 1 compiles it for every row (as a colouring step that
/// keeps nothing between lines would).
void Screen(benchmark::State& state)
{
    const CText& t = Text();
    CHiliteDoc d;
    const auto& v = t.vocabulary;
    // Oldest first: the last one set is the newest.
    const std::pair<std::string, uint64_t> entries[] = {
        {v[11], 0},      {v[22], 0},         {v[33], 0x40},       {v[44], 0x2},  {v[55], 0x42},
        {v[66], 0},      {"t[a-p]{2,5}t", 0x100}, {v[77], 0x40}, {v[88], 0x2},  {v[99], 0},
    };
    for (const auto& [s, flags] : entries)
        d.doc.SetFindHiliteCore(Widen(s), flags, false);
    d.doc.m_bFindHiliteOn = 1;
    std::vector<std::u16string> rows;
    std::vector<std::u16string> lowers;
    for (int64_t line = 1000; rows.size() < 60; ++line) {
        std::string row;
        for (int64_t k = line; row.size() < 200; ++k)
            row += t.bytes.substr(size_t(t.starts[size_t(k)]), size_t(t.starts[size_t(k + 1)] - t.starts[size_t(k)] - 1)) +
                   " ";
        row.resize(200);
        // Every row holds a few of the strings, so every matcher has work.
        row.replace(20, v[11].size(), v[11]);
        row.replace(60, v[33].size(), v[33]);
        row.replace(100, v[99].size(), v[99]);
        rows.push_back(Widen(row));
        lowers.push_back(rows.back());
    }
    const bool perRow = state.range(0) != 0;
    CColorArrayInfo info = d.Info(200);
    int64_t rowsWithFind = 0;
    for (auto _ : state) {
        rowsWithFind = 0;
        for (size_t r = 0; r < rows.size(); ++r) {
            if (perRow)
                d.doc.DropFindHiliteRegex();
            char16_t* lo = lowers[r].data();
            MakeLowerFast(rows[r].data(), lo, 200);
            info.m_nFrom = 0;
            info.m_nTo = 200;
            d.doc.CalcFindHilite(&info, lo, lo, lo + 200, rows[r].data(), 200);
            rowsWithFind += HoldsFind(info, 200);
        }
        benchmark::DoNotOptimize(info.m_adwColor.data());
    }
    state.counters["rows_with_find"] = double(rowsWithFind);
    state.SetLabel(perRow ? "regex_per_row" : "regex_kept");
}
BENCHMARK(Screen)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

/// Every line with one plain string (ignoring case; the text is lower-case).
void OnePlainString(benchmark::State& state)
{
    const CText& t = Text();
    CHiliteDoc d;
    d.doc.SetFindHiliteCore(Widen(t.needle), 0, false);
    d.doc.m_bFindHiliteOn = 1;
    int64_t matched = 0;
    double lowerSeconds = 0;
    for (auto _ : state)
        state.SetIterationTime(ColourEveryLine(d, lowerSeconds, matched));
    state.counters["lines_with_find"] = double(matched);
    state.counters["lower_ms"] = lowerSeconds * 1000;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.bytes.size()));
}
BENCHMARK(OnePlainString)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

/// Every line with the 300,000 strings of a batch in the four lists.
void BatchLists(benchmark::State& state)
{
    const CText& t = Text();
    CHiliteDoc d;
    std::vector<std::u16string> wide;
    wide.reserve(t.strings.size());
    for (const std::string& s : t.strings)
        wide.push_back(Widen(s));
    for (size_t i = 0; i < wide.size(); ++i)
        d.doc.m_aFindSimple[i % 4].push_back({wide[i].c_str(), int32_t(wide[i].size())});
    for (auto& list : d.doc.m_aFindSimple)
        std::sort(list.begin(), list.end(), [](const CFindSimple& a, const CFindSimple& b) {
            if (a.m_nFind != b.m_nFind)
                return a.m_nFind < b.m_nFind;
            return std::u16string_view(a.m_pszFind, size_t(a.m_nFind)) <
                   std::u16string_view(b.m_pszFind, size_t(b.m_nFind));
        });
    d.doc.m_bFindHiliteMulti = 1;
    d.doc.m_bFindHiliteOn = 1;
    int64_t matched = 0;
    double lowerSeconds = 0;
    for (auto _ : state)
        state.SetIterationTime(ColourEveryLine(d, lowerSeconds, matched));
    state.counters["lines_with_find"] = double(matched);
    state.counters["lower_ms"] = lowerSeconds * 1000;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.bytes.size()));
    for (auto& list : d.doc.m_aFindSimple)
        list.clear();
}
BENCHMARK(BatchLists)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void Grep(benchmark::State& state, bool list)
{
    const CText& t = Text();
    const std::string command = list ? "LC_ALL=C grep -c -F -f '" + t.stringsPath + "' '" + t.textPath + "'"
                                     : "LC_ALL=C grep -c -F '" + t.needle + "' '" + t.textPath + "'";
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
    state.counters["lines_with_find"] = double(count);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.bytes.size()));
}
void GrepOneString(benchmark::State& state)
{
    Grep(state, false);
}
void GrepStringList(benchmark::State& state)
{
    Grep(state, true);
}
BENCHMARK(GrepOneString)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(GrepStringList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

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
