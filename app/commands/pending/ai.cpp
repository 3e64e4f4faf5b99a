// Stand-in for the AI's owner (see ai.h).

#include "app/commands/pending/ai.h"

bool OVAIEnabled()
{
    return false;
}
