// Stand-in until the threaded per-line drivers exist (lines in memory, wide-encoding and
// byte-encoding files): no line storage has one, so every zone runs on one thread, and a
// worker that would run one answers "not implemented" (0x80004001), never success.

#include "core/document/replace/zone_runner.h"

bool HasThreadedReplaceDriver(const CDocCore*)
{
    return false;
}

ov::HRESULT RunThreadedReplaceDriver(CDocCore*, CThreadReplaceData*, CThreadUniqueData*)
{
    return ov::E_NOTIMPL;
}
