#pragma once
// The built-in command rows of the Main, Sort and Markdown bands (toolbar_rows.cpp).

#include <cstdint>

/// One built-in command row of the Main, Sort or Markdown band.
struct OVToolbarCommandInfo {
    const char* command;  // the command ID, null for a separator row
    int32_t image;        // the image number, -1 for none
    const char* action;   // the action the button sends, empty for none
    int64_t tag;
    int popup;            // 0 none, 1 the separated-values separator menu, 2 the heading menu
};

extern const OVToolbarCommandInfo OVToolbarMainRows[42];
extern const OVToolbarCommandInfo OVToolbarSortRows[31];
extern const OVToolbarCommandInfo OVToolbarMarkdownRows[19];
