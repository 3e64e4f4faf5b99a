/*
 * Connects three template dialogs to the models behind them: a character range sheet, a fuzzy
 * options sheet and a number range sheet. A shared base class sends each edit to the model, then
 * writes the widgets again from the model, with a flag that keeps those writes from counting as
 * edits. The installer registers presenters through which the model side opens the fuzzy and
 * number sheets; the character range sheet opens over the fuzzy one at its model's request. Each
 * opened sheet is remembered by a weak pointer, from which the window getters at the end answer.
 */
#include "app/find/gtk/range_sheets.h"

#include "app/dialogs/gtk/dialog_controller.h"
#include "app/dialogs/gtk/dialog_list.h"
#include "app/dialogs/gtk/dialog_popup.h"
#include "app/find/fuzzy_options.h"
#include "app/find/gtk/combo_entry.h"
#include "app/find/gtk/syntax_menu_view.h"
#include "app/find/number_range.h"
#include "app/find/str_char_range_dialog.h"

#include <memory>
#include <string>
#include <vector>

namespace ov::gtk {

namespace {

/// A template dialog bound to its model, with the model's own labels and the fields whose
/// every change the model hears.
class CModelSheet : public OVDialogController {
public:
    /// Binds model; labels are written from the model; a change of a delegated field runs
    /// changed(id) after the model took the text.
    void Attach(std::shared_ptr<COVDialogModel> model, std::vector<std::string> labels,
                const std::vector<std::string>& delegated, std::function<void(std::string_view id)> changed)
    {
        m_labels = std::move(labels);
        m_changed = std::move(changed);
        BindModel(std::move(model));
        // Needs an object already owned by a shared_ptr, so a sheet is set up after Make and not
        // in its constructor. The signal closures hold this weak pointer, so a handler does not
        // keep the sheet alive.
        const std::weak_ptr<OVDialogController> weak = weak_from_this();
        for (const std::string& id : delegated) {
            GtkWidget* field = Control(id);
            // The type test is also false for null, so an id the template lacks is skipped like a
            // control that holds no editable text.
            if (!GTK_IS_EDITABLE(field))
                continue;
            // One heap block per connection, with its own copy of the id because the list of ids
            // belongs to the caller. GLib runs the delete function when the closure goes, on
            // disconnecting or with the widget.
            struct CChange {
                std::weak_ptr<OVDialogController> sheet;
                std::string id;
            };
            // The signal fires for text set by the program as well as for typing, which is why
            // FieldChanged tests the refreshing flag. The plus sign turns the lambda into the
            // plain function pointer that G_CALLBACK casts.
            g_signal_connect_data(field, "changed", G_CALLBACK(+[](GtkEditable*, gpointer data) {
                                      const auto* change = static_cast<CChange*>(data);
                                      if (auto sheet = std::static_pointer_cast<CModelSheet>(change->sheet.lock()))
                                          sheet->FieldChanged(change->id);
                                  }),
                                  new CChange {weak, id}, [](gpointer data, GClosure*) { delete static_cast<CChange*>(data); },
                                  GConnectFlags(0));
        }
        // Comes last: it reads the labels and the bound model, and calls DrawExtra, so a subclass
        // must have its lists and its model pointer in place before it calls Attach.
        Refresh();
    }

    /// The model's values, labels and whatever the subclass draws into the widgets.
    void Refresh()
    {
        // Writing a widget can emit the very signal that leads back here. The flag ends that loop,
        // and a nested call returns at once without drawing.
        if (m_bRefreshing)
            return;
        m_bRefreshing = true;
        UpdateControlsFromModel();
        // The id may name a label itself or a control that carries one. If neither gives a label,
        // the id is passed over.
        if (COVDialogModel* model = Model())
            for (const std::string& id : m_labels)
                if (GtkWidget* control = Control(id))
                    if (GtkLabel* label = GTK_IS_LABEL(control) ? GTK_LABEL(control) : TextLabelOf(control))
                        gtk_label_set_text(label, model->Text(id).c_str());
        // Still inside the guarded part, so handlers that test Refreshing() ignore the ticks and
        // selections written here.
        DrawExtra();
        m_bRefreshing = false;
    }
    bool Refreshing() const { return m_bRefreshing; }

    void DialogCommand(const std::string& id, GtkWidget* sender) override
    {
        // The base class acts first, so the redraw shows the model as the command left it.
        OVDialogController::DialogCommand(id, sender);
        Refresh();
    }
    bool DialogOK() override
    {
        const bool ok = OVDialogController::DialogOK();
        // Only a refused OK redraws the widgets from the model; after an accepted one they are
        // left alone.
        if (!ok)
            Refresh();
        return ok;
    }

protected:
    // For widgets the model binding does not fill, such as check lists. It runs on each refresh,
    // so an override should write only what differs.
    virtual void DrawExtra() {}

private:
    // Without a callback nothing is redrawn either. Otherwise the callback runs first, so that
    // values the model derives from the new text appear in the same step.
    void FieldChanged(const std::string& id)
    {
        if (m_bRefreshing || !m_changed)
            return;
        m_changed(id);
        Refresh();
    }

    std::vector<std::string> m_labels;
    std::function<void(std::string_view)> m_changed;
    bool m_bRefreshing = false;
};

/// Space ticks or unticks the selected rows of a check list (all the same way: ticked unless
/// every one is), as a click on their boxes would.
void TickOnSpace(const std::shared_ptr<OVDialogList>& list)
{
    // The handler is stored in the list it works on; a shared pointer here would make the list own
    // itself and never be freed.
    const std::weak_ptr<OVDialogList> weak = list;
    list->keyPressed = [weak](guint keyval, GdkModifierType state) {
        auto self = weak.lock();
        // Shift is not in the mask, so Shift+Space ticks too, while Space with Control, Alt or
        // Super is left unhandled.
        if (!self || keyval != GDK_KEY_space || (state & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK)))
            return false;
        std::vector<int8_t> checks = self->Checks();
        const COVIndexSet& rows = self->SelectedRows();
        // With selected rows at 1, 0, 1 the middle one clears the flag and all three become 1; a
        // second press finds them all ticked and sets them to 0. A negative value counts as not
        // ticked. With no row selected the ticks stay as they were, though the change is still
        // reported.
        bool all = true;
        for (int64_t row = 0; row < int64_t(checks.size()); ++row)
            if (rows.Contains(row) && checks[size_t(row)] <= 0)
                all = false;
        for (int64_t row = 0; row < int64_t(checks.size()); ++row)
            if (rows.Contains(row))
                checks[size_t(row)] = all ? 0 : 1;
        self->SetChecks(std::move(checks));
        // Called after SetChecks, because the handlers read the ticks back from the list and must
        // find the new ones.
        if (self->Model().changed)
            self->Model().changed();
        return true;
    };
}

GtkScrolledWindow* ScrollOf(OVDialogController& sheet, const char* id)
{
    GtkWidget* control = sheet.Control(id);
    return GTK_IS_SCROLLED_WINDOW(control) ? GTK_SCROLLED_WINDOW(control) : nullptr;
}

// ---- character range sheet -----------------------------------------------------------------------

class CCharRangeSheet final : public CModelSheet {
public:
    // The order matters: lists are made, filled and given their handlers, and Attach comes last,
    // since its refresh copies the model's ticks into them.
    void SetUp(std::shared_ptr<OVStrCharRangeDialog> model)
    {
        m_model = model;
        GtkScrolledWindow* scripts = ScrollOf(*this, "IDC_LIST_SCRIPT");
        GtkScrolledWindow* categories = ScrollOf(*this, "IDC_LIST_GENERAL_CATEGORY");
        if (scripts)
            m_scripts = OVDialogList::InitWithScrollViewTitlesWidthsCheckable(scripts, {OVStrCharRangeDialog::ScriptTitle()}, {}, true);
        if (categories)
            m_categories =
                OVDialogList::InitWithScrollViewTitlesWidthsCheckable(categories, {OVStrCharRangeDialog::CategoryTitle()}, {}, true);
        const std::weak_ptr<OVDialogController> weak = weak_from_this();
        // Shared by both lists, so it stores the ticks of both whichever one changed. It then
        // takes the same path as typing in a field: the model recomputes, and the refresh shows
        // the result.
        auto ticksChanged = [weak] {
            auto self = std::static_pointer_cast<CCharRangeSheet>(weak.lock());
            if (!self || self->Refreshing() || !self->m_model)
                return;
            if (self->m_scripts)
                self->m_model->ScriptChecks() = self->m_scripts->Checks();
            if (self->m_categories)
                self->m_model->CategoryChecks() = self->m_categories->Checks();
            self->m_model->ControlTextDidChange();
            self->Refresh();
        };
        for (const std::shared_ptr<OVDialogList>& list : {m_scripts, m_categories})
            if (list)
                TickOnSpace(list);
        if (m_scripts) {
            // The rows go in before the change handler is set, so filling the list cannot
            // overwrite the model's ticks.
            m_scripts->SetRows(Rows(OVStrCharRangeDialog::ScriptRows()));
            m_scripts->Model().changed = ticksChanged;
        }
        if (m_categories) {
            m_categories->SetRows(Rows(OVStrCharRangeDialog::CategoryRows()));
            m_categories->Model().changed = ticksChanged;
        }
        // The callback drops the field's id: ControlTextDidChange takes none here, so the four
        // fields and both lists end in the same call.
        Attach(model, OVStrCharRangeDialog::ModelLabels(), {"IDC_EDIT_MIN", "IDC_EDIT_MAX", "IDC_EDIT_FIND", "IDC_EDIT_TREAT_AS"},
               [weakModel = std::weak_ptr(model)](std::string_view) {
                   if (auto m = weakModel.lock())
                       m->ControlTextDidChange();
               });
    }

private:
    static OVListRowTexts Rows(const std::vector<std::string>& texts)
    {
        OVListRowTexts rows;
        for (const std::string& text : texts)
            rows.push_back({text});
        return rows;
    }
    void DrawExtra() override
    {
        if (!m_model)
            return;
        // Pairs each list with a pointer to the model's own vector, so nothing is copied. A list
        // the template lacks is null and skipped.
        for (auto [list, checks] : {std::pair {m_scripts.get(), &m_model->ScriptChecks()},
                                    std::pair {m_categories.get(), &m_model->CategoryChecks()}}) {
            if (!list)
                continue;
            // After a click the model usually holds what the list just gave it; comparing first
            // avoids setting the same ticks again.
            if (list->Checks() != *checks)
                list->SetChecks(*checks);
            GtkWidget* scroll = GTK_WIDGET(list->ScrollView());
            gtk_widget_set_sensitive(scroll, m_model->ListsEnabled());
            gtk_widget_set_opacity(scroll, m_model->ListsEnabled() ? 1.0 : 0.5);
        }
    }

    std::shared_ptr<OVStrCharRangeDialog> m_model;
    std::shared_ptr<OVDialogList> m_scripts;
    std::shared_ptr<OVDialogList> m_categories;
};

// Names the sheet opened last without owning it: once the sheet is freed, lock() gives null and no
// clearing is needed.
std::weak_ptr<OVDialogController>& CharRangeShown()
{
    static std::weak_ptr<OVDialogController> shown;
    return shown;
}

// ---- fuzzy options sheet --------------------------------------------------------------------------

class CFuzzySheet final : public CModelSheet {
public:
    void SetUp(std::shared_ptr<OVFuzzyOptionsDialog> model)
    {
        m_model = model;
        // The pop-ups get their items before Attach writes the model's values, as a selection
        // needs an item to land on.
        if (GtkWidget* level = Control("IDC_COMBO_LEVEL"); OV_IS_DIALOG_POP_UP(level))
            SetItems(OV_DIALOG_POP_UP(level), OVFuzzyOptionsDialog::LevelTitles());
        if (GtkWidget* distance = Control("IDC_COMBO_MAX"); OV_IS_DIALOG_POP_UP(distance))
            SetItems(OV_DIALOG_POP_UP(distance), OVFuzzyOptionsDialog::DistanceTitles());
        const std::weak_ptr<OVDialogController> weak = weak_from_this();
        if (GtkScrolledWindow* scroll = ScrollOf(*this, "IDC_LIST_OPTION")) {
            m_options = OVDialogList::InitWithScrollViewTitlesWidthsCheckable(scroll, {OVFuzzyOptionsDialog::OptionsTitle()}, {}, true);
            OVListRowTexts rows;
            for (const std::string& text : OVFuzzyOptionsDialog::OptionRows())
                rows.push_back({text});
            m_options->SetRows(std::move(rows));
            TickOnSpace(m_options);
            // Ticks are only stored in the model, with no refresh, unlike in the character range
            // sheet.
            m_options->Model().changed = [weak] {
                auto self = std::static_pointer_cast<CFuzzySheet>(weak.lock());
                if (self && !self->Refreshing() && self->m_model)
                    self->m_model->OptionChecks() = self->m_options->Checks();
            };
        }
        if (GtkScrolledWindow* scroll = ScrollOf(*this, "IDC_LIST")) {
            m_ranges = OVDialogList::InitWithScrollViewTitlesWidthsCheckable(scroll, OVFuzzyOptionsDialog::RangeTitles(), {70, 30}, false);
            // The guard matters here because DrawExtra sets the selection itself; without it,
            // restoring a row would be taken for the user choosing one.
            m_ranges->Model().changed = [weak] {
                auto self = std::static_pointer_cast<CFuzzySheet>(weak.lock());
                if (self && !self->Refreshing() && self->m_model) {
                    self->m_model->SetSelectedRange(self->m_ranges->SelectedRow());
                    self->Refresh();
                }
            };
            m_ranges->Model().doubleClicked = [weak](int64_t row) {
                auto self = std::static_pointer_cast<CFuzzySheet>(weak.lock());
                if (self && self->m_model)
                    self->m_model->EditRange(row);
            };
        }
        // The model keeps this function and the sheet keeps the model, so the capture is weak to
        // avoid a cycle.
        model->SetRangeSheet([weak](std::shared_ptr<OVStrCharRangeDialog> dialog, std::function<void(bool)> done) {
            auto self = std::static_pointer_cast<CFuzzySheet>(weak.lock());
            auto sheet = self ? OVDialogController::Make<CCharRangeSheet>("IDD_STR_CHAR_RANGE") : nullptr;
            if (!sheet) {
                // Reports a cancel when the owner is gone or the template cannot be made, so
                // whoever waits for an answer still gets one.
                done(false);
                return;
            }
            sheet->SetUp(dialog);
            CharRangeShown() = sheet;
            sheet->BeginSheetForWindow(self->Window(), [weak, done = std::move(done)](bool ok) {
                // The model takes the result first; the refresh after it then finds the changed
                // rows. The owner is looked up again, as it may have gone while the sheet was
                // open.
                done(ok);
                if (auto owner = std::static_pointer_cast<CFuzzySheet>(weak.lock()))
                    owner->Refresh();
            });
        });
        Attach(model, {}, {}, nullptr);
    }

private:
    void DrawExtra() override
    {
        if (!m_model)
            return;
        if (m_options && m_options->Checks() != m_model->OptionChecks())
            m_options->SetChecks(m_model->OptionChecks());
        // Rows are rebuilt only when the model's counter has moved, so an ordinary refresh leaves
        // the list alone. The selection is restored after the rows, since it refers to the new
        // ones.
        if (m_ranges && m_generation != m_model->RowsGeneration()) {
            m_generation = m_model->RowsGeneration();
            m_ranges->SetRows(m_model->RangeRows());
            m_ranges->SetSelectedRow(m_model->SelectedRange());
        }
    }

    std::shared_ptr<OVFuzzyOptionsDialog> m_model;
    std::shared_ptr<OVDialogList> m_options;
    std::shared_ptr<OVDialogList> m_ranges;
    // Starts at the largest value, so a model whose counter stands at 0 already differs and the
    // first refresh fills the list.
    uint64_t m_generation = ~uint64_t(0);
};

std::weak_ptr<OVDialogController>& FuzzyShown()
{
    static std::weak_ptr<OVDialogController> shown;
    return shown;
}

// ---- number range sheet ---------------------------------------------------------------------------

class CNumberRangeSheet final : public CModelSheet {
public:
    // Unlike the other two sheets this one keeps no model pointer: its callbacks hold weak ones,
    // and the shared one goes to Attach.
    void SetUp(std::shared_ptr<OVNumberRangeDialog> model)
    {
        const std::weak_ptr<OVNumberRangeDialog> weakModel = model;
        const std::weak_ptr<OVDialogController> weak = weak_from_this();
        for (const char* id : {"IDC_COMBO_DATE", "IDC_COMBO_POINT"}) {
            const std::string name = id;
            const std::vector<std::string>& items =
                name == "IDC_COMBO_DATE" ? OVNumberRangeDialog::DateItems() : OVNumberRangeDialog::PointItems();
            // Picking an item tells the model which combo and which index; the refresh then shows
            // the text the model made of it. The name is captured by value because the handler
            // outlives the loop.
            OVMakeComboEntry(Control(id), items, [weak, weakModel, name](size_t index) {
                auto self = std::static_pointer_cast<CNumberRangeSheet>(weak.lock());
                if (auto m = weakModel.lock(); self && m) {
                    m->ComboSelectionDidChange(name, index);
                    self->Refresh();
                }
            });
        }
        if (GtkWidget* browse = Control("IDC_BROWSE_DATE"); browse && Control("IDC_COMBO_DATE"))
            OVAttachDateFormatMenu(browse, Control("IDC_COMBO_DATE"));
        // The two combos are listed as well, so text typed into them reaches the model by id,
        // apart from the path for picked items.
        Attach(model, OVNumberRangeDialog::ModelLabels(),
               {"IDC_EDIT_MIN", "IDC_EDIT_MAX", "IDC_EDIT_MULTIPLE", "IDC_EDIT_IP", "IDC_EDIT_PREFIX", "IDC_EDIT_SUFFIX",
                "IDC_COMBO_DATE", "IDC_COMBO_POINT"},
               [weakModel](std::string_view id) {
                   if (auto m = weakModel.lock())
                       m->ControlTextDidChange(id);
               });
    }
};

std::weak_ptr<OVDialogController>& NumberRangeShown()
{
    static std::weak_ptr<OVDialogController> shown;
    return shown;
}

// Null both when the sheet has been freed and when it still exists but is not on screen. The
// caller does not own the window.
GtkWindow* WindowOf(const std::weak_ptr<OVDialogController>& weak)
{
    const std::shared_ptr<OVDialogController> sheet = weak.lock();
    return sheet && sheet->Shown() ? sheet->Window() : nullptr;
}

// Null gives a sheet without a parent. The type test reads the object itself, so any other pointer
// must be to a live GObject instance.
GtkWindow* ParentOf(void* window)
{
    return window && GTK_IS_WINDOW(window) ? GTK_WINDOW(window) : nullptr;
}

}  // namespace

void OVInstallRangeSheets()
{
    // Later calls do nothing, which keeps the first presenters in place. The flag is a plain bool,
    // so calls belong on one thread.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    OVFuzzyOptions::CPresenter fuzzy;
    fuzzy.begin = [](void* window, std::shared_ptr<OVFuzzyOptionsDialog> dialog, std::function<void(bool)> done) {
        auto sheet = OVDialogController::Make<CFuzzySheet>("IDD_FUZZY_OPTIONS");
        // On failure the function returns false and does not call done; the caller learns of it
        // from the return value alone.
        if (!sheet)
            return false;
        sheet->SetUp(std::move(dialog));
        FuzzyShown() = sheet;
        sheet->BeginSheetForWindow(ParentOf(window), std::move(done));
        return true;
    };
    // The dialog argument is ignored here and in shown: both go by the fuzzy sheet opened last.
    fuzzy.raise = [](const std::shared_ptr<OVFuzzyOptionsDialog>&) {
        if (GtkWindow* window = WindowOf(FuzzyShown()))
            gtk_window_present(window);
    };
    fuzzy.shown = [](const std::shared_ptr<OVFuzzyOptionsDialog>&) { return WindowOf(FuzzyShown()) != nullptr; };
    OVFuzzyOptions::SetPresenter(std::move(fuzzy));

    OVNumberRange::CPresenter numbers;
    numbers.begin = [](void* window, std::shared_ptr<OVNumberRangeDialog> dialog, std::function<void(bool)> done) {
        auto sheet = OVDialogController::Make<CNumberRangeSheet>("IDD_NUMBER_RANGE");
        if (!sheet)
            return false;
        sheet->SetUp(std::move(dialog));
        NumberRangeShown() = sheet;
        sheet->BeginSheetForWindow(ParentOf(window), std::move(done));
        return true;
    };
    OVNumberRange::SetPresenter(std::move(numbers));
}

GtkWindow* OVFuzzyOptionsWindow()
{
    return WindowOf(FuzzyShown());
}

// This sheet opens over the fuzzy options window, so both getters can return a window at the same
// time.
GtkWindow* OVCharRangeWindow()
{
    return WindowOf(CharRangeShown());
}

GtkWindow* OVNumberRangeWindow()
{
    return WindowOf(NumberRangeShown());
}

}  // namespace ov::gtk
