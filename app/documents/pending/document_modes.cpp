// Stand-ins for the document's configuration and mode switches (see stand_ins.h).

#include "app/documents/pending/stand_ins.h"

bool OVSetDocumentConfiguration(uint64_t, const std::string&)
{
    return false;
}

bool OVSetDocumentCsvMode(uint64_t, int)
{
    return false;
}
