// Instances of the byte reader for text store 1.

#include "core/document/read/thread_read_bytes_impl.h"

#define OV_BYTES_INSTANCE(STEP, CHECK, STORE, SMALL, STREAMED) \
    template ov::HRESULT CDocCore::ThreadReadBytesT<STEP, CHECK, STORE, SMALL, STREAMED>(CThreadReadData*, CStrLineArray*, CMyFile*);
OV_BYTES_ROWS(OV_BYTES_INSTANCE, 1)
