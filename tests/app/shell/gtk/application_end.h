#pragma once
// The start and the end of a widget case's editor application inside the case. The start is a
// launch's: the application made under a name no other case of the process has, registered
// and activated (its empty document's window opens), the desktop appearance's first check let
// run (once a process), with a folder of the case's own for its files. The end is a person's quit: the quit path (unless the case quit already), its
// documents closed, then the application ended as the end of a run of it ends it
// (GtkTestEndApplication), and a filter bar a case showed forgotten (it would come back in the
// next case's windows, in any fixture). The end marks nothing: the caller marks its documents
// unchanged or answers their questions first, or the wait for the closed documents fails after
// its bound.

#include "app/commands/toolbar/toolbar_store.h"
#include "app/documents/gtk/document_window.h"
// Xlib's Bool macro, if a case included it first, would break the settings' Bool member.
#pragma push_macro("Bool")
#undef Bool
#include "app/settings/user_defaults.h"
#pragma pop_macro("Bool")
// Xlib's None macro, likewise, would break the appearance's source names.
#pragma push_macro("None")
#undef None
#include "app/settings/gtk/appearance.h"
#pragma pop_macro("None")
#include "app/shell/gtk/ov_application.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/no_application_left.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

/// Lets the desktop appearance's first delayed check run, once a process: it comes a moment
/// after the first launch (once the session bus told whether a portal is there) and loads
/// every document's configuration again. Run at the start, not in the middle of a case, where
/// its read of a configuration file the case damaged would tell the damage in an alert standing
/// over the window the case clicks in, or refill status fields a case counts. Bounded: a
/// desktop whose portal never answers has no check to wait for.
inline void GtkTestSettleAppearance()
{
    static bool settled = false;
    if (std::exchange(settled, true))
        return;
    SpinUntil([] {
        const ov::gtk::OVSystemThemeSource source = ov::gtk::OVSystemThemeSourceNow();  // known (Xlib's None is a macro)
        return source == ov::gtk::OVSystemThemeSource::Portal || source == ov::gtk::OVSystemThemeSource::ThemeName;
    }, 20);
    SpinUntil([] { return ov::gtk::OVSystemThemeChecks() > 0; }, 20);
}

/// Starts a case's own editor application as a launch does: made as "org.orvane.Test.<name><n>",
/// registered, then activated (its empty document's window opens). n numbers the starts of
/// the process (1, 2, ...), so no two starts made through this helper share an id, and is given in *serial
/// when asked for (to name the case's files). app is filled before the register, so the case's
/// end ends it even when the register fails; the failure then carries GLib's words.
inline ::testing::AssertionResult GtkTestStartApplication(OvApplication*& app, const std::string& name,
                                                          int* serial = nullptr)
{
    static int starts = 0;
    const int n = ++starts;
    if (serial)
        *serial = n;
    const std::string id = "org.orvane.Test." + name + std::to_string(n);
    app = ov::gtk::OVNewApplication(id.c_str(), {});
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(app), nullptr, &error)) {
        ::testing::AssertionResult failure = ::testing::AssertionFailure()
                                             << id << " did not register: " << (error ? error->message : "no reason given");
        g_clear_error(&error);
        return failure;
    }
    g_application_activate(G_APPLICATION(app));
    GtkTestSettleAppearance();
    return ::testing::AssertionSuccess();
}

/// Starts the case's application (GtkTestStartApplication) and gives the keys to the window of
/// the one empty document its activation opens: fills window and xid (the window's X id, as
/// xdotool names it); a failure says which of these did not come.
inline ::testing::AssertionResult GtkTestStartInItsWindow(OvApplication*& app, const std::string& name,
                                                          GtkWindow*& window, std::string& xid, int* serial = nullptr)
{
    if (::testing::AssertionResult started = GtkTestStartApplication(app, name, serial); !started)
        return started;
    const std::vector<COVQuitDocument> docs = ov::gtk::OVOpenDocuments();
    if (docs.size() != 1)
        return ::testing::AssertionFailure() << "the start opened " << docs.size() << " documents, not one";
    window = ov::gtk::OVDocumentWindow(docs.front().id);
    if (!window)
        return ::testing::AssertionFailure() << "the start's empty document has no window";
    if (!GtkTestFocusWindow(window))
        return ::testing::AssertionFailure() << "the start's window did not become active";
    xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    return ::testing::AssertionSuccess();
}

/// The case's own folder "<name><serial>" below the run's private folder, made.
inline std::filesystem::path GtkTestCaseFolder(const std::string& name, int serial)
{
    const std::filesystem::path folder = GtkTestRoot() / (name + std::to_string(serial));
    std::filesystem::create_directories(folder);
    return folder;
}

/// Writes bytes to path and opens it in app as a user's open does; fills doc (0 when it does
/// not open) and answers once its pane shows, else a failure saying which did not come.
inline ::testing::AssertionResult GtkTestOpenWritten(OvApplication* app, const std::filesystem::path& path,
                                                     const std::string& bytes, uint64_t& doc)
{
    std::ofstream(path, std::ios::binary) << bytes;
    std::string message;
    doc = ov::gtk::OVOpenDocument(GTK_APPLICATION(app), path.string(), message);
    if (!doc)
        return ::testing::AssertionFailure() << path << " did not open: " << message;
    const uint64_t id = doc;
    if (!SpinUntil([id] { return !ov::gtk::OVDocumentPanes(id).empty(); }))
        return ::testing::AssertionFailure() << path << " opened but shows no pane";
    return ::testing::AssertionSuccess();
}

/// A file written with bytes and opened in app (GtkTestOpenWritten), its window then given the
/// keys (GtkTestFocusWindow): the document, 0 when it did not open. A step that does not come
/// fails the case.
inline uint64_t GtkTestOpenInFront(OvApplication* app, const std::filesystem::path& path, const std::string& bytes)
{
    uint64_t id = 0;
    EXPECT_TRUE(GtkTestOpenWritten(app, path, bytes, id));
    if (id) {
        EXPECT_TRUE(GtkTestFocusWindow(ov::gtk::OVDocumentWindow(id))) << "the document's window became active";
    }
    return id;
}

/// Quits app unless it was quit, waits until its documents are closed and ends it inside the
/// case, then forgets a shown filter bar; app is null afterwards (nothing is done for a null
/// one). Its documents must be unchanged or their questions answered by the caller.
inline void GtkTestQuitAndEnd(OvApplication*& app)
{
    if (!app)
        return;
    if (!ov::gtk::OVQuitOf(app).Terminated())
        ov::gtk::OVQuitCheck(app);
    EXPECT_TRUE(SpinUntil([] { return ov::gtk::OVOpenDocuments().empty(); })) << "the quit closed every document";
    GtkTestEndApplication(G_APPLICATION(std::exchange(app, nullptr)));
    OVUserDefaults::Standard().Remove("OVShowFilterBar");
}

/// An application a case makes for itself, quit and ended with the scope however the case
/// ends (a failed assertion returns at once).
struct CCaseApplication {
    OvApplication* app = nullptr;
    CCaseApplication() = default;
    explicit CCaseApplication(OvApplication* made) : app(made) {}
    CCaseApplication(const CCaseApplication&) = delete;
    CCaseApplication& operator=(const CCaseApplication&) = delete;
    ~CCaseApplication() { GtkTestQuitAndEnd(app); }
};

/// A band of the toolbar area (the find bar's, say) as a case wants it, shown or hidden while
/// the scope lasts (or as it is, for a case that changes it itself), and back as the case found
/// it at the scope's end however the case ends.
class CToolbarBandForCase {
public:
    explicit CToolbarBandForCase(OVToolbarBand band) : m_band(band), m_before(OVToolbarBandShown(band)) {}
    CToolbarBandForCase(OVToolbarBand band, bool shown) : CToolbarBandForCase(band) { OVSetToolbarBandShown(band, shown); }
    ~CToolbarBandForCase() { OVSetToolbarBandShown(m_band, m_before); }
    CToolbarBandForCase(const CToolbarBandForCase&) = delete;
    CToolbarBandForCase& operator=(const CToolbarBandForCase&) = delete;

private:
    OVToolbarBand m_band;
    bool m_before;
};
