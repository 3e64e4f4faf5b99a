// The column dialogs' runners, sheets and the editor pane's answers (see csv_dialogs.h and
// csv_pane.h).

#include "app/csv/gtk/csv_dialogs.h"

#include "app/dialogs/gtk/dialog_list.h"
#include "app/documents/document.h"
#include "app/documents/document_record.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/sort_commands.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/pending/stand_ins.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/view/basic_view.h"

#include <utility>

namespace ov::gtk {

namespace {

constexpr int CheckBeep = 2;
constexpr int32_t NoSelection = int32_t(0xA0000012u);
constexpr int32_t Refused = int32_t(0x80004005u);
constexpr int32_t BadArgument = int32_t(0x80070057u);
/// The sort options word when "OVSortOptions" is absent.
constexpr uint32_t DefaultSortOptions = 0x21000400u;

uint32_t SortOptions()
{
    return uint32_t(OVUserDefaults::Standard().Int("OVSortOptions").value_or(DefaultSortOptions));
}

std::weak_ptr<OVCsvSheet>& Shown()
{
    static std::weak_ptr<OVCsvSheet> shown;
    return shown;
}

// ---- the editor pane ----------------------------------------------------------------------------

class COVEditorCsvPane final : public IOVCsvPane {
public:
    COVEditorCsvPane(uint64_t id, OvEditorView* pane) : m_nId(id) { g_weak_ref_init(&m_pane, pane); }
    ~COVEditorCsvPane() override { g_weak_ref_clear(&m_pane); }

    uint64_t Document() const override { return Gone() ? 0 : m_nId; }
    GtkWindow* Window() const override { return Gone() ? nullptr : OVDocumentWindow(m_nId); }
    bool CanEdit() const override { return With([](OvEditorView* p) { return OVCanEdit(p); }, false); }
    std::vector<std::string> CsvHeadings() const override
    {
        std::vector<std::string> headings;
        const std::shared_ptr<COVDocument> doc = OVDocumentOf(m_nId);
        if (!doc || Gone())
            return headings;
        CBasicDoc& core = *doc->CoreDocument();
        std::vector<std::u16string> texts;
        if (core.m_nCsvMode == 0 || core.GetCsvHeadings(texts, -1) < 0)
            return headings;
        const size_t columns = std::max(texts.size(), size_t(std::max(core.GetSepPosCount(), 0)));
        for (size_t i = 0; i < columns; ++i)
            headings.push_back(i < texts.size() && !texts[i].empty() ? U16ToUtf8(texts[i]) : std::to_string(i + 1));
        return headings;
    }
    bool HasSelection() const override { return With([](OvEditorView* p) { return OVHasSelection(p); }, false); }
    int32_t SortSelectionKind() const override { return With([](OvEditorView* p) { return OVSortSelectionKind(p); }, 0); }
    int32_t SortByKeys(const std::vector<CSortInfo>& keys, bool selectionOnly) override
    {
        return With([&](OvEditorView* p) { return OVSortByKeys(p, keys, selectionOnly); }, Refused);
    }
    bool IsLargeFile() const override { return false; }
    bool CanDeleteLines() const override { return true; }
    bool Gone() const override
    {
        GObject* pane = static_cast<GObject*>(g_weak_ref_get(const_cast<GWeakRef*>(&m_pane)));
        if (pane)
            g_object_unref(pane);
        return !pane;
    }
    bool SelectedColumnsFirstLast(int32_t& first, int32_t& last) const override
    {
        first = last = -1;
        return With([&](OvEditorView* p) { return OVCoreViewOf(p)->GetSelectedColumns(first, last, nullptr); }, false);
    }
    int32_t ExtractColumnsIntoLines(const std::vector<CSortInfo>& columns, CBasicDoc& into, int64_t* lines) override
    {
        return With([&](OvEditorView* p) { return OVCoreViewOf(p)->ExtractColumns(columns, into, lines); }, Refused);
    }
    int32_t MoveColumnsToCopy(int64_t to, bool copy) override
    {
        return Edit([&](CBasicView& v) { return to < 0 || to > INT32_MAX ? BadArgument : v.MoveColumnsTo(int32_t(to), copy); });
    }
    int32_t CombineColumnsWithTypeFlags(const std::u16string& insert, uint32_t type, uint32_t flags) override
    {
        const std::u16string locale = OVSortLocale();
        return Edit([&](CBasicView& v) { return v.CombineColumns(insert.c_str(), type, flags, locale.c_str()); });
    }
    int32_t SplitColumnsAtTypeLimitFlags(const std::vector<int32_t>& columns, const std::u16string& separator,
                                         int32_t type, int32_t limit, uint32_t flags) override
    {
        const std::u16string locale = OVSortLocale();
        return Edit([&](CBasicView& v) { return v.SplitColumn(columns, separator.c_str(), type, limit, flags, locale.c_str()); });
    }

private:
    template <class F, class R>
    R With(F&& f, R fallback) const
    {
        auto* pane = static_cast<OvEditorView*>(g_weak_ref_get(const_cast<GWeakRef*>(&m_pane)));
        if (!pane)
            return fallback;
        R result = f(pane);
        g_object_unref(pane);
        return result;
    }
    /// A change through the pane object; the pane follows it, beeps when the command is
    /// refused and tells any other failure in words.
    template <class F>
    int32_t Edit(F&& f)
    {
        return With(
            [&](OvEditorView* p) {
                if (!OVCanEdit(p)) {
                    OVBeep(CheckBeep);
                    return Refused;
                }
                const int32_t status = f(*OVCoreViewOf(p));
                OVTextEdited(p);
                OVCaretMoved(p);
                if (status == Refused)
                    OVBeep(CheckBeep);
                else if (status < 0)
                    OVReportError(p, status);
                return status;
            },
            Refused);
    }

    uint64_t m_nId;
    GWeakRef m_pane;
};

/// Shows model as a sheet over the pane's window; done(pane, model) after OK while the pane lives.
template <class TModel, class FDone>
void Run(const std::shared_ptr<IOVCsvPane>& pane, std::shared_ptr<TModel> model, FDone done)
{
    GtkWindow* window = pane->Window();
    if (!window || !model) {
        OVBeep(CheckBeep);
        return;
    }
    auto sheet = OVDialogController::Make<OVCsvSheet>(model->Template());
    if (!sheet) {
        OVBeep(CheckBeep);
        return;
    }
    sheet->SetUp(model);
    Shown() = sheet;
    // The pane object holds its editor pane weakly: a pane closed meanwhile is gone.
    sheet->BeginSheetForWindow(window, [model, pane, done = std::move(done)](bool ok) {
        if (!ok || pane->Gone())
            return;
        done(pane, *model);
    });
}

}  // namespace

std::shared_ptr<IOVCsvPane> OVEditorCsvPane(uint64_t documentId)
{
    OvEditorView* pane = OVDocumentActivePane(documentId);
    if (!pane) {
        const std::vector<OvEditorView*> panes = OVDocumentPanes(documentId);
        pane = panes.empty() ? nullptr : panes.front();
    }
    return pane ? std::make_shared<COVEditorCsvPane>(documentId, pane) : nullptr;
}

// ---- the sheet ------------------------------------------------------------------------------------

void OVCsvSheet::SetUp(std::shared_ptr<COVCsvDialog> model)
{
    m_model = model;
    const std::weak_ptr<OVDialogController> weak = weak_from_this();
    for (const std::string& id : model->ListIds()) {
        COVCsvList* data = model->List(id);
        GtkWidget* control = Control(id);
        if (!data || !GTK_IS_SCROLLED_WINDOW(control))
            continue;
        CList entry{id, OVDialogList::InitWithScrollViewTitlesWidthsCheckable(GTK_SCROLLED_WINDOW(control), {data->title}, {},
                                                                             data->checkable)};
        entry.list->Model().changed = [weak, id] {
            if (auto self = std::static_pointer_cast<OVCsvSheet>(weak.lock()))
                self->ListChanged(id);
        };
        entry.list->keyPressed = [weak, id](guint keyval, GdkModifierType state) {
            auto self = std::static_pointer_cast<OVCsvSheet>(weak.lock());
            if (!self || (state & (GDK_ALT_MASK | GDK_SUPER_MASK)) || !(state & GDK_CONTROL_MASK))
                return false;
            const guint lower = gdk_keyval_to_lower(keyval);
            if (lower < 'a' || lower > 'z' || !self->m_model->ListKey(id, char(lower)))
                return false;
            self->Refresh();
            return true;
        };
        if (id == "IDC_LIST" && dynamic_cast<OVExtractColumnsDialog*>(model.get()))
            entry.list->SetRowsMoved([weak](const COVIndexSet& rows, int64_t to) {
                auto self = std::static_pointer_cast<OVCsvSheet>(weak.lock());
                if (auto* extract = self ? dynamic_cast<OVExtractColumnsDialog*>(self->m_model.get()) : nullptr) {
                    extract->MoveRowsTo(rows, to);
                    extract->ShowHide();
                    self->Refresh();
                }
            });
        m_lists.push_back(std::move(entry));
    }
    BindModel(model);
    for (const char* field : {"IDC_SEP", "IDC_LIMIT", "IDC_INSERT"}) {
        GtkWidget* control = Control(field);
        if (!GTK_IS_EDITABLE(control))
            continue;
        struct CField {
            std::weak_ptr<OVDialogController> sheet;
            std::string id;
        };
        g_signal_connect_data(control, "changed", G_CALLBACK(+[](GtkEditable* editable, gpointer data) {
                                  const auto* field = static_cast<CField*>(data);
                                  auto self = std::static_pointer_cast<OVCsvSheet>(field->sheet.lock());
                                  if (!self || self->m_bRefreshing || !self->m_model)
                                      return;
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
                                  if (!self || (keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter) ||
                                      (state & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_SHIFT_MASK)))
                                      return FALSE;
                                  GtkWidget* control = self->Control(target->id);
                                  if (!control || !gtk_widget_is_sensitive(control))
                                      return FALSE;
                                  self->ControlClicked(control);
                                  return TRUE;
                              }),
                              new CDefault{weak, id}, [](gpointer data, GClosure*) { delete static_cast<CDefault*>(data); },
                              GConnectFlags(0));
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

void OVCsvSheet::Refresh()
{
    if (m_bRefreshing || !m_model)
        return;
    m_bRefreshing = true;
    UpdateControlsFromModel();
    for (CList& entry : m_lists) {
        COVCsvList* data = m_model->List(entry.id);
        if (!data)
            continue;
        if (entry.generation != data->generation) {
            OVListRowTexts rows;
            for (const std::string& text : data->rows)
                rows.push_back({text});
            entry.list->SetRows(std::move(rows));
            entry.generation = data->generation;
        }
        if (data->checkable && entry.list->Checks() != data->checks)
            entry.list->SetChecks(data->checks);
        if (!(entry.list->SelectedRows() == data->selection))
            entry.list->SetSelectedRows(data->selection);
        GtkWidget* scroll = GTK_WIDGET(entry.list->ScrollView());
        gtk_widget_set_sensitive(scroll, data->enabled);
        gtk_widget_set_opacity(scroll, data->enabled ? 1.0 : 0.5);
    }
    m_bRefreshing = false;
}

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
    data->selection = list->SelectedRows();
    m_model->ListChanged(id);
    Refresh();
}

void OVCsvSheet::DialogCommand(const std::string& id, GtkWidget* sender)
{
    OVDialogController::DialogCommand(id, sender);
    if (m_model && m_model->Finished()) {
        // A closing button of the model's own (the bookmark button).
        Finish(*m_model->Outcome());
        return;
    }
    Refresh();
}

bool OVCsvSheet::DialogOK()
{
    const bool ok = OVDialogController::DialogOK();
    if (!ok)
        Refresh();
    return ok;
}

std::shared_ptr<OVCsvSheet> OVShownCsvSheet()
{
    std::shared_ptr<OVCsvSheet> sheet = Shown().lock();
    return sheet && sheet->Shown() ? sheet : nullptr;
}

void OVShowSelectionNeeded()
{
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
    return OVDeleteDuplicatesDialog::Make(std::move(headings), true, 2, false);
}

std::shared_ptr<OVDeleteDuplicatesDialog> OVCsvDialogs::BookmarkDuplicatesDialogWithHeadings(std::vector<std::string> headings)
{
    return OVDeleteDuplicatesDialog::Make(std::move(headings), false, 0, true);
}

// ---- runners -------------------------------------------------------------------------------------------

void OVCsvDialogs::ExtractColumnsOf(std::shared_ptr<IOVCsvPane> pane)
{
    const std::vector<std::string> headings = pane ? pane->CsvHeadings() : std::vector<std::string>{};
    if (headings.empty()) {
        OVBeep(CheckBeep);
        return;
    }
    Run(pane, OVExtractColumnsDialog::Make(headings), [](const std::shared_ptr<IOVCsvPane>& pane, OVExtractColumnsDialog& dialog) {
        IOVCsvPane& p = *pane;
        if (!dialog.Columns())
            return;
        const std::shared_ptr<COVDocument> into = OVNewExtractDocument(p.Document());
        if (!into) {
            OVBeep(CheckBeep);
            return;
        }
        std::vector<std::pair<int32_t, uint32_t>> step;
        for (const CSortInfo& c : *dialog.Columns())
            step.emplace_back(c.m_nColumn, c.m_dwFlags);
        OVMacroRecordExtractColumns(step);
        int64_t lines = 0;
        const int32_t status = p.ExtractColumnsIntoLines(*dialog.Columns(), *into->CoreDocument(), &lines);
        if (status < 0) {
            OVReleaseExtracted(into->Id());
            OVShowFailure(OVLocalized("The columns could not be extracted."), OVErrorCodeText(status));
            return;
        }
        OVShowExtracted(into->Id());
    });
}

void OVCsvDialogs::MoveColumnsOf(std::shared_ptr<IOVCsvPane> pane)
{
    int32_t first = -1, last = -1;
    const std::vector<std::string> headings = pane ? pane->CsvHeadings() : std::vector<std::string>{};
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
        p->CombineColumnsWithTypeFlags(Utf8ToU16(dialog.Insert()), dialog.Flags() & 0xF,
                                      (dialog.Flags() & 0xFFFFFFF0u) | SortOptions());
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
        if (flags & 0x04000000u)
            flags |= SortOptions() & 0xBB7BF40Fu;
        p->SplitColumnsAtTypeLimitFlags(dialog.CheckedColumns(), dialog.Separator(), dialog.Type(), dialog.Limit(), flags);
    });
}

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

void OVCsvDialogs::SortByKeysOverPanes(const std::vector<std::shared_ptr<IOVCsvPane>>& panes,
                                       const std::vector<CSortInfo>& keys, bool selectionOnly)
{
    for (size_t i = 0; i < panes.size(); ++i) {
        IOVCsvPane& p = *panes[i];
        if (selectionOnly && !p.IsLargeFile() && p.SortSelectionKind() == 0) {
            if (p.HasSelection())
                continue;
            OVShowSelectionNeeded();
            return;
        }
        const int32_t status = p.SortByKeys(keys, selectionOnly);
        if (status == NoSelection) {
            OVShowSelectionNeeded();
            return;
        }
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
            SortByKeysOverPanes(PaneList(p, dialog.EntireGroup()), dialog.Keys(), dialog.SelectionOnly());
        });
}

}  // namespace ov::gtk
