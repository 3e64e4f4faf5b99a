// The multi-key Sort dialog's runner and maker (see csv_dialogs.h).

#include "app/csv/gtk/csv_dialogs.h"

#include "app/commands/gtk/command_actions.h"
#include "app/documents/document.h"
#include "app/documents/document_record.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/app_settings.h"
#include "app/shell/beep.h"
#include "core/document/basic_doc.h"
#include "core/runtime/host/csv_modes.h"

#include <set>

namespace ov::gtk {

namespace {

constexpr int CheckBeep = 2;
constexpr const char* SortOptionsCommand = "ID_CUSTOMIZE_SORT";

GtkApplication* Application()
{
    GApplication* app = g_application_get_default();
    return app && GTK_IS_APPLICATION(app) ? GTK_APPLICATION(app) : nullptr;
}

/// Whether the focus is inside the key list or the how list, which would take Return.
bool InKeyLists(OVCsvSheet& sheet, GtkWidget* focus)
{
    for (const char* name : {"IDC_LIST", "IDC_LIST_HOW"})
        if (GtkWidget* list = sheet.Control(name); list && (focus == list || gtk_widget_is_ancestor(focus, list)))
            return true;
    return false;
}

/// Return in the key list or the how list presses OK (the lists would take the key first),
/// but not inside an open pop-up list, which takes it to choose its row; elsewhere the
/// focused control takes Return as it always does (a focused button presses itself).
void ReturnPressesOK(const std::shared_ptr<OVCsvSheet>& sheet)
{
    GtkWindow* window = sheet ? sheet->Window() : nullptr;
    if (!window)
        return;
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect_data(keys, "key-pressed",
                          G_CALLBACK(+[](GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state,
                                         gpointer data) -> gboolean {
                              auto self = static_cast<std::weak_ptr<OVCsvSheet>*>(data)->lock();
                              if (!self || (keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter) ||
                                  (state & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_SHIFT_MASK)))
                                  return FALSE;
                              GtkWidget* root = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
                              GtkWidget* focus = GTK_IS_ROOT(root) ? gtk_root_get_focus(GTK_ROOT(root)) : nullptr;
                              if (!focus || gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER) || !InKeyLists(*self, focus))
                                  return FALSE;
                              GtkWidget* ok = self->Control("IDOK");
                              if (!ok || !gtk_widget_is_sensitive(ok))
                                  return FALSE;
                              self->ControlClicked(ok);
                              return TRUE;
                          }),
                          new std::weak_ptr<OVCsvSheet>(sheet),
                          [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<OVCsvSheet>*>(data); },
                          GConnectFlags(0));
    gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

}  // namespace

std::shared_ptr<OVSortMultiDialog> OVCsvDialogs::SortMultiDialogWithHeadings(std::vector<std::string> headings)
{
    return OVSortMultiDialog::Make(std::move(headings), true, true);
}

void OVCsvDialogs::SortMultiOf(std::shared_ptr<IOVCsvPane> pane)
{
    if (!pane || !pane->Window()) {
        OVBeep(CheckBeep);
        return;
    }
    // A large-file window has no tab group to sort.
    const bool group = !pane->IsLargeFile() && OVDocumentsIn(pane->Window()).size() > 1;
    const std::shared_ptr<OVSortMultiDialog> dialog =
        OVSortMultiDialog::Make(pane->CsvHeadings(), group, pane->SortSelectionKind() > 0);
    if (!dialog) {
        OVBeep(CheckBeep);
        return;
    }
    // Sort Options opens the Customize dialog's sort page, enabled only while that command is.
    dialog->optionsEnabled = [] {
        GtkApplication* app = Application();
        return app && OVCommandEnabled(app, SortOptionsCommand);
    };
    dialog->showOptions = [] {
        if (GtkApplication* app = Application())
            OVRunCommand(app, SortOptionsCommand);
    };
    dialog->ShowItem();
    // The completion holds the pane object, which holds its editor pane weakly.
    const std::shared_ptr<OVCsvSheet> sheet = OVShowCsvSheet(pane, dialog, [dialog, pane](bool ok) {
        if (!ok || pane->Gone())
            return;
        const std::vector<CSortInfo> keys = OVSortMultiRunKeys(dialog->Keys(), dialog->Opposite(), OVSortOptions());
        if (keys.empty())
            return;
        const std::vector<std::shared_ptr<IOVCsvPane>> panes = PaneList(pane, dialog->EntireGroup());
        SortByKeysOverPanes(panes, keys, dialog->SelectionOnly());
    });
    ReturnPressesOK(sheet);
}

}  // namespace ov::gtk
