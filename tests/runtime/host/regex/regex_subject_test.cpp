// The engine's reading of a subject with lone high surrogates: the same-length copy with a
// stand-in the pattern does not name, used by every search of the UTF-16 matcher.

#include "core/runtime/host/regex/regex_subject.h"

#include "core/runtime/host/regex/regex.h"
#include "core/search/find_flags.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::u16string High(1, char16_t(0xD801));
const std::u16string Low(1, char16_t(0xDC00));

TEST(RegexSubject, TheFirstLoneHighHalfIsOneNotFollowedByALowHalf)
{
    struct CRow {
        const char* name;
        std::u16string text;
        int64_t want;  // -1: none
    };
    const CRow rows[] = {
        {"none", u"abc", -1},
        {"a pair", u"a\U00010400b", -1},
        {"before a unit", u"a" + High + u"b", 1},
        {"at the end", u"ab" + High, 2},
        {"after a pair", u"\U00010400" + High + High + Low, 2},
        {"a lone low half alone is no high half", Low + u"a", -1},
        {"past the first block of units", std::u16string(40, u'x') + High, 40},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        const char16_t* first = row.text.data();
        const char16_t* at = ov::FirstLoneHighSurrogate(first, first + row.text.size());
        EXPECT_EQ(at ? at - first : -1, row.want);
    }
}

TEST(RegexSubject, TheStandInIsANoncharacterThePatternDoesNotName)
{
    struct CRow {
        const char* name;
        std::u16string pattern;
        char16_t want;
    };
    const CRow rows[] = {
        {"a plain pattern", u"a.b", 0xFFFF},
        {"U+FFFF as itself", u"x\uFFFF", 0xFFFE},
        {"U+FFFF by its number", u"\\x{ffff}", 0xFFFE},
        {"U+FFFF by four digits", u"\\uFFFF", 0xFFFE},
        {"both ends of the plane", u"[\\x{FFFE}\\x{FFFF}]", 0xFDD0},
        {"a range from the private use area to U+FFFF", u"[\\x{E000}-\\x{FFFF}]", 0x0378},
        {"a range over the surrogates too (the lone half is in it)", u"[\\x{100}-\\x{FFFF}]", 0xFFFE},
        {"a range of the last noncharacters", u"[\\x{FDE0}-\\x{FFFF}]", 0xFDD0},
        {"an escaped backslash before digits", u"\\\\x{FFFF}", 0xFFFF},
        {"U+FFFF in octal", u"\\o{177777}", 0xFFFE},
        {"a range up to U+FFFF in octal", u"[\\o{176000}-\\o{177777}]", 0x0378},
        {"octal digits only in an octal escape", u"\\o{1777778}", 0xFFFF},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(int(ov::ChooseLoneHighStandIn(row.pattern.c_str())), int(row.want));
    }
}

// Each search function of the matcher reads a lone high half as a character of its own, its
// subject's end included, and the region's offsets count in the subject itself.
TEST(RegexSubject, EverySearchOfTheMatcherReadsALoneHighHalfAsOneCharacter)
{
    const std::u16string text = u"a" + High + u"b" + High;
    const char16_t* first = text.data();
    const char16_t* last = first + text.size();
    CRegex* b = NewRegexHost(ovFindReplaceCase, u"b", nullptr, false);
    CRegex* end = NewRegexHost(ovFindReplaceCase, u".$", nullptr, false);
    ASSERT_TRUE(b && end);
    EXPECT_EQ(ov::RegexSearch(*b, first, last, first, false), first + 2);
    EXPECT_EQ(ov::RegexSearch(*end, first, last, first, false), first + 3);
    EXPECT_EQ(ov::RegexGroupLength(*end, 0), 1);
    EXPECT_EQ(ov::RegexSearchRange(*b, first, last, last, first), first + 2);
    EXPECT_EQ(ov::RegexMatchWhole(*end, first + 3, last, 0), 1);
    {
        // In a scope the searches read its one copy; a search past it reads its own.
        const ov::CRegexSubjectScope scope(*b, first, last);
        ASSERT_FALSE(scope.NoMemory());
        EXPECT_EQ(ov::RegexSearch(*b, first, last, first + 1, false), first + 2);
        EXPECT_EQ(ov::RegexSearch(*end, first, last, first, false), first + 3);
    }
    EXPECT_EQ(ov::FrameMatchRegex(u"a.b.", text.c_str()), 1);
    DeleteRegexHost(b);
    DeleteRegexHost(end);
}

// A scope nested in one over the same line reads the outer copy (no second copy, so a copy
// that cannot be made fails the outer scope once); without memory for the copy each road
// says so: the search gives up, the whole match answers -1, the one over a line answers
// WholeMatchNoMemory, never "no match".
TEST(RegexSubject, NoMemoryForTheCopyIsToldAsMemoryOnEveryRoad)
{
    const std::u16string text = u"a" + High + u"b";
    const char16_t* first = text.data();
    const char16_t* last = first + text.size();
    CRegex* b = NewRegexHost(ovFindReplaceCase, u"b", nullptr, false);
    ASSERT_TRUE(b);
    {
        const ov::CRegexSubjectScope outer(*b, first, last);
        ASSERT_FALSE(outer.NoMemory());
        ov::g_bRegexSubjectCopyFailsForTest.store(true);
        const ov::CRegexSubjectScope inner(*b, first + 1, last);
        EXPECT_FALSE(inner.NoMemory());
        EXPECT_EQ(ov::RegexSearch(*b, first + 1, last, first + 1, false), first + 2);
        ov::g_bRegexSubjectCopyFailsForTest.store(false);
    }
    ov::g_bRegexSubjectCopyFailsForTest.store(true);
    bool failed = false;
    EXPECT_EQ(ov::RegexSearch(*b, first, last, first, false, &failed), nullptr);
    EXPECT_TRUE(failed);
    EXPECT_EQ(ov::RegexSearchRange(*b, first, last, first, last), nullptr);
    EXPECT_TRUE(ov::RegexSubjectNoMemory());
    EXPECT_EQ(ov::RegexMatchWhole(*b, first + 2, last, 0), 1) << "a subject without a lone half needs no copy";
    EXPECT_EQ(ov::RegexMatchWhole(*b, first, last, 0), -1);
    EXPECT_EQ(ov::FrameMatchRegex(u"a.b", text.c_str()), ov::WholeMatchNoMemory);
    {
        const ov::CRegexSubjectScope scope(*b, first, last);
        EXPECT_TRUE(scope.NoMemory());
    }
    ov::g_bRegexSubjectCopyFailsForTest.store(false);
    EXPECT_EQ(ov::RegexMatchWhole(*b, first, last, 0), 0);
    EXPECT_EQ(ov::FrameMatchRegex(u"a.b", text.c_str()), 1);
    DeleteRegexHost(b);
}

}  // namespace
