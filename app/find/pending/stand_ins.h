#pragma once
// Stand-ins for the find panel and the batch list that later work owns: each answers the way
// the find bar falls back when the panel or list is not there (one file per owner; the owner
// deletes its file).

#include <string>
#include <vector>

// The find panel (find_panel.cpp).
class OVFindPanel {
public:
    /// Shows the advanced find options over window: empty when shown, else the words of the
    /// refusal for the status bar. Here always the refusal, since the panel that holds them is
    /// not built yet.
    static std::string ShowAdvancedForWindow(void* window);
};

// The batch list (batch_panel.cpp).
class OVBatchPanel {
public:
    /// The find texts of the shared batch list's items, in order. Here none: the batch list
    /// store is not built yet, so the syntax menus offer no batch items.
    static std::vector<std::string> ItemFinds();
};
