// Stand-in until whole-line replacement exists; nothing calls it yet.

#include "core/document/doc_core.h"
#include "core/runtime/platform/no_memory.h"

ov::HRESULT CStrLine::SetNewString(CDocCore* /*doc*/, const char16_t* /*text*/, int32_t /*n*/, int64_t /*line*/,
                                   bool /*markEdited*/)
{
    ov::RaiseBadSize();
}
