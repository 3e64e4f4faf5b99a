// What the cell bar shows of a cell and when Return writes its text back: a cell the bar's
// entry cannot hold whole (longer than it holds, holding U+0000, or not well-formed) is shown
// cut with an ellipsis and never written; a whole one only when the text was changed.

#include "app/documents/cell_bar_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ov::COVCellBarText;
using ov::OVCellBarCharacters;
using ov::OVCellBarCutCharacters;

TEST(CellBarText, ShowsWholeOnlyWhatTheEntryHolds)
{
    struct CCase {
        const char* name;
        std::u16string cell;
        bool whole;
        std::string shown;
    };
    const std::u16string longest(OVCellBarCharacters, u'x');
    const std::u16string tooLong(OVCellBarCharacters + 1, u'x');
    const std::string cut = std::string(OVCellBarCutCharacters, 'x') + "\u2026";
    const CCase cases[] = {
        {"plain", u"city", true, "city"},
        {"empty", u"", true, ""},
        {"separator_and_quote", u"x,\"y", true, "x,\"y"},
        {"non_ascii_and_pair", u"\u00FE\U0001F600", true, "\u00FE\U0001F600"},
        {"longest_the_entry_holds", longest, true, std::string(OVCellBarCharacters, 'x')},
        {"one_more_is_cut", tooLong, false, cut},
        {"zero_inside", std::u16string(u"a\0b", 3), false, "a\uFFFDb\u2026"},
        {"zero_alone", std::u16string(1, u'\0'), false, "\uFFFD\u2026"},
        {"lone_surrogate", std::u16string(1, char16_t(0xD800)), false, "\uFFFD\u2026"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const COVCellBarText text = ov::OVCellBarTextOf(c.cell);
        EXPECT_EQ(text.whole, c.whole);
        EXPECT_EQ(text.shown, c.shown);
    }
}

TEST(CellBarText, ReturnWritesOnlyAChangedTextOfAWholeCell)
{
    struct CCase {
        const char* name;
        std::u16string cell;
        std::string typed;
        bool writes;
    };
    const std::u16string tooLong(OVCellBarCharacters + 1, u'x');
    const CCase cases[] = {
        {"unchanged", u"city", "city", false},
        {"changed", u"city", "x,\"y", true},
        {"emptied", u"city", "", true},
        {"empty_cell_unchanged", u"", "", false},
        {"cut_cell_unchanged", tooLong, ov::OVCellBarTextOf(tooLong).shown, false},
        {"cut_cell_changed", tooLong, "y", false},
        {"zero_cell_changed", std::u16string(u"a\0b", 3), "ab", false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ov::OVCellBarWrites(ov::OVCellBarTextOf(c.cell), c.typed), c.writes);
    }
}

}  // namespace
