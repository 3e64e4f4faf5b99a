#pragma once
// The MCP tools SetCsvMode (switches a document to a separated-values mode by keyword or
// name, or back to Normal, as the View > CSV items do, and answers once the switch has
// finished) and RunMacro (checks its source, a macro file or text of the call, runs it
// through the macro engine and reports how it ended, what it wrote and how long it took),
// with the functions that name the modes (GetDocumentInfo uses them too) and the cut of a
// macro's outputs.

#include "app/documents/document.h"
#include "app/macros/objects/macro_host.h"
#include "app/mcp/tool_errors.h"
#include "services/ffi/mcp_records.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

/// The mode number of a document: the large-file view's mode when it shows the document,
/// else the core document's mode byte, else 0.
uint8_t OVMcpCsvModeOfDocument(const COVDocument& document);
/// "normal", "csv", "tsv", "dsv" for 0 to 3; the mode's name above; "Normal" for no mode.
std::u16string OVMcpCsvModeKeyword(uint64_t mode);
/// "Normal" for 0 and numbers with no mode; the mode's name otherwise.
std::u16string OVMcpCsvModeName(uint64_t mode);
/// "Normal" and every mode's name in table order, joined by ", ".
std::u16string OVMcpAvailableCsvModes();
/// The mode number of a keyword or name, case ignored: "normal" 0; "csv", "tsv", "dsv" 1 to
/// 3 when that many modes exist; else the first mode of that name. None: not found.
std::optional<uint8_t> OVMcpCsvModeNumber(std::u16string_view name);

/// The error with the code and detail, then the context's mode set to the call's mode text.
void OVMcpSetModeError(api::McpResultCpp& result, const ov::chat::CToolError& error, const std::u16string& detail,
                       const std::u16string& mode);

/// The outputs of a failed macro run: path (when there is a target path), elapsed
/// milliseconds, the interface and Output bar texts (each only when not empty), truncated.
void OVMcpSetMacroErrorContext(api::McpResultCpp& result, const std::u16string& targetPath, uint64_t elapsedMs,
                               const std::u16string& interfaceOutput, const std::u16string& outputBar,
                               bool truncated);

/// Most UTF-8 bytes of one text RunMacro returns.
inline constexpr uint64_t OVMcpOutputLimit = 1048576;
/// The text cut before the unit whose UTF-8 form crosses OVMcpOutputLimit (a surrogate pair
/// counts as one 4-byte unit and is never split); cut tells whether it was.
std::u16string OVMcpCapOutput(std::u16string_view text, bool& cut);

/// The tools; each answers a result or an error record (the caller sets the kind).
api::McpResultCpp OVMcpSetCsvMode(const api::McpRequest& request, const std::shared_ptr<COVDocument>& document,
                                  OVMacroHost& host);
api::McpResultCpp OVMcpRunMacro(const api::McpRequest& request, const std::shared_ptr<COVDocument>& document,
                                OVMacroHost& host);

/// RunMacro's message for a VBScript macro file.
inline constexpr std::u16string_view OVMcpVbScriptMessage =
    u"VBScript is not supported on Linux: macros are JavaScript";
