// Stand-in for the web bar's help page (see stand_ins.h).

#include "app/shell/help/pending/stand_ins.h"

#include <gio/gio.h>

void OVWebBarOpenHelp(const std::string& url)
{
    g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
            g_message("The help page could not be opened: %s", error ? error->message : "no application shows web pages");
            g_clear_error(&error);
        }
    }, nullptr);
}
