#pragma once
// The hook every command passes through on its way to its action: the crash record's state
// note, the macro recorder's pair of calls and the last-command record.

#include <functional>
#include <string>

struct COVMenuItem;

/// Runs a command's action through the hook. action names the action ("app.terminate"),
/// commandId is the command's ID ("ID_QUIT_ALL") when a menu item sent it, else empty;
/// senderClass and tag describe the sender for the crash record. The macro recorder hears
/// of every command and its outcome in pairs, also when nothing handled it; a handled one
/// sent by a menu item (menuItem, null for other senders) becomes the last command. Answers
/// what perform answered (true: handled).
bool OVRunCommandAction(const std::string& action, const std::string& commandId, const char* senderClass, long tag,
                        const std::function<bool()>& perform, const COVMenuItem* menuItem = nullptr);
