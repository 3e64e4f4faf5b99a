// Kernel throughput against this machine's single-thread memory bandwidth.
//
// Before the benchmarks run, the program measures single-thread read and copy bandwidth on
// 1 GiB buffers (best of 3). Each kernel then runs over 64 MiB inputs (8 times the L3 cache
// of the reference machine) generated from a fixed seed: 8-byte lines, 80-byte lines, text
// without breaks, and mixed ASCII / CJK / emoji text with a break every 80 bytes or so
// (the UTF-8 kernels run on the text without breaks, the mixed text and Japanese text),
// once with the scalar table and once with the vector table. Reported: bytes/s (of input)
// and read_bw_share, the throughput as a share of the measured read bandwidth.
// SHA-256 of 16 KiB lines is compared with OpenSSL's SHA256 on the same lines; the UTF-8
// conversion also runs on 256 KiB that stay in the L2 cache.
//
//   build/dev/bench/kernel_bench                      (about a minute)
//   build/dev/bench/kernel_bench --benchmark_filter=NextCrLfA

#include "core/runtime/kernels/kernel_table.h"

#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

double g_fReadBw = 1, g_fCopyBw = 1;  // bytes per second

constexpr size_t InputBytes = size_t(64) << 20;

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Single-thread read and copy bandwidth over 1 GiB, best of 3 passes.
void MeasureBandwidth()
{
    const size_t bytes = size_t(1) << 30;
    std::vector<uint64_t> a(bytes / 8, 1), b(bytes / 8, 0);
    double bestRead = 1e9, bestCopy = 1e9;
    uint64_t sink = 0;
    for (int pass = 0; pass < 3; ++pass) {
        auto t0 = std::chrono::steady_clock::now();
        uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (size_t i = 0; i < a.size(); i += 4)
            s0 += a[i], s1 ^= a[i + 1], s2 += a[i + 2], s3 ^= a[i + 3];
        sink += s0 + s1 + s2 + s3;
        bestRead = std::min(bestRead, Seconds(t0));
        t0 = std::chrono::steady_clock::now();
        std::memcpy(b.data(), a.data(), bytes);
        bestCopy = std::min(bestCopy, Seconds(t0));
        sink += b[pass];
    }
    benchmark::DoNotOptimize(sink);
    g_fReadBw = double(bytes) / bestRead;
    g_fCopyBw = double(bytes) / bestCopy;
    std::printf("single-thread read bandwidth: %.2f GB/s, copy bandwidth: %.2f GB/s (1 GiB, best of 3)\n",
                g_fReadBw / 1e9, g_fCopyBw / 1e9);
}

// ---- inputs ----

// Japanese is used only by the UTF-8 benchmarks.
enum EInput { Lines8, Lines80, NoBreaks, Mixed, Japanese, InputCount };
const char* const InputNames[] = {"lines8", "lines80", "nobreaks", "mixed", "japanese"};

std::string MakeInput(EInput kind)
{
    std::mt19937 rng(2024 + kind);
    std::string s;
    s.reserve(InputBytes + 128);
    auto word = [&](size_t n) {
        for (size_t i = 0; i < n; ++i)
            s += char('a' + rng() % 26);
    };
    while (s.size() < InputBytes) {
        switch (kind) {
        case Lines8: word(7); s += '\n'; break;
        case Lines80: word(79); s += '\n'; break;
        case NoBreaks: word(64); s += ' '; break;
        case Japanese: {  // kana and kanji (3 bytes), an ASCII digit now and then, a break per line
            for (int k = 0; k < 26; ++k) {
                const unsigned r = rng() % 20;
                const unsigned cp = r == 0 ? '0' + rng() % 10 : r < 10 ? 0x3041 + rng() % 0x56 : 0x4E00 + rng() % 0x5000;
                if (cp < 0x80)
                    s += char(cp);
                else
                    s += char(0xE0 | (cp >> 12)), s += char(0x80 | ((cp >> 6) & 0x3F)), s += char(0x80 | (cp & 0x3F));
            }
            s += '\n';
            break;
        }
        default: {
            const size_t lineStart = s.size();
            while (s.size() - lineStart < 80) {
                const unsigned r = rng() % 10;
                if (r < 6) {
                    word(1 + rng() % 8);
                    s += ' ';
                } else if (r < 9) {
                    const unsigned cp = 0x4E00 + rng() % 0x5000;  // CJK, 3 bytes
                    s += char(0xE0 | (cp >> 12)), s += char(0x80 | ((cp >> 6) & 0x3F)), s += char(0x80 | (cp & 0x3F));
                } else {
                    const unsigned cp = 0x1F600 + rng() % 64;  // emoji, 4 bytes
                    s += char(0xF0 | (cp >> 18)), s += char(0x80 | ((cp >> 12) & 0x3F));
                    s += char(0x80 | ((cp >> 6) & 0x3F)), s += char(0x80 | (cp & 0x3F));
                }
            }
            s += '\n';
        }
        }
    }
    s.resize(InputBytes);
    return s;
}

const std::string& Input(int kind)
{
    static std::vector<std::string> inputs(InputCount);
    if (inputs[size_t(kind)].empty())
        inputs[size_t(kind)] = MakeInput(EInput(kind));
    return inputs[size_t(kind)];
}

const std::u16string& WideInput(int kind)
{
    static std::vector<std::u16string> inputs(InputCount);
    auto& w = inputs[size_t(kind)];
    if (w.empty()) {
        ov::SetVectorKernels();
        const std::string& s = Input(kind);
        w.resize(s.size());
        w.resize(size_t(::Utf8ToUtf16_fast(s.data(), long(s.size()), w.data(), long(s.size()))));
    }
    return w;
}

// range(0): input kind, range(1): 0 scalar table, 1 vector table.
void Select(benchmark::State& state)
{
    if (state.range(1))
        ov::SetVectorKernels();
    else
        ov::SetScalarKernels();
    state.SetLabel(std::string(InputNames[state.range(0)]) + (state.range(1) ? "/vector" : "/scalar"));
}

void Report(benchmark::State& state, size_t bytesPerIteration)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytesPerIteration));
    state.counters["read_bw_share"] =
        benchmark::Counter(double(bytesPerIteration) / g_fReadBw, benchmark::Counter::kIsIterationInvariantRate);
}

// ---- line breaks ----

void BM_NextCrLfA(benchmark::State& state)
{
    const std::string& s = Input(int(state.range(0)));
    Select(state);
    for (auto _ : state) {
        long lines = 0;
        for (const char* p = s.data(), *e = s.data() + s.size(); (p = ::NextCrLfA(p, e)); ++p)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    Report(state, s.size());
}

void BM_CountNLA(benchmark::State& state)
{
    const std::string& s = Input(int(state.range(0)));
    Select(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(::CountNLA(s.data(), s.data() + s.size()));
    Report(state, s.size());
}

void BM_memchr_fast(benchmark::State& state)
{
    const std::string& s = Input(int(state.range(0)));
    Select(state);
    for (auto _ : state) {
        long hits = 0;
        for (const char* p = s.data(), *e = s.data() + s.size(); (p = ::memchr_fast(p, '\n', size_t(e - p))); ++p)
            ++hits;
        benchmark::DoNotOptimize(hits);
    }
    Report(state, s.size());
}

void BM_CheckNullCrLfTypeA(benchmark::State& state)
{
    const std::string& s = Input(int(state.range(0)));
    Select(state);
    std::vector<CThreadFile> parts;
    for (auto _ : state)
        benchmark::DoNotOptimize(::CheckNullCrLfTypeA(s.data(), s.data() + s.size(), 1 << 20, &parts, 1));
    Report(state, s.size());
}

void BM_NextCrLfW(benchmark::State& state)
{
    const std::u16string& w = WideInput(int(state.range(0)));
    Select(state);
    for (auto _ : state) {
        long lines = 0;
        for (const char16_t* p = w.data(), *e = w.data() + w.size(); (p = ::NextCrLfW(p, e)); ++p)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    Report(state, w.size() * 2);
}

void BM_CountCharA(benchmark::State& state)
{
    const std::string& s = Input(int(state.range(0)));
    Select(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(::CountCharA(s.data(), s.data() + s.size(), ' '));
    Report(state, s.size());
}

// ---- conversions and case ----

void BM_Utf8ToUtf16_fast(benchmark::State& state)
{
    const std::string& s = Input(int(state.range(0)));
    std::u16string out(s.size(), u'\0');
    Select(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(::Utf8ToUtf16_fast(s.data(), long(s.size()), out.data(), long(out.size())));
    Report(state, s.size());
}

// The same on the first 256 KiB of the input, which stays in the L2 cache: the
// conversion's own speed, without the memory traffic of 1 byte in and 2 bytes out.
void BM_Utf8ToUtf16_fast_L2(benchmark::State& state)
{
    const std::string& s = Input(int(state.range(0)));
    const size_t n = size_t(256) << 10;
    std::u16string out(n, u'\0');
    Select(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(::Utf8ToUtf16_fast(s.data(), long(n), out.data(), long(n)));
    Report(state, n);
}

void BM_CheckUtf8(benchmark::State& state)
{
    const std::string& s = Input(int(state.range(0)));
    Select(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(::CheckUtf8(s.data(), long(s.size()), nullptr));
    Report(state, s.size());
}

void BM_Utf8ToUtf16Len(benchmark::State& state)
{
    const std::string& s = Input(int(state.range(0)));
    Select(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(::Utf8ToUtf16Len(s.data(), long(s.size())));
    Report(state, s.size());
}

void BM_Utf16ToUtf8_unbound(benchmark::State& state)
{
    const std::u16string& w = WideInput(int(state.range(0)));
    std::string out(w.size() * 3, '\0');
    Select(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(::Utf16ToUtf8_unbound(w.data(), long(w.size()), out.data()));
    Report(state, w.size() * 2);
}

void BM_MakeUpperFast(benchmark::State& state)
{
    const std::u16string& w = WideInput(int(state.range(0)));
    std::u16string out(w.size(), u'\0');
    Select(state);
    for (auto _ : state)
        ::MakeUpperFast(w.data(), out.data(), long(w.size()));
    Report(state, w.size() * 2);
}

void BM_wmemstr(benchmark::State& state)
{
    const std::u16string& w = WideInput(int(state.range(0)));
    const std::u16string pat = u"qzjx";  // rare: the search runs over the whole text
    Select(state);
    for (auto _ : state) {
        long hits = 0;
        for (const char16_t* p = w.data(), *e = w.data() + w.size(); (p = ::wmemstr(p, e, pat.data(), 4)); ++p)
            ++hits;
        benchmark::DoNotOptimize(hits);
    }
    Report(state, w.size() * 2);
}

// ---- hash ----

std::vector<std::string> HashLines()
{
    std::mt19937 rng(7);
    std::vector<std::string> lines(256, std::string(16384, ' '));
    for (auto& l : lines)
        for (auto& c : l)
            c = char(rng());
    return lines;
}

void BM_sha256_16KiB(benchmark::State& state)
{
    static const std::vector<std::string> lines = HashLines();
    if (state.range(1))
        ov::SetVectorKernels();
    else
        ov::SetScalarKernels();
    state.SetLabel(state.range(1) ? "vector" : "scalar");
    unsigned char digest[32];
    for (auto _ : state)
        for (const auto& l : lines) {
            ::sha256_DontCareByteOrder(reinterpret_cast<const unsigned char*>(l.data()), unsigned(l.size()), digest);
            benchmark::DoNotOptimize(digest);
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * 256 * 16384);
}

void BM_sha256_16KiB_OpenSSL(benchmark::State& state)
{
    static const std::vector<std::string> lines = HashLines();
    unsigned char digest[32];
    for (auto _ : state)
        for (const auto& l : lines) {
            SHA256(reinterpret_cast<const unsigned char*>(l.data()), l.size(), digest);
            benchmark::DoNotOptimize(digest);
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * 256 * 16384);
}

void AllInputs(benchmark::internal::Benchmark* b)
{
    for (int kind = 0; kind <= Mixed; ++kind)
        for (int vec = 0; vec < 2; ++vec)
            b->Args({kind, vec});
    b->Unit(benchmark::kMillisecond)->MinTime(0.2);
}

// UTF-8 decoding: ASCII (the text without breaks), Japanese and mixed text.
void Utf8Inputs(benchmark::internal::Benchmark* b)
{
    for (int kind : {NoBreaks, Japanese, Mixed})
        for (int vec = 0; vec < 2; ++vec)
            b->Args({kind, vec});
    b->Unit(benchmark::kMillisecond)->MinTime(0.2);
}

void Selections(benchmark::internal::Benchmark* b)
{
    b->Args({0, 0})->Args({0, 1})->Unit(benchmark::kMillisecond)->MinTime(0.2);
}

} // namespace

BENCHMARK(BM_NextCrLfA)->Apply(AllInputs);
BENCHMARK(BM_CountNLA)->Apply(AllInputs);
BENCHMARK(BM_memchr_fast)->Apply(AllInputs);
BENCHMARK(BM_CheckNullCrLfTypeA)->Apply(AllInputs);
BENCHMARK(BM_NextCrLfW)->Apply(AllInputs);
BENCHMARK(BM_CountCharA)->Apply(AllInputs);
BENCHMARK(BM_Utf8ToUtf16_fast)->Apply(Utf8Inputs);
BENCHMARK(BM_Utf8ToUtf16_fast_L2)->Apply(Utf8Inputs);
BENCHMARK(BM_CheckUtf8)->Apply(Utf8Inputs);
BENCHMARK(BM_Utf8ToUtf16Len)->Apply(Utf8Inputs);
BENCHMARK(BM_Utf16ToUtf8_unbound)->Apply(AllInputs);
BENCHMARK(BM_MakeUpperFast)->Apply(AllInputs);
BENCHMARK(BM_wmemstr)->Apply(AllInputs);
BENCHMARK(BM_sha256_16KiB)->Apply(Selections);
BENCHMARK(BM_sha256_16KiB_OpenSSL)->Unit(benchmark::kMillisecond)->MinTime(0.2);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MeasureBandwidth();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
