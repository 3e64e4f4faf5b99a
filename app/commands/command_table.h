#pragma once
// The application's command table: which command ID is bound to which action, tag and
// object, registered in order (reload entries, the main table, layouts 3-16, find-bar and
// filter-bar buttons, settings pages, the signature saves, customize entries, markers) and
// the entries made while the base menu is built.

#include "app/commands/command_registry.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

/// The registration step a row belongs to.
enum class OVCommandSection { Reload, Main, Layouts, BarButtons, SettingsPages, SignatureSaves, Customize, Markers,
                              BaseMenu };

struct COVCommandRow {
    OVCommandSection section;
    std::string_view id;
    std::string_view action;
    int64_t tag;
    COVCommandObject object;
};

/// Every row of the table in registration order.
std::span<const COVCommandRow> OVCommandTable();

/// Registers rows in order. A row whose ID another of these rows bound to a different
/// action replaces it, as any registration does, and is answered (a typo in table data);
/// debug builds also report it on standard error.
std::vector<std::string> OVRegisterCommandRows(CCommandRegistry& registry, std::span<const COVCommandRow> rows);

/// Registers the whole table (`registerEditorCommands` and the base menu's entries) once;
/// answers the conflicting rows as `OVRegisterCommandRows` does.
std::vector<std::string> OVRegisterEditorCommands(CCommandRegistry& registry);
