// Number-range matching in one line: the five forward scans behind
// FindNumRangeInString, the five backward scans, the IPv6 form check and the range
// tests. Candidates are read in place; only real numbers are copied, into a buffer
// of 80 units on the stack.
#include "core/search/num_range_match.h"

#include "core/runtime/kernels/digit_masks.h"
#include "core/runtime/psort/address_parse.h"
#include "core/search/date_value.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

/// Real candidates without their group separators, terminating zero included.
constexpr int RealBufferUnits = 80;
/// Longest integer candidate (sign and group separators included).
constexpr ptrdiff_t MaxIntegerUnits = 18;
/// IPv6 candidates are cut after this many units.
constexpr ptrdiff_t IPv6CutUnits = 40;

using u128 = unsigned __int128;
using i128 = __int128;

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool IsHex(char16_t c)
{
    return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool IsIPv4Unit(char16_t c)
{
    return IsDigit(c) || c == u'.';
}

bool IsIPv6Unit(char16_t c)
{
    return IsHex(c) || c == u':';
}

bool SameText(const char16_t* p, const std::u16string& text, bool matchCase)
{
    const int n = static_cast<int>(text.size());
    if (matchCase) {
        for (int i = 0; i < n; ++i)
            if (p[i] != text[i])
                return false;
        return true;
    }
    return ov::EqualOrdinalIgnoreCase(p, n, text.data(), n);
}

/// Prefix and suffix around [first, last); widens the candidate over them.
bool TestAffixes(const CNumRange& range, const char16_t*& first, const char16_t*& last, const char16_t* lowest,
                 const char16_t* limit)
{
    const ptrdiff_t pre = static_cast<ptrdiff_t>(range.m_sPrefix.size());
    const ptrdiff_t suf = static_cast<ptrdiff_t>(range.m_sSuffix.size());
    if (pre > 0 && (first - lowest < pre || !SameText(first - pre, range.m_sPrefix, range.m_bMatchCase)))
        return false;
    if (suf > 0 && (limit - last < suf || !SameText(last, range.m_sSuffix, range.m_bMatchCase)))
        return false;
    first -= pre;
    last += suf;
    return true;
}

bool IntegerInRange(int64_t value, const CNumRange& range)
{
    if (value < range.m_nMin || value > range.m_nMax)
        return false;
    // The distance from the base in 128 bits: no overflow for any pair of 64-bit values.
    return range.m_nStep <= 1 || (i128(value) - i128(range.m_nStepBase)) % i128(range.m_nStep) == 0;
}

bool RealInRange(double value, const CNumRange& range)
{
    const bool aboveMin = value > range.m_dMin || (range.m_bMinIncluded && value == range.m_dMin);
    const bool belowMax = value < range.m_dMax || (range.m_bMaxIncluded && value == range.m_dMax);
    return aboveMin && belowMax;
}

/// The value of digits in [first, last) without separators; digits past the 64-bit range
/// give INT64_MAX, never an overflow (callers use the value of at most 18 digits only).
int64_t DigitValue(const char16_t* first, const char16_t* last)
{
    int64_t value = 0;
    for (const char16_t* p = first; p < last; ++p)
        if (IsDigit(*p) &&
            (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, int64_t(*p - u'0'), &value)))
            return INT64_MAX;
    return value;
}

/// The end of an integer part starting at a digit: its digits, then with a group
/// separator set, separators that each stand after a group of one to three (first) or
/// exactly three digits and before exactly three digits. The whole run is read however
/// long (a number longer than 18 units is then skipped whole, grouped or not, and never
/// read again from its middle); its value is taken only when it fits.
const char16_t* ReadIntegerPart(const char16_t* p, const char16_t* limit, char16_t group)
{
    const char16_t* e = p;
    while (e < limit && IsDigit(*e))
        ++e;
    if (group == 0 || e - p > 3)
        return e;
    while (limit - e >= 4 && e[0] == group && IsDigit(e[1]) && IsDigit(e[2]) && IsDigit(e[3]) &&
           !(limit - e > 4 && IsDigit(e[4])))
        e += 4;
    return e;
}

/// After a fraction's first unit: the rest of its digits and decimal separators and an
/// exponent right after them.
const char16_t* SkipRealRest(const char16_t* p, const char16_t* limit, char16_t decimal)
{
    while (p < limit && (IsDigit(*p) || *p == decimal))
        ++p;
    if (p < limit && *p == u'e') {
        const char16_t* q = p + 1;
        if (q < limit && (*q == u'+' || *q == u'-'))
            ++q;
        if (q < limit && IsDigit(*q)) {
            while (q < limit && IsDigit(*q))
                ++q;
            p = q;
        }
    }
    return p;
}

/// A number with a fraction or an exponent: copied without group separators (never past
/// the buffer: a longer one is no match), tested quickly on its integer part, converted
/// and range-tested when the conversion reads the whole copy.
bool TestRealCandidate(const char16_t* first, const char16_t* last, const char16_t* intFirst,
                       const char16_t* intLast, bool negative, bool fraction, const CNumRange& range)
{
    const char16_t group = range.m_chGroup;
    char16_t buf[RealBufferUnits];
    int n = 0;
    for (const char16_t* p = first; p < last; ++p) {
        if (group != 0 && *p == group)
            continue;
        if (n == RealBufferUnits - 1)
            return false;
        buf[n++] = *p;
    }
    buf[n] = 0;
    if (fraction) {
        int digits = 0;
        for (const char16_t* p = intFirst; p < intLast; ++p)
            digits += IsDigit(*p) ? 1 : 0;
        // Longer integer parts do not fit 64 bits; the conversion alone decides for them.
        if (digits <= 18) {
            int64_t t = DigitValue(intFirst, intLast);
            if (negative)
                t = -t;
            if (t < range.m_nMinFloor)
                return false;
            if ((t <= 0 ? t - 1 : t) > range.m_nMax)
                return false;
        }
    }
    const char16_t* end = buf;
    const double value = NumRangeParseDouble(buf, &end, range.m_chDecimal);
    return end == buf + n && RealInRange(value, range);
}

// ---- forward scans ------------------------------------------------------------------

/// The first unit of [p, limit) that may begin an integer (a digit or '-'), or limit.
/// Four ASCII units at a time: a lane v below 0x80 plus 0x8000 - k sets its top bit
/// exactly when v >= k, and no lane carries into the next.
const char16_t* NextIntegerStart(const char16_t* p, const char16_t* limit)
{
    constexpr uint64_t Lanes = 0x0001000100010001ull, Tops = 0x8000800080008000ull;
    while (limit - p >= 4) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        if (w & (Lanes * 0xFF80))
            break;  // a unit outside ASCII: unit by unit
        const uint64_t atLeast0 = (w + Lanes * (0x8000 - u'0')) & Tops;
        const uint64_t above9 = (w + Lanes * (0x8000 - u'9' - 1)) & Tops;
        const uint64_t notDash = ((w ^ (Lanes * u'-')) + Lanes * 0x7FFF) & Tops;
        const uint64_t starts = (atLeast0 & ~above9) | (~notDash & Tops);
        if (starts)
            return p + std::countr_zero(starts) / 16;
        p += 4;
    }
    while (p < limit && !IsDigit(*p) && *p != u'-')
        ++p;
    return p;
}

/// One candidate of the integer scan at p (a digit or '-'): the unit after the candidate
/// (or after the real number it belongs to) to go on from, or null with the candidate, prefix
/// and suffix included, in match when it fits the range. from is where the scan began.
const char16_t* IntegerStep(const char16_t* p, const char16_t* from, const char16_t* limit, const CNumRange& range,
                            const char16_t* match[2])
{
    const char16_t decimal = range.m_chDecimal;
    const char16_t c = *p;
    const char16_t* start = p;
    const char16_t* digits = c == u'-' ? p + 1 : p;
    if (digits >= limit || !IsDigit(*digits))
        return digits;
    // The fraction of a real number, with the rest of that number.
    if (start > from && start[-1] == decimal)
        return SkipRealRest(digits, limit, decimal);
    // The digits and their value in one pass (at most 18 digits fit; a longer run is no
    // candidate); group separators only when the range has one.
    const char16_t* end = digits;
    int64_t value = 0;
    while (end < limit && IsDigit(*end) && end - digits < MaxIntegerUnits)
        value = value * 10 + (*end++ - u'0');
    if (end < limit && IsDigit(*end)) {
        while (end < limit && IsDigit(*end))
            ++end;
    } else if (range.m_chGroup != 0) {
        end = ReadIntegerPart(digits, limit, range.m_chGroup);
        value = DigitValue(digits, end);
    }
    if (end < limit && *end == decimal)
        return SkipRealRest(end + 1, limit, decimal);
    if (end - start <= MaxIntegerUnits) {
        if (c == u'-')
            value = -value;
        const char16_t* first = start;
        const char16_t* last = end;
        if (NumRangeTestInteger(value, range, first, last, from, limit)) {
            match[0] = first;
            match[1] = last;
            return nullptr;
        }
    }
    return end;
}

/// The integer scan unit by unit (the scalar family's, and the reference of the scan by
/// digit runs).
bool IntegerForward(const char16_t* from, const char16_t* limit, const CNumRange& range, const char16_t* match[2])
{
    const char16_t* p = from;
    while (p < limit) {
        if (!IsDigit(*p) && *p != u'-') {
            p = NextIntegerStart(p + 1, limit);
            continue;
        }
        p = IntegerStep(p, from, limit, range, match);
        if (!p)
            return true;
    }
    return false;
}

/// 10 to the powers 0 to 18.
constexpr std::array<int64_t, MaxIntegerUnits + 1> Pow10 = [] {
    std::array<int64_t, MaxIntegerUnits + 1> powers{};
    powers[0] = 1;
    for (size_t i = 1; i < powers.size(); ++i)
        powers[i] = powers[i - 1] * 10;
    return powers;
}();

/// Whether an integer of n digits (1 to 18; the first one '0' when leadingZero), negative
/// when negative, can lie in the range's bounds: its least and greatest values by the digit
/// count against the minimum and the maximum. No count outside 1 to 18 fits (a run of no
/// digits comes from masks that disagree with the text; the powers have no entry for it).
inline bool DigitCountMayFit(ptrdiff_t n, bool negative, bool leadingZero, const CNumRange& range)
{
    if (n < 1 || n > ptrdiff_t(MaxIntegerUnits))
        return false;
    const int64_t high = leadingZero ? Pow10[n - 1] - 1 : Pow10[n] - 1;
    const int64_t low = leadingZero ? 0 : Pow10[n - 1];
    if (negative)
        return -high <= range.m_nMax && -low >= range.m_nMin;
    return low <= range.m_nMax && high >= range.m_nMin;
}

/// The digit counts a run may have to fit the range, from the bounds alone: with a first
/// digit other than '0' every count in [lowest, highest] (of either sign; the counts of
/// the two signs overlap whenever both have some), with a first digit '0' every count from
/// leadingZero on. A count past 18 never fits. When every such count is one count and no
/// negative number fits, the first digits such a run may have: [firstLow, firstHigh] (else
/// '1' to '9').
struct CFittingCounts {
    int lowest = MaxIntegerUnits + 1, highest = 0, leadingZero = MaxIntegerUnits + 1;
    char16_t firstLow = u'1', firstHigh = u'9';
    /// lowest, highest + 1 and leadingZero as the looks take them (when they are counts).
    ov::kernels::CDigitLookRule rule;
    int64_t min = 0, max = 0;  ///< the bounds they were taken from
    bool filled = false;

    CFittingCounts() = default;
    explicit CFittingCounts(const CNumRange& range) : min(range.m_nMin), max(range.m_nMax), filled(true)
    {
        for (int n = 1; n <= MaxIntegerUnits; ++n) {
            if (DigitCountMayFit(n, false, false, range) || DigitCountMayFit(n, true, false, range)) {
                lowest = n < lowest ? n : lowest;
                highest = n;
            }
            if (leadingZero > n && (DigitCountMayFit(n, false, true, range) || DigitCountMayFit(n, true, true, range)))
                leadingZero = n;
        }
        // A value v of n digits has the first digit v / 10^(n - 1), which grows with v.
        if (lowest == highest && range.m_nMin >= 0) {
            const int64_t unit = Pow10[lowest - 1];
            const int64_t low = range.m_nMin / unit, high = range.m_nMax / unit;
            firstLow = char16_t(u'0' + (low > 1 ? low : 1));
            firstHigh = char16_t(u'0' + (high < 9 ? high : 9));
        }
        using ov::kernels::CDigitCount;
        if (lowest <= highest) {
            rule.byCount = true;
            rule.low = CDigitCount(lowest);
            rule.aboveHigh = CDigitCount(highest + 1);
        }
        if (leadingZero <= MaxIntegerUnits) {
            rule.byZero = true;
            rule.zero = CDigitCount(leadingZero);
        }
        rule.powers = std::max({rule.low.power, rule.aboveHigh.power, rule.zero.power});
    }
};

/// Units from which a scan takes the digit counts that may fit (CFittingCounts) first.
constexpr ptrdiff_t FittingCountsUnits = 256;

/// The digit masks of up to DigitMasksMax units from base for IntegerForwardByRuns, word by
/// word, and the runs it looks at in each word (DigitLooks, with the rule of the fitting
/// counts when the scan has them): the first digits of the runs that begin in it, or in a
/// word where no run can need the unit-by-unit reading only those whose digit count (and
/// first digit) may fit, and the run reaching the word's end when it may go on. A run's count
/// is read in its word and the next one: the masks' last word is only the next word of the one
/// before it, and the block ends before it.
struct CDigitBlock {
    const char16_t* base = nullptr;
    const char16_t* end = nullptr;
    /// Words the block covers, and words of masks filled (one more when the block ends
    /// before the last one).
    int words = 0, filled = 0;
    /// The words whose looks are not 0, bit k for word k.
    uint32_t nonzero = 0;
    ov::kernels::CDigitMasks masks;
    /// Starts of each word covered, made once the masks are filled (one pass over the words
    /// without the scan's branches between them).
    uint64_t looks[ov::kernels::DigitMaskWords];

    /// The masks from at (carry: the digit bit of the unit before at, of a run the scan passed
    /// over) and the runs the scan looks at, from a scan that began at from (a scan going on
    /// from a later point after a match reads the same runs: only the test of the units
    /// before the block's start looks at from, and it only adds runs).
    void Fill(const char16_t* at, const char16_t* limit, const CNumRange& range, const CFittingCounts* counts,
              ov::kernels::PFN_DIGIT_MASKS digitMasks, ov::kernels::PFN_DIGIT_LOOKS digitLooks, const char16_t* from,
              uint64_t carry = 0, int64_t firstWord = 0)
    {
        const int64_t n = limit - at < ov::kernels::DigitMasksMax ? limit - at : ov::kernels::DigitMasksMax;
        const char16_t decimal = range.m_chDecimal;
        ov::kernels::CDigitMarks marks = {decimal, range.m_chGroup != 0 ? range.m_chGroup : decimal};
        if (counts) {
            marks.firstLow = counts->firstLow;
            marks.firstHigh = counts->firstHigh;
        }
        digitMasks(at, n, marks, masks, firstWord);
        // The last word of a whole block is the next word of the one before it only, so every
        // word covered has its next word (at the limit too: a block from there covers the rest).
        const int64_t covered = n > ov::kernels::DigitMasksMax - 64 ? ov::kernels::DigitMasksMax - 64 : n;
        base = at;
        end = at + covered;
        words = int((covered + 63) >> 6);
        filled = int((n + 63) >> 6);
        // A decimal separator just before the block, or before a '-' just before it, may make
        // its first run part of a real number: word 0 keeps every start.
        const bool firstAll =
            at > from && (at[-1] == decimal || (at[-1] == u'-' && at - 1 > from && at[-2] == decimal));
        nonzero = digitLooks(masks, words, carry, firstAll, counts ? &counts->rule : nullptr, looks);
    }

    /// The block from this one's end on (carry as Fill takes it): a whole block's last word,
    /// only the next word of the words it covers, is the first word of the next block, so its
    /// masks are taken as they are.
    void FillNext(const char16_t* limit, const CNumRange& range, const CFittingCounts* counts,
                  ov::kernels::PFN_DIGIT_MASKS digitMasks, ov::kernels::PFN_DIGIT_LOOKS digitLooks,
                  const char16_t* from, uint64_t carry)
    {
        constexpr int64_t last = ov::kernels::DigitMaskWords - 1;
        if (filled != ov::kernels::DigitMaskWords)
            return Fill(end, limit, range, counts, digitMasks, digitLooks, from, carry);
        masks.digits[0] = masks.digits[last];
        masks.zeros[0] = masks.zeros[last];
        masks.firsts[0] = masks.firsts[last];
        masks.marks[0] = masks.marks[last];
        Fill(end, limit, range, counts, digitMasks, digitLooks, from, carry, 1);
    }
};

/// The integer scan over digit runs the vector kernel finds, with IntegerForward's results:
/// the scan's candidates are the runs of digits, each with the '-' just before it when the
/// scan passes that '-'. A run with no decimal separator just before it (or before its
/// '-'), and after it neither a decimal separator nor, when it has at most three digits, a
/// group separator, is a whole candidate: dropped at once when its digit count, sign and
/// leading zero put it outside the bounds, else read and tested. Any other run goes through
/// IntegerStep as the unit-by-unit scan takes it. Over a long text the words without
/// separators pass over the runs whose count cannot fit without looking at them one by one
/// (dropping them changes nothing: such a run is no match and the scan goes on after it).
/// The scan goes on from a run's end or IntegerStep's next unit, never a digit: a block of
/// masks filled from there, or from the last block's end, begins no run before its start.
/// With take, each match is handed to it and the scan goes on where it says as a new scan
/// from there (in the block when that is no digit, else from a new block); true when take
/// stops.
bool IntegerForwardByRuns(const char16_t* from, const char16_t* limit, const CNumRange& range,
                          const char16_t* match[2], ov::kernels::PFN_DIGIT_MASKS digitMasks,
                          ov::kernels::PFN_DIGIT_LOOKS digitLooks, PFN_NUM_RANGE_TAKE take = nullptr,
                          void* context = nullptr)
{
    const char16_t decimal = range.m_chDecimal;
    const char16_t group = range.m_chGroup;
    // No step and no prefix or suffix: a candidate's test is its bounds alone.
    const bool plain = range.m_nStep <= 1 && range.m_sPrefix.empty() && range.m_sSuffix.empty();
    // Worth its set-up over more than a few words only; the last bounds' counts are kept
    // per thread (a scan is called again after each match), and copied for this scan (a
    // taker that scans with other bounds on this thread replaces the thread's counts).
    CFittingCounts counts;
    const CFittingCounts* fitting = nullptr;
    if (limit - from >= FittingCountsUnits) {
        thread_local CFittingCounts last;
        if (last.min != range.m_nMin || last.max != range.m_nMax || !last.filled)
            last = CFittingCounts(range);
        counts = last;
        fitting = &counts;
    }
    if (from >= limit)
        return false;
    CDigitBlock block;
    block.Fill(from, limit, range, fitting, digitMasks, digitLooks, from);
    int k = 0;
    uint64_t pending = block.looks[0];
    const char16_t* p = from;
    for (;;) {
        while (pending == 0) {
            // The next word with runs to look at, or the next block.
            if (const uint32_t later = block.nonzero & (~uint32_t(1) << k)) {
                k = std::countr_zero(later);
                pending = block.looks[k];
                continue;
            }
            if (block.end >= limit)
                return false;
            // A run reaching the block's end that the scan passed over goes on in the next
            // block: its digits there begin no run.
            const uint64_t carry = block.masks.digits[block.words - 1] >> 63;
            block.FillNext(limit, range, fitting, digitMasks, digitLooks, from, carry);
            k = 0;
            pending = block.looks[0];
        }
        // The run's first digit (the scan passes every unit from p to it, none a digit of a
        // run it looks at) and its end: in the word, in the words after it, or past the
        // block unit by unit.
        const char16_t* const at = block.base + 64 * k;
        const int bit = std::countr_zero(pending);
        const char16_t* const s = at + bit;
        const char16_t* e = nullptr;
        if (const uint64_t rest = ~block.masks.digits[k] >> bit) {
            e = s + std::countr_zero(rest);
        } else {
            int j = k + 1;
            e = at + 64;
            while (j < block.filled && block.masks.digits[j] == ~uint64_t(0)) {
                e += 64;
                ++j;
            }
            if (j < block.filled) {
                e += std::countr_zero(~block.masks.digits[j]);
            } else {
                while (e < limit && IsDigit(*e))
                    ++e;
            }
        }
        const bool negative = s > p && s[-1] == u'-';
        const char16_t* const start = negative ? s - 1 : s;
        bool found = false;
        if ((start > from && start[-1] == decimal) ||
            (e < limit && (*e == decimal || (group != 0 && *e == group && e - s <= 3)))) {
            p = IntegerStep(start, from, limit, range, match);
            found = !p;
        } else {
            if (e - start <= MaxIntegerUnits && DigitCountMayFit(e - s, negative, *s == u'0', range)) {
                int64_t value = 0;
                for (const char16_t* q = s; q < e; ++q)
                    value = value * 10 + (*q - u'0');
                const char16_t* first = start;
                const char16_t* last = e;
                if (value = negative ? -value : value;
                    plain ? value >= range.m_nMin && value <= range.m_nMax
                          : NumRangeTestInteger(value, range, first, last, from, limit)) {
                    match[0] = first;
                    match[1] = last;
                    found = true;
                }
            }
            p = e;
        }
        // The scan always goes on past the run's first digit (masks that disagree with the
        // text, e.g. a text changed under the scan, give a wrong result, never an endless scan).
        if (p && p <= s)
            p = s + 1;
        if (found) {
            if (!take || !(p = take(context, match)))
                return true;
            from = p;
        }
        // On from p, past the run: its word of this block, or a new block from p (also when
        // a new scan from p after a match may begin a run at p, or p lies before the block).
        const ptrdiff_t off = p - block.base;
        if (p >= block.end || p < block.base || (found && p < limit && IsDigit(*p))) {
            if (p >= limit)
                return false;
            block.Fill(p, limit, range, fitting, digitMasks, digitLooks, from);
            k = 0;
            pending = block.looks[0];
            continue;
        }
        if (const int word = int(off >> 6); word != k) {
            k = word;
            pending = block.looks[k];
        }
        pending &= ~uint64_t(0) << (off & 63);
    }
}

/// Whether IntegerForwardByRuns takes the range: decimal and group separators that are no
/// digit and no '-' (else their places in a number are read unit by unit).
bool ScansIntegersByRuns(const CNumRange& range)
{
    auto plain = [](char16_t c) { return !IsDigit(c) && c != u'-'; };
    return plain(range.m_chDecimal) && plain(range.m_chGroup);
}

bool RealForward(const char16_t* from, const char16_t* limit, const CNumRange& range, const char16_t* match[2])
{
    const char16_t decimal = range.m_chDecimal;
    const char16_t* p = from;
    while (p < limit) {
        const char16_t c = *p;
        if (!IsDigit(c) && c != decimal && c != u'-') {
            ++p;
            continue;
        }
        const char16_t* start = p;
        const char16_t* intFirst = c == u'-' ? p + 1 : p;
        const char16_t* q = intFirst;
        if (q < limit && IsDigit(*q))
            q = ReadIntegerPart(q, limit, range.m_chGroup);
        const char16_t* intLast = q;
        const bool fraction = q < limit && *q == decimal && limit - q > 1 && IsDigit(q[1]);
        bool exponent = false;
        if (fraction) {
            ++q;
            while (q < limit && (IsDigit(*q) || *q == decimal))
                ++q;
        } else if (intLast > intFirst && q < limit && *q == u'e') {
            const char16_t* r = q + 1;
            if (r < limit && (*r == u'+' || *r == u'-'))
                ++r;
            if (r < limit && IsDigit(*r)) {
                while (r < limit && IsDigit(*r))
                    ++r;
                q = r;
                exponent = true;
            }
        }
        if (intLast == intFirst && !fraction) {
            p = start + 1;  // a '-' or a separator alone
            continue;
        }
        bool fits = false;
        if (!fraction && !exponent) {
            if (q - start <= MaxIntegerUnits) {
                int64_t value = DigitValue(intFirst, intLast);
                fits = IntegerInRange(c == u'-' ? -value : value, range);
            }
        } else {
            fits = TestRealCandidate(start, q, intFirst, intLast, c == u'-', fraction, range);
        }
        const char16_t* first = start;
        const char16_t* last = q;
        if (fits && TestAffixes(range, first, last, from, limit)) {
            match[0] = first;
            match[1] = last;
            return true;
        }
        p = q;
    }
    return false;
}

bool IPv4Forward(const char16_t* from, const char16_t* limit, const CNumRange& range, const char16_t* match[2])
{
    const char16_t* p = from;
    while (p < limit) {
        if (!IsIPv4Unit(*p)) {
            ++p;
            continue;
        }
        const char16_t* runEnd = p;
        while (runEnd < limit && IsIPv4Unit(*runEnd))
            ++runEnd;
        if (*p != u'.') {
            const char16_t* q = p;
            uint32_t value = 0;
            if (ParseIPv4Text(&q, runEnd, &value) && q == runEnd) {
                const char16_t* first = p;
                const char16_t* last = q;
                if (NumRangeTestIPv4(value, range, first, last, from, limit)) {
                    match[0] = first;
                    match[1] = last;
                    return true;
                }
            }
        }
        p = runEnd;
    }
    return false;
}

/// The form rules of an IPv6 candidate of n units (before its conversion).
bool IsIPv6Form(const char16_t* text, ptrdiff_t n)
{
    if (n < 3 || n > 39)
        return false;
    int colons = 0, doubles = 0;
    ptrdiff_t groupStart = 0;
    for (ptrdiff_t i = 0; i <= n; ++i) {
        if (i < n && text[i] != u':')
            continue;
        const ptrdiff_t digits = i - groupStart;
        if (digits > 4 || (digits >= 2 && text[groupStart] == u'0'))
            return false;
        if (i < n) {
            ++colons;
            if (i + 1 < n && text[i + 1] == u':') {
                if (i + 2 < n && text[i + 2] == u':')
                    return false;
                ++doubles;
            }
        }
        groupStart = i + 1;
    }
    return colons >= 2 && colons <= 7 && doubles <= 1 && (doubles == 1 || colons == 7);
}

bool IPv6Value(const char16_t* first, const char16_t* last, uint64_t& high, uint64_t& low)
{
    if (!IsIPv6Form(first, last - first))
        return false;
    uint8_t bytes[16];
    if (!ParseIPv6(first, last, bytes))
        return false;
    high = low = 0;
    for (int i = 0; i < 8; ++i) {
        high = high << 8 | bytes[i];
        low = low << 8 | bytes[8 + i];
    }
    return true;
}

bool IPv6Forward(const char16_t* from, const char16_t* limit, const CNumRange& range, const char16_t* match[2])
{
    const char16_t* p = from;
    while (p < limit) {
        if (!IsIPv6Unit(*p)) {
            ++p;
            continue;
        }
        const char16_t* runEnd = p;
        while (runEnd < limit && IsIPv6Unit(*runEnd))
            ++runEnd;
        uint64_t high = 0, low = 0;
        if (runEnd - p < IPv6CutUnits && IPv6Value(p, runEnd, high, low)) {
            const char16_t* first = p;
            const char16_t* last = runEnd;
            if (NumRangeTestIPv6(high, low, range, first, last, from, limit)) {
                match[0] = first;
                match[1] = last;
                return true;
            }
        }
        p = runEnd;
    }
    return false;
}

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

/// The date at p by the range's formats (the first that reads one decides), or null.
const char16_t* ParseDateAt(const char16_t* p, const char16_t* limit, const CNumRange& range, ov_date_time& date)
{
    return NumRangeParseDate(p, limit, range.m_aDateFormats, date);
}

// ---- backward scans -------------------------------------------------------------------

const char16_t* RunStart(const char16_t* e, const char16_t* lineStart, bool (*is)(char16_t))
{
    while (e > lineStart && is(e[-1]))
        --e;
    return e;
}

}  // namespace

bool NumRangeTestInteger(int64_t value, const CNumRange& range, const char16_t*& first, const char16_t*& last,
                         const char16_t* lowest, const char16_t* limit)
{
    return IntegerInRange(value, range) && TestAffixes(range, first, last, lowest, limit);
}

bool NumRangeTestReal(double value, const CNumRange& range, const char16_t*& first, const char16_t*& last,
                      const char16_t* lowest, const char16_t* limit)
{
    return RealInRange(value, range) && TestAffixes(range, first, last, lowest, limit);
}

bool NumRangeTestIPv4(uint32_t value, const CNumRange& range, const char16_t*& first, const char16_t*& last,
                      const char16_t* lowest, const char16_t* limit)
{
    if (value < range.m_nIPv4Min || value > range.m_nIPv4Max)
        return false;
    if (range.m_nStep > 1 && (int64_t(value) - int64_t(range.m_nIPv4Base)) % range.m_nStep != 0)
        return false;
    return TestAffixes(range, first, last, lowest, limit);
}

bool NumRangeTestIPv6(uint64_t high, uint64_t low, const CNumRange& range, const char16_t*& first,
                      const char16_t*& last, const char16_t* lowest, const char16_t* limit)
{
    const u128 value = u128(high) << 64 | low;
    const u128 min = u128(range.m_nIPv6MinHi) << 64 | range.m_nIPv6MinLo;
    const u128 max = u128(range.m_nIPv6MaxHi) << 64 | range.m_nIPv6MaxLo;
    if (value < min || value > max)
        return false;
    if (range.m_nStep > 1) {
        // The whole 128-bit distance from the base, whichever side the value lies on.
        const u128 base = u128(range.m_nIPv6BaseHi) << 64 | range.m_nIPv6BaseLo;
        const u128 distance = value >= base ? value - base : base - value;
        if (distance % u128(range.m_nStep) != 0)
            return false;
    }
    return TestAffixes(range, first, last, lowest, limit);
}

namespace {

/// The date-time order as two keys compared in turn: year, month, day and hour, then
/// minute, second and millisecond, where 1000 (the instant just before the written
/// time) sorts below every other millisecond. The day of the week plays no part.
struct CDateKey {
    uint64_t high, low;
};

CDateKey DateKey(const ov_date_time& d)
{
    const uint64_t ms = d.m_wMilliseconds == 1000 ? 0 : uint64_t(d.m_wMilliseconds) + 1;
    return {uint64_t(d.m_wYear) << 48 | uint64_t(d.m_wMonth) << 32 | uint64_t(d.m_wDay) << 16 | d.m_wHour,
            uint64_t(d.m_wMinute) << 40 | uint64_t(d.m_wSecond) << 20 | ms};
}

bool KeyNotBelow(const CDateKey& a, const CDateKey& b)
{
    return a.high > b.high || (a.high == b.high && a.low >= b.low);
}

}  // namespace

bool NumRangeDateInRange(const ov_date_time& value, const ov_date_time& min, const ov_date_time& max)
{
    const CDateKey v = DateKey(value);
    return KeyNotBelow(v, DateKey(min)) && KeyNotBelow(DateKey(max), v);
}

bool NumRangeTestDate(const ov_date_time& value, const CNumRange& range, const char16_t*& first,
                      const char16_t*& last, const char16_t* lowest, const char16_t* limit)
{
    return NumRangeDateInRange(value, range.m_dateMin, range.m_dateMax) &&
           TestAffixes(range, first, last, lowest, limit);
}

int FindNumRangeDateForward(const char16_t* textStart, const char16_t* searchStart, const char16_t* textEnd,
                            const CNumRange& range, const char16_t* match[2], ov::CLocalTime& time)
{
    const char16_t* p = searchStart;
    while (p < textEnd) {
        if (p > textStart && IsDigit(p[-1]))
            while (p < textEnd && IsDigit(*p))
                ++p;
        while (p < textEnd && IsBlank(*p))
            ++p;
        if (p >= textEnd)
            break;
        // The date is read within the limit: one that would run past it is no date here.
        if (const char16_t* end = ParseDateAt(p, textEnd, range, time)) {
            const char16_t* first = p;
            const char16_t* last = end;
            if (NumRangeTestDate(time, range, first, last, searchStart, textEnd)) {
                match[0] = first;
                match[1] = last;
                return 1;
            }
            p = end;
            continue;
        }
        const bool digit = IsDigit(*p);
        ++p;
        if (digit)
            while (p < textEnd && IsDigit(*p))
                ++p;
    }
    return 0;
}

bool FindNumRangeInString(const char16_t* from, const char16_t* lineStart, const char16_t* limit,
                          const CNumRange& range, const char16_t* match[2], ov_date_time* date)
{
    if (range.m_bIPv4)
        return IPv4Forward(from, limit, range, match);
    if (range.m_bIPv6)
        return IPv6Forward(from, limit, range, match);
    if (range.m_bDate) {
        ov_date_time local{};
        return FindNumRangeDateForward(lineStart, from, limit, range, match, date ? *date : local) != 0;
    }
    if (range.m_bInteger) {
        if (const ov::kernels::PFN_DIGIT_MASKS digitMasks = ov::kernels::DigitMasksKernel();
            digitMasks && ScansIntegersByRuns(range))
            return IntegerForwardByRuns(from, limit, range, match, digitMasks, ov::kernels::DigitLooksKernel());
        return IntegerForward(from, limit, range, match);
    }
    return RealForward(from, limit, range, match);
}

bool FindNumRangeIntegers(const char16_t* from, const char16_t* limit, const CNumRange& range,
                          PFN_NUM_RANGE_TAKE take, void* context)
{
    const char16_t* match[2] = {};
    if (!range.m_bInteger || range.m_bDate || range.m_bIPv4 || range.m_bIPv6) {
        // Other kinds: one scan from each point take goes on from.
        while (FindNumRangeInString(from, from, limit, range, match))
            if (!(from = take(context, match)))
                return true;
        return false;
    }
    if (const ov::kernels::PFN_DIGIT_MASKS digitMasks = ov::kernels::DigitMasksKernel();
        digitMasks && ScansIntegersByRuns(range))
        return IntegerForwardByRuns(from, limit, range, match, digitMasks, ov::kernels::DigitLooksKernel(), take,
                                    context);
    while (IntegerForward(from, limit, range, match))
        if (!(from = take(context, match)))
            return true;
    return false;
}

bool FindNumRangeIntegersWith(const char16_t* from, const char16_t* limit, const CNumRange& range,
                              PFN_NUM_RANGE_TAKE take, void* context, ov::kernels::PFN_DIGIT_MASKS digitMasks,
                              ov::kernels::PFN_DIGIT_LOOKS digitLooks)
{
    if (!range.m_bInteger || range.m_bDate || range.m_bIPv4 || range.m_bIPv6 || !ScansIntegersByRuns(range) ||
        !digitMasks || !digitLooks)
        return FindNumRangeIntegers(from, limit, range, take, context);
    const char16_t* match[2] = {};
    return IntegerForwardByRuns(from, limit, range, match, digitMasks, digitLooks, take, context);
}

bool FindNumRangeIPv4Backward(const char16_t* from, const char16_t* lineStart, const char16_t* limit,
                              const CNumRange& range, const char16_t* match[2])
{
    const char16_t* p = from;
    while (p > lineStart) {
        if (!IsIPv4Unit(p[-1])) {
            --p;
            continue;
        }
        const char16_t* end = p;
        const char16_t* runStart = RunStart(end, lineStart, IsIPv4Unit);
        // Four groups of digits separated by single dots, back from the run's end.
        const char16_t* s = end;
        bool four = true;
        for (int group = 0; group < 4 && four; ++group) {
            if (group > 0) {
                if (s > runStart && s[-1] == u'.')
                    --s;
                else
                    four = false;
            }
            const char16_t* d = RunStart(s, runStart, IsDigit);
            four = four && d < s;
            s = d;
        }
        // The address is the whole run, as the forward scan reads it.
        if (four && s == runStart) {
            const char16_t* q = s;
            uint32_t value = 0;
            if (ParseIPv4Text(&q, end, &value) && q == end) {
                const char16_t* first = s;
                const char16_t* last = end;
                if (NumRangeTestIPv4(value, range, first, last, lineStart, limit)) {
                    match[0] = first;
                    match[1] = last;
                    return true;
                }
            }
        }
        p = runStart;
    }
    return false;
}

bool FindNumRangeIPv6Backward(const char16_t* from, const char16_t* lineStart, const char16_t* limit,
                              const CNumRange& range, const char16_t* match[2])
{
    const char16_t* p = from;
    while (p > lineStart) {
        if (!IsIPv6Unit(p[-1])) {
            --p;
            continue;
        }
        const char16_t* end = p;
        const char16_t* runStart = RunStart(end, lineStart, IsIPv6Unit);
        uint64_t high = 0, low = 0;
        if (end - runStart < IPv6CutUnits && IPv6Value(runStart, end, high, low)) {
            const char16_t* first = runStart;
            const char16_t* last = end;
            if (NumRangeTestIPv6(high, low, range, first, last, lineStart, limit)) {
                match[0] = first;
                match[1] = last;
                return true;
            }
        }
        p = runStart;
    }
    return false;
}

bool FindNumRangeDateBackward(const char16_t* from, const char16_t* lineStart, const char16_t* limit,
                              const CNumRange& range, const char16_t* match[2], ov_date_time* date)
{
    ov_date_time local{};
    ov_date_time& value = date ? *date : local;
    // Each unit leftwards from the search start is a position to try, except spaces and
    // tabs and the inside of a digit run (a run is tried from its first digit).
    const char16_t* p = from;
    while (p > lineStart) {
        --p;
        if (IsBlank(*p))
            continue;
        if (IsDigit(*p))
            p = RunStart(p, lineStart, IsDigit);
        if (const char16_t* end = ParseDateAt(p, limit, range, value)) {
            const char16_t* first = p;
            const char16_t* last = end;
            if (end <= from && NumRangeTestDate(value, range, first, last, lineStart, limit)) {
                match[0] = first;
                match[1] = last;
                return true;
            }
        }
    }
    return false;
}

bool FindNumRangeIntegerBackward(const char16_t* from, const char16_t* lineStart, const char16_t* limit,
                                 const CNumRange& range, const char16_t* match[2])
{
    const char16_t decimal = range.m_chDecimal;
    const char16_t* p = from;
    while (p > lineStart) {
        if (!IsDigit(p[-1])) {
            --p;
            continue;
        }
        const char16_t* end = p;
        const char16_t* digits = RunStart(end, lineStart, IsDigit);
        const char16_t* start = digits > lineStart && digits[-1] == u'-' ? digits - 1 : digits;
        p = start;
        // Parts of a real number: before a decimal separator, after one, or an exponent.
        if (end < limit && *end == decimal)
            continue;
        if (start > lineStart && start[-1] == decimal)
            continue;
        if (start - lineStart >= 2 && (start[-1] == u'+' || start[-1] == u'-') && start[-2] == u'e')
            continue;
        if (end - start > MaxIntegerUnits)
            continue;
        int64_t value = DigitValue(digits, end);
        if (start < digits)
            value = -value;
        const char16_t* first = start;
        const char16_t* last = end;
        if (NumRangeTestInteger(value, range, first, last, lineStart, limit)) {
            match[0] = first;
            match[1] = last;
            return true;
        }
    }
    return false;
}

bool FindNumRangeRealBackward(const char16_t* from, const char16_t* lineStart, const char16_t* limit,
                              const CNumRange& range, const char16_t* match[2])
{
    const char16_t decimal = range.m_chDecimal;
    const char16_t group = range.m_chGroup;
    const char16_t* p = from;
    while (p > lineStart) {
        const char16_t c = p[-1];
        if (!IsDigit(c) && c != decimal) {
            --p;
            continue;
        }
        const char16_t* end = p;
        const char16_t* runStart = end;
        bool hasDecimal = false, hasDigit = false;
        while (runStart > lineStart) {
            const char16_t u = runStart[-1];
            if (IsDigit(u))
                hasDigit = true;
            else if (u == decimal)
                hasDecimal = true;
            else if (group == 0 || u != group)
                break;
            --runStart;
        }
        const bool negative = runStart > lineStart && runStart[-1] == u'-';
        const char16_t* start = negative ? runStart - 1 : runStart;
        p = start;
        if (!hasDigit)
            continue;
        bool fits = false;
        if (!hasDecimal) {
            if (end - start <= MaxIntegerUnits) {
                const int64_t value = DigitValue(runStart, end);
                fits = IntegerInRange(negative ? -value : value, range);
            }
        } else {
            const char16_t* intLast = runStart;
            while (intLast < end && *intLast != decimal)
                ++intLast;
            fits = TestRealCandidate(start, end, runStart, intLast, negative, true, range);
        }
        const char16_t* first = start;
        const char16_t* last = end;
        if (fits && TestAffixes(range, first, last, lineStart, limit)) {
            match[0] = first;
            match[1] = last;
            return true;
        }
    }
    return false;
}

bool FindNumRangeInStringBackward(const char16_t* from, const char16_t* lineStart, const char16_t* limit,
                                  const CNumRange& range, const char16_t* match[2], ov_date_time* date)
{
    if (range.m_bIPv4)
        return FindNumRangeIPv4Backward(from, lineStart, limit, range, match);
    if (range.m_bIPv6)
        return FindNumRangeIPv6Backward(from, lineStart, limit, range, match);
    if (range.m_bDate)
        return FindNumRangeDateBackward(from, lineStart, limit, range, match, date);
    if (range.m_bInteger)
        return FindNumRangeIntegerBackward(from, lineStart, limit, range, match);
    return FindNumRangeRealBackward(from, lineStart, limit, range, match);
}

bool ParseIpAddress(const char16_t* text, uint64_t& high, uint64_t& low)
{
    ptrdiff_t n = 0;
    while (n < IPv6CutUnits && IsIPv6Unit(text[n]))
        ++n;
    return text[n] == 0 && IPv6Value(text, text + n, high, low);
}
