// The integer scan by digit runs (the SSE2 and AVX2 kernel families) against the scan unit
// by unit (the scalar family): seeded lines of digits, signs, separators, exponents, letters,
// non-ASCII units and digits of other scripts, seeded ranges (bounds of every digit count,
// both signs, steps, prefixes and suffixes, decimal and group separators), every match
// stepped through from every start, with limits at every unit near the vector widths; long
// texts with NUL, surrogates and line ends over several blocks of masks, ending against an
// unreadable page.

#include "core/runtime/kernels/kernel_table.h"
#include "core/search/num_range_match.h"
#include "tests/runtime/kernels/kernel_test_util.h"
#include "tests/support/text/units_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

/// The families a test pass runs under, the scalar one (the reference) first.
std::vector<ov::EKernelSelection> Families()
{
    std::vector<ov::EKernelSelection> families = {ov::EKernelSelection::Scalar};
#if defined(__x86_64__)
    families.push_back(ov::EKernelSelection::Sse2);
    if (__builtin_cpu_supports("avx2"))
        families.push_back(ov::EKernelSelection::Avx2);
#endif
    return families;
}

/// Puts the family a test found back after it.
struct CFamilyScope {
    ~CFamilyScope() { ov::SetVectorKernelsUpTo(was); }
    const ov::EKernelSelection was = ov::KernelSelection();
};

const char* FamilyName(ov::EKernelSelection family)
{
    switch (family) {
    case ov::EKernelSelection::Avx2:
        return "avx2";
    case ov::EKernelSelection::Sse2:
        return "sse2";
    case ov::EKernelSelection::Scalar:
        break;
    }
    return "scalar";
}

/// A line in a heap block of its exact size, so a read past it is caught by the address
/// sanitizer, or (guarded) ending against an unreadable page, so a read past it faults in
/// every build.
struct CExactLine {
    explicit CExactLine(const std::u16string& text, bool guarded = false) : n(text.size())
    {
        if (guarded) {
            guard = std::make_unique<ov::test::CGuardedBuffer<char16_t>>(text.data(), text.size());
            return;
        }
        p.reset(new char16_t[text.size()]);
        std::copy(text.begin(), text.end(), p.get());
    }
    const char16_t* begin() const { return guard ? guard->data() : p.get(); }
    size_t n;
    std::unique_ptr<char16_t[]> p;
    std::unique_ptr<ov::test::CGuardedBuffer<char16_t>> guard;
};

/// The text with units outside printable ASCII as \\uXXXX, for failure messages.
std::string Shown(const std::u16string& text)
{
    return PrintableUnits(text);
}

/// Every forward result as offsets: for each start in starts, the matches stepped through
/// to limit (each search from the previous match's end), -1 closing each start's list.
std::vector<int64_t> Scan(const CNumRange& range, const std::u16string& text, const std::vector<size_t>& starts,
                          size_t limit, bool guarded = false)
{
    const CExactLine line(text.substr(0, limit), guarded);
    std::vector<int64_t> out;
    for (size_t start : starts) {
        const char16_t* from = line.begin() + start;
        const char16_t* const end = line.begin() + limit;
        while (from <= end) {
            const char16_t* m[2] = {nullptr, nullptr};
            if (!FindNumRangeInString(from, line.begin(), end, range, m))
                break;
            out.push_back(m[0] - line.begin());
            out.push_back(m[1] - line.begin());
            from = m[1] > from ? m[1] : from + 1;
        }
        out.push_back(-1);
    }
    return out;
}

/// Units the seeded lines are made of, digits most often.
const std::u16string Units = std::u16string(u"0123456789012345678900000-----++,,,...eeE  ab\t$k\u00E9\u0660\u0669"
                                            u"\uFF10\uFF19\u0130\u3030\u8030") +
                             char16_t(0xD83D) + char16_t(0xDE00);

std::u16string SeededLine(std::mt19937_64& rng, size_t n)
{
    // Units between numbers: without separators, then with them.
    const std::u16string plain = u"-- ab\te$k\u00E9\u0660\uFF10\u3030\u8030";
    const std::u16string marks = u".,.-.-,e+";
    std::u16string text;
    const int style = int(rng() % 4);
    while (text.size() < n) {
        if (style == 0) {
            text += Units[rng() % Units.size()];
            continue;
        }
        // Numbers of 1 to 22 digits (some with leading zeros) between a few other units;
        // in style 3 a separator only now and then, so that long stretches hold none. Now
        // and then a run of 60 to 320 digits (across words and block ends), or one that
        // ends exactly at a word's end.
        size_t digits = 1 + rng() % (style == 1 ? 8 : 22);
        if (const size_t toWordEnd = 64 - text.size() % 64; rng() % 6 == 0 && toWordEnd <= 18)
            digits = toWordEnd;
        else if (rng() % 24 == 0)
            digits = 60 + rng() % 261;
        for (size_t i = 0; i < digits; ++i)
            text += char16_t(u'0' + (rng() % 4 == 0 ? 0 : rng() % 10));
        for (size_t i = 0, gap = rng() % 4; i <= gap; ++i) {
            const bool mark = style == 3 ? rng() % 60 == 0 : rng() % 3 == 0;
            text += mark ? marks[rng() % marks.size()] : plain[rng() % plain.size()];
        }
    }
    text.resize(n);
    return text;
}

void SeededRange(std::mt19937_64& rng, CNumRange& range)
{
    static const int64_t Pow10[] = {1, 10, 100, 1000, 100000, 10000000, 1000000000000LL, 100000000000000000LL};
    auto bound = [&] {
        const int64_t scale = Pow10[rng() % std::size(Pow10)];
        const int64_t value = int64_t(rng() % uint64_t(scale * 9 + 1));
        return rng() % 4 == 0 ? -value : value;
    };
    range.m_bInteger = true;
    int64_t low = bound(), high = bound();
    if (low > high)
        std::swap(low, high);
    switch (rng() % 8) {
    case 0:
        low = INT64_MIN;
        break;
    case 1:
        high = INT64_MAX;
        break;
    case 2: {
        // Bounds of one digit count.
        const int count = 1 + int(rng() % 17);
        int64_t unit = 1;
        for (int i = 1; i < count; ++i)
            unit *= 10;
        low = unit + int64_t(rng() % uint64_t(unit * 9));
        high = low + int64_t(rng() % uint64_t(unit * 10 - low));
        break;
    }
    default:
        break;
    }
    range.SetRealBounds(double(low), true, double(high), rng() % 2 == 0);
    range.m_nMin = low;
    range.m_nMax = high;
    range.m_nStep = rng() % 5 == 0 ? int64_t(2 + rng() % 5) : 0;
    range.m_nStepBase = low == INT64_MIN ? 0 : low;
    range.m_chDecimal = rng() % 4 == 0 ? u',' : u'.';
    range.m_chGroup = rng() % 3 == 0 ? (range.m_chDecimal == u',' ? u'.' : u',') : 0;
    if (rng() % 6 == 0)
        range.m_sPrefix = u"$";
    if (rng() % 6 == 0)
        range.m_sSuffix = rng() % 2 ? u"k" : u"e";
    range.m_bMatchCase = rng() % 2 == 0;
}

/// Where a taker goes on after a match: from its end (or one unit on), from one unit after
/// its start (often a digit inside the match), or from a seeded point from one unit after
/// its start to three units past its end (at most the limit).
enum class EStep { End, Inside, Seeded };

struct CStepper {
    EStep step;
    std::mt19937_64 rng;
    const char16_t* limit;

    const char16_t* Next(const char16_t* const m[2])
    {
        switch (step) {
        case EStep::End:
            return m[1] > m[0] ? m[1] : m[0] + 1;
        case EStep::Inside:
            return m[0] + 1;
        case EStep::Seeded:
            break;
        }
        const char16_t* const next = m[0] + 1 + rng() % uint64_t(m[1] - m[0] + 3);
        return next < limit ? next : limit;
    }
};

/// Scan's matches through FindNumRangeIntegers: one scan from each start, the taker going on
/// as step says; the same through repeated FindNumRangeInString (ScanRepeated).
std::vector<int64_t> ScanEach(const CNumRange& range, const std::u16string& text, const std::vector<size_t>& starts,
                              size_t limit, EStep step, uint64_t seed, bool guarded = false)
{
    const CExactLine line(text.substr(0, limit), guarded);
    struct CTaker {
        const char16_t* base;
        std::vector<int64_t> out;
        CStepper stepper;
        static const char16_t* Take(void* context, const char16_t* const m[2])
        {
            CTaker& taker = *static_cast<CTaker*>(context);
            taker.out.push_back(m[0] - taker.base);
            taker.out.push_back(m[1] - taker.base);
            return taker.stepper.Next(m);
        }
    } taker{line.begin(), {}, {step, std::mt19937_64(seed), line.begin() + limit}};
    for (size_t start : starts) {
        EXPECT_FALSE(
            FindNumRangeIntegers(line.begin() + start, line.begin() + limit, range, &CTaker::Take, &taker));
        taker.out.push_back(-1);
    }
    return taker.out;
}

/// ScanEach's stepping through repeated FindNumRangeInString.
std::vector<int64_t> ScanRepeated(const CNumRange& range, const std::u16string& text, const std::vector<size_t>& starts,
                                  size_t limit, EStep step, uint64_t seed, bool guarded = false)
{
    const CExactLine line(text.substr(0, limit), guarded);
    CStepper stepper{step, std::mt19937_64(seed), line.begin() + limit};
    std::vector<int64_t> out;
    for (size_t start : starts) {
        const char16_t* from = line.begin() + start;
        const char16_t* const end = line.begin() + limit;
        const char16_t* m[2] = {nullptr, nullptr};
        while (FindNumRangeInString(from, from, end, range, m)) {
            out.push_back(m[0] - line.begin());
            out.push_back(m[1] - line.begin());
            from = stepper.Next(m);
        }
        out.push_back(-1);
    }
    return out;
}

TEST(NumRangeRuns, EveryFamilyFindsWhatTheUnitScanFinds)
{
    CFamilyScope restore;
    const std::vector<ov::EKernelSelection> families = Families();
    std::mt19937_64 rng(170);
    for (int round = 0; round < 1500; ++round) {
        CNumRange range;
        SeededRange(rng, range);
        const size_t n = rng() % 4 == 0 ? rng() % 20 : rng() % 1200;
        const std::u16string text = SeededLine(rng, n);
        // Starts: the line's start and a few others, in runs and between them.
        std::vector<size_t> starts = {0};
        for (int i = 0; i < 4 && n > 0; ++i)
            starts.push_back(rng() % n);
        // Limits: the line's end and every unit near the window and vector widths.
        std::vector<size_t> limits = {n};
        for (size_t k : {size_t(7), size_t(8), size_t(9), size_t(15), size_t(16), size_t(17), size_t(31),
                         size_t(32), size_t(33), size_t(63), size_t(64), size_t(65), size_t(127), size_t(128),
                         size_t(129), size_t(255), size_t(256), size_t(257), size_t(300 + rng() % 64), size_t(319),
                         size_t(320), size_t(321), size_t(511), size_t(512), size_t(513), size_t(767), size_t(768),
                         size_t(769)})
            if (k < n)
                limits.push_back(k);
        for (size_t limit : limits) {
            std::vector<size_t> inside;
            for (size_t s : starts)
                if (s <= limit)
                    inside.push_back(s);
            std::vector<int64_t> want;
            for (ov::EKernelSelection family : families) {
                ov::SetVectorKernelsUpTo(family);
                const std::vector<int64_t> got = Scan(range, text, inside, limit);
                // The scan handing every match to a taker finds what repeated scans find.
                const uint64_t seed = rng();
                for (EStep step : {EStep::End, EStep::Inside, EStep::Seeded})
                    ASSERT_EQ(ScanEach(range, text, inside, limit, step, seed),
                              ScanRepeated(range, text, inside, limit, step, seed))
                        << FamilyName(family) << " round " << round << " limit " << limit << " step "
                        << int(step) << " text " << Shown(text.substr(0, limit));
                if (family == ov::EKernelSelection::Scalar) {
                    want = got;
                    continue;
                }
                ASSERT_EQ(got, want) << FamilyName(family) << " round " << round << " limit " << limit
                                     << " min " << range.m_nMin << " max " << range.m_nMax << " step "
                                     << range.m_nStep << " group " << int(range.m_chGroup) << " decimal "
                                     << int(range.m_chDecimal) << " starts " << ::testing::PrintToString(inside)
                                     << " text " << Shown(text.substr(0, limit));
            }
        }
    }
}

/// A long seeded text: numbers of 1 to 22 digits (leading zeros, a sign or a separator beside
/// them now and then) placed often at the vector, word and block edges (offsets near multiples
/// of 16, 32, 64 and 448 units), runs of 60 to 700 digits, and between them plain units, NUL,
/// lone and paired surrogates and line ends (CR, LF, CR LF).
std::u16string SeededLongText(std::mt19937_64& rng, size_t n)
{
    static const std::u16string Between[] = {u" ", u",", u"\t", u"x", u"\r", u"\n", u"\r\n", u"-", u"+",
                                             u".", u"e", u"e-", u".-", u"$", u"k", std::u16string(1, u'\0'),
                                             std::u16string(1, char16_t(0xD83D)), std::u16string(1, char16_t(0xDE00)),
                                             u"\U0001F600", u"\u0660", u"\u3030", u"\uFF10"};
    static const size_t Edges[] = {16, 32, 64, 448};
    std::u16string text;
    while (text.size() < n) {
        // Half the time the next number starts or ends at an edge (plus or minus a unit).
        size_t digits = 1 + rng() % 22;
        if (rng() % 2) {
            const size_t edge = Edges[rng() % std::size(Edges)];
            const size_t to = edge - text.size() % edge;
            const size_t gap = (to + edge - 1 + rng() % 3) % edge;
            if (rng() % 2) {
                for (size_t i = 0; i < gap && text.size() < n; ++i)
                    text += u'x';
            } else if (to <= 22 && to > 0) {
                digits = to;
            }
        }
        if (rng() % 30 == 0)
            digits = 60 + rng() % 641;
        const bool zero = rng() % 6 == 0;
        for (size_t i = 0; i < digits; ++i)
            text += char16_t(u'0' + (zero && i == 0 ? 0 : rng() % 10));
        for (size_t i = 0, gap = rng() % 3; i <= gap; ++i)
            text += Between[rng() % (rng() % 3 == 0 ? std::size(Between) : 3)];
    }
    text.resize(n);
    return text;
}

/// Bounds of one digit count and no negative number half the time (the first-digit rule, as
/// [100000, 200000) has it), else SeededRange's.
void SeededLongRange(std::mt19937_64& rng, CNumRange& range)
{
    SeededRange(rng, range);
    if (rng() % 2)
        return;
    const int count = 1 + int(rng() % 9);
    int64_t unit = 1;
    for (int i = 1; i < count; ++i)
        unit *= 10;
    const int64_t low = unit * int64_t(1 + rng() % 9) + int64_t(rng() % 3 == 0 ? rng() % uint64_t(unit) : 0);
    const int64_t high = low + int64_t(rng() % uint64_t(unit * 10 - low));
    range.SetRealBounds(double(low), true, double(high), true);
    range.m_nMin = low;
    range.m_nMax = high;
    range.m_nStepBase = low;
    range.m_sPrefix.clear();
    range.m_sSuffix.clear();
}

/// The seeded long text with grouped numbers ("d,ddd,ddd" in the range's group mark, which
/// the range is given when it has none) written over it, often at the block and word edges
/// (near multiples of 64 and 448 units), and half the time the range's bounds taken around one
/// of them (so the grouped number fits), with no step, prefix or suffix.
std::u16string SeededGroupedText(std::mt19937_64& rng, CNumRange& range, size_t n)
{
    std::u16string text = SeededLongText(rng, n);
    if (range.m_chGroup == 0)
        range.m_chGroup = range.m_chDecimal == u',' ? u'.' : u',';
    const int count = 1 + int(rng() % 12);
    const int boundsFrom = rng() % 2 ? int(rng() % count) : -1;
    for (int i = 0; i < count; ++i) {
        const int digits = 4 + int(rng() % 8);
        int64_t value = 1 + int64_t(rng() % 9);
        for (int d = 1; d < digits; ++d)
            value = value * 10 + int64_t(rng() % 10);
        const bool negative = rng() % 4 == 0;
        std::u16string number;
        const std::string plain = std::to_string(value);
        for (size_t d = 0; d < plain.size(); ++d) {
            if (d > 0 && (plain.size() - d) % 3 == 0)
                number += range.m_chGroup;
            number += char16_t(plain[d]);
        }
        number = (negative ? u" -" : u" ") + number + u" ";
        if (number.size() >= n)
            continue;
        size_t at = rng() % (n - number.size());
        if (rng() % 2) {
            // Its first digit, a mark or its end one unit off a word or block edge.
            const size_t edge = rng() % 2 ? 64 : 448;
            const size_t unit = (at / edge + 1) * edge + rng() % 3 - 1;
            const size_t off = rng() % number.size();
            if (unit >= off && unit - off + number.size() <= n)
                at = unit - off;
        }
        text.replace(at, number.size(), number);
        if (i == boundsFrom) {
            const int64_t signedValue = negative ? -value : value;
            const int64_t low = signedValue - int64_t(rng() % 1000), high = signedValue + int64_t(rng() % 1000);
            range.SetRealBounds(double(low), true, double(high), true);
            range.m_nMin = low;
            range.m_nMax = high;
            range.m_nStep = 0;
            range.m_nStepBase = low;
            range.m_sPrefix.clear();
            range.m_sSuffix.clear();
        }
    }
    return text;
}

TEST(NumRangeRuns, EveryFamilyFindsWhatTheUnitScanFindsInLongTextsBeforeAnUnreadablePage)
{
    CFamilyScope restore;
    const std::vector<ov::EKernelSelection> families = Families();
    std::mt19937_64 rng(448);
    // From round 300 on, with grouped numbers written over the text.
    for (int round = 0; round < 500; ++round) {
        CNumRange range;
        SeededLongRange(rng, range);
        const size_t n = 300 + rng() % 2400;
        const std::u16string text = round < 300 ? SeededLongText(rng, n) : SeededGroupedText(rng, range, n);
        std::vector<size_t> starts = {0, rng() % n, rng() % n};
        // Limits: the text's end and units at block and word edges (blocks of 448 units, each
        // reading one more word; a block going on from a whole one takes its last word); each
        // text ends at its limit against an unreadable page.
        std::vector<size_t> limits = {n};
        for (size_t edge : {size_t(448), size_t(512), size_t(896), size_t(960), size_t(1344), size_t(1408),
                            size_t(1792), size_t(1856), size_t(2240), size_t(2304)})
            for (size_t k : {edge - 1, edge, edge + 1})
                if (k < n)
                    limits.push_back(k);
        limits.push_back(rng() % n);
        for (size_t limit : limits) {
            std::vector<size_t> inside;
            for (size_t s : starts)
                if (s <= limit)
                    inside.push_back(s);
            std::vector<int64_t> want, wantEach;
            const uint64_t seed = rng();
            for (ov::EKernelSelection family : families) {
                ov::SetVectorKernelsUpTo(family);
                const std::vector<int64_t> got = Scan(range, text, inside, limit, true);
                const std::vector<int64_t> each = ScanEach(range, text, inside, limit, EStep::End, seed, true);
                if (family == ov::EKernelSelection::Scalar) {
                    want = got;
                    wantEach = each;
                    ASSERT_EQ(each, ScanRepeated(range, text, inside, limit, EStep::End, seed, true));
                    continue;
                }
                ASSERT_EQ(got, want) << FamilyName(family) << " round " << round << " limit " << limit << " min "
                                     << range.m_nMin << " max " << range.m_nMax << " text "
                                     << Shown(text.substr(0, limit));
                ASSERT_EQ(each, wantEach) << FamilyName(family) << " round " << round << " limit " << limit;
            }
        }
    }
}

struct CRunsCase {
    const char* name;
    std::u16string text;
    int64_t min, max;
    char16_t group;
    std::vector<std::u16string> want;
};

/// The matches from the line's start, each search from the previous match's end.
std::vector<std::u16string> Matches(const CNumRange& range, const std::u16string& text)
{
    const CExactLine line(text);
    std::vector<std::u16string> out;
    const char16_t* from = line.begin();
    const char16_t* m[2] = {nullptr, nullptr};
    while (FindNumRangeInString(from, line.begin(), line.begin() + line.n, range, m)) {
        out.emplace_back(m[0], m[1]);
        from = m[1];
    }
    return out;
}

TEST(NumRangeRuns, CasesOnEveryFamily)
{
    CFamilyScope restore;
    const std::u16string pad(61, u'x');
    const std::u16string digits70(70, u'7');
    const std::u16string long200(200, u'y');
    const CRunsCase cases[] = {
        {"a_run_across_the_window_end", pad + u"123456" + pad, 100000, 200000, 0, {u"123456"}},
        // The second window starts at "15": the decimal separator two units before it makes
        // "15e150" a real number's fraction and exponent.
        {"a_fraction_after_a_minus_at_the_window_start", std::u16string(62, u'x') + u".-15e150" + long200, 100,
         200, 0, {}},
        {"an_exponent_run_after_a_window_without_separators", std::u16string(62, u'x') + u" -15e150" + long200, 100,
         200, 0, {u"150"}},
        {"a_run_of_seventy_digits_is_no_number", digits70 + u" 150", 100, 200, 0, {u"150"}},
        {"eighteen_digits_with_a_minus_are_too_long", u"-123456789012345678 -12345678901234567", INT64_MIN, 0, 0,
         {u"-12345678901234567"}},
        {"fraction_and_exponent_skipped", u"1.150e150 150", 100, 200, 0, {u"150"}},
        {"exponent_of_an_integer_is_a_number", u"15e150", 100, 200, 0, {u"150"}},
        {"minus_zero", u"-0 -00 0", 0, 0, 0, {u"-0", u"-00", u"0"}},
        {"leading_zeros_keep_the_value", u"00000150 0150", 100, 200, 0, {u"00000150", u"0150"}},
        {"date_parts_are_negative", u"2024-150-12", -200, -100, 0, {u"-150"}},
        {"groups_after_three_digits", u"1,500 1500,000 12,345", 1000, 2000, u',', {u"1,500", u"1500"}},
        {"other_scripts_digits_are_no_digits", u"\u0661\u0665\u0660 1\uFF15\uFF100 150", 100, 200, 0, {u"150"}},
        {"units_whose_low_byte_is_a_digit", u"\u3031\u3035\u3030\u0131\u0135\u0130 150", 100, 200, 0, {u"150"}},
        // Runs at the end of a 64-unit word and of a 256-unit block of masks, their counts read
        // on in the next word, and a separator after them there.
        {"a_run_that_fits_ends_at_a_word_end", std::u16string(58, u'x') + u"150000" + long200, 100000, 200000, 0,
         {u"150000"}},
        {"a_run_across_a_word_end_too_long", std::u16string(60, u'x') + u"1500000 150000" + long200, 100000, 200000, 0,
         {u"150000"}},
        {"a_run_across_a_word_end_too_short", std::u16string(62, u'x') + u"1500 150000" + long200, 100000, 200000, 0,
         {u"150000"}},
        {"a_group_after_a_run_across_a_word_end", std::u16string(62, u'x') + u"12,345 345" + long200, 345, 12345,
         u',', {u"12,345", u"345"}},
        {"a_group_after_a_run_at_a_word_end", std::u16string(62, u'x') + u"12,345" + long200, 345, 345, u',', {}},
        {"a_decimal_after_a_run_at_a_word_end", std::u16string(62, u'x') + u"12.345 345" + long200, 345, 345, 0,
         {u"345"}},
        {"a_run_across_a_block_end", std::u16string(254, u'x') + u"123456" + long200, 100000, 200000, 0, {u"123456"}},
        {"a_group_after_a_run_at_a_block_end", std::u16string(254, u'x') + u"12,345" + long200, 345, 345, u',', {}},
        {"a_run_of_two_words_and_more", std::u16string(40, u'x') + std::u16string(150, u'1') + u" 150" + long200, 100,
         200, 0, {u"150"}},
        {"leading_zeros_across_a_word_end", std::u16string(60, u'x') + u"000150 00150" + long200, 100, 200, 0,
         {u"000150", u"00150"}},
        // Bounds of one digit count: the runs of that count whose first digit lies outside the
        // bounds' first digits are passed over, the others read.
        {"first_digits_of_one_count", u"149999 150000 249999 349999 350000 -250000 0250000 1500000" + long200, 150000,
         349999, 0, {u"150000", u"249999", u"349999", u"0250000"}},
        {"first_digits_at_a_word_end", std::u16string(60, u'x') + u"350000 150000" + long200, 150000, 349999, 0,
         {u"150000"}},
        {"first_digits_of_one_digit", u"0 1 5 9 -5 05" + long200, 5, 5, 0, {u"5", u"05"}},
        {"a_minus_at_a_word_end", std::u16string(63, u'x') + u"-150" + long200, -200, -100, 0, {u"-150"}},
        // The run at a word's end is passed over (its count read on is too long) and goes on
        // past the block's end: its digits in the next block begin no number.
        {"a_dropped_run_across_a_block_end", std::u16string(168, u'x') + std::u16string(88, u'1') + u"150 " + long200,
         100, 200, 0, {}},
        // A run at a word's end that fills the next word and ends before a decimal separator
        // further on: the exponent after the separator is part of its real number.
        {"a_run_over_a_whole_word_before_an_exponent", std::u16string(100, u'x') + std::u16string(150, u'1') +
                                                           u".e+150 " + long200,
         100, 200, 0, {}},
        // A run of the one count that fits ending at a word's end before a decimal separator:
        // the exponent after it is part of its real number, whatever its first digit.
        {"a_run_of_one_count_at_a_word_end_before_an_exponent", std::u16string(62, u'x') + u"35.e+15 " + long200, 10,
         19, 0, {}},
        // A block of masks covers 448 units (its eighth word only shows what follows the
        // seventh): runs, separators and first digits at its end and at its words' starts.
        {"a_run_across_a_block_end_of_448", std::u16string(445, u'x') + u"123456" + long200, 100000, 200000, 0,
         {u"123456"}},
        {"a_fraction_after_a_minus_at_a_block_start", std::u16string(446, u'x') + u".-15e150" + long200, 100, 200, 0,
         {}},
        {"a_fraction_after_a_minus_at_the_seventh_words_start", std::u16string(382, u'x') + u".-15e150" + long200, 100,
         200, 0, {}},
        {"a_fraction_after_a_word_end", std::u16string(319, u'x') + u".15e150" + long200, 100, 200, 0, {}},
        {"a_run_of_one_count_at_a_block_end_before_an_exponent", std::u16string(446, u'x') + u"35.e+15 " + long200, 10,
         19, 0, {}},
        {"first_digits_at_a_block_end", std::u16string(442, u'x') + u"350000 150000" + long200, 150000, 349999, 0,
         {u"150000"}},
        {"a_run_filling_the_eighth_word", std::u16string(440, u'x') + std::u16string(80, u'1') + u".e+150 " + long200,
         100, 200, 0, {}},
        {"a_group_after_a_run_at_a_block_end_of_448", std::u16string(446, u'x') + u"12,345" + long200, 345, 345, u',',
         {}},
    };
    for (ov::EKernelSelection family : Families()) {
        ov::SetVectorKernelsUpTo(family);
        for (const CRunsCase& c : cases) {
            SCOPED_TRACE(std::string(FamilyName(family)) + " " + c.name);
            CNumRange range;
            range.m_bInteger = true;
            range.SetRealBounds(double(c.min), true, double(c.max), true);
            range.m_nMin = c.min;
            range.m_nMax = c.max;
            range.m_chGroup = c.group;
            EXPECT_EQ(Matches(range, c.text), c.want);
        }
    }
}

/// A range of another kind handed to the taker: what repeated scans of that kind find.
TEST(NumRangeRuns, OtherKindsThroughTheTaker)
{
    CFamilyScope restore;
    CNumRange real;
    real.m_bInteger = false;
    real.SetRealBounds(1.0, true, 3.0, true);
    CNumRange address;
    address.m_bIPv4 = true;
    address.m_nIPv4Min = 0;
    address.m_nIPv4Max = UINT32_MAX;
    const std::u16string text = u"x 1.5 2 0.5 2.75e0 10.1.2.3 4 1.2.3.4;" + std::u16string(300, u'y') + u" 2.5";
    const std::vector<size_t> starts = {0, 3, 20};
    for (ov::EKernelSelection family : Families()) {
        ov::SetVectorKernelsUpTo(family);
        for (const CNumRange* range : {&real, &address}) {
            SCOPED_TRACE(std::string(FamilyName(family)) + (range == &real ? " real" : " address"));
            const std::vector<int64_t> want = ScanRepeated(*range, text, starts, text.size(), EStep::End, 0);
            EXPECT_GT(want.size(), 2 * starts.size());
            EXPECT_EQ(ScanEach(*range, text, starts, text.size(), EStep::End, 0), want);
        }
    }
}

/// A taker that runs a scan of its own with other bounds (on the same thread) leaves the
/// running scan's matches as they were.
TEST(NumRangeRuns, ATakerThatScansLeavesTheScanAsItWas)
{
    CFamilyScope restore;
    std::u16string text;
    for (int i = 0; i < 40; ++i)
        text += u"x 150 7 1234 199 ";
    CNumRange range;
    range.m_bInteger = true;
    range.SetRealBounds(100.0, true, 200.0, true);
    range.m_nMin = 100;
    range.m_nMax = 200;
    CNumRange other = range;
    other.SetRealBounds(5.0, true, 5.0, true);
    other.m_nMin = other.m_nMax = 5;
    const CExactLine line(text);
    const CExactLine otherLine(std::u16string(300, u'y') + u" 5");
    struct CTaker {
        const char16_t* base;
        const CNumRange* other;
        const CExactLine* otherLine;
        std::vector<int64_t> out;
        static const char16_t* Take(void* context, const char16_t* const m[2])
        {
            CTaker& taker = *static_cast<CTaker*>(context);
            taker.out.push_back(m[0] - taker.base);
            if (taker.other) {
                const char16_t* found[2] = {nullptr, nullptr};
                EXPECT_TRUE(FindNumRangeInString(taker.otherLine->begin(), taker.otherLine->begin(),
                                                 taker.otherLine->begin() + taker.otherLine->n, *taker.other, found));
            }
            return m[1];
        }
    };
    for (ov::EKernelSelection family : Families()) {
        ov::SetVectorKernelsUpTo(family);
        SCOPED_TRACE(FamilyName(family));
        CTaker plain{line.begin(), nullptr, nullptr, {}};
        CTaker scanning{line.begin(), &other, &otherLine, {}};
        EXPECT_FALSE(FindNumRangeIntegers(line.begin(), line.begin() + line.n, range, &CTaker::Take, &plain));
        EXPECT_FALSE(FindNumRangeIntegers(line.begin(), line.begin() + line.n, range, &CTaker::Take, &scanning));
        EXPECT_EQ(plain.out.size(), 80u);
        EXPECT_EQ(scanning.out, plain.out);
    }
}


/// Looks that disagree with the text: every unit of every word a run's first digit.
uint32_t EveryUnitLooks(const ov::kernels::CDigitMasks&, int words, uint64_t, bool, const ov::kernels::CDigitLookRule*,
                        uint64_t* looks)
{
    for (int k = 0; k < words; ++k)
        looks[k] = ~uint64_t(0);
    return (uint32_t(1) << words) - 1;
}

/// Masks that disagree with the text: the vector family's, with the digits of every word
/// cleared (the looks still set).
ov::kernels::PFN_DIGIT_MASKS g_realMasks = nullptr;
void NoDigitMasks(const char16_t* text, int64_t n, ov::kernels::CDigitMarks marks, ov::kernels::CDigitMasks& masks,
                  int64_t firstWord)
{
    g_realMasks(text, n, marks, masks, firstWord);
    for (uint64_t& word : masks.digits)
        word = 0;
}

/// A scan over kernels that disagree with the text (as a text changed under the scan
/// would) always goes on and ends: at a unit that is no digit after a decimal separator, or
/// before one, the unit-by-unit step returns its own start; over masks without digits every
/// run ends at its start. A scan that did not end would hang the test, which the test
/// runner's own limit then reports (the test sets no time bound of its own).
TEST(NumRangeRuns, TheScanEndsWhenTheKernelsDisagreeWithTheText)
{
    std::vector<std::u16string> texts = {u"1.x", u".x", u"x.", u"a.b.c 12.x 3,y -z 7 -.q 8", u"-", u"12,x 5"};
    std::u16string lng;
    for (int i = 0; i < 40; ++i)
        lng += std::u16string(37, u'x') + u".y 42,z -9.-3 ";
    texts.push_back(lng);
    int scans = 0;
    for (ov::EKernelSelection family : Families()) {
        g_realMasks = ov::kernels::DigitMasksFor(family);
        if (!g_realMasks)
            continue;
        const ov::kernels::PFN_DIGIT_MASKS masksOf[] = {g_realMasks, NoDigitMasks};
        for (const ov::kernels::PFN_DIGIT_MASKS masks : masksOf) {
            for (const char16_t group : {u'\0', u','}) {
                for (const std::u16string& text : texts) {
                    CExactLine line(text, true);
                    CNumRange range;
                    range.m_bInteger = true;
                    range.SetRealBounds(-100, true, 100, true);
                    range.m_nMin = -100;
                    range.m_nMax = 100;
                    range.m_chGroup = group;
                    // On from the match's end or one unit past its start, at most a bound
                    // of matches.
                    struct CTake {
                        int count = 0;
                    } take;
                    FindNumRangeIntegersWith(
                        line.begin(), line.begin() + line.n, range,
                        [](void* context, const char16_t* const match[2]) -> const char16_t* {
                            if (++static_cast<CTake*>(context)->count > 100000)
                                return nullptr;
                            return match[1] > match[0] ? match[1] : match[0] + 1;
                        },
                        &take, masks, EveryUnitLooks);
                    EXPECT_LE(take.count, int(text.size()) + 1) << "group " << int(group);
                    ++scans;
                }
            }
        }
    }
    EXPECT_GT(scans, 0);
}
}  // namespace
