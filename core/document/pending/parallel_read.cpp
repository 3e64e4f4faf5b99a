// Stand-ins until the parallel newline scan and the size-known read exist: the scan
// settles nothing (the scanned line count stays -1), so the driver streams the whole range
// with one reader and never reaches the size-known read.

#include "core/document/doc_core.h"
#include "core/document/read/read_workers.h"

ov::HRESULT ScanNewLines(CMyFile* /*file*/, CThreadReadData* /*data*/)
{
    return ov::S_OK;
}

ov::HRESULT CDocCore::ThreadReadFileToArray_SizeKnown1(CThreadReadData* /*data*/, CStrLineArray* /*array*/,
                                                       CMyFile* /*file*/, bool /*last*/)
{
    return ov::E_NOTIMPL;
}
