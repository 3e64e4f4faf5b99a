// The filter highlight, the extraction of filter matches and the fuzzy match at one
// position, on the comma-separated benchmark file of the filter benchmarks
// (bench/support/range_csv.h) held in memory and filtered, one run each (fixed seeds):
// - `CDocCore::CalcFilterHilite` over 1,000 screens of 60 lines of 200 units with 3 plain,
//   1 regular-expression (matching case, a literal start) and 1 range condition (aim: 1 ms a
//   screen), and with 10,000 texts
//   in the plain lists (aim: 2 ms a screen), beside a plain search of the same 3 texts;
// - `CDocCore::FilterExtractMatches`, all matches joined, over every shown line, beside
//   copying the same matched texts into a std::vector<std::u16string> (aim: within 2x) and
//   `rg -o -e` of the same text on the same file into /dev/null (aim: at most 1x);
// - `FuzzyFindAtPos` on 1,000,000 positions that the quick check rejects (aim: 50 M
//   positions a second), beside a plain comparison of the pattern's first unit.
// The default size is 256 MiB; `--size MIB` changes it (1024 for the 1 GiB file). A table
// at the end gives the figures and ratios.

#include "bench/support/bench_files.h"
#include "bench/support/range_csv.h"
#include "bench/support/timed_rows.h"
#include "core/document/basic_doc.h"
#include "core/document/filter/filter_matches.h"
#include "core/document/find/extract_info.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/color_info.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/find_flags.h"
#include "core/search/fuzzy/fuzzy_find.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

uint64_t g_nBytes = uint64_t(256) << 20;
std::string g_strPath;
std::unique_ptr<CBasicDoc> g_pDoc;
CConfigCore g_config;
std::vector<std::u16string> g_screen;  ///< 60 lines of 200 units
std::map<std::string, double> g_figures;

constexpr int Screens = 1000;
constexpr int FuzzyPositions = 1000000;
const std::u16string Needle = u",hotel,";

CFilterDlgItem Cond(std::u16string text, uint64_t flags)
{
    CFilterDlgItem item;
    item.m_strFind = std::move(text);
    item.m_nFlags = flags | FilterItemEnabled;
    return item;
}

bool Filter(const std::vector<CFilterDlgItem>& list, int64_t last)
{
    int64_t count = 0;
    g_pDoc->m_Filter.m_aFilter = list;
    return g_pDoc->FilterCSV(0, last, &list, true, &count, nullptr, 0, nullptr) >= 0;
}

/// Colours every line of the screen once per screen.
bool HiliteScreens()
{
    CColorArrayInfo info;
    info.m_pDoc = g_pDoc.get();
    info.m_pColorInfo = &g_config.m_ColorInfo;
    std::u16string lower;
    for (int s = 0; s < Screens; ++s) {
        for (const std::u16string& line : g_screen) {
            info.m_nFrom = 0;
            info.m_nTo = int(line.size());
            info.m_adwColor.assign(line.size() + 12, 0);
            info.m_abFont.assign(line.size() + 12, 0);
            lower.resize(line.size());
            MakeLowerFast(line.data(), lower.data(), long(line.size()));
            g_pDoc->CalcFilterHilite(&info, lower.c_str(), lower.c_str(), lower.c_str() + lower.size(), line.data(),
                                     int32_t(line.size()));
        }
    }
    return true;
}

void BM_Hilite(benchmark::State& state, std::string label, std::vector<CFilterDlgItem> list)
{
    const bool filtered = Filter(list, 100000);
    for (auto _ : state)
        if (!filtered || !ov::bench::Timed(state, label, HiliteScreens))
            state.SkipWithError("the filter failed");
}

/// The peer of the highlight: the three plain texts searched in every line of the screens.
void BM_PlainSearch(benchmark::State& state)
{
    const std::u16string texts[] = {u"alpha", u"mike", u"needle42"};
    size_t found = 0;
    for (auto _ : state) {
        ov::bench::Timed(state, "plain search 3 texts", [&] {
            for (int s = 0; s < Screens; ++s)
                for (const std::u16string& line : g_screen)
                    for (const std::u16string& t : texts)
                        for (size_t at = line.find(t); at != std::u16string::npos; at = line.find(t, at + t.size()))
                            ++found;
            return true;
        });
    }
    benchmark::DoNotOptimize(found);
}

void BM_Extract(benchmark::State& state)
{
    const bool filtered = Filter({Cond(Needle, ovFindReplaceCase)}, -1);
    for (auto _ : state) {
        CExtractInfo info;
        CMyHeap<char16_t, 4u, 16ul> heap;
        info.m_pHeap = &heap;
        info.SetOutputOptions(0x2000000, 0, 0, 0, nullptr, 0);
        CBasicDoc dest(nullptr, nullptr);
        dest.NewDocument(0);
        info.StartDestDoc(&dest);
        info.SetSourceDoc(g_pDoc.get());
        CLineBuf scratch;
        scratch.GetBuf(256);
        const bool ok = filtered && ov::bench::Timed(state, "extract all joined", [&] {
            return g_pDoc->FilterExtractMatches(&info, 0, g_pDoc->GetLineCount(), u", ", scratch, true) == 0;
        });
        g_figures["extracted lines"] = double(dest.GetLineCount());
        if (!ok)
            state.SkipWithError("the extraction failed");
    }
}

/// The peer of the extraction: the matched texts of the shown lines copied into a vector.
void BM_CopyMatches(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<std::u16string> out;
        ov::bench::Timed(state, "copy matches to vector", [&] {
            for (int64_t i = 0; i < g_pDoc->GetLineCount(); ++i) {
                const CStrLine* rec = g_pDoc->RecordAt(i);
                if (rec->m_byFlags & LINE_HIDDEN)
                    continue;
                const char16_t* text = rec->GetText();
                const int32_t n = rec->GetLength();
                if (!text)
                    continue;
                const char16_t* hit = wmemstr(text, text + n, Needle.data(), int(Needle.size()));
                if (hit)
                    out.emplace_back(hit, Needle.size());
            }
            return true;
        });
        g_figures["copied matches"] = double(out.size());
    }
}

void BM_Command(benchmark::State& state, std::string label, std::string command)
{
    for (auto _ : state)
        if (!ov::bench::TimedCommand(state, label, command))
            state.SkipWithError("the peer failed");
}

/// A text of units foreign to the pattern: every position is rejected before the table.
std::u16string FuzzyText()
{
    std::mt19937 rng(7);
    std::u16string text(size_t(FuzzyPositions) + 64, u'x');
    for (char16_t& c : text)
        c = char16_t(u'p' + rng() % 8);
    return text;
}

void BM_Fuzzy(benchmark::State& state)
{
    CFuzzyCore core;
    core.m_nFlags = 0x4000;
    core.m_nPercent = 75;
    core.m_nMaxEditDist = 2;
    CFuzzyFind find;
    const std::u16string pattern = u"abcdefgh";
    core.SetFind(&find, pattern.data(), int64_t(pattern.size()), true);
    const std::u16string text = FuzzyText();
    int64_t hits = 0;
    for (auto _ : state) {
        ov::bench::Timed(state, "fuzzy at 1M rejected positions", [&] {
            for (int p = 0; p < FuzzyPositions; ++p)
                hits += FuzzyFindAtPos(&core, text.data() + p, int(text.size()) - p, &find, false, nullptr);
            return true;
        });
    }
    g_figures["fuzzy hits"] = double(hits);
}

void BM_FirstUnit(benchmark::State& state)
{
    const std::u16string text = FuzzyText();
    int64_t hits = 0;
    for (auto _ : state) {
        ov::bench::Timed(state, "first unit at 1M positions", [&] {
            for (int p = 0; p < FuzzyPositions; ++p) {
                benchmark::DoNotOptimize(text[size_t(p)]);
                hits += text[size_t(p)] == u'a';
            }
            return true;
        });
    }
    benchmark::DoNotOptimize(hits);
}

/// One run of each row.
template <class... TArgs>
void Add(const std::string& name, TArgs... args)
{
    benchmark::RegisterBenchmark(name.c_str(), args...)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

void PrintTable()
{
    using ov::bench::BestWall;
    ov::bench::PrintTimedRows();
    std::printf("\n%-40s %12s\n", "figure", "value");
    for (const auto& [name, value] : g_figures)
        std::printf("%-40s %12.0f\n", name.c_str(), value);
    const auto perScreen = [&](const char* row) { return BestWall(row) * 1e3 / Screens; };
    std::printf("%-40s %12.4f (aim <= 1)\n", "hilite ms per screen, 5 conditions", perScreen("hilite 5 conditions"));
    std::printf("%-40s %12.4f (aim <= 2)\n", "hilite ms per screen, 10000 texts", perScreen("hilite 10000 texts"));
    std::printf("%-40s %12.2f\n", "hilite 5 conditions x plain search",
                ov::bench::Ratio(BestWall("hilite 5 conditions"), BestWall("plain search 3 texts")));
    std::printf("%-40s %12.2f (aim <= 2)\n", "extract x copy to vector",
                ov::bench::Ratio(BestWall("extract all joined"), BestWall("copy matches to vector")));
    if (BestWall("rg -o") > 0)
        std::printf("%-40s %12.2f (aim <= 1)\n", "extract x rg -o",
                    ov::bench::Ratio(BestWall("extract all joined"), BestWall("rg -o")));
    if (BestWall("fuzzy at 1M rejected positions") > 0)
        std::printf("%-40s %12.1f (aim >= 50)\n", "fuzzy M positions per second",
                    FuzzyPositions / BestWall("fuzzy at 1M rejected positions") / 1e6);
    std::printf("%-40s %12.2f\n", "fuzzy x first unit",
                ov::bench::Ratio(BestWall("fuzzy at 1M rejected positions"), BestWall("first unit at 1M positions")));
}

}  // namespace

int main(int argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc)
            g_nBytes = std::strtoull(argv[++i], nullptr, 10) << 20;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    ov::StartCore();
    g_config.m_ColorInfo.SetThemeDefaults(false);
    g_strPath = (ov::bench::ScratchFolder() / "filter-hilite.csv").string();
    ov::bench::WriteRangeCsv(g_strPath, g_nBytes);
    g_pDoc = std::make_unique<CBasicDoc>(nullptr, nullptr);
    g_pDoc->NewDocument(0);
    const std::u16string path(g_strPath.begin(), g_strPath.end());
    if (g_pDoc->OpenFile(path.c_str(), 65001, 2, 0, uint64_t(-1)) < 0)
        std::fprintf(stderr, "filter_hilite_bench: opening %s failed\n", g_strPath.c_str());
    g_pDoc->m_pConfig = &g_config;
    // The screen: 60 lines of 200 units, each three or four file lines joined.
    for (int64_t i = 0; g_screen.size() < 60 && i < g_pDoc->GetLineCount(); ++i) {
        std::u16string line;
        while (line.size() < 200 && i < g_pDoc->GetLineCount())
            line += g_pDoc->GetLineText(i++) + u" ";
        line.resize(200, u' ');
        g_screen.push_back(line);
    }
    const std::vector<CFilterDlgItem> five = {
        Cond(u"alpha", 0), Cond(u"mike", ovFindLogicalOr), Cond(u"needle42", ovFindLogicalOr),
        Cond(u"del(ta|ux)", ovFindReplaceRegExp | ovFindReplaceCase | ovFindLogicalOr),
        Cond(u"[100000,200000)", ovExFindNumberRange | ovFindLogicalOr)};
    std::vector<CFilterDlgItem> many = {Cond(u"alpha", 0), Cond(u"mike", ovFindLogicalOr)};
    std::mt19937 rng(42);
    while (many.size() < 10000) {
        std::u16string v = u"v";
        for (int n = 5 + int(rng() % 6); n > 0; --n)
            v += char16_t(u'a' + rng() % 26);
        many.push_back(Cond(v, ovFindLogicalOr));
    }
    Add("hilite 5 conditions", BM_Hilite, std::string("hilite 5 conditions"), five);
    Add("hilite 10000 texts", BM_Hilite, std::string("hilite 10000 texts"), many);
    Add("plain search 3 texts", BM_PlainSearch);
    Add("fuzzy at 1M rejected positions", BM_Fuzzy);
    Add("first unit at 1M positions", BM_FirstUnit);
    Add("extract all joined", BM_Extract);
    Add("copy matches to vector", BM_CopyMatches);
    if (std::system("command -v rg > /dev/null 2>&1") == 0)
        Add("rg -o", BM_Command, std::string("rg -o"), "rg -o -e '" + std::string(Needle.begin(), Needle.end()) +
                                                          "' '" + g_strPath + "' > /dev/null");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PrintTable();
    g_pDoc.reset();
    std::remove(g_strPath.c_str());
    return 0;
}
