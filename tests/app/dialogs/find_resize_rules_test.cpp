// The resize rules of the find and find-in-files contents: their sizes, and the rules of
// controls that a change of order or mask would break.

#include "app/dialogs/model/find_resize_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Picks out the rules of one control and keeps their order, so comparing the result checks the
// sequence as well as the values.
std::vector<COVResizeRule> RulesOf(const std::vector<COVResizeRule>& rules, const std::string& id)
{
    std::vector<COVResizeRule> out;
    std::copy_if(rules.begin(), rules.end(), std::back_inserter(out), [&](const COVResizeRule& r) { return r.id == id; });
    return out;
}

TEST(FindResizeRulesTest, ListSizesOfTheEightContents)
{
    struct Case {
        bool inFiles, replace, batch;
        size_t size;
    };
    // All eight combinations of the three flags. Replace adds 6 rules to both forms of plain find,
    // 47 to 53 and 63 to 69, but 12 or 14 to the forms for files.
    const Case cases[] = {
        {false, false, false, 47}, {false, true, false, 53}, {false, false, true, 63}, {false, true, true, 69},
        {true, false, false, 73},  {true, true, false, 85},  {true, false, true, 84},  {true, true, true, 98},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OVFindResizeRules(c.inFiles, c.replace, c.batch).size(), c.size)
            << "in files " << c.inFiles << " replace " << c.replace << " batch " << c.batch;
}

TEST(FindResizeRulesTest, ControlsOfBatchReplaceAndOthers)
{
    const std::vector<COVResizeRule> batchReplace = OVFindResizeRules(false, true, true);
    // A control may have several rules, and they must stay separate and in this order.
    EXPECT_EQ(RulesOf(batchReplace, "IDC_LIST"),
              (std::vector<COVResizeRule>{{"IDC_LIST", 64, 65535}, {"IDC_LIST", 8, 65535}}));
    EXPECT_EQ(RulesOf(batchReplace, "IDC_CASE"),
              (std::vector<COVResizeRule>{{"IDC_CASE", 1048576, 1}, {"IDC_CASE", 2, 2}}));
    // The first rules are the buttons on the right edge, moved by the batch's centre flag.
    EXPECT_EQ(batchReplace.front(), (COVResizeRule{"IDC_FIND_DOWN", 16, 65535}));
    EXPECT_EQ(batchReplace.back(), (COVResizeRule{"IDC_BATCH_FIND_DLG", 16, 65535}));

    const std::vector<COVResizeRule> replace = OVFindResizeRules(false, true, false);
    EXPECT_EQ(RulesOf(replace, "IDC_REPLACE"),
              (std::vector<COVResizeRule>{{"IDC_REPLACE", 4 + 1048576, 1}, {"IDC_REPLACE", 4 + 128, 2}}));
    // A control that these contents don't use has no rule at all, rather than one without effect.
    EXPECT_TRUE(RulesOf(replace, "IDC_COUNT").empty());
    // The last rule has mask 1 here, against 16 in the batch contents above.
    EXPECT_EQ(replace.back(), (COVResizeRule{"IDC_FIND_DLG", 1, 65535}));

    const std::vector<COVResizeRule> grepReplace = OVFindResizeRules(true, true, false);
    // The masks are sums of flags: 1048577 is 1048576 + 1 and 129 is 128 + 1. IDC_REPLACE above
    // joins the same two large flags with 4 instead of 1.
    EXPECT_EQ(RulesOf(grepReplace, "IDC_BROWSE_REG_EXP_R"),
              (std::vector<COVResizeRule>{{"IDC_BROWSE_REG_EXP_R", 1048577, 1}, {"IDC_BROWSE_REG_EXP_R", 129, 2}}));
    // Three rules for one control and the same last value; they are not merged, although 3 is 1
    // and 2 combined.
    EXPECT_EQ(RulesOf(grepReplace, "IDC_ADD_BATCH"),
              (std::vector<COVResizeRule>{{"IDC_ADD_BATCH", 1, 65535}, {"IDC_ADD_BATCH", 2, 65535}, {"IDC_ADD_BATCH", 3, 65535}}));
    const std::vector<COVResizeRule> grepBatchFind = OVFindResizeRules(true, false, true);
    EXPECT_EQ(grepBatchFind.back(), (COVResizeRule{"IDC_OUTPUT_DISPLAY", 32 + 2, 2}));
    EXPECT_EQ(RulesOf(grepBatchFind, "IDC_HISTORY"), (std::vector<COVResizeRule>{{"IDC_HISTORY", 18, 65535}}));
}

}  // namespace
