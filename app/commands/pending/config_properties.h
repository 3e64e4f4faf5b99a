#pragma once
// Stand-in for the owner of the configuration properties dialog: until it lands its keyboard
// and tab and indent pages cannot be shown, so "Assign Keyboard Shortcut..." on a toolbar button
// and the Tab Columns and Indent Columns buttons themselves refuse in words and beep (their
// drop-downs set the columns: config_properties.cpp; the owner replaces it and deletes both
// files).

#include <string>

/// Shows the keyboard page of the configuration's properties at command; false with the words
/// that say why it did not.
bool OVShowKeyboardPageOf(const std::string& configuration, const std::string& command, std::string& refusal);
/// Shows the tab and indent page of the configuration's properties (indent: at the indent
/// columns); false with the words that say why it did not.
bool OVShowTabIndentPageOf(const std::string& configuration, bool indent, std::string& refusal);
