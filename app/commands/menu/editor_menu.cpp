// The named menus of the editor (see editor_menu.h).

#include "app/commands/menu/editor_menu.h"

#include "app/commands/keys/key_strings.h"
#include "app/commands/menu/menu_bar_fit.h"
#include "app/commands/pending/custom_menus.h"

namespace {

// The customisable kind of a named menu, 0 for a menu no user customises.
int CustomKindOf(std::string_view name)
{
    if (name == "IDR_CONTEXT_MENU")
        return OVCustomMenuContext;
    if (name == "IDR_TAB_MENU")
        return OVCustomMenuTab;
    return 0;
}

std::optional<COVMenu> Build(std::string_view name, std::vector<std::string>* missing)
{
    std::vector<std::string> cut;
    const std::optional<std::vector<COVMenuEntry>> entries = OVDialogTemplate::MenuNamed(name, &cut);
    if (!entries)
        return std::nullopt;
    COVMenu menu = CCommandRegistry::Shared().MenuFromTemplate(OVTemplateOfEntries(*entries), missing);
    if (missing)
        missing->insert(missing->end(), cut.begin(), cut.end());
    return menu;
}

}  // namespace

COVTemplateValue OVTemplateOfEntries(std::span<const COVMenuEntry> entries)
{
    std::vector<COVTemplateValue> values;
    values.reserve(entries.size());
    for (const COVMenuEntry& entry : entries) {
        switch (entry.kind) {
        case COVMenuEntry::Kind::Item:
            values.push_back(COVTemplateValue::List({COVTemplateValue::String(entry.title), COVTemplateValue::String(entry.id)}));
            break;
        case COVMenuEntry::Kind::Submenu:
            values.push_back(COVTemplateValue::List({COVTemplateValue::String(entry.title), OVTemplateOfEntries(entry.children)}));
            break;
        case COVMenuEntry::Kind::Separator:
            values.emplace_back();
            break;
        }
    }
    return COVTemplateValue::List(std::move(values));
}

std::optional<COVMenu> OVEditorMenu(std::string_view name)
{
    const int kind = CustomKindOf(name);
    if (kind)
        if (std::optional<COVMenu> custom = OVCustomMenu(kind)) {
            OVShowMenuImages(&*custom);
            return custom;
        }
    std::optional<COVMenu> menu = Build(name, nullptr);
    if (!menu)
        return std::nullopt;
    OVKeyboard::ShowKeysInMenu(*menu);
    if (kind)
        OVShowMenuImages(&*menu);
    return menu;
}

std::vector<std::string> OVEditorMenuMissingCommands(std::string_view name)
{
    std::vector<std::string> missing;
    Build(name, &missing);
    return missing;
}
