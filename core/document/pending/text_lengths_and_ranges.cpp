// Stand-ins until document lengths and comment states exist: the length is 0 and a
// line's comment state stays as it is.

#include "core/document/doc_core.h"

int64_t CDocCore::GetAllStringLength()
{
    return 0;
}

void CStrLine::ReCalcComment(CDocCore* /*doc*/, uint8_t& /*state*/) {}
