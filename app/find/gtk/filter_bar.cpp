// The filter bar's widgets: the text box with its history, the column chooser, the context
// line boxes, the table's buttons and their menus, the keys of the boxes, the layout in one
// row whose items without room go behind a "»" chevron, and the extract options sheet.

#include "app/find/gtk/filter_bar.h"

#include "app/dialogs/gtk/dialog_controller.h"
#include "app/dialogs/gtk/list_menus.h"
#include "app/find/fuzzy_options.h"
#include "app/find/gtk/bar_widgets.h"
#include "app/find/gtk/combo_entry.h"
#include "app/find/gtk/syntax_menu_view.h"
#include "app/find/number_range.h"
#include "app/find/syntax_menu.h"
#include "app/settings/app_settings.h"
#include "app/shell/strings.h"
#include "core/runtime/host/host_settings.h"
#include "core/search/find_flags.h"
#include "app/shell/gtk/popover_hold.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

// GObject allocates the instance zero-filled and runs no C++ constructor, so the initializers
// written here take no effect; they match the zeros. A new field that needs another start value,
// or that is a C++ object, has to be set up in ov_filter_bar_init, and anything allocated there
// has to be freed in ov_filter_bar_finalize.
struct _OvFilterBar {
    GtkWidget parent;
    std::vector<GtkWidget*>* items = nullptr;    // the placed children in their order
    std::vector<GtkWidget*>* clipped = nullptr;  // the buttons the last layout had no room for
    // Build takes a reference to each view in here, so a view outlives being taken out of the row
    // and can be placed again. The transparent comparator allows a lookup by string_view.
    std::map<std::string, GtkWidget*, std::less<>>* views = nullptr;  // identifier -> view
    GtkWidget* grip = nullptr;
    GtkWidget* chevron = nullptr;
    GtkWidget* field = nullptr;
    GtkWidget* above = nullptr;
    GtkWidget* below = nullptr;
    GtkWidget* column = nullptr;
    ov::gtk::COVFilterBarDelegate* delegate = nullptr;
    COVFilterBarModel* model = nullptr;
    std::string* message = nullptr;
    // Zero means that no listener is registered.
    uint64_t listener = 0;
    // A counter and not a flag, so that a write inside another write does not let the handlers
    // speak again too early.
    int loading = 0;  // the bar writes its widgets: their handlers stay quiet
    bool inRebar = false;
    // Character offsets, written by ShowSyntaxMenu and used by InsertIntoField, since the focus
    // may leave the box while the menu is open.
    int menuStart = 0, menuEnd = 0;  // the text box's selection when a syntax menu opened
};

G_DEFINE_FINAL_TYPE(OvFilterBar, ov_filter_bar, GTK_TYPE_WIDGET)

namespace {

using namespace ov::gtk;

/// The icon size the layout reserves.
constexpr int IconSize = 16;
/// The grip's width outside the toolbar area.
constexpr int GripWidth = 8;
/// The most strings the history popover lists.
constexpr int HistoryRows = 12;
// Under this key Build stores a view's row of the button table. Separators get none, and that is
// how the layout tells them apart.
constexpr const char* RowKey = "ov-filter-row";

/// The button's face until the toolbar's icon strip reaches the bars: a short text.
const char* FaceOf(const CFilterButton& b)
{
    static const std::map<std::string_view, const char*> faces = {
        {"ID_FILTERBAR_BROWSE_EXP_F", "\u2026"}, {"ID_FILTERBAR_REFRESH", "\u25B6"},
        {"ID_FILTERBAR_ABORT", "\u2715"},        {"ID_FILTERBAR_INCREMENTAL", "\u26A1"},
        {"ID_FILTERBAR_REG_EXP", ".*"},          {"ID_FILTERBAR_ESCAPE", "\\n"},
        {"ID_FILTERBAR_NUMBER_RANGE", "#"},      {"ID_FILTERBAR_FUZZY", "~"},
        {"ID_FILTERBAR_CASE", "Aa"},             {"ID_FILTERBAR_ONLY_WORD", "\u201CW\u201D"},
        {"ID_FILTERBAR_WHOLE_STRING", "[\u2194]"}, {"ID_FILTERBAR_NEGATIVE", "!"},
        {"ID_FILTERBAR_BOOKMARKED_ONLY", "\u2605"}, {"ID_FILTERBAR_UNBOOKMARKED_ONLY", "\u2606"},
        {"ID_FILTERBAR_MATCH_NL", "\u21B5"},     {"ID_FILTERBAR_ADVANCED", "\u2699"},
        {"ID_FILTERBAR_LIMIT", "\u2298"},        {"ID_FILTERBAR_BOOKMARK", "\u2691"},
        {"ID_FILTERBAR_EXTRACT", "\u21E5"}};
    // The check for null comes first because a string_view cannot be made from a null pointer. An
    // id that is not in the table gets an empty face.
    const auto it = faces.find(b.commandID ? b.commandID : "");
    return it == faces.end() ? "" : it->second;
}

std::string TitleOf(std::string_view id)
{
    // Without a known title the id itself is shown, so a menu row or tooltip does not end up
    // blank.
    return OVCommandTitle(id).value_or(std::string(id));
}

// Null for a separator, so callers that walk the placed children have to check the result before
// using it.
const CFilterButton* RowOf(GtkWidget* view)
{
    return static_cast<const CFilterButton*>(g_object_get_data(G_OBJECT(view), RowKey));
}

// Null while the bar is not inside a window. Callers then skip their sheets or go on without
// asking.
GtkWindow* BarWindow(OvFilterBar* bar)
{
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(bar));
    return GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

// Hands an action to the owner, if it listens. The owner may drop the bar from inside this call,
// so a caller that uses the bar afterwards needs a reference of its own.
void Act(OvFilterBar* bar, EFilterBarAction action)
{
    if (action != EFilterBarAction::None && bar->delegate->act)
        bar->delegate->act(action);
}

/// Writes a box's text without its "changed" reaching anyone.
void SetBoxText(OvFilterBar* bar, GtkWidget* box, const std::string& text)
{
    ++bar->loading;
    // Writing equal text would still move the caret and drop the selection, so it is skipped. The
    // signal is sent within the set call, which is why raising loading around it is enough.
    if (text != gtk_editable_get_text(GTK_EDITABLE(box)))
        gtk_editable_set_text(GTK_EDITABLE(box), text.c_str());
    --bar->loading;
}

/// Runs fn on the bar once the sheet that calls back has ended, only while the bar lives.
template <class TFn>
auto WhileAlive(OvFilterBar* bar, TFn fn)
{
    // The weak reference stays at one heap address, since GLib knows it by that address. The
    // second pointer's deleter captures the first, so the memory remains valid until
    // g_weak_ref_clear has run, which happens when the last copy of the returned callback is gone.
    auto weak = std::make_shared<GWeakRef>();
    g_weak_ref_init(weak.get(), bar);
    std::shared_ptr<GWeakRef> owner(weak.get(), [weak](GWeakRef* ref) { g_weak_ref_clear(ref); });
    return [owner, fn](auto&&... args) {
        // This is a strong reference: fn may cause the owner to let go of the bar, and the bar
        // still lives until fn returns.
        GObject* alive = G_OBJECT(g_weak_ref_get(owner.get()));
        if (!alive)
            return;
        fn(OV_FILTER_BAR(alive), std::forward<decltype(args)>(args)...);
        g_object_unref(alive);
    };
}

// ---- boxes ---------------------------------------------------------------------------------

void OnFieldChanged(GtkEditable* editable, gpointer data)
{
    OvFilterBar* bar = OV_FILTER_BAR(data);
    if (bar->loading)
        return;
    // The owner may release the bar while it handles the action; the reference keeps it valid
    // until the handler is through.
    g_object_ref(bar);
    if (GTK_WIDGET(editable) == bar->field) {
        bar->model->SetText(Utf8ToU16(gtk_editable_get_text(editable)));
        OVFilterBarUpdateButtons(bar);
        // With incremental filtering off, typing changes the model and the buttons and nothing is
        // applied until Return. The line boxes below do not ask this setting and report each
        // change.
        if (OVFilterBarSettings::Incremental())
            Act(bar, EFilterBarAction::Changed);
    } else {
        Act(bar, EFilterBarAction::Changed);  // a line box
    }
    g_object_unref(bar);
}

// Return applies (the text box's text goes into the history first); Escape in the text box
// is the owner's escape, in a line box the abort. Other keys belong to the entry.
gboolean OnBoxKey(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType, gpointer data)
{
    OvFilterBar* bar = OV_FILTER_BAR(data);
    GtkWidget* box = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
    // The main Return key, the keypad's Enter and the ISO one count alike. TRUE stops the key
    // here, so the entry does not act on it as well.
    if (keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter) {
        if (box == bar->field)
            OVFilterBarSettings::AddRecent(bar->model->Text());
        Act(bar, EFilterBarAction::Apply);
        return TRUE;
    }
    if (keyval == GDK_KEY_Escape) {
        Act(bar, box == bar->field ? EFilterBarAction::Escape : EFilterBarAction::Abort);
        return TRUE;
    }
    return FALSE;
}

void AddBoxKeys(OvFilterBar* bar, GtkWidget* box)
{
    GtkEventController* keys = gtk_event_controller_key_new();
    // The typing happens in a widget inside the entry. Capturing lets this controller see Return
    // and Escape before that widget can consume them.
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(OnBoxKey), bar);
    gtk_widget_add_controller(box, keys);
    g_signal_connect(box, "changed", G_CALLBACK(OnFieldChanged), bar);
}

void OnHistoryRow(GtkListBox* list, GtkListBoxRow* row, gpointer data)
{
    OvFilterBar* bar = OV_FILTER_BAR(data);
    // Copied before the popover closes, because the string belongs to the row's label.
    const std::string text = gtk_label_get_text(GTK_LABEL(gtk_list_box_row_get_child(row)));
    gtk_popover_popdown(GTK_POPOVER(gtk_widget_get_ancestor(GTK_WIDGET(list), GTK_TYPE_POPOVER)));
    gtk_widget_grab_focus(bar->field);
    // A chosen entry becomes the box's value and the owner hears of it.
    SetBoxText(bar, bar->field, text);
    // SetBoxText keeps OnFieldChanged quiet, so the model, the buttons and the owner are served by
    // hand here. Unlike typing, a chosen entry is reported even when incremental filtering is off.
    bar->model->SetText(Utf8ToU16(text));
    OVFilterBarUpdateButtons(bar);
    Act(bar, EFilterBarAction::Changed);
}

// The history popover, refilled each time it opens (`comboBoxWillPopUp:`).
void OnHistoryIcon(GtkEntry* entry, GtkEntryIconPosition, gpointer data)
{
    OvFilterBar* bar = OV_FILTER_BAR(data);
    GtkPopover* popover = OVOwnedPopover(GTK_WIDGET(entry), "ov-history");
    GtkWidget* list = gtk_list_box_new();
    int rows = 0;
    for (const std::u16string& s : OVFilterBarSettings::History()) {
        // The test comes before the increment: twelve entries pass with rows at 0 to 11, and the
        // thirteenth ends the loop. Afterwards rows serves just to tell an empty history from a
        // filled one.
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
        // The new list has no parent and its reference is still floating. Sinking it and then
        // releasing it frees the list, which would leak otherwise.
        g_object_ref_sink(list);
        g_object_unref(list);
        return;
    }
    g_signal_connect(list, "row-activated", G_CALLBACK(OnHistoryRow), bar);
    gtk_popover_set_child(popover, list);
    ov::gtk::PopUpHeld(popover);
}

GtkWidget* NewTextBox(OvFilterBar* bar)
{
    GtkWidget* entry = gtk_entry_new();
    gtk_editable_set_width_chars(GTK_EDITABLE(entry), 6);  // the layout gives it up to 200 pixels
    const std::string tip = OVLocalized("Filter");
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry), tip.c_str());
    gtk_widget_set_tooltip_text(entry, tip.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_PROPERTY_LABEL, tip.c_str(), -1);
    gtk_entry_set_icon_from_icon_name(GTK_ENTRY(entry), GTK_ENTRY_ICON_SECONDARY, "pan-down-symbolic");
    gtk_entry_set_icon_tooltip_text(GTK_ENTRY(entry), GTK_ENTRY_ICON_SECONDARY, OVLocalized("Recent").c_str());
    OVOwnedPopover(entry, "ov-history");
    g_signal_connect(entry, "icon-press", G_CALLBACK(OnHistoryIcon), bar);
    AddBoxKeys(bar, entry);
    return entry;
}

GtkWidget* NewLinesBox(OvFilterBar* bar, bool above)
{
    GtkWidget* entry = gtk_entry_new();
    gtk_editable_set_width_chars(GTK_EDITABLE(entry), 2);
    gtk_editable_set_max_width_chars(GTK_EDITABLE(entry), 3);
    // Set before AddBoxKeys connects "changed", so the starting value is not reported as a change.
    gtk_editable_set_text(GTK_EDITABLE(entry), "0");
    const std::string tip = OVLocalized(above ? "Above:" : "Below:");
    gtk_widget_set_tooltip_text(entry, tip.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_PROPERTY_LABEL, tip.c_str(), -1);
    static const std::vector<std::string> counts = {"0", "1", "2", "3", "4", "5", "10", "20"};
    // The callback uses counts after this function has returned, which works because the vector is
    // static. The text goes in quietly and one Changed follows, instead of whatever number of
    // signals the edit would send.
    OVMakeComboEntry(entry, counts, [bar, entry](size_t index) {
        SetBoxText(bar, entry, counts[index]);
        Act(bar, EFilterBarAction::Changed);
    });
    AddBoxKeys(bar, entry);
    return entry;
}

void OnColumnChosen(GObject* dropDown, GParamSpec*, gpointer data)
{
    OvFilterBar* bar = OV_FILTER_BAR(data);
    // OVFilterBarShowColumns replaces the list and the selection with loading raised. Without this
    // test a refresh would pass for a choice by the user and set off the filter.
    if (bar->loading)
        return;
    bar->model->ChooseColumn(gtk_drop_down_get_selected(GTK_DROP_DOWN(dropDown)));
    Act(bar, EFilterBarAction::Changed);
}

GtkWidget* NewColumnChooser(OvFilterBar* bar)
{
    GtkWidget* chooser = gtk_drop_down_new_from_strings(nullptr);
    ov::gtk::PopDownListWhenGone(chooser);
    gtk_widget_set_size_request(chooser, 120, -1);
    const std::string tip = OVCommandTitle("ID_COLUMN").value_or(OVLocalized("Column"));
    gtk_widget_set_tooltip_text(chooser, tip.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(chooser), GTK_ACCESSIBLE_PROPERTY_LABEL, tip.c_str(), -1);
    g_signal_connect(chooser, "notify::selected", G_CALLBACK(OnColumnChosen), bar);
    return chooser;
}

// ---- menus ---------------------------------------------------------------------------------

// The widget a menu of button pops up under: the button, else the chevron when the button
// has no room; null when neither is on screen.
GtkWidget* MenuAnchor(OvFilterBar* bar, GtkWidget* button)
{
    return button && gtk_widget_get_mapped(button) && gtk_widget_get_child_visible(button) ? button
           : gtk_widget_get_mapped(bar->chevron)                                            ? bar->chevron
                                                                                            : nullptr;
}

// Puts text in place of the selection the box had when the menu opened, as typing would.
void InsertIntoField(OvFilterBar* bar, const std::string& text)
{
    // Selection offsets count characters and not bytes, so the length has to be counted the same
    // way.
    const int length = int(g_utf8_strlen(gtk_editable_get_text(GTK_EDITABLE(bar->field)), -1));
    // The text may have become shorter since the menu opened. With offsets 3 and 5 and two
    // characters left, both become 2 and the insertion goes to the end.
    int start = std::clamp(bar->menuStart, 0, length), end = std::clamp(bar->menuEnd, 0, length);
    if (end < start)
        std::swap(start, end);
    // A plain focus grab would select the whole text, and the position worked out above would no
    // longer be the one the user sees.
    gtk_entry_grab_focus_without_selecting(GTK_ENTRY(bar->field));
    if (end > start)
        gtk_editable_delete_text(GTK_EDITABLE(bar->field), start, end);
    // With "abcd" and the offsets 1 and 3, "bc" is deleted and the new text goes in at 1. The
    // insert call moves at to the end of what it put in, and the caret is set there. Since loading
    // is not raised, OnFieldChanged carries the result to the model.
    int at = start;
    gtk_editable_insert_text(GTK_EDITABLE(bar->field), text.c_str(), -1, &at);
    gtk_editable_set_position(GTK_EDITABLE(bar->field), at);
}

// Serves two callers. From the toolbar button apply is true: a range is taken over and applied,
// and a cancel turns the number range flag off again. From the syntax menu apply is false: a range
// just replaces the box's text, and a cancel changes nothing.
void NumberRangeSheet(OvFilterBar* bar, bool apply)
{
    OVNumberRange::BeginSheetForWindow(BarWindow(bar), bar->model->Text(),
                                       WhileAlive(bar, [apply](OvFilterBar* b, std::optional<std::u16string> range) {
                                           if (range) {
                                               if (apply) {
                                                   OVFilterBarSetString(b, *range);
                                                   Act(b, EFilterBarAction::Apply);
                                               } else {
                                                   // handled as typing
                                                   gtk_editable_set_text(GTK_EDITABLE(b->field), U16ToUtf8(*range).c_str());
                                               }
                                           } else if (apply) {
                                               OVFilterBarSetFlags(b, b->model->Flags() & ~ovExFindNumberRange);
                                               // OVFilterBarSetFlags changes this bar alone, so the
                                               // stored flags have to be written separately to
                                               // agree with it.
                                               OVFilterBarSettings::SetFlags(b->model->Flags());
                                           }
                                       }));
}

// Number range and fuzzy need a window for their sheets; without one the choice does nothing. An
// entry that has no text to insert is ignored too.
void SyntaxChosen(OvFilterBar* bar, const COVSyntaxItem& item)
{
    if (item.tag == OVSyntaxTagNumberRange && BarWindow(bar))
        NumberRangeSheet(bar, false);
    else if (item.tag == OVSyntaxTagFuzzy && BarWindow(bar))
        OVFuzzyOptions::BeginSheetForWindow(BarWindow(bar), nullptr);
    else if (item.tag == OVSyntaxTagEntry && !item.insert.empty())
        InsertIntoField(bar, item.insert);
}

void ShowSyntaxMenu(OvFilterBar* bar, GtkWidget* button)
{
    GtkWidget* anchor = MenuAnchor(bar, button);
    if (!anchor)
        return;
    int start = 0, end = 0;
    // Without a selection both ends are the caret position, and a chosen entry is inserted there
    // without deleting anything.
    if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(bar->field), &start, &end))
        start = end = gtk_editable_get_position(GTK_EDITABLE(bar->field));
    bar->menuStart = start;
    bar->menuEnd = end;
    std::vector<COVSyntaxItem> menu = OVSyntaxMenu(bar->model->Flags(), OVSyntaxMenuNumberRange);
    std::erase_if(menu, [](const COVSyntaxItem& i) { return i.tag == OVSyntaxTagMultiline; });
    // Dropping the multiline entry can leave its separator at the top of the menu, so leading
    // separators go as well.
    while (!menu.empty() && menu.front().kind == COVSyntaxItem::EKind::Separator)
        menu.erase(menu.begin());
    OVPopUpSyntaxMenu(menu, anchor, G_OBJECT(bar), [bar](const COVSyntaxItem& item) { SyntaxChosen(bar, item); });
}

void NewlineChosen(GtkCheckButton* item, gpointer data)
{
    OvFilterBar* bar = OV_FILTER_BAR(data);
    // The item carries the bit's number and not the mask: a mask such as 1 shifted by 37 does not
    // fit the int that GPOINTER_TO_INT returns.
    const uint64_t bit = uint64_t(1) << GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "ov-bit"));
    gtk_popover_popdown(GTK_POPOVER(gtk_widget_get_ancestor(GTK_WIDGET(item), GTK_TYPE_POPOVER)));
    // The model flips its own flag. The check button's new state is not read, because the menu is
    // refilled from the model each time it opens.
    Act(bar, bar->model->ToggleNewlineFlag(bit));
    OVFilterBarUpdateButtons(bar);
}

// The newline menu: the option, then its four kinds, each checked by its bit.
void ShowNewlineMenu(OvFilterBar* bar, GtkWidget* button)
{
    GtkWidget* anchor = MenuAnchor(bar, button);
    if (!anchor)
        return;
    GtkPopover* popover = OVOwnedPopover(anchor, "ov-newline-menu");
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    const uint64_t f = bar->model->Flags();
    const bool c = bar->model->Conditions().has_value();
    struct CItem {
        const char* id;
        int bit;
    };
    for (const CItem& i : {CItem{"ID_FILTERBAR_MATCH_NL", 37}, CItem{nullptr, 0}, CItem{"ID_FILTERBAR_CR_ONLY", 38},
                           CItem{"ID_FILTERBAR_LF_ONLY", 39}, CItem{"ID_FILTERBAR_CR_LF", 40},
                           CItem{"ID_FILTERBAR_NL_OTHERS", 41}}) {
        if (!i.id) {
            gtk_box_append(GTK_BOX(box), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
            continue;
        }
        // The shift starts from a 64-bit one, since the numbers 37 to 41 lie beyond a 32-bit int.
        const uint64_t bit = uint64_t(1) << i.bit;
        GtkWidget* item = gtk_check_button_new_with_label(TitleOf(i.id).c_str());
        gtk_widget_set_name(item, i.id);
        // The state is set before "toggled" is connected below; the other way round, opening the
        // menu would itself flip the flags that are on.
        gtk_check_button_set_active(GTK_CHECK_BUTTON(item), (f & bit) != 0);
        // Conditions in the model disable the whole menu. Otherwise the first item can be used,
        // and the four kinds follow once ovExFindMatchNL is set.
        gtk_widget_set_sensitive(item, !c && (i.bit == 37 || (f & ovExFindMatchNL)));
        g_object_set_data(G_OBJECT(item), "ov-bit", GINT_TO_POINTER(i.bit));
        g_signal_connect(item, "toggled", G_CALLBACK(NewlineChosen), bar);
        gtk_box_append(GTK_BOX(box), item);
    }
    gtk_popover_set_child(popover, box);
    ov::gtk::PopUpHeld(popover);
}

void ShowExtractMenu(OvFilterBar* bar, GtkWidget* button)
{
    GtkWidget* anchor = MenuAnchor(bar, button);
    if (!anchor)
        return;
    // Makes the callback for one menu item. It goes through WhileAlive, because the item may be
    // chosen after the bar is gone. The options sheet is opened by the bar itself; the extractions
    // go to the owner.
    const auto run = [bar](EFilterBarAction action) {
        return WhileAlive(bar, [action](OvFilterBar* b) {
            if (action == EFilterBarAction::ExtractOptions)
                OVShowFilterExtractOptions(BarWindow(b));
            else
                Act(b, action);
        });
    };
    OVListMenuActions actions = {{"ID_FILTERBAR_EXTRACT", run(EFilterBarAction::Extract)},
                                 {"ID_FILTERBAR_EXTRACT_MATCHES", run(EFilterBarAction::ExtractMatches)},
                                 {"ID_FILTERBAR_EXTRACT_OPTIONS", run(EFilterBarAction::ExtractOptions)}};
    OVPopUpListMenuNamed("IDR_FILTER_EXTRACT_POPUP", anchor, std::move(actions), std::nullopt);
}

// ---- buttons -------------------------------------------------------------------------------

// What follows a click once the model took it: the bar's own menus and sheets, else the owner.
void Follow(OvFilterBar* bar, GtkWidget* button, EFilterBarAction action, uint64_t oldFlags)
{
    switch (action) {
    case EFilterBarAction::SyntaxMenu: ShowSyntaxMenu(bar, button); break;
    case EFilterBarAction::NewlineMenu: ShowNewlineMenu(bar, button); break;
    case EFilterBarAction::ExtractMenu: ShowExtractMenu(bar, button); break;
    case EFilterBarAction::ExtractOptions: OVShowFilterExtractOptions(BarWindow(bar)); break;
    case EFilterBarAction::FuzzyConfirm:
        if (!BarWindow(bar)) {
            // There is no window to ask in, so the change stands and is reported as if it had been
            // confirmed.
            Act(bar, EFilterBarAction::Changed);
            break;
        }
        // The model has already taken the click when the question is asked. Result 0 is the
        // cancel: oldFlags then goes back into both the bar and the settings, and the owner is not
        // told, since nothing changed for it.
        OVFuzzyOptions::TurnOnForWindow(BarWindow(bar), WhileAlive(bar, [oldFlags](OvFilterBar* b, int result) {
                                            if (result != 0) {
                                                Act(b, EFilterBarAction::Changed);
                                                return;
                                            }
                                            OVFilterBarSetFlags(b, oldFlags);  // cancelled: the flags as they were
                                            OVFilterBarSettings::SetFlags(oldFlags);
                                        }));
        break;
    case EFilterBarAction::NumberRange:
        if (OVNumberRange::ShowsDialog() && BarWindow(bar))
            NumberRangeSheet(bar, true);
        else
            Act(bar, EFilterBarAction::Changed);
        break;
    default:
        Act(bar, action);
        break;
    }
}

void OnButtonClicked(GtkButton* button, gpointer data)
{
    OvFilterBar* bar = OV_FILTER_BAR(data);
    // Setting a toggle from code also sends "toggled". This return keeps OVFilterBarUpdateButtons
    // from counting as a click.
    if (bar->loading)
        return;
    const CFilterButton* row = RowOf(GTK_WIDGET(button));
    // A plain button has no state, so on is false for it.
    const bool on = GTK_IS_TOGGLE_BUTTON(button) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button));
    g_object_ref(bar);
    // Read before ButtonClicked, which may change the flags; Follow needs the earlier value to
    // undo a cancelled fuzzy search.
    const uint64_t oldFlags = bar->model->Flags();
    const EFilterBarAction action = bar->model->ButtonClicked(*row, on);
    // Limit Lines is the filter limit itself: it is set from the click before the buttons
    // are shown again from the settings (which would put the old state back first).
    if (row->kind == 11) {
        g_HostSettings.m_bFilterLimit = on;
        OVSaveHostSettings();
    }
    // Runs before Follow, so the buttons show the model's state by the time a menu, a sheet or the
    // owner takes over.
    OVFilterBarUpdateButtons(bar);
    Follow(bar, GTK_WIDGET(button), action, oldFlags);
    g_object_unref(bar);
}

GtkWidget* NewButton(OvFilterBar* bar, const CFilterButton& row)
{
    const bool toggles = OVFilterButtonToggles(row);
    GtkWidget* button = toggles ? gtk_toggle_button_new() : gtk_button_new();
    gtk_button_set_label(GTK_BUTTON(button), FaceOf(row));
    gtk_button_set_has_frame(GTK_BUTTON(button), FALSE);
    // A click leaves the focus where it was, so typing in the text box can go on.
    gtk_widget_set_focus_on_click(button, FALSE);
    const std::string title = TitleOf(row.commandID);
    gtk_widget_set_tooltip_text(button, title.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
    // Toggles listen to "toggled" and not to "clicked", so setting one from
    // OVFilterBarPerformCommand takes the same path as a click.
    g_signal_connect(button, toggles ? "toggled" : "clicked", G_CALLBACK(OnButtonClicked), bar);
    return button;
}

// One row per clipped button (boxes and separators left out), with its state.
void OnChevronClicked(GtkButton* chevron, gpointer data)
{
    OvFilterBar* bar = OV_FILTER_BAR(data);
    OVShowClippedButtons(
        OVOwnedPopover(GTK_WIDGET(chevron), "ov-chevron-popover"), *bar->clipped,
        [](GtkWidget* button) { return std::string(RowOf(button)->commandID); },
        [](GtkWidget* button) { return TitleOf(RowOf(button)->commandID); });
}

// ---- building ------------------------------------------------------------------------------

void Build(OvFilterBar* bar)
{
    bar->grip = gtk_label_new("\u22EE");
    gtk_widget_set_parent(bar->grip, GTK_WIDGET(bar));
    for (const CFilterButton& row : OVFilterButtons()) {
        // A row without an id has no view; separators are made anew when the row is arranged.
        if (!row.commandID)
            continue;
        GtkWidget* view = nullptr;
        switch (row.kind) {
        case 0: view = bar->field = NewTextBox(bar); break;
        case 2: view = bar->column = NewColumnChooser(bar); break;
        case 12: view = bar->above = NewLinesBox(bar, true); break;
        case 13: view = bar->below = NewLinesBox(bar, false); break;
        default: view = NewButton(bar, row); break;
        }
        gtk_widget_set_name(view, row.commandID);
        // The view keeps the address of the table's row, so the table has to outlive the bar and
        // its rows must not move.
        g_object_set_data(G_OBJECT(view), RowKey, const_cast<CFilterButton*>(&row));
        // A new widget's reference is floating, and the first parent would take it. Sinking it
        // here makes the reference the bar's own, so unparenting does not destroy the view.
        g_object_ref_sink(view);
        (*bar->views)[row.commandID] = view;
    }
    bar->chevron = gtk_button_new_with_label("\u00BB");
    gtk_button_set_has_frame(GTK_BUTTON(bar->chevron), FALSE);
    gtk_widget_set_focus_on_click(bar->chevron, FALSE);
    const std::string more = OVLocalized("More Buttons");
    gtk_widget_set_tooltip_text(bar->chevron, more.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(bar->chevron), GTK_ACCESSIBLE_PROPERTY_LABEL, more.c_str(), -1);
    OVOwnedPopover(bar->chevron, "ov-chevron-popover");
    g_signal_connect(bar->chevron, "clicked", G_CALLBACK(OnChevronClicked), bar);
    gtk_widget_set_parent(bar->chevron, GTK_WIDGET(bar));
    gtk_widget_add_css_class(GTK_WIDGET(bar), "toolbar");
}

// Places the views of the band's list (`arrangeItems`): separators between, each view once.
void ArrangeItems(OvFilterBar* bar, const std::vector<std::string>& band)
{
    // Unparenting destroys the old separators, which belonged to the bar as their parent, while
    // the views live on through their references from Build. The parent is checked first because a
    // view may already have been taken out.
    for (GtkWidget* child : *bar->items)
        if (gtk_widget_get_parent(child) == GTK_WIDGET(bar))
            gtk_widget_unparent(child);
    bar->items->clear();
    for (const std::string& id : OVArrangeFilterBarItems(band)) {
        GtkWidget* view = nullptr;
        if (id == "|") {
            view = gtk_separator_new(GTK_ORIENTATION_VERTICAL);
        } else {
            const auto it = bar->views->find(id);
            // An id of the band that the table does not know is left out.
            if (it == bar->views->end())
                continue;
            view = it->second;
        }
        // Inserting before the chevron keeps the band's order and leaves the grip first and the
        // chevron last. It also means that Build must have run already.
        gtk_widget_insert_before(view, GTK_WIDGET(bar), bar->chevron);
        bar->items->push_back(view);
    }
}

// ---- layout --------------------------------------------------------------------------------

std::vector<CFilterBarLayoutItem> LayoutItems(OvFilterBar* bar)
{
    std::vector<CFilterBarLayoutItem> items;
    for (GtkWidget* child : *bar->items) {
        CFilterBarLayoutItem item;
        const CFilterButton* row = RowOf(child);
        using EKind = CFilterBarLayoutItem::EKind;
        item.kind = !row ? EKind::Separator : row->kind == 0 ? EKind::TextBox : EKind::Other;
        // The text box, the column chooser and the two line boxes get a gap of 2; buttons and
        // separators get none.
        item.gap = row && (row->kind == 0 || row->kind == 2 || row->kind == 12 || row->kind == 13) ? 2 : 0;
        item.hidden = !gtk_widget_get_visible(child);
        // Separators and the text box are not measured, since their kind tells the layout what to
        // do with them. The width of a hidden item does not matter.
        if (item.kind == EKind::Other && !item.hidden)
            gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &item.width, nullptr, nullptr);
        items.push_back(item);
    }
    return items;
}

int Grip(OvFilterBar* bar)
{
    // Inside the toolbar area the bar draws no grip of its own and reserves nothing for it.
    return bar->inRebar ? 0 : GripWidth;
}

void ov_filter_bar_measure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural,
                           int* minimumBaseline, int* naturalBaseline)
{
    OvFilterBar* bar = OV_FILTER_BAR(widget);
    *minimumBaseline = *naturalBaseline = -1;
    if (orientation == GTK_ORIENTATION_HORIZONTAL)
        OVMeasureBarRowWidth(bar->chevron, Grip(bar), OVFilterBarNaturalWidth(LayoutItems(bar), Grip(bar)), minimum,
                             natural);
    else
        OVMeasureBarHeight(*bar->items, minimum, natural);
}

void ov_filter_bar_size_allocate(GtkWidget* widget, int width, int height, int)
{
    OvFilterBar* bar = OV_FILTER_BAR(widget);
    const std::vector<CFilterBarLayoutItem> items = LayoutItems(bar);
    const CBarRow row = {bar->grip, Grip(bar), bar->items, bar->chevron, OVChevronWidth(bar->chevron)};
    CFindBarLayout layout = OVLayoutFilterBar(items, width, row.gripWidth, IconSize);
    // The second pass comes only when the first one needs a chevron, so a row that fits is not
    // shortened. With a width of 300 and a chevron of 28, the items are laid out again in 300 - 12
    // = 288 pixels.
    if (layout.chevronShown && row.chevronWidth > 16)  // room for the chevron the toolkit draws
        layout = OVLayoutFilterBar(items, width - (row.chevronWidth - 16), row.gripWidth, IconSize);
    // The last test picks what may be listed behind the chevron: separators fail it for having no
    // row, and the text boxes and the column chooser for not being buttons.
    OVPlaceBarRow(
        row, layout, width, height, [&](size_t i) { return items[i].hidden; },
        [&](size_t i) { return RowOf((*bar->items)[i]) && GTK_IS_BUTTON((*bar->items)[i]); }, *bar->clipped);
}

void ov_filter_bar_dispose(GObject* object)
{
    OvFilterBar* bar = OV_FILTER_BAR(object);
    // Dispose can run more than once, and the exchange makes sure that the listener is removed a
    // single time. It has to go here, because its callback holds the bare bar pointer.
    if (bar->listener)
        OVFilterBarSettings::RemoveIncrementalListener(std::exchange(bar->listener, 0));
    // GTK wants a widget to have no children left when it is finalized, so they are taken out now,
    // while the containers that list them still exist.
    OVUnparentBarRow(GTK_WIDGET(bar), *bar->items, *bar->views, bar->grip, bar->chevron);
    G_OBJECT_CLASS(ov_filter_bar_parent_class)->dispose(object);
}

void ov_filter_bar_finalize(GObject* object)
{
    OvFilterBar* bar = OV_FILTER_BAR(object);
    // Freed here and not in dispose, as a disposed object can still be asked for things until its
    // last reference goes.
    delete bar->views;
    delete bar->items;
    delete bar->clipped;
    delete bar->delegate;
    delete bar->model;
    delete bar->message;
    G_OBJECT_CLASS(ov_filter_bar_parent_class)->finalize(object);
}

// ---- the extract options sheet -------------------------------------------------------------

class CExtractOptionsSheet : public OVDialogController {
public:
    // Writes the model into the controls. A control the template lacks is passed over, and Take
    // then leaves the model's value as it is.
    void Fill()
    {
        SetChecked("IDC_RADIO_ALL", m_model.radioAll);
        SetChecked("IDC_RADIO_FIRST", !m_model.radioAll);
        if (GtkWidget* field = Control("IDC_DELIMITER")) {
            gtk_editable_set_text(GTK_EDITABLE(field), U16ToUtf8(m_model.delimiter).c_str());
            gtk_widget_set_sensitive(field, m_model.delimiterEnabled);
        }
    }
    void Take()
    {
        if (GtkWidget* all = Control("IDC_RADIO_ALL"))
            m_model.radioAll = gtk_check_button_get_active(GTK_CHECK_BUTTON(all));
        if (GtkWidget* field = Control("IDC_DELIMITER"))
            m_model.delimiter = Utf8ToU16(gtk_editable_get_text(GTK_EDITABLE(field)));
    }
    void DialogCommand(const std::string& id, GtkWidget*) override
    {
        // Takes the typed delimiter into the model first; otherwise Fill would overwrite it with
        // the old one. Fill then shows what the command changed, such as whether the delimiter can
        // be edited.
        Take();
        m_model.DialogCommand(id);
        Fill();
    }
    bool DialogOK() override
    {
        // Typing in the delimiter box need not have sent a command, so the controls are read once
        // more before the model stores them.
        Take();
        m_model.DialogOK();
        return true;
    }

private:
    void SetChecked(const char* id, bool on)
    {
        if (GtkWidget* w = Control(id); w && GTK_IS_CHECK_BUTTON(w))
            gtk_check_button_set_active(GTK_CHECK_BUTTON(w), on);
    }
    OVFilterExtractOptionsDialog m_model;
};

}  // namespace

static void ov_filter_bar_class_init(OvFilterBarClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = ov_filter_bar_dispose;
    G_OBJECT_CLASS(klass)->finalize = ov_filter_bar_finalize;
    GTK_WIDGET_CLASS(klass)->measure = ov_filter_bar_measure;
    GTK_WIDGET_CLASS(klass)->size_allocate = ov_filter_bar_size_allocate;
    gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "filterbar");
    gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_TOOLBAR);
}

static void ov_filter_bar_init(OvFilterBar* bar)
{
    // Each pointer is set before anyone can use the bar, so the handlers and accessors dereference
    // them without checking. The delegate starts empty and OVNewFilterBar fills it.
    bar->views = new std::map<std::string, GtkWidget*, std::less<>>;
    bar->items = new std::vector<GtkWidget*>;
    bar->clipped = new std::vector<GtkWidget*>;
    bar->delegate = new COVFilterBarDelegate;
    bar->model = new COVFilterBarModel;
    bar->message = new std::string;
}

namespace ov::gtk {

// The order matters: the delegate comes first because showing the columns asks it for them, and
// the views must exist before they are arranged or updated. The result carries a floating
// reference, as new widgets do, which the first parent takes.
OvFilterBar* OVNewFilterBar(COVFilterBarDelegate delegate)
{
    OvFilterBar* bar = OV_FILTER_BAR(g_object_new(OV_TYPE_FILTER_BAR, nullptr));
    *bar->delegate = std::move(delegate);
    Build(bar);
    ArrangeItems(bar, OVFilterBarDefaultButtons());
    OVFilterBarShowColumns(bar);
    OVFilterBarUpdateButtons(bar);
    // The callback holds no reference to the bar; ov_filter_bar_dispose removes it before the
    // pointer goes stale.
    bar->listener = OVFilterBarSettings::AddIncrementalListener([bar] { OVFilterBarUpdateButtons(bar); });
    return bar;
}

std::u16string OVFilterBarString(OvFilterBar* bar)
{
    return bar->model->Text();
}

void OVFilterBarSetString(OvFilterBar* bar, const std::u16string& text)
{
    // SetBoxText keeps the "changed" handler quiet, so the model is given the text directly. The
    // owner is not told: a caller that wants the filter to run has to send the action itself, as
    // NumberRangeSheet does.
    bar->model->SetText(text);
    SetBoxText(bar, bar->field, U16ToUtf8(text));
    OVFilterBarUpdateButtons(bar);
}

uint64_t OVFilterBarFlags(OvFilterBar* bar)
{
    return bar->model->Flags();
}

// Changes this bar and its buttons. Nothing is stored in the settings and the owner hears nothing;
// callers see to both.
void OVFilterBarSetFlags(OvFilterBar* bar, uint64_t flags)
{
    bar->model->SetFlags(flags);
    OVFilterBarUpdateButtons(bar);
}

int32_t OVFilterBarLinesAbove(OvFilterBar* bar)
{
    return OVFilterLinesOf(gtk_editable_get_text(GTK_EDITABLE(bar->above)));
}

int32_t OVFilterBarLinesBelow(OvFilterBar* bar)
{
    return OVFilterLinesOf(gtk_editable_get_text(GTK_EDITABLE(bar->below)));
}

void OVFilterBarSetLinesAbove(OvFilterBar* bar, int32_t lines)
{
    // Values outside 0 to 99 are pulled to the nearest end: 150 shows as "99" and -3 as "0". The
    // owner is not told.
    SetBoxText(bar, bar->above, std::to_string(std::clamp(lines, 0, 99)));
}

void OVFilterBarSetLinesBelow(OvFilterBar* bar, int32_t lines)
{
    SetBoxText(bar, bar->below, std::to_string(std::clamp(lines, 0, 99)));
}

int32_t OVFilterBarColumn(OvFilterBar* bar)
{
    return bar->model->Column();
}

const std::optional<std::vector<OVFilterCondition>>& OVFilterBarConditions(OvFilterBar* bar)
{
    return bar->model->Conditions();
}

void OVFilterBarSetConditions(OvFilterBar* bar, std::optional<std::vector<OVFilterCondition>> conditions)
{
    // The model goes first, because the placeholder, the column list and the button states below
    // are all read from it.
    bar->model->SetConditions(std::move(conditions));
    if (bar->model->Conditions())
        SetBoxText(bar, bar->field, "");
    const std::string placeholder = bar->model->Placeholder();
    gtk_entry_set_placeholder_text(GTK_ENTRY(bar->field), placeholder.c_str());
    OVFilterBarShowColumns(bar);
    OVFilterBarUpdateButtons(bar);
    gtk_widget_queue_allocate(GTK_WIDGET(bar));
}

void OVFilterBarFocusField(OvFilterBar* bar)
{
    OVFilterBarShowColumns(bar);
    OVFilterBarUpdateButtons(bar);
    // A box outside the window (its page behind) keeps its selection.
    if (gtk_widget_grab_focus(bar->field))
        gtk_editable_select_region(GTK_EDITABLE(bar->field), 0, -1);
}

void OVFilterBarShowColumns(OvFilterBar* bar)
{
    // An owner without a columns callback gives an empty list, and the model decides what the
    // chooser shows then.
    bar->model->SetColumns(bar->delegate->columns ? bar->delegate->columns() : std::vector<std::string>());
    // A new list and a new selection both can send "notify::selected"; loading keeps
    // OnColumnChosen from taking either for a choice.
    ++bar->loading;
    GtkStringList* list = gtk_string_list_new(nullptr);
    for (const std::string& title : bar->model->ChooserTitles())
        gtk_string_list_append(list, title.c_str());
    gtk_drop_down_set_model(GTK_DROP_DOWN(bar->column), G_LIST_MODEL(list));
    // The drop-down holds its own reference to the list, so the one from creating it is released.
    g_object_unref(list);
    gtk_drop_down_set_selected(GTK_DROP_DOWN(bar->column), guint(bar->model->ChosenIndex()));
    gtk_widget_set_sensitive(bar->column, bar->model->ChooserEnabled());
    --bar->loading;
}

void OVFilterBarUpdateButtons(OvFilterBar* bar)
{
    CFilterBarContext context;
    context.answersFilterMode = bool(bar->delegate->filterMode);
    // The order of the test matters: calling an empty std::function would throw.
    context.filtered = context.answersFilterMode && bar->delegate->filterMode();
    context.filterLimit = g_HostSettings.m_bFilterLimit;
    ++bar->loading;
    for (auto& [id, view] : *bar->views) {
        const CFilterButton* row = RowOf(view);
        // The column chooser is left out, as OVFilterBarShowColumns sets whether it can be used.
        // The text box and the line boxes do get their enabled state here.
        if (!row || row->kind == 2)
            continue;
        const CFilterBarCommandState state = bar->model->CommandState(id, context);
        if (GTK_IS_TOGGLE_BUTTON(view))
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(view), state.checked);
        gtk_widget_set_sensitive(view, state.enabled);
    }
    --bar->loading;
}

bool OVFilterBarHasFocus(OvFilterBar* bar)
{
    return OVFocusWithin(GTK_WIDGET(bar));
}

// A command can be carried out through the model, or through a placed button that is enabled.
// OVFilterBarPerformCommand asks in the same order, so the two have to be changed together.
bool OVFilterBarCanPerformCommand(OvFilterBar* bar, std::string_view commandId)
{
    if (bar->model->CanPerformMenuCommand(commandId))
        return true;
    GtkWidget* button = OVFilterBarButtonOf(bar, commandId);
    return button && gtk_widget_is_sensitive(button);
}

bool OVFilterBarPerformCommand(OvFilterBar* bar, std::string_view commandId)
{
    if (bar->model->CanPerformMenuCommand(commandId)) {
        // Held because the owner may release the bar while it handles the action.
        g_object_ref(bar);
        const EFilterBarAction action = bar->model->PerformMenuCommand(commandId);
        OVFilterBarUpdateButtons(bar);
        if (action == EFilterBarAction::ExtractOptions)
            OVShowFilterExtractOptions(BarWindow(bar));
        else
            Act(bar, action);
        g_object_unref(bar);
        return true;
    }
    GtkWidget* button = OVFilterBarButtonOf(bar, commandId);
    if (!button || !gtk_widget_is_sensitive(button))
        return false;
    // Flipping a toggle sends "toggled", so OnButtonClicked runs as for a real click: a button
    // that was off arrives there with on true. A plain button gets the same through "clicked".
    if (GTK_IS_TOGGLE_BUTTON(button))
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)));
    else
        g_signal_emit_by_name(button, "clicked");
    return true;
}

void OVFilterBarSetInRebar(OvFilterBar* bar, bool inRebar)
{
    bar->inRebar = inRebar;
    // The grip's 8 pixels come or go with this setting, so the width has to be measured again.
    gtk_widget_queue_resize(GTK_WIDGET(bar));
}

bool OVFilterBarInRebar(OvFilterBar* bar)
{
    return bar->inRebar;
}

std::string OVFilterBarMessage(OvFilterBar* bar)
{
    return *bar->message;
}

void OVFilterBarShowMessage(OvFilterBar* bar, const std::string& text)
{
    *bar->message = text;
}

GtkWidget* OVFilterBarField(OvFilterBar* bar)
{
    return bar->field;
}

GtkWidget* OVFilterBarLinesBox(OvFilterBar* bar, bool above)
{
    return above ? bar->above : bar->below;
}

GtkWidget* OVFilterBarColumnChooser(OvFilterBar* bar)
{
    return bar->column;
}

GtkWidget* OVFilterBarButtonOf(OvFilterBar* bar, std::string_view commandId)
{
    const auto it = bar->views->find(commandId);
    // Null for an unknown id, for a box, and for a button that the current arrangement did not
    // place. A button that is placed but clipped is still found.
    if (it == bar->views->end() || !GTK_IS_BUTTON(it->second) || gtk_widget_get_parent(it->second) != GTK_WIDGET(bar))
        return nullptr;
    return it->second;
}

GtkWidget* OVFilterBarChevron(OvFilterBar* bar)
{
    return bar->chevron;
}

// Tells what the last allocation left out, so the list is empty until the bar has been laid out
// once.
std::vector<std::string> OVFilterBarClippedButtons(OvFilterBar* bar)
{
    std::vector<std::string> ids;
    for (GtkWidget* button : *bar->clipped)
        ids.emplace_back(RowOf(button)->commandID);
    return ids;
}

void OVShowFilterExtractOptions(GtkWindow* window)
{
    // The sheet keeps itself alive while it is shown.
    const std::shared_ptr<CExtractOptionsSheet> sheet =
        OVDialogController::Make<CExtractOptionsSheet>("IDD_FILTER_EXTRACT_OPTIONS");
    if (!sheet) {
        gtk_widget_error_bell(window ? GTK_WIDGET(window) : nullptr);
        return;
    }
    // Fill comes before the sheet is shown, so it opens with the model's values in its controls.
    sheet->Fill();
    sheet->BeginSheetForWindow(window, [sheet](bool) {});
}

}  // namespace ov::gtk
