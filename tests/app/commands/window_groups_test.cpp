// The window and tab commands' choices as tables: the target group, the document chosen by
// activation order, the wanted tab state.

#include "app/commands/window_groups.h"

#include <gtest/gtest.h>

namespace {

// Each test walks a table of inputs and expected results through one free function and keeps no
// state between cases. Here the step wraps modulo the group count, so index 2 of 3 with tag 1
// gives 0. A lone group, no groups or an index equal to the count gives no target.
TEST(WindowGroups, TheGroupAStepAwayWraps)
{
    struct CCase {
        const char* name;
        size_t index, count;
        int64_t tag;
        std::optional<size_t> target;
    } cases[] = {
        {"next", 0, 3, 1, 1},        {"next_wraps", 2, 3, 1, 0},       {"previous", 2, 3, -1, 1},
        {"previous_wraps", 0, 3, -1, 2}, {"two_groups", 1, 2, -1, 0},  {"single_group", 0, 1, 1, std::nullopt},
        {"no_groups", 0, 0, -1, std::nullopt}, {"not_a_group", 3, 3, 1, std::nullopt},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVGroupAfter(c.index, c.count, c.tag), c.target);
    }
}

TEST(WindowGroups, ActivationOrderSkipsTheCurrentDocument)
{
    // The list runs from most to least recently activated, so tag 1 takes the first entry that is
    // not current and tag -1 the last. With 9 current, 7 is chosen although it stands first.
    const std::vector<uint64_t> order {7, 3, 9, 5};  // 7 is the current one
    struct CCase {
        const char* name;
        std::vector<uint64_t> order;
        uint64_t current;
        int64_t tag;
        std::optional<uint64_t> chosen;
    } cases[] = {
        {"next_most_recent_other", order, 7, 1, 3},
        {"previous_least_recent", order, 7, -1, 5},
        {"current_not_first", order, 9, 1, 7},
        {"only_the_current", {7}, 7, 1, std::nullopt},
        {"nothing_open", {}, 0, -1, std::nullopt},
        {"no_current", {4, 2}, 0, 1, 4},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVAccessedDocument(c.order, c.current, c.tag), c.chosen);
    }
}

TEST(WindowGroups, TabsWantedByTag)
{
    // A positive tag wants tabs and a negative one does not, whatever openIn holds. Tag 0 depends
    // on openIn, and just the value 0 gives true.
    struct CCase {
        int openIn;
        int64_t tag;
        bool wanted;
    } cases[] = {{0, 0, true}, {1, 0, false}, {2, 0, false}, {0, 1, true}, {2, 1, true},
                 {1, -1, false}, {0, -1, false}, {1, 5, true}, {1, -5, false}};
    for (const CCase& c : cases)
        EXPECT_EQ(OVTabsWanted(c.openIn, c.tag), c.wanted) << c.openIn << " " << c.tag;
}

}  // namespace
