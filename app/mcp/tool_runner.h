#pragma once
// OVMcpRunTool: one MCP tool call on the main thread. The checks every kind passes (a
// document is open and has a window), the wait for a document still reading, the dispatch
// over the tool kinds, and the diagnostic kinds Echo, Fail and Delay. FindInFiles and kinds
// above SetCsvMode answer "toolNotAvailableOverMcp" with no context.
//
// The runner reaches windows only through COVMcpHost (the toolkit side sets it; tests put
// their own in), so it runs without a display.

#include "app/documents/document.h"
#include "app/macros/objects/macro_host.h"
#include "services/ffi/mcp_records.h"
#include "services/mcp_server/json_release.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The application around the runner.
struct COVMcpHost {
    /// The document scripts see as active (OVMacroActiveDocument with no window); null: none.
    std::function<std::shared_ptr<COVDocument>()> activeDocument;
    /// Whether the document has a document view (its page in a window).
    std::function<bool(const COVDocument&)> hasView;
    /// The window of the document's first window, null without one.
    std::function<GtkWindow*(const COVDocument&)> window;
    /// One pass of the main loop that returns within about 50 ms (the runner's waits).
    std::function<void()> iterate;
    /// Blocks the main thread (Delay's steps).
    std::function<void(double seconds)> sleep;
    /// The monotonic clock in seconds (Delay).
    std::function<double()> monotonic;
    /// Milliseconds since 1970 (deadlines).
    std::function<int64_t()> unixMs;
    /// Runs work on the main thread once the loop has nothing else to do (input, drawing and
    /// posted work come first). Without a toolkit: posted to the main loop.
    std::function<void(std::function<void()> work)> whenIdle;
};

/// The host in use: without a toolkit no document is open, iterate and sleep wait 50 ms
/// and sleep on the thread.
COVMcpHost& OVMcpToolHost();

/// Runs the call on the active document (may be null) with the call's host; the result's
/// kind is the request's on every path. Never throws std::bad_alloc: memory running out
/// anywhere in a tool is answered in words (ov::chat::SetNoMemoryError).
api::McpResultCpp OVMcpRunTool(const api::McpRequest& request, std::shared_ptr<COVDocument> document,
                               OVMacroHost& host);

/// The target of a tool with an optional `filepath` (OVChatTargetDocumentApi): the active
/// document for an absent or empty path, a temporary document by its "tempdoc://" path, an
/// open document of the file or the file opened; null with the error in scratch.
std::shared_ptr<COVDocument> OVMcpTargetDocument(const std::shared_ptr<COVDocument>& active,
                                                 const api::OptionalString& path, OVMacroHost& host,
                                                 api::McpResultCpp& scratch);

/// The chat tool's arguments of GetLinesRange and GetText: "startLine" always, "filepath",
/// "endLine", "maxChars" and "startChar" when present (texts as the call gave them); held where
/// its destruction allocates nothing.
api::mcp_server::CCallJson OVMcpLinesRangeArguments(const api::GetLinesRangeArgsCpp& args);

/// Runs main-loop passes until done answers true (true), or until the call is cancelled or
/// its deadline (milliseconds since 1970, below 1 none) passed (false).
bool OVMcpWaitUntil(const std::string& id, int64_t deadlineUnixMs, const std::function<bool()>& done);
/// One pass of the main loop run from inside a call (COVMcpHost::iterate), outside the
/// call's stop scope: the work the pass runs (a user's own long operation, the keys held for
/// one) is not stopped by the client's cancel or the call's time, nor counted as the tool's.
void OVMcpNestedPass();

/// Waits while the document reads (main-loop passes, the call's cancellation polled every
/// 50 ms); false with "cancelled" past the deadline (milliseconds since 1970, below 1 none)
/// or on cancellation, and with "documentNotOpen" when the document closed meanwhile.
bool OVMcpWaitForRead(const std::string& id, int64_t deadlineUnixMs, const std::shared_ptr<COVDocument>& document,
                      api::McpResultCpp& result);

/// The keys of the call's text arguments the runner checks to be UTF-8 before anything
/// runs: its texts (the optional ones when given) and its list of texts.
std::vector<std::string_view> OVMcpTextArgumentKeys(const api::McpRequest& request);

/// The most bytes a text argument of a call may hold: what one request line carries (a
/// record with more came from no client line).
inline constexpr size_t OVMcpMaxTextArgumentBytes = 16777216;
/// The key of the call's first text argument longer than OVMcpMaxTextArgumentBytes, nothing
/// when none is: asked of the record itself before anything copies it.
std::optional<std::string_view> OVMcpTooLongTextArgument(const api::McpRequest& request);
/// The refusal of such a call, in words, naming the key (nothing of the text is copied).
api::McpResultCpp OVMcpTooLongTextResult(api::McpToolKind kind, std::string_view key);

/// Whether the large-file view holds the document (`OVDocumentInLargeFileView`).
bool OVMcpInLargeFileView(const COVDocument& document);
