// SSE2 line-break kernels: 16 bytes (8 units) per step, CR, LF and NUL compared at once.

#include "core/runtime/kernels/sse2/sse2_kernels.h"

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <immintrin.h>

namespace ov::sse2 {
namespace {

__m128i Load(const void* p)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

unsigned EqMask(__m128i v, char c)
{
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
}

__m128i BreakBytes(__m128i v)
{
    return _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
}

unsigned BreakMask(__m128i v)
{
    return unsigned(_mm_movemask_epi8(BreakBytes(v)));
}

unsigned Highest(unsigned mask)
{
    return 31u - unsigned(__builtin_clz(mask));
}

// The line check after the first break, 16 bytes per step while every block is plain: only
// breaks of the mode's kind, no NUL, and the first line of the block within the limit. Any
// other block, and the tail, go to the scalar check from the start of the current line, so
// counts are only taken for whole breaks. acc collects the bytes seen for the ASCII flag.
CCrLfType ResumeVector(const char*& p, const char* last, long maxLineLen, unsigned char mode,
                       int64_t count, __m128i& acc)
{
    const char* lineStart = p;
    unsigned carry = 0;  // CR LF mode: the previous block ended in a CR
    if (maxLineLen < 64)
        return ov::scalar::ResumeNullCrLfA(lineStart, last, maxLineLen, mode, count);
    while (last - p >= 16) {
        const __m128i v = Load(p);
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
            if (lf != (((cr << 1) | carry) & 0xFFFFu))
                break;
            breaks = lf, crOffset = 1;
        }
        if (breaks) {
            const char* br = p + __builtin_ctz(breaks) - crOffset;
            if (br - lineStart > maxLineLen)
                break;
            count += __builtin_popcount(breaks);
            lineStart = p + Highest(breaks) + 1;
        }
        carry = cr >> 15;
        acc = _mm_or_si128(acc, v);
        p += 16;
    }
    return ov::scalar::ResumeNullCrLfA(lineStart, last, maxLineLen, mode, count);
}

bool AllAscii(const char* p, const char* last)
{
    __m128i acc = _mm_setzero_si128();
    for (; last - p >= 16; p += 16)
        acc = _mm_or_si128(acc, Load(p));
    unsigned char tail = 0;
    for (; p < last; ++p)
        tail |= static_cast<unsigned char>(*p);
    return _mm_movemask_epi8(acc) == 0 && tail < 0x80;
}

ov::scalar::CCrLfPart CheckPart(const char* first, const char* last, long maxLineLen)
{
    __m128i acc = _mm_setzero_si128();
    const char* p = first;
    const char* q = nullptr;  // the first CR, LF or NUL
    for (; last - p >= 16; p += 16) {
        const __m128i v = Load(p);
        acc = _mm_or_si128(acc, v);
        const unsigned m = BreakMask(v) | EqMask(v, 0);
        if (m) {
            q = p + __builtin_ctz(m);
            p += 16;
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
    // acc holds [first, covered) and the blocks from after the first break to resumed. With
    // the first break inside a block the gap between is at most that break's LF; without,
    // the bytes from covered on were never collected.
    bool ascii = false;
    if (r.m_nKind <= NL_LF) {
        const char* from = qInBlock && resumed > covered ? resumed : covered;
        ascii = _mm_movemask_epi8(acc) == 0 && AllAscii(from, last);
    }
    return {r.m_nKind, r.m_nCount, ascii};
}

} // namespace

const char* NextCrLfA(const char* first, const char* last)
{
    const char* p = first;
    if (last - p < 16)
        return ov::scalar::NextCrLfA(p, last);
    // Short lines end in the first block; test it alone before the unrolled loop.
    if (unsigned m = BreakMask(Load(p)))
        return p + __builtin_ctz(m);
    for (p += 16; last - p >= 64; p += 64) {
        const __m128i a = BreakBytes(Load(p)), b = BreakBytes(Load(p + 16));
        const __m128i c = BreakBytes(Load(p + 32)), d = BreakBytes(Load(p + 48));
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)))) {
            const uint64_t m = uint64_t(unsigned(_mm_movemask_epi8(a))) |
                               uint64_t(unsigned(_mm_movemask_epi8(b))) << 16 |
                               uint64_t(unsigned(_mm_movemask_epi8(c))) << 32 |
                               uint64_t(unsigned(_mm_movemask_epi8(d))) << 48;
            return p + __builtin_ctzll(m);
        }
    }
    for (; last - p >= 16; p += 16)
        if (unsigned m = BreakMask(Load(p)))
            return p + __builtin_ctz(m);
    if (p == last)
        return nullptr;
    // The last block overlaps bytes already known to hold no break.
    const char* q = last - 16;
    const unsigned m = BreakMask(Load(q)) >> (p - q);
    return m ? p + __builtin_ctz(m) : nullptr;
}

const char16_t* NextCrLfW(const char16_t* first, const char16_t* last)
{
    const char16_t* p = first;
    const __m128i cr = _mm_set1_epi16(0x0D), lf = _mm_set1_epi16(0x0A);
    auto mask = [&](const char16_t* at) {
        const __m128i v = Load(at);
        return unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lf))));
    };
    if (last - p < 8)
        return ov::scalar::NextCrLfW(p, last);
    if (unsigned m = mask(p))
        return p + __builtin_ctz(m) / 2;
    for (p += 8; last - p >= 32; p += 32) {
        const uint64_t m = uint64_t(mask(p)) | uint64_t(mask(p + 8)) << 16 |
                           uint64_t(mask(p + 16)) << 32 | uint64_t(mask(p + 24)) << 48;
        if (m)
            return p + __builtin_ctzll(m) / 2;
    }
    for (; last - p >= 8; p += 8)
        if (unsigned m = mask(p))
            return p + __builtin_ctz(m) / 2;
    if (p == last)
        return nullptr;
    const char16_t* q = last - 8;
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
    for (; last - p >= 16; p += 16) {
        const __m128i v = Load(p);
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
    for (; len - i >= 16; i += 16) {
        const __m128i v = Load(data + i);
        const unsigned cr = EqMask(v, '\r'), lf = EqMask(v, '\n');
        if (!(cr | lf)) {
            prevCr = 0;
            continue;
        }
        const unsigned nextLf = i + 16 < len && data[i + 16] == '\n';
        const unsigned loneCr = cr & ~((lf >> 1) | (nextLf << 15));
        const unsigned lfOfPair = lf & ((cr << 1) | prevCr);
        kinds |= (lfOfPair ? 1u : 0u) | ((lf & ~lfOfPair) ? 2u : 0u) | (loneCr ? 4u : 0u);
        unsigned breaks = lf | loneCr;
        const unsigned n = unsigned(__builtin_popcount(breaks));
        if (lines + n < next) {
            lines += n;  // no sample falls in this block
        } else {
            for (; breaks; breaks &= breaks - 1)
                onBreak(i + unsigned(__builtin_ctz(breaks)) + 1);
        }
        prevCr = cr >> 15;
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

} // namespace ov::sse2
