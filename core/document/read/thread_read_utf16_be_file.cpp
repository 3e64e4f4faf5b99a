// Instances of the UTF-16 reader for big-endian files, text store 1.

#include "core/document/read/thread_read_utf16_impl.h"

#define OV_UTF16_INSTANCE(BE, STORE, SMALL, NUL, STREAMED) \
    template ov::HRESULT CDocCore::ThreadReadUtf16T<BE, STORE, SMALL, NUL, STREAMED>(CThreadReadData*, CStrLineArray*, CMyFile*);
OV_UTF16_ROWS(OV_UTF16_INSTANCE, true, 1)
