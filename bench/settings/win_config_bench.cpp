// Import of a Windows edition configuration: a 100 KB extension stream with a highlight-words
// blob of 50,000 words, a 16 MiB highlight-words blob (about a million short words, the load
// that was quadratic while each word was inserted into its sorted list), and a themes blob
// of 200 themes. Inputs are built from fixed seeds with the tests' builders.

#include "core/runtime/config/config_core.h"
#include "core/settings/import/win_config.h"

#include "bench/support/bench_main.h"
#include "tests/support/winblob/win_config_builder.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ov::test;

// The modulus is the pool's size less one, so the literal's closing null is never drawn. Each pool
// character is a single UTF-16 unit, so n is the character count too.
std::u16string Word(std::mt19937_64& rng, size_t n)
{
    static const char16_t pool[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJ_0123456789\u00e9\u4e2d";
    std::u16string s(n, u' ');
    for (char16_t& c : s)
        c = pool[rng() % (std::size(pool) - 1)];
    return s;
}

// Records are added until there are maxWords of them or the next one would pass maxBytes. A caller
// switches one limit off with SIZE_MAX; the other has to be real for the loop to end. Word lengths
// run from minUnits to minUnits + spread - 1, so spread must not be zero. With minUnits 1 and
// spread 4 a record averages 12 + 2 * 2.5 = 17 bytes, and 16 MiB hold about 987,000 of them.
std::vector<uint8_t> HiliteBlob(uint64_t seed, size_t maxBytes, size_t maxWords, size_t minUnits, size_t spread)
{
    std::mt19937_64 rng(seed);
    std::vector<CHiliteWordRecord> records;
    size_t bytes = 8;
    while (records.size() < maxWords) {
        CHiliteWordRecord r;
        r.color = static_cast<uint32_t>(rng() % 10);
        r.flagsA = static_cast<uint8_t>(rng() % 8 == 0 ? 2 : rng() % 2);
        r.matchCase = static_cast<uint8_t>(rng() % 2);
        r.word = Word(rng, minUnits + rng() % spread);
        bytes += 12 + 2 * r.word.size();
        // Tested before the push, so the record that crosses the limit is dropped and the ones
        // kept stay within maxBytes.
        if (bytes > maxBytes)
            break;
        records.push_back(std::move(r));
    }
    return WriteHiliteWords(records).m_bytes;
}

// A structure that reads the user's words, a stream of about 100 KB (64 rules, guides,
// character ranges and long expressions) and 50,000 words.
struct CConfigInputs {
    std::vector<uint8_t> structure;
    std::vector<uint8_t> stream;
    std::vector<uint8_t> words;
};

// Built on the first call and shared by both import benchmarks, which call it ahead of the timed
// loop, so the building is not measured.
const CConfigInputs& Inputs()
{
    static const CConfigInputs inputs = [] {
        std::mt19937_64 rng(20261221);
        CConfigInputs in;
        in.structure = CStructBuilder().Set("m_byteDefHighlight", 2).Set("m_wParenPairBits", 0x7FFF).m_bytes;
        CConfigStreamValues v;
        v.copiedFrom = u"C++";
        for (int i = 0; i < 64; ++i)
            v.rules.push_back({Word(rng, 200), Word(rng, 100), static_cast<uint8_t>(i % 2)});
        for (int i = 0; i < 2000; ++i)
            v.guides.push_back(static_cast<int32_t>(rng() % 4000));
        for (int i = 0; i < 2000; ++i) {
            // One property word goes with each range, which keeps the two lists the same length.
            v.ranges.push_back({static_cast<int32_t>(rng() % 60000), static_cast<int32_t>(rng() % 60000)});
            v.rangeProps.push_back(Word(rng, 8));
        }
        v.regexIgnoreIndent = Word(rng, 511);
        in.stream = v.Build();
        // A seed of its own keeps the words independent of the draws made for the stream. They are
        // 3 to 12 units long, and the count ends the list, not the size.
        in.words = HiliteBlob(20261222, SIZE_MAX, 50'000, 3, 10);
        return in;
    }();
    return inputs;
}

void Import(benchmark::State& state, const std::vector<uint8_t>& structure, const std::vector<uint8_t>& stream,
            const std::vector<uint8_t>& words)
{
    const ov::CWindowsConfigSource source{31, structure, stream, words, {}};
    size_t imported = 0;
    for (auto _ : state) {
        // A new record for each iteration, so no import meets the words of the one before.
        auto config = std::make_unique<CConfigCore>();
        std::vector<ov::CWindowsCharRange> ranges;
        if (!ov::LoadWindowsConfig(source, *config, &ranges))
            state.SkipWithError("the import failed");
        // The words are spread over three lists of the slot; the counter shows their sum after the
        // last iteration.
        const CHiliteSlot& slot = config->m_aSlots[0];
        imported = slot.m_aCase.size() + slot.m_aNoCase.size() + slot.m_aRegex.size();
        // Freeing the record is its owner's cost, not the import's.
        state.PauseTiming();
        config.reset();
        state.ResumeTiming();
    }
    state.counters["words"] = static_cast<double>(imported);
    state.counters["streamKB"] = static_cast<double>(stream.size()) / 1000;
    state.counters["wordsMiB"] = static_cast<double>(words.size()) / (1 << 20);
}

void LoadConfig100KBStream50000Words(benchmark::State& state)
{
    const CConfigInputs& in = Inputs();
    Import(state, in.structure, in.stream, in.words);
}
BENCHMARK(LoadConfig100KBStream50000Words)->Unit(benchmark::kMillisecond)->UseRealTime();

void LoadConfig16MiBWords(benchmark::State& state)
{
    // The benchmark library may call this function several times while it settles the iteration
    // count; a static blob is built just once.
    static const std::vector<uint8_t> words = HiliteBlob(20261223, size_t(16) << 20, SIZE_MAX, 1, 4);
    const CConfigInputs& in = Inputs();
    // With an empty stream the words are the bulk of the input. The temporary vector lives until
    // Import returns.
    Import(state, in.structure, {}, words);
}
BENCHMARK(LoadConfig16MiBWords)->Unit(benchmark::kMillisecond)->UseRealTime();

void ReadThemes200(benchmark::State& state)
{
    static const std::vector<uint8_t> blob = [] {
        std::mt19937_64 rng(20261224);
        std::vector<CThemeRecord> themes;
        for (int i = 0; i < 200; ++i) {
            // A theme has 105 to 134 items. Braces fix the order of the draws, name first, so the
            // seed gives the same blob with any compiler.
            CThemeRecord t{Word(rng, 12), i, std::vector<CColorItem>(105 + rng() % 30)};
            for (CColorItem& item : t.items)
                item = {static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng() % 8),
                        static_cast<uint32_t>(rng())};
            themes.push_back(std::move(t));
        }
        return WriteThemes(themes).m_bytes;
    }();
    size_t count = 0;
    for (auto _ : state) {
        // Unlike the record in Import, the themes are freed inside the measured time.
        std::vector<ov::CThemeFileTheme> themes;
        benchmark::DoNotOptimize(ov::ReadWindowsThemes(blob.data(), blob.size(), themes, 0));
        count = themes.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * blob.size()));
    state.counters["themes"] = static_cast<double>(count);
}
BENCHMARK(ReadThemes200)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return ov::bench::RunWithCore(argc, argv);
}
