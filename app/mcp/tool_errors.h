#pragma once
// The tool errors the MCP tools and the chat's tools share: each a fixed camel-case code and
// an English message (never localized), as UTF-16 pairs.

#include <string_view>

namespace ov::chat {

struct CToolError {
    std::u16string_view code;
    std::u16string_view message;
};

inline constexpr CToolError c_ToolErrorCancelled {u"cancelled", u"the tool call timed out or was cancelled"};
/// A wait the tool gave up on (its time ran out or the client cancelled) while work it started
/// goes on and may still change the document: the words the MCP server gives such a call.
inline constexpr CToolError c_ToolErrorNotStopped {
    u"notStopped", u"the tool call timed out or was cancelled, but the tool has not stopped: it may still finish its "
                   u"change; read the document's state before retrying"};
inline constexpr CToolError c_ToolErrorNoDocumentOpen {u"noDocumentOpen", u"no document is open"};
inline constexpr CToolError c_ToolErrorToolNotAvailableOverMcp {u"toolNotAvailableOverMcp",
                                                                 u"the tool is not available over MCP"};
inline constexpr CToolError c_ToolErrorFindFailed {u"findFailed", u"Find failed"};
inline constexpr CToolError c_ToolErrorViewIsNull {u"viewIsNull", u"view is null"};
inline constexpr CToolError c_ToolErrorPositionOutOfRange {u"positionOutOfRange", u"position is out of range"};
inline constexpr CToolError c_ToolErrorNotCsvCellMode {u"notCsvCellMode", u"the document is not in CSV Cell Mode"};
inline constexpr CToolError c_ToolErrorCellSelectFailed {u"cellSelectFailed", u"the cell could not be selected"};
inline constexpr CToolError c_ToolErrorOpenDocumentsFailed {u"openDocumentsFailed",
                                                            u"one or more files could not be opened"};
inline constexpr CToolError c_ToolErrorSavePathRequired {u"savePathRequired",
                                                         u"a path is required to save this document"};
inline constexpr CToolError c_ToolErrorSaveFailed {u"saveFailed", u"failed to save the file"};
inline constexpr CToolError c_ToolErrorTempDocumentNotFound {u"tempDocumentNotFound",
                                                             u"the temporary document was not found"};
inline constexpr CToolError c_ToolErrorDocumentNotOpen {u"documentNotOpen", u"the document is not open"};
inline constexpr CToolError c_ToolErrorModifiedDocument {u"modifiedDocument", u"the document has unsaved changes"};
inline constexpr CToolError c_ToolErrorOpenTempDocFailed {u"openTempDocFailed",
                                                          u"failed to open a temporary document"};
inline constexpr CToolError c_ToolErrorMacroBusy {u"macroBusy", u"another macro is running"};
inline constexpr CToolError c_ToolErrorModeEmpty {u"modeEmpty", u"mode is empty"};
inline constexpr CToolError c_ToolErrorModeChangeFailed {u"modeChangeFailed",
                                                         u"the document did not switch to that mode"};
inline constexpr CToolError c_ToolErrorModeNotFound {u"modeNotFound", u"no CSV mode has that name"};

/// Every constant above, in table order.
inline constexpr CToolError c_ToolErrors[] = {
    c_ToolErrorCancelled,          c_ToolErrorNoDocumentOpen,      c_ToolErrorToolNotAvailableOverMcp,
    c_ToolErrorFindFailed,         c_ToolErrorViewIsNull,          c_ToolErrorPositionOutOfRange,
    c_ToolErrorNotCsvCellMode,     c_ToolErrorCellSelectFailed,    c_ToolErrorOpenDocumentsFailed,
    c_ToolErrorSavePathRequired,   c_ToolErrorSaveFailed,          c_ToolErrorTempDocumentNotFound,
    c_ToolErrorDocumentNotOpen,    c_ToolErrorModifiedDocument,    c_ToolErrorOpenTempDocFailed,
    c_ToolErrorMacroBusy,          c_ToolErrorModeEmpty,           c_ToolErrorModeChangeFailed,
    c_ToolErrorModeNotFound,       c_ToolErrorNotStopped,
};

}  // namespace ov::chat
