// Menu bar fitting, folding and the system items (see menu_bar_fit.h).

#include "app/commands/menu/menu_bar_fit.h"

#include "app/shell/strings.h"

#include <algorithm>
#include <cmath>

namespace {

// Marks the separator OVFoldMainMenu adds, so that unfolding removes that one and leaves the
// others alone.
constexpr std::string_view FoldSeparator = "MAC:fold";
constexpr std::string_view PaletteAction = "orderFrontCharacterPalette:";

ptrdiff_t IndexOf(const COVMenu& menu, std::string_view identifier)
{
    for (size_t i = 0; i < menu.items.size(); ++i)
        if (menu.items[i].identifier == identifier)
            return ptrdiff_t(i);
    return -1;
}

// An item with a target of its own does not count, even with the same action.
bool IsSystemItem(const COVMenuItem& item, std::string_view action)
{
    return !item.target && item.action == action;
}

std::string ShownTitle(const COVMenuItem& item)
{
    return item.submenu && !item.submenu->title.empty() ? item.submenu->title : item.title;
}

// The index before which folded menus go: the palette item's (or the separator before it),
// else the end.
size_t FoldIndex(const COVMenu& edit)
{
    // Going before the separator keeps it beside the palette item: in {Copy, separator, palette}
    // the folded menus go in at 1.
    for (size_t i = 0; i < edit.items.size(); ++i)
        if (IsSystemItem(edit.items[i], PaletteAction))
            return i > 0 && edit.items[i - 1].separator ? i - 1 : i;
    return edit.items.size();
}

void TidySeparators(COVMenu& menu)
{
    auto& items = menu.items;
    // Backwards, so that an erase shifts only items already visited: {separator, A, separator,
    // separator, B, separator} becomes {A, separator, B}.
    for (size_t i = items.size(); i-- > 0;) {
        if (items[i].separator && (i == 0 || i + 1 == items.size() || items[i - 1].separator))
            items.erase(items.begin() + ptrdiff_t(i));
        else if (items[i].submenu)
            TidySeparators(*items[i].submenu);
    }
}

void AppendSeparator(COVMenu& menu)
{
    if (!menu.items.empty() && !menu.items.back().separator)
        menu.items.push_back(COVMenuItem::Separator());
}

}  // namespace

COVMenu* OVTopLevelMenu(COVMenu& mainMenu, std::string_view identifier)
{
    const ptrdiff_t at = IndexOf(mainMenu, identifier);
    return at < 0 ? nullptr : mainMenu.items[size_t(at)].submenu.get();
}

std::vector<std::string> OVMenuBarTitles(const COVMenu& mainMenu)
{
    std::vector<std::string> titles;
    const ptrdiff_t editAt = IndexOf(mainMenu, "Edit");
    for (size_t i = 1; i < mainMenu.items.size(); ++i) {
        const COVMenuItem& item = mainMenu.items[i];
        if (!item.hidden)
            titles.push_back(ShownTitle(item));
        if (ptrdiff_t(i) != editAt || !item.submenu)
            continue;
        // Folded menus are listed as if they stood behind Edit, so the titles describe the
        // unfolded bar in either state. Measuring the folded bar instead could make it seem to
        // fit, unfold and overflow again.
        for (std::string_view folded : {"Insert", "Convert"})
            if (const ptrdiff_t at = IndexOf(*item.submenu, folded); at >= 0)
                titles.push_back(ShownTitle(item.submenu->items[size_t(at)]));
    }
    return titles;
}

double OVMenuBarEnd(std::string_view name, const std::vector<std::string>& titles, double housingLeft,
                    double housingRight, const COVMenuBarMetrics& metrics)
{
    double x = metrics.start;
    auto add = [&](std::string_view text, double padding) {
        const double w = std::ceil(metrics.textWidth(text) + padding);
        // No gap is kept when housingLeft is not below housingRight. A text that would overlap the
        // housing moves whole to its right edge: with a housing from 600 to 800, x at 580 and a
        // width of 50, it starts at 800 and ends at 850. One ending exactly at 600 stays.
        if (housingLeft < housingRight && x + w > housingLeft && x < housingRight)
            x = housingRight;
        x += w;
    };
    if (!name.empty())
        add(name, metrics.namePadding);
    for (const std::string& title : titles)
        add(title, metrics.titlePadding);
    return x;
}

bool OVMenuBarMustFold(double end, double limit)
{
    // Four units stay free: with a limit of 1440 an end of 1436 still fits and 1437 does not.
    return end + 4 > limit;
}

void OVFoldMainMenu(COVMenu& mainMenu, bool fold)
{
    const ptrdiff_t editAt = IndexOf(mainMenu, "Edit");
    if (editAt < 0 || !mainMenu.items[size_t(editAt)].submenu)
        return;
    // Refers to the menu behind the submenu pointer, not to the bar's item, so it stays valid
    // while items move in and out of mainMenu.
    COVMenu& edit = *mainMenu.items[size_t(editAt)].submenu;
    if (fold) {
        for (std::string_view name : {"Insert", "Convert"}) {
            const ptrdiff_t at = IndexOf(mainMenu, name);
            if (at < 0)
                continue;
            // Found anew for each menu, since the previous one moved it: {Copy, separator,
            // palette} becomes {Copy, fold separator, Insert, separator, palette}, and Convert
            // then goes in at 3, behind Insert.
            size_t index = FoldIndex(edit);
            // One separator before the folded menus, and none in an Edit that held nothing
            // before them (Convert after a folded Insert is no reason for one).
            if (IndexOf(edit, FoldSeparator) < 0 && index > 0 && IndexOf(edit, "Insert") < 0) {
                COVMenuItem separator = COVMenuItem::Separator();
                separator.identifier = std::string(FoldSeparator);
                edit.items.insert(edit.items.begin() + ptrdiff_t(index++), std::move(separator));
            }
            COVMenuItem item = std::move(mainMenu.items[size_t(at)]);
            mainMenu.items.erase(mainMenu.items.begin() + at);
            if (item.submenu && !item.submenu->title.empty())
                item.title = item.submenu->title;
            edit.items.insert(edit.items.begin() + ptrdiff_t(index), std::move(item));
        }
        return;
    }
    // The index of the item the next menu goes behind: Edit at first, then Insert, whether just
    // put back or already in the bar. This restores the order Edit, Insert, Convert.
    size_t i = size_t(editAt);
    if (const ptrdiff_t at = IndexOf(edit, "Insert"); at >= 0) {
        mainMenu.items.insert(mainMenu.items.begin() + ptrdiff_t(i + 1), std::move(edit.items[size_t(at)]));
        edit.items.erase(edit.items.begin() + at);
        ++i;
    } else if (const ptrdiff_t bar = IndexOf(mainMenu, "Insert"); bar >= 0) {
        i = size_t(bar);
    }
    if (const ptrdiff_t at = IndexOf(edit, "Convert"); at >= 0) {
        mainMenu.items.insert(mainMenu.items.begin() + ptrdiff_t(i + 1), std::move(edit.items[size_t(at)]));
        edit.items.erase(edit.items.begin() + at);
    }
    if (const ptrdiff_t at = IndexOf(edit, FoldSeparator); at >= 0)
        edit.items.erase(edit.items.begin() + at);
}

bool OVMainMenuFolded(const COVMenu& mainMenu)
{
    const ptrdiff_t editAt = IndexOf(mainMenu, "Edit");
    if (editAt < 0 || !mainMenu.items[size_t(editAt)].submenu)
        return false;
    const COVMenu& edit = *mainMenu.items[size_t(editAt)].submenu;
    return IndexOf(edit, "Insert") >= 0 || IndexOf(edit, "Convert") >= 0;
}

void OVKeepSystemEditItemsOut(COVMenu& edit, COVMenu* insert)
{
    // Only the target is searched: a second call adds nothing, but a palette item in edit does not
    // keep one from being added to insert.
    COVMenu& target = insert ? *insert : edit;
    for (const COVMenuItem& item : target.items)
        if (IsSystemItem(item, PaletteAction))
            return;
    AppendSeparator(target);
    COVMenuItem emoji;
    emoji.title = OVLocalized("Emoji & Symbols");
    emoji.action = std::string(PaletteAction);
    emoji.keyEquivalent = "^@ ";
    emoji.identifier = "MAC:emoji";
    target.items.push_back(std::move(emoji));
}

void OVMoveMacWindowItemsToEnd(COVMenu& window)
{
    std::vector<COVMenuItem> taken;
    // This list sets the order at the end, whatever the order in the menu was; the first match of
    // each action moves.
    for (std::string_view action : {"performMiniaturize:", "performZoom:", "arrangeInFront:"}) {
        auto it = std::find_if(window.items.begin(), window.items.end(),
                               [&](const COVMenuItem& item) { return IsSystemItem(item, action); });
        if (it == window.items.end())
            continue;
        taken.push_back(std::move(*it));
        window.items.erase(it);
    }
    if (taken.empty())
        return;
    // Taking items out can leave separators side by side or at an edge, so they are tidied before
    // the new one is added. A menu left empty gets no separator in front.
    TidySeparators(window);
    AppendSeparator(window);
    for (COVMenuItem& item : taken) {
        // Sets this item apart from the window actions before it: {performZoom:, arrangeInFront:,
        // A} becomes {A, separator, performZoom:, separator, arrangeInFront:}.
        if (item.action == "arrangeInFront:" && taken.size() > 1)
            AppendSeparator(window);
        window.items.push_back(std::move(item));
    }
}
