#pragma once
// The argument records of the tools that read a document: Find (with its position), the line
// range and line count readers, the document information and the record without arguments.

#include "services/mcp_server/args/record.h"

namespace api::mcp_server::args::read {

extern const ArgRecord FindPositionSchema;
extern const ArgRecord FindArgsSchema;
extern const ArgRecord GetLinesRangeArgsSchema;
extern const ArgRecord GetLinesCountArgsSchema;
extern const ArgRecord GetDocumentInfoArgsSchema;
extern const ArgRecord EmptyArgsSchema;

} // namespace api::mcp_server::args::read
