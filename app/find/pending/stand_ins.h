#pragma once
// Stand-ins for the find panel that later work owns: each answers the way its callers fall
// back when the panel is not there (the owner deletes this file).

#include <string>

// The find panel (find_panel.cpp).
class OVFindPanel {
public:
    /// Shows the advanced find options over window: empty when shown, else the words of the
    /// refusal for the status bar. Here always the refusal, since the panel that holds them is
    /// not built yet.
    static std::string ShowAdvancedForWindow(void* window);
    /// Shows the panel on its replace page (replace) and batch page (batch); whether it was
    /// shown. Here never: the panel is not built yet, and the caller beeps.
    static bool ShowReplaceBatch(bool replace, bool batch);
};
