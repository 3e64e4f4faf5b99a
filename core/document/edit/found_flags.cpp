// Clearing the found-line marks of a line range: the record pass of selector 1.

#include "core/document/doc_core.h"

void ResetFoundFlags(CDocCore* doc, int64_t first, int64_t end)
{
    doc->SetAllFlags(1, first, end);
}
