/*
 * Checks the column width of a text's first character in one table: 0 for combining marks, 2 for
 * wide characters, 1 for others, lone surrogates and the tab included.
 */
#include "core/search/char_width.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CharWidthTest, NarrowWideAndSurrogatePairs)
{
    struct CCase { std::u16string text; int width; };
    const CCase cases[] = {
        {u"a", 1}, {u"\u3042", 2}, {u"\uFF21", 2}, {u"\uFF71", 1}, {u"\U0001F600", 2}, {u"\U00020000", 2},
        {u"\U00010000", 1}, {u"\xD800x", 1}, {u"\xDC00", 1}, {u"\t", 1},
        {u"\u0301", 0}, {u"\u0903", 0}, {u"\U000E0100", 0}, {u"\u0041", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetUnicodeCharWidth(c.text.c_str()), c.width) << int(c.text[0]);
}

} // namespace
