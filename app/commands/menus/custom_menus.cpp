// The customisable menus (see custom_menus.h).

#include "app/commands/menus/custom_menus.h"

#include "app/commands/command_numbers.h"
#include "app/commands/keyboard/keyboard.h"
#include "app/commands/menu/menu_bar_fit.h"
#include "app/commands/pending/stand_ins.h"
#include "app/settings/settings_lists.h"
#include "app/shell/strings.h"
#include "core/settings/menu_store.h"

#include <algorithm>

namespace {

// Turns flat lists of menu entries into menus that can be shown, and command IDs into entries and
// back. A user menu starts from its stored list or, without one, from the list that Flatten makes
// of its template; BuildMenu then rebuilds the tree from the entry levels and leaves out what is
// unavailable. Names missing from a list are looked up in a second, named default list. Commands
// with one of the prefixes below run through the shared OVMenuCommandTarget by tag, the others
// come from the registry. The helpers that read the rest of the application first ask the
// replaceable functions in Sources().
constexpr std::string_view ToolPrefix = "ID_TOOL1:";
constexpr std::string_view MacroPrefix = "ID_MACRO1:";
constexpr std::string_view SnippetPrefix = "ID_INSERT_SNIPPET1:";
constexpr std::string_view PlugInPrefix = "ID_PLUG_IN1:";
constexpr uint32_t KindTitleBase = 17152;

COVCustomMenuSources& Sources()
{
    static COVCustomMenuSources s_sources;
    return s_sources;
}

std::optional<std::vector<COVMenuEntry>> MenuNamed(std::string_view name)
{
    return Sources().menuNamed ? Sources().menuNamed(name) : OVDialogTemplate::MenuNamed(name);
}

bool ListEntryExists(std::string_view command)
{
    return Sources().listEntryExists ? Sources().listEntryExists(command) : OVListEntryExists(command);
}

bool IsMenuList(std::string_view id)
{
    return Sources().isMenuList ? Sources().isMenuList(id) : CCommandRegistry::Shared().IsMenuList(id);
}

// An ID the registry knows is not enough: an item with an empty action counts as having none.
bool HasAction(std::string_view id)
{
    if (Sources().hasAction)
        return Sources().hasAction(id);
    const std::optional<COVMenuItem> item = CCommandRegistry::Shared().CommandMenuItem(id);
    return item && !item->action.empty();
}

std::string TitleOf(std::string_view command)
{
    return Sources().title ? Sources().title(command) : OVKeyboard::TitleOfCommand(command);
}

bool StoredMenu(int kind, std::vector<ov::CMenuEntry>& entries)
{
    return Sources().storedMenu ? Sources().storedMenu(kind, entries) : OVStoredMenu(kind, entries);
}

// Answers false when there is no shared keyboard, so RunMenuCommand reports that nothing ran.
bool PerformCommand(std::string_view command)
{
    if (Sources().performCommand)
        return Sources().performCommand(command);
    COVKeyboard* keyboard = OVKeyboardShared();
    return keyboard && keyboard->PerformCommand(command);
}

// Looks at the prefix alone, not at whether the entry exists; BuildMenu asks only after
// OVMenuCommandAvailable has accepted the ID.
bool IsListCommand(std::string_view id)
{
    return id.starts_with(ToolPrefix) || id.starts_with(MacroPrefix) || id.starts_with(SnippetPrefix) || id.starts_with(PlugInPrefix);
}

// The name of the plug-in a command runs, when that plug-in exists.
std::optional<std::string_view> PlugInOfCommand(std::string_view id)
{
    if (!id.starts_with(PlugInPrefix) || !ListEntryExists(id))
        return std::nullopt;
    return id.substr(PlugInPrefix.size());
}

// ---- the default list ---------------------------------------------------------------------

void Flatten(const std::vector<COVMenuEntry>& nodes, uint8_t level, bool withNames, std::vector<ov::CMenuEntry>& out)
{
    bool taken = false;
    for (const COVMenuEntry& node : nodes) {
        ov::CMenuEntry entry;
        entry.m_nLevel = level;
        switch (node.kind) {
        case COVMenuEntry::Kind::Item: {
            const uint16_t number = OVCommandNumberOfID(node.id);
            if (number == 0)
                break;
            // Kind 1 with a number is a command, not a separator; only number 0 makes it one. That
            // is why an item whose ID has no number must be skipped above: it would turn into a
            // separator.
            entry.m_nKind = ov::MenuSeparator;
            entry.m_nCommand = number;
            if (withNames)
                entry.m_sName = Utf8ToU16(node.title);
            else if (const std::string id = OVCommandIDOfNumber(number); id.empty() || !OVMenuCommandAvailable(id))
                break;
            out.push_back(std::move(entry));
            taken = true;
            break;
        }
        case COVMenuEntry::Kind::Separator:
            entry.m_nKind = ov::MenuSeparator;
            // In the cleaned list a separator needs something taken before it at this level and no
            // separator directly before it. The reference list keeps them all.
            if (!withNames && (!taken || (!out.empty() && OVMenuEntryIsSeparator(out.back()))))
                break;
            out.push_back(std::move(entry));
            break;
        case COVMenuEntry::Kind::Submenu: {
            entry.m_nKind = ov::MenuPopup;
            // A popup carries the number of its first direct child item that has one.
            // OVMenuEntryName uses this number to find the same popup in the reference list, so a
            // popup without a stored name still gets its title.
            for (const COVMenuEntry& child : node.children)
                if (child.kind == COVMenuEntry::Kind::Item)
                    if (const uint16_t number = OVCommandNumberOfID(child.id)) {
                        entry.m_nCommand = number;
                        break;
                    }
            // Without a number there is nothing to look the title up by, so such a popup keeps its
            // name even in the cleaned list.
            if (withNames || entry.m_nCommand == 0)
                entry.m_sName = Utf8ToU16(node.title);
            // The popup's own position is kept because the children are appended behind it: if the
            // list still ends right after it, none was taken and the popup goes too.
            const size_t at = out.size();
            out.push_back(std::move(entry));
            taken = true;
            // Children below level 63 are not read; in the cleaned list a popup at that level
            // therefore ends up empty and is dropped.
            if (level < OVMenuMaxLevel)
                Flatten(node.children, uint8_t(level + 1), withNames, out);
            if (!withNames && out.size() == at + 1)
                out.pop_back();
            break;
        }
        }
    }
    if (!withNames && !out.empty() && OVMenuEntryIsSeparator(out.back()))
        out.pop_back();
}

// Stored names and template titles both pass through here, so a name looks the same whichever list
// it came from.
std::u16string ShownForm(std::u16string_view name)
{
    return Utf8ToU16(OVTemplateLabel(U16ToUtf8(name)));
}

// ---- building menus -----------------------------------------------------------------------

COVMenu BuildMenu(const std::vector<ov::CMenuEntry>& entries, size_t& cursor, uint8_t depth,
                  const std::vector<ov::CMenuEntry>& reference)
{
    COVMenu menu;
    while (cursor < entries.size()) {
        const ov::CMenuEntry& entry = entries[cursor];
        if (entry.m_nLevel < depth)
            break;
        // Moving on before any of the checks below lets each of them simply continue without
        // looping on the same entry.
        ++cursor;
        if (entry.m_nLevel > depth)
            continue;  // no popup at this depth took it in
        if (OVMenuEntryIsSeparator(entry)) {
            // A separator is added only after an item that is not one, so leading and doubled
            // separators vanish, also those left over when the commands between them were
            // unavailable.
            if (!menu.items.empty() && !menu.items.back().separator)
                menu.items.push_back(COVMenuItem::Separator());
            continue;
        }
        if (OVMenuEntryIsPopup(entry)) {
            // The next depth would wrap from 255 to 0 and the recursive call would take in entries
            // of the top level.
            if (depth == UINT8_MAX)
                continue;
            auto submenu = std::make_shared<COVMenu>(BuildMenu(entries, cursor, uint8_t(depth + 1), reference));
            // The recursive call has already moved the cursor past the children, so dropping an
            // empty popup leaves nothing of it behind.
            if (submenu->items.empty())
                continue;
            COVMenuItem item;
            item.title = U16ToUtf8(OVMenuEntryName(entry, reference));
            submenu->title = item.title;
            item.submenu = std::move(submenu);
            menu.items.push_back(std::move(item));
            continue;
        }
        const std::string id = OVMenuEntryCommand(entry);
        if (id.empty() || !OVMenuCommandAvailable(id))
            continue;
        const std::string title = U16ToUtf8(OVMenuEntryName(entry, reference));
        if (IsListCommand(id)) {
            COVMenuItem item;
            item.title = title;
            item.action = "runMenuCommand:";
            item.identifier = id;
            item.object = id;
            // The item stores a tag instead of relying on its identifier, because the menu hands
            // only the tag back; OVMenuCommandTarget finds the command by it.
            item.tag = OVMenuCommandTarget::Shared().TagOf(id);
            item.target = &OVMenuCommandTarget::Shared();
            OVKeyboard::ShowKeyOfCommand(id, item);
            menu.items.push_back(std::move(item));
        } else {
            CCommandRegistry::Shared().AddCommandItem(menu, id, title);
        }
    }
    // Separators are added before it is known whether an item follows, so the ones at the end are
    // taken off here.
    while (!menu.items.empty() && menu.items.back().separator)
        menu.items.pop_back();
    return menu;
}

}  // namespace

// The index must be valid. For levels 0, 1, 2, 1, 0 the subtree of index 1 ends at 3 and that of
// index 0 at 4; an entry without children gives index + 1.
size_t OVMenuSubtreeEnd(const std::vector<ov::CMenuEntry>& entries, size_t index)
{
    size_t end = index + 1;
    while (end < entries.size() && entries[end].m_nLevel > entries[index].m_nLevel)
        ++end;
    return end;
}

ptrdiff_t OVMenuParentOf(const std::vector<ov::CMenuEntry>& entries, size_t index)
{
    // Counts down from the entry before index, so index 0 and entries at level 0 give -1. For
    // levels 0, 1, 2, 1 the parent of index 3 is 0, since the entries between are not at a smaller
    // level.
    for (size_t j = index; j-- > 0;)
        if (entries[j].m_nLevel < entries[index].m_nLevel)
            return ptrdiff_t(j);
    return -1;
}

// Replaces the whole set at once: a member left empty goes back to the application's own source,
// even if an earlier call had set it.
void OVSetCustomMenuSources(COVCustomMenuSources sources)
{
    Sources() = std::move(sources);
}

std::u16string OVMenuNameCut(std::u16string_view text)
{
    auto space = [](char16_t c) {
        return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
               c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
    };
    // Trimming comes before cutting so that blanks at the start do not use up the 255 units. Text
    // of nothing but white space becomes empty.
    size_t first = 0, last = text.size();
    while (first < last && space(text[first]))
        ++first;
    while (last > first && space(text[last - 1]))
        --last;
    text = text.substr(first, last - first);
    if (text.size() > OVMenuNameMax) {
        // If unit 255 of a longer text is the first half of a pair, the name ends after 254 units.
        size_t cut = OVMenuNameMax;
        // Never keep the first half of a surrogate pair without its second.
        if (text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF)
            --cut;
        text = text.substr(0, cut);
    }
    return std::u16string(text);
}

std::string OVMenuKindTitle(int kind)
{
    if (kind < 0 || kind >= ov::MenuCount)
        return {};
    std::string title = OVResourceString(KindTitleBase + uint32_t(kind));
    return title.empty() ? ov::MenuKeyName(kind) : title;
}

std::string_view OVMenuKindTemplate(int kind)
{
    if (kind == OVCustomMenuContext)
        return "IDR_CONTEXT_MENU";
    if (kind == OVCustomMenuTab)
        return "IDR_TAB_MENU";
    if (kind == OVCustomMenuUser1)
        return "IDR_USER_MENU1";
    if (kind > OVCustomMenuUser1 && kind < OVCustomMenuUser1 + OVUserMenuCount)
        return "IDR_USER_MENU_TEMPLATE";
    return {};
}

// A kind without a template and a template that cannot be found both give an empty list, not an
// error.
std::vector<ov::CMenuEntry> OVDefaultMenu(int kind, bool withNames)
{
    std::vector<ov::CMenuEntry> entries;
    const std::string_view name = OVMenuKindTemplate(kind);
    if (name.empty())
        return entries;
    if (const std::optional<std::vector<COVMenuEntry>> nodes = MenuNamed(name))
        Flatten(*nodes, 0, withNames, entries);
    return entries;
}

std::string OVCommandIDOfNumber(uint16_t number)
{
    if (number == 0)
        return {};
    if (const ov::CCommandNumber* row = ov::CommandRowOfNumber(number))
        return std::string(row->id);
    for (const auto& table : {ov::g_aListCommandTable, ov::g_aExtraCommandNumbers})
        for (const ov::CCommandNumber& row : table)
            if (row.number == number)
                return std::string(row.id);
    return {};
}

// Searches the tables in the same order as OVCommandIDOfNumber. Callers treat 0 as unknown, which
// also keeps a command entry from being mistaken for a separator.
uint16_t OVCommandNumberOfID(std::string_view id)
{
    if (const ov::CCommandNumber* row = ov::CommandRowOfID(id))
        return row->number;
    for (const auto& table : {ov::g_aListCommandTable, ov::g_aExtraCommandNumbers})
        for (const ov::CCommandNumber& row : table)
            if (row.id == id)
                return row.number;
    return 0;
}

// Only plug-ins are checked for existence here. A tool, macro or snippet yields its ID even when
// its file is gone, so callers that need a runnable command must also ask OVMenuCommandAvailable.
std::string OVMenuEntryCommand(const ov::CMenuEntry& entry)
{
    const std::string file = U16ToUtf8(entry.m_sFile);
    switch (entry.m_nKind) {
    case ov::MenuSeparator:
    case ov::MenuCommand:
        return OVCommandIDOfNumber(entry.m_nCommand);
    case ov::MenuPlugin: {
        std::string command = std::string(PlugInPrefix) + file;
        return ListEntryExists(command) ? command : std::string();
    }
    case ov::MenuTool:
        return std::string(ToolPrefix) + file;
    case ov::MenuMacro: {
        std::string path = file;
        // Only paths that begin with "$(" are changed: "$(Dir)\a\b" becomes "$(Dir)/a/b", while a
        // backslash in another path stays as it is.
        if (path.starts_with("$("))
            std::replace(path.begin(), path.end(), '\\', '/');
        return std::string(MacroPrefix) + path;
    }
    case ov::MenuSnippet:
        return std::string(SnippetPrefix) + file;
    default:
        return {};
    }
}

// All lookups finish before entry is touched, which is what leaves it unchanged on false. Tools,
// macros, snippets and plug-ins are identified by file and get number 0; other commands get a
// number and an empty file.
bool OVMenuEntryOfCommand(std::string_view id, ov::CMenuEntry& entry)
{
    uint8_t kind = ov::MenuCommand;
    uint16_t number = 0;
    std::string_view file;
    if (id.starts_with(ToolPrefix)) {
        kind = ov::MenuTool;
        file = id.substr(ToolPrefix.size());
    } else if (id.starts_with(MacroPrefix)) {
        kind = ov::MenuMacro;
        file = id.substr(MacroPrefix.size());
    } else if (id.starts_with(SnippetPrefix)) {
        kind = ov::MenuSnippet;
        file = id.substr(SnippetPrefix.size());
    } else if (const std::optional<std::string_view> plugIn = PlugInOfCommand(id)) {
        kind = ov::MenuPlugin;
        file = *plugIn;
    } else if (!(number = OVCommandNumberOfID(id))) {
        return false;
    }
    entry.m_sName.clear();
    entry.m_sFile = Utf8ToU16(file);
    entry.m_nCommand = number;
    entry.m_nKind = kind;
    return true;
}

bool OVMenuCommandAvailable(std::string_view id)
{
    // For these three the existing entry alone decides, and the registry is not asked.
    if (id.starts_with(MacroPrefix) || id.starts_with(ToolPrefix) || id.starts_with(SnippetPrefix))
        return ListEntryExists(id);
    if (PlugInOfCommand(id))
        return true;
    // Menu lists and "ID_SV_MODE" are accepted before the action check, so they may stand in a
    // menu without having an action.
    if (IsMenuList(id) || id == "ID_SV_MODE")
        return true;
    return !id.empty() && HasAction(id);
}

// Only popups emptied by a removal go; one that was already empty stays, and so does one that
// still holds a separator. For a popup with a single unavailable command the answer is 2.
size_t OVMenuRemoveUnavailable(std::vector<ov::CMenuEntry>& entries)
{
    const size_t count = entries.size();
    size_t i = 0;
    while (i < entries.size()) {
        const ov::CMenuEntry& entry = entries[i];
        if (OVMenuEntryIsPopup(entry) || OVMenuEntryIsSeparator(entry) || OVMenuCommandAvailable(OVMenuEntryCommand(entry))) {
            ++i;
            continue;
        }
        // The parent has to be found before the erase, while index i still names the entry. It
        // lies before i, so its own index remains valid afterwards.
        ptrdiff_t parent = OVMenuParentOf(entries, i);
        entries.erase(entries.begin() + ptrdiff_t(i), entries.begin() + ptrdiff_t(OVMenuSubtreeEnd(entries, i)));
        // Climbs from parent to parent as long as each has lost its last child. An entry directly
        // behind a popup at a deeper level means it still has one.
        while (parent >= 0) {
            const size_t at = size_t(parent);
            if (at + 1 < entries.size() && entries[at + 1].m_nLevel > entries[at].m_nLevel)
                break;
            const ptrdiff_t above = OVMenuParentOf(entries, at);
            entries.erase(entries.begin() + parent);
            // Erasing the popup moves the following entries down, so the scan resumes at its old
            // place to skip none of them.
            i = at;
            parent = above;
        }
    }
    return count - entries.size();
}

// Tries in turn the entry's own name, the reference list, the command's title, the last part of
// the file path and, for popups, the word "Popup". The result may still be empty for an entry that
// is not a popup.
std::u16string OVMenuEntryName(const ov::CMenuEntry& entry, const std::vector<ov::CMenuEntry>& reference)
{
    if (OVMenuEntryIsSeparator(entry))
        return std::u16string(OVMenuSeparatorName);
    if (!entry.m_sName.empty())
        return ShownForm(entry.m_sName);
    const bool popup = OVMenuEntryIsPopup(entry);
    // Kind-2 commands skip the reference list and show the command's title; only popups and
    // numbered kind-1 entries take the template's wording.
    if (entry.m_nCommand && (popup || entry.m_nKind == ov::MenuSeparator)) {
        for (size_t j = 0; j < reference.size(); ++j) {
            const ov::CMenuEntry& ref = reference[j];
            // Popups in the reference list are passed over because they carry a child's number:
            // the search is for the child itself, from which the popup is then reached.
            if (ref.m_nCommand != entry.m_nCommand || OVMenuEntryIsPopup(ref))
                continue;
            if (!popup) {
                if (!ref.m_sName.empty())
                    return ShownForm(ref.m_sName);
                break;
            }
            // Walks back from the matching child to the nearest entry exactly one level up, which
            // is the popup holding it. Only the first match in the reference list is tried; if it
            // gives no name, the title below is used.
            for (size_t k = j; k-- > 0;)
                if (reference[k].m_nLevel + 1 == ref.m_nLevel) {
                    if (!reference[k].m_sName.empty())
                        return ShownForm(reference[k].m_sName);
                    break;
                }
            break;
        }
    }
    // OVMenuEntryCommand answers nothing for a popup, so its number is looked up directly and the
    // popup may show the title of its first command.
    const std::string id = popup ? OVCommandIDOfNumber(entry.m_nCommand) : OVMenuEntryCommand(entry);
    std::u16string name = id.empty() ? std::u16string() : Utf8ToU16(TitleOf(id));
    if (name.empty() && !entry.m_sFile.empty()) {
        const size_t slash = entry.m_sFile.find_last_of(u'/');
        name = slash == std::u16string::npos ? entry.m_sFile : entry.m_sFile.substr(slash + 1);
    }
    if (name.empty() && popup)
        name = Utf8ToU16(OVLocalized("Popup"));
    return name;
}

COVMenu OVMenuOfEntries(const std::vector<ov::CMenuEntry>& entries, const std::vector<ov::CMenuEntry>& reference)
{
    size_t cursor = 0;
    // Starting at depth 0 makes this one call run through the whole list, as no level is smaller
    // than 0.
    COVMenu menu = BuildMenu(entries, cursor, 0, reference);
    OVKeyboard::ShowKeysInMenu(menu);
    return menu;
}

std::optional<COVMenu> OVCustomMenu(int kind)
{
    std::vector<ov::CMenuEntry> entries;
    if (!StoredMenu(kind, entries) || entries.empty())
        return std::nullopt;
    // The default list with names serves only to supply names here; its entries are not added to
    // the stored ones.
    return OVMenuOfEntries(entries, OVDefaultMenu(kind, true));
}

std::optional<COVMenu> OVUserMenu(int index)
{
    if (index < 0 || index >= OVUserMenuCount)
        return std::nullopt;
    const int kind = OVCustomMenuUser1 + index;
    std::optional<COVMenu> menu = OVCustomMenu(kind);
    // The default replaces a list that is missing or empty. A stored list whose commands are all
    // unavailable still counts as stored, gives a menu without items, and ends as no menu below.
    if (!menu)
        menu = OVMenuOfEntries(OVDefaultMenu(kind, false), OVDefaultMenu(kind, true));
    OVShowMenuImages(&*menu);
    if (menu->items.empty())
        return std::nullopt;
    return menu;
}

// ---- the target of custom items -----------------------------------------------------------

OVMenuCommandTarget& OVMenuCommandTarget::Shared()
{
    static OVMenuCommandTarget s_target;
    return s_target;
}

// A tag is the command's index in m_commands. Commands are only appended, so tags in menus built
// earlier keep their meaning for the life of the target; removing or reordering them would make
// old items run something else. The first command gets tag 0, which is a valid tag.
int64_t OVMenuCommandTarget::TagOf(std::string_view command)
{
    const auto it = std::find(m_commands.begin(), m_commands.end(), command);
    if (it != m_commands.end())
        return it - m_commands.begin();
    m_commands.emplace_back(command);
    return int64_t(m_commands.size() - 1);
}

std::string OVMenuCommandTarget::CommandOfTag(int64_t tag) const
{
    // The sign is checked before the conversion, since a negative tag would become a huge index.
    return tag >= 0 && size_t(tag) < m_commands.size() ? m_commands[size_t(tag)] : std::string();
}

bool OVMenuCommandTarget::RunMenuCommand(int64_t tag)
{
    // This is a copy, so the name stays valid even if running the command builds menus and
    // m_commands grows.
    const std::string command = CommandOfTag(tag);
    return !command.empty() && PerformCommand(command);
}
