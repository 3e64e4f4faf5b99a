// Whole-text matching of parsed ranges: `CNumRange::Match` against a plain model on
// seeded values near both bounds (group separators, a decimal comma, prefix and
// suffix, steps), and the line scanners against `Match`: over seeded lines of tokens
// the forward and backward scans find exactly the tokens `Match` accepts.

#include "core/search/num_range.h"
#include "core/search/num_range_match.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Each UTF-16 unit is cut down to one char, which keeps the text intact only for ASCII; the tests
// use it just for failure messages.
std::string Narrow(const std::u16string& s)
{
    return std::string(s.begin(), s.end());
}

std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// The seed fixes the whole sequence of draws, so a failing seed can be rerun alone. Adding,
// removing or reordering a draw changes every later value for that seed.
class CRng {
public:
    explicit CRng(uint32_t seed) : m_rng(seed) {}
    int64_t Int(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(m_rng); }
    // Int yields 100 equally likely values, so Chance(30) is true for 0 to 29. One draw is spent
    // whatever the percentage.
    bool Chance(int percent) { return Int(0, 99) < percent; }

private:
    std::mt19937_64 m_rng;
};

/// Digits of |v| grouped by three with `group` (none when 0), a '-' before a negative.
std::u16string Grouped(int64_t v, char16_t group)
{
    // The negation needs v above the smallest int64_t; the callers stay within a few million.
    const std::string digits = std::to_string(v < 0 ? -v : v);
    std::u16string out = v < 0 ? u"-" : u"";
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes in where the digits left are a multiple of three: 1234567 gets one at i
        // = 1 (six left) and i = 4 (three left), giving 1,234,567. The i > 0 test keeps 123456
        // from starting with one.
        if (group && i > 0 && (digits.size() - i) % 3 == 0)
            out += group;
        out += char16_t(digits[i]);
    }
    return out;
}

bool EqualNoCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(int(a[i])) != std::tolower(int(b[i])))
            return false;
    return true;
}

struct CModelRange {
    bool integer;
    // A step of 0 or 1 means no step. Steps count from lo as written, even when lo itself is
    // excluded.
    int64_t lo, hi, step;  // integer bounds as written, inclusive flags below
    // Used instead of lo and hi when integer is false.
    double dlo, dhi;
    bool loIncl, hiIncl;
    std::u16string prefix, suffix;
    // A group of 0 means that no separator is accepted.
    char16_t decimal, group;
};

/// The model's answer for a whole text.
bool ModelMatch(const CModelRange& m, const std::u16string& text)
{
    // The length test comes first: it keeps the suffix offset from wrapping below zero and stops
    // prefix and suffix from sharing characters. With "id-" and "kg", "id-g" is refused on length
    // alone.
    if (text.size() < m.prefix.size() + m.suffix.size() || !EqualNoCase(text.substr(0, m.prefix.size()), m.prefix) ||
        !EqualNoCase(text.substr(text.size() - m.suffix.size()), m.suffix))
        return false;
    const std::u16string v = text.substr(m.prefix.size(), text.size() - m.prefix.size() - m.suffix.size());
    // The digits with their separators in place: a group of three after each one.
    size_t i = !v.empty() && v[0] == u'-' ? 1 : 0;
    const size_t start = i;
    std::string plain = i ? "-" : "";
    // run counts digits since the last separator, groups counts separators. The first group may
    // have any length above zero, later ones exactly three: "1234,567" passes, "1,23,456" fails at
    // its second separator.
    bool grouped = true;
    size_t run = 0, groups = 0;
    for (; i < v.size() && (std::isdigit(int(v[i])) || (m.group && v[i] == m.group)); ++i) {
        if (v[i] == m.group) {
            grouped = grouped && run > 0 && (groups == 0 || run == 3);
            run = 0;
            ++groups;
            continue;
        }
        plain += char(v[i]);
        ++run;
    }
    // The last group has no separator after it to trigger the check, so it is checked here. An
    // empty value or a lone '-' also clears grouped.
    grouped = grouped && (groups == 0 || run == 3) && i > start;
    if (m.integer) {
        // The limit counts sign and separators too, so at most 18 digits reach from_chars and the
        // result fits int64_t.
        if (i != v.size() || !grouped || v.size() > 18)
            return false;
        int64_t value = 0;
        std::from_chars(plain.data(), plain.data() + plain.size(), value);
        // Excluded ends move inward by one, so (5,6) becomes lo 6, hi 5 and accepts nothing.
        const int64_t lo = m.loIncl ? m.lo : m.lo + 1, hi = m.hiIncl ? m.hi : m.hi - 1;
        // With (10,20,3] the accepted values are 13, 16 and 19: the remainder is taken from 10,
        // not from the adjusted 11.
        return value >= lo && value <= hi && (m.step <= 1 || (value - m.lo) % m.step == 0);
    }
    // Without the i > start condition a value such as ".5", which has no integer digits, would be
    // refused here.
    if (!grouped && i > start)
        return false;
    std::string number = plain;
    // A fraction runs over digits and further decimal separators; the value is what
    // reads of it as a number.
    if (i < v.size() && v[i] == m.decimal)
        for (; i < v.size() && (std::isdigit(int(v[i])) || v[i] == m.decimal); ++i)
            number += v[i] == m.decimal ? '.' : char(v[i]);
    // "5." passes and reads as 5, while a sign or point with no digit is refused.
    if (i != v.size() || number == "-" || number.empty() || number == "." || number == "-.")
        return false;
    char* read = nullptr;
    const double value = std::strtod(number.c_str(), &read);
    // Catches what the list above lets through, such as "..". Only a failure to read anything
    // counts: "1.5.7" is taken as 1.5.
    if (read == number.c_str())
        return false;
    // Exact comparison works because the test's real bounds end in .5, which a double holds
    // exactly at this size.
    return (value > m.dlo || (m.loIncl && value == m.dlo)) && (value < m.dhi || (m.hiIncl && value == m.dhi));
}

/// A value near a bound, in one of the forms a user writes (some of them broken).
std::u16string Value(CRng& rng, const CModelRange& m)
{
    // Staying within four of a bound puts values on both sides of it, where inclusive flags and
    // steps decide the answer.
    const int64_t around = rng.Chance(50) ? m.lo : m.hi;
    const int64_t v = around + rng.Int(-4, 4);
    std::u16string s = Grouped(v, rng.Chance(50) ? m.group : 0);
    // Integer ranges get fractions too; the model must refuse those.
    if (rng.Chance(25))
        s += m.decimal + Wide(std::to_string(rng.Int(0, 99)));
    if (rng.Chance(5))
        s += m.decimal;
    if (rng.Chance(5) && s.size() > 2)
        s.erase(size_t(rng.Int(0, int64_t(s.size()) - 1)), 1);  // a broken group or sign
    std::u16string prefix = m.prefix, suffix = m.suffix;
    if (rng.Chance(20))
        for (char16_t& c : prefix)
            c = char16_t(std::toupper(int(c)));
    if (rng.Chance(5))
        suffix.clear();
    return prefix + s + suffix;
}

TEST(NumRangeWhole, MatchAgreesWithAModelNearTheBounds)
{
    int matched = 0, refused = 0;
    for (uint32_t seed = 1; seed <= 4000; ++seed) {
        CRng rng(seed);
        CModelRange m;
        m.integer = rng.Chance(60);
        m.lo = rng.Int(-2000000, 2000000);
        // The bounds may coincide, which leaves one value, or none if an end is excluded.
        m.hi = m.lo + rng.Int(0, 3000);
        m.loIncl = rng.Chance(60);
        m.hiIncl = rng.Chance(60);
        m.step = m.integer && rng.Chance(30) ? rng.Int(2, 7) : 0;
        m.prefix = rng.Chance(30) ? u"id-" : u"";
        m.suffix = rng.Chance(30) ? u"kg" : u"";
        m.decimal = m.integer || rng.Chance(50) ? u'.' : u',';
        // Group and decimal separator must differ, so a decimal comma forces '.' for groups.
        m.group = m.decimal == u',' ? u'.' : (rng.Chance(60) ? u',' : 0);
        // Real ranges get a fraction in a bound; the decimal comma comes in quotes.
        const std::u16string frac = m.integer ? u"" : std::u16string(1, m.decimal) + u"5";
        // The text gets ".5" appended after the integer, which moves a negative bound away from
        // zero: -7 becomes -7.5, not -6.5.
        m.dlo = double(m.lo) + (m.integer ? 0 : (m.lo < 0 ? -0.5 : 0.5));
        m.dhi = double(m.hi) + (m.integer ? 0 : (m.hi < 0 ? -0.5 : 0.5));
        // With a decimal comma the result looks like [1,5 , 3,5 ","], where the spaces set the
        // bound separator apart from the decimal ones.
        std::u16string text = m.prefix + (m.loIncl ? u"[" : u"(") + Wide(std::to_string(m.lo)) + frac + u" , " +
                              Wide(std::to_string(m.hi)) + frac;
        if (m.step)
            text += u"," + Wide(std::to_string(m.step));
        if (m.decimal == u',')
            text += u" \",\"";
        text += (m.hiIncl ? u"]" : u")") + m.suffix;
        CNumRange r;
        ASSERT_NE(r.ParseStringChars(text.c_str(), u'.', m.group, 0), 0) << Narrow(text);
        // The model picks its rules by this flag, so a range parsed as the other type would make
        // the comparisons below meaningless.
        ASSERT_EQ(r.m_bInteger, m.integer) << Narrow(text);
        for (int i = 0; i < 30; ++i) {
            const std::u16string value = Value(rng, m);
            const bool want = ModelMatch(m, value);
            ASSERT_EQ(r.Match(value.c_str(), nullptr) == 1, want) << Narrow(text) << " value " << Narrow(value);
            (want ? matched : refused) += 1;
        }
    }
    // Of the 120000 values, a good share must fall on each side; otherwise agreement could come
    // from values that are nearly all refused.
    EXPECT_GT(matched, 20000);
    EXPECT_GT(refused, 20000);
}

struct CScanKind {
    const char* name;
    std::u16string expression;
    char16_t group;
    bool backward;  // backward integer candidates hold no group separators
};

/// A token the scanners and Match both read: a value in one of the kind's forms.
std::u16string Token(CRng& rng, int kind, char16_t group)
{
    switch (kind) {
    case 0:  // integers, some grouped
    case 1:
        return Grouped(rng.Int(-300, 2500) * (rng.Chance(10) ? 1000 : 1), rng.Chance(50) ? group : 0);
    case 2:  // reals with a decimal comma
        return Grouped(rng.Int(-30, 30), 0) + (rng.Chance(60) ? u"," + Wide(std::to_string(rng.Int(0, 99))) : u"");
    case 3:  // IPv4 addresses
        return Wide(std::to_string(rng.Int(8, 12)) + "." + std::to_string(rng.Int(0, 255)) + "." +
                    std::to_string(rng.Int(0, 255)) + "." + std::to_string(rng.Int(0, 255)));
    default: {  // dates
        // The longest result, such as "2022-13-31", takes 11 chars with its terminator. Month 13
        // and days like 02-31 occur on purpose of the ranges drawn; Match decides whether they
        // count.
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(rng.Int(2019, 2022)), int(rng.Int(1, 13)),
                      int(rng.Int(1, 31)));
        return Wide(text);
    }
    }
}

TEST(NumRangeWhole, ScannersFindExactlyTheTokensMatchAccepts)
{
    // The order matters: the index of an entry is the kind that Token switches on.
    const CScanKind kinds[] = {
        {"integer_grouped_with_prefix", u"n=[-100,1200,3]", u',', false},
        {"integer_plain_with_suffix", u"[-50,2000)kg", 0, true},
        {"real_decimal_comma", u"(-5,5 , 12,5 \",\"]", 0, true},
        {"ipv4_block", u"10.0.0.0/8", 0, true},
        {"date", u"[2020-03-01,2021-06-30 \"yyyy-MM-dd\"]", 0, true},
    };
    static const char16_t* const Gaps[] = {u" ", u" | ", u"; ", u"\t", u" x "};
    for (int kind = 0; kind < 5; ++kind) {
        const CScanKind& k = kinds[kind];
        SCOPED_TRACE(k.name);
        CNumRange r;
        ASSERT_NE(r.ParseStringChars(k.expression.c_str(), u'.', k.group, 0), 0);
        int found = 0;
        for (uint32_t seed = 1; seed <= 400; ++seed) {
            // Multiplying by 11 keeps the five kinds on separate seeds.
            CRng rng(seed * 11 + uint32_t(kind));
            std::u16string line;
            std::vector<std::pair<size_t, size_t>> want;
            for (int t = int(rng.Int(0, 8)); t > 0; --t) {
                if (!line.empty() || rng.Chance(30))
                    line += Gaps[rng.Int(0, 4)];
                std::u16string token = Token(rng, kind, k.group);
                if (!r.m_sPrefix.empty() && rng.Chance(70))
                    token = r.m_sPrefix + token;
                if (!r.m_sSuffix.empty() && rng.Chance(70))
                    token += r.m_sSuffix;
                // This must run before the token is appended, while line.size() is still its start
                // offset.
                if (r.Match(token.c_str(), nullptr))
                    want.emplace_back(line.size(), line.size() + token.size());
                line += token;
            }
            // The unit at end stays unwritten, so the scans have to stop at end and cannot count
            // on a terminator.
            const std::unique_ptr<char16_t[]> block(new char16_t[line.size() + 1]);
            std::copy(line.begin(), line.end(), block.get());
            const char16_t* p = block.get();
            const char16_t* end = p + line.size();
            std::vector<std::pair<size_t, size_t>> forward, backward;
            for (const char16_t* from = p;;) {
                const char16_t* m[2] = {nullptr, nullptr};
                if (!FindNumRangeInString(from, p, end, r, m))
                    break;
                forward.emplace_back(size_t(m[0] - p), size_t(m[1] - p));
                // Resuming at the end of the match needs non-empty matches to make progress; p
                // stays at the line start, so the text before from remains available to the scan.
                from = m[1];
            }
            ASSERT_EQ(forward, want) << "seed " << seed << " \"" << Narrow(line) << "\"";
            found += int(forward.size());
            if (!k.backward)
                continue;
            for (const char16_t* from = end;;) {
                const char16_t* m[2] = {nullptr, nullptr};
                if (!FindNumRangeInStringBackward(from, p, end, r, m))
                    break;
                // Matches arrive from right to left, so inserting at the front restores the order
                // of want.
                backward.insert(backward.begin(), {size_t(m[0] - p), size_t(m[1] - p)});
                from = m[0];
            }
            ASSERT_EQ(backward, want) << "backward seed " << seed << " \"" << Narrow(line) << "\"";
        }
        // Two empty lists compare equal, so this makes sure that the lines really held matches.
        EXPECT_GT(found, 100);
    }
}

}  // namespace
