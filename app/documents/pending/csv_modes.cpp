// Stand-in for the document's separated-values mode switch (see stand_ins.h).

#include "app/documents/pending/stand_ins.h"

bool OVSetDocumentCsvMode(uint64_t, int)
{
    return false;
}
