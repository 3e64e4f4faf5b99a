#pragma once
// The argument records of the tools that edit text or move the caret: Overwrite, Replace,
// ReplaceDocumentText, SetCaretPos and SelectCell with their position records.

#include "services/mcp_server/args/record.h"

namespace api::mcp_server::args::edit {

extern const ArgRecord OverwriteArgsSchema;
extern const ArgRecord ReplaceArgsSchema;
extern const ArgRecord ReplaceDocumentTextArgsSchema;
extern const ArgRecord CaretPositionSchema;
extern const ArgRecord SetCaretPosArgsSchema;
extern const ArgRecord CellPositionSchema;
extern const ArgRecord SelectCellArgsSchema;

} // namespace api::mcp_server::args::edit
