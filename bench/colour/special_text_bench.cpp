// Special-text, link and spelling runs on generated text (fixed seed): about 1 % of the
// lines hold a URL, a mail address, a colour value, an address or a misspelling.
// - UrlWholeFile: CDocCore::CalcUrl over every line (one thread), against
//   `grep -c -E 'https?://|www\.'` on the same bytes (GrepUrls). Count column: lines with a
//   URL run (slot 5) and grep's count of lines holding a scheme; the generator writes every
//   scheme as a URL, so the two agree.
// - SpecialPasses: every special-text pass (addresses, colour values, character references,
//   links, invalid characters) over every line, one thread.
// - SpellWholeText: CalcSpell with the Hunspell speller (behind the spelling cache, as the
//   application installs it) over an English text, against `hunspell -l` on the same file
//   (HunspellList). Count column: misspelt words marked, and the words hunspell lists.
//
// --size-mib=N sets the size of the generated text (default 64; 1024 is the size the figures
// are quoted for); --spell-mib=N the English text (default 10).

#include "app/platform/spell/hunspell_speller.h"
#include "app/shell/app_info.h"
#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "core/document/doc_core.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"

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

// Sizes in MiB. They are read when Mixed() or English() first builds its text, so main must set
// them before a benchmark runs; a later change has no effect on a text already built.
int64_t g_nSizeMiB = 64;
int64_t g_nSpellMiB = 10;

// Lower-case words without digits or special signs, so the filler lines add no URL, address or
// colour value to the counts.
const char* const Words[] = {"the",   "value", "of",    "every", "line",  "is",    "read",   "from",  "a",
                             "file",  "and",   "then",  "each",  "word",  "goes",  "to",     "table", "where",
                             "small", "parts", "are",   "kept",  "for",   "later", "use",    "when",  "needed",
                             "order", "count", "total", "house", "water", "light", "number", "world", "people"};
const char* const Misspelt[] = {"recieve", "teh", "wich", "occured", "seperate", "untill", "adress", "beleive"};
const char* const Specials[] = {"see http://example.org/path/to/page.html now",
                                "mail joe.smith@example.com please",
                                "colour #a0b1c2 and rgb(10, 20, 30)",
                                "host 192.168.10.200 up",
                                "ip fe80::1 link",
                                "go www.example.net/x?y=1 today",
                                "ref &amp; and &#x41; here",
                                "escape \\u00e9 and %41 bytes"};

/// Generated ASCII lines in one buffer, its lower-cased copy and the file for the outside tool.
struct CText {
    // Both copies have the same length and offsets, so one entry of `starts` addresses a line in
    // either.
    std::u16string text, lower;
    std::vector<int64_t> starts;  // line starts; one more entry at the end
    std::string path;
    int64_t bytes = 0;

    // Builds the whole text as bytes first, writes those to the scratch folder, then widens them
    // to UTF-16. The passes and the outside tool therefore see the same lines. The same size, seed
    // and `english` flag give the same text again.
    CText(int64_t size, uint32_t seed, bool english, const char* name)
    {
        std::mt19937 rng(seed);
        std::string file;
        // The loop below can overshoot `size` by part of one line. The longest possible line is
        // under 120 bytes, so the extra 256 avoid a reallocation at the end.
        file.reserve(size_t(size) + 256);
        while (int64_t(file.size()) < size) {
            const uint32_t r = rng() % 1000;
            // `r` is 0 to 999, so `r < 10` picks 1 % of the lines. The English text never takes
            // this branch.
            if (!english && r < 10) {
                file += Specials[rng() % std::size(Specials)];
            } else {
                // 4 to 13 words a line.
                const int n = 4 + int(rng() % 10);
                for (int k = 0; k < n; ++k) {
                    if (k)
                        file += ' ';
                    // `&&` binds tighter than `?:`, so this reads as (english and a 1 in 100 draw)
                    // ? misspelt : correct. With `english` false the draw is not made at all, so a
                    // change here shifts the random sequence of one text and not the other.
                    file += english && rng() % 100 == 0 ? Misspelt[rng() % std::size(Misspelt)]
                                                        : Words[rng() % std::size(Words)];
                }
                file += '.';
            }
            file += '\n';
        }
        // Size of the file with its line feeds; every benchmark here bases its byte rate on it,
        // which keeps the rates comparable with the outside tools.
        bytes = int64_t(file.size());
        path = (ov::bench::ScratchFolder() / name).string();
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
        text.resize(file.size());
        // The text is pure ASCII, so one byte becomes one UTF-16 unit and byte offsets serve as
        // unit offsets.
        lower.resize(file.size());
        starts.push_back(0);
        for (size_t i = 0; i < file.size(); ++i) {
            const char c = file[i];
            text[i] = char16_t(c);
            lower[i] = char16_t(c >= 'A' && c <= 'Z' ? c + 32 : c);
            if (c == '\n') {
                text[i] = lower[i] = 0;  // every line ends with a zero, as the colouring expects
                // The next line starts after the zero. For "ab.\ncd.\n" `starts` becomes 0, 4, 8.
                // Every generated line ends in a line feed, so the last entry is the end of the
                // text and not a line of its own.
                starts.push_back(int64_t(i) + 1);
            }
        }
    }
    int64_t Lines() const { return int64_t(starts.size()) - 1; }
    int32_t Length(int64_t i) const { return int32_t(starts[size_t(i) + 1] - starts[size_t(i)] - 1); }
};

CText& Mixed()
{
    // Built on the first call and shared by all benchmarks that use it. They fetch it before their
    // timing loop, so generating and writing the text is not measured.
    static CText text(g_nSizeMiB << 20, 68, false, "mixed.txt");
    return text;
}

CText& English()
{
    static CText text(g_nSpellMiB << 20, 69, true, "english.txt");
    return text;
}

std::unique_ptr<CConfigCore> MakeConfig(uint32_t links)
{
    // The caller owns the result, while CDocCore gets only a raw pointer to it. The benchmarks
    // declare the config before the document, so it is destroyed after it.
    auto config = std::make_unique<CConfigCore>();
    config->m_CustomizeInfo.Initialize();
    config->m_CustomizeInfo.m_nAS = links;
    config->m_CustomizeInfo.m_byteCharCheck = 0x0E;
    return config;
}

bool HoldsSlot(const CColorArrayInfo& info, unsigned slot)
{
    // Colour entries count from the start of the range, so entry 0 belongs to position m_nFrom.
    // Only the low byte of an entry is compared; an empty range gives false.
    for (int32_t i = 0; i < info.m_nTo - info.m_nFrom; ++i)
        if ((info.m_adwColor[size_t(i)] & 0xFF) == slot)
            return true;
    return false;
}

int64_t RunsOf(const CColorArrayInfo& info, unsigned slot)
{
    // Counts unbroken stretches of the slot, not positions: hits 0 1 1 0 1 give 2. Two stretches
    // with no gap between them would count as one.
    int64_t runs = 0;
    bool in = false;
    for (int32_t i = 0; i < info.m_nTo - info.m_nFrom; ++i) {
        // Unlike HoldsSlot, this accepts the slot in either of two bytes of the entry, bits 16 to
        // 23 or bits 0 to 7.
        const bool hit = ((info.m_adwColor[size_t(i)] >> 16) & 0xFF) == slot ||
                         (info.m_adwColor[size_t(i)] & 0xFF) == slot;
        runs += hit && !in;
        in = hit;
    }
    return runs;
}

int64_t OutsideCount(const std::string& command)
{
    // -1 stands for "no number read", whether the pipe did not open or the output did not begin
    // with one. It stays distinct from a true count of 0.
    long long count = -1;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe) {
        if (std::fscanf(pipe, "%lld", &count) != 1)
            count = -1;
        // Waits for the command to end, so a caller that times this function measures the complete
        // run of the process.
        pclose(pipe);
    }
    return count;
}

void UrlWholeFile(benchmark::State& state)
{
    CText& t = Mixed();
    auto config = MakeConfig(3);
    CDocCore doc;
    doc.m_pConfig = config.get();
    CColorArrayInfo info;
    int64_t withUrl = 0;
    for (auto _ : state) {
        // Reset in each round so that the counter shows one pass over the text and not the sum of
        // all rounds.
        withUrl = 0;
        for (int64_t i = 0; i < t.Lines(); ++i) {
            const int32_t len = t.Length(i);
            const char16_t* lower = t.lower.data() + t.starts[size_t(i)];
            doc.AllocColorArrayInfo(&info, 0, len, 1);
            doc.CalcUrl(&info, lower, lower, lower + len, t.text.data() + t.starts[size_t(i)], len, false);
            // Adds 0 or 1 per line, however many URLs it holds, which matches how `grep -c`
            // counts.
            withUrl += HoldsSlot(info, 5);
        }
        benchmark::DoNotOptimize(info.m_adwColor.data());
    }
    state.counters["lines_with_url"] = double(withUrl);
    state.SetBytesProcessed(int64_t(state.iterations()) * t.bytes);
}
BENCHMARK(UrlWholeFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void GrepUrls(benchmark::State& state)
{
    CText& t = Mixed();
    // `LC_ALL=C` makes grep match plain bytes, without multibyte decoding. The doubled backslash
    // reaches grep as `www\.`, a literal dot.
    const std::string command = "LC_ALL=C grep -c -E 'https?://|www\\.' '" + t.path + "'";
    int64_t count = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        count = OutsideCount(command);
        if (count < 0)
            state.SkipWithError("grep did not run");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["lines_with_url"] = double(count);
    state.SetBytesProcessed(int64_t(state.iterations()) * t.bytes);
}
// The work happens in a child process, whose CPU time this process would not see, so the wall time
// measured around the command is reported.
BENCHMARK(GrepUrls)->Unit(benchmark::kMillisecond)->UseManualTime();

void SpecialPasses(benchmark::State& state)
{
    CText& t = Mixed();
    auto config = MakeConfig(0x7FF);
    CDocCore doc;
    doc.m_pConfig = config.get();
    CColorArrayInfo info;
    for (auto _ : state) {
        for (int64_t i = 0; i < t.Lines(); ++i) {
            const int32_t len = t.Length(i);
            const char16_t* lower = t.lower.data() + t.starts[size_t(i)];
            const char16_t* text = t.text.data() + t.starts[size_t(i)];
            const char16_t* end = lower + len;
            doc.AllocColorArrayInfo(&info, 0, len, 1);
            // All passes write into the same colour array of the line. Addresses, colour values
            // and links search the lower-cased copy, while character references and invalid
            // characters get the original text; the begin and end pointers in one call must come
            // from the same copy.
            doc.CalcIPv4(&info, lower, end, lower, end);
            doc.CalcIPv6(&info, lower, end, lower, end, text);
            doc.CalcHexColor(&info, lower, lower, end);
            doc.CalcRgbColor(&info, lower, end, lower, end);
            doc.CalcUrl(&info, lower, lower, end, text, len, false);
            doc.CalcCharRef(&info, text, text + len, text, text + len);
            doc.CalcInvalid(&info, text, text + len, text, text + len);
        }
        benchmark::DoNotOptimize(info.m_adwColor.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * t.bytes);
}
BENCHMARK(SpecialPasses)->Unit(benchmark::kMillisecond)->UseRealTime();

void SpellWholeText(benchmark::State& state)
{
    // Checked before English() is called, so a machine without the dictionary skips without
    // generating the text.
    if (!OVInstallSpeller(ov::DefaultSpellAff, ov::DefaultSpellDic)) {
        state.SkipWithError("no en_US dictionary");
        return;
    }
    CText& t = English();
    auto config = MakeConfig(0);
    config->m_CustomizeInfo.m_bSpell = true;
    config->m_CustomizeInfo.m_bSpellRest = true;
    CDocCore doc;
    doc.m_pConfig = config.get();
    CColorArrayInfo info;
    int64_t misspelt = 0;
    for (auto _ : state) {
        // Clearing the cache stays outside the measured time. The text has only 44 distinct words,
        // so even from an empty cache most look-ups within a round are repeats.
        state.PauseTiming();
        OVForgetSpelling();  // every round starts with an empty cache
        state.ResumeTiming();
        misspelt = 0;
        for (int64_t i = 0; i < t.Lines(); ++i) {
            const int32_t len = t.Length(i);
            doc.AllocColorArrayInfo(&info, 0, len, 1);
            doc.CalcSpell(&info, t.text.data() + t.starts[size_t(i)], len, 0, len, false);
            // Counts runs and not lines, since hunspell's list also has one entry per misspelt
            // word.
            misspelt += RunsOf(info, 35);
        }
        benchmark::DoNotOptimize(info.m_adwColor.data());
    }
    state.counters["misspelt_words"] = double(misspelt);
    state.SetBytesProcessed(int64_t(state.iterations()) * t.bytes);
}
BENCHMARK(SpellWholeText)->Unit(benchmark::kMillisecond)->UseRealTime();

void HunspellList(benchmark::State& state)
{
    // This check is needed because the command ends in `wc -l`, which prints 0 even when hunspell
    // is missing; OutsideCount would then report 0 and not -1.
    if (!ov::bench::HaveProgram("hunspell")) {
        state.SkipWithError("hunspell is not installed");
        return;
    }
    CText& t = English();
    // `-l` prints one misspelt word per line, repeats included, so the line count is the number of
    // misspelt words. Each round also pays for starting the process and loading the dictionary.
    const std::string command = "hunspell -d /usr/share/hunspell/en_US -l '" + t.path + "' | wc -l";
    int64_t count = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        count = OutsideCount(command);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["misspelt_words"] = double(count);
    state.SetBytesProcessed(int64_t(state.iterations()) * t.bytes);
}
BENCHMARK(HunspellList)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv)
{
    // A list that is already filled is kept.
    if (g_UriArray.empty())
        g_UriArray = {u"file:", u"http://", u"https://", u"mailto:", u"www."};
    // Removes this program's own options and moves the others down, so the benchmark library does
    // not meet flags it does not know. With `prog --size-mib=8 --benchmark_filter=Url`, the filter
    // moves to argv[1] and `kept` ends at 2.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--size-mib=", 11) == 0)
            g_nSizeMiB = std::max<int64_t>(1, std::atoll(argv[i] + 11));
        else if (std::strncmp(argv[i], "--spell-mib=", 12) == 0)
            g_nSpellMiB = std::max<int64_t>(1, std::atoll(argv[i] + 12));
        else
            argv[kept++] = argv[i];
    }
    return ov::bench::RunWithCore(kept, argv);
}
