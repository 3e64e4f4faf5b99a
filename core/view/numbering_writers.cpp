// The numbering writers: one template over the value width, the base (its digit rule),
// the digit table, padding, prefix and suffix, a selector table of its 80 instances, the
// character writer, the buffer growth and the shared digit routine.

#include "core/view/numbering_writers.h"

#include "core/runtime/memory/blocks.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/platform/status.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

PFN_NUMBERING_ALLOC g_pfnNumberingAlloc = nullptr;

namespace {

constexpr int64_t OutOfMemory = int64_t(int32_t(0x8007000Eu));
constexpr int64_t Cancelled = int64_t(int32_t(0x80004004u));
constexpr int64_t BadArgument = int64_t(int32_t(0x80070057u));

/// Below this many units of need the buffer grows 16 times, from it twice.
constexpr int64_t GrowFastBelow = 0x100000;
/// The first estimate is capped here (units); the writers grow the buffer beyond it.
constexpr int64_t FirstEstimateCap = int64_t(1) << 28;

constexpr char16_t LowerDigits[] = u"0123456789abcdef";
constexpr char16_t UpperDigits[] = u"0123456789ABCDEF";

/// "00" to "99" as pairs of units.
struct CDigitPairs {
    char16_t m_a[200];
    constexpr CDigitPairs() : m_a()
    {
        for (int i = 0; i < 100; ++i) {
            m_a[2 * i] = char16_t(u'0' + i / 10);
            m_a[2 * i + 1] = char16_t(u'0' + i % 10);
        }
    }
};
constexpr CDigitPairs DigitPairs;

/// 10^0 to 10^19.
struct CPowers10 {
    uint64_t m_a[20];
    constexpr CPowers10() : m_a()
    {
        uint64_t p = 1;
        for (int i = 0; i < 20; ++i, p *= 10)
            m_a[i] = p;
    }
};
constexpr CPowers10 Powers10;

/// Writes the digits of mag in TBase backwards, ending just before end; the first digit.
/// Decimal divides (two digits a step), the other bases take 4, 3 or 1 bits a digit.
template <class TUnsigned, int TBase>
inline char16_t* DigitsBackward(char16_t* end, TUnsigned mag, const char16_t* table)
{
    char16_t* p = end;
    if constexpr (TBase == 10 && sizeof(TUnsigned) > 4) {
        // 32-bit divisions are cheaper: only the digits above 2^32 take the wide ones.
        while (mag > 0xFFFFFFFFu) {
            const unsigned r = unsigned(mag % 100);
            mag /= 100;
            p -= 2;
            std::memcpy(p, &DigitPairs.m_a[2 * r], 2 * sizeof(char16_t));
        }
        return DigitsBackward<uint32_t, 10>(p, uint32_t(mag), table);
    } else if constexpr (TBase == 10) {
        while (mag >= 100) {
            const unsigned r = unsigned(mag % 100);
            mag /= 100;
            p -= 2;
            std::memcpy(p, &DigitPairs.m_a[2 * r], 2 * sizeof(char16_t));
        }
        if (mag >= 10) {
            p -= 2;
            std::memcpy(p, &DigitPairs.m_a[2 * unsigned(mag)], 2 * sizeof(char16_t));
        } else {
            *--p = char16_t(u'0' + unsigned(mag));
        }
    } else {
        constexpr int Shift = TBase == 16 ? 4 : TBase == 8 ? 3 : 1;
        do {
            *--p = table[unsigned(mag & TUnsigned(TBase - 1))];
            mag >>= Shift;
        } while (mag != 0);
    }
    return p;
}

/// The number of digits of mag in TBase (at least 1).
template <class TUnsigned, int TBase>
inline int DigitCount(TUnsigned mag)
{
    if constexpr (TBase == 10) {
        // log10 from the bit width (1233 / 4096 is just above log10(2)), corrected by one
        // comparison; mag | 1 has as many digits as mag and at least one bit.
        const uint64_t m = uint64_t(mag) | 1;
        const int t = (std::bit_width(m) * 1233) >> 12;
        return t + 1 - (m < Powers10.m_a[t]);
    } else {
        constexpr int Shift = TBase == 16 ? 4 : TBase == 8 ? 3 : 1;
        const int bits = std::bit_width(mag);
        return bits == 0 ? 1 : (bits + Shift - 1) / Shift;
    }
}

/// One value: "-" and the magnitude, or the (padded) digits; returns the new end. The
/// digits go straight to their places, least significant first.
template <class TUnsigned, int TBase, bool TPad>
inline char16_t* WriteValue(char16_t* w, TUnsigned v, int32_t width, const char16_t* table)
{
    using TSigned = std::make_signed_t<TUnsigned>;
    const bool negative = TSigned(v) < 0;
    const TUnsigned mag = negative ? TUnsigned(0 - v) : v;
    const int n = DigitCount<TUnsigned, TBase>(mag);
    if (negative) {
        *w++ = u'-';
    } else if constexpr (TPad) {
        for (int64_t z = n; z < width; ++z)
            *w++ = u'0';
    }
    DigitsBackward<TUnsigned, TBase>(w + n, mag, table);
    return w + n;
}

/// Makes room for reserve more units behind written: 16 x needed + 256 units below
/// 1,048,576 units of need, 2 x needed + 256 from there. False (the buffer freed) when the
/// block cannot be had.
bool GrowNumberingBuf(CNumberingBuf& buf, int64_t written, int64_t reserve)
{
    constexpr int64_t Max = std::numeric_limits<int64_t>::max();
    if (reserve > Max - written)
        ov::RaiseBadSize();
    const int64_t needed = written + reserve;
    const int64_t factor = needed < GrowFastBelow ? 16 : 2;
    if (needed > (Max / int64_t(sizeof(char16_t)) - 256) / factor)
        ov::RaiseBadSize();
    const int64_t capacity = factor * needed + 256;
    const uint64_t bytes = uint64_t(capacity) * sizeof(char16_t);
    void* block = g_pfnNumberingAlloc ? g_pfnNumberingAlloc(bytes, 64) : ov::AlignedAllocNoThrow(bytes, 64);
    if (!block) {
        buf.Free();
        return false;
    }
    // The faults of the new pages run on several threads instead of in the writer's loop.
    ov::PrefaultPages(block, bytes);
    if (written > 0)
        std::memcpy(block, buf.m_p, size_t(written) * sizeof(char16_t));
    ov::AlignedFree(buf.m_p);
    buf.m_p = static_cast<char16_t*>(block);
    buf.m_n = capacity;
    return true;
}

/// prefixLen + suffixLen + extra + 80 units, or -1 when it cannot be represented.
int64_t LineReserve(uint64_t prefixLen, uint64_t suffixLen, uint64_t extra)
{
    constexpr uint64_t Max = uint64_t(std::numeric_limits<int64_t>::max()) / sizeof(char16_t) / 4;
    if (prefixLen > Max || suffixLen > Max || extra > Max)
        return -1;
    return int64_t(prefixLen + suffixLen + extra + 80);
}

/// The progress protocol of the writers: items counted in batches that end at the next
/// check (every interval-th item of the object's count; every item for a negative
/// interval, never for 0 or without an object).
class CBatchProgress {
public:
    CBatchProgress(CDocProgress* progress, ov::ProgressClock clock) : m_pProgress(progress), m_clock(clock)
    {
        const int64_t interval = progress ? progress->m_nInterval : 0;
        if (interval == 0)
            m_nEvery = m_nUntil = std::numeric_limits<int64_t>::max();
        else if (interval < 0)
            m_nEvery = m_nUntil = 1;
        else {
            m_nEvery = interval;
            m_nUntil = interval - progress->m_nItems % interval;
        }
    }
    /// Items to handle before the next count.
    int64_t Batch(int64_t remaining) const { return remaining < m_nUntil ? remaining : m_nUntil; }
    /// Counts n items; false when the check they reached reported a cancel.
    bool Count(int64_t n)
    {
        if (!m_pProgress)
            return true;
        m_pProgress->m_nItems += n;
        m_nUntil -= n;
        if (m_nUntil != 0)
            return true;
        m_nUntil = m_nEvery;
        if (m_clock() - m_pProgress->m_nLastTime < ov::ProgressReportMs)
            return true;
        return m_pProgress->SetPos(0, 0);
    }

private:
    CDocProgress* m_pProgress;
    ov::ProgressClock m_clock;
    int64_t m_nEvery;
    int64_t m_nUntil;
};

/// Makes sure the empty buffer has room for reserve units; false after out of memory.
bool EnsureRoom(CNumberingBuf& buf, int64_t reserve)
{
    return buf.m_p && buf.m_n >= reserve ? true : GrowNumberingBuf(buf, 0, reserve);
}

/// No lines: the NUL alone (0), or 0x8007000E when not even that has room.
int64_t WriteNothing(CNumberingBuf& buf)
{
    if (!EnsureRoom(buf, 1))
        return OutOfMemory;
    buf.m_p[0] = 0;
    return 0;
}

template <class TSigned>
using PFN_LINES = int64_t (*)(CNumberingBuf&, TSigned, TSigned, int64_t, int32_t, CDocProgress*, const char16_t*,
                              uint64_t, const char16_t*, uint64_t, ov::ProgressClock);

/// Every instance of the line writer: one line per value, prefix, number, suffix, LF.
template <class TSigned, int TBase, bool TUpper, bool TPad, bool TPrefix, bool TSuffix>
int64_t GenerateNumberingLines(CNumberingBuf& buf, TSigned first, TSigned increment, int64_t lines, int32_t width,
                               CDocProgress* progress, const char16_t* prefix, uint64_t prefixLen,
                               const char16_t* suffix, uint64_t suffixLen, ov::ProgressClock clock)
{
    using TUnsigned = std::make_unsigned_t<TSigned>;
    const char16_t* const table = TUpper ? UpperDigits : LowerDigits;
    if (lines <= 0)
        return WriteNothing(buf);
    const int64_t reserve = LineReserve(TPrefix ? prefixLen : 0, TSuffix ? suffixLen : 0,
                                        TPad && width > 0 ? uint64_t(width) : 0);
    if (reserve < 0)
        return OutOfMemory;
    // The caller's buffer may be short of one line: check before the first one as well.
    if (!EnsureRoom(buf, reserve))
        return OutOfMemory;
    const size_t prefixBytes = size_t(prefixLen) * sizeof(char16_t);
    const size_t suffixBytes = size_t(suffixLen) * sizeof(char16_t);
    TUnsigned v = TUnsigned(first);
    const TUnsigned step = TUnsigned(increment);
    char16_t* w = buf.m_p;
    int64_t limit = buf.m_n - reserve;
    CBatchProgress counter(progress, clock);
    for (int64_t remaining = lines; remaining > 0;) {
        const int64_t batch = counter.Batch(remaining);
        for (int64_t i = 0; i < batch; ++i) {
            if constexpr (TPrefix) {
                std::memcpy(w, prefix, prefixBytes);
                w += prefixLen;
            }
            w = WriteValue<TUnsigned, TBase, TPad>(w, v, width, table);
            if constexpr (TSuffix) {
                std::memcpy(w, suffix, suffixBytes);
                w += suffixLen;
            }
            if (w - buf.m_p > limit) {
                const int64_t written = w - buf.m_p;
                if (!GrowNumberingBuf(buf, written, reserve))
                    return OutOfMemory;
                w = buf.m_p + written;
                limit = buf.m_n - reserve;
            }
            *w++ = u'\n';
            v += step;
        }
        remaining -= batch;
        if (!counter.Count(batch)) {
            *w = 0;
            return Cancelled;
        }
    }
    *w = 0;
    return w - buf.m_p;
}

/// Every value v is in 0 to 0x10FFFF when both ends of the run are (the run is linear).
bool CharacterRunInRange(int64_t first, int64_t increment, int64_t lines)
{
    const __int128 last = __int128(first) + __int128(lines - 1) * __int128(increment);
    return first >= 0 && first <= 0x10FFFF && last >= 0 && last <= 0x10FFFF;
}

/// The character writer: one code unit or one surrogate pair and a LF per value.
template <class TSigned>
int64_t GenerateNumberingChars(CNumberingBuf& buf, TSigned first, TSigned increment, int64_t lines, int32_t,
                               CDocProgress* progress, const char16_t*, uint64_t, const char16_t*, uint64_t,
                               ov::ProgressClock clock)
{
    using TUnsigned = std::make_unsigned_t<TSigned>;
    constexpr int64_t Reserve = 80;
    if (lines <= 0)
        return WriteNothing(buf);
    if (!CharacterRunInRange(first, increment, lines))
        return BadArgument;
    if (!EnsureRoom(buf, Reserve))
        return OutOfMemory;
    TUnsigned v = TUnsigned(first);
    const TUnsigned step = TUnsigned(increment);
    char16_t* w = buf.m_p;
    int64_t limit = buf.m_n - Reserve;
    CBatchProgress counter(progress, clock);
    for (int64_t remaining = lines; remaining > 0;) {
        const int64_t batch = counter.Batch(remaining);
        for (int64_t i = 0; i < batch; ++i) {
            const uint32_t c = uint32_t(v);
            if (c < 0x10000) {
                *w++ = char16_t(c);
            } else {
                *w++ = char16_t(0xD800 + ((c - 0x10000) >> 10));
                *w++ = char16_t(0xDC00 + (c & 0x3FF));
            }
            if (w - buf.m_p > limit) {
                const int64_t written = w - buf.m_p;
                if (!GrowNumberingBuf(buf, written, Reserve))
                    return OutOfMemory;
                w = buf.m_p + written;
                limit = buf.m_n - Reserve;
            }
            *w++ = u'\n';
            v += step;
        }
        remaining -= batch;
        if (!counter.Count(batch)) {
            *w = 0;
            return Cancelled;
        }
    }
    *w = 0;
    return w - buf.m_p;
}

/// The selector table: [format][pad][prefix][suffix], formats in the order hexadecimal
/// upper case, lower case, decimal, octal, binary.
template <class TSigned, int TBase, bool TUpper, size_t... I>
constexpr std::array<PFN_LINES<TSigned>, 8> WriterRow(std::index_sequence<I...>)
{
    return {&GenerateNumberingLines<TSigned, TBase, TUpper, (I & 4) != 0, (I & 2) != 0, (I & 1) != 0>...};
}

template <class TSigned>
constexpr std::array<std::array<PFN_LINES<TSigned>, 8>, 5> WriterTable = {
    WriterRow<TSigned, 16, true>(std::make_index_sequence<8>()),
    WriterRow<TSigned, 16, false>(std::make_index_sequence<8>()),
    WriterRow<TSigned, 10, false>(std::make_index_sequence<8>()),
    WriterRow<TSigned, 8, false>(std::make_index_sequence<8>()),
    WriterRow<TSigned, 2, false>(std::make_index_sequence<8>()),
};

template <class TSigned>
PFN_LINES<TSigned> SelectWriter(int32_t base, int32_t width, bool upper, uint64_t prefixLen, uint64_t suffixLen)
{
    int format;
    switch (base) {
    case 16: format = upper ? 0 : 1; break;
    case 10: format = 2; break;
    case 8: format = 3; break;
    case 2: format = 4; break;
    default: return &GenerateNumberingChars<TSigned>;
    }
    const size_t index = (width >= 2 ? 4 : 0) + (prefixLen != 0 ? 2 : 0) + (suffixLen != 0 ? 1 : 0);
    return WriterTable<TSigned>[size_t(format)][index];
}

template <class TSigned>
int64_t GenerateNumbering(CNumberingBuf& buf, TSigned first, TSigned increment, int64_t lines, int32_t base,
                          int32_t width, bool upper, CDocProgress* progress, const char16_t* prefix,
                          uint64_t prefixLen, const char16_t* suffix, uint64_t suffixLen, ov::ProgressClock clock)
{
    const bool chars = base != 16 && base != 10 && base != 8 && base != 2;
    if (chars)
        prefixLen = suffixLen = 0;
    return SelectWriter<TSigned>(base, width, upper, prefixLen, suffixLen)(
        buf, first, increment, lines, width, progress, prefix, prefixLen, suffix, suffixLen, clock);
}

template <int TBase>
int FormatIn(char16_t* out, int64_t value, int32_t width, bool pad, const char16_t* table)
{
    const uint64_t v = uint64_t(value);
    char16_t* end = pad ? WriteValue<uint64_t, TBase, true>(out, v, width, table)
                        : WriteValue<uint64_t, TBase, false>(out, v, width, table);
    return int(end - out);
}

}  // namespace

int FormatNumberDigits(char16_t* out, int64_t value, int base, int32_t width, bool pad, bool upper)
{
    const char16_t* table = upper ? UpperDigits : LowerDigits;
    switch (base) {
    case 16: return FormatIn<16>(out, value, width, pad, table);
    case 8: return FormatIn<8>(out, value, width, pad, table);
    case 2: return FormatIn<2>(out, value, width, pad, table);
    default: return FormatIn<10>(out, value, width, pad, table);
    }
}

int64_t GenerateNumbering32(CNumberingBuf& buf, int32_t first, int32_t increment, int64_t lines, int32_t base,
                            int32_t width, bool upper, CDocProgress* progress, const char16_t* prefix,
                            uint64_t prefixLen, const char16_t* suffix, uint64_t suffixLen, ov::ProgressClock clock)
{
    return GenerateNumbering<int32_t>(buf, first, increment, lines, base, width, upper, progress, prefix, prefixLen,
                                      suffix, suffixLen, clock);
}

int64_t GenerateNumbering64(CNumberingBuf& buf, int64_t first, int64_t increment, int64_t lines, int32_t base,
                            int32_t width, bool upper, CDocProgress* progress, const char16_t* prefix,
                            uint64_t prefixLen, const char16_t* suffix, uint64_t suffixLen, ov::ProgressClock clock)
{
    return GenerateNumbering<int64_t>(buf, first, increment, lines, base, width, upper, progress, prefix, prefixLen,
                                      suffix, suffixLen, clock);
}

bool GetNumberingBuf(CNumberingBuf& buf, int64_t units)
{
    if (!buf.TryGetBuf(units))
        return false;
    ov::PrefaultPages(buf.m_p, uint64_t(buf.m_n) * sizeof(char16_t));
    return true;
}

bool NumberingFits32(int64_t first, int64_t increment, int64_t lines)
{
    const __int128 last = __int128(first) + __int128(lines) * __int128(increment);
    constexpr __int128 Low = std::numeric_limits<int32_t>::min();
    constexpr __int128 High = std::numeric_limits<int32_t>::max();
    return first >= Low && first <= High && last >= Low && last <= High;
}

int64_t NumberingFirstEstimate(int64_t lines, int32_t base, int32_t width, uint64_t prefixLen, uint64_t suffixLen)
{
    const bool chars = base != 16 && base != 10 && base != 8 && base != 2;
    const uint64_t k = chars ? 3 : width > 1 ? uint64_t(width) + 2 : 10;
    // One whole line: prefix, suffix, the longer of the width and the longest number.
    const uint64_t digits = uint64_t(std::max(width, NumberDigitsMax));
    const int64_t line = chars ? LineReserve(0, 0, NumberDigitsMax) : LineReserve(prefixLen, suffixLen, digits);
    if (line < 0)
        return -1;
    using TWide = unsigned __int128;
    const TWide perLine = chars ? TWide(k) : TWide(prefixLen) + suffixLen + k;
    const TWide total = TWide(lines > 0 ? lines : 0) * perLine + 112;
    const int64_t estimate = total > TWide(FirstEstimateCap) ? FirstEstimateCap : int64_t(total);
    return estimate < line ? line : estimate;
}
