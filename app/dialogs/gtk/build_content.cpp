/*
 * Turns a dialog template into a view of GTK widgets in one pass over its controls, then ties
 * labels to fields and fits texts and buttons. What the handlers need is kept as "ov-" data on the
 * view and the controls, and goes with them. Clicks, toggles, links, sliders and pop-up lists all
 * report through Click, which calls the view's one target. Escape and Return are taken by
 * controllers on the view, and the default button follows the view from window to window. The
 * order of the template's controls matters: radio groups, steppers and the labels beside them
 * depend on what came before.
 */
#include "app/dialogs/gtk/build_content.h"

#include "app/dialogs/gtk/dialog_popup.h"
#include "app/dialogs/model/dialog_text.h"
#include "app/dialogs/model/fitting.h"
#include "app/dialogs/model/text_measure.h"
#include "app/shell/gtk/popover_hold.h"
#include "app/shell/strings.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace ov::gtk {
namespace {

/// What the view's clicks go to, owned by the view.
struct CTarget {
    // May be empty: Click then drops the report.
    OVControlTarget target;
    /// The action of every control that has none of its own (all but the later radio groups).
    std::string action;
};

// The state of one stepper, owned by its box as "ov-stepper" data. The value is clamped to 0
// through max whenever an arrow or the field's text sets it.
struct CStepper {
    // Null when the control before the stepper is not a one-line text field; the arrows then move
    // the value alone.
    GtkWidget* field = nullptr;
    int64_t value = 0;
    int64_t max = 1'000'000;
};

// The action is the control's own "ov-action" when SetAction gave it one (radio buttons, the
// button inside a split button), else the view's.
void Click(GtkWidget* control, OvDialogView* view)
{
    auto* target = static_cast<CTarget*>(g_object_get_data(G_OBJECT(view), "ov-dialog-target"));
    if (!target || !target->target)
        return;
    const char* action = static_cast<const char*>(g_object_get_data(G_OBJECT(control), "ov-action"));
    target->target({view, control, IdOfControl(view, control), action ? action : target->action});
}

void OnClicked(GtkWidget* control, gpointer view)
{
    Click(control, OV_DIALOG_VIEW(view));
}

// Turning one radio button on turns another off, and GTK emits "toggled" for both. With A on, a
// click on B gives one report, from B; the one from A is dropped. A state set from code emits the
// signal too and is reported in the same way.
void OnToggled(GtkCheckButton* control, gpointer view)
{
    // A radio button reports only being turned on; a check box every change.
    if (g_object_get_data(G_OBJECT(control), "ov-radio-group") && !gtk_check_button_get_active(control))
        return;
    Click(GTK_WIDGET(control), OV_DIALOG_VIEW(view));
}

// TRUE tells the link button that the click is handled; without it GTK would go on to open the
// link's own address, "about:blank".
gboolean OnActivateLink(GtkLinkButton* link, gpointer view)
{
    Click(GTK_WIDGET(link), OV_DIALOG_VIEW(view));
    return TRUE;
}

// Comes with each change of the value, so one drag can report many times, and a value set from
// code reports as well.
void OnValueChanged(GtkRange* range, gpointer view)
{
    Click(GTK_WIDGET(range), OV_DIALOG_VIEW(view));
}

// The signal comes from the drop-down inside the pop-up, so the pop-up is passed as data and
// reported as the control. The view is found through its ancestors: a selection changed before the
// pop-up is placed in a view reports nothing.
void OnSelected(GObject*, GParamSpec*, gpointer popUp)
{
    GtkWidget* widget = GTK_WIDGET(popUp);
    GtkWidget* view = gtk_widget_get_ancestor(widget, OV_TYPE_DIALOG_VIEW);
    if (view)
        Click(widget, OV_DIALOG_VIEW(view));
}

// The control keeps its own copy, freed with it or when a later call replaces it, so the caller
// may pass a temporary string.
void SetAction(GtkWidget* control, const std::string& action)
{
    g_object_set_data_full(G_OBJECT(control), "ov-action", g_strdup(action.c_str()), g_free);
}

// A label that can end in an ellipsis accepts less than its natural width, so a control can keep a
// frame narrower than its text.
GtkWidget* TextLabel(const std::string& text)
{
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    return label;
}

/// The stepper's field takes its value as text; typing a number in the field moves the stepper.
void StepBy(GtkWidget* stepper, int64_t delta)
{
    auto* state = static_cast<CStepper*>(g_object_get_data(G_OBJECT(stepper), "ov-stepper"));
    // value and max are at most INT64_MAX / 2 apart from 0, delta is one step: no overflow.
    state->value = std::clamp<int64_t>(state->value + delta, 0, state->max);
    // The field emits "changed" for this, and OnFieldChanged reads the number back. It writes
    // nothing to the field, so no loop starts; a text that is empty for a moment leaves the value
    // as it is.
    if (state->field && GTK_IS_EDITABLE(state->field))
        gtk_editable_set_text(GTK_EDITABLE(state->field), std::to_string(state->value).c_str());
}

void OnStepUp(GtkButton*, gpointer stepper)
{
    StepBy(GTK_WIDGET(stepper), 1);
}

void OnStepDown(GtkButton*, gpointer stepper)
{
    StepBy(GTK_WIDGET(stepper), -1);
}

/// The largest maximum a stepper takes.
constexpr int64_t StepperLimit = INT64_MAX / 2;

// The typed text stays as it is even when the value is clamped: with a maximum of 50, "120" stays
// in the field while the value is 50, and the next step down writes 49.
void OnFieldChanged(GtkEditable* field, gpointer stepper)
{
    auto* state = static_cast<CStepper*>(g_object_get_data(G_OBJECT(stepper), "ov-stepper"));
    const char* text = gtk_editable_get_text(field);
    char* end = nullptr;
    // With no number at the start, as in "" or "abc", end stays at text and the last value is
    // kept; "12abc" reads as 12. A number too large for the type comes back as its largest or
    // smallest value, which the clamp turns into max or 0.
    const long long value = std::strtoll(text, &end, 10);
    if (end != text)
        state->value = std::clamp<int64_t>(value, 0, state->max);
}

// The value starts at 0. Text already in the field is not read here, but when it next changes or
// when OVSetStepperMaximum is called.
GtkWidget* MakeStepper(GtkWidget* field)
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_add_css_class(box, "ov-stepper");
    auto* state = new CStepper;
    g_object_set_data_full(G_OBJECT(box), "ov-stepper", state, [](gpointer p) { delete static_cast<CStepper*>(p); });
    GtkWidget* up = gtk_button_new_from_icon_name("pan-up-symbolic");
    GtkWidget* down = gtk_button_new_from_icon_name("pan-down-symbolic");
    for (GtkWidget* arrow : {up, down}) {
        gtk_widget_add_css_class(arrow, "flat");
        gtk_widget_set_vexpand(arrow, TRUE);
        gtk_box_append(GTK_BOX(box), arrow);
    }
    // The arrows show icons without text, so a screen reader needs these names.
    gtk_accessible_update_property(GTK_ACCESSIBLE(up), GTK_ACCESSIBLE_PROPERTY_LABEL, "Up", -1);
    gtk_accessible_update_property(GTK_ACCESSIBLE(down), GTK_ACCESSIBLE_PROPERTY_LABEL, "Down", -1);
    g_signal_connect(up, "clicked", G_CALLBACK(OnStepUp), box);
    g_signal_connect(down, "clicked", G_CALLBACK(OnStepDown), box);
    if (field && GTK_IS_EDITABLE(field)) {
        state->field = field;
        g_signal_connect(field, "changed", G_CALLBACK(OnFieldChanged), box);
    }
    return box;
}

/// The widget of one control, its frame and the lists it joins.
struct CBuilt {
    // The widget the view knows the control by; for a split button the box around both parts.
    GtkWidget* widget = nullptr;
    // The template's rectangle adapted to the GTK widget. The fitting at the end works on a copy
    // and compares its result with this one.
    COVRect frame;
    // Set for group frames and tabs, which enclose other controls and must not cover them.
    bool behind = false;
    bool widen = false;
    bool grow = false;
    bool buttonRow = false;
    COVControlBox::Kind fitKind = COVControlBox::Kind::Other;
};

// The top edge that centres a control of this height on r. For y 10, a height of 14 and a control
// 22 high it is 10 + (14 - 22) / 2 = 6, so 4 stick out above and 4 below.
double Centred(const COVRect& r, double height)
{
    return r.y + (r.height - height) / 2;
}

/// The window a view made its default button the default widget of (held weakly).
GWeakRef* DefaultWindowRef(GtkWidget* view)
{
    auto* ref = static_cast<GWeakRef*>(g_object_get_data(G_OBJECT(view), "ov-default-window"));
    if (!ref) {
        // A GWeakRef must stay at one address from its init to its clear, so it has a heap block
        // of its own. It is cleared before the block is freed, as GLib would otherwise still write
        // to it when the window goes.
        ref = g_new0(GWeakRef, 1);
        g_weak_ref_init(ref, nullptr);
        g_object_set_data_full(G_OBJECT(view), "ov-default-window", ref, [](gpointer data) {
            g_weak_ref_clear(static_cast<GWeakRef*>(data));
            g_free(data);
        });
    }
    return ref;
}

/// The default button becomes its window's default widget once the view is in a window,
/// and stops being it when the view leaves that window (which may live on without it).
void OnRootChanged(GObject* object, GParamSpec*, gpointer)
{
    GtkWidget* view = GTK_WIDGET(object);
    GtkWidget* button = DefaultButtonOf(OV_DIALOG_VIEW(view));
    if (!button)
        return;
    GtkRoot* root = gtk_widget_get_root(view);
    GWeakRef* ref = DefaultWindowRef(view);
    // Gives a strong reference, or null when that window is gone; the reference is dropped again
    // below.
    if (auto* before = static_cast<GtkWindow*>(g_weak_ref_get(ref))) {
        // The old window loses its default widget only if that is still this view's button:
        // another view may have put its own there since.
        if (GTK_ROOT(before) != root && gtk_window_get_default_widget(before) == button)
            gtk_window_set_default_widget(before, nullptr);
        g_object_unref(before);
    }
    if (root && GTK_IS_WINDOW(root)) {
        gtk_window_set_default_widget(GTK_WINDOW(root), button);
        g_weak_ref_set(ref, root);
    } else {
        g_weak_ref_set(ref, nullptr);
    }
}

/// Escape clicks the Escape button ("IDCANCEL") when it is shown and enabled.
gboolean OnEscape(GtkWidget* view, GVariant*, gpointer)
{
    GtkWidget* cancel = CancelButtonOf(OV_DIALOG_VIEW(view));
    // FALSE leaves the key unhandled, so it goes on to the widgets around the view.
    if (!cancel || !gtk_widget_is_visible(cancel) || !gtk_widget_is_sensitive(cancel))
        return FALSE;
    // Activation ends in the button's "clicked", so Escape reaches the target by the same path as
    // a press.
    gtk_widget_activate(cancel);
    return TRUE;
}

/// How Return is taken while focus holds the keys.
enum class EReturnGoes {
    ToTheControl,      // a button presses itself, a text takes a line, a list acts, a field activates
    ToTheDefault,      // the default button is pressed (a pop-up list that is closed, no control)
    ToTheDefaultOnly,  // as ToTheDefault, and never to the control (a check box or a radio button)
};

/// Where Return goes: a button presses itself, a multi-line text takes a new line, a list acts
/// on its rows, a one-line field activates (the default button, unless its own key handler
/// acts), a menu button opens its menu and an open pop-up chooses its row. A closed pop-up list
/// (its focus is on the inner toggle of the drop-down) leaves Return to the default button; a
/// check box or a radio button never takes it (Return would toggle it).
EReturnGoes WhereReturnGoes(GtkWidget* focus)
{
    // The rows of an open drop-down sit in a popover that is itself inside the drop-down. A focus
    // with both ancestors is therefore in the open list and goes on to the loop, where the list
    // takes the key.
    const bool inPopUp = focus && gtk_widget_get_ancestor(focus, GTK_TYPE_DROP_DOWN);
    if (inPopUp && !gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER))
        return EReturnGoes::ToTheDefault;
    // The focus is often an inner widget, such as the text inside an entry, so the search climbs
    // outward and the first known kind decides. Reaching the view means that nothing on the way
    // wants Return.
    for (GtkWidget* w = focus; w; w = gtk_widget_get_parent(w)) {
        if (OV_IS_DIALOG_VIEW(w))
            return EReturnGoes::ToTheDefault;
        if (GTK_IS_CHECK_BUTTON(w))
            return EReturnGoes::ToTheDefaultOnly;
        if (GTK_IS_BUTTON(w) || GTK_IS_TEXT_VIEW(w) || GTK_IS_EDITABLE(w) || GTK_IS_COLUMN_VIEW(w) ||
            GTK_IS_LIST_VIEW(w) || GTK_IS_GRID_VIEW(w) || GTK_IS_LIST_BOX(w) || GTK_IS_TREE_VIEW(w) ||
            GTK_IS_POPOVER(w))
            return EReturnGoes::ToTheControl;
    }
    // Also the result when nothing has the focus, since the loop then has nothing to climb.
    return EReturnGoes::ToTheControl;  // outside the view: not the dialog's
}

/// Return and Enter press the window's default button (the template's "default" one) unless
/// the control holding the keys takes them (WhereReturnGoes). With no default button that can
/// be pressed (none, hidden or disabled), Return on a check box or a radio button does nothing.
gboolean OnReturnCapture(GtkEventControllerKey* keys, guint keyval, guint, GdkModifierType state, gpointer)
{
    // This runs in the capture phase, before the focused widget sees the key, so each case that
    // belongs to the control has to return FALSE.
    if (keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter && keyval != GDK_KEY_ISO_Enter)
        return FALSE;
    // Shift is not in this mask: Shift with Return presses the default button too.
    if (state & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK))
        return FALSE;
    GtkWidget* view = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(keys));
    GtkRoot* root = gtk_widget_get_root(view);
    if (!root || !GTK_IS_WINDOW(root))
        return FALSE;
    const EReturnGoes goes = WhereReturnGoes(gtk_root_get_focus(root));
    if (goes == EReturnGoes::ToTheControl)
        return FALSE;
    // Asked of the window and not of the view, so a default widget set by other code after
    // OnRootChanged is the one pressed.
    GtkWidget* button = gtk_window_get_default_widget(GTK_WINDOW(root));
    if (!button || !gtk_widget_is_visible(button) || !gtk_widget_is_sensitive(button))
        return goes == EReturnGoes::ToTheDefaultOnly ? TRUE : FALSE;
    gtk_widget_activate(button);
    return TRUE;
}

// A multi-line field is a text view in a scrolled window and does not count, so a stepper that
// follows one gets no field.
bool IsTextField(GtkWidget* w)
{
    return GTK_IS_ENTRY(w) || GTK_IS_PASSWORD_ENTRY(w);
}

}  // namespace

// The members share one list, so the first button also sees those added after it. A control
// without a group gives a list of itself alone; callers can take a size below 2 as nothing to turn
// off.
std::vector<GtkWidget*> RadioGroupOf(GtkWidget* radio)
{
    auto* group = static_cast<std::shared_ptr<std::vector<GtkWidget*>>*>(g_object_get_data(G_OBJECT(radio), "ov-radio-group"));
    return group && *group ? **group : std::vector<GtkWidget*>{radio};
}

// Reads the kept value and not the field's text, so a number typed beyond the maximum comes back
// clamped. A widget that is no stepper gives 0.
int64_t StepperValue(GtkWidget* stepper)
{
    auto* state = static_cast<CStepper*>(g_object_get_data(G_OBJECT(stepper), "ov-stepper"));
    return state ? state->value : 0;
}

// A negative maximum becomes 0, and the upper limit keeps the addition in StepBy from overflowing.
// Raising the maximum can bring a typed number back: "80" under a maximum of 50 counted as 50, and
// with a new maximum of 100 it counts as 80.
void OVSetStepperMaximum(GtkWidget* stepper, int64_t max)
{
    auto* state = stepper ? static_cast<CStepper*>(g_object_get_data(G_OBJECT(stepper), "ov-stepper")) : nullptr;
    if (!state)
        return;
    state->max = std::clamp<int64_t>(max, 0, StepperLimit);
    // The field's text read again against the new maximum.
    if (state->field && GTK_IS_EDITABLE(state->field))
        OnFieldChanged(GTK_EDITABLE(state->field), stepper);
}

// Null when no button of the template has the default style.
GtkWidget* DefaultButtonOf(OvDialogView* view)
{
    return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(view), "ov-default-button"));
}

GtkWidget* CancelButtonOf(OvDialogView* view)
{
    return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(view), "ov-cancel-button"));
}

OvDialogView* MakeViewWithTarget(const OVDialogTemplate& dialog, OVControlTarget target, std::string action)
{
    OvDialogView* view = OVNewDialogView(dialog.Size(), dialog.Name());
    // The action is copied here because radio buttons and split buttons below still need it.
    g_object_set_data_full(G_OBJECT(view), "ov-dialog-target", new CTarget{std::move(target), action},
                           [](gpointer p) { delete static_cast<CTarget*>(p); });
    g_signal_connect(view, "notify::root", G_CALLBACK(OnRootChanged), nullptr);
    // This controller stays in the default bubble phase, so a focused control that handles Escape
    // itself gets it first.
    GtkEventController* shortcuts = gtk_shortcut_controller_new();
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(shortcuts),
                                         gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
                                                          gtk_callback_action_new(OnEscape, nullptr, nullptr)));
    gtk_widget_add_controller(GTK_WIDGET(view), shortcuts);
    GtkEventController* returns = gtk_event_controller_key_new();
    // In the bubble phase a focused check box could already have acted on Return before the view
    // saw it.
    gtk_event_controller_set_propagation_phase(returns, GTK_PHASE_CAPTURE);
    g_signal_connect(returns, "key-pressed", G_CALLBACK(OnReturnCapture), nullptr);
    gtk_widget_add_controller(GTK_WIDGET(view), returns);
    const double fontSize = OVDialogTextMeasure().FontSize();
    // Colons are taken out so that the group's number can stand before a single final one. For the
    // action "clicked:" the first radio group keeps "clicked:" and the second gets
    // "clickedOVRadioGroup2:".
    std::string baseAction = action;
    std::erase(baseAction, ':');

    std::vector<CBuilt> built;
    std::shared_ptr<std::vector<GtkWidget*>> radioGroup;
    GtkCheckButton* firstRadio = nullptr;
    int radioGroups = 0;
    // The control just before in template order: a stepper finds its field by it, and a label the
    // stepper it may overlap.
    GtkWidget* previous = nullptr;
    OVControlKind previousKind = OVControlKind::Placeholder;
    for (const COVControlSpec& spec : dialog.Controls()) {
        // A radio group ends at any control that is not a radio button and at one with the group
        // style. Radio, radio, label, radio makes two groups, of two and of one.
        if (spec.Has(OVStyleGroup) || spec.kind != OVControlKind::Radio) {
            radioGroup.reset();
            firstRadio = nullptr;
        }
        const COVRect r = spec.rect;
        CBuilt b;
        b.frame = r;
        GtkWidget* registered = nullptr;
        switch (spec.kind) {
        case OVControlKind::Label: {
            // A rectangle higher than 1.9 font sizes has room for a second line. At a font size of
            // 12 the bound is 22.8: a label 26 high wraps and may grow, one 14 high stays on one
            // line and ends in an ellipsis.
            const bool wraps = r.height > 1.9 * fontSize;
            GtkWidget* label = gtk_label_new(spec.text.c_str());
            gtk_label_set_xalign(GTK_LABEL(label), spec.Has(OVStyleRight) ? 1.0f : spec.Has(OVStyleCenter) ? 0.5f : 0.0f);
            gtk_label_set_yalign(GTK_LABEL(label), 0);
            if (wraps) {
                gtk_label_set_wrap(GTK_LABEL(label), TRUE);
                gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
                b.grow = true;
            } else {
                gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
                // Right-aligned and centred texts are left out, as their place depends on both
                // edges of the frame.
                b.widen = !spec.Has(OVStyleRight) && !spec.Has(OVStyleCenter);
            }
            b.fitKind = COVControlBox::Kind::Text;
            b.widget = label;
            // One more above and below, and at least 17 high: a label at y 20 with height 10 gets
            // y 19 and height 17.
            b.frame = {r.x, r.y - 1, r.width, std::max(r.height + 2, 17.0)};
            break;
        }
        case OVControlKind::Edit:
            if (spec.Has(OVStyleMultiline)) {
                GtkWidget* text = gtk_text_view_new();
                gtk_text_view_set_editable(GTK_TEXT_VIEW(text), !spec.Has(OVStyleReadOnly));
                gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(text), GTK_WRAP_WORD_CHAR);
                // A text view has no scroll bars of its own; the scrolled window around it is what
                // the view registers.
                b.widget = gtk_scrolled_window_new();
                gtk_scrolled_window_set_has_frame(GTK_SCROLLED_WINDOW(b.widget), TRUE);
                gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(b.widget), text);
            } else {
                b.widget = spec.Has(OVStylePassword) ? gtk_password_entry_new() : gtk_entry_new();
                // The template gives the width: the field asks for no more than a character.
                gtk_editable_set_width_chars(GTK_EDITABLE(b.widget), 1);
                // Return in a field clicks the default button.
                if (GTK_IS_ENTRY(b.widget))
                    gtk_entry_set_activates_default(GTK_ENTRY(b.widget), TRUE);
                else
                    g_object_set(b.widget, "activates-default", TRUE, nullptr);
                gtk_editable_set_editable(GTK_EDITABLE(b.widget), !spec.Has(OVStyleReadOnly));
                if (spec.Has(OVStyleRight))
                    gtk_editable_set_alignment(GTK_EDITABLE(b.widget), 1);
                // A one-line field is 22 high whatever the template says. Centring it on the
                // rectangle keeps it in line with the controls beside it.
                b.frame = {r.x, Centred(r, 22), r.width, 22};
            }
            break;
        case OVControlKind::Combo:
            if (spec.Has(OVStyleDropDownList)) {
                OvDialogPopUp* popUp = OVNewDialogPopUp();
                g_signal_connect(DropDownOf(popUp), "notify::selected", G_CALLBACK(OnSelected), popUp);
                b.widget = GTK_WIDGET(popUp);
                b.frame = {r.x - 3, r.y - 2, r.width + 6, 26};
            } else {
                // No handler is connected here for this kind, nor for text fields and lists, so
                // their changes do not reach the target through Click.
                b.widget = gtk_combo_box_text_new_with_entry();
                b.frame = {r.x, r.y, r.width + 3, 24};
            }
            break;
        case OVControlKind::List:
        case OVControlKind::ListView:
        case OVControlKind::Tree:
            // The three list kinds start as the same empty scrolled window: the template's control
            // gives no rows or columns to build from.
            b.widget = gtk_scrolled_window_new();
            gtk_scrolled_window_set_has_frame(GTK_SCROLLED_WINDOW(b.widget), TRUE);
            gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(b.widget), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
            break;
        case OVControlKind::Button:
        case OVControlKind::SplitButton: {
            GtkWidget* button = gtk_button_new();
            gtk_button_set_child(GTK_BUTTON(button), TextLabel(spec.text));
            g_signal_connect(button, "clicked", G_CALLBACK(OnClicked), view);
            // Small buttons keep the template's frame and stay out of the button row. With units
            // of 1.5 by 1.75 a button is small when narrower than 30 or lower than 22.75.
            const bool small = r.width < 20 * dialog.UnitX() || r.height < 13 * dialog.UnitY();
            if (!small) {
                b.frame = {r.x - 3, Centred(r, 32), r.width + 6, 32};
                b.buttonRow = true;
            }
            b.widen = true;
            b.fitKind = small ? COVControlBox::Kind::SmallButton : COVControlBox::Kind::PushButton;
            if (spec.Has(OVStyleDefault)) {
                // OnRootChanged reads this once the view is in a window. If two buttons have the
                // style, the later one replaces the earlier.
                g_object_set_data(G_OBJECT(view), "ov-default-button", button);
                gtk_widget_add_css_class(button, "suggested-action");
            }
            // Recognized by its id alone; without such a button Escape passes through the view.
            if (spec.id == "IDCANCEL")
                g_object_set_data(G_OBJECT(view), "ov-cancel-button", button);
            if (spec.kind == OVControlKind::SplitButton) {
                GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
                gtk_widget_add_css_class(box, "linked");
                gtk_widget_set_hexpand(button, TRUE);
                gtk_box_append(GTK_BOX(box), button);
                // Its menu, once it has one, pops down when the dialog goes while it is open.
                GtkWidget* arrow = gtk_menu_button_new();
                ov::gtk::PopDownMenuButtonPopoverWhenGone(arrow);
                gtk_box_append(GTK_BOX(box), arrow);
                // Leads from the box, which the view knows, to the button that has the click
                // handler and the default or cancel role.
                g_object_set_data(G_OBJECT(box), "ov-click-target", button);
                SetAction(button, action);
                b.widget = box;
                registered = box;
            } else {
                b.widget = button;
            }
            break;
        }
        case OVControlKind::Check: {
            std::string text = spec.text;
            if (spec.id == "IDC_ENABLE_ALL" && text.empty()) {
                text = OVResourceString(583);
                text = text.empty() ? "Enable/Disable All" : OVDialogText(text);
            }
            GtkWidget* check = gtk_check_button_new();
            gtk_check_button_set_child(GTK_CHECK_BUTTON(check), TextLabel(text));
            // A GtkCheckButton switches between two states by itself; the style is only recorded
            // here.
            if (spec.Has(OVStyleThreeState))
                g_object_set_data(G_OBJECT(check), "ov-three-state", GINT_TO_POINTER(1));
            g_signal_connect(check, "toggled", G_CALLBACK(OnToggled), view);
            b.widget = check;
            b.frame = {r.x, Centred(r, 18), r.width, 18};
            b.widen = true;
            b.fitKind = COVControlBox::Kind::Text;
            break;
        }
        case OVControlKind::Radio: {
            GtkWidget* radio = gtk_check_button_new();
            gtk_check_button_set_child(GTK_CHECK_BUTTON(radio), TextLabel(spec.text));
            // The first button of a group starts the list, and the later ones join it through
            // set_group, after which GTK keeps at most one of them on.
            if (!radioGroup) {
                radioGroup = std::make_shared<std::vector<GtkWidget*>>();
                ++radioGroups;
                firstRadio = GTK_CHECK_BUTTON(radio);
            } else {
                gtk_check_button_set_group(GTK_CHECK_BUTTON(radio), firstRadio);
            }
            radioGroup->push_back(radio);
            // Every button holds the group (the list is shared by its members).
            g_object_set_data_full(G_OBJECT(radio), "ov-radio-group", new std::shared_ptr<std::vector<GtkWidget*>>(radioGroup),
                                   [](gpointer p) { delete static_cast<std::shared_ptr<std::vector<GtkWidget*>>*>(p); });
            SetAction(radio, radioGroups > 1 ? baseAction + "OVRadioGroup" + std::to_string(radioGroups) + ":" : action);
            g_signal_connect(radio, "toggled", G_CALLBACK(OnToggled), view);
            b.widget = radio;
            b.frame = {r.x, Centred(r, 18), r.width, 18};
            b.widen = true;
            b.fitKind = COVControlBox::Kind::Text;
            break;
        }
        case OVControlKind::Group:
            b.widget = gtk_frame_new(spec.text.empty() ? nullptr : spec.text.c_str());
            b.frame = {r.x, r.y - 2, r.width, r.height + 4};
            b.behind = true;
            b.fitKind = COVControlBox::Kind::Box;
            break;
        case OVControlKind::Line:
            // The longer side gives the direction, and a side of 0 in the template becomes 1 so
            // that the line can be seen.
            b.widget = gtk_separator_new(r.width >= r.height ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL);
            b.frame = {r.x, r.y, std::max(r.width, 1.0), std::max(r.height, 1.0)};
            b.fitKind = COVControlBox::Kind::Box;
            break;
        case OVControlKind::Link: {
            GtkWidget* link = gtk_link_button_new_with_label("about:blank", spec.text.c_str());
            g_signal_connect(link, "activate-link", G_CALLBACK(OnActivateLink), view);
            if (GtkLabel* label = TextLabelOf(link)) {
                gtk_label_set_xalign(label, 0);
                if (r.height > 1.9 * fontSize) {
                    gtk_label_set_wrap(label, TRUE);
                    b.grow = true;
                }
            }
            b.widget = link;
            b.frame = {r.x, r.y, r.width, std::max(r.height, 17.0)};
            b.fitKind = COVControlBox::Kind::Text;
            break;
        }
        case OVControlKind::UpDown: {
            // A stepper serves the text field directly before it in the template; with any other
            // control between them it stands alone in its own rectangle.
            GtkWidget* field = previous && IsTextField(previous) ? previous : nullptr;
            b.widget = MakeStepper(field);
            b.frame = {r.x, Centred(r, 22), 15, 22};
            if (field) {
                // Placed against the field's frame in the view and not the template's: a field at
                // x 50 with width 40 puts the stepper at x 92, level with the field's top.
                const COVRect fieldFrame = FrameOf(view, field);
                b.frame = {fieldFrame.Right() + 2, fieldFrame.y, 15, 22};
            }
            break;
        }
        case OVControlKind::Slider:
            b.widget = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 100, 1);
            gtk_scale_set_draw_value(GTK_SCALE(b.widget), FALSE);
            g_signal_connect(b.widget, "value-changed", G_CALLBACK(OnValueChanged), view);
            b.frame = {r.x, Centred(r, 22), r.width, 22};
            break;
        case OVControlKind::Tab:
            b.widget = gtk_notebook_new();
            b.behind = true;
            b.fitKind = COVControlBox::Kind::Tab;
            break;
        case OVControlKind::Progress:
            b.widget = gtk_progress_bar_new();
            b.frame = {r.x, Centred(r, 20), r.width, 20};
            break;
        case OVControlKind::Icon:
            b.widget = gtk_image_new_from_icon_name("accessories-text-editor");
            gtk_image_set_pixel_size(GTK_IMAGE(b.widget), 32);
            b.frame = {r.x, r.y, std::max(r.width, 32.0), std::max(r.height, 32.0)};
            break;
        // An invisible empty box, so that the control still has its id and frame in the view and
        // its entry in built.
        case OVControlKind::Placeholder:
            b.widget = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
            g_object_set_data(G_OBJECT(b.widget), "ov-placeholder", GINT_TO_POINTER(1));
            gtk_widget_set_visible(b.widget, FALSE);
            break;
        }
        if (!registered)
            registered = b.widget;
        if (spec.Has(OVStyleHidden))
            gtk_widget_set_visible(b.widget, FALSE);
        if (spec.Has(OVStyleDisabled))
            gtk_widget_set_sensitive(b.widget, FALSE);
        // A label the previous stepper covers moves beside it.
        if (previous && previousKind == OVControlKind::UpDown && spec.kind == OVControlKind::Label) {
            const COVRect stepper = FrameOf(view, previous);
            // Frames that only touch do not meet. A stepper from x 92 to 107 and a label at x 100
            // on the same line do, and the label moves to x 109 with its width unchanged.
            const bool meets = b.frame.x < stepper.Right() && stepper.x < b.frame.Right() && b.frame.y < stepper.Bottom() &&
                               stepper.y < b.frame.Bottom();
            if (meets)
                b.frame.x = stepper.Right() + 2;
        }
        AddControl(view, registered, spec.id, b.frame, b.behind);
        // An edit field gets no key of its own here; it is reached by the key of its label.
        if (spec.accessKey.key && spec.kind != OVControlKind::Edit)
            SetAccessKeyAtOfControl(view, std::string(1, char(spec.accessKey.key)), spec.accessKey.position, registered);
        if (!spec.text.empty())
            gtk_accessible_update_property(GTK_ACCESSIBLE(registered), GTK_ACCESSIBLE_PROPERTY_LABEL, spec.text.c_str(), -1);
        b.widget = registered;
        built.push_back(b);
        previous = registered;
        previousKind = spec.kind;
    }

    // A label names the field its key focuses: the field is labelled by it.
    COVDialogViewModel labels;
    // A temporary model, used only to ask which field a label's key would focus. It is filled
    // completely first, since that field can come after the label.
    for (const CBuilt& b : built)
        labels.AddControl(b.widget, "");
    for (const CBuilt& b : built)
        if (GTK_IS_LABEL(b.widget))
            if (const void* field = labels.FocusTargetOf(b.widget, ControlStateOf); field && field != b.widget)
                gtk_accessible_update_relation(GTK_ACCESSIBLE(const_cast<void*>(field)), GTK_ACCESSIBLE_RELATION_LABELLED_BY,
                                               b.widget, nullptr, -1);

    // The texts fitted once, with the widgets' own measurements at each font size.
    std::vector<COVControlBox> boxes;
    std::vector<size_t> widen, grow, buttonRow;
    // built has one entry for each control, in template order, so i finds the same control in
    // built, boxes and dialog.Controls(). A control skipped in the first loop would shift all that
    // follow.
    for (size_t i = 0; i < built.size(); ++i) {
        const CBuilt& b = built[i];
        COVControlBox box;
        box.kind = b.fitKind;
        box.frame = b.frame;
        // The widget's own flag, cleared above by the hidden style or for a placeholder, and not
        // whether it is on screen yet.
        box.hidden = !gtk_widget_get_visible(b.widget);
        box.id = dialog.Controls()[i].id;
        box.isDefault = dialog.Controls()[i].Has(OVStyleDefault) && b.buttonRow;
        box.fontSize = fontSize;
        GtkWidget* widget = b.widget;
        // The size asked for becomes a whole number of steps below the dialog's: 11 against a font
        // size of 13 measures the widget 2 smaller. The plain pointer is enough, as the view holds
        // the widget and boxes ends with this function.
        box.neededWidth = [widget, fontSize](double size) {
            return NaturalWidthSmaller(widget, int(std::lround(fontSize - size)));
        };
        // The height is measured for the given width, on which the lines of a wrapped text depend.
        // The font size passed is not used.
        box.neededHeight = [widget](double width, double) {
            int minimum = 0, natural = 0;
            gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, int(width), &minimum, &natural, nullptr, nullptr);
            return double(natural);
        };
        boxes.push_back(std::move(box));
        if (b.widen)
            widen.push_back(i);
        if (b.grow)
            grow.push_back(i);
        if (b.buttonRow)
            buttonRow.push_back(i);
    }
    const COVSize size = dialog.Size();
    // These three work on boxes alone; the widgets get the result in the loop below.
    WidenTexts(widen, boxes, size.width, fontSize);
    GrowTexts(grow, boxes, size.height);
    OrderButtons(buttonRow, boxes);
    for (size_t i = 0; i < built.size(); ++i) {
        // Frames that came out as they were are not set again. A font fitted from 13 down to 11
        // takes the class for 2 smaller; an empty class name adds nothing.
        if (boxes[i].frame != built[i].frame)
            SetFrame(view, built[i].widget, boxes[i].frame);
        const std::string css = SmallerFontClass(int(std::lround(fontSize - boxes[i].fontSize)));
        if (!css.empty())
            gtk_widget_add_css_class(built[i].widget, css.c_str());
    }
    return view;
}

}  // namespace ov::gtk
