/*
 * Implements the widget that holds a dialog's controls, places them and answers Alt with a letter.
 * AddControl fills the parallel lists of controls and frames and the model; the layout manager
 * reads the frames at allocation, or lets an active resize layout compute them anew. Key events
 * reach the view before the focused child and lead to Underline or to HandleAccessKey, which asks
 * the model for an action and carries it out. BeginResizeLayout hands over the controls and frames
 * as they stand, so the controls have to be added before it.
 */
#include "app/dialogs/gtk/dialog_view.h"

#include <algorithm>
#include <cmath>

namespace {

struct CDialogViewState {
    COVSize base;
    std::string templateName;
    COVDialogViewModel model;
    std::vector<GtkWidget*> controls;
    // frames[i] belongs to controls[i], and the resize layout uses the same index, so the two
    // lists must grow together and keep their order.
    std::vector<COVRect> frames;
    COVResizeLayout layout;
    // Unset means that the rules are looked up by template name. A list that is set but empty
    // counts as explicit and suppresses that lookup.
    std::optional<std::vector<COVResizeRule>> explicitRules;
    uint64_t category = 0;
    bool underlined = false;
};

}  // namespace

struct _OvDialogView {
    GtkWidget parent_instance;
    // GObject allocates the instance as raw zeroed memory and runs no C++ constructors or
    // destructors on it, so the C++ members live behind a pointer that init creates and finalize
    // deletes.
    CDialogViewState* state;
};

G_DEFINE_TYPE(OvDialogView, ov_dialog_view, GTK_TYPE_WIDGET)

// ---- the layout manager: children at their frames -------------------------------------------

G_BEGIN_DECLS
#define OV_TYPE_DIALOG_LAYOUT (ov_dialog_layout_get_type())
G_DECLARE_FINAL_TYPE(OvDialogLayout, ov_dialog_layout, OV, DIALOG_LAYOUT, GtkLayoutManager)
G_END_DECLS

struct _OvDialogLayout {
    GtkLayoutManager parent_instance;
};

G_DEFINE_TYPE(OvDialogLayout, ov_dialog_layout, GTK_TYPE_LAYOUT_MANAGER)

namespace {

CDialogViewState& StateOf(OvDialogView* view)
{
    return *view->state;
}

void LayoutMeasure(GtkLayoutManager*, GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural,
                   int* minimumBaseline, int* naturalBaseline)
{
    const CDialogViewState& state = StateOf(OV_DIALOG_VIEW(widget));
    // Rounding up keeps a fractional base size from losing its last pixel: 200.4 asks for 201.
    // Minimum and natural size are equal, and -1 reports that there is no baseline.
    const double size = orientation == GTK_ORIENTATION_HORIZONTAL ? state.base.width : state.base.height;
    *minimum = *natural = int(std::ceil(size));
    *minimumBaseline = *naturalBaseline = -1;
}

void LayoutAllocate(GtkLayoutManager*, GtkWidget* widget, int width, int height, int)
{
    CDialogViewState& state = StateOf(OV_DIALOG_VIEW(widget));
    // The computed frames replace the stored ones, so FrameOf answers with the resized frame. The
    // loop below indexes them by control, which needs one frame for each control in the same
    // order.
    if (state.layout.Active())
        state.frames = state.layout.ApplyResizeLayout(width, height);
    for (size_t i = 0; i < state.controls.size(); ++i) {
        GtkWidget* child = state.controls[i];
        // GTK answers false here for hidden children and for those with a surface of their own,
        // such as popovers, which must not be allocated by their parent.
        if (!gtk_widget_should_layout(child))
            continue;
        const COVRect& f = state.frames[i];
        // GTK expects a child to be measured before it is allocated and never to get less than its
        // minimum. The height is measured for the width already chosen: a frame 20 high whose
        // child needs 24 at that width is given 24, and the child then reaches past its frame.
        int minWidth = 0, minHeight = 0, unused = 0;
        gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &minWidth, &unused, nullptr, nullptr);
        const int w = std::max(minWidth, int(std::lround(f.width)));
        gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, w, &minHeight, &unused, nullptr, nullptr);
        const GtkAllocation a{int(std::lround(f.x)), int(std::lround(f.y)), w, std::max(minHeight, int(std::lround(f.height)))};
        gtk_widget_size_allocate(child, &a, -1);
    }
}

GtkSizeRequestMode LayoutRequestMode(GtkLayoutManager*, GtkWidget*)
{
    // The base width and height do not depend on each other, so GTK need not ask for a height for
    // a given width.
    return GTK_SIZE_REQUEST_CONSTANT_SIZE;
}

}  // namespace

static void ov_dialog_layout_class_init(OvDialogLayoutClass* klass)
{
    GtkLayoutManagerClass* manager = GTK_LAYOUT_MANAGER_CLASS(klass);
    manager->measure = LayoutMeasure;
    manager->allocate = LayoutAllocate;
    manager->get_request_mode = LayoutRequestMode;
}

static void ov_dialog_layout_init(OvDialogLayout*) {}

// ---- the view -------------------------------------------------------------------------------

namespace {

/// The one lower-case character of a key press, or empty.
std::string KeyText(guint keyval)
{
    // Lower-casing lets the key match with Caps Lock on as well. Keys without a character give 0,
    // and characters beyond ASCII are refused because the result is a single byte.
    const gunichar c = g_unichar_tolower(gdk_keyval_to_unicode(keyval));
    if (c == 0 || c > 127)
        return {};
    return std::string(1, char(c));
}

// The event state also carries bits such as Caps Lock and the mouse buttons. Masking with this set
// keeps them from spoiling the comparisons with exactly Alt or with nothing.
constexpr GdkModifierType Modifiers = GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK);

gboolean OnKeyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType modifiers, gpointer data)
{
    OvDialogView* view = OV_DIALOG_VIEW(data);
    if (keyval == GDK_KEY_Alt_L || keyval == GDK_KEY_Alt_R) {
        // The state of a key press describes the modifiers before that press, so zero means that
        // Alt went down alone. Returning FALSE lets other handlers still see the Alt key.
        ov::gtk::Underline(view, (modifiers & Modifiers) == 0 && ov::gtk::AccessKeysOn(view));
        return FALSE;
    }
    if ((modifiers & Modifiers) != GDK_ALT_MASK)
        return FALSE;
    const std::string key = KeyText(keyval);
    // TRUE stops the event, so the focused child does not also receive a letter that was used as
    // an access key.
    return !key.empty() && ov::gtk::HandleAccessKey(view, key);
}

void OnKeyReleased(GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer data)
{
    if (keyval == GDK_KEY_Alt_L || keyval == GDK_KEY_Alt_R)
        ov::gtk::Underline(OV_DIALOG_VIEW(data), false);
}

gboolean OnModifiers(GtkEventControllerKey*, GdkModifierType modifiers, gpointer data)
{
    OvDialogView* view = OV_DIALOG_VIEW(data);
    // Follows modifiers that change while Alt is held: adding Shift makes the state differ from
    // plain Alt and hides the underlines, and letting go of Shift brings them back.
    ov::gtk::Underline(view, (modifiers & Modifiers) == GDK_ALT_MASK && ov::gtk::AccessKeysOn(view));
    return FALSE;
}

}  // namespace

COVControlState ov::gtk::ControlStateOf(const void* handle)
{
    GtkWidget* w = GTK_WIDGET(const_cast<void*>(handle));
    COVControlState s;
    // Visibility and sensitivity both take the ancestors into account, so a control inside a
    // hidden or insensitive parent counts as hidden or disabled itself.
    s.hidden = !gtk_widget_is_visible(w);
    s.enabled = gtk_widget_is_sensitive(w);
    // A composite control that carries "ov-click-target" counts as a button too; ClickControl then
    // activates the stored widget instead of the composite.
    s.isButton = GTK_IS_BUTTON(w) || GTK_IS_CHECK_BUTTON(w) || GTK_IS_DROP_DOWN(w) || GTK_IS_MENU_BUTTON(w) ||
                 g_object_get_data(G_OBJECT(w), "ov-click-target");
    if (GTK_IS_LABEL(w)) {
        s.isLabel = true;
        // A selectable label can take the focus, for copying its text, so it is not treated as
        // static text.
        s.isStaticText = !gtk_label_get_selectable(GTK_LABEL(w));
        s.acceptsFocus = !s.isStaticText;
    } else {
        s.acceptsFocus = !(GTK_IS_FRAME(w) || GTK_IS_SEPARATOR(w) || GTK_IS_PROGRESS_BAR(w) || GTK_IS_IMAGE(w) ||
                           g_object_get_data(G_OBJECT(w), "ov-placeholder"));
    }
    return s;
}

namespace {

void ClickControl(GtkWidget* control)
{
    if (GtkWidget* target = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(control), "ov-click-target")))
        control = target;
    gtk_widget_activate(control);
}

void FocusControl(GtkWidget* control)
{
    // The focus belongs on the content, not on the scrolled window around it. GTK puts a viewport
    // around a child that cannot scroll by itself, so that layer is stepped over as well.
    if (GTK_IS_SCROLLED_WINDOW(control))
        if (GtkWidget* child = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(control))) {
            if (GTK_IS_VIEWPORT(child))
                child = gtk_viewport_get_child(GTK_VIEWPORT(child));
            if (child)
                control = child;
        }
    gtk_widget_grab_focus(control);
}

/// The byte range of the character at position (in characters) of text, if any.
bool CharacterRange(const char* text, int32_t position, guint& start, guint& end)
{
    // Positions count characters, while Pango attributes count bytes. In "Über" position 1 is the
    // "b", and since "Ü" takes two bytes the range is 2 to 3. A position equal to the length is
    // already outside.
    if (position < 0 || !text || g_utf8_strlen(text, -1) <= position)
        return false;
    const char* at = g_utf8_offset_to_pointer(text, position);
    start = guint(at - text);
    end = guint(g_utf8_next_char(at) - text);
    return true;
}

}  // namespace

static void ov_dialog_view_dispose(GObject* object)
{
    OvDialogView* view = OV_DIALOG_VIEW(object);
    if (view->state) {
        // A GTK 4 widget must unparent its children before it is finalized. Dispose can run more
        // than once, and clearing the list keeps a second run from touching them again. The state
        // itself stays until finalize, because it may still be read in between.
        for (GtkWidget* child : view->state->controls)
            gtk_widget_unparent(child);
        view->state->controls.clear();
    }
    G_OBJECT_CLASS(ov_dialog_view_parent_class)->dispose(object);
}

static void ov_dialog_view_finalize(GObject* object)
{
    delete OV_DIALOG_VIEW(object)->state;
    G_OBJECT_CLASS(ov_dialog_view_parent_class)->finalize(object);
}

static void ov_dialog_view_class_init(OvDialogViewClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = ov_dialog_view_dispose;
    G_OBJECT_CLASS(klass)->finalize = ov_dialog_view_finalize;
    // Set on the class, so GTK creates a layout manager for each new view without any code in
    // init.
    gtk_widget_class_set_layout_manager_type(GTK_WIDGET_CLASS(klass), OV_TYPE_DIALOG_LAYOUT);
    gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "ovdialogview");
}

static void ov_dialog_view_init(OvDialogView* view)
{
    view->state = new CDialogViewState;
    GtkEventController* keys = gtk_event_controller_key_new();
    // In the capture phase the view sees a key before its children do; otherwise a focused entry
    // could consume Alt and a letter first.
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(OnKeyPressed), view);
    g_signal_connect(keys, "key-released", G_CALLBACK(OnKeyReleased), view);
    g_signal_connect(keys, "modifiers", G_CALLBACK(OnModifiers), view);
    // The widget takes ownership of the controller, so the handlers cannot outlive the view they
    // get as their data.
    gtk_widget_add_controller(GTK_WIDGET(view), keys);
}

namespace ov::gtk {

OvDialogView* OVNewDialogView(COVSize base, std::string templateName)
{
    // The new widget has a floating reference, which the container that takes it in makes its own.
    OvDialogView* view = OV_DIALOG_VIEW(g_object_new(OV_TYPE_DIALOG_VIEW, nullptr));
    view->state->base = base;
    view->state->templateName = std::move(templateName);
    return view;
}

void AddControl(OvDialogView* view, GtkWidget* control, std::string id, const COVRect& frame, bool behind)
{
    CDialogViewState& state = StateOf(view);
    // A null sibling means the first place for insert_after and the last for insert_before.
    // Earlier children are drawn first, so the first place lies beneath the others. The lists
    // below are appended to either way, which keeps their order independent of the stacking.
    if (behind)
        gtk_widget_insert_after(control, GTK_WIDGET(view), nullptr);
    else
        gtk_widget_insert_before(control, GTK_WIDGET(view), nullptr);
    state.controls.push_back(control);
    state.frames.push_back(frame);
    state.model.AddControl(control, std::move(id));
}

GtkWidget* Control(OvDialogView* view, std::string_view id)
{
    return GTK_WIDGET(const_cast<void*>(StateOf(view).model.Control(id)));
}

std::string IdOfControl(OvDialogView* view, GtkWidget* control)
{
    return StateOf(view).model.IdOfControl(control);
}

std::vector<GtkWidget*> Controls(OvDialogView* view)
{
    return StateOf(view).controls;
}

void HideControls(OvDialogView* view, const std::vector<std::string>& ids)
{
    for (const void* control : StateOf(view).model.ControlsWithIds(ids))
        gtk_widget_set_visible(GTK_WIDGET(const_cast<void*>(control)), FALSE);
}

COVRect FrameOf(OvDialogView* view, GtkWidget* control)
{
    const CDialogViewState& state = StateOf(view);
    const auto it = std::find(state.controls.begin(), state.controls.end(), control);
    // A control that is not in this view gives a default rectangle, not an error.
    return it == state.controls.end() ? COVRect{} : state.frames[size_t(it - state.controls.begin())];
}

void SetFrame(OvDialogView* view, GtkWidget* control, const COVRect& frame)
{
    CDialogViewState& state = StateOf(view);
    const auto it = std::find(state.controls.begin(), state.controls.end(), control);
    if (it == state.controls.end())
        return;
    const size_t index = size_t(it - state.controls.begin());
    state.frames[index] = frame;
    // The layout needs the new frame too; while it is active, the next allocation overwrites
    // state.frames with what it computes.
    state.layout.SetFrame(index, frame);
    gtk_widget_queue_allocate(GTK_WIDGET(view));
}

COVSize BaseSize(OvDialogView* view)
{
    return StateOf(view).base;
}

void SetBaseSize(OvDialogView* view, COVSize base)
{
    StateOf(view).base = base;
    // The base size is what LayoutMeasure reports, so a new measurement is needed here, not just a
    // new allocation.
    gtk_widget_queue_resize(GTK_WIDGET(view));
}

void SetAccessKeyAtOfControl(OvDialogView* view, std::string key, int32_t position, GtkWidget* control)
{
    // Tells assistive technology of the shortcut: key "s" is announced as "<Alt>s". An empty key
    // leaves that property as it was but is still passed to the model.
    if (!key.empty()) {
        std::string shortcut = "<Alt>" + key;
        gtk_accessible_update_property(GTK_ACCESSIBLE(control), GTK_ACCESSIBLE_PROPERTY_KEY_SHORTCUTS, shortcut.c_str(), -1);
    }
    StateOf(view).model.SetAccessKeyAtOfControl(std::move(key), position, control);
}

std::string AccessKeyOfControl(OvDialogView* view, GtkWidget* control)
{
    return StateOf(view).model.AccessKeyOfControl(control);
}

bool AccessKeysOn(OvDialogView* view)
{
    // The model is told whether the view sits in a window and whether it is visible, both read
    // afresh at each call.
    return StateOf(view).model.AccessKeysOn(gtk_widget_get_root(GTK_WIDGET(view)) != nullptr, gtk_widget_is_visible(GTK_WIDGET(view)));
}

void SetAccessKeysDisabled(OvDialogView* view, std::function<bool()> disabled)
{
    StateOf(view).model.SetAccessKeysDisabled(std::move(disabled));
}

bool HandleAccessKey(OvDialogView* view, std::string_view key)
{
    if (!AccessKeysOn(view))
        return false;
    // ControlStateOf is passed as a callback, so the model judges the controls as they are at the
    // moment of the key press.
    const COVAccessKeyAction action = StateOf(view).model.ActionOfAccessKey(key, ControlStateOf);
    GtkWidget* control = GTK_WIDGET(const_cast<void*>(action.control));
    switch (action.kind) {
    case COVAccessKeyAction::Kind::None:
        return false;
    case COVAccessKeyAction::Kind::Click:
        ClickControl(control);
        return true;
    case COVAccessKeyAction::Kind::Focus:
        // A focus action without a control still reports the key as used, so it goes no further
        // although the focus does not move.
        if (control)
            FocusControl(control);
        return true;
    }
    return false;
}

GtkLabel* TextLabelOf(GtkWidget* control)
{
    // The click target is tried only when the control itself is no label, button or check button,
    // and the search then starts again on that target.
    GtkWidget* child = nullptr;
    if (GTK_IS_LABEL(control))
        child = control;
    else if (GTK_IS_BUTTON(control))
        child = gtk_button_get_child(GTK_BUTTON(control));
    else if (GTK_IS_CHECK_BUTTON(control))
        child = gtk_check_button_get_child(GTK_CHECK_BUTTON(control));
    else if (GtkWidget* target = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(control), "ov-click-target")))
        return TextLabelOf(target);
    // A title beside an image or a drop-down arrow sits in a box of the control's own.
    if (child && GTK_IS_BOX(child))
        for (GtkWidget* part = gtk_widget_get_first_child(child); part; part = gtk_widget_get_next_sibling(part))
            if (GTK_IS_LABEL(part))
                return GTK_LABEL(part);
    return child && GTK_IS_LABEL(child) ? GTK_LABEL(child) : nullptr;
}

void Underline(OvDialogView* view, bool shown)
{
    CDialogViewState& state = StateOf(view);
    // One press of Alt can arrive through both the key handler and the modifiers handler, so a
    // repeated request returns before any label is touched.
    if (state.underlined == shown)
        return;
    state.underlined = shown;
    for (GtkWidget* control : state.controls) {
        const std::optional<int32_t> position = state.model.AccessKeyPositionOfControl(control);
        GtkLabel* label = position ? TextLabelOf(control) : nullptr;
        guint start = 0, end = 0;
        if (!label || !CharacterRange(gtk_label_get_text(label), *position, start, end))
            continue;
        if (!shown) {
            // Null clears the label's whole attribute list, and showing the underline replaces it,
            // so a label with an access key cannot keep other attributes set this way.
            gtk_label_set_attributes(label, nullptr);
            continue;
        }
        PangoAttrList* list = pango_attr_list_new();
        PangoAttribute* underline = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        underline->start_index = start;
        underline->end_index = end;
        // The list takes over the attribute, so only the list is released, and the label holds a
        // reference of its own to it.
        pango_attr_list_insert(list, underline);
        gtk_label_set_attributes(label, list);
        pango_attr_list_unref(list);
    }
}

bool Underlined(OvDialogView* view)
{
    return StateOf(view).underlined;
}

const std::string& TemplateName(OvDialogView* view)
{
    return StateOf(view).templateName;
}

void SetResizeRules(OvDialogView* view, std::optional<std::vector<COVResizeRule>> rules)
{
    StateOf(view).explicitRules = std::move(rules);
}

std::optional<std::vector<COVResizeRule>> ResizeRulesOf(OvDialogView* view)
{
    const CDialogViewState& state = StateOf(view);
    // Explicit rules win over those of the template. The leading :: picks the global function that
    // takes a template name.
    return state.explicitRules ? state.explicitRules : ::ResizeRules(state.templateName);
}

bool HasResizeLayout(OvDialogView* view)
{
    // Without the :: this name would find the function being defined, which takes a view.
    return ::HasResizeLayout(ResizeRulesOf(view));
}

bool ResizesHorizontallyOnly(OvDialogView* view)
{
    // Decided by the template name alone; rules given through SetResizeRules do not change the
    // answer.
    return ::ResizesHorizontallyOnly(StateOf(view).templateName);
}

void SetResizeCategory(OvDialogView* view, uint64_t category)
{
    StateOf(view).category = category;
}

uint64_t ResizeCategory(OvDialogView* view)
{
    return StateOf(view).category;
}

void BeginResizeLayout(OvDialogView* view)
{
    CDialogViewState& state = StateOf(view);
    std::vector<COVLayoutControl> controls;
    controls.reserve(state.controls.size());
    for (size_t i = 0; i < state.controls.size(); ++i)
        controls.push_back({state.model.IdOfControl(state.controls[i]), state.frames[i]});
    const int width = gtk_widget_get_width(GTK_WIDGET(view)), height = gtk_widget_get_height(GTK_WIDGET(view));
    // Before the first allocation the widget's size is 0, so each dimension falls back to the base
    // size by itself: base 300 × 200 with width 0 starts from 300.
    const double w0 = width > 0 ? width : state.base.width, h0 = height > 0 ? height : state.base.height;
    const std::optional<std::vector<COVResizeRule>> rules = ResizeRulesOf(view);
    // A template without rules still starts the layout, with an empty list.
    state.layout.BeginResizeLayout(rules ? *rules : std::vector<COVResizeRule>{}, controls, state.category, w0, h0);
}

void ApplyResizeLayout(OvDialogView* view)
{
    // Computes nothing itself: LayoutAllocate applies the rules later, with the size the view is
    // given then.
    gtk_widget_queue_allocate(GTK_WIDGET(view));
}

void EndResizeLayout(OvDialogView* view)
{
    // The frames last computed stay in state.frames, so the controls do not jump back to their
    // template places.
    StateOf(view).layout.EndResizeLayout();
}

bool ResizeLayoutActive(OvDialogView* view)
{
    return StateOf(view).layout.Active();
}

COVSize ResizeBaseSize(OvDialogView* view)
{
    return StateOf(view).layout.BaseSize();
}

}  // namespace ov::gtk
