#pragma once
// The named menus of the editor ("IDR_CONTEXT_MENU", "IDR_TAB_MENU" ...): the user's
// customised context or tab menu when there is one, else the named menu of the dialog
// resources built with the command registry, each item showing the key the current key map
// gives its command.

#include "app/commands/command_registry.h"
#include "app/dialogs/model/dialog_template.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// A named menu's entries as the registry's template values.
COVTemplateValue OVTemplateOfEntries(std::span<const COVMenuEntry> entries);
/// The ready menu of a named menu; none when there is no such menu. Main thread only.
std::optional<COVMenu> OVEditorMenu(std::string_view name);
/// The command IDs of the named menu no item could be made for (template order, an ID as
/// often as it occurs; IDs beyond the reading limits last); empty without such a menu.
std::vector<std::string> OVEditorMenuMissingCommands(std::string_view name);
