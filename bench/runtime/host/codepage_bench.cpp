// Code-page conversion rates: UTF-8 decoding with and without its fast paths
// over ASCII, Japanese (three-byte) and mixed text, UTF-8 encoding, and the
// Shift_JIS table decoder. Inputs come from a fixed seed. The fast paths run the
// kernel table's Utf8ToUtf16_fast; OV_KERNELS=scalar selects its scalar kernel.

#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/codepage/detail/codecs.h"
#include "core/runtime/kernels/kernel_table.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

enum EText { TextAscii, TextJapanese, TextMixed };

std::string MakeUtf8(EText kind, size_t bytes)
{
    std::mt19937 rng(42);
    std::string s;
    while (s.size() < bytes) {
        const unsigned r = rng() % 100;
        if (kind == TextAscii || (kind == TextMixed && r < 70))
            s += static_cast<char>(r % 10 == 0 ? '\n' : 'a' + r % 26);
        else if (kind == TextMixed && r < 75)
            s += "\xC3\xA9";
        else
            s += "\xE3\x81\x82"; // U+3042
    }
    s.resize(bytes);
    return s;
}

void Decode(benchmark::State& state, EText kind, bool fastPaths)
{
    ov::SetVectorKernels();
    const std::string text = MakeUtf8(kind, static_cast<size_t>(state.range(0)));
    std::vector<char16_t> out(text.size());
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    for (auto _ : state) {
        const int64_t n = ov::cp::Utf8ToUtf16(p, text.size(), out.data(), out.size(), false, fastPaths);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Utf8DecodeAscii(benchmark::State& s) { Decode(s, TextAscii, true); }
void BM_Utf8DecodeAsciiScalar(benchmark::State& s) { Decode(s, TextAscii, false); }
void BM_Utf8DecodeJapanese(benchmark::State& s) { Decode(s, TextJapanese, true); }
void BM_Utf8DecodeJapaneseScalar(benchmark::State& s) { Decode(s, TextJapanese, false); }
void BM_Utf8DecodeMixed(benchmark::State& s) { Decode(s, TextMixed, true); }
void BM_Utf8DecodeMixedScalar(benchmark::State& s) { Decode(s, TextMixed, false); }

// Through the public entry point, with the size query callers make first.
// range(0): bytes, range(1): text kind.
void BM_MultiByteToUtf16Utf8(benchmark::State& state)
{
    ov::SetVectorKernels();
    const std::string text = MakeUtf8(static_cast<EText>(state.range(1)), static_cast<size_t>(state.range(0)));
    std::vector<char16_t> out(text.size());
    for (auto _ : state) {
        const int n = ov::MultiByteToUtf16(65001, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        benchmark::DoNotOptimize(ov::MultiByteToUtf16(65001, 0, text.data(), static_cast<int>(text.size()),
                                                      out.data(), n));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    state.SetLabel(state.range(1) == TextAscii ? "ascii" : state.range(1) == TextJapanese ? "japanese" : "mixed");
}

void BM_Utf8Encode(benchmark::State& state)
{
    const std::string text = MakeUtf8(TextMixed, static_cast<size_t>(state.range(0)));
    std::u16string units(text.size(), u'\0');
    units.resize(static_cast<size_t>(ov::MultiByteToUtf16(65001, 0, text.data(), static_cast<int>(text.size()),
                                                          units.data(), static_cast<int>(units.size()))));
    std::vector<char> out(units.size() * 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(ov::Utf16ToMultiByte(65001, 0, units.data(), static_cast<int>(units.size()),
                                                      out.data(), static_cast<int>(out.size()), nullptr));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(units.size()) * 2);
}

void BM_ShiftJisDecode(benchmark::State& state)
{
    std::mt19937 rng(7);
    std::string text;
    while (text.size() < static_cast<size_t>(state.range(0)))
        text += rng() % 2 ? std::string("\x88\x9F") : std::string(1, static_cast<char>('a' + rng() % 26));
    std::vector<char16_t> out(text.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(ov::MultiByteToUtf16(932, 0, text.data(), static_cast<int>(text.size()),
                                                      out.data(), static_cast<int>(out.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

constexpr int64_t Small = 64, Large = 64 << 20;

BENCHMARK(BM_Utf8DecodeAscii)->RangeMultiplier(64)->Range(Small, Large);
BENCHMARK(BM_Utf8DecodeAsciiScalar)->RangeMultiplier(64)->Range(Small, Large);
BENCHMARK(BM_Utf8DecodeJapanese)->RangeMultiplier(64)->Range(Small, Large);
BENCHMARK(BM_Utf8DecodeJapaneseScalar)->RangeMultiplier(64)->Range(Small, Large);
BENCHMARK(BM_Utf8DecodeMixed)->RangeMultiplier(64)->Range(Small, Large);
BENCHMARK(BM_Utf8DecodeMixedScalar)->RangeMultiplier(64)->Range(Small, Large);
BENCHMARK(BM_MultiByteToUtf16Utf8)->ArgsProduct({{1 << 20, Large}, {TextAscii, TextJapanese, TextMixed}});
BENCHMARK(BM_Utf8Encode)->Arg(1 << 20);
BENCHMARK(BM_ShiftJisDecode)->Arg(1 << 20);

} // namespace

BENCHMARK_MAIN();
