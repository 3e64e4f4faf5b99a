/*
 * Flattens menu entries into list items in one pass, comparing each would-be separator with the
 * item added last. The lookup by name only fetches the entries and hands them to the same
 * conversion.
 */
#include "app/dialogs/model/list_menu_items.h"

#include "app/dialogs/model/dialog_text.h"

std::vector<COVListMenuItem> OVListMenuItems(const std::vector<COVMenuEntry>& entries,
                                             const std::function<bool(const std::string&)>& hasAction,
                                             const std::optional<std::set<std::string>>& enabled)
{
    std::vector<COVListMenuItem> items;
    for (const COVMenuEntry& entry : entries) {
        if (entry.kind != COVMenuEntry::Kind::Item) {
            // Item, separator, submenu, item therefore gives a single separator between the two
            // items.
            if (!items.empty() && !items.back().separator) {
                COVListMenuItem separator;
                separator.separator = true;
                items.push_back(std::move(separator));
            }
            continue;
        }
        // List menus have no key equivalents: a shortcut text after a tab is not shown.
        const std::string_view title = std::string_view(entry.title).substr(0, entry.title.find('\t'));
        COVListMenuItem item;
        item.title = OVDialogText(title);
        item.id = entry.id;
        // Without a set hasAction decides alone, while a set that is present but empty disables
        // every item.
        item.enabled = hasAction(item.id) && (!enabled || enabled->contains(item.id));
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<COVListMenuItem> OVListMenuItemsNamed(std::string_view name, const std::function<bool(const std::string&)>& hasAction,
                                                  const std::optional<std::set<std::string>>& enabled)
{
    const auto entries = OVDialogTemplate::MenuNamed(name);
    // A caller can't tell a missing menu from one without entries, as both give an empty list.
    return entries ? OVListMenuItems(*entries, hasAction, enabled) : std::vector<COVListMenuItem>{};
}
