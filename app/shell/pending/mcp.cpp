// Stand-in for the application side of the MCP server (see stand_ins.h).

#include "app/shell/pending/stand_ins.h"

void OVMcpServerShutdown() {}
