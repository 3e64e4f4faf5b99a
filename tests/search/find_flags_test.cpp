// The find flags: every constant at the bit scripts and the engine agree on, and the
// template test that tells when a replace string needs expanding.

#include "core/search/find_flags.h"
#include "core/search/replace_template.h"

#include <gtest/gtest.h>

namespace {

// Pins the numeric values of the search flags and the answers of ReplaceStringNeedsRegex with two
// tables walked row by row. Single-bit constants are checked in the loop, while zero and the
// values made of several bits are compared one by one after it. Both loops use EXPECT checks, so a
// wrong row is reported with its name or kind of text and the rows after it still run. The two
// tests share no state.
TEST(FindFlagsTest, EveryConstantHasItsBit)
{
    struct CCase {
        const char* name;
        uint64_t value;
        int bit;
    };
    const CCase cases[] = {
        {"ovFindNext", ovFindNext, 0},
        {"ovFindReplaceCase", ovFindReplaceCase, 1},
        {"ovFindReplaceEscSeq", ovFindReplaceEscSeq, 2},
        {"ovFindReplaceSelOnly", ovFindReplaceSelOnly, 3},
        {"ovFindReplaceQuiet", ovFindReplaceQuiet, 5},
        {"ovFindReplaceOnlyWord", ovFindReplaceOnlyWord, 6},
        {"ovFindAround", ovFindAround, 7},
        {"ovFindReplaceRegExp", ovFindReplaceRegExp, 8},
        {"ovFindLogicalOr", ovFindLogicalOr, 10},
        {"ovFindFileNamesOnly", ovFindFileNamesOnly, 11},
        {"ovFindKeepPrevious", ovFindKeepPrevious, 13},
        {"ovFindFileLineTruncated", ovFindFileLineTruncated, 15},
        {"ovFindMatchDotNL", ovFindMatchDotNL, 16},
        {"ovFindCount", ovFindCount, 19},
        {"ovFindBookmark", ovFindBookmark, 20},
        {"ovFindSelectAll", ovFindSelectAll, 21},
        {"ovFindLineOnly", ovFindLineOnly, 25},
        {"ovFindExtract", ovFindExtract, 27},
        {"filter pass", FindFilterPass, 28},
        {"ovFindReplaceEmbeddedNL", ovFindReplaceEmbeddedNL, 29},
        {"ovExFindSeparateCRLF", ovExFindSeparateCRLF, 32},
        {"ovExFindInsertColumn", ovExFindInsertColumn, 36},
        {"ovExFindMatchNL", ovExFindMatchNL, 37},
        {"ovExFindCrOnly", ovExFindCrOnly, 38},
        {"ovExFindLfOnly", ovExFindLfOnly, 39},
        {"ovExFindCrLf", ovExFindCrLf, 40},
        {"ovExFindNLOthers", ovExFindNLOthers, 41},
        {"ovExFindBookmarkedOnly", ovExFindBookmarkedOnly, 42},
        {"ovExFindUnbookmarkedOnly", ovExFindUnbookmarkedOnly, 43},
        {"ovExFindNumberRange", ovExFindNumberRange, 44},
        {"ovExFindFuzzy", ovExFindFuzzy, 48},
        {"mark found lines", FindMarkFound, 50},
        {"ovExFindLinkFile", ovExFindLinkFile, 53},
        {"ovExFindLookaround", ovExFindLookaround, 55},
        {"collect records", FindCollectRecords, 56},
        {"ovExFindBOL", ovExFindBOL, 57},
        {"ovExFindEOL", ovExFindEOL, 58},
        {"lower-case text", FindLowerCaseText, 61},
    };
    // The one is widened to 64 bits before the shift, because rows go up to bit 61 and shifting a
    // plain int that far is undefined.
    for (const CCase& c : cases)
        EXPECT_EQ(c.value, uint64_t(1) << c.bit) << c.name;
    EXPECT_EQ(ovFindPrevious, 0u);
    // 0x8300001 is bits 0, 20, 21 and 27, which the table gives to ovFindNext, ovFindBookmark,
    // ovFindSelectAll and ovFindExtract.
    EXPECT_EQ(FindForwardMask, 0x8300001u);
    EXPECT_EQ(ovExFindRegexOnigmoPerl, uint64_t(3) << 33);
    // 0x120000000 is bit 29 plus bit 32: ovFindReplaceEmbeddedNL together with
    // ovExFindSeparateCRLF.
    EXPECT_EQ(FindSeparateLineEnds, 0x120000000u);
}

TEST(FindFlagsTest, AReplaceStringNeedsExpandingForReferencesOnly)
{
    struct CCase {
        const char16_t* text;
        bool needs;
    };
    // A backslash, a dollar even as the last unit, or "(?" in that order makes the answer true. A
    // bare group, the reversed "?(" and a real tab unit do not, and null counts as nothing to
    // expand.
    const CCase cases[] = {{nullptr, false}, {u"", false},    {u"plain", false}, {u"a\\n", true},
                           {u"$1", true},    {u"x$", true},   {u"(?1a:b)", true}, {u"(x)", false},
                           {u"?(", false},   {u"tab\t", false}};
    for (const CCase& c : cases)
        EXPECT_EQ(ReplaceStringNeedsRegex(c.text), c.needs) << (c.text ? "text" : "null");
}

}  // namespace
