// Import of the Windows edition's settings: a 16 MiB batch list of 100,000 items in the
// UTF-16 string form, a 16 MiB AI-prompts stream in the UTF-8 form beside iconv converting
// the same string bytes to UTF-16 LE (the conversion is the bulk of that import), and the
// decoding of a 6,660-byte structure text. Inputs are built from fixed seeds with the
// tests' stream builder.

#include "core/settings/import/win_blobs.h"
#include "core/settings/import/win_lists.h"

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "tests/support/winblob/win_blob_builder.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t SixteenMiB = size_t(16) << 20;

std::u16string Text(std::mt19937_64& rng, size_t n)
{
    static const char16_t pool[] = u"abcdefghij KLMNOP,.;()\u00e9\u00fc\u4e2d\u6587\u0416\u3042";
    std::u16string s(n, u' ');
    for (char16_t& c : s)
        c = pool[rng() % (std::size(pool) - 1)];
    return s;
}

// 100,000 items of find, replace and title texts, about 16 MiB in all.
const std::vector<uint8_t>& BatchStream()
{
    static const std::vector<uint8_t> bytes = [] {
        std::mt19937_64 rng(20261218);
        ov::test::CStreamBuilder b;
        b.tag = ov::WindowsBatchListTag;
        b.int32 = {1, 100'000};
        for (size_t i = 0; i < 100'000; ++i) {
            // 74 units an item on average: with the counts and flags, 16 MiB in all.
            b.strings.push_back(Text(rng, 10 + rng() % 51));
            b.strings.push_back(Text(rng, 5 + rng() % 31));
            b.strings.push_back(Text(rng, rng() % 39));
            b.int64.push_back(static_cast<int64_t>(rng() & 0x1000000000146ull));
        }
        return b.Build();
    }();
    return bytes;
}

void BatchList16MiB(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = BatchStream();
    size_t items = 0;
    for (auto _ : state) {
        auto list = std::make_unique<std::vector<CFindReplacePair>>();
        benchmark::DoNotOptimize(ov::ReadWindowsBatchList(bytes.data(), bytes.size(), *list));
        items = list->size();
        // Freeing the imported list is its owner's cost, not the import's.
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["items"] = static_cast<double>(items);
    state.counters["MiB"] = static_cast<double>(bytes.size()) / (1 << 20);
}
BENCHMARK(BatchList16MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prompts with long texts in UTF-8, about 16 MiB, and the string bytes alone in a file.
struct CPrompts {
    std::vector<uint8_t> stream;
    std::string stringBytes;
    std::string file;
};

const CPrompts& Prompts()
{
    static const CPrompts prompts = [] {
        std::mt19937_64 rng(20261219);
        CPrompts p;
        ov::test::CStreamBuilder b;
        b.tag = ov::WindowsAIPromptsTag;
        b.form = ov::EWindowsStringForm::Utf8;
        b.int32 = {1};
        size_t count = 0;
        while (p.stringBytes.size() < SixteenMiB - 64 * 1024) {
            const std::u16string texts[6] = {Text(rng, 12), Text(rng, 4000 + rng() % 16000), u"model-a", u"", u"", u""};
            for (const std::u16string& t : texts) {
                b.rawUtf8.push_back(ov::test::EncodeUtf8(t));
                p.stringBytes += b.rawUtf8.back();
            }
            b.int32.insert(b.int32.end(), {0x6006, 4096, 70, 0, 0, 0, 0});
            ++count;
        }
        b.int32Ext = {static_cast<int32_t>(count)};
        p.stream = b.Build();
        p.file = (ov::bench::ScratchFolder() / "prompt-strings.txt").string();
        std::ofstream(p.file, std::ios::binary).write(p.stringBytes.data(), static_cast<std::streamsize>(p.stringBytes.size()));
        return p;
    }();
    return prompts;
}

void AIPrompts16MiB(benchmark::State& state)
{
    const CPrompts& p = Prompts();
    size_t count = 0;
    for (auto _ : state) {
        auto list = std::make_unique<std::vector<ov::CAIItemCore>>();
        ov::CAIItemCore last;
        benchmark::DoNotOptimize(ov::ReadWindowsAIPrompts(p.stream.data(), p.stream.size(), *list, &last));
        count = list->size() + 1;
        // Freeing the imported list is its owner's cost, not the import's.
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.stream.size()));
    state.counters["prompts"] = static_cast<double>(count);
    state.counters["stringMiB"] = static_cast<double>(p.stringBytes.size()) / (1 << 20);
}
BENCHMARK(AIPrompts16MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// iconv converting the same string bytes, read from a file, its output dropped.
void IconvPromptStrings(benchmark::State& state)
{
    const CPrompts& p = Prompts();
    if (!ov::bench::HaveProgram("iconv")) {
        state.SkipWithError("iconv is not installed");
        return;
    }
    for (auto _ : state) {
        if (!ov::bench::RunQuiet({"iconv", "-f", "UTF-8", "-t", "UTF-16LE", p.file}))
            state.SkipWithError("iconv failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.stringBytes.size()));
    state.counters["stringMiB"] = static_cast<double>(p.stringBytes.size()) / (1 << 20);
}
BENCHMARK(IconvPromptStrings)->Unit(benchmark::kMillisecond)->UseRealTime();

void DecodeIniStruct6660(benchmark::State& state)
{
    std::mt19937_64 rng(20261220);
    std::vector<uint8_t> structure(6660);
    for (uint8_t& b : structure)
        b = static_cast<uint8_t>(rng());
    const std::u16string text = ov::test::EncodeIniStruct(structure);
    for (auto _ : state) {
        std::vector<uint8_t> out;
        benchmark::DoNotOptimize(ov::DecodeIniStruct(text.data(), text.size(), out));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * structure.size()));
    state.counters["chars"] = static_cast<double>(text.size());
}
BENCHMARK(DecodeIniStruct6660)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return ov::bench::RunWithCore(argc, argv);
}
