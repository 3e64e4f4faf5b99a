#pragma once
// The argument records of the tools that filter, search, open, save and close documents and
// run macros.

#include "services/mcp_server/args/record.h"

namespace api::mcp_server::args::files {

extern const ArgRecord FilterArgsSchema;
extern const ArgRecord FindInFilesArgsSchema;
extern const ArgRecord OpenDocumentArgsSchema;
extern const ArgRecord SaveDocumentArgsSchema;
extern const ArgRecord CloseDocumentArgsSchema;
extern const ArgRecord RunMacroArgsSchema;

} // namespace api::mcp_server::args::files
