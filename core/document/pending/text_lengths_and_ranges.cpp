// Stand-ins until document lengths, narrowed ranges and comment states exist: the length
// is 0, nothing is narrowed and a line's comment state stays as it is.

#include "core/document/doc_core.h"

int64_t CDocCore::GetAllStringLength()
{
    return 0;
}

int64_t CDocCore::GetRestrictTop() const
{
    return -1;
}

int64_t CDocCore::GetRestrictBottom() const
{
    return -1;
}

void CStrLine::ReCalcComment(CDocCore* /*doc*/, uint8_t& /*state*/) {}
