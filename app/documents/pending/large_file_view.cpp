// Stand-in for the large-file view (see stand_ins.h).

#include "app/documents/pending/stand_ins.h"

bool OVDocumentInLargeFileView(uint64_t)
{
    return false;
}

bool OVLargeFileViewIndexing(uint64_t)
{
    return false;
}

bool OVLargeFileViewEdited(uint64_t)
{
    return false;
}

bool OVLargeFileViewCellMode(uint64_t)
{
    return false;
}

void OVLargeFileViewDiscardEdits(uint64_t) {}
