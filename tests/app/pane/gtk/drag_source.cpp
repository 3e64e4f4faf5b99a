// A program of its own that offers a drag for the end-to-end tests, as another application
// does when a person drags text out of it: a small window whose drag source serves TEXT as
// plain UTF-8 bytes ("text/plain;charset=utf-8" and "text/plain"), every two-character "\0"
// of it a U+0000 byte. It prints "ready WINDOW" (the X window, in decimal) once the window is
// shown, then what becomes of a drag begun on it: "action N" each time the drop target
// answers with another action (0: it takes none), "dropped" when the button was released
// over a target that takes the drop, "finished" when the target finished it, "cancelled N"
// (the reason) when it came to nothing. It runs until it is ended (SIGTERM). Started with
// exec, so no toolkit starts in a copy of a threaded test process.

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

/// The bytes of TEXT with each "\0" made a zero byte.
GBytes* WithNuls(const char* text)
{
    std::string bytes;
    for (const char* p = text; *p; ++p) {
        if (p[0] == '\\' && p[1] == '0') {
            bytes += '\0';
            ++p;
        } else {
            bytes += *p;
        }
    }
    return g_bytes_new(bytes.data(), bytes.size());
}

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void OnDragBegin(GtkDragSource*, GdkDrag* drag, gpointer)
{
    g_signal_connect(drag, "notify::selected-action", G_CALLBACK(+[](GdkDrag* d, GParamSpec*, gpointer) {
                         Say("action " + std::to_string(int(gdk_drag_get_selected_action(d))));
                     }),
                     nullptr);
    g_signal_connect(drag, "drop-performed", G_CALLBACK(+[](GdkDrag*, gpointer) { Say("dropped"); }), nullptr);
    g_signal_connect(drag, "dnd-finished", G_CALLBACK(+[](GdkDrag*, gpointer) { Say("finished"); }), nullptr);
    g_signal_connect(drag, "cancel", G_CALLBACK(+[](GdkDrag*, GdkDragCancelReason reason, gpointer) {
                         Say("cancelled " + std::to_string(int(reason)));
                     }),
                     nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s TEXT\n", argv[0]);
        return 2;
    }
    // Off the accessibility bus: a script that reads the editor's tree would wait on it.
    setenv("GTK_A11Y", "none", 1);
    if (!gtk_init_check()) {
        std::fprintf(stderr, "drag source: no display could be opened\n");
        return 2;
    }
    GBytes* bytes = WithNuls(argv[1]);
    GdkContentProvider* forms[] = {gdk_content_provider_new_for_bytes("text/plain;charset=utf-8", bytes),
                                   gdk_content_provider_new_for_bytes("text/plain", bytes)};
    GdkContentProvider* provider = gdk_content_provider_new_union(forms, 2);
    g_bytes_unref(bytes);

    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "drag source");
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 120, 80);
    GtkWidget* label = gtk_label_new("drag me");
    gtk_window_set_child(GTK_WINDOW(window), label);
    GtkDragSource* source = gtk_drag_source_new();
    gtk_drag_source_set_content(source, provider);
    gtk_drag_source_set_actions(source, GDK_ACTION_COPY);
    g_signal_connect(source, "drag-begin", G_CALLBACK(OnDragBegin), nullptr);
    gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(source));
    g_object_unref(provider);
    gtk_window_present(GTK_WINDOW(window));
    while (!gtk_widget_get_mapped(window))
        g_main_context_iteration(nullptr, TRUE);
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    gdk_display_sync(gdk_display_get_default());
    Say("ready " + std::to_string(gdk_x11_surface_get_xid(surface)));
    for (;;)
        g_main_context_iteration(nullptr, TRUE);
}
