// OvTextView: the widget that draws a pane's text and takes its input. Its adjustments
// (GtkScrollable) count view lines (vertical) and device units (horizontal).
#include "app/pane/gtk/editor_pane.h"

#include "app/documents/gtk/document_window.h"
#include "app/documents/main_queue.h"
#include "app/dialogs/progress/gtk/progress_window.h"
#include "app/pane/pane_geometry.h"
#include "app/pane/pane_keys.h"
#include "app/commands/gtk/context_menu.h"
#include "app/commands/gtk/key_event.h"
#include "app/commands/gtk/keyboard_service.h"
#include "app/commands/gtk/popup_menu.h"
#include "app/pane/gtk/pane_commands.h"
#include "app/shell/options.h"
#include "app/shell/regex_line_too_long_text.h"
#include "app/shell/strings.h"
#include "app/shell/gtk/gobject_ptr.h"
#include "app/pane/clipboard_data.h"
#include "core/document/colour/hilite_refusal.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/platform/status.h"
#include "core/view/fill_series.h"
#include "core/view/one_undo_group.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

struct _OvTextView {
    GtkWidget parent;
    ov::gtk::COVPane* pane;
    GtkAdjustment* hadj;
    GtkAdjustment* vadj;
    GtkScrollablePolicy hpolicy;
    GtkScrollablePolicy vpolicy;
    /// The last frame drawn from the core: an operation's progress pump repaints it rather
    /// than reading a document that is half rewritten.
    GskRenderNode* lastFrame;
    /// A redraw or a new layout waits for the end of the operation.
    bool drawAfter;
    bool resizeAfter;
    /// The serial of the pane state the last press of the primary button went to: the release
    /// ends a drag only in that state (0: none).
    uint64_t pressedState;
};

namespace {

enum { PropHadjustment = 1, PropVadjustment, PropHscrollPolicy, PropVscrollPolicy };

// The pane reads nothing of its document now: an operation pumps the main loop, or work on
// another thread changes the document.
bool Held(const OvTextView* self)
{
    return OVCoreOperationRunning() || (self->pane && self->pane->frozen);
}

// Input that reaches a frozen pane: dropped.
bool Frozen(const OvTextView* self)
{
    return self->pane && self->pane->frozen;
}

static_assert(ov::keys::ShiftMask == GDK_SHIFT_MASK && ov::keys::ControlMask == GDK_CONTROL_MASK &&
              ov::keys::AltMask == GDK_ALT_MASK);
static_assert(ov::keys::Home == GDK_KEY_Home && ov::keys::Tab == GDK_KEY_Tab && ov::keys::IsoLeftTab ==
              GDK_KEY_ISO_Left_Tab && ov::keys::KpEnter == GDK_KEY_KP_Enter && ov::keys::Delete == GDK_KEY_Delete);

void OnAdjustmentChanged(GtkAdjustment* adj, gpointer data)
{
    auto* self = static_cast<OvTextView*>(data);
    ov::gtk::COVPane* pane = self->pane;
    if (!pane || pane->syncing)
        return;
    if (Frozen(self)) {
        // The bar moved while the document is being changed: it shows the pane's place again.
        pane->syncing = true;
        gtk_adjustment_set_value(adj, adj == self->vadj ? double(pane->layout.TopViewLine()) : pane->layout.ScrollX());
        pane->syncing = false;
        return;
    }
    if (adj == self->vadj) {
        pane->layout.ScrollToViewLine(int64_t(std::floor(gtk_adjustment_get_value(adj))));
        pane->Scrolled();
    } else {
        pane->layout.SetScrollX(gtk_adjustment_get_value(adj));
        gtk_widget_queue_draw(GTK_WIDGET(self));
    }
}

void SetAdjustment(OvTextView* self, GtkAdjustment** slot, GtkAdjustment* adj)
{
    if (*slot == adj)
        return;
    if (*slot) {
        g_signal_handlers_disconnect_by_data(*slot, self);
        g_object_unref(*slot);
    }
    if (!adj)
        adj = gtk_adjustment_new(0, 0, 0, 0, 0, 0);
    *slot = GTK_ADJUSTMENT(g_object_ref_sink(adj));
    g_signal_connect(adj, "value-changed", G_CALLBACK(OnAdjustmentChanged), self);
    if (ov::gtk::COVPane* pane = self->pane) {
        // A scrolled window that hands its own adjustments gets the pane's ranges in them.
        GtkAdjustment*& own = slot == &self->hadj ? pane->hadj : pane->vadj;
        if (own != adj) {
            g_object_ref(adj);
            if (own)
                g_object_unref(own);
            own = adj;
        }
        pane->SyncAdjustments();
    }
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec)
{
    auto* self = OV_TEXT_VIEW(object);
    switch (id) {
    case PropHadjustment: SetAdjustment(self, &self->hadj, GTK_ADJUSTMENT(g_value_get_object(value))); break;
    case PropVadjustment: SetAdjustment(self, &self->vadj, GTK_ADJUSTMENT(g_value_get_object(value))); break;
    case PropHscrollPolicy: self->hpolicy = GtkScrollablePolicy(g_value_get_enum(value)); break;
    case PropVscrollPolicy: self->vpolicy = GtkScrollablePolicy(g_value_get_enum(value)); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    }
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* spec)
{
    auto* self = OV_TEXT_VIEW(object);
    switch (id) {
    case PropHadjustment: g_value_set_object(value, self->hadj); break;
    case PropVadjustment: g_value_set_object(value, self->vadj); break;
    case PropHscrollPolicy: g_value_set_enum(value, self->hpolicy); break;
    case PropVscrollPolicy: g_value_set_enum(value, self->vpolicy); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    }
}

// Once the operation that pumps the main loop has returned: the frame or layout it held back.
void AfterOperation(OvTextView* self, bool& pending)
{
    if (pending)
        return;
    pending = true;
    // The reference goes with the work, also when the work never runs (the program ends first).
    OVRunWhenIdleOfOperations([ref = ov::gtk::SharedWeakRef(self)] {
        auto* alive = static_cast<OvTextView*>(g_weak_ref_get(ref.get()));
        if (!alive)
            return;
        if (alive->drawAfter)
            gtk_widget_queue_draw(GTK_WIDGET(alive));
        if (alive->resizeAfter)
            gtk_widget_queue_resize(GTK_WIDGET(alive));
        alive->drawAfter = alive->resizeAfter = false;
        g_object_unref(alive);
    });
}

// The document the pane shows (0 when no open page shows it).
uint64_t DocumentIdOf(const OvTextView* self)
{
    for (const uint64_t id : ov::gtk::OVDocumentsByActivation())
        if (OvEditorView* pane = ov::gtk::OVDocumentActivePane(id); pane && ov::gtk::OVPaneOf(pane) &&
                                                             ov::gtk::OVPaneOf(pane)->doc == self->pane->doc)
            return id;
    return 0;
}

// A configured highlight item that could not search a line this frame drew (a line too long
// for its expression) is told in the status bar after the frame, once a change of the
// document (`ov::TakeHiliteItemsTooLong`), not once a frame. The words never replace other
// words there (a count of replacements, an error): they are shown only in an empty status
// field (or one holding them already), and when they cannot be, they count as not told, so a
// later colouring of the line tries again.
void TellHiliteItemsTooLong(OvTextView* self)
{
    std::u16string pattern;
    if (!self->pane->doc || !ov::TakeHiliteItemsTooLong(*self->pane->doc, &pattern))
        return;
    OVRunWhenIdleOfOperations(
        [ref = ov::gtk::SharedWeakRef(self), words = OVHighlightItemTooLongText(U16ToUtf8(pattern))] {
            auto* alive = static_cast<OvTextView*>(g_weak_ref_get(ref.get()));
            if (!alive)
                return;
            if (alive->pane && alive->pane->doc) {
                const uint64_t id = DocumentIdOf(alive);
                const std::string now = id ? ov::gtk::OVStatusMessage(id) : std::string();
                if (id && alive->pane->editor && (now.empty() || now == words))
                    g_signal_emit_by_name(alive->pane->editor, "status-message", words.c_str());
                else
                    ov::UntellHiliteItemsTooLong(*alive->pane->doc);
            }
            g_object_unref(alive);
        });
}

// A row this frame drew over lines read in place whose file was cut or rewritten on disk
// since the open shows no text: the file-changed status is told in words after the frame
// (the words every command over such a file gives), once after the open, not once a row.
void TellRowsOfChangedFile(OvTextView* self)
{
    if (!self->pane->doc || !TakeSegmentSourceChangedNotice(*self->pane->doc))
        return;
    OVRunWhenIdleOfOperations([ref = ov::gtk::SharedWeakRef(self)] {
        auto* alive = static_cast<OvTextView*>(g_weak_ref_get(ref.get()));
        if (!alive)
            return;
        if (alive->pane && alive->pane->editor)
            ov::gtk::OVReportError(alive->pane->editor, int32_t(E_SOURCE_CHANGED));
        g_object_unref(alive);
    });
}

void Snapshot(GtkWidget* widget, GtkSnapshot* snapshot)
{
    auto* self = OV_TEXT_VIEW(widget);
    if (!self->pane)
        return;
    if (Frozen(self)) {
        if (self->lastFrame)
            gtk_snapshot_append_node(snapshot, self->lastFrame);
        return;  // the thaw draws anew
    }
    if (OVCoreOperationRunning()) {
        if (self->lastFrame)
            gtk_snapshot_append_node(snapshot, self->lastFrame);
        AfterOperation(self, self->drawAfter);  // the real frame follows the operation
        return;
    }
    const ov::gtk::CPaneDrawState state = self->pane->DrawState();
    // Glyphs advance by whole pixels, as the core's widths do.
    PangoContext* context = gtk_widget_get_pango_context(widget);
    pango_context_set_round_glyph_positions(context, TRUE);
    GtkSnapshot* frame = gtk_snapshot_new();
    ov::gtk::OVDrawPane(frame, context, state);
    TellHiliteItemsTooLong(self);
    TellRowsOfChangedFile(self);
    if (self->lastFrame)
        gsk_render_node_unref(self->lastFrame);
    self->lastFrame = gtk_snapshot_free_to_node(frame);
    if (self->lastFrame)
        gtk_snapshot_append_node(snapshot, self->lastFrame);
}

void SizeAllocate(GtkWidget* widget, int width, int height, int)
{
    auto* self = OV_TEXT_VIEW(widget);
    if (!self->pane)
        return;
    if (Frozen(self)) {
        self->pane->resizeWhenThawed = true;  // the thaw lays the pane out
        return;
    }
    if (OVCoreOperationRunning()) {
        AfterOperation(self, self->resizeAfter);  // the layout reads the document
        return;
    }
    self->pane->Resize(width, height);
}

void Measure(GtkWidget*, GtkOrientation, int, int* minimum, int* natural, int*, int*)
{
    *minimum = 20;
    *natural = 400;
}

// The keys the keyboard service passed on: the native keys the pane handles by itself.
gboolean OnKeyPressed(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state, gpointer data)
{
    auto* self = static_cast<OvTextView*>(data);
    if (!self->pane)
        return FALSE;
    if (Frozen(self))
        return TRUE;  // no key acts on a document being changed
    // The Menu key and Shift+F10 open the context menu at the caret.
    const GdkModifierType mods = GdkModifierType(state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK));
    if ((keyval == GDK_KEY_Menu && mods == 0) || (keyval == GDK_KEY_F10 && mods == GDK_SHIFT_MASK)) {
        ov::gtk::OVShowPaneContextMenuAtCaret(self->pane->editor);
        return TRUE;
    }
    const std::optional<OVKeyString> key =
        ov::gtk::OVKeyOfEvent(gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller)));
    return key && self->pane->KeyPressed(*key) ? TRUE : FALSE;
}

void OnCommit(GtkIMContext*, const char* text, gpointer data)
{
    auto* self = static_cast<OvTextView*>(data);
    if (self->pane && !Frozen(self))
        self->pane->Commit(text ? text : "");
}

/// Whether the pane's input method is one that composes (a method other than the simple one
/// of the toolkit): held keys skip the input method, so under it they are not typed.
bool ComposingInputMethod(const ov::gtk::COVPane& pane)
{
    GtkIMContext* im = pane.im.Get();
    if (!im || !GTK_IS_IM_MULTICONTEXT(im))
        return false;
    const char* id = gtk_im_multicontext_get_context_id(GTK_IM_MULTICONTEXT(im));
    return id && *id && std::strcmp(id, "gtk-im-context-simple") != 0;
}

/// Whether the pane's input method composes now, asked of its context: the pane's copy of the
/// pre-edit is not kept while the pane is frozen (a reset then would leave it stale).
bool ContextComposes(const ov::gtk::COVPane& pane)
{
    if (!pane.im)
        return false;
    char* text = nullptr;
    gtk_im_context_get_preedit_string(pane.im.Get(), &text, nullptr, nullptr);
    const bool composes = text && *text;
    g_free(text);
    return composes;
}

/// Keys typed into the view while an operation ran or the pane was frozen: text, and the keys
/// the pane's own key road takes (Return, Tab, BackSpace, moves). A key the keyboard service
/// gives a command or blocks is the service's (it is not replayed as a built-in move or edit);
/// under an input method that composes no key is taken, nor while the input method composes
/// (a dead key typed before the operation waits for its next key: held keys skip the input
/// method, so they would drop it and type their letters uncomposed).
ov::gtk::OVHeldTake TakesHeldInput(const OvTextView* self, const ov::gtk::COVHeldInput& input)
{
    if (!self->pane)
        return ov::gtk::OVHeldTake::Refuses;
    if (!input.pressed.empty()) {
        const COVKeyboard& keyboard = ov::gtk::OVKeyboardService();
        if (keyboard.AssignsKey(input.pressed) || keyboard.BlockedNativeKeys().count(input.pressed))
            return ov::gtk::OVHeldTake::Service;
    }
    if (ComposingInputMethod(*self->pane) || ContextComposes(*self->pane))
        return ov::gtk::OVHeldTake::Refuses;
    if (input.key && OVPaneKeyAction(*input.key).kind == CPaneKeyAction::None)
        return ov::gtk::OVHeldTake::Refuses;
    return ov::gtk::OVHeldTake::Takes;
}

/// The view's answer to the held keys' one query: a text view is the typer's; whether its
/// pane is frozen; asked of a key, the document it shows (0 when its pane went or no open
/// page shows it) and whether it takes the key.
ov::gtk::COVHeldWidget AskHeldInput(GtkWidget* widget, const ov::gtk::COVHeldInput* input)
{
    ov::gtk::COVHeldWidget answer;
    if (!OV_IS_TEXT_VIEW(widget))
        return answer;
    auto* self = OV_TEXT_VIEW(widget);
    answer.mine = true;
    answer.frozen = Frozen(self);
    if (input) {
        answer.document = self->pane ? DocumentIdOf(self) : 0;
        answer.take = TakesHeldInput(self, *input);
    }
    return answer;
}

/// Before the first held key of a run: the input method's own state and the pane's pre-edit
/// end (held keys skip the input method), once, not before each key.
void BeginHeldInput(GtkWidget* widget)
{
    auto* self = OV_TEXT_VIEW(widget);
    if (!self->pane || Frozen(self))
        return;
    gtk_im_context_reset(self->pane->im.Get());
    if (self->pane && !self->pane->preedit.empty())
        self->pane->Commit("");
}

/// Types a held key as the key or the input method would have. A frozen pane takes nothing:
/// the key waits for the thaw. A view whose pane went takes the key and drops it.
ov::gtk::OVHeldTyped TypeHeldInput(GtkWidget* widget, const ov::gtk::COVHeldInput& input)
{
    auto* self = OV_TEXT_VIEW(widget);
    if (!self->pane)
        return ov::gtk::OVHeldTyped::Typed;
    if (Frozen(self))
        return ov::gtk::OVHeldTyped::Later;
    if (input.key)
        self->pane->KeyPressed(*input.key);
    else
        self->pane->Commit(input.utf8);
    return ov::gtk::OVHeldTyped::Typed;
}

void OnPreeditChanged(GtkIMContext* im, gpointer data)
{
    auto* self = static_cast<OvTextView*>(data);
    if (!self->pane || Frozen(self))
        return;
    char* text = nullptr;
    PangoAttrList* attrs = nullptr;
    int cursor = 0;
    gtk_im_context_get_preedit_string(im, &text, &attrs, &cursor);
    ov::gtk::COVPane* pane = self->pane;
    ov::gtk::OVSetMarkedText(pane->editor, text ? text : "", int32_t(g_utf8_offset_to_pointer(text, cursor) - text));
    if (attrs && !pane->preedit.empty())
        pane->preeditAttrs = std::shared_ptr<PangoAttrList>(attrs, pango_attr_list_unref);
    else if (attrs)
        pango_attr_list_unref(attrs);
    g_free(text);
}

void OnPressed(GtkGestureClick* gesture, int count, double x, double y, gpointer data)
{
    auto* self = static_cast<OvTextView*>(data);
    if (!self->pane || Frozen(self))
        return;
    gtk_widget_grab_focus(GTK_WIDGET(self));
    const int button = int(gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture)));
    const GdkModifierType state = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture));
    if (button == GDK_BUTTON_SECONDARY) {
        ov::gtk::OVShowPaneContextMenu(self->pane->editor, x, y);
        return;
    }
    self->pane->pressTime = gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(gesture));
    if (button == GDK_BUTTON_PRIMARY)
        self->pressedState = self->pane->serial;
    self->pane->Pressed(button, count, x, y, state);
}

void OnDragUpdate(GtkGestureDrag* gesture, double dx, double dy, gpointer data)
{
    auto* self = static_cast<OvTextView*>(data);
    double x = 0, y = 0;
    if (self->pane && !Frozen(self) && gtk_gesture_drag_get_start_point(gesture, &x, &y))
        self->pane->DragTo(x + dx, y + dy, gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture)));
}

void OnMotion(GtkEventControllerMotion*, double x, double y, gpointer data)
{
    auto* self = static_cast<OvTextView*>(data);
    if (self->pane && !Held(self))
        self->pane->PointerMoved(x, y);
}

void OnDragEnd(GtkGestureDrag* gesture, double, double, gpointer data)
{
    auto* self = static_cast<OvTextView*>(data);
    // A release ends the drag of the state it was pressed in: not another one the widget was
    // given meanwhile (it would take the primary selection or end a drag it never began).
    const uint64_t pressed = std::exchange(self->pressedState, uint64_t(0));
    if (self->pane && !Frozen(self) && self->pane->serial == pressed)
        self->pane->DragEnded(gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture)));
}

// A press inside the pane's stream selection, dragged past the threshold, drags the text.
GdkContentProvider* OnDragPrepare(GtkDragSource*, double, double, gpointer data)
{
    auto* self = static_cast<OvTextView*>(data);
    ov::gtk::COVPane* pane = self->pane;
    if (!pane || Frozen(self) || !pane->movePending || ov::gtk::OVCellMode(pane->editor))
        return nullptr;
    // The selection's copy is handed to the content whole (never copied twice); out of memory
    // making it gives no drag and says so, never thrown through the toolkit.
    GdkContentProvider* content = nullptr;
    int32_t status = 0;
    auto make = [&] {
        auto text = std::make_unique<std::u16string>();
        uint32_t kind = 1;
        status = pane->view->Copy(*text, kind, false);
        if (status == 0 && !text->empty())
            content = ov::gtk::OVNewPaneTextContent(std::move(text), kind);
    };
    if (!ov::CallCatchNoMemory(make) || status == ov::E_OUTOFMEMORY) {
        auto tell = [&] { pane->message = "There is not enough memory to drag the selected text."; };
        if (!ov::CallCatchNoMemory(tell))
            pane->message.clear();
        pane->Beep();
        return nullptr;
    }
    if (!content)
        return nullptr;
    pane->textDragging = true;
    pane->textDropped = false;
    pane->dragChanges = pane->doc->m_nModifyCount;
    pane->view->GetLogicalSelTopBottom(pane->dragTop, pane->dragBottom, false);
    return content;
}

void OnDragSourceEnd(GtkDragSource*, GdkDrag*, gboolean deleteData, gpointer data)
{
    auto* self = static_cast<OvTextView*>(data);
    ov::gtk::COVPane* pane = self->pane;
    if (!pane)
        return;
    if (Frozen(self)) {
        pane->textDragging = pane->textDropped = false;  // the text stays: nothing is cut now
        return;
    }
    // Only the state that began the drag cuts its text: not one the widget was given since.
    if (!pane->textDragging)
        return;
    // Moved into another program: the text leaves this one (a drop here moved it already),
    // unless the text or the selection changed meanwhile: then it was a copy.
    if (deleteData && !pane->textDropped && OVDocEditable(*pane->doc) && !ov::gtk::OVCellMode(pane->editor) &&
        pane->DraggedTextStands()) {
        std::u16string text;
        uint32_t kind = 1;
        pane->view->Cut(text, kind);
        pane->TextEdited();
        pane->CaretMoved(true);
    }
    pane->textDragging = false;
    pane->textDropped = false;
}



gboolean OnScroll(GtkEventControllerScroll*, double dx, double dy, gpointer data)
{
    auto* self = static_cast<OvTextView*>(data);
    ov::gtk::COVPane* pane = self->pane;
    if (!pane)
        return FALSE;
    if (Frozen(self))
        return TRUE;
    // Three rows a wheel step; smooth deltas add up until they make a whole row.
    pane->scrollRest += dy * 3;
    const double rows = std::trunc(pane->scrollRest);
    pane->scrollRest -= rows;
    bool moved = false;
    if (rows != 0)
        moved |= pane->layout.ScrollToViewLine(pane->layout.TopViewLine() + int64_t(rows));
    if (dx != 0)
        moved |= pane->layout.SetScrollX(pane->layout.ScrollX() + dx * 3 * pane->layout.ColumnWidth());
    if (moved)
        pane->Scrolled();
    return TRUE;
}

// Whether a drop of the pane's own text copies it: Ctrl held, as the event tells it where
// the toolkit passes modifiers to a drop, or as the drag's source tells it where it does not
// (an X11 drag offers only a copy while Ctrl is held; no event of the drop has its keys).
bool DropCopies(GtkDropTarget* target)
{
    const GdkModifierType state = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(target));
    GdkDrop* drop = gtk_drop_target_get_current_drop(target);
    return (state & GDK_CONTROL_MASK) != 0 || (drop && !(gdk_drop_get_actions(drop) & GDK_ACTION_MOVE));
}

// Only the pane's own dragged text moves (Ctrl copies it); files and text from elsewhere
// are copied, so that no other program deletes what it dropped here.
GdkDragAction OnDropMotion(GtkDropTarget* target, double x, double y, gpointer data)
{
    auto* self = static_cast<OvTextView*>(data);
    if (self->pane) {
        self->pane->dropSeenX = x;
        self->pane->dropSeenY = y;
    }
    if (!self->pane || Frozen(self))
        return GdkDragAction(0);
    // No action over a point the drop would refuse, so that no drag end takes it for a move.
    ov::gtk::COVPane* pane = self->pane;
    const bool copy = DropCopies(target);
    bool rowEnd = false;
    if (pane->DropRefusal(pane->PositionAt(x, y, &rowEnd), copy))
        return GdkDragAction(0);
    const bool own = pane->textDragging && pane->DraggedTextStands();
    return own && !copy ? GDK_ACTION_MOVE : GDK_ACTION_COPY;
}

// Dropped text (UTF-8 bytes) goes in at the drop point: the pane's own dragged text moves
// there, or is copied with Ctrl; text from elsewhere is pasted there. A text that was not
// read whole (failure: its words) or passes the memory limit is refused whole, in words.
gboolean DropUtf8(OvTextView* self, GtkDropTarget* target, std::string_view dropped, const char* failure, double x,
                  double y)
{
    ov::gtk::COVPane* pane = self->pane;
    if (!pane)
        return FALSE;
    // The pane's own dragged text, as it was when the drag began: the view moves or copies
    // it itself, so the dropped copy is neither converted nor held to the limit.
    const bool own = pane->textDragging && pane->DraggedTextStands();
    // So a copy that could not be made or read (no memory for it among them) refuses nothing.
    if (own)
        failure = nullptr;
    // Refused whole before it is converted, as a paste of that size is.
    if (!failure && !own && OVClipTooLarge(dropped.size()))
        failure = "The dropped text is too large to insert.";
    if (failure) {
        auto tell = [&] { pane->message = failure; };
        if (!ov::CallCatchNoMemory(tell))
            pane->message.clear();
        pane->Beep();
        return FALSE;
    }
    const bool copy = DropCopies(target);
    bool done = false;
    auto drop = [&] { done = pane->DropTextAt(own ? std::u16string() : Utf8ToU16(dropped), x, y, copy); };
    const bool memory = ov::CallCatchNoMemory(drop);
    if (!memory) {
        auto tell = [&] { pane->message = "There is not enough memory to insert the dropped text."; };
        if (!ov::CallCatchNoMemory(tell))
            pane->message.clear();
        pane->Beep();
        pane->TextEdited();
        return FALSE;
    }
    return done ? TRUE : FALSE;
}

// Dropped files open; dropped text goes in at the drop point. Text comes as the bytes of its
// MIME type where the drag offers one (a U+0000 and what follows it arrive too), else as a
// string of another form the toolkit converts.
gboolean OnDrop(GtkDropTarget* target, const GValue* value, double x, double y, gpointer data)
{
    auto* self = static_cast<OvTextView*>(data);
    if (Frozen(self))
        return FALSE;  // nothing goes into a document being changed
    if (G_VALUE_HOLDS(value, ov::gtk::OVDroppedTextType())) {
        const auto* dropped = static_cast<const ov::gtk::COVDroppedText*>(g_value_get_boxed(value));
        if (!dropped)
            return FALSE;
        std::string failure;
        auto words = [&] { failure = ov::gtk::OVDroppedTextFailure(*dropped); };
        if (!ov::CallCatchNoMemory(words))
            failure = "There is not enough memory to insert the dropped text.";
        return DropUtf8(self, target, dropped->bytes, failure.empty() ? nullptr : failure.c_str(), x, y);
    }
    if (G_VALUE_HOLDS_STRING(value)) {
        const char* dropped = g_value_get_string(value);
        return dropped ? DropUtf8(self, target, dropped, nullptr, x, y) : FALSE;
    }
    if (!G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST))
        return FALSE;
    std::vector<std::string> paths;
    for (GSList* l = static_cast<GSList*>(g_value_get_boxed(value)); l; l = l->next) {
        ov::gtk::GFreePtr<char> path(g_file_get_path(G_FILE(l->data)));
        if (path.Get())
            paths.emplace_back(path.Get());
    }
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(self));
    GtkWindow* window = root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
    return !paths.empty() && ov::gtk::OVOpenPaneFiles(window, paths) ? TRUE : FALSE;
}

void OnFocusIn(GtkEventControllerFocus*, gpointer data)
{
    auto* self = static_cast<OvTextView*>(data);
    if (self->pane) {
        gtk_im_context_focus_in(self->pane->im.Get());
        if (!Frozen(self))  // the thaw makes the focused pane's view the active one
            self->pane->view->Activate();
    }
}

void OnFocusOut(GtkEventControllerFocus*, gpointer data)
{
    auto* self = static_cast<OvTextView*>(data);
    if (self->pane)
        gtk_im_context_focus_out(self->pane->im.Get());
}

void AddControllers(OvTextView* self, ov::gtk::COVPane* pane)
{
    GtkWidget* widget = GTK_WIDGET(self);
    GtkEventController* key = gtk_event_controller_key_new();
    gtk_event_controller_key_set_im_context(GTK_EVENT_CONTROLLER_KEY(key), pane->im.Get());
    g_signal_connect(key, "key-pressed", G_CALLBACK(OnKeyPressed), self);
    gtk_widget_add_controller(widget, key);
    g_signal_connect(pane->im.Get(), "commit", G_CALLBACK(OnCommit), self);
    g_signal_connect(pane->im.Get(), "preedit-changed", G_CALLBACK(OnPreeditChanged), self);

    GtkGesture* click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
    g_signal_connect(click, "pressed", G_CALLBACK(OnPressed), self);
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(click));

    GtkGesture* drag = gtk_gesture_drag_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag), GDK_BUTTON_PRIMARY);
    g_signal_connect(drag, "drag-update", G_CALLBACK(OnDragUpdate), self);
    g_signal_connect(drag, "drag-end", G_CALLBACK(OnDragEnd), self);
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(drag));

    GtkDragSource* source = gtk_drag_source_new();
    gtk_drag_source_set_actions(source, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE));
    // Likewise the drag it began, which may end after the view went.
    g_signal_connect_object(source, "prepare", G_CALLBACK(OnDragPrepare), self, GConnectFlags(0));
    g_signal_connect_object(source, "drag-end", G_CALLBACK(OnDragSourceEnd), self, GConnectFlags(0));
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(source));

    GtkEventController* motion = gtk_event_controller_motion_new();
    g_signal_connect(motion, "motion", G_CALLBACK(OnMotion), self);
    gtk_widget_add_controller(widget, motion);

    GtkEventController* scroll = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
    g_signal_connect(scroll, "scroll", G_CALLBACK(OnScroll), self);
    gtk_widget_add_controller(widget, scroll);

    GtkDropTarget* drop = gtk_drop_target_new(G_TYPE_INVALID, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE));
    GType dropped[] = {GDK_TYPE_FILE_LIST, ov::gtk::OVDroppedTextType(), G_TYPE_STRING};
    gtk_drop_target_set_gtypes(drop, dropped, G_N_ELEMENTS(dropped));
    // The toolkit holds the drop target while it reads a drop, which may outlive the view:
    // the handlers go with the view.
    g_signal_connect_object(drop, "enter", G_CALLBACK(OnDropMotion), self, GConnectFlags(0));
    g_signal_connect_object(drop, "motion", G_CALLBACK(OnDropMotion), self, GConnectFlags(0));
    g_signal_connect_object(drop, "drop", G_CALLBACK(OnDrop), self, GConnectFlags(0));
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(drop));

    GtkEventController* focus = gtk_event_controller_focus_new();
    g_signal_connect(focus, "enter", G_CALLBACK(OnFocusIn), self);
    g_signal_connect(focus, "leave", G_CALLBACK(OnFocusOut), self);
    gtk_widget_add_controller(widget, focus);
}

}  // namespace

G_DEFINE_TYPE_WITH_CODE(OvTextView, ov_text_view, GTK_TYPE_WIDGET, G_IMPLEMENT_INTERFACE(GTK_TYPE_SCROLLABLE, nullptr))

static void ov_text_view_dispose(GObject* object)
{
    auto* self = OV_TEXT_VIEW(object);
    // Keys kept for a frozen pane that goes are dropped; the others no longer wait for it.
    if (std::exchange(self->pane, nullptr))
        ov::gtk::OVTypeHeldInput();
    g_clear_pointer(&self->lastFrame, gsk_render_node_unref);
    for (GtkAdjustment** slot : {&self->hadj, &self->vadj}) {
        if (*slot) {
            g_signal_handlers_disconnect_by_data(*slot, self);
            g_clear_object(slot);
        }
    }
    G_OBJECT_CLASS(ov_text_view_parent_class)->dispose(object);
}

static void ov_text_view_class_init(OvTextViewClass* klass)
{
    GObjectClass* object = G_OBJECT_CLASS(klass);
    object->set_property = SetProperty;
    object->get_property = GetProperty;
    object->dispose = ov_text_view_dispose;
    g_object_class_override_property(object, PropHadjustment, "hadjustment");
    g_object_class_override_property(object, PropVadjustment, "vadjustment");
    g_object_class_override_property(object, PropHscrollPolicy, "hscroll-policy");
    g_object_class_override_property(object, PropVscrollPolicy, "vscroll-policy");
    GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
    widget->snapshot = Snapshot;
    widget->size_allocate = SizeAllocate;
    widget->measure = Measure;
    gtk_widget_class_set_accessible_role(widget, GTK_ACCESSIBLE_ROLE_TEXT_BOX);
    ov::gtk::OVSetHeldInputTyper({AskHeldInput, BeginHeldInput, TypeHeldInput});
    gtk_widget_class_set_css_name(widget, "ovtextview");
}

static void ov_text_view_init(OvTextView* self)
{
    self->hpolicy = self->vpolicy = GTK_SCROLL_MINIMUM;
    gtk_widget_set_focusable(GTK_WIDGET(self), TRUE);
    gtk_widget_set_can_focus(GTK_WIDGET(self), TRUE);
    gtk_widget_set_hexpand(GTK_WIDGET(self), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(self), TRUE);
    gtk_widget_set_cursor_from_name(GTK_WIDGET(self), "text");
}

namespace ov::gtk {
namespace {

OVPaneFileOpener& FileOpener()
{
    static OVPaneFileOpener opener;
    return opener;
}

}  // namespace

void OVSetPaneFileOpener(OVPaneFileOpener opener) { FileOpener() = std::move(opener); }

bool OVOpenPaneFiles(GtkWindow* window, const std::vector<std::string>& paths)
{
    if (FileOpener())
        return FileOpener()(window, paths);
    GtkApplication* app = window ? gtk_window_get_application(window) : nullptr;
    return app && OVOpenDroppedFiles(app, paths, window);
}

OvTextView* OVNewTextView(COVPane* pane)
{
    auto* self = static_cast<OvTextView*>(g_object_new(OV_TYPE_TEXT_VIEW, nullptr));
    self->pane = pane;
    pane->im = GObjectPtr<GtkIMContext>::Take(gtk_im_multicontext_new());
    gtk_im_context_set_client_widget(pane->im.Get(), GTK_WIDGET(self));
    AddControllers(self, pane);
    return self;
}

COVPane* OVPaneOf(OvTextView* text) { return text ? text->pane : nullptr; }

void OVDetachTextView(OvTextView* text)
{
    if (!text)
        return;
    if (text->pane && text->pane->im)
        g_signal_handlers_disconnect_by_data(text->pane->im.Get(), text);
    if (std::exchange(text->pane, nullptr))
        OVTypeHeldInput();  // keys kept for it while it was frozen no longer wait
}

void OVRebindTextView(OvTextView* text, COVPane* pane)
{
    if (!text)
        return;
    text->pane = pane;
    // The last frame was the other pane's.
    g_clear_pointer(&text->lastFrame, gsk_render_node_unref);
    gtk_widget_queue_draw(GTK_WIDGET(text));
}

bool OVHasMarkedText(OvTextView* text)
{
    COVPane* pane = OVPaneOf(text);
    return pane && !pane->preedit.empty();
}

bool OVLineNumbersOfViewLines(OvTextView* text)
{
    COVPane* pane = OVPaneOf(text);
    return pane && pane->numberViewLines;
}

int32_t OVLineHeight(OvTextView* text)
{
    COVPane* pane = OVPaneOf(text);
    return pane ? pane->layout.RowHeight() : 0;
}

double OVColumnWidth(OvTextView* text)
{
    COVPane* pane = OVPaneOf(text);
    return pane ? pane->layout.ColumnWidth() : 0;
}

void OVFreezePane(OvEditorView* editor, bool frozen)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane || pane->frozen == frozen)
        return;
    pane->frozen = frozen;
    if (frozen) {
        // A drag in progress ends where it stands: its next steps would read the document.
        pane->dragging = pane->cellDrag = pane->separatorDrag = pane->headerDrag = pane->boxDrag = false;
        pane->movePending = pane->cellMoving = false;
        OVHoldKeysOfFrozenPanes();  // keys typed into it wait for the thaw
        return;
    }
    GtkWidget* text = GTK_WIDGET(pane->text);
    // The pre-edit shown follows the input method again: it may have changed while frozen.
    if (pane->im)
        OnPreeditChanged(pane->im.Get(), pane->text);
    if (gtk_widget_has_focus(text))
        pane->view->Activate();
    if (std::exchange(pane->resizeWhenThawed, false))
        gtk_widget_queue_resize(text);
    gtk_widget_queue_draw(text);
    OVTypeHeldInput();  // keys typed while it was frozen and an operation ran
}

bool OVPaneFrozen(OvEditorView* editor)
{
    COVPane* pane = OVPaneOf(editor);
    return pane && pane->frozen;
}

void OVTextChanged(OvTextView* text)
{
    if (COVPane* pane = OVPaneOf(text)) {
        pane->cache.Clear();
        ++pane->generation;
        pane->Redraw();
    }
}

void OVSetScrollX(OvTextView* text, double x)
{
    if (COVPane* pane = OVPaneOf(text)) {
        pane->layout.SetScrollX(x - CPaneLayout::Inset);
        pane->SyncAdjustments();
        pane->Redraw();
    }
}

void OVSetScrollY(OvTextView* text, double y)
{
    if (COVPane* pane = OVPaneOf(text)) {
        const double rows = std::floor(std::max(y - CPaneLayout::Inset, 0.0) / pane->layout.RowHeight());
        OVScrollToViewLine(pane->editor, int64_t(std::min(rows, 9e18)));
    }
}

// ---- input -------------------------------------------------------------------------------

bool COVPane::KeyPressed(const OVKeyString& key)
{
    const CPaneKeyAction action = OVPaneKeyAction(key);
    switch (action.kind) {
    case CPaneKeyAction::MoveKey:
        view->Key(action.code);
        return true;
    case CPaneKeyAction::TypeUnit:
        // Return in cell selection mode begins editing the selected cells, or ends the edit.
        if (action.code == u'\r' && OVCellMode(editor)) {
            const bool done = view->m_ViewData.m_bCellEdit ? view->EndCellEdit(false) : view->BeginCellEdit(1);
            if (!done)
                Beep();
            TextEdited();
            CaretMoved(true);
            return true;
        }
        OVInsertTypedText(editor, std::u16string(1, char16_t(action.code)));
        return true;
    case CPaneKeyAction::Command:
        return OVRunPaneCommand(editor, action.command);
    case CPaneKeyAction::None: break;
    }
    return false;
}

void COVPane::Commit(const std::string& utf8)
{
    preedit.clear();
    preeditCursor = 0;
    preeditAttrs.reset();
    if (!utf8.empty())
        OVTypeCommittedText(editor, Utf8ToU16(utf8));
    Redraw();
}

CPointU COVPane::PositionAt(double x, double y, bool* rowEnd) const
{
    // The column heading band above the rows stands for the top row shown, not the line above it.
    const bool band = layout.HeaderHeight() > 0 && y >= 0 && y < layout.TextTop();
    const int64_t viewLine = layout.ViewLineAtY(band ? layout.TextTop() : y);
    const double column = std::max(layout.DeviceX(x), 0.0) / std::max(layout.ColumnWidth(), 1.0);
    return view->HitTest(column, viewLine, rowEnd);
}

namespace {

/// The longest time between the presses of a double click (milliseconds).
uint32_t DoubleClickTime(OvTextView* text)
{
    int time = 400;
    if (GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(text)))
        g_object_get(settings, "gtk-double-click-time", &time, nullptr);
    return uint32_t(std::max(time, 0));
}

}  // namespace

void COVPane::Pressed(int button, int count, double x, double y, GdkModifierType state)
{
    bool rowEnd = false;
    const CPointU pos = PositionAt(x, y, &rowEnd);
    if (button == GDK_BUTTON_MIDDLE) {
        if (OVOptionBool("MClickPaste"))
            OVPastePrimaryAt(editor, pos);
        return;
    }
    if (button != GDK_BUTTON_PRIMARY)
        return;
    dragging = true;
    boxDrag = addedDrag = cellDrag = separatorDrag = headerDrag = false;
    dragX = x;
    dragY = y;
    movePending = cellMoving = fillDrag = false;
    if (layout.HeaderHeight() > 0 && y < layout.TextTop()) {
        PressedOnHeadings(count, x, state);
        return;
    }
    if (!PointOnFillHandle(x, y))
        fillPressTime = 0;
    // The options button of the last fill opens its menu; the fill handle is dragged, or
    // double-clicked in cell selection mode to fill down to the end of the data.
    if (PointOnFillOptions(x, y)) {
        dragging = false;
        if (count == 1)
            ShowFillOptions();
        return;
    }
    if (count <= 2 && PointOnFillHandle(x, y)) {
        // The press that began and ended a drag in place counts as the first of a double
        // click (the toolkit starts counting afresh after it).
        if (count == 1 && fillPressTime != 0 && pressTime - fillPressTime <= DoubleClickTime(text) &&
            std::abs(x - pressX) <= 4 && std::abs(y - pressY) <= 4)
            count = 2;
        fillPressTime = count == 1 ? pressTime : 0;
        if (count == 2) {
            dragging = false;
            if (!OVCellMode(editor))
                return;
            const double start = OVTimeNow();
            const uint64_t told = view->m_nErrorsTold;
            const int32_t result = view->AutoFillDoubleClick();
            TextEdited();
            CaretMoved(true);
            OVTellFillResult(*this, result, start, told);
            return;
        }
        if (view->AutoFillDragBegin()) {
            fillDrag = true;
            pressX = x;
            pressY = y;
            TextEdited();
            return;
        }
    }
    if (count == 1) {
        // A press on a column boundary drags it; in cell selection mode a press selects cells.
        if (BeginBoundaryDrag(x))
            return;
        // A plain press on what is selected may begin a drag of it; it is a click only when
        // released before the threshold.
        const bool plain = (state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK)) == 0;
        if (plain && PressOnSelection(pos)) {
            movePending = true;
            pressPos = pos;
            pressX = x;
            pressY = y;
            return;
        }
        if (OVCellMode(editor)) {
            view->ClickCell(pos, (state & GDK_SHIFT_MASK) != 0);
            cellDrag = true;
            CaretMoved(false);
            return;
        }
    }
    if (count == 2) {
        view->SelectWordAt(pos, 4);
    } else if (count >= 3) {
        if (OVOptionBool("TripleClickSelect"))
            view->SelectLineAt(pos);
    } else if (state & GDK_CONTROL_MASK) {
        view->AddCaretAt(pos);
        addedDrag = true;
    } else if (state & GDK_SHIFT_MASK) {
        view->ClickAt(pos, rowEnd, true);
    } else {
        view->ClickAt(pos, rowEnd, false);
        boxDrag = (state & GDK_ALT_MASK) != 0;
    }
    if (count >= 2)
        dragging = false;
}

bool COVPane::BeginBoundaryDrag(double x)
{
    const int32_t boundary = SeparatorColumnAt(x);
    separatorDrag = boundary >= 0 && view->BeginSeparatorDrag(boundary);
    return separatorDrag;
}

void COVPane::PressedOnHeadings(int count, double x, GdkModifierType state)
{
    // A cell being edited is committed first; when it cannot be, the click is dropped.
    if (view->m_ViewData.m_bCellEdit && !view->EndCellEdit(false)) {
        dragging = false;
        Beep();
        TextEdited();
        return;
    }
    if (count == 1 && BeginBoundaryDrag(x))
        return;
    if (x < layout.GutterWidth()) {
        dragging = false;
        view->SelectAll();
        TextEdited();
        CaretMoved(false);
        return;
    }
    const int32_t column = OVHeadingColumnAt(*view, layout.DeviceX(x), false);
    if (column < 0) {
        dragging = false;
        return;
    }
    // Shift keeps the anchor of the columns selected before; columns selected otherwise
    // (a command, another click) anchor at their first column.
    const CViewData& d = view->m_ViewData;
    if (d.m_nSelColFirst >= 0 && headerAnchor != d.m_nSelColFirst && headerAnchor != d.m_nSelColLast)
        headerAnchor = d.m_nSelColFirst;
    const bool extend = (state & GDK_SHIFT_MASK) != 0 && d.m_nSelColFirst >= 0 && headerAnchor >= 0 &&
                        headerAnchor < int32_t(doc->m_anSepPos.size());
    if (!extend)
        headerAnchor = column;
    SelectHeadingColumns(column);
    headerDrag = true;
}

void COVPane::SelectHeadingColumns(int32_t column)
{
    const int32_t first = std::min(headerAnchor, column), last = std::max(headerAnchor, column);
    const CViewData& d = view->m_ViewData;
    if (d.m_nSelColFirst == first && d.m_nSelColLast == last)
        return;
    if (view->SelectColumns(first, last, false) < 0)
        Beep();
    TextEdited();
    CaretMoved(false);
}

namespace {

gboolean AutoscrollTick(gpointer data)
{
    COVPane* pane = OVPaneOf(static_cast<OvTextView*>(data));
    if (!pane || !pane->dragging) {
        if (pane)
            pane->autoscroll = 0;
        return G_SOURCE_REMOVE;
    }
    // During an operation the document may be half rewritten: the scroll waits for its end
    // (the timer goes on ticking, the drag acts again at the first tick after it).
    if (OVCoreOperationRunning() || pane->frozen)
        return G_SOURCE_CONTINUE;
    const CPaneLayout& l = pane->layout;
    // A drag over the labels scrolls sideways only; one over the band scrolls up a row a tick.
    const double top = l.HeaderHeight() > 0 ? l.TextTop() : 0;
    const int64_t rows = pane->headerDrag ? 0 : pane->dragY < top ? -1 : pane->dragY > l.Height() ? 1 : 0;
    const double dx = pane->dragX < l.GutterWidth() ? -l.ColumnWidth() : pane->dragX > l.Width() ? l.ColumnWidth() : 0;
    if (rows == 0 && dx == 0) {
        pane->autoscroll = 0;
        return G_SOURCE_REMOVE;
    }
    pane->layout.ScrollToViewLine(l.TopViewLine() + rows);
    pane->layout.SetScrollX(l.ScrollX() + dx);
    pane->Scrolled();
    pane->DragTo(pane->dragX, pane->dragY);
    return G_SOURCE_CONTINUE;
}

}  // namespace

bool COVPane::PressOnSelection(CPointU pos) const
{
    const CViewData& d = view->m_ViewData;
    if (OVCellMode(editor)) {
        CPointU topLeft, bottomRight;
        if (d.m_bCellEdit || d.m_nSelColFirst >= 0 || !view->GetCellSelection(topLeft, bottomRight))
            return false;
        const CPointU at = doc->LimitLogical(pos, false);
        const int64_t column = doc->LogicalToCell(at, false, false);
        return column >= topLeft.x && column <= bottomRight.x && at.y >= topLeft.y && at.y <= bottomRight.y;
    }
    return d.m_bSel == 1 && !d.m_bBox && !d.m_pSelArray && view->IsInsideLogicalSel(pos, false, false, true);
}

void COVPane::BeginCellMove()
{
    // Cells that fill whole rows are dragged as those rows.
    CPointU topLeft, bottomRight;
    const CViewData& d = view->m_ViewData;
    const int64_t columns = int64_t(doc->m_anSepPos.size());
    if (view->GetCellSelection(topLeft, bottomRight) && !d.m_bLine && topLeft.x == 0 && columns > 1 &&
        bottomRight.x >= columns - 1) {
        view->SelectLineAt(CPointU{0, topLeft.y});
        if (bottomRight.y != topLeft.y)
            view->DragCellTo(CPointU{0, bottomRight.y});
    }
    cellMoving = true;
}

void COVPane::UpdateCellDrop(double x, double y, GdkModifierType state)
{
    bool rowEnd = false;
    const CPointU pos = doc->LimitLogical(PositionAt(x, y, &rowEnd), false);
    CPointU target{doc->LogicalToCell(pos, false, false), std::max<int64_t>(pos.y, 0)};
    dropSide = view->GetCellDropSide(target, (state & GDK_SHIFT_MASK) != 0);
    dropTarget = target;
    Redraw();
}

bool COVPane::DraggedTextStands() const
{
    if (doc->m_nModifyCount != dragChanges)
        return false;
    CPointU top, bottom;
    view->GetLogicalSelTopBottom(top, bottom, false);
    return top.x == dragTop.x && top.y == dragTop.y && bottom.x == dragBottom.x && bottom.y == dragBottom.y;
}

bool COVPane::RefuseDrop(const char* words)
{
    auto tell = [&] { message = words; };
    if (!ov::CallCatchNoMemory(tell))
        message.clear();
    Beep();
    return false;
}

namespace {
constexpr const char* MovedOnlyBefore =
    "A box, whole columns or several selections can be moved only to a place before them. Nothing was changed.";
}  // namespace

const char* COVPane::DropRefusal(CPointU pos, bool copy) const
{
    if (!OVDocEditable(*doc))
        return "The document cannot be changed. Nothing was changed.";
    // Nothing goes in outside the narrowed lines: refused before anything is cut or pasted.
    if (!doc->InsideRestrict(doc->LimitLogical(pos, false).y))
        return "The text cannot be dropped outside the narrowed lines. Nothing was changed.";
    if (!textDragging || !DraggedTextStands())
        return nullptr;
    // The pane's own text: onto itself it does nothing.
    if (view->IsInsideLogicalSel(doc->LimitLogical(pos, false), false, copy, true))
        return "";
    if (copy || view->DropTextTakes(pos, true))
        return nullptr;
    // What the one-step move leaves to the pane: cut, then pasted before the selection.
    // A move cuts only text it can paste again: never from outside the narrowed lines.
    if (!view->SelInsideRestrict())
        return "Text that reaches outside the narrowed lines cannot be moved. Nothing was changed.";
    CPointU top, bottom;
    view->GetLogicalSelTopBottom(top, bottom, false);
    if (!PosLess(pos, top))
        return MovedOnlyBefore;
    return nullptr;
}

bool COVPane::DropTextAt(const std::u16string& dropped, double x, double y, bool copy)
{
    bool rowEnd = false;
    const CPointU pos = PositionAt(x, y, &rowEnd);
    // The pane's own drag ends here, whatever comes of it: its end never cuts the text.
    const bool own = textDragging && DraggedTextStands();
    if (textDragging)
        textDropped = true;
    if (const char* words = DropRefusal(pos, copy))
        return *words ? RefuseDrop(words) : false;
    if (!own) {
        // From another program, or the dragged text changed meanwhile: pasted where it was
        // dropped, a copy.
        view->ClickAt(pos, rowEnd, false);
        PasteText(dropped, 1);
        TextEdited();
        CaretMoved(true);
        return true;
    }
    std::u16string text;
    uint32_t kind = 1;
    if (view->Copy(text, kind, false) != 0 || text.empty())
        return false;
    if (!view->DropText(pos, text, kind, !copy)) {
        // The pane's own drop of what the one-step move leaves: a copy pastes at the drop
        // point; a move pastes there after cutting (the drop point lies before the
        // selection, which the cut leaves where it is). The cut and the paste are one step
        // that Undo takes back whole; a cut declined or failed stops the drop, and a paste
        // that did not go in takes the cut back, so that a failed drop changes nothing.
        CPointU top, bottom;
        view->GetLogicalSelTopBottom(top, bottom, false);
        if (!copy && !PosLess(pos, top))
            return RefuseDrop(MovedOnlyBefore);
        ov::COneUndoGroup group(doc->GetEditState());
        bool pasted = false;
        auto move = [&](int64_t&) -> ov::HRESULT {
            if (!copy) {
                std::u16string cut;
                uint32_t cutKind = 1;
                const int32_t status = view->Cut(cut, cutKind);
                if (status != 0)
                    return status < 0 ? status : ov::E_ABORT;
            }
            view->ClickAt(pos, rowEnd, false);
            // Every write of a line's text counts a change or marks the layout stale.
            const uint64_t changes = doc->m_nModifyCount;
            const uint64_t layout = doc->m_nLayoutGeneration.load(std::memory_order_relaxed);
            view->Paste(text, kind, false, false, nullptr);
            pasted = doc->m_nModifyCount != changes ||
                     doc->m_nLayoutGeneration.load(std::memory_order_relaxed) != layout;
            return pasted ? 0 : ov::E_FAIL;
        };
        // Memory that runs out after the paste went in leaves the drop standing.
        bool changed = false;
        auto apply = [&] { (void)ApplyOrTakeBack(*doc, move, changed); };
        (void)ov::CallCatchNoMemory(apply);
        if (!pasted) {
            ShowDrop();
            return false;
        }
    }
    ShowDrop();
    return true;
}

void COVPane::ShowDrop()
{
    // The drop stands (or was taken back) whatever memory is left to show it.
    auto show = [&] {
        TextEdited();
        CaretMoved(true);
    };
    if (!ov::CallCatchNoMemory(show))
        Redraw();
}

void COVPane::DragTo(double x, double y, GdkModifierType state)
{
    if (!dragging)
        return;
    dragX = x;
    dragY = y;
    if (fillDrag) {
        // The cell or position under the pointer; below the last row of cells the one line
        // a fill may add. The drag goes the way the pointer moved most.
        bool rowEnd = false;
        CPointU pos = PositionAt(x, y, &rowEnd);
        if (OVCellMode(editor))
            pos.x = doc->LogicalToCell(doc->LimitLogical(pos, false), false, false);
        // The row under the pointer is held at the last one: below its bottom a downward
        // drag reaches the line after the last, once that row is on screen (until then the
        // drag scrolls toward it and reaches the last line).
        const bool vertical = std::abs(y - pressY) >= std::abs(x - pressX);
        const int64_t lastRow = doc->GetViewLineCount() - 1;
        const double lastTop = lastRow >= 0 ? layout.RowY(lastRow) : CPaneLayout::NoRow;
        if (vertical && lastTop != CPaneLayout::NoRow && layout.ViewLineAtY(y) == lastRow &&
            y >= lastTop + layout.RowHeight())
            pos.y = doc->GetLineCount();
        view->AutoFillDragTo(pos, vertical);
        Redraw();
        const bool outside = y < 0 || y > layout.Height() || x < layout.GutterWidth() || x > layout.Width();
        if (outside && autoscroll == 0)
            autoscroll = g_timeout_add(50, AutoscrollTick, text);
        return;
    }
    if (movePending) {
        // Text waits for the drag source; cells move past the threshold.
        if (!cellMoving) {
            if (!OVCellMode(editor) || !gtk_drag_check_threshold(GTK_WIDGET(text), int(pressX), int(pressY), int(x), int(y)))
                return;
            BeginCellMove();
        }
        UpdateCellDrop(x, y, state);
        return;
    }
    if (separatorDrag) {
        const int32_t column = int32_t(std::clamp(std::lround(layout.DeviceX(x) / layout.ColumnWidth()), 0L,
                                                  long(INT32_MAX)));
        if (view->DragSeparatorTo(column))
            TextEdited();
        return;
    }
    if (headerDrag) {
        // Past either side the columns there scroll in.
        const int32_t column = OVHeadingColumnAt(*view, std::max(layout.DeviceX(std::max(x, layout.TextLeft())), 0.0), true);
        if (column >= 0 && headerAnchor >= 0)
            SelectHeadingColumns(column);
        if ((x < layout.GutterWidth() || x > layout.Width()) && autoscroll == 0)
            autoscroll = g_timeout_add(50, AutoscrollTick, text);
        return;
    }
    bool rowEnd = false;
    const CPointU pos = PositionAt(x, y, &rowEnd);
    if (cellDrag) {
        view->DragCellTo(pos);
        CaretMoved(false);
    } else if (addedDrag)
        view->DragAddedTo(pos);
    else
        view->DragTo(pos, rowEnd, boxDrag);
    const double top = layout.HeaderHeight() > 0 ? layout.TextTop() : 0;
    const bool outside = y < top || y > layout.Height() || x < layout.GutterWidth() || x > layout.Width();
    if (outside && autoscroll == 0)
        autoscroll = g_timeout_add(50, AutoscrollTick, text);
}

void COVPane::DragEnded(GdkModifierType state)
{
    if (fillDrag) {
        // Released: Alt fills a series, Shift copies and repeats.
        fillDrag = dragging = false;
        if (autoscroll != 0) {
            g_source_remove(autoscroll);
            autoscroll = 0;
        }
        const double start = OVTimeNow();
        const uint64_t told = view->m_nErrorsTold;
        const int32_t result =
            view->AutoFillDragEnd((state & GDK_ALT_MASK) != 0, (state & GDK_SHIFT_MASK) != 0);
        TextEdited();
        CaretMoved(true);
        if (result != 0)
            OVTellFillResult(*this, result, start, told);
        return;
    }
    if (movePending) {
        movePending = false;
        dragging = false;
        if (cellMoving) {
            // Dropped: moved there, or copied with Alt (the Option key) held at the drop.
            UpdateCellDrop(dragX, dragY, state);
            cellMoving = false;
            if (!view->MoveCells(dropTarget, unsigned(dropSide), (state & GDK_ALT_MASK) != 0))
                Beep();
        } else if (!textDragging) {
            // Released before the threshold: the click it was.
            if (OVCellMode(editor))
                view->ClickCell(pressPos, false);
            else
                view->ClickAt(pressPos, false, false);
        }
        TextEdited();
        CaretMoved(true);
        return;
    }
    if (separatorDrag) {
        separatorDrag = dragging = false;
        const int32_t column = int32_t(std::clamp(std::lround(layout.DeviceX(dragX) / layout.ColumnWidth()), 0L,
                                                  long(INT32_MAX)));
        view->EndSeparatorDrag(column);
        TextEdited();
        return;
    }
    cellDrag = headerDrag = false;
    dragging = false;
    if (autoscroll != 0) {
        g_source_remove(autoscroll);
        autoscroll = 0;
    }
    ClaimPrimary();
}

int32_t COVPane::SeparatorColumnAt(double x) const
{
    if (doc->m_nCsvMode == 0 || doc->m_anSepPos.empty())
        return -1;
    const double device = layout.DeviceX(x), width = layout.ColumnWidth();
    if (device < width / 2)
        return -1;
    const double column = std::round(device / width);
    // A boundary is a one-pixel line at a column's right edge: the pointer catches it a
    // few pixels either side, never the middle of the characters beside it.
    const double reach = std::min(3.0, width / 4);
    if (std::abs(device - column * width) > reach || column > double(INT32_MAX))
        return -1;
    return view->SeparatorAt(int32_t(column)) >= 0 ? int32_t(column) : -1;
}

void COVPane::PointerMoved(double x, double y)
{
    // Over the fill handle the pointer shows a cross, over a column boundary the resize
    // arrows.
    const int cursor = fillDrag || PointOnFillHandle(x, y)                       ? 2
                       : separatorDrag || SeparatorColumnAt(x) >= 0                ? 1
                       : headerDrag || (layout.HeaderHeight() > 0 && y < layout.TextTop()) ? 3
                                                                                    : 0;
    if (cursor == pointerCursor)
        return;
    pointerCursor = cursor;
    static const char* const names[] = {"text", "col-resize", "crosshair", "default"};
    gtk_widget_set_cursor_from_name(GTK_WIDGET(text), names[cursor]);
}

bool COVPane::PointOnFillHandle(double x, double y) const
{
    const CPaneFillHandle handle = OVFillHandle(*view);
    if (!handle.shown)
        return false;
    const double row = layout.RowY(handle.viewLine);
    if (row == CPaneLayout::NoRow)
        return false;
    const double reach = FillHandleHalf + FillHandleReach;
    return std::abs(x - layout.WidgetX(handle.x)) <= reach && std::abs(y - (row + layout.RowHeight())) <= reach;
}

bool COVPane::PointOnFillOptions(double x, double y) const
{
    if (view->m_nFillOption == 0 || fillDrag)
        return false;
    const CPaneFillHandle handle = OVFillHandle(*view);
    const double row = handle.shown ? layout.RowY(handle.viewLine) : CPaneLayout::NoRow;
    if (row == CPaneLayout::NoRow)
        return false;
    const double left = layout.WidgetX(handle.x) + FillOptionsOffset;
    const double top = row + layout.RowHeight() + FillOptionsOffset / 2;
    return x >= left && x < left + FillOptionsWidth && y >= top && y < top + FillOptionsHeight;
}

void COVPane::ShowFillOptions()
{
    const CPaneFillHandle handle = OVFillHandle(*view);
    const double row = handle.shown ? layout.RowY(handle.viewLine) : CPaneLayout::NoRow;
    if (row == CPaneLayout::NoRow)
        return;
    // Items of the option menu by their command titles; the performer of "fillOption:"
    // checks the remembered one and enables those the last fill offers.
    COVMenu menu;
    struct CItem {
        const char* id;
        const char* english;  ///< the title when the string table has none
        int64_t tag;
    };
    const CItem items[] = {
        {"ID_FILL_OPTION_COPY", "Fill by Copying", ovFillCopy},
        {"ID_FILL_OPTION_SERIES", "Fill Series", ovFillSeries},
        {"ID_FILL_OPTION_FLASH", "Flash Fill", ovFlashFill},
        {nullptr, nullptr, 0},
        {"ID_FILL_OPTION_CONTINUE_LIKEWISE", "Continue Likewise", 16},
        {"ID_FILL_OPTION_CONTINUE_NEW", "Continue as New", 32},
    };
    for (const auto& [id, english, tag] : items) {
        if (!id) {
            menu.items.push_back(COVMenuItem::Separator());
            continue;
        }
        COVMenuItem item;
        item.title = OVCommandTitle(id).value_or(english);
        item.action = "fillOption:";
        item.identifier = id;
        item.tag = tag;
        menu.items.push_back(std::move(item));
    }
    OVPopUpCommandMenu(GTK_WIDGET(text), menu, layout.WidgetX(handle.x) + FillOptionsOffset,
                       row + layout.RowHeight() + FillOptionsOffset / 2 + FillOptionsHeight);
}

}  // namespace ov::gtk
