/*
 * Hands an address to the desktop's default application and passes a failure on as words, at once
 * when the hook takes the address or later from the launch's callback. The second function shows
 * such words in a document's status bar or a message.
 */
#include "app/shell/gtk/desktop_open.h"

#include "app/documents/gtk/document_window.h"
#include "app/pane/link_open.h"
#include "app/shell/beep.h"
#include "app/shell/strings.h"

#include <memory>
#include <utility>

namespace ov::gtk {

void OVOpenOnDesktop(GtkWidget* from, const std::string& uri, std::function<void(const std::string& failure)> told)
{
    if (const auto& hook = OVOpenUriHook()) {
        const std::string failed = hook(uri);
        if (!failed.empty() && told)
            told(failed);
        return;
    }
    GdkDisplay* display = from ? gtk_widget_get_display(from) : gdk_display_get_default();
    GAppLaunchContext* context = display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : nullptr;
    // The launch answers after this function has returned, so told moves to the heap, and the
    // callback's unique_ptr frees it on success and failure alike.
    auto* pending = new std::function<void(const std::string&)>(std::move(told));
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), context, nullptr,
        +[](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(const std::string&)>> tell(
                static_cast<std::function<void(const std::string&)>*>(data));
            GError* error = nullptr;
            if (!g_app_info_launch_default_for_uri_finish(result, &error) && *tell)
                (*tell)(error && error->message ? error->message : OVLocalized("No application opens it."));
            g_clear_error(&error);
        },
        pending);
    // Drops only this function's reference; the running launch holds its own.
    g_clear_object(&context);
}

void OVTellInStatusOrMessage(uint64_t document, const std::string& text)
{
    // Id 0 means no document, so the text goes straight to the message.
    if (document != 0 && OVDocumentOf(document)) {
        OVBeep(1);
        OVShowStatusMessage(document, text, 2);
        return;
    }
    OVShowFailure(text);
}

}  // namespace ov::gtk
