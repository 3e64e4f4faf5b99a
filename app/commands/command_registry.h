#pragma once
// The command registry (no toolkit): every command ID ("ID_FILE_SAVE_ALL" ...) bound to an
// action name, a tag and maybe an object; menu lists (recent files ...) that put their
// current items in a menu wherever it names the list's ID, with a disabled placeholder while
// a list is empty; and menus built from parsed templates. The menus here are plain trees the
// toolkit glue turns into its own menu models.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

/// The represented object of an entry: none, a string (a settings page, the ID itself) or a number.
using COVCommandObject = std::variant<std::monostate, std::string, int64_t>;

/// One command-action entry.
struct COVCommandEntry {
    std::string action;
    int64_t tag = 0;
    COVCommandObject object;
    bool operator==(const COVCommandEntry&) const = default;
};

struct COVMenu;

/// A menu item. A separator has no action and no title; an item with a submenu has no action.
struct COVMenuItem {
    std::string title;
    std::string action;
    std::string identifier;  ///< the command ID, or "OVList:" + ID for a list's items
    std::string keyEquivalent;  ///< a key string (UTF-8), see app/commands/keys/key_strings.h
    std::string badge;          ///< the text of the command's second key (kept; menus draw none)
    std::string toolTip;        ///< shown when the pointer rests on the item (a recent file's path)
    int64_t tag = 0;
    COVCommandObject object;
    const void* target = nullptr;
    bool enabled = true;
    bool hidden = false;
    bool separator = false;
    std::shared_ptr<COVMenu> submenu;

    static COVMenuItem Separator()
    {
        COVMenuItem item;
        item.separator = true;
        return item;
    }
};

struct COVMenu {
    std::string title;
    std::vector<COVMenuItem> items;
    /// Whether the menu refreshes its lists before it opens (the refresher is its delegate).
    bool refreshesLists = false;
};

/// A parsed template value: a string, a list of values, or anything else.
struct COVTemplateValue {
    enum class Kind { String, List, Other } kind = Kind::Other;
    std::string text;
    std::vector<COVTemplateValue> list;

    static COVTemplateValue String(std::string text) { return {Kind::String, std::move(text), {}}; }
    static COVTemplateValue List(std::vector<COVTemplateValue> values) { return {Kind::List, {}, std::move(values)}; }
};

/// A menu list's provider: the list's current items.
using OVMenuListProvider = std::function<std::vector<COVMenuItem>()>;

class CCommandRegistry {
public:
    /// The process-wide registry (main thread only after its creation).
    static CCommandRegistry& Shared();

    // ---- command actions ---------------------------------------------------------------
    /// Stores (replaces) the entry of id.
    void SetCommandAction(std::string_view id, std::string_view action, int64_t tag);
    void SetCommandActionObject(std::string_view id, std::string_view action, int64_t tag, COVCommandObject object);
    const COVCommandEntry* Entry(std::string_view id) const;
    /// A new item made from the entry: empty title and key, no target; none for an unknown ID.
    std::optional<COVMenuItem> CommandActionItem(std::string_view id) const;
    /// The ID's item of the main menu when it is there and shown; none when it is there but
    /// hidden; else the registry's item.
    std::optional<COVMenuItem> CommandMenuItem(std::string_view id) const;
    /// The main menu the lookups search (not owned; null: none).
    void SetMainMenu(const COVMenu* menu) { m_pMainMenu = menu; }
    const COVMenu* MainMenu() const { return m_pMainMenu; }
    size_t Size() const { return m_actions.size(); }

    // ---- menu lists ---------------------------------------------------------------------
    void SetMenuList(std::string_view id, OVMenuListProvider provider);
    bool IsMenuList(std::string_view id) const;
    /// Appends the list's items (or its placeholder titled title) to menu, which then
    /// refreshes its lists; false without a provider.
    bool AddMenuList(COVMenu& menu, std::string_view id, std::string_view title);
    /// Inserts the list's current items at index (`add:title:to:at:`); title null keeps the
    /// remembered one. Answers the number of items inserted.
    size_t InsertList(std::string_view id, const std::string* title, COVMenu& menu, size_t index);
    /// Rebuilds every list run of menu (`menuNeedsUpdate:`); nothing during a key-equivalent
    /// search, when lists are not rebuilt for every shortcut.
    void MenuNeedsUpdate(COVMenu& menu, bool keyEquivalentSearch);
    /// The remembered placeholder title of a list.
    std::string PlaceholderTitle(std::string_view id) const;

    // ---- building menus -----------------------------------------------------------------
    /// Appends the command's item (a list, the separated-values modes for "ID_SV_MODE", the
    /// main menu's or the registry's item) titled title; false when none can be made.
    bool AddCommandItem(COVMenu& menu, std::string_view id, std::string_view title);
    /// A menu from a template array; the IDs no item could be made for go to missing (in
    /// template order, as often as they occur) when given.
    COVMenu MenuFromTemplate(const COVTemplateValue& entries, std::vector<std::string>* missing);

private:
    std::map<std::string, COVCommandEntry, std::less<>> m_actions;
    std::map<std::string, OVMenuListProvider, std::less<>> m_lists;
    std::map<std::string, std::string, std::less<>> m_titles;
    const COVMenu* m_pMainMenu = nullptr;
};

/// The first item, depth first in item order, that has an action and whose identifier is id
/// (an item is tested before its submenu); null for none.
const COVMenuItem* OVFindCommandItem(const COVMenu& menu, std::string_view id);
/// The menu directly holding the item found by `OVFindCommandItem`, null for none.
const COVMenu* OVMenuHoldingCommand(const COVMenu& menu, std::string_view id);
/// Calls visit(id, item) for every item with an action and an identifier, depth first,
/// descending into submenus (items without an action are only descended into).
void OVForEachCommandItem(const COVMenu& menu, const std::function<void(std::string_view, const COVMenuItem&)>& visit);
/// A template label as a menu title: up to the first tab, access-key markers removed, "..." as "…".
std::string OVTemplateLabel(std::string_view label);

/// The prefix of a list's items' identifiers.
inline constexpr std::string_view OVListPrefix = "OVList:";
