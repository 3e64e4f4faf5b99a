#pragma once
// The main menu built from the Windows-style menu template "IDR_MAINFRAME": the template
// decides the menus, their order and titles and the order of the commands in them; the shell
// menu's items are reused for the template's commands, the registry makes the others, and
// the shell items the template does not name are merged back beside their old neighbours.

#include "app/commands/command_registry.h"
#include "app/dialogs/model/dialog_template.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// How deep template submenus nest and how many entries a template has before the rest
/// counts as missing commands (a template comes from resource folders the user can edit).
inline constexpr size_t OVMenuTemplateMaxDepth = 16;
inline constexpr size_t OVMenuTemplateMaxEntries = 10000;

/// A template's title as a menu title: the text before the first tab without access-key
/// markers, and a trailing "..." as "…".
std::string OVCleanTemplateTitle(std::string_view title);

/// The template and the command IDs that lay beyond its reading limits (in template order).
struct COVMainMenuTemplate {
    std::vector<COVMenuEntry> entries;
    std::vector<std::string> cutCommands;
};

/// Builds the main menu from shell (the shell menu: its first item, the application menu,
/// stays first) after the template, with the commands of registry. Answers shell unchanged
/// when the template or shell is empty, leaving the out-parameters as they were; otherwise
/// window and help (either may be null) receive the new menus identified "Window" and
/// "Help" (null when the template has none). Registers the "ID_FILE_RELOAD_DEFINED" list
/// first. Main thread only.
COVMenu OVWindowsMainMenu(COVMenu shell, const COVMainMenuTemplate& menuTemplate, CCommandRegistry& registry,
                          std::shared_ptr<COVMenu>* window, std::shared_ptr<COVMenu>* help);
/// The command IDs the last build could place nowhere, in template order (cut ones last);
/// empty before the first build.
const std::vector<std::string>& OVMainMenuMissingCommands();
/// The titles of the shell items the last build merged back, in merge order.
const std::vector<std::string>& OVMainMenuMacItems();

/// The items of the "ID_FILE_RELOAD_DEFINED" list: one per shown encoding in table order
/// (title, action, the code page as tag), without UTF-7, UTF-8, UTF-16 and detection.
std::vector<COVMenuItem> OVEncodingItems(std::string_view action);
