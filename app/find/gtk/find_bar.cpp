// The find bar's widgets: the boxes with their history popovers and syntax menus, the table's
// buttons, the keys of the boxes, the state they follow, and the layout in one row whose buttons without
// room go behind a "»" chevron.

#include "app/find/gtk/find_bar.h"

#include "app/commands/gtk/popup_menu.h"
#include "app/commands/gtk/rebar.h"
#include "app/commands/gtk/toolbar_images.h"
#include "app/commands/menu/editor_menu.h"
#include "app/commands/toolbar/rebar_button_look.h"
#include "app/commands/toolbar/toolbar_area.h"
#include "app/commands/toolbar/toolbar_areas.h"
#include "app/commands/toolbar/toolbar_clicks.h"
#include "app/commands/toolbar/toolbar_store.h"
#include "app/find/find_init.h"
#include "app/find/find_state.h"
#include "app/find/fuzzy_options.h"
#include "app/find/gtk/bar_widgets.h"
#include "app/find/gtk/syntax_menu_view.h"
#include "app/find/number_range.h"
#include "app/find/syntax_menu.h"
#include "app/shell/strings.h"
#include "app/shell/gtk/popover_hold.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct _OvFindBar {
    GtkWidget parent;
    std::vector<GtkWidget*>* items = nullptr;    // the placed views in their order (boxes, separators, buttons)
    std::vector<GtkWidget*>* clipped = nullptr;  // the buttons the last layout had no room for
    GtkWidget* chevron = nullptr;                // "»": a popover of the clipped buttons
    GtkWidget* grip = nullptr;                   // the handle at the left edge, outside the toolbar area
    GtkWidget* findField = nullptr;
    GtkWidget* replaceField = nullptr;
    // Identifier -> the view made for it (every button and both boxes, placed or not; the map
    // holds a reference on each).
    std::map<std::string, GtkWidget*, std::less<>>* views = nullptr;
    std::vector<std::string>* placed = nullptr;  // the band's button strings the items were placed from
    ov::gtk::COVFindBarDelegate* delegate = nullptr;
    CFindBarContext* context = nullptr;
    std::string* message = nullptr;
    uint64_t listener = 0;
    uint64_t rebuiltListener = 0;  // "OVToolbarsRebuilt": the band's buttons, icon size or style changed
    int64_t iconSize = 0;          // the icon size and style the buttons' images were made for
    bool iconStyle = false;
    int loading = 0;  // LoadState is writing the widgets: their handlers stay quiet
    // What a syntax menu saw when it opened: the box's selection (characters) and whether
    // the replace box was being edited.
    int menuStart = 0, menuEnd = 0;
    bool menuReplaceEditing = false;
    bool inRebar = false;  // the bar stands in the toolbar area
};

G_DEFINE_FINAL_TYPE(OvFindBar, ov_find_bar, GTK_TYPE_WIDGET)

// The grip at the bar's left edge outside the toolbar area: drawn as the area's band grips are.
G_DECLARE_FINAL_TYPE(OvFindBarGrip, ov_find_bar_grip, OV, FIND_BAR_GRIP, GtkWidget)
struct _OvFindBarGrip {
    GtkWidget parent_instance;
};
G_DEFINE_FINAL_TYPE(OvFindBarGrip, ov_find_bar_grip, GTK_TYPE_WIDGET)
static void ov_find_bar_grip_class_init(OvFindBarGripClass* klass)
{
    GTK_WIDGET_CLASS(klass)->snapshot = ov::gtk::OVSnapshotToolbarGrip;
}
static void ov_find_bar_grip_init(OvFindBarGrip*) {}

namespace {

using namespace ov::gtk;

/// The most strings a box's history popover lists.
constexpr int HistoryRows = 12;
/// The icon size of the toolbars (16, 24 or 32): the buttons' images and the layout's row.
int IconSize()
{
    return int(OVToolbarIconSize());
}

/// The button's face where the icon theme has no image for its number: a short text per kind.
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
    ov::gtk::PopUpHeld(GTK_POPOVER(popover));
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
        // The reference goes with the completion, also when the sheet drops it uncalled.
        OVNumberRange::BeginSheetForWindow(
            BarWindow(bar), OVFindBar::FindString(), [weak = SharedWeakRef(bar)](std::optional<std::u16string> range) {
                GObject* alive = G_OBJECT(g_weak_ref_get(weak.get()));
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

// The button's image: the icon of its band entry's reference when it has one that resolves,
// else its number's icon of the toolbar strip at the toolbars' icon size, else its short text.
void SetButtonFace(GtkWidget* button, const CFindButton& row, const std::string& iconReference)
{
    GdkDisplay* display = gtk_widget_get_display(button);
    const int size = IconSize();
    GdkPaintable* image = nullptr;
    if (display && !iconReference.empty())
        image = OVToolbarIconImage(display, iconReference, size);
    if (display && !image)
        image = OVToolbarImage(display, row.imageIndex, size);
    if (!image) {
        gtk_button_set_label(GTK_BUTTON(button), FaceOf(row));
        return;
    }
    GtkWidget* picture = gtk_image_new_from_paintable(image);
    gtk_image_set_pixel_size(GTK_IMAGE(picture), size);
    gtk_button_set_child(GTK_BUTTON(button), picture);
}

GtkWidget* NewButton(OvFindBar* bar, const CFindButton& row)
{
    GtkWidget* button = OVFindButtonToggles(row) ? gtk_toggle_button_new() : gtk_button_new();
    SetButtonFace(button, row, {});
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

// The chevron's popover is refilled each time it opens: one row per clipped button, a check
// mark on a toggle that is on, disabled rows insensitive; a row chosen clicks its button.
void OnChevronClicked(GtkButton* chevron, gpointer data)
{
    OvFindBar* bar = OV_FIND_BAR(data);
    OVShowClippedButtons(
        GTK_POPOVER(g_object_get_data(G_OBJECT(chevron), "ov-chevron-popover")), *bar->clipped,
        [](GtkWidget* button) { return std::string(RowOf(button)->commandID); },
        [](GtkWidget* button) { return TitleOf(*RowOf(button)); });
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

// Placed items go before the chevron, so the keys move through them in the bar's order.
void Append(OvFindBar* bar, GtkWidget* child)
{
    gtk_widget_insert_before(child, GTK_WIDGET(bar), bar->chevron);
    bar->items->push_back(child);
}

// The band's button strings, each split into its command and its icon reference.
struct CBandButtons {
    std::vector<std::string> strings;
    std::vector<std::string> commands;
    std::map<std::string, std::string> icons;  // command -> icon reference (the first entry's)
    std::string IconOf(const std::string& command) const
    {
        auto it = icons.find(command);
        return it == icons.end() ? std::string() : it->second;
    }
};
CBandButtons BandButtons()
{
    CBandButtons band;
    band.strings = OVToolbarBandButtons(OVToolbarBandFind);
    for (const std::string& entry : band.strings) {
        std::string command = OVToolbarButtonCommand(entry);
        band.icons.try_emplace(command, OVToolbarButtonIcon(entry));
        band.commands.push_back(std::move(command));
    }
    return band;
}

// `arrangeItems`: the placed views rebuilt from the find band's buttons (both boxes always,
// each view once, no separator first, doubled or last); a button whose entry names an icon
// shows that icon.
void ArrangeItems(OvFindBar* bar, const CBandButtons& band)
{
    for (GtkWidget* child : *bar->items)
        gtk_widget_unparent(child);  // the views map keeps the views; separators go
    bar->items->clear();
    for (const std::string& id : OVArrangeFindBarItems(band.commands)) {
        if (id == "|") {
            Append(bar, gtk_separator_new(GTK_ORIENTATION_VERTICAL));
            continue;
        }
        auto it = bar->views->find(id);
        if (it == bar->views->end())
            continue;
        if (GTK_IS_BUTTON(it->second))
            SetButtonFace(it->second, *RowOf(it->second), band.IconOf(id));
        Append(bar, it->second);
    }
    *bar->placed = band.strings;
    bar->iconSize = OVToolbarIconSize();
    bar->iconStyle = OVToolbarIconStyle();
}

// A right click on the bar's buttons, grip or background (`menuForEvent:`): the toolbars menu,
// where "Find Bar in Toolbar Area" moves the bar between the area and its place above the
// panes. The boxes keep their own text menus.
void OnSecondaryPressed(GtkGestureClick* gesture, int, double x, double y, gpointer data)
{
    OvFindBar* bar = OV_FIND_BAR(data);
    GtkWidget* picked = gtk_widget_pick(GTK_WIDGET(bar), x, y, GTK_PICK_DEFAULT);
    if (picked && (gtk_widget_get_ancestor(picked, GTK_TYPE_ENTRY) || GTK_IS_POPOVER(picked) ||
                   gtk_widget_get_ancestor(picked, GTK_TYPE_POPOVER))) {
        gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
        return;
    }
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    COVMenu menu = OVToolbarsMenu([](const std::string& name) { return OVEditorMenu(name); });
    OVResolveMenuTargets(menu);
    OVPopUpCommandMenu(GTK_WIDGET(bar), menu, x, y);
}

// Every row of the table gets its view (kept whether placed or not), then the band's list
// places them.
void Build(OvFindBar* bar)
{
    bar->chevron = NewChevron(bar);
    gtk_widget_set_parent(bar->chevron, GTK_WIDGET(bar));
    bar->grip = GTK_WIDGET(g_object_new(ov_find_bar_grip_get_type(), nullptr));
    gtk_widget_insert_after(bar->grip, GTK_WIDGET(bar), nullptr);
    for (const CFindButton& row : OVFindButtons()) {
        if (!row.commandID)
            continue;  // separators are made as the band places them
        GtkWidget* view = nullptr;
        if (row.kind == 21 || row.kind == 22) {
            view = NewComboEntry(bar, OVLocalized(row.kind == 21 ? "Find" : "Replace with").c_str());
            (row.kind == 21 ? bar->findField : bar->replaceField) = view;
            g_object_set_data(G_OBJECT(view), "ov-find-row", const_cast<CFindButton*>(&row));
        } else {
            view = NewButton(bar, row);
        }
        (*bar->views)[row.commandID] = GTK_WIDGET(g_object_ref_sink(view));
    }
    ArrangeItems(bar, BandButtons());
    gtk_widget_add_css_class(GTK_WIDGET(bar), "toolbar");
    GtkGesture* secondary = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(secondary), GDK_BUTTON_SECONDARY);
    g_signal_connect(secondary, "pressed", G_CALLBACK(OnSecondaryPressed), bar);
    gtk_widget_add_controller(GTK_WIDGET(bar), GTK_EVENT_CONTROLLER(secondary));
}

// `toolbarsRebuilt:`: the band's buttons, the icon size or the style changed (or any other
// toolbar setting: then nothing here moves, so a box keeps the keys and its text). The views
// are taken out and placed again only when the band's list places other items or another
// order; then the rows, the states and the keys follow. The bar is always laid out again: the
// grip's width follows the bands' lock.
void ToolbarsRebuilt(OvFindBar* bar)
{
    gtk_widget_queue_resize(GTK_WIDGET(bar));
    CBandButtons band = BandButtons();
    if (band.strings == *bar->placed && bar->iconSize == OVToolbarIconSize() && bar->iconStyle == OVToolbarIconStyle())
        return;
    if (OVArrangeFindBarItems(band.commands) == OVFindBarPlacedItems(bar)) {
        // The same items in the same order (only an icon, the icon size or style, or a name
        // that places nothing changed): each placed button takes its face, nothing is moved.
        for (GtkWidget* child : *bar->items)
            if (GTK_IS_BUTTON(child))
                SetButtonFace(child, *RowOf(child), band.IconOf(RowOf(child)->commandID));
        *bar->placed = band.strings;
        bar->iconSize = OVToolbarIconSize();
        bar->iconStyle = OVToolbarIconStyle();
        return;
    }
    const bool keys = OVFocusWithin(bar->findField) || OVFocusWithin(bar->replaceField);
    GtkWidget* keysIn = OVFocusWithin(bar->replaceField) ? bar->replaceField : bar->findField;
    ArrangeItems(bar, band);
    ShowRows(bar);
    OVFindBarLoadState(bar);
    if (keys)  // the boxes were taken out and put back: the keys stay where they were
        gtk_entry_grab_focus_without_selecting(GTK_ENTRY(keysIn));
}

// ---- layout --------------------------------------------------------------------------------

// The grip's width: none in the toolbar area (the band has its own) or while the bands are locked.
int Grip(OvFindBar* bar)
{
    return bar->inRebar ? 0 : int(OVToolbarGripWidth());
}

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
    if (orientation == GTK_ORIENTATION_HORIZONTAL)
        OVMeasureBarRowWidth(bar->chevron, Grip(bar), OVFindBarNaturalWidth(LayoutItems(bar), Grip(bar)), minimum,
                             natural);
    else
        OVMeasureBarHeight(*bar->items, minimum, natural);
}

// The model's layout: items placed from the left, every one from the first that does not fit
// on kept off screen, and the chevron at the end when any was.
void ov_find_bar_size_allocate(GtkWidget* widget, int width, int height, int)
{
    OvFindBar* bar = OV_FIND_BAR(widget);
    const std::vector<CFindBarLayoutItem> items = LayoutItems(bar);
    const CBarRow row = {bar->grip, Grip(bar), bar->items, bar->chevron, OVChevronWidth(bar->chevron)};
    CFindBarLayout layout = OVLayoutFindBar(items, width, row.gripWidth, IconSize());
    if (layout.chevronShown && row.chevronWidth > 16)  // room for the chevron the toolkit draws
        layout = OVLayoutFindBar(items, width - (row.chevronWidth - 16), row.gripWidth, IconSize());
    OVPlaceBarRow(
        row, layout, width, height, [&](size_t i) { return items[i].hidden; },
        [&](size_t i) { return items[i].kind == CFindBarLayoutItem::EKind::Button; }, *bar->clipped);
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

// The widgets Tab walks, in its order: the bar's placed items as they stand, except that
// while the replace row shows the replace box comes right after the find box (the boxes first,
// then the buttons from the first, the find box's expression reference among them), and the
// chevron last. The grip holds no keys.
std::vector<GtkWidget*> TabOrder(OvFindBar* bar)
{
    std::vector<GtkWidget*> order;
    const bool paired = bar->context->showsReplace;
    for (GtkWidget* child : *bar->items) {
        if (paired && child == bar->replaceField)
            continue;
        order.push_back(child);
        if (paired && child == bar->findField)
            order.push_back(bar->replaceField);
    }
    order.push_back(bar->chevron);
    return order;
}

// Tab and Shift+Tab walk the bar in TabOrder, whatever the widgets' places (the toolkit's own
// walk sorts them by where they stand, which puts the find box's expression reference between
// the two boxes); a widget hidden, kept off the bar behind the chevron or disabled is passed
// over. Other directions (the arrows) keep the toolkit's walk. Right to left the walk keeps the
// items' order too: the bar is never mirrored (its allocation places the items from the left),
// so that is also their order on the screen, where the toolkit's walk would read the row from
// the right.
gboolean FindBarFocus(GtkWidget* widget, GtkDirectionType direction)
{
    if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD)
        return GTK_WIDGET_CLASS(ov_find_bar_parent_class)->focus(widget, direction);
    OvFindBar* bar = OV_FIND_BAR(widget);
    std::vector<GtkWidget*> order = TabOrder(bar);
    if (direction == GTK_DIR_TAB_BACKWARD)
        std::reverse(order.begin(), order.end());
    // From the child that holds the keys (it moves them on inside itself first), else from the
    // first in the walk's direction.
    GtkWidget* from = gtk_widget_get_focus_child(widget);
    auto at = from ? std::find(order.begin(), order.end(), from) : order.begin();
    if (at == order.end())
        at = order.begin();
    for (; at != order.end(); ++at) {
        GtkWidget* child = *at;
        if (child != from && (gtk_widget_get_parent(child) != widget || !gtk_widget_is_drawable(child) ||
                              !gtk_widget_is_sensitive(child)))
            continue;
        if (gtk_widget_child_focus(child, direction))
            return TRUE;
    }
    return FALSE;
}

void ov_find_bar_dispose(GObject* object)
{
    OvFindBar* bar = OV_FIND_BAR(object);
    if (bar->listener)
        OVFindBar::RemoveChangeListener(std::exchange(bar->listener, 0));
    if (bar->rebuiltListener)
        OVRemoveToolbarsRebuiltListener(std::exchange(bar->rebuiltListener, 0));
    OVUnparentBarRow(GTK_WIDGET(bar), *bar->items, *bar->views, bar->grip, bar->chevron);
    G_OBJECT_CLASS(ov_find_bar_parent_class)->dispose(object);
}

void ov_find_bar_finalize(GObject* object)
{
    OvFindBar* bar = OV_FIND_BAR(object);
    delete bar->views;
    delete bar->placed;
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
    GTK_WIDGET_CLASS(klass)->focus = FindBarFocus;
    gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "findbar");
    gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_TOOLBAR);
}

static void ov_find_bar_init(OvFindBar* bar)
{
    bar->views = new std::map<std::string, GtkWidget*, std::less<>>;
    bar->placed = new std::vector<std::string>;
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
    bar->rebuiltListener = OVAddToolbarsRebuiltListener([bar] { ToolbarsRebuilt(bar); });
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
    if (bar->inRebar == inRebar)
        return;
    bar->inRebar = inRebar;
    // In the area the band draws the grip and the background.
    if (inRebar)
        gtk_widget_remove_css_class(GTK_WIDGET(bar), "toolbar");
    else
        gtk_widget_add_css_class(GTK_WIDGET(bar), "toolbar");
    gtk_widget_queue_resize(GTK_WIDGET(bar));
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
    if (it == bar->views->end() || !GTK_IS_BUTTON(it->second))
        return nullptr;
    return gtk_widget_get_parent(it->second) == GTK_WIDGET(bar) ? it->second : nullptr;  // placed ones only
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

GtkWidget* OVFindBarGrip(OvFindBar* bar)
{
    return bar->grip;
}

std::vector<std::string> OVFindBarPlacedItems(OvFindBar* bar)
{
    std::vector<std::string> ids;
    for (GtkWidget* child : *bar->items)
        ids.emplace_back(RowOf(child) ? RowOf(child)->commandID : "|");
    return ids;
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
