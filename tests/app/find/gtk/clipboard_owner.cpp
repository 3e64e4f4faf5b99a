// A program of its own that owns the X clipboard for the end-to-end tests, as another
// application does when a person copies there: it puts its argument on the clipboard, prints
// "ready" once it owns it and serves it until it is ended (SIGTERM). Started with exec, so no
// toolkit starts in a copy of a threaded test process.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s TEXT\n", argv[0]);
        return 2;
    }
    // Off the accessibility bus: the script that reads the editor's tree would wait on it.
    setenv("GTK_A11Y", "none", 1);
    if (!gtk_init_check()) {
        std::fprintf(stderr, "clipboard owner: no display could be opened\n");
        return 2;
    }
    GdkDisplay* display = gdk_display_get_default();
    GdkClipboard* clipboard = gdk_display_get_clipboard(display);
    gdk_clipboard_set_text(clipboard, argv[1]);
    for (int i = 0; i < 100 && !gdk_clipboard_is_local(clipboard); ++i)
        g_main_context_iteration(nullptr, FALSE);
    if (!gdk_clipboard_is_local(clipboard)) {
        std::fprintf(stderr, "clipboard owner: the clipboard could not be taken\n");
        return 3;
    }
    gdk_display_sync(display);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        g_main_context_iteration(nullptr, TRUE);
}
