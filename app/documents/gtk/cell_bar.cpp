#include "app/documents/gtk/cell_bar.h"

#include "app/commands/gtk/rebar.h"
#include "app/documents/cell_bar_text.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/user_defaults.h"
#include "app/shell/gtk/error_bell.h"
#include "app/shell/strings.h"
#include "core/view/basic_view.h"

#include <gtk/gtk.h>

#include <map>
#include <string>
#include <vector>

namespace ov::gtk {

namespace {

struct CCellBar {
    GtkWidget* box = nullptr;    // held by a reference of its own while out of the area
    GtkWidget* entry = nullptr;
    gulong activate = 0;         // the entry's "activate" handler
    bool lent = false;           // whether the area was last told the bar is on
    bool filled = false;         // whether cell and shown are what the entry was given
    std::u16string cell;         // the cell text last read
    ov::COVCellBarText shown;    // what the last fill showed of it
};

std::map<uint64_t, CCellBar>& Bars()
{
    static std::map<uint64_t, CCellBar> bars;
    return bars;
}

OvEditorView* CellPane(uint64_t document)
{
    if (!OVCellBarShown())
        return nullptr;
    OvEditorView* pane = OVDocumentActivePane(document);
    return pane && OVCellMode(pane) ? pane : nullptr;
}

void Fill(CCellBar& bar, OvEditorView* pane)
{
    GtkRoot* root = gtk_widget_get_root(bar.entry);
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    if (focus && (focus == bar.entry || gtk_widget_is_ancestor(focus, bar.entry)))
        return;  // the user is typing in it
    std::u16string text = OVCoreViewOf(pane)->GetCellText(nullptr);
    if (bar.filled && text == bar.cell && bar.shown.shown == gtk_editable_get_text(GTK_EDITABLE(bar.entry)))
        return;  // shown already
    bar.cell = std::move(text);
    bar.shown = ov::OVCellBarTextOf(bar.cell);
    bar.filled = true;
    // A cell the bar cannot hold whole is shown cut and cannot be edited here.
    gtk_editable_set_editable(GTK_EDITABLE(bar.entry), bar.shown.whole);
    gtk_widget_set_tooltip_text(bar.entry, bar.shown.whole ? nullptr
                                                           : OVLocalized("This cell is too long for the cell bar or "
                                                                         "holds a character it cannot show (U+0000): "
                                                                         "edit it in the document.").c_str());
    gtk_editable_set_text(GTK_EDITABLE(bar.entry), bar.shown.shown.c_str());
}

// Return: the text, when the user changed it, goes into the selected cells as SetCellText
// stores it. A cell the bar cannot show whole is never written from it; a refusal rings and
// leaves the pane's edit as it is (the pane is refreshed).
void Activated(GtkEntry* entry, gpointer data)
{
    const uint64_t document = uint64_t(GPOINTER_TO_SIZE(data));
    OvEditorView* pane = CellPane(document);
    auto it = Bars().find(document);
    if (!pane || it == Bars().end() || !it->second.shown.whole) {
        // Nothing to write to, or a cell the bar shows cut: nothing is written.
        OVErrorBell(GTK_WIDGET(entry));
        if (pane)
            gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
        return;
    }
    CCellBar& bar = it->second;
    const std::string typed = gtk_editable_get_text(GTK_EDITABLE(entry));
    if (ov::OVCellBarWrites(bar.shown, typed)) {
        ov::CBasicView* view = OVCoreViewOf(pane);
        if (view->SetCellText(Utf8ToU16(typed)) != 0)
            OVErrorBell(GTK_WIDGET(entry));
        bar.filled = false;  // read again below
    }
    gtk_widget_queue_draw(GTK_WIDGET(pane));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    OVUpdateStatus(document);
    OVRefreshCellBar(document);
}

CCellBar& Make(uint64_t document)
{
    CCellBar& bar = Bars()[document];
    if (bar.box)
        return bar;
    bar.box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    g_object_ref_sink(bar.box);
    gtk_widget_set_hexpand(bar.box, TRUE);
    bar.entry = gtk_entry_new();
    gtk_widget_set_hexpand(bar.entry, TRUE);
    gtk_accessible_update_property(GTK_ACCESSIBLE(bar.entry), GTK_ACCESSIBLE_PROPERTY_LABEL, "Cell", -1);
    gtk_box_append(GTK_BOX(bar.box), bar.entry);
    bar.activate = g_signal_connect(bar.entry, "activate", G_CALLBACK(Activated), GSIZE_TO_POINTER(document));
    bar.filled = false;
    return bar;
}

}  // namespace

void* OVDocumentCellBar(uint64_t document)
{
    OvEditorView* pane = CellPane(document);
    if (!pane)
        return nullptr;
    CCellBar& bar = Make(document);
    Fill(bar, pane);
    gtk_widget_set_visible(bar.box, TRUE);
    return bar.box;
}

void OVRefreshCellBar(uint64_t document)
{
    OvEditorView* pane = CellPane(document);
    auto it = Bars().find(document);
    if (!pane && it == Bars().end())
        return;
    CCellBar& bar = pane ? Make(document) : it->second;
    if (pane)
        Fill(bar, pane);
    // A bar that is off is not shown where the area gives it back (the document's bar slot).
    gtk_widget_set_visible(bar.box, pane != nullptr);
    if (bar.lent != (pane != nullptr)) {
        bar.lent = pane != nullptr;
        if (GtkWindow* window = OVDocumentWindow(document))
            OVToolbarBarsChangedSoon(window);
    }
}

void OVRefreshCellBars()
{
    // Every open document: one whose bar was never made (the setting was off) gets it now.
    for (uint64_t document : OVDocumentsByActivation())
        OVRefreshCellBar(document);
}

bool OVCellBarShown()
{
    return OVUserDefaults::Standard().Bool("OVShowCellBar").value_or(true);
}

void OVSetCellBarShown(bool shown)
{
    OVUserDefaults::Standard().SetBool("OVShowCellBar", shown);
    OVRefreshCellBars();
}

void OVForgetCellBar(uint64_t document)
{
    auto it = Bars().find(document);
    if (it == Bars().end())
        return;
    CCellBar bar = std::move(it->second);
    Bars().erase(it);
    if (bar.activate)
        g_signal_handler_disconnect(bar.entry, bar.activate);
    gtk_editable_set_text(GTK_EDITABLE(bar.entry), "");
    // The toolbar area holding it lets it go when it takes its bars again (a bar whose
    // document closed goes then); the bar's own reference goes now.
    if (gtk_widget_get_parent(bar.box)) {
        if (GtkWindow* window = OVDocumentWindow(document))
            OVToolbarBarsChangedSoon(window);
    }
    g_object_unref(bar.box);
}

}  // namespace ov::gtk
