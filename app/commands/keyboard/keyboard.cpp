// The keyboard service's index, maps, application and dispatch (see keyboard.h); the stored
// maps and the preset are in key_maps.cpp.

#include "app/commands/keyboard/keyboard.h"

#include "app/commands/command_numbers.h"
#include "app/commands/keys/key_table.h"
#include "app/commands/pending/stand_ins.h"
#include "app/shell/strings.h"

#include <algorithm>
#include <cstdio>

namespace {

// Each prefix ends in a colon and the rest of the command names the list entry, so such commands
// are recognised by prefix and are not looked up in the command table.
constexpr std::string_view ListPrefixes[] = {"ID_MACRO1:", "ID_TOOL1:", "ID_INSERT_SNIPPET1:", "ID_PLUG_IN1:"};

bool IsMark(char16_t c)
{
    return c == u'^' || c == u'~' || c == u'$' || c == u'@';
}

// True when the key table already gives this key to this very command as a native key. Such keys
// are kept out of menus, badges and dispatch, so HandleKeyEvent finds no entry for them and lets
// them through.
bool IsNativeOf(std::string_view command, const OVKeyString& key)
{
    const auto& natives = OVKeyTableNativeKeys();
    const auto it = natives.find(key);
    return it != natives.end() && it->second == command;
}

// Tab and back tab, each with or without the Shift mark. Capture declines them, so a field that
// records keys cannot record these.
bool IsBackTab(std::u16string_view key)
{
    return key == u"\t" || key == u"$\t" || key == u"\x19" || key == u"$\x19";
}

std::shared_ptr<COVMenu> DeepCopy(const COVMenu& menu)
{
    // The copy constructor shares the submenus through their pointers; each is replaced by its own
    // copy, so that keys and badges written later do not show up in the caller's menu.
    auto copy = std::make_shared<COVMenu>(menu);
    for (COVMenuItem& item : copy->items)
        if (item.submenu)
            item.submenu = DeepCopy(*item.submenu);
    return copy;
}

// Writes only on a change, and no key clears the equivalent.
void SetKeyEquivalent(COVMenuItem& item, const std::optional<OVKeyString>& key)
{
    const std::string wanted = key ? U16ToUtf8(*key) : std::string();
    if (item.keyEquivalent != wanted)
        item.keyEquivalent = wanted;
}

}  // namespace

// ---- small predicates -----------------------------------------------------------------------

std::string OVKeyboardCommandOfItem(const COVMenuItem& item)
{
    // An identifier that starts with "ID_" wins over the action; an item with neither gives an
    // empty string, which callers take as "no command".
    if (item.identifier.starts_with("ID_"))
        return item.identifier;
    if (std::optional<std::string_view> command = OVCommandOfAction(item.action))
        return std::string(*command);
    return {};
}

// Whether a key may stand in a menu of the main menu: it needs Control or Super, or must be a
// function key, so plain typing such as "a" or Tab is never a menu key.
bool OVKeyboardIsEligible(std::u16string_view key)
{
    const COVKeyEquivalent parts = OVKeyEquivalentOfKey(key);
    if (parts.modifiers & (ov::keymods::Control | ov::keymods::Super))
        return true;
    // The range holds the function keys F1 (0xF704) to F35 (0xF726), which count with or without
    // Shift or Alt.
    return parts.characters.size() == 1 && parts.characters[0] >= 0xF704 && parts.characters[0] <= 0xF726;
}

bool OVKeyboardIsListCommand(std::string_view command)
{
    // The command must be longer than the prefix: "ID_TOOL1:" alone names no entry and is refused.
    for (std::string_view prefix : ListPrefixes)
        if (command.size() > prefix.size() && command.starts_with(prefix))
            return true;
    return false;
}

// A valid key is a run of marks in the order ^ ~ $ @, each at most once, followed by exactly one
// character. "^$s" passes the order test (positions 0, then 2), while "@$s" fails it because $ at
// 2 comes after @ at 3.
bool OVKeyboardIsValidKey(std::u16string_view key)
{
    static constexpr std::u16string_view Order = u"^~$@";
    size_t i = 0, next = 0;
    // The last character is never read as a mark, so "@" alone, or the second "@" in "@@", is the
    // key's own character.
    while (i + 1 < key.size() && IsMark(key[i])) {
        const size_t at = Order.find(key[i]);
        if (at < next)
            return false;  // out of order or twice
        next = at + 1;
        ++i;
    }
    const std::u16string_view text = key.substr(i);
    // A character outside the basic plane takes two UTF-16 units, so a high and a low surrogate
    // together count as one character.
    const bool pair = text.size() == 2 && text[0] >= 0xD800 && text[0] < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000;
    if (text.size() != 1 && !pair)
        return false;
    // A capital letter comes from no key press: Shift gives "$" and the small letter.
    const std::optional<OVKeyString> lower = OVKeyboard::KeyOfCharacters(text, 0);
    return lower && *lower == text;
}

// Checks the form only, not whether the command exists; KnowsCommand answers that. For list
// commands the part after the colon is not examined.
bool OVKeyboardIsValidCommand(std::string_view command)
{
    if (OVKeyboardIsListCommand(command))
        return true;
    // The length test refuses a bare "ID_", for which all_of below would be true over an empty
    // range.
    if (command.size() <= 3 || !command.starts_with("ID_"))
        return false;
    return std::all_of(command.begin() + 3, command.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

// ---- the service ----------------------------------------------------------------------------

COVKeyboard::COVKeyboard(IOVKeyboardHost& host, OVUserDefaults& defaults) : m_host(host), m_defaults(defaults)
{
    for (const ov::CCommandNumber& row : ov::g_aCommandTable)
        m_commandSet.emplace(row.id);
}

// Walks the menu depth first and files each item by command, or by key when it has a key but no
// command of the table. The index holds addresses of the items, so the menu's item lists must not
// grow or move while it is in use.
void OVKeyboardIndexMenu(COVKeyboard& keyboard, COVMenu& menu)
{
    for (COVMenuItem& item : menu.items) {
        if (item.submenu) {
            OVKeyboardIndexMenu(keyboard, *item.submenu);
            continue;
        }
        if (item.separator || item.action.empty())
            continue;
        const std::string command = OVKeyboardCommandOfItem(item);
        const OVKeyString key = Utf8ToU16(item.keyEquivalent);
        if (!command.empty() && keyboard.m_commandSet.count(command)) {
            auto& items = keyboard.m_itemsByCommand[command];
            // The first item found with a key goes to the front, because the front item is the one
            // that later shows the key and is run. Items A without a key, B with "@s" and C with
            // "@t" end as B, A, C, and "@s" is the command's menu key.
            if (!key.empty() && !keyboard.m_menuKeyOfCommand.count(command)) {
                keyboard.m_menuKeyOfCommand.emplace(command, key);
                items.insert(items.begin(), {&item, true});
            } else {
                items.push_back({&item, true});
            }
        } else if (!key.empty()) {
            keyboard.m_systemItemsByKey.emplace(key, &item);
        }
    }
}

// Rebuilds everything from a menu and may be called again. The order matters: the index comes
// first, then the preset maps that depend on it, then the preferred keys, and only then is a map
// applied.
void COVKeyboard::StartWithMenu(const COVMenu& menu)
{
    m_bStarted = true;
    // The service works on its own copy, since applying a map rewrites key equivalents and badges.
    m_menu = *DeepCopy(menu);
    m_registryItems.clear();
    m_itemsByCommand.clear();
    m_menuKeyOfCommand.clear();
    m_systemItemsByKey.clear();
    OVKeyboardIndexMenu(*this, m_menu);
    for (const ov::CCommandNumber& row : ov::g_aCommandTable) {
        // Commands that no menu item runs get an item from the host, marked as not in the menu, so
        // their keys can still be dispatched.
        if (HasItems(row.id))
            continue;
        std::optional<COVMenuItem> item = m_host.RegistryItem(row.id);
        if (!item)
            continue;
        item->identifier = std::string(row.id);
        m_registryItems.push_back(std::move(*item));
        // The index keeps the address of the element just appended, so it relies on earlier
        // elements of m_registryItems staying where they are during later appends.
        m_itemsByCommand[std::string(row.id)] = {{&m_registryItems.back(), false}};
    }
    // Turned round from command to key into key to command; if two commands share a key in the
    // menu, the one visited first keeps it.
    COVKeyMap menuKeys;
    for (const auto& [command, key] : m_menuKeyOfCommand)
        menuKeys.emplace(key, command);
    m_defaultKeys = OVKeyboardPresetMap(*this, menuKeys, false);
    // Built on top of the default map, so commands that the key table does not list have the same
    // keys in both styles unless a table key takes one.
    m_windowsStyleKeys = OVKeyboardPresetMap(*this, m_defaultKeys, true);
    // From here on m_menuKeyOfCommand means the key to prefer when sorting: the table's first
    // default key replaces the menu's own, and a row without default keys leaves no preference.
    // This must follow the preset maps, which start from the menu's own keys.
    for (const COVKeyTableRow& row : OVKeyTableRows()) {
        auto it = m_menuKeyOfCommand.find(row.command);
        if (!HasItems(row.command))
            continue;
        const std::vector<OVKeyString> keys = KeysOfColumn(row.defaultKeys);
        if (keys.empty()) {
            if (it != m_menuKeyOfCommand.end())
                m_menuKeyOfCommand.erase(it);
        } else {
            m_menuKeyOfCommand.insert_or_assign(std::string(row.command), keys.front());
        }
    }
    m_appliedKeys.clear();
    m_textOnlyKeys.clear();
    m_blockedNativeKeys.clear();
    m_shownKeys.clear();
    m_dispatch.clear();
    m_hintKeys.clear();
    // Without this reset, a second start with the same main configuration would look unchanged to
    // MainConfigurationChanged, and the preset would stay applied.
    m_appliedConfiguration.reset();
    // The preset until a window's configuration is known: the Windows style on Linux.
    OVKeyboardApplyMap(*this, PresetKeys());
    MainConfigurationChanged();
    // Comes after indexing, because whether a stored command is known depends on the items found.
    TellStoredKeysNotTaken();
}

// Lays the key table over a base map. Each command the table lists loses all its base keys first
// and then gets exactly the table's keys; other commands keep theirs unless a table key takes one.
COVKeyMap OVKeyboardPresetMap(const COVKeyboard& keyboard, const COVKeyMap& base, bool windowsStyle)
{
    COVKeyMap map = base;
    const auto table = OVKeyTableKeys(windowsStyle);
    std::erase_if(map, [&](const auto& pair) { return table.count(pair.second) != 0; });
    for (const std::string_view command : OVKeyTableCommands()) {
        // A command without an item gets no keys here, though its base keys are already gone.
        if (!keyboard.HasItems(command))
            continue;
        // The lookup is not checked, so each command of OVKeyTableCommands must have an entry in
        // the table. When two commands list the same key, the later one gets it.
        for (const OVKeyString& key : table.find(command)->second)
            map.insert_or_assign(key, std::string(command));
    }
    return map;
}

const COVKeyMap& COVKeyboard::PresetKeys() const
{
    // Before StartWithMenu the Windows-style map is empty, and the default map stands in for it.
    return PresetIsWindowsStyle() && !m_windowsStyleKeys.empty() ? m_windowsStyleKeys : m_defaultKeys;
}

COVKeyMap COVKeyboard::KeysOfConfiguration(const std::optional<std::string>& name) const
{
    const std::optional<COVKeyMap> changes = name ? StoredChanges(*name) : std::nullopt;
    // An entry that is stored but empty differs from no entry: it gives the default map unchanged,
    // whereas no entry follows the preset.
    return changes ? KeysOfChanges(*changes) : PresetKeys();
}

// Changes are always relative to the default map, whatever the preset. An empty command takes the
// key away: {"@s": "", "@t": "ID_X"} drops "@s" and binds "@t".
COVKeyMap COVKeyboard::KeysOfChanges(const COVKeyMap& changes) const
{
    COVKeyMap keys = m_defaultKeys;
    for (const auto& [key, command] : changes) {
        if (key == u"@q")
            continue;  // Quit keeps its key whatever is stored
        if (command.empty())
            keys.erase(key);
        else
            keys.insert_or_assign(key, command);
    }
    return keys;
}

void COVKeyboard::ApplyConfiguration(std::string_view name)
{
    // Nothing is remembered before the start; StartWithMenu asks the host for the configuration
    // itself.
    if (!m_bStarted)
        return;
    m_appliedConfiguration = std::string(name);
    OVKeyboardApplyMap(*this, KeysOfConfiguration(m_appliedConfiguration));
}

void COVKeyboard::Reapply()
{
    // Passes a copy, because ApplyConfiguration assigns the member that the view would otherwise
    // look into.
    if (m_appliedConfiguration)
        ApplyConfiguration(std::string(*m_appliedConfiguration));
}

void COVKeyboard::MainConfigurationChanged()
{
    const std::optional<std::string> name = m_host.MainWindowConfigurationName();
    // With no main window the last applied configuration stays in force, and an unchanged name
    // costs no new application.
    if (name && name != m_appliedConfiguration)
        ApplyConfiguration(*name);
}

// Works the map out anew from the store: for the applied configuration if there is one, else the
// main window's, else the preset. Before the start it is empty.
COVKeyMap OVKeyboardCurrentKeys(const COVKeyboard& keyboard)
{
    if (!keyboard.m_bStarted)
        return {};
    if (keyboard.m_appliedConfiguration)
        return keyboard.KeysOfConfiguration(keyboard.m_appliedConfiguration);
    if (std::optional<std::string> name = keyboard.m_host.MainWindowConfigurationName())
        return keyboard.KeysOfConfiguration(name);
    return keyboard.PresetKeys();
}

std::optional<std::string> COVKeyboard::CommandOfKey(std::u16string_view key) const
{
    const COVKeyMap keys = OVKeyboardCurrentKeys(*this);
    const auto it = keys.find(OVKeyString(key));
    if (it == keys.end())
        return std::nullopt;
    // A key bound to something that cannot run, such as a list entry that no longer exists, is
    // reported as having no command.
    if (HasItems(it->second) || (OVKeyboardIsListCommand(it->second) && OVListEntryExists(it->second)))
        return it->second;
    return std::nullopt;
}

bool COVKeyboard::PerformCommand(std::string_view command)
{
    return OVKeyboardRunCommand(*this, command);
}

// ---- sorting and choosing keys ------------------------------------------------------------

std::vector<OVKeyString> OVKeyboardSortKeys(const COVKeyboard& keyboard, std::string_view command,
                                            std::vector<OVKeyString> keys)
{
    if (keys.size() < 2)
        return keys;
    const auto preferred = keyboard.m_menuKeyOfCommand.find(command);
    std::sort(keys.begin(), keys.end());
    if (preferred != keyboard.m_menuKeyOfCommand.end()) {
        const auto at = std::find(keys.begin(), keys.end(), preferred->second);
        if (at != keys.end())
            std::rotate(keys.begin(), at, at + 1);
    }
    return keys;
}

// Takes the first eligible key that is not native to the command. "@?" is only a last resort: with
// "@?" and F1 in the list, F1 is returned although it sorts later.
std::optional<OVKeyString> OVKeyboardMenuKey(std::string_view command, const std::vector<OVKeyString>& sorted)
{
    bool help = false;
    for (const OVKeyString& key : sorted) {
        if (!OVKeyboardIsEligible(key) || IsNativeOf(command, key))
            continue;
        if (key == u"@?") {
            help = true;
            continue;
        }
        return key;
    }
    return help ? std::optional<OVKeyString>(u"@?") : std::nullopt;
}

std::optional<OVKeyString> OVKeyboardOtherKey(std::string_view command, const std::vector<OVKeyString>& sorted,
                                              const std::optional<OVKeyString>& excluded)
{
    // An empty excluded equals no key, so then only native keys are passed over.
    for (const OVKeyString& key : sorted)
        if (key != excluded && !IsNativeOf(command, key))
            return key;
    return std::nullopt;
}

void OVKeyboardSetBadge(COVMenuItem& item, const std::optional<OVKeyString>& key)
{
    const std::string text = key ? OVKeyboard::TextOfKey(*key) : std::string();
    if (item.badge != text)
        item.badge = text;
}

// ---- applying a map -------------------------------------------------------------------------

void OVKeyboardApplyMap(COVKeyboard& keyboard, const COVKeyMap& keys)
{
    keyboard.m_appliedMap = keys;
    ++keyboard.m_appliedGeneration;
    // The commands are views into the caller's map, which must stay unchanged until the function
    // returns.
    std::map<std::string_view, std::vector<OVKeyString>> byCommand;
    for (const auto& [key, command] : keys)
        byCommand[command].push_back(key);
    std::unordered_map<OVKeyString, std::string> applied;
    std::set<OVKeyString> textOnly, blocked;
    std::unordered_map<OVKeyString, std::pair<std::string, COVKeyboard::CItem>> shown;
    applied.reserve(keys.size());
    for (const auto& [command, items] : keyboard.m_itemsByCommand) {
        const COVKeyboard::CItem first = items.front();
        const auto found = byCommand.find(command);
        const std::vector<OVKeyString> sorted =
            OVKeyboardSortKeys(keyboard, command, found == byCommand.end() ? std::vector<OVKeyString>() : found->second);
        // Items outside the menu show no key, so all their non-native keys go to the applied keys
        // below.
        const std::optional<OVKeyString> menuKey =
            first.inMenu ? OVKeyboardMenuKey(command, sorted) : std::optional<OVKeyString>();
        SetKeyEquivalent(*first.item, menuKey);
        if (menuKey)
            shown.insert_or_assign(*menuKey, std::pair(command, first));
        if (first.inMenu) {
            std::optional<OVKeyString> hint = menuKey;
            keyboard.m_hintKeys.erase(first.item);
            // When no key qualifies for the menu, the first other key, for example Tab, is kept as
            // a hint for ShownKeyOf.
            if (!menuKey) {
                hint = OVKeyboardOtherKey(command, sorted, std::nullopt);
                if (hint)
                    keyboard.m_hintKeys.insert_or_assign(first.item, *hint);
            }
            // The badge shows a further key, never the one already shown or hinted. With "@b" and
            // "@k" the menu shows "@b" and the badge "@k"; with only one usable key the badge is
            // empty.
            OVKeyboardSetBadge(*first.item, OVKeyboardOtherKey(command, sorted, hint));
        }
        // Further items of the same command are left without key or badge, so that a key appears
        // on one item only.
        for (size_t i = 1; i < items.size(); ++i) {
            SetKeyEquivalent(*items[i].item, std::nullopt);
            OVKeyboardSetBadge(*items[i].item, std::nullopt);
        }
        for (const OVKeyString& key : sorted) {
            if (key == menuKey || IsNativeOf(command, key))
                continue;
            applied.insert_or_assign(key, command);
            // Keys of commands outside the menu act only in a pane, even with Control; so do
            // ineligible keys of menu commands.
            if (!first.inMenu || !OVKeyboardIsEligible(key))
                textOnly.insert(key);
        }
    }
    // List commands take their keys straight from the map, even if their entry does not exist now;
    // running one then fails in OVKeyboardRunCommand.
    for (const auto& [command, commandKeys] : byCommand) {
        if (!OVKeyboardIsListCommand(command))
            continue;
        for (const OVKeyString& key : commandKeys) {
            applied.insert_or_assign(key, std::string(command));
            if (!OVKeyboardIsEligible(key))
                textOnly.insert(key);
        }
    }
    // A native key that the map no longer binds must be swallowed in a pane, or the pane would go
    // on acting on it by itself.
    for (const auto& [key, command] : OVKeyTableNativeKeys())
        if (!keys.count(key) && keyboard.HasItems(command))
            blocked.insert(key);
    for (const auto& [key, item] : keyboard.m_systemItemsByKey) {
        const auto taken = keys.find(key);
        // A system item gives up its key while the map binds it to a command, and gets it back
        // with the first map that does not.
        if (taken != keys.end() && !taken->second.empty()) {
            SetKeyEquivalent(*item, std::nullopt);
        } else {
            SetKeyEquivalent(*item, key);
            shown.try_emplace(key, std::pair(std::string(), COVKeyboard::CItem {item, true}));
        }
    }
    std::unordered_map<OVKeyString, COVKeyboard::CDispatch> dispatch;
    dispatch.reserve(applied.size() + shown.size() + blocked.size());
    // Applied keys are written over shown ones, while blocked keys only fill gaps, so a block
    // never hides a key that has a command.
    for (const auto& [key, entry] : shown)
        dispatch[key] = {entry.first, entry.second, true, false, false};
    for (const auto& [key, command] : applied) {
        const auto items = keyboard.m_itemsByCommand.find(command);
        // A list command has no item; the null pointer makes HandleKeyEvent run it by name.
        const COVKeyboard::CItem item =
            items == keyboard.m_itemsByCommand.end() ? COVKeyboard::CItem {nullptr, false} : items->second.front();
        dispatch[key] = {command, item, false, textOnly.count(key) != 0, false};
    }
    for (const OVKeyString& key : blocked)
        dispatch.try_emplace(key, COVKeyboard::CDispatch {{}, {nullptr, false}, false, false, true});
    keyboard.m_appliedKeys = std::move(applied);
    keyboard.m_textOnlyKeys = std::move(textOnly);
    keyboard.m_blockedNativeKeys = std::move(blocked);
    keyboard.m_shownKeys = std::move(shown);
    keyboard.m_dispatch = std::move(dispatch);
    // Told last, when all the tables already describe the new map and the host may query them.
    keyboard.m_host.KeysApplied();
}

OVKeyString COVKeyboard::ShownKeyOf(const COVMenuItem& item) const
{
    if (!item.keyEquivalent.empty())
        return Utf8ToU16(item.keyEquivalent);
    // Hints are found by the item's address, so only the service's own items have one, not copies
    // of them.
    const auto hint = m_hintKeys.find(&item);
    return hint == m_hintKeys.end() ? OVKeyString() : hint->second;
}

// Native keys left to the pane and blocked keys do not count as assigned.
bool COVKeyboard::AssignsKey(std::u16string_view key) const
{
    const OVKeyString k(key);
    return m_appliedKeys.count(k) || m_shownKeys.count(k);
}

// ---- dispatch -------------------------------------------------------------------------------

bool OVKeyboardRunCommand(COVKeyboard& keyboard, std::string_view command)
{
    if (command.empty())
        return false;
    if (OVKeyboardIsListCommand(command)) {
        std::string error;
        if (OVRunListEntry(command, error))
            return true;
        // A string_view need not end in a null character, so its length is passed along.
        std::fprintf(stderr, "Orvane: %.*s: %s\n", int(command.size()), command.data(), error.c_str());
        return false;
    }
    const auto it = keyboard.m_itemsByCommand.find(command);
    if (it == keyboard.m_itemsByCommand.end())
        return false;
    const COVKeyboard::CItem& first = it->second.front();
    return keyboard.m_host.RunItem(*first.item, command, first.inMenu);
}

// A pane command typed into a text widget other than a pane goes on to that widget (its own
// word moves and deletions), rather than being eaten by a command that finds no pane.
bool COVKeyboard::RunShownKey(const CItem& item, const std::string& command)
{
    if (item.item->action == "paneCommand:" && m_host.Focus() == IOVKeyboardHost::CFocus::TextWidget)
        return false;
    return m_host.RunItem(*item.item, command, item.inMenu);
}

// True means the key is used up; false lets it go on to the focused widget. While a modal is
// shown, no key is taken.
bool COVKeyboard::HandleKeyEvent(const OVKeyString& key)
{
    const auto it = m_dispatch.find(key);
    if (it == m_dispatch.end() || m_host.ModalShown())
        return false;
    const CDispatch& what = it->second;
    // Shown keys and applied keys that are not limited to text act wherever the focus is, except
    // for the pane commands RunShownKey hands back.
    if (what.shown || (!what.blocked && !what.textOnly)) {
        if (what.item.item)
            return RunShownKey(what.item, what.command);
        return OVKeyboardRunCommand(*this, what.command);
    }
    // Plain keys and blocked natives act only in a pane without marked text.
    if (m_host.Focus() != IOVKeyboardHost::CFocus::Pane)
        return false;
    // Swallowed without running anything.
    if (what.blocked)
        return true;
    // The focus is known to be a pane here, so the text widget test of RunShownKey is not needed.
    return what.item.item ? m_host.RunItem(*what.item.item, what.command, what.item.inMenu)
                          : OVKeyboardRunCommand(*this, what.command);
}

// ---- capture --------------------------------------------------------------------------------

void COVKeyboard::CaptureKeysInField(const void* field, std::function<void(const OVKeyString&)> handler)
{
    // Capture also works before any menu is known: an empty menu still indexes the host's registry
    // items and builds the maps.
    if (!m_bStarted)
        StartWithMenu({});
    if (handler)
        m_captureHandlers.insert_or_assign(field, std::move(handler));
    else
        m_captureHandlers.erase(field);
}

bool COVKeyboard::Capture(const void* field, const OVKeyString& key)
{
    if (m_captureHandlers.empty() || !field || key.empty())
        return false;
    const auto it = m_captureHandlers.find(field);
    if (it == m_captureHandlers.end() || IsBackTab(key))
        return false;
    const auto handler = it->second;  // the handler may end its own capture
    handler(key);
    return true;
}

bool OVKeyboardKeyDownMonitor(COVKeyboard& keyboard, const void* focusedField, const OVKeyString& key)
{
    // Capture comes first, so a key being recorded in a field does not also run its command.
    return keyboard.Capture(focusedField, key) || keyboard.HandleKeyEvent(key);
}

// Searches the given map, which need not be the applied one. The preferred key, if bound, comes
// first.
std::vector<OVKeyString> COVKeyboard::KeysOfCommand(std::string_view command, const COVKeyMap& keys) const
{
    std::vector<OVKeyString> found;
    for (const auto& [key, assigned] : keys)
        if (assigned == command)
            found.push_back(key);
    return OVKeyboardSortKeys(*this, command, std::move(found));
}

// Uses the same test as OVKeyboardApplyMap, so a map can be checked before it is applied; a key
// bound to an empty command takes nothing.
std::vector<std::string> COVKeyboard::SystemShortcutsTakenBy(const COVKeyMap& keys) const
{
    std::vector<std::string> taken;
    for (const auto& [key, item] : m_systemItemsByKey) {
        const auto it = keys.find(key);
        if (it != keys.end() && !it->second.empty())
            taken.push_back(OVLocalized(item->title) + " (" + OVKeyboard::TextOfKey(key) + ")");
    }
    return taken;
}
