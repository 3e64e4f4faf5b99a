// The column dialogs' runners, sheets and the editor pane's answers (see csv_dialogs.h and
// csv_pane.h).

#include "app/csv/gtk/csv_dialogs.h"

#include "app/csv/csv_manage_dialogs.h"
#include "app/csv/full_half.h"
#include "app/csv/csv_sort_dialogs.h"
#include "app/dialogs/gtk/dialog_list.h"
#include "app/dialogs/gtk/dialog_popup.h"
#include "app/dialogs/gtk/dialog_view.h"
#include "app/dialogs/gtk/list_menus.h"
#include "app/documents/document.h"
#include "app/documents/document_record.h"
#include "app/documents/gtk/document_window.h"
#include "app/find/find_errors.h"
#include "app/find/gtk/document_find.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/sort_commands.h"
#include "app/settings/app_settings.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/pending/stand_ins.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/view/basic_view.h"

#include <algorithm>
#include <utility>

namespace ov::gtk {

namespace {

constexpr int CheckBeep = 2;
// As a signed 32-bit value this is negative, like the other failure codes here, so
// SortByKeysOverPanes has to compare against it before its general test for a negative status.
constexpr int32_t NoSelection = int32_t(0xA0000012u);
constexpr int32_t JoinStopped = int32_t(0x80004004u);
constexpr int32_t Refused = int32_t(0x80004005u);

/// A refused width conversion (a read-only document, the hexadecimal view, nothing to
/// convert: 0x80004005) is heard; the pane object told every other failure, with its beep.
void BeepUntoldRefusal(int32_t status)
{
    if (status == Refused)
        OVBeep(CheckBeep);
}

constexpr int32_t BadArgument = int32_t(0x80070057u);
/// The sort options without their remove-empty bit (the column sorts keep the box's own).
constexpr uint32_t WithoutRemoveEmpty = 0xFFFFFDFFu;

// The sheet last put up, held weakly so that remembering it does not keep a closed sheet alive.
// The reference lets callers assign to it, which SortManagedRows uses to swap in its inner sheet
// and then put the outer one back.
std::weak_ptr<OVCsvSheet>& Shown()
{
    static std::weak_ptr<OVCsvSheet> shown;
    return shown;
}

/// Shows model as a sheet over the pane's window; done(pane, model) after OK while the pane
/// lives. The sheet, or null (after a beep) when it could not be shown.
template <class TModel, class FDone>
std::shared_ptr<OVCsvSheet> Run(const std::shared_ptr<IOVCsvPane>& pane, std::shared_ptr<TModel> model, FDone done)
{
    // The pane object holds its editor pane weakly: a pane closed meanwhile is gone.
    return OVShowCsvSheet(pane, model, [model, pane, done = std::move(done)](bool ok) {
        if (!ok || pane->Gone())
            return;
        // The completion holds model and pane, so the answers can still be read here after the
        // sheet itself has gone.
        done(pane, *model);
    });
}

/// The display's clipboard as plain text.
class CDisplayClipboard final : public IOVCsvClipboard {
public:
    bool OffersText() const override
    {
        // This asks only which formats are offered and reads no data, so it answers at once where
        // ReadText has to wait. The formats object belongs to the clipboard and is not freed here.
        GdkContentFormats* formats = gdk_clipboard_get_formats(Clipboard());
        return formats && (gdk_content_formats_contain_gtype(formats, G_TYPE_STRING) ||
                           gdk_content_formats_contain_mime_type(formats, "text/plain;charset=utf-8") ||
                           gdk_content_formats_contain_mime_type(formats, "text/plain"));
    }
    void SetText(const std::string& text) override { gdk_clipboard_set_text(Clipboard(), text.c_str()); }
    void ReadText(std::function<void(std::string)> done) override
    {
        // The C callback carries a single pointer, so done is moved to the heap for the time of
        // the read. The callback wraps it in a unique_ptr first, which frees it once it has been
        // called.
        gdk_clipboard_read_text_async(
            Clipboard(), nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::function<void(std::string)>> done(static_cast<std::function<void(std::string)>*>(data));
                // A failed read or a clipboard without text gives null, which reaches done as an
                // empty string. The caller is thus answered either way, but cannot tell a failure
                // from empty text.
                gchar* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
                (*done)(text ? std::string(text) : std::string());
                g_free(text);
            },
            new std::function<void(std::string)>(std::move(done)));
    }

private:
    static GdkClipboard* Clipboard() { return gdk_display_get_clipboard(gdk_display_get_default()); }
};

/// The Sort Columns sheet over a Manage Columns sheet: its answer reorders the rows only.
void SortManagedRows(const std::weak_ptr<OVCsvSheet>& weakSheet, const std::shared_ptr<IOVCsvPane>& pane)
{
    // The caller's closure is stored in the Manage Columns model, which the outer sheet holds, so
    // the sheet arrives as a weak pointer and is locked only for the length of this call.
    std::shared_ptr<OVCsvSheet> outer = weakSheet.lock();
    // CsvModel gives the common base type. A sheet of another kind yields null here and ends in
    // the beep below.
    auto* manage = outer ? dynamic_cast<OVManageColumnsDialog*>(outer->CsvModel()) : nullptr;
    if (!manage || pane->Gone() || !outer->Window()) {
        OVBeep(CheckBeep);
        return;
    }
    std::shared_ptr<OVSortColumnsDialog> model = OVSortColumnsDialog::Make(pane->SortColumnsLine());
    auto sheet = model ? OVDialogController::Make<OVCsvSheet>(model->Template()) : nullptr;
    if (!sheet) {
        OVBeep(CheckBeep);
        return;
    }
    sheet->SetUp(model);
    // While the inner sheet is up it counts as the shown one. The completion puts the outer sheet
    // back before it looks at ok, so a cancel restores it too.
    Shown() = sheet;
    sheet->BeginSheetForWindow(outer->Window(), [model, weakSheet](bool ok) {
        std::shared_ptr<OVCsvSheet> outer = weakSheet.lock();
        if (outer)
            Shown() = outer;  // the sheet below is the one up again
        if (!ok)
            return;
        // The outer sheet is looked up again because it may have closed while the inner one was
        // up; then the answer is dropped.
        if (auto* manage = outer ? dynamic_cast<OVManageColumnsDialog*>(outer->CsvModel()) : nullptr) {
            // The mask clears bit 0x200 of the application's options, so that bit comes from the
            // dialog's box alone. With options 0x201 and dialog flags 0 the sort gets 0x001; with
            // the box's bit set it gets 0x201.
            manage->SortRowsByLine(model->Line(), model->Flags() | (OVSortOptions() & WithoutRemoveEmpty));
            outer->Refresh();
        }
    });
}

}  // namespace

// ---- the sheet ------------------------------------------------------------------------------------
std::shared_ptr<OVCsvSheet> OVShowCsvSheet(const std::shared_ptr<IOVCsvPane>& pane, std::shared_ptr<COVCsvDialog> model,
                                           std::function<void(bool ok)> finished)
{
    // A null pane, a pane without a window and a null model all end in the same beep. On these
    // early returns finished is not called, so a caller must check the returned pointer.
    GtkWindow* window = pane ? pane->Window() : nullptr;
    if (!window || !model) {
        OVBeep(CheckBeep);
        return nullptr;
    }
    auto sheet = OVDialogController::Make<OVCsvSheet>(model->Template());
    if (!sheet) {
        OVBeep(CheckBeep);
        return nullptr;
    }
    // The sheet gets its model, lists and first drawing before it is put up, so it appears already
    // filled.
    sheet->SetUp(model);
    Shown() = sheet;
    sheet->BeginSheetForWindow(window, std::move(finished));
    return sheet;
}


// Connects a freshly made sheet to its model: it fills the pop-ups, builds one list object for
// each list that has a control, links typing and Return to the model, then draws everything once.
// The handlers follow one pattern: tell the model what happened, then let Refresh copy the model's
// state back to the controls.
void OVCsvSheet::SetUp(std::shared_ptr<COVCsvDialog> model)
{
    // The pop-ups' titles before the model's selections are drawn into them.
    for (const std::string& id : model->PopUpIds())
        if (GtkWidget* popUp = Control(id); OV_IS_DIALOG_POP_UP(popUp))
            SetItems(OV_DIALOG_POP_UP(popUp), model->PopUpItems(id));
    m_model = model;
    // The closures below are kept by the model, the lists and the widgets, which the sheet itself
    // holds. A strong pointer in them would form a cycle and the sheet would not be freed.
    const std::weak_ptr<OVDialogController> weak = weak_from_this();
    for (const std::string& id : model->ListIds()) {
        COVCsvList* data = model->List(id);
        GtkWidget* control = Control(id);
        // A list the model names but the template has no scrolled window for is left out of
        // m_lists, so ListOf gives null for it.
        if (!data || !GTK_IS_SCROLLED_WINDOW(control))
            continue;
        // The first column's title is stored apart from the others. A title "A" with moreTitles
        // "B" and "C" makes a list of three columns.
        std::vector<std::string> titles{data->title};
        titles.insert(titles.end(), data->moreTitles.begin(), data->moreTitles.end());
        CList entry{id, OVDialogList::InitWithScrollViewTitlesWidthsCheckable(GTK_SCROLLED_WINDOW(control), std::move(titles),
                                                                             data->widths, data->checkable)};
        // The click only tells the model. The sort mark moves when Refresh finds that the model's
        // sort column differs from the list's.
        entry.list->Model().headerClicked = [weak, id](int64_t column) {
            if (auto self = std::static_pointer_cast<OVCsvSheet>(weak.lock()); self && self->m_model) {
                self->m_model->ListHeaderClicked(id, column);
                self->Refresh();
            }
        };
        entry.list->Model().changed = [weak, id] {
            if (auto self = std::static_pointer_cast<OVCsvSheet>(weak.lock()))
                self->ListChanged(id);
        };
        if (data->multiple)
            entry.list->SetMultipleSelection(true);
        // A negative editableColumn means that the list has no column to edit, and no edit handler
        // is set.
        if (data->editableColumn >= 0) {
            entry.list->Model().SetEditableColumn(data->editableColumn);
            entry.list->Model().edited = [weak, id](int64_t row, const std::string& text) {
                auto self = std::static_pointer_cast<OVCsvSheet>(weak.lock());
                if (!self || !self->m_model)
                    return;
                self->m_model->ListEdited(id, row, text);
                self->Refresh();
            };
        }
        // Returning true marks the key as used. Keys with Alt or Super are left alone; without
        // Control only the delete keys reach the model, and with Control only the letters a to z.
        entry.list->keyPressed = [weak, id](guint keyval, GdkModifierType state) {
            auto self = std::static_pointer_cast<OVCsvSheet>(weak.lock());
            if (!self || (state & (GDK_ALT_MASK | GDK_SUPER_MASK)))
                return false;
            bool taken = false;
            if (!(state & GDK_CONTROL_MASK)) {
                const bool deleteKey = keyval == GDK_KEY_BackSpace || keyval == GDK_KEY_Delete || keyval == GDK_KEY_KP_Delete;
                taken = deleteKey && self->m_model->ListDeleteKey(id);
            } else {
                // Lowering the key makes Caps Lock and Shift irrelevant: Control with "A" (0x41)
                // reaches the model as 'a' (0x61). The key values of these letters equal their
                // character codes, so after the range test the narrowing to char loses nothing.
                const guint lower = gdk_keyval_to_lower(keyval);
                taken = lower >= 'a' && lower <= 'z' && self->m_model->ListKey(id, char(lower));
            }
            if (taken)
                self->Refresh();
            return taken;
        };
        if (model->ListMovable(id))
            entry.list->SetRowsMoved([weak, id](const COVIndexSet& rows, int64_t to) {
                if (auto self = std::static_pointer_cast<OVCsvSheet>(weak.lock())) {
                    self->m_model->ListRowsMoved(id, rows, to);
                    self->Refresh();
                }
            });
        // The model is lent the list's own copy command. It is held weakly because a runner's
        // completion can keep the model alive longer than the sheet and its lists.
        model->SetListCopy(id, [list = std::weak_ptr<OVDialogList>(entry.list)] {
            if (std::shared_ptr<OVDialogList> shown = list.lock())
                shown->Copy();
        });
        // The menu is asked for here only to learn whether there is one. MenuOf asks again at each
        // opening, so the items match the state the list has then.
        if (model->ListMenu(id))
            entry.list->contextMenu = [weak, id] {
                auto self = std::static_pointer_cast<OVCsvSheet>(weak.lock());
                return self ? self->MenuOf(id) : OVMenu{};
            };
        m_lists.push_back(std::move(entry));
    }
    // Lets the model ask for a redraw when it changes outside a command or a list event. Once the
    // sheet is gone the call does nothing.
    model->changedLater = [weak] {
        if (auto self = std::static_pointer_cast<OVCsvSheet>(weak.lock()))
            self->Refresh();
    };
    BindModel(model);
    // One list of field names serves the different templates. Control gives nothing editable for a
    // name that a template lacks, and the type test skips it.
    for (const char* field : {"IDC_SEP", "IDC_LIMIT", "IDC_INSERT", "IDC_LINE", "IDC_SEARCH", "IDC_EDIT1", "IDC_EDIT2",
                              "IDC_LINES", "IDC_EDIT_DEC_PLACE", "IDC_EDIT_TOTAL_ROW", "IDC_EDIT_TOTAL_COL",
                              "IDC_EDIT_ATTR_LABEL", "IDC_EDIT_VALUE_LABEL"}) {
        GtkWidget* control = Control(field);
        if (!GTK_IS_EDITABLE(control))
            continue;
        // The handler's context. GLib deletes it through the destroy function given with the
        // signal, when the handler is disconnected or the field is destroyed.
        struct CField {
            std::weak_ptr<OVDialogController> sheet;
            std::string id;
        };
        g_signal_connect_data(control, "changed", G_CALLBACK(+[](GtkEditable* editable, gpointer data) {
                                  const auto* field = static_cast<CField*>(data);
                                  auto self = std::static_pointer_cast<OVCsvSheet>(field->sheet.lock());
                                  // Refresh can itself set a field's text, which emits "changed"
                                  // again. Without this test that drawing would be taken for
                                  // typing and written back to the model.
                                  if (!self || self->m_bRefreshing || !self->m_model)
                                      return;
                                  // The new text is stored before TextChanged runs, so the model's
                                  // reaction already sees what was typed. This happens at each
                                  // change, not only when the field is left.
                                  self->m_model->SetText(field->id, gtk_editable_get_text(editable));
                                  self->m_model->TextChanged(field->id);
                                  self->Refresh();
                              }),
                              new CField{weak, field}, [](gpointer data, GClosure*) { delete static_cast<CField*>(data); },
                              GConnectFlags(0));
    }
    // Return presses the default button the model names (the bookmark button in
    // bookmark-only mode).
    for (const std::string& id : model->Ids()) {
        const COVControlValue* value = model->Value(id);
        // The model marks its default button with isDefault. Without a window there is nothing to
        // set it on, so the button counts as missing.
        GtkWidget* button = value && value->isDefault && Window() ? Control(id) : nullptr;
        if (!button || id == "IDOK")
            continue;
        gtk_window_set_default_widget(Window(), button);
        gtk_widget_set_receives_default(button, TRUE);
        // Return clicks it wherever the focus is (a list or a box would take the key first).
        GtkEventController* keys = gtk_event_controller_key_new();
        gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
        struct CDefault {
            std::weak_ptr<OVDialogController> sheet;
            std::string id;
        };
        g_signal_connect_data(keys, "key-pressed",
                              G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) -> gboolean {
                                  const auto* target = static_cast<CDefault*>(data);
                                  auto self = std::static_pointer_cast<OVCsvSheet>(target->sheet.lock());
                                  // Return with Shift, Control, Alt or Super held is passed on, so
                                  // such combinations keep their meaning in the focused control.
                                  if (!self || (keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter) ||
                                      (state & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_SHIFT_MASK)))
                                      return FALSE;
                                  GtkWidget* control = self->Control(target->id);
                                  // While the default button is disabled the key is handed on to
                                  // the focused control instead of being swallowed.
                                  if (!control || !gtk_widget_is_sensitive(control))
                                      return FALSE;
                                  // Takes the same way as a click on the button, so the command
                                  // handling in DialogCommand applies to the key as well.
                                  self->ControlClicked(control);
                                  return TRUE;
                              }),
                              new CDefault{weak, id}, [](gpointer data, GClosure*) { delete static_cast<CDefault*>(data); },
                              GConnectFlags(0));
        // The window takes over ownership of the controller, so it is not released here. Only the
        // first default button found gets one, as the loop ends after it.
        gtk_widget_add_controller(GTK_WIDGET(Window()), keys);
        break;
    }
    Refresh();
}

std::shared_ptr<OVDialogList> OVCsvSheet::ListOf(std::string_view id) const
{
    for (const CList& entry : m_lists)
        if (entry.id == id)
            return entry.list;
    return nullptr;
}

// Copies the model's state to the controls, in that direction only. While it runs, m_bRefreshing
// stops a nested call and makes ListChanged and the text handlers ignore the signals that the
// drawing sets off. The lists are touched only where they differ from the model, apart from their
// enabled look.
void OVCsvSheet::Refresh()
{
    if (m_bRefreshing || !m_model)
        return;
    m_bRefreshing = true;
    UpdateControlsFromModel();
    ShowTitles();
    for (CList& entry : m_lists) {
        COVCsvList* data = m_model->List(entry.id);
        if (!data)
            continue;
        // Rows are rebuilt only when the model has raised a new generation. A model that changes
        // rows, moreCells or enabledRows must therefore change generation too, or the list goes on
        // showing the old ones.
        if (entry.generation != data->generation) {
            OVListRowTexts rows;
            for (size_t i = 0; i < data->rows.size(); ++i) {
                rows.push_back({data->rows[i]});
                // moreCells may be shorter than rows. Rows "a" and "b" with further cells "1" for
                // the first row only become {"a", "1"} and {"b"}.
                if (i < data->moreCells.size())
                    rows.back().insert(rows.back().end(), data->moreCells[i].begin(), data->moreCells[i].end());
            }
            entry.list->Model().SetEnabledRows(data->enabledRows);
            entry.list->SetRows(std::move(rows));
            entry.generation = data->generation;
        }
        if (entry.list->Model().SortColumn() != data->sortColumn)
            entry.list->SetSortColumn(data->sortColumn);
        if (data->checkable && entry.list->Checks() != data->checks)
            entry.list->SetChecks(data->checks);
        // The selection follows SetRows because its indexes refer to the new rows.
        if (!(entry.list->SelectedRows() == data->selection))
            entry.list->SetSelectedRows(data->selection);
        // A request to edit a row is used once: it is set back to -1 as it is read, so a later
        // Refresh does not open the editor again. It comes after the rows are set, so that the row
        // exists by then.
        if (data->editRequest >= 0)
            entry.list->EditRow(std::exchange(data->editRequest, -1));
        GtkWidget* scroll = GTK_WIDGET(entry.list->ScrollView());
        gtk_widget_set_sensitive(scroll, data->enabled);
        gtk_widget_set_opacity(scroll, data->enabled ? 1.0 : 0.5);
    }
    m_bRefreshing = false;
}

// Draws titles that the model changes while the sheet is open. An empty text in the model leaves
// the template's own title, and entry fields are passed over because their text is the user's
// input.
void OVCsvSheet::ShowTitles()
{
    for (const std::string& id : m_model->Ids()) {
        const COVControlValue* value = m_model->Value(id);
        GtkWidget* control = value && !value->text.empty() ? Control(id) : nullptr;
        if (!control || !(GTK_IS_LABEL(control) || GTK_IS_BUTTON(control) || GTK_IS_CHECK_BUTTON(control)))
            continue;
        // Works on the label inside the control, so that a button keeps its child widget. An
        // unchanged title is not set again.
        if (GtkLabel* label = TextLabelOf(control); label && value->text != gtk_label_get_text(label))
            gtk_label_set_text(label, value->text.c_str());
    }
}

// The counterpart of Refresh: it copies the list's state into the model, lets the model react and
// then draws the result. Changes that Refresh makes to a list come here as well and are ignored by
// the first test.
void OVCsvSheet::ListChanged(const std::string& id)
{
    if (m_bRefreshing || !m_model)
        return;
    COVCsvList* data = m_model->List(id);
    const std::shared_ptr<OVDialogList> list = ListOf(id);
    if (!data || !list)
        return;
    if (data->checkable)
        data->checks = list->Checks();
    // Checks and selection are both stored before the model is told, since its ListChanged has
    // only the id to go by and must find the new state in its data.
    data->selection = list->SelectedRows();
    m_model->ListChanged(id);
    Refresh();
}

// Wraps the menu's actions so that each one redraws the sheet afterwards. The actions are moved
// out of menu, so a menu can be passed here once; both callers fetch a new one from the model
// first.
OVListMenuActions OVCsvSheet::RefreshingActions(COVCsvListMenu& menu)
{
    // Each action then draws what it changed.
    OVListMenuActions actions;
    const std::weak_ptr<OVDialogController> weak = weak_from_this();
    for (auto& [command, action] : menu.actions)
        actions[command] = [weak, action = std::move(action)] {
            // The action runs whether or not the sheet still exists; only the redraw depends on
            // it.
            action();
            if (auto self = std::static_pointer_cast<OVCsvSheet>(weak.lock()))
                self->Refresh();
        };
    return actions;
}

OVMenu OVCsvSheet::MenuOf(const std::string& id)
{
    std::optional<COVCsvListMenu> menu = m_model ? m_model->ListMenu(id) : std::nullopt;
    if (!menu)
        return {};
    // The two arguments may be evaluated in either order: RefreshingActions takes only the actions
    // out of the menu, and the move takes only enabled.
    return OVListMenu(RefreshingActions(*menu), std::move(menu->enabled));
}

void OVCsvSheet::DialogCommand(const std::string& id, GtkWidget* sender)
{
    // A button pressed while a cell is edited (Add another row) ends that edit with its text
    // first: the command's new rows would otherwise drop it.
    for (const CList& entry : m_lists)
        entry.list->CommitEditing();
    // The menu button belongs to "IDC_LIST" whatever other lists the sheet has. Without a sender
    // or a menu the command goes on to the ordinary handling below.
    std::optional<COVCsvListMenu> menu =
        id == "IDC_CONTEXT_MENU" && sender && m_model ? m_model->ListMenu("IDC_LIST") : std::nullopt;
    if (menu) {
        // The list's menu under the button, its items enabled as they are now.
        OVPopUpListMenu(sender, RefreshingActions(*menu), std::move(menu->enabled));
        // No Refresh is needed here, because the menu's actions draw their own changes.
        return;
    }
    OVDialogController::DialogCommand(id, sender);
    // The command just run may have ended the dialog from within the model. The outcome is read
    // only after Finished says that there is one.
    if (m_model && m_model->Finished()) {
        // A closing button of the model's own (the bookmark button).
        Finish(*m_model->Outcome());
        return;
    }
    Refresh();
}

bool OVCsvSheet::DialogOK()
{
    // A cell still being edited ends first, the focus taken from its list: its text reaches
    // the model before OK reads the lists.
    for (const CList& entry : m_lists)
        entry.list->CommitEditing();
    const bool ok = OVDialogController::DialogOK();
    // An OK that was refused leaves the sheet up, so whatever the attempt changed in the model is
    // drawn.
    if (!ok)
        Refresh();
    return ok;
}

std::shared_ptr<OVCsvSheet> OVShownCsvSheet()
{
    std::shared_ptr<OVCsvSheet> sheet = Shown().lock();
    // The weak pointer can still reach a sheet that has closed but is held elsewhere, so the sheet
    // is also asked whether it is up.
    return sheet && sheet->Shown() ? sheet : nullptr;
}

void OVSetShownCsvSheet(const std::shared_ptr<OVCsvSheet>& sheet)
{
    Shown() = sheet;
}

// Reports a failed column command. Without words of its own the failure is told by its status
// through the find errors; otherwise the words go to the document's status message with a beep.
void OVShowCsvFailure(uint64_t id, const std::string& words, int32_t status)
{
    if (words.empty()) {
        OVShowFindError(id, status);
        return;
    }
    OVShowStatusMessage(id, words, 3);
    OVBeep(CheckBeep);
}

void OVShowSelectionNeeded()
{
    // While a macro runs nothing is shown, so a step that lacks a selection does not halt it with
    // a message.
    if (OVMacroIsRunning())
        return;
    const std::string text = OVResourceString(1113);
    OVShowFailure(text.empty() ? "To operate on a selection, select some text." : text);
}

// ---- makers -----------------------------------------------------------------------------------------

std::shared_ptr<OVExtractColumnsDialog> OVCsvDialogs::ExtractColumnsDialogWithHeadings(std::vector<std::string> headings)
{
    return OVExtractColumnsDialog::Make(std::move(headings));
}

std::shared_ptr<OVMoveColumnsDialog> OVCsvDialogs::MoveColumnsDialogWithHeadings(std::vector<std::string> headings)
{
    return OVMoveColumnsDialog::Make(std::move(headings), 0);
}

std::shared_ptr<OVCombineColumnsDialog> OVCsvDialogs::CombineColumnsDialog()
{
    return OVCombineColumnsDialog::Make();
}

std::shared_ptr<OVSplitColumnDialog> OVCsvDialogs::SplitColumnsDialogWithHeadings(std::vector<std::string> headings)
{
    return OVSplitColumnDialog::Make(std::move(headings), 0, 0);
}

std::shared_ptr<OVDeleteDuplicatesDialog> OVCsvDialogs::DeleteDuplicatesDialogWithHeadings(std::vector<std::string> headings)
{
    // The arguments after the headings are, in order, whether the entire group is offered, the
    // kind of selection and bookmark-only mode, as DeleteDuplicatesOf passes them.
    return OVDeleteDuplicatesDialog::Make(std::move(headings), true, 2, false);
}

std::shared_ptr<OVDeleteDuplicatesDialog> OVCsvDialogs::BookmarkDuplicatesDialogWithHeadings(std::vector<std::string> headings)
{
    return OVDeleteDuplicatesDialog::Make(std::move(headings), false, 0, true);
}

// ---- runners -------------------------------------------------------------------------------------------

void OVCsvDialogs::ExtractColumnsOf(std::shared_ptr<IOVCsvPane> pane)
{
    // A null pane gives an empty list here, so the one test below covers both a missing pane and a
    // document without columns.
    const std::vector<std::string> headings = pane ? pane->CsvHeadings() : std::vector<std::string>{};
    if (headings.empty()) {
        OVBeep(CheckBeep);
        return;
    }
    Run(pane, OVExtractColumnsDialog::Make(headings), [](const std::shared_ptr<IOVCsvPane>& pane, OVExtractColumnsDialog& dialog) {
        IOVCsvPane& p = *pane;
        if (!dialog.Columns())
            return;
        // The target document is made before the extraction because the lines are written straight
        // into it. From here on it has to be either released, as on failure, or shown.
        const std::shared_ptr<COVDocument> into = OVNewExtractDocument(p.Document());
        if (!into) {
            OVBeep(CheckBeep);
            return;
        }
        std::vector<std::pair<int32_t, uint32_t>> step;
        for (const CSortInfo& c : *dialog.Columns())
            step.emplace_back(c.m_nColumn, c.m_dwFlags);
        // Recorded before the extraction runs, so the macro step does not depend on its result.
        OVMacroRecordExtractColumns(step);
        int64_t lines = 0;
        const int32_t status = p.ExtractColumnsIntoLines(*dialog.Columns(), *into->CoreDocument(), &lines);
        if (status < 0) {
            OVReleaseExtracted(into->Id());
            OVShowCsvFailure(p.Document(), OVExtractFailureText(status), status);
            return;
        }
        OVShowExtracted(into->Id());
    });
}

void OVCsvDialogs::MoveColumnsOf(std::shared_ptr<IOVCsvPane> pane)
{
    int32_t first = -1, last = -1;
    const std::vector<std::string> headings = pane ? pane->CsvHeadings() : std::vector<std::string>{};
    // The order of the tests matters: headings are empty for a null pane, so the pane is not used
    // in that case. Only the first selected column is handed on to the dialog.
    if (headings.empty() || !pane->SelectedColumnsFirstLast(first, last)) {
        OVBeep(CheckBeep);
        return;
    }
    Run(pane, OVMoveColumnsDialog::Make(headings, first), [](const std::shared_ptr<IOVCsvPane>& p, OVMoveColumnsDialog& dialog) {
        p->MoveColumnsToCopy(dialog.DropColumn(), dialog.Copy());
    });
}

void OVCsvDialogs::CombineColumnsOf(std::shared_ptr<IOVCsvPane> pane)
{
    if (!pane) {
        OVBeep(CheckBeep);
        return;
    }
    Run(pane, OVCombineColumnsDialog::Make(), [](const std::shared_ptr<IOVCsvPane>& p, OVCombineColumnsDialog& dialog) {
        // The dialog packs two things into one number: the low four bits are the type and the rest
        // are flags. Flags of 0x13 give type 3 and flag 0x10, to which the application's sort
        // options are added.
        p->CombineColumnsWithTypeFlags(Utf8ToU16(dialog.Insert()), dialog.Flags() & 0xF,
                                      (dialog.Flags() & 0xFFFFFFF0u) | OVSortOptions());
    });
}

void OVCsvDialogs::SplitColumnsOf(std::shared_ptr<IOVCsvPane> pane)
{
    int32_t first = -1, last = -1;
    const std::vector<std::string> headings = pane ? pane->CsvHeadings() : std::vector<std::string>{};
    if (headings.empty() || !pane->SelectedColumnsFirstLast(first, last)) {
        OVBeep(CheckBeep);
        return;
    }
    Run(pane, OVSplitColumnDialog::Make(headings, first, last), [](const std::shared_ptr<IOVCsvPane>& p, OVSplitColumnDialog& dialog) {
        uint32_t flags = dialog.Flags();
        // The sort options join in only when the dialog set this bit. The mask keeps them from
        // touching the bits in 0x44840BF0, which include this one, so those stay as the dialog
        // gave them.
        if (flags & 0x04000000u)
            flags |= OVSortOptions() & 0xBB7BF40Fu;
        p->SplitColumnsAtTypeLimitFlags(dialog.CheckedColumns(), dialog.Separator(), dialog.Type(), dialog.Limit(), flags);
    });
}

// The pane itself comes first, which SortByKeysOverPanes relies on when it treats index 0 apart. A
// large file stays alone even when the entire group is asked for, and tabs without an editor pane
// are left out.
std::vector<std::shared_ptr<IOVCsvPane>> OVCsvDialogs::PaneList(const std::shared_ptr<IOVCsvPane>& pane, bool entireGroup)
{
    std::vector<std::shared_ptr<IOVCsvPane>> panes{pane};
    if (!entireGroup || pane->IsLargeFile())
        return panes;
    for (uint64_t id : OVDocumentsIn(pane->Window()))
        if (id != pane->Document())
            if (std::shared_ptr<IOVCsvPane> other = OVEditorCsvPane(id))
                panes.push_back(std::move(other));
    return panes;
}

// Sorts the panes one after another by the same keys. Panes already sorted stay so when a later
// one ends the pass.
void OVCsvDialogs::SortByKeysOverPanes(const std::vector<std::shared_ptr<IOVCsvPane>>& panes,
                                       const std::vector<CSortInfo>& keys, bool selectionOnly)
{
    for (size_t i = 0; i < panes.size(); ++i) {
        IOVCsvPane& p = *panes[i];
        // Selection kind 0 means that the pane's selection cannot be sorted on its own. A pane
        // that does have a selection is skipped and the next one tried; one with none ends the
        // whole pass with the message.
        if (selectionOnly && !p.IsLargeFile() && p.SortSelectionKind() == 0) {
            if (p.HasSelection())
                continue;
            OVShowSelectionNeeded();
            return;
        }
        const int32_t status = p.SortByKeys(keys, selectionOnly);
        // A stopped pass joining records spanning lines beeps; any other failure of it is
        // told in words. Nothing more is sorted either way.
        if (const int32_t joined = p.LastJoinStatus(); joined < 0) {
            if (joined == JoinStopped)
                OVBeep(CheckBeep);
            else
                OVShowFailure(OVLocalized("The records could not be sorted."), OVErrorCodeText(joined));
            return;
        }
        if (status == NoSelection) {
            OVShowSelectionNeeded();
            return;
        }
        // Only a failure of the first pane ends the pass here. With three panes, an ordinary
        // failure at index 1 still lets index 2 be sorted.
        if (status < 0 && i == 0)
            return;
    }
}

void OVCsvDialogs::DeleteDuplicatesOf(std::shared_ptr<IOVCsvPane> pane)
{
    if (!pane) {
        OVBeep(CheckBeep);
        return;
    }
    bool group = false;
    int32_t selection = 0;
    bool bookmarkOnly = false;
    // A large file is offered no group, knows only whether there is a selection (1 or 0), and can
    // merely bookmark its duplicates when its lines cannot be deleted.
    if (pane->IsLargeFile()) {
        selection = pane->HasSelection() ? 1 : 0;
        bookmarkOnly = !pane->CanDeleteLines();
    } else {
        group = pane->Window() && OVDocumentsIn(pane->Window()).size() > 1;
        selection = pane->SortSelectionKind();
    }
    Run(pane, OVDeleteDuplicatesDialog::Make(pane->CsvHeadings(), group, selection, bookmarkOnly),
        [](const std::shared_ptr<IOVCsvPane>& p, OVDeleteDuplicatesDialog& dialog) {
            if (dialog.Keys().empty())
                return;
            // The panes are gathered when OK is pressed, not when the sheet opens, so tabs opened
            // or closed in between are taken into account.
            SortByKeysOverPanes(PaneList(p, dialog.EntireGroup()), dialog.Keys(), dialog.SelectionOnly());
        });
}

std::shared_ptr<OVSortColumnsDialog> OVCsvDialogs::SortColumnsDialogWithLine(int64_t line)
{
    return OVSortColumnsDialog::Make(line);
}

std::shared_ptr<OVSortSplitStringsDialog> OVCsvDialogs::SortSplitStringsDialogWithFirstLine(std::u16string firstLine)
{
    return OVSortSplitStringsDialog::Make(std::move(firstLine));
}

std::shared_ptr<OVManageColumnsDialog> OVCsvDialogs::ManageColumnsDialogWithHeadings(std::vector<std::string> headings)
{
    return OVManageColumnsDialog::Make(std::move(headings));
}

std::shared_ptr<OVCombineLinesDialog> OVCsvDialogs::CombineLinesDialogWithHeadings(std::vector<std::string> headings)
{
    // The starting choice makes the first column the key and combines the others: three headings
    // give column 0 as Key and columns 1 and 2 as Combined. It is built before headings is moved
    // away.
    std::vector<CSortInfo> info;
    for (size_t i = 0; i < headings.size(); ++i)
        info.push_back({int32_t(i), i == 0 ? OVCombineLinesDialog::Key : OVCombineLinesDialog::Combined});
    return OVCombineLinesDialog::Make(std::move(headings), std::move(info));
}

void OVCsvDialogs::SortColumnsOf(std::shared_ptr<IOVCsvPane> pane)
{
    if (!pane) {
        OVBeep(CheckBeep);
        return;
    }
    Run(pane, OVSortColumnsDialog::Make(pane->SortColumnsLine()), [](const std::shared_ptr<IOVCsvPane>& p, OVSortColumnsDialog& dialog) {
        p->SortColumnsByLineFlags(dialog.Line(), dialog.Flags() | (OVSortOptions() & WithoutRemoveEmpty));
    });
}

void OVCsvDialogs::SortSplitStringsOf(std::shared_ptr<IOVCsvPane> pane)
{
    if (!pane) {
        OVBeep(CheckBeep);
        return;
    }
    Run(pane, OVSortSplitStringsDialog::Make(pane->SelectionFirstLine()),
        [](const std::shared_ptr<IOVCsvPane>& p, OVSortSplitStringsDialog& dialog) {
            // Unlike the column sorts, this one takes the application's options whole, bit 0x200
            // included.
            p->SortSplitStringsAtFlags(dialog.Separator(), dialog.Flags() | OVSortOptions());
        });
}

void OVCsvDialogs::ManageColumnsOf(std::shared_ptr<IOVCsvPane> pane)
{
    const std::vector<std::string> headings = pane ? pane->CsvHeadings() : std::vector<std::string>{};
    std::shared_ptr<OVManageColumnsDialog> dialog = headings.empty() ? nullptr : OVManageColumnsDialog::Make(headings);
    if (!dialog) {
        OVBeep(CheckBeep);
        return;
    }
    // The dialog's closures hold the pane object (which holds its pane weakly), never the sheet.
    dialog->SetPane([pane](const std::vector<int32_t>& columns, int64_t line,
                           uint32_t flags) { return pane->PreSortColumnsLineFlags(columns, line, flags); },
                    [pane] { return !pane->Gone(); });
    dialog->SetClipboard(std::make_shared<CDisplayClipboard>());
    const std::shared_ptr<OVCsvSheet> sheet = Run(pane, dialog, [](const std::shared_ptr<IOVCsvPane>& p, OVManageColumnsDialog& d) {
        // Only a rearrangement that was made is recorded.
        if (p->ManageColumns(d.Columns()) >= 0)
            OVMacroRecordRearrangeColumns(d.Columns());
    });
    // Set only now because the action needs the sheet, which exists once Run has returned. The
    // sheet is held weakly since it owns the dialog that stores this closure.
    if (sheet)
        dialog->sortRows = [weak = std::weak_ptr<OVCsvSheet>(sheet), pane] { SortManagedRows(weak, pane); };
}

void OVCsvDialogs::CombineLinesOf(std::shared_ptr<IOVCsvPane> pane)
{
    const std::vector<std::string> headings = pane ? pane->CsvHeadings() : std::vector<std::string>{};
    // The pane is asked only when there are headings, which also rules out a null pane. An empty
    // answer is refused with a beep like missing headings.
    const std::vector<CSortInfo> info = headings.empty() ? std::vector<CSortInfo>{} : pane->CombineLinesInfo();
    if (info.empty()) {
        OVBeep(CheckBeep);
        return;
    }
    Run(pane, OVCombineLinesDialog::Make(headings, info), [](const std::shared_ptr<IOVCsvPane>& p, OVCombineLinesDialog& d) {
        // The call reports how many it found through this variable; the count is not used here.
        int64_t found = 0;
        p->CombineLinesSeparatorFlagsFound(d.Info(), Utf8ToU16(d.Separator()), d.Flags() | OVSortOptions(), &found);
    });
}

std::shared_ptr<OVExtractFrequentDialog> OVCsvDialogs::ExtractFrequentDialogWithSelectionCsvIndex(bool selection, int32_t csvIndex)
{
    return OVExtractFrequentDialog::Make(selection, csvIndex);
}

// Lists the documents of the window, starting from the given one and wrapping round: tabs 4, 7, 9
// seen from 7 give 7, 9, 4. Without a window, or when the document is not among its tabs, only the
// document itself is considered.
std::vector<std::shared_ptr<COVDocument>> OVCsvDialogs::GroupDocuments(uint64_t document)
{
    GtkWindow* window = OVDocumentWindow(document);
    std::vector<uint64_t> tabs = window ? OVDocumentsIn(window) : std::vector<uint64_t>{};
    const auto from = std::find(tabs.begin(), tabs.end(), document);
    if (from == tabs.end())
        tabs = {document};
    else
        std::rotate(tabs.begin(), from, tabs.end());
    std::vector<std::shared_ptr<COVDocument>> documents;
    // A tab is kept only if its document can be found and has a pane, so the result may be shorter
    // than the tabs, or empty.
    for (uint64_t id : tabs)
        if (std::shared_ptr<COVDocument> doc = OVDocumentOf(id); doc && (OVDocumentActivePane(id) || !OVDocumentPanes(id).empty()))
            documents.push_back(std::move(doc));
    return documents;
}

void OVCsvDialogs::ExtractFrequentOf(std::shared_ptr<IOVCsvPane> pane)
{
    const uint64_t id = pane ? pane->Document() : 0;
    const std::shared_ptr<COVDocument> doc = id ? OVDocumentOf(id) : nullptr;
    if (!doc) {
        OVBeep(CheckBeep);
        return;
    }
    // The document counts its modes from 1, with 0 for none, while the dialog takes an index from
    // 0 with -1 for none: mode 2 becomes 1 and mode 0 becomes -1.
    const uint8_t mode = doc->CoreDocument()->m_nCsvMode;
    Run(pane, OVExtractFrequentDialog::Make(pane->HasSelection(), mode ? int32_t(mode) - 1 : -1),
        [](const std::shared_ptr<IOVCsvPane>& p, OVExtractFrequentDialog& dialog) {
            const uint64_t source = p->Document();
            // A string to ignore the count cannot use is told first: no cell edit has ended,
            // no document is made and no setting is stored.
            if (dialog.NulIgnored()) {
                OVShowFrequentRefusal(source, OVNulIgnoredText(*dialog.NulIgnored()));
                return;
            }
            // The text of a cell being edited counts: the edit ends before anything is made.
            if (!p->EndCellEdit()) {
                OVShowFrequentError(source, int32_t(0x80004004u));
                return;
            }
            // Gathered before the result document is made, so that the new document cannot turn up
            // among the sources.
            const std::vector<std::shared_ptr<COVDocument>> documents = GroupDocuments(source);
            const std::shared_ptr<COVDocument> into = OVNewExtractDocument(source);
            if (!into) {
                OVBeep(CheckBeep);
                return;
            }
            // The source is looked up afresh, since time has passed while the sheet was open.
            // While it is still being read, the extraction is not started and the status goes
            // through the failure path below, which also releases the new document.
            const std::shared_ptr<COVDocument> own = OVDocumentOf(source);
            const int32_t status =
                own && own->Reading()
                    ? OVFindStillReading
                    : p->ExtractFrequentIntoFlagsTypeIgnoreLinesCsvModeDocuments(into.get(), dialog.Flags(), dialog.Type(),
                                                                                 dialog.Ignore(), dialog.Lines(),
                                                                                 dialog.CsvMode(), documents);
            if (status < 0) {
                OVReleaseExtracted(into->Id());
                // The cell edit ended above, so a cancel now is the user's Stop.
                if (uint32_t(status) == 0x80004004u)
                    OVShowFrequentStopped(source);
                else
                    OVShowFrequentError(source, status);
                return;
            }
            CBasicDoc& result = *into->CoreDocument();
            // The columns are adjusted once the result is filled and before it is shown.
            result.AdjustColumns(result.m_nCsvMode, 3, nullptr);
            OVShowExtracted(into->Id());
        });
}

// ---- the width conversion ------------------------------------------------------------------------

std::shared_ptr<OVConvertDialog> OVCsvDialogs::ConvertDialogWithSelection(bool selection)
{
    return OVConvertDialog::Make(selection);
}

// Converts without a dialog. The table lives on this function's stack, so the pane can use it only
// until the call returns. A null pane gives the same status as a refused conversion.
int32_t OVCsvDialogs::ConvertWidthOf(const std::shared_ptr<IOVCsvPane>& pane, uint32_t flags,
                                     const std::optional<std::u16string>& chars)
{
    if (!pane)
        return Refused;
    CFullHalfCore table = OVDefaultFullHalfTable(flags);
    // Without a list the default table's rows are the custom set.
    if ((flags & FullHalfCustom) && chars && !chars->empty())
        OVFullHalfEnableChars(table, *chars);
    // Preparing comes last, after the character list has been applied, because it works on the
    // finished table; ConvertOf keeps the same order.
    OVFullHalfPrepare(table, flags);
    return pane->ConvertFullHalfTable(flags, table);
}

void OVCsvDialogs::ConvertAllKindsOf(const std::shared_ptr<IOVCsvPane>& pane, bool toHalf)
{
    BeepUntoldRefusal(
        ConvertWidthOf(pane, (toHalf ? FullHalfToHalf : FullHalfToFull) | FullHalfAllKinds | OVFullHalfOptionFlags(),
                       std::nullopt));
}

void OVCsvDialogs::ConvertOf(std::shared_ptr<IOVCsvPane> pane)
{
    if (!pane || !pane->Window()) {
        OVBeep(CheckBeep);
        return;
    }
    const std::shared_ptr<OVConvertDialog> dialog = OVConvertDialog::Make(pane->HasSelection());
    // The completion holds the dialog, so its table lives until the pane's call returns.
    const std::shared_ptr<OVCsvSheet> sheet = Run(pane, dialog, [](const std::shared_ptr<IOVCsvPane>& p, OVConvertDialog& d) {
        const uint32_t flags = d.Flags();
        CFullHalfCore& table = d.FullHalf();
        OVSetFullHalfYenWon(table, flags);
        // The characters are taken from the table before it is prepared, and only for a custom
        // conversion; otherwise the macro records an empty list.
        const std::u16string chars = (flags & FullHalfCustom) ? OVFullHalfCustomChars(table) : std::u16string();
        OVMacroRecordConvert(flags, chars);
        OVFullHalfPrepare(table, flags);
        BeepUntoldRefusal(p->ConvertFullHalfTable(flags, table));
    });
    if (!sheet)
        return;
    // Runs after the sheet is up, so the focus set here is where typing starts. A template without
    // this search entry is left as it is.
    if (GtkWidget* search = sheet->Control("IDC_SEARCH"); GTK_IS_ENTRY(search)) {
        gtk_entry_set_placeholder_text(GTK_ENTRY(search), dialog->Placeholder().c_str());
        gtk_window_set_focus(sheet->Window(), search);
    }
}

}  // namespace ov::gtk
