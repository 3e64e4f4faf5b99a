#pragma once
// The end of a widget case's editor application inside the case, as a person's quit ends it:
// the quit path (unless the case quit already), its documents closed, then the application
// ended as the end of a run of it ends it (GtkTestEndApplication). A fixture answers the
// questions of its own windows first; the quit asks nothing (every document is marked
// unchanged).

#include "app/documents/gtk/document_window.h"
#include "app/shell/gtk/ov_application.h"
#include "tests/app/shell/gtk/no_application_left.h"

#include <gtest/gtest.h>

#include <utility>

/// Quits app unless it was quit, waits until its documents are closed and ends it inside the
/// case; app is null afterwards (nothing is done for a null one).
inline void GtkTestQuitAndEnd(OvApplication*& app)
{
    if (!app)
        return;
    if (!ov::gtk::OVQuitOf(app).Terminated())
        ov::gtk::OVQuitCheck(app);
    EXPECT_TRUE(SpinUntil([] { return ov::gtk::OVOpenDocuments().empty(); })) << "the quit closed every document";
    GtkTestEndApplication(G_APPLICATION(std::exchange(app, nullptr)));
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
