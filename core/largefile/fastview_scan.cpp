// Word-at-a-time newline and record scanners of the large-file index, and its kernel hooks.

#include "core/largefile/fastview_scan.h"

#include <atomic>
#include <cstring>

namespace ov {
namespace {

// Units of 1 or 2 bytes; 2-byte units are read little-endian, so big-endian LF is 0x0A00.
struct CUnitReader {
    const uint8_t* data;
    uint32_t unitBytes;
    uint16_t cr, lf;

    uint16_t At(uint64_t k) const
    {
        if (unitBytes == 1)
            return data[k];
        // Putting the unit together from two bytes works at any address. There is no bounds check:
        // k must stay below the unit count, as BreakKind ensures before it looks one unit ahead.
        return uint16_t(data[2 * k] | (data[2 * k + 1] << 8));
    }
};

CUnitReader MakeReader(const uint8_t* data, uint8_t unitBytes, bool bigEndian)
{
    if (unitBytes == 1)
        return {data, 1, 0x0D, 0x0A};
    return {data, 2, uint16_t(bigEndian ? 0x0D00 : 0x000D), uint16_t(bigEndian ? 0x0A00 : 0x000A)};
}

// Lane patterns of one 8-byte word: the unit value repeated, the low-bits mask, the high bit.
struct CLanes {
    uint64_t ones, low, high;
};

CLanes LanesFor(uint32_t unitBytes)
{
    if (unitBytes == 1)
        return {0x0101010101010101ull, 0x7F7F7F7F7F7F7F7Full, 0x8080808080808080ull};
    return {0x0001000100010001ull, 0x7FFF7FFF7FFF7FFFull, 0x8000800080008000ull};
}

// High bit of each lane that equals value exactly (no false positives, no carries).
uint64_t LanesEqual(uint64_t w, uint64_t value, const CLanes& l)
{
    const uint64_t x = w ^ (value * l.ones);
    // Adding the low mask to a lane's low bits carries into the lane's high bit unless they are
    // all 0, and never into the next lane; ORing x in covers the high bit itself. Searching bytes
    // for 0x0A: byte 0x0A gives x = 0, sum 0x7F, result 0x80; byte 0x0B gives x = 1, sum 0x80,
    // result 0.
    return ~(x | ((x & l.low) + l.low)) & l.high;
}

uint64_t LoadWord(const uint8_t* p)
{
    uint64_t w;
    // The scanners align k to the start of the buffer, not to memory, so the address may be
    // unaligned; memcpy allows that.
    std::memcpy(&w, p, 8);
    return w;
}

// Break bookkeeping shared by both scanners: count, sample every 256th line start.
struct CSampler {
    uint64_t lines, next;
    uint64_t* samples;
    uint32_t capacity, written = 0;

    void Break(uint64_t offsetAfter)
    {
        if (++lines != next)
            return;
        if (written < capacity)
            samples[written++] = offsetAfter;
        // The mark moves on even when the array is full, so an offset that found no room is not
        // sampled later.
        next += 256;
    }
};

// Kind of the break at unit k, or 0 when unit k ends no line (CR of a CR LF pair, or text).
uint32_t BreakKind(const CUnitReader& r, uint64_t k, uint64_t n, bool prevCr)
{
    const uint16_t u = r.At(k);
    if (u == r.lf)
        return prevCr ? 1 : 2;
    // The CR of a pair yields 0, so the pair counts once, at its LF, and the sampled offset lies
    // past both units. A CR in the last unit counts as a lone one, because nothing after it can be
    // read.
    if (u == r.cr && !(k + 1 < n && r.At(k + 1) == r.lf))
        return 4;
    return 0;
}

std::atomic<PfnFastViewScanNewlines> g_pfnNewlines{FastViewScanNewlinesSwar};
std::atomic<PfnFastViewScanRecords> g_pfnRecords{FastViewScanRecordsSwar};

} // namespace

uint32_t FastViewScanNewlinesSwar(const uint8_t* data, uint32_t len, uint64_t base, uint8_t unitBytes,
                                  bool bigEndian, CFastViewNewlinesState* state, uint64_t* samples,
                                  uint32_t capacity)
{
    const CUnitReader r = MakeReader(data, unitBytes, bigEndian);
    const CLanes lanes = LanesFor(r.unitBytes);
    const uint64_t n = len / r.unitBytes, wordUnits = 8 / r.unitBytes;
    CSampler s{state->m_nLines, state->m_nNextSample, samples, capacity};
    uint32_t kinds = state->m_nKinds;
    // This flag is not part of the state: a CR LF pair cut between two calls counts as two breaks,
    // a lone CR and a lone LF.
    bool prevCr = false;
    for (uint64_t k = 0; k < n;) {
        // After a word with a hit, the units are walked singly until k is a multiple of wordUnits
        // again. With 1-byte units and an LF at unit 3, units 0 to 7 are walked and the next word
        // test is at 8. The units of an incomplete last word are walked too, so no load passes the
        // end.
        if (k % wordUnits == 0 && k + wordUnits <= n) {
            const uint64_t w = LoadWord(data + k * r.unitBytes);
            if (!(LanesEqual(w, r.lf, lanes) | LanesEqual(w, r.cr, lanes))) {
                k += wordUnits, prevCr = false;
                continue;
            }
        }
        if (uint32_t kind = BreakKind(r, k, n, prevCr)) {
            kinds |= kind;
            // The offset is in bytes: with base 1000 and 2-byte units, an LF at unit 4 gives 1010.
            s.Break(base + (k + 1) * r.unitBytes);
        }
        prevCr = r.At(k) == r.cr;
        ++k;
    }
    state->m_nLines = s.lines, state->m_nNextSample = s.next, state->m_nKinds = kinds;
    return s.written;
}

uint32_t FastViewScanRecordsSwar(const uint8_t* data, uint32_t len, uint64_t base, uint8_t unitBytes,
                                 bool bigEndian, uint8_t quote, int quotedBreakLimit,
                                 CFastViewRecordsState* state, uint64_t* samples, uint32_t capacity)
{
    const CUnitReader r = MakeReader(data, unitBytes, bigEndian);
    const CLanes lanes = LanesFor(r.unitBytes);
    // Units are read little-endian, so a big-endian quote 0x22 has to be compared as 0x2200.
    const uint16_t q = r.unitBytes == 1 || !bigEndian ? quote : uint16_t(quote << 8);
    const uint64_t n = len / r.unitBytes, wordUnits = 8 / r.unitBytes;
    CSampler s{state->m_nLines, state->m_nNextSample, samples, capacity};
    uint32_t kinds = state->m_nKinds;
    int32_t quotedBreaks = state->m_nQuotedBreaks;
    bool inQuotes = state->m_bInQuotes != 0, prevCr = false;
    for (uint64_t k = 0; k < n;) {
        if (k % wordUnits == 0 && k + wordUnits <= n) {
            const uint64_t w = LoadWord(data + k * r.unitBytes);
            if (!(LanesEqual(w, r.lf, lanes) | LanesEqual(w, r.cr, lanes) | LanesEqual(w, q, lanes))) {
                k += wordUnits, prevCr = false;
                continue;
            }
        }
        const uint16_t u = r.At(k);
        if (u == q) {
            // A doubled quote inside a field toggles twice and so leaves the state as it was.
            inQuotes = !inQuotes;
        } else if (uint32_t kind = BreakKind(r, k, n, prevCr)) {
            kinds |= kind;
            // A quoted break below the limit ends no record, though its kind is still noted. The
            // count is cleared when a record ends, not at a closing quote, so the quoted fields of
            // one record share the limit.
            if (inQuotes && quotedBreaks < quotedBreakLimit) {
                ++quotedBreaks;
            } else {
                // Past the limit the quote is taken as unclosed, so that it cannot swallow the
                // rest of the text. With a limit of 2, the third quoted break ends the record and
                // scanning goes on outside quotes.
                inQuotes = false, quotedBreaks = 0;
                s.Break(base + (k + 1) * r.unitBytes);
            }
        }
        prevCr = u == r.cr;
        ++k;
    }
    state->m_nLines = s.lines, state->m_nNextSample = s.next, state->m_nKinds = kinds;
    state->m_nQuotedBreaks = quotedBreaks, state->m_bInQuotes = inQuotes ? 1 : 0;
    return s.written;
}

void SetFastViewScanKernels(PfnFastViewScanNewlines newlines, PfnFastViewScanRecords records)
{
    // Relaxed order is enough, since the pointers name functions and publish no other data.
    g_pfnNewlines.store(newlines ? newlines : FastViewScanNewlinesSwar, std::memory_order_relaxed);
    g_pfnRecords.store(records ? records : FastViewScanRecordsSwar, std::memory_order_relaxed);
}

PfnFastViewScanNewlines FastViewNewlinesKernel()
{
    return g_pfnNewlines.load(std::memory_order_relaxed);
}

PfnFastViewScanRecords FastViewRecordsKernel()
{
    return g_pfnRecords.load(std::memory_order_relaxed);
}

} // namespace ov
