#include "app/documents/gtk/csv_mode_window.h"

#include "app/documents/csv_mode_switch.h"
#include "app/documents/document.h"
#include "app/documents/document_record.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"

using namespace ov::gtk;

bool OVSetDocumentCsvMode(uint64_t id, int64_t mode, bool* stopped)
{
    if (stopped)
        *stopped = false;
    const std::shared_ptr<COVDocument> doc = OVDocumentOf(id);
    if (!doc || doc->Closed())
        return false;
    if (doc->Reading()) {
        OVShowStatusMessage(id, OVLocalized("The mode can be changed once the file has been read."), 2);
        return false;
    }
    const ov::HRESULT status = OVSwitchCsvMode(*doc->CoreDocument(), mode);
    // A new mode brings its heading lines and columns and, under "AutoCsvCell", cell mode:
    // the same step as a file opened in it.
    if (status == ov::S_OK)
        OVTakeCsvModeDefaults(*doc->CoreDocument(), OVOptionBool("AutoCsvCell"));
    for (OvEditorView* pane : OVDocumentPanes(id)) {
        OVTextChanged(OVTextViewOf(pane));
        OVTextEdited(pane);
        OVCaretMoved(pane);
    }
    if (stopped)
        *stopped = status == ov::E_ABORT;
    if (ov::Failed(status) && status != ov::E_ABORT)
        OVShowStatusMessage(id, OVErrorCodeText(status), 2);
    return !ov::Failed(status);
}
