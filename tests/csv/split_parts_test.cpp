// The cell text that split and combine read, the part cutter and the quote-all decision.

#include "core/csv/split_parts.h"
#include "core/runtime/host/csv_modes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The one quote flag fills two constructor arguments, so these modes have both on or both off.
CSV Mode(const char16_t* sep, bool quote, bool escape)
{
    return CSV(u"t", -1, sep, -1, quote, quote, 0, 16, 1, 0, escape, 1, false, nullptr, u'"');
}

TEST(ReadSplitCell, EachKindReadsItsSpecialCells)
{
    const CSV quoted = Mode(u",", true, false);
    const CSV plain = Mode(u",", false, false);
    const CSV esc = Mode(u",", false, true);
    struct CRow {
        const char* name;
        const CSV* mode;
        const char16_t* cell;
        const char16_t* text;
        bool special;
    };
    const CRow rows[] = {
        {"quoted_doubled", &quoted, u"\"a\"\"b\"", u"a\"b", true},
        // A quote inside that is not doubled would drop the rest: the raw cell is read.
        {"quoted_single_quote_keeps_the_raw_cell", &quoted, u"\"a\"b\"", u"\"a\"b\"", false},
        {"quoted_not_enclosed", &quoted, u"5\" disk", u"5\" disk", false},
        {"quoted_one_quote", &quoted, u"\"", u"\"", false},
        {"plain_enclosed_kept_doubled", &plain, u"\"a\"\"b\"", u"a\"\"b", true},
        {"esc_escaped_separator", &esc, u"a\\,b", u"a,b", true},
        {"esc_pair_is_one_backslash", &esc, u"x\\\\y", u"x\\y", true},
        // A backslash that ends the cell stands for nothing and stays: no unit is lost.
        {"esc_last_lone_backslash", &esc, u"ab\\", u"ab\\", true},
        {"esc_plain", &esc, u"ab", u"ab", false},
    };
    // Shared by all calls below, so each call has to replace what the one before left in it.
    std::u16string out;
    for (const CRow& r : rows) {
        SCOPED_TRACE(r.name);
        const int32_t len = int32_t(std::char_traits<char16_t>::length(r.cell));
        EXPECT_EQ(ReadSplitCell(*r.mode, r.cell, len, out), r.special);
        EXPECT_EQ(out, r.text);
    }
    // A NUL inside a cell is a unit like any other: nothing after it is lost.
    const char16_t withNul[] = {u'a', u'\0', u'b'};
    // The array has no terminator: the length of 3 alone bounds the read, and the expected string
    // needs the same count to get past the NUL.
    EXPECT_FALSE(ReadSplitCell(quoted, withNul, 3, out));
    EXPECT_EQ(out, std::u16string(withNul, 3));
    const char16_t quotedNul[] = {u'"', u'a', u'\0', u'b', u'"'};
    EXPECT_TRUE(ReadSplitCell(quoted, quotedNul, 5, out));
    EXPECT_EQ(out, std::u16string(withNul, 3));
}

TEST(SplitTextForcesQuotes, QuotedModesOnly)
{
    const CSV quoted = Mode(u",", true, false);
    // The separator, the quote and a line break each force quotes. With quoting off, even the
    // mode's own separator does not.
    EXPECT_TRUE(SplitTextForcesQuotes(quoted, u","));
    EXPECT_TRUE(SplitTextForcesQuotes(quoted, u"\""));
    EXPECT_TRUE(SplitTextForcesQuotes(quoted, u"\r\n"));
    EXPECT_FALSE(SplitTextForcesQuotes(quoted, u";"));
    EXPECT_FALSE(SplitTextForcesQuotes(Mode(u",", false, false), u","));
    EXPECT_FALSE(SplitTextForcesQuotes(Mode(u",", false, true), u","));
}

TEST(CutSplitParts, LimitsAndEmptyParts)
{
    struct CRow {
        const char16_t* text;
        int32_t limit;
        bool keep;
        std::vector<std::u16string> parts;
        bool dropped;
    };
    // A limit of 0 cuts at every separator, so a--b with two separators gives three parts, and
    // empty text still gives one empty part. At limit 2, x-y-z loses z and reports it, or with
    // keep set ends in y-z and loses nothing.
    const CRow rows[] = {
        {u"x-y-z", 0, false, {u"x", u"y", u"z"}, false},
        {u"x-y-z", 2, false, {u"x", u"y"}, true},
        {u"x-y-z", 2, true, {u"x", u"y-z"}, false},
        {u"x-y", 1, false, {u"x"}, true},
        {u"x-y", 1, true, {u"x-y"}, false},
        {u"", 0, false, {u""}, false},
        {u"-", 0, false, {u"", u""}, false},
        {u"a--b", 0, false, {u"a", u"", u"b"}, false},
        {u"ab", 1, false, {u"ab"}, false},
    };
    // Reused for every row: the second row sets m_bDropped and the third expects it false, so a
    // call must reset the flag as well as the parts.
    CSplitParts cut;
    for (const CRow& r : rows) {
        SCOPED_TRACE(std::string(r.text, r.text + std::char_traits<char16_t>::length(r.text)));
        CutSplitParts(r.text, u"-", r.limit, r.keep, cut);
        EXPECT_EQ(std::vector<std::u16string>(cut.m_parts.begin(), cut.m_parts.end()), r.parts);
        EXPECT_EQ(cut.m_bDropped, r.dropped);
    }
}

}  // namespace
