// Stand-in for the help pages of dialogs (see stand_ins.h).

#include "app/dialogs/pending/stand_ins.h"

std::optional<std::string> OVHelpPageOfDialog(std::string_view)
{
    return std::nullopt;
}

void OVHelpInstall(GtkWindow*, std::function<std::string()>) {}
