// Instances of the filtering UTF-16 reader for big-endian files.

#include "core/document/read/thread_read_utf16_impl.h"

#define OV_UTF16_FILTER_INSTANCE(BE, STORE, SMALL, STREAMED) \
    template ov::HRESULT CDocCore::ThreadReadFilterUtf16T<BE, STORE, SMALL, STREAMED>(CThreadReadData*, CStrLineArray*, CMyFile*);
OV_UTF16_FILTER_ROWS(OV_UTF16_FILTER_INSTANCE, true)
