// A stand-in for the document object's find in files until it is built: it writes no line
// into the document, says in words that find in files from the document is not built yet,
// and answers "not implemented" (0x80004001). The run of the bulk find and the item-by-item
// find are reached through CDocCore::GrepBulkFind and CDocCore::GrepFindBatchArray.

#include "core/document/basic_doc.h"

namespace {

constexpr uint32_t StyleError = 16;

}  // namespace

const char16_t c_szDocumentGrepNotBuilt[] = u"Find in files from the document is not built yet.";

ov::HRESULT CBasicDoc::Grep(const CFindReplacePair*, int, const char16_t*, uint32_t, const char16_t*, int64_t,
                            int64_t* foundOut, uint64_t, uint64_t, int32_t, int32_t, const char16_t*,
                            const char16_t*)
{
    if (foundOut)
        *foundOut = 0;
    GetPrompt()->ShowMessage(c_szDocumentGrepNotBuilt, StyleError);
    return ov::E_NOTIMPL;
}
