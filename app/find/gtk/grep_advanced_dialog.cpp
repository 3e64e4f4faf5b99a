/*
 * Shows the find-in-files options sheet and keeps its widgets in step with a dialog model. A
 * user's change goes into the model first, and the widgets are then redrawn from it, with
 * m_showing stopping that redraw from being taken for another change. One sheet at most is up at a
 * time, held by Shown() until its closing callback runs. That callback asks for the panel again,
 * since it may have gone meanwhile, and copies the model into it only on OK.
 */
#include "app/find/gtk/grep_advanced_dialog.h"

#include "app/dialogs/gtk/control_values.h"
#include "app/dialogs/gtk/dialog_controller.h"
#include "app/dialogs/gtk/dialog_popup.h"
#include "app/find/find_advanced.h"
#include "app/shell/gtk/popover_hold.h"
#include "app/shell/strings.h"

#include <ctime>
#include <memory>
#include <string>
#include <utility>

namespace ov::gtk {

namespace {

/// The sheet: the model bound to the template's widgets and the two date rows added beside
/// the placeholders.
class CGrepAdvancedSheet : public OVDialogController {
public:
    // The order matters: the date rows must be built before ShowRows, which skips a row without
    // widgets.
    void SetUp(std::shared_ptr<OVGrepAdvancedDialog> model)
    {
        // Copied here because the parameter is moved away when the model is bound.
        m_model = model;
        if (GtkWidget* engine = Control("IDC_COMBO_REGEX_ENGINE"); engine && OV_IS_DIALOG_POP_UP(engine))
            SetItems(OV_DIALOG_POP_UP(engine), OVFindAdvancedDialog::EngineTitles());
        BindModel(std::move(model));
        for (const bool max : {false, true})
            BuildRow(max);
        ShowRows();
    }
    // The base class handles the command, then everything is redrawn, since one command may change
    // other values. The date rows need their own call, as they are not template controls.
    void DialogCommand(const std::string& id, GtkWidget* sender) override
    {
        OVDialogController::DialogCommand(id, sender);
        UpdateControlsFromModel();
        ShowRows();
    }
    OVGrepAdvancedDialog& Model() const { return *m_model; }
    GtkWidget* Check(bool max) const { return m_rows[max].check; }
    GtkWidget* Button(bool max) const { return m_rows[max].button; }

private:
    // The widgets belong to GTK's widget tree; these are plain borrowed pointers. They stay null
    // if the template has no placeholder for the row.
    struct CRow {
        GtkWidget* check = nullptr;
        GtkWidget* button = nullptr;
        GtkCalendar* calendar = nullptr;
    };

    /// datePickerAt:check: the check box at the placeholder's left edge and the day's
    /// button 2 points to its right, both centred on the placeholder.
    void BuildRow(bool max)
    {
        OvDialogView* view = DialogView();
        GtkWidget* place = Control(max ? "IDC_DATE_MAX" : "IDC_DATE_MIN");
        if (!view || !place)
            return;
        const COVRect frame = FrameOf(view, place);
        // The bool serves as the index: false is row 0, the oldest date, and true is row 1, the
        // newest.
        CRow& row = m_rows[max];
        row.check = gtk_check_button_new();
        gtk_widget_set_name(row.check, max ? "newest-check" : "oldest-check");
        const std::string what = OVLocalized(max ? "Newest modification date" : "Oldest modification date");
        gtk_accessible_update_property(GTK_ACCESSIBLE(row.check), GTK_ACCESSIBLE_PROPERTY_LABEL, what.c_str(), -1);
        constexpr double CheckSize = 20, ButtonWidth = 130, ButtonHeight = 26;
        // For a placeholder at y 100 with height 30 the middle is 115, so the check box starts at
        // 105 and the button at 102. The button's left edge is 22 to the right of the check box's.
        const double middle = frame.y + frame.height / 2;
        AddControl(view, row.check, "", {frame.x, middle - CheckSize / 2, CheckSize, CheckSize});
        row.button = gtk_menu_button_new();
        gtk_widget_set_name(row.button, max ? "newest-day" : "oldest-day");
        gtk_accessible_update_property(GTK_ACCESSIBLE(row.button), GTK_ACCESSIBLE_PROPERTY_LABEL, what.c_str(), -1);
        GtkWidget* popover = gtk_popover_new();
        row.calendar = GTK_CALENDAR(gtk_calendar_new());
        gtk_popover_set_child(GTK_POPOVER(popover), GTK_WIDGET(row.calendar));
        gtk_menu_button_set_popover(GTK_MENU_BUTTON(row.button), popover);
        // The day chooser pops down when the sheet goes while it is open (it kept the keys).
        ov::gtk::PopDownMenuButtonPopoverWhenGone(row.button);
        AddControl(view, row.button, "", {frame.x + CheckSize + 2, middle - ButtonHeight / 2, ButtonWidth, ButtonHeight});
        // The signal handlers capture nothing and get the sheet as their user data, so the widget
        // itself has to say which row it belongs to.
        g_object_set_data(G_OBJECT(row.check), "ov-max", GINT_TO_POINTER(max));
        g_object_set_data(G_OBJECT(row.calendar), "ov-max", GINT_TO_POINTER(max));
        g_signal_connect(row.check, "toggled", G_CALLBACK(+[](GtkCheckButton* check, gpointer self) {
                             auto* sheet = static_cast<CGrepAdvancedSheet*>(self);
                             // Setting the check box from ShowRows emits this signal too. Without
                             // the test, a redraw would write back into the model and start
                             // another redraw.
                             if (sheet->m_showing)
                                 return;
                             const bool max = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(check), "ov-max"));
                             sheet->m_model->SetRowCheck(max, gtk_check_button_get_active(check));
                             sheet->UpdateControlsFromModel();
                             sheet->ShowRows();
                         }),
                         this);
        g_signal_connect(row.calendar, "day-selected", G_CALLBACK(+[](GtkCalendar* calendar, gpointer self) {
                             auto* sheet = static_cast<CGrepAdvancedSheet*>(self);
                             if (sheet->m_showing)
                                 return;
                             const bool max = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(calendar), "ov-max"));
                             // This returns a new reference, so it is released once the three
                             // fields have been read.
                             GDateTime* day = gtk_calendar_get_date(calendar);
                             tm local {};
                             // tm counts years from 1900 and months from 0, so 5 March 2024
                             // becomes 124, 2 and 5. The time fields stay 0, which gives local
                             // midnight, and tm_isdst -1 lets mktime work out daylight saving for
                             // that day.
                             local.tm_year = g_date_time_get_year(day) - 1900;
                             local.tm_mon = g_date_time_get_month(day) - 1;
                             local.tm_mday = g_date_time_get_day_of_month(day);
                             local.tm_isdst = -1;
                             g_date_time_unref(day);
                             const time_t start = mktime(&local);
                             // mktime returns -1 on failure. The model then keeps its old day, and
                             // the redraw below puts the calendar back on it.
                             if (start != time_t(-1))
                                 sheet->m_model->SetRowDay(max, OVGrepDate(start));
                             sheet->UpdateControlsFromModel();
                             sheet->ShowRows();
                         }),
                         this);
    }

    /// The rows' widgets from the model: the check boxes, the days and the buttons enabled.
    void ShowRows()
    {
        // Raised for the whole loop, because both the check box and the calendar emit signals when
        // set from code.
        ++m_showing;
        for (const bool max : {false, true}) {
            CRow& row = m_rows[max];
            if (!row.check)
                continue;
            const OVGrepAdvancedDialog::CDateRow& state = m_model->Row(max);
            gtk_check_button_set_active(GTK_CHECK_BUTTON(row.check), state.on);
            gtk_widget_set_sensitive(row.button, state.enabled);
            GDateTime* day = g_date_time_new_from_unix_local(state.day);
            // Null if the time is outside the range GLib can represent; the calendar and the label
            // are then left as they were.
            if (day) {
                gtk_calendar_select_day(row.calendar, day);
                // "%x" is the date in the user's locale. The string is newly allocated, and null
                // when formatting fails.
                char* text = g_date_time_format(day, "%x");
                gtk_menu_button_set_label(GTK_MENU_BUTTON(row.button), text ? text : "");
                g_free(text);
                g_date_time_unref(day);
            }
        }
        --m_showing;
    }

    std::shared_ptr<OVGrepAdvancedDialog> m_model;
    CRow m_rows[2];
    int m_showing = 0;
};

/// _advanced: the sheet on screen.
std::shared_ptr<CGrepAdvancedSheet>& Shown()
{
    static std::shared_ptr<CGrepAdvancedSheet> shown;
    return shown;
}

}  // namespace

bool OVShowGrepAdvanced(GtkWindow* parent, std::function<OVGrepPanelModel*()> panelNow, std::function<void()> done)
{
    // Asked once here for the starting values and again when the sheet closes, so no panel pointer
    // is kept in between.
    OVGrepPanelModel* made = panelNow ? panelNow() : nullptr;
    if (Shown() || !made)
        return false;
    OVGrepPanelModel& panel = *made;
    const std::shared_ptr<OVGrepAdvancedDialog> model =
        OVGrepAdvancedDialog::Make(panel.FindFlags(), panel.FilesToIgnoreText(), panel.DateMin(), panel.DateMax(),
                                   OVGrepDate(time(nullptr)));
    auto sheet = model ? OVDialogController::Make<CGrepAdvancedSheet>("IDD_GREP_ADVANCED") : nullptr;
    if (!sheet)
        return false;
    sheet->SetUp(model);
    // This reference keeps the sheet alive while it is up, and it is also what makes a second call
    // return false.
    Shown() = sheet;
    // The model is captured on its own, because dropping the sheet in the callback may destroy the
    // sheet while the model still has to be read.
    sheet->BeginSheetForWindow(parent, [model, panelNow = std::move(panelNow), done = std::move(done)](bool ok) {
        // Cleared first and for Cancel too, so that a new sheet can already be opened from done.
        Shown().reset();
        OVGrepPanelModel* panel = panelNow();
        if (!ok || !panel)
            return;
        OVGrepTakeAdvanced(*panel, *model);
        if (done)
            done();
    });
    return true;
}

GtkWindow* OVGrepAdvancedWindow()
{
    return Shown() ? Shown()->Window() : nullptr;
}

OVGrepAdvancedDialog* OVGrepAdvancedModel()
{
    return Shown() ? &Shown()->Model() : nullptr;
}

GtkWidget* OVGrepAdvancedControl(std::string_view id)
{
    return Shown() ? Shown()->Control(id) : nullptr;
}

// Can be null even with the sheet up, if the template had no placeholder for this row.
GtkWidget* OVGrepAdvancedDateCheck(bool max)
{
    return Shown() ? Shown()->Check(max) : nullptr;
}

GtkWidget* OVGrepAdvancedDateButton(bool max)
{
    return Shown() ? Shown()->Button(max) : nullptr;
}

}  // namespace ov::gtk
