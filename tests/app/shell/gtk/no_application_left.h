#pragma once
// The check the widget tests' mains install: every application a case registered ends with
// the case, as g_application_run ends one (its "shutdown" emitted, its last reference let go).
// An application left alive keeps its name and its objects on the session bus (a later case
// registering the same name fails: "An object is already exported") and stays the process's
// default application (the editor then looks for its windows there). One still alive after
// its end (the main loop turned until the patience is out) is named and fails the run.
//
// A fixture ends its application itself with GtkTestEndApplication, inside the case: a
// critical or a hang in the editor's shutdown is then the case's, and the next case starts
// with no application of an earlier one. One still alive when its case has ended (its fixture
// never ended it) is named, ended by the check as a run's end would, and fails the run.

#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ov_test_detail {

inline bool WeakRefCleared(GWeakRef* weak)
{
    GObject* held = G_OBJECT(g_weak_ref_get(weak));
    if (held)
        g_object_unref(held);
    return !held;
}

}  // namespace ov_test_detail

/// Ends app as a run of it ends (its "shutdown", then the caller's reference let go) and fails
/// the case when something still holds it once the main loop has turned (a release may wait a
/// turn or more under load).
inline void GtkTestEndApplication(GApplication* app)
{
    ASSERT_NE(app, nullptr);
    GWeakRef weak;
    g_weak_ref_init(&weak, app);
    const std::string id = g_application_get_application_id(app) ? g_application_get_application_id(app) : "";
    g_signal_emit_by_name(app, "shutdown");
    g_object_unref(app);
    const bool gone = SpinUntil([&weak] { return ov_test_detail::WeakRefCleared(&weak); }, GtkTestPatience);
    g_weak_ref_clear(&weak);
    EXPECT_TRUE(gone) << "the application " << id << " is still held after its end";
}

class CNoApplicationOutlivesItsCase : public ::testing::EmptyTestEventListener {
public:
    /// Appends a new listener to the run's (which own it); the listener, to ask after the run.
    /// Installed before the documents' check: gtest ends listeners in reverse order, so the
    /// documents are closed before the applications end.
    static const CNoApplicationOutlivesItsCase& Install()
    {
        auto* listener = new CNoApplicationOutlivesItsCase;
        ::testing::UnitTest::GetInstance()->listeners().Append(listener);
        // The signals exist once the class does.
        g_type_class_unref(g_type_class_ref(G_TYPE_APPLICATION));
        listener->m_startupHook =
            g_signal_add_emission_hook(g_signal_lookup("startup", G_TYPE_APPLICATION), 0, OnStartup, listener, nullptr);
        listener->m_shutdownHook =
            g_signal_add_emission_hook(g_signal_lookup("shutdown", G_TYPE_APPLICATION), 0, OnShutdown, listener, nullptr);
        return *listener;
    }
    /// gtest deletes its listeners at the exit: the hooks must not outlive this one.
    ~CNoApplicationOutlivesItsCase() override
    {
        g_signal_remove_emission_hook(g_signal_lookup("startup", G_TYPE_APPLICATION), m_startupHook);
        g_signal_remove_emission_hook(g_signal_lookup("shutdown", G_TYPE_APPLICATION), m_shutdownHook);
    }
    /// The run's status, failed when a case did not end its application (named RunStatus: X11
    /// headers make Status a macro).
    int RunStatus(int status) const
    {
        if (!m_bFailed)
            return status;
        std::fprintf(stderr, "a case did not end its application or left it alive (named above): the run fails\n");
        return 1;
    }

private:
    struct CStarted {
        explicit CStarted(GObject* app)
        {
            const char* name = g_application_get_application_id(G_APPLICATION(app));
            id = name ? name : "";
            g_weak_ref_init(&weak, app);
        }
        ~CStarted() { g_weak_ref_clear(&weak); }
        GWeakRef weak;
        std::string id;
        bool shutDown = false;
    };

    CStarted* Find(GObject* app)
    {
        for (const auto& started : m_started)
            if (GObject* held = G_OBJECT(g_weak_ref_get(&started->weak))) {
                g_object_unref(held);
                if (held == app)
                    return started.get();
            }
        return nullptr;
    }
    static GObject* Instance(guint count, const GValue* params)
    {
        return count > 0 && G_VALUE_HOLDS_OBJECT(&params[0]) ? G_OBJECT(g_value_get_object(&params[0])) : nullptr;
    }
    static gboolean OnStartup(GSignalInvocationHint*, guint count, const GValue* params, gpointer data)
    {
        auto* self = static_cast<CNoApplicationOutlivesItsCase*>(data);
        if (GObject* app = Instance(count, params); app && !self->Find(app))
            self->m_started.push_back(std::make_unique<CStarted>(app));
        return TRUE;
    }
    static gboolean OnShutdown(GSignalInvocationHint*, guint count, const GValue* params, gpointer data)
    {
        if (CStarted* started = static_cast<CNoApplicationOutlivesItsCase*>(data)->Find(Instance(count, params)))
            started->shutDown = true;
        return TRUE;
    }

    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        for (const auto& started : std::exchange(m_started, {})) {
            GObject* app = G_OBJECT(g_weak_ref_get(&started->weak));
            if (!app)
                continue;
            std::fprintf(stderr, "the case %s.%s did not end its application %s inside the case (GtkTestEndApplication)\n",
                         info.test_suite_name(), info.name(), started->id.c_str());
            m_bFailed = true;
            // The toolkit holds an application it started (its actions in the windows' action
            // muxer) until its shutdown, the end of a run of it.
            if (!started->shutDown)
                g_signal_emit_by_name(app, "shutdown");
            g_object_unref(app);
            // A release may wait for a turn of the main loop (or several, under load).
            if (!SpinUntil([&started] { return ov_test_detail::WeakRefCleared(&started->weak); }, GtkTestPatience)) {
                std::fprintf(stderr, "the case %s.%s left its application %s alive after its end\n", info.test_suite_name(),
                             info.name(), started->id.c_str());
                m_bFailed = true;
            }
        }
    }

    std::vector<std::unique_ptr<CStarted>> m_started;
    bool m_bFailed = false;
    gulong m_startupHook = 0;
    gulong m_shutdownHook = 0;
};
