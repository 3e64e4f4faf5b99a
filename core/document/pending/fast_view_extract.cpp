// Stand-in for the large-file extracts of the document object, owned by the large-file
// model and view: until they exist, writing a large-file document's bookmarked lines into a
// job answers "not implemented" (0x80004001), and the extracts refuse such a document
// before they touch their result.

#include "core/document/basic_doc.h"

ov::HRESULT CBasicDoc::FastViewExtractBookmarksInto(CExtractInfo& job)
{
    (void)job;
    return ov::E_NOTIMPL;
}

bool CBasicDoc::FastViewExtractReady()
{
    return false;
}
