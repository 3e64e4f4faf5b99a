#pragma once
// The end of a widget case's editor application inside the case, as a person's quit ends it:
// the quit path (unless the case quit already), its documents closed, then the application
// ended as the end of a run of it ends it (GtkTestEndApplication), and a filter bar a case
// showed forgotten (it would come back in the next case's windows, in any fixture). The helper
// marks nothing: the caller marks its documents unchanged or answers their questions first,
// or the wait for the closed documents fails after its bound.

#include "app/documents/gtk/document_window.h"
// Xlib's Bool macro, if a case included it first, would break the settings' Bool member.
#pragma push_macro("Bool")
#undef Bool
#include "app/settings/user_defaults.h"
#pragma pop_macro("Bool")
#include "app/shell/gtk/ov_application.h"
#include "tests/app/shell/gtk/no_application_left.h"

#include <gtest/gtest.h>

#include <utility>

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
