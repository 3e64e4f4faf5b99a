// AVX2 line-break kernels: 32 bytes (16 units) per step, CR, LF and NUL compared at once.

#include "core/runtime/kernels/avx2/avx2_kernels.h"

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <immintrin.h>

namespace ov::avx2 {
namespace {

__m256i Load(const void* p)
{
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

unsigned EqMask(__m256i v, char c)
{
    return unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(c))));
}

__m256i BreakBytes(__m256i v)
{
    return _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r')),
                           _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')));
}

unsigned BreakMask(__m256i v)
{
    return unsigned(_mm256_movemask_epi8(BreakBytes(v)));
}

unsigned Highest(unsigned mask)
{
    return 31u - unsigned(__builtin_clz(mask));
}

// See the SSE2 kernel: plain blocks are checked 32 bytes at a time, anything else and the
// tail go to the scalar check from the start of the current line.
CCrLfType ResumeVector(const char*& p, const char* last, long maxLineLen, unsigned char mode,
                       int64_t count, __m256i& acc)
{
    const char* lineStart = p;
    unsigned carry = 0;
    if (maxLineLen < 64)
        return ov::scalar::ResumeNullCrLfA(lineStart, last, maxLineLen, mode, count);
    while (last - p >= 32) {
        const __m256i v = Load(p);
        const unsigned cr = EqMask(v, '\r'), lf = EqMask(v, '\n');
        if (EqMask(v, 0))
            break;
        unsigned breaks;
        long crOffset = 0;
        if (mode == NL_LF) {
            if (cr)
                break;
            breaks = lf;
        } else if (mode == NL_CR) {
            if (lf)
                break;
            breaks = cr;
        } else {
            if (lf != ((cr << 1) | carry))
                break;
            breaks = lf, crOffset = 1;
        }
        if (breaks) {
            const char* br = p + __builtin_ctz(breaks) - crOffset;
            if (br - lineStart > maxLineLen)
                break;
            count += _mm_popcnt_u32(breaks);
            lineStart = p + Highest(breaks) + 1;
        }
        carry = cr >> 31;
        acc = _mm256_or_si256(acc, v);
        p += 32;
    }
    return ov::scalar::ResumeNullCrLfA(lineStart, last, maxLineLen, mode, count);
}

bool AllAscii(const char* p, const char* last)
{
    __m256i acc = _mm256_setzero_si256();
    for (; last - p >= 32; p += 32)
        acc = _mm256_or_si256(acc, Load(p));
    unsigned char tail = 0;
    for (; p < last; ++p)
        tail |= static_cast<unsigned char>(*p);
    return _mm256_movemask_epi8(acc) == 0 && tail < 0x80;
}

ov::scalar::CCrLfPart CheckPart(const char* first, const char* last, long maxLineLen)
{
    __m256i acc = _mm256_setzero_si256();
    const char* p = first;
    const char* q = nullptr;
    for (; last - p >= 32; p += 32) {
        const __m256i v = Load(p);
        acc = _mm256_or_si256(acc, v);
        const unsigned m = BreakMask(v) | EqMask(v, 0);
        if (m) {
            q = p + __builtin_ctz(m);
            p += 32;
            break;
        }
    }
    const char* covered = p;
    const bool qInBlock = q != nullptr;
    for (const char* t = p; !q && t < last; ++t)
        if (*t == '\r' || *t == '\n' || *t == 0)
            q = t;
    CCrLfType r;
    const char* resumed = covered;
    if (!q)
        r = {NL_NONE, 0};
    else if (*q == 0)
        r = {NL_NULL, 0};
    else if (q - first > maxLineLen)
        r = ov::scalar::NulOrInvalidA(q, last);
    else if (*q == '\n')
        resumed = q + 1, r = ResumeVector(resumed, last, maxLineLen, NL_LF, 1, acc);
    else if (q + 1 == last)
        r = {NL_CR, 1};
    else if (q[1] == '\n')
        resumed = q + 2, r = ResumeVector(resumed, last, maxLineLen, NL_CRLF, 1, acc);
    else
        resumed = q + 1, r = ResumeVector(resumed, last, maxLineLen, NL_CR, 1, acc);
    bool ascii = false;
    if (r.m_nKind <= NL_LF) {
        const char* from = qInBlock && resumed > covered ? resumed : covered;
        ascii = _mm256_movemask_epi8(acc) == 0 && AllAscii(from, last);
    }
    return {r.m_nKind, r.m_nCount, ascii};
}

} // namespace

const char* NextCrLfA(const char* first, const char* last)
{
    const char* p = first;
    if (last - p < 32)
        return ov::scalar::NextCrLfA(p, last);
    // Short lines end in the first block; test it alone before the unrolled loop.
    if (unsigned m = BreakMask(Load(p)))
        return p + __builtin_ctz(m);
    for (p += 32; last - p >= 128; p += 128) {
        const __m256i a = BreakBytes(Load(p)), b = BreakBytes(Load(p + 32));
        const __m256i c = BreakBytes(Load(p + 64)), d = BreakBytes(Load(p + 96));
        if (!_mm256_testz_si256(_mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d)),
                                _mm256_set1_epi8(-1))) {
            const uint64_t lo = uint64_t(unsigned(_mm256_movemask_epi8(a))) |
                                uint64_t(unsigned(_mm256_movemask_epi8(b))) << 32;
            if (lo)
                return p + _tzcnt_u64(lo);
            const uint64_t hi = uint64_t(unsigned(_mm256_movemask_epi8(c))) |
                                uint64_t(unsigned(_mm256_movemask_epi8(d))) << 32;
            return p + 64 + _tzcnt_u64(hi);
        }
    }
    for (; last - p >= 32; p += 32)
        if (unsigned m = BreakMask(Load(p)))
            return p + __builtin_ctz(m);
    if (p == last)
        return nullptr;
    // The last block overlaps bytes already known to hold no break.
    const char* q = last - 32;
    const unsigned m = BreakMask(Load(q)) >> (p - q);
    return m ? p + __builtin_ctz(m) : nullptr;
}

const char16_t* NextCrLfW(const char16_t* first, const char16_t* last)
{
    const char16_t* p = first;
    const __m256i cr = _mm256_set1_epi16(0x0D), lf = _mm256_set1_epi16(0x0A);
    auto mask = [&](const char16_t* at) {
        const __m256i v = Load(at);
        return unsigned(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi16(v, cr), _mm256_cmpeq_epi16(v, lf))));
    };
    if (last - p < 16)
        return ov::scalar::NextCrLfW(p, last);
    if (unsigned m = mask(p))
        return p + __builtin_ctz(m) / 2;
    for (p += 16; last - p >= 64; p += 64) {
        const uint64_t lo = uint64_t(mask(p)) | uint64_t(mask(p + 16)) << 32;
        if (lo)
            return p + _tzcnt_u64(lo) / 2;
        const uint64_t hi = uint64_t(mask(p + 32)) | uint64_t(mask(p + 48)) << 32;
        if (hi)
            return p + 32 + _tzcnt_u64(hi) / 2;
    }
    for (; last - p >= 16; p += 16)
        if (unsigned m = mask(p))
            return p + __builtin_ctz(m) / 2;
    if (p == last)
        return nullptr;
    const char16_t* q = last - 16;
    const unsigned m = mask(q) >> (2 * (p - q));
    return m ? p + __builtin_ctz(m) / 2 : nullptr;
}

const char* NextCrLfNullA(const char* first, const char* last, const char*& firstNul)
{
    if (first >= last)
        return nullptr;
    if (firstNul)
        return NextCrLfA(first, last);
    const char* p = first;
    for (; last - p >= 32; p += 32) {
        const __m256i v = Load(p);
        const unsigned br = BreakMask(v), nul = EqMask(v, 0);
        if (!(br | nul))
            continue;
        if (br && (!nul || __builtin_ctz(br) < __builtin_ctz(nul)))
            return p + __builtin_ctz(br);
        firstNul = p + __builtin_ctz(nul);
        return NextCrLfA(firstNul, last);
    }
    return ov::scalar::NextCrLfNullA(p, last, firstNul);
}

CCrLfType CheckNullCrLfTypeA(const char* first, const char* last, long maxLineLen,
                             std::vector<CThreadFile>* parts, int nParts)
{
    return ov::scalar::CheckNullCrLfTypeAWith(first, last, maxLineLen, parts, nParts, CheckPart);
}

uint32_t FastViewScanNewlines(const uint8_t* data, uint32_t len, uint64_t base, uint8_t unitBytes,
                              bool bigEndian, CFastViewNewlinesState* state, uint64_t* samples,
                              uint32_t capacity)
{
    if (unitBytes != 1)
        return ov::FastViewScanNewlinesSwar(data, len, base, unitBytes, bigEndian, state, samples, capacity);
    uint64_t lines = state->m_nLines, next = state->m_nNextSample;
    uint32_t kinds = state->m_nKinds, written = 0;
    auto onBreak = [&](uint64_t offsetAfter) {
        if (++lines != next)
            return;
        if (written < capacity)
            samples[written++] = base + offsetAfter;
        next += 256;
    };
    unsigned prevCr = 0;
    uint32_t i = 0;
    for (; len - i >= 32; i += 32) {
        const __m256i v = Load(data + i);
        const unsigned cr = EqMask(v, '\r'), lf = EqMask(v, '\n');
        if (!(cr | lf)) {
            prevCr = 0;
            continue;
        }
        const unsigned nextLf = i + 32 < len && data[i + 32] == '\n';
        const unsigned loneCr = cr & ~((lf >> 1) | (nextLf << 31));
        const unsigned lfOfPair = lf & ((cr << 1) | prevCr);
        kinds |= (lfOfPair ? 1u : 0u) | ((lf & ~lfOfPair) ? 2u : 0u) | (loneCr ? 4u : 0u);
        unsigned breaks = lf | loneCr;
        const unsigned n = unsigned(_mm_popcnt_u32(breaks));
        if (lines + n < next) {
            lines += n;
        } else {
            for (; breaks; breaks = _blsr_u32(breaks))
                onBreak(i + _tzcnt_u32(breaks) + 1);
        }
        prevCr = cr >> 31;
    }
    for (; i < len; ++i) {
        const uint8_t c = data[i];
        if (c == '\n') {
            kinds |= prevCr ? 1u : 2u;
            onBreak(i + 1);
        } else if (c == '\r' && !(i + 1 < len && data[i + 1] == '\n')) {
            kinds |= 4u;
            onBreak(i + 1);
        }
        prevCr = c == '\r';
    }
    state->m_nLines = lines, state->m_nNextSample = next, state->m_nKinds = kinds;
    return written;
}

} // namespace ov::avx2
