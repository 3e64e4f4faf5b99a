#pragma once
// OVAboutWindowController: the About window (Help > About Orvane), built at every showing from
// the template "IDD_ABOUTBOX": the product, the version, the copyright notice, the home page
// link, the credits of the libraries the editor is built with (their versions read at run time
// where a library tells one), the licences link and the system-information box with the
// distribution text. It is shown modally over the window modal dialogs use as parent (no
// nested loop); OK, Escape, Return and keypad Enter close it. Main thread only.

#include "app/dialogs/gtk/dialog_view.h"
#include "app/shell/gtk/gobject_ptr.h"

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace ov::gtk {

class OVAboutWindowController {
public:
    /// The one controller, made on first use and kept for the process.
    static OVAboutWindowController& Shared();
    /// The class-wide distribution text (empty until set; the launch sets it).
    static const std::string& Distribution();
    static void SetDistribution(std::string text);
    /// The distribution text of this system: its PRETTY_NAME, the GTK and GLib run-time
    /// versions and the display backend.
    static std::string SystemDistribution();
    /// The home page for the interface language (empty: none is set).
    static std::string HomeURL();
    /// Opens links through opener instead of the default browser (nothing: the browser).
    static void SetLinkOpenerForTests(std::function<void(const std::string&)> opener);

    /// Rebuilds the window's content from the template.
    void Rebuild();
    /// Rebuilds, then shows the window modally over OVModalParentWindow().
    void ShowAbout();
    /// The action of the two links: opens the address kept on sender; nothing without one.
    void OpenLink(GtkWidget* sender);
    /// The action of the template's controls: "IDOK" closes the window.
    void ControlClicked(const std::string& id, GtkWidget* sender);
    /// Rebuilds, then the texts the window shows in the order they were placed.
    std::vector<std::string> TextsForTests();
    /// Closes the window when it is shown.
    void Close();

    GtkWindow* Window() const { return m_window ? GTK_WINDOW(m_window.Get()) : nullptr; }
    OvDialogView* DialogView() const { return m_view; }

private:
    OVAboutWindowController();
    void SetText(GtkWidget* control, const std::string& text);
    void MakeLink(GtkWidget* control, const std::string& title, const std::string& url);

    GObjectPtr<GtkWidget> m_window;
    OvDialogView* m_view = nullptr;
    std::vector<std::string> m_texts;
};

}  // namespace ov::gtk
