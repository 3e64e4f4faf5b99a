// Scalar zone readers: fill one line record per line of a zone whose line-break kind and
// line count are already known.

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <cstring>

namespace ov::scalar {
namespace {

// Finds the end of the line starting at p: the break unit, or null when the zone ends first.
// CR LF: the CR ends the line and the unit after it is taken as its LF unseen.
template <typename TUnit>
const TUnit* LineEnd(const TUnit* p, const TUnit* last, TUnit breakUnit)
{
    for (; p < last; ++p)
        if (*p == breakUnit)
            return p;
    return nullptr;
}

void FillSmall(CStrLineSm2& rec, uint64_t offset, uint32_t bytes, unsigned char kind)
{
    std::memset(&rec, 0, sizeof rec);
    rec.m_nOffsetLow = uint32_t(offset);
    rec.m_nByteLen = bytes;
    rec.m_wFlags = uint16_t((offset >> 32) & 0xFFF);
    rec.m_nEndKind = uint8_t(kind + 4);
}

unsigned char KindOf(unsigned char kind)
{
    return kind == NL_LF || kind == NL_CR ? kind : NL_CRLF;
}

template <typename TUnit>
const char* ReadZone(const TUnit* p, const TUnit* last, CStrLineSm2* lines, CStrLineSm2* linesEnd,
                     const char* base, unsigned char kind, TUnit cr, TUnit lf, unsigned* maxLen)
{
    const TUnit breakUnit = kind == NL_LF ? lf : cr;
    const long stride = kind == NL_LF || kind == NL_CR ? 1 : 2;
    while (p < last) {
        const TUnit* e = LineEnd(p, last, breakUnit);
        if (!e)
            return nullptr;
        const auto* start = reinterpret_cast<const char*>(p);
        const uint32_t bytes = uint32_t((e - p) * sizeof(TUnit));
        FillSmall(*lines, uint64_t(start - base), bytes, kind);
        if (bytes > *maxLen)
            *maxLen = bytes;
        p = e + stride;
        if (++lines == linesEnd)
            return reinterpret_cast<const char*>(p);
    }
    return nullptr;
}

} // namespace

const char* ReadNextZone(const char* first, const char* last, CStrLineSm2* lines, CStrLineSm2* linesEnd,
                         long long base, unsigned char kind, unsigned char unit, unsigned* maxLen)
{
    const auto* b = reinterpret_cast<const char*>(base);
    kind = KindOf(kind);
    if (unit == 0 || unit == 1) {
        const auto* p = reinterpret_cast<const char16_t*>(first);
        const auto* e = reinterpret_cast<const char16_t*>(first + ((last - first) & ~1L));
        const char16_t cr = unit == 0 ? 0x000D : 0x0D00, lf = unit == 0 ? 0x000A : 0x0A00;
        return ReadZone<char16_t>(p, e, lines, linesEnd, b, kind, cr, lf, maxLen);
    }
    return ReadZone<char>(first, last, lines, linesEnd, b, kind, '\r', '\n', maxLen);
}

const char* ReadNextZoneNormal(const char* first, const char* last, CStrLine2* lines, CStrLine2* linesEnd,
                               long long, unsigned char kind, unsigned char, void* context,
                               void (*store)(void*, void*, const char16_t*, int), unsigned* maxLen)
{
    kind = KindOf(kind);
    const auto* p = reinterpret_cast<const char16_t*>(first);
    const auto* end = reinterpret_cast<const char16_t*>(first + ((last - first) & ~1L));
    const char16_t breakUnit = kind == NL_LF ? u'\n' : u'\r';
    const long stride = kind == NL_CRLF ? 2 : 1;
    while (p < end) {
        const char16_t* e = LineEnd(p, end, breakUnit);
        if (!e)
            return nullptr;
        store(lines, context, p, int(e - p));
        lines->m_nEndKind = kind;
        const unsigned bytes = unsigned((e - p) * sizeof(char16_t));
        if (bytes > *maxLen)
            *maxLen = bytes;
        p = e + stride;
        if (++lines == linesEnd)
            return reinterpret_cast<const char*>(p);
    }
    return nullptr;
}

} // namespace ov::scalar
