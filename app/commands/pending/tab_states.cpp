// Stand-in for the tab state a later owner gives (see tab_states.h).

#include "app/commands/pending/tab_states.h"

bool OVTabDocumentCompared(uint64_t)
{
    return false;
}
