// Stand-in for the CSV cell bar a document lends its window's toolbar area (see stand_ins.h).

#include "app/documents/pending/stand_ins.h"

void* OVDocumentCellBar(uint64_t)
{
    return nullptr;
}
