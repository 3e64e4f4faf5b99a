// The user menus on screen (see user_menus.h).

#include "app/commands/menus/gtk/user_menus.h"

#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/popup_menu.h"
#include "app/commands/menus/custom_menus.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/shell/beep.h"

namespace ov::gtk {

namespace {

constexpr int RefusedBeep = 2;

// The pointer's place in window, or its middle when the pointer is elsewhere.
graphene_point_t PointerIn(GtkWindow* window)
{
    GtkWidget* widget = GTK_WIDGET(window);
    // The middle of the window is set first, so it stays the answer when there is no surface or
    // pointer device, or when the pointer is not over this surface.
    graphene_point_t at = GRAPHENE_POINT_INIT(float(gtk_widget_get_width(widget)) / 2, float(gtk_widget_get_height(widget)) / 2);
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    double x = 0, y = 0;
    if (surface && pointer && gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr)) {
        double sx = 0, sy = 0;
        // The device position counts from the surface's corner, while the popover needs widget
        // coordinates. With the pointer at x 120 and the window starting 20 into the surface, the
        // place is 100.
        gtk_native_get_surface_transform(GTK_NATIVE(window), &sx, &sy);
        at = GRAPHENE_POINT_INIT(float(x - sx), float(y - sy));
    }
    return at;
}

}  // namespace

GtkPopover* OVShowUserMenu(int64_t index)
{
    // The range is tested on the 64-bit index before it is narrowed to int, so a huge tag cannot
    // wrap round to a valid menu.
    const std::optional<COVMenu> menu = index >= 0 && index < OVUserMenuCount ? OVUserMenu(int(index)) : std::nullopt;
    GtkPopover* popover = nullptr;
    if (menu) {
        if (OvEditorView* pane = OVResponderPane()) {
            GtkWidget* text = GTK_WIDGET(OVTextViewOf(pane));
            const graphene_rect_t caret = OVCaretRectInTextView(pane);
            gtk_widget_grab_focus(text);
            // The caret's rectangle is in the text view's coordinates, so the text view must be
            // the widget passed here. Adding the height puts the menu at the caret's lower edge.
            popover = OVPopUpCommandMenu(text, *menu, caret.origin.x, caret.origin.y + caret.size.height);
        } else if (GtkWindow* window = OVFrontDocumentWindow()) {
            const graphene_point_t at = PointerIn(window);
            popover = OVPopUpCommandMenu(GTK_WIDGET(window), *menu, at.x, at.y);
        }
    }
    // One test covers a bad index, no menu, neither pane nor window, and a popup that was not
    // made.
    if (!popover)
        OVBeep(RefusedBeep);
    return popover;
}

void OVInstallCustomMenuCommands()
{
    // The state answer is the same for each tag, so a menu that cannot be shown makes itself known
    // only by the beep when the command runs.
    OVSetCommandPerformer("showUserMenu:", {[](int64_t tag, const COVCommandObject&) { OVShowUserMenu(tag); },
                                            [](int64_t) { return COVCommandState {true, std::nullopt}; }});
    OVSetCommandPerformer("runMenuCommand:", {[](int64_t tag, const COVCommandObject&) {
                                                  if (!OVMenuCommandTarget::Shared().RunMenuCommand(tag))
                                                      OVBeep(RefusedBeep);
                                              },
                                              [](int64_t) { return COVCommandState {true, std::nullopt}; }});
}

}  // namespace ov::gtk
