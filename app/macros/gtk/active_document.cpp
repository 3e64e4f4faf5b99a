/*
 * Finds the document by trying sources in turn, accepting an id only once it resolves to a
 * document, so a stale id falls through to the next source.
 */
#include "app/macros/gtk/active_document.h"

#include "app/documents/gtk/document_window.h"

std::shared_ptr<COVDocument> OVMacroActiveDocument(GtkWindow* window)
{
    using namespace ov::gtk;
    GApplication* app = g_application_get_default();
    // Without a GTK application the active window is null and the loop skips it.
    GtkWindow* active = app && GTK_IS_APPLICATION(app) ? gtk_application_get_active_window(GTK_APPLICATION(app)) : nullptr;
    for (GtkWindow* candidate : {active, window})
        if (candidate)
            if (const uint64_t id = OVCurrentDocumentIn(candidate))
                if (std::shared_ptr<COVDocument> doc = OVDocumentOf(id))
                    return doc;
    for (uint64_t id : OVDocumentsByActivation())
        if (std::shared_ptr<COVDocument> doc = OVDocumentOf(id))
            return doc;
    // Even this last id is looked up, so the result can still be null.
    const std::vector<COVQuitDocument> open = OVOpenDocuments();
    return open.empty() ? nullptr : OVDocumentOf(open.back().id);
}
