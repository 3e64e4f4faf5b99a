// The find bar's widgets: the boxes with their history popovers and syntax menus, the table's
// buttons, the keys of the boxes, the state they follow, and the layout in one row whose buttons without
// room go behind a "»" chevron.

#include "app/find/gtk/find_bar.h"

#include "app/find/find_init.h"
#include "app/find/find_state.h"
#include "app/find/fuzzy_options.h"
#include "app/find/gtk/bar_widgets.h"
#include "app/find/gtk/syntax_menu_view.h"
#include "app/find/number_range.h"
#include "app/find/syntax_menu.h"
#include "app/shell/strings.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct _OvFindBar {
    GtkWidget parent;
    std::vector<GtkWidget*>* items = nullptr;    // the bar's children in their order (boxes, separators, buttons)
    std::vector<GtkWidget*>* clipped = nullptr;  // the buttons the last layout had no room for
    GtkWidget* chevron = nullptr;                // "»": a popover of the clipped buttons
    GtkWidget* findField = nullptr;
    GtkWidget* replaceField = nullptr;
    std::map<std::string, GtkWidget*, std::less<>>* views = nullptr;  // identifier -> placed view
    ov::gtk::COVFindBarDelegate* delegate = nullptr;
    CFindBarContext* context = nullptr;
    std::string* message = nullptr;
    uint64_t listener = 0;
    int loading = 0;  // LoadState is writing the widgets: their handlers stay quiet
    // What a syntax menu saw when it opened: the box's selection (characters) and whether
    // the replace box was being edited.
    int menuStart = 0, menuEnd = 0;
    bool menuReplaceEditing = false;
    bool inRebar = false;  // the bar stands in the toolbar area
};

G_DEFINE_FINAL_TYPE(OvFindBar, ov_find_bar, GTK_TYPE_WIDGET)

namespace {

using namespace ov::gtk;

/// The most strings a box's history popover lists.
constexpr int HistoryRows = 12;
/// The icon size the layout reserves beside a box.
constexpr int IconSize = 16;

/// The button's face until the toolbar's icon strip exists: a short text per kind.
const char* FaceOf(const CFindButton& b)
{
    static const char* const Faces[20] = {"\u2026", "\u2026", "\u25B2", "\u25BC", "\u21B7", "\u21B7*", "\u26A1",
                                          "\u2750", ".*", "\\n", "#", "~", "Aa", "\u201CW\u201D", "\u21BB",
                                          "\u03A3", "\u2699", "\u25AD", "\u2194", "\u2715"};
    return b.kind >= 0 && b.kind < 20 ? Faces[b.kind] : "";
}

std::string TitleOf(const CFindButton& b)
{
    return OVCommandTitle(b.commandID).value_or(b.commandID);
}

const CFindButton* RowOf(GtkWidget* button)
{
    return static_cast<const CFindButton*>(g_object_get_data(G_OBJECT(button), "ov-find-row"));
}

OvFindBar* BarOf(GtkWidget* child)
{
    GtkWidget* bar = gtk_widget_get_ancestor(child, OV_TYPE_FIND_BAR);
    return bar ? OV_FIND_BAR(bar) : nullptr;
}

void ShowRows(OvFindBar* bar);
void RowsChanged(OvFindBar* bar);

void Act(OvFindBar* bar, EFindBarAction action)
{
    if (action != EFindBarAction::None && bar->delegate->act)
        bar->delegate->act(action);
}

// ---- boxes ---------------------------------------------------------------------------------

void OnFieldChanged(GtkEditable* editable, gpointer data)
{
    OvFindBar* bar = OV_FIND_BAR(data);
    if (bar->loading)
        return;
    const std::u16string text = Utf8ToU16(gtk_editable_get_text(editable));
    if (GTK_WIDGET(editable) == bar->replaceField) {
        OVFindBar::SetReplaceString(text);
        return;
    }
    g_object_ref(bar);  // a listener may close the document under the bar
    OVFindBar::SetFindString(text);
    bar->message->clear();
    if (OVFindBar::Incremental() && bar->delegate->incremental)
        bar->delegate->incremental();
    g_object_unref(bar);
}

// Return finds forward (Shift+Return backward) in the find box and replaces in the replace
// box; Escape asks the owner to close. Other keys belong to the entry.
gboolean OnFieldKey(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state, gpointer data)
{
    OvFindBar* bar = OV_FIND_BAR(data);
    GtkWidget* field = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
    const bool enter = keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter;
    if (enter && field == bar->replaceField) {
        Act(bar, EFindBarAction::Replace);
        return TRUE;
    }
    // While the replace row shows, Tab (and Shift+Tab) goes from one box to the other.
    const bool tab = keyval == GDK_KEY_Tab || keyval == GDK_KEY_ISO_Left_Tab || keyval == GDK_KEY_KP_Tab;
    if (tab && bar->context->showsReplace && !(state & (GDK_CONTROL_MASK | GDK_ALT_MASK))) {
        GtkWidget* other = field == bar->findField ? bar->replaceField : bar->findField;
        gtk_widget_grab_focus(other);
        gtk_editable_select_region(GTK_EDITABLE(other), 0, -1);
        return TRUE;
    }
    if (enter) {
        Act(bar, (state & GDK_SHIFT_MASK) ? EFindBarAction::FindPrevious : EFindBarAction::FindNext);
        return TRUE;
    }
    if (keyval == GDK_KEY_Escape) {
        if (bar->delegate->close)
            bar->delegate->close();
        return TRUE;
    }
    return FALSE;
}

void OnHistoryRow(GtkListBox* list, GtkListBoxRow* row, gpointer data)
{
    GtkWidget* field = GTK_WIDGET(data);
    GtkWidget* label = gtk_list_box_row_get_child(row);
    const std::string text = gtk_label_get_text(GTK_LABEL(label));
    gtk_popover_popdown(GTK_POPOVER(gtk_widget_get_ancestor(GTK_WIDGET(list), GTK_TYPE_POPOVER)));
    gtk_editable_set_text(GTK_EDITABLE(field), text.c_str());  // "changed" takes it as typed
    if (OvFindBar* bar = BarOf(field); bar && field == bar->findField && bar->context->showsReplace)
        OVFindBar::SetReplaceFromFind();
    gtk_widget_grab_focus(field);
}

// The history popover is refilled each time it opens (`comboBoxWillPopUp:`).
void OnHistoryIcon(GtkEntry* entry, GtkEntryIconPosition, gpointer data)
{
    OvFindBar* bar = OV_FIND_BAR(data);
    GtkWidget* popover = GTK_WIDGET(g_object_get_data(G_OBJECT(entry), "ov-history"));
    GtkWidget* list = gtk_list_box_new();
    const std::vector<std::u16string> strings = GTK_WIDGET(entry) == bar->findField
                                                    ? OVFindBar::RecentBarFindStrings()
                                                    : OVFindBar::RecentBarReplaceStrings();
    int rows = 0;
    for (const std::u16string& s : strings) {
        if (rows++ == HistoryRows)
            break;
        GtkWidget* label = gtk_label_new(U16ToUtf8(s).c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
        gtk_label_set_max_width_chars(GTK_LABEL(label), 40);
        gtk_list_box_append(GTK_LIST_BOX(list), label);
    }
    if (rows == 0) {
        gtk_widget_error_bell(GTK_WIDGET(entry));
        g_object_ref_sink(list);
        g_object_unref(list);
        return;
    }
    g_signal_connect(list, "row-activated", G_CALLBACK(OnHistoryRow), entry);
    gtk_popover_set_child(GTK_POPOVER(popover), list);
    gtk_popover_popup(GTK_POPOVER(popover));
}

// An entry with a history popover (`OvComboEntry`).
GtkWidget* NewComboEntry(OvFindBar* bar, const char* tip)
{
    GtkWidget* entry = gtk_entry_new();
    gtk_editable_set_width_chars(GTK_EDITABLE(entry), 6);  // the layout gives it up to 200 pixels
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry), tip);
    gtk_widget_set_tooltip_text(entry, tip);
    gtk_entry_set_icon_from_icon_name(GTK_ENTRY(entry), GTK_ENTRY_ICON_SECONDARY, "pan-down-symbolic");
    gtk_entry_set_icon_tooltip_text(GTK_ENTRY(entry), GTK_ENTRY_ICON_SECONDARY, OVLocalized("Recent").c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_PROPERTY_LABEL, tip, -1);
    OVOwnedPopover(entry, "ov-history");
    g_signal_connect(entry, "icon-press", G_CALLBACK(OnHistoryIcon), bar);
    g_signal_connect(entry, "changed", G_CALLBACK(OnFieldChanged), bar);
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(OnFieldKey), bar);
    gtk_widget_add_controller(entry, keys);
    return entry;
}

// ---- syntax menus --------------------------------------------------------------------------

// Puts text in place of the selection the box had when the menu opened, as typing would (the
// box's "changed" makes it the find string and runs an incremental find).
void InsertIntoBox(OvFindBar* bar, GtkWidget* box, const std::string& text)
{
    const int length = int(g_utf8_strlen(gtk_editable_get_text(GTK_EDITABLE(box)), -1));
    int start = std::clamp(bar->menuStart, 0, length), end = std::clamp(bar->menuEnd, 0, length);
    if (end < start)
        std::swap(start, end);
    gtk_entry_grab_focus_without_selecting(GTK_ENTRY(box));
    if (end > start)
        gtk_editable_delete_text(GTK_EDITABLE(box), start, end);
    int at = start;
    gtk_editable_insert_text(GTK_EDITABLE(box), text.c_str(), -1, &at);
    gtk_editable_set_position(GTK_EDITABLE(box), at);
    bar->menuStart = bar->menuEnd = at;
}

// The window the bar is in, null when it is in none.
GtkWindow* BarWindow(OvFindBar* bar)
{
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(bar));
    return GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

// An item of a box's syntax menu (`syntaxChosen:`).
void SyntaxChosen(OvFindBar* bar, bool replaceBox, const COVSyntaxItem& item)
{
    GtkWidget* box = replaceBox ? bar->replaceField : bar->findField;
    switch (item.tag) {
    case OVSyntaxTagSwap: {
        const std::u16string find = Utf8ToU16(gtk_editable_get_text(GTK_EDITABLE(bar->findField)));
        const std::u16string replace = Utf8ToU16(gtk_editable_get_text(GTK_EDITABLE(bar->replaceField)));
        const bool replaceEditing = bar->menuReplaceEditing;
        OVFindBar::SetFindString(replace);  // the boxes follow through the change listeners
        OVFindBar::SetReplaceString(find);
        gtk_widget_grab_focus(replaceEditing ? bar->replaceField : bar->findField);
        break;
    }
    case OVSyntaxTagInitSelectionOrWord:
    case OVSyntaxTagInitSelection:
    case OVSyntaxTagInitWord: {
        const int64_t policy = item.tag == OVSyntaxTagInitSelectionOrWord ? 3 : item.tag == OVSyntaxTagInitSelection ? 1 : 2;
        OVChooseFindBarInit(policy);
        if (bar->delegate->initialText)
            bar->delegate->initialText(policy);
        break;
    }
    case OVSyntaxTagInitLast: OVChooseFindBarInit(0); break;
    case OVSyntaxTagInitFixed:
        OVChooseFindBarInit(4);
        OVSetFindInitFixed(Utf8ToU16(gtk_editable_get_text(GTK_EDITABLE(bar->findField))));
        break;
    case OVSyntaxTagInitAutoSave:
        OVSetFindBarInitAutoSave(!OVFindBarInitAutoSave());
        OVChooseFindBarInit(OVFindBarInit());
        break;
    case OVSyntaxTagSyncWithFind: OVFindBar::SetSyncFindReplace(!OVFindBar::SyncFindReplace()); break;
    case OVSyntaxTagFuzzy: OVFuzzyOptions::BeginSheetForWindow(BarWindow(bar), nullptr); break;
    case OVSyntaxTagNumberRange: {
        // The sheet starts from the box's text; its range replaces it (nothing once the bar is gone).
        auto* weak = new GWeakRef;
        g_weak_ref_init(weak, bar);
        OVNumberRange::BeginSheetForWindow(BarWindow(bar), OVFindBar::FindString(), [weak](std::optional<std::u16string> range) {
            GObject* alive = G_OBJECT(g_weak_ref_get(weak));
            g_weak_ref_clear(weak);
            delete weak;
            if (!alive)
                return;
            g_object_unref(alive);
            if (range)
                OVFindBar::SetFindString(*range);
        });
        break;
    }
    case OVSyntaxTagEntry:
        if (!item.insert.empty())
            InsertIntoBox(bar, box, item.insert);
        break;
    default: break;
    }
}

// The syntax menu of the find box (or the replace box) under its button, or under the chevron
// when the button has no room on the bar (a popover of a widget not on screen would not show);
// false, showing nothing, when neither is on screen.
bool ShowSyntaxMenu(OvFindBar* bar, GtkWidget* button, bool replaceBox)
{
    GtkWidget* anchor = gtk_widget_get_mapped(button)        ? button
                        : gtk_widget_get_mapped(bar->chevron) ? bar->chevron
                                                              : nullptr;
    if (!anchor)
        return false;
    GtkWidget* box = replaceBox ? bar->replaceField : bar->findField;
    bar->menuReplaceEditing = OVFocusWithin(bar->replaceField);
    int start = 0, end = 0;
    if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(box), &start, &end))
        start = end = gtk_editable_get_position(GTK_EDITABLE(box));
    bar->menuStart = start;
    bar->menuEnd = end;
    const uint32_t menuFlags = replaceBox ? OVSyntaxMenuBarReplace : OVSyntaxMenuBarFind;
    OVPopUpSyntaxMenu(OVSyntaxMenu(OVFindBar::FindFlags(), menuFlags), anchor, G_OBJECT(bar),
                      [bar, replaceBox](const COVSyntaxItem& item) { SyntaxChosen(bar, replaceBox, item); });
    return true;
}

// A syntax-menu button's action is the bar's own; every other goes to the owner. False when
// a syntax menu could not be shown.
bool Handle(OvFindBar* bar, const CFindButton* row, EFindBarAction action)
{
    if (action == EFindBarAction::SyntaxMenu && row) {
        auto it = bar->views->find(row->commandID);
        return it != bar->views->end() && ShowSyntaxMenu(bar, it->second, row->kind == 1);
    }
    Act(bar, action);
    return true;
}

// ---- buttons -------------------------------------------------------------------------------

void OnButtonClicked(GtkButton* button, gpointer data)
{
    OvFindBar* bar = OV_FIND_BAR(data);
    if (bar->loading)
        return;
    const CFindButton* row = RowOf(GTK_WIDGET(button));
    const bool on = GTK_IS_TOGGLE_BUTTON(button) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button));
    g_object_ref(bar);
    const bool showedReplace = bar->context->showsReplace;
    const EFindBarAction action = OVFindBarButtonClicked(*row, on, *bar->context);
    if (bar->context->showsReplace != showedReplace)
        RowsChanged(bar);
    OVFindBarLoadState(bar);
    Handle(bar, row, action);
    g_object_unref(bar);
}

GtkWidget* NewButton(OvFindBar* bar, const CFindButton& row)
{
    GtkWidget* button = OVFindButtonToggles(row) ? gtk_toggle_button_new() : gtk_button_new();
    gtk_button_set_label(GTK_BUTTON(button), FaceOf(row));
    gtk_button_set_has_frame(GTK_BUTTON(button), FALSE);
    gtk_widget_set_focus_on_click(button, FALSE);
    const std::string title = TitleOf(row);
    gtk_widget_set_tooltip_text(button, title.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
    gtk_widget_set_name(button, row.commandID);
    g_object_set_data(G_OBJECT(button), "ov-find-row", const_cast<CFindButton*>(&row));
    g_signal_connect(button, OVFindButtonToggles(row) ? "toggled" : "clicked", G_CALLBACK(OnButtonClicked), bar);
    return button;
}

// ---- building ------------------------------------------------------------------------------

// A clipped button chosen in the chevron's popover: the button's own click (a toggle turns).
void OnChevronRow(GtkButton* item, gpointer data)
{
    GtkWidget* button = GTK_WIDGET(data);
    gtk_popover_popdown(GTK_POPOVER(gtk_widget_get_ancestor(GTK_WIDGET(item), GTK_TYPE_POPOVER)));
    if (!gtk_widget_is_sensitive(button))
        return;
    if (GTK_IS_TOGGLE_BUTTON(button))
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button),
                                     !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)));
    else
        g_signal_emit_by_name(button, "clicked");
}

// The chevron's popover is refilled each time it opens: one row per clipped button, a check
// mark on a toggle that is on, disabled rows insensitive.
void OnChevronClicked(GtkButton* chevron, gpointer data)
{
    OvFindBar* bar = OV_FIND_BAR(data);
    GtkWidget* popover = GTK_WIDGET(g_object_get_data(G_OBJECT(chevron), "ov-chevron-popover"));
    GtkWidget* list = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    for (GtkWidget* button : *bar->clipped) {
        const CFindButton* row = RowOf(button);
        const bool on = GTK_IS_TOGGLE_BUTTON(button) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button));
        const std::string title = (on ? "\u2713 " : "    ") + TitleOf(*row);
        GtkWidget* item = gtk_button_new_with_label(title.c_str());
        gtk_button_set_has_frame(GTK_BUTTON(item), FALSE);
        gtk_widget_set_halign(gtk_button_get_child(GTK_BUTTON(item)), GTK_ALIGN_START);
        gtk_widget_set_name(item, row->commandID);
        gtk_widget_set_sensitive(item, gtk_widget_is_sensitive(button));
        g_signal_connect(item, "clicked", G_CALLBACK(OnChevronRow), button);
        gtk_box_append(GTK_BOX(list), item);
    }
    gtk_popover_set_child(GTK_POPOVER(popover), list);
    gtk_popover_popup(GTK_POPOVER(popover));
}

GtkWidget* NewChevron(OvFindBar* bar)
{
    GtkWidget* chevron = gtk_button_new_with_label("\u00BB");
    gtk_button_set_has_frame(GTK_BUTTON(chevron), FALSE);
    gtk_widget_set_focus_on_click(chevron, FALSE);
    const std::string title = OVLocalized("More Buttons");
    gtk_widget_set_tooltip_text(chevron, title.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(chevron), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
    OVOwnedPopover(chevron, "ov-chevron-popover");
    g_signal_connect(chevron, "clicked", G_CALLBACK(OnChevronClicked), bar);
    return chevron;
}

void Append(OvFindBar* bar, GtkWidget* child)
{
    gtk_widget_set_parent(child, GTK_WIDGET(bar));
    bar->items->push_back(child);
}

void Build(OvFindBar* bar)
{
    for (const std::string& id : OVArrangeFindBarItems(OVFindBarDefaultButtons())) {
        if (id == "|") {
            Append(bar, gtk_separator_new(GTK_ORIENTATION_VERTICAL));
            continue;
        }
        const CFindButton& row = *OVFindButtonOf(id);
        GtkWidget* view = nullptr;
        if (row.kind == 21 || row.kind == 22) {
            view = NewComboEntry(bar, OVLocalized(row.kind == 21 ? "Find" : "Replace with").c_str());
            (row.kind == 21 ? bar->findField : bar->replaceField) = view;
            g_object_set_data(G_OBJECT(view), "ov-find-row", const_cast<CFindButton*>(&row));
        } else {
            view = NewButton(bar, row);
        }
        Append(bar, view);
        (*bar->views)[id] = view;
    }
    bar->chevron = NewChevron(bar);
    gtk_widget_set_parent(bar->chevron, GTK_WIDGET(bar));
    gtk_widget_add_css_class(GTK_WIDGET(bar), "toolbar");
}

// ---- layout --------------------------------------------------------------------------------

std::vector<CFindBarLayoutItem> LayoutItems(OvFindBar* bar)
{
    std::vector<CFindBarLayoutItem> items;
    for (GtkWidget* child : *bar->items) {
        CFindBarLayoutItem item;
        const CFindButton* row = RowOf(child);
        item.kind = !row                                   ? CFindBarLayoutItem::EKind::Separator
                    : row->kind == 21 || row->kind == 22 ? CFindBarLayoutItem::EKind::Box
                                                         : CFindBarLayoutItem::EKind::Button;
        item.hidden = !gtk_widget_get_visible(child);
        if (item.kind == CFindBarLayoutItem::EKind::Button && !item.hidden)
            gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &item.width, nullptr, nullptr);
        items.push_back(item);
    }
    return items;
}

// Horizontally: at least the first item and the chevron, naturally every item in one row;
// vertically: the tallest child.
void ov_find_bar_measure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural,
                         int* minimumBaseline, int* naturalBaseline)
{
    OvFindBar* bar = OV_FIND_BAR(widget);
    *minimumBaseline = *naturalBaseline = -1;
    if (orientation == GTK_ORIENTATION_HORIZONTAL) {
        int chevron = 0;
        gtk_widget_measure(bar->chevron, orientation, -1, &chevron, nullptr, nullptr, nullptr);
        *minimum = 200 + 16 + chevron;
        *natural = std::max(*minimum, OVFindBarNaturalWidth(LayoutItems(bar), 0));
        return;
    }
    OVMeasureBarHeight(*bar->items, minimum, natural);
}

// The model's layout: items placed from the left, every one from the first that does not fit
// on kept off screen, and the chevron at the end when any was.
void ov_find_bar_size_allocate(GtkWidget* widget, int width, int height, int)
{
    OvFindBar* bar = OV_FIND_BAR(widget);
    const std::vector<CFindBarLayoutItem> items = LayoutItems(bar);
    CFindBarLayout layout = OVLayoutFindBar(items, width, 0, IconSize);
    int chevronWidth = 0;
    gtk_widget_measure(bar->chevron, GTK_ORIENTATION_HORIZONTAL, -1, &chevronWidth, nullptr, nullptr, nullptr);
    if (layout.chevronShown && chevronWidth > 16)  // room for the chevron the toolkit draws
        layout = OVLayoutFindBar(items, width - (chevronWidth - 16), 0, IconSize);
    bar->clipped->clear();
    for (size_t i = 0; i < items.size(); ++i) {
        GtkWidget* child = (*bar->items)[i];
        const CFindBarPlace& place = layout.places[i];
        if (items[i].hidden)
            continue;
        gtk_widget_set_child_visible(child, !place.clipped);
        if (place.clipped) {
            if (items[i].kind == CFindBarLayoutItem::EKind::Button)
                bar->clipped->push_back(child);
            continue;
        }
        int childHeight = 0;
        gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, place.width, nullptr, &childHeight, nullptr, nullptr);
        childHeight = std::min(childHeight, height);
        const GtkAllocation box = {place.x, (height - childHeight) / 2, std::max(place.width, 1), childHeight};
        gtk_widget_size_allocate(child, &box, -1);
    }
    gtk_widget_set_child_visible(bar->chevron, layout.chevronShown);
    if (layout.chevronShown) {
        const int x = std::min(layout.chevronX, width - chevronWidth);
        const GtkAllocation box = {x, 0, chevronWidth, height};
        gtk_widget_size_allocate(bar->chevron, &box, -1);
    }
}

void ShowRows(OvFindBar* bar)
{
    for (auto& [id, view] : *bar->views)
        if (const CFindButton* row = OVFindButtonOf(id))
            gtk_widget_set_visible(view, OVFindButtonRowShown(row->row, bar->context->showsReplace));
}

// The replace row was shown or hidden: the rows follow, and a row coming into view takes the
// replacement last paired with the find string.
void RowsChanged(OvFindBar* bar)
{
    ShowRows(bar);
    if (bar->context->showsReplace)
        OVFindBar::SetReplaceFromFind();
}

void ov_find_bar_dispose(GObject* object)
{
    OvFindBar* bar = OV_FIND_BAR(object);
    if (bar->listener)
        OVFindBar::RemoveChangeListener(std::exchange(bar->listener, 0));
    if (bar->items) {
        for (GtkWidget* child : *bar->items)
            gtk_widget_unparent(child);
        bar->items->clear();
    }
    if (bar->chevron)
        gtk_widget_unparent(std::exchange(bar->chevron, nullptr));
    G_OBJECT_CLASS(ov_find_bar_parent_class)->dispose(object);
}

void ov_find_bar_finalize(GObject* object)
{
    OvFindBar* bar = OV_FIND_BAR(object);
    delete bar->views;
    delete bar->items;
    delete bar->clipped;
    delete bar->delegate;
    delete bar->context;
    delete bar->message;
    G_OBJECT_CLASS(ov_find_bar_parent_class)->finalize(object);
}

}  // namespace

static void ov_find_bar_class_init(OvFindBarClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = ov_find_bar_dispose;
    G_OBJECT_CLASS(klass)->finalize = ov_find_bar_finalize;
    GTK_WIDGET_CLASS(klass)->measure = ov_find_bar_measure;
    GTK_WIDGET_CLASS(klass)->size_allocate = ov_find_bar_size_allocate;
    gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "findbar");
    gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_TOOLBAR);
}

static void ov_find_bar_init(OvFindBar* bar)
{
    bar->views = new std::map<std::string, GtkWidget*, std::less<>>;
    bar->items = new std::vector<GtkWidget*>;
    bar->clipped = new std::vector<GtkWidget*>;
    bar->delegate = new COVFindBarDelegate;
    bar->context = new CFindBarContext;
    bar->message = new std::string;
}

namespace ov::gtk {

OvFindBar* OVNewFindBar(COVFindBarDelegate delegate)
{
    OvFindBar* bar = OV_FIND_BAR(g_object_new(OV_TYPE_FIND_BAR, nullptr));
    *bar->delegate = std::move(delegate);
    Build(bar);
    ShowRows(bar);
    OVFindBarLoadState(bar);
    bar->listener = OVFindBar::AddChangeListener([bar] { OVFindBarLoadState(bar); });
    return bar;
}

void OVFindBarLoadState(OvFindBar* bar)
{
    ++bar->loading;
    const std::string find = U16ToUtf8(OVFindBar::FindString());
    if (find != gtk_editable_get_text(GTK_EDITABLE(bar->findField))) {
        gtk_editable_set_text(GTK_EDITABLE(bar->findField), find.c_str());
        if (gtk_widget_has_focus(bar->findField) || gtk_widget_is_focus(bar->findField))
            gtk_editable_select_region(GTK_EDITABLE(bar->findField), 0, -1);
    }
    const std::string replace = U16ToUtf8(OVFindBar::ReplaceString());
    if (replace != gtk_editable_get_text(GTK_EDITABLE(bar->replaceField)))
        gtk_editable_set_text(GTK_EDITABLE(bar->replaceField), replace.c_str());
    for (auto& [id, view] : *bar->views) {
        const CFindButton* row = RowOf(view);
        if (!row || row->kind == 21 || row->kind == 22)
            continue;
        const CFindBarCommandState state = OVValidateFindBarCommand(id, *bar->context);
        if (GTK_IS_TOGGLE_BUTTON(view))
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(view), state.checked);
        gtk_widget_set_sensitive(view, state.enabled);
    }
    --bar->loading;
}

void OVFindBarFocusFindField(OvFindBar* bar)
{
    OVFindBarLoadState(bar);
    gtk_widget_grab_focus(bar->findField);
    gtk_editable_select_region(GTK_EDITABLE(bar->findField), 0, -1);
}

bool OVFindBarHasFocus(OvFindBar* bar)
{
    return OVFocusWithin(GTK_WIDGET(bar));
}

void OVFindBarSetInRebar(OvFindBar* bar, bool inRebar)
{
    bar->inRebar = inRebar;
}

bool OVFindBarInRebar(OvFindBar* bar)
{
    return bar->inRebar;
}

GtkWidget* OVFindBarFindField(OvFindBar* bar)
{
    return bar->findField;
}

GtkWidget* OVFindBarButtonOf(OvFindBar* bar, std::string_view commandId)
{
    auto it = bar->views->find(commandId);
    return it == bar->views->end() || !GTK_IS_BUTTON(it->second) ? nullptr : it->second;
}

bool OVFindBarPerformCommand(OvFindBar* bar, std::string_view commandId)
{
    bool performed = false;
    const bool showedReplace = bar->context->showsReplace;
    g_object_ref(bar);
    const EFindBarAction action = OVPerformFindBarCommand(commandId, *bar->context, &performed);
    if (bar->context->showsReplace != showedReplace)
        RowsChanged(bar);
    OVFindBarLoadState(bar);
    const bool handled = Handle(bar, OVFindButtonOf(commandId), action);
    g_object_unref(bar);
    return performed && handled;
}

void OVFindBarSetShowsReplace(OvFindBar* bar, bool on)
{
    if (bar->context->showsReplace == on)
        return;
    bar->context->showsReplace = on;
    RowsChanged(bar);
    OVFindBarLoadState(bar);
}

GtkWidget* OVFindBarReplaceField(OvFindBar* bar)
{
    return bar->replaceField;
}

std::vector<std::string> OVFindBarClippedButtons(OvFindBar* bar)
{
    std::vector<std::string> ids;
    for (GtkWidget* button : *bar->clipped)
        ids.emplace_back(RowOf(button)->commandID);
    return ids;
}

GtkWidget* OVFindBarChevron(OvFindBar* bar)
{
    return bar->chevron;
}

std::string OVFindBarMessage(OvFindBar* bar)
{
    return *bar->message;
}

void OVFindBarShowMessage(OvFindBar* bar, const std::string& text)
{
    *bar->message = text;
}

}  // namespace ov::gtk
