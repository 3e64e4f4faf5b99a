// Stand-in for the frequent-item extraction of the document object (its finish of an
// extract in frequency mode): until it exists the collected words are dropped, the result
// is left one empty, unmodified line with its wrap mode back, and the extract answers "not
// implemented" (0x80004001), never success.

#include "core/document/basic_doc.h"

#include "core/document/find/extract_info.h"

ov::HRESULT CBasicDoc::FinishFrequencyCount(CExtractInfo& job, std::vector<char16_t*>& words, uint64_t flags,
                                            CMyHeap<char16_t, 4u, 16ul>& heap, CBasicDoc& result,
                                            ov::HRESULT status)
{
    (void)flags;
    (void)heap;
    words.clear();
    result.NewDocument(result.m_byDefReturnType);
    job.FinishDestDoc(this);
    result.SetModifiedFlag(false);
    return ov::Failed(status) ? status : ov::E_NOTIMPL;
}
