#pragma once
// The MCP side's toolkit part: the runner's host over the document windows and the main
// loop, and the launch step that starts the server.

/// Sets the runner's host (the active document, windows, main-loop passes) and the launch
/// step "MCP server" (OVMcpServer::StartIfEnabled).
void OVInstallMcpToolkit();
