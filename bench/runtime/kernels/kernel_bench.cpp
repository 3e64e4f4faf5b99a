// Kernel throughput against this machine's single-thread memory bandwidth.
//
// Before the benchmarks run, the program measures single-thread read bandwidth on a 1 GiB
// buffer with vector loads (SSE2 and, where the processor has it, AVX2: 4 independent OR
// chains of 16- or 32-byte loads, best of 3), which is the real limit a kernel can reach; a
// scalar summing loop, printed beside it, understates it. Copy bandwidth is memcpy's.
// Each kernel then runs over inputs generated from a fixed seed: 8-byte lines, 80-byte
// lines, text without breaks, and mixed ASCII / CJK / emoji text with a break every 80 bytes
// or so (the UTF-8 kernels run on the text without breaks, the mixed text and Japanese
// text), with the scalar, the SSE2 and the AVX2 table. Two sizes: 64 MiB (8 times the L3
// cache of the first reference machine: memory-bound there) and the first 256 KiB (stays in the L2
// cache: the kernel's own speed; SSE2 and AVX2 only). Reported: bytes/s (of input) and
// read_bw_share, the throughput as a share of the measured vector read bandwidth.
// SHA-256 of 16 KiB lines is compared with OpenSSL's SHA256 on the same lines.
//
//   build/rel/bench/kernel_bench                      (about a minute and a half)
//   build/rel/bench/kernel_bench --benchmark_filter=NextCrLfA
//
// Figures from memory move with the load of the machine. To compare two tables there, run
// the pair interleaved and repeated (here SSE2 and AVX2 memchr_fast on text without breaks):
//   build/rel/bench/kernel_bench --benchmark_filter='memchr_fast/2/[12]/0'
//       --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true

#include "core/runtime/kernels/kernel_table.h"

#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

double g_fReadBw = 1, g_fCopyBw = 1;  // bytes per second

constexpr size_t InputBytes = size_t(64) << 20;

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Read loops: 4 independent chains so that the loads, not the OR latency, set the pace.
uint64_t ReadScalar(const uint64_t* p, size_t words)
{
    uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (size_t i = 0; i < words; i += 4)
        s0 += p[i], s1 ^= p[i + 1], s2 += p[i + 2], s3 ^= p[i + 3];
    return s0 + s1 + s2 + s3;
}

uint64_t ReadSse2(const uint64_t* p, size_t words)
{
    const auto* v = reinterpret_cast<const __m128i*>(p);
    __m128i a = _mm_setzero_si128(), b = a, c = a, d = a;
    for (size_t i = 0; i < words / 2; i += 4) {
        a = _mm_or_si128(a, _mm_load_si128(v + i));
        b = _mm_or_si128(b, _mm_load_si128(v + i + 1));
        c = _mm_or_si128(c, _mm_load_si128(v + i + 2));
        d = _mm_or_si128(d, _mm_load_si128(v + i + 3));
    }
    const __m128i r = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
    return uint64_t(_mm_cvtsi128_si64(r)) | uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(r, r)));
}

// Compiled for AVX2 on its own; called only after the processor check.
[[gnu::target("avx2")]] uint64_t ReadAvx2(const uint64_t* p, size_t words)
{
    const auto* v = reinterpret_cast<const __m256i*>(p);
    __m256i a = _mm256_setzero_si256(), b = a, c = a, d = a;
    for (size_t i = 0; i < words / 4; i += 4) {
        a = _mm256_or_si256(a, _mm256_load_si256(v + i));
        b = _mm256_or_si256(b, _mm256_load_si256(v + i + 1));
        c = _mm256_or_si256(c, _mm256_load_si256(v + i + 2));
        d = _mm256_or_si256(d, _mm256_load_si256(v + i + 3));
    }
    const __m256i r = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
    return uint64_t(_mm256_extract_epi64(r, 0)) | uint64_t(_mm256_extract_epi64(r, 3));
}

bool HasAvx2()
{
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

// Single-thread read and copy bandwidth over 1 GiB, best of 3 passes each. The buffer is
// 32-byte aligned so that the vector loops use aligned loads.
void MeasureBandwidth()
{
    const size_t bytes = size_t(1) << 30;
    struct CBlock {
        alignas(32) uint64_t w[4];
    };
    const std::vector<CBlock> store(bytes / sizeof(CBlock), CBlock{{1, 1, 1, 1}});
    const uint64_t* words = store.data()->w;
    auto best = [&](uint64_t (*read)(const uint64_t*, size_t)) {
        double t = 1e9;
        uint64_t sink = 0;
        for (int pass = 0; pass < 3; ++pass) {
            const auto t0 = std::chrono::steady_clock::now();
            sink += read(words, bytes / 8);
            t = std::min(t, Seconds(t0));
        }
        benchmark::DoNotOptimize(sink);
        return double(bytes) / t;
    };
    const double scalar = best(ReadScalar), sse2 = best(ReadSse2);
    const double avx2 = HasAvx2() ? best(ReadAvx2) : 0;
    g_fReadBw = std::max(sse2, avx2);
    std::vector<uint64_t> b(bytes / 8, 0);
    double bestCopy = 1e9;
    for (int pass = 0; pass < 3; ++pass) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(b.data(), words, bytes);
        bestCopy = std::min(bestCopy, Seconds(t0));
    }
    benchmark::DoNotOptimize(b.data());
    g_fCopyBw = double(bytes) / bestCopy;
    std::printf("single-thread read bandwidth: %.2f GB/s (vector loads; SSE2 %.2f, AVX2 %.2f, scalar sum %.2f)\n"
                "copy bandwidth (memcpy): %.2f GB/s (1 GiB, best of 3)\n",
                g_fReadBw / 1e9, sse2 / 1e9, avx2 / 1e9, scalar / 1e9, g_fCopyBw / 1e9);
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

enum ETable { ScalarTable, Sse2Table, Avx2Table };
const char* const TableNames[] = {"scalar", "sse2", "avx2"};

// The in-cache size: the first 256 KiB of an input (the L2 cache of the reference machine
// holds 512 KiB).
constexpr size_t CacheBytes = size_t(256) << 10;

// range(0): input kind, range(1): table, range(2): 1 for the in-cache size. Fills the table;
// false (the run is skipped) when the processor lacks its instruction set.
bool Select(benchmark::State& state)
{
    const auto table = ETable(state.range(1));
    if (table == Avx2Table && !HasAvx2()) {
        state.SkipWithError("no AVX2 on this processor");
        return false;
    }
    if (table == ScalarTable) {
        ov::SetScalarKernels();
    } else {
        setenv("OV_KERNELS", table == Sse2Table ? "sse2" : "avx2", 1);
        ov::SetVectorKernels();
    }
    state.SetLabel(std::string(InputNames[state.range(0)]) + "/" + TableNames[table] + (state.range(2) ? "/l2" : ""));
    return true;
}

std::string_view Text(const benchmark::State& state)
{
    const std::string& s = Input(int(state.range(0)));
    return state.range(2) ? std::string_view(s).substr(0, CacheBytes) : std::string_view(s);
}

std::u16string_view WideText(const benchmark::State& state)
{
    const std::u16string& w = WideInput(int(state.range(0)));
    return state.range(2) ? std::u16string_view(w).substr(0, CacheBytes / 2) : std::u16string_view(w);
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
    const std::string_view s = Text(state);
    if (!Select(state))
        return;
    for (auto _ : state) {
        long lines = 0;
        for (const char* p = s.data(), *e = s.data() + s.size(); (p = ::NextCrLfA(p, e)); ++p)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    Report(state, s.size());
}

void BM_NextCrLfNullA(benchmark::State& state)
{
    const std::string_view s = Text(state);
    if (!Select(state))
        return;
    for (auto _ : state) {
        long lines = 0;
        const char* nul = nullptr;
        for (const char* p = s.data(), *e = s.data() + s.size(); (p = ::NextCrLfNullA(p, e, nul)); ++p)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    Report(state, s.size());
}

// No vector kernel: the scalar table only, as the reference for the line finders.
void BM_CountNLA(benchmark::State& state)
{
    const std::string_view s = Text(state);
    if (!Select(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(::CountNLA(s.data(), s.data() + s.size()));
    Report(state, s.size());
}

void BM_CheckNullCrLfTypeA(benchmark::State& state)
{
    const std::string_view s = Text(state);
    if (!Select(state))
        return;
    std::vector<CThreadFile> parts;
    for (auto _ : state)
        benchmark::DoNotOptimize(::CheckNullCrLfTypeA(s.data(), s.data() + s.size(), 1 << 20, &parts, 1));
    Report(state, s.size());
}

void BM_NextCrLfW(benchmark::State& state)
{
    const std::u16string_view w = WideText(state);
    if (!Select(state))
        return;
    for (auto _ : state) {
        long lines = 0;
        for (const char16_t* p = w.data(), *e = w.data() + w.size(); (p = ::NextCrLfW(p, e)); ++p)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    Report(state, w.size() * 2);
}

// ---- finders and counters ----

void BM_memchr_fast(benchmark::State& state)
{
    const std::string_view s = Text(state);
    if (!Select(state))
        return;
    for (auto _ : state) {
        long hits = 0;
        for (const char* p = s.data(), *e = s.data() + s.size(); (p = ::memchr_fast(p, '\n', size_t(e - p))); ++p)
            ++hits;
        benchmark::DoNotOptimize(hits);
    }
    Report(state, s.size());
}

void BM_wmemchr_fast(benchmark::State& state)
{
    const std::u16string_view w = WideText(state);
    if (!Select(state))
        return;
    for (auto _ : state) {
        long hits = 0;
        for (const char16_t* p = w.data(), *e = w.data() + w.size(); (p = ::wmemchr_fast(p, u'\n', size_t(e - p))); ++p)
            ++hits;
        benchmark::DoNotOptimize(hits);
    }
    Report(state, w.size() * 2);
}

void BM_CountCharA(benchmark::State& state)
{
    const std::string_view s = Text(state);
    if (!Select(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(::CountCharA(s.data(), s.data() + s.size(), ' '));
    Report(state, s.size());
}

void BM_CountCharW(benchmark::State& state)
{
    const std::u16string_view w = WideText(state);
    if (!Select(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(::CountCharW(w.data(), w.data() + w.size(), u' '));
    Report(state, w.size() * 2);
}

// Rare patterns: the searches run over the whole text.
void BM_wmemstr(benchmark::State& state)
{
    const std::u16string_view w = WideText(state);
    const std::u16string pat = u"qzjx";
    if (!Select(state))
        return;
    for (auto _ : state) {
        long hits = 0;
        for (const char16_t* p = w.data(), *e = w.data() + w.size(); (p = ::wmemstr(p, e, pat.data(), 4)); ++p)
            ++hits;
        benchmark::DoNotOptimize(hits);
    }
    Report(state, w.size() * 2);
}

void BM_wmemstr_ic(benchmark::State& state)
{
    const std::u16string_view w = WideText(state);
    const std::u16string pat = u"qzjx", alt = u"QZJX";
    if (!Select(state))
        return;
    for (auto _ : state) {
        long hits = 0;
        for (const char16_t* p = w.data(), *e = w.data() + w.size();
             (p = ::wmemstr_ic(p, e, pat.data(), 4, alt.data())); ++p)
            ++hits;
        benchmark::DoNotOptimize(hits);
    }
    Report(state, w.size() * 2);
}

void BM_memstr_sbcs(benchmark::State& state)
{
    const std::string_view s = Text(state);
    if (!Select(state))
        return;
    for (auto _ : state) {
        long hits = 0;
        for (const char* p = s.data(), *e = s.data() + s.size(); (p = ::memstr_sbcs(p, e, "qzjx", 4)); ++p)
            ++hits;
        benchmark::DoNotOptimize(hits);
    }
    Report(state, s.size());
}

// ---- conversions and case ----

void BM_Utf8ToUtf16_fast(benchmark::State& state)
{
    const std::string_view s = Text(state);
    std::u16string out(s.size(), u'\0');
    if (!Select(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(::Utf8ToUtf16_fast(s.data(), long(s.size()), out.data(), long(out.size())));
    Report(state, s.size());
}

void BM_CheckUtf8(benchmark::State& state)
{
    const std::string_view s = Text(state);
    if (!Select(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(::CheckUtf8(s.data(), long(s.size()), nullptr));
    Report(state, s.size());
}

void BM_Utf8ToUtf16Len(benchmark::State& state)
{
    const std::string_view s = Text(state);
    if (!Select(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(::Utf8ToUtf16Len(s.data(), long(s.size())));
    Report(state, s.size());
}

// The walk a reader makes: from each byte >= 0x80 to the next.
void BM_NextChar80OrAbove(benchmark::State& state)
{
    const std::string_view s = Text(state);
    if (!Select(state))
        return;
    for (auto _ : state) {
        long hits = 0;
        for (const char* p = s.data(), *e = s.data() + s.size(); (p = ::NextChar80OrAbove(p, e - p)); ++p)
            ++hits;
        benchmark::DoNotOptimize(hits);
    }
    Report(state, s.size());
}

void BM_Utf16ToUtf8_unbound(benchmark::State& state)
{
    const std::u16string_view w = WideText(state);
    std::string out(w.size() * 3, '\0');
    if (!Select(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(::Utf16ToUtf8_unbound(w.data(), long(w.size()), out.data()));
    Report(state, w.size() * 2);
}

void BM_MakeUpperFast(benchmark::State& state)
{
    const std::u16string_view w = WideText(state);
    std::u16string out(w.size(), u'\0');
    if (!Select(state))
        return;
    for (auto _ : state) {
        ::MakeUpperFast(w.data(), out.data(), long(w.size()));
        benchmark::DoNotOptimize(out.data());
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

// Each input kind with the three tables at 64 MiB, then with the two vector tables at the
// in-cache size.
void Tables(benchmark::internal::Benchmark* b, std::initializer_list<int> kinds)
{
    for (int kind : kinds)
        for (int table : {ScalarTable, Sse2Table, Avx2Table})
            b->Args({kind, table, 0});
    for (int kind : kinds)
        for (int table : {Sse2Table, Avx2Table})
            b->Args({kind, table, 1});
    // 0.1 s a run keeps the whole program near a minute a repetition.
    b->Unit(benchmark::kMicrosecond)->MinTime(0.1);
}

void AllInputs(benchmark::internal::Benchmark* b)
{
    Tables(b, {Lines8, Lines80, NoBreaks, Mixed});
}

// UTF-8 decoding: ASCII (the text without breaks), Japanese and mixed text.
void Utf8Inputs(benchmark::internal::Benchmark* b)
{
    Tables(b, {NoBreaks, Japanese, Mixed});
}

void ScalarOnly(benchmark::internal::Benchmark* b)
{
    for (int kind : {Lines8, Lines80, NoBreaks, Mixed})
        b->Args({kind, ScalarTable, 0});
    b->Unit(benchmark::kMicrosecond)->MinTime(0.1);
}

void Selections(benchmark::internal::Benchmark* b)
{
    b->Args({0, 0})->Args({0, 1})->Unit(benchmark::kMillisecond)->MinTime(0.2);
}

} // namespace

BENCHMARK(BM_NextCrLfA)->Apply(AllInputs);
BENCHMARK(BM_NextCrLfNullA)->Apply(AllInputs);
BENCHMARK(BM_CountNLA)->Apply(ScalarOnly);
BENCHMARK(BM_CheckNullCrLfTypeA)->Apply(AllInputs);
BENCHMARK(BM_NextCrLfW)->Apply(AllInputs);
BENCHMARK(BM_memchr_fast)->Apply(AllInputs);
BENCHMARK(BM_wmemchr_fast)->Apply(AllInputs);
BENCHMARK(BM_CountCharA)->Apply(AllInputs);
BENCHMARK(BM_CountCharW)->Apply(AllInputs);
BENCHMARK(BM_wmemstr)->Apply(AllInputs);
BENCHMARK(BM_wmemstr_ic)->Apply(AllInputs);
BENCHMARK(BM_memstr_sbcs)->Apply(AllInputs);
BENCHMARK(BM_Utf8ToUtf16_fast)->Apply(Utf8Inputs);
BENCHMARK(BM_CheckUtf8)->Apply(Utf8Inputs);
BENCHMARK(BM_Utf8ToUtf16Len)->Apply(Utf8Inputs);
BENCHMARK(BM_NextChar80OrAbove)->Apply(Utf8Inputs);
BENCHMARK(BM_Utf16ToUtf8_unbound)->Apply(AllInputs);
BENCHMARK(BM_MakeUpperFast)->Apply(AllInputs);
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
