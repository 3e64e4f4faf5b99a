// Fitting the menu bar: where its titles end, when it folds, folding and unfolding Insert and
// Convert into Edit (the same items, one fold separator, nothing changed by a second call),
// Emoji & Symbols, and the window items moved to the end of the Window menu.

#include "app/commands/menu/menu_bar_fit.h"

#include "tests/app/commands/menu/menu_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace ov::menutest;

// Checks the fitting of the menu bar by building small shell menus, running the fit functions on
// them and comparing the result as text. Metrics gives every character 7.5 pixels and every title
// 16 of padding, so the expected ends can be worked out by hand. Bar builds a five-menu bar whose
// Edit items vary by case; it is folded, folded again and unfolded, and Shape or Titles is read
// between the calls. The later tests apply the Edit and Window helpers to single menus, with no
// bar around them.
COVMenuBarMetrics Metrics()
{
    COVMenuBarMetrics metrics;
    metrics.titlePadding = 16;
    metrics.textWidth = [](std::string_view text) { return double(text.size()) * 7.5; };  // 7.5 per character
    return metrics;
}

// Insert and Convert stand directly after Edit here, the places that unfolding has to give back to
// them. A fresh Bar with the same Edit items is therefore the expected result of folding and then
// unfolding.
COVMenu Bar(std::vector<COVMenuItem> editItems)
{
    return Shell({Sub("File", "File", {Item("Open", "ID_FILE_OPEN")}), Sub("Edit", "Edit", std::move(editItems)),
                  Sub("Insert", "Insert", {Item("Date", "ID_INSERT_DATE")}), Sub("Convert", "Convert", {Item("Upper", "ID_MAKE_UPPER")}),
                  Sub("Help", "Help", {Item("About", "ID_APP_ABOUT")})});
}

// The fold looks for this item in Edit: the two submenus go in before it, not at the end. Its key
// is Control, Command and a space, which is why Shape prints "(^@ )" with a blank before the
// bracket.
COVMenuItem Emoji()
{
    return Item("Emoji & Symbols", "MAC:emoji", "orderFrontCharacterPalette:", 0, "^@ ");
}

std::string Titles(const COVMenu& menu)
{
    std::string out;
    for (const std::string& title : OVMenuBarTitles(menu))
        out += (out.empty() ? "" : " ") + title;
    return out;
}

TEST(MenuBarFit, TheEndAddsEachTitleWithItsPaddingRoundedUp)
{
    const COVMenuBarMetrics metrics = Metrics();
    // "Edit": 30 + 16 = 46; "Insert": 45 + 16 = 61; "Help": 46: 153, from 0.
    EXPECT_EQ(OVMenuBarEnd("", {"Edit", "Insert", "Help"}, 0, 0, metrics), 153);
    // A name is counted first with its own padding; widths round up to a whole pixel.
    COVMenuBarMetrics named = metrics;
    // With a name the end runs from the start: 44, then 39 for the name and 24 for the one title,
    // 107 in all.
    named.start = 44;
    named.namePadding = 24;
    EXPECT_EQ(OVMenuBarEnd("Ab", {"a"}, 0, 0, named), 44 + 39 + 24);  // 15 + 24 = 39, then 7.5 + 16 = 23.5 → 24
    // A title that would overlap a housing starts at its right edge.
    EXPECT_EQ(OVMenuBarEnd("", {"Edit", "Insert"}, 50, 80, metrics), 80 + 61);
    // Edit ends at 46 and Insert at 46 + 61 = 107, short of the left edge at 120. With the edges
    // at 50 and 80, Insert would run from 46 to 107 and so moves to 80, ending at 141.
    EXPECT_EQ(OVMenuBarEnd("", {"Edit", "Insert"}, 120, 130, metrics), 107) << "no overlap: the housing changes nothing";
}

TEST(MenuBarFit, FoldsAndUnfolds)
{
    struct CFoldCase {
        const char* name;
        double end, limit;
        std::vector<COVMenuItem> edit;
        bool fold;
        const char* shape;  // after the fit
    };
    // The first two cases pin the threshold: a bar that ends 3 before the limit folds, one that
    // ends 4 before it stays. The other folding cases end far beyond the limit and differ in what
    // Edit holds, which decides where the submenus go and whether separators are needed around
    // them.
    const CFoldCase cases[] = {
        {"three_points_short_folds", 497, 500, {Item("Undo", "ID_EDIT_UNDO"), Sep(), Emoji()}, true,
         "File{Open} Edit{Undo - Insert{Date} Convert{Upper} - Emoji & Symbols(^@ )} Help{About}"},
        {"exactly_four_before_the_limit_stays", 496, 500, {Item("Undo", "ID_EDIT_UNDO")}, false,
         "File{Open} Edit{Undo} Insert{Date} Convert{Upper} Help{About}"},
        {"edit_without_the_emoji_item_takes_them_at_its_end", 900, 500, {Item("Undo", "ID_EDIT_UNDO"), Item("Redo", "ID_EDIT_REDO")}, true,
         "File{Open} Edit{Undo Redo - Insert{Date} Convert{Upper}} Help{About}"},
        {"an_empty_edit_gets_no_separator", 900, 500, {}, true, "File{Open} Edit{Insert{Date} Convert{Upper}} Help{About}"},
        {"the_emoji_item_first_in_edit", 900, 500, {Emoji()}, true,
         "File{Open} Edit{Insert{Date} Convert{Upper} Emoji & Symbols(^@ )} Help{About}"},
    };
    for (const CFoldCase& c : cases) {
        SCOPED_TRACE(c.name);
        COVMenu menu = Bar(c.edit);
        // Read before the fold, because OVMenuBarTitles must go on naming Insert and Convert while
        // they are inside Edit.
        const std::string titles = Titles(menu);
        const bool fold = OVMenuBarMustFold(c.end, c.limit);
        EXPECT_EQ(fold, c.fold);
        OVFoldMainMenu(menu, fold);
        COVMenu bar = menu;
        // The application item is erased from a copy; the menu itself keeps it, as the calls below
        // go on working on that menu.
        bar.items.erase(bar.items.begin());
        EXPECT_EQ(Shape(bar), c.shape);
        EXPECT_EQ(Titles(menu), titles) << "the titles read the same folded or not";
        EXPECT_EQ(OVMainMenuFolded(menu), c.fold);
        // A second call changes nothing; unfolding gives back the bar as it was.
        OVFoldMainMenu(menu, fold);
        bar = menu;
        bar.items.erase(bar.items.begin());
        EXPECT_EQ(Shape(bar), c.shape);
        // For the case that never folded this is one more unfold of an unfolded bar, which must
        // also leave it alone.
        OVFoldMainMenu(menu, false);
        EXPECT_EQ(Shape(menu), Shape(Bar(c.edit)));
    }
}

TEST(MenuBarFit, FoldingMovesTheSameSubmenusAndUnfoldingTwiceChangesNothing)
{
    COVMenu menu = Bar({Item("Undo", "ID_EDIT_UNDO")});
    // The address of the submenu is kept from before the fold, so the checks below can tell a
    // moved submenu from an equal copy.
    const COVMenu* insert = OVTopLevelMenu(menu, "Insert");
    OVFoldMainMenu(menu, true);
    COVMenu* edit = OVTopLevelMenu(menu, "Edit");
    ASSERT_NE(edit, nullptr);
    // After the fold Edit holds Undo, the fold separator, Insert and Convert, so Insert is at
    // index 2 and the separator at index 1.
    EXPECT_EQ(edit->items[2].submenu.get(), insert) << "the item moved, not a copy";
    EXPECT_EQ(edit->items[1].identifier, "MAC:fold");
    OVFoldMainMenu(menu, false);
    const std::string unfolded = Shape(menu);
    OVFoldMainMenu(menu, false);
    EXPECT_EQ(Shape(menu), unfolded);
    EXPECT_EQ(OVTopLevelMenu(menu, "Insert"), insert);
    // Without Edit nothing happens.
    COVMenu noEdit = Shell({Sub("Insert", "Insert", {Item("Date", "ID_INSERT_DATE")})});
    const std::string before = Shape(noEdit);
    OVFoldMainMenu(noEdit, true);
    EXPECT_EQ(Shape(noEdit), before);
}

TEST(SystemMenuItems, EmojiAndSymbolsIsAddedOnceToInsertElseEdit)
{
    COVMenu edit, insert;
    edit.items = {Item("Undo", "ID_EDIT_UNDO")};
    insert.items = {Item("Date", "ID_INSERT_DATE")};
    OVKeepSystemEditItemsOut(edit, &insert);
    // The repeated call must find the item already there; a second one would show in the shape of
    // Insert.
    OVKeepSystemEditItemsOut(edit, &insert);
    EXPECT_EQ(Shape(insert), "Date - Emoji & Symbols(^@ )");
    EXPECT_EQ(insert.items.back().identifier, "MAC:emoji");
    EXPECT_EQ(Shape(edit), "Undo");
    COVMenu empty;
    OVKeepSystemEditItemsOut(empty, nullptr);
    EXPECT_EQ(Shape(empty), "Emoji & Symbols(^@ )") << "no separator before it in an empty menu";
}

TEST(SystemMenuItems, WindowItemsMoveToTheEnd)
{
    struct CWindowCase {
        const char* name;
        std::vector<COVMenuItem> items;
        const char* shape;
    };
    // The system's items are known by their actions, not by title or identifier. Minimize and Zoom
    // come first, then a separator and Bring All to Front, whatever their order before. In
    // "all_three" the separators left behind around Split shrink to one. In "none" nothing is
    // moved, and the trailing separator stays as it was.
    const CWindowCase cases[] = {
        {"all_three", {Item("Minimize", "", "performMiniaturize:"), Item("Zoom", "", "performZoom:"), Sep(), Item("Split", "ID_WINDOW_SPLIT"),
                       Sep(), Item("Bring All to Front", "", "arrangeInFront:")},
         "Split - Minimize Zoom - Bring All to Front"},
        {"one", {Item("Bring All to Front", "", "arrangeInFront:"), Item("Split", "ID_WINDOW_SPLIT")}, "Split - Bring All to Front"},
        {"none", {Item("Split", "ID_WINDOW_SPLIT"), Sep()}, "Split -"},
        {"only_them", {Item("Zoom", "", "performZoom:"), Item("Bring All to Front", "", "arrangeInFront:")}, "Zoom - Bring All to Front"},
    };
    for (const CWindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        COVMenu window;
        window.items = c.items;
        OVMoveMacWindowItemsToEnd(window);
        EXPECT_EQ(Shape(window), c.shape);
    }
    // An item with a target of its own is not the system's.
    COVMenu targeted;
    targeted.items = {Item("Zoom", "", "performZoom:"), Item("Split", "ID_WINDOW_SPLIT")};
    // Just an address to point at: what counts is that the target is not null.
    static const int target = 0;
    targeted.items[0].target = &target;
    OVMoveMacWindowItemsToEnd(targeted);
    EXPECT_EQ(Shape(targeted), "Zoom Split");
}

}  // namespace
