#pragma once
// The base main menu as data (`base_menu.inc`): the top-level menus and their items with
// action, tag and key equivalent (as a toolkit accelerator). The application menu's items
// live in File ("Quit"), Edit ("Settings…") and Help ("About Orvane"); "Hide", "Show All",
// "Services" and "Check for Updates…" are left out. The New submenu holds one item per
// configuration (the default one with Ctrl+N), Tools → Select Configuration one per
// configuration and "Define Configurations…"; the toolkit side fills both again when the
// configurations change. Reload is the encoding menu (`reopenWithEncoding:`, the code page as
// tag); submenus made elsewhere are empty here. The first item, "Orvane" with no submenu,
// stands for the application menu this desktop has not. The CSV menu lists the separated-values modes after
// "Normal Mode".

#include "app/commands/command_registry.h"

#include <string>
#include <string_view>
#include <vector>

/// The base menu, made once.
const COVMenu& OVBaseMenu();

/// The separated-values mode items: one per mode of `g_SVArray`, in its order, titled with
/// the mode's name (not localized), action `setCsvMode:`, tag the mode's 1-based position.
std::vector<COVMenuItem> OVCsvModeItems();
/// Puts the current mode items into menu (the CSV menu), as after a change of the modes:
/// every item whose action is `setCsvMode:` and whose tag is not 0 is removed, from the last
/// to the first, then the mode items go in at positions 1, 2, … (after "Normal Mode").
void OVRefreshCsvModeItems(COVMenu& menu);

/// The New menu's items (`fillNewMenu`): one per name, titled with the name as it is, action
/// `newDocumentWithConfiguration:`, the name's index as tag and the name as object; the item of defaultName, or
/// the first when none has it, takes `newDocument:` and Ctrl+N instead. No names: one item
/// "New" with `newDocument:` and Ctrl+N.
std::vector<COVMenuItem> OVNewMenuItems(const std::vector<std::u16string>& names, std::u16string_view defaultName);
/// The Select Configuration menu's items: one per name (action `selectConfiguration:`, the
/// name's index as tag, the name as object), a separator and "Define Configurations…" (`defineConfigurations:`).
std::vector<COVMenuItem> OVSelectConfigurationItems(const std::vector<std::u16string>& names);
