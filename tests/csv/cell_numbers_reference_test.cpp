// The number scans against a reference tokenizer written from the token rules, over seeded
// random text with both pairs of decimal and grouping characters, and the sums of the
// status bar's examples (with an integer total past the signed 64-bit range).
#include "core/csv/cell_numbers.h"
#include "core/document/cells/sum_cells.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

namespace {

CNumberLocale Locale(char16_t dec, char16_t group)
{
    CNumberLocale locale;
    locale.m_wchDec = dec;
    locale.m_wchThousand = group;
    return locale;
}

bool Digit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

struct CRefResult {
    ov::HRESULT intStatus = 1;
    int64_t intSum = 0;
    int64_t intCount = 0;
    double realSum = 0;
    int64_t realCount = 0;
};

// Tokens: an optional '-', digits and group characters (a group character first in the
// token or four units after the previous one, and followed by exactly three digits), then
// for a real token a decimal tail (digits and decimal characters) or, after at least one
// digit, an exponent ('e', an optional sign, digits). The unit after a token is skipped.
CRefResult Reference(const std::u16string& t, char16_t dec, char16_t group)
{
    CRefResult r;
    bool intDone = false;
    const size_t n = t.size();
    size_t i = 0;
    while (i < n) {
        const char16_t c = t[i];
        if (!Digit(c) && c != dec && c != u'-') {
            ++i;
            continue;
        }
        const size_t start = i;
        size_t q = start + (c == u'-' ? 1 : 0);
        size_t lastG = SIZE_MAX, end = SIZE_MAX;
        bool digits = false;
        for (; q < n; ++q) {
            if (Digit(t[q])) {
                digits = true;
            } else if (t[q] == group) {
                if (lastG != SIZE_MAX && q - lastG != 4) {
                    end = lastG;
                    break;
                }
                lastG = q;
            } else {
                break;
            }
        }
        if (end == SIZE_MAX && lastG != SIZE_MAX && q - lastG != 4)
            end = lastG;
        bool real = false;
        if (end == SIZE_MAX) {
            end = q;
            if (q < n && t[q] == u'e' && digits) {
                real = true;
                end = q + 1;
                if (end < n && (t[end] == u'+' || t[end] == u'-'))
                    ++end;
                while (end < n && Digit(t[end]))
                    ++end;
            } else if (q < n && t[q] == dec) {
                real = true;
                end = q + 1;
                while (end < n && (Digit(t[end]) || t[end] == dec))
                    ++end;
            }
        }
        const size_t len = end - start;
        if (len < 80) {
            if (real) {
                intDone = true;
                std::string ascii;
                for (size_t k = start; k < end; ++k)
                    if (t[k] != group)
                        ascii += t[k] == dec ? '.' : char(t[k]);
                char* stop = nullptr;
                const double v = std::strtod(ascii.c_str(), &stop);
                if (!ascii.empty() && stop == ascii.c_str() + ascii.size()) {
                    r.realSum += v;
                    ++r.realCount;
                }
            } else if (len >= 1 && len <= 18 && !(len == 1 && t[start] == u'-')) {
                int64_t v = 0;
                for (size_t k = start; k < end; ++k)
                    if (Digit(t[k]))
                        v = v * 10 + (t[k] - u'0');
                if (t[start] == u'-')
                    v = -v;
                r.realSum += double(v);
                ++r.realCount;
                if (!intDone) {
                    if (__builtin_add_overflow(r.intSum, v, &r.intSum))
                        intDone = true;
                    else
                        ++r.intCount;
                }
            }
        }
        i = end + 1;
    }
    r.intStatus = intDone ? S_SUM_NOT_INTEGER : (r.intCount > 0 ? 0 : 1);
    return r;
}

TEST(CellNumbersReference, SeededScansMatchTheReference)
{
    const std::u16string alphabet = u"0123456789012345678901234567890123456789--..,,,,ee+ xa";
    for (const auto& [dec, group] : {std::pair{u'.', u','}, std::pair{u',', u'.'}}) {
        const CNumberLocale locale = Locale(dec, group);
        for (unsigned seed = 1; seed <= 4; ++seed) {
            std::mt19937 rng(seed);
            for (int round = 0; round < 2000; ++round) {
                std::u16string text;
                const int len = std::uniform_int_distribution<int>(0, 60)(rng);
                for (int k = 0; k < len; ++k)
                    text += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
                SCOPED_TRACE(std::string("D '") + char(dec) + "' seed " + std::to_string(seed) + " text \"" +
                             std::string(text.begin(), text.end()) + "\"");
                const CRefResult want = Reference(text, dec, group);
                int64_t sum = 0, count = 0;
                const ov::HRESULT status =
                    ParseCellInteger(text.data(), text.data() + text.size(), &sum, &count, locale);
                ASSERT_EQ(status, want.intStatus);
                if (status >= 0) {
                    ASSERT_EQ(sum, want.intSum);
                    ASSERT_EQ(count, want.intCount);
                }
                double real = 0;
                int64_t realCount = 0;
                const ov::HRESULT realStatus =
                    ParseCellReal(text.data(), text.data() + text.size(), &real, &realCount, locale);
                ASSERT_EQ(realStatus, want.realCount > 0 ? 0 : 1);
                ASSERT_EQ(realCount, want.realCount);
                if (std::isfinite(want.realSum))
                    ASSERT_NEAR(real, want.realSum, 1e-9 * std::max(1.0, std::fabs(want.realSum)));
                else  // a huge exponent: both sums leave the range the same way
                    ASSERT_EQ(std::isnan(real), std::isnan(want.realSum)) << real;
            }
        }
    }
}

struct CExampleCase {
    const char* name;
    std::u16string text;
    char16_t group;
    ov::HRESULT status;  ///< the status the pane's text sum ends with
    int64_t intSum;
    double realSum;
    int64_t count;
};

// The text sum as the pane makes it: the integer scan, and on a real number (or an integer
// total past the signed range) the real scan.
TEST(CellNumbersReference, PaneExamples)
{
    std::u16string nines;
    for (int i = 0; i < 10; ++i)
        nines += u"999999999999999999 ";
    const std::vector<CExampleCase> cases = {
        {"apples_and_pears", u"12 apples, 30 pears", 0, 0, 42, 0, 2},
        {"grouped", u"1,234", u',', 0, 1234, 0, 1},
        {"short_group", u"1,23", u',', 0, 24, 0, 2},
        {"two_groups", u"12,345,678", u',', 0, 12345678, 0, 1},
        {"real_and_integer", u"3.5 and 2", 0, S_SUM_IS_REAL, 0, 5.5, 2},
        {"minus_between", u"5-3", 0, 0, 8, 0, 2},
        {"negative", u"-5", 0, 0, -5, 0, 1},
        {"lone_minus", u"-", 0, 1, 0, 0, 0},
        {"incomplete_exponent", u"5em", 0, S_SUM_IS_REAL, 0, 0, 0},
        {"eighteen_digits", u"123456789012345678", 0, 0, 123456789012345678, 0, 1},
        {"nineteen_digits", u"1234567890123456789", 0, 1, 0, 0, 0},
        {"two_decimal_points", u"12.3.4", 0, S_SUM_IS_REAL, 0, 0, 0},
        {"exponent_without_digits", u"5e", 0, S_SUM_IS_REAL, 0, 0, 0},
        {"ten_eighteen_digit_nines", nines, 0, S_SUM_IS_REAL, 0, 9999999999999999990.0, 10},
    };
    for (const CExampleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CNumberLocale locale = Locale(u'.', c.group);
        const char16_t* first = c.text.data();
        const char16_t* end = first + c.text.size();
        int64_t sum = 0, count = 0;
        double real = 0;
        ov::HRESULT status = ParseCellInteger(first, end, &sum, &count, locale);
        if (status == S_SUM_NOT_INTEGER) {
            sum = count = 0;
            ParseCellReal(first, end, &real, &count, locale);
            status = S_SUM_IS_REAL;
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(count, c.count);
        if (status == S_SUM_IS_REAL)
            EXPECT_EQ(real, c.realSum);
        else
            EXPECT_EQ(sum, c.intSum);
    }
}

}  // namespace
