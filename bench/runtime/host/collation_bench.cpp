// Locale comparison rates over pairs of short texts from a fixed seed: ASCII
// in English (the table path), accented Latin in German (the collator
// compares directly), and Thai, whose collator ignores punctuation and
// compares texts with a shared first unit by their sort keys.

#include "core/runtime/host/locale/locale.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::u16string> MakeTexts(std::u16string_view alphabet, bool sharedStart)
{
    std::mt19937 rng(42);
    std::vector<std::u16string> texts(1024);
    for (auto& s : texts) {
        s.resize(6 + rng() % 20);
        for (auto& c : s)
            c = alphabet[rng() % alphabet.size()];
        if (sharedStart)
            s[0] = alphabet[0];
    }
    return texts;
}

void Compare(benchmark::State& state, const char16_t* locale, uint32_t flags, std::u16string_view alphabet,
             bool sharedStart)
{
    const auto texts = MakeTexts(alphabet, sharedStart);
    size_t i = 0;
    for (auto _ : state) {
        const std::u16string& a = texts[i % texts.size()];
        const std::u16string& b = texts[(i * 7 + 3) % texts.size()];
        benchmark::DoNotOptimize(
            ov::CompareLocale(locale, flags, a.data(), int(a.size()), b.data(), int(b.size())));
        ++i;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

constexpr std::u16string_view Ascii = u"abcdefghijklmnopqrstuvwxyzABCDEF -.,";
constexpr std::u16string_view Latin = u"abcdefghijklmnopqrstuvwxyz\u00e4\u00f6\u00fc\u00df\u00e9 ";
constexpr std::u16string_view Thai = u"\u0e01\u0e02\u0e04\u0e07\u0e08\u0e40\u0e41\u0e32\u0e34\u0e48\u0e49 .";

BENCHMARK_CAPTURE(Compare, english_ascii_table, u"en-US", 0u, Ascii, false);
BENCHMARK_CAPTURE(Compare, german_latin_direct, u"de-DE", 0u, Latin, false);
BENCHMARK_CAPTURE(Compare, thai_direct, u"th-TH", 0u, Thai, false);
BENCHMARK_CAPTURE(Compare, thai_shared_start_keys, u"th-TH", 0u, Thai, true);

}  // namespace

BENCHMARK_MAIN();
