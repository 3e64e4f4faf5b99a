// The range parser against a reference written here from the grammar of range
// expressions: seeded expressions of numbers and IPv4 addresses with prefixes,
// suffixes, blanks, signs, group and decimal separators, steps and quoted decimal
// settings, most of them well formed and some broken by one unit, give the same
// result, kind and bounds. The expression is logged on failure.

#include "core/runtime/config/date_format.h"
#include "core/runtime/host/codepage/escape.h"
#include "core/search/num_range.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

namespace {

// Gives one char per unit, so lengths and positions stay the same. The reference also passes digit
// runs through it for std::stoi; those are ASCII and come through unchanged.
std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

// What the reference expects. The result is 0 for a refused expression, 1 for a bracketed range
// and 2 for an address with a prefix length. The defaults are open bounds, so a bound left out
// keeps them. After a refusal the other fields may be half filled and mean nothing.
struct CRef {
    int result = 0;
    bool integer = false, v4 = false;
    double dMin = std::numeric_limits<double>::lowest(), dMax = std::numeric_limits<double>::max();
    bool minIncl = true, maxIncl = true;
    int64_t nMin = INT64_MIN, nMax = INT64_MAX, step = 0, base = 0;
    uint32_t ipMin = 0, ipMax = UINT32_MAX;
    std::u16string prefix, suffix;
};

bool Digit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

/// An IPv4 address at i: four parts 0 to 255 without leading zeros, not followed by a
/// dot or a digit. Its end and value, or nothing.
std::optional<std::pair<size_t, uint32_t>> RefIPv4(const std::u16string& s, size_t i)
{
    uint32_t value = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= s.size() || s[i] != u'.')
                return std::nullopt;
            ++i;
        }
        size_t j = i;
        while (j < s.size() && Digit(s[j]))
            ++j;
        const size_t n = j - i;
        // The limit of three digits also keeps std::stoi at 999 or less. "0" is a valid part, "01"
        // is not.
        if (n == 0 || n > 3 || (n > 1 && s[i] == u'0'))
            return std::nullopt;
        const int v = std::stoi(Narrow(s.substr(i, n)));
        if (v > 255)
            return std::nullopt;
        value = value << 8 | uint32_t(v);
        i = j;
    }
    if (i < s.size() && (s[i] == u'.' || Digit(s[i])))
        return std::nullopt;
    return std::make_pair(i, value);
}

// The half-open span [first, last) of a number. It is empty when no number stands there, and whole
// is then still true. whole only says that no decimal separator or "e" was met, so a lone "-"
// counts as whole too and is refused later, when no value can be read from it.
struct CRefToken {
    size_t first, last;
    bool whole;
};

/// "-"?, digits with groups of three after each separator (a separator only after a
/// digit), then a fraction of digits and decimal separators, or "e", a sign and digits.
CRefToken RefToken(const std::u16string& s, size_t i, char16_t dec, char16_t group)
{
    const size_t first = i;
    if (i < s.size() && s[i] == u'-')
        ++i;
    const size_t digits = i;
    while (i < s.size() && Digit(s[i]))
        ++i;
    // A separator is taken only with exactly three digits behind it. "1'234'567" moves i from 1 to
    // 5 to 9, while "1'2345" ends after the "1". The first run of digits may have any length.
    if (group && i > digits)
        while (i + 3 < s.size() + 0 && s[i] == group && Digit(s[i + 1]) && Digit(s[i + 2]) && Digit(s[i + 3]) &&
               !(i + 4 < s.size() && Digit(s[i + 4])))
            i += 4;
    bool whole = true;
    if (i < s.size() && s[i] == dec) {
        whole = false;
        // Repeated decimal separators stay in the token, so "1.2.3" is one token, and RefValue
        // then reads 1.2 from it. An exponent is not taken after a fraction: "1.5e3" ends before
        // the "e", and the missing comma then refuses the expression.
        for (++i; i < s.size() && (Digit(s[i]) || s[i] == dec); ++i) {
        }
    } else if (i < s.size() && s[i] == u'e') {
        whole = false;
        ++i;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
            ++i;
        while (i < s.size() && Digit(s[i]))
            ++i;
    }
    return {first, i, whole};
}

/// The token's value by the C library: group units out, the decimal as ".", the digits
/// read up to the first unit strtod stops at. Units read (0: nothing).
double RefValue(const std::u16string& s, const CRefToken& t, char16_t dec, char16_t group, size_t& units)
{
    std::string text;
    for (size_t i = t.first; i < t.last; ++i) {
        if (group && s[i] == group)
            continue;
        // With a decimal of "," the text "1,5" becomes "1.5". A "." that is not the decimal
        // becomes a unit strtod cannot read, so it ends the number. This relies on the "C" numeric
        // locale, the default at program start, where strtod expects ".".
        text += s[i] == dec ? '.' : (s[i] == u'.' ? '\x01' : char(s[i]));
    }
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    units = size_t(end - text.c_str());
    return v;
}

int64_t Saturate(double v)
{
    // 2^63 is exact as a double and INT64_MAX is not, so the test is against 2^63. Converting a
    // double outside the 64-bit range would be undefined behaviour.
    if (v >= 9223372036854775808.0)
        return INT64_MAX;
    if (v <= -9223372036854775808.0)
        return INT64_MIN;
    return int64_t(v);
}

// May return s.size(), so callers check the index before they read a unit.
size_t Blanks(const std::u16string& s, size_t i)
{
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t'))
        ++i;
    return i;
}

bool Affix(const std::u16string& raw, std::u16string& out)
{
    out = raw.empty() ? std::u16string() : UnescapeString(raw.c_str(), false);
    // An affix with a newline in its unescaped text refuses the whole expression.
    return out.find(u'\n') == std::u16string::npos;
}

/// The reference parse; nullopt when the expression holds a date setting (not modelled).
std::optional<CRef> RefParse(const std::u16string& s, char16_t decimal, char16_t groupArg)
{
    CRef r;
    size_t b = std::u16string::npos;
    // Finds the opening bracket, skipping the unit after a backslash: in "\[[1,2]" the first
    // bracket belongs to the prefix and b is 2. A backslash at the very end leaves b unset.
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'\\') {
            if (i + 1 == s.size())
                break;
            ++i;
        } else if (s[i] == u'(' || s[i] == u'[') {
            b = i;
            break;
        }
    }
    if (b != std::u16string::npos && !Affix(s.substr(0, b), r.prefix))
        return r;
    char16_t dec = decimal ? decimal : u'.';
    char16_t group = groupArg;
    size_t settingEnd = std::u16string::npos;
    // The decimal setting is looked up before any number is read, because it decides how the
    // numbers are split. The search runs from the bracket to the end of the text, so quotes in the
    // suffix count as well: "[1,2]";"" sets ";" as the decimal and also keeps the quoted text as
    // its suffix.
    if (b != std::u16string::npos) {
        const size_t q1 = s.find(u'"', b);
        const size_t q2 = q1 == std::u16string::npos ? q1 : s.find(u'"', q1 + 1);
        if (q2 != std::u16string::npos) {
            settingEnd = q2 + 1;
            const std::u16string setting = s.substr(q1 + 1, q2 - q1 - 1);
            if (setting.size() == 1) {
                const char16_t c = setting[0];
                // Only a printable ASCII unit can be the decimal, and not "e" or a digit, which
                // already have a meaning in numbers. An empty pair of quotes changes nothing.
                if (c < 0x21 || c > 0x7E || c == u'e' || Digit(c))
                    return r;
                dec = c;
            } else if (setting.size() > 1) {
                CDateFormats formats;
                if (!formats.Init(std::u16string_view(setting)))
                    return r;
                return std::nullopt;
            }
        }
    }
    // The decimal wins when both separators are the same unit; otherwise "1.234" could be read as
    // a group.
    if (group == dec)
        group = 0;
    // Without a bracket only an address with a prefix length is valid.
    if (b == std::u16string::npos) {
        const auto a = RefIPv4(s, 0);
        if (!a || a->first + 1 >= s.size() || s[a->first] != u'/')
            return r;
        size_t i = a->first + 1, j = i;
        // At most two digits are read, so in "/123" the "3" is left over and the check for
        // trailing blanks refuses it.
        while (j < s.size() && j - i < 2 && Digit(s[j]))
            ++j;
        if (j == i || Blanks(s, j) != s.size())
            return r;
        const int length = std::stoi(Narrow(s.substr(i, j - i)));
        if (length > 32)
            return r;
        const uint64_t host = length == 0 ? 0xFFFFFFFFull : (1ull << (32 - length)) - 1;
        r.v4 = true;
        r.ipMin = uint32_t(a->second & ~host);
        r.ipMax = uint32_t(a->second | host);
        r.result = 2;
        return r;
    }
    // A comma divides the bounds, so it cannot group digits inside them: "[1,234]" runs from 1 to
    // 234.
    const char16_t boundGroup = group == u',' ? 0 : group;
    r.minIncl = s[b] == u'[';
    size_t i = Blanks(s, b + 1);
    i += i < s.size() && s[i] == u'+' ? 1 : 0;
    bool lowerWhole = false, upperWhole = false;
    int64_t lowerExact = 0, upperExact = 0;
    // Reads the token as a 64-bit integer, since a double cannot hold every whole number above
    // 2^53: 9007199254740993 would become 9007199254740992. The limit of 18 units, sign and
    // separators included, rules out overflow; longer tokens fall back to the double.
    auto exact = [&](const CRefToken& t, int64_t& v) {
        std::string text;
        for (size_t k = t.first; k < t.last; ++k)
            if (!(boundGroup && s[k] == boundGroup))
                text += char(s[k]);
        return t.last - t.first <= 18 && std::from_chars(text.data(), text.data() + text.size(), v).ec == std::errc();
    };
    if (const auto a = RefIPv4(s, i)) {
        r.v4 = true;
        r.ipMin = a->second;
        i = a->first;
    } else {
        const CRefToken t = RefToken(s, i, dec, boundGroup);
        // With a comma as the decimal, an omitted lower bound as in "[, 5]" gives a token of just
        // the comma. i stays on it, so it serves as the divider below. With another decimal the
        // token is empty and integer stays false.
        if (t.last - t.first == 1 && s[t.first] == u',') {
            r.integer = true;
        } else if (t.last > t.first) {
            r.integer = t.whole;
            size_t units = 0;
            const double v = RefValue(s, t, dec, boundGroup, units);
            // An integer range refuses a bound of more than 18 units, sign included; a real range
            // accepts it and rounds.
            if (units == 0 || (r.integer && units > 18))
                return r;
            r.dMin = v;
            r.base = Saturate(std::ceil(v));
            lowerWhole = t.whole && exact(t, lowerExact);
            i = t.last;
        }
    }
    i = Blanks(s, i);
    if (i >= s.size() || s[i] != u',')
        return r;
    i = Blanks(s, i + 1);
    i += i < s.size() && s[i] == u'+' ? 1 : 0;
    if (r.v4) {
        const auto a = RefIPv4(s, i);
        if (!a)
            return CRef{};
        r.ipMax = a->second;
        i = a->first;
    } else {
        const CRefToken t = RefToken(s, i, dec, boundGroup);
        if (t.last > t.first) {
            // One bound that is not whole makes the range real: "[1,2.5]" is no integer range. A
            // whole upper bound never turns a real range into an integer one.
            if (!t.whole)
                r.integer = false;
            size_t units = 0;
            const double v = RefValue(s, t, dec, boundGroup, units);
            if (units == 0 || (r.integer && units > 18))
                return r;
            r.dMax = v;
            upperWhole = t.whole && exact(t, upperExact);
            i = t.last;
        }
    }
    i = Blanks(s, i);
    if (i < s.size() && s[i] == u',') {
        i = Blanks(s, i + 1);
        const CRefToken t = RefToken(s, i, dec, boundGroup);
        if (!t.whole)
            return r;
        if (t.last > t.first) {
            int64_t step = 0;
            // A step needs a lower bound that is a whole 64-bit value: "[1.5,9,2]" has base 2 and
            // is refused, "[1.0,9,2]" passes. Without a lower bound, and for addresses, dMin is
            // still the lowest double and base is 0, so a step is refused there too. An empty step
            // leaves 0.
            if (r.dMin != double(r.base) || !exact(t, step) || step < 1)
                return r;
            r.step = step;
        }
        i = Blanks(s, t.last);
    }
    // The setting was already read above, so it is only stepped over here.
    if (settingEnd != std::u16string::npos && i < s.size() && s[i] == u'"')
        i = Blanks(s, settingEnd);
    if (i >= s.size() || (s[i] != u']' && s[i] != u')'))
        return r;
    r.maxIncl = s[i] == u']';
    if (!Affix(s.substr(i + 1), r.suffix))
        return r;
    if (r.v4) {
        if ((!r.minIncl && r.ipMin == UINT32_MAX) || (!r.maxIncl && r.ipMax == 0))
            return r;
        r.ipMin += r.minIncl ? 0 : 1;
        r.ipMax -= r.maxIncl ? 0 : 1;
        r.result = r.ipMax >= r.ipMin ? 1 : 0;
        return r;
    }
    // Integer bounds: exact for whole bounds, else the ceiling and floor of the doubles
    // (an excluded whole bound moves inward while it is a 64-bit value).
    const auto fits = [](double v) { return v > -9223372036854775808.0 && v < 9223372036854775808.0; };
    r.nMin = lowerWhole ? lowerExact : Saturate(std::ceil(r.dMin));
    // For "(1.5,4)" nMin is 2, because the ceiling has already left 1.5 out, and nMax is 3. An
    // open end is not moved: it fails fits and keeps the 64-bit limit.
    if (!r.minIncl && (lowerWhole || (std::ceil(r.dMin) == r.dMin && fits(r.dMin))))
        ++r.nMin;
    r.nMax = upperWhole ? upperExact : Saturate(std::floor(r.dMax));
    if (!r.maxIncl && (upperWhole || (std::floor(r.dMax) == r.dMax && fits(r.dMax))))
        --r.nMax;
    if (lowerWhole)
        r.base = lowerExact;
    // Only the doubles are compared, so "(5,5)" is accepted with nMin 6 and nMax 4, while an
    // address range that becomes empty is refused.
    r.result = r.dMin <= r.dMax ? 1 : 0;
    return r;
}

class CExprMaker {
public:
    explicit CExprMaker(uint32_t seed) : m_rng(seed) {}
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    bool Chance(int percent) { return Int(0, 99) < percent; }

    // The result can be empty or a lone "-". The long runs of 15 to 21 digits lie on both sides of
    // the 18-unit limit, and separators fall at random places, so wrong group sizes are common.
    std::u16string Number(char16_t dec, char16_t group)
    {
        std::u16string s;
        if (Chance(20))
            s += u'-';
        const int digits = Chance(10) ? Int(15, 21) : Int(0, 4);
        for (int i = 0; i < digits; ++i) {
            if (group && i > 0 && Chance(15))
                s += group;
            s += char16_t(u'0' + Int(i == 0 && digits > 1 && Chance(80) ? 1 : 0, 9));
        }
        if (Chance(25)) {
            s += dec;
            for (int i = Int(0, 3); i > 0; --i)
                s += char16_t(u'0' + Int(0, 9));
        } else if (Chance(8)) {
            s += u'e';
            if (Chance(40))
                s += Chance(50) ? u'-' : u'+';
            s += char16_t(u'0' + Int(0, 3));
        }
        return s;
    }

    std::u16string Address()
    {
        std::u16string s;
        for (int i = 0; i < 4; ++i) {
            const int v = Chance(95) ? Int(0, 255) : Int(256, 400);
            const std::string t = std::to_string(v);
            s += std::u16string(t.begin(), t.end()) + (i < 3 ? u"." : u"");
        }
        return s;
    }

    std::u16string Blank() { return Chance(70) ? u"" : Chance(70) ? u" " : u"\t"; }

    std::u16string Expression(char16_t dec, char16_t group)
    {
        // The repeated empty entries make three of eight draws empty. Both lists must keep eight
        // entries to fit the Int(0, 7) draws below.
        static const char16_t* const Prefixes[] = {u"", u"", u"", u"ID-", u"x", u"\\[", u"a\\\\", u"\\n"};
        static const char16_t* const Suffixes[] = {u"", u"", u"", u"kg", u" m", u"\";\"", u"\"zz\"", u"\\n"};
        if (Chance(8)) {
            std::u16string s = Address() + u"/" + Number(u'.', 0);
            return Chance(20) ? s + u"  " : s;
        }
        const bool address = Chance(20);
        std::u16string s = Prefixes[Int(0, 7)];
        s += Chance(50) ? u"[" : u"(";
        s += Blank() + (Chance(10) ? u"+" : u"");
        s += address ? Address() : (Chance(15) ? u"" : Number(dec, group));
        s += Blank() + u"," + Blank() + (Chance(10) ? u"+" : u"");
        s += address ? (Chance(90) ? Address() : Number(dec, group)) : (Chance(15) ? u"" : Number(dec, group));
        s += Blank();
        if (Chance(20))
            s += u"," + Blank() + (Chance(85) ? Number(u'.', 0) : u"") + Blank();
        if (Chance(12)) {
            // The numbers before it were written with the old decimal, so a setting can change how
            // they read: "[1.5,9","]" stops at the "." and is refused. "5" and "e" are not allowed
            // as decimals.
            static const char16_t* const Settings[] = {u"\",\"", u"\";\"", u"\"5\"", u"\"\"", u"\"e\""};
            s += Settings[Int(0, 4)] + Blank();
        }
        s += Chance(50) ? u"]" : u")";
        s += Suffixes[Int(0, 7)];
        return s;
    }

    /// One unit deleted, inserted or replaced.
    std::u16string Break(std::u16string s)
    {
        static const char16_t Units[] = u"[](),.;-+e0159 \"\\";
        // The position may be the end of the text, where only an insertion changes anything.
        const size_t at = size_t(Int(0, int(s.size())));
        // The array size counts the closing zero, so the last usable index is the size minus 2.
        const char16_t unit = Units[Int(0, int(std::size(Units)) - 2)];
        switch (Int(0, 2)) {
        case 0:
            if (at < s.size())
                s.erase(at, 1);
            break;
        case 1: s.insert(at, 1, unit); break;
        default:
            if (at < s.size())
                s[at] = unit;
            break;
        }
        return s;
    }

private:
    std::mt19937 m_rng;
};

TEST(NumRangeParseModel, SeededExpressionsAgreeWithTheGrammar)
{
    // The default date format is tried on bounds; it must not read the generated units.
    CDateFormats defaults;
    defaults.Init(std::u16string_view());
    ASSERT_FALSE(defaults.m_formats.empty());
    for (const std::u16string& sep : {defaults.m_formats[0].m_sSep1, defaults.m_formats[0].m_sSep2})
        ASSERT_TRUE(sep.empty() || std::u16string(u"[](),.;-+e0123456789 \t\"\\'IDxakgmz").find(sep[0]) ==
                                       std::u16string::npos)
            << "the locale's date format would read generated bounds";
    int valid = 0, compared = 0;
    static const char16_t Decimals[] = {u'.', u',', 0};
    static const char16_t Groups[] = {0, u',', u'\'', u'.'};
    for (uint32_t seed = 1; seed <= 100000; ++seed) {
        CExprMaker maker(seed);
        const char16_t dec = Decimals[maker.Int(0, 2)];
        const char16_t group = Groups[maker.Int(0, 3)];
        // With a decimal of 0 and a group of ".", the generator gets "." in both roles, and
        // RefParse then drops the group.
        std::u16string text = maker.Expression(dec ? dec : u'.', group == dec ? 0 : group);
        if (maker.Chance(25))
            text = maker.Break(text);
        const auto want = RefParse(text, dec, group);
        if (!want)
            continue;
        ++compared;
        CNumRange r;
        const int got = r.ParseStringChars(text.c_str(), dec, group, 0);
        const std::string log = "seed " + std::to_string(seed) + " \"" + Narrow(text) + "\" decimal '" +
                                Narrow(std::u16string(1, dec ? dec : u'0')) + "' group '" +
                                Narrow(std::u16string(1, group ? group : u'0')) + "'";
        ASSERT_EQ(got, want->result) << log;
        // After a refusal there are no fields to compare, as the reference may have stopped
        // halfway.
        if (got == 0)
            continue;
        ++valid;
        ASSERT_EQ(r.m_bIPv4, want->v4) << log;
        ASSERT_EQ(r.m_sPrefix, want->prefix) << log;
        ASSERT_EQ(r.m_sSuffix, want->suffix) << log;
        if (want->v4) {
            ASSERT_EQ(r.m_nIPv4Min, want->ipMin) << log;
            ASSERT_EQ(r.m_nIPv4Max, want->ipMax) << log;
            continue;
        }
        ASSERT_EQ(r.m_bInteger, want->integer) << log;
        // The doubles must be equal to the last bit, so the parser has to round as strtod does.
        ASSERT_EQ(r.m_dMin, want->dMin) << log;
        ASSERT_EQ(r.m_dMax, want->dMax) << log;
        ASSERT_EQ(r.m_bMinIncluded, want->minIncl) << log;
        ASSERT_EQ(r.m_bMaxIncluded, want->maxIncl) << log;
        ASSERT_EQ(r.m_nMin, want->nMin) << log;
        ASSERT_EQ(r.m_nMax, want->nMax) << log;
        ASSERT_EQ(r.m_nStep, want->step) << log;
        // Without a step the base has no effect, so a difference there is accepted.
        if (want->step > 0) {
            ASSERT_EQ(r.m_nStepBase, want->base) << log;
        }
    }
    // Both answers are common: the seeds are no run of refusals.
    EXPECT_GT(compared, 95000);
    EXPECT_GT(valid, 15000) << valid;
    EXPECT_GT(compared - valid, 20000) << compared - valid;
}

}  // namespace
