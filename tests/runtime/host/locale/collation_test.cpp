// Locale comparison, sort keys and their agreement.
#include "core/runtime/host/locale/locale.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

int Compare(const char16_t* locale, uint32_t flags, std::u16string_view a, std::u16string_view b)
{
    return ov::CompareLocale(locale, flags, a.data(), int(a.size()), b.data(), int(b.size()));
}

// Returns the en-US key, or an empty vector when GetSortKey refuses the text. The two cannot be
// confused, since even the empty text has a two-byte key.
std::vector<uint8_t> Key(uint32_t flags, std::u16string_view s)
{
    int n = ov::GetSortKey(u"en-US", flags, s.data(), int(s.size()), nullptr, 0);
    std::vector<uint8_t> key(size_t(n > 0 ? n : 0));
    if (n > 0) {
        // The length query and the filling call must agree, with a buffer of exactly the promised
        // size.
        EXPECT_EQ(ov::GetSortKey(u"en-US", flags, s.data(), int(s.size()), key.data(), n), n);
    }
    return key;
}

int Sign(int r) { return r < 0 ? -1 : r > 0 ? 1 : 0; }

// The expected value is for a against b and is compared exactly, so results are -1, 0 or 1 and not
// any number of the right sign.
struct CCompareCase {
    const char* name;
    const char16_t* locale;
    uint32_t flags;
    std::u16string_view a, b;
    int expected;
};

TEST(CompareLocale, CasesAndFlags)
{
    // Differences are weighed by level. Letters come first: "Ab" sorts before "aC" because b
    // precedes c, whatever the case. By default hyphens count after the letters: "co-op" and
    // "coop" tie on letters and the hyphen then puts "co-op" later, while "co-op" against "cop" is
    // settled by o before p. With ovSortStringSort the hyphen is an ordinary symbol in its place,
    // so "a-c" precedes "ab" at the second unit. The ignore flags each remove one kind of
    // difference and leave the others.
    const CCompareCase Cases[] = {
        {"word_sort_coop_before_co-op", u"en-US", 0, u"coop", u"co-op", -1},
        {"word_sort_later_hyphen_first", u"en-US", 0, u"co-op", u"coo-p", 1},
        {"word_sort_letters_decide_first", u"en-US", 0, u"co-op", u"cop", -1},
        {"string_sort_hyphen_before_space", u"en-US", ov::ovSortStringSort, u"a-b", u"a b", -1},
        {"string_sort_hyphen_before_letters", u"en-US", ov::ovSortStringSort, u"a-c", u"ab", -1},
        {"lower_before_upper", u"en-US", 0, u"a", u"A", -1},
        {"ignore_case_equal", u"en-US", ov::ovSortIgnoreCase, u"a", u"A", 0},
        {"primary_beats_case", u"en-US", 0, u"A", u"b", -1},
        {"primary_beats_case_ignoring", u"en-US", ov::ovSortIgnoreCase, u"a", u"B", -1},
        {"case_decides_after_letters", u"en-US", 0, u"Ab", u"aC", -1},
        {"bracket_rank", nullptr, 0, u"[", u"]", -1},
        {"backslash_after_tilde", u"", 0, u"\\", u"~", 1},
        {"shorter_first", u"en", 0, u"ab", u"abc", -1},
        {"empty_first", u"en-US", 0, u"", u"a", -1},
        {"digits_as_text", u"en-US", 0, u"a10", u"a2", -1},
        {"digits_as_numbers", u"en-US", ov::ovSortDigitsAsNumbers, u"a10", u"a2", 1},
        {"ignore_symbols", u"en-US", ov::ovSortIgnoreSymbols, u"a!b c", u"abc", 0},
        {"symbols_count", u"en-US", 0, u"a!b", u"ab", -1},
        {"diacritic_counts", u"en-US", 0, u"\u00e9", u"e", 1},
        {"ignore_nonspace", u"en-US", ov::ovSortIgnoreNonSpace, u"\u00e9", u"e", 0},
        {"ignore_nonspace_keeps_case", u"en-US", ov::ovSortIgnoreNonSpace, u"\u00c9", u"e", 1},
        {"width_counts", u"en-US", 0, u"\uff21", u"A", 1},
        {"ignore_width", u"en-US", ov::ovSortIgnoreWidth, u"\uff21", u"A", 0},
        {"ignore_width_keeps_case", u"en-US", ov::ovSortIgnoreWidth, u"\uff41", u"A", -1},
        {"ignore_case_keeps_width", u"en-US", ov::ovSortIgnoreCase, u"\uff41", u"A", 1},
        {"ignore_case_and_width", u"en-US", ov::ovSortIgnoreCase | ov::ovSortIgnoreWidth, u"\uff41", u"A", 0},
        {"kana_type_counts", u"ja-JP", 0, u"\u3042", u"\u30a2", 1},
        {"ignore_kana_type", u"ja-JP", ov::ovSortIgnoreKanaType, u"\u3042\u30a4", u"\u30a2\u3044", 0},
        {"kana_decides_last", u"ja-JP", 0, u"\u3042\u304b", u"\u30a2\u304c", -1},
        {"swedish_a_ring_after_z", u"sv-SE", 0, u"\u00e5", u"z", 1},
        {"english_a_ring_before_z", u"en-US", 0, u"\u00e5", u"z", -1},
        {"canonical_equivalents_equal", u"en-US", 0, u"e\u0301", u"\u00e9", 0},
        {"ignored_flag_bits", u"en-US", 0x40000000u | ov::ovSortStable, u"b", u"a", 1},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Compare(c.locale, c.flags, c.a, c.b), c.expected);
        // Swapping the texts must flip the sign; for rows that expect 0 this demands 0 both ways.
        EXPECT_EQ(Compare(c.locale, c.flags, c.b, c.a), -c.expected);
    }
}

TEST(CompareLocale, NulTerminatedLengths)
{
    EXPECT_EQ(ov::CompareLocale(u"en-US", 0, u"abc", -1, u"abd", -1), -1);
    // An explicit count cuts the texts before the units that differ: "ab" meets "ab".
    EXPECT_EQ(ov::CompareLocale(u"en-US", 0, u"abc", 2, u"abd", 2), 0);
}

// Draws a length from 0 to maxLength inclusive, then one unit at a time. The alphabet must not be
// empty, because its size is the divisor, and must hold no surrogate pairs, which single draws
// would tear apart. Using the engine's numbers directly keeps a seed's texts the same on different
// standard libraries, which the distribution classes do not promise.
std::u16string RandomText(std::mt19937& rng, std::u16string_view alphabet, int maxLength)
{
    std::u16string s(size_t(rng() % unsigned(maxLength + 1)), u' ');
    for (auto& c : s)
        c = alphabet[rng() % alphabet.size()];
    return s;
}

TEST(CompareLocale, FastPathAgreesWithFullSteps)
{
    std::mt19937 rng(7);
    // ASCII throughout, with letters in both cases, the two marks of word sort, other punctuation,
    // digits and a tab.
    const std::u16string_view Alphabet = u"aAbBcC-' !.[]\\~09\t";
    for (uint32_t flags : {0u, ov::ovSortIgnoreCase, ov::ovSortStringSort}) {
        for (int i = 0; i < 3000; ++i) {
            std::u16string a = RandomText(rng, Alphabet, 6), b = RandomText(rng, Alphabet, 6);
            SCOPED_TRACE(testing::Message() << "flags " << flags << " pair " << i);
            int fast = Compare(u"en-US", flags, a, b);
            // CompareLocaleSteps takes the same arguments, so any difference between the results
            // comes from the path taken. The assertion stops at the first bad pair, and the trace
            // names its flags and index.
            int full = ov::CompareLocaleSteps(u"en-US", flags, a.data(), int(a.size()), b.data(), int(b.size()));
            ASSERT_EQ(fast, full);
            ASSERT_EQ(Compare(u"en-US", flags, b, a), -fast);
        }
    }
}

TEST(SortKey, ByteOrderAgreesWithCompareLocale)
{
    std::mt19937 rng(11);
    // Printable ASCII without control characters, since those are refused a key and every text
    // drawn here must have one.
    const std::u16string_view Alphabet = u"aAbBzZ09-' !\"#.[]\\~+<=>_`{|}";
    // These flag sets are ones for which a key exists; LayoutAndRefusals lists flags that are
    // turned down.
    for (uint32_t flags : {0u, ov::ovSortStringSort, ov::ovSortIgnoreNonSpace | ov::ovSortIgnoreWidth}) {
        for (int i = 0; i < 20000; ++i) {
            std::u16string a = RandomText(rng, Alphabet, 7), b = RandomText(rng, Alphabet, 7);
            std::vector<uint8_t> ka = Key(flags, a), kb = Key(flags, b);
            ASSERT_FALSE(ka.empty());
            // Orders the keys as unsigned bytes, a key that is a prefix of another coming first.
            // This is the order a caller gets from comparing stored keys bytewise.
            int byKey = Sign(std::lexicographical_compare(ka.begin(), ka.end(), kb.begin(), kb.end()) ? -1
                             : ka == kb                                                                   ? 0
                                                                                                          : 1);
            ASSERT_EQ(byKey, Compare(u"en-US", flags, a, b))
                << "flags " << flags << " pair " << i << " (" << a.size() << ", " << b.size() << ")";
        }
    }
}

// Long texts with a hyphen or an apostrophe near index 253: where both keys
// exist, their byte order is the comparison's; positions past 253 could not
// be told apart in a key, so such texts have none.
TEST(SortKey, LongTextsAgreeWithCompareLocale)
{
    // Builds a run of 'a' with one mark in it; the index must be below the length.
    auto text = [](int length, int at, char16_t mark) {
        std::u16string s(size_t(length), u'a');
        s[size_t(at)] = mark;
        return s;
    };
    struct CPair { const char* name; uint32_t flags; std::u16string a, b; bool keys; };
    // In word sort the mark's index decides whether there is a key: 253 is the last that has one.
    // The first pair uses 252 and 253, so both keys exist; in the second pair the text with index
    // 254 has none. With the mark at 253 in both texts, the kind of mark has to tell the keys
    // apart. String sort has no such limit, so its pair at 253 and 254 keeps both keys.
    const CPair Pairs[] = {
        {"positions_252_253", 0, text(256, 252, u'-'), text(256, 253, u'-'), true},
        {"positions_253_254", 0, text(256, 253, u'-'), text(256, 254, u'-'), false},
        {"positions_254_255", 0, text(256, 254, u'-'), text(256, 255, u'-'), false},
        {"marks_at_253", 0, text(256, 253, u'\''), text(256, 253, u'-'), true},
        {"string_sort_keys_any_position", ov::ovSortStringSort, text(256, 253, u'-'), text(256, 254, u'-'), true},
    };
    for (const auto& p : Pairs) {
        SCOPED_TRACE(p.name);
        std::vector<uint8_t> ka = Key(p.flags, p.a), kb = Key(p.flags, p.b);
        const int compared = Compare(u"en-US", p.flags, p.a, p.b);
        // The comparison itself must still separate the texts, even where no key can.
        EXPECT_NE(compared, 0);
        if (!p.keys) {
            // One missing key is enough: in the 253 and 254 pair the first text still has its own.
            EXPECT_TRUE(ka.empty() || kb.empty());
            continue;
        }
        ASSERT_FALSE(ka.empty() || kb.empty());
        // Vector comparison is lexicographic over unsigned bytes, the same order as in the random
        // test above.
        EXPECT_EQ(ka < kb ? -1 : ka == kb ? 0 : 1, compared);
    }
}

TEST(SortKey, LayoutAndRefusals)
{
    // Even an empty text yields two bytes, which leaves a return of 0 free to mean failure.
    EXPECT_EQ(Key(0, u""), (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(Key(0, u"co-op").size(), 13u);  // 2 x 5 + 3
    // One byte fewer than in word sort: 2 x 5 + 2, where the 2 is also the size of the empty
    // text's key.
    EXPECT_EQ(Key(ov::ovSortStringSort, u"co-op").size(), 12u);
    uint8_t buffer[16];
    struct CRefusal { const char* name; const char16_t* locale; uint32_t flags; const char16_t* text; };
    // The texts are short enough that 16 bytes would hold a key for any of them, so a failure here
    // is a refusal and not a lack of room. The two are told apart by errno: EILSEQ for a text,
    // flag or locale without keys, ERANGE for a small buffer.
    const CRefusal Refusals[] = {
        {"non_ascii", u"en-US", 0, u"caf\u00e9"},
        {"ignore_case", u"en-US", ov::ovSortIgnoreCase, u"abc"},
        {"digits_as_numbers", u"en-US", ov::ovSortDigitsAsNumbers, u"abc"},
        {"ignore_symbols", u"en-US", ov::ovSortIgnoreSymbols, u"a!c"},
        {"other_locale", u"de-DE", 0, u"abc"},
        {"control_character", u"en-US", 0, u"a\x01"},
    };
    for (const auto& r : Refusals) {
        SCOPED_TRACE(r.name);
        errno = 0;
        EXPECT_EQ(ov::GetSortKey(r.locale, r.flags, r.text, -1, buffer, sizeof buffer), 0);
        EXPECT_EQ(errno, EILSEQ);
    }
    errno = 0;
    // At two bytes a letter, eight letters need at least 16 bytes, more than the 10 offered.
    EXPECT_EQ(ov::GetSortKey(u"en-US", 0, u"abcdefgh", -1, buffer, 10), 0);
    EXPECT_EQ(errno, ERANGE);
    // The text is longer than 253 units, but it is the mark's index that matters: at 254 the key
    // is refused, even when just the length is asked for, and at 253 it is granted.
    std::u16string late(260, u'a');
    late[254] = u'-';
    errno = 0;
    EXPECT_EQ(ov::GetSortKey(u"en-US", 0, late.data(), int(late.size()), nullptr, 0), 0);
    EXPECT_EQ(errno, EILSEQ);
    // The old mark has to go before the new one is set, or the hyphen at 254 would still cause the
    // refusal.
    late[254] = u'a';
    late[253] = u'-';
    EXPECT_GT(ov::GetSortKey(u"en-US", 0, late.data(), int(late.size()), nullptr, 0), 0);
    // The last hyphen stands at index 125, far below 253, so this refusal does not come from a
    // mark's position. String sort accepts the same text.
    std::u16string many(126, u'-');
    EXPECT_EQ(ov::GetSortKey(u"en-US", 0, many.data(), int(many.size()), nullptr, 0), 0);
    EXPECT_GT(ov::GetSortKey(u"en-US", ov::ovSortStringSort, many.data(), int(many.size()), nullptr, 0), 0);
}

// Triples that once compared in a circle: the punctuation ranks held only
// where two ASCII characters met, while ICU decided next to ignorable or
// non-ASCII units and in locales that ignore punctuation; and ICU's direct
// comparison weighed a mark behind an ignored symbol in one pair only.
TEST(CompareLocale, OneOrderAcrossPaths)
{
    // Holds the results for all three pairs of a triple. Two of them can limit the third: if a
    // precedes b and b precedes c, then a must precede c.
    struct CTriple {
        const char* name;
        const char16_t* locale;
        uint32_t flags;
        std::u16string_view a, b, c;
        int ab, bc, ac;
    };
    // Each row spells out one consistent order. In the first, a is after b, b before c and a after
    // c, which gives b, c, a. In the non-ASCII row the order is a, c, b. The rows of zeros need
    // all three texts equal, the empty one included, because th-TH ignores the punctuation.
    const CTriple Triples[] = {
        {"zero_width_before_apostrophe", u"", ov::ovSortStringSort, u"-", u"\u200b'", u"'''''", 1, -1, 1},
        {"thai_ignores_punctuation", u"th-TH", ov::ovSortIgnoreWidth, u"______", u"", u".", 0, 0, 0},
        {"thai_word_sort", u"th-TH", 0, u"__", u".", u"", 0, 0, 0},
        {"mark_after_ignored_symbol", u"th-TH", ov::ovSortStringSort | ov::ovSortIgnoreWidth, u" ", u"+",
         u"+\u200b\u0e48", 0, 0, 0},
        {"accent_after_rank", u"en-US", ov::ovSortStringSort, u"-\u0301", u"'", u"-", 1, -1, 1},
        {"non_ascii_neighbour", u"de-DE", 0, u"[\u00e4", u"]a", u"[b", -1, 1, -1},
        {"ranked_before_other_punctuation", u"en-US", 0, u"+", u"\u00ab", u"!", -1, 1, 1},
    };
    for (const auto& t : Triples) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(Compare(t.locale, t.flags, t.a, t.b), t.ab);
        EXPECT_EQ(Compare(t.locale, t.flags, t.b, t.c), t.bc);
        EXPECT_EQ(Compare(t.locale, t.flags, t.a, t.c), t.ac);
    }
}

// Seeded random texts with punctuation, zero-width and combining units,
// Thai, kana and full-width forms: under each locale and flag set the
// comparison must be antisymmetric and transitive (a total preorder), and
// the fast path must agree with the full steps.
TEST(CompareLocale, TotalPreorderOnRandomTexts)
{
    // Every character here is a single UTF-16 unit, so RandomText cannot split one.
    const std::u16string_view Alphabet =
        u"aAbBzZ09-' !.[]_+~\\\u200b\u00ad\u0301\u00e9\u0e01\u0e40\u0e48\u0e32\u3042\u30a2\uff21\u00ab";
    const char16_t* Locales[] = {u"", u"en-US", u"th-TH", u"ja-JP", u"de-DE", u"en-US-POSIX"};
    // Nine flag sets under six locales give 54 rounds, each with fresh texts from the one
    // generator.
    const uint32_t FlagSets[] = {0,
                                 ov::ovSortStringSort,
                                 ov::ovSortIgnoreCase,
                                 ov::ovSortIgnoreWidth,
                                 ov::ovSortIgnoreNonSpace | ov::ovSortStringSort,
                                 ov::ovSortIgnoreSymbols,
                                 ov::ovSortDigitsAsNumbers,
                                 ov::ovSortIgnoreKanaType,
                                 ov::ovSortIgnoreCase | ov::ovSortIgnoreWidth};
    std::mt19937 rng(2026);
    constexpr int N = 36;
    for (const char16_t* locale : Locales) {
        for (uint32_t flags : FlagSets) {
            std::vector<std::u16string> t(N);
            for (auto& s : t)
                s = RandomText(rng, Alphabet, 5);
            // Puts the empty text into every round, so it meets texts made up wholly of ignored
            // units, which must equal it.
            t[0] = u"";
            // All pairs are compared once and stored, 36 x 36 = 1296 results, so the 46656 triples
            // below need table lookups and no further comparisons.
            int r[N][N];
            for (int i = 0; i < N; ++i) {
                for (int j = 0; j < N; ++j) {
                    r[i][j] = Compare(locale, flags, t[i], t[j]);
                    ASSERT_EQ(r[i][j], ov::CompareLocaleSteps(locale, flags, t[i].data(), int(t[i].size()),
                                                              t[j].data(), int(t[j].size())));
                }
            }
            for (int i = 0; i < N; ++i) {
                for (int j = 0; j < N; ++j) {
                    // With i equal to j this demands 0, so each text must also equal itself.
                    ASSERT_EQ(r[i][j], -r[j][i]) << "flags " << flags << " texts " << i << ", " << j;
                    for (int k = 0; k < N; ++k) {
                        // Chains that run the other way are not lost: the loops visit every
                        // arrangement of the same three texts.
                        if (r[i][j] > 0 || r[j][k] > 0)
                            continue;
                        // i <= j <= k: i <= k, and equal only when all are.
                        const int expected = r[i][j] < 0 || r[j][k] < 0 ? -1 : 0;
                        // A single strict step makes the whole chain strict: 0 then -1 must give
                        // -1, while 0 and 0 must give 0.
                        ASSERT_EQ(r[i][k], expected)
                            << "flags " << flags << " texts " << i << ", " << j << ", " << k;
                    }
                }
            }
        }
    }
}

// Every decimal digit ICU knows (general category Nd, every script), one character each.
std::u16string AllDecimalDigits()
{
    // Filled in ascending code point order, so the ASCII digits take indexes 0 to 9;
    // RandomDigitText relies on the low indexes being familiar scripts.
    std::u16string digits;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        if (u_charType(c) != U_DECIMAL_DIGIT_NUMBER)
            continue;
        if (c < 0x10000) {
            digits += char16_t(c);
        } else {
            // Splits a supplementary code point into its surrogate pair. For U+104A0 the offset is
            // 0x4A0: the upper bits give 1 and so 0xD801, the lower ten give 0xA0 and so 0xDCA0.
            digits += char16_t(0xD800 + ((c - 0x10000) >> 10));
            digits += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return digits;
}

/// A text of digits of mixed scripts with letters between them: whole characters only.
std::u16string RandomDigitText(std::mt19937& rng, const std::u16string& digits, int maxLength)
{
    static const std::u16string_view Letters = u"aCz ";
    std::u16string s;
    // Counts characters, not units: four digits from supplementary scripts take eight units.
    const int n = int(rng() % unsigned(maxLength + 1));
    for (int i = 0; i < n; ++i) {
        // About one character in four is a letter or a space, which ends one number and lets
        // another begin.
        if (rng() % 4 == 0) {
            s += Letters[rng() % Letters.size()];
            continue;
        }
        // Mostly a few scripts, so that texts share prefixes; sometimes any script.
        size_t at = rng() % 3 == 0 ? rng() % digits.size() : (rng() % 10) + (rng() % 3) * 10;
        // The index counts units and may land on the second half of a pair. Stepping back reaches
        // the first half, which AllDecimalDigits put directly before it.
        if (at > 0 && digits[at] >= 0xDC00 && digits[at] <= 0xDFFF)
            --at;
        s += digits[at];
        // The first half is followed by its partner in digits, so reading one unit further stays
        // inside the string.
        if (digits[at] >= 0xD800 && digits[at] <= 0xDBFF)
            s += digits[at + 1];
    }
    return s;
}

// With digits as numbers, numbers in every digit script keep one order: the comparison is
// antisymmetric and transitive on random triples of mixed scripts (a shared prefix that
// ends inside a number must not change how the rest is weighed).
TEST(CompareLocale, DigitsAsNumbersOneOrderForEveryDigitScript)
{
    const std::u16string digits = AllDecimalDigits();
    ASSERT_GT(digits.size(), 600u);
    // Confirms the layout that the low indexes in RandomDigitText depend on.
    ASSERT_EQ(digits.substr(0, 10), u"0123456789");
    const uint32_t Flags = ov::ovSortDigitsAsNumbers | ov::ovSortStringSort;
    // These three lines form one triple in full-width digits: 2C before 12, 12 before 22, hence 2C
    // before 22. The last pair shares the digit 2. If that prefix were dropped, "C" would meet "2"
    // and the digit would win, although the numbers to compare are 2 and 22.
    EXPECT_EQ(Compare(u"en-US", Flags, u"\uff12C", u"\uff11\uff12"), -1);
    EXPECT_EQ(Compare(u"en-US", Flags, u"\uff11\uff12", u"\uff12\uff12"), -1);
    EXPECT_EQ(Compare(u"en-US", Flags, u"\uff12C", u"\uff12\uff12"), -1) << "2C before 22, as with ASCII digits";
    EXPECT_EQ(Compare(u"ja-JP", Flags, u"\u0662C", u"\u0662\u0662"), -1);
    std::mt19937 rng(48);
    for (const char16_t* locale : {u"en-US", u"de-DE", u"fr-FR", u"ja-JP"}) {
        for (uint32_t flags : {Flags, uint32_t(ov::ovSortDigitsAsNumbers)}) {
            for (int i = 0; i < 4000; ++i) {
                const std::u16string t[3] = {RandomDigitText(rng, digits, 4), RandomDigitText(rng, digits, 4),
                                             RandomDigitText(rng, digits, 4)};
                int r[3][3];
                // Fills all nine pairs first, each text against itself included, and the loops
                // below just read them.
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b)
                        r[a][b] = Compare(locale, flags, t[a], t[b]);
                for (int a = 0; a < 3; ++a) {
                    for (int b = 0; b < 3; ++b) {
                        ASSERT_EQ(r[a][b], -r[b][a]) << "triple " << i << " flags " << flags;
                        for (int c = 0; c < 3; ++c) {
                            if (r[a][b] > 0 || r[b][c] > 0)
                                continue;
                            // Same rule as in the preorder test: equal when both steps are equal,
                            // otherwise strictly before.
                            ASSERT_EQ(r[a][c], r[a][b] < 0 || r[b][c] < 0 ? -1 : 0)
                                << "triple " << i << " flags " << flags << " order " << a << b << c;
                        }
                    }
                }
            }
        }
    }
}

TEST(CompareLocale, ManyThreadsWithTheirOwnCollators)
{
    // Each thread sorts the same words under several locales; results must
    // match the single-threaded ones.
    std::vector<std::u16string> words = {u"\u00e5ngstr\u00f6m", u"zebra", u"\u00e9clair", u"Eclair", u"co-op",
                                         u"coop", u"\u30a2\u30a4", u"\u3042\u3044", u"10", u"9"};
    const char16_t* locales[] = {u"en-US", u"sv-SE", u"ja-JP", u"de-DE"};
    // Appends one sorted copy of the words per locale; the shared words are read and not changed,
    // so threads can run it together.
    auto sortAll = [&](std::vector<std::vector<std::u16string>>& out) {
        for (const char16_t* locale : locales) {
            auto copy = words;
            std::sort(copy.begin(), copy.end(), [&](const auto& a, const auto& b) {
                // std::sort requires a strict weak ordering. A comparison that ran in a circle
                // would make the sort itself undefined, not just its result odd.
                return Compare(locale, ov::ovSortDigitsAsNumbers, a, b) < 0;
            });
            out.push_back(copy);
        }
    };
    std::vector<std::vector<std::u16string>> expected;
    // The reference result is made before any thread starts.
    sortAll(expected);
    std::vector<std::vector<std::vector<std::u16string>>> results(8);
    std::vector<std::thread> threads;
    // Each thread gets a pointer to its own element of results, whose size is already fixed, so
    // nothing moves. The list is cleared before each of the 20 rounds because sortAll appends; the
    // last round is the one compared after the join.
    for (auto& r : results)
        threads.emplace_back([&, p = &r] { for (int i = 0; i < 20; ++i) { p->clear(); sortAll(*p); } });
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ(r, expected);
}

}  // namespace
