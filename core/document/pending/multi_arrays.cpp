// Stand-in for the several-strings find and replace lists of the document (their items,
// `CBasicDoc::CMultiItem`, belong to them): until the items exist, a several-strings
// extract cannot read them and answers "not implemented" (0x80004001) before its result
// document is touched.

#include "core/document/basic_doc.h"

ov::HRESULT CBasicDoc::ReadMultiItems(const std::vector<CMultiItem>& items, std::vector<CExtractItem>& out)
{
    (void)items;
    out.clear();
    return ov::E_NOTIMPL;
}
