// Stand-ins for the macro engine's members (see stand_ins.h).

#include "app/documents/pending/stand_ins.h"

bool OVMacroHandlesFileDropped()
{
    return false;
}

void OVSetDroppedFiles(const std::vector<std::string>&) {}

void OVFireFileDroppedEvent(void*) {}

void OVFireTabMovedEvent(void*) {}

void OVMacroNoteTestRunPrompt(const std::string&) {}
