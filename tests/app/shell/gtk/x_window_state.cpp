// The X server's own view of a window, for the GUI tests' harness (kept out of the harness's
// header so that Xlib's names reach only this file).

#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gdk/x11/gdkx.h>

bool GtkTestServerShowsWindow(unsigned long xid)
{
    Display* const display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, Window(xid), &attributes) && attributes.map_state == IsViewable;
}

std::vector<int> GtkTestServerWindowPlace(unsigned long xid)
{
    Display* const display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    Window child = 0;
    if (!XGetWindowAttributes(display, Window(xid), &attributes) || attributes.map_state != IsViewable ||
        !XTranslateCoordinates(display, Window(xid), DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return {};
    return {x, y, attributes.width, attributes.height};
}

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
