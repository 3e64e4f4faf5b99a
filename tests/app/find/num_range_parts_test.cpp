// The number range sheet's fields and the range expression both ways: a table of fields
// through NumRangeFromParts (the answer and the text), every valid text read back by
// NumRangeToParts into the same fields, and a seeded round trip over random fields.

#include "app/find/num_range_parts.h"

#include "app/shell/strings.h"
#include "core/runtime/host/codepage/escape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Gives all fields as one text, so a test compares two Show results and a mismatch prints both
// sides in full. A field missing here would drop out of the round-trip comparisons unnoticed.
std::string Show(const NumRangeParts& p)
{
    // The brackets show the two inclusion flags, so a minimum excluded and a maximum included read
    // "(]". The words point and date appear only when the default is not used.
    std::string out = "mode " + std::to_string(p.mode) + (p.cidr ? " cidr" : "") + (p.includeMin ? " [" : " (") +
                      (p.includeMax ? "]" : ")") + (p.multiples ? " multiples" : "") + (p.useDefaultPoint ? "" : " point") +
                      (p.useDefaultDate ? "" : " date");
    // The first element spells out std::pair to fix the type of the list; the braced ones after it
    // convert to that type. The quotes keep an empty field or a trailing blank visible.
    for (const auto& [name, text] : {std::pair {"min", &p.min}, {"max", &p.max}, {"ip", &p.ip}, {"multiple", &p.multiple},
                                     {"point", &p.point}, {"dateFormat", &p.dateFormat}, {"prefix", &p.prefix},
                                     {"suffix", &p.suffix}})
        out += std::string(" ") + name + "=\"" + U16ToUtf8(*text) + "\"";
    return out;
}

// A number of digits alone, with or without a sign.
bool WholeNumber(const std::u16string& bound)
{
    // The index of the first digit: 1 after a sign, else 0, so "-12" is checked from its "1" on.
    const size_t digits = !bound.empty() && (bound[0] == u'+' || bound[0] == u'-') ? 1 : 0;
    // The size check comes first because all_of over no characters is true: without it "" and "+"
    // would count as whole numbers and get a fraction.
    return bound.size() > digits && std::all_of(bound.begin() + digits, bound.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// The fields as reading the written text gives them back: a whole decimal bound with a zero
// fraction after the point, fields the text does not carry empty, texts before and after in
// their plain escaped form.
NumRangeParts Canonical(NumRangeParts p, char16_t decimal)
{
    // The custom point replaces the caller's, so with the point "," a bound "2" becomes "2,0". The
    // tests call this only for fields that made a valid range, so the point has a first character
    // here.
    if (p.mode == NumRangeDecimals && !p.useDefaultPoint)
        decimal = p.point[0];
    if (p.mode == NumRangeDecimals)
        for (std::u16string* bound : {&p.min, &p.max})
            if (WholeNumber(*bound))
                *bound += std::u16string {decimal, u'0'};
    // The reader gives a number back without its plus sign.
    for (std::u16string* bound : {&p.min, &p.max})
        if ((p.mode == NumRangeIntegers || p.mode == NumRangeDecimals) && !bound->empty() && (*bound)[0] == u'+')
            bound->erase(0, 1);
    // The address text stays for a CIDR address even with texts around it; the tests themselves
    // clear cidr and ip in that case.
    if (!(p.mode == NumRangeAddresses && p.cidr))
        p.ip.clear();
    // A CIDR address alone carries no inclusion and no multiple.
    if (p.mode == NumRangeAddresses && p.cidr && p.prefix.empty() && p.suffix.empty())
        p.includeMin = p.includeMax = true, p.multiples = false;
    // This follows the CIDR step on purpose: that step may switch multiples off, and the
    // multiple's text is then cleared here. A date range carries no multiple either, whatever the
    // fields say.
    if (!p.multiples || p.mode == NumRangeDates) {
        p.multiples = false;
        p.multiple.clear();
    }
    // A point counts only for decimals that do not use the default one; in any other case the flag
    // goes back to true, as a fresh read leaves it.
    if (p.mode != NumRangeDecimals || p.useDefaultPoint) {
        p.useDefaultPoint = true;
        p.point.clear();
    }
    if (p.mode != NumRangeDates || p.useDefaultDate) {
        p.useDefaultDate = true;
        p.dateFormat.clear();
    }
    // Unescaping and escaping again brings different spellings of one text to a single form, so
    // the comparison does not depend on how the escapes were typed.
    for (std::u16string* text : {&p.prefix, &p.suffix})
        if (!text->empty())
            *text = EscapeString(UnescapeString(text->c_str(), false).c_str(), false, false, false, false);
    return p;
}

// What NumRangeToParts answers for an expression; the ip of a range that is not a CIDR
// address cleared (the reader gives a block's address text there).
std::optional<NumRangeParts> ReadBack(const std::u16string& range, char16_t decimal)
{
    // Fresh fields for each read, so a value the reader does not set shows as its default and not
    // as a leftover.
    NumRangeParts parts;
    if (!NumRangeToParts(range, decimal, 0, parts))
        return std::nullopt;
    // The same condition as in Canonical, so both sides of a comparison drop the address text in
    // the same cases.
    if (!(parts.mode == NumRangeAddresses && parts.cidr))
        parts.ip.clear();
    return parts;
}

// Sets the bounds alone and leaves the rest at the defaults of NumRangeParts. The table relies on
// those being integers with both ends included: Ints of 1 and 100 is expected as "[1 , 100]".
NumRangeParts Ints(std::u16string min, std::u16string max)
{
    NumRangeParts p;
    p.min = std::move(min);
    p.max = std::move(max);
    return p;
}

// Takes and returns the fields by value, so the helpers nest, as in Mode(Ints(...),
// NumRangeAddresses), without touching the caller's copy.
NumRangeParts Mode(NumRangeParts p, int32_t mode)
{
    p.mode = mode;
    return p;
}

// Sets the decimal mode too, since a custom point has no effect in the others.
NumRangeParts Point(NumRangeParts p, std::u16string point)
{
    p.mode = NumRangeDecimals;
    p.useDefaultPoint = false;
    p.point = std::move(point);
    return p;
}

// The bounds 1 and 100 are accepted on their own in the table's first row, so a refusal of these
// fields comes from the multiple.
NumRangeParts Multiple(std::u16string multiple)
{
    NumRangeParts p = Ints(u"1", u"100");
    p.multiples = true;
    p.multiple = std::move(multiple);
    return p;
}

// The bounds are the ends of the default block: /24 leaves 8 of 32 bits free, which is 256
// addresses, .0 to .255. They stay valid when a row gives another ip, so the refusal then comes
// from the ip field.
NumRangeParts Cidr(std::u16string prefix, std::u16string ip = u"192.168.0.0/24")
{
    NumRangeParts p = Mode(Ints(u"192.168.0.0", u"192.168.0.255"), NumRangeAddresses);
    p.cidr = true;
    p.ip = std::move(ip);
    p.prefix = std::move(prefix);
    return p;
}

// The range itself, "[1 , 2]", takes 7 characters, so 255 before and 255 after make the 517 that
// are still accepted.
NumRangeParts Affixed(size_t prefix, size_t suffix)
{
    NumRangeParts p = Ints(u"1", u"2");
    p.prefix.assign(prefix, u'a');
    p.suffix.assign(suffix, u'a');
    return p;
}

// One row of the table: the fields, the answer expected for them and, for a valid range, its exact
// text. Rows with another answer leave text empty, and it is not compared.
struct CCase {
    const char* name;
    NumRangeParts parts;
    int32_t answer;
    std::u16string text;  // the expression when the answer is NumRangeValid
};

// Rows stand in pairs around a limit where there is one: 18 digits pass and 19 do not. Decimal
// rows also show what is added to the text: with the point "," a bound "2" is written "2,0" and
// the point itself follows in quotes.
std::vector<CCase> Cases()
{
    NumRangeParts excluded = Ints(u"1", u"");
    excluded.includeMin = false;
    NumRangeParts prefixed = Ints(u"1", u"2");
    prefixed.prefix = u"a\\\\b\"";  // a, a backslash, b and a double quote
    prefixed.suffix = u"]x";
    return {
        {"both included", Ints(u"1", u"100"), NumRangeValid, u"[1 , 100]"},
        {"minimum excluded, maximum open", excluded, NumRangeValid, u"(1 , ]"},
        {"decimals with the locale's point", Mode(Ints(u"1", u"2.5"), NumRangeDecimals), NumRangeValid, u"[1.0 , 2.5]"},
        {"the custom point \",\"", Point(Ints(u"1,5", u"2"), u","), NumRangeValid, u"[1,5 , 2,0 \",\" ]"},
        {"point e", Point(Ints(u"1", u"2"), u"e"), NumRangeInvalidPoint, {}},
        {"point a digit", Point(Ints(u"1", u"2"), u"5"), NumRangeInvalidPoint, {}},
        {"point a space", Point(Ints(u"1", u"2"), u" "), NumRangeInvalidPoint, {}},
        {"point two characters", Point(Ints(u"1", u"2"), u".,"), NumRangeInvalidPoint, {}},
        {"18 digits", Ints(u"123456789012345678", u""), NumRangeValid, u"[123456789012345678 , ]"},
        {"19 digits", Ints(u"1234567890123456789", u""), NumRangeInvalid, {}},
        {"IPv4 minimum, IPv6 maximum", Mode(Ints(u"10.0.0.1", u"::1"), NumRangeAddresses), NumRangeInvalid, {}},
        {"empty minimum beside an address", Mode(Ints(u"", u"10.0.0.9"), NumRangeAddresses), NumRangeInvalid, {}},
        {"addresses", Mode(Ints(u"10.0.0.1", u"10.0.0.9"), NumRangeAddresses), NumRangeValid, u"[10.0.0.1 , 10.0.0.9]"},
        {"multiple 0", Multiple(u"0"), NumRangeInvalid, {}},
        {"multiple -3", Multiple(u"-3"), NumRangeInvalid, {}},
        {"multiple +3", Multiple(u"+3"), NumRangeInvalid, {}},
        {"multiple +3 after a blank", Multiple(u" +3"), NumRangeInvalid, {}},
        {"multiple +3 after a tab", Multiple(u"\t+3"), NumRangeInvalid, {}},
        {"multiple empty", Multiple(u""), NumRangeInvalid, {}},
        {"multiple 3", Multiple(u"3"), NumRangeValid, u"[1 , 100 , 3]"},
        {"a CIDR address alone", Cidr(u""), NumRangeValid, u"192.168.0.0/24"},
        {"a CIDR address with a prefix", Cidr(u"ip="), NumRangeValid, u"ip=[192.168.0.0 , 192.168.0.255]"},
        {"a bracketed range in the CIDR field", Cidr(u"", u"[1 , 5]"), NumRangeInvalid, {}},
        {"an address without a prefix length in the CIDR field", Cidr(u"", u"10.0.0.1"), NumRangeInvalid, {}},
        {"a bracketed range in the CIDR field with a prefix", Cidr(u"ip=", u"[1 , 5]"), NumRangeInvalid, {}},
        {"texts before and after with escapes and quotes", prefixed, NumRangeValid, u"a\\\\b\\u0022[1 , 2]\\]x"},
        {"520 characters", Affixed(259, 259), NumRangeInvalid, {}},
        {"517 characters", Affixed(255, 255), NumRangeValid, std::u16string(255, u'a') + u"[1 , 2]" + std::u16string(255, u'a')},
        {"a text before of 260 characters", Affixed(260, 0), NumRangeInvalid, {}},
    };
}

// Each row is written, compared with its text, then read back and compared with its canonical
// fields, since the text does not keep every field as it was typed.
TEST(CNumRangeParts, TheTableOfFieldsGivesItsRangesAndEachReadsBackAsTheSameFields)
{
    for (const CCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        CDateFormats formats;
        // Starts non-empty so that the check on a refused row proves the call cleared the text.
        std::u16string out = u"stale";
        EXPECT_EQ(NumRangeFromParts(c.parts, u'.', 0, formats, out), c.answer) << Show(c.parts);
        if (c.answer != NumRangeValid) {
            EXPECT_TRUE(out.empty()) << U16ToUtf8(out);
            continue;
        }
        EXPECT_EQ(U16ToUtf8(out), U16ToUtf8(c.text));
        NumRangeParts expected = Canonical(c.parts, u'.');
        if (!c.parts.prefix.empty() && c.parts.cidr)
            expected.cidr = false, expected.ip.clear();  // written in the bracket form
        const std::optional<NumRangeParts> back = ReadBack(out, u'.');
        // Must hold before back is dereferenced below; a failure ends the whole test, so later
        // rows do not run.
        ASSERT_TRUE(back.has_value()) << U16ToUtf8(out);
        EXPECT_EQ(Show(*back), Show(expected));
    }
}

TEST(CNumRangeParts, BoundsAreCheckedAndWholeDecimalsGetAFraction)
{
    struct CBound {
        const char16_t* text;
        int32_t mode;
        bool ok;
        // The bound as the call leaves it. An accepted whole decimal is rewritten, "-7 " to "-7.0"
        // with its blank gone, while an accepted integer keeps its blanks and a refused text stays
        // as typed.
        const char16_t* after;
        // Non-zero only for accepted addresses: 2 for the IPv4 row, 23 for the IPv6 one.
        int32_t kind;
    };
    const CBound bounds[] = {
        {u"", NumRangeIntegers, true, u"", 0},
        {u" -12\t", NumRangeIntegers, true, u" -12\t", 0},
        {u"12a", NumRangeIntegers, false, u"12a", 0},
        {u"+", NumRangeIntegers, false, u"+", 0},
        {u"7", NumRangeDecimals, true, u"7.0", 0},
        {u"-7 ", NumRangeDecimals, true, u"-7.0", 0},
        {u"7.5", NumRangeDecimals, true, u"7.5", 0},
        {u"1e3", NumRangeDecimals, true, u"1e3", 0},
        {u"inf", NumRangeDecimals, false, u"inf", 0},
        {u"0x10", NumRangeDecimals, false, u"0x10", 0},
        {u"10.0.0.1", NumRangeAddresses, true, u"10.0.0.1", 2},
        {u"fe80::1", NumRangeAddresses, true, u"fe80::1", 23},
        {u"10.0.0.1 x", NumRangeAddresses, false, u"10.0.0.1 x", 0},
        {u"2024-03-09", NumRangeDates, true, u"2024-03-09", 0},
        {u"2024-03-09x", NumRangeDates, false, u"2024-03-09x", 0},
    };
    CDateFormats formats;
    // The date rows need this format, and the one formats object serves all rows, so without it
    // the loop would mean nothing.
    ASSERT_TRUE(formats.Init(std::u16string_view(u"yyyy-MM-dd")));
    for (const CBound& b : bounds) {
        // A copy, because the call may rewrite it; b.text stays as typed for the messages.
        std::u16string text = b.text;
        // Reset for every row, so the kind of an address row cannot carry over into the next.
        int32_t kind = 0;
        EXPECT_EQ(NumRangeCheckBound(text, b.mode, u'.', 0, formats, kind), b.ok) << U16ToUtf8(b.text);
        EXPECT_EQ(U16ToUtf8(text), U16ToUtf8(b.after));
        EXPECT_EQ(kind, b.kind) << U16ToUtf8(b.text);
    }
}

TEST(CNumRangeParts, AnExpressionThatIsNoRangeLeavesTheFieldsAlone)
{
    // Bounds unlike the defaults, so a failed read that reset the fields would be seen.
    NumRangeParts parts = Ints(u"4", u"5");
    const NumRangeParts before = parts;
    EXPECT_FALSE(NumRangeToParts(u"not a range", u'.', 0, parts));
    EXPECT_EQ(parts, before);
    // Reads into the same fields, which still hold the integers 4 and 5: mode and minimum must be
    // replaced. The quoted text after the bounds becomes the date format.
    ASSERT_TRUE(NumRangeToParts(u"[2024-01-02 , 2024-12-31 \"yyyy-MM-dd\"]", u'.', 0, parts));
    EXPECT_EQ(parts.mode, NumRangeDates);
    EXPECT_FALSE(parts.useDefaultDate);
    EXPECT_EQ(U16ToUtf8(parts.dateFormat), "yyyy-MM-dd");
    EXPECT_EQ(U16ToUtf8(parts.min), "2024-01-02");
}

// Random fields (kind, bounds, inclusion, multiple, point, date formats, texts before and
// after holding backslashes and quotes): wherever NumRangeFromParts answers 0, reading its
// text back gives the same fields, and writing those again gives the same text.
TEST(CNumRangeParts, RandomFieldsThatMakeARangeReadBackAsThemselves)
{
    // A fixed seed gives the same rounds on every run, so a failure repeats. Adding or removing a
    // draw anywhere shifts all the rounds after it.
    std::mt19937 random(202);
    // Needs a list that is not empty, as the index is taken modulo its size.
    auto pick = [&random](const std::vector<std::u16string>& from) { return from[random() % from.size()]; };
    // The lists mix good values with ones that are refused, such as the 19 digits here, so that
    // rounds of both sorts come up.
    const std::vector<std::u16string> integers = {u"", u"1", u"-5", u"100", u"+7", u"123456789012345678", u"1234567890123456789", u"x"};
    // Some values fit only a custom point: "1,5" is a number once the point drawn is ",".
    const std::vector<std::u16string> decimals = {u"", u"1", u"-2.5", u"3.25", u"1e3", u"0.5", u"9", u"1,5", u"2;5", u"."};
    const std::vector<std::u16string> addresses = {u"", u"10.0.0.1", u"10.0.0.200", u"::1", u"fe80::2", u"300.1.1.1"};
    const std::vector<std::u16string> cidrs = {u"10.0.0.0/8", u"fe80::/64", u"10.1.2.3/32", u"bad/3", u"", u"[1 , 5]", u"10.0.0.1", u"[10.0.0.1 , 10.0.0.9]"};
    const std::vector<std::u16string> dates = {u"", u"2024-01-05", u"5/1/2024", u"2024-13-40", u"12:30:00", u"5-Jan-2024"};
    const std::vector<std::u16string> formatsList = {u"yyyy-MM-dd", u"d/M/yyyy", u"HH:mm:ss", u"d-M-yyyy|d-MMM-yyyy", u"yyyy-MM-dd|", u"q"};
    const std::vector<std::u16string> points = {u".", u",", u";", u"e", u"5", u"::"};
    const std::vector<std::u16string> multiples = {u"", u"0", u"3", u"12", u"-2", u"+4"};
    // Mostly characters that the expression itself uses, so a missing escape would change how the
    // text is read.
    const std::u16string affixChars = u"ab \"\\[]()x,|";
    // Draws 0 to 4 characters, then drops them in half of the calls, so about 6 in 10 affixes are
    // empty (1/2 + 1/2 * 1/5) and the bare CIDR form still comes up.
    auto affix = [&] {
        std::u16string raw;
        for (size_t n = random() % 5; n > 0; --n)
            raw += affixChars[random() % affixChars.size()];
        return random() % 2 ? EscapeString(raw.c_str(), false, false, false, false) : std::u16string();
    };
    int valid = 0;
    constexpr int Rounds = 3000;
    for (int round = 0; round < Rounds; ++round) {
        NumRangeParts p;
        // Relies on the four modes being numbered 0 to 3; a further mode needs a wider draw and a
        // value list of its own below.
        p.mode = int32_t(random() % 4);
        p.includeMin = random() % 2;
        p.includeMax = random() % 2;
        p.multiples = random() % 3 == 0;
        if (p.multiples)
            p.multiple = pick(multiples);
        const std::vector<std::u16string>& values =
            p.mode == NumRangeIntegers ? integers : p.mode == NumRangeDecimals ? decimals : p.mode == NumRangeAddresses ? addresses : dates;
        p.min = pick(values);
        p.max = pick(values);
        // Comes after the bounds are drawn, because a readable block overwrites them. With an ip
        // that is no block, such as "[1 , 5]", the drawn bounds stay.
        if (p.mode == NumRangeAddresses && random() % 3 == 0) {
            p.cidr = true;
            p.ip = pick(cidrs);
            NumRangeParts filled;
            if (NumRangeToParts(p.ip, u'.', 0, filled) && filled.cidr && filled.mode == NumRangeAddresses)
                p.min = filled.min, p.max = filled.max;  // as the address field fills them
        }
        if (p.mode == NumRangeDecimals && random() % 2) {
            p.useDefaultPoint = false;
            p.point = pick(points);
        }
        if (p.mode == NumRangeDates) {
            // Three date rounds in four bring a format of their own; the rest use the default
            // ones.
            p.useDefaultDate = random() % 4 == 0;
            if (!p.useDefaultDate)
                p.dateFormat = pick(formatsList);
        }
        p.prefix = affix();
        p.suffix = affix();

        // New in each round, so no formats set up by an earlier round can affect this one.
        CDateFormats formats;
        std::u16string out;
        if (NumRangeFromParts(p, u'.', 0, formats, out) != NumRangeValid)
            continue;
        ++valid;
        SCOPED_TRACE(Show(p) + " -> " + U16ToUtf8(out));
        const std::optional<NumRangeParts> back = ReadBack(out, u'.');
        ASSERT_TRUE(back.has_value());
        NumRangeParts expected = Canonical(p, u'.');
        // Either affix forces the bracket form, which carries the block's bounds but not its
        // address text.
        if (p.cidr && !(p.prefix.empty() && p.suffix.empty()))
            expected.cidr = false, expected.ip.clear();
        ASSERT_EQ(Show(*back), Show(expected));
        // The fields read back are a fixed point: written again and read, they stay.
        CDateFormats formatsAgain;
        std::u16string outAgain;
        // What was read must be accepted as input again. The check that follows compares the
        // fields, not outAgain with out.
        ASSERT_EQ(NumRangeFromParts(*back, u'.', 0, formatsAgain, outAgain), NumRangeValid);
        const std::optional<NumRangeParts> backAgain = ReadBack(outAgain, u'.');
        ASSERT_TRUE(backAgain.has_value()) << U16ToUtf8(outAgain);
        ASSERT_EQ(Show(*backAgain), Show(*back));
    }
    // More than 300 of the 3000 rounds must be valid. Refused rounds are skipped without a check,
    // so a writer that refused nearly everything would otherwise pass.
    EXPECT_GT(valid, Rounds / 10) << "enough random fields make a range for the check to mean something";
}

}  // namespace
