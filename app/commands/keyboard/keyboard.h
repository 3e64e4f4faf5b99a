#pragma once
// The keyboard service without the toolkit: the main menu's items indexed by command, the
// default and Windows-style key maps, a configuration's map read from the user defaults and
// applied (the keys the service runs, the keys menus show, the native keys it blocks), the
// dispatch of a typed key, the capture of keys for key-assignment fields, and the stored maps
// with the key preset. A host hides the toolkit: the focus, the modal state, running an item.

#include "app/commands/command_registry.h"
#include "app/commands/keys/key_strings.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class OVUserDefaults;

/// A key map: key string to command ID (an "ID_" command or a list command).
using COVKeyMap = std::map<OVKeyString, std::string>;

/// What the keyboard service asks of the toolkit (main thread only).
class IOVKeyboardHost {
public:
    /// What holds the keyboard focus of the key's window.
    enum class CFocus { Pane, PaneComposing, TextWidget, Other };
    virtual ~IOVKeyboardHost() = default;
    /// A modal window (or a dialog of the application) is shown: no key is handled.
    virtual bool ModalShown() = 0;
    virtual CFocus Focus() = 0;
    /// The configuration of the active document window's document; none without one.
    virtual std::optional<std::string> MainWindowConfigurationName() = 0;
    /// A new item for the command from the command registry; none when it has no entry.
    virtual std::optional<COVMenuItem> RegistryItem(std::string_view command) = 0;
    /// Runs the item's action with its tag and object when its validation enables it (also a
    /// hidden item); the command is its ID (empty for an item of no table command), inMenu
    /// whether it stands in the main menu. True when it ran.
    virtual bool RunItem(const COVMenuItem& item, std::string_view command, bool inMenu) = 0;
    /// Every configuration name.
    virtual std::vector<std::string> ConfigurationNames() = 0;
    /// A map was applied ("OVKeyboardKeysAppliedNotification").
    virtual void KeysApplied() = 0;
    /// Tells the user, once, the stored key-map values the service does not take, each in
    /// words with its key as a user reads it and its stored name ("Ctrl+Shift+S
    /// (“OVKeyboard > Text > @S”) is bound to ..."); the other keys are kept and the file is
    /// left as it is.
    virtual void StoredKeysNotTaken(const std::vector<std::string>& values) { (void)values; }
};

/// How many values the stored maps hold that are not taken the start alert names one by one
/// (the rest are counted).
inline constexpr size_t OVKeyboardStoredValuesTold = 20;

/// english localized with "%1" and "%2" in it replaced by first and second (the later one
/// first, so neither value's text is taken for a placeholder); a translation that lacks one
/// gives way to the English text.
std::string OVKeyboardWords(std::string_view english, const std::string& first, const std::string& second);

/// The command a menu item stands for: its identifier when it begins "ID_", else the command
/// of its action (`OVCommandOfAction`); empty for neither.
std::string OVKeyboardCommandOfItem(const COVMenuItem& item);
/// Whether a key string has Control ("@") or Super ("^"), or is one function key F1 to F35.
bool OVKeyboardIsEligible(std::u16string_view key);
/// Whether the command is a list command ("ID_MACRO1:", "ID_TOOL1:", "ID_INSERT_SNIPPET1:",
/// "ID_PLUG_IN1:" followed by an entry's identification).
bool OVKeyboardIsListCommand(std::string_view command);
/// Whether a key string read from a stored map can come from a key press: marks in their
/// fixed order, each once, then one character that is no upper-case letter.
bool OVKeyboardIsValidKey(std::u16string_view key);
/// Whether a stored command is one: an "ID_" name of capitals, digits and underscores, or a
/// list command with its entry.
bool OVKeyboardIsValidCommand(std::string_view command);

class COVKeyboard {
public:
    COVKeyboard(IOVKeyboardHost& host, OVUserDefaults& defaults);
    COVKeyboard(const COVKeyboard&) = delete;
    COVKeyboard& operator=(const COVKeyboard&) = delete;

    // ---- start and maps ---------------------------------------------------------------------
    /// Indexes a copy of menu (the service's menu, whose items show the keys), adds a registry
    /// item for every table command without one, builds both preset maps, applies the preset
    /// map and then the main window's configuration, and tells the host the stored values of
    /// any configuration's map it does not take. Every call starts over.
    void StartWithMenu(const COVMenu& menu);
    bool Started() const { return m_bStarted; }
    /// Whether the service indexed items for the command (its menu's or the registry's).
    bool HasItemsOf(std::string_view command) const { return HasItems(command); }
    /// The menu as the service shows it: key equivalents and badges of the applied map.
    const COVMenu& Menu() const { return m_menu; }
    const COVKeyMap& DefaultKeys() const { return m_defaultKeys; }
    const COVKeyMap& WindowsStyleKeys() const { return m_windowsStyleKeys; }
    /// The Windows-style map unless "OVKeyboardPreset" is false (absent is true here), and
    /// only when that map is not empty; else the default map.
    const COVKeyMap& PresetKeys() const;
    /// The map of a configuration: its stored changes over the default map, else the preset.
    COVKeyMap KeysOfConfiguration(const std::optional<std::string>& name) const;
    /// Applies a configuration's map (nothing before start).
    void ApplyConfiguration(std::string_view name);
    void Reapply();
    /// Applies the main window's configuration when it differs from the applied one.
    void MainConfigurationChanged();
    const std::optional<std::string>& AppliedConfiguration() const { return m_appliedConfiguration; }
    /// The whole map applied last (empty before start).
    const COVKeyMap& AppliedMap() const { return m_appliedMap; }
    /// Counts the applications of maps: a reader's index of AppliedMap is current while it
    /// stays the same.
    uint64_t AppliedGeneration() const { return m_appliedGeneration; }
    /// The command the current map gives a key when it can run; none otherwise.
    std::optional<std::string> CommandOfKey(std::u16string_view key) const;
    /// Runs a command as its key would; true when something ran.
    bool PerformCommand(std::string_view command);

    // ---- keys -------------------------------------------------------------------------------
    /// A typed key (its key string): true when the service used it (the key goes no further).
    bool HandleKeyEvent(const OVKeyString& key);
    /// Keys typed into field go to handler instead (Tab and Shift+Tab excepted); starts the
    /// service with an empty menu when it was not started. A null handler ends the capture.
    void CaptureKeysInField(const void* field, std::function<void(const OVKeyString&)> handler);
    /// A key typed into field (the focused field, or null): true when a capturing field took it.
    bool Capture(const void* field, const OVKeyString& key);
    /// The key shown on an item of Menu(): its key equivalent, else its hint key; empty for none.
    OVKeyString ShownKeyOf(const COVMenuItem& item) const;
    /// Whether the applied map gives the key to something the service runs (a command or a
    /// shown menu key).
    bool AssignsKey(std::u16string_view key) const;

    // ---- stored maps and the preset --------------------------------------------------------
    /// Stores a configuration's map as its differences from the default map (no entry when it
    /// equals the preset and nothing is kept) and applies it again when it is in use. Stored
    /// pairs of commands this edition does not know stay for the keys the map leaves at their
    /// default.
    void SetKeysOfConfiguration(const COVKeyMap& keys, std::string_view name);
    /// 0 Mac style, 1 Windows style; 2 and 3 the same with some configuration's map changed.
    int KeyPreset() const;
    /// Selects the style and drops every configuration's changes.
    void ResetAllKeysToWindowsStyle(bool windowsStyle);
    /// Selects the style keeping every configuration's current map.
    void SetPresetWindowsStyle(bool windowsStyle);
    /// "title (key text)" for each menu item of no table command whose key the map takes.
    std::vector<std::string> SystemShortcutsTakenBy(const COVKeyMap& keys) const;
    /// The keys the map gives the command, the preferred one first, the rest in order.
    std::vector<OVKeyString> KeysOfCommand(std::string_view command, const COVKeyMap& keys) const;

    // ---- the applied state (tests read it) --------------------------------------------------
    const std::unordered_map<OVKeyString, std::string>& AppliedKeys() const { return m_appliedKeys; }
    const std::set<OVKeyString>& TextOnlyKeys() const { return m_textOnlyKeys; }
    const std::set<OVKeyString>& BlockedNativeKeys() const { return m_blockedNativeKeys; }

    // The internal steps as the free functions below run them.
    struct CItem {
        COVMenuItem* item;
        bool inMenu;
    };
    friend void OVKeyboardIndexMenu(COVKeyboard& keyboard, COVMenu& menu);
    friend COVKeyMap OVKeyboardPresetMap(const COVKeyboard& keyboard, const COVKeyMap& base, bool windowsStyle);
    friend void OVKeyboardApplyMap(COVKeyboard& keyboard, const COVKeyMap& keys);
    friend bool OVKeyboardRunCommand(COVKeyboard& keyboard, std::string_view command);
    friend std::vector<OVKeyString> OVKeyboardSortKeys(const COVKeyboard& keyboard, std::string_view command,
                                                       std::vector<OVKeyString> keys);
    friend COVKeyMap OVKeyboardCurrentKeys(const COVKeyboard& keyboard);

private:
    bool HasItems(std::string_view command) const { return m_itemsByCommand.count(command) != 0; }
    bool PresetIsWindowsStyle() const;
    /// Whether the command is one this edition runs: a table or list command, or one with items.
    bool KnowsCommand(const std::string& command) const;
    /// The configuration's stored changes (none without an entry that is a map).
    std::optional<COVKeyMap> StoredChanges(const std::string& name) const;
    /// The map stored changes give: the default map with them (Quit keeps its key).
    COVKeyMap KeysOfChanges(const COVKeyMap& changes) const;
    /// Tells the host what the stored maps of every configuration hold that is not taken.
    void TellStoredKeysNotTaken() const;
    bool RunShownKey(const CItem& item, const std::string& command);

    IOVKeyboardHost& m_host;
    OVUserDefaults& m_defaults;
    bool m_bStarted = false;
    COVMenu m_menu;
    std::deque<COVMenuItem> m_registryItems;  // items of no menu (stable addresses)
    std::map<std::string, std::vector<CItem>, std::less<>> m_itemsByCommand;
    std::map<std::string, OVKeyString, std::less<>> m_menuKeyOfCommand;
    std::map<OVKeyString, COVMenuItem*> m_systemItemsByKey;
    std::set<std::string, std::less<>> m_commandSet;
    COVKeyMap m_defaultKeys, m_windowsStyleKeys;
    std::unordered_map<OVKeyString, std::string> m_appliedKeys;
    std::set<OVKeyString> m_textOnlyKeys, m_blockedNativeKeys;
    /// Keys the menu shows: the key equivalent of a command's first item (the command) and of a
    /// system item keeping its key (the empty command); the service runs their items.
    std::unordered_map<OVKeyString, std::pair<std::string, CItem>> m_shownKeys;
    std::map<const COVMenuItem*, OVKeyString> m_hintKeys;
    /// What a key does, from the four sets above in one table (one lookup per typed key).
    struct CDispatch {
        std::string command;
        CItem item {nullptr, false};  ///< the item that runs it (null for a list command)
        bool shown = false, textOnly = false, blocked = false;
    };
    std::unordered_map<OVKeyString, CDispatch> m_dispatch;
    std::optional<std::string> m_appliedConfiguration;
    COVKeyMap m_appliedMap;
    uint64_t m_appliedGeneration = 0;
    std::map<const void*, std::function<void(const OVKeyString&)>> m_captureHandlers;
};

/// The keyboard service's own steps.
void OVKeyboardIndexMenu(COVKeyboard& keyboard, COVMenu& menu);
/// The base map without the table's commands, plus the keys of the chosen column of every
/// table command that has items.
COVKeyMap OVKeyboardPresetMap(const COVKeyboard& keyboard, const COVKeyMap& base, bool windowsStyle);
void OVKeyboardApplyMap(COVKeyboard& keyboard, const COVKeyMap& keys);
/// Runs a command: a list command through its owner, else its first item; false when nothing ran.
bool OVKeyboardRunCommand(COVKeyboard& keyboard, std::string_view command);
/// With two or more keys: the command's preferred key first, the others in ascending order.
std::vector<OVKeyString> OVKeyboardSortKeys(const COVKeyboard& keyboard, std::string_view command,
                                            std::vector<OVKeyString> keys);
/// The first eligible key that is not native to the command; Control+? only when no other
/// qualifies; none when none does.
std::optional<OVKeyString> OVKeyboardMenuKey(std::string_view command, const std::vector<OVKeyString>& sorted);
/// The first key that is not excluded and not native to the command.
std::optional<OVKeyString> OVKeyboardOtherKey(std::string_view command, const std::vector<OVKeyString>& sorted,
                                              const std::optional<OVKeyString>& excluded);
/// The item's badge shows the key's text (nothing is drawn: menus of the toolkit have none).
void OVKeyboardSetBadge(COVMenuItem& item, const std::optional<OVKeyString>& key);
/// The map of the applied configuration, else of the main window's, else the preset map.
COVKeyMap OVKeyboardCurrentKeys(const COVKeyboard& keyboard);
/// The process's keyboard service that catalogue, other menus and tool tips read; null (the
/// default) reads as a service not started. The toolkit's service sets itself; tests set theirs.
COVKeyboard* OVKeyboardShared();
void OVKeyboardSetShared(COVKeyboard* keyboard);
/// What the key-down controller runs: a capturing field takes the key first, then the map.
bool OVKeyboardKeyDownMonitor(COVKeyboard& keyboard, const void* focusedField, const OVKeyString& key);
