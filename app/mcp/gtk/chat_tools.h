#pragma once
// The text tools over windows and panes (the body behind OVChatToolRunApi and
// OVZozaDEToolResponse) and the temporary documents by identifier.

#include "app/documents/document.h"

#include <cstdint>
#include <memory>

/// The open temporary document with that identifier (`documentWithEditTempID:`); null for
/// none and for 0.
std::shared_ptr<COVDocument> OVDocumentWithEditTempID(uint32_t id);

/// Installs the tool body and the target resolution (OVChatToolsImpl).
void OVInstallChatTools();
