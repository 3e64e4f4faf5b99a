// Stand-in until the threaded per-line drivers over lines read from wide-encoding and
// byte-encoding files exist: such a document has none, so its zones run on one thread, and
// a worker that would run one answers "not implemented" (0x80004001), never success.

#include "core/document/replace/zone_runner.h"

ov::HRESULT RunThreadedFileReplaceDriver(CDocCore*, CThreadReplaceData*, CThreadUniqueData*)
{
    return ov::E_NOTIMPL;
}
