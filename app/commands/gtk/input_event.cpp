// The input event being dispatched (see input_event.h).

#include "app/commands/gtk/input_event.h"

namespace ov::gtk {

namespace {

struct CInputNote {
    COVInputEvent event;
    /// The main loop's source dispatching the event, and the loop's depth then: code run
    /// later (after the dispatch returned, outside any dispatch, from a timer) is not inside
    /// the event's dispatch.
    GSource* source = nullptr;
    int depth = 0;
    guint clear = 0;  ///< the idle that drops the note once the main loop is back
};

CInputNote& Note()
{
    static CInputNote note;
    return note;
}

EOVInputKind KindOf(GdkEventType type)
{
    switch (type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
        return EOVInputKind::Key;
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_END:
        return EOVInputKind::Pointer;
    default:
        return EOVInputKind::None;
    }
}

gboolean OnSurfaceEvent(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    // The signal's arguments: the surface, then the event, which the signal declares as a
    // plain pointer (not as a boxed event type): checked to be an event before it is read.
    gpointer pointer = count >= 2 && G_VALUE_HOLDS_POINTER(&values[1]) ? g_value_get_pointer(&values[1]) : nullptr;
    GdkEvent* event = pointer && GDK_IS_EVENT(pointer) ? static_cast<GdkEvent*>(pointer) : nullptr;
    const EOVInputKind kind = event ? KindOf(gdk_event_get_event_type(event)) : EOVInputKind::None;
    // Crossing, focus and motion events that arrive inside a click's dispatch leave its note.
    if (kind == EOVInputKind::None)
        return TRUE;
    CInputNote& note = Note();
    note.event = {kind, gdk_event_get_modifier_state(event)};
    note.source = g_main_current_source();
    note.depth = g_main_depth();
    if (note.clear == 0)
        note.clear = g_idle_add_full(G_PRIORITY_HIGH, +[](gpointer) {
            Note() = {};
            return G_SOURCE_REMOVE;
        }, nullptr, nullptr);
    return TRUE;
}

bool ShiftHeldNow()
{
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* keyboard = seat ? gdk_seat_get_keyboard(seat) : nullptr;
    return keyboard && (gdk_device_get_modifier_state(keyboard) & GDK_SHIFT_MASK) != 0;
}

}  // namespace

void OVWatchInputEvents()
{
    static const bool watching = [] {
        // The class must exist before its signal can be looked up.
        gpointer surfaceClass = g_type_class_ref(GDK_TYPE_SURFACE);
        const guint signal = g_signal_lookup("event", GDK_TYPE_SURFACE);
        if (signal != 0)
            g_signal_add_emission_hook(signal, 0, OnSurfaceEvent, nullptr, nullptr);
        g_type_class_unref(surfaceClass);
        return signal != 0;
    }();
    (void)watching;
}

COVInputEvent OVCurrentInputEvent()
{
    const CInputNote& note = Note();
    // Only while the source that dispatches the event is still dispatching it.
    if (note.source == nullptr || note.source != g_main_current_source() || note.depth != g_main_depth())
        return {};
    return note.event;
}

bool OVMenuChoiceWithShift()
{
    const COVInputEvent event = OVCurrentInputEvent();
    switch (event.kind) {
    case EOVInputKind::Key:
        return false;
    case EOVInputKind::Pointer:
        return (event.modifiers & GDK_SHIFT_MASK) != 0;
    case EOVInputKind::None:
        break;
    }
    return ShiftHeldNow();
}

}  // namespace ov::gtk
