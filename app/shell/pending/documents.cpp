// Stand-ins for the documents' members (see stand_ins.h).

#include "app/shell/pending/stand_ins.h"

void OVClearRecentDocuments() {}

void OVClearRecentlyClosedDocuments() {}

void OVEditorConfigChanged() {}
