// UTF-8 to and from UTF-16 with the replacement rules of the code-page services:
// each ill-formed piece becomes one U+FFFD, lone surrogates become EF BF BD.

#include "core/runtime/host/codepage/detail/codecs.h"
#include "core/runtime/host/codepage/code_page.h"

#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <algorithm>
#include <cstring>

namespace ov::cp {
namespace {

constexpr char16_t Replacement = 0xFFFD;

bool IsCont(uint8_t b) { return (b & 0xC0) == 0x80; }

uint64_t Load64(const void* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool IsAscii16(const uint8_t* p)
{
    return ((Load64(p) | Load64(p + 8)) & 0x8080808080808080ull) == 0;
}

bool IsAscii8Units(const char16_t* p)
{
    return ((Load64(p) | Load64(p + 4)) & 0xFF80FF80FF80FF80ull) == 0;
}

// All eight three-byte sequences at `s` (24 bytes) are well formed. Leads are
// tested first so that mixed text leaves early.
bool AreEightThreeByte(const uint8_t* s)
{
    for (int k = 0; k < 8; ++k)
        if ((s[3 * k] & 0xF0) != 0xE0)
            return false;
    for (int k = 0; k < 8; ++k) {
        const uint8_t* q = s + 3 * k;
        if (!IsCont(q[1]) || !IsCont(q[2]) || (q[0] == 0xE0 && q[1] < 0xA0)
            || (q[0] == 0xED && q[1] > 0x9F))
            return false;
    }
    return true;
}

struct CStep {
    uint32_t nBytes;
    int32_t cp; // negative: an ill-formed piece of nBytes bytes
};

// Decodes the sequence at `s` whose lead byte is 80 or above.
CStep DecodeOne(const uint8_t* s, size_t avail)
{
    const uint8_t b = s[0];
    if (b < 0xC2 || b > 0xF4 || avail < 2 || !IsCont(s[1]))
        return {1, -1};
    if (b < 0xE0)
        return {2, ((b & 0x1F) << 6) | (s[1] & 0x3F)};
    uint8_t lo = 0x80, hi = 0xBF;
    if (b == 0xE0)
        lo = 0xA0;
    else if (b == 0xED)
        hi = 0x9F;
    else if (b == 0xF0)
        lo = 0x90;
    else if (b == 0xF4)
        hi = 0x8F;
    if (s[1] < lo || s[1] > hi || avail < 3 || !IsCont(s[2]))
        return {2, -1};
    if (b < 0xF0)
        return {3, ((b & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F)};
    if (avail < 4 || !IsCont(s[3]))
        return {3, -1};
    return {4, ((b & 0x07) << 18) | ((s[1] & 0x3F) << 12) | ((s[2] & 0x3F) << 6) | (s[3] & 0x3F)};
}

// Widens whole 16-byte ASCII blocks at s[i] while they fit; returns false when
// the block at i holds a non-ASCII byte.
template <bool TWrite>
bool WidenAsciiBlocks(const uint8_t* s, size_t n, char16_t* d, size_t cap, size_t& i, size_t& o)
{
    while (n - i >= 16 && (!TWrite || cap - o >= 16)) {
        if (!IsAscii16(s + i))
            return false;
        if constexpr (TWrite)
            for (int k = 0; k < 16; ++k)
                d[o + k] = s[i + k];
        i += 16;
        o += 16;
    }
    return true;
}

// Decodes runs of eight three-byte characters at s[i] while they fit; returns
// false when the 24 bytes at i are not eight such characters.
template <bool TWrite>
bool DecodeThreeByteBlocks(const uint8_t* s, size_t n, char16_t* d, size_t cap, size_t& i, size_t& o)
{
    while (n - i >= 24 && (!TWrite || cap - o >= 8)) {
        if (!AreEightThreeByte(s + i))
            return false;
        if constexpr (TWrite)
            for (int k = 0; k < 8; ++k) {
                const uint8_t* q = s + i + 3 * k;
                d[o + k] = static_cast<char16_t>(((q[0] & 0x0F) << 12) | ((q[1] & 0x3F) << 6)
                                                 | (q[2] & 0x3F));
            }
        i += 24;
        o += 8;
    }
    return true;
}

template <bool TWrite>
int64_t DecodeUtf8(const uint8_t* s, size_t n, char16_t* d, size_t cap, bool strict, bool fast)
{
    size_t i = 0, o = 0;
    // A block that failed a fast path is not tried again until the walk has
    // passed it.
    size_t asciiRetryAt = 0, threeRetryAt = 0;
    while (i < n) {
        const uint8_t b = s[i];
        if (b < 0x80) {
            if (fast && i >= asciiRetryAt && !WidenAsciiBlocks<TWrite>(s, n, d, cap, i, o))
                asciiRetryAt = i + 16;
            if (i >= n || s[i] >= 0x80)
                continue;
            if (TWrite && o >= cap)
                return ResultRange;
            if constexpr (TWrite)
                d[o] = s[i];
            ++o;
            ++i;
            continue;
        }
        if (fast && (b & 0xF0) == 0xE0 && i >= threeRetryAt) {
            const size_t before = i;
            if (!DecodeThreeByteBlocks<TWrite>(s, n, d, cap, i, o))
                threeRetryAt = i + 24;
            if (i != before)
                continue;
        }
        const CStep step = DecodeOne(s + i, n - i);
        i += step.nBytes;
        if (step.cp < 0 && strict)
            return ResultIllegal;
        const size_t units = step.cp >= 0x10000 ? 2 : 1;
        if (TWrite && cap - o < units)
            return ResultRange;
        if constexpr (TWrite) {
            if (step.cp < 0) {
                d[o] = Replacement;
            } else if (units == 1) {
                d[o] = static_cast<char16_t>(step.cp);
            } else {
                const uint32_t v = static_cast<uint32_t>(step.cp) - 0x10000;
                d[o] = static_cast<char16_t>(0xD800 + (v >> 10));
                d[o + 1] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
            }
        }
        o += units;
    }
    return static_cast<int64_t>(o);
}

template <bool TWrite>
int64_t EncodeUtf8(const char16_t* s, size_t n, uint8_t* d, size_t cap, bool fast)
{
    size_t i = 0, o = 0;
    while (i < n) {
        const uint32_t u = s[i];
        if (u < 0x80) {
            if (fast && n - i >= 8 && (!TWrite || cap - o >= 8) && IsAscii8Units(s + i)) {
                if constexpr (TWrite)
                    for (int k = 0; k < 8; ++k)
                        d[o + k] = static_cast<uint8_t>(s[i + k]);
                i += 8;
                o += 8;
                continue;
            }
            if (TWrite && o >= cap)
                return ResultRange;
            if constexpr (TWrite)
                d[o] = static_cast<uint8_t>(u);
            ++o;
            ++i;
            continue;
        }
        uint32_t cp = u;
        size_t bytes = u < 0x800 ? 2 : 3;
        ++i;
        if (u >= 0xD800 && u <= 0xDFFF) {
            if (u <= 0xDBFF && i < n && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
                cp = 0x10000 + ((u - 0xD800) << 10) + (s[i] - 0xDC00);
                bytes = 4;
                ++i;
            } else {
                cp = 0xFFFD;
            }
        }
        if (TWrite && cap - o < bytes)
            return ResultRange;
        if constexpr (TWrite) {
            if (bytes == 2) {
                d[o] = static_cast<uint8_t>(0xC0 | (cp >> 6));
                d[o + 1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
            } else if (bytes == 3) {
                d[o] = static_cast<uint8_t>(0xE0 | (cp >> 12));
                d[o + 1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
                d[o + 2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
            } else {
                d[o] = static_cast<uint8_t>(0xF0 | (cp >> 18));
                d[o + 1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
                d[o + 2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
                d[o + 3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
            }
        }
        o += bytes;
    }
    return static_cast<int64_t>(o);
}

// Below this many bytes (of input, or of room left in the destination) a kernel call does
// not pay; the rest goes through DecodeUtf8.
constexpr size_t MinKernelBytes = 64;

// The end of a chunk that starts at s[i] and wants to end at s[q]: moved back to a byte that
// is no continuation byte. Every such byte starts a step of the byte-by-byte walk, and no
// step before it looks at it, so the chunk decodes alone exactly as inside the whole text.
size_t CutBeforeContinuation(const uint8_t* s, size_t i, size_t q, size_t n)
{
    if (q >= n)
        return n;
    while (q > i && IsCont(s[q]))
        --q;
    return q;
}

// Decodes s[i..q) with the Utf8ToUtf16_fast slot into d (room for q - i units). In strict
// mode a U+FFFD in the result may stand for an ill-formed piece, so such a chunk is decoded
// again by the byte rules, which fail on it with ResultIllegal (the input is not always
// ill-formed: the text may hold U+FFFD itself). Without d it only counts: well-formed UTF-8
// needs Utf8ToUtf16Len units; ill-formed chunks are counted by the byte rules.
template <bool TWrite>
int64_t DecodeChunk(const uint8_t* s, size_t i, size_t q, char16_t* d, bool strict)
{
    const auto* chunk = reinterpret_cast<const char*>(s + i);
    const long bytes = static_cast<long>(q - i);
    if constexpr (!TWrite) {
        auto* check = ::CheckUtf8 ? ::CheckUtf8 : ov::scalar::CheckUtf8;
        auto* count = ::Utf8ToUtf16Len ? ::Utf8ToUtf16Len : ov::scalar::Utf8ToUtf16Len;
        if (check(chunk, bytes, nullptr))
            return count(chunk, bytes);
        return DecodeUtf8<false>(s + i, q - i, nullptr, 0, strict, false);
    } else {
        auto* kernel = ::Utf8ToUtf16_fast ? ::Utf8ToUtf16_fast : ov::scalar::Utf8ToUtf16_fast;
        auto* find = ::wmemchr_fast ? ::wmemchr_fast : ov::scalar::wmemchr_fast;
        const long units = kernel(chunk, bytes, d, bytes);
        if (strict && find(d, u'\uFFFD', static_cast<unsigned long>(units)))
            return DecodeUtf8<true>(s + i, q - i, d, q - i, true, false);
        return units;
    }
}

// The kernels over chunks whose output fits at its worst (one unit per byte) in the room
// left in the destination; what is left when the room or the input runs short goes to the
// byte rules, which give ERANGE in the right place.
template <bool TWrite>
int64_t DecodeUtf8Chunked(const uint8_t* s, size_t n, char16_t* d, size_t cap, bool strict,
                          size_t chunkBytes)
{
    chunkBytes = std::clamp<size_t>(chunkBytes, MinKernelBytes, Utf8ChunkBytes);
    size_t i = 0, o = 0;
    while (n - i >= MinKernelBytes) {
        const size_t room = TWrite ? cap - o : chunkBytes;
        if (room < MinKernelBytes)
            break;
        size_t q = CutBeforeContinuation(s, i, i + std::min({n - i, room, chunkBytes}), n);
        int64_t units;
        if (q == i) {  // a run of continuation bytes longer than the chunk: the byte rules
            for (q = i + 1; q < n && IsCont(s[q]);)
                ++q;
            units = DecodeUtf8<TWrite>(s + i, q - i, TWrite ? d + o : nullptr, TWrite ? cap - o : 0, strict, false);
        } else {
            units = DecodeChunk<TWrite>(s, i, q, TWrite ? d + o : nullptr, strict);
        }
        if (units < 0)
            return units;
        i = q;
        o += static_cast<size_t>(units);
    }
    const int64_t rest = DecodeUtf8<TWrite>(s + i, n - i, TWrite ? d + o : nullptr, TWrite ? cap - o : 0, strict, true);
    return rest < 0 ? rest : static_cast<int64_t>(o) + rest;
}

} // namespace

int64_t Utf8ToUtf16(const uint8_t* src, size_t len, char16_t* dst, size_t cap, bool strict,
                    bool fastPaths, size_t chunkBytes)
{
    if (!fastPaths)
        return dst ? DecodeUtf8<true>(src, len, dst, cap, strict, false)
                   : DecodeUtf8<false>(src, len, nullptr, 0, strict, false);
    return dst ? DecodeUtf8Chunked<true>(src, len, dst, cap, strict, chunkBytes)
               : DecodeUtf8Chunked<false>(src, len, nullptr, 0, strict, chunkBytes);
}

int64_t Utf16ToUtf8(const char16_t* src, size_t len, uint8_t* dst, size_t cap, bool fastPaths)
{
    return dst ? EncodeUtf8<true>(src, len, dst, cap, fastPaths)
               : EncodeUtf8<false>(src, len, nullptr, 0, fastPaths);
}

} // namespace ov::cp

namespace ov {

uint32_t Utf8StepOf(const char* s, uint64_t avail, uint32_t& units)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(s);
    if (bytes[0] < 0x80) {
        units = 1;
        return 1;
    }
    const cp::CStep step = cp::DecodeOne(bytes, size_t(avail));
    units = step.cp >= 0x10000 ? 2 : 1;
    return step.nBytes;
}

} // namespace ov
