// The menu editor's tree on screen (see menu_outline.h).

#include "app/commands/menus/gtk/menu_outline.h"

#include "app/commands/command_registry.h"
#include "app/commands/menus/custom_menus.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/shell/beep.h"
#include "app/shell/strings.h"
#include "app/shell/gtk/popover_hold.h"

#include <algorithm>
#include <climits>
#include <new>
#include <string>

namespace ov::gtk {

namespace {

constexpr int RefusedBeep = 2;
// The offset keeps entry 0 apart from "no data": entry 0 is stored as 1, while a missing key reads
// as null, so 0 - 1 gives -1.
constexpr const char* IndexKey = "ov-menu-index";  // index + 1 on a row's expander

// Gives the entry index behind a list item, or -1 for null or a foreign type. A tree row wraps a
// string object, so the function calls itself once on the inner item; the string holds the decimal
// index that ChildrenModel wrote, such as "7" for entry 7.
int64_t IndexOfItem(gpointer item)
{
    if (GTK_IS_TREE_LIST_ROW(item)) {
        // gtk_tree_list_row_get_item hands over a reference, which is dropped once the index has
        // been read.
        GObject* inner = G_OBJECT(gtk_tree_list_row_get_item(GTK_TREE_LIST_ROW(item)));
        const int64_t index = IndexOfItem(inner);
        g_clear_object(&inner);
        return index;
    }
    if (!GTK_IS_STRING_OBJECT(item))
        return -1;
    return std::stoll(gtk_string_object_get_string(GTK_STRING_OBJECT(item)));
}

int64_t IndexOfRowWidget(GtkWidget* widget)
{
    return widget ? int64_t(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(widget), IndexKey))) - 1 : -1;
}

// The GAction name of a command ("IDC_DELETE" is "IDC-DELETE": names take no "_").
std::string ActionNameOf(std::string_view command)
{
    // PopUpTreeMenu turns each "-" back into "_" to find the command, so the round trip holds for
    // ids that contain no "-" of their own.
    std::string name(command);
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

// The widget below (or at) widget that stands for a row, or null.
GtkWidget* RowWidgetAt(GtkWidget* widget, GtkWidget* list)
{
    // Walks from the widget up to the list. The first child is looked at as well because the index
    // sits on the expander, while a hit on a row's padding finds the list's own row widget, whose
    // child the expander is.
    for (GtkWidget* w = widget; w && w != list; w = gtk_widget_get_parent(w)) {
        if (IndexOfRowWidget(w) >= 0)
            return w;
        if (GtkWidget* child = gtk_widget_get_first_child(w); child && IndexOfRowWidget(child) >= 0)
            return child;
    }
    return nullptr;
}

// Depth-first search for the expander that carries the index. Unmapped widgets are passed over,
// since the list view may keep row widgets that it is not showing.
GtkWidget* FindRow(GtkWidget* root, int64_t index)
{
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        if (IndexOfRowWidget(child) == index && gtk_widget_get_mapped(child))
            return child;
        if (GtkWidget* found = FindRow(child, index))
            return found;
    }
    return nullptr;
}

/// The widgets of a row. GTK 4.8's editable label answers a focus-out by a timer that reads
/// its focus controller without holding it: a label destroyed meanwhile (its row rebuilt, the
/// window closed) would be read after it was freed. The row holds its label and lets it go a
/// second after the row itself goes.
struct CRowParts {
    GtkWidget* editable = nullptr;
    GtkWidget* separator = nullptr;
    std::string startText;

    ~CRowParts()
    {
        // The timer takes over the reference that Setup took with g_object_ref_sink. It is given
        // the label itself and not this struct, which is gone by the time the timer fires.
        if (editable)
            g_timeout_add_full(G_PRIORITY_LOW, 1000, [](gpointer data) -> gboolean {
                g_object_unref(data);
                return G_SOURCE_REMOVE;
            }, editable, nullptr);
    }
};

/// Runs f, which the toolkit called back into: memory running out ends it with a beep (an
/// exception must not pass through the toolkit's C frames).
template <typename F>
void Guarded(F&& f)
{
    // When f is cut short, the caller's variables keep the values they had before the call:
    // KeyPressed's caller then reports the key as handled, and Paste counts as not pasted.
    try {
        f();
    } catch (const std::bad_alloc&) {
        OVBeep(RefusedBeep);
    }
}

}  // namespace

// The toolkit's callbacks, friends of the outline.
struct COutlineParts {
    // Called by the tree model to learn what lies below a row. Null makes the row a leaf without
    // an arrow; a popup without entries gets an empty list instead and so still counts as
    // expandable.
    static GListModel* CreateChildren(gpointer item, gpointer data)
    {
        const auto* self = static_cast<const OVMenuOutline*>(data);
        const int64_t index = IndexOfItem(item);
        const std::vector<ov::CMenuEntry>& entries = self->m_editor->Entries();
        if (index < 0 || size_t(index) >= entries.size() || !OVMenuEntryIsPopup(entries[size_t(index)]))
            return nullptr;
        return self->ChildrenModel(index);
    }

    // Builds the widgets of one reusable row, without content: Bind fills them and may do so many
    // times for different entries. Both an editable label and a plain label are made, and Bind
    // shows the one that fits the entry.
    static void Setup(GtkSignalListItemFactory*, GtkListItem* item, gpointer data)
    {
        auto* self = static_cast<OVMenuOutline*>(data);
        GtkWidget* expander = gtk_tree_expander_new();
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        auto* parts = new CRowParts;
        // Sinking the floating reference makes it the row parts' own, so the label survives its
        // removal from the box until CRowParts lets go of it.
        parts->editable = GTK_WIDGET(g_object_ref_sink(gtk_editable_label_new("")));
        gtk_widget_set_hexpand(parts->editable, TRUE);
        // A click selects the row; only the rename command puts the focus into a label.
        gtk_widget_set_focus_on_click(parts->editable, FALSE);
        parts->separator = gtk_label_new("");
        gtk_label_set_xalign(GTK_LABEL(parts->separator), 0);
        gtk_widget_add_css_class(parts->separator, "dim-label");
        gtk_box_append(GTK_BOX(box), parts->editable);
        gtk_box_append(GTK_BOX(box), parts->separator);
        gtk_tree_expander_set_child(GTK_TREE_EXPANDER(expander), box);
        // The parts belong to the expander and are deleted with it; the handlers find them again
        // by this key.
        g_object_set_data_full(G_OBJECT(expander), "ov-menu-parts", parts, [](gpointer p) { delete static_cast<CRowParts*>(p); });
        // The label outlives its row by a second and may end editing after the outline went:
        // the handler holds the outline weakly.
        g_signal_connect_data(parts->editable, "notify::editing", G_CALLBACK(+[](GtkEditableLabel* label, GParamSpec*, gpointer data) {
            const std::shared_ptr<OVMenuOutline> outline = static_cast<std::weak_ptr<OVMenuOutline>*>(data)->lock();
            if (!outline)
                return;
            // The row is looked up from the label at the time of the signal. After Unbind has
            // cleared the index nothing is found, and the edit ends without a rename.
            GtkWidget* row = RowWidgetAt(GTK_WIDGET(label), GTK_WIDGET(outline->m_list));
            auto* parts = row ? static_cast<CRowParts*>(g_object_get_data(G_OBJECT(row), "ov-menu-parts")) : nullptr;
            if (!parts)
                return;
            const std::string text = gtk_editable_get_text(GTK_EDITABLE(label));
            // This signal comes at both ends of an edit. At the start the text is remembered; at
            // the end it is compared with that, so an unchanged name causes no rename.
            if (gtk_editable_label_get_editing(label)) {
                parts->startText = text;
                return;
            }
            if (text == parts->startText)
                return;  // Escape, or nothing typed
            // The rows are made again by the rename: not inside the label's own signal, and
            // after the idle in which a label that lost the focus finishes (it must not be
            // gone by then).
            struct CRename {
                std::weak_ptr<OVMenuOutline> outline;
                int64_t index;
                std::string text;
            };
            // The index and text are copied into CRename because the row may be bound to another
            // entry, or be gone, before the idle runs.
            g_idle_add_full(G_PRIORITY_LOW, [](gpointer data) -> gboolean {
                const auto* rename = static_cast<CRename*>(data);
                if (auto self = rename->outline.lock())
                    Guarded([&] {
                        // RenameSelected works on the editor's selection, which may have moved
                        // meanwhile: clicking another row is a common way to end an edit. The
                        // edited entry is therefore selected again first.
                        if (self->m_editor->SelectedIndex() != rename->index)
                            self->m_editor->SetSelectedIndex(rename->index);
                        self->m_editor->RenameSelected(Utf8ToU16(rename->text));
                    });
                return G_SOURCE_REMOVE;
            }, new CRename {outline, IndexOfRowWidget(row), text}, [](gpointer data) { delete static_cast<CRename*>(data); });
        }), new std::weak_ptr<OVMenuOutline>(self->weak_from_this()),
                              [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<OVMenuOutline>*>(data); }, GConnectFlags(0));
        // Dragging a row: its entry's index under the private type.
        GtkDragSource* source = gtk_drag_source_new();
        gtk_drag_source_set_actions(source, GDK_ACTION_MOVE);
        // Returning null here refuses the drag, which happens for a row that is not bound to an
        // entry.
        g_signal_connect(source, "prepare", G_CALLBACK(+[](GtkDragSource* source, double, double, gpointer data) -> GdkContentProvider* {
            auto* self = static_cast<OVMenuOutline*>(data);
            const int64_t index = IndexOfRowWidget(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(source)));
            if (index < 0)
                return nullptr;
            // The drop handlers read the dragged entry from this member and do not decode the
            // bytes offered below; those give the drag a content type that the drop target can
            // match.
            self->m_dragIndex = index;
            const std::string text = std::to_string(index);
            GBytes* bytes = g_bytes_new(text.data(), text.size());
            GdkContentProvider* provider = gdk_content_provider_new_for_bytes(OVMenuItemMime, bytes);
            g_bytes_unref(bytes);
            return provider;
        }), self);
        // The drag object is kept as an identity, by which the drop target recognises a drag that
        // began in this outline.
        g_signal_connect(source, "drag-begin", G_CALLBACK(+[](GtkDragSource*, GdkDrag* drag, gpointer data) {
            static_cast<OVMenuOutline*>(data)->m_drag = drag;
        }), self);
        // Runs after a drop and after a cancelled drag alike, so no later drop can match the old
        // drag. A move that is still waiting in its idle has its own copy of the index.
        g_signal_connect(source, "drag-end", G_CALLBACK(+[](GtkDragSource*, GdkDrag*, gboolean, gpointer data) {
            auto* self = static_cast<OVMenuOutline*>(data);
            self->m_drag = nullptr;
            self->m_dragIndex = -1;
        }), self);
        gtk_widget_add_controller(expander, GTK_EVENT_CONTROLLER(source));
        gtk_list_item_set_child(item, expander);
    }

    // Puts one entry into a row that Setup made. The widgets may have shown another entry before,
    // so the index, both visibilities and the text are set anew.
    static void Bind(GtkSignalListItemFactory*, GtkListItem* item, gpointer data)
    {
        auto* self = static_cast<OVMenuOutline*>(data);
        GtkWidget* expander = gtk_list_item_get_child(item);
        GtkTreeListRow* row = GTK_TREE_LIST_ROW(gtk_list_item_get_item(item));
        gtk_tree_expander_set_list_row(GTK_TREE_EXPANDER(expander), row);
        const int64_t index = IndexOfItem(row);
        // Must match the reading in IndexOfRowWidget, which subtracts the 1 again. An index of -1
        // is stored as 0, the same as no data.
        g_object_set_data(G_OBJECT(expander), IndexKey, GSIZE_TO_POINTER(size_t(index + 1)));
        auto* parts = static_cast<CRowParts*>(g_object_get_data(G_OBJECT(expander), "ov-menu-parts"));
        const std::vector<ov::CMenuEntry>& entries = self->m_editor->Entries();
        // The range check comes first because the index was read from a string in the model, and
        // the entries may have become fewer since that was written.
        const bool separator = index >= 0 && size_t(index) < entries.size() && OVMenuEntryIsSeparator(entries[size_t(index)]);
        const std::string name = U16ToUtf8(self->m_editor->NameAt(index));
        gtk_widget_set_visible(parts->editable, !separator);
        gtk_widget_set_visible(parts->separator, separator);
        if (separator) {
            gtk_label_set_text(GTK_LABEL(parts->separator), name.c_str());
        } else {
            // A reused label may still be in edit mode. Ending that without a commit restores its
            // former text, so the editing handler sees no change and queues no rename under the
            // new index.
            gtk_editable_label_stop_editing(GTK_EDITABLE_LABEL(parts->editable), FALSE);
            gtk_editable_set_text(GTK_EDITABLE(parts->editable), name.c_str());
        }
    }

    // Takes the entry's index off the widget, so that FindRow and the handlers on the row do not
    // mistake a recycled widget for the entry it last showed.
    static void Unbind(GtkSignalListItemFactory*, GtkListItem* item, gpointer)
    {
        GtkWidget* expander = gtk_list_item_get_child(item);
        g_object_set_data(G_OBJECT(expander), IndexKey, nullptr);
        gtk_tree_expander_set_list_row(GTK_TREE_EXPANDER(expander), nullptr);
    }
};

std::shared_ptr<OVMenuOutline> OVMenuOutline::InitWithScrollView(GtkScrolledWindow* scroll, std::shared_ptr<OVMenuEditor> editor)
{
    // The shared_ptr has to exist before Build runs, since Build reads the clipboard with
    // weak_from_this, and the row setup uses it too.
    std::shared_ptr<OVMenuOutline> outline(new OVMenuOutline);
    outline->m_editor = std::move(editor);
    outline->Build(scroll);
    // The scroll view keeps the outline alive.
    g_object_set_data_full(G_OBJECT(scroll), "ov-menu-outline", new std::shared_ptr<OVMenuOutline>(outline),
                           [](gpointer p) { delete static_cast<std::shared_ptr<OVMenuOutline>*>(p); });
    return outline;
}

OVMenuOutline::~OVMenuOutline()
{
    if (m_editor) {
        m_editor->OnReload = nullptr;
        m_editor->OnReloadRow = nullptr;
        m_editor->OnSelected = nullptr;
        m_editor->OnCopyText = nullptr;
        m_editor->OnClipboardText = nullptr;
        m_editor->OnStartRename = nullptr;
    }
    // m_tree is a borrowed pointer that the selection keeps alive. Its handler has to go first,
    // because taking the model out of the selection below may free the tree.
    if (m_tree)
        g_signal_handlers_disconnect_by_data(m_tree, this);
    if (m_selection) {
        g_signal_handlers_disconnect_by_data(m_selection, this);
        gtk_single_selection_set_model(m_selection, nullptr);  // its children's maker names this outline
    }
    g_clear_object(&m_selection);
    g_clear_object(&m_actions);
}

// Creates the list and wires it to the editor. The order matters: the selection must exist before
// the list and Reload, the list before its actions and controllers, and the first rows before a
// selection can be shown.
void OVMenuOutline::Build(GtkScrolledWindow* scroll)
{
    m_scroll = scroll;
    m_selection = gtk_single_selection_new(nullptr);
    // Without these two settings the selection would pick a row by itself when a model is set and
    // could not go back to none; the editor uses -1 for no selection.
    gtk_single_selection_set_autoselect(m_selection, FALSE);
    gtk_single_selection_set_can_unselect(m_selection, TRUE);
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    g_signal_connect(factory, "setup", G_CALLBACK(COutlineParts::Setup), this);
    g_signal_connect(factory, "bind", G_CALLBACK(COutlineParts::Bind), this);
    g_signal_connect(factory, "unbind", G_CALLBACK(COutlineParts::Unbind), this);
    // The list takes a reference of its own; the outline keeps one while it lives.
    m_list = GTK_LIST_VIEW(gtk_list_view_new(GTK_SELECTION_MODEL(g_object_ref(m_selection)), factory));
    gtk_scrolled_window_set_policy(scroll, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_child(scroll, GTK_WIDGET(m_list));
    // Carries a selection made by the user to the editor. Changes the outline makes itself, in
    // Reload and ShowSelection, are held back by m_bSyncing, or they would return to the editor as
    // if the user had made them.
    g_signal_connect(m_selection, "notify::selected", G_CALLBACK(+[](GtkSingleSelection* selection, GParamSpec*, gpointer data) {
        auto* self = static_cast<OVMenuOutline*>(data);
        if (self->m_bSyncing)
            return;
        const guint position = gtk_single_selection_get_selected(selection);
        // The position counts the rows now in the tree, not entries, so the item is fetched to
        // learn its entry. g_list_model_get_item returns a new reference, hence the clear below.
        GObject* row = position == GTK_INVALID_LIST_POSITION ? nullptr : G_OBJECT(g_list_model_get_item(G_LIST_MODEL(selection), position));
        const int64_t index = row ? IndexOfItem(row) : -1;
        g_clear_object(&row);
        Guarded([&] { self->m_editor->SelectionChangedByView(index); });
    }), this);
    g_signal_connect(m_list, "activate", G_CALLBACK(+[](GtkListView*, guint position, gpointer data) {
        auto* self = static_cast<OVMenuOutline*>(data);
        GObject* row = G_OBJECT(g_list_model_get_item(G_LIST_MODEL(self->m_selection), position));
        const int64_t index = row ? IndexOfItem(row) : -1;
        g_clear_object(&row);
        const std::vector<ov::CMenuEntry>& entries = self->m_editor->Entries();
        // Activating a popup does nothing here; other entries go to doubleClicked, if the owner
        // has set it.
        if (index >= 0 && size_t(index) < entries.size() && !OVMenuEntryIsPopup(entries[size_t(index)]) && self->m_editor->doubleClicked)
            Guarded([&] { self->m_editor->doubleClicked(); });
    }), this);

    AddTreeActions();
    AddInput();
    AddDropTarget();
    TakeEditorHooks();
    // Reload leaves nothing selected, so the editor's selection is shown right after it.
    Reload();
    ShowSelection(m_editor->SelectedIndex());
    // Without a follow-up function this just sets m_bClipboardMayPaste, so the paste command has a
    // first answer once the clipboard has been read.
    ReadClipboard(nullptr);
}

// The context menu's commands as actions of the group "tree".
void OVMenuOutline::AddTreeActions()
{
    m_actions = g_simple_action_group_new();
    if (const std::optional<std::vector<COVMenuEntry>> menu = OVDialogTemplate::MenuNamed("IDR_TREE_POPUP"))
        for (const COVMenuEntry& entry : *menu) {
            // Entries of another kind, such as separators, have no command to run.
            if (entry.kind != COVMenuEntry::Kind::Item)
                continue;
            GSimpleAction* action = g_simple_action_new(ActionNameOf(entry.id).c_str(), nullptr);
            struct CCommand {
                OVMenuOutline* outline;
                std::string command;
            };
            g_signal_connect_data(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                const auto* command = static_cast<CCommand*>(data);
                Guarded([&] { command->outline->TreeCommand(command->command); });
            }), new CCommand {this, entry.id}, [](gpointer data, GClosure*) { delete static_cast<CCommand*>(data); }, GConnectFlags(0));
            g_action_map_add_action(G_ACTION_MAP(m_actions), G_ACTION(action));
            // The group took its own reference when the action was added, so the one from creation
            // is released.
            g_object_unref(action);
        }
    gtk_widget_insert_action_group(GTK_WIDGET(m_list), "tree", G_ACTION_GROUP(m_actions));
}

// Right click and keys.
void OVMenuOutline::AddInput()
{
    GtkGesture* click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_SECONDARY);
    g_signal_connect(click, "pressed", G_CALLBACK(+[](GtkGestureClick*, int, double x, double y, gpointer data) {
        Guarded([&] { static_cast<OVMenuOutline*>(data)->PopUpTreeMenu(x, y); });
    }), this);
    gtk_widget_add_controller(GTK_WIDGET(m_list), GTK_EVENT_CONTROLLER(click));
    GtkEventController* keys = gtk_event_controller_key_new();
    // handled starts as true, so a key whose command ran out of memory is still consumed and not
    // passed on to the list.
    g_signal_connect(keys, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) -> gboolean {
        bool handled = true;
        Guarded([&] { handled = static_cast<OVMenuOutline*>(data)->KeyPressed(keyval, state); });
        return handled;
    }), this);
    gtk_widget_add_controller(GTK_WIDGET(m_list), keys);
}

// Drops of this outline's own drags.
void OVMenuOutline::AddDropTarget()
{
    const char* mimes[] = {OVMenuItemMime};
    GdkContentFormats* formats = gdk_content_formats_new(mimes, 1);
    GtkDropTargetAsync* drop = gtk_drop_target_async_new(formats, GDK_ACTION_MOVE);
    g_signal_connect(drop, "accept", G_CALLBACK(+[](GtkDropTargetAsync*, GdkDrop* drop, gpointer data) -> gboolean {
        auto* self = static_cast<OVMenuOutline*>(data);
        // The number dragged is an index into this editor's entries, so a drag from another
        // outline must not match even though its type is the same. A drop from another program has
        // a null drag; testing m_drag first keeps two nulls from counting as equal.
        return self->m_drag && gdk_drop_get_drag(drop) == self->m_drag;
    }), this);
    // Used for both entering and moving. It asks the editor whether the entry may go to the place
    // under the pointer, so the cursor shows a refusal before the button is released.
    auto motion = +[](GtkDropTargetAsync*, GdkDrop* drop, double x, double y, gpointer data) -> GdkDragAction {
        auto* self = static_cast<OVMenuOutline*>(data);
        if (!self->m_drag || gdk_drop_get_drag(drop) != self->m_drag)
            return GdkDragAction(0);
        const std::optional<std::pair<int64_t, int64_t>> at = self->DropPlaceAt(x, y);
        return at && self->m_editor->PlaceOfDrop(self->m_dragIndex, at->first, at->second) ? GDK_ACTION_MOVE : GdkDragAction(0);
    };
    g_signal_connect(drop, "drag-enter", G_CALLBACK(motion), this);
    g_signal_connect(drop, "drag-motion", G_CALLBACK(motion), this);
    auto dropped = +[](GtkDropTargetAsync*, GdkDrop* drop, double x, double y, gpointer data) -> gboolean {
        auto* self = static_cast<OVMenuOutline*>(data);
        if (!self->m_drag || gdk_drop_get_drag(drop) != self->m_drag)
            return FALSE;
        // The place is worked out afresh from the final pointer position, and the answer is not
        // taken from the last motion.
        const std::optional<std::pair<int64_t, int64_t>> at = self->DropPlaceAt(x, y);
        const int64_t moved = self->m_dragIndex;
        const bool accepted = at && self->m_editor->PlaceOfDrop(moved, at->first, at->second);
        // The drag source waits for the finish call, so it is made for a refused drop too, then
        // with no action.
        gdk_drop_finish(drop, accepted ? GDK_ACTION_MOVE : GdkDragAction(0));
        if (!accepted)
            return FALSE;
        // The rows are made again by the move: after the drop's own signal.
        struct CDrop {
            std::weak_ptr<OVMenuOutline> outline;
            int64_t moved, parent, child;
        };
        // The place and index travel by value, because drag-end sets m_dragIndex back to -1,
        // possibly before this idle runs.
        g_idle_add_full(G_PRIORITY_LOW, [](gpointer data) -> gboolean {
            const auto* d = static_cast<CDrop*>(data);
            if (auto self = d->outline.lock())
                Guarded([&] { self->m_editor->AcceptDrop(d->moved, d->parent, d->child); });
            return G_SOURCE_REMOVE;
        }, new CDrop {self->weak_from_this(), moved, at->first, at->second}, [](gpointer data) { delete static_cast<CDrop*>(data); });
        return TRUE;
    };
    g_signal_connect(drop, "drop", G_CALLBACK(dropped), this);
    gtk_widget_add_controller(GTK_WIDGET(m_list), GTK_EVENT_CONTROLLER(drop));
}

// The editor's view hooks.
void OVMenuOutline::TakeEditorHooks()
{
    m_editor->OnReload = [this] { Reload(); };
    // The row number is ignored: the whole tree is rebuilt, which loses the selection, so the
    // selection is shown again.
    m_editor->OnReloadRow = [this](int64_t) { Reload(); ShowSelection(m_editor->SelectedIndex()); };
    m_editor->OnSelected = [this](int64_t index) { ShowSelection(index); };
    // The paste state is set straight from the text being copied, without waiting for the
    // clipboard to be read back.
    m_editor->OnCopyText = [this](const std::u16string& text) {
        m_bClipboardMayPaste = OVMenuTextMayPaste(text);
        gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(m_list)), U16ToUtf8(text).c_str());
    };
    // m_pasting holds a text just while Paste performs its command, so at other times the editor
    // is told there is none.
    m_editor->OnClipboardText = [this] { return m_pasting; };
    m_editor->OnClipboardMayPaste = [this] { return m_bClipboardMayPaste; };
    // Reports false when no label can take the edit: the list view makes widgets for the rows near
    // the visible part, so an entry scrolled far away or inside a collapsed popup has no row, and
    // a separator's label is hidden.
    m_editor->OnStartRename = [this](int64_t index) {
        GtkWidget* row = RowOf(index);
        auto* parts = row ? static_cast<CRowParts*>(g_object_get_data(G_OBJECT(row), "ov-menu-parts")) : nullptr;
        if (!parts || !gtk_widget_get_visible(parts->editable) || !gtk_widget_get_root(row))
            return false;
        gtk_widget_grab_focus(parts->editable);
        gtk_editable_label_start_editing(GTK_EDITABLE_LABEL(parts->editable));
        // The whole name is selected, so that typing replaces it.
        gtk_editable_select_region(GTK_EDITABLE(parts->editable), 0, -1);
        return true;
    };
}

// Lists the children of an entry as decimal index strings, with -1 for the top level; entries 3
// and 5 become "3" and "5". IndexOfItem reads them back. The caller receives the reference, which
// the tree model takes over in both uses.
GListModel* OVMenuOutline::ChildrenModel(int64_t parent) const
{
    GtkStringList* list = gtk_string_list_new(nullptr);
    for (int64_t child : m_editor->ChildrenOf(parent))
        gtk_string_list_append(list, std::to_string(child).c_str());
    return G_LIST_MODEL(list);
}

// Replaces the whole tree model with one for the editor's present entries. The old index strings
// may name other entries after an insert or a move, so they are not kept.
void OVMenuOutline::Reload()
{
    m_bSyncing = true;
    if (m_tree)
        g_signal_handlers_disconnect_by_data(m_tree, this);
    // The first FALSE makes the model's items tree rows and not bare strings, which Bind and the
    // loops over rows depend on. The second leaves new rows collapsed, so that the loop below
    // decides from the editor's state.
    m_tree = gtk_tree_list_model_new(ChildrenModel(-1), FALSE, FALSE, COutlineParts::CreateChildren, this, nullptr);
    gtk_single_selection_set_model(m_selection, G_LIST_MODEL(m_tree));
    // From here the selection is the owner and m_tree is a borrowed pointer, valid until the
    // selection gets another model.
    g_object_unref(m_tree);  // the selection holds it
    // The count is read again in each round because expanding a row inserts its children right
    // behind it. With a popup of two children and one more row, 2 rows become 4 at i = 0, and i =
    // 1 then visits the first child, so nested popups open too.
    for (guint i = 0; i < g_list_model_get_n_items(G_LIST_MODEL(m_tree)); ++i) {
        GtkTreeListRow* row = gtk_tree_list_model_get_row(m_tree, i);
        if (m_editor->IsExpanded(IndexOfItem(row)))
            gtk_tree_list_row_set_expanded(row, TRUE);
        g_object_unref(row);
    }
    // Connected after the loop, so restoring the expanded rows does not report back as the user's
    // doing.
    g_signal_connect_swapped(m_tree, "items-changed", G_CALLBACK(+[](OVMenuOutline* self) { self->ExpansionChanged(); }), this);
    gtk_single_selection_set_selected(m_selection, GTK_INVALID_LIST_POSITION);
    m_bSyncing = false;
}

// Finds where an entry stands among the tree's rows, or -1. With popup 0 collapsed over entries 1
// and 2, and entry 3 behind it, entry 3 is at position 1 while entry 1 has no position.
int64_t OVMenuOutline::PositionOf(int64_t index) const
{
    for (guint i = 0; index >= 0 && i < g_list_model_get_n_items(G_LIST_MODEL(m_tree)); ++i) {
        GtkTreeListRow* row = gtk_tree_list_model_get_row(m_tree, i);
        const int64_t at = IndexOfItem(row);
        g_object_unref(row);
        if (at == index)
            return i;
    }
    return -1;
}

// Brings the tree in line with the editor: opens the popups it holds as expanded, then selects and
// scrolls to the entry. An entry without a row clears the selection.
void OVMenuOutline::ShowSelection(int64_t index)
{
    m_bSyncing = true;
    for (guint i = 0; i < g_list_model_get_n_items(G_LIST_MODEL(m_tree)); ++i) {
        GtkTreeListRow* row = gtk_tree_list_model_get_row(m_tree, i);
        if (m_editor->IsExpanded(IndexOfItem(row)) && !gtk_tree_list_row_get_expanded(row))
            gtk_tree_list_row_set_expanded(row, TRUE);
        g_object_unref(row);
    }
    // Looked up after the expansion, since each opened popup shifts the rows below it.
    const int64_t position = PositionOf(index);
    gtk_single_selection_set_selected(m_selection, position < 0 ? GTK_INVALID_LIST_POSITION : guint(position));
    if (position >= 0)
        gtk_widget_activate_action(GTK_WIDGET(m_list), "list.scroll-to-item", "u", guint(position));
    m_bSyncing = false;
}

// Copies the tree's expanded state to the editor after the user opens or closes a popup. The rows
// are read afresh, as "items-changed" gives positions and not which popup it was.
void OVMenuOutline::ExpansionChanged()
{
    if (m_bSyncing)
        return;
    // The visible popups' states are the user's; a popup inside a collapsed one is collapsed.
    std::vector<int8_t> expanded(m_editor->Entries().size(), 0);
    for (guint i = 0; i < g_list_model_get_n_items(G_LIST_MODEL(m_tree)); ++i) {
        GtkTreeListRow* row = gtk_tree_list_model_get_row(m_tree, i);
        const int64_t index = IndexOfItem(row);
        // Entries without a row keep the 0 they started with. When popup 0 is closed over an open
        // popup 2, row 2 has left the tree, so 2 is set to collapsed as well.
        if (index >= 0 && size_t(index) < expanded.size())
            expanded[size_t(index)] = gtk_tree_list_row_get_expanded(row) ? 1 : 0;
        g_object_unref(row);
    }
    // The editor is told just about the entries whose state differs, so an event that changed no
    // expansion makes no calls.
    for (size_t i = 0; i < expanded.size(); ++i)
        if (m_editor->IsExpanded(int64_t(i)) != bool(expanded[i]))
            m_editor->SetExpanded(int64_t(i), expanded[i]);
}

GtkWidget* OVMenuOutline::RowOf(int64_t index) const
{
    return index < 0 ? nullptr : FindRow(GTK_WIDGET(m_list), index);
}

// Turns a pointer position into a parent entry and a place among its children. The parent is -1
// for the top level, and a place of -1 means onto the popup itself. Nullopt means there is no
// usable place, and the drop handlers then refuse.
std::optional<std::pair<int64_t, int64_t>> OVMenuOutline::DropPlaceAt(double x, double y) const
{
    GtkWidget* picked = gtk_widget_pick(GTK_WIDGET(m_list), x, y, GTK_PICK_DEFAULT);
    GtkWidget* row = RowWidgetAt(picked, GTK_WIDGET(m_list));
    if (!row)
        return std::pair<int64_t, int64_t> {-1, INT64_MAX};  // below the rows: after the last
    const int64_t index = IndexOfRowWidget(row);
    graphene_point_t at;
    const graphene_point_t point = GRAPHENE_POINT_INIT(float(x), float(y));
    // The pointer position is relative to the list and has to be made relative to the row, since
    // the tests below ask which part of the row it is in.
    if (!gtk_widget_compute_point(GTK_WIDGET(m_list), row, &point, &at))
        return std::nullopt;
    const double height = std::max(1, gtk_widget_get_height(row));
    const std::vector<ov::CMenuEntry>& entries = m_editor->Entries();
    if (index < 0 || size_t(index) >= entries.size())
        return std::nullopt;
    // The middle half of a popup's row drops into it, and the outer quarters drop beside it. With
    // a height of 40, y from 10 to 30 goes into the popup, 5 before it and 35 behind it.
    if (OVMenuEntryIsPopup(entries[size_t(index)]) && at.y >= height / 4 && at.y <= height * 3 / 4)
        return std::pair<int64_t, int64_t> {index, -1};
    const int64_t parent = m_editor->ParentOf(index);
    const std::vector<int64_t> siblings = m_editor->ChildrenOf(parent);
    // The place is counted with the dragged entry still where it was; the editor gets it in that
    // form.
    const int64_t position = std::find(siblings.begin(), siblings.end(), index) - siblings.begin();
    // For a sibling at position 2 in a row 40 high, y = 15 gives place 2 and y = 25 gives place 3.
    return std::pair<int64_t, int64_t> {parent, at.y < height / 2 ? position : position + 1};
}

GtkPopover* OVMenuOutline::PopUpTreeMenu(double x, double y)
{
    GtkWidget* row = RowWidgetAt(gtk_widget_pick(GTK_WIDGET(m_list), x, y, GTK_PICK_DEFAULT), GTK_WIDGET(m_list));
    // The menu's commands work on the editor's selection, so that moves to the clicked row before
    // the items are enabled or disabled. A click below the rows gives -1, no selection.
    m_editor->SetSelectedIndex(IndexOfRowWidget(row));
    m_editor->SelectionChangedByView(m_editor->SelectedIndex());
    const std::optional<std::vector<COVMenuEntry>> entries = OVDialogTemplate::MenuNamed("IDR_TREE_POPUP");
    if (!entries)
        return nullptr;
    GMenu* menu = g_menu_new();
    GMenu* section = g_menu_new();
    // Closes the current section and begins the next. Empty sections are left out, so a separator
    // at the start or two in a row add nothing. The menu holds its own reference to an appended
    // section, so ours is dropped either way.
    auto flush = [&] {
        if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0)
            g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
        g_object_unref(section);
        section = g_menu_new();
    };
    // Enables each action by what the editor can do now. The action names are turned back into
    // command ids, the reverse of ActionNameOf.
    auto update = [this] {
        gchar** names = g_action_group_list_actions(G_ACTION_GROUP(m_actions));
        for (gchar** name = names; name && *name; ++name) {
            std::string command = *name;
            std::replace(command.begin(), command.end(), '-', '_');
            g_simple_action_set_enabled(G_SIMPLE_ACTION(g_action_map_lookup_action(G_ACTION_MAP(m_actions), *name)),
                                        m_editor->CanPerform(command));
        }
        g_strfreev(names);
    };
    for (const COVMenuEntry& entry : *entries) {
        if (entry.kind != COVMenuEntry::Kind::Item) {
            flush();
            continue;
        }
        std::string title = OVTemplateLabel(entry.title);
        // A single "_" in a menu label marks a mnemonic, so those in the title are doubled to show
        // as text. "a_b" becomes "a__b", and the search goes on behind both, at + 2, or it would
        // find the inserted one again without end.
        for (size_t at = title.find('_'); at != std::string::npos; at = title.find('_', at + 2))
            title.insert(at, 1, '_');
        g_menu_append(section, title.c_str(), ("tree." + ActionNameOf(entry.id)).c_str());
    }
    flush();
    // flush leaves a fresh, empty section behind each time, so the last one is released here.
    g_object_unref(section);
    update();
    // The paste item as the clipboard is now.
    ReadClipboard([update](const char*) { update(); });
    GtkWidget* popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(menu));
    g_object_unref(menu);
    // A popover parented by hand is not removed by the toolkit when it closes, hence the handler
    // for "closed" below.
    gtk_widget_set_parent(popover, GTK_WIDGET(m_list));
    gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
    gtk_widget_set_halign(popover, GTK_ALIGN_START);
    const GdkRectangle at {int(x), int(y), 1, 1};
    gtk_popover_set_pointing_to(GTK_POPOVER(popover), &at);
    g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover* p, gpointer) {
        // Unparenting waits until the signal has finished, as it can destroy the popover. The
        // extra reference keeps the object valid until the idle has run, and the parent is tested
        // because the popover may have been detached by then.
        g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
            if (gtk_widget_get_parent(GTK_WIDGET(data)))
                gtk_widget_unparent(GTK_WIDGET(data));
            g_object_unref(data);
            return G_SOURCE_REMOVE;
        }, g_object_ref(p), nullptr);
    }), nullptr);
    ov::gtk::PopUpHeld(GTK_POPOVER(popover));
    return GTK_POPOVER(popover);
}

// Runs a command from the menu or the keyboard. The four listed here are offered to hostCommand
// first, if it is set and the editor allows them; when the host declines, they go on to the editor
// like the rest.
bool OVMenuOutline::TreeCommand(std::string_view command)
{
    const bool host = command == "IDC_INSERT_ABOVE" || command == "IDC_INSERT_BELOW" || command == "IDC_INSERT_RIGHT" ||
                      command == "IDC_PROPERTIES";
    if (host && hostCommand && m_editor->CanPerform(command) && hostCommand(command))
        return true;
    // True here means the paste was started, not that it succeeded: the text arrives later, and
    // Paste beeps by itself if the editor refuses.
    if (command == "ID_EDIT_PASTE") {
        Paste();
        return true;
    }
    const bool done = m_editor->Perform(command);
    if (!done)
        OVBeep(RefusedBeep);
    return done;
}

// The clipboard is read asynchronously, so the real paste happens in the callback. There the text
// is put into m_pasting, from which the editor fetches it through OnClipboardText while it
// performs the command.
void OVMenuOutline::Paste()
{
    ReadClipboard([weak = weak_from_this()](const char* text) {
        auto self = weak.lock();
        if (!self)
            return;
        bool pasted = false;
        Guarded([&] {
            // Converted only now, for the paste, and let go after it.
            self->m_pasting = text ? std::optional(Utf8ToU16(text)) : std::nullopt;
            pasted = self->m_editor->Perform("ID_EDIT_PASTE");
        });
        // Outside the guarded part, so the text is also let go when memory ran out in the middle
        // of the paste.
        self->m_pasting.reset();
        if (!pasted)
            OVBeep(RefusedBeep);
    });
}

// Reads the clipboard's text, updates m_bClipboardMayPaste and then calls the given function,
// which may be empty. The text is null when there is none or the read failed, and it is valid
// during the call alone.
void OVMenuOutline::ReadClipboard(std::function<void(const char* text)> then)
{
    struct CRead {
        std::weak_ptr<OVMenuOutline> outline;
        std::function<void(const char*)> then;
    };
    GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(m_list));
    gdk_clipboard_read_text_async(clipboard, nullptr, [](GObject* source, GAsyncResult* result, gpointer data) {
        // Ownership of the request is taken at once, so it is freed on each way out, including
        // when the outline has gone.
        std::unique_ptr<CRead> read(static_cast<CRead*>(data));
        // The read is finished even without an outline, since the text it returns has to be freed.
        char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
        if (auto self = read->outline.lock()) {
            self->m_bClipboardMayPaste = text && OVMenuTextMayPaste(std::string_view(text));
            if (read->then)
                Guarded([&] { read->then(text); });
        }
        g_free(text);
    }, new CRead {weak_from_this(), std::move(then)});
}

bool OVMenuOutline::KeyPressed(guint keyval, GdkModifierType state)
{
    // Combinations with Alt or Super are left to the window and the desktop.
    if (state & (GDK_ALT_MASK | GDK_SUPER_MASK))
        return false;
    const bool control = state & GDK_CONTROL_MASK;
    if (!control && (keyval == GDK_KEY_BackSpace || keyval == GDK_KEY_Delete || keyval == GDK_KEY_KP_Delete)) {
        // Shift widens the deletion to the command for all entries. The key counts as handled even
        // if the editor refuses, as TreeCommand has already beeped.
        TreeCommand((state & GDK_SHIFT_MASK) ? "ID_DELETE_ALL" : "IDC_DELETE");
        return true;
    }
    if (control && !(state & GDK_SHIFT_MASK)) {
        // With Caps Lock on, the key value arrives as a capital letter, so it is lowered before
        // the comparison.
        switch (gdk_keyval_to_lower(keyval)) {
        case GDK_KEY_c:
            // The comma drops the command's result: a refused copy or cut beeps, but the key is
            // still consumed.
            return TreeCommand("ID_EDIT_COPY"), true;
        case GDK_KEY_x:
            return TreeCommand("ID_EDIT_CUT"), true;
        case GDK_KEY_v:
            Paste();
            return true;
        default:
            break;
        }
    }
    // Other keys go on to the list view, which has its own handling for moving through the rows.
    return false;
}

}  // namespace ov::gtk
