// The batch list editor on the two batch pages, its pop-ups and the batch options dialog.

#include "app/find/gtk/batch_list.h"

#include "app/dialogs/gtk/alerts.h"
#include "app/dialogs/gtk/dialog_controller.h"
#include "app/dialogs/model/dialog_text.h"
#include "app/dialogs/model/list_menu_items.h"
#include "app/documents/gtk/document_window.h"
#include "app/find/batch_panel.h"
#include "app/find/list_file_fields.h"
#include "app/shell/beep.h"
#include "app/shell/folder_access.h"
#include "app/shell/gtk/gobject_ptr.h"
#include "app/shell/gtk/window_frame.h"
#include "app/shell/strings.h"
#include "core/search/find_flags.h"

#include <algorithm>
#include <utility>

namespace ov::gtk {
namespace {

using CWeak = std::weak_ptr<OVBatchList>;

/// The display text of a string-table entry, else of the English text.
std::string EntryText(uint32_t number, std::string_view english)
{
    const std::string text = OVResourceString(number);
    return OVDialogText(text.empty() ? OVLocalized(english) : text);
}

/// The display title of a control of view (trimmed), or empty.
std::string TitleOfControl(OvDialogView* view, std::string_view id)
{
    GtkWidget* control = view ? Control(view, id) : nullptr;
    GtkLabel* label = control ? TextLabelOf(control) : nullptr;
    std::string text = label ? gtk_label_get_text(label) : "";
    const size_t first = text.find_first_not_of(" \t\n");
    const size_t last = text.find_last_not_of(" \t\n");
    // For "  Add \n", first is 2 and last is 4, so substr(2, 3) gives "Add". A text of blanks only
    // leaves both at npos, and the test returns an empty string before the length is worked out.
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

/// The filters of the open and save panels: "*.tsv" files, and plain text.
void AddListFilters(GtkFileChooser* chooser)
{
    // A file passes the filter when either rule matches, the name pattern or the MIME type. The
    // chooser takes its own reference to each filter, so the one from gtk_file_filter_new is
    // dropped after adding.
    GtkFileFilter* tsv = gtk_file_filter_new();
    gtk_file_filter_set_name(tsv, OVLocalized("Tab-separated lists (*.tsv)").c_str());
    gtk_file_filter_add_pattern(tsv, "*.tsv");
    gtk_file_filter_add_mime_type(tsv, "text/tab-separated-values");
    gtk_file_chooser_add_filter(chooser, tsv);
    g_object_unref(tsv);
    GtkFileFilter* text = gtk_file_filter_new();
    gtk_file_filter_set_name(text, OVLocalized("Plain text").c_str());
    gtk_file_filter_add_mime_type(text, "text/plain");
    gtk_file_chooser_add_filter(chooser, text);
    g_object_unref(text);
}

/// The message in the batch panel's line and in an alert over window ("batch-list-refusal");
/// a beep when there is no window or no message.
void RefuseOver(GtkWindow* window, const std::string& message)
{
    // The panel's line is set first, even with an empty message, so it is up to date whether the
    // alert or the beep follows.
    OVBatchPanel::Shared().ShowMessage(message, true);
    if (message.empty() || !window) {
        OVBeep(2);
        return;
    }
    // The words over the list's window, where the user is looking.
    GtkWidget* alert =
        gtk_message_dialog_new(window, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s", message.c_str());
    gtk_widget_set_name(alert, "batch-list-refusal");
    // A message dialog stays open after its response until it is destroyed. Closing it by Escape
    // or the title bar is a response too, so this one handler ends it in each case.
    g_signal_connect(alert, "response", G_CALLBACK(+[](GtkDialog* self, int, gpointer) { OVDestroyGivingKeysToParent(GTK_WINDOW(self)); }), nullptr);
    gtk_window_present(GTK_WINDOW(alert));
}

/// A file panel modal over parent; done gets the chosen path (never called after Cancel).
void RunFilePanel(GtkWindow* parent, GtkFileChooserAction action, const std::string& title, bool listFilters,
                  const char* suggestedName, std::function<void(const std::string& path)> done)
{
    // A native chooser is no widget and no toolkit list owns it: the reference made here keeps it
    // alive while the panel is open, and the response handler gives it up. Dropping it at the end
    // of this function would take the panel away.
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), parent, action, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    if (listFilters)
        AddListFilters(GTK_FILE_CHOOSER(chooser));
    if (suggestedName)
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), suggestedName);
    using CDone = std::function<void(const std::string&)>;
    // The callback is copied to the heap because this function returns before the user answers.
    // The signal's closure owns that copy and deletes it together with the handler.
    g_signal_connect_data(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* self, int response, gpointer data) {
                              // The callback is moved into a local, so it can run only once and no
                              // longer depends on the closure's storage when the chooser is
                              // released below.
                              CDone done = std::exchange(*static_cast<CDone*>(data), nullptr);
                              std::string path;
                              if (response == GTK_RESPONSE_ACCEPT) {
                                  // A chosen file without a local path, such as one on some remote
                                  // locations, gives a null from g_file_get_path. The path then
                                  // stays empty and done is not called, the same as after Cancel.
                                  GObjectPtr<GFile> file = GObjectPtr<GFile>::Take(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(self)));
                                  if (file)
                                      if (char* p = g_file_get_path(file.Get())) {
                                          path = p;
                                          g_free(p);
                                      }
                              }
                              g_object_unref(self);
                              // The callback runs last, after the chooser's reference is gone,
                              // since it may itself put up an alert or a question over the same
                              // window.
                              if (done && !path.empty())
                                  done(path);
                          }),
                          new CDone(std::move(done)), [](gpointer data, GClosure*) { delete static_cast<CDone*>(data); },
                          GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

/// The paths of file URIs (others skipped).
std::vector<std::string> PathsOfUris(const std::vector<std::string>& uris)
{
    std::vector<std::string> paths;
    for (const std::string& uri : uris) {
        GObjectPtr<GFile> file = GObjectPtr<GFile>::Take(g_file_new_for_uri(uri.c_str()));
        if (char* path = g_file_get_path(file.Get())) {
            paths.emplace_back(path);
            g_free(path);
        }
    }
    return paths;
}

/// Adds an action of the menu's group running run, held weakly by the caller's block; a
/// boolean state shows a check mark.
void AddMenuAction(OVMenu& menu, GMenu* section, const std::string& name, const std::string& title, bool enabled,
                   std::optional<bool> checked, std::function<void()> run)
{
    // An empty checked and a false one differ: empty makes a plain row with no state, false makes
    // a row that can show a check mark but has none. Because a handler is connected to "activate",
    // GLib does not toggle the state itself, so it stays as it was when the menu was built.
    GSimpleAction* action = checked ? g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(*checked))
                                    : g_simple_action_new(name.c_str(), nullptr);
    g_simple_action_set_enabled(action, enabled);
    using CRun = std::function<void()>;
    g_signal_connect_data(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                              // The callable is copied before it runs, which keeps it and what it
                              // captured alive even if running it takes down the menu and this
                              // action.
                              const CRun run = *static_cast<CRun*>(data);
                              if (run)
                                  run();
                          }),
                          new CRun(std::move(run)), [](gpointer data, GClosure*) { delete static_cast<CRun*>(data); },
                          GConnectFlags(0));
    // An action added under a name already in the group replaces the earlier one, so names must be
    // unique within one menu.
    g_action_map_add_action(G_ACTION_MAP(menu.actions.Get()), G_ACTION(action));
    g_object_unref(action);
    // The row and its action are tied only by this text, the group prefix, a dot and the name. If
    // the two names differed, the row would find no action and stay insensitive.
    const std::string detailed = std::string(OVListMenuPrefix) + "." + name;
    GMenuItem* item = g_menu_item_new(title.c_str(), detailed.c_str());
    g_menu_append_item(section, item);
    g_object_unref(item);
}

/// A widget held weakly by the blocks of its own menus (which it keeps alive).
class CWeakWidget {
public:
    explicit CWeakWidget(GtkWidget* widget) { g_weak_ref_init(&m_ref, widget); }
    ~CWeakWidget() { g_weak_ref_clear(&m_ref); }
    // GLib records the address of m_ref, so the object must stay where it was built. The menu
    // blocks share one instance through a shared_ptr instead of copying it.
    CWeakWidget(const CWeakWidget&) = delete;
    CWeakWidget& operator=(const CWeakWidget&) = delete;
    /// The widget's window, or null (also when the widget is gone).
    GtkWindow* Window()
    {
        // g_weak_ref_get returns a strong reference, which keeps the widget alive while its root
        // is looked up and is dropped right after. The window handed back carries no reference of
        // its own, so callers use it at once and ask again later instead of storing it.
        auto* widget = static_cast<GtkWidget*>(g_weak_ref_get(&m_ref));
        if (!widget)
            return nullptr;
        GtkRoot* root = gtk_widget_get_root(widget);
        g_object_unref(widget);
        return GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
    }

private:
    GWeakRef m_ref;
};

// Takes over the caller's reference to section: the menu model holds its own from here on. A
// caller that needs a further section must make a new one, as Menu does.
void AppendSection(OVMenu& menu, GMenu* section)
{
    g_menu_append_section(menu.model.Get(), nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
}

}  // namespace

// Construction and setup are two steps because Build calls weak_from_this(), which gives an empty
// pointer until a shared_ptr owns the object. Done in the constructor, each callback would hold an
// empty weak pointer and do nothing.
std::shared_ptr<OVBatchList> OVBatchList::InitWithFindViewReplaceViewOwner(OvDialogView* findView, OvDialogView* replaceView,
                                                                           std::weak_ptr<OVBatchListOwner> owner)
{
    std::shared_ptr<OVBatchList> self(new OVBatchList);
    self->Build(findView, replaceView, std::move(owner));
    return self;
}

OVBatchList::~OVBatchList()
{
    // The model was built on the row models inside m_findList and m_replaceList, so it is ended
    // first, while both lists still exist, whatever the order of the members.
    m_model.reset();
}

void OVBatchList::Build(OvDialogView* findView, OvDialogView* replaceView, std::weak_ptr<OVBatchListOwner> owner)
{
    m_findView = findView;
    m_replaceView = replaceView;
    // Copied, not moved, since the same owner is handed on to the model further down.
    m_owner = owner;
    const auto listOf = [](OvDialogView* view, std::vector<std::string> titles, std::vector<double> widths) {
        GtkWidget* scroll = view ? Control(view, "IDC_LIST") : nullptr;
        if (!GTK_IS_SCROLLED_WINDOW(scroll))
            scroll = gtk_scrolled_window_new();  // a page without a list still gets one (never shown)
        return OVDialogList::InitWithScrollViewTitlesWidthsCheckable(GTK_SCROLLED_WINDOW(scroll), std::move(titles),
                                                                    std::move(widths), true);
    };
    // Both lists are used without a null test in the rest of the class. That rests on listOf
    // making a scrolled window of its own when the view is null or has no such control.
    m_findList = listOf(findView, OVBatchListModel::FindTitles(), OVBatchListModel::FindWidths());
    m_replaceList = listOf(replaceView, OVBatchListModel::ReplaceTitles(), OVBatchListModel::ReplaceWidths());
    m_model = std::make_unique<OVBatchListModel>(m_findList->Model(), m_replaceList->Model(), std::move(owner));

    // Each list is named for assistive technologies (its table and the table's list of rows,
    // which takes the focus), so that a reader finds the page's list among the others.
    for (const auto& [list, name] : {std::pair{m_findList.get(), "Batch Find items"},
                                     std::pair{m_replaceList.get(), "Batch Replace items"}}) {
        const std::string label = OVLocalized(name);
        GtkWidget* table = GTK_WIDGET(list->Table());
        gtk_accessible_update_property(GTK_ACCESSIBLE(table), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
        for (GtkWidget* child = gtk_widget_get_first_child(table); child; child = gtk_widget_get_next_sibling(child))
            if (GTK_IS_LIST_VIEW(child))
                gtk_accessible_update_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    }

    // The callbacks below are stored in objects this one owns. Capturing a shared_ptr would make a
    // cycle that keeps the editor alive for ever; with the weak pointer a late call finds nothing
    // and returns.
    const CWeak weak = weak_from_this();
    for (const std::shared_ptr<OVDialogList>& list : {m_findList, m_replaceList}) {
        COVDialogListModel* rows = &list->Model();
        // Both lists report to the same model, so the captured rows pointer says which of them
        // changed. It points into the list that stores this very callback.
        rows->changed = [weak, rows] {
            if (const auto self = weak.lock())
                self->m_model->ListChanged(*rows);
        };
        rows->doubleClicked = [weak](int64_t row) {
            if (const auto self = weak.lock())
                self->m_model->TakeItemOfRow(row);
        };
        rows->editedCell = [weak](int64_t row, int64_t column, const std::string& text) {
            if (const auto self = weak.lock())
                self->m_model->ItemOfRowColumnTyped(row, column, text);
        };
        // The menu is built anew at each request, so its enabled rows and check marks are those of
        // the moment. Once the editor is gone an empty menu is returned.
        list->contextMenu = [weak] {
            const auto self = weak.lock();
            return self ? self->Menu() : OVMenu();
        };
        list->keyPressed = [weak](guint keyval, GdkModifierType state) {
            const auto self = weak.lock();
            return self && self->KeyPressed(keyval, state);
        };
        list->SetRowsMoved([weak](const COVIndexSet& moved, int64_t destination) {
            if (const auto self = weak.lock())
                self->m_model->MoveRows(moved, destination);
        });
        // AddLinkedFiles reports through its return value: an empty string means nothing was
        // refused, any other text is shown to the user. The menu's file panel follows the same
        // rule.
        list->SetFilesDropped([weak](const std::vector<std::string>& uris) {
            if (const auto self = weak.lock())
                if (const std::string refusal = self->m_model->AddLinkedFiles(PathsOfUris(uris)); !refusal.empty())
                    self->Refuse(refusal);
        });
    }
    // The cue is made from the title of the page's own add button. A null view or a control
    // without a label gives an empty title here, not a failure.
    m_findList->SetCueText(OVBatchListModel::CueText(TitleOfControl(findView, "IDC_ADD_BATCH")));
    m_replaceList->SetCueText(OVBatchListModel::CueText(TitleOfControl(replaceView, "IDC_ADD_BATCH")));
    m_model->pagesChanged = [weak](const COVBatchPagesState& state) {
        if (const auto self = weak.lock())
            self->ApplyPages(state);
    };
    m_model->countShown = [weak](bool shown) {
        if (const auto self = weak.lock())
            self->ApplyCount(shown);
    };
    // The count column starts hidden and waits for the model's countShown. ShowItems comes last,
    // when pagesChanged and countShown are already connected, so the first state it reports
    // reaches the pages.
    ApplyCount(false);
    m_model->ShowItems();
}

OVDialogList& OVBatchList::List()
{
    // The commands, keys and menu of this class act on the list returned here, so they follow the
    // model's current page and take no page argument.
    return m_model->IsReplace() ? *m_replaceList : *m_findList;
}

GtkWindow* OVBatchList::OwnerWindow()
{
    const std::shared_ptr<OVBatchListOwner> owner = m_owner.lock();
    // Null once the owner is gone or has no window. Callers allow for that: Refuse then only
    // beeps, AskDelete deletes without a question, and the file panels open with no parent.
    return owner ? reinterpret_cast<GtkWindow*>(owner->BatchListWindow()) : nullptr;
}

void OVBatchList::ApplyPages(const COVBatchPagesState& state)
{
    // Setting the check box below emits the same signal as a click, which comes back as
    // Command("IDC_ENABLE_ALL"). While this flag is set Command ignores it; otherwise merely
    // showing the state would enable or disable the items.
    m_bFilling = true;
    for (OvDialogView* view : {m_findView, m_replaceView}) {
        if (!view)
            continue;
        if (GtkWidget* all = Control(view, "IDC_ENABLE_ALL"); GTK_IS_CHECK_BUTTON(all)) {
            // enableAll has three cases: below 0 is mixed, 0 is off, above 0 is on. So -1 gives
            // inconsistent TRUE and active FALSE, and 1 gives inconsistent FALSE and active TRUE.
            gtk_check_button_set_inconsistent(GTK_CHECK_BUTTON(all), state.enableAll < 0);
            gtk_check_button_set_active(GTK_CHECK_BUTTON(all), state.enableAll > 0);
        }
        // An action control is sensitive only when three conditions hold together: the model
        // allows actions, the page offers them, and its id is not in m_withheld. The save control
        // further down depends on the model's saveEnabled alone.
        for (std::string_view id : OVBatchActionControls)
            if (GtkWidget* control = Control(view, id))
                gtk_widget_set_sensitive(control, state.actionsEnabled && m_bActionsOffered &&
                                                      std::find(m_withheld.begin(), m_withheld.end(), id) == m_withheld.end());
        if (GtkWidget* save = Control(view, "IDC_SAVE_TO_BATCH"))
            gtk_widget_set_sensitive(save, state.saveEnabled);
    }
    m_bFilling = false;
}

void OVBatchList::SetActionsOffered(bool offered)
{
    // Only the flag is stored here. ShowItems makes the model report its state again, and
    // ApplyPages then combines it with the flag, so the sensitivity rule stays in one place.
    m_bActionsOffered = offered;
    m_model->ShowItems();
}

void OVBatchList::WithholdActions(std::vector<std::string> ids)
{
    // The new ids replace the earlier set, they do not add to it; an empty vector gives back all
    // the withheld controls.
    m_withheld = std::move(ids);
    m_model->ShowItems();
}

// Shows or hides the last column of the Find list; the Replace list is not touched. With three
// columns n is 3 and the column at index 2 is switched, while a table of two or fewer is left as
// it is.
void OVBatchList::ApplyCount(bool shown)
{
    GtkColumnView* table = m_findList->Table();
    GListModel* columns = gtk_column_view_get_columns(table);
    const guint n = g_list_model_get_n_items(columns);
    if (n <= 2)
        return;
    GtkColumnViewColumn* last = GTK_COLUMN_VIEW_COLUMN(g_list_model_get_item(columns, n - 1));
    gtk_column_view_column_set_visible(last, shown);
    // g_list_model_get_item returns a new reference, unlike the columns model itself, which is
    // borrowed from the table.
    g_object_unref(last);
}

// Returns true when the id belongs to this editor, even if the call was ignored, and false for ids
// the caller must handle itself.
bool OVBatchList::Command(std::string_view id, GtkWidget* sender)
{
    if (id == "IDC_ENABLE_ALL") {
        if (m_bFilling)
            return true;
        // A box that still shows the mixed state counts as on. After ApplyPages with enableAll at
        // -1, choosing the box therefore enables all the items whichever way its active flag went.
        // A sender that is no check button counts as off.
        const bool on = GTK_IS_CHECK_BUTTON(sender) && (gtk_check_button_get_active(GTK_CHECK_BUTTON(sender)) ||
                                                        gtk_check_button_get_inconsistent(GTK_CHECK_BUTTON(sender)));
        m_model->EnableAll(on ? 1 : 0);
        return true;
    }
    if (id == "IDC_SAVE_TO_BATCH") {
        m_model->SaveToBatch();
        return true;
    }
    if (id == "IDC_CONTEXT_MENU") {
        GtkWidget* anchor = sender ? sender : GTK_WIDGET(List().Table());
        // The rectangle starts at the anchor's full height, so the menu points at its lower edge.
        // With no sender the current list's table is the anchor.
        OVPopUpMenuAt(Menu(), anchor, GdkRectangle{0, gtk_widget_get_height(anchor), 1, 2});
        return true;
    }
    if (id == "IDC_IMPORT") {
        ImportItems();
        return true;
    }
    if (id == "IDC_EXPORT") {
        ExportItems();
        return true;
    }
    return false;
}

// One table of command ids serves both the context menu and the keyboard, so a shortcut and its
// menu row run the same code. The entries can outlive the editor, as each locks a weak pointer
// when it runs.
OVListMenuActions OVBatchList::Actions()
{
    const CWeak weak = weak_from_this();
    // The lambdas passed in capture nothing and so convert to plain function pointers; the editor
    // reaches them only as the argument s, after the lock has succeeded.
    const auto with = [weak](void (*run)(OVBatchList&)) {
        return [weak, run] {
            if (const auto self = weak.lock())
                run(*self);
        };
    };
    return {
        {"ID_EDIT_CUT", with([](OVBatchList& s) { s.CopySelection(true); })},
        {"ID_EDIT_COPY", with([](OVBatchList& s) { s.CopySelection(false); })},
        {"ID_EDIT_PASTE", with([](OVBatchList& s) { s.Paste(); })},
        {"IDC_DELETE", with([](OVBatchList& s) { s.AskDelete(); })},
        {"IDC_RENAME", with([](OVBatchList& s) { s.m_model->Rename(); })},
        {"IDC_SELECT_ALL", with([](OVBatchList& s) { s.List().Model().SelectAll(); })},
        {"IDC_UP", with([](OVBatchList& s) { s.m_model->Move(EOVBatchMove::Up); })},
        {"IDC_DOWN", with([](OVBatchList& s) { s.m_model->Move(EOVBatchMove::Down); })},
        {"IDC_TOP", with([](OVBatchList& s) { s.m_model->Move(EOVBatchMove::Top); })},
        {"IDC_BOTTOM", with([](OVBatchList& s) { s.m_model->Move(EOVBatchMove::Bottom); })},
        {"IDC_IMPORT", with([](OVBatchList& s) { s.ImportItems(); })},
        {"IDC_EXPORT", with([](OVBatchList& s) { s.ExportItems(); })},
    };
}

bool OVBatchList::PasteHasText()
{
    GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(List().Table()));
    // Only the offered formats are looked at, which needs no waiting for another program. The text
    // itself is read later in Paste, so a true here does not promise that the model can use it.
    return gdk_content_formats_contain_gtype(gdk_clipboard_get_formats(clipboard), G_TYPE_STRING);
}

OVMenu OVBatchList::Menu()
{
    // The menu grows in order: the common list commands, then the section with new, linked file
    // and open, then the option rows in one or more sections.
    OVMenu menu = OVListMenu(Actions(), m_model->EnabledCommands(PasteHasText()));
    const CWeak weak = weak_from_this();
    GMenu* items = g_menu_new();
    AddMenuAction(menu, items, "batch-new", EntryText(877, "New"), true, std::nullopt, [weak] {
        if (const auto self = weak.lock())
            self->m_model->NewItem();
    });
    AddMenuAction(menu, items, "batch-add-linked", EntryText(1173, "Add a Linked File..."), true, std::nullopt, [weak] {
        if (const auto self = weak.lock())
            self->AddLinkedFile();
    });
    AddMenuAction(menu, items, "batch-open", OVLocalized("Open"), m_model->CanOpenLinkedFiles(), std::nullopt, [weak] {
        if (const auto self = weak.lock())
            self->OpenLinkedFiles();
    });
    AppendSection(menu, items);
    OvDialogView* view = m_model->IsReplace() ? m_replaceView : m_findView;
    // The selection is taken once, as the menu is built, and each option block carries a copy. A
    // chosen option thus acts on the rows the check marks described, even if the selection has
    // changed since.
    const COVIndexSet rows = m_model->Selection();
    GMenu* section = g_menu_new();
    for (const COVBatchOptionItem& option : m_model->OptionItems()) {
        // A separator is made by closing the current section and starting another. Options A, B
        // with separatorBefore, and C give the sections {A} and {B, C}; the last one is appended
        // after the loop.
        if (option.separatorBefore) {
            AppendSection(menu, section);
            section = g_menu_new();
        }
        // The row borrows the title of the matching control on the page, so the two read alike.
        // The model's own title is used where the page has no such control or its label is blank.
        std::string title = TitleOfControl(view, option.id);
        if (title.empty())
            title = OVBatchOptionTitle(option.id);
        const std::string id = option.id;
        const bool checked = option.checked;
        // OptionChosen receives checked as the row showed it, that is, the state before the
        // choice: choosing a row with a check mark passes true.
        AddMenuAction(menu, section, "batch-" + id, title, option.enabled, checked, [weak, id, checked, rows] {
            if (const auto self = weak.lock())
                self->m_model->OptionChosen(id, checked, rows);
        });
    }
    AppendSection(menu, section);
    return menu;
}

bool OVBatchList::KeyPressed(guint keyval, GdkModifierType state)
{
    COVBatchKey key;
    key.command = state & GDK_CONTROL_MASK;
    if (key.command) {
        // Lowering the key first makes Shift and Caps Lock irrelevant: Ctrl with "C" (0x43)
        // becomes "c" (0x63). With Ctrl held only the character is filled in, and the special keys
        // are not looked at.
        key.character = gdk_keyval_to_unicode(gdk_keyval_to_lower(keyval));
    } else if (keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter) {
        key.special = COVBatchKey::ESpecial::Return;
    } else if (keyval == GDK_KEY_Delete || keyval == GDK_KEY_KP_Delete || keyval == GDK_KEY_BackSpace) {
        key.special = COVBatchKey::ESpecial::Delete;
    } else if (keyval == GDK_KEY_F2) {
        key.special = COVBatchKey::ESpecial::F2;
    }
    // The model alone decides which key means which command. An empty answer means the key is not
    // for this list, and false leaves it to others.
    const std::string command = OVBatchListModel::CommandOfKey(key);
    if (command.empty())
        return false;
    // This command is handled before the menu lookup and does what a double-click on the selected
    // row does.
    if (command == OVBatchTakeItem) {
        m_model->TakeItemOfRow(List().SelectedRow());
        return true;
    }
    // The command as the context menu offers it: its action when enabled, else a beep.
    OVListMenuActions actions = Actions();
    // What is enabled is worked out afresh at each key press, from the same model call and
    // clipboard test as Menu uses.
    const std::set<std::string> enabled = m_model->EnabledCommands(PasteHasText());
    const auto hasAction = [&actions](const std::string& id) { return actions.count(id) > 0; };
    for (const COVListMenuItem& item : OVListMenuItemsNamed("IDR_CHECK_LIST_POPUP", hasAction, enabled)) {
        if (item.separator || item.id != command)
            continue;
        if (item.enabled)
            actions[command]();
        else
            OVBeep(2);
        // A disabled command still counts as handled after its beep, so the key goes no further.
        // Only a command the menu does not hold falls out of the loop and returns false.
        return true;
    }
    return false;
}

void OVBatchList::Refuse(const std::string& message)
{
    RefuseOver(OwnerWindow(), message);
}

void OVBatchList::CopySelection(bool cut)
{
    std::u16string text;
    std::string refusal;
    // Cut and copy differ only in the model call. Either one fills text or, on failure, refusal,
    // and the clipboard is written only after success, so a refused command leaves its earlier
    // contents alone.
    if (!(cut ? m_model->Cut(text, refusal) : m_model->Copy(text, refusal))) {
        Refuse(refusal);
        return;
    }
    gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(List().Table())), U16ToUtf8(text).c_str());
}

void OVBatchList::Paste()
{
    GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(List().Table()));
    // The read is asynchronous because the text may have to come from another program. The editor
    // can be gone by the time it ends, so the callback gets a weak pointer on the heap and no
    // plain this.
    gdk_clipboard_read_text_async(clipboard, nullptr, +[](GObject* source, GAsyncResult* result, gpointer data) {
        // The unique_ptr takes the heap pointer back at once, so it is freed on the early return
        // as well.
        std::unique_ptr<CWeak> weak(static_cast<CWeak*>(data));
        char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
        // A failed read gives null, which becomes an empty text. The model gets it like any other,
        // and the beep follows if it does not accept it.
        const std::string utf8 = text ? text : "";
        g_free(text);
        const auto self = weak->lock();
        if (!self)
            return;
        if (!self->m_model->Paste(Utf8ToU16(utf8)))
            OVBeep(2);
    }, new CWeak(weak_from_this()));
}

void OVBatchList::AskDelete()
{
    if (m_model->Selection().Empty()) {
        OVBeep(2);
        return;
    }
    GtkWindow* window = OwnerWindow();
    if (!window) {
        m_model->DeleteSelected();
        return;
    }
    std::string message = OVResourceString(1095);
    if (message.empty())
        message = OVLocalized("Are you sure you want to delete the selected items?");
    // The message goes through "%s" so that a percent sign in the translated text is not taken as
    // a format directive.
    GtkWidget* alert = gtk_message_dialog_new(window, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", message.c_str());
    gtk_dialog_add_button(GTK_DIALOG(alert), OVLocalized("Yes").c_str(), GTK_RESPONSE_YES);
    gtk_dialog_add_button(GTK_DIALOG(alert), OVLocalized("No").c_str(), GTK_RESPONSE_NO);
    // Enter answers Yes. Escape and closing the window give other responses, and those delete
    // nothing.
    gtk_dialog_set_default_response(GTK_DIALOG(alert), GTK_RESPONSE_YES);
    g_signal_connect_data(alert, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
                              // The lock comes before the alert is destroyed because data belongs
                              // to the alert's signal handler. The strong pointer also keeps the
                              // editor alive until the deletion is done.
                              const auto list = static_cast<CWeak*>(data)->lock();
                              OVDestroyGivingKeysToParent(GTK_WINDOW(self));
                              if (list && response == GTK_RESPONSE_YES)
                                  list->m_model->DeleteSelected();
                          }),
                          new CWeak(weak_from_this()), [](gpointer data, GClosure*) { delete static_cast<CWeak*>(data); },
                          GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(alert));
}

void OVBatchList::OpenLinkedFiles()
{
    GApplication* app = g_application_get_default();
    if (!GTK_IS_APPLICATION(app))
        return;
    // A file that fails does not stop the others: of three paths with a bad second one, the first
    // and third are still opened. Each failure that has a text gets an alert of its own.
    for (const std::string& path : m_model->SelectedLinkedPaths()) {
        std::string error;
        if (!OVOpenDocument(GTK_APPLICATION(app), path, error) && !error.empty())
            Refuse(error);
    }
}

void OVBatchList::ImportItems()
{
    const CWeak weak = weak_from_this();
    RunFilePanel(OwnerWindow(), GTK_FILE_CHOOSER_ACTION_OPEN, OVLocalized("Import"), true, nullptr, [weak](const std::string& path) {
        if (const auto self = weak.lock())
            self->ImportFile(path);
    });
}

// Reads and parses the whole file before the model is asked to change anything, so an unreadable
// or malformed file leaves the list as it was. The text of either failure arrives in message.
void OVBatchList::ImportFile(const std::string& path)
{
    std::string message;
    const std::optional<std::string> bytes = OVReadListFile(path, &message);
    if (!bytes) {
        Refuse(message);  // nothing changes
        return;
    }
    std::optional<std::vector<OVBatchItem>> items = OVBatchListModel::ImportItemsOf(*bytes, message);
    if (!items) {
        Refuse(message);
        return;
    }
    // When the model needs no question, the import ends at once with 1 in the place where the
    // user's answer would go.
    if (!m_model->ImportAsks()) {
        m_model->FinishImport(std::move(*items), 1);
        return;
    }
    // The question is answered after this function has returned, so the items need an owner that
    // outlasts it. The callback is stored as a copyable function, and the shared_ptr lets its
    // copies share one vector. The items are moved out of it on the answer, so it serves for a
    // single answer.
    auto shared = std::make_shared<std::vector<OVBatchItem>>(std::move(*items));
    OVAskRemoveOldItems(OwnerWindow(), [weak = weak_from_this(), shared](int answer) {
        if (const auto self = weak.lock())
            self->m_model->FinishImport(std::move(*shared), answer);
    });
}

void OVBatchList::ExportItems()
{
    const CWeak weak = weak_from_this();
    // data() is passed on as a C string, which works only while the constant ends in a zero byte,
    // as a string literal does.
    RunFilePanel(OwnerWindow(), GTK_FILE_CHOOSER_ACTION_SAVE, OVLocalized("Export"), true, OVBatchListFileName.data(),
                 [weak](const std::string& path) {
                     if (const auto self = weak.lock())
                         self->ExportFile(path);
                 });
}

bool OVBatchList::ExportFile(const std::string& path)
{
    std::string bytes, refusal;
    // The bytes are complete before the file is touched, so a refusal by the model leaves an
    // existing file unchanged. The user has already been told of a failure when false is returned,
    // which is why ExportItems can ignore the result.
    if (!m_model->ExportData(bytes, refusal)) {
        Refuse(refusal);
        return false;
    }
    if (const std::string error = OVReplaceFileContents(path, bytes); !error.empty()) {
        Refuse(error);
        return false;
    }
    return true;
}

void OVBatchList::AddLinkedFile()
{
    const CWeak weak = weak_from_this();
    // No list filters are set, since this file is to be linked and not read as a list. The single
    // path takes the same model call as dropped files.
    RunFilePanel(OwnerWindow(), GTK_FILE_CHOOSER_ACTION_OPEN, EntryText(1173, "Add a Linked File..."), false, nullptr,
                 [weak](const std::string& path) {
                     if (const auto self = weak.lock())
                         if (const std::string refusal = self->m_model->AddLinkedFiles({path}); !refusal.empty())
                             self->Refuse(refusal);
                 });
}

// ---- the panels' pop-ups ----------------------------------------------------------------------

GtkPopover* OVPopUpAddBatchMenu(GtkWidget* button, bool matchCase, std::function<void()> completion)
{
    if (!button)
        return nullptr;
    OVMenu menu{GObjectPtr<GMenu>::Take(g_menu_new()), GObjectPtr<GSimpleActionGroup>::Take(g_simple_action_group_new())};
    // The button keeps its menu alive, so a strong reference to the button in the menu's blocks
    // would keep both for ever. The file panel may also outlast the button; Window() is then null
    // and a refusal only beeps.
    auto anchor = std::make_shared<CWeakWidget>(button);
    GMenu* section = g_menu_new();
    AddMenuAction(menu, section, "batch-add-linked", EntryText(1173, "Add a Linked File..."), true, std::nullopt,
                  [anchor, matchCase, completion] {
                      RunFilePanel(anchor->Window(), GTK_FILE_CHOOSER_ACTION_OPEN,
                                   EntryText(1173, "Add a Linked File..."), false, nullptr,
                                   [anchor, matchCase, completion](const std::string& path) {
                                       // This path needs no OVBatchList: the static call adds to
                                       // the panel directly. matchCase is the value given when the
                                       // menu was opened, and completion runs only if the file was
                                       // accepted.
                                       const std::string refusal =
                                           OVBatchListModel::AddLinkedFilesToPanel({path}, matchCase);
                                       if (!refusal.empty()) {
                                           RefuseOver(anchor->Window(), refusal);
                                           return;
                                       }
                                       if (completion)
                                           completion();
                                   });
                  });
    AppendSection(menu, section);
    return OVPopUpMenuAt(std::move(menu), button, GdkRectangle{0, gtk_widget_get_height(button), 1, 2});
}

GtkPopover* OVPopUpBatchExtractMenu(GtkWidget* button)
{
    if (!button)
        return nullptr;
    auto anchor = std::make_shared<CWeakWidget>(button);
    OVListMenuActions actions;
    // The window is looked up when the row is chosen, not when the menu opens. If the button has
    // gone by then, the null window makes OVBeginBatchOptionsSheet beep and stop.
    actions["99"] = [anchor] { OVBeginBatchOptionsSheet(anchor->Window(), nullptr); };
    return OVPopUpListMenuNamed("IDR_BATCH_EXTRACT_POPUP", button, std::move(actions), std::nullopt);
}

// ---- the batch options dialog -----------------------------------------------------------------

namespace {

// The dialog's state lives in m_model and the controls are a view of it. Take copies the controls
// into the model before a command acts, Fill writes the model back, and ShowHide sets sensitivity
// from the model. Changes to the model must be followed by Fill, or the next Take overwrites them
// with what the controls show.
class CBatchOptionsSheet : public OVDialogController {
public:
    void Fill()
    {
        // Setting a control reports a change, which would enter DialogCommand halfway through.
        // After a reset, ticking the box would run Take while IDC_SEP still holds the old text,
        // and the old separator would go back into the model.
        m_bFilling = true;
        if (GtkWidget* check = Control("IDC_ENABLE_SEP"); GTK_IS_CHECK_BUTTON(check))
            gtk_check_button_set_active(GTK_CHECK_BUTTON(check), m_model.Enabled());
        if (GtkWidget* field = Control("IDC_SEP"); GTK_IS_EDITABLE(field))
            gtk_editable_set_text(GTK_EDITABLE(field), U16ToUtf8(m_model.SeparatorText()).c_str());
        m_bFilling = false;
        ShowHide();
    }
    void DialogCommand(const std::string& id, GtkWidget* sender) override
    {
        if (m_bFilling)
            return;
        // Every command first brings the model up to date with the screen. That is why ShowHide
        // alone is enough after a plain edit or a click on the check box.
        Take();
        if (id == "IDC_RESET") {
            m_model.Reset();
            Fill();
        } else if (id == "IDC_BROWSE") {
            BrowseMenu(sender);
        } else {
            ShowHide();
        }
    }
    bool DialogOK() override
    {
        Take();
        return m_model.DialogOK();
    }
    /// "$(Find)" into "IDC_SEP": at the selection it had when the menu opened while it was
    /// being edited, else at its end; the field focused with the caret after the insertion.
    void InsertFind()
    {
        // Runs from the menu row, some time after BrowseMenu stored m_editing, m_start and m_end.
        GtkWidget* field = Control("IDC_SEP");
        if (!GTK_IS_EDITABLE(field))
            return;
        Take();
        const int64_t end = int64_t(m_model.SeparatorText().size());
        // The stored offsets are UTF-16 units, as the model counts them. With "ab" and the caret
        // after "a", both are 1, the text becomes "a$(Find)b", and the caret after the 7 inserted
        // units is 8.
        const int64_t caret = m_editing ? m_model.InsertIntoSeparator(u"$(Find)", m_start, m_end)
                                        : m_model.InsertIntoSeparator(u"$(Find)", end, end);
        Fill();
        // The focus comes before the caret because an entry that takes the focus may select its
        // whole text; setting the position afterwards clears that selection.
        gtk_widget_grab_focus(field);
        // GTK positions count characters while caret counts UTF-16 units. The text before the
        // caret is converted and its characters counted, so an emoji ahead of the insertion counts
        // as one and not two.
        const std::string before = U16ToUtf8(m_model.SeparatorText().substr(0, size_t(caret)));
        gtk_editable_set_position(GTK_EDITABLE(field), int(g_utf8_strlen(before.c_str(), -1)));
    }
    void FillAndPrepare()
    {
        Fill();
        if (GtkWidget* browse = Control("IDC_BROWSE"))
            gtk_widget_set_focus_on_click(browse, FALSE);  // the field keeps its selection
    }

    OVBatchOptionsDialog m_model;

private:
    void Take()
    {
        if (GtkWidget* check = Control("IDC_ENABLE_SEP"); GTK_IS_CHECK_BUTTON(check))
            m_model.SetEnabled(gtk_check_button_get_active(GTK_CHECK_BUTTON(check)));
        if (GtkWidget* field = Control("IDC_SEP"); GTK_IS_EDITABLE(field))
            m_model.SetSeparatorText(Utf8ToU16(gtk_editable_get_text(GTK_EDITABLE(field))));
    }
    void ShowHide()
    {
        // The field and its browse button go together, and both follow the model's answer, not the
        // check box itself. Take must therefore have run before this.
        for (const char* id : {"IDC_SEP", "IDC_BROWSE"})
            if (GtkWidget* control = Control(id))
                gtk_widget_set_sensitive(control, m_model.SeparatorControlsEnabled());
    }
    void BrowseMenu(GtkWidget* button)
    {
        // Whether the field is being edited, and its selection in UTF-16 units.
        GtkWidget* field = Control("IDC_SEP");
        // Cleared at each opening, so that the state from an earlier menu cannot steer this
        // insertion.
        m_editing = false;
        if (GTK_IS_EDITABLE(field)) {
            // An entry gives the keyboard focus to its inner text widget, the delegate, so testing
            // the field alone would miss that it is being edited.
            GtkWidget* text = GTK_WIDGET(gtk_editable_get_delegate(GTK_EDITABLE(field)));
            m_editing = gtk_widget_has_focus(field) || (text && gtk_widget_has_focus(text));
            int start = 0, end = 0;
            // The call returns FALSE when nothing is selected; the caret then stands for an empty
            // selection, and the insertion replaces nothing.
            if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(field), &start, &end))
                start = end = gtk_editable_get_position(GTK_EDITABLE(field));
            const char* utf8 = gtk_editable_get_text(GTK_EDITABLE(field));
            // Converts a character offset by encoding the text before it. In "a", an emoji, "b",
            // selecting the "b" is characters 2 to 3, which become units 3 to 4 because the emoji
            // takes two.
            const auto units = [utf8](int chars) {
                return int64_t(Utf8ToU16(std::string_view(utf8, size_t(g_utf8_offset_to_pointer(utf8, chars) - utf8))).size());
            };
            m_start = units(start);
            m_end = units(end);
        }
        if (!button)
            return;
        // weak_from_this() gives a pointer to the base class, so the block casts it back to reach
        // InsertFind. If the dialog has closed meanwhile, the lock and the cast both give null and
        // nothing is inserted.
        std::weak_ptr<OVDialogController> weak = weak_from_this();
        OVMenu menu{GObjectPtr<GMenu>::Take(g_menu_new()), GObjectPtr<GSimpleActionGroup>::Take(g_simple_action_group_new())};
        GMenu* section = g_menu_new();
        AddMenuAction(menu, section, "batch-insert-find", "$(Find)", true, std::nullopt, [weak] {
            if (const auto self = std::static_pointer_cast<CBatchOptionsSheet>(weak.lock()))
                self->InsertFind();
        });
        AppendSection(menu, section);
        OVPopUpMenuAt(std::move(menu), button, GdkRectangle{0, gtk_widget_get_height(button), 1, 2});
    }
    bool m_bFilling = false;
    bool m_editing = false;
    int64_t m_start = 0, m_end = 0;
};

std::shared_ptr<CBatchOptionsSheet>& OpenSheet()
{
    // The one slot for the open sheet; null means none is open. It holds the strong reference that
    // keeps the sheet alive while shown, and it is never deleted, so no sheet is destroyed among
    // the static objects when the program exits.
    static auto* sheet = new std::shared_ptr<CBatchOptionsSheet>;
    return *sheet;
}

}  // namespace

void OVBeginBatchOptionsSheet(GtkWindow* window, std::function<void(bool ok)> completion)
{
    // Only one sheet can be open in the whole program. A second request beeps, and its completion
    // is not called.
    if (!window || OpenSheet()) {
        OVBeep(2);
        return;
    }
    std::shared_ptr<CBatchOptionsSheet> sheet = OVDialogController::Make<CBatchOptionsSheet>("IDD_BATCH_OPTIONS");
    if (!sheet) {
        OVBeep(2);
        return;
    }
    sheet->FillAndPrepare();
    // Stored before the sheet begins, so that it has an owner after this function returns and the
    // slot is already filled when the end callback clears it.
    OpenSheet() = sheet;
    sheet->BeginSheetForWindow(window, [completion](bool ok) {
        // The slot is emptied before completion runs, so completion may open the sheet again
        // without meeting the beep above.
        OpenSheet().reset();
        if (completion)
            completion(ok);
    });
}

GtkWindow* OVBatchOptionsSheetWindow()
{
    return OpenSheet() ? OpenSheet()->Window() : nullptr;
}

void OVInstallBatchErrorPresenter()
{
    // The callback captures nothing, so it can stay installed for the rest of the run with no
    // object behind it. Unlike RefuseOver, it shows only the alert and leaves the panel's line
    // alone.
    OVBatchPanel::SetErrorPresenter([](_GtkWindow* window, const std::string& description) {
        GtkWidget* alert = gtk_message_dialog_new(reinterpret_cast<GtkWindow*>(window), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                                  GTK_BUTTONS_OK, "%s", description.c_str());
        g_signal_connect(alert, "response", G_CALLBACK(+[](GtkDialog* self, int, gpointer) { OVDestroyGivingKeysToParent(GTK_WINDOW(self)); }), nullptr);
        gtk_window_present(GTK_WINDOW(alert));
    });
}

}  // namespace ov::gtk
