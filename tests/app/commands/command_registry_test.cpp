// The command registry without a display: entries, items made from them, menu lists with
// their placeholders and refreshes, "ID_SV_MODE", and menus built from templates.

#include "app/commands/command_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using V = COVTemplateValue;

// A template entry is itself a list, and its second element decides its kind: a string is a
// command ID, as built here, while a nested list makes a submenu, as in `Sub`.
V Item(const char* label, const char* id) { return V::List({V::String(label), V::String(id)}); }
V Sub(const char* label, std::vector<V> entries) { return V::List({V::String(label), V::List(std::move(entries))}); }
// An empty list stands for a separator, so `{}` inside a template is a meaningful entry and not a
// gap.
V Separator() { return V::List({}); }

// Only these four fields are set. Hidden state, key equivalent, submenu and target keep the
// defaults of `COVMenuItem`, so tests that need them change the item after it is pushed, through
// `items.back()`.
COVMenuItem Named(const char* title, const char* id, const char* action, int64_t tag = 0)
{
    COVMenuItem item;
    item.title = title;
    item.identifier = id;
    item.action = action;
    item.tag = tag;
    return item;
}

// The menu's items as "title" and "-" for separators, placeholders in brackets.
std::string Shape(const COVMenu& menu)
{
    // Parts are joined with one space and no trailing one, so an empty menu gives an empty string
    // and an empty submenu would give "Title{}".
    std::string out;
    for (const COVMenuItem& item : menu.items) {
        if (!out.empty())
            out += ' ';
        // The order of the checks decides the output: a separator never shows its title, and a
        // disabled item with a submenu is printed with braces, not brackets. The hidden flag is
        // not printed, so tests about hidden items must look at it another way.
        if (item.separator)
            out += '-';
        else if (item.submenu)
            out += item.title + "{" + Shape(*item.submenu) + "}";
        else if (!item.enabled)
            out += "[" + item.title + "]";
        else
            out += item.title;
    }
    return out;
}

TEST(CommandRegistry, EntriesMakeItemsAndASecondRegistrationReplacesTheFirst)
{
    CCommandRegistry registry;
    registry.SetCommandAction("ID_X", "first:", 1);
    // Same ID, but action, tag and object all differ, so a merge of old and new entry would show
    // up in one of the checks below.
    registry.SetCommandActionObject("ID_X", "second:", 2, std::string("IDD_PAGE"));
    const std::optional<COVMenuItem> item = registry.CommandActionItem("ID_X");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->action, "second:");
    EXPECT_EQ(item->tag, 2);
    // `std::get` throws when the variant holds another type, so this line checks the kind of the
    // object as well as its text.
    EXPECT_EQ(std::get<std::string>(item->object), "IDD_PAGE");
    // The registry stores no label for a command. Title and shortcut stay empty here, and the
    // title comes from whoever places the item, as in `AddCommandItem` and the templates.
    EXPECT_TRUE(item->title.empty());
    EXPECT_TRUE(item->keyEquivalent.empty());
    EXPECT_EQ(item->target, nullptr);
    // The size counts distinct IDs, not calls: two registrations of "ID_X" leave one entry.
    EXPECT_EQ(registry.Size(), 1u);
    EXPECT_FALSE(registry.CommandActionItem("ID_UNKNOWN"));
}

TEST(CommandRegistry, TheMainMenusItemWinsAndAHiddenOneIsUnavailable)
{
    CCommandRegistry registry;
    registry.SetCommandAction("ID_SHOWN", "registry:", 0);
    registry.SetCommandAction("ID_HIDDEN", "registry:", 0);
    registry.SetCommandAction("ID_ONLY", "registry:", 7);
    COVMenu main;
    // The items sit one level down, under "Edit", so the lookup has to descend into submenus to
    // find them.
    auto edit = std::make_shared<COVMenu>();
    edit->items.push_back(Named("Shown", "ID_SHOWN", "menu:", 3));
    edit->items.push_back(Named("Hidden", "ID_HIDDEN", "menu:", 4));
    // `back()` is the item pushed on the line before, "ID_HIDDEN"; inserting another push in
    // between would hide the wrong one.
    edit->items.back().hidden = true;
    COVMenuItem top;
    top.title = "Edit";
    top.submenu = edit;
    main.items.push_back(top);
    // The registry gets a pointer, so the menu is filled completely first and stays alive through
    // the lookups that follow.
    registry.SetMainMenu(&main);
    EXPECT_EQ(registry.CommandMenuItem("ID_SHOWN")->action, "menu:");
    EXPECT_FALSE(registry.CommandMenuItem("ID_HIDDEN")) << "no fall back to the registry";
    // Tag 7 exists only in the registry's entry. An ID that the main menu lacks is still served
    // from there, unlike one that the menu has but hides.
    EXPECT_EQ(registry.CommandMenuItem("ID_ONLY")->tag, 7);

    std::vector<std::string> seen;
    // The walk reports hidden items too, in menu order, but not "Edit", which has a submenu and no
    // identifier. Code that must skip hidden commands has to test the flag itself.
    OVForEachCommandItem(main, [&](std::string_view id, const COVMenuItem&) { seen.emplace_back(id); });
    EXPECT_EQ(seen, (std::vector<std::string> {"ID_SHOWN", "ID_HIDDEN"}));
}

TEST(CommandRegistry, AnEmptyListShowsItsPlaceholderThenItsItemsAtTheSamePlace)
{
    CCommandRegistry registry;
    std::vector<std::string> recent;
    // The provider captures `recent` by reference and builds its items anew on each call, so
    // changing the vector has no effect on a menu until the next refresh.
    registry.SetMenuList("ID_FILE_MRU_FILE1", [&] {
        std::vector<COVMenuItem> items;
        for (const std::string& path : recent)
            items.push_back(Named(path.c_str(), "", "openRecent:"));
        return items;
    });
    registry.SetCommandAction("ID_APP_EXIT", "performClose:", 0);
    COVMenu menu;
    menu.items.push_back(Named("Open", "ID_FILE_OPEN", "open:"));
    // An ID registered with `SetMenuList` expands into that list's items; the label given here
    // becomes the placeholder for the time when the provider returns nothing.
    ASSERT_TRUE(registry.AddCommandItem(menu, "ID_FILE_MRU_FILE1", "No Recent Files"));
    ASSERT_TRUE(registry.AddCommandItem(menu, "ID_APP_EXIT", "Close"));
    EXPECT_TRUE(menu.refreshesLists);
    EXPECT_EQ(Shape(menu), "Open [No Recent Files] Close");

    recent = {"a.txt", "b.txt"};
    // The list already has two entries, so an unchanged shape proves that the `true` argument
    // stopped the refresh and not that there was nothing to show.
    registry.MenuNeedsUpdate(menu, true);
    EXPECT_EQ(Shape(menu), "Open [No Recent Files] Close") << "a shortcut search rebuilds nothing";
    registry.MenuNeedsUpdate(menu, false);
    EXPECT_EQ(Shape(menu), "Open a.txt b.txt Close");
    // The provider left the identifier empty; the registry set it to "OVList:" plus the list's ID,
    // which marks the items as belonging to that list.
    EXPECT_EQ(menu.items[1].identifier, "OVList:ID_FILE_MRU_FILE1");

    recent.clear();
    // This call passes no label, so the placeholder's title must have been kept from the first
    // `AddCommandItem`, even though two real items stood in its place meanwhile.
    registry.MenuNeedsUpdate(menu, false);
    EXPECT_EQ(Shape(menu), "Open [No Recent Files] Close") << "the remembered title comes back";
}

TEST(CommandRegistry, TwoAdjacentListsRefreshIndependently)
{
    CCommandRegistry registry;
    std::vector<std::string> first = {"1a"}, second = {"2a", "2b"};
    int calls = 0;
    // Capturing the reference parameter `source` by reference reaches the caller's vector, so the
    // returned function sees later changes to `first` or `second` and stays valid after `provider`
    // has returned.
    auto provider = [&](std::vector<std::string>& source) {
        return [&calls, &source] {
            ++calls;
            std::vector<COVMenuItem> items;
            for (const std::string& title : source)
                items.push_back(Named(title.c_str(), "", "pick:"));
            return items;
        };
    };
    registry.SetMenuList("ID_FIRST", provider(first));
    registry.SetMenuList("ID_SECOND", provider(second));
    COVMenu menu;
    registry.AddMenuList(menu, "ID_FIRST", "none 1");
    registry.AddMenuList(menu, "ID_SECOND", "none 2");
    menu.items.push_back(Named("After", "ID_AFTER", "after:"));
    // No refresh was asked for: `AddMenuList` fills the list at once.
    EXPECT_EQ(Shape(menu), "1a 2a 2b After");

    // Each step changes both lengths, so the second list's start moves while the first is rebuilt.
    // In the first step, one item grows to three and two items shrink to a placeholder; the second
    // step reverses this. "After" must stay last throughout.
    struct CStep {
        std::vector<std::string> first, second;
        const char* shape;
    } steps[] = {{{"1a", "1b", "1c"}, {}, "1a 1b 1c [none 2] After"},
                 {{}, {"2x"}, "[none 1] 2x After"},
                 {{"1z"}, {"2y", "2z"}, "1z 2y 2z After"}};
    for (const CStep& step : steps) {
        SCOPED_TRACE(step.shape);
        first = step.first;
        second = step.second;
        // Cleared for each step, so the count of 2 below means one call per provider per refresh,
        // with no list rebuilt twice.
        calls = 0;
        registry.MenuNeedsUpdate(menu, false);
        EXPECT_EQ(Shape(menu), step.shape);
        EXPECT_EQ(calls, 2);
    }
}

TEST(CommandRegistry, SeparatedValueModesAreCopiedFromTheMainMenu)
{
    CCommandRegistry registry;
    COVMenu main;
    // Of these five items only two may be copied: "Normal Mode" has tag 0, "Hidden Mode" is
    // hidden, and "Other" has tag 2 but a different action.
    auto modes = std::make_shared<COVMenu>();
    modes->items.push_back(Named("Normal Mode", "ID_MODE_NORMAL", "setCsvMode:", 0));
    modes->items.push_back(Named("CSV Mode", "ID_MODE_CSV", "setCsvMode:", 1));
    modes->items.back().keyEquivalent = "<Control>1";
    modes->items.push_back(Named("Hidden Mode", "ID_MODE_X", "setCsvMode:", 9));
    modes->items.back().hidden = true;
    modes->items.push_back(Named("Other", "ID_OTHER", "other:", 2));
    modes->items.push_back(Named("TSV Mode", "ID_MODE_TSV", "setCsvMode:", 2));
    COVMenuItem top;
    top.title = "Modes";
    top.submenu = modes;
    main.items.push_back(top);

    COVMenu target;
    // The result tells that the ID was recognised, not that items were added: it is true here
    // while the menu stays empty.
    EXPECT_TRUE(registry.AddCommandItem(target, "ID_SV_MODE", "")) << "added even without a main menu";
    EXPECT_TRUE(target.items.empty());
    registry.SetMainMenu(&main);
    EXPECT_TRUE(registry.AddCommandItem(target, "ID_SV_MODE", ""));
    EXPECT_EQ(Shape(target), "CSV Mode TSV Mode");
    EXPECT_EQ(target.items[0].tag, 1);
    // The source item has "<Control>1", but the copy drops it, so the same shortcut does not sit
    // on two items.
    EXPECT_TRUE(target.items[0].keyEquivalent.empty());
}

// Labels lose a single "&" and everything from the tab on, "&&" becomes "&", and three dots become
// one ellipsis character. A submenu whose entries all drop out goes with them: "Empty" holds one
// unknown ID and a separator, so only "Full{Copy}" is left, without the separators around it.
TEST(CommandRegistry, TemplatesDropEmptySubmenusTidySeparatorsAndListMissingIds)
{
    CCommandRegistry registry;
    registry.SetCommandAction("ID_COPY", "copy:", 0);
    registry.SetCommandAction("ID_PASTE", "paste:", 0);
    struct CCase {
        const char* name;
        V entries;
        const char* shape;
        // IDs are expected in template order with duplicates kept, including those inside a
        // dropped submenu. An entry whose second element is neither string nor list is reported as
        // an empty ID, while "ID_SV_MODE" is not reported even when it expands to nothing.
        std::vector<std::string> missing;
    } cases[] = {
        {"labels", V::List({Item("&Copy\tCtrl+C", "ID_COPY"), Item("Paste &&Go...", "ID_PASTE")}),
         "Copy Paste &Go\u2026", {}},
        {"separators", V::List({Separator(), Separator(), Item("Copy", "ID_COPY"), Separator(), Separator(),
                                Item("Paste", "ID_PASTE"), Separator(), V::String("x")}),
         "Copy - Paste", {}},
        {"missing", V::List({Item("Gone", "ID_GONE"), Separator(), Item("Copy", "ID_COPY"), Item("Gone", "ID_GONE"),
                             V::List({V::String("Odd"), V()})}),
         "Copy", {"ID_GONE", "ID_GONE", ""}},
        {"empty_submenu", V::List({Sub("Empty", {Item("Gone", "ID_NONE"), Separator()}), Separator(),
                                   Sub("Full", {Separator(), Item("Copy", "ID_COPY"), Separator()}), Separator()}),
         "Full{Copy}", {"ID_NONE"}},
        {"sv_mode", V::List({Item("Modes", "ID_SV_MODE"), Item("Copy", "ID_COPY")}), "Copy", {}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> missing;
        const COVMenu menu = registry.MenuFromTemplate(c.entries, &missing);
        EXPECT_EQ(Shape(menu), c.shape);
        EXPECT_EQ(missing, c.missing);
        // `front()` and `back()` on an empty vector are undefined, hence the guard.
        if (!menu.items.empty()) {
            EXPECT_FALSE(menu.items.front().separator);
            EXPECT_FALSE(menu.items.back().separator);
        }
        for (size_t i = 1; i < menu.items.size(); ++i)
            EXPECT_FALSE(menu.items[i].separator && menu.items[i - 1].separator);
    }
    // The list of missing IDs is optional; a null pointer is accepted.
    const COVMenu menu = registry.MenuFromTemplate(V::List({Item("Copy", "ID_COPY")}), nullptr);
    EXPECT_EQ(menu.items[0].identifier, "ID_COPY");
    EXPECT_EQ(menu.items[0].action, "copy:");
}

}  // namespace
