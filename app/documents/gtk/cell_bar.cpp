#include "app/documents/gtk/cell_bar.h"

#include "app/commands/gtk/rebar.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/user_defaults.h"
#include "app/shell/gtk/error_bell.h"
#include "app/shell/strings.h"
#include "core/view/basic_view.h"

#include <gtk/gtk.h>

#include <map>
#include <vector>

namespace ov::gtk {

namespace {

struct CCellBar {
    GtkWidget* box = nullptr;    // held by a reference of its own while out of the area
    GtkWidget* entry = nullptr;
    bool lent = false;           // whether the area was last told the bar is on
};

std::map<uint64_t, CCellBar>& Bars()
{
    static std::map<uint64_t, CCellBar> bars;
    return bars;
}

OvEditorView* CellPane(uint64_t document)
{
    if (!OVUserDefaults::Standard().Bool("OVShowCellBar").value_or(true))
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
    const std::string text = U16ToUtf8(OVCoreViewOf(pane)->GetCellText(nullptr));
    if (text != gtk_editable_get_text(GTK_EDITABLE(bar.entry)))
        gtk_editable_set_text(GTK_EDITABLE(bar.entry), text.c_str());
}

// Return: the text goes into the selected cells as SetCellText stores it; a refusal rings.
void Activated(GtkEntry* entry, gpointer data)
{
    const uint64_t document = uint64_t(GPOINTER_TO_SIZE(data));
    OvEditorView* pane = CellPane(document);
    if (!pane) {
        OVErrorBell(GTK_WIDGET(entry));
        return;
    }
    ov::CBasicView* view = OVCoreViewOf(pane);
    const int32_t status = view->SetCellText(Utf8ToU16(gtk_editable_get_text(GTK_EDITABLE(entry))));
    if (status != 0) {
        // A write the mode cannot hold leaves the edit it began: taken back, nothing changed.
        view->CancelCellEdit();
        OVErrorBell(GTK_WIDGET(entry));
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
    g_signal_connect(bar.entry, "activate", G_CALLBACK(Activated), GSIZE_TO_POINTER(document));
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
    if (bar.lent != (pane != nullptr)) {
        bar.lent = pane != nullptr;
        if (GtkWindow* window = OVDocumentWindow(document))
            OVToolbarBarsChangedSoon(window);
    }
}

void OVRefreshCellBars()
{
    std::vector<uint64_t> documents;
    for (const auto& [document, bar] : Bars())
        documents.push_back(document);
    for (uint64_t document : documents)
        OVRefreshCellBar(document);
}

}  // namespace ov::gtk
