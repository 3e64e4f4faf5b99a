// Stand-in for the web bar's help page (see stand_ins.h).

#include "app/shell/help/pending/stand_ins.h"

#include "app/documents/document_record.h"
#include "app/shell/beep.h"
#include "app/shell/strings.h"

#include <gio/gio.h>

void OVWebBarOpenHelp(const std::string& url)
{
    g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
            // The user asked for help and must see why none came: a beep and the reason in words.
            const std::string reason = error ? error->message : OVLocalized("No application shows web pages.");
            g_clear_error(&error);
            OVBeep(1);
            OVRunAlert(COVAlert(OVLocalizedWith("The help page could not be opened: %s", reason), {}, 0, 0x30));
        }
    }, nullptr);
}
