// Instances of the filtering byte reader without the check for characters that do not convert.

#include "core/document/read/thread_read_filter.h"
#include "core/document/read/thread_read_filter_bytes_impl.h"

#define OV_FILTER_BYTES_INSTANCE(CHECK, SINGLE, STORE, SMALL) \
    template ov::HRESULT CDocCore::ThreadReadFilterBytesT<CHECK, SINGLE, STORE, SMALL>(CThreadReadData*, CStrLineArray*, CMyFile*);
OV_FILTER_BYTES_ROWS(OV_FILTER_BYTES_INSTANCE, false, true)
OV_FILTER_BYTES_ROWS(OV_FILTER_BYTES_INSTANCE, false, false)
