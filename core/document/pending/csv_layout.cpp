// Stand-ins until the document object lays out separator positions (ValidateCsv,
// AdjustSepPos): nothing is laid out and no line is reported.

#include "core/document/doc_core.h"

int32_t CDocCore::ValidateCsv(int32_t column, int64_t first, int64_t last, uint32_t options)
{
    (void)column, (void)first, (void)last, (void)options;
    return 0;
}

int32_t CDocCore::AdjustSepPos(int32_t column, int64_t first, int64_t last, uint32_t code, CPointU* outPos,
                               uint32_t options)
{
    (void)column, (void)first, (void)last, (void)code, (void)outPos, (void)options;
    return 0;
}
