// Stand-in until deleting text lands (DeleteStringLogical): deletes nothing and says so.

#include "core/document/doc_core.h"

ov::HRESULT CDocCore::DeleteStringLogical(CPointU& start, CPointU end, bool keepSel, uint32_t flags, bool notify)
{
    (void)start;
    (void)end;
    (void)keepSel;
    (void)flags;
    (void)notify;
    return ov::E_NOTIMPL;
}
