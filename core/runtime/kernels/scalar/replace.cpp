// Scalar writers: NUL and string replacement, display forms of control characters, and the
// bulk fills and copies (a large fill on the parallel loop).

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace ov::scalar {
namespace {

// Display unit of one source unit under the flags 0x1, 0x2, 0x4 and 0x100.
char16_t DisplayUnit(char16_t u, unsigned flags)
{
    const bool caret = flags & 0x4, pictures = flags & 0x100;
    // Tested before the flags matter; otherwise U+0085 would reach the 0x80 to 0x9F test below and
    // could become U+FFFD.
    if (u == 0x0085 || u == 0x2028 || u == 0x2029)
        return 0x200B;
    if (u == u'\t')
        return u;
    // Handled before the general control range: 0x2 or 0x4 turns CR into M and LF into J, while
    // 0x100 alone leaves both as they are.
    if (u == u'\r' || u == u'\n')
        return flags & 0x6 ? char16_t(u + 0x40) : u;
    if (u == 0x3100 && (flags & 0x1))
        return u'@';
    if (u < 0x20) {
        // Caret form wins over pictures: 0x01 becomes A. 0x1E would give the caret itself, so it
        // is shown as a tilde.
        if (caret)
            return u == 0x1E ? u'~' : char16_t(u + 0x40);
        return pictures ? char16_t(0x2400 + u) : u;
    }
    if (u == 0x7F)
        return caret ? u'?' : pictures ? char16_t(0x2421) : u;
    if (u >= 0x80 && u <= 0x9F && (caret || pictures))
        return 0xFFFD;
    return u;
}

// The caller must make sure that findLen units remain at p.
bool MatchAt(const char16_t* p, const char16_t* find, int findLen)
{
    return std::memcmp(p, find, size_t(findLen) * sizeof(char16_t)) == 0;
}

// memmove allows overlapping ranges, and the returned end lets calls be chained.
char16_t* Put(char16_t* out, const char16_t* from, size_t n)
{
    if (n)
        std::memmove(out, from, n * sizeof(char16_t));
    return out + n;
}

long ReplaceUnit(char16_t* dst, unsigned long* dstLen, const char16_t* src, unsigned long srcLen,
                 char16_t find, char16_t repl, long limit, bool cutAtLimit)
{
    Put(dst, src, srcLen);
    long count = 0;
    for (unsigned long i = 0; i < srcLen; ++i) {
        if (dst[i] != find)
            continue;
        // The limit-th occurrence is not replaced: with limit 3, "a,b,c,d" has two commas replaced
        // and the result is 2.
        if (count + 1 == limit) {
            *dstLen = cutAtLimit ? i : srcLen;
            return limit - 1;
        }
        dst[i] = repl;
        ++count;
    }
    *dstLen = srcLen;
    return count;
}

} // namespace

void ReplaceAllNullW(char16_t* dst, const char16_t* src, unsigned long count, char16_t replacement)
{
    for (unsigned long i = 0; i < count; ++i)
        dst[i] = src[i] ? src[i] : replacement;
}

// There is no capacity argument, so dst must have room for the grown text. Replacing "ab" by "xyz"
// in "abcab" writes "xyzcxyz", sets the length to 7 and returns 2.
long ReplaceAllStrW(char16_t* dst, unsigned long* dstLen, const char16_t* src, unsigned long srcLen,
                    const char16_t* find, int findLen, const char16_t* repl, int replLen, long limit,
                    bool cutAtLimit)
{
    // Zero or a negative limit means no practical limit.
    if (limit <= 0)
        limit = LONG_MAX;
    if (findLen == 1 && replLen == 1)
        return ReplaceUnit(dst, dstLen, src, srcLen, find[0], repl[0], limit, cutAtLimit);
    // An empty pattern or a text shorter than it is copied unchanged.
    if (findLen <= 0 || srcLen < (unsigned long)findLen) {
        *dstLen = Put(dst, src, srcLen) - dst;
        return 0;
    }
    char16_t* out = dst;
    // prev is the start of the source not yet copied; units between matches are moved in one run
    // when the next match or the end is reached.
    unsigned long prev = 0, i = 0;
    long count = 0;
    const size_t replUnits = replLen > 0 ? size_t(replLen) : 0;
    while (i + findLen <= srcLen) {
        if (!MatchAt(src + i, find, findLen)) {
            ++i;
            continue;
        }
        if (count + 1 == limit) {
            // The limit-th occurrence: keep it and the rest, or replace it and cut there.
            if (cutAtLimit)
                out = Put(Put(out, src + prev, i - prev), repl, replUnits);
            else
                out = Put(out, src + prev, srcLen - prev);
            *dstLen = out - dst;
            return limit - 1;
        }
        out = Put(Put(out, src + prev, i - prev), repl, replUnits);
        ++count;
        // Moving past the whole match keeps matches from overlapping, so "aa" is found once in
        // "aaa".
        i += findLen;
        prev = i;
    }
    out = Put(out, src + prev, srcLen - prev);
    *dstLen = out - dst;
    return count;
}

// Maps one unit to one unit, so the length stays the same and dst may be src itself.
const char16_t* ReplaceControlChars(const char16_t* src, int count, char16_t* dst, unsigned flags)
{
    if (count <= 0)
        return src;
    for (int i = 0; i < count; ++i)
        dst[i] = DisplayUnit(src[i], flags);
    return src + count;
}

void* memset_parallel(void* dst, int value, unsigned long len)
{
    // Large fills go out in 1 MiB pieces on the parallel loop; the first-touch faults of
    // fresh pages, most of such a fill's time, are then spread too.
    constexpr unsigned long PieceBytes = 0x100000;
    if (len < 4 * PieceBytes || g_nMaxThread < 2 || ParallelSortDetail::TeamThreads() < 2)
        return std::memset(dst, value, len);
    char* const out = static_cast<char*>(dst);
    // Rounded up, so 5 MiB and one byte make 6 pieces; the std::min below cuts the last to one
    // byte. The pieces do not overlap, so workers need no locking.
    const int64_t pieces = int64_t((len + PieceBytes - 1) / PieceBytes);
    ParallelSortDetail::ParallelFor<int64_t>(pieces, 1, [=](int64_t k) {
        const unsigned long at = static_cast<unsigned long>(k) * PieceBytes;
        std::memset(out + at, value, std::min(PieceBytes, len - at));
    });
    return dst;
}

// One plain memcpy on the calling thread, so the ranges must not overlap.
void* memcpy_parallel(void* dst, const void* src, unsigned long len)
{
    return std::memcpy(dst, src, len);
}

void* memmove_parallel(void* dst, const void* src, unsigned long len)
{
    return std::memmove(dst, src, len);
}

} // namespace ov::scalar
