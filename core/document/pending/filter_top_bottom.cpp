// Stand-in until filters limit spans: the span stays as it is.

#include "core/document/doc_core.h"

bool CDocCore::FilterTopBottom(CPointU& /*start*/, CPointU& /*end*/)
{
    return true;
}
