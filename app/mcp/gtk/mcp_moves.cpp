#include "app/mcp/gtk/mcp_moves.h"

#include "app/documents/gtk/csv_mode_window.h"
#include "app/documents/gtk/document_window.h"
#include "app/mcp/mcp_moves.h"
#include "app/pane/gtk/editor_pane.h"

#include <vector>

void OVInstallMcpPanes()
{
    COVMcpPanes& panes = OVMcpPanes();
    // The pane whose caret the status shows, else the document's first pane.
    panes.macroView = [](const COVDocument& doc) -> ov::CBasicView* {
        OvEditorView* editor = ov::gtk::OVDocumentActivePane(doc.Id());
        if (!editor) {
            const std::vector<OvEditorView*> all = ov::gtk::OVDocumentPanes(doc.Id());
            editor = all.empty() ? nullptr : all.front();
        }
        ov::gtk::COVPane* pane = editor ? ov::gtk::OVPaneOf(editor) : nullptr;
        return pane ? pane->view.get() : nullptr;
    };
    // The menu's switch on the document's work queue: done once its panes are laid out again.
    panes.applyCsvMode = [](const COVDocument& doc, int64_t mode, std::function<void()> done) {
        OVStartDocumentCsvMode(doc.Id(), mode, [done = std::move(done)](bool, bool) { done(); });
    };
}
