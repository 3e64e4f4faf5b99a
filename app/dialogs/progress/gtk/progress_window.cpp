#include "app/dialogs/progress/gtk/progress_window.h"

#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/key_event.h"
#include "app/commands/gtk/keyboard_service.h"
#include "app/dialogs/gtk/dialog_controller.h"
#include "app/dialogs/progress/progress_model.h"
#include "app/documents/document.h"
#include "app/documents/document_list.h"
#include "app/documents/document_record.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/main_queue.h"
#include "app/shell/gtk/error_bell.h"
#include "app/settings/app_settings.h"
#include "app/shell/gtk/window_frame.h"
#include "app/shell/options.h"
#include "app/shell/pending/stand_ins.h"
#include "app/shell/strings.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// ---- OvProgressBar ----

struct _OvProgressBar {
    GtkWidget parent;
    double fraction;
};

G_DECLARE_FINAL_TYPE(OvProgressBar, ov_progress_bar, OV, PROGRESS_BAR, GtkWidget)
G_DEFINE_TYPE(OvProgressBar, ov_progress_bar, GTK_TYPE_WIDGET)

namespace {

void SnapshotBar(GtkWidget* widget, GtkSnapshot* snapshot)
{
    GdkRGBA fg {};
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_get_color(gtk_widget_get_style_context(widget), &fg);
    G_GNUC_END_IGNORE_DEPRECATIONS
    // The track in a faint label colour, the fill in the accent colour.
    const GdkRGBA track {fg.red, fg.green, fg.blue, 0.1f};
    GdkRGBA accent {0.21f, 0.52f, 0.89f, 1.0f};
    ov::gtk::OVDrawProgressBar(snapshot, gtk_widget_get_width(widget), gtk_widget_get_height(widget),
                               OV_PROGRESS_BAR(widget)->fraction, track, accent);
}

void MeasureBar(GtkWidget*, GtkOrientation orientation, int, int* minimum, int* natural, int*, int*)
{
    *minimum = orientation == GTK_ORIENTATION_HORIZONTAL ? 20 : 6;
    *natural = orientation == GTK_ORIENTATION_HORIZONTAL ? 200 : 6;
}

}  // namespace

static void ov_progress_bar_class_init(OvProgressBarClass* klass)
{
    GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
    widget->snapshot = SnapshotBar;
    widget->measure = MeasureBar;
    gtk_widget_class_set_accessible_role(widget, GTK_ACCESSIBLE_ROLE_PROGRESS_BAR);
}

static void ov_progress_bar_init(OvProgressBar* self)
{
    self->fraction = 0;
}

namespace ov::gtk {

void OVDrawProgressBar(GtkSnapshot* snapshot, double width, double height, double fraction, const GdkRGBA& track,
                       const GdkRGBA& fill)
{
    constexpr float Thickness = 6, Radius = 3;
    const float y = float(std::floor((height - Thickness) / 2));
    auto rounded = [&](float w, const GdkRGBA& colour) {
        graphene_rect_t bounds;
        graphene_rect_init(&bounds, 0, y, w, Thickness);
        GskRoundedRect rect;
        gsk_rounded_rect_init_from_rect(&rect, &bounds, Radius);
        gtk_snapshot_push_rounded_clip(snapshot, &rect);
        gtk_snapshot_append_color(snapshot, &colour, &bounds);
        gtk_snapshot_pop(snapshot);
    };
    rounded(float(width), track);
    if (fraction > 0)
        rounded(float(std::max(width * std::clamp(fraction, 0.0, 1.0), double(Thickness))), fill);
}

GtkWidget* OVNewProgressBar()
{
    return GTK_WIDGET(g_object_new(ov_progress_bar_get_type(), nullptr));
}

void OVSetProgressBarFraction(GtkWidget* bar, double fraction)
{
    // Setting does not redraw: the window asks for it.
    OV_PROGRESS_BAR(bar)->fraction = fraction;
}

namespace {

/// The panel's controller: its clicks arrive only through the pump, so its own routing is quiet.
class CProgressPanel final : public OVDialogController {
public:
    uint32_t StyleMaskOfTemplate(std::string_view) const override { return OVWindowTitled; }
    void DialogCommand(const std::string&, GtkWidget*) override {}
    void DialogCancel() override {}
};

gboolean OnCapturedEvent(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer);

/// The panel over GTK and the world of the application.
class CGtkProgressUi final : public IOVProgressUi {
public:
    int64_t Now() override { return SteadyMilliseconds(); }
    bool MacroRunning() override { return OVMacroIsRunning(); }
    CDocCore* DocumentOf(CDocProgress* progress) override
    {
        if (auto* own = dynamic_cast<COVProgress*>(progress); own && own->m_pDoc)
            return own->m_pDoc;
        if (std::shared_ptr<COVDocument> doc = CDocumentList::Shared().Find(OVCurrentDocumentId()))
            return doc->CoreDocument();
        return nullptr;
    }
    std::u16string String(unsigned id) override { return Utf8ToU16(OVResourceString(id)); }
    void SaveHostSettings() override { OVSaveHostSettings(); }
    void HoldOperation() override { OVHoldCoreOperation(); }
    void ScheduleEndOfTurn(std::function<void()> task) override { OVRunWhenIdleOfOperations(std::move(task)); }

    bool OpenPanel() override
    {
        if (!gdk_display_get_default())
            return false;  // headless: the operation runs without a window
        m_panel = OVDialogController::Make<CProgressPanel>("IDD_SEARCHING");
        if (!m_panel)
            return false;
        GtkWindow* window = m_panel->Window();
        gtk_window_set_modal(window, FALSE);
        gtk_window_set_resizable(window, FALSE);
        if (GtkWindow* main = OVFrontDocumentWindow())
            gtk_window_set_transient_for(window, main);
        // The bar takes the placeholder's frame in the same view.
        OvDialogView* view = m_panel->DialogView();
        // No key presses a control: the pump takes every key (Space or Return typed at the
        // panel are held like the others), and a control with the focus would take them once
        // a question's loop lets the panel have its keys.
        for (GtkWidget* control : Controls(view))
            gtk_widget_set_focusable(control, FALSE);
        if (GtkWidget* placeholder = Control(view, OVProgressPlaceholderId)) {
            m_bar = OVNewProgressBar();
            AddControl(view, m_bar, "OvProgressBar", FrameOf(view, placeholder));
        }
        return true;
    }
    void ClosePanel() override
    {
        if (!m_panel)
            return;
        OVDestroyGivingKeysToParent(m_panel->Window());
        m_panel.reset();
        m_bar = nullptr;
        OVTraceLine("progress closed");
    }
    void SetTitle(const std::u16string& title) override
    {
        if (m_panel)
            gtk_window_set_title(m_panel->Window(), U16ToUtf8(title).c_str());
    }
    void SetText(std::string_view id, const std::u16string& text) override
    {
        GtkWidget* control = Find(id);
        if (!control)
            return;
        const std::string utf8 = U16ToUtf8(text);
        if (GTK_IS_LABEL(control))
            gtk_label_set_text(GTK_LABEL(control), utf8.c_str());
        else if (GTK_IS_CHECK_BUTTON(control))
            gtk_check_button_set_label(GTK_CHECK_BUTTON(control), utf8.c_str());
        else if (GtkLabel* label = TextLabelOf(control))
            gtk_label_set_text(label, utf8.c_str());
    }
    void SetVisible(std::string_view id, bool visible) override
    {
        if (GtkWidget* control = Find(id))
            gtk_widget_set_visible(control, visible);
    }
    void SetEnabled(std::string_view id, bool enabled) override
    {
        if (GtkWidget* control = Find(id))
            gtk_widget_set_sensitive(control, enabled);
    }
    void SetChecked(std::string_view id, bool checked) override
    {
        if (GtkWidget* control = Find(id); control && GTK_IS_CHECK_BUTTON(control))
            gtk_check_button_set_active(GTK_CHECK_BUTTON(control), checked);
    }
    bool Checked(std::string_view id) override
    {
        GtkWidget* control = Find(id);
        return control && GTK_IS_CHECK_BUTTON(control) && gtk_check_button_get_active(GTK_CHECK_BUTTON(control));
    }
    void SetBarFraction(double fraction) override
    {
        if (m_bar) {
            OVSetProgressBarFraction(m_bar, fraction);
            gtk_widget_queue_draw(m_bar);
        }
    }
    void Present() override
    {
        GtkWindow* window = m_panel->Window();
        gtk_widget_realize(GTK_WIDGET(window));
        int width = 0, height = 0;
        gtk_window_get_default_size(window, &width, &height);
        if (width <= 0 || height <= 0) {
            const COVSize base = BaseSize(m_panel->DialogView());
            width = int(base.width);
            height = int(base.height);
        }
        GtkWindow* over = gtk_window_get_transient_for(window);
        const COVRect frame = over ? OVWindowFrame(over) : COVRect {};
        if (!frame.Empty())
            OVMoveWindow(window, std::round(frame.x + frame.width / 2 - width / 2.0),
                         std::round(frame.y + frame.height / 2 - height / 2.0));
        gtk_window_present(window);
        gtk_window_set_focus(window, nullptr);
        // "-OVLaunchTrace 1": the panel's title when it shows, and its end.
        const char* title = gtk_window_get_title(window);
        OVTraceLine(std::string("progress ") + (title ? title : ""));
    }
    void Redraw() override
    {
        if (!m_panel)
            return;
        gtk_widget_queue_draw(GTK_WIDGET(m_panel->Window()));
        if (GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(m_panel->Window())))
            gdk_display_flush(display);
    }
    void PumpEvents() override { OVPumpOperationEvents(); }

    GtkWindow* Panel() const { return m_panel ? m_panel->Window() : nullptr; }
    OvDialogView* View() const { return m_panel ? m_panel->DialogView() : nullptr; }

    /// Every toplevel takes its input through the capture handler first (once per window),
    /// also the windows that open later (a frozen pane's tab moved into a window of its own):
    /// each gets it once it is made, after the controllers it is made with, so that this one
    /// runs before them. A controller added to the window after that (after its first pass of
    /// the main loop, as the filter bar's take-back watch is) runs before this one. The watch
    /// of the toplevels stays for the process's life once a first operation set it up, so
    /// every later window gets the handler, which lets everything through while no operation
    /// runs and no pane is frozen.
    static void CaptureToplevels()
    {
        GListModel* toplevels = gtk_window_get_toplevels();
        static bool watching = false;
        if (!std::exchange(watching, true))
            g_signal_connect(toplevels, "items-changed", G_CALLBACK(OnToplevelsChanged), nullptr);
        for (guint i = 0, n = g_list_model_get_n_items(toplevels); i < n; ++i) {
            auto* window = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
            if (!g_object_get_data(G_OBJECT(window), "ov-progress-capture")) {
                GtkEventController* capture = gtk_event_controller_legacy_new();
                gtk_event_controller_set_propagation_phase(capture, GTK_PHASE_CAPTURE);
                g_signal_connect(capture, "event", G_CALLBACK(OnCapturedEvent), nullptr);
                gtk_widget_add_controller(window, capture);
                g_object_set_data(G_OBJECT(window), "ov-progress-capture", capture);
            }
            g_object_unref(window);
        }
    }

private:
    static void OnToplevelsChanged(GListModel*, guint, guint, guint added, gpointer)
    {
        static bool posted = false;
        if (added == 0 || std::exchange(posted, true))
            return;
        g_idle_add_full(G_PRIORITY_HIGH, [](gpointer) -> gboolean {
            posted = false;
            CaptureToplevels();
            return G_SOURCE_REMOVE;
        }, nullptr, nullptr);
    }

    GtkWidget* Find(std::string_view id) const { return m_panel ? m_panel->Control(id) : nullptr; }

    std::shared_ptr<CProgressPanel> m_panel;
    GtkWidget* m_bar = nullptr;
};

/// The one window: the model's rules on the main thread; the background area for the rest.
class CProgressWindow final : public IProgressWindow {
public:
    void Begin(CDocProgress* progress, const char16_t* text, bool hideDiscard, bool hideCancel,
               bool discardForced) override
    {
        if (!m_model.OnMainThread()) {
            if (IProgressWindow* area = m_pBackground.load())
                area->Begin(progress, text, hideDiscard, hideCancel, discardForced);
            return;
        }
        m_model.Begin(progress, text, hideDiscard, hideCancel, discardForced);
    }
    void End(CDocProgress* progress) override
    {
        if (IProgressWindow* area = m_pBackground.load())
            area->End(progress);  // it forgets what it never showed
        m_model.End(progress);
    }
    void Show(CDocProgress* progress) override { m_model.Show(progress); }
    void SetText(CDocProgress* progress, const char16_t* text) override { m_model.SetText(progress, text); }
    void SaveText(CDocProgress* progress) override { m_model.SaveText(progress); }
    void RestoreText(CDocProgress* progress) override { m_model.RestoreText(progress); }
    void EnableCancel(CDocProgress* progress, bool enable, bool update) override
    {
        m_model.EnableCancel(progress, enable, update);
    }
    void ForceDiscardUndo(CDocProgress* progress) override { m_model.ForceDiscardUndo(progress); }
    void SetFraction(CDocProgress* progress, uint32_t fraction) override { m_model.SetFraction(progress, fraction); }
    bool Step(CDocProgress* progress) override { return m_model.Step(progress); }
    void NextStage(CDocProgress* progress, int64_t basePos) override { m_model.NextStage(progress, basePos); }
    void PrevStage(CDocProgress* progress) override { m_model.PrevStage(progress); }
    bool CheckCancel(CDocProgress* progress) override { return m_model.CheckCancel(progress); }
    bool SetPos(CDocProgress* progress, int64_t pos, uint32_t part, bool usePart) override
    {
        if (!m_model.OnMainThread()) {
            if (IProgressWindow* area = m_pBackground.load())
                area->SetPos(progress, pos, part, usePart);
            return !progress->m_bCancel;
        }
        return m_model.SetPos(progress, pos, part, usePart);
    }

    CGtkProgressUi m_ui;
    COVProgressModel m_model {m_ui};
    std::atomic<IProgressWindow*> m_pBackground {nullptr};
};

CProgressWindow* g_pWindow = nullptr;
// Pumps running now (main thread): only they take the input of every window; a loop the
// operation runs for a question leaves the question's window its input.
int g_nPumping = 0;

// ---- the return to the loop that called an operation ----

// Ready once the main loop prepares below the dispatch depth the operation was held at: the
// loops the operation runs itself (its pump, an alert's) prepare at that depth or deeper.
// An operation called from outside every dispatch (before the loop runs: a file given on the
// command line) runs its loops at depth 0 as the main loop does, so there the depth tells
// nothing: its hold ends at the first loop at depth 0 that is neither its pump nor a question
// (its own, below which it still runs), that is once it has ended.
struct CLoopReturnSource {
    GSource source;
    int depth;
    std::function<void()>* back;
};

gboolean LoopReturned(GSource* source)
{
    const int depth = reinterpret_cast<CLoopReturnSource*>(source)->depth;
    if (depth > 0)
        return g_main_depth() < depth;
    return g_main_depth() == 0 && g_nPumping == 0 && !OVAlertWaiting();
}

gboolean PrepareLoopReturn(GSource* source, gint* timeout)
{
    *timeout = -1;
    return LoopReturned(source);
}

gboolean DispatchLoopReturn(GSource* source, GSourceFunc, gpointer)
{
    auto* watch = reinterpret_cast<CLoopReturnSource*>(source);
    if (std::function<void()>* back = std::exchange(watch->back, nullptr)) {
        (*back)();
        delete back;
    }
    return G_SOURCE_REMOVE;
}

void FinalizeLoopReturn(GSource* source)
{
    delete std::exchange(reinterpret_cast<CLoopReturnSource*>(source)->back, nullptr);
}

GSourceFuncs g_loopReturnFuncs = {PrepareLoopReturn, LoopReturned, DispatchLoopReturn, FinalizeLoopReturn, nullptr,
                                  nullptr};

void WatchLoopReturn(std::function<void()> back)
{
    GSource* source = g_source_new(&g_loopReturnFuncs, sizeof(CLoopReturnSource));
    auto* watch = reinterpret_cast<CLoopReturnSource*>(source);
    watch->depth = g_main_depth();
    watch->back = new std::function<void()>(std::move(back));
    // The hold ends before the input of the same turn of the loop: that input comes after the
    // operation.
    g_source_set_priority(source, G_PRIORITY_HIGH);
    g_source_set_name(source, "ov-operation-return");
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

bool IsInput(GdkEventType type)
{
    switch (type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_MOTION_NOTIFY:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
    case GDK_TOUCHPAD_SWIPE:
    case GDK_TOUCHPAD_PINCH:
    case GDK_TOUCHPAD_HOLD:
    case GDK_PAD_BUTTON_PRESS:
    case GDK_PAD_BUTTON_RELEASE:
    case GDK_PAD_RING:
    case GDK_PAD_STRIP: return true;
    default: return false;
    }
}

/// The button of the panel under a press at (x, y) of the panel's surface: the last visible,
/// enabled one in control order.
GtkWidget* ButtonAt(GtkWindow* panel, OvDialogView* view, double x, double y)
{
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(panel), &dx, &dy);
    GtkWidget* found = nullptr;
    for (GtkWidget* control : Controls(view)) {
        if (!GTK_IS_BUTTON(control) && !GTK_IS_CHECK_BUTTON(control))
            continue;
        if (!gtk_widget_is_visible(control) || !gtk_widget_is_sensitive(control))
            continue;
        double cx = 0, cy = 0;
        if (gtk_widget_translate_coordinates(GTK_WIDGET(panel), control, x - dx, y - dy, &cx, &cy) &&
            gtk_widget_contains(control, cx, cy))
            found = control;
    }
    return found;
}

// ---- keys typed while an operation runs ----

/// One key typed while an operation ran (or its pane was frozen), for the widget that had the
/// keys then: text, a key of the widget's key road, or a key it does not take (refused, its
/// name: nothing of that widget is held after it, and the status bar of its document says
/// so). document: the widget's document as the key came (a pane's own one); name: the name of
/// its first key, for the words when it cannot be typed after all.
struct CHeldKey {
    GWeakRef target;
    COVHeldInput input;
    std::string refused;
    std::string name;
    uint64_t document = 0;
    ~CHeldKey() { g_weak_ref_clear(&target); }
};
/// One queue in the order the keys came, over all widgets.
std::deque<std::unique_ptr<CHeldKey>> g_heldKeys;
/// The keys in the queue (a run of text counts each character): past the bound, a key is not
/// taken, in words.
size_t g_nHeldKeys = 0;
constexpr size_t MaxHeldKeys = 100000;
size_t g_maxHeldKeys = MaxHeldKeys;
COVHeldInputTyper g_heldTyper;
bool g_heldPosted = false;  // a run of TypeHeldKeys waits
bool g_typingHeld = false;  // TypeHeldKeys types now

GtkWidget* TargetOf(const CHeldKey& held)
{
    return static_cast<GtkWidget*>(g_weak_ref_get(const_cast<GWeakRef*>(&held.target)));
}

/// Whether an editable field takes held text as a typed key would: one the user can edit
/// (not read-only, not disabled) and whose keys go to no key-capturing handler (a field that
/// sets a key assignment from the key pressed).
bool EditableTakesText(GtkWidget* widget)
{
    return GTK_IS_EDITABLE(widget) && gtk_editable_get_editable(GTK_EDITABLE(widget)) &&
           gtk_widget_is_sensitive(widget) && !OVKeyboardCapturesKeysOf(widget);
}

/// The one query of a widget (input: the key asked about; null: only whether it is the
/// typer's and its pane frozen): its typer's answer for a widget of the typer's; for any other
/// one, an editable field takes text (no key) where typing would put it.
COVHeldWidget Ask(GtkWidget* widget, const COVHeldInput* input)
{
    if (g_heldTyper.ask && g_heldTyper.type) {
        const COVHeldWidget own = g_heldTyper.ask(widget, input);
        if (own.mine)
            return own;
    }
    COVHeldWidget other;
    if (input && !input->key && EditableTakesText(widget))
        other.take = OVHeldTake::Takes;
    return other;
}

/// The document whose status bar tells of keys not typed into widget (answer: its query's):
/// the typer's (a pane's own document, current or not), else the current one of its window.
uint64_t DocumentFor(GtkWidget* widget, const COVHeldWidget& answer)
{
    if (answer.document != 0)
        return answer.document;
    GtkRoot* root = gtk_widget_get_root(widget);
    if (GTK_IS_WINDOW(root) && gtk_window_get_transient_for(GTK_WINDOW(root)) && !OVCurrentDocumentIn(GTK_WINDOW(root)))
        root = GTK_ROOT(gtk_window_get_transient_for(GTK_WINDOW(root)));
    return GTK_IS_WINDOW(root) ? OVCurrentDocumentIn(GTK_WINDOW(root)) : 0;
}

void SayNotTyped(uint64_t document, const std::string& name)
{
    if (!name.empty() && document != 0)
        OVShowStatusMessage(document, OVHeldKeysNotTypedText(name), 2);
}

void SayRefused(const CHeldKey& held)
{
    SayNotTyped(held.document, held.refused);
}

/// Why a held key that was taken as it came cannot be typed now (now: its widget's query,
/// asked of the key): its pane shows another document than the one it was typed into (a tab
/// switch ran before the held keys), or its field no longer takes text (made read-only,
/// disabled or key-capturing meanwhile).
bool CannotTypeNow(const COVHeldWidget& now, const CHeldKey& held)
{
    if (now.mine)
        return held.document != 0 && now.document != held.document;
    return now.take != OVHeldTake::Takes;
}

/// The widgets of one run whose keys for one document end (a key could not be typed).
class CEnded {
public:
    bool Has(GtkWidget* widget, uint64_t document) const
    {
        return std::find(m_ended.begin(), m_ended.end(), std::make_pair(widget, document)) != m_ended.end();
    }
    void Add(GtkWidget* widget, uint64_t document) { m_ended.emplace_back(widget, document); }

private:
    std::vector<std::pair<GtkWidget*, uint64_t>> m_ended;  // compared only: the run's widget set holds them
};

void PostTypeHeldKeys();

size_t HeldCount(const CHeldKey& held)
{
    return held.input.key || !held.refused.empty() ? 1 : std::max<size_t>(g_utf8_strlen(held.input.utf8.c_str(), -1), 1);
}

/// The widgets of one run (a reference each while the run lasts).
class CWidgetSet {
public:
    CWidgetSet() = default;
    CWidgetSet(const CWidgetSet&) = delete;
    CWidgetSet& operator=(const CWidgetSet&) = delete;
    ~CWidgetSet()
    {
        for (GtkWidget* widget : m_widgets)
            g_object_unref(widget);
    }
    bool Has(GtkWidget* widget) const { return std::find(m_widgets.begin(), m_widgets.end(), widget) != m_widgets.end(); }
    void Add(GtkWidget* widget) { m_widgets.push_back(GTK_WIDGET(g_object_ref(widget))); }

private:
    std::vector<GtkWidget*> m_widgets;
};

/// Types the held keys in the order they came, each into its widget. A widget whose pane is
/// frozen keeps its own keys for the thaw (OVTypeHeldInput); the keys of the other widgets go
/// on. A held key that begins an operation lets the rest follow once it has ended.
void TypeHeldKeys()
{
    g_heldPosted = false;
    if (g_typingHeld)
        return;
    if (OVCoreOperationRunning()) {
        PostTypeHeldKeys();
        return;
    }
    g_typingHeld = true;
    CWidgetSet waiting, begun, ended;
    CEnded endedFor;
    size_t i = 0;
    while (i < g_heldKeys.size()) {
        if (OVCoreOperationRunning()) {
            PostTypeHeldKeys();
            break;
        }
        CHeldKey& held = *g_heldKeys[i];
        GtkWidget* widget = TargetOf(held);
        if (!widget) {  // its window closed meanwhile: its keys go, the words still come
            SayRefused(held);
            g_nHeldKeys -= std::min(g_nHeldKeys, HeldCount(held));
            g_heldKeys.erase(g_heldKeys.begin() + std::ptrdiff_t(i));
            continue;
        }
        const COVHeldWidget now = Ask(widget, &held.input);
        bool later = waiting.Has(widget) || now.frozen;
        if (!later) {
            if (endedFor.Has(widget, held.document)) {
                // a key before it for the same document could not be typed: it goes too, and
                // the words name that first key (even when this one was refused as it came)
            } else if (!held.refused.empty()) {
                SayRefused(held);
            } else if (CannotTypeNow(now, held)) {
                SayNotTyped(held.document, held.name);
                if (!ended.Has(widget))
                    ended.Add(widget);
                endedFor.Add(widget, held.document);
            } else if (now.mine) {
                if (!begun.Has(widget)) {
                    begun.Add(widget);
                    if (g_heldTyper.begin)
                        g_heldTyper.begin(widget);
                }
                later = g_heldTyper.type(widget, held.input) == OVHeldTyped::Later;
            } else {  // an editable field that takes text (CannotTypeNow)
                gtk_editable_delete_selection(GTK_EDITABLE(widget));  // typing replaces a selection
                int at = gtk_editable_get_position(GTK_EDITABLE(widget));
                gtk_editable_insert_text(GTK_EDITABLE(widget), held.input.utf8.c_str(), -1, &at);
                gtk_editable_set_position(GTK_EDITABLE(widget), at);
            }
        }
        if (later) {
            if (!waiting.Has(widget))
                waiting.Add(widget);
            g_object_unref(widget);
            ++i;  // typed at the thaw, with the later keys of the same widget
            continue;
        }
        g_object_unref(widget);
        // Keys held while it was typed were only added behind it: it is still at i.
        g_nHeldKeys -= std::min(g_nHeldKeys, HeldCount(*g_heldKeys[i]));
        g_heldKeys.erase(g_heldKeys.begin() + std::ptrdiff_t(i));
    }
    if (g_heldKeys.empty())
        g_nHeldKeys = 0;
    g_typingHeld = false;
}

void PostTypeHeldKeys()
{
    if (g_heldPosted)
        return;
    g_heldPosted = true;
    OVRunWhenIdleOfOperations(TypeHeldKeys);
}

/// The widget a key event is for: the one that has the keys of its window (keys the panel got
/// were meant for the window it stands over); null when none has them.
GtkWidget* KeyTarget(GdkEvent* event)
{
    GtkNative* native = gtk_native_get_for_surface(gdk_event_get_surface(event));
    GtkWindow* panel = g_pWindow ? g_pWindow->m_ui.Panel() : nullptr;
    if (native && panel && GTK_WIDGET(native) == GTK_WIDGET(panel))
        native = GTK_NATIVE(gtk_window_get_transient_for(panel));
    if (!native || !GTK_IS_ROOT(native))
        return nullptr;
    return gtk_root_get_focus(GTK_ROOT(native));
}

/// Whether keys are held for widget (refused: only a refused one, which ends them).
bool HeldFor(GtkWidget* widget, bool refused)
{
    for (const std::unique_ptr<CHeldKey>& held : g_heldKeys) {
        GtkWidget* target = TargetOf(*held);
        const bool found = target == widget && (!refused || !held->refused.empty());
        if (target)
            g_object_unref(target);
        if (found)
            return true;
    }
    return false;
}

/// What a key typed into a widget that does not take it is called in the status bar. The
/// words begin with it, so a name the toolkit gives in lower case (a dead key's, "dead acute")
/// begins with a capital as a sentence does.
std::string KeyName(guint key, GdkModifierType mods)
{
    char* label = gtk_accelerator_get_label(key, GdkModifierType(mods & gtk_accelerator_get_default_mod_mask()));
    std::string name = label && *label ? label : (gdk_keyval_name(key) ? gdk_keyval_name(key) : "A key");
    g_free(label);
    if (g_ascii_islower(name.front()))
        name.front() = g_ascii_toupper(name.front());
    return name;
}

/// The key of a key event as it is held: text (no Ctrl, Alt, Super, Meta or Hyper, no dead
/// key, a character that prints), else a key of the widget's key road.
COVHeldInput HeldInputOf(GdkEvent* event, guint key)
{
    constexpr GdkModifierType commandMods =
        GdkModifierType(GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK | GDK_HYPER_MASK);
    const GdkModifierType mods = gdk_event_get_modifier_state(event);
    const gunichar unit = gdk_keyval_to_unicode(key);
    COVHeldInput input;
    const std::optional<OVKeyString> pressed = OVKeyOfEvent(event);
    input.pressed = pressed.value_or(OVKeyString());
    const bool dead = key >= GDK_KEY_dead_grave && key <= GDK_KEY_dead_greek;  // composes with the next key
    if (!(mods & commandMods) && !dead && unit >= 0x20 && unit != 0x7F && g_unichar_validate(unit)) {
        char bytes[8] = {};
        input.utf8.assign(bytes, size_t(g_unichar_to_utf8(unit, bytes)));
    } else {
        input.key = pressed;
    }
    return input;
}

/// A key typed while an operation runs (or into a frozen pane), kept for the widget that has
/// the keys of its window (keys the panel got were meant for the window it stands over) and
/// typed there once no operation runs and its pane is thawed, in the order the keys came:
/// text, and the keys the widget's key road takes (Return, Tab, BackSpace, Delete, moves in
/// the editor's text). At the first other key (a command, a key the keyboard service blocks, a
/// dead key, any key under an input method that composes, any key of a widget that takes
/// none, a key past the bound) nothing more of that widget is kept, and the status bar of the
/// widget's document names that key once the held keys are typed.
void HoldKey(GdkEvent* event, guint key)
{
    if (gdk_key_event_is_modifier(event))
        return;  // Shift, Control alone type nothing
    GtkWidget* focus = KeyTarget(event);
    if (!focus)
        return;  // no widget would have taken the key
    if (HeldFor(focus, true))
        return;  // said once, with the first key not taken
    COVHeldInput input = HeldInputOf(event, key);
    const COVHeldWidget answer = Ask(focus, &input);
    std::string refused;
    const std::string name = KeyName(key, gdk_event_get_modifier_state(event));
    if ((!input.key && input.utf8.empty()) || answer.take != OVHeldTake::Takes || g_nHeldKeys >= g_maxHeldKeys) {
        refused = name;
        input = {};
    }
    const uint64_t document = DocumentFor(focus, answer);
    // Text joins the run before it (not while the held keys are typed: that run may be the one
    // typed now).
    if (refused.empty() && !input.key && !g_heldKeys.empty() && !g_typingHeld) {
        CHeldKey& last = *g_heldKeys.back();
        GtkWidget* target = TargetOf(last);
        const bool same = target == focus && last.refused.empty() && !last.input.key && last.document == document;
        if (target)
            g_object_unref(target);
        if (same) {
            last.input.utf8 += input.utf8;
            ++g_nHeldKeys;
            PostTypeHeldKeys();
            return;
        }
    }
    auto held = std::make_unique<CHeldKey>();
    g_weak_ref_init(&held->target, focus);
    held->input = std::move(input);
    held->refused = std::move(refused);
    held->name = name;
    held->document = document;
    g_nHeldKeys += HeldCount(*held);
    g_heldKeys.push_back(std::move(held));
    PostTypeHeldKeys();
}

/// With no operation running: whether a key goes to the held keys. It does when keys are held
/// for its widget (it comes after them), and when its widget is a frozen pane and the keyboard
/// service does not take the key (a command still runs).
bool HoldsWithoutOperation(GdkEvent* event)
{
    if (gdk_key_event_is_modifier(event))
        return false;
    GtkWidget* target = KeyTarget(event);
    if (!target)
        return false;
    if (!g_heldKeys.empty() && HeldFor(target, false))
        return true;
    if (!Ask(target, nullptr).frozen)
        return false;
    const COVHeldInput input = HeldInputOf(event, gdk_key_event_get_keyval(event));
    return Ask(target, &input).take != OVHeldTake::Service;
}

gboolean OnCapturedEvent(GtkEventControllerLegacy*, GdkEvent* event, gpointer)
{
    const GdkEventType type = gdk_event_get_event_type(event);
    if (g_nPumping == 0 && (type == GDK_KEY_PRESS || type == GDK_BUTTON_PRESS)) {
        // Keys held during an operation come first: a later key or click waits behind them.
        if (!g_heldKeys.empty() && !OVCoreOperationRunning() && !g_typingHeld)
            TypeHeldKeys();
        // Keys for a widget that still has keys held (its pane is frozen, or the operation's
        // question is up) wait behind them; other widgets (the question's) take theirs. Keys
        // typed into a frozen pane wait for its thaw.
        if (type == GDK_KEY_PRESS && HoldsWithoutOperation(event)) {
            HoldKey(event, gdk_key_event_get_keyval(event));
            return TRUE;
        }
    }
    // Only the pump takes the input: a question the operation asks in between is modal and
    // takes its own (its grab keeps it from the other windows).
    if (g_nPumping == 0 || !g_pWindow || !IsInput(type))
        return FALSE;
    COVProgressModel& model = g_pWindow->m_model;
    if (type == GDK_KEY_PRESS) {
        const guint key = gdk_key_event_get_keyval(event);
        const bool control = (gdk_event_get_modifier_state(event) & GDK_CONTROL_MASK) != 0;
        if (key == GDK_KEY_Escape || (control && (key == GDK_KEY_period || key == GDK_KEY_KP_Decimal)))
            model.KeyCancel();
        else
            HoldKey(event, key);
    } else if (type == GDK_BUTTON_PRESS && gdk_button_event_get_button(event) == GDK_BUTTON_PRIMARY) {
        GtkWindow* panel = g_pWindow->m_ui.Panel();
        if (panel && gdk_event_get_surface(event) == gtk_native_get_surface(GTK_NATIVE(panel))) {
            double x = 0, y = 0;
            gdk_event_get_position(event, &x, &y);
            if (GtkWidget* button = ButtonAt(panel, g_pWindow->m_ui.View(), x, y)) {
                const std::string id = IdOfControl(g_pWindow->m_ui.View(), button);
                if (id != OVProgressCancelId && GTK_IS_CHECK_BUTTON(button))
                    gtk_check_button_set_active(GTK_CHECK_BUTTON(button),
                                                !gtk_check_button_get_active(GTK_CHECK_BUTTON(button)));
                OVProgressTarget::ControlClicked(id);
            }
        }
    }
    return TRUE;  // every input event taken during the operation is consumed
}

}  // namespace

void OVPumpOperationEvents()
{
    const COVCoreOperationGuard guard;
    ++g_nPumping;
    if (gdk_display_get_default())
        CGtkProgressUi::CaptureToplevels();
    // Only what is ready now: the pump never waits. The bound keeps a source that is always
    // ready from holding the operation.
    constexpr int MaxDispatches = 1000;
    for (int n = 0; n < MaxDispatches && g_main_context_pending(nullptr); ++n)
        g_main_context_iteration(nullptr, FALSE);
    --g_nPumping;
}

void OVSetHeldInputTyper(COVHeldInputTyper typer)
{
    g_heldTyper = typer;
}

void OVTypeHeldInput()
{
    if (!g_heldKeys.empty())
        PostTypeHeldKeys();
}

void OVHoldKeysOfFrozenPanes()
{
    if (gdk_display_get_default())
        CGtkProgressUi::CaptureToplevels();
}

void OVSetMaxHeldKeysForTest(size_t n)
{
    g_maxHeldKeys = n == 0 ? MaxHeldKeys : n;
}

size_t OVHeldKeyCount()
{
    return g_nHeldKeys;
}

std::string OVHeldKeysNotTypedText(std::string_view keyName)
{
    return OVLocalizedWith("%s and the keys typed after it during the operation were not typed.", keyName);
}

void OVProgressTarget::ControlClicked(std::string_view id)
{
    if (g_pWindow)
        g_pWindow->m_model.ControlClicked(id);
}

void OVInstallProgressWindow(IProgressWindow* background)
{
    if (!g_pWindow) {
        g_pWindow = new CProgressWindow;  // one for the process, never destroyed
        // "-OVProgressDelay MS": the window opens MS milliseconds into an operation (0: at its
        // first report, for tests that must not depend on the operation's speed).
        if (const std::optional<std::string> value = OVArgumentValue("OVProgressDelay")) {
            if (const std::optional<int64_t> ms = OVParseProgressDelay(*value))
                g_pWindow->m_model.SetShowDelay(*ms);
            else
                std::fprintf(stderr, "Orvane: -OVProgressDelay \"%s\" is not a number of milliseconds from 0 to %lld; "
                                     "%lld ms\n",
                             value->c_str(), static_cast<long long>(OVProgressMaxDelayMs),
                             static_cast<long long>(OVProgressDefaultDelayMs));
        }
    }
    OVSetLoopReturnWatch(WatchLoopReturn);
    if (background)
        g_pWindow->m_pBackground = background;
    CProgressDlg::s_pWindow = g_pWindow;
}

GtkWindow* OVProgressPanel()
{
    return g_pWindow && g_pWindow->m_model.Shown() ? g_pWindow->m_ui.Panel() : nullptr;
}

void OVSetProgressShowDelayForTest(int64_t ms)
{
    if (g_pWindow)
        g_pWindow->m_model.SetShowDelay(ms);
}

double OVProgressBarFraction()
{
    return g_pWindow ? g_pWindow->m_model.Fraction() : 0.0;
}

}  // namespace ov::gtk
