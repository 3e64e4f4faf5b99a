// Case mapping, normalization and ordinal comparison without case.
#include "core/runtime/host/locale/locale.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cerrno>
#include <string>

namespace {

// Maps in two calls: a null buffer with capacity 0 asks for the length, then a buffer of exactly
// that length is filled and the same count must come back. With tr, Upper and Ling, one sharp s
// first yields 2, then "SS".
std::u16string Map(const char16_t* locale, uint32_t flags, std::u16string_view s)
{
    int n = ov::MapCase(locale, flags, s.data(), int(s.size()), nullptr, 0);
    // The filler makes units that the second call leaves unwritten show up as question marks in
    // the caller's comparison.
    std::u16string out(size_t(n), u'?');
    EXPECT_EQ(ov::MapCase(locale, flags, s.data(), int(s.size()), out.data(), n), n);
    return out;
}

TEST(MapCase, LocaleRulesOnlyWithTheLinguisticFlag)
{
    const uint32_t Upper = ov::MapCaseUpper, Lower = ov::MapCaseLower, Ling = ov::MapCaseLinguistic;
    struct CCase { const char* name; const char16_t* locale; uint32_t flags; std::u16string_view in, out; };
    // The flag and the language decide together. Under tr, "i" becomes U+0130 with the flag and
    // plain "I" without it. Sharp s stays one unit under en-US even with the flag, but grows to
    // "SS" under tr. The language has to match as a whole, so "trx" gets no Turkish rule, while
    // "tr-TR" and "tr_TR" both do. A null locale is accepted as well.
    const CCase Cases[] = {
        {"turkish_dotted_i", u"tr", Upper | Ling, u"i", u"\u0130"},
        {"turkish_region", u"tr-TR", Upper | Ling, u"i", u"\u0130"},
        {"turkish_without_flag", u"tr", Upper, u"i", u"I"},
        {"turkish_lower_dotless", u"tr_TR", Lower | Ling, u"I", u"\u0131"},
        {"azerbaijani", u"az", Upper | Ling, u"i", u"\u0130"},
        {"english_with_flag_is_simple", u"en-US", Upper | Ling, u"i\u00df", u"I\u00df"},
        {"turkish_full_mapping_grows", u"tr", Upper | Ling, u"\u00df", u"SS"},
        {"lithuanian_keeps_dot", u"lt", Lower | Ling, u"\u00cc", u"i\u0307\u0300"},
        {"not_turkish_prefix", u"trx", Upper | Ling, u"i", u"I"},
        {"simple_lower", nullptr, Lower, u"ABC\u00c9\u0391", u"abc\u00e9\u03b1"},
        {"surrogate_pair_mapped_as_one", nullptr, Upper, u"\xd801\xdc28", u"\xd801\xdc00"},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Map(c.locale, c.flags, c.in), c.out);
    }
}

// ASCII text under the three languages' rules (mapped without ICU) equals ICU's full
// mapping of the same text, both ways, in place too.
TEST(MapCase, AsciiUnderLocaleRulesEqualsIcu)
{
    // Holds the 127 units from 1 to 0x7F; NUL is left out.
    std::u16string ascii;
    for (char16_t c = 1; c < 0x80; ++c)
        ascii += c;
    for (const char* lang : {"tr", "az", "lt"}) {
        for (const bool upper : {false, true}) {
            SCOPED_TRACE(std::string(lang) + (upper ? " upper" : " lower"));
            // The language names are two ASCII letters, so widening each char gives the UTF-16
            // name.
            const std::u16string name(lang, lang + 2);
            icu::UnicodeString icu(reinterpret_cast<const UChar*>(ascii.data()), int32_t(ascii.size()));
            if (upper)
                icu.toUpper(icu::Locale(lang));
            else
                icu.toLower(icu::Locale(lang));
            // The length is passed because getBuffer does not promise a terminating NUL.
            const std::u16string want(reinterpret_cast<const char16_t*>(icu.getBuffer()), size_t(icu.length()));
            const uint32_t flags = ov::MapCaseLinguistic | (upper ? ov::MapCaseUpper : ov::MapCaseLower);
            EXPECT_EQ(Map(name.c_str(), flags, ascii), want);
            // Source and destination are the same buffer here, so a mapping that wrote ahead of
            // its reading would spoil later input. The capacity of the text itself is enough: no
            // combining accents occur in ASCII, so the Lithuanian dot is not inserted, and the
            // Turkish letters map one unit to one.
            std::u16string inPlace = ascii;
            EXPECT_EQ(ov::MapCase(name.c_str(), flags, inPlace.data(), int(inPlace.size()), inPlace.data(),
                                  int(inPlace.size())),
                      int(inPlace.size()));
            EXPECT_EQ(inPlace, want);
        }
    }
}

TEST(MapCase, InPlaceAndCapacity)
{
    std::u16string s = u"istanbul";
    // Capacity 8 suffices for eight units because U+0130 is a single UTF-16 unit.
    EXPECT_EQ(ov::MapCase(u"tr", ov::MapCaseUpper | ov::MapCaseLinguistic, s.data(), 8, s.data(), 8), 8);
    EXPECT_EQ(s, u"\u0130STANBUL");
    std::u16string t = u"Mixed";
    EXPECT_EQ(ov::MapCase(nullptr, ov::MapCaseLower, t.data(), 5, t.data(), 5), 5);
    EXPECT_EQ(t, u"mixed");
    char16_t small[2];
    // Clearing errno first keeps a value left by an earlier call from satisfying the check below.
    errno = 0;
    EXPECT_EQ(ov::MapCase(nullptr, ov::MapCaseUpper, u"abc", 3, small, 2), 0);
    EXPECT_EQ(errno, ERANGE);
    errno = 0;
    // The capacity equals the source length, yet the full mapping needs two units for sharp s.
    // This covers the shortage under language rules, as the call above does without a locale.
    EXPECT_EQ(ov::MapCase(u"tr", ov::MapCaseUpper | ov::MapCaseLinguistic, u"\u00df", 1, small, 1), 0);
    EXPECT_EQ(errno, ERANGE);
}

TEST(Normalize, FormsAndErrors)
{
    struct CCase { const char* name; int form; std::u16string_view in, out; };
    const CCase Cases[] = {
        {"nfc_composes", ov::NormalizationC, u"e\u0301", u"\u00e9"},
        {"nfd_decomposes", ov::NormalizationD, u"\u00e9", u"e\u0301"},
        {"nfkc_ligature", ov::NormalizationKC, u"\ufb01\u00e9", u"fi\u00e9"},
        {"nfkd_ligature", ov::NormalizationKD, u"\ufb01\u00e9", u"fie\u0301"},
        {"nfc_keeps_ligature", ov::NormalizationC, u"\ufb01", u"\ufb01"},
        {"empty", ov::NormalizationC, u"", u""},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.name);
        // Same two-step use as in Map: length first, then an exact fit. For the empty text both
        // calls return 0, so 0 alone does not signal a failure.
        int n = ov::Normalize(c.form, c.in.data(), int(c.in.size()), nullptr, 0);
        std::u16string out(size_t(n), u'?');
        EXPECT_EQ(ov::Normalize(c.form, c.in.data(), int(c.in.size()), out.data(), n), n);
        EXPECT_EQ(out, c.out);
        // A text is normalized exactly when normalizing leaves it unchanged, so the expected
        // answer follows from the row. The ligature U+FB01 is normalized under form C but not
        // under form KC.
        EXPECT_EQ(ov::IsNormalized(c.form, c.in.data(), int(c.in.size())), c.in == c.out);
    }
    char16_t out[8];
    // The buffer has ample room, so these calls can fail for nothing but the form number.
    for (int badForm : {0, 3, 4, 7}) {
        errno = 0;
        EXPECT_EQ(ov::Normalize(badForm, u"a", 1, out, 8), 0);
        EXPECT_EQ(errno, EINVAL);
    }
    errno = 0;
    // The ligature decomposes into "fi", two units, which do not fit a capacity of 1.
    EXPECT_EQ(ov::Normalize(ov::NormalizationKD, u"\ufb01", 1, out, 1), 0);
    EXPECT_EQ(errno, ERANGE);
}

TEST(OrdinalIgnoreCase, EqualityAndOrder)
{
    // A length of -1 reads up to the NUL. Sharp s is compared as itself and not expanded, which is
    // why "strasse" below differs from the spelling with it.
    EXPECT_TRUE(ov::EqualOrdinalIgnoreCase(u"Stra\u00dfe", -1, u"STRA\u00dfE", -1));
    EXPECT_TRUE(ov::EqualOrdinalIgnoreCase(u"\u00e9t\u00e9", 3, u"\u00c9T\u00c9", 3));
    EXPECT_FALSE(ov::EqualOrdinalIgnoreCase(u"abc", -1, u"ab", -1));
    EXPECT_FALSE(ov::EqualOrdinalIgnoreCase(u"ab", 2, u"abc", 3));
    EXPECT_FALSE(ov::EqualOrdinalIgnoreCase(u"strasse", -1, u"stra\u00dfe", -1));
    // The result is the difference of the first unequal units after uppercasing, not just a sign.
    EXPECT_EQ(ov::CompareOrdinalIgnoreCase(u"abc", -1, u"ABD", -1), int(u'C') - int(u'D'));
    EXPECT_EQ(ov::CompareOrdinalIgnoreCase(u"abc", -1, u"AB", -1), 1);
    // Shows that the folding goes to upper case: '_' is 95 and 'B' is 66, giving 29. Against a
    // lowercase 'b', 98, the sign would be the opposite.
    EXPECT_EQ(ov::CompareOrdinalIgnoreCase(u"a_", -1, u"AB", -1), int(u'_') - int(u'B'));
}

}  // namespace
