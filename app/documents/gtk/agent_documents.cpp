#include "app/documents/gtk/agent_documents.h"

#include "app/documents/document_list.h"
#include "app/documents/edit_temp.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/silent_save.h"
#include "core/document/basic_doc.h"

#include <new>
#include <set>

namespace {

uint32_t g_nLastEditTemp = 0;

// The save asked to lose nothing while the scope lasts.
struct CRefuseLoss {
    explicit CRefuseLoss(CBasicDoc& doc) : m_doc(doc) { m_doc.m_bSaveRefusesLoss = true; }
    ~CRefuseLoss() { m_doc.m_bSaveRefusesLoss = false; }
    CRefuseLoss(const CRefuseLoss&) = delete;
    CRefuseLoss& operator=(const CRefuseLoss&) = delete;
    CBasicDoc& m_doc;
};

}  // namespace

uint32_t OVNewEditTempDocument(GtkApplication* app)
{
    if (!app)
        return 0;
    std::set<uint32_t> inUse;
    for (const std::shared_ptr<COVDocument>& doc : CDocumentList::Shared().Documents())
        if (doc->EditTempId() != 0)
            inUse.insert(doc->EditTempId());
    const uint32_t id = OVNextEditTempID(g_nLastEditTemp, inUse);
    if (id == 0)
        return 0;
    std::shared_ptr<COVDocument> doc;
    try {
        doc = ov::gtk::OVDocumentOf(ov::gtk::OVOpenUntitledDocument(app));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (!doc)
        return 0;
    doc->SetEditTempId(id);
    g_nLastEditTemp = id;
    doc->CoreDocument()->ClearUndoHistory();
    ov::gtk::OVMarkDocumentUnchanged(doc->Id());
    return id;
}

std::shared_ptr<COVDocument> OVDocumentWithEditTempID(uint32_t id)
{
    if (id == 0)
        return nullptr;
    for (const std::shared_ptr<COVDocument>& doc : CDocumentList::Shared().Documents())
        if (doc->EditTempId() == id && !doc->Closed())
            return doc;
    return nullptr;
}

void OVSetLastEditTempIDForTest(uint32_t last)
{
    g_nLastEditTemp = last;
}

bool OVSaveSilently(uint64_t id, const std::string& path, std::string* reason)
{
    const std::shared_ptr<COVDocument> doc = ov::gtk::OVDocumentOf(id);
    std::string error;
    if (!doc) {
        error = "the document is not open";
    } else if (const EOVSilentSave refusal = OVSilentSaveCheck(*doc, path); refusal != EOVSilentSave::Ok) {
        error = OVSilentSaveWords(refusal, *doc);
    } else {
        // The writer counts what the encoding cannot hold in its one pass and then writes nothing.
        CBasicDoc& core = *doc->CoreDocument();
        const CRefuseLoss scope(core);
        // In the encoding proposed for the path, as the save panel left at its proposal.
        const uint32_t codePage = doc->ProposedEncodingFor(path).codePage;
        if (ov::gtk::OVSaveDocumentAs(id, path, OVProposedEncoding, false, doc->SaveNewline(), error))
            return true;
        // The tool's words are English and without the path the answer names already.
        error = OVSilentSaveFailureWords(core.m_hrSave, core.m_strSaveKeptPath, codePage);
    }
    if (reason)
        *reason = std::move(error);
    return false;
}

std::string OVMacroTitle(uint64_t id)
{
    const std::shared_ptr<COVDocument> doc = ov::gtk::OVDocumentOf(id);
    return doc ? doc->MacroTitle() : std::string();
}

std::optional<std::string> OVGrepTitle(uint64_t id)
{
    const std::shared_ptr<COVDocument> doc = ov::gtk::OVDocumentOf(id);
    return doc ? doc->GrepTitle() : std::nullopt;
}

bool OVShowWindows(uint64_t id)
{
    // The page's presentation shows no window in the editor for agents.
    return ov::gtk::OVSelectDocument(id);
}
