// The main menu from the menu template (see windows_main_menu.h).

#include "app/commands/menu/windows_main_menu.h"

#include "app/commands/command_numbers.h"
#include "app/dialogs/model/dialog_text.h"
#include "app/documents/encodings.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace {

// Filled during a build by the steps that give up on a command, and emptied at the start of the
// next build. The accessors at the end return references, so a caller that needs the names longer
// must copy them.
std::vector<std::string> g_missing;
// Titles of the shell items that Merge carried over because the template had not placed them.
std::vector<std::string> g_macItems;

using Kind = COVMenuEntry::Kind;

// Commands of the template that have no place here (their items live in the shell menu, or
// the desktop gives them none).
const std::set<std::string, std::less<>> LeftOut = {
    "ID_APP_ABOUT", "ID_CHECK_UPDATES", "ID_CUSTOMIZE_UPDATE_CHECKER", "ID_CUSTOM_REBAR1", "ID_FORMAT_SELECTION",
    "ID_GO_TO_DEFINITION", "ID_QL_SYMBOLS", "ID_CHARSET_DEFAULT", "ID_CHARSET_ARABIC", "ID_CHARSET_BALTIC",
    "ID_CHARSET_CENTRAL_EUROPE", "ID_CHARSET_CHINESE_SIMPLIFIED", "ID_CHARSET_CHINESE_TRADITIONAL",
    "ID_CHARSET_CYRILLIC", "ID_CHARSET_GREEK", "ID_CHARSET_HEBREW", "ID_CHARSET_JAPANESE", "ID_CHARSET_KOREAN",
    "ID_CHARSET_THAI", "ID_CHARSET_TURKISH", "ID_CHARSET_VIETNAMESE", "ID_CHARSET_WESTERN_EUROPE", "ID_CHARSET_OEM",
    "ID_USE_DIRECT_WRITE", "ID_WINDOW_MENU", "ID_MAIN_MENU", "ID_RECONVERT"};

// The command that names a top-level menu.
constexpr std::pair<std::string_view, std::string_view> Characteristic[] = {
    {"ID_FILE_OPEN", "File"},          {"ID_EDIT_UNDO", "Edit"},           {"ID_INSERT_DATE", "Insert"},
    {"ID_MAKE_UPPER", "Convert"},      {"ID_BOOKMARK_TOGGLE", "Bookmarks"}, {"ID_EDIT_FIND", "Search"},
    {"ID_WRAP_NONE", "View"},          {"ID_MODE_NORMAL", "CSV"},           {"ID_SORT_TEXT_A", "Sort"},
    {"ID_COMPARE_DIRECT", "Compare"},  {"ID_QUICK_MACRO_RECORD", "Macros"}, {"ID_CUSTOMIZE", "Tools"},
    {"ID_VIEW_CHAT_AI", "AI"},         {"ID_CUSTOMIZE_PLUG_INS", "Plug-ins"}, {"ID_WINDOW_ALWAYS_TOP", "Window"},
    {"ID_APP_ABOUT", "Help"}};

struct CMenuNode;

// An item of the working graph: items and menus have identities here, which the build's
// tables (placed items, old parents, starting lists) are about.
struct CNode {
    COVMenuItem item;  // its submenu field stays empty: the submenu is `submenu`
    // Nodes and menus point at each other without owning; the deques of CBuild own both, so the
    // pointers are good only while the build lives.
    CMenuNode* submenu = nullptr;
    // The menu whose items hold this node now, or null while it is detached. Claim relies on this:
    // when it is set, the node must be found in that menu's items.
    CMenuNode* parent = nullptr;
};

struct CMenuNode {
    std::string title;
    bool refreshesLists = false;
    std::vector<CNode*> items;
};

// Appends the command IDs of entries (and of their submenus) to out, without recursion.
void CollectCommands(std::span<const COVMenuEntry> entries, std::vector<std::string>& out)
{
    // The stack holds ranges still to be read. A submenu's range goes on top and is finished
    // before its parent goes on, so the IDs come out in template order.
    std::vector<std::pair<const COVMenuEntry*, const COVMenuEntry*>> stack {{entries.data(), entries.data() + entries.size()}};
    while (!stack.empty()) {
        auto& [at, end] = stack.back();
        if (at == end) {
            stack.pop_back();
            continue;
        }
        // The entry is taken and the position moved on before a push, since growing the stack
        // would leave at and end dangling.
        const COVMenuEntry& entry = *at++;
        if (entry.kind == Kind::Item)
            out.push_back(entry.id);
        else if (entry.kind == Kind::Submenu && !entry.children.empty())
            stack.emplace_back(entry.children.data(), entry.children.data() + entry.children.size());
    }
}

// The state of one build, used in a fixed order: Import copies the shell, Index records it as it
// stood, BuildTop fills the new menus by taking items out of it, Merge brings over what is left,
// and Export makes the real menus. Items move between menus as pointers, so an item keeps its keys
// and other fields wherever it lands.
class CBuild {
public:
    CBuild(CCommandRegistry& registry) : m_registry(registry) {}

    CMenuNode* Import(const COVMenu& menu, CMenuNode* into = nullptr)
    {
        CMenuNode* node = into ? into : NewMenu(menu.title);
        node->refreshesLists = menu.refreshesLists;
        for (const COVMenuItem& item : menu.items) {
            CNode* child = NewNode(item);
            // The nested menu is rebuilt as nodes of its own. Dropping the pointer affects this
            // copy of the item, not the shell's.
            child->item.submenu.reset();
            if (item.submenu)
                child->submenu = Import(*item.submenu);
            child->parent = node;
            node->items.push_back(child);
        }
        return node;
    }

    std::shared_ptr<COVMenu> Export(const CMenuNode* menu)
    {
        auto out = std::make_shared<COVMenu>();
        out->title = menu->title;
        out->refreshesLists = menu->refreshesLists;
        out->items.reserve(menu->items.size());
        for (const CNode* node : menu->items) {
            COVMenuItem item = node->item;
            // A submenu that came in with a list item sits in the item's own field, where
            // node->submenu is null, and goes through unchanged.
            if (node->submenu)
                item.submenu = Export(node->submenu);
            out->items.push_back(std::move(item));
        }
        // Remembered so that the Window and Help menus can later be handed out as the very objects
        // the result holds, not as copies.
        m_exported[menu] = out;
        return out;
    }
    std::shared_ptr<COVMenu> Exported(const CMenuNode* menu) const
    {
        auto it = m_exported.find(menu);
        return it == m_exported.end() ? nullptr : it->second;
    }

    void Index(CMenuNode* shell);
    CMenuNode* BuildTop(CMenuNode* shell, std::span<const COVMenuEntry> entries);
    void Merge(CMenuNode* shell);
    CMenuNode* Remembered(std::string_view identifier) const
    {
        auto it = m_byIdentifier.find(identifier);
        return it == m_byIdentifier.end() ? nullptr : it->second;
    }
    static void Tidy(CMenuNode* menu);

private:
    CNode* NewNode(COVMenuItem item)
    {
        // A deque does not move its elements when it grows at the end, so the pointers handed out
        // stay valid as more nodes are made.
        m_nodes.push_back({std::move(item), nullptr, nullptr});
        return &m_nodes.back();
    }
    CMenuNode* NewMenu(std::string title)
    {
        m_menus.push_back({std::move(title), false, {}});
        return &m_menus.back();
    }
    // Both parts are needed, since items such as the encodings share an action and differ by tag:
    // "reopenWithEncoding:" with tag 65537 gives "reopenWithEncoding::65537".
    static std::string ActionKey(const COVMenuItem& item) { return item.action + ":" + std::to_string(item.tag); }
    bool Placed(const CNode* node) const { return m_placed.count(node) != 0; }
    bool Claim(CNode* node);
    void PlaceTree(const CMenuNode* menu);
    CNode* Copy(const CNode* node, std::string_view id);
    // Does not take the node out of a menu it was in; Claim must have detached it first, or it
    // would stand in two menus.
    static void Append(CMenuNode* menu, CNode* node)
    {
        node->parent = menu;
        menu->items.push_back(node);
    }
    // Adds nothing to an empty menu or after another separator, so neighbouring template
    // separators whose commands between them gave no item leave one line.
    void AppendSeparator(CMenuNode* menu)
    {
        if (!menu->items.empty() && !menu->items.back()->item.separator)
            Append(menu, NewNode(COVMenuItem::Separator()));
    }
    bool AddMenuList(CMenuNode* menu, std::string_view id, const std::string& title);
    void Fill(CMenuNode* menu, std::span<const COVMenuEntry> entries, size_t depth);
    void FillSubmenu(CMenuNode* menu, const COVMenuEntry& entry, size_t depth);
    void FillCommand(CMenuNode* menu, const std::string& id, const std::string& title);
    void General(CMenuNode* menu, const std::string& id, const std::string& title);
    void WalkIndex(CMenuNode* menu);
    void MergeMenu(CMenuNode* old, CMenuNode* target);
    bool TreeHasPlaced(const CNode* node) const;
    void Place(CNode* node, CMenuNode* destination, const std::vector<CNode*>& start, size_t at);

    CCommandRegistry& m_registry;
    std::deque<CNode> m_nodes;
    std::deque<CMenuNode> m_menus;
    std::unordered_map<std::string, CNode*> m_commandIndex;
    std::unordered_map<std::string, CNode*> m_actionIndex;
    // Nodes that are dealt with. Being here does not mean being shown: the shell's encoding items
    // are claimed and left without a parent so that Merge passes over them.
    std::unordered_set<const CNode*> m_placed;
    // The items of the shell menus in their first order. Claims shorten the live lists, so the
    // code that needs old neighbours or loops while claiming reads these.
    std::unordered_map<const CMenuNode*, std::vector<CNode*>> m_startLists;
    std::unordered_map<const CNode*, CMenuNode*> m_oldParents;
    std::map<std::string, CMenuNode*, std::less<>> m_byIdentifier;
    std::unordered_map<const CMenuNode*, std::shared_ptr<COVMenu>> m_exported;
    // Counts entries of the whole template, separators and submenus included, not those of a
    // single menu.
    size_t m_nEntries = 0;
};

// The items of a whole submenu claimed with it are placed with it: a later command of the
// template that names one of them gets a copy, and the submenu keeps all it holds.
void CBuild::PlaceTree(const CMenuNode* menu)
{
    // The holder of the menu is not marked here; the caller has already claimed it.
    std::vector<const CMenuNode*> stack {menu};
    while (!stack.empty()) {
        const CMenuNode* at = stack.back();
        stack.pop_back();
        for (const CNode* node : at->items) {
            m_placed.insert(node);
            if (node->submenu)
                stack.push_back(node->submenu);
        }
    }
}

// Takes a shell item for the new menu at most once. It is removed from its old menu and marked,
// and the caller must append it or mean to drop it. False means it already has a place, and then
// callers make a copy or skip it.
bool CBuild::Claim(CNode* node)
{
    if (Placed(node))
        return false;
    if (CMenuNode* parent = node->parent) {
        auto& items = parent->items;
        items.erase(std::find(items.begin(), items.end(), node));
        node->parent = nullptr;
    }
    m_placed.insert(node);
    return true;
}

CNode* CBuild::Copy(const CNode* node, std::string_view id)
{
    // Carries what the item does, but not the rest of its fields, a submenu among them. The copy
    // is neither indexed nor marked as placed, so later uses of the command copy the first item
    // again.
    COVMenuItem item;
    item.title = node->item.title;
    item.action = node->item.action;
    item.tag = node->item.tag;
    item.target = node->item.target;
    item.object = node->item.object;
    item.identifier = std::string(id);
    return NewNode(std::move(item));
}

void CBuild::WalkIndex(CMenuNode* menu)
{
    // The list is copied before an item moves, which is why Index must run ahead of BuildTop.
    m_startLists[menu] = menu->items;
    for (CNode* node : menu->items) {
        m_oldParents[node] = menu;
        const COVMenuItem& item = node->item;
        if (item.separator)
            continue;
        // Items marked "MAC:" stay out of both tables, so no template command can claim them
        // through these; they wait for Merge. Their submenus are still walked.
        if (!item.identifier.starts_with("MAC:")) {
            std::string key;
            if (item.identifier.starts_with("ID_") || item.identifier.starts_with("MENU:"))
                key = item.identifier;
            else if (std::optional<std::string_view> command = OVCommandOfAction(item.action))
                key = std::string(*command);
            // emplace keeps the first item found for a key, so of two shell items for one command
            // the earlier one is claimed and the later one is left to Merge.
            if (!key.empty())
                m_commandIndex.emplace(key, node);
            if (!item.action.empty())
                m_actionIndex.emplace(ActionKey(item), node);
        }
        if (node->submenu)
            WalkIndex(node->submenu);
    }
}

void CBuild::Index(CMenuNode* shell)
{
    // Starts at 1 because the application menu goes over whole; its items are not offered to the
    // template.
    for (size_t i = 1; i < shell->items.size(); ++i)
        if (shell->items[i]->submenu)
            WalkIndex(shell->items[i]->submenu);
}

bool CBuild::AddMenuList(CMenuNode* menu, std::string_view id, const std::string& title)
{
    // The registry fills a scratch menu, whose items then become nodes. The flag marks the
    // receiving menu as one whose lists are made again when it is shown.
    COVMenu list;
    if (!m_registry.AddMenuList(list, id, title))
        return false;
    for (COVMenuItem& item : list.items)
        Append(menu, NewNode(std::move(item)));
    menu->refreshesLists = true;
    return true;
}

// Finds an item for a command in falling order of preference: the shell's item for the ID, the
// shell's item with the same action and tag, a new item from the registry, and last a menu list.
// When all four fail the ID is recorded as missing. Commands in LeftOut end before that, so they
// are not reported.
void CBuild::General(CMenuNode* menu, const std::string& id, const std::string& title)
{
    if (LeftOut.count(id))
        return;
    CNode* chosen = nullptr;
    if (auto it = m_commandIndex.find(id); it != m_commandIndex.end()) {
        chosen = Claim(it->second) ? it->second : Copy(it->second, id);
    } else if (std::optional<COVMenuItem> made = m_registry.CommandActionItem(id)) {
        if (auto shell = m_actionIndex.find(ActionKey(*made)); shell != m_actionIndex.end()) {
            if (Claim(shell->second)) {
                // The shell item was found by its action, so it is given the command's ID to be
                // known by from here on.
                chosen = shell->second;
                chosen->item.identifier = id;
            } else {
                chosen = Copy(shell->second, id);
            }
        } else {
            made->identifier = id;
            chosen = NewNode(std::move(*made));
        }
    }
    if (!chosen) {
        if (!AddMenuList(menu, id, title))
            g_missing.push_back(id);
        return;
    }
    // A plain item takes the template's title; one that opens a submenu keeps the title it had.
    if (!chosen->submenu)
        chosen->item.title = title;
    Append(menu, chosen);
}

void CBuild::FillCommand(CMenuNode* menu, const std::string& id, const std::string& title)
{
    if (id == "ID_SV_MODE") {
        // The shell's separated-values mode items, in their starting order.
        auto normal = m_commandIndex.find("ID_MODE_NORMAL");
        if (normal == m_commandIndex.end())
            return;
        const COVMenuItem& model = normal->second->item;
        // The model item shares its action with the other modes, so the tag test leaves it out for
        // its own template entry. The loop runs over the starting list because Claim removes items
        // from the live one.
        for (CNode* node : m_startLists[m_oldParents[normal->second]])
            if (node->item.action == model.action && node->item.tag != model.tag && !node->item.hidden && Claim(node))
                Append(menu, node);
        return;
    }
    if (id == "ID_FILE_RELOAD_DEFINED") {
        // The shell's encoding items give way to the list of shown encodings.
        COVMenuItem key;
        key.action = "reopenWithEncoding:";
        key.tag = 65537;
        // The item with this key serves to find the menu that holds the encodings. Its matching
        // neighbours are claimed but not appended, so they vanish from the old menu and Merge does
        // not bring them back beside the list.
        if (auto unicode = m_actionIndex.find(ActionKey(key)); unicode != m_actionIndex.end())
            for (CNode* node : m_startLists[m_oldParents[unicode->second]])
                if (node->item.action == key.action && OVIsEncodingItemCodePage(uint32_t(node->item.tag)))
                    Claim(node);
        if (AddMenuList(menu, id, title))
            return;
    } else if (id == "ID_LAYOUT1") {
        // The list is tried first here, while General would prefer a shell item with this ID and
        // turn to a list last.
        if (AddMenuList(menu, id, title))
            return;
    }
    // "ID_FILE_MRU_FILE1" is an ordinary list here: no desktop menu of recent files stands in
    // for it.
    General(menu, id, title);
}

void CBuild::FillSubmenu(CMenuNode* menu, const COVMenuEntry& entry, size_t depth)
{
    const std::string title = OVCleanTemplateTitle(entry.title);
    const auto& children = entry.children;
    if (std::any_of(children.begin(), children.end(),
                    [](const COVMenuEntry& e) { return e.kind == Kind::Item && e.id == "ID_HELP_INTERNET"; }))
        return;
    if (!children.empty() && children.front().kind == Kind::Item) {
        // The shell marks a ready-made submenu by the first command in it: a template submenu
        // starting with ID_X looks for "MENU:ID_X". If found, the shell's submenu is used whole
        // and the template's children are not read. A second template entry for the same submenu
        // adds nothing.
        if (auto it = m_commandIndex.find("MENU:" + children.front().id); it != m_commandIndex.end()) {
            CNode* node = it->second;
            if (Claim(node)) {
                node->item.title = title;
                if (node->submenu) {
                    node->submenu->title = title;
                    PlaceTree(node->submenu);
                }
                Append(menu, node);
            }
            return;
        }
    }
    // Stops the recursion between Fill and FillSubmenu on a deeply nested template. The commands
    // below this level are reported as missing instead of being dropped silently.
    if (depth >= OVMenuTemplateMaxDepth) {
        CollectCommands(children, g_missing);
        return;
    }
    CMenuNode* submenu = NewMenu(title);
    Fill(submenu, children, depth + 1);
    // AppendSeparator prevents a separator at the front but cannot know that nothing will follow
    // one, so the end is trimmed here. A submenu left with no items is then not added.
    while (!submenu->items.empty() && submenu->items.back()->item.separator)
        submenu->items.pop_back();
    if (submenu->items.empty())
        return;
    COVMenuItem holder;
    holder.title = title;
    CNode* node = NewNode(std::move(holder));
    node->submenu = submenu;
    Append(menu, node);
}

void CBuild::Fill(CMenuNode* menu, std::span<const COVMenuEntry> entries, size_t depth)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        if (++m_nEntries > OVMenuTemplateMaxEntries) {
            // The current entry is part of what is reported, as it has not been handled. The
            // counter stays over the limit, so the callers further up do the same with their own
            // remaining entries and no command is reported twice by this.
            CollectCommands(entries.subspan(i), g_missing);
            return;
        }
        const COVMenuEntry& entry = entries[i];
        if (entry.kind == Kind::Separator)
            AppendSeparator(menu);
        else if (entry.kind == Kind::Submenu)
            FillSubmenu(menu, entry, depth);
        else
            FillCommand(menu, entry.id, OVCleanTemplateTitle(entry.title));
    }
}

CMenuNode* CBuild::BuildTop(CMenuNode* shell, std::span<const COVMenuEntry> entries)
{
    CMenuNode* root = NewMenu(shell->title);
    // The caller has made sure that the shell has a first item. It is taken out before Merge walks
    // the shell, so the application menu is not merged into another one.
    CNode* application = shell->items.front();
    shell->items.erase(shell->items.begin());
    Append(root, application);
    for (const COVMenuEntry& top : entries) {
        if (top.kind != Kind::Submenu)
            continue;
        std::string identifier;
        // Looks at the direct items of the menu, not at its submenus. The last match wins: a menu
        // with ID_EDIT_UNDO followed by ID_EDIT_FIND gets "Search". Without a match the identifier
        // stays empty and Merge cannot aim at this menu by name.
        for (const COVMenuEntry& entry : top.children)
            for (const auto& [command, name] : Characteristic)
                if (entry.kind == Kind::Item && entry.id == command)
                    identifier = std::string(name);
        const std::string title = OVCleanTemplateTitle(top.title);
        CMenuNode* submenu = NewMenu(title);
        // Past the limit the top menu is still made, but empty; Merge may yet fill it, and
        // otherwise it is dropped at the end.
        if (++m_nEntries > OVMenuTemplateMaxEntries)
            CollectCommands(top.children, g_missing);
        else
            Fill(submenu, top.children, 1);
        COVMenuItem item;
        item.title = title;
        item.identifier = identifier;
        CNode* node = NewNode(std::move(item));
        node->submenu = submenu;
        Append(root, node);
        if (!identifier.empty())
            m_byIdentifier[identifier] = submenu;
    }
    return root;
}

bool CBuild::TreeHasPlaced(const CNode* node) const
{
    if (Placed(node))
        return true;
    if (!node->submenu)
        return false;
    // Reads the starting list, since claimed items are no longer in the live one. A menu that was
    // not indexed has no such list and counts as untouched.
    auto it = m_startLists.find(node->submenu);
    if (it == m_startLists.end())
        return false;
    return std::any_of(it->second.begin(), it->second.end(), [&](const CNode* child) { return TreeHasPlaced(child); });
}

// Places node in destination beside the anchors found around position at of start.
void CBuild::Place(CNode* node, CMenuNode* destination, const std::vector<CNode*>& start, size_t at)
{
    // Walks from the item's old position to the nearest old neighbour that now stands in
    // destination, and reports whether a separator lay between them. Neighbours that went to other
    // menus are passed over.
    auto anchors = [&](bool forward, bool& separator) -> CNode* {
        separator = false;
        for (size_t i = at; forward ? i + 1 < start.size() : i > 0;) {
            i = forward ? i + 1 : i - 1;
            CNode* other = start[i];
            if (other->item.separator) {
                separator = true;
                continue;
            }
            if (Placed(other) && other->parent == destination)
                return other;
        }
        return nullptr;
    };
    bool before = false, after = false;
    CNode* previous = anchors(false, before);
    CNode* next = anchors(true, after);
    auto& items = destination->items;
    auto indexOf = [&](CNode* n) { return size_t(std::find(items.begin(), items.end(), n) - items.begin()); };
    auto insert = [&](size_t index, CNode* n) {
        n->parent = destination;
        items.insert(items.begin() + std::ptrdiff_t(index), n);
    };
    // Prefers the earlier neighbour unless a separator divides the item from it and not from the
    // later one. From A, separator, X, B the item X goes before B; from A, X, separator, B it goes
    // right after A.
    if (previous && (!before || !next || after)) {
        size_t index = indexOf(previous) + 1;
        if (before) {
            // A separator already standing after the neighbour is used again, so several items
            // from the same old group do not each bring a new one.
            if (index >= items.size() || !items[index]->item.separator)
                insert(index, NewNode(COVMenuItem::Separator()));
            ++index;
        }
        insert(index, node);
    } else if (!previous && !next) {
        // No old neighbour is in this menu, so the item goes to the end in a group of its own.
        AppendSeparator(destination);
        Append(destination, node);
    } else {
        const size_t index = indexOf(next);
        insert(index, node);
        // Reached with a separator only when there is no earlier neighbour; the line keeps the
        // item apart from the group it now precedes.
        if (after)
            insert(index + 1, NewNode(COVMenuItem::Separator()));
    }
}

void CBuild::MergeMenu(CMenuNode* old, CMenuNode* target)
{
    const std::vector<CNode*> start = m_startLists[old];
    // The destination: the new menu holding most of the old menu's placed items.
    std::map<CMenuNode*, size_t> counts;
    std::vector<CMenuNode*> order;
    // The counter is zero the first time a menu is met, so order lists each menu once in the order
    // seen. The strict comparison below then gives a tie to the menu met first, and the result
    // does not depend on pointer order.
    for (CNode* node : start)
        if (Placed(node) && node->parent && counts[node->parent]++ == 0)
            order.push_back(node->parent);
    CMenuNode* destination = target;
    size_t best = 0;
    for (CMenuNode* menu : order)
        if (counts[menu] > best) {
            best = counts[menu];
            destination = menu;
        }
    // A submenu merged on its own has no target to fall back on. If none of its direct items
    // stands in a menu, there is nowhere to put the others and they are not carried over.
    if (!destination)
        return;
    for (size_t i = 0; i < start.size(); ++i) {
        CNode* node = start[i];
        const COVMenuItem& item = node->item;
        if (item.separator || Placed(node) || item.hidden || (item.action.empty() && !node->submenu))
            continue;
        // A submenu the template has partly used is not moved as a whole; its remaining items are
        // spread beside their old neighbours. An untouched one goes over complete, with its
        // holder.
        if (node->submenu && TreeHasPlaced(node)) {
            MergeMenu(node->submenu, nullptr);
            continue;
        }
        g_macItems.push_back(item.title);
        if (CMenuNode* parent = node->parent) {
            auto& items = parent->items;
            items.erase(std::find(items.begin(), items.end(), node));
        }
        // Marked before the next item is handled, so this one can serve as its neighbour: two
        // items that stood side by side keep their order in the new menu.
        m_placed.insert(node);
        Place(node, destination, start, i);
    }
}

void CBuild::Merge(CMenuNode* shell)
{
    // Pairs a shell menu with the new menu of the same identifier. Where the template has none,
    // the target is null and the items follow the majority of their old menu.
    for (CNode* top : std::vector<CNode*>(shell->items))
        if (top->submenu && !top->item.identifier.empty())
            MergeMenu(top->submenu, Remembered(top->item.identifier));
}

void CBuild::Tidy(CMenuNode* menu)
{
    auto& items = menu->items;
    // Goes backwards so that an erase does not shift items still to be seen, and so that a run
    // shrinks properly: in A, separator, separator the last is erased, which makes the other one
    // last and erases it too.
    for (size_t i = items.size(); i-- > 0;) {
        if (items[i]->item.separator && (i == 0 || i + 1 == items.size() || items[i - 1]->item.separator))
            items.erase(items.begin() + std::ptrdiff_t(i));
        else if (items[i]->submenu)
            Tidy(items[i]->submenu);
    }
}

}  // namespace

std::string OVCleanTemplateTitle(std::string_view title)
{
    // The part after the first tab, the shortcut text, is cut off; without a tab find returns npos
    // and the whole title is taken. A title that comes to "Open..." ends as "Open…".
    std::string clean = OVDialogText(title.substr(0, title.find('\t')));
    if (clean.ends_with("..."))
        clean.replace(clean.size() - 3, 3, "\u2026");
    return clean;
}

COVMenu OVWindowsMainMenu(COVMenu shell, const COVMainMenuTemplate& menuTemplate, CCommandRegistry& registry,
                          std::shared_ptr<COVMenu>* window, std::shared_ptr<COVMenu>* help)
{
    // Bound before the build because FillCommand asks the registry for this list, and before the
    // early return so that it exists even when the shell's menu is kept.
    registry.SetMenuList("ID_FILE_RELOAD_DEFINED", [] { return OVEncodingItems("reopenWithEncoding:"); });
    g_missing.clear();
    g_macItems.clear();
    // With nothing to build from, the shell's menu goes back unchanged, and window and help are
    // not written.
    if (menuTemplate.entries.empty() || shell.items.empty())
        return shell;
    CBuild build(registry);
    CMenuNode* old = build.Import(shell);
    build.Index(old);
    CMenuNode* root = build.BuildTop(old, menuTemplate.entries);
    // Merge must follow the whole of BuildTop: an item not yet placed halfway through could still
    // be wanted by a later template menu. Tidy comes after both, since each can leave separators
    // at the edges.
    build.Merge(old);
    CBuild::Tidy(root);
    // Waits until after Merge, which may have filled a menu the template left empty. It stops at
    // 1, so the application menu stays even if it has no items.
    for (size_t i = root->items.size(); i-- > 1;) {
        const CMenuNode* submenu = root->items[i]->submenu;
        if (!submenu || submenu->items.empty())
            root->items.erase(root->items.begin() + std::ptrdiff_t(i));
    }
    g_missing.insert(g_missing.end(), menuTemplate.cutCommands.begin(), menuTemplate.cutCommands.end());
    // Just the outer menu is moved out. Its submenus stay shared, so window and help point at the
    // same menus the result shows, and a change made through them appears in the bar. They are
    // null if the menu was not built or was dropped as empty.
    COVMenu result = std::move(*build.Export(root));
    if (window)
        *window = build.Remembered("Window") ? build.Exported(build.Remembered("Window")) : nullptr;
    if (help)
        *help = build.Remembered("Help") ? build.Exported(build.Remembered("Help")) : nullptr;
    return result;
}

const std::vector<std::string>& OVMainMenuMissingCommands()
{
    return g_missing;
}

const std::vector<std::string>& OVMainMenuMacItems()
{
    return g_macItems;
}

std::vector<COVMenuItem> OVEncodingItems(std::string_view action)
{
    const std::set<uint32_t> shown = OVShownEncodings();
    std::vector<COVMenuItem> items;
    // The order is that of OVEncodingCodePages, not of the set of shown ones. The code page
    // becomes the tag, the same form in which FillCommand recognises the shell's own encoding
    // items.
    for (uint32_t codePage : OVEncodingCodePages()) {
        if (!shown.count(codePage) || !OVIsEncodingItemCodePage(codePage))
            continue;
        COVMenuItem item;
        item.title = OVEncodingTitle(codePage);
        item.action = std::string(action);
        item.tag = int64_t(codePage);
        items.push_back(std::move(item));
    }
    return items;
}
