// Find-string preparation: literal regular expressions, escapes and the case rule.

#include "core/search/find_string.h"

#include <gtest/gtest.h>

namespace {

// Runs PrepareFindString over a table of find texts and flag sets, then checks two helpers,
// IsRegexLiteral and RemoveChar, on their own. The prepared text and the flags are rewritten in
// place, so each row carries both the input pair and the pair expected afterwards. The replace
// text is input only, yet it can decide whether a regular expression may turn into a plain search.
// A null replace in a row stands for a find without replacement, which is kept apart from an empty
// replace string.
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
    // The regular-expression bit goes only when neither text needs the engine: "a\\.b" becomes the
    // plain "a.b", but "$1" in the replace text keeps "abc" an expression. Without the case bit, a
    // text with no letters such as "123" gains it, since case cannot matter there, while "ABC" is
    // lowered and stays case-insensitive. The escape \r resolves to a carriage return that is then
    // dropped, giving "ab", unless ovExFindSeparateCRLF is set.
    const CPrepareCase cases[] = {
        {"literal_regex_becomes_plain", u"abc", ovFindReplaceRegExp | ovFindReplaceEscSeq, nullptr, u"abc", 0},
        {"escaped_meta_is_literal", u"a\\.b", ovFindReplaceRegExp | ovFindReplaceCase, nullptr, u"a.b", ovFindReplaceCase},
        {"class_escape_stays_regex", u"a\\db", ovFindReplaceRegExp, nullptr, u"a\\db", ovFindReplaceRegExp},
        {"meta_stays_regex", u"a.b", ovFindReplaceRegExp | ovFindReplaceCase, nullptr, u"a.b", ovFindReplaceRegExp | ovFindReplaceCase},
        {"group_reference_in_replace", u"abc", ovFindReplaceRegExp | ovFindReplaceCase, u"$1", u"abc", ovFindReplaceRegExp | ovFindReplaceCase},
        {"backslash_in_replace", u"abc", ovFindReplaceRegExp | ovFindReplaceCase, u"x\\y", u"abc", ovFindReplaceRegExp | ovFindReplaceCase},
        {"plain_replace_ok", u"abc", ovFindReplaceRegExp | ovFindReplaceCase, u"xyz", u"abc", ovFindReplaceCase},
        {"cr_removed", u"a\\rb", ovFindReplaceRegExp | ovFindReplaceCase, nullptr, u"ab", ovFindReplaceCase},
        {"cr_kept_with_bit_32", u"a\\rb", ovFindReplaceRegExp | ovFindReplaceCase | ovExFindSeparateCRLF, nullptr, u"a\rb", ovFindReplaceCase | ovExFindSeparateCRLF},
        {"escapes_resolved", u"a\\tb", ovFindReplaceEscSeq | ovFindReplaceCase, nullptr, u"a\tb", ovFindReplaceCase},
        {"digits_become_case_sensitive", u"123", 0, nullptr, u"123", ovFindReplaceCase},
        {"upper_searched_lower", u"ABC", 0, nullptr, u"abc", 0},
        {"empty_is_case_sensitive", u"", 0, nullptr, u"", ovFindReplaceCase},
        {"number_range_loses_three_bits", u"A\\d", ovExFindNumberRange | ovFindReplaceEscSeq | ovFindReplaceOnlyWord | ovFindReplaceRegExp, nullptr, u"A\\d", ovExFindNumberRange},
        {"fuzzy_keeps_case", u"ABC", ovExFindFuzzy, nullptr, u"ABC", ovExFindFuzzy},
        {"trailing_backslash_not_literal", u"ab\\", ovFindReplaceRegExp | ovFindReplaceCase, nullptr, u"ab\\", ovFindReplaceRegExp | ovFindReplaceCase},
        {"backtick_skipped", u"a`b", ovFindReplaceRegExp | ovFindReplaceCase, nullptr, u"a`b", ovFindReplaceCase},
    };
    for (const CPrepareCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows are const and the call changes both arguments, so it works on copies.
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
    // Strict refuses even what the table above lets through as literal: the backtick, and a
    // backslash that merely escapes a metacharacter.
    for (const char16_t* text : {u"$", u"(", u")", u"*", u"+", u".", u"?", u"[", u"\\", u"]", u"^", u"`", u"{", u"|", u"}"})
        EXPECT_FALSE(IsRegexLiteral(text, ERegexLiteralMode::Strict)) << char(text[0]);
    EXPECT_TRUE(IsRegexLiteral(u"plain text", ERegexLiteralMode::Strict));
}

TEST(PrepareFindString, RemoveCharKeepsOrder)
{
    std::u16string s = u"\ra\rb\r\rc";
    // RemoveChar compacts the kept units to the front and returns their new end, leaving the
    // string's size alone. Here that end is at offset 3 of 7, and erase cuts the four units left
    // behind it.
    s.erase(size_t(RemoveChar(s.data(), s.data() + s.size(), u'\r') - s.data()));
    EXPECT_EQ(s, u"abc");
}

}  // namespace
