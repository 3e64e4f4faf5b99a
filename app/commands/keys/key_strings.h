#pragma once
// Key strings: the one spelling of a key with its modifiers that key maps, key events and
// menu key equivalents are compared by; key names (the key table's notation), key events as
// integers, display text in the toolkit's accelerator-label form, and accelerator text.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct COVMenu;
struct COVMenuItem;

/// A key string is zero to four marks in the fixed order "^", "~", "$", "@", then the key
/// text: one character, letters in lower case; keys that type no character are the
/// function-key characters of the private-use range (U+F700 up: arrows, F1 to F35, Home ...),
/// Return, Tab, Backspace (U+007F) and Escape their control characters, and the back-tab
/// character U+0019 stands for Shift+Tab without "$". The format is the one key maps of every
/// edition store. On Linux "@" is Control, "~" Alt, "$" Shift and "^" Super.
using OVKeyString = std::u16string;

/// The modifier masks of key strings: the toolkit's state bits.
namespace ov::keymods {
inline constexpr uint32_t Shift = 0x1, Control = 0x4, Alt = 0x8, Super = 0x4000000;
inline constexpr uint32_t All = Shift | Control | Alt | Super;
}  // namespace ov::keymods

/// The key string of a key name: marks ("^", "~", "$", "@") in any order and with repeats,
/// then one character, "F1" to "F35" or a named key ("Left", "PgUp", "Del", "Back", "Ret",
/// "Tab", "BackTab", "Esc" ...). A mark in the last place is the key itself ("^^" is Control
/// with the "^" key). The number after "F" may have leading white space and a sign and ends
/// at the first other character ("F1x" is F1); any number past 35, however long, is invalid.
/// None for an invalid name; a leading "*" (the table's native mark) is not accepted.
std::optional<OVKeyString> OVKeyOfName(std::u16string_view name);

/// A menu key equivalent: the key text and the modifier mask (`ov::keymods`).
struct COVKeyEquivalent {
    std::u16string characters;
    uint32_t modifiers = 0;
    bool operator==(const COVKeyEquivalent&) const = default;
};
/// Splits a key string: marks are read from the start while at least one more character
/// follows, in any order; the rest is the key text. The inverse of `KeyOfCharacters`. It
/// reads no key names ("@F5" is the key text "F5" with Control).
COVKeyEquivalent OVKeyEquivalentOfKey(std::u16string_view key);

/// The toolkit's key name of one character beyond ASCII ("odiaeresis" for U+00F6,
/// "Cyrillic_zhe" for U+0436); empty when it has none.
using OVKeysymNamer = std::string (*)(char32_t character);
/// The accelerator text of a key string for a menu's "accel" attribute ("<Control><Shift>z").
/// A key text of one character beyond ASCII (a key of another keyboard layout: "@ö") is
/// named by keysymOf; empty for an empty key text, for such a key without a namer, for a
/// character the toolkit has no key name for, and for one that shows nothing (its key text is
/// its code, "Ctrl+U+00AD", which no toolkit label says: the menu shows no key for it).
std::string OVAcceleratorOfKey(std::u16string_view key, OVKeysymNamer keysymOf = nullptr);

/// The keyboard service's conversions (its key maps and dispatch are built on them).
class OVKeyboard {
public:
    /// The key string of a key press: keyval as the event reports it, unshiftedKeyval the
    /// keyval of the same key with no modifiers, state and consumed the event's modifier
    /// state and the modifiers its translation used. groupKeyvals are the keyvals of the
    /// key's keycode at its first level in each layout group, in group order: with Control,
    /// Alt or Super held and a keyval that is not Latin (a Cyrillic or Greek layout), the
    /// first Latin one stands in, so Control+C is "@c" on every layout. None for a key that
    /// types no character and has no function-key character (a modifier key alone).
    /// Shift+A gives "$a", Caps Lock with A "a"; Shift with a key whose shifted character
    /// differs is dropped for that character (Shift+3 is "#" on a US layout, Shift+Tab the
    /// back-tab character) but kept on function keys (Shift+F3 is "$" U+F706).
    static std::optional<OVKeyString> KeyOfEvent(uint32_t keyval, uint32_t unshiftedKeyval, uint32_t state,
                                                 uint32_t consumed, std::span<const uint32_t> groupKeyvals = {});
    /// The key string of characters with the Shift, Control, Alt and Super bits of modifiers
    /// (other bits ignored): one upper-case character becomes its lower case with Shift.
    /// None for empty characters.
    static std::optional<OVKeyString> KeyOfCharacters(std::u16string_view characters, uint32_t modifiers);
    /// The display text of a key string as the toolkit labels accelerators: "Shift+Ctrl+Z",
    /// "Ctrl+" and the localized "Space", "Shift+Tab" for the back-tab character, "F5",
    /// "Page Up"; a character that shows nothing (a soft hyphen, a no-break space, a control
    /// character) by its code ("Ctrl+U+00AD"); other key text in upper case.
    static std::string TextOfKey(std::u16string_view key);

    // ---- the command catalogue and keys on other menus (app/commands/keyboard/catalogue.cpp;
    // they read the shared keyboard service, `OVKeyboardShared`) ---------------------------------
    /// The 16 names of the top-level menus of "IDR_MAINFRAME_TOP" by position; a position the
    /// template has no non-empty menu at is named by its number ("14").
    static std::vector<std::string> Categories();
    /// The display name of a category: 16 to 18 the tools, My Macros and snippets (their
    /// strings, else the English names), 0 to 15 from Categories, anything else empty.
    static std::string NameOfCategory(int64_t category);
    /// The commands of a category without duplicates: the owners' entries for 16 to 18, the
    /// enabled plug-ins and then table rows for 13, else the table's rows of that category
    /// whose command the service has items for (none before the service starts).
    static std::vector<std::string> CommandsOfCategory(int64_t category);
    /// 17 My Macros, 18 snippets, 16 tools, 13 plug-ins, else the category of the command's
    /// first table row; -1 for none.
    static int64_t CategoryOfCommand(std::string_view command);
    /// The display title: the list entry's title, else the title part (after the line feed) of
    /// the command's string, else the command's menu title, else the ID itself.
    static std::string TitleOfCommand(std::string_view command);
    /// The description: the list entry's (a tool's command line), else the part of the
    /// command's string before the line feed (the whole string without one); empty for none.
    static std::string DescriptionOfCommand(std::string_view command);
    /// Shows the current map's keys on every item of menu and its submenus.
    static void ShowKeysInMenu(COVMenu& menu);
    /// Shows the command's current key on the item (none for an empty command or before the
    /// service starts).
    static void ShowKeyOfCommand(std::string_view command, COVMenuItem& item);
    /// Shows the command's key of keys (null: none) on the item: key equivalent and badge.
    static void ShowKeyOfCommand(std::string_view command, COVMenuItem& item,
                                 const std::map<OVKeyString, std::string>* keys);
    /// "text (key text)" with the command's current key; text unchanged for an empty command,
    /// before the service starts or without a key.
    static std::string ToolTip(std::string_view text, std::string_view command);
};
