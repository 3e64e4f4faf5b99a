// Stand-ins until the plain byte readers and the hexadecimal-view readers exist: they read
// nothing and say so.

#include "core/document/read/read_workers.h"

ov::HRESULT ThreadReadBytesDispatcher(int /*number*/, CDocCore* /*doc*/, CThreadReadData* /*data*/,
                                      CStrLineArray* /*array*/, CMyFile* /*file*/)
{
    return ov::E_NOTIMPL;
}

ov::HRESULT ThreadReadHexPlain(CHexReaderChoice /*choice*/, CDocCore* /*doc*/, CThreadReadData* /*data*/,
                               CStrLineArray* /*array*/, CMyFile* /*file*/)
{
    return ov::E_NOTIMPL;
}
