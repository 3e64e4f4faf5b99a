// The command catalogue, keys on other menus, tool tips and the keyboard map rows (see
// catalogue.h and the catalogue members of OVKeyboard in key_strings.h).

#include "app/commands/keyboard/catalogue.h"

#include "app/commands/command_numbers.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/dialogs/model/dialog_text.h"
#include "app/shell/strings.h"

#include <glib.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <set>

namespace {

// Describes commands for menus, tool tips and the keyboard map, and finds the keys that belong to
// each. A command is told apart by its prefix: list entries get their texts from the list source,
// all others from the command table and its string resources. Keys come from the shared service,
// whose map is read whole for a single query and through a cached index by command when a whole
// menu is filled. The keyboard map joins both sides into rows, filtered by folded words and sorted
// by category and title. The service must be set and started before menus and tool tips show keys.
COVKeyboard* g_pShared = nullptr;
COVListCommandSource g_listSource;

struct CListPrefix {
    std::string_view prefix;
    OVListOwner owner;
    int64_t category;
};
// Each prefix ends in its colon, so "ID_TOOL1:x" matches here while "ID_TOOL10" does not. No
// prefix is the start of another, so the order of the rows does not affect a lookup.
constexpr CListPrefix ListPrefixes[] = {
    {"ID_MACRO1:", OVListOwner::MyMacros, ov::category::MyMacros},
    {"ID_INSERT_SNIPPET1:", OVListOwner::Snippets, ov::category::Snippets},
    {"ID_TOOL1:", OVListOwner::Tools, ov::category::Tools},
    {"ID_PLUG_IN1:", OVListOwner::PlugIns, ov::category::PlugIns},
};

// The list owner the command names an entry of, null for a table command.
const CListPrefix* ListPrefixOf(std::string_view command)
{
    // The length must exceed the prefix: a bare "ID_TOOL1:" names no entry and is treated as a
    // table command.
    for (const CListPrefix& list : ListPrefixes)
        if (command.size() > list.prefix.size() && command.starts_with(list.prefix))
            return &list;
    return nullptr;
}

std::vector<std::string> EntryCommands(OVListOwner owner)
{
    // Each function of the source falls back on its own, so a source may set some of the three and
    // leave the others empty.
    return g_listSource.commands ? g_listSource.commands(owner) : OVListEntryCommands(owner);
}

std::string EntryTitle(std::string_view command)
{
    return g_listSource.title ? g_listSource.title(command) : OVListEntryTitle(command);
}

std::string EntryDescription(std::string_view command)
{
    return g_listSource.description ? g_listSource.description(command) : OVListEntryDescription(command);
}

// The command's string of the string table ("description\ntitle"); none without a row.
std::optional<std::string> CommandString(std::string_view command)
{
    const ov::CCommandNumber* row = ov::CommandRowOfID(command);
    if (!row)
        return std::nullopt;
    return OVResourceString(row->number);
}

bool Started()
{
    return g_pShared && g_pShared->Started();
}

// The current map: the one applied for the applied configuration (kept by the service, which
// applies it again whenever it changes), else as OVKeyboardCurrentKeys makes it.
COVKeyMap CurrentKeys()
{
    // Guards the dereference in the last line too; without a service the map is empty.
    if (!g_pShared)
        return {};
    if (g_pShared->Started() && g_pShared->AppliedConfiguration())
        return g_pShared->AppliedMap();
    return OVKeyboardCurrentKeys(*g_pShared);
}

// The command's keys of keys, sorted as the service sorts them (the preferred key first).
std::vector<OVKeyString> SortedKeys(std::string_view command, const COVKeyMap& keys)
{
    if (g_pShared)
        return g_pShared->KeysOfCommand(command, keys);
    // Without a service there is no preference to sort by, so the keys keep the order in which the
    // map yields them.
    std::vector<OVKeyString> found;
    for (const auto& [key, assigned] : keys)
        if (assigned == command)
            found.push_back(key);
    return found;
}

void ClearKey(COVMenuItem& item)
{
    // Key and badge go together, otherwise an item shown again could keep the badge of a key it
    // has lost.
    item.keyEquivalent.clear();
    item.badge.clear();
}

// The key to show of a command's sorted keys: the menu key, else the first; none without keys.
std::optional<OVKeyString> KeyToShowOf(std::string_view command, const std::vector<OVKeyString>& sorted)
{
    if (std::optional<OVKeyString> key = OVKeyboardMenuKey(command, sorted))
        return key;
    if (!sorted.empty())
        return sorted.front();
    return std::nullopt;
}

// Shows the key to show of a command's sorted keys on the item, its other key as badge.
void ShowSorted(std::string_view command, COVMenuItem& item, const std::vector<OVKeyString>& sorted)
{
    const std::optional<OVKeyString> shown = KeyToShowOf(command, sorted);
    if (!shown) {
        ClearKey(item);
        return;
    }
    item.keyEquivalent = U16ToUtf8(*shown);
    OVKeyboardSetBadge(item, OVKeyboardOtherKey(command, sorted, shown));
}

// The sorted keys of every command of the shared service's applied map, made again only when
// the service applied another map (menus show keys each time they open).
const std::map<std::string, std::vector<OVKeyString>, std::less<>>& AppliedKeysByCommand()
{
    // The caller needs a shared service, as the generation is read from it without a null check;
    // ShowKeysInMenu gets here after Started() has proved it. The returned reference stays the
    // same object, but its contents are replaced when a later call finds another service or
    // generation.
    static const COVKeyboard* s_keyboard = nullptr;
    static uint64_t s_generation = 0;
    static std::map<std::string, std::vector<OVKeyString>, std::less<>> s_sorted;
    if (s_keyboard != g_pShared || s_generation != g_pShared->AppliedGeneration()) {
        s_keyboard = g_pShared;
        s_generation = g_pShared->AppliedGeneration();
        s_sorted.clear();
        // Inverts the map from key to command into command to keys, then sorts each command's list
        // once, so that filling a menu costs one lookup per item.
        for (const auto& [key, command] : g_pShared->AppliedMap())
            s_sorted[command].push_back(key);
        for (auto& [command, keys] : s_sorted)
            keys = OVKeyboardSortKeys(*g_pShared, command, std::move(keys));
    }
    return s_sorted;
}

// The category's name with the names of the menus given (RowsOfKeys reads them once).
std::string NameWith(const std::vector<std::string>& categories, int64_t category)
{
    auto named = [](uint32_t id, const char* english) {
        const std::string text = OVDialogText(OVResourceString(id));
        return text.empty() ? std::string(english) : text;
    };
    switch (category) {
    case ov::category::Snippets:
        return named(1144, "Snippets");
    case ov::category::MyMacros:
        return named(1050, "My Macros");
    case ov::category::Tools:
        return named(167, "External Tools");
    default:
        break;
    }
    // A number outside the menu names, negative ones included, gives an empty name.
    return category >= 0 && size_t(category) < categories.size() ? categories[size_t(category)] : std::string();
}

// The file manager's order of a title: its collation key for file names.
std::string OrderKey(const std::string& title)
{
    // The key makes a plain string comparison follow file name order, in which digits count by
    // value: "Tool 2" sorts before "Tool 10". GLib allocates it, so it is copied and then released
    // with g_free.
    gchar* key = g_utf8_collate_key_for_filename(title.c_str(), gssize(title.size()));
    std::string order(key);
    g_free(key);
    return order;
}

}  // namespace

COVKeyboard* OVKeyboardShared()
{
    return g_pShared;
}

void OVKeyboardSetShared(COVKeyboard* keyboard)
{
    // The pointer is stored without taking ownership, so the owner has to set null here before the
    // service goes away.
    g_pShared = keyboard;
}

void OVKeyboardSetListSource(COVListCommandSource source)
{
    g_listSource = std::move(source);
}

// ---- the catalogue ------------------------------------------------------------------------------

std::vector<std::string> OVKeyboard::Categories()
{
    std::vector<std::string> names;
    names.reserve(ov::category::MenuCount);
    const std::optional<std::vector<COVMenuEntry>> menus = OVDialogTemplate::MenuNamed("IDR_MAINFRAME_TOP");
    for (size_t i = 0; i < size_t(ov::category::MenuCount); ++i) {
        // Every position must yield a name, because a category number is used as the index into
        // this list. A separator or a missing menu at position 3 therefore becomes "3" instead of
        // being skipped.
        const COVMenuEntry* menu = menus && i < menus->size() ? &(*menus)[i] : nullptr;
        if (menu && menu->kind != COVMenuEntry::Kind::Separator)
            names.push_back(OVDialogText(menu->title));
        else
            names.push_back(std::to_string(i));
    }
    return names;
}

std::string OVKeyboard::NameOfCategory(int64_t category)
{
    // This range is handled without the menu names, so the menu template need not be read.
    if (category >= ov::category::Tools && category <= ov::category::Snippets)
        return NameWith({}, category);
    if (category < 0 || category >= ov::category::MenuCount)
        return {};
    return NameWith(Categories(), category);
}

int64_t OVKeyboard::CategoryOfCommand(std::string_view command)
{
    // The prefix is tested before the table, so a list entry gets its list's category whether or
    // not a table row has the same id.
    if (const CListPrefix* list = ListPrefixOf(command))
        return list->category;
    const ov::CCommandNumber* row = ov::CommandRowOfID(command);
    return row ? int64_t(row->category) : ov::category::None;
}

std::vector<std::string> OVKeyboard::CommandsOfCategory(int64_t category)
{
    std::vector<std::string> commands;
    // Holds what was already added: a repeated command keeps its first position and is not listed
    // twice.
    std::set<std::string, std::less<>> listed;
    auto add = [&](std::string_view command) {
        if (listed.emplace(command).second)
            commands.emplace_back(command);
    };
    for (const CListPrefix& list : ListPrefixes)
        if (list.category == category)
            for (const std::string& command : EntryCommands(list.owner))
                if (ListPrefixOf(command) == &list)
                    add(command);
    if (category >= ov::category::Tools && category <= ov::category::Snippets)
        return commands;
    // The table rows need the service for HasItemsOf. List entries gathered above are returned
    // even when it has not started.
    if (!Started())
        return commands;
    // The last test drops a row whose id carries a list prefix, since CategoryOfCommand then
    // answers with the list's category.
    for (const ov::CCommandNumber& row : ov::g_aCommandTable)
        if (row.category == category && g_pShared->HasItemsOf(row.id) && CategoryOfCommand(row.id) == category)
            add(row.id);
    return commands;
}

std::string OVKeyboard::TitleOfCommand(std::string_view command)
{
    if (ListPrefixOf(command))
        return EntryTitle(command);
    if (const std::optional<std::string> text = CommandString(command)) {
        const size_t feed = text->find('\n');
        // For "Saves the file\nSave" the feed is at 14 and the title starts at 15. A text that
        // ends with the feed has no title and falls through to the command title, and then to the
        // command itself.
        if (feed != std::string::npos && feed + 1 < text->size())
            return text->substr(feed + 1);
    }
    const std::optional<std::string> title = OVCommandTitle(command);
    return OVDialogText(title && !title->empty() ? *title : command);
}

std::string OVKeyboard::DescriptionOfCommand(std::string_view command)
{
    if (ListPrefixOf(command))
        return EntryDescription(command);
    const std::optional<std::string> text = CommandString(command);
    if (!text)
        return {};
    // Without a line feed, find gives npos and substr returns the whole text.
    return text->substr(0, text->find('\n'));
}

// ---- keys on menus and tool tips -----------------------------------------------------------------

std::optional<OVKeyString> OVKeyboardKeyToShow(std::string_view command, const COVKeyMap& keys)
{
    return KeyToShowOf(command, SortedKeys(command, keys));
}

void OVKeyboard::ShowKeysInMenu(COVMenu& menu)
{
    // The applied map through its index (what the service shows is what it applied); else the
    // current map, taken once.
    const bool applied = Started() && g_pShared->AppliedConfiguration();
    const COVKeyMap keys = applied ? COVKeyMap() : CurrentKeys();
    // A named empty list lets both branches below yield a reference, so no key list is copied per
    // item.
    const std::vector<OVKeyString> none;
    // The lambda receives itself as a parameter because it cannot name itself; this is how it
    // descends into submenus. An item with a submenu keeps its own key fields untouched.
    auto show = [&](auto& self, COVMenu& into) -> void {
        for (COVMenuItem& item : into.items) {
            if (item.submenu) {
                self(self, *item.submenu);
                continue;
            }
            // A separator yields an empty command, which leads to ShowKeyOfCommand clearing its
            // key and badge.
            const std::string command = item.separator ? std::string() : OVKeyboardCommandOfItem(item);
            if (!applied || command.empty()) {
                ShowKeyOfCommand(command, item, &keys);
                continue;
            }
            const auto& index = AppliedKeysByCommand();
            const auto it = index.find(command);
            ShowSorted(command, item, it == index.end() ? none : it->second);
        }
    };
    show(show, menu);
}

void OVKeyboard::ShowKeyOfCommand(std::string_view command, COVMenuItem& item)
{
    if (command.empty() || !Started()) {
        // A null map means that no keys are known and clears the item, which differs from an empty
        // map only in skipping the search.
        ShowKeyOfCommand(command, item, nullptr);
        return;
    }
    const COVKeyMap keys = CurrentKeys();
    ShowKeyOfCommand(command, item, &keys);
}

void OVKeyboard::ShowKeyOfCommand(std::string_view command, COVMenuItem& item, const COVKeyMap* keys)
{
    if (!keys || command.empty()) {
        ClearKey(item);
        return;
    }
    ShowSorted(command, item, SortedKeys(command, *keys));
}

std::string OVKeyboard::ToolTip(std::string_view text, std::string_view command)
{
    if (command.empty() || !Started())
        return std::string(text);
    const std::optional<OVKeyString> key = OVKeyboardKeyToShow(command, CurrentKeys());
    if (!key)
        return std::string(text);
    return std::string(text) + " (" + TextOfKey(*key) + ")";
}

// ---- the keyboard map ------------------------------------------------------------------------------

std::u16string OVKeyboardSearchFold(std::string_view text)
{
    // Makes "É" and "e" compare equal: decomposition turns "É" into "E" plus a combining accent,
    // the loop drops the accent, and case folding gives "e". Filter words and row texts must both
    // pass through here to match.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(source, status) : source;
    // If normalising fails, the undecomposed text is used, so a search still works but composed
    // accents stay.
    if (U_FAILURE(status))
        decomposed = source;
    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if ((U_GET_GC_MASK(c) & U_GC_M_MASK) == 0)
            bare.append(c);
        // Steps by whole code points, one or two UTF-16 units, so a surrogate pair is never split.
        i += U16_LENGTH(c);
    }
    bare.foldCase(U_FOLD_CASE_DEFAULT);
    return std::u16string(bare.getBuffer(), size_t(bare.length()));
}

std::vector<COVKeyRow> OVKeyboardMap::RowsOfKeys(const COVKeyMap& keys, std::string_view filter)
{
    std::vector<std::u16string> words;
    for (size_t at = 0; at < filter.size();) {
        const size_t start = filter.find_first_not_of(" \t", at);
        if (start == std::string_view::npos)
            break;
        // The last word has no blank after it; find_first_of then gives npos, which min turns into
        // the filter's length. For "ab cd" the words span 0 to 2 and 3 to 5.
        const size_t end = std::min(filter.find_first_of(" \t", start), filter.size());
        words.push_back(OVKeyboardSearchFold(filter.substr(start, end - start)));
        at = end;
    }
    const std::vector<std::string> categories = OVKeyboard::Categories();
    // Keeps the sort keys beside the row, so that each collation key is computed once and not at
    // every comparison.
    struct CKept {
        int64_t category;
        std::string order;
        COVKeyRow row;
    };
    std::vector<CKept> kept;
    for (const auto& [key, command] : keys) {
        if (command.empty())
            continue;
        const int64_t category = OVKeyboard::CategoryOfCommand(command);
        std::string title = OVKeyboard::TitleOfCommand(command);
        if (title.empty())
            title = command;
        COVKeyRow row {OVKeyboard::TextOfKey(key), std::move(title), NameWith(categories, category), command};
        if (!words.empty()) {
            // The columns are joined with spaces, and filter words contain none, so a word cannot
            // match across two columns. All words must occur, in any column and order: "save file"
            // finds a row titled Save in the category File.
            const std::u16string text = OVKeyboardSearchFold(row[0] + ' ' + row[1] + ' ' + row[2] + ' ' + row[3]);
            if (!std::all_of(words.begin(), words.end(),
                             [&text](const std::u16string& word) { return text.find(word) != std::u16string::npos; }))
                continue;
        }
        // Braced initialisers are evaluated from left to right, so the title is read for its order
        // key before the row is moved away. Swapping these members would break that.
        kept.push_back({category, OrderKey(row[1]), std::move(row)});
    }
    // The sort is stable, so rows with equal category and title, such as several keys of one
    // command, stay in the order of the key map.
    std::stable_sort(kept.begin(), kept.end(), [](const CKept& a, const CKept& b) {
        return a.category != b.category ? a.category < b.category : a.order < b.order;
    });
    std::vector<COVKeyRow> rows;
    rows.reserve(kept.size());
    for (CKept& entry : kept)
        rows.push_back(std::move(entry.row));
    return rows;
}
