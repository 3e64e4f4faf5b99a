// The auto fill series model: parsing in both modes, detection with its worked examples,
// formatting, and the copy-or-series choice as one table of fills (the first values each
// writes), a seeded round trip of generated series, and numbers beyond 64 bits.

#include "core/view/fill_series.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct CParseCase {
    const char16_t* text;
    bool trailing;
    bool ok;
    int64_t value;
    int32_t consumed;
    int32_t start;  // index of the number in trailing mode
};

TEST(FillSeriesTest, ParsesInLeadingAndTrailingMode)
{
    const CParseCase cases[] = {
        {u"Item 12", true, true, 12, 2, 5},
        {u"a-5", true, true, -5, 2, 1},
        {u"x+", true, true, 0, 1, 1},
        {u"2020-01-05", true, true, 2020, 4, 0},
        {u"abc", true, false, 0, 0, 0},
        {u"", false, false, 0, 0, 0},
        {u"-12x", false, true, -12, 3, 0},
        {u"x12", false, false, 0, 0, 0},
        {u"+-3", false, true, 0, 1, 0},
        {u"9223372036854775807", false, true, INT64_MAX, 19, 0},
        {u"-9223372036854775808", false, true, INT64_MIN, 20, 0},
        {u"9223372036854775808", false, false, 0, 0, 0},
        {u"id 12345678901234567890", true, false, 0, 0, 0},
    };
    for (const CParseCase& c : cases) {
        SCOPED_TRACE(std::string(std::u16string_view(c.text).begin(), std::u16string_view(c.text).end()));
        int64_t value = 0;
        int32_t consumed = 0;
        const char16_t* start = nullptr;
        const bool ok = AutoFillParseNumber(c.text, value, &consumed, c.trailing ? &start : nullptr);
        ASSERT_EQ(ok, c.ok);
        if (!ok) {
            EXPECT_EQ(start, nullptr);
            continue;
        }
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(consumed, c.consumed);
        if (c.trailing) {
            EXPECT_EQ(start - c.text, c.start);
        }
    }
}

TEST(FillSeriesTest, FormatsWithAWidthAndNeverPadsNegatives)
{
    EXPECT_EQ(AutoFillFormatValue(8, 3), u"008");
    EXPECT_EQ(AutoFillFormatValue(1234, 2), u"1234");
    EXPECT_EQ(AutoFillFormatValue(-3, 4), u"-3");
    EXPECT_EQ(AutoFillFormatValue(0, 0), u"0");
    EXPECT_EQ(AutoFillFormatValue(INT64_MIN, 0), u"-9223372036854775808");
}

/// The first `count` values a fill writes: detection, the choice, then the series values
/// or the examples repeated.
std::vector<std::u16string> Fill(const std::vector<std::u16string>& examples, uint32_t mode, int64_t givenStep,
                                 bool backward, int count, int* kindOut = nullptr)
{
    std::u16string prefix = u"?", suffix = u"?";
    int64_t next = 0, step = 0;
    int32_t width = -1;
    const int kind = AutoFillDetectSeries(examples, prefix, suffix, next, step, width);
    const CAutoFillChoice choice = AutoFillChooseWrite(kind, mode, givenStep, backward, examples.size(), next, step);
    if (kindOut)
        *kindOut = choice.m_nKind;
    std::vector<std::u16string> out;
    for (int k = 0; k < count && choice.m_nKind; ++k) {
        if (choice.m_nKind == 2)
            out.push_back(prefix + AutoFillFormatValue(choice.m_nNext + k * choice.m_nStep, width) + suffix);
        else
            out.push_back(examples[size_t(k) % examples.size()]);
    }
    return out;
}

struct CFillCase {
    const char* name;
    std::vector<std::u16string> examples;
    uint32_t mode;
    int64_t givenStep;
    bool backward;
    std::vector<std::u16string> written;
    int kind;
};

const CFillCase FillCases[] = {
    {"single_007_series", {u"007"}, ovFillSeries, 0, false, {u"008", u"009", u"010"}, 2},
    {"single_A9_default_copies", {u"A9"}, ovFillDefault, 0, false, {u"A9", u"A9", u"A9"}, 1},
    {"single_5_step_10_down", {u"5"}, ovFillSeries, 10, false, {u"15", u"25", u"35"}, 2},
    {"single_5_step_10_up", {u"5"}, ovFillSeries, 10, true, {u"-5", u"-15", u"-25"}, 2},
    {"repeated_first_copies", {u"1", u"1", u"2"}, ovFillDefault, 0, false, {u"1", u"1", u"2"}, 1},
    {"five_three", {u"5", u"3"}, ovFillDefault, 0, false, {u"1", u"-1", u"-3"}, 2},
    {"width_breaks_the_series", {u"x01", u"x2"}, ovFillDefault, 0, false, {u"x01", u"x2", u"x01"}, 1},
    {"quarters", {u"Q1 2020", u"Q2 2020"}, ovFillDefault, 0, false, {u"Q3 2020", u"Q4 2020", u"Q5 2020"}, 2},
    {"letters_repeat", {u"abc", u"abd"}, ovFillSeries, 0, false, {u"abc", u"abd", u"abc"}, 1},
    {"uneven_steps_repeat", {u"1", u"2", u"4"}, ovFillDefault, 0, false, {u"1", u"2", u"4"}, 1},
    {"date_is_a_number", {u"2020-01-05"}, ovFillSeries, 0, false, {u"2021-01-05", u"2022-01-05"}, 2},
    {"leading_zero_carried", {u"No.08", u"No.09", u"No.10"}, ovFillDefault, 0, false, {u"No.11", u"No.12"}, 2},
    {"sign_before_the_part", {u"x-2 y", u"x-1 y", u"x0 y"}, ovFillDefault, 0, false, {u"x1 y", u"x2 y"}, 2},
    {"series_asked_copy", {u"1", u"2"}, ovFillCopy, 0, false, {u"1", u"2", u"1"}, 1},
    {"mode_3_copies", {u"1", u"2"}, 3, 0, false, {u"1", u"2"}, 1},
    {"no_examples_nothing", {}, ovFillSeries, 0, false, {}, 0},
    {"twenty_digits_copied", {u"12345678901234567890"}, ovFillSeries, 0, false,
     {u"12345678901234567890", u"12345678901234567890"}, 1},
    {"twenty_three_digits_copied", {u"12345678901234567890123"}, ovFillSeries, 0, false,
     {u"12345678901234567890123"}, 1},
    {"series_past_the_range_copied", {u"9223372036854775806", u"9223372036854775807"}, ovFillDefault, 0, false,
     {u"9223372036854775806", u"9223372036854775807"}, 1},
};

class FillSeriesCaseTest : public testing::TestWithParam<CFillCase> {};

TEST_P(FillSeriesCaseTest, WritesWhatTheRulesSay)
{
    const CFillCase& c = GetParam();
    int kind = -9;
    EXPECT_EQ(Fill(c.examples, c.mode, c.givenStep, c.backward, int(c.written.size()), &kind), c.written);
    EXPECT_EQ(kind, c.kind);
}

INSTANTIATE_TEST_SUITE_P(Cases, FillSeriesCaseTest, testing::ValuesIn(FillCases),
                         [](const testing::TestParamInfo<CFillCase>& info) { return std::string(info.param.name); });

TEST(FillSeriesTest, DetectionFillsItsOutputsOnlyForASeries)
{
    std::u16string prefix = u"keep", suffix = u"keep";
    int64_t next = 77, step = 77;
    int32_t width = 9;
    EXPECT_EQ(AutoFillDetectSeries({u"abc", u"abd"}, prefix, suffix, next, step, width), 0);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(prefix, u"keep");
    EXPECT_EQ(next, 77);
    EXPECT_EQ(AutoFillDetectSeries({}, prefix, suffix, next, step, width), -1);
    EXPECT_EQ(AutoFillDetectSeries({u"Item 12"}, prefix, suffix, next, step, width), 2);
    EXPECT_EQ(prefix, u"Item ");
    EXPECT_EQ(suffix, u"");
    EXPECT_EQ(next, 13);
    EXPECT_EQ(step, 1);
    const CAutoFillChoice choice = AutoFillChooseWrite(2, ovFillDefault, 0, false, 1, next, step);
    EXPECT_EQ(choice.m_nKind, 1);
    EXPECT_TRUE(choice.m_bNumberFound) << "a number was found even though the example is copied";
    EXPECT_FALSE(AutoFillChooseWrite(0, ovFillSeries, 0, false, 2, 0, 0).m_bNumberFound);
}

// Generated series with a prefix and a suffix without digits, a start, a step and a width,
// two to five examples: detection finds them and the next value.
TEST(FillSeriesTest, GeneratedSeriesAreFoundWithTheirNextValue)
{
    std::mt19937_64 rng(2024);
    static const char16_t Letters[] = u"abXY .,:_/é";
    auto affix = [&] {
        std::u16string s;
        for (int n = int(rng() % 4); n > 0; --n)
            s.push_back(Letters[rng() % (std::size(Letters) - 1)]);
        return s;
    };
    int checked = 0;
    for (int round = 0; round < 5000; ++round) {
        const std::u16string prefix = affix(), suffix = affix();
        const int64_t start = int64_t(rng() % 2000) - 500;
        int64_t step = int64_t(rng() % 41) - 20;
        if (step == 0)
            step = 3;
        const int32_t width = rng() % 3 == 0 ? int32_t(rng() % 5) + 1 : 0;
        const int count = 2 + int(rng() % 4);
        std::vector<std::u16string> examples;
        for (int i = 0; i < count; ++i)
            examples.push_back(prefix + AutoFillFormatValue(start + i * step, width) + suffix);
        std::u16string p, s;
        int64_t next = 0, got = 0;
        int32_t w = 0;
        const int kind = AutoFillDetectSeries(examples, p, s, next, got, w);
        // A series that crosses zero with a width, or a prefix ending in a sign, reads
        // otherwise; what detection finds must still reproduce every example.
        if (kind != 1)
            continue;
        ++checked;
        for (int i = 1; i < count; ++i)
            ASSERT_EQ(p + AutoFillFormatValue(next - (count - i) * got, w) + s, examples[size_t(i)]) << round;
        // The series found may differ in its numbers (a common last digit goes to the
        // suffix when the step is a multiple of ten), never in the text it writes next.
        // Checked where every value, the next one included, is written with one number of
        // digits (a change of length moves the common part of the first two examples).
        const int64_t after = start + count * step;
        bool sameLength = prefix.find_first_of(u"+-") == std::u16string::npos;
        const size_t length = AutoFillFormatValue(start, width).size();
        const bool padded = AutoFillFormatValue(start, 0).size() < length;
        for (int i = 0; i <= count; ++i) {
            const int64_t v = start + i * step;
            sameLength = sameLength && v >= 0 && AutoFillFormatValue(v, width).size() == length &&
                         (AutoFillFormatValue(v, 0).size() < length) == padded;
        }
        if (sameLength) {
            EXPECT_EQ(p + AutoFillFormatValue(next, w) + s, prefix + AutoFillFormatValue(after, width) + suffix)
                << round << " " << std::string(examples[0].begin(), examples[0].end()) << " "
                << std::string(examples[1].begin(), examples[1].end()) << " width " << width << " step " << step;
        }
    }
    EXPECT_GT(checked, 4000);
}

}  // namespace
