// The named menus of the editor (see editor_menu.h).

#include "app/commands/menu/editor_menu.h"

#include "app/commands/keys/key_strings.h"
#include "app/commands/menu/menu_bar_fit.h"
#include "app/commands/menus/custom_menus.h"
#include "app/shell/strings.h"

#include <map>

namespace {

// The customisable kind of a named menu, 0 for a menu no user customises.
int CustomKindOf(std::string_view name)
{
    if (name == "IDR_CONTEXT_MENU")
        return OVCustomMenuContext;
    if (name == "IDR_TAB_MENU")
        return OVCustomMenuTab;
    // OVEditorMenu uses this as a condition, so any other name skips both the custom menu and the
    // menu images.
    return 0;
}

// A named menu's template as read from the resources, with the IDs beyond the reading limits.
struct CTemplate {
    std::optional<COVTemplateValue> values;
    std::vector<std::string> cut;
};

// The templates read so far (context and tab menus are made each time they open), for the
// resources and language of now.
const CTemplate& TemplateNamed(std::string_view name)
{
    // A name that could not be read is kept too, with values empty, so it is not read again until
    // the cache is cleared.
    static std::map<std::string, CTemplate, std::less<>> s_templates;
    static uint64_t s_generation = 0;
    static std::string s_language;
    // Either change drops every template. The returned reference points into the map: adding
    // another name leaves it valid, but a clear ends it, so callers must not keep it.
    if (s_generation != OVDialogTemplate::ResourceGeneration() || s_language != OVStringLanguage()) {
        s_templates.clear();
        s_generation = OVDialogTemplate::ResourceGeneration();
        s_language = OVStringLanguage();
    }
    if (const auto it = s_templates.find(name); it != s_templates.end())
        return it->second;
    CTemplate read;
    if (const std::optional<std::vector<COVMenuEntry>> entries = OVDialogTemplate::MenuNamed(name, &read.cut))
        read.values = OVTemplateOfEntries(*entries);
    return s_templates.emplace(std::string(name), std::move(read)).first->second;
}

std::optional<COVMenu> Build(std::string_view name, std::vector<std::string>* missing)
{
    const CTemplate& read = TemplateNamed(name);
    if (!read.values)
        return std::nullopt;
    COVMenu menu = CCommandRegistry::Shared().MenuFromTemplate(*read.values, missing);
    // Appended after what the registry reported, which is what puts the cut IDs last.
    if (missing)
        missing->insert(missing->end(), read.cut.begin(), read.cut.end());
    return menu;
}

}  // namespace

// The second element tells the kinds apart: an item becomes {title, ID}, a submenu {title, {its
// children}} through a call to itself, and a separator a default-constructed value.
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
    // A customised menu returns before Build, so it does not depend on the named template; without
    // one the name falls through to the resources.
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

// The menu Build makes is thrown away and only the list is kept. A customised menu is not
// considered: the answer concerns the resource template.
std::vector<std::string> OVEditorMenuMissingCommands(std::string_view name)
{
    std::vector<std::string> missing;
    Build(name, &missing);
    return missing;
}
