#pragma once
// The text tools over windows and panes (the body behind OVChatToolRunApi and
// OVZozaDEToolResponse).

/// Installs the tool body and the target resolution (OVChatToolsImpl).
void OVInstallChatTools();
