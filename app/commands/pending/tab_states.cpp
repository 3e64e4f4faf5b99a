// Stand-ins for the tab states a later owner gives (see tab_states.h).

#include "app/commands/pending/tab_states.h"

bool OVTabDocumentCompared(uint64_t)
{
    return false;
}

bool OVTabDocumentInLargeFileMode(uint64_t)
{
    return false;
}
