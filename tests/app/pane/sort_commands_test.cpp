// The flag word of every "sortLines:" tag, with the sort options added, and the tags outside
// the table.

#include "app/pane/sort_commands.h"

#include <gtest/gtest.h>

namespace {

// Maps each tag from 1 to 19 to its kind and ORs the options in: tag 5 gives 0x80400000 |
// 0x21000400 = 0xA1400400. In the pairs up to tag 16, the ascending form is the descending one
// plus 0x80000000.
TEST(SortCommands, EachTagGivesItsKindsFlagWordWithTheOptions)
{
    struct CRow {
        int64_t tag;
        const char* id;
        uint32_t kind;
    };
    const CRow rows[] = {
        {1, "ID_SORT_TEXT_A", 0x80000000},       {2, "ID_SORT_TEXT_D", 0},
        {3, "ID_SORT_NUMBER_A", 0xC0000000},     {4, "ID_SORT_NUMBER_D", 0x40000000},
        {5, "ID_SORT_LENGTH_A", 0x80400000},     {6, "ID_SORT_LENGTH_D", 0x400000},
        {7, "ID_SORT_WORDS_A", 0x80100000},      {8, "ID_SORT_WORDS_D", 0x100000},
        {9, "ID_SORT_DATE_A", 0x80080000},       {10, "ID_SORT_DATE_D", 0x80000},
        {11, "ID_SORT_OCCURRENCE_A", 0x80200000}, {12, "ID_SORT_OCCURRENCE_D", 0x200000},
        {13, "ID_SORT_IPV4_A", 0x80004000},      {14, "ID_SORT_IPV4_D", 0x4000},
        {15, "ID_SORT_IPV6_A", 0x80002000},      {16, "ID_SORT_IPV6_D", 0x2000},
        {17, "ID_SORT_RANDOM", 0x8000},          {18, "ID_SORT_REVERSE", 0x6000},
        {19, "ID_SORT_SIMILARITY", 0x8000A000},
    };
    // These options share no bit with any kind in the table, so a lost or altered bit on either
    // side shows.
    const uint32_t options = 0x21000400;
    for (const CRow& r : rows) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(OVSortLinesKind(r.tag), r.kind);
        EXPECT_EQ(OVSortLinesFlags(r.tag, options), r.kind | options);
    }
    // Tag 2 has kind 0, so zero cannot stand for an unknown tag; an empty optional does.
    for (int64_t tag : {int64_t(0), int64_t(-1), int64_t(20), INT64_MAX})
        EXPECT_FALSE(OVSortLinesFlags(tag, options).has_value()) << tag;
}

}  // namespace
