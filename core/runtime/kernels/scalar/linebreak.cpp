// Scalar line-break finders, counters and kind checkers.

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <cstdint>

namespace ov::scalar {
namespace {

// Finds, counts and classifies LF, CR LF and lone CR breaks in bytes, native UTF-16 and
// byte-swapped UTF-16. The finders and the NUL-aware checkers are templates over a unit
// description, and the functions after the unnamed namespace expose them. Finders stop at the
// first break unit, counters take CR LF as one break, and checkers let the first break fix the
// kind that later ones must match. Text is the half-open range [first, last); no state is kept
// between calls, and results go out through return values and the caller's pointers.
constexpr char16_t Cr = 0x0D, Lf = 0x0A;

// A unit type and the values CR, LF take in it (big-endian text read as native units).
template <typename TUnit, TUnit TCr, TUnit TLf>
struct CUnits {
    using Unit = TUnit;
    // Big-endian LF is the bytes 00 0A, which a little-endian host reads as 0x0A00; comparing with
    // swapped constants avoids swapping the text.
    static constexpr TUnit CrUnit = TCr, LfUnit = TLf;
    static bool IsBreak(TUnit u) { return u == TCr || u == TLf; }
};
using CBytes = CUnits<char, '\r', '\n'>;
using CWide = CUnits<char16_t, 0x000D, 0x000A>;
using CWideBE = CUnits<char16_t, 0x0D00, 0x0A00>;

template <typename T>
const typename T::Unit* FindBreak(const typename T::Unit* first, const typename T::Unit* last)
{
    for (const auto* p = first; p < last; ++p)
        if (T::IsBreak(*p))
            return p;
    // Null, not last, means that no break was found; an empty range ends here too.
    return nullptr;
}

// firstNul is both input and output: it must be null for a NUL to be looked for, and a value set
// by an earlier call is kept. A NUL behind the returned break is not reported.
template <typename T>
const typename T::Unit* FindBreakNul(const typename T::Unit* first, const typename T::Unit* last,
                                     const typename T::Unit*& firstNul)
{
    const auto* p = first;
    if (!firstNul) {
        for (; p < last; ++p) {
            if (T::IsBreak(*p))
                return p;
            if (*p == 0) {
                firstNul = p;
                break;
            }
        }
    }
    // After a NUL, or when one was already known, the cheaper search without the NUL test finishes
    // the range. It may restart on the NUL itself, which is no break.
    return p < last ? FindBreak<T>(p, last) : nullptr;
}

// Breaks in [first, last): LF, CR LF (once), lone CR (also as the last unit).
// Counted in fixed 128-unit blocks the compiler vectorises; a block reads one unit ahead,
// which the loop condition keeps inside the range.
template <typename TUnit>
long CountBreaks(const TUnit* first, const TUnit* last)
{
    long total = 0;
    const TUnit* p = first;
    // Strictly more than 128 units must remain because i = 127 reads p[128]. A CR there followed
    // by LF adds nothing, and the LF is counted at the start of the next block.
    while (last - p > 128) {
        // Byte-wide counts (at most 128 per block) keep the vectorised loop in byte lanes.
        unsigned char n = 0;
        for (int i = 0; i < 128; ++i)
            n += (p[i] == Lf) | ((p[i] == Cr) & (p[i + 1] != Lf));
        total += n;
        p += 128;
    }
    // The tail has at most 128 units. The short-circuit || keeps p[1] from being read at the last
    // unit. For "a\r\nb\r" the first CR adds 0, the LF 1 and the final CR 1, giving 2.
    for (; p < last; ++p)
        total += (*p == Lf) | ((*p == Cr) & (p + 1 == last || p[1] != Lf));
    return total;
}

// Kind merge of the counters: 254 takes the new kind, equal stays, different gives 255.
unsigned char MergeKind(unsigned char kind, unsigned char add)
{
    if (kind == NL_NONE)
        return add;
    // NL_INVALID stays once reached, since any other kind differs from it.
    return kind == add ? kind : NL_INVALID;
}

// Counts lines, not breaks, and cuts overlong ones at MaxLineUnits. split and kind may be null.
long CountLinesImpl(const char16_t* first, const char16_t* last, bool lfOnly,
                    std::atomic<bool>* split, unsigned char* kind)
{
    // The line after the last break is counted up front, so empty text gives 1 and "a\n" gives 2.
    long lines = 1;
    unsigned char k = NL_NONE;
    const char16_t* p = first;
    while (p < last) {
        // The window bounds the search for one line's end. A line with exactly MaxLineUnits units
        // before its break is cut, and the break then ends a further, empty line; the same length
        // at the end of the text is not cut.
        const char16_t* windowEnd = last - p > MaxLineUnits ? p + MaxLineUnits : last;
        const char16_t* q = p;
        if (lfOnly) {
            while (q < windowEnd && *q != Lf)
                ++q;
        } else {
            while (q < windowEnd && *q != Lf && *q != Cr)
                ++q;
        }
        if (q == windowEnd) {
            if (windowEnd == last)
                break;
            ++lines;  // a line longer than the limit is cut here
            // The flag is only ever raised here, so the caller must clear it before the count.
            if (split)
                split->store(true, std::memory_order_release);
            k = MergeKind(k, NL_FORCED);
            p = windowEnd;
            continue;
        }
        ++lines;
        if (*q == Lf) {
            k = MergeKind(k, NL_LF);
            p = q + 1;
        } else if (q + 1 < last && q[1] == Lf) {
            k = MergeKind(k, NL_CRLF);
            p = q + 2;
        } else {
            k = MergeKind(k, NL_CR);
            p = q + 1;
        }
    }
    if (kind)
        *kind = k;
    return lines;
}

// A count outside 0 to 2^31 - 1 is stored as 0 rather than truncated.
int32_t PartLines(int64_t count)
{
    return count >= 0 && count < (int64_t(1) << 31) ? int32_t(count) : 0;
}

template <typename TUnit>
bool HasNul(const TUnit* first, const TUnit* last)
{
    for (const TUnit* p = first; p < last; ++p)
        if (*p == 0)
            return true;
    return false;
}

// A NUL in the rest of the text outranks a bad line or a mixed kind. The callers have already
// found the units before from free of NUL, so scanning the rest is enough.
template <typename T>
CCrLfType NulOrInvalid(const typename T::Unit* from, const typename T::Unit* last)
{
    return {HasNul(from, last) ? NL_NULL : NL_INVALID, 0};
}

// The lines after the first break: each must end in a break of the mode's kind.
template <typename T>
CCrLfType ResumeNullCrLf(const typename T::Unit* p, const typename T::Unit* last, long maxLineLen,
                         unsigned char mode, int64_t count)
{
    using Unit = typename T::Unit;
    for (;;) {
        const Unit* lineStart = p;
        // Stopping at a NUL as well as at a break leaves everything before p known to be free of
        // NUL.
        while (p < last && *p != 0 && !T::IsBreak(*p))
            ++p;
        if (p == last)
            return {mode, count};  // the final unterminated line is not measured
        // The length excludes the break, and a line of exactly maxLineLen units passes. This comes
        // before the NUL test, but NulOrInvalid starts at p and so still reports a NUL found
        // there.
        if (p - lineStart > maxLineLen)
            return NulOrInvalid<T>(p, last);
        if (*p == 0)
            return {NL_NULL, 0};
        unsigned char k;
        int step = 1;
        if (*p == T::LfUnit)
            k = NL_LF;
        else if (p + 1 < last && p[1] == T::LfUnit)
            k = NL_CRLF, step = 2;
        else
            k = NL_CR;
        // In "a\nb\r\nc" the mode is NL_LF, the CR LF gives NL_CRLF, and the result is invalid
        // unless a NUL follows.
        if (k != mode)
            return NulOrInvalid<T>(p, last);
        ++count;
        p += step;
    }
}

// The kind check of one part: the first break sets the mode, every later break must match.
template <typename T>
CCrLfType CheckNullCrLf(const typename T::Unit* first, const typename T::Unit* last, long maxLineLen)
{
    using Unit = typename T::Unit;
    const Unit* p = first;
    bool sawNul = false;
    // This scan does not stop at a NUL but remembers it, so text without a break can still be told
    // apart as NL_NULL or NL_NONE.
    while (p < last && !T::IsBreak(*p))
        sawNul |= *p++ == 0;
    if (p == last)
        return {sawNul ? NL_NULL : NL_NONE, 0};
    if (sawNul)
        return {NL_NULL, 0};
    if (p - first > maxLineLen)
        return NulOrInvalid<T>(p, last);
    if (*p == T::LfUnit)
        return ResumeNullCrLf<T>(p + 1, last, maxLineLen, NL_LF, 1);
    // *p is a CR from here on, and this test must precede the read of p[1].
    if (p + 1 == last)
        return {NL_CR, 1};
    if (p[1] == T::LfUnit)
        return ResumeNullCrLf<T>(p + 2, last, maxLineLen, NL_CRLF, 1);
    return ResumeNullCrLf<T>(p + 1, last, maxLineLen, NL_CR, 1);
}

// Checks the whole text as one part. Empty text leaves parts empty; otherwise the entry holds byte
// pointers to the units, and its last field stays false because no ASCII test is made.
template <typename T>
CCrLfType CheckNullCrLfWide(const char16_t* first, const char16_t* last, long maxLineLen,
                            std::vector<CThreadFile>* parts)
{
    parts->clear();
    if (last - first < 1)
        return {NL_NONE, 0};
    CCrLfType r = CheckNullCrLf<T>(first, last, maxLineLen);
    parts->push_back({reinterpret_cast<const char*>(first), reinterpret_cast<const char*>(last),
                      PartLines(r.m_nCount), false});
    return r;
}

// ORs all bytes together, so one byte with the top bit set shows in the result: 0x41 | 0xC3 is
// 0xC3, which is not below 0x80. An empty range counts as ASCII.
bool AllAscii(const char* first, const char* last)
{
    unsigned char acc = 0;
    for (const char* p = first; p < last; ++p)
        acc |= static_cast<unsigned char>(*p);
    return acc < 0x80;
}

} // namespace

const char* NextCrLfA(const char* first, const char* last)
{
    return FindBreak<CBytes>(first, last);
}

// Stores offsets relative to first until the range or the capacity runs out. With "a,b,c", a comma
// and capacity 1, offsets[0] is 1 and *resume is first + 2, so a further call can start there,
// with offsets relative to that new start.
uint32_t FindEachA(const char* first, const char* last, char ch, uint32_t* offsets, uint32_t capacity,
                   const char** resume)
{
    uint32_t n = 0;
    const char* p = first;
    for (; p < last && n < capacity; ++p)
        if (*p == ch)
            offsets[n++] = uint32_t(p - first);
    *resume = p < last ? p : last;
    return n;
}

const char16_t* NextCrLfW(const char16_t* first, const char16_t* last)
{
    return FindBreak<CWide>(first, last);
}

const char16_t* NextCrLfW_BE(const char16_t* first, const char16_t* last)
{
    return FindBreak<CWideBE>(first, last);
}

const char* NextCrLfNullA(const char* first, const char* last, const char*& firstNul)
{
    return FindBreakNul<CBytes>(first, last, firstNul);
}

const char16_t* NextCrLfNullW(const char16_t* first, const char16_t* last, const char16_t*& firstNul)
{
    return FindBreakNul<CWide>(first, last, firstNul);
}

const char16_t* NextCrLfNullW_BE(const char16_t* first, const char16_t* last, const char16_t*& firstNul)
{
    return FindBreakNul<CWideBE>(first, last, firstNul);
}

long CountNLA(const char* first, const char* last)
{
    return first < last ? CountBreaks(first, last) : 0;
}

long CountNLW(const char16_t* first, const char16_t* last)
{
    return first < last ? CountBreaks(first, last) : 0;
}

long CountLinesCheckMaxSerial(const char16_t* first, const char16_t* last, bool lfOnly, std::atomic<bool>* split)
{
    return CountLinesImpl(first, last, lfOnly, split, nullptr);
}

// The unnamed flag has no effect: CR, CR LF and LF all end a line, so the kind can tell them
// apart.
long CountLinesCheckMaxType(const char16_t* first, const char16_t* last, bool, std::atomic<bool>* split,
                            unsigned char* kind)
{
    return CountLinesImpl(first, last, false, split, kind);
}

// Unlike the NUL-aware checks, this one treats NUL as an ordinary byte and also measures the
// unterminated last line once a break was seen. A count of -1 marks a line that is too long, 0
// with NL_INVALID a mix of kinds.
CCrLfType CheckCrLfTypeA(const char* first, const char* last, long maxLineLen,
                         std::vector<CThreadFile>* parts, int)
{
    parts->clear();
    if (first >= last)
        return {NL_NONE, 0};
    unsigned char kind = NL_NONE;
    int64_t count = 0;
    const char* lineStart = first;
    CCrLfType r{NL_NONE, 0};
    const char* p = first;
    for (;;) {
        while (p < last && *p != '\r' && *p != '\n')
            ++p;
        if (p == last) {
            // Text without any break is not held to maxLineLen.
            if (count == 0)
                r = {NL_NONE, 0};
            else if (last - lineStart > maxLineLen)
                r = {NL_INVALID, -1};
            else
                r = {kind, count};
            break;
        }
        if (p - lineStart > maxLineLen) {
            r = {NL_INVALID, -1};
            break;
        }
        // Counted before the kind is compared; a mismatch discards the count and returns 0.
        ++count;
        unsigned char k;
        if (*p == '\n') {
            k = NL_LF, p += 1;
        } else if (p + 1 == last) {
            // A CR as the last byte ends the walk as a lone CR.
            r = (kind == NL_NONE || kind == NL_CR) ? CCrLfType{NL_CR, count} : CCrLfType{NL_INVALID, 0};
            break;
        } else if (p[1] == '\n') {
            k = NL_CRLF, p += 2;
        } else {
            k = NL_CR, p += 1;
        }
        if (kind != NL_NONE && kind != k) {
            r = {NL_INVALID, 0};
            break;
        }
        kind = k;
        lineStart = p;
    }
    // The -1 is passed on by hand because PartLines would turn it into 0.
    int32_t lines = r.m_nCount < 0 ? -1 : PartLines(r.m_nCount);
    parts->push_back({first, last, lines, false});
    return r;
}

CCrLfType CheckNullCrLfTypeW(const char16_t* first, const char16_t* last, long maxLineLen,
                             std::vector<CThreadFile>* parts, int)
{
    return CheckNullCrLfWide<CWide>(first, last, maxLineLen, parts);
}

CCrLfType CheckNullCrLfTypeW_BE(const char16_t* first, const char16_t* last, long maxLineLen,
                                std::vector<CThreadFile>* parts, int)
{
    return CheckNullCrLfWide<CWideBE>(first, last, maxLineLen, parts);
}

CCrLfPart CheckNullCrLfPartA(const char* first, const char* last, long maxLineLen)
{
    CCrLfType r = CheckNullCrLf<CBytes>(first, last, maxLineLen);
    // The second pass over the bytes runs only for kinds up to NL_LF, so false can also mean that
    // the bytes were not tested.
    bool ascii = r.m_nKind <= NL_LF && AllAscii(first, last);
    return {r.m_nKind, r.m_nCount, ascii};
}

CCrLfPart CheckNullCrLfPartUtf8A(const char* first, const char* last, long maxLineLen)
{
    CCrLfPart r = CheckNullCrLfPartA(first, last, maxLineLen);
    // ASCII is already well-formed UTF-8, so CheckUtf8 runs only for parts with higher bytes.
    r.m_bUtf8 = r.m_nKind <= NL_LF && (r.m_bAscii || CheckUtf8(first, last - first, nullptr) != 0);
    return r;
}

CCrLfType ResumeNullCrLfA(const char* lineStart, const char* last, long maxLineLen,
                          unsigned char mode, int64_t count)
{
    return ResumeNullCrLf<CBytes>(lineStart, last, maxLineLen, mode, count);
}

CCrLfType NulOrInvalidA(const char* from, const char* last)
{
    return NulOrInvalid<CBytes>(from, last);
}

CCrLfType CheckNullCrLfTypeA(const char* first, const char* last, long maxLineLen,
                             std::vector<CThreadFile>* parts, int nParts)
{
    // The check is passed as a function pointer: each part finds its own kind, and the merge then
    // compares the kinds across parts.
    return CheckNullCrLfTypeAWith(first, last, maxLineLen, parts, nParts, CheckNullCrLfPartA);
}

CCrLfType CheckNullCrLfTypeUtf8A(const char* first, const char* last, long maxLineLen,
                                 std::vector<CThreadFile>* parts, int nParts)
{
    return CheckNullCrLfTypeAWith(first, last, maxLineLen, parts, nParts, CheckNullCrLfPartUtf8A);
}

} // namespace ov::scalar
