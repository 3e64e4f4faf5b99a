// Giving the keys back to a widget without selecting its text (see keys_back.h).

#include "app/shell/gtk/keys_back.h"

namespace ov::gtk {

bool OVGiveKeysBack(GtkWidget* widget)
{
    if (!widget)
        return false;
    // A GtkText is itself a GtkEditable, so it is answered here directly, before the delegate
    // lookup below, which looks for a text inside another widget.
    if (GTK_IS_TEXT(widget))
        return gtk_text_grab_focus_without_selecting(GTK_TEXT(widget));
    if (GTK_IS_ENTRY(widget))
        return gtk_entry_grab_focus_without_selecting(GTK_ENTRY(widget));
    // Other text boxes (a search entry, a spin button) hand the keys to their text.
    if (GTK_IS_EDITABLE(widget))
        if (GtkEditable* text = gtk_editable_get_delegate(GTK_EDITABLE(widget)); text && GTK_IS_TEXT(text))
            return gtk_text_grab_focus_without_selecting(GTK_TEXT(text));
    return gtk_widget_grab_focus(widget);
}

namespace {

// Walks the widget tree depth first, in child order; the widget passed in counts too, so a bare
// text box is found.
void CollectTexts(GtkWidget* widget, std::vector<GtkText*>& texts)
{
    if (GTK_IS_TEXT(widget)) {
        texts.push_back(GTK_TEXT(widget));
        return;
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        CollectTexts(child, texts);
}

}  // namespace

COVTextCarets::COVTextCarets(GtkWidget* widget)
{
    if (!widget)
        return;
    std::vector<GtkText*> texts;
    CollectTexts(widget, texts);
    for (GtkText* text : texts) {
        GtkEditable* editable = GTK_EDITABLE(text);
        // The bounds come back in ascending order and don't tell which end has the caret, so bound
        // becomes the end that isn't the caret. With 2 to 5 selected and the caret at 2, bound is
        // 5; with the caret at 5, bound is 2. The reference keeps the text valid even if the move
        // destroys its parent.
        const int caret = gtk_editable_get_position(editable);
        int start = caret, end = caret;
        gtk_editable_get_selection_bounds(editable, &start, &end);
        m_carets.push_back({GTK_TEXT(g_object_ref(text)), caret, caret == start ? end : start});
    }
}

COVTextCarets::~COVTextCarets()
{
    for (const CCaret& kept : m_carets) {
        GtkEditable* editable = GTK_EDITABLE(kept.text);
        // Positions count characters, not bytes, hence the UTF-8 length. If the text became
        // shorter than either end, say 3 characters for a caret at 5, it is left as it is.
        const int length = int(g_utf8_strlen(gtk_editable_get_text(editable), -1));
        if (kept.caret <= length && kept.bound <= length) {
            int start = 0, end = 0;
            gtk_editable_get_selection_bounds(editable, &start, &end);
            // The caret goes to the second position of the region, so bound comes first.
            if (gtk_editable_get_position(editable) != kept.caret || (start == end) != (kept.caret == kept.bound))
                gtk_editable_select_region(editable, kept.bound, kept.caret);
        }
        g_object_unref(kept.text);
    }
}

}  // namespace ov::gtk
