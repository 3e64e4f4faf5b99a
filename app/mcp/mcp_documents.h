#pragma once
// The MCP document tools GetDocumentInfo, OpenDocument, SaveDocument, CloseDocument and
// EditTemp: the parts without windows (the document's description, the file time in ISO 8601
// form, the encoding text, the standardised paths) and the hooks through which the runner
// reaches their bodies over the document windows (app/mcp/gtk/mcp_documents.cpp).

#include "app/documents/document.h"
#include "app/macros/objects/macro_host.h"
#include "services/ffi/mcp_records.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

/// The tools' bodies, set by the toolkit; without it each answers "viewIsNull".
struct COVMcpDocumentTools {
    using CTool = std::function<api::McpResultCpp(const api::McpRequest& request,
                                                  const std::shared_ptr<COVDocument>& active, OVMacroHost& host)>;
    CTool getDocumentInfo, openDocument, saveDocument, closeDocument, editTemp;
};
COVMcpDocumentTools& OVMcpDocumentTools();

/// Seconds since 1970 as "YYYY-MM-DDTHH:MM:SSZ" in UTC (an ISO 8601 formatter's default
/// form); none for a time the calendar cannot give or past the year 9999.
std::optional<std::string> OVMcpIsoTime(int64_t secondsSince1970);
/// The file's modification time in that form; none when it cannot be read.
std::optional<std::string> OVMcpLastWriteTime(const std::string& path);

/// The encoding as GetDocumentInfo names it: the code page's title and, after a blank, the
/// string-table text 1208 ("with signature") or 1209 ("without signature"); empty when the
/// title is empty.
std::string OVMcpEncodingText(uint32_t codePage, bool signature);

/// The home folder "~" stands for: HOME, unless a test gave its own (none: no home folder).
/// Tests set it instead of the environment, which GTK's threads read while they run.
void OVMcpSetHomeForTest(std::optional<std::string> home);
/// HOME again.
void OVMcpClearHomeForTest();
/// Whether a test's home folder is set, and which.
bool OVMcpHomeForTest(std::optional<std::string>& home);

/// A path as a standardised file path: a leading "~" or "~/" is the home folder, "~name"
/// that user's home folder; made absolute against the working folder, "." and ".." and
/// doubled slashes taken out. None when the home folder is not known.
std::optional<std::string> OVMcpStandardPath(const std::string& path);

/// SaveDocument's target from the call's path: refused with the detail "the path is not
/// absolute" unless the path is absolute or begins with "~" (a relative path would land in
/// whatever folder the editor was started from), "the home folder is not known" for a tilde
/// without one, "the path is not a file path" for a NUL; otherwise the standardised path.
std::optional<std::string> OVMcpSaveTarget(const std::string& given, std::u16string& detail);

/// GetDocumentInfo's record of a document; active tells whether it is the document scripts
/// see as active.
api::GetDocumentInfoResultCpp OVMcpDocumentInfo(const COVDocument& document, bool active);
/// Whether the document has unsaved changes: edited, or unsaved edits of the large-file view.
bool OVMcpDocumentModified(const COVDocument& document);
