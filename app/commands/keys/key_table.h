#pragma once
// The built-in key table (`key_table.inc`): the default and Windows-style keys of 198
// commands, the native keys the text view handles by itself, and the keys the desktop keeps.

#include "app/commands/keys/key_strings.h"

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// The key strings of a table cell in cell order: the cell is split at single spaces, empty
/// pieces are skipped, a leading "*" is stripped, each piece is read with `OVKeyOfName`; each
/// "*"-marked key string is also appended to nativeKeys when given. A piece that does not
/// read is skipped and reported once on standard error (the table's own cells all read).
std::vector<OVKeyString> KeysOfColumn(std::u16string_view cell, std::vector<OVKeyString>* nativeKeys = nullptr);

/// The 198 command IDs of the table, in table order.
std::span<const std::string_view> OVKeyTableCommands();

/// Command ID to the key strings of its cell, one entry for every row: the default cell, or
/// with windowsStyle the Windows-style cell where the row has one. An empty list means no
/// key in that style. A new map on each call.
std::map<std::string, std::vector<OVKeyString>, std::less<>> OVKeyTableKeys(bool windowsStyle);

/// Native key string to its command ID, from the default cells only. Built on first use
/// (from any thread) and shared for the life of the process.
const std::map<OVKeyString, std::string_view>& OVKeyTableNativeKeys();

/// The key strings the Linux desktop takes for itself, in order: Alt+Tab, Alt+Shift+Tab,
/// Alt+F2, Alt+F4, Ctrl+Alt+Delete, Ctrl+Alt+T, Ctrl+Alt+Left and Ctrl+Alt+Right. (Super
/// combinations differ from desktop to desktop and are not listed.)
std::vector<OVKeyString> OVKeyTableReservedKeys();

/// One row of the table as data.
struct COVKeyTableRow {
    std::string_view command;
    std::u16string_view defaultKeys;
    const char16_t* windowsKeys;  ///< null: as the default cell
};
std::span<const COVKeyTableRow> OVKeyTableRows();
