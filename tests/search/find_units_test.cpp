// The one rule of the plain find roads: where a match may begin and end around surrogate
// pairs, the two case forms of a find text (a pair mapped as one character, only one-to-one
// partners) and the equality they give, in every kernel family.

#include "core/search/find_units.h"

#include "core/runtime/kernels/kernel_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CKernelScope {
    ~CKernelScope() { ov::SetVectorKernelsUpTo(was); }
    const ov::EKernelSelection was = ov::KernelSelection();
};

TEST(FindUnits, AMatchSplitsAPairOnlyBetweenItsHalves)
{
    const std::u16string t = u"a\U00010400\xDC00\xD801" u"b";  // a, pair, lone low, lone high, b
    const int64_t len = int64_t(t.size());
    struct {
        int64_t p, n;
        bool splits;
    } const cases[] = {
        {0, 1, false}, {0, 2, true},  // "a" and the high half: ends inside the pair
        {1, 2, false},                // the pair whole
        {2, 1, true},                 // the pair's low half
        {3, 1, false}, {4, 1, false}, // the lone halves
        {3, 2, false},                // a lone low then a lone high
        {5, 1, false}, {0, 6, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ov::SplitsPair(t.data(), len, c.p, c.n), c.splits) << c.p << "+" << c.n;
    EXPECT_FALSE(ov::HoldsLoneHalf(u"a\U00010400", 3));
    EXPECT_TRUE(ov::HoldsLoneHalf(u"\xDC00" u"a", 2));
    EXPECT_TRUE(ov::HoldsLoneHalf(u"a\xD801", 2));
    EXPECT_TRUE(ov::HoldsLoneHalf(u"\xDC00\xD801", 2)) << "a low half before a high one is no pair";
    // The first start that splits no pair; the finder is asked again one unit on.
    const std::u16string lone(1, char16_t(0xDC00));
    const char16_t* at = ov::FirstWholeMatch(t.data(), len, t.data(), 1, [&](const char16_t* from) {
        return std::char_traits<char16_t>::find(from, size_t(t.data() + len - from), char16_t(0xDC00));
    });
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at - t.data(), 3);
}

TEST(FindUnits, TheCaseFormsPairOnlyOneToOnePartnersAndMapAPairAsOneCharacter)
{
    struct {
        const char* name;
        std::u16string find, lower, upper;
    } const cases[] = {
        {"ASCII", u"AbC", u"abc", u"ABC"},
        {"small Deseret", u"\U00010428", u"\U00010428", u"\U00010400"},
        {"capital Deseret", u"\U00010400", u"\U00010428", u"\U00010400"},
        {"sigma", u"\u03A3\u03C3\u03C2", u"\u03C3\u03C3\u03C2", u"\u03A3\u03A3\u03C2"},
        {"dotted and dotless i", u"\u0130\u0131iI", u"\u0130\u0131ii", u"\u0130\u0131II"},
        {"sharp s, ligature, Kelvin", u"\u00DF\uFB00\u212A", u"\u00DF\uFB00\u212A", u"\u00DF\uFB00\u212A"},
        {"lone halves", u"\xDC28\xD801", u"\xDC28\xD801", u"\xDC28\xD801"},
    };
    CKernelScope restore;
    for (const ov::EKernelSelection family :
         {ov::EKernelSelection::Scalar, ov::EKernelSelection::Sse2, ov::EKernelSelection::Avx2}) {
        ov::SetVectorKernelsUpTo(family);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", kernels " + std::to_string(int(ov::KernelSelection())));
            std::u16string lower, upper;
            ov::MakeFindCaseForms(c.find, lower, upper);
            EXPECT_EQ(lower, c.lower);
            EXPECT_EQ(upper, c.upper);
            // The equality meets both forms, also of a long text made of the case (one
            // character at a time, no buffer).
            const int64_t n = int64_t(c.find.size());
            EXPECT_TRUE(ov::EqualFindIgnoringCase(c.upper.data(), c.find.data(), n));
            EXPECT_TRUE(ov::EqualFindIgnoringCase(c.lower.data(), c.find.data(), n));
            std::u16string longFind, longText;
            for (int k = 0; k < 40; ++k) {
                longFind += c.find;
                longText += k % 2 ? c.upper : c.lower;
            }
            EXPECT_TRUE(ov::EqualFindIgnoringCase(longText.data(), longFind.data(), int64_t(longFind.size())));
        }
        EXPECT_TRUE(ov::EqualFindIgnoringCase(u"\U00010400x", u"\U00010428X", 3));
        EXPECT_TRUE(ov::EqualFindIgnoringCase(u"\u03A3", u"\u03C3", 1));
        EXPECT_FALSE(ov::EqualFindIgnoringCase(u"\u03C2", u"\u03C3", 1));
        EXPECT_FALSE(ov::EqualFindIgnoringCase(u"\u0130", u"i", 1));
        EXPECT_FALSE(ov::EqualFindIgnoringCase(u"\u212A", u"k", 1));
        const std::u16string longer(100, u'\u00E9'), longerUpper(100, u'\u00C9');
        EXPECT_TRUE(ov::EqualFindIgnoringCase(longerUpper.data(), longer.data(), 100)) << "a long text";
    }
}

}  // namespace
