// Instances of the filtering hexadecimal-view reader.

#include "core/document/read/thread_read_filter.h"
#include "core/document/read/thread_read_filter_bytes_impl.h"

// An explicit instantiation may be defined only once per program, so no other unit may repeat a
// STORE and SMALL pair.
#define OV_FILTER_HEX_INSTANCE(STORE, SMALL) \
    template ov::HRESULT CDocCore::ThreadReadFilterHexT<STORE, SMALL>(CThreadReadData*, CStrLineArray*, CMyFile*);
OV_FILTER_HEX_ROWS(OV_FILTER_HEX_INSTANCE)
