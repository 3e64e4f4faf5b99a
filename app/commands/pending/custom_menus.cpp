// Stand-in for the owner of the customised menus (see custom_menus.h).

#include "app/commands/pending/custom_menus.h"

std::optional<COVMenu> OVCustomMenu(int)
{
    return std::nullopt;
}
