// Stand-in until the single-threaded drivers over lines read in place from wide-encoding
// and byte-encoding files exist: a request over such a document answers "not implemented"
// (0x80004001), never success.

#include "core/document/replace/st_mem/driver.h"

ov::HRESULT ReplaceStrSTFile(CDocCore*, CThreadReplaceData*, CThreadUniqueData*)
{
    return ov::E_NOTIMPL;
}
