// The Advanced Filter sheet on screen and the document view's side of it (see
// advanced_filter.h).

#include "app/find/gtk/advanced_filter.h"

#include "app/commands/gtk/command_actions.h"
#include "app/dialogs/gtk/alerts.h"
#include "app/dialogs/gtk/dialog_list.h"
#include "app/dialogs/gtk/dialog_popup.h"
#include "app/dialogs/model/list_menu_items.h"
#include "app/documents/document.h"
#include "app/documents/gtk/document_window.h"
#include "app/find/fuzzy_options.h"
#include "app/find/gtk/document_filter.h"
#include "app/find/gtk/filter_bar.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/shell/beep.h"
#include "app/shell/folder_access.h"
#include "app/shell/gtk/window_frame.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/view/basic_view.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace ov::gtk {

namespace {

// Puts the filter sheet's model on screen and carries its result to the document.
// OVShowAdvancedFilter builds the model from the bar's conditions, SetUp ties it to the widgets,
// and the callback given to BeginSheetForWindow applies, bookmarks or aborts when the sheet ends.
// User input goes into the model first, through FromTable, the field handlers or DialogCommand,
// and Refresh then copies the model back into the widgets; m_bRefreshing keeps those writes from
// being taken for new input. The model asks for the clipboard, alerts and file choosers through
// hooks, and those that need the window hold it weakly.
constexpr int CheckBeep = 2;
/// The small system font size, in points.
constexpr int SmallFontPoints = 11;

// The pointer is weak, so remembering the sheet does not keep it alive: lock() gives null once the
// last owner has let go.
std::weak_ptr<OVAdvancedFilterWindow>& Shown()
{
    static std::weak_ptr<OVAdvancedFilterWindow> shown;
    return shown;
}

GdkClipboard* Clipboard()
{
    return gdk_display_get_clipboard(gdk_display_get_default());
}

// Falls back to the English text when the resource string is empty, so that a heading or menu
// entry does not come out blank.
std::string Entry(uint32_t number, std::string_view english)
{
    const std::string text = OVResourceString(number);
    return text.empty() ? std::string(english) : text;
}

/// The pane whose font the list takes: the focused pane of the current document.
OvEditorView* FocusedPane()
{
    const uint64_t id = OVCurrentDocumentId();
    if (!id)
        return nullptr;
    const std::vector<OvEditorView*> panes = OVDocumentPanes(id);
    // The responder pane may belong to another document, so it counts only when it is among this
    // document's panes; otherwise the document's own active pane is used.
    OvEditorView* responder = OVResponderPane();
    if (responder && std::find(panes.begin(), panes.end(), responder) != panes.end())
        return responder;
    return panes.empty() ? nullptr : OVDocumentActivePane(id);
}

/// A filter the chooser owns after it is added.
GtkFileFilter* MakeFilter(const char* name, std::initializer_list<const char*> patterns, std::initializer_list<const char*> types)
{
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name);
    // A file passes when any one pattern or type matches, so either list may be empty.
    for (const char* p : patterns)
        gtk_file_filter_add_pattern(filter, p);
    for (const char* t : types)
        gtk_file_filter_add_mime_type(filter, t);
    return filter;
}

}  // namespace

// ---- the sheet -------------------------------------------------------------------------------------

void OVAdvancedFilterWindow::SetUp(std::shared_ptr<OVAdvancedFilterSheet> model)
{
    m_model = model;
    // shared_from_this needs an owning shared_ptr, so SetUp cannot run from a constructor. The
    // callbacks below capture this weak copy because the window owns the model and the table that
    // store them: a strong copy would make a cycle that is never freed.
    const std::weak_ptr<OVAdvancedFilterWindow> weak = std::static_pointer_cast<OVAdvancedFilterWindow>(shared_from_this());
    if (GtkWindow* window = Window()) {
        // A title bar only: the sheet ends through its buttons (Escape is Cancel).
        gtk_window_set_deletable(window, FALSE);
        gtk_window_set_resizable(window, FALSE);
        // A null title counts as an empty one. A caption the dialog already has is kept.
        if (const std::string caption = gtk_window_get_title(window) ? gtk_window_get_title(window) : ""; caption.empty())
            gtk_window_set_title(window, OVLocalized("Advanced Filter").c_str());
        GtkEventController* keys = gtk_event_controller_key_new();
        g_signal_connect_data(keys, "key-pressed",
                              G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) -> gboolean {
                                  auto self = static_cast<std::weak_ptr<OVAdvancedFilterWindow>*>(data)->lock();
                                  // Escape counts only without a modifier: Ctrl+Escape carries
                                  // GDK_CONTROL_MASK and returns FALSE, so the key travels on to
                                  // other handlers. Caps Lock is not in the mask and does not stop
                                  // it.
                                  if (!self || keyval != GDK_KEY_Escape ||
                                      (state & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_SHIFT_MASK)))
                                      return FALSE;
                                  // Escape takes the Cancel button's own path when there is such a
                                  // button, so key and mouse end the sheet alike.
                                  if (GtkWidget* cancel = self->Control("IDCANCEL"))
                                      self->ControlClicked(cancel);
                                  else
                                      self->Finish(false);
                                  return TRUE;
                              }),
                              new std::weak_ptr<OVAdvancedFilterWindow>(weak),
                              [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<OVAdvancedFilterWindow>*>(data); },
                              GConnectFlags(0));
        gtk_widget_add_controller(GTK_WIDGET(window), keys);
    }

    // Without a scrolled window under this id there is no table and no style provider. m_table and
    // m_css then stay null, which is why the other methods test them.
    if (GtkWidget* scroll = Control("IDC_LIST"); scroll && GTK_IS_SCROLLED_WINDOW(scroll)) {
        m_table = OVDialogList::InitWithScrollViewTitlesWidthsCheckable(
            GTK_SCROLLED_WINDOW(scroll), {Entry(211, "Find"), Entry(370, "Columns"), Entry(293, "Conditions")}, {45, 30, 25}, true);
        COVDialogListModel& list = m_table->Model();
        list.SetEditableColumn(0);
        list.changed = [weak] {
            if (auto self = weak.lock())
                self->FromTable();
        };
        // The edited text goes to the model, and Refresh then shows the row as the model has it,
        // not as it was typed.
        list.edited = [weak](int64_t row, const std::string& text) {
            if (auto self = weak.lock(); self && self->m_model) {
                self->m_model->FindEdited(row, text);
                self->Refresh();
            }
        };
        m_table->contextMenu = [weak] {
            auto self = weak.lock();
            return self ? self->ListMenu() : OVMenu{};
        };
        gtk_widget_add_css_class(GTK_WIDGET(m_table->Table()), "ov-filter-table");
        // The provider is added for the whole display, so its rules could reach any window; the
        // ov-filter-table class in each selector holds them to this table.
        m_css = GObjectPtr<GtkCssProvider>::Take(gtk_css_provider_new());
        gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(m_css.Get()),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        ApplyFont();
    }

    // The model's list edits go to the table: an added row starts editing there.
    COVListViewHooks viewHooks;
    // Refresh runs first so that the table has the row before an editor opens on it. Before the
    // sheet is up no editor opens here: the first empty condition is added at that stage, and
    // OVShowAdvancedFilter starts its edit itself later.
    viewHooks.beginEdit = [weak](COVListCell cell) {
        if (auto self = weak.lock(); self && self->m_table) {
            self->Refresh();
            if (self->Shown())
                self->m_table->EditRowColumn(cell.row, cell.column);
        }
    };
    model->List().SetViewHooks(std::move(viewHooks));

    // This must stay a reference, since the assignments below fill the model's own hooks.
    COVAdvancedFilterHooks& hooks = model->hooks;
    hooks.endEdit = [weak] {
        if (auto self = weak.lock(); self && self->m_table)
            self->m_table->StopEditing(true);
    };
    // False means that the message was not shown, because the window is gone or ShowAlert refused
    // it.
    hooks.alert = [weak](const std::string& message, const std::string& detail) {
        auto self = weak.lock();
        return self && self->ShowAlert(message, detail);
    };
    hooks.copyText = [](const std::string& text) { gdk_clipboard_set_text(Clipboard(), text.c_str()); };
    // The read is asynchronous and this hook returns before the text arrives. The callback
    // therefore gets its own copy of done on the heap, and the unique_ptr there frees it on every
    // way out.
    hooks.readText = [](std::function<void(std::string)> done) {
        gdk_clipboard_read_text_async(
            Clipboard(), nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::function<void(std::string)>> done(static_cast<std::function<void(std::string)>*>(data));
                gchar* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
                // At most one byte past the bound is copied: the sheet refuses such a text in
                // words. Memory running out here ends in a beep, never past this callback.
                try {
                    // A failed read or a clipboard without text gives null, which reaches done as
                    // an empty string.
                    const size_t size = text ? std::strlen(text) : 0;
                    (*done)(std::string(text ? text : "", std::min(size, OVFolderAccess::MaxFileBytes + 1)));
                } catch (const std::bad_alloc&) {
                    OVBeep(1);
                }
                // The catch above does not return, so the text is freed here after a failed
                // allocation too.
                g_free(text);
            },
            new std::function<void(std::string)>(std::move(done)));
    };
    hooks.chooseOpenFile = [weak](bool tsv, std::function<void(std::optional<std::string>)> done) {
        if (auto self = weak.lock())
            self->ChooseFile(false, tsv, {}, std::move(done));
    };
    hooks.chooseSaveFile = [weak](const std::string& name, std::function<void(std::optional<std::string>)> done) {
        if (auto self = weak.lock())
            self->ChooseFile(true, true, name, std::move(done));
    };
    // With no window to ask over, done gets -1 at once, so the caller is not left waiting.
    // Otherwise the question is noted in m_alert, where Alert() finds it like any other alert.
    hooks.askRemoveOld = [weak](std::function<void(int)> done) {
        auto self = weak.lock();
        if (!self || !self->Window()) {
            done(-1);
            return;
        }
        g_weak_ref_set(self->m_alert.get(), OVAskRemoveOldItems(self->Window(), std::move(done)));
    };
    hooks.confirmFuzzy = [weak](std::function<void(int)> done) {
        auto self = weak.lock();
        OVFuzzyOptions::TurnOnForWindow(self ? self->Window() : nullptr, std::move(done));
    };
    hooks.fuzzyOptions = [weak] {
        if (auto self = weak.lock())
            OVFuzzyOptions::BeginSheetForWindow(self->Window(), nullptr);
    };
    hooks.openFiles = [weak](const std::vector<std::string>& paths) {
        auto self = weak.lock();
        // A sheet that is gone or has no application falls back to the process's default
        // application.
        GtkApplication* app = self && self->Window() ? gtk_window_get_application(self->Window()) : nullptr;
        if (!app)
            app = GTK_APPLICATION(g_application_get_default());
        for (const std::string& path : paths) {
            std::string error;
            OVOpenDocument(app, path, error);
        }
    };
    hooks.fontChanged = [weak] {
        if (auto self = weak.lock())
            self->ApplyFont();
    };
    hooks.changedLater = [weak] {
        if (auto self = weak.lock())
            self->Refresh();
    };

    for (const char* field : {"IDC_BEGIN", "IDC_END"}) {
        GtkWidget* control = Control(field);
        if (!control || !GTK_IS_EDITABLE(control))
            continue;
        // The signal hands over only the editable, so the field's id travels with the handler. The
        // connection owns this record and deletes it when the handler goes away.
        struct CField {
            std::weak_ptr<OVAdvancedFilterWindow> sheet;
            std::string id;
        };
        g_signal_connect_data(control, "changed", G_CALLBACK(+[](GtkEditable* editable, gpointer data) {
                                  const auto* f = static_cast<CField*>(data);
                                  auto self = f->sheet.lock();
                                  // Text written by Refresh emits "changed" as well. The flag
                                  // turns it away here; otherwise the model would be told its own
                                  // value as if the user had typed it.
                                  if (!self || self->m_bRefreshing || !self->m_model)
                                      return;
                                  // TextChanged receives only the id, so the text has to be stored
                                  // before it is called.
                                  self->m_model->SetText(f->id, gtk_editable_get_text(editable));
                                  self->m_model->TextChanged(f->id);
                                  self->Refresh();
                              }),
                              new CField{weak, field}, [](gpointer data, GClosure*) { delete static_cast<CField*>(data); },
                              GConnectFlags(0));
    }
    BindModel(model);
    Refresh();
}

void OVAdvancedFilterWindow::ApplyFont()
{
    if (!m_css)
        return;
    // The Conditions cell keeps its letters in place: the monospace font at the small size.
    std::string css = "columnview.ov-filter-table row cell:nth-child(3) label { font-family: monospace; font-size: " +
                      std::to_string(SmallFontPoints) + "pt; }\n";
    css += "columnview.ov-filter-table row cell label, columnview.ov-filter-table row cell text { font-size: " +
           std::to_string(SmallFontPoints) + "pt; }\n";
    // Any missing link, from the setting to a pane, its font and a family name, leaves the first
    // two columns in the default family. Only the family is taken, never the pane's size. In
    // nth-child(-n+2), n = 0 gives cell 2 and n = 1 gives cell 1, so the Conditions cell, the
    // third, stays monospace.
    if (OVAdvancedFilterSheet::UseEditorFont())
        if (OvEditorView* pane = FocusedPane())
            if (COVPane* state = OVPaneOf(pane); state && state->fontDesc)
                if (const char* family = pango_font_description_get_family(state->fontDesc); family && *family)
                    css += std::string("columnview.ov-filter-table row cell:nth-child(-n+2) label, columnview.ov-filter-table row "
                                       "cell:nth-child(-n+2) text { font-family: \"") +
                           family + "\"; }\n";
    // Loading replaces what the provider held before, so the string must carry the complete set of
    // rules each time. The -1 says that it ends at its NUL.
    gtk_css_provider_load_from_data(m_css.Get(), css.c_str(), -1);
}

void OVAdvancedFilterWindow::Refresh()
{
    if (m_bRefreshing || !m_model)
        return;
    // The widget writes below emit signals whose handlers lead back to Refresh or FromTable, and
    // both return at once while this is set. A return added before the flag is cleared would stop
    // the sheet from updating for good.
    m_bRefreshing = true;
    UpdateControlsFromModel();
    if (GtkWidget* popUp = Control("IDC_COMBO_COL"); popUp && OV_IS_DIALOG_POP_UP(popUp)) {
        std::vector<std::string> titles;
        for (const auto& [tag, title] : m_model->ColumnItems())
            titles.push_back(title);
        SetItems(OV_DIALOG_POP_UP(popUp), titles);
        // The selection follows the items because it is an index into them. A negative value is
        // raised to 0: cast to guint, -1 would be GTK's invalid list position and leave the pop-up
        // with nothing chosen.
        gtk_drop_down_set_selected(DropDownOf(OV_DIALOG_POP_UP(popUp)), guint(std::max(0, m_model->Selected("IDC_COMBO_COL"))));
    }
    for (const char* field : {"IDC_BEGIN", "IDC_END"})
        if (GtkWidget* control = Control(field)) {
            if (m_model->FieldMarked(field))
                gtk_widget_add_css_class(control, "error");
            else
                gtk_widget_remove_css_class(control, "error");
        }
    if (m_table) {
        const COVDialogListModel& list = m_model->List();
        // This compares pointers, not contents, so the source is set again only when the model has
        // a different rows object. Holding the old object in m_shownRows also keeps its address
        // from being reused by a new one. Checks and selection come afterwards because they refer
        // to rows.
        if (m_shownRows != list.Rows()) {
            m_shownRows = list.Rows();
            m_table->SetRowSource(m_shownRows);
        }
        if (m_table->Checks() != list.Checks())
            m_table->SetChecks(list.Checks());
        if (!(m_table->SelectedRows() == list.SelectedRows()))
            m_table->SetSelectedRows(list.SelectedRows());
    }
    m_bRefreshing = false;
}

void OVAdvancedFilterWindow::FromTable()
{
    if (m_bRefreshing || !m_model || !m_table)
        return;
    // A row's check box: the condition's enabled bit.
    const std::vector<int8_t>& checks = m_table->Checks();
    const std::vector<OVFilterCondition>& conditions = m_model->Conditions();
    // Passes on the first row whose box disagrees with its condition, then stops. With checks 1,
    // 0, 1 and all three conditions enabled, row 1 differs and EnabledClicked(1, false) is called.
    // Any further difference is settled by the Refresh below, which puts the model's checks back.
    // The double bound covers a table and a model of different lengths.
    for (size_t i = 0; i < checks.size() && i < conditions.size(); ++i)
        if ((checks[i] == 1) != conditions[i].Enabled()) {
            m_model->EnabledClicked(int64_t(i), checks[i] == 1);
            break;
        }
    // The selection is written only when it differs, so a mere check box click does not set it
    // again.
    if (!(m_table->SelectedRows() == m_model->List().SelectedRows()))
        m_model->List().SetSelectedRows(m_table->SelectedRows());
    Refresh();
}

OVMenu OVAdvancedFilterWindow::ListMenu()
{
    if (!m_model)
        return {};
    const std::set<std::string> enabled = m_model->ListMenuEnabled();
    const std::weak_ptr<OVAdvancedFilterWindow> weak = std::static_pointer_cast<OVAdvancedFilterWindow>(shared_from_this());
    OVListMenuActions actions;
    // Each action copies its id and looks the sheet up when it is chosen, so a menu still open
    // after the sheet has gone does nothing.
    for (const char* id : {"ID_EDIT_CUT", "ID_EDIT_COPY", "ID_EDIT_PASTE", "IDC_DELETE", "IDC_RENAME", "IDC_SELECT_ALL", "IDC_UP",
                           "IDC_DOWN", "IDC_TOP", "IDC_BOTTOM", "IDC_IMPORT", "IDC_EXPORT", "New", "AddLinkedFile", "Open",
                           "EditorFont"})
        actions[id] = [weak, command = std::string(id)] {
            if (auto self = weak.lock(); self && self->m_model) {
                self->m_model->ListMenuCommand(command);
                self->Refresh();
            }
        };
    // This looks into actions by reference, so the items must be built before actions is moved
    // away in the return statement.
    const auto hasAction = [&actions](const std::string& id) { return actions.count(id) != 0; };
    std::vector<COVListMenuItem> items = OVListMenuItemsNamed("IDR_CHECK_LIST_POPUP", hasAction, enabled);
    const auto entry = [](std::string title, const char* id, bool on) {
        COVListMenuItem item;
        item.title = std::move(title);
        item.id = id;
        item.enabled = on;
        return item;
    };
    COVListMenuItem separator;
    separator.separator = true;
    // The separator is added only between entries: an empty menu would begin with a line, and one
    // that already ends in a separator would show two.
    if (!items.empty() && !items.back().separator)
        items.push_back(separator);
    items.push_back(entry(Entry(877, "New"), "New", true));
    items.push_back(entry(Entry(1173, "Add a Linked File..."), "AddLinkedFile", true));
    items.push_back(entry(OVLocalized("Open"), "Open", enabled.count("Open") != 0));
    items.push_back(separator);
    const std::string font = Entry(997, "Use editor font");
    // The tick is part of the title, and it is read anew each time the menu is built.
    items.push_back(entry(OVAdvancedFilterSheet::UseEditorFont() ? "\u2713 " + font : font, "EditorFont", true));
    return OVListMenuOfItems(items, std::move(actions));
}

void OVAdvancedFilterWindow::DialogCommand(const std::string& id, GtkWidget* sender)
{
    // A command can end the sheet and release its other owners. This copy keeps the object alive
    // until the method returns.
    const std::shared_ptr<OVDialogController> hold = shared_from_this();
    if (id == "IDC_CONTEXT_MENU" && sender) {
        const int height = gtk_widget_get_height(sender);
        // The rectangle is a single point at the sender's lower left corner: a button 24 high
        // gives {0, 24, 1, 1}, so the menu opens from its bottom edge.
        OVPopUpMenuAt(ListMenu(), sender, GdkRectangle{0, height, 1, 1});
        return;
    }
    // A column command that arrives during Refresh comes from its own write to the pop-up, not
    // from the user.
    if (id == "IDC_COMBO_COL" && m_bRefreshing)
        return;
    OVDialogController::DialogCommand(id, sender);
    // The command may have finished the model. Finished() is tested before Outcome() is
    // dereferenced, and a sheet that is ending is not refreshed.
    if (m_model && m_model->Finished()) {
        Finish(*m_model->Outcome());
        return;
    }
    Refresh();
}

bool OVAdvancedFilterWindow::DialogOK()
{
    const bool ok = OVDialogController::DialogOK();
    // Refresh runs whether or not OK was accepted, so a refusal can show the fields that the model
    // has marked.
    Refresh();
    return ok;
}

void OVAdvancedFilterWindow::DialogCancel()
{
    OVDialogController::DialogCancel();
    // The model is finished here only when nothing finished it earlier, so an outcome that is
    // already set stays.
    if (m_model && !m_model->Finished())
        m_model->Finish(false);
}

GtkWindow* OVAdvancedFilterWindow::Alert() const
{
    // g_weak_ref_get returns a new strong reference or null, so it has to be given back. The
    // caller receives a borrowed pointer and must not unref it.
    GObject* alert = G_OBJECT(g_weak_ref_get(m_alert.get()));
    if (alert)
        g_object_unref(alert);  // alive while it is shown
    return alert ? GTK_WINDOW(alert) : nullptr;
}

bool OVAdvancedFilterWindow::ShowAlert(const std::string& message, const std::string& detail)
{
    GtkWindow* window = Window();
    if (!window || !gtk_widget_get_visible(GTK_WIDGET(window)))
        return false;
    // The message is passed as an argument to %s, because a percent sign in it, as in "50%", would
    // otherwise be read as a format.
    GtkWidget* alert = gtk_message_dialog_new(window, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s", message.c_str());
    if (!detail.empty() && detail != message)
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(alert), "%s", detail.c_str());
    // The reference is weak, so it empties by itself when the alert is destroyed. The method
    // returns while the alert is still open; true means shown, not answered.
    g_weak_ref_set(m_alert.get(), alert);
    g_signal_connect(alert, "response", G_CALLBACK(+[](GtkDialog* self, int, gpointer) { OVDestroyGivingKeysToParent(GTK_WINDOW(self)); }),
                     nullptr);
    gtk_window_present(GTK_WINDOW(alert));
    return true;
}

void OVAdvancedFilterWindow::ChooseFile(bool save, bool tsv, const std::string& name,
                                        std::function<void(std::optional<std::string>)> done)
{
    // One chooser at a time: a second request gets nullopt, the same answer as a cancelled choice.
    if (m_chooser) {
        done(std::nullopt);
        return;
    }
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(save ? OVLocalized("Export").c_str() : OVLocalized("Open").c_str(), Window(),
                                    save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    if (tsv) {
        GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
        for (GtkFileFilter* filter : {MakeFilter(OVLocalized("Filter lists").c_str(), {"*.tsv"}, {"text/tab-separated-values"}),
                                      MakeFilter(OVLocalized("Plain text").c_str(), {}, {"text/plain"}),
                                      MakeFilter(OVLocalized("All files").c_str(), {"*"}, {})}) {
            gtk_file_chooser_add_filter(fc, filter);
            // The chooser took its own reference in add_filter, so the one from MakeFilter is
            // dropped here.
            g_object_unref(filter);
        }
    }
    if (save && !name.empty())
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.c_str());
    // GTK does not keep a native dialog alive as it does a toplevel window. Without this reference
    // the chooser would vanish before the user could answer.
    m_chooser = GObjectPtr<GtkNativeDialog>::Take(GTK_NATIVE_DIALOG(chooser));
    struct CChoice {
        std::weak_ptr<OVAdvancedFilterWindow> sheet;
        std::function<void(std::optional<std::string>)> done;
    };
    g_signal_connect_data(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* native, int response, gpointer data) {
                              auto* choice = static_cast<CChoice*>(data);
                              std::optional<std::string> path;
                              if (response == GTK_RESPONSE_ACCEPT)
                                  if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(native))) {
                                      // A file without a local path gives null here. The path then
                                      // stays empty, and done sees it as a cancelled choice.
                                      if (char* local = g_file_get_path(file)) {
                                          path = std::string(local);
                                          g_free(local);
                                      }
                                      g_object_unref(file);
                                  }
                              // The strong copy keeps the sheet alive through done and the Refresh
                              // after it.
                              const std::shared_ptr<OVAdvancedFilterWindow> self = choice->sheet.lock();
                              std::function<void(std::optional<std::string>)> done = std::exchange(choice->done, nullptr);
                              if (self) {
                                  // m_chooser is emptied before done runs, so done may open
                                  // another chooser; otherwise ChooseFile would turn that request
                                  // away.
                                  GObjectPtr<GtkNativeDialog> gone = std::move(self->m_chooser);
                                  gtk_native_dialog_destroy(native);
                              }
                              if (self && done) {
                                  done(path);
                                  self->Refresh();
                              }
                          }),
                          new CChoice{std::static_pointer_cast<OVAdvancedFilterWindow>(shared_from_this()), std::move(done)},
                          [](gpointer data, GClosure*) { delete static_cast<CChoice*>(data); }, GConnectFlags(0));
    gtk_native_dialog_show(m_chooser.Get());
}

std::shared_ptr<OVAdvancedFilterWindow> OVShownAdvancedFilter()
{
    std::shared_ptr<OVAdvancedFilterWindow> shown = Shown().lock();
    // Being alive is not enough, since callbacks can hold the window after it has left the screen.
    // The window's own Shown() has to agree.
    return shown && shown->Shown() ? shown : nullptr;
}

// ---- the document view's side --------------------------------------------------------------------

namespace {

OvEditorView* TargetPane(uint64_t id)
{
    return OVFilterTargetPane(id);
}

CBasicDoc* CoreOf(uint64_t id)
{
    return OVFilterCoreOf(id);
}

}  // namespace

void OVShowAdvancedFilter(uint64_t id)
{
    GtkWindow* parent = OVDocumentWindow(id);
    if (!parent || !CoreOf(id)) {
        OVBeep(1);
        return;
    }
    // There is one sheet for the whole program, not one per document: a call for another id brings
    // the open sheet forward and leaves its model alone.
    if (std::shared_ptr<OVAdvancedFilterWindow> open = OVShownAdvancedFilter()) {
        gtk_window_present(open->Window());
        return;
    }
    if (!OVFilterBarShown(id))
        OVShowFilterBar(id);
    // The conditions of a Bookmark All come back, else those the bar filters by.
    std::vector<OVFilterCondition> conditions = OVAdvancedFilterConditions(id).value_or(std::vector<OVFilterCondition>{});
    std::shared_ptr<OVAdvancedFilterSheet> model =
        OVAdvancedFilterSheet::InitWithConditionsHeadings(conditions, OVFilterBarColumnTitles(id));
    auto sheet = OVDialogController::Make<OVAdvancedFilterWindow>("IDD_ADVANCED_FILTER");
    if (!sheet) {
        OVBeep(CheckBeep);
        return;
    }
    // The model stores this handler, so it captures the model weakly; a strong copy would keep the
    // model alive for ever. The two routes are those of the completion callback's OK branch.
    model->applyHandler = [id, weak = std::weak_ptr<OVAdvancedFilterSheet>(model)](const std::vector<OVFilterCondition>& c) {
        const std::shared_ptr<OVAdvancedFilterSheet> m = weak.lock();
        if (m && m->Bookmark()) {
            OVBookmarkFilterConditions(id, c);
            return;
        }
        OVSetFilterBarConditions(id, c);
        OVApplyFilterBar(id);
    };
    model->abortHandler = [id](const std::vector<OVFilterCondition>&) { OVAbortFilterBar(id); };
    CBasicDoc* doc = CoreOf(id);
    // Abort clears whatever the document is filtered by, a text as well as conditions.
    model->SetFilterOn(doc && doc->IsFilterApplied());
    sheet->SetUp(model);
    // The model gets a first condition once SetUp has installed its hooks. The local conditions
    // list stays empty, and the end of this function tests it to decide whether to start editing.
    if (model->Conditions().empty())
        model->AddCondition();
    Shown() = sheet;
    // The callback owns the model, so the conditions can still be read when the sheet ends.
    sheet->BeginSheetForWindow(parent, [id, model](bool ok) {
        // The document can close while the sheet is up, and then there is nothing left to filter.
        if (!OVDocumentOf(id))
            return;
        // A cancel without an abort matches neither branch and leaves the document's filter as it
        // was.
        if (ok) {
            if (model->Bookmark()) {
                OVBookmarkFilterConditions(id, model->Conditions());
            } else {
                OVSetFilterBarConditions(id, model->Conditions());
                OVApplyFilterBar(id);
            }
        } else if (model->Aborted()) {
            OVAbortFilterBar(id);
        }
    });
    sheet->Refresh();
    if (sheet->Table()) {
        gtk_widget_grab_focus(GTK_WIDGET(sheet->Table()->Table()));
        // The empty condition made for an empty list is edited at once.
        if (conditions.empty() && model->SelectedIndex() >= 0)
            sheet->Table()->EditRowColumn(model->SelectedIndex(), 0);
    }
}

void OVInstallAdvancedFilterCommands()
{
    COVCommandPerformer performer;
    performer.perform = [](int64_t, const COVCommandObject&) {
        const uint64_t id = OVCurrentDocumentId();
        if (id && CoreOf(id) && TargetPane(id))
            OVShowAdvancedFilter(id);
        else
            OVBeep(1);
    };
    // These are the same three tests as in perform, so the command is enabled just when it would
    // open the sheet. perform repeats them because the state may have changed since it was asked
    // for.
    performer.validate = [](int64_t) {
        COVCommandState state;
        const uint64_t id = OVCurrentDocumentId();
        state.enabled = id && CoreOf(id) && TargetPane(id);
        return state;
    };
    OVSetCommandPerformer("showAdvancedFilter:", std::move(performer));
}

}  // namespace ov::gtk
