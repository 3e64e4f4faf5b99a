// The capped line appender: whole appends, cuts at the cap, and cuts that would split a
// surrogate pair or a CR LF.

#include "core/runtime/lines/append_line_capped.h"

#include <gtest/gtest.h>

namespace {

// The part to append is [first, end) of text, followed by lineEnd. The cap limits the whole string
// in units, with what start already holds.
struct CCappedCase {
    const char* name;
    std::u16string start;   // the string before the call
    std::u16string text;
    int64_t first, end;
    std::u16string lineEnd;
    uint64_t cap;
    std::u16string want;
    bool complete;
};

class AppendLineCappedTest : public testing::TestWithParam<CCappedCase> {};

TEST_P(AppendLineCappedTest, AppendsAPrefixWithinTheCap)
{
    const CCappedCase& c = GetParam();
    std::u16string out = c.start;
    // The result is true only if the part and the line end both went in whole.
    const bool complete = ov::AppendLineCapped(out, c.text.data(), int64_t(c.text.size()), c.first, c.end,
                                               c.lineEnd.data(), int64_t(c.lineEnd.size()), c.cap);
    EXPECT_EQ(complete, c.complete);
    EXPECT_TRUE(out == c.want) << out.size() << " units";
    // A string already longer than the cap is left as it is, not shortened, hence the larger of
    // the two sizes.
    EXPECT_LE(out.size(), std::max<uint64_t>(c.cap, c.start.size()));
}

// A cut moves back one unit when it would fall inside a pair: "ab", CR, LF with cap 3 gives "ab",
// while a CR followed by another letter stays. The same holds for the line end: "abc" with cap 4
// has room for the CR but not for its LF, so neither is added.
const CCappedCase Cases[] = {
    {"whole_with_line_end", u"", u"abcdef", 1, 4, u"\r\n", 10, u"bcd\r\n", true},
    {"exactly_the_cap", u"x", u"abc", 0, 3, u"\n", 5, u"xabc\n", true},
    {"line_end_does_not_fit", u"", u"abc", 0, 3, u"\r\n", 4, u"abc", false},
    {"cut_in_the_text", u"", u"abcdef", 0, 6, u"\n", 4, u"abcd", false},
    {"cap_zero", u"", u"abc", 0, 3, u"", 0, u"", false},
    {"cap_below_the_string", u"12345", u"abc", 0, 3, u"", 2, u"12345", false},
    {"empty_part_fits", u"", u"abc", 2, 2, u"", 0, u"", true},
    {"end_past_the_text", u"", u"abc", 1, 9, u"\n", 9, u"bc\n", true},
    {"keeps_a_surrogate_pair_whole", u"", u"a\xD83D\xDE00z", 0, 4, u"", 2, u"a", false},
    {"a_whole_pair_fits", u"", u"a\xD83D\xDE00z", 0, 4, u"", 3, u"a\xD83D\xDE00", false},
    {"keeps_a_cr_lf_whole", u"", u"ab\r\ncd", 0, 6, u"", 3, u"ab", false},
    {"a_lone_cr_may_end", u"", u"ab\rcd", 0, 5, u"", 3, u"ab\r", false},
    {"a_lone_low_surrogate_may_end", u"", u"a\xDE00z", 0, 3, u"", 2, u"a\xDE00", false},
};

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, AppendLineCappedTest, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<CCappedCase>& info) { return std::string(info.param.name); });

}  // namespace
