// Numbering requests and writers: the start and increment texts read in every format, the
// writers of both widths against a reference formatter on seeded runs, the character run
// and its refusals, the buffer growth and its failure, and cancelling at a report.

#include "core/runtime/host/progress_hooks.h"
#include "core/view/numbering.h"
#include "core/view/numbering_writers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The inner cast to int32_t makes the code negative before it is widened: 0x8007000E becomes
// -2147024882. Widened straight from unsigned it would be 2147942414, which a caller could take
// for a count of units written.
constexpr int64_t OutOfMemory = int64_t(int32_t(0x8007000Eu));
constexpr int64_t Cancelled = int64_t(int32_t(0x80004004u));
constexpr int64_t BadArgument = int64_t(int32_t(0x80070057u));

// Prints printable ASCII as it is and other units as hex, so a failure message shows line feeds
// and both halves of a surrogate pair: "A" and a line feed give A<000A>.
std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            // The longest text is "<FFFF>", six characters and the NUL, so 12 is enough.
            char hex[12];
            snprintf(hex, sizeof hex, "<%04X>", unsigned(c));
            out += hex;
        }
    }
    return out;
}

// Turns each byte into one UTF-16 unit. That is right for the ASCII digits and letters
// std::to_chars gives; UTF-8 text would come out as separate bytes.
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// ---- reading a request -------------------------------------------------------------

struct CParseCase {
    const char* name;
    std::u16string start, increment;
    uint32_t flags;
    bool ok;
    // The number fields matter only in rows with ok set, because the test stops at a refusal. The
    // trailing underscore keeps the expected value apart from the increment text above.
    int64_t first = 0, increment_ = 0;
    int32_t width = 1, base = 10;
    uint64_t prefixLen = 0;
    std::u16string suffix;  // "~" for a null suffix
};

// The first run of digits valid in the base is the number. "No. 001:" gives prefix length 4, value
// 1, width 3 and suffix ":". The width is above 1 only when the run has a leading zero and more
// digits, so "12" has width 1. In hexadecimal the run in "Item 1" is the "e": value 14, prefix
// length 2, suffix "m 1".
const CParseCase ParseCases[] = {
    {"padded", u"007", u"1", 0, true, 7, 1, 3, 10, 0, u""},
    {"lone_zero", u"0", u"1", 0, true, 0, 1, 1, 10, 0, u""},
    {"prefix_and_suffix", u"Item 9.", u"1", 0, true, 9, 1, 1, 10, 5, u"."},
    {"minus_is_prefix", u"-5", u"1", 0, true, 5, 1, 1, 10, 1, u""},
    {"padded_negative_step", u"03", u"-2", 0, true, 3, -2, 2, 10, 0, u""},
    {"words_around", u"No. 001:", u"1", 0, true, 1, 1, 3, 10, 4, u":"},
    {"plus_refused", u"1", u"+1", 0, false, 0, 0, 1, 10, 0, u""},
    {"blank_refused", u"1", u" 1", 0, false, 0, 0, 1, 10, 0, u""},
    {"trailing_letter_refused", u"1", u"1a", 0, false, 0, 0, 1, 10, 0, u""},
    {"empty_increment", u"5", u"", 0, true, 5, 0, 1, 10, 0, u""},
    {"lone_minus_increment", u"5", u"-", 0, true, 5, 0, 1, 10, 0, u""},
    {"hex_lower", u"ff", u"1", ovNumHexadecimal, true, 255, 1, 1, 16, 0, u""},
    {"hex_padded", u"0F", u"1", ovNumHexadecimal, true, 15, 1, 2, 16, 0, u""},
    {"hex_letter_in_a_word", u"Item 1", u"1", ovNumHexadecimal, true, 14, 1, 1, 16, 2, u"m 1"},
    {"hex_zero_x", u"0x1F", u"1", ovNumHexadecimal, true, 0, 1, 1, 16, 0, u"x1F"},
    {"binary", u"1", u"1", ovNumBinary, true, 1, 1, 1, 2, 0, u""},
    {"binary_run_stops_at_2", u"a102", u"1", ovNumBinary, true, 2, 1, 1, 2, 1, u"2"},
    {"octal", u"7", u"1", ovNumOctal, true, 7, 1, 1, 8, 0, u""},
    {"octal_run_stops_at_8", u"078", u"1", ovNumOctal, true, 7, 1, 2, 8, 0, u"8"},
    {"no_digit_refused", u"abc", u"1", 0, false, 0, 0, 1, 10, 0, u""},
    {"full_width_digits_refused", u"\xFF11\xFF12", u"1", 0, false, 0, 0, 1, 10, 0, u""},
    {"empty_start_refused", u"", u"1", 0, false, 0, 0, 1, 10, 0, u""},
    {"character", u"A", u"1", ovNumOther, true, 65, 1, 1, 0, 0, u"~"},
    {"two_characters_refused", u"AB", u"1", ovNumOther, false, 0, 0, 1, 10, 0, u""},
    {"empty_character_refused", u"", u"1", ovNumOther, false, 0, 0, 1, 10, 0, u""},
    {"supplementary_character", u"\xD83D\xDE00", u"1", ovNumOther, true, 0x1F600, 1, 1, 0, 0, u"~"},
    {"pair_and_more_refused", u"\xD83D\xDE00x", u"1", ovNumOther, false, 0, 0, 1, 10, 0, u""},
    {"high_then_other_refused", u"\xD83Dx", u"1", ovNumOther, false, 0, 0, 1, 10, 0, u""},
    {"character_bad_increment", u"A", u"x", ovNumOther, false, 0, 0, 1, 10, 0, u""},
    {"twenty_nines_saturate", u"99999999999999999999", u"1", 0, true, INT64_MAX, 1, 1, 10, 0, u""},
    {"hex_saturates", u"FFFFFFFFFFFFFFFFF", u"1", ovNumHexadecimal, true, INT64_MAX, 1, 1, 16, 0, u""},
    {"increment_most_negative", u"0", u"-9223372036854775808", 0, true, 0, INT64_MIN, 1, 10, 0, u""},
    {"increment_saturates_up", u"0", u"99999999999999999999", 0, true, 0, INT64_MAX, 1, 10, 0, u""},
    {"increment_saturates_down", u"0", u"-99999999999999999999", 0, true, 0, INT64_MIN, 1, 10, 0, u""},
    {"format_5_is_decimal", u"12", u"1", 0x500, true, 12, 1, 1, 10, 0, u""},
    {"format_7_is_decimal", u"x09", u"1", 0x700, true, 9, 1, 2, 10, 1, u""},
};

TEST(ParseNumberingStart, Cases)
{
    for (const CParseCase& c : ParseCases) {
        SCOPED_TRACE(c.name);
        CNumberingInfo info;
        // A value no row expects, so a parser that reports success without storing the first
        // number is caught.
        info.m_nFirst = 12345;
        const bool ok = ParseNumberingStart(c.start.c_str(), c.increment.c_str(), c.flags, info);
        ASSERT_EQ(ok, c.ok);
        // What a refusal leaves in the result is not checked, so callers get no promise about it
        // from this test.
        if (!ok)
            continue;
        EXPECT_EQ(info.m_nFirst, c.first);
        EXPECT_EQ(info.m_nIncrement, c.increment_);
        EXPECT_EQ(info.m_nWidth, c.width);
        EXPECT_EQ(info.m_nBase, c.base);
        EXPECT_EQ(info.m_nPrefixLen, c.prefixLen);
        if (c.suffix == u"~") {
            EXPECT_EQ(info.m_pszSuffix, nullptr);
        } else {
            ASSERT_NE(info.m_pszSuffix, nullptr);
            EXPECT_EQ(std::u16string(info.m_pszSuffix), c.suffix);
            // The suffix points into the start text itself.
            EXPECT_GE(info.m_pszSuffix, c.start.c_str());
            // The end is included because an empty suffix points at the terminating NUL: for "007"
            // that is start + 3. Since the pointer leads into the caller's text, that text must
            // outlive the parsed result.
            EXPECT_LE(info.m_pszSuffix, c.start.c_str() + c.start.size());
        }
    }
}

// ---- the writers against a reference ----------------------------------------------------

/// The run as the rules write it, from std::to_chars on the magnitude in the writer's width.
template <class TSigned>
std::u16string Reference(TSigned first, TSigned increment, int64_t lines, int base, int32_t width, bool upper,
                         const std::u16string& prefix, const std::u16string& suffix)
{
    using TUnsigned = std::make_unsigned_t<TSigned>;
    std::u16string out;
    // The running value is kept unsigned so that stepping past the limits wraps by definition; the
    // same step on a signed type would be undefined behaviour.
    TUnsigned v = TUnsigned(first);
    for (int64_t i = 0; i < lines; ++i) {
        const bool negative = TSigned(v) < 0;
        // Negating in unsigned arithmetic also works for the most negative value: for INT32_MIN it
        // gives 2147483648, which int32_t cannot hold.
        const TUnsigned mag = negative ? TUnsigned(0 - v) : v;
        char digits[80];
        // std::to_chars writes no NUL and gives lower-case letters, hence the string built from
        // the end pointer and the separate upper-case step. The longest result is 64 binary
        // digits, well inside the 80.
        const auto end = std::to_chars(digits, digits + sizeof digits, mag, base).ptr;
        std::string text(digits, end);
        if (upper)
            for (char& ch : text)
                ch = char(std::toupper(static_cast<unsigned char>(ch)));
        // Width is a minimum for numbers that are not negative: with width 3, 7 becomes 007; with
        // width 2, 100 stays whole and -1 is not padded. Widths 0 and 1 add nothing.
        if (!negative && width > 1 && int32_t(text.size()) < width)
            text.insert(0, size_t(width) - text.size(), '0');
        out += prefix;
        if (negative)
            out += u'-';
        out += Widen(text);
        out += suffix;
        out += u'\n';
        // Wraps at the writer's own width: in 32 bits 2147483647 plus 1 is read back as
        // -2147483648 on the next pass, so the two widths need separate references.
        v = TUnsigned(v + TUnsigned(increment));
    }
    return out;
}

// Two draws in six land within 3 of a limit, where wrapping and negation go wrong most easily; one
// takes the whole range and three stay between -1000 and 1000, so that sign changes are common.
template <class TSigned>
TSigned PickValue(std::mt19937_64& rng)
{
    constexpr TSigned Min = std::numeric_limits<TSigned>::min();
    constexpr TSigned Max = std::numeric_limits<TSigned>::max();
    switch (rng() % 6) {
    case 0: return Min + TSigned(rng() % 4);
    case 1: return Max - TSigned(rng() % 4);
    case 2: return TSigned(rng());
    default: return TSigned(int64_t(rng() % 2001) - 1000);
    }
}

// Two of the eight pieces are empty, so about one draw in four gives no affix. The surrogate pair
// counts as two units in the lengths, and "-" as a prefix must not be confused with the sign of a
// number.
std::u16string PickAffix(std::mt19937_64& rng)
{
    static const std::u16string Pieces[] = {u"", u"", u"Item ", u".", u"No. ", u":", u"\xD83D\xDE00", u"-"};
    return Pieces[rng() % (sizeof Pieces / sizeof Pieces[0])];
}

template <class TSigned>
void CheckSeededRuns(uint64_t seed)
{
    // The draws below share one generator, so a seed and round name the same run only while their
    // number and order stay as they are. Adding or moving a draw changes the runs that follow it.
    std::mt19937_64 rng(seed);
    const int bases[] = {2, 8, 10, 16};
    for (int round = 0; round < 400; ++round) {
        const TSigned first = PickValue<TSigned>(rng);
        const TSigned increment = rng() % 3 == 0 ? PickValue<TSigned>(rng) : TSigned(int64_t(rng() % 7) - 3);
        // Zero lines can be drawn too; the run is then empty, and the writer must still leave a
        // NUL at index 0.
        const int64_t lines = int64_t(rng() % 300);
        const int base = bases[rng() % 4];
        // Widths reach 69, more than the 64 digits of the longest binary number, so padding is
        // also tried where it exceeds what any value needs. Width 0 must behave as 1.
        const int32_t width = rng() % 3 == 0 ? int32_t(rng() % 70) : 1;
        const bool upper = rng() % 2 == 0;
        const std::u16string prefix = PickAffix(rng), suffix = PickAffix(rng);
        std::ostringstream log;
        log << "seed " << seed << " round " << round << ": first " << int64_t(first) << " increment "
            << int64_t(increment) << " lines " << lines << " base " << base << " width " << width << " upper "
            << upper << " prefix '" << Narrow(prefix) << "' suffix '" << Narrow(suffix) << "'";
        CNumberingBuf buf;
        // Some runs start without a buffer or with one too small for a line: the writers
        // must grow it before the first line as well.
        switch (rng() % 3) {
        case 0: break;
        case 1: buf.TryGetBuf(0); break;
        // Not always enough: a 64-bit binary line can take 66 units with its sign and line feed,
        // so a long run may still have to grow from here.
        default: buf.TryGetBuf(lines * 20 + 200); break;
        }
        int64_t written;
        if constexpr (sizeof(TSigned) == 4)
            written = GenerateNumbering32(buf, first, increment, lines, base, width, upper, nullptr, prefix.data(),
                                          prefix.size(), suffix.data(), suffix.size());
        else
            written = GenerateNumbering64(buf, first, increment, lines, base, width, upper, nullptr, prefix.data(),
                                          prefix.size(), suffix.data(), suffix.size());
        const std::u16string expect = Reference<TSigned>(first, increment, lines, base, width, upper, prefix, suffix);
        // The length is asserted first because the next check builds a string of that many units
        // from the buffer; an error status would turn into a huge size there.
        ASSERT_EQ(written, int64_t(expect.size())) << log.str();
        ASSERT_EQ(std::u16string(buf.m_p, size_t(written)), expect) << log.str();
        ASSERT_EQ(buf.m_p[written], 0) << "NUL after the last line feed; " << log.str();
    }
}

TEST(NumberingWriters, ThirtyTwoBitRunsMatchTheReference)
{
    for (uint64_t seed : {1u, 2u, 3u})
        CheckSeededRuns<int32_t>(seed);
}

TEST(NumberingWriters, SixtyFourBitRunsMatchTheReference)
{
    for (uint64_t seed : {1u, 2u, 3u})
        CheckSeededRuns<int64_t>(seed);
}

TEST(NumberingWriters, EdgeRuns)
{
    // One table serves both writers, so the values are held in 64 bits and cut to int32_t for the
    // rows with wide false. A base of 0 writes characters and ignores both affixes: 0xFFFF with
    // step 1 gives one unit, then the pair D800 DC00, five units in two lines with the line feeds.
    struct CCase {
        const char* name;
        bool wide;
        int64_t first, increment, lines;
        int32_t base, width;
        bool upper;
        std::u16string prefix, suffix, expect;
    } cases[] = {
        {"most_negative_32", false, INT32_MIN, 1, 2, 10, 1, false, u"", u"", u"-2147483648\n-2147483647\n"},
        {"most_negative_64", true, INT64_MIN, 1, 1, 10, 1, false, u"", u"", u"-9223372036854775808\n"},
        {"most_negative_64_binary", true, INT64_MIN, 0, 1, 2, 1, false, u"", u"",
         u"-1" + std::u16string(63, u'0') + u"\n"},
        {"wraps_at_32_bits", false, INT32_MAX, 1, 2, 10, 1, false, u"", u"", u"2147483647\n-2147483648\n"},
        {"wraps_at_64_bits", true, INT64_MAX, 1, 2, 16, 1, true, u"", u"",
         u"7FFFFFFFFFFFFFFF\n-8000000000000000\n"},
        {"step_most_negative", true, 0, INT64_MIN, 2, 10, 1, false, u"", u"", u"0\n-9223372036854775808\n"},
        {"negatives_not_padded", true, 3, -2, 4, 10, 2, false, u"", u"", u"03\n01\n-1\n-3\n"},
        {"no_number_cut_to_width", true, 99, 1, 2, 10, 2, false, u"", u"", u"99\n100\n"},
        {"hex_lower", true, 255, 1, 3, 16, 1, false, u"", u"", u"ff\n100\n101\n"},
        {"hex_padded", true, 15, 1, 3, 16, 2, false, u"", u"", u"0f\n10\n11\n"},
        {"binary", true, 1, 1, 4, 2, 1, false, u"", u"", u"1\n10\n11\n100\n"},
        {"octal", true, 7, 1, 2, 8, 1, false, u"", u"", u"7\n10\n"},
        {"prefix_suffix", true, 9, 1, 3, 10, 1, false, u"Item ", u".", u"Item 9.\nItem 10.\nItem 11.\n"},
        {"same_value", true, 5, 0, 3, 10, 1, false, u"", u"", u"5\n5\n5\n"},
        {"characters", true, 65, 1, 3, 0, 1, false, u"ignored", u"ignored", u"A\nB\nC\n"},
        {"characters_cross_the_plane", false, 0xFFFF, 1, 2, 0, 1, false, u"", u"", u"\xFFFF\n\xD800\xDC00\n"},
        {"characters_supplementary", true, 0x1F600, 1, 2, 0, 1, false, u"", u"", u"\xD83D\xDE00\n\xD83D\xDE01\n"},
        {"characters_last_in_range", true, 0x10FFFE, 1, 2, 0, 1, false, u"", u"", u"\xDBFF\xDFFE\n\xDBFF\xDFFF\n"},
        {"no_lines", true, 1, 1, 0, 10, 1, false, u"", u"", u""},
        {"negative_lines", false, 1, 1, -5, 10, 1, false, u"", u"", u""},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CNumberingBuf buf;
        buf.TryGetBuf(200);
        const int64_t written =
            c.wide ? GenerateNumbering64(buf, c.first, c.increment, c.lines, c.base, c.width, c.upper, nullptr,
                                         c.prefix.data(), c.prefix.size(), c.suffix.data(), c.suffix.size())
                   : GenerateNumbering32(buf, int32_t(c.first), int32_t(c.increment), c.lines, c.base, c.width,
                                         c.upper, nullptr, c.prefix.data(), c.prefix.size(), c.suffix.data(),
                                         c.suffix.size());
        ASSERT_EQ(written, int64_t(c.expect.size()));
        EXPECT_EQ(Narrow(std::u16string(buf.m_p, size_t(written))), Narrow(c.expect));
        EXPECT_EQ(buf.m_p[written], 0);
    }
}

TEST(NumberingWriters, CharacterRunsOutsideUnicodeAreRefusedBeforeWriting)
{
    // The whole run must stay within 0 to 0x10FFFF, not only its ends. From 0 in steps of 2^62 the
    // fifth value is 2^64, which wraps to 0 and looks valid, though the second is already far
    // outside.
    struct CCase {
        const char* name;
        bool wide;
        int64_t first, increment, lines;
    } cases[] = {
        {"reaches_110000", true, 0x10FFFF, 1, 2},
        {"reaches_110000_32", false, 0x10FFFE, 1, 3},
        {"goes_below_zero", true, 2, -1, 4},
        {"goes_below_zero_32", false, 2, -1, 4},
        {"starts_above", true, 0x110000, -1, 1},
        // Both ends wrap back to 0 in 64 bits; the run itself leaves the range.
        {"wrapping_ends_in_range", true, 0, int64_t(1) << 62, 5},
        {"wrapping_ends_in_range_32", false, 0, int64_t(1) << 30, 5},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CNumberingBuf buf;
        buf.TryGetBuf(64);
        // A mark in the first unit: any output, even one later given up, would replace it. The
        // buffer must also still be there after the refusal, unlike after a failed growth.
        buf.m_p[0] = u'#';
        const int64_t status = c.wide ? GenerateNumbering64(buf, c.first, c.increment, c.lines, 0, 1, false, nullptr,
                                                            nullptr, 0, nullptr, 0)
                                      : GenerateNumbering32(buf, int32_t(c.first), int32_t(c.increment), c.lines, 0,
                                                            1, false, nullptr, nullptr, 0, nullptr, 0);
        EXPECT_EQ(status, BadArgument);
        ASSERT_NE(buf.m_p, nullptr);
        EXPECT_EQ(buf.m_p[0], u'#') << "nothing written";
    }
}

TEST(NumberingWriters, FitsThirtyTwoBits)
{
    // The end tested is first + lines x increment, one step past the last number written. So
    // 2147483646 with two lines is refused although its last number, 2147483647, would fit, and
    // the 32-bit writer can step once more after the last line without wrapping.
    EXPECT_TRUE(NumberingFits32(1, 1, 1000));
    EXPECT_FALSE(NumberingFits32(2147483000, 1, 1000));
    EXPECT_FALSE(NumberingFits32(2147483646, 1, 2)) << "first + lines x increment is 2^31";
    EXPECT_TRUE(NumberingFits32(2147483646, 1, 1));
    EXPECT_TRUE(NumberingFits32(-2147483648LL, 0, 5));
    EXPECT_FALSE(NumberingFits32(0, -2, 1073741825));
    // INT64_MIN x 2 wraps to 0 in 64 bits, which would pass for a fitting end; the product must be
    // checked for overflow, not just computed.
    EXPECT_FALSE(NumberingFits32(0, INT64_MIN, 2)) << "no overflow of the product";
    EXPECT_FALSE(NumberingFits32(0, INT64_MAX, 0xFFFFFFFFFE));
    EXPECT_FALSE(NumberingFits32(int64_t(1) << 40, 0, 1));
}

TEST(NumberingWriters, FirstEstimateIsCheckedAndCapped)
{
    // Plain estimates as the callers compute them.
    EXPECT_EQ(NumberingFirstEstimate(1000, 10, 1, 5, 1), 1000 * (5 + 1 + 10) + 112);
    // Without affixes a line is counted as width + 2 units, here 4 + 2 = 6.
    EXPECT_EQ(NumberingFirstEstimate(1000, 10, 4, 0, 0), 1000 * 6 + 112);
    EXPECT_EQ(NumberingFirstEstimate(1000, 0, 1, 7, 7), 1000 * 3 + 112) << "characters take no prefix";
    // Never below one full line: prefix, suffix, the longer of width and 65, and the slack.
    EXPECT_EQ(NumberingFirstEstimate(1, 2, 1, 0, 0), 65 + 80);
    EXPECT_EQ(NumberingFirstEstimate(1, 10, 300, 0, 0), 300 + 2 + 112);
    // With no lines the product is 0 and 112 alone remains, below the full-line minimum of 300 +
    // 80 = 380, so the minimum is taken. In the row above, 414 is already over it.
    EXPECT_EQ(NumberingFirstEstimate(0, 10, 300, 0, 0), 300 + 80);
    EXPECT_EQ(NumberingFirstEstimate(1, 10, 1, 100000, 0), 100000 + 65 + 80);
    // The product would wrap: capped, but still one line.
    const int64_t big = NumberingFirstEstimate(0xFFFFFFFFFE, 10, 1, uint64_t(1) << 40, 0);
    // The count times the prefix is near 2^80, so the product is dropped; the result is exactly
    // the one-line minimum, which lies above the cap.
    EXPECT_EQ(big, (int64_t(1) << 40) + 65 + 80);
    const int64_t capped = NumberingFirstEstimate(0xFFFFFFFFFE, 10, 1, 1000, 1000);
    EXPECT_GT(capped, 0);
    EXPECT_LT(capped, int64_t(1) << 32);
    // A single line that cannot be held.
    EXPECT_EQ(NumberingFirstEstimate(1, 10, 1, uint64_t(1) << 62, 0), -1);
    // An unchecked sum of both lengths and 145 would wrap to 143 and pass for a short line.
    EXPECT_EQ(NumberingFirstEstimate(5, 10, 1, UINT64_MAX, UINT64_MAX), -1);
}

TEST(NumberingWriters, AHugePrefixIsOutOfMemoryNotAnOverrun)
{
    CNumberingBuf buf;
    buf.TryGetBuf(100);
    const char16_t dummy[] = u"x";
    // The text behind the pointer is one unit long while the stated length is 2^62, so the writer
    // has to refuse on the length alone, before it reads the prefix.
    EXPECT_EQ(GenerateNumbering64(buf, 1, 1, 3, 10, 1, false, nullptr, dummy, uint64_t(1) << 62, nullptr, 0),
              OutOfMemory);
    // No lines need no room for one.
    CNumberingBuf empty;
    EXPECT_EQ(GenerateNumbering64(empty, 1, 1, 0, 10, 1, false, nullptr, dummy, uint64_t(1) << 62, nullptr, 0), 0);
    ASSERT_NE(empty.m_p, nullptr);
    EXPECT_EQ(empty.m_p[0], 0);
}

// ---- buffer growth ---------------------------------------------------------------------

struct CAllocLog {
    std::vector<uint64_t> bytes;
    int failAt = 0;  // 1-based call that fails; 0 never
};
// The allocator hook is a plain function without a context argument, so the log reaches it through
// this global. That allows one log at a time.
CAllocLog* g_pAllocLog = nullptr;

void* LoggingAlloc(uint64_t bytes, uint64_t alignment)
{
    // The request is recorded before it may fail, so the failing call is counted too. The count is
    // at least 1 at the comparison, which is why a failAt of 0 matches no call.
    g_pAllocLog->bytes.push_back(bytes);
    if (int(g_pAllocLog->bytes.size()) == g_pAllocLog->failAt)
        return nullptr;
    return ov::AlignedAllocNoThrow(bytes, alignment);
}

/// Installs the logging allocator for one test.
class CAllocSeam {
public:
    explicit CAllocSeam(CAllocLog& log)
    {
        // The log is set before the hook, and the destructor clears them in the opposite order,
        // because LoggingAlloc uses the pointer unchecked. The log must be declared before this
        // object so that it outlives it.
        g_pAllocLog = &log;
        g_pfnNumberingAlloc = LoggingAlloc;
    }
    ~CAllocSeam()
    {
        g_pfnNumberingAlloc = nullptr;
        g_pAllocLog = nullptr;
    }
};

TEST(NumberingWriters, GrowsSixteenTimesThenTwice)
{
    // Lines of "7\n" from a buffer of 256 units (one line and its reserve of 80): growth
    // happens when the free space after a number falls below the reserve.
    CAllocLog log;
    CAllocSeam seam(log);
    CNumberingBuf buf;
    // The expected list below begins with the first growth, so this starting buffer must not
    // appear in the log.
    buf.TryGetBuf(0);
    const int64_t lines = 3000000;
    const int64_t written = GenerateNumbering64(buf, 7, 0, lines, 10, 1, false, nullptr, nullptr, 0, nullptr, 0);
    ASSERT_EQ(written, 2 * lines);
    std::vector<int64_t> expect;
    int64_t capacity = 256;
    for (int64_t w = 0; w < 2 * lines; w += 2) {
        // After the digit at w the free space is capacity - (w + 1). From 256 it first drops under
        // 80 at w = 176: needed is 257 and the new capacity 16 x 257 + 256 = 4368. The next ones
        // are 70160 and 1122832; then needed passes 0x100000 and the factor becomes 2, giving
        // 2245922.
        if (capacity - (w + 1) < 80) {
            const int64_t needed = w + 1 + 80;
            capacity = (needed < 0x100000 ? 16 : 2) * needed + 256;
            expect.push_back(capacity);
        }
    }
    std::vector<int64_t> seen;
    for (uint64_t b : log.bytes)
        seen.push_back(int64_t(b / 2));
    EXPECT_EQ(seen, expect);
    // The fourth growth is the first with factor 2, so fewer than four would leave that branch
    // untested.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[0], 16 * (176 + 1 + 80) + 256) << "the first growth after 88 lines";
    EXPECT_EQ(buf.m_n, capacity);
    // Reads the whole run back, since each growth has to carry over what was already written.
    for (int64_t i = 0; i < written; i += 2)
        ASSERT_TRUE(buf.m_p[i] == u'7' && buf.m_p[i + 1] == u'\n') << i;
}

TEST(NumberingWriters, FailedGrowthFreesTheBuffer)
{
    // Three is as far as this run goes: its 100,000 lines take 688,895 units, which calls for the
    // third growth, to over a million units, but no fourth.
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        CAllocLog log;
        log.failAt = k;
        CAllocSeam seam(log);
        CNumberingBuf buf;
        buf.TryGetBuf(0);
        EXPECT_EQ(GenerateNumbering32(buf, 1, 1, 100000, 10, 1, false, nullptr, u"n", 1, nullptr, 0), OutOfMemory);
        // A failed growth leaves no partial run behind: pointer and capacity are both cleared, so
        // a caller must look at the status before touching the buffer.
        EXPECT_EQ(buf.m_p, nullptr);
        EXPECT_EQ(buf.m_n, 0);
        // Exactly k requests means that the writer gives up at the failure and does not try again
        // with a smaller size.
        EXPECT_EQ(int(log.bytes.size()), k);
    }
}

// ---- progress ----------------------------------------------------------------------------

/// Counts its reports and answers "cancelled" at the n-th.
class CCancelAtReport : public CDocProgress {
public:
    explicit CCancelAtReport(int n) : m_nAt(n) {}
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        CDocProgress::ReportPos(pos, total, usePart);
        // Returning false asks the writer to stop. The count is raised before the comparison, so
        // the first report is 1 and an m_nAt of 0 cancels nothing.
        return ++m_nReports != m_nAt;
    }
    int m_nAt, m_nReports = 0;
};

// Not reset between tests. It only rises, so successive reads are at least 1000 ms apart, more
// than the half second a report waits for.
int64_t g_nClockSteps = 0;
/// A steady clock that moves a second at every read.
int64_t SecondPerRead() { return SteadyMilliseconds() + 1000 * ++g_nClockSteps; }

TEST(NumberingWriters, CancelAtTheSecondReport)
{
    CCancelAtReport progress(2);
    progress.Begin(541, nullptr, false, false, false);
    // The interval of 20,000 lines comes first, then the total of 100,000.
    progress.Start(20000, 100000, 534, false);
    CNumberingBuf buf;
    buf.TryGetBuf(1000);
    const int64_t status = GenerateNumbering64(buf, 1, 1, 100000, 10, 1, false, &progress, nullptr, 0, nullptr, 0,
                                               SecondPerRead);
    EXPECT_EQ(status, Cancelled);
    EXPECT_EQ(progress.m_nReports, 2);
    EXPECT_EQ(progress.m_nItems, 40000) << "reports fall on every 20,000th line";
    const std::u16string expect = Reference<int64_t>(1, 1, 40000, 10, 1, false, u"", u"");
    // A cancelled writer returns a status instead of a length, so the string is read up to its
    // NUL. The 40,000 lines show that the line on which the report fell is complete and kept, and
    // that cancelling does not free the buffer.
    EXPECT_EQ(std::u16string(buf.m_p), expect) << "a NUL at the end of the last whole line";
}

int64_t g_nFrozenMs = 0;
/// A clock that stays 499 ms after the last report.
int64_t JustBeforeHalfASecond() { return g_nFrozenMs; }

TEST(NumberingWriters, ReportsWaitHalfASecondAndIntervalsCount)
{
    struct CCase {
        const char* name;
        int interval;
        ov::ProgressClock clock;
        int reports;
    } cases[] = {
        {"every_20000", 20000, SecondPerRead, 5},
        {"never_with_0", 0, SecondPerRead, 0},
        {"every_item_with_minus_1", -1, SecondPerRead, 100000},
        {"not_before_500_ms", 20000, JustBeforeHalfASecond, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCancelAtReport progress(0);
        progress.Begin(541, nullptr, false, false, false);
        // Taken after Begin, so it is measured from this run's own last time. The clock then
        // stands still one millisecond short of the 500, and no line may report however many pass.
        g_nFrozenMs = progress.m_nLastTime + 499;
        progress.Start(c.interval, 100000, 534, false);
        CNumberingBuf buf;
        // The run starts at U+0000. Each line has a unit and a line feed, 200,000 in all, and the
        // 34,464 values from 0x10000 to 99,999 take one unit more: 234,464.
        ASSERT_EQ(GenerateNumbering32(buf, 0, 1, 100000, 0, 1, false, &progress, nullptr, 0, nullptr, 0, c.clock),
                  2 * 100000 + (100000 - 0x10000)) << "one unit below U+10000, a pair from there";
        EXPECT_EQ(progress.m_nReports, c.reports);
        // Lines are counted even when nothing is reported, so the item count does not depend on
        // the interval or the clock.
        EXPECT_EQ(progress.m_nItems, 100000);
    }
}

}  // namespace
