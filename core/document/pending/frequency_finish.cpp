// Stand-in for the frequent-item extraction of the document object (its finish of an
// extract in frequency mode): until it exists the extracts refuse frequency mode with "not
// implemented" (0x80004001) before they touch their result; a job that gets here anyway has
// its words dropped and its result left one empty, unmodified line, never success.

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

bool CBasicDoc::FrequencyFinishReady()
{
    return false;
}
