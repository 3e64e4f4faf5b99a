// The syntax and date format menus as popovers of rows.

#include "app/find/gtk/syntax_menu_view.h"

#include "app/find/gtk/bar_widgets.h"
#include "app/shell/strings.h"
#include "app/shell/gtk/popover_hold.h"

#include <memory>
#include <utility>

namespace ov::gtk {

namespace {

/// The insert text's column (points; a pixel each on the screens GTK draws here).
constexpr int InsertColumn = 120;
/// The tallest the menu grows before it scrolls (a menu of fifty entries is taller than many
/// screens).
constexpr int MaxMenuHeight = 480;

struct CRowChoice {
    GWeakRef owner;
    COVSyntaxItem item;
    std::shared_ptr<OVSyntaxChosen> chosen;
    CRowChoice() { g_weak_ref_init(&owner, nullptr); }
    ~CRowChoice() { g_weak_ref_clear(&owner); }
};

void OnRowClicked(GtkButton* row, gpointer data)
{
    auto* choice = static_cast<CRowChoice*>(data);
    if (GtkWidget* popover = gtk_widget_get_ancestor(GTK_WIDGET(row), GTK_TYPE_POPOVER))
        gtk_popover_popdown(GTK_POPOVER(popover));
    if (choice->item.kind == COVSyntaxItem::EKind::Help) {
        OVSyntaxHelp::OpenHelp(choice->item.helpTopic);
        return;
    }
    GObject* owner = G_OBJECT(g_weak_ref_get(&choice->owner));
    if (!owner)
        return;  // the bar, field or panel went away while the menu was up
    (*choice->chosen)(choice->item);
    g_object_unref(owner);
}

// One row: a syntax entry in two columns, an option with its check mark.
GtkWidget* Row(const COVSyntaxItem& item, GObject* owner, const std::shared_ptr<OVSyntaxChosen>& chosen, int indent)
{
    GtkWidget* button = gtk_button_new();
    gtk_button_set_has_frame(GTK_BUTTON(button), FALSE);
    GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_margin_start(line, indent);
    const bool entry = item.kind == COVSyntaxItem::EKind::Item && item.tag == OVSyntaxTagEntry;
    GtkWidget* mark = gtk_label_new(item.checked ? "\u2713" : "");
    gtk_widget_set_size_request(mark, 14, -1);
    gtk_box_append(GTK_BOX(line), mark);
    GtkWidget* first = gtk_label_new(entry ? item.insert.c_str() : item.title.c_str());
    gtk_label_set_xalign(GTK_LABEL(first), 0);
    if (entry && !item.description.empty()) {
        gtk_widget_set_size_request(first, InsertColumn, -1);
        gtk_label_set_ellipsize(GTK_LABEL(first), PANGO_ELLIPSIZE_END);
        gtk_label_set_width_chars(GTK_LABEL(first), 1);
        gtk_box_append(GTK_BOX(line), first);
        GtkWidget* second = gtk_label_new(item.description.c_str());
        gtk_label_set_xalign(GTK_LABEL(second), 0);
        gtk_box_append(GTK_BOX(line), second);
    } else {
        gtk_box_append(GTK_BOX(line), first);
    }
    gtk_button_set_child(GTK_BUTTON(button), line);
    std::string name = entry ? item.insert + (item.description.empty() ? "" : " " + item.description) : item.title;
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
    if (item.checked)
        gtk_accessible_update_state(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_STATE_CHECKED, GTK_ACCESSIBLE_TRISTATE_TRUE,
                                    -1);
    gtk_widget_set_sensitive(button, item.enabled);
    // The widget's name says what the row is: its insert text, "help", or its tag.
    const std::string id = entry                                     ? item.insert
                           : item.kind == COVSyntaxItem::EKind::Help ? std::string("help")
                                                                     : std::to_string(item.tag);
    gtk_widget_set_name(button, id.c_str());
    auto* choice = new CRowChoice;
    g_weak_ref_set(&choice->owner, owner);
    choice->item = item;
    choice->chosen = chosen;
    g_signal_connect_data(button, "clicked", G_CALLBACK(OnRowClicked), choice,
                          +[](gpointer data, GClosure*) { delete static_cast<CRowChoice*>(data); },
                          GConnectFlags(0));
    return button;
}

void AddRows(GtkBox* list, const std::vector<COVSyntaxItem>& menu, GObject* owner,
             const std::shared_ptr<OVSyntaxChosen>& chosen, int indent)
{
    for (const COVSyntaxItem& item : menu) {
        switch (item.kind) {
        case COVSyntaxItem::EKind::Separator:
            gtk_box_append(list, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
            break;
        case COVSyntaxItem::EKind::Submenu: {
            // The submenu's items follow its title, indented (a popover has no cascades).
            GtkWidget* title = gtk_label_new(item.title.c_str());
            gtk_label_set_xalign(GTK_LABEL(title), 0);
            gtk_widget_set_margin_start(title, indent + 20);
            gtk_widget_add_css_class(title, "dim-label");
            gtk_box_append(list, title);
            AddRows(list, item.submenu, owner, chosen, indent + 20);
            break;
        }
        default: gtk_box_append(list, Row(item, owner, chosen, indent)); break;
        }
    }
}

GtkPopover* PopoverUnder(GtkWidget* button)
{
    GtkPopover* popover = OVOwnedPopover(button, "ov-syntax-popover");
    // Under the button: at its left edge (the start alignment), 2 points below it. (A
    // pointing rectangle of its own made GTK look for a monitor that was not there.)
    gtk_widget_set_halign(GTK_WIDGET(popover), GTK_ALIGN_START);
    gtk_popover_set_offset(popover, 0, 2);
    return popover;
}

struct CDateTarget {
    GWeakRef field;
    COVTextRange range;
    CDateTarget() { g_weak_ref_init(&field, nullptr); }
    ~CDateTarget() { g_weak_ref_clear(&field); }
};
std::unique_ptr<CDateTarget>& DateTarget()
{
    static std::unique_ptr<CDateTarget> target;
    return target;
}

}  // namespace

GtkPopover* OVPopUpSyntaxMenu(const std::vector<COVSyntaxItem>& menu, GtkWidget* button, GObject* owner,
                              OVSyntaxChosen chosen)
{
    GtkPopover* popover = PopoverUnder(button);
    GtkWidget* list = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    AddRows(GTK_BOX(list), menu, owner, std::make_shared<OVSyntaxChosen>(std::move(chosen)), 0);
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), MaxMenuHeight);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), list);
    gtk_popover_set_child(popover, scroller);
    ov::gtk::PopUpHeld(popover);
    return popover;
}

void OVDateFormatMenuTarget::Aim(GtkWidget* field)
{
    DateTarget() = std::make_unique<CDateTarget>();
    g_weak_ref_set(&DateTarget()->field, field);
    const char* text = gtk_editable_get_text(GTK_EDITABLE(field));
    // Being edited (the focus in the field): its selection, or its caret; else its end.
    int start = 0, end = 0;
    if (!OVFocusWithin(field)) {
        start = end = int(g_utf8_strlen(text, -1));
    } else if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(field), &start, &end)) {
        start = end = gtk_editable_get_position(GTK_EDITABLE(field));
    }
    const int64_t from = OVUtf16Offset(text, start);
    DateTarget()->range = {from, OVUtf16Offset(text, end) - from};
}

GtkWidget* OVDateFormatMenuTarget::Field()
{
    if (!DateTarget())
        return nullptr;
    GObject* field = G_OBJECT(g_weak_ref_get(&DateTarget()->field));
    if (field)
        g_object_unref(field);  // the widget's parent keeps it; the caller does not own it
    return field ? GTK_WIDGET(field) : nullptr;
}

COVTextRange OVDateFormatMenuTarget::Range()
{
    return DateTarget() ? DateTarget()->range : COVTextRange();
}

void OVDateFormatMenuTarget::SetRange(COVTextRange range)
{
    if (DateTarget())
        DateTarget()->range = range;
}

bool OVDateFormatMenuTarget::CodeChosen(const std::string& code)
{
    GtkWidget* field = Field();
    if (!field)
        return false;
    const std::u16string text = Utf8ToU16(gtk_editable_get_text(GTK_EDITABLE(field)));
    int64_t caret = 0;
    const std::u16string result = OVReplaceTextRange(text, DateTarget()->range, Utf8ToU16(code), &caret);
    // Setting the text emits "changed": the field's owner sees an ordinary edit.
    gtk_editable_set_text(GTK_EDITABLE(field), U16ToUtf8(result).c_str());
    gtk_widget_grab_focus(field);
    const std::string before = U16ToUtf8(std::u16string_view(result).substr(0, size_t(caret)));
    gtk_editable_set_position(GTK_EDITABLE(field), int(g_utf8_strlen(before.c_str(), -1)));
    DateTarget()->range = {caret, 0};
    return true;
}

GtkPopover* OVPopUpDateFormatMenu(GtkWidget* button, GtkWidget* field)
{
    gtk_widget_set_focus_on_click(button, FALSE);  // the field stays being edited
    OVDateFormatMenuTarget::Aim(field);
    return OVPopUpSyntaxMenu(OVDateFormatMenu(OVSyntaxResourceTemplates()), button, G_OBJECT(field),
                             [](const COVSyntaxItem& item) { OVDateFormatMenuTarget::CodeChosen(item.insert); });
}

void OVAttachDateFormatMenu(GtkWidget* button, GtkWidget* field)
{
    // A button that took the focus on its press would end the field's editing before the menu
    // looks at its selection.
    gtk_widget_set_focus_on_click(button, FALSE);
    auto* target = new GWeakRef;
    g_weak_ref_init(target, field);
    g_signal_connect_data(button, "clicked", G_CALLBACK(+[](GtkButton* self, gpointer data) {
                              GObject* alive = G_OBJECT(g_weak_ref_get(static_cast<GWeakRef*>(data)));
                              if (!alive)
                                  return;  // the field went before its button
                              OVPopUpDateFormatMenu(GTK_WIDGET(self), GTK_WIDGET(alive));
                              g_object_unref(alive);
                          }),
                          target, +[](gpointer data, GClosure*) {
                              g_weak_ref_clear(static_cast<GWeakRef*>(data));
                              delete static_cast<GWeakRef*>(data);
                          },
                          GConnectFlags(0));
}

}  // namespace ov::gtk
