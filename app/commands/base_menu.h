#pragma once
// The base main menu as data (`base_menu.inc`): the top-level menus and their items with
// action, tag and key equivalent (as a toolkit accelerator). The application menu's items
// live in File ("Quit"), Edit ("Settings…") and Help ("About Orvane"); "Hide", "Show All",
// "Services" and "Check for Updates…" are left out. The New submenu holds one item per
// configuration (only "Text" for now, Ctrl+N); Reload is the encoding menu, filled by the
// toolkit side; submenus made elsewhere are empty here.

#include "app/commands/command_registry.h"

/// The base menu, made once.
const COVMenu& OVBaseMenu();
