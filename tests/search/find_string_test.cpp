// Find-string preparation: literal regular expressions, escapes and the case rule.

#include "core/search/find_string.h"

#include <gtest/gtest.h>

namespace {

struct CPrepareCase {
    const char* name;
    std::u16string find;
    uint64_t flags;
    const char16_t* replace;
    std::u16string expectedFind;
    uint64_t expectedFlags;
};

TEST(PrepareFindString, Table)
{
    using namespace FindFlag;
    const CPrepareCase cases[] = {
        {"literal_regex_becomes_plain", u"abc", RegExp | EscSeq, nullptr, u"abc", 0},
        {"escaped_meta_is_literal", u"a\\.b", RegExp | Case, nullptr, u"a.b", Case},
        {"class_escape_stays_regex", u"a\\db", RegExp, nullptr, u"a\\db", RegExp},
        {"meta_stays_regex", u"a.b", RegExp | Case, nullptr, u"a.b", RegExp | Case},
        {"group_reference_in_replace", u"abc", RegExp | Case, u"$1", u"abc", RegExp | Case},
        {"backslash_in_replace", u"abc", RegExp | Case, u"x\\y", u"abc", RegExp | Case},
        {"plain_replace_ok", u"abc", RegExp | Case, u"xyz", u"abc", Case},
        {"cr_removed", u"a\\rb", RegExp | Case, nullptr, u"ab", Case},
        {"cr_kept_with_bit_32", u"a\\rb", RegExp | Case | KeepCr, nullptr, u"a\rb", Case | KeepCr},
        {"escapes_resolved", u"a\\tb", EscSeq | Case, nullptr, u"a\tb", Case},
        {"digits_become_case_sensitive", u"123", 0, nullptr, u"123", Case},
        {"upper_searched_lower", u"ABC", 0, nullptr, u"abc", 0},
        {"empty_is_case_sensitive", u"", 0, nullptr, u"", Case},
        {"number_range_loses_three_bits", u"A\\d", NumRange | EscSeq | OnlyWord | RegExp, nullptr, u"A\\d", NumRange},
        {"fuzzy_keeps_case", u"ABC", Fuzzy, nullptr, u"ABC", Fuzzy},
        {"trailing_backslash_not_literal", u"ab\\", RegExp | Case, nullptr, u"ab\\", RegExp | Case},
        {"backtick_skipped", u"a`b", RegExp | Case, nullptr, u"a`b", Case},
    };
    for (const CPrepareCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string find = c.find;
        uint64_t flags = c.flags;
        const std::u16string replace = c.replace ? c.replace : u"";
        PrepareFindString(find, flags, c.replace ? &replace : nullptr);
        EXPECT_EQ(find, c.expectedFind);
        EXPECT_EQ(flags, c.expectedFlags);
    }
}

TEST(PrepareFindString, StrictModeRefusesEveryMetacharacter)
{
    for (const char16_t* text : {u"$", u"(", u")", u"*", u"+", u".", u"?", u"[", u"\\", u"]", u"^", u"`", u"{", u"|", u"}"})
        EXPECT_FALSE(IsRegexLiteral(text, ERegexLiteralMode::Strict)) << char(text[0]);
    EXPECT_TRUE(IsRegexLiteral(u"plain text", ERegexLiteralMode::Strict));
}

TEST(PrepareFindString, RemoveCharKeepsOrder)
{
    std::u16string s = u"\ra\rb\r\rc";
    s.erase(size_t(RemoveChar(s.data(), s.data() + s.size(), u'\r') - s.data()));
    EXPECT_EQ(s, u"abc");
}

}  // namespace
