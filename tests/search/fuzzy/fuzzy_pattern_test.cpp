// Prepared fuzzy patterns: the edit budget, the flags, and the two pre-filters.

#include "core/search/fuzzy/fuzzy_find.h"
#include "core/runtime/config/char_range.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Tests pattern preparation first and then what depends on it. Settings builds a core from flags,
// percent and an edit cap, and SetFind turns a pattern into a CFuzzyFind holding the edit budget,
// folded text and flags. HasPart and CheckFindPotential read that record to rule out text cheaply,
// so their expected values follow from the budget, which the tests assert beforehand in most
// cases. IsFuzzyMatched takes text and pattern directly, with no record prepared by the caller.
CFuzzyCore Settings(uint32_t flags, int percent, int maxEdits)
{
    CFuzzyCore core;
    core.m_nFlags = flags;
    core.m_nPercent = percent;
    core.m_nMaxEditDist = maxEdits;
    return core;
}

TEST(FuzzySetFind, Budget)
{
    struct CBudgetCase {
        uint32_t flags;
        int percent, maxEdits;
        size_t length;
        int expected;
    };
    // The budget is length * (100 - percent) / 100 rounded down, then capped at maxEdits. At 75%,
    // 7 units give 1.75, so 1; 20 units give 5, capped to 2. Without 0x4000 it is 0 whatever the
    // other settings allow.
    const CBudgetCase cases[] = {
        {0x4000, 75, 2, 3, 0},  {0x4000, 75, 2, 4, 1},   {0x4000, 75, 2, 7, 1}, {0x4000, 75, 2, 8, 2},
        {0x4000, 75, 2, 20, 2}, {0x4000, 100, 2, 20, 0}, {0x0, 0, 5, 20, 0},    {0x4000, 0, 5, 3, 3},
    };
    for (const CBudgetCase& c : cases) {
        const CFuzzyCore core = Settings(c.flags, c.percent, c.maxEdits);
        CFuzzyFind find;
        const std::u16string pattern(c.length, u'q');
        ASSERT_TRUE(core.SetFind(&find, pattern.data(), int64_t(pattern.size()), true));
        EXPECT_EQ(find.m_nMaxEdit, c.expected) << c.percent << "% " << c.maxEdits << " len " << c.length;
    }
}

TEST(FuzzySetFind, Fields)
{
    CFuzzyFind find;
    // Before SetFind the budget is -1, distinct from 0, which is a valid exact-only budget. The
    // two filters then differ: HasPart rules nothing out, while CheckFindPotential offers no
    // start.
    EXPECT_EQ(find.m_nMaxEdit, -1);
    const std::u16string x = u"x";
    EXPECT_TRUE(find.HasPart(x.data(), x.data() + 1, false)) << "a record never prepared";
    EXPECT_EQ(find.CheckFindPotential(x.data(), x.data() + 1), nullptr);

    const CFuzzyCore core = Settings(0x4000, 75, 2);
    ASSERT_TRUE(core.SetFind(&find, u"CBA", 3, false));
    EXPECT_EQ(find.m_strFind, u"cba");
    EXPECT_EQ(find.m_strSorted, u"abc");
    EXPECT_TRUE(find.m_bAllAscii);
    EXPECT_TRUE(find.m_abAscii['a'] && find.m_abAscii['c'] && !find.m_abAscii['C']);
    EXPECT_FALSE(find.m_bHasNewLine);
    EXPECT_TRUE(find.m_bRawPrefilter);
    EXPECT_EQ(find.m_strUpper, u"CBA");

    ASSERT_TRUE(Settings(0x4002, 75, 2).SetFind(&find, u"ABC", 3, false));
    EXPECT_FALSE(find.m_bRawPrefilter) << "treatment needs the text treated first";
    // The same record held "CBA" from the preparation above, so this also shows that SetFind
    // clears old state.
    EXPECT_TRUE(find.m_strUpper.empty());

    ASSERT_TRUE(core.SetFind(&find, u"\r\nabc", 5, true));
    EXPECT_TRUE(find.m_bHasNewLine);
    EXPECT_TRUE(find.m_bStartNewLine);
    EXPECT_FALSE(find.m_bEndNewLine);

    // The length is 3 because the emoji takes two UTF-16 units.
    ASSERT_TRUE(core.SetFind(&find, u"\U0001F600x", 3, false));
    EXPECT_FALSE(find.m_bRawPrefilter) << "a surrogate keeps the raw pre-filter off";
    EXPECT_FALSE(find.m_bAllAscii);

    EXPECT_FALSE(core.SetFind(&find, u"", 0, true));
    CFuzzyCore deleting = core;
    CStrCharRange item;
    item.Set(-1, -1, "", u"abc", u"", false, true);
    deleting.m_CCArray.push_back(item);
    EXPECT_FALSE(deleting.SetFind(&find, u"abc", 3, true)) << "a pattern treated to nothing is refused";
}

TEST(FuzzyFind, HasPart)
{
    CFuzzyFind find;
    // 3 units at 50% allow 1 edit, and cutting 3 units into edits + 1 = 2 slices leaves a slice of
    // only 1 unit.
    ASSERT_TRUE(Settings(0x4000, 50, 1).SetFind(&find, u"abc", 3, true));
    EXPECT_EQ(find.m_nMaxEdit, 1);
    const std::u16string zzz = u"zzz";
    EXPECT_TRUE(find.HasPart(zzz.data(), zzz.data() + 3, false)) << "slices shorter than 2";

    // One edit can spoil only one of the two slices "abc" and "def", so a match must contain the
    // other intact. "abxdex" has only pieces of both.
    ASSERT_TRUE(Settings(0x4000, 75, 1).SetFind(&find, u"abcdef", 6, true));
    ASSERT_EQ(find.m_nMaxEdit, 1);
    const std::u16string holds = u"xxdefxx";
    const std::u16string lacks = u"abxdex";
    EXPECT_TRUE(find.HasPart(holds.data(), holds.data() + holds.size(), false));
    EXPECT_FALSE(find.HasPart(lacks.data(), lacks.data() + lacks.size(), false));
    EXPECT_FALSE(find.HasPart(lacks.data(), lacks.data() + 2, false)) << "a range shorter than every slice";

    ASSERT_TRUE(Settings(0x4000, 75, 1).SetFind(&find, u"ABCDEF", 6, false));
    const std::u16string upper = u"xxDEFxx";
    // Ignoring case stores the pattern folded to lower case, so untreated upper-case text passes
    // only when the last argument is true.
    EXPECT_TRUE(find.HasPart(upper.data(), upper.data() + upper.size(), true));
    EXPECT_FALSE(find.HasPart(upper.data(), upper.data() + upper.size(), false));
}

TEST(FuzzyFind, CheckFindPotential)
{
    const std::u16string text = u"xxbxx";
    CFuzzyFind find;
    ASSERT_TRUE(Settings(0x4000, 50, 1).SetFind(&find, u"aab", 3, true));
    ASSERT_EQ(find.m_nMaxEdit, 1);
    // With 1 edit, at least 2 of the 3 pattern units must appear, and the text offers only the b.
    // With 2 edits that b is enough.
    EXPECT_EQ(find.CheckFindPotential(text.data(), text.data() + text.size()), nullptr);
    ASSERT_TRUE(Settings(0x4000, 0, 2).SetFind(&find, u"aab", 3, true));
    ASSERT_EQ(find.m_nMaxEdit, 2);
    EXPECT_EQ(find.CheckFindPotential(text.data(), text.data() + text.size()), text.data());
    const std::u16string far = u"xxxxxxb";
    // The b sits at 6; starting at 4 leaves two units before it to stand for the edited "aa".
    EXPECT_EQ(find.CheckFindPotential(far.data(), far.data() + far.size()), far.data() + 4);
    // A pattern that may be edited whole can start anywhere.
    ASSERT_TRUE(Settings(0x4000, 0, 5).SetFind(&find, u"abc", 3, true));
    const std::u16string foreign = u"xyz";
    EXPECT_EQ(find.CheckFindPotential(foreign.data(), foreign.data() + 3), foreign.data());
}

TEST(FuzzyIsMatched, WholeText)
{
    const CFuzzyCore core = Settings(0x4000, 75, 2);
    // The result is the matched length, with 0 meaning no match.
    EXPECT_EQ(core.IsFuzzyMatched(u"", u"abc", false, false), 0);
    EXPECT_EQ(core.IsFuzzyMatched(u"ABC", u"abc", false, false), 3);
    EXPECT_EQ(core.IsFuzzyMatched(u"abcd", u"abc", false, false), 0) << "a 3-unit pattern gets no edits";
    EXPECT_EQ(core.IsFuzzyMatched(u"ABC", u"abc", true, false), 0);
    // 8 units at 75% allow 2 edits, and the X uses one.
    EXPECT_EQ(core.IsFuzzyMatched(u"elephXnt", u"elephant", true, false), 8);
    const CFuzzyCore marks = Settings(0x4001, 75, 2);
    EXPECT_EQ(marks.IsFuzzyMatched(u"e\u0301tude", u"etude", true, false), 6) << "in units of the text itself";
}

}  // namespace
