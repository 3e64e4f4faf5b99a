// A program of its own that owns the X clipboard for the end-to-end tests, as another
// application does when a person copies there: it puts its argument on the clipboard, prints
// "ready" once it owns it and serves it until it is ended (SIGTERM). Started with exec, so no
// toolkit starts in a copy of a threaded test process. With "--nul TEXT" every two-character
// "\0" of TEXT is served as a U+0000 byte (plain UTF-8 text, as a program holding such text
// offers it).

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

}  // namespace

int main(int argc, char** argv)
{
    const bool nul = argc == 3 && std::strcmp(argv[1], "--nul") == 0;
    if (argc != 2 && !nul) {
        std::fprintf(stderr, "usage: %s [--nul] TEXT\n", argv[0]);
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
    if (nul) {
        GBytes* bytes = WithNuls(argv[2]);
        GdkContentProvider* forms[] = {gdk_content_provider_new_for_bytes("text/plain;charset=utf-8", bytes),
                                       gdk_content_provider_new_for_bytes("text/plain", bytes)};
        GdkContentProvider* provider = gdk_content_provider_new_union(forms, 2);
        gdk_clipboard_set_content(clipboard, provider);
        g_object_unref(provider);
        g_bytes_unref(bytes);
    } else {
        gdk_clipboard_set_text(clipboard, argv[1]);
    }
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
