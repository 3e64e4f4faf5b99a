#pragma once
// Repeat Last Command: the one recorded menu command of the process, a copy of the item that
// sent it (title, action, tag, object, identifier; no key, no reference to the sender).

#include "app/commands/command_registry.h"

#include <functional>
#include <string_view>

/// Records the command when the action is set, the sender is a menu item and the action is
/// none of those never repeated (the submenu action, Repeat Last Command, the command and
/// option searches, the keyboard map, the list of all commands: the actions the command table
/// binds to these commands, and the same actions by their other names "searchCommands:",
/// "searchOptions:", "showKeyboardMap:", "showAllCommands:"); else leaves the record.
void OVRecordLastCommand(std::string_view action, const COVMenuItem* sender);
/// Whether a command is recorded.
bool OVHasLastCommand();
/// Sends the recorded command again through send (the application's way of sending an
/// item's action); false when none is recorded or send answers false.
bool OVRepeatLastCommand(const std::function<bool(const COVMenuItem&)>& send);
/// The recorded item, null for none.
const COVMenuItem* OVLastCommand();
