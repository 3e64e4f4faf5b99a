#pragma once
// Stand-in for the owner of the configuration properties dialog: until it lands its keyboard
// page cannot be shown, so "Assign Keyboard Shortcut..." on a toolbar button refuses in words
// and beeps (config_properties.cpp; the owner replaces it and deletes both files).

#include <string>

/// Shows the keyboard page of the configuration's properties at command; false with the words
/// that say why it did not.
bool OVShowKeyboardPageOf(const std::string& configuration, const std::string& command, std::string& refusal);
