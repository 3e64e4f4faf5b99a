// The toolbar area's buttons at work on GTK 4 (see rebar_actions.h).

#include "app/commands/gtk/rebar_actions.h"

#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/menu_model.h"
#include "app/commands/gtk/popup_menu.h"
#include "app/commands/gtk/tab_bar.h"
#include "app/commands/menu/editor_menu.h"
#include "app/commands/pending/config_properties.h"
#include "app/commands/pending/toolbar_lists.h"
#include "app/dialogs/gtk/list_menus.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/document.h"
#include "app/documents/document_record.h"
#include "app/pane/clipboard_data.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/shell/beep.h"
#include "app/shell/gtk/desktop_open.h"
#include "app/shell/strings.h"
#include "core/view/basic_view.h"
#include "app/shell/gtk/popover_hold.h"
#include "core/runtime/platform/no_memory.h"

#include <cmath>

namespace ov::gtk {
// The area's work (rebar.cpp).
COVRebarWork& OVRebarWorkOf(OvRebar* rebar);
void OVRebarButtonChanged(OvRebarButton* button);
}  // namespace ov::gtk

using namespace ov::gtk;

// ---- the dragged list button: a type of this process ----

G_BEGIN_DECLS
#define OV_TYPE_TOOLBAR_DRAGGED_ENTRY (ov_toolbar_dragged_entry_get_type())
G_DECLARE_FINAL_TYPE(OvToolbarDraggedEntry, ov_toolbar_dragged_entry, OV, TOOLBAR_DRAGGED_ENTRY, GObject)
G_END_DECLS

struct _OvToolbarDraggedEntry {
    GObject parent_instance;
    COVToolbarDraggedEntry* entry;
};

G_DEFINE_FINAL_TYPE(OvToolbarDraggedEntry, ov_toolbar_dragged_entry, G_TYPE_OBJECT)

static void DraggedEntryFinalize(GObject* object)
{
    delete OV_TOOLBAR_DRAGGED_ENTRY(object)->entry;
    G_OBJECT_CLASS(ov_toolbar_dragged_entry_parent_class)->finalize(object);
}

static void ov_toolbar_dragged_entry_class_init(OvToolbarDraggedEntryClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = DraggedEntryFinalize;
}

static void ov_toolbar_dragged_entry_init(OvToolbarDraggedEntry* self)
{
    self->entry = new COVToolbarDraggedEntry();
}

namespace {

// The application as the buttons' host, for the area of one window.
class CGtkActionsHost : public IOVToolbarActionsHost {
public:
    CGtkActionsHost(OvRebar* rebar, GtkWindow* window) : m_rebar(rebar), m_window(window) {}
    /// The window went: nothing asks it for its application or document any more.
    void ForgetWindow() { m_window = nullptr; }
    GtkWindow* Window() const { return m_window; }

    bool WindowActive() override
    {
        GtkApplication* app = m_window ? gtk_window_get_application(m_window) : nullptr;
        return app && gtk_application_get_active_window(app) == m_window;
    }
    uint64_t Document() override { return m_window ? OVCurrentDocumentIn(m_window) : 0; }
    void BeginValidation() override { m_facts = OVCurrentValidationFacts(); }  // the active window's alone
    std::optional<COVCommandState> ValidateItem(const COVMenuItem& item) override
    {
        if (!OVCommandHasPerformer(item.action))
            return std::nullopt;
        return OVCommandStateOf(item.action, item.tag, m_facts);
    }
    std::optional<int64_t> MarkdownComboStyle(bool& enabled) override
    {
        OvEditorView* pane = OVResponderPane();
        ov::CBasicView* view = pane ? OVCoreViewOf(pane) : nullptr;
        if (!view)
            return std::nullopt;
        return int64_t(view->MarkdownComboStyle(&enabled));
    }
    void CloseStartWindow() override {}
    bool SendCommand(const COVMenuItem& item) override
    {
        // The document commands act on this window's document even before it is the active one.
        COVCommandTarget target(Document());
        return OVRunMenuItem(item, item.identifier);
    }
    void Beep() override { OVBeep(1); }
    std::optional<COVMenu> NamedMenu(const std::string& name) override { return OVEditorMenu(name); }
    COVMenu TabColumnsMenu(bool indent) override { return OVTabColumnsMenu(indent); }
    void PopUpBelow(COVRebarView& button, const COVMenu& menu, bool highlight) override
    {
        GtkWidget* widget = static_cast<GtkWidget*>(button.widget);
        if (!widget)
            return;
        GtkPopover* popover = OVPopUpCommandMenu(widget, menu, 0, double(gtk_widget_get_height(widget)) + 2);
        if (!popover || !highlight)
            return;
        button.highlighted = true;
        gtk_widget_queue_draw(widget);
        // The highlight lasts until the menu closes; then the buttons validate again.
        g_signal_connect_object(popover, "closed", G_CALLBACK(+[](GtkPopover*, gpointer data) {
                                    GtkWidget* w = GTK_WIDGET(data);
                                    const_cast<COVRebarView&>(OVRebarButtonView(OV_REBAR_BUTTON(w))).highlighted = false;
                                    gtk_widget_queue_draw(w);
                                    if (GtkWidget* parent = gtk_widget_get_parent(w); parent && OV_IS_REBAR(parent))
                                        OVRebarValidate(OVRebarWorkOf(OV_REBAR(parent)));
                                }),
                                widget, GConnectFlags(0));
    }
    std::optional<std::string> SavedDocumentPath(uint64_t document) override
    {
        const std::shared_ptr<COVDocument> doc = OVDocumentOf(document);
        if (!doc || doc->Path().empty())
            return std::nullopt;
        return doc->Path();
    }
    bool AddDocumentToFavorites(uint64_t) override
    {
        Refuse(OVLocalized("Favorites are not available yet."));
        return false;
    }
    bool OpenDroppedFiles(const std::vector<std::string>& files) override
    {
        GtkApplication* app = m_window ? gtk_window_get_application(m_window) : nullptr;
        return app && OVOpenDroppedFiles(app, files, m_window);
    }
    void GrantFile(const std::string&) override {}  // files need no grant here
    bool AssignKeyboardShortcut(const std::string& command) override
    {
        const std::shared_ptr<COVDocument> doc = OVDocumentOf(Document());
        std::string refusal;
        if (doc && OVShowKeyboardPageOf(doc->ConfigurationName(), command, refusal))
            return true;
        Refuse(refusal);
        return false;
    }
    bool RevealFile(const std::string& path) override
    {
        GFile* file = g_file_new_for_path(path.c_str());
        GFile* parent = g_file_get_parent(file);
        char* uri = g_file_get_uri(parent ? parent : file);
        const uint64_t document = Document();
        OVOpenOnDesktop(m_window ? GTK_WIDGET(m_window) : nullptr, uri, [document](const std::string& reason) {
            OVTellInStatusOrMessage(document, OVLocalizedWith("The folder could not be opened: %s", reason));
        });
        g_free(uri);
        if (parent)
            g_object_unref(parent);
        g_object_unref(file);
        return true;
    }
    bool OpenPanelIn(const std::string& folder) override
    {
        GtkApplication* app = m_window ? gtk_window_get_application(m_window) : nullptr;
        if (!app)
            return false;
        OVShowOpenPanel(app, m_window, folder);
        return true;
    }
    bool OpenTerminalIn(const std::string&) override
    {
        Refuse(OVLocalized("Opening a terminal is not available yet."));
        return false;
    }
    bool OpenFile(const std::string& path) override { return OpenDroppedFiles({path}); }
    void CopyText(const std::string& text) override
    {
        if (m_window)
            gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(m_window)), text.c_str());
    }
    bool Confirm(const std::string&) override
    {
        // The snippet and prompt lists that ask it come with their owners.
        Refuse(OVLocalized("Removing entries from this list is not available yet."));
        return false;
    }
    void TellDropStopped(const std::string& words) override
    {
        OVBeep(1);
        // Memory ran out: the words (made already) go out under a scope of their own; the
        // bell alone when even that finds no memory. Nothing leaves the toolkit's callback.
        auto tell = [&] { Refuse(words); };
        ov::CallCatchNoMemory(tell);
    }
    /// Shows words in the document's status bar, or in an alert when no document is open.
    void Refuse(const std::string& words)
    {
        if (words.empty())
            return;
        if (const uint64_t id = Document())
            OVShowStatusMessage(id, words, 2);
        else
            OVRunAlert(COVAlert(words, {}, 0, 0x30));
    }

private:
    OvRebar* m_rebar;
    GtkWindow* m_window;
    COVValidationFacts m_facts;
};

}  // namespace

namespace ov::gtk {

struct COVRebarWork {
    COVRebarWork(OvRebar* r, COVRebar& model, GtkWindow* window)
        : rebar(r), host(r, window), lists([this](const std::string& words) { host.Refuse(words); }),
          actions(model, host, lists), drops(model, host, lists)
    {
    }
    ~COVRebarWork()
    {
        if (mark && gtk_widget_get_parent(mark))
            gtk_widget_unparent(mark);
    }
    OvRebar* rebar;
    CGtkActionsHost host;
    COVPendingToolbarLists lists;
    COVRebarActions actions;
    COVRebarDrops drops;
    GtkWidget* mark = nullptr;
    int lastOperation = -1;  // none offered yet
};

}  // namespace ov::gtk

namespace {

// The entry of the list button dragged now (process-wide: one drag at a time).
std::optional<COVToolbarDraggedEntry>& DraggedEntry()
{
    static std::optional<COVToolbarDraggedEntry> entry;
    return entry;
}

void Redraw(OvRebar* rebar, const std::vector<COVRebarView*>& views)
{
    for (COVRebarView* v : views)
        if (GtkWidget* w = OVRebarWidgetOf(rebar, v)) {
            if (OV_IS_REBAR_BUTTON(w)) {
                OVRebarButtonChanged(OV_REBAR_BUTTON(w));
            } else if (GTK_IS_DROP_DOWN(w)) {
                gtk_widget_set_sensitive(w, v->enabled);
                // Showing the style runs nothing: a style runs only when a row is chosen.
                gtk_drop_down_set_selected(GTK_DROP_DOWN(w), v->selected < 0 ? GTK_INVALID_LIST_POSITION : guint(v->selected));
            }
        }
}

// Pops up an area's menu at (x, y) of widget; assign: the button's command for the item put first.
GtkPopover* PopUpAreaMenu(COVRebarWork& work, GtkWidget* widget, COVMenu menu, double x, double y)
{
    GApplication* running = g_application_get_default();
    if (!running || !GTK_IS_APPLICATION(running))
        return nullptr;
    std::optional<COVMenuItem> assign;
    if (!menu.items.empty() && menu.items.front().action == "assignKeyboardShortcut:") {
        assign = menu.items.front();
        menu.items.erase(menu.items.begin(), menu.items.begin() + std::min<ptrdiff_t>(2, ptrdiff_t(menu.items.size())));
    }
    OVUpdateCommandStates();
    GMenu* model = OVMenuModelOf(GTK_APPLICATION(running), menu);
    if (assign) {
        // The item of this button alone, in a section of its own: a separator follows it.
        GSimpleActionGroup* group = g_simple_action_group_new();
        GSimpleAction* action = g_simple_action_new("assign", nullptr);
        using CAssign = std::pair<COVRebarWork*, std::string>;
        // The area and its work outlive their own menus.
        auto activate = +[](GSimpleAction*, GVariant*, gpointer data) {
            auto* c = static_cast<CAssign*>(data);
            c->first->actions.AssignKeyboardShortcut(c->second);
        };
        g_signal_connect_data(action, "activate", G_CALLBACK(activate), new CAssign(&work, std::get<std::string>(assign->object)),
                              [](gpointer data, GClosure*) { delete static_cast<CAssign*>(data); }, GConnectFlags(0));
        g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(action));
        g_object_unref(action);
        gtk_widget_insert_action_group(widget, "ovrebar", G_ACTION_GROUP(group));
        g_object_unref(group);
        // A section of its own before the menu's sections: the menu draws a separator after it.
        GMenu* section = g_menu_new();
        g_menu_append(section, assign->title.c_str(), "ovrebar.assign");
        g_menu_prepend_section(model, nullptr, G_MENU_MODEL(section));
        g_object_unref(section);
    }
    if (g_menu_model_get_n_items(G_MENU_MODEL(model)) == 0) {
        g_object_unref(model);
        return nullptr;
    }
    GtkWidget* popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(model));
    g_object_unref(model);
    gtk_widget_set_parent(popover, widget);
    gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
    gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
    gtk_widget_set_halign(popover, GTK_ALIGN_START);
    const GdkRectangle at{int(x), int(y), 1, 1};
    gtk_popover_set_pointing_to(GTK_POPOVER(popover), &at);
    g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover* p, gpointer) {
                         g_idle_add_once([](gpointer data) {
                             GtkWidget* w = GTK_WIDGET(data);
                             if (gtk_widget_get_parent(w))
                                 gtk_widget_unparent(w);
                             g_object_unref(w);
                         }, g_object_ref(p));
                     }),
                     nullptr);
    ov::gtk::PopUpHeld(GTK_POPOVER(popover));
    return GTK_POPOVER(popover);
}

// A right click on the area or one of its buttons.
void OnSecondaryPressed(GtkGestureClick* gesture, int, double x, double y, gpointer data)
{
    OvRebar* rebar = OV_REBAR(data);
    COVRebarWork& work = OVRebarWorkOf(rebar);
    GtkWidget* picked = gtk_widget_pick(GTK_WIDGET(rebar), x, y, GTK_PICK_DEFAULT);
    // A lent bar (the find, filter or tab bar) answers its own right clicks.
    if (picked && OVRebarInLentBar(rebar, picked)) {
        gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
        return;
    }
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    while (picked && picked != GTK_WIDGET(rebar) && !OV_IS_REBAR_BUTTON(picked))
        picked = gtk_widget_get_parent(picked);
    if (picked && OV_IS_REBAR_BUTTON(picked)) {
        COVRebarView& view = const_cast<COVRebarView&>(OVRebarButtonView(OV_REBAR_BUTTON(picked)));
        if (view.chevron)
            return;
        graphene_point_t in;
        const graphene_point_t at = GRAPHENE_POINT_INIT(float(x), float(y));
        if (!gtk_widget_compute_point(GTK_WIDGET(rebar), picked, &at, &in))
            return;
        COVRebarButtonMenu menu = work.actions.ButtonMenuForEvent(view, in.x, in.y);
        if (menu.list) {
            // The menu's handlers live in the shared list-menu target while it is shown.
            OVListMenuActions actions;
            for (auto& [id, handler] : menu.list->handlers)
                actions[id] = handler;
            OVPopUpMenuAt(OVListMenuOfItems(menu.list->items, std::move(actions)), picked,
                          GdkRectangle{int(in.x), int(in.y), 1, 1});
        } else if (menu.area) {
            PopUpAreaMenu(work, picked, std::move(*menu.area), in.x, in.y);
        }
        return;
    }
    PopUpAreaMenu(work, GTK_WIDGET(rebar), work.actions.MenuForEvent(x, y), x, y);
}

// ---- drops ----

/// The plain text of a drop as a paste takes it: its bytes read whole (else why not, in
/// failure), held to the clipboard's size limit, their UTF-8 made good the way a paste
/// decodes it (a U+0000 and what follows it kept).
void TakeDroppedText(const COVDroppedText& dropped, COVToolbarDrag& drag, std::string* failure)
{
    std::string why;
    auto take = [&] {
        why = OVDroppedTextFailure(dropped);
        if (why.empty() && OVClipTooLarge(dropped.bytes.size()))
            why = "The dropped text is too large to insert.";
        if (why.empty())
            drag.text = U16ToUtf8(Utf8ToU16(dropped.bytes));
    };
    if (!ov::CallCatchNoMemory(take)) {
        drag.text.reset();
        why = "There is not enough memory to insert the dropped text.";
    }
    if (failure)
        *failure = std::move(why);
}

/// What a drag over the area carries; failure (may be null) gets the words of a dropped
/// text that could not be taken.
COVToolbarDrag DragOf(GtkDropTarget* target, const GValue* value, double x, double y, std::string* failure = nullptr)
{
    COVToolbarDrag drag;
    drag.x = x;
    drag.y = y;
    GdkDrop* drop = gtk_drop_target_get_current_drop(target);
    GdkContentFormats* formats = drop ? gdk_drop_get_formats(drop) : nullptr;
    if (!formats)
        return drag;
    if (gdk_content_formats_contain_gtype(formats, OVDraggedTabType()))
        drag.tab = OVDraggedTab();
    if (gdk_content_formats_contain_gtype(formats, OV_TYPE_TOOLBAR_DRAGGED_ENTRY) && DraggedEntry())
        drag.entry = *DraggedEntry();
    if (!value)
        value = gtk_drop_target_get_value(target);
    if (gdk_content_formats_contain_gtype(formats, GDK_TYPE_FILE_LIST)) {
        std::vector<std::string> files;
        if (value && G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST))
            for (GSList* l = static_cast<GSList*>(g_value_get_boxed(value)); l; l = l->next)
                if (char* path = g_file_get_path(G_FILE(l->data))) {
                    files.emplace_back(path);
                    g_free(path);
                }
        drag.files = std::move(files);
    }
    if (value && G_VALUE_HOLDS(value, OVDroppedTextType())) {
        if (const auto* dropped = static_cast<const COVDroppedText*>(g_value_get_boxed(value)))
            TakeDroppedText(*dropped, drag, failure);
    } else if (value && G_VALUE_HOLDS_STRING(value) && g_value_get_string(value)) {
        drag.text = g_value_get_string(value);
    }
    return drag;
}

void PlaceMark(COVRebarWork& work)
{
    const COVToolbarInsertMark& mark = work.drops.InsertMark();
    if (!mark.shown) {
        if (work.mark)
            gtk_widget_set_visible(work.mark, FALSE);
        return;
    }
    if (!work.mark) {
        work.mark = gtk_label_new(nullptr);  // a plain child drawn in the label colour
        gtk_widget_set_name(work.mark, "OVFavoritesInsertMark");
        gtk_widget_add_css_class(work.mark, "ov-insert-mark");
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, "label.ov-insert-mark { background-color: currentColor; min-width: 2px; }", -1);
        gtk_style_context_add_provider(gtk_widget_get_style_context(work.mark), GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
        gtk_widget_set_parent(work.mark, GTK_WIDGET(work.rebar));
    }
    gtk_widget_set_visible(work.mark, TRUE);
    gtk_widget_queue_allocate(GTK_WIDGET(work.rebar));
}

GdkDragAction ActionOf(OVToolbarDragOperation operation)
{
    return operation == OVToolbarDragOperation::Move   ? GDK_ACTION_MOVE
           : operation == OVToolbarDragOperation::Copy ? GDK_ACTION_COPY
                                                        : GdkDragAction(0);
}

GdkDragAction OnDropMotion(GtkDropTarget* target, double x, double y, gpointer data)
{
    COVRebarWork& work = *static_cast<COVRebarWork*>(data);
    const OVToolbarDragOperation operation = work.drops.DraggingUpdated(DragOf(target, nullptr, x, y));
    work.lastOperation = int(operation);
    PlaceMark(work);
    return ActionOf(operation);
}

void OnDropLeave(GtkDropTarget*, gpointer data)
{
    COVRebarWork& work = *static_cast<COVRebarWork*>(data);
    work.drops.DraggingExited();
    PlaceMark(work);
}

/// The drop's work: the dropped item placed, or a text that did not arrive whole over the
/// Snippets band refused in words. True when the drop was taken.
bool Drop(COVRebarWork& work, GtkDropTarget* target, const GValue* value, double x, double y)
{
    std::string failure;
    const COVToolbarDrag drag = DragOf(target, value, x, y, &failure);
    if (!failure.empty() && !drag.Internal() && !drag.files) {
        // Text that did not arrive whole over the Snippets band is told, never added in part.
        COVToolbarDrag over = drag;
        over.text = "-";
        if (work.drops.SnippetsInsertIndex(over) != OVToolbarNoIndex) {
            work.drops.DraggingExited();
            PlaceMark(work);
            OVBeep(1);
            work.host.Refuse(OVLocalized(failure));
            return false;
        }
    }
    work.lastOperation = int(work.drops.DraggingUpdated(drag));
    const bool done = work.lastOperation != 0 && work.drops.PerformDragOperation(drag);
    work.drops.DraggingExited();
    PlaceMark(work);
    return done;
}

gboolean OnDrop(GtkDropTarget* target, const GValue* value, double x, double y, gpointer data)
{
    COVRebarWork& work = *static_cast<COVRebarWork*>(data);
    // Memory running out while the drop is read or placed ends it with nothing placed; the
    // raise never unwinds through the toolkit's frames.
    bool done = false;
    // The words of memory running out are made before the drop's work, so that telling
    // them needs no more memory than showing them.
    std::string stopped;
    auto words = [&] { stopped = OVLocalized("There is not enough memory to finish the drop."); };
    ov::CallCatchNoMemory(words);
    auto drop = [&] { done = Drop(work, target, value, x, y); };
    if (!ov::CallCatchNoMemory(drop)) {
        auto end = [&] {
            work.drops.DraggingExited();
            PlaceMark(work);
        };
        ov::CallCatchNoMemory(end);
        // Told in words, not with a bell alone.
        work.host.TellDropStopped(stopped);
        return FALSE;
    }
    return done ? TRUE : FALSE;
}

GdkContentProvider* OnDragPrepare(GtkDragSource*, double, double, gpointer data)
{
    GtkWidget* widget = GTK_WIDGET(data);
    const COVRebarView& view = OVRebarButtonView(OV_REBAR_BUTTON(widget));
    if (view.itemKind == OVRebarItemKind::None)
        return nullptr;
    auto* entry = OV_TOOLBAR_DRAGGED_ENTRY(g_object_new(OV_TYPE_TOOLBAR_DRAGGED_ENTRY, nullptr));
    *entry->entry = OVToolbarDraggedEntryOf(view);
    DraggedEntry() = *entry->entry;
    GdkContentProvider* provider = gdk_content_provider_new_typed(OV_TYPE_TOOLBAR_DRAGGED_ENTRY, entry);
    g_object_unref(entry);
    return provider;
}

}  // namespace

namespace ov::gtk {

std::unique_ptr<COVRebarWork, void (*)(COVRebarWork*)> OVNewRebarWork(OvRebar* rebar, COVRebar& model, GtkWindow* window)
{
    std::unique_ptr<COVRebarWork, void (*)(COVRebarWork*)> work(new COVRebarWork(rebar, model, window),
                                                                 [](COVRebarWork* w) { delete w; });
    model.SetLists(&work->lists);
    GtkGesture* secondary = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(secondary), GDK_BUTTON_SECONDARY);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(secondary), GTK_PHASE_CAPTURE);
    g_signal_connect(secondary, "pressed", G_CALLBACK(OnSecondaryPressed), rebar);
    gtk_widget_add_controller(GTK_WIDGET(rebar), GTK_EVENT_CONTROLLER(secondary));

    GtkDropTarget* target = gtk_drop_target_new(G_TYPE_INVALID, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE));
    // Text as the bytes of its plain-text type, read as the pane's drop reads them; a string
    // only where a drag offers no such type.
    std::vector<GType> types{OV_TYPE_TOOLBAR_DRAGGED_ENTRY, OVDraggedTabType(), GDK_TYPE_FILE_LIST,
                             OVDroppedTextType(), G_TYPE_STRING};
    gtk_drop_target_set_gtypes(target, types.data(), types.size());
    gtk_drop_target_set_preload(target, TRUE);
    g_signal_connect(target, "enter", G_CALLBACK(OnDropMotion), work.get());
    g_signal_connect(target, "motion", G_CALLBACK(OnDropMotion), work.get());
    g_signal_connect(target, "leave", G_CALLBACK(OnDropLeave), work.get());
    g_signal_connect(target, "drop", G_CALLBACK(OnDrop), work.get());
    gtk_widget_add_controller(GTK_WIDGET(rebar), GTK_EVENT_CONTROLLER(target));
    return work;
}

void OVRebarValidate(COVRebarWork& work)
{
    work.actions.ValidateButtons();
    Redraw(work.rebar, work.actions.TakeChangedViews());
}

void OVRebarWorkClicked(COVRebarWork& work, OvRebarButton* button, bool dropDown)
{
    COVRebarView& view = const_cast<COVRebarView&>(OVRebarButtonView(button));
    if (dropDown)
        work.actions.ShowDropDownOf(view);
    else
        work.actions.ButtonClicked(view);
    OVRebarButtonChanged(button);
    OVRebarValidate(work);
}

void OVRebarAttachDragSource(COVRebarWork&, GtkWidget* button)
{
    GtkDragSource* source = gtk_drag_source_new();
    gtk_drag_source_set_actions(source, GDK_ACTION_MOVE);
    g_signal_connect(source, "prepare", G_CALLBACK(OnDragPrepare), button);
    g_signal_connect(source, "drag-end", G_CALLBACK(+[](GtkDragSource*, GdkDrag*, gboolean, gpointer) {
                         DraggedEntry().reset();
                     }),
                     nullptr);
    gtk_widget_add_controller(button, GTK_EVENT_CONTROLLER(source));
}

void OVRebarPlaceMark(COVRebarWork& work)
{
    if (!work.mark || !gtk_widget_get_visible(work.mark))
        return;
    const COVRect& frame = work.drops.InsertMark().frame;
    const GtkAllocation box{int(std::lround(frame.x)), int(std::lround(frame.y)), 2, int(std::lround(frame.height))};
    gtk_widget_size_allocate(work.mark, &box, -1);
}

void OVRebarWorkForgetWindow(COVRebarWork& work)
{
    work.host.ForgetWindow();
}

GtkWindow* OVRebarWorkWindow(OvRebar* rebar)
{
    return OVRebarWorkOf(rebar).host.Window();
}

COVRebarActions& OVRebarActionsOf(OvRebar* rebar)
{
    return OVRebarWorkOf(rebar).actions;
}

int OVRebarLastDragOperation(OvRebar* rebar)
{
    return OVRebarWorkOf(rebar).lastOperation;
}

GtkWidget* OVRebarInsertMark(OvRebar* rebar)
{
    return OVRebarWorkOf(rebar).mark;
}

void OVRebarTakeDroppedText(const COVDroppedText& dropped, COVToolbarDrag& drag, std::string* failure)
{
    TakeDroppedText(dropped, drag, failure);
}

}  // namespace ov::gtk
