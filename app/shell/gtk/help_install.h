#pragma once
// The Help button and F1 of dialogs, sheets and wizards that have a help page. The window keeps
// a page provider (what it shows now, by template name); the Help button at the end of its
// title bar and F1 (or the Help key) without Shift, Control or Alt open that page of the help
// site in the user's language (app/shell/help/help_pages.h), the start page for a name without
// one. Shift+F1 and a window without a provider pass the key on. With no help site set nothing
// is installed.

#include <gtk/gtk.h>

#include <functional>
#include <string>

/// Keeps page (copied, replacing an earlier one) with window, adds the Help button
/// ("help-browser-symbolic", tool tip "Help", named "OVHelpButton") at the end of its header
/// bar (one is made for a decorated window without one) and answers F1 there.
void OVHelpInstall(GtkWindow* window, std::function<std::string()> page);
/// Whether the key was a help key for window and its help was opened.
bool OVHelpHandleKey(GtkWindow* window, guint keyval, GdkModifierType modifiers);
/// The Help button installed on window, or null.
GtkWidget* OVHelpButtonOf(GtkWindow* window);

/// The target of a Help button: it holds its window weakly, and the button holds it, so a
/// closed dialog's button does nothing.
class OVHelpButtonTarget {
public:
    explicit OVHelpButtonTarget(GtkWindow* window = nullptr);
    ~OVHelpButtonTarget();
    OVHelpButtonTarget(const OVHelpButtonTarget&) = delete;
    OVHelpButtonTarget& operator=(const OVHelpButtonTarget&) = delete;

    /// The window, or null once it is gone. The caller gets its own reference (unref it).
    GtkWindow* Window() const;
    void SetWindow(GtkWindow* window);
    /// Opens the help of the window's dialog; false when the window is gone or keeps no page
    /// provider.
    bool HelpClicked(GtkWidget* button = nullptr) const;

private:
    GWeakRef m_window;
};
/// The target of the Help button installed on window, or null.
OVHelpButtonTarget* OVHelpButtonTargetOf(GtkWindow* window);
