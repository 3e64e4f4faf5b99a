#pragma once
// Stand-in for the owner of the toolbar buttons' clicks, their validation and their menus:
// until it lands a click on a button (or on its drop-down part) runs nothing and says so in
// words (toolbar_clicks.cpp; the owner replaces it and deletes both files). The chevron's
// menu runs the hidden buttons' commands already.

#include <string>

/// A click on the button of command (dropDown: on its drop-down part); false with the words
/// that tell the user why nothing ran.
bool OVToolbarButtonClicked(const std::string& command, bool dropDown, std::string& refusal);
