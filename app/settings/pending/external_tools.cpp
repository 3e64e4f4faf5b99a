/*
 * Answers the question of which external tools exist with an empty list.
 */
#include "app/settings/pending/external_tools.h"

std::vector<std::u16string> OVExternalToolNames()
{
    return {};
}
