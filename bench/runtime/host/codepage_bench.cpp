// Code-page conversion rates: UTF-8 decoding with and without its fast paths
// over ASCII, Japanese (three-byte) and mixed text, UTF-8 encoding, and the
// Shift_JIS table decoder, and HZ decoded a line at a time as the reader does (lines of
// ASCII only, of GB 2312 back in ASCII, and ending in GB 2312), against ICU's own
// conversion of the same lines as the peer. Inputs come from a fixed seed. The fast paths run the
// kernel table's Utf8ToUtf16_fast; OV_KERNELS=scalar selects its scalar kernel.

#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/codepage/detail/codecs.h"
#include "core/runtime/kernels/kernel_table.h"

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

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

// 4,096 lines of 24 bytes each: 0 ASCII only, 1 GB 2312 pairs back in ASCII, 2 ending in
// GB 2312.
std::vector<std::string> HzLines(int kind)
{
    std::mt19937 rng(11);
    std::vector<std::string> lines;
    for (int i = 0; i < 4096; ++i) {
        std::string line;
        if (kind == 0) {
            while (line.size() < 24)
                line += char('a' + rng() % 26);
        } else {
            line = "ab ~{";
            while (line.size() < (kind == 1 ? 22u : 24u)) {
                line += char(0x30 + rng() % 8);
                line += char(0x21 + rng() % 90);
            }
            if (kind == 1)
                line += "~}";
        }
        lines.push_back(line);
    }
    return lines;
}

void BM_HzDecodeLines(benchmark::State& state)
{
    const std::vector<std::string> lines = HzLines(int(state.range(0)));
    char16_t out[64];
    for (auto _ : state)
        for (const std::string& line : lines)
            benchmark::DoNotOptimize(ov::MultiByteToUtf16(52936, 0, line.data(), int(line.size()), out, 64));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(lines.size()));
}

// The peer: ICU's converter reset and run to the end of each line, with no end check.
void BM_HzDecodeLinesIcuPeer(benchmark::State& state)
{
    const std::vector<std::string> lines = HzLines(int(state.range(0)));
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = ucnv_open("HZ", &status);
    UChar out[64];
    for (auto _ : state)
        for (const std::string& line : lines) {
            status = U_ZERO_ERROR;
            ucnv_reset(conv);
            benchmark::DoNotOptimize(ucnv_toUChars(conv, out, 64, line.data(), int32_t(line.size()), &status));
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(lines.size()));
    ucnv_close(conv);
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
BENCHMARK(BM_HzDecodeLines)->DenseRange(0, 2);
BENCHMARK(BM_HzDecodeLinesIcuPeer)->DenseRange(0, 2);

} // namespace

BENCHMARK_MAIN();
