// The X server's own view of a window, for the GUI tests' harness (kept out of the harness's
// header so that Xlib's names reach only this file).

#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gdk/x11/gdkx.h>
#include <X11/Xatom.h>

// The answer comes from the server and not from the toolkit's own record of the window, so it also
// covers a window the toolkit believes shown but the server does not.
bool GtkTestServerShowsWindow(unsigned long xid)
{
    GdkDisplay* const gdkDisplay = gdk_display_get_default();
    Display* const display = gdk_x11_display_get_xdisplay(gdkDisplay);
    XWindowAttributes attributes{};
    // A window gone at the server (destroyed meanwhile) is an error trapped here, not one
    // that ends the program: it is not shown.
    gdk_x11_display_error_trap_push(gdkDisplay);
    // XGetWindowAttributes returns zero on failure, so map_state is read only after it was filled.
    // IsViewable needs the window and its ancestors to be mapped: a mapped window in an unmapped
    // parent gives false.
    const bool shown = XGetWindowAttributes(display, Window(xid), &attributes) && attributes.map_state == IsViewable;
    // The pop stands left of the && so that it runs even when shown is false; otherwise the push
    // would stay unmatched.
    return gdk_x11_display_error_trap_pop(gdkDisplay) == 0 && shown;
}

std::vector<int> GtkTestServerWindowPlace(unsigned long xid)
{
    GdkDisplay* const gdkDisplay = gdk_display_get_default();
    Display* const display = gdk_x11_display_get_xdisplay(gdkDisplay);
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    Window child = 0;
    // Trapped as above: a window gone is not shown anywhere.
    gdk_x11_display_error_trap_push(gdkDisplay);
    // The x and y in the attributes count from the parent, which can be a window manager's frame.
    // Translating the window's own corner 0, 0 to the root gives the place on the screen.
    const bool placed = XGetWindowAttributes(display, Window(xid), &attributes) && attributes.map_state == IsViewable &&
                        XTranslateCoordinates(display, Window(xid), DefaultRootWindow(display), 0, 0, &x, &y, &child);
    if (gdk_x11_display_error_trap_pop(gdkDisplay) != 0 || !placed)
        return {};
    return {x, y, attributes.width, attributes.height};
}

std::vector<std::string> GtkTestServerWindowStates(unsigned long xid)
{
    GdkDisplay* const gdkDisplay = gdk_display_get_default();
    Display* const display = gdk_x11_display_get_xdisplay(gdkDisplay);
    std::vector<std::string> states;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    gdk_x11_display_error_trap_push(gdkDisplay);
    const int read = XGetWindowProperty(display, Window(xid), XInternAtom(display, "_NET_WM_STATE", False), 0, 64,
                                        False, XA_ATOM, &type, &format, &count, &after, &data);
    // A window without the property still reads as Success, but with type None and format 0, so
    // type and format are checked before the data is used as atoms. Xlib hands out format 32 as an
    // array of longs, which is why the cast to Atom fits on 64-bit systems too.
    if (gdk_x11_display_error_trap_pop(gdkDisplay) == 0 && read == Success && data && type == XA_ATOM && format == 32)
        for (unsigned long i = 0; i < count; ++i)
            if (char* name = XGetAtomName(display, reinterpret_cast<Atom*>(data)[i])) {
                states.emplace_back(name);
                XFree(name);
            }
    // The buffer belongs to the caller even when the check above turned it down, so it is freed
    // outside that branch.
    if (data)
        XFree(data);
    return states;
}

// This only asks: the message goes to the root window, where a window manager picks it up and
// decides. The state may still be the old one on return, so a caller has to wait for
// GtkTestServerWindowStates to show the change.
void GtkTestAskWindowState(unsigned long xid, const char* state, bool on)
{
    Display* const display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(xid);
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = on ? 1 : 0;  // add or remove
    event.xclient.data.l[1] = long(XInternAtom(display, state, False));
    event.xclient.data.l[3] = 1;  // from an application
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

// Key repeat is a setting of the whole server and outlives this program, so a test that changes it
// has to put it back. XSync waits until the server has handled the request.
void GtkTestSetKeysRepeat(bool on)
{
    Display* const display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    if (on)
        XAutoRepeatOn(display);
    else
        XAutoRepeatOff(display);
    XSync(display, False);
}

bool GtkTestKeysRepeat()
{
    Display* const display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    XKeyboardState state{};
    XGetKeyboardControl(display, &state);
    return state.global_auto_repeat == AutoRepeatModeOn;
}
