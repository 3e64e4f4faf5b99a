// Stand-in until typing lands (InsertCharLogical): inserts nothing; the position stays.

#include "core/document/doc_core.h"

CPointU CDocCore::InsertCharLogical(CPointU pos, uint32_t ch, uint8_t lineEnd, bool notify)
{
    (void)ch;
    (void)lineEnd;
    (void)notify;
    return pos;
}
