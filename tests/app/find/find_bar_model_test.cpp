// The find bar's model without a display: the button table, the placed items of band lists,
// the row layout and its clipping, command validation, the exclusive flag kinds and what a
// click or a command does to the shared state and asks of the owner.

#include "app/find/find_bar_model.h"
#include "app/find/find_state.h"
#include "core/search/find_flags.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Ids = std::vector<std::string>;

// OVFindBar keeps its flags and options in static state, so the tests on this fixture forget it on
// both sides. Without that, a flag toggled in one test would be the starting state of the next.
class FindBarModelTest : public ::testing::Test {
protected:
    void SetUp() override { OVFindBar::ForgetForTests(); }
    void TearDown() override { OVFindBar::ForgetForTests(); }
    // As a member it is built before SetUp and destroyed after TearDown, so both calls run while
    // the test home exists.
    CSettingsTestHome m_home;
};

TEST(FindBarTable, RowsAndDefaultBand)
{
    ASSERT_EQ(OVFindButtons().size(), 27u);
    const Ids band = OVFindBarDefaultButtons();
    // The two 27s count different things: five of the band's entries are separators, so it names
    // 22 ids. An ASSERT, because band[8] and back() below need the entries to be there.
    ASSERT_EQ(band.size(), 27u);
    EXPECT_EQ(band.front(), "ID_FIND");
    EXPECT_EQ(band[8], "|");
    EXPECT_EQ(band.back(), "ID_FINDBAR_FIND_DLG");
    EXPECT_EQ(std::count(band.begin(), band.end(), "|"), 5);
    EXPECT_EQ(OVFindButtonOf("|"), nullptr);
    EXPECT_EQ(OVFindButtonOf("ID_NOT_A_BUTTON"), nullptr);
    EXPECT_EQ(OVFindButtonOf("ID_FINDBAR_NUMBER_RANGE")->findFlag, ovExFindNumberRange);
    EXPECT_EQ(OVFindButtonOf("ID_FINDBAR_FUZZY")->findFlag, ovExFindFuzzy);
    for (const char* id : {"ID_FINDBAR_INCREMENTAL", "ID_FINDBAR_OPEN_DOC", "ID_FINDBAR_COUNT", "ID_FINDBAR_ADVANCED",
                           "ID_FINDBAR_CASE"})
        EXPECT_TRUE(OVFindButtonToggles(*OVFindButtonOf(id))) << id;
    for (const char* id : {"ID_FINDBAR_FIND_NEXT", "ID_FINDBAR_REPLACE_DLG", "ID_FINDBAR_BROWSE_EXP_F"})
        EXPECT_FALSE(OVFindButtonToggles(*OVFindButtonOf(id))) << id;
}

TEST(FindBarTable, BandListsPlaceBothBoxesAndCleanSeparators)
{
    struct CCase {
        const char* name;
        Ids band;
        Ids placed;
    };
    // The rules behind the rows: a missing find box goes to the front, and a missing replace box
    // goes right behind the find box, wherever that stands ("find_late"). Separators at either end
    // are dropped and a run becomes one, so the seven entries of "separators" come down to three.
    // An unknown id vanishes, and of a repeated id one is kept.
    const CCase cases[] = {
        {"empty", {}, {"ID_FIND", "ID_FINDBAR_REPLACE"}},
        {"no_boxes", {"ID_FINDBAR_CASE"}, {"ID_FIND", "ID_FINDBAR_REPLACE", "ID_FINDBAR_CASE"}},
        {"find_late", {"ID_FINDBAR_CASE", "ID_FIND"}, {"ID_FINDBAR_CASE", "ID_FIND", "ID_FINDBAR_REPLACE"}},
        {"separators", {"|", "|", "ID_FIND", "|", "|", "ID_FINDBAR_REPLACE", "|"},
         {"ID_FIND", "|", "ID_FINDBAR_REPLACE"}},
        {"doubled_and_unknown", {"ID_FIND", "ID_FINDBAR_REPLACE", "ID_X", "ID_FINDBAR_CASE", "ID_FINDBAR_CASE"},
         {"ID_FIND", "ID_FINDBAR_REPLACE", "ID_FINDBAR_CASE"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVArrangeFindBarItems(c.band), c.placed);
    }
    // The default band already keeps these rules, so arranging it neither adds a box nor drops a
    // separator.
    EXPECT_EQ(OVArrangeFindBarItems(OVFindBarDefaultButtons()).size(), 27u);
}

TEST(FindBarTable, RowsShownByMode)
{
    // Row 0 shows in both modes, while rows 1 and 2 replace each other: the flag hides row 1
    // exactly when it shows row 2.
    EXPECT_TRUE(OVFindButtonRowShown(0, false));
    EXPECT_TRUE(OVFindButtonRowShown(0, true));
    EXPECT_TRUE(OVFindButtonRowShown(1, false));
    EXPECT_FALSE(OVFindButtonRowShown(1, true));
    EXPECT_FALSE(OVFindButtonRowShown(2, false));
    EXPECT_TRUE(OVFindButtonRowShown(2, true));
}

TEST(FindBarLayout, ClipsFromTheFirstItemThatDoesNotFitAndNeverTheFirst)
{
    using EKind = CFindBarLayoutItem::EKind;
    const int32_t icon = 16, button = icon + 6;
    // Box and separator carry width 0 because the layout gives them their own, 202 and 7 with
    // spacing. The item with its flag set takes no room at all, which is why four buttons add only
    // three times 22 to the need.
    const std::vector<CFindBarLayoutItem> items = {
        {EKind::Box, 0, false}, {EKind::Button, button, false}, {EKind::Separator, 0, false},
        {EKind::Button, button, true}, {EKind::Button, button, false}, {EKind::Button, button, false}};
    // Need = 202 + 22 + 7 + 22 + 22 = 275.
    struct CCase {
        const char* name;
        int32_t width, grip;
        bool chevron;
        std::vector<bool> clipped;
    };
    // The 16 is margin and the 10 the grip. At 301 all 275 fit; at 300 only 274 are left, where
    // the items up to 253 still fit and the last, ending at 275, is clipped. In "narrowest"
    // everything from the separator on is clipped, except the flagged item, which is not shown and
    // so not reported as clipped.
    const CCase cases[] = {
        {"fits", 275 + 16 + 10, 10, false, {false, false, false, false, false, false}},
        {"one_short", 275 + 16 + 10 - 1, 10, true, {false, false, false, false, false, true}},
        {"narrowest", 0, 0, true, {false, false, true, false, true, true}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CFindBarLayout layout = OVLayoutFindBar(items, c.width, c.grip, icon);
        EXPECT_EQ(layout.chevronShown, c.chevron);
        EXPECT_EQ(layout.height, icon + 14);
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(layout.places[i].clipped, c.clipped[i]) << i;
    }
    const CFindBarLayout fits = OVLayoutFindBar(items, 301, 10, icon);
    // 8 of left margin plus the grip of 10. The box is 200 wide in a slot of 202, so the next item
    // starts 2 behind it.
    EXPECT_EQ(fits.places[0].x, 18);
    EXPECT_EQ(fits.places[0].width, 200);
    EXPECT_EQ(fits.places[1].x, 18 + 202);
    EXPECT_EQ(fits.places[2].x, 18 + 202 + 22 + 3) << "a separator sits 3 into its 7";
    EXPECT_EQ(fits.places[2].width, 1);
    // 249, directly behind the separator's slot: the flagged item at index 3 has not moved the
    // position on.
    EXPECT_EQ(fits.places[4].x, 18 + 202 + 22 + 7);
    // The box shrinks to leave room for a button beside the chevron.
    const CFindBarLayout narrow = OVLayoutFindBar(items, 0, 0, icon);
    // A width of 0 is laid out as if it were 200, which leaves 184 between the margins. The box
    // becomes 160, and with its gap of 2 and the button's 22 it fills those 184 exactly, so the
    // chevron starts at 8 + 184 = 192.
    EXPECT_EQ(narrow.places[0].width, 200 - 16 - (icon + 8));
    EXPECT_EQ(narrow.chevronX, 8 + 200 - 16);
    // 317, which is 16 more than the 301 at which nothing is clipped any longer.
    EXPECT_EQ(OVFindBarNaturalWidth(items, 10), 32 + 10 + 275);
}

TEST_F(FindBarModelTest, ValidationFollowsFlagsModeAndOptions)
{
    struct CCase {
        const char* id;
        uint64_t flags;
        bool showsReplace, allDocuments;
        bool enabled, checked;
    };
    // Enabled and checked are decided apart: whole word under a number range, or selection only
    // under all documents, is disabled yet still shows its flag as checked. Rows that differ in
    // one input show what that input does. Selection only disables the incremental command in a
    // single document, for example, but not when all documents are searched.
    const CCase cases[] = {
        {"ID_FIND", 0, false, false, false, false},
        {"ID_NOT_A_BUTTON", ~0ull, false, false, false, false},
        {"ID_FINDBAR_CASE", ovFindReplaceCase, false, false, true, true},
        {"ID_FINDBAR_CASE", 0, false, false, true, false},
        {"ID_FINDBAR_FUZZY", ovFindReplaceRegExp, false, false, false, false},
        {"ID_FINDBAR_FUZZY", ovExFindFuzzy, false, false, true, true},
        {"ID_FINDBAR_ONLY_WORD", ovExFindNumberRange | ovFindReplaceOnlyWord, false, false, false, true},
        {"ID_FINDBAR_SEL_ONLY", ovFindReplaceSelOnly, false, true, false, true},
        {"ID_FINDBAR_SEL_ONLY", ovFindReplaceSelOnly, false, false, true, true},
        {"ID_FINDBAR_OPEN_DOC", 0, false, true, true, true},
        {"ID_FINDBAR_COUNT", 0, true, false, false, false},
        {"ID_FINDBAR_REPLACE_NEXT", 0, false, false, false, false},
        {"ID_FINDBAR_REPLACE_NEXT", 0, true, false, true, false},
        {"ID_FINDBAR_INCREMENTAL", ovFindReplaceSelOnly, true, false, false, false},
        {"ID_FINDBAR_INCREMENTAL", ovFindReplaceSelOnly, true, true, true, false},
        {"ID_FINDBAR_ADVANCED", ovExFindLookaround, false, false, true, true},
        {"ID_FINDBAR_ADVANCED", 0, false, false, true, false},
        {"ID_FINDBAR_FIND_DLG", 0, false, false, true, true},
        // The replace row's command, checked while the row shows; the boxes are no commands.
        {"ID_FINDBAR_REPLACE_DLG", 0, false, false, true, false},
        {"ID_FINDBAR_REPLACE_DLG", 0, true, false, true, true},
        {"ID_FINDBAR_REPLACE", 0, true, false, false, false},
        // The syntax menus, whatever the flags; the replace box's only with its row.
        {"ID_FINDBAR_BROWSE_EXP_F", 0, false, false, true, false},
        {"ID_FINDBAR_BROWSE_EXP_R", ovFindReplaceRegExp, true, false, true, false},
        {"ID_FINDBAR_BROWSE_EXP_R", ovFindReplaceRegExp, false, false, false, false},
        {"ID_FINDBAR_BROWSE_EXP_R", 0, false, true, false, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " flags " + std::to_string(c.flags));
        // Flags and the all-documents option reach the validation through the static state, the
        // mode through the context. Both statics are set for every row, so no row depends on the
        // one before.
        OVFindBar::SetFindFlags(c.flags);
        OVFindBar::SetAllDocuments(c.allDocuments);
        CFindBarContext context;
        context.showsReplace = c.showsReplace;
        const CFindBarCommandState state = OVValidateFindBarCommand(c.id, context);
        EXPECT_EQ(state.enabled, c.enabled);
        EXPECT_EQ(state.checked, c.checked);
    }
    CFindBarContext lines;
    lines.linesSearch = 3;
    // With the flags cleared, the check mark can come only from the line count.
    OVFindBar::SetFindFlags(0);
    EXPECT_TRUE(OVValidateFindBarCommand("ID_FINDBAR_ADVANCED", lines).checked) << "lines to search set";
}

TEST(FindBarFlags, ExpressionEscapesAndRangeExcludeEachOther)
{
    const uint64_t three = ovFindReplaceRegExp | ovFindReplaceEscSeq | ovExFindNumberRange;
    EXPECT_EQ(OVFindFlagsAfterToggle(ovFindReplaceRegExp | ovFindReplaceEscSeq | ovFindReplaceCase, ovExFindNumberRange,
                                     true),
              ovExFindNumberRange | ovFindReplaceCase);
    // Turning a kind off clears just its own bit. The other two stay together, because exclusion
    // is applied only when a kind is turned on.
    EXPECT_EQ(OVFindFlagsAfterToggle(three, ovFindReplaceEscSeq, false), ovFindReplaceRegExp | ovExFindNumberRange);
    EXPECT_EQ(OVFindFlagsAfterToggle(ovFindReplaceRegExp, ovFindReplaceCase, true),
              ovFindReplaceRegExp | ovFindReplaceCase);
}

TEST_F(FindBarModelTest, ClicksAndCommandsChangeTheStateAndAskTheOwner)
{
    // Not const: the commands that switch between find and replace write showsReplace back into
    // it.
    CFindBarContext context;
    OVFindBar::SetFindFlags(ovFindReplaceRegExp);
    EXPECT_EQ(OVFindBarButtonClicked(*OVFindButtonOf("ID_FINDBAR_ESCAPE"), true, context), EFindBarAction::None);
    EXPECT_EQ(OVFindBar::FindFlags() & (ovFindReplaceRegExp | ovFindReplaceEscSeq), ovFindReplaceEscSeq);
    EXPECT_EQ(OVFindBarButtonClicked(*OVFindButtonOf("ID_FINDBAR_FUZZY"), true, context),
              EFindBarAction::FuzzyConfirm);
    EXPECT_EQ(OVFindBarButtonClicked(*OVFindButtonOf("ID_FINDBAR_NUMBER_RANGE"), true, context),
              EFindBarAction::NumberRange);
    EXPECT_EQ(OVFindBarButtonClicked(*OVFindButtonOf("ID_FINDBAR_FIND_PREV"), false, context),
              EFindBarAction::FindPrevious);
    EXPECT_EQ(OVFindBarButtonClicked(*OVFindButtonOf("ID_FINDBAR_FIND_NEXT"), false, context),
              EFindBarAction::FindNext);
    OVFindBarButtonClicked(*OVFindButtonOf("ID_FINDBAR_INCREMENTAL"), false, context);
    EXPECT_FALSE(OVFindBar::Incremental());

    bool performed = false;
    OVFindBar::SetFindFlags(0);
    // A command carries no button state, so it flips the current one; a click passes the new state
    // as its second argument.
    EXPECT_EQ(OVPerformFindBarCommand("ID_FINDBAR_CASE", context, &performed), EFindBarAction::None);
    EXPECT_TRUE(performed);
    EXPECT_EQ(OVFindBar::FindFlags() & ovFindReplaceCase, ovFindReplaceCase) << "the command turns it on";
    OVPerformFindBarCommand("ID_FINDBAR_CASE", context, &performed);
    EXPECT_EQ(OVFindBar::FindFlags() & ovFindReplaceCase, 0u) << "and off again";

    OVFindBar::SetCountMatches(false);
    // Only turning the count on asks the owner to count. Turning it off changes the state and
    // returns None.
    EXPECT_EQ(OVPerformFindBarCommand("ID_FINDBAR_COUNT", context, &performed), EFindBarAction::Count);
    EXPECT_TRUE(OVFindBar::CountMatches());
    EXPECT_EQ(OVPerformFindBarCommand("ID_FINDBAR_COUNT", context, &performed), EFindBarAction::None);
    EXPECT_FALSE(OVFindBar::CountMatches());
    EXPECT_EQ(OVFindBarButtonClicked(*OVFindButtonOf("ID_FINDBAR_COUNT"), true, context), EFindBarAction::Count)
        << "the count button runs the command";

    EXPECT_EQ(OVPerformFindBarCommand("ID_FINDBAR_REPLACE_DLG", context, &performed), EFindBarAction::ModeChanged);
    EXPECT_TRUE(performed);
    EXPECT_TRUE(context.showsReplace) << "the command shows the replace row";
    EXPECT_EQ(OVPerformFindBarCommand("ID_FINDBAR_REPLACE_DLG", context, &performed), EFindBarAction::ModeChanged);
    EXPECT_FALSE(context.showsReplace) << "and hides it again";
    // The replace row is hidden here, a state in which validation disables this command, yet the
    // click still returns its action. Enabling is not checked on this path.
    EXPECT_EQ(OVFindBarButtonClicked(*OVFindButtonOf("ID_FINDBAR_REPLACE_NEXT"), false, context),
              EFindBarAction::Replace);
    EXPECT_EQ(OVFindBarButtonClicked(*OVFindButtonOf("ID_FINDBAR_REPLACE_ALL"), false, context),
              EFindBarAction::ReplaceAll);
    EXPECT_EQ(OVPerformFindBarCommand("ID_NOT_A_BUTTON", context, &performed), EFindBarAction::None);
    // None is also the answer to a plain toggle, so only this output tells an unknown id from a
    // command that was carried out.
    EXPECT_FALSE(performed);
    context.showsReplace = true;
    EXPECT_EQ(OVPerformFindBarCommand("ID_FINDBAR_FIND_DLG", context, &performed), EFindBarAction::ModeChanged);
    EXPECT_FALSE(context.showsReplace);
}

}  // namespace
