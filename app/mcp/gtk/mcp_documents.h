#pragma once
// The MCP document tools over the document windows: GetDocumentInfo, OpenDocument,
// SaveDocument, CloseDocument and EditTemp (the runner reaches them through
// OVMcpDocumentTools).

/// Fills OVMcpDocumentTools with the tools' bodies.
void OVInstallMcpDocumentTools();
