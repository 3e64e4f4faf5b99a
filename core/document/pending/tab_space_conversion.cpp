// Stand-in until tab and space conversion exists: no change.

#include "core/document/doc_core.h"

bool CDocCore::TabToSpaceRef(std::u16string& /*text*/, int /*n*/)
{
    return false;
}

bool CDocCore::SpaceToTabRef(std::u16string& /*text*/)
{
    return false;
}
