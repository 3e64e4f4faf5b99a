/*
 * Connects the settings code to GTK through the callbacks that OVInstallSettingsToolkit registers.
 * A scheduled write of the user defaults crosses to the main thread if need be, then waits as a
 * pending flush for an idle or a timeout. A failed write comes back as a message and ends in an
 * alert. Changes go out as signals of one shared notifier object. Reset All Settings runs over one
 * static host, which asks its questions and holds the application in between. No dialog blocks its
 * caller: answers arrive in callbacks, and two globals remember the dialogs on screen.
 */
#include "app/settings/gtk/settings_toolkit.h"

#include "app/documents/gtk/document_window.h"
#include "app/documents/main_queue.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/app_settings.h"
#include "app/settings/config/config_files.h"
#include "app/settings/gtk/appearance.h"
#include "app/settings/gtk/import_export_wizard.h"
#include "app/settings/recent_fonts.h"
#include "app/settings/status_items.h"
#include "app/settings/reset_all.h"
#include "app/settings/user_defaults.h"
#include "app/commands/gtk/command_actions.h"
#include "app/shell/quit.h"
#include "app/shell/gtk/window_frame.h"
#include "app/shell/strings.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

namespace ov::gtk {

namespace {

// Borrowed, not owned: set when a question is shown and cleared by its response handler before the
// dialog is destroyed, so it does not dangle after an answer.
GtkWidget* g_resetQuestion = nullptr;
GtkWidget* g_writeMessage = nullptr;

using CAnswer = std::function<void(bool)>;

}  // namespace

// Returns as soon as the dialog is presented; done runs later, from the response handler. The
// handler's closure owns the heap copy of done and deletes it when the closure goes.
void OVAskSettingsQuestion(const std::string& question, const std::string& accept, const std::string& reject, CAnswer done)
{
    GtkWindow* parent = OVFrontDocumentWindow();
    // The text is passed as an argument of "%s", so a percent sign in it is shown as it is and not
    // read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
                                               question.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), reject.c_str(), GTK_RESPONSE_REJECT);
    gtk_dialog_add_button(GTK_DIALOG(dialog), accept.c_str(), GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    g_signal_connect_data(dialog, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
                              // Copied out first, because destroying the dialog disconnects this
                              // handler and gives up the closure that owns the function.
                              CAnswer answer = *static_cast<CAnswer*>(data);
                              if (g_resetQuestion == GTK_WIDGET(self))
                                  g_resetQuestion = nullptr;
                              // The dialog is forgotten and destroyed before the answer runs: the
                              // answer may open the next question, whose pointer must not be
                              // cleared by the end of this one.
                              OVDestroyGivingKeysToParent(GTK_WINDOW(self));
                              // Anything but the accept button counts as no: closing the dialog
                              // with Escape gives GTK_RESPONSE_DELETE_EVENT, hence false.
                              answer(response == GTK_RESPONSE_ACCEPT);
                          }),
                          new CAnswer(std::move(done)), [](gpointer data, GClosure*) { delete static_cast<CAnswer*>(data); },
                          GConnectFlags(0));
    g_resetQuestion = dialog;
    gtk_window_present(GTK_WINDOW(dialog));
    // Return answers with the default button.
    gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT));
}

namespace {

// The application is held from the close of all documents to the answer of the second
// question: without windows it would otherwise end before asking.
class CResetHost final : public IOVResetHost {
public:
    // Borrowed; while it is null, closing the documents takes no hold.
    GtkApplication* app = nullptr;
    std::function<void()> quit;

    void AskYesNo(const std::string& question, std::function<void(bool)> done) override
    {
        OVAskSettingsQuestion(question, OVLocalized("Yes"), OVLocalized("No"), std::move(done));
    }
    void AskRestart(const std::string& question, const std::string& restart, std::function<void(bool)> done) override
    {
        OVAskSettingsQuestion(question, restart, OVLocalized("Cancel"), [this, done = std::move(done)](bool answer) {
            // The answer runs before the hold is let go, so a restart it starts still finds the
            // application held.
            done(answer);
            Release();
        });
    }
    void CloseAllDocuments(std::function<void(bool)> done) override
    {
        if (app)
            g_application_hold(G_APPLICATION(app));
        // Records that a hold is owed, so Release gives back one that was taken and none when app
        // is null.
        m_bHeld = app != nullptr;
        OVCloseAllDocuments([this, done = std::move(done)](bool allClosed) {
            // When a document stays open the hold ends here; when all are closed it lasts until
            // AskRestart has its answer.
            if (!allClosed)
                Release();
            done(allClosed);
        });
    }
    void ResetSettings() override
    {
        // A failure is told on stderr only and does not stop the caller, as this method returns
        // nothing.
        if (!OVResetAllSettingsNow())
            std::fprintf(stderr, "Orvane: some settings could not be removed from %s\n", OVSettingsFolder().c_str());
    }
    void Relaunch() override
    {
        // The relaunch is requested before the quit path starts, since nothing here runs
        // dependably after it.
        OVRequestRelaunch();
        if (quit)
            quit();
    }

private:
    void Release()
    {
        // The flag is cleared as it is read, so a second call does nothing; releasing an
        // application without a matching hold is an error in GLib.
        if (std::exchange(m_bHeld, false) && app)
            g_application_release(G_APPLICATION(app));
    }
    bool m_bHeld = false;
};

// Built at the first call and kept until the process ends, which keeps the `this` captured by the
// host's callbacks valid.
CResetHost& ResetHost()
{
    static CResetHost host;
    return host;
}

// Shows a settings file's failed write, or its read that was not whole, in an alert whose OK
// button takes Return. It does not hold the windows behind it: the user's work goes on.
void ShowWriteFailure(const std::string& message)
{
    std::fprintf(stderr, "Orvane: %s\n", message.c_str());
    GtkWidget* dialog = gtk_message_dialog_new(OVFrontDocumentWindow(), GtkDialogFlags(0), GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_OK, "%s", message.c_str());
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, int, gpointer) {
                         // Several messages can be open, as none is modal, and the global follows
                         // the newest. If A is open and B appears, closing A leaves the global at
                         // B.
                         if (g_writeMessage == GTK_WIDGET(self))
                             g_writeMessage = nullptr;
                         OVDestroyGivingKeysToParent(GTK_WINDOW(self));
                     }),
                     nullptr);
    g_writeMessage = dialog;
    gtk_window_present(GTK_WINDOW(dialog));
    if (GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK))
        gtk_widget_grab_focus(ok);
}

// Runs the flush once, whichever of the idle and the timeout comes first.
struct CFlush {
    std::function<void()> flush;
    // The ids of the two sources that share this object; 0 means there is none to remove.
    guint idle = 0;
    guint timeout = 0;
};

// Called by either source. It removes both, its own included, before deleting the object they
// share; a source left behind would later run on freed memory.
gboolean RunFlush(gpointer data)
{
    auto* pending = static_cast<CFlush*>(data);
    if (pending->idle)
        g_source_remove(std::exchange(pending->idle, 0));
    if (pending->timeout)
        g_source_remove(std::exchange(pending->timeout, 0));
    // Moved out so that the function outlives the object deleted next, whether it runs now or is
    // queued until the operations end.
    std::function<void()> flush = std::move(pending->flush);
    delete pending;
    // A write that comes due while an operation pumps the main loop waits for its end.
    if (OVCoreOperationRunning())
        OVRunWhenIdleOfOperations(std::move(flush));
    else
        flush();
    return G_SOURCE_REMOVE;
}

// Belongs on the main thread: the loop cannot dispatch the idle before both ids are stored. In a
// quiet loop the low-priority idle flushes almost at once; if busier sources keep it waiting, the
// timeout, at default priority, comes due after 1000 ms.
void ScheduleFlush(std::function<void()> flush)
{
    auto* pending = new CFlush {std::move(flush)};
    pending->idle = g_idle_add_full(G_PRIORITY_LOW, RunFlush, pending, nullptr);
    pending->timeout = g_timeout_add(1000, RunFlush, pending);
}

/// Runs work on the main thread: at once there, else from the main loop. Not
/// g_main_context_invoke: a worker that finds the main context free (the main thread between
/// two turns of its loop) would acquire it and run the work on its own thread.
void OnMainThread(std::function<void()> work)
{
    if (OVIsMainThread()) {
        work();
        return;
    }
    // The source owns the heap copy of work, and its destroy notify deletes it after the single
    // run or if the source is removed unrun.
    g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
    }, new std::function<void()>(std::move(work)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

// The signals are registered inside the static's initializer because a signal name can be
// registered just once on a type. Any use of the notifier therefore finds them in place, and the
// object is never released.
GObject* OVSettingsNotifier()
{
    static GObject* notifier = [] {
        GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
        g_signal_new("OVUserDefaultsChanged", G_TYPE_OBJECT, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
                     G_TYPE_NONE, 1, G_TYPE_STRING);
        g_signal_new("OVCsvModesChangedNotification", G_TYPE_OBJECT, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
                     G_TYPE_NONE, 0);
        g_signal_new("OVStatusItemsChanged", G_TYPE_OBJECT, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
                     G_TYPE_NONE, 0);
        g_signal_new(OVConfigurationSavedNotification, G_TYPE_OBJECT, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
                     G_TYPE_NONE, 1, G_TYPE_STRING);
        return object;
    }();
    return notifier;
}

void OVInstallSettingsToolkit(GtkApplication* app, std::function<void()> quit)
{
    ResetHost().app = app;
    ResetHost().quit = std::move(quit);
    OVUserDefaults::SetWriteScheduler([](std::function<void()> flush) {
        // A change made on another thread is written from the main loop.
        OnMainThread([flush = std::move(flush)]() mutable { ScheduleFlush(std::move(flush)); });
    });
    OVSetSettingsWriteReporter([](const std::string& message) {
        // Always from the main loop, never inside the call that found the failure: a reader
        // may tell it while it holds its own lock.
        g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer data) -> gboolean {
            // Shows a copy of the message, as the reporter's reference need not outlive its call.
            ShowWriteFailure(*static_cast<std::string*>(data));
            return G_SOURCE_REMOVE;
        }, new std::string(message), [](gpointer data) { delete static_cast<std::string*>(data); });
    });
    // The static adds the listener once, even if the installer runs again; a second one would emit
    // each signal twice.
    static const uint64_t listener = OVUserDefaults::Standard().AddChangeListener([](std::string_view key) {
        g_signal_emit_by_name(OVSettingsNotifier(), "OVUserDefaultsChanged", std::string(key).c_str());
    });
    (void)listener;
    // One notification has its own notifier object; other names are emitted on the settings
    // notifier and must be signals registered there.
    OVSetAppSettingsHooks({OVApplyAppTheme, [](std::string_view notification) {
                               if (notification == "OVViewSettingsChangedNotification")
                                   g_signal_emit_by_name(OVViewSettingsNotifier(), "OVViewSettingsChangedNotification");
                               else
                                   g_signal_emit_by_name(OVSettingsNotifier(), std::string(notification).c_str());
                           }});
    OVSetStatusItemsListener([] { g_signal_emit_by_name(OVSettingsNotifier(), "OVStatusItemsChanged"); });
    static const uint64_t configurations = OVAddConfigurationSavedListener([](const std::u16string& name) {
        g_signal_emit_by_name(OVSettingsNotifier(), OVConfigurationSavedNotification, U16ToUtf8(name).c_str());
    });
    (void)configurations;
    OVSetRecentFontScheduler([](double seconds, std::function<void()> step) {
        // Seconds become whole milliseconds, the fraction cut off: 1.5 gives 1500.
        g_timeout_add_full(G_PRIORITY_DEFAULT, guint(seconds * 1000), +[](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        }, new std::function<void()>(std::move(step)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    });
    // Taken from the host, because the parameter quit was moved from above and can no longer be
    // relied on.
    OVInstallImportExport(app, ResetHost().quit);
    OVSetCommandPerformer("resetAllSettings:",
                          {[](int64_t, const COVCommandObject&) { OVRunResetAllSettings(ResetHost()); }, {}});
}

GtkWidget* OVOpenResetQuestion()
{
    return g_resetQuestion;
}

GtkWidget* OVOpenSettingsWriteMessage()
{
    return g_writeMessage;
}

}  // namespace ov::gtk
