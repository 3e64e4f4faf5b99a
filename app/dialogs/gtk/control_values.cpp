/*
 * Moves one control's state between its GTK widget and a COVControlValue, choosing the branch by
 * the widget's runtime type. Taking writes just the value field that fits that type, while pushing
 * also applies the enabled and visible flags. Sliders travel through the text field as whole
 * numbers. Nothing is kept between calls, and a widget of another type has no value taken or
 * pushed.
 */
#include "app/dialogs/gtk/control_values.h"

#include "app/dialogs/gtk/dialog_popup.h"

#include <charconv>
#include <cmath>
#include <string>

namespace ov::gtk {

namespace {

/// A slider's value as the model holds it: a whole number in its text; none for other text.
std::optional<int64_t> SliderValueOf(const std::string& text)
{
    int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Parsing stops at the first character that doesn't fit, so the end check rejects "7.5" and
    // "12px"; empty text and overflow come back as errors.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

}  // namespace

GtkTextView* OVTextViewOf(GtkWidget* control)
{
    GtkWidget* child = GTK_IS_SCROLLED_WINDOW(control) ? gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(control)) : nullptr;
    return GTK_IS_TEXT_VIEW(child) ? GTK_TEXT_VIEW(child) : nullptr;
}

std::string OVTextOfTextView(GtkTextView* view)
{
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    GtkTextIter begin, end;
    gtk_text_buffer_get_bounds(buffer, &begin, &end);
    // FALSE leaves invisible text out; the returned string is a fresh allocation, hence the g_free
    // after copying.
    char* chars = gtk_text_buffer_get_text(buffer, &begin, &end, FALSE);
    std::string text = chars ? chars : "";
    g_free(chars);
    return text;
}

void OVTakeControlValue(GtkWidget* control, COVControlValue& value)
{
    if (GTK_IS_EDITABLE(control)) {
        value.text = gtk_editable_get_text(GTK_EDITABLE(control));
    } else if (GtkTextView* text = OVTextViewOf(control)) {
        value.text = OVTextOfTextView(text);
    } else if (GTK_IS_CHECK_BUTTON(control)) {
        GtkCheckButton* check = GTK_CHECK_BUTTON(control);
        // value.check must still hold the state from before the click: -1 gives 1 whatever the
        // button's active flag says, otherwise the flag decides.
        value.check = gtk_check_button_get_active(check) || value.check < 0 ? 1 : 0;
        gtk_check_button_set_inconsistent(check, FALSE);
    } else if (GTK_IS_RANGE(control)) {
        // Halves round away from zero, so 2.5 is stored as "3".
        value.text = std::to_string(int64_t(std::llround(gtk_range_get_value(GTK_RANGE(control)))));
    } else if (OV_IS_DIALOG_POP_UP(control)) {
        const guint selected = gtk_drop_down_get_selected(DropDownOf(OV_DIALOG_POP_UP(control)));
        value.selected = selected == GTK_INVALID_LIST_POSITION ? -1 : int32_t(selected);
    }
}

void OVPushControlValue(GtkWidget* control, const COVControlValue& value)
{
    gtk_widget_set_sensitive(control, value.enabled);
    gtk_widget_set_visible(control, value.visible);
    if (GTK_IS_EDITABLE(control)) {
        // Setting equal text again would emit "changed" and could move the cursor while the user
        // types.
        if (value.text != gtk_editable_get_text(GTK_EDITABLE(control)))
            gtk_editable_set_text(GTK_EDITABLE(control), value.text.c_str());
    } else if (GtkTextView* text = OVTextViewOf(control)) {
        if (value.text != OVTextOfTextView(text))
            gtk_text_buffer_set_text(gtk_text_view_get_buffer(text), value.text.c_str(), int(value.text.size()));
    } else if (GTK_IS_CHECK_BUTTON(control)) {
        GtkCheckButton* check = GTK_CHECK_BUTTON(control);
        // For -1 the box is drawn mixed and its active flag is cleared below.
        gtk_check_button_set_inconsistent(check, value.check < 0);
        if (gtk_check_button_get_active(check) != (value.check > 0))
            gtk_check_button_set_active(check, value.check > 0);
    } else if (GTK_IS_RANGE(control)) {
        GtkRange* range = GTK_RANGE(control);
        GtkAdjustment* shown = gtk_range_get_adjustment(range);
        // The range goes first because GTK clamps a new value to the current one: 150 would stop
        // at 100 under an old 0 to 100. A minimum above the maximum leaves the range alone.
        if (value.rangeMin <= value.rangeMax
            && (gtk_adjustment_get_lower(shown) != double(value.rangeMin) || gtk_adjustment_get_upper(shown) != double(value.rangeMax)))
            gtk_range_set_range(range, double(value.rangeMin), double(value.rangeMax));
        // Text that is no whole number leaves the slider where it stands.
        if (const std::optional<int64_t> number = SliderValueOf(value.text); number && gtk_range_get_value(range) != double(*number))
            gtk_range_set_value(range, double(*number));
    } else if (OV_IS_DIALOG_POP_UP(control)) {
        GtkDropDown* list = DropDownOf(OV_DIALOG_POP_UP(control));
        // Any negative index clears the selection, the reverse of the -1 stored when taking.
        const guint selected = value.selected < 0 ? GTK_INVALID_LIST_POSITION : guint(value.selected);
        if (gtk_drop_down_get_selected(list) != selected)
            gtk_drop_down_set_selected(list, selected);
    }
}

}  // namespace ov::gtk
