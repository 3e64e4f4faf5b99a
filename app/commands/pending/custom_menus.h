#pragma once
// Stand-in for the owner of the customised menus (the menu editor's stored menus): until it
// lands no menu is customised, so the context and tab menus come from their templates
// (custom_menus.cpp; the owner replaces it and deletes both files).

#include "app/commands/command_registry.h"

#include <optional>

/// The kinds of customisable menus the named menus ask for.
inline constexpr int OVCustomMenuContext = 1;
inline constexpr int OVCustomMenuTab = 4;

/// The user's customised menu of a kind; none here.
std::optional<COVMenu> OVCustomMenu(int kind);
