// Stand-ins until the filtered open exists: no filter is prepared, so every read is
// unfiltered, and the filtered reader is never reached.

#include "core/document/doc_core.h"
#include "core/document/read/read_workers.h"

bool CDocCore::InitReadFilter(CThreadReadData* /*data*/, CReadFilterStrings& filter)
{
    filter.m_nChars = 0;
    return true;
}

void CDocCore::EndReadFilter(CReadFilterStrings& filter)
{
    filter.m_pRegex = nullptr;
}

ov::HRESULT CDocCore::ThreadReadFileToArrayFilter(CThreadReadData* /*data*/, CStrLineArray* /*array*/,
                                                  CMyFile* /*file*/)
{
    return ov::E_NOTIMPL;
}
