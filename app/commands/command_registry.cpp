// The command registry (see command_registry.h).

#include "app/commands/command_registry.h"

namespace {

bool IsListItem(const COVMenuItem& item)
{
    // compare cuts the range to the length of the identifier, so an empty or short one is merely
    // unequal and does not throw.
    return item.identifier.compare(0, OVListPrefix.size(), OVListPrefix) == 0;
}

// An item without an action is not a match even when its identifier equals id, as with a submenu's
// own item, but its submenu is still searched. holder is written only on success, so the caller
// must preset it.
const COVMenuItem* FindIn(const COVMenu& menu, std::string_view id, const COVMenu** holder)
{
    for (const COVMenuItem& item : menu.items) {
        if (!item.action.empty() && item.identifier == id) {
            if (holder)
                *holder = &menu;
            return &item;
        }
        if (item.submenu)
            if (const COVMenuItem* found = FindIn(*item.submenu, id, holder))
                return found;
    }
    return nullptr;
}

}  // namespace

CCommandRegistry& CCommandRegistry::Shared()
{
    static CCommandRegistry registry;  // made once, thread-safe
    return registry;
}

void CCommandRegistry::SetCommandAction(std::string_view id, std::string_view action, int64_t tag)
{
    // Replaces the whole entry, so an object stored earlier for this ID is dropped, not kept.
    m_actions.insert_or_assign(std::string(id), COVCommandEntry {std::string(action), tag, {}});
}

void CCommandRegistry::SetCommandActionObject(std::string_view id, std::string_view action, int64_t tag,
                                              COVCommandObject object)
{
    m_actions.insert_or_assign(std::string(id), COVCommandEntry {std::string(action), tag, std::move(object)});
}

const COVCommandEntry* CCommandRegistry::Entry(std::string_view id) const
{
    auto it = m_actions.find(id);
    // Points into the map node. Storing other IDs leaves it valid, and storing the same ID again
    // changes the entry it points to.
    return it == m_actions.end() ? nullptr : &it->second;
}

std::optional<COVMenuItem> CCommandRegistry::CommandActionItem(std::string_view id) const
{
    const COVCommandEntry* entry = Entry(id);
    if (!entry)
        return std::nullopt;
    COVMenuItem item;
    item.action = entry->action;
    item.tag = entry->tag;
    item.object = entry->object;
    return item;
}

std::optional<COVMenuItem> CCommandRegistry::CommandMenuItem(std::string_view id) const
{
    if (m_pMainMenu)
        if (const COVMenuItem* item = OVFindCommandItem(*m_pMainMenu, id))
            return item->hidden ? std::nullopt : std::optional<COVMenuItem>(*item);
    return CommandActionItem(id);
}

void CCommandRegistry::SetMenuList(std::string_view id, OVMenuListProvider provider)
{
    m_lists.insert_or_assign(std::string(id), std::move(provider));
}

bool CCommandRegistry::IsMenuList(std::string_view id) const
{
    return m_lists.find(id) != m_lists.end();
}

bool CCommandRegistry::AddMenuList(COVMenu& menu, std::string_view id, std::string_view title)
{
    if (!IsMenuList(id))
        return false;
    const std::string remembered(title);
    InsertList(id, &remembered, menu, menu.items.size());
    // Marks the menu as one whose lists must be refreshed before it opens; InsertList alone does
    // not set this.
    menu.refreshesLists = true;
    return true;
}

size_t CCommandRegistry::InsertList(std::string_view id, const std::string* title, COVMenu& menu, size_t index)
{
    auto known = m_titles.find(id);
    // A given title replaces the remembered one. Without one the old title stays, or an empty one
    // is recorded, so the lookup for the placeholder below finds an entry in both cases.
    if (title)
        m_titles.insert_or_assign(std::string(id), *title);
    else if (known == m_titles.end())
        m_titles.emplace(std::string(id), std::string());
    const std::string identifier = std::string(OVListPrefix) + std::string(id);
    std::vector<COVMenuItem> items;
    // An ID without a provider, or with an empty function, yields no items and so ends up with the
    // placeholder.
    if (auto it = m_lists.find(id); it != m_lists.end() && it->second)
        items = it->second();
    if (items.empty()) {
        COVMenuItem placeholder;
        placeholder.title = m_titles.find(id)->second;
        placeholder.enabled = false;
        items.push_back(std::move(placeholder));
    }
    // Overwrites whatever identifier the provider set, on the placeholder too. This mark is the
    // only way MenuNeedsUpdate can find the list's items again.
    for (COVMenuItem& item : items)
        item.identifier = identifier;
    index = std::min(index, menu.items.size());
    menu.items.insert(menu.items.begin() + std::ptrdiff_t(index), std::make_move_iterator(items.begin()),
                      std::make_move_iterator(items.end()));
    // The items were moved out, but the vector keeps its size. The answer is at least 1 because of
    // the placeholder.
    return items.size();
}

void CCommandRegistry::MenuNeedsUpdate(COVMenu& menu, bool keyEquivalentSearch)
{
    if (keyEquivalentSearch)
        return;
    size_t index = 0;
    while (index < menu.items.size()) {
        if (!IsListItem(menu.items[index])) {
            ++index;
            continue;
        }
        // A copy, because the erase below destroys the item, and the ID passed to InsertList is a
        // view into this string.
        const std::string identifier = menu.items[index].identifier;
        size_t end = index;
        // A run is a stretch of neighbours with the same identifier, so two copies of one list
        // side by side are rebuilt as one.
        while (end < menu.items.size() && menu.items[end].identifier == identifier)
            ++end;
        menu.items.erase(menu.items.begin() + std::ptrdiff_t(index), menu.items.begin() + std::ptrdiff_t(end));
        // Steps over the fresh items so they are not rebuilt again. With A, two list items and B,
        // the run is 1 to 3; if the list now has three items, index becomes 4, which is B.
        index += InsertList(std::string_view(identifier).substr(OVListPrefix.size()), nullptr, menu, index);
    }
}

std::string CCommandRegistry::PlaceholderTitle(std::string_view id) const
{
    auto it = m_titles.find(id);
    return it == m_titles.end() ? std::string() : it->second;
}

bool CCommandRegistry::AddCommandItem(COVMenu& menu, std::string_view id, std::string_view title)
{
    if (AddMenuList(menu, id, title))
        return true;
    if (id == "ID_SV_MODE") {
        // The separated-values modes: copies of the items beside "ID_MODE_NORMAL" that share its action.
        if (m_pMainMenu)
            if (const COVMenu* holder = OVMenuHoldingCommand(*m_pMainMenu, "ID_MODE_NORMAL")) {
                // Not null: holder is the menu in which the same search has just found this item.
                const COVMenuItem* normal = OVFindCommandItem(*holder, "ID_MODE_NORMAL");
                for (const COVMenuItem& item : holder->items)
                    if (&item != normal && !item.hidden && item.action == normal->action) {
                        COVMenuItem copy;
                        // The copies get no identifier; the shared action with its own tag tells
                        // the modes apart.
                        copy.title = item.title;
                        copy.action = item.action;
                        copy.tag = item.tag;
                        menu.items.push_back(std::move(copy));
                    }
            }
        // Counts as made even when no mode was copied, so the ID is not reported as missing.
        return true;
    }
    std::optional<COVMenuItem> source = CommandMenuItem(id);
    if (!source)
        return false;
    COVMenuItem item;
    // The title comes from the caller and the identifier is the ID asked for. The source's key,
    // tool tip and enabled state are not taken over.
    item.title = std::string(title);
    item.action = source->action;
    item.target = source->target;
    item.tag = source->tag;
    item.object = source->object;
    item.identifier = std::string(id);
    menu.items.push_back(std::move(item));
    return true;
}

COVMenu CCommandRegistry::MenuFromTemplate(const COVTemplateValue& entries, std::vector<std::string>* missing)
{
    COVMenu menu;
    for (const COVTemplateValue& entry : entries.list) {
        // A list of two or more values is a label followed by a command ID or by a nested list for
        // a submenu. Anything else, such as a lone string or a shorter list, acts as a separator.
        if (entry.kind == COVTemplateValue::Kind::List && entry.list.size() >= 2) {
            const std::string label = OVTemplateLabel(
                entry.list[0].kind == COVTemplateValue::Kind::String ? entry.list[0].text : std::string());
            const COVTemplateValue& second = entry.list[1];
            if (second.kind == COVTemplateValue::Kind::List) {
                auto submenu = std::make_shared<COVMenu>(MenuFromTemplate(second, missing));
                // Happens when none of its commands could be made; their IDs have been added to
                // missing all the same.
                if (submenu->items.empty())
                    continue;  // an empty submenu is dropped
                submenu->title = label;
                COVMenuItem item;
                item.title = label;
                item.submenu = std::move(submenu);
                menu.items.push_back(std::move(item));
                continue;
            }
            const std::string id = second.kind == COVTemplateValue::Kind::String ? second.text : std::string();
            // AddCommandItem must stay on the left of the test: it appends the item, and with
            // missing null it would otherwise be skipped.
            if (!AddCommandItem(menu, id, label) && missing)
                missing->push_back(id);
            continue;
        }
        // Leading and repeated separators are left out here and trailing ones below, so separator,
        // A, separator, separator, B, separator becomes A, separator, B. This also closes gaps
        // left by commands that could not be made.
        if (!menu.items.empty() && !menu.items.back().separator)
            menu.items.push_back(COVMenuItem::Separator());
    }
    while (!menu.items.empty() && menu.items.back().separator)
        menu.items.pop_back();
    return menu;
}

const COVMenuItem* OVFindCommandItem(const COVMenu& menu, std::string_view id)
{
    return FindIn(menu, id, nullptr);
}

const COVMenu* OVMenuHoldingCommand(const COVMenu& menu, std::string_view id)
{
    const COVMenu* holder = nullptr;
    FindIn(menu, id, &holder);
    return holder;
}

void OVForEachCommandItem(const COVMenu& menu, const std::function<void(std::string_view, const COVMenuItem&)>& visit)
{
    for (const COVMenuItem& item : menu.items) {
        if (!item.action.empty() && !item.identifier.empty())
            visit(item.identifier, item);
        if (item.submenu)
            OVForEachCommandItem(*item.submenu, visit);
    }
}

std::string OVTemplateLabel(std::string_view label)
{
    // Without a tab find answers npos and the whole label is kept. "&Save As...\tCtrl+S" is cut to
    // "&Save As..." and ends as "Save As…".
    label = label.substr(0, label.find('\t'));
    std::string title;
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '&') {
            // "&&" is a literal ampersand; a single one marks the access key.
            if (i + 1 < label.size() && label[i + 1] == '&')
                title += label[++i];
            continue;
        }
        if (label.compare(i, 3, "...") == 0) {
            title += "\u2026";
            // Skips two dots and the loop skips the third, so four dots become "…" and one dot.
            i += 2;
            continue;
        }
        title += label[i];
    }
    return title;
}
