#pragma once
// Tool results as JSON: the MCP call result the server replies with, and the chat bar's JSON
// text of the same answer. Objects have their keys in ascending byte order, compact form.

#include "services/ffi/mcp_records.h"
#include "services/mcp_server/json_release.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace api::mcp_server::results {

/// The members of an MCP call result that this server fills; the protocol layer adds the rest.
struct CallToolResult {
    std::string text;             ///< the one text content item (well-formed UTF-8)
    std::string structured_text;  ///< compact text of the structured content (an object), empty when absent
    bool has_structured = false;  ///< the result carries structured content
    bool is_error = false;
    /// The JSON string literal of text when it was written with it (a Find page), else empty.
    std::string text_literal;
};

/// The compact text of a value, as the JSON library dumps it with no indent and the replace
/// handler, except that ill-formed UTF-8 becomes one U+FFFD per maximal subpart. Never
/// throws on text.
std::string DumpCompact(const nlohmann::json& value);
/// Appends the compact text of a value to out.
void AppendCompact(std::string& out, const nlohmann::json& value);

/// Appends the JSON string literal of a text (quoted, with only quotation mark, reverse
/// solidus and control characters escaped, as DumpCompact writes them); ill-formed UTF-8
/// becomes U+FFFD for each maximal subpart.
void AppendJsonString(std::string& out, std::string_view text);

/// The most bytes of a value a client sent that an error quotes.
inline constexpr size_t MaxQuotedBytes = 1024;
/// The most bytes of a path an error quotes: the longest path the system takes (PATH_MAX),
/// so that a path a call could name is quoted whole.
inline constexpr size_t MaxPathBytes = 4096;
/// The most bytes of an error's message, detail or description (words that may name several values, each quoted).
inline constexpr size_t MaxDetailBytes = 65536;
/// A value a client sent as an error quotes it: the value itself when it is at most max
/// bytes; else its first characters, cut at a character boundary at or before max, then "…"
/// and, in words, how long the value is (" (a text of N bytes)"). Bytes that are not UTF-8
/// become U+FFFD in a value that was cut.
std::string QuotedValue(std::string_view value, size_t max = MaxQuotedBytes);
/// Appends QuotedValue's prefix of the value as a JSON string literal, and after the
/// literal, for a value that was cut, its length in words: "abc…" (a text of N bytes).
void AppendQuotedJsonString(std::string& out, std::string_view value);

/// Appends the compact text of a Find page, the bytes DumpCompact writes for its object, and
/// to literal the JSON string literal of that text (as AppendJsonString writes it).
void AppendFindPage(std::string& out, std::string& literal, const FindPageResultCpp& page);

/// The compact call result of a successful Find answering `page`: exactly what
/// AppendCallToolResult writes for to_call_tool_result of that answer (the page's `prepared`
/// text is not read).
std::string FindPageCallResultText(const FindPageResultCpp& page);

/// {"x":x,"y":y}, both signed.
CCallJson position_to_json(const PositionCpp& position);

/// The success object of the result's kind; null for the kinds without result data and
/// when is_error is set. Held values are dropped without allocating.
CCallJson result_to_json(const McpResultCpp& result);

/// The error object: the present context entries, then the code under codeKey ("toolError"
/// when error_code is empty) and the message under messageKey.
CCallJson error_to_json(const McpResultCpp& result, std::string_view codeKey, std::string_view messageKey);

/// The chat bar's object of an answer (what mcp_result_chat_json writes), held; throws
/// std::bad_alloc when memory runs out, dropping what it built without allocating.
CCallJson chat_result_json(const McpResultCpp& result);

/// The MCP call result of an answer: an error gives its message (with ": " and the detail
/// when one is present and not empty), the error object and isError; a success gives the
/// compact text of its object as both the text and the structured content, or "{}" and no
/// structured content.
CallToolResult to_call_tool_result(const McpResultCpp& result);

/// Appends the compact object {"content":[{"text":...,"type":"text"}],"isError":...,
/// "structuredContent":...} of a call result, reusing its structured text.
void AppendCallToolResult(std::string& out, const CallToolResult& result);

} // namespace api::mcp_server::results

namespace api {

/// The chat bar's JSON text of an answer: one compact object, never an error. Errors use the
/// keys "errorCode" and "details"; kinds without result data give {"success":true} (the
/// document tools) or {}; success objects may carry a "note" for the model.
std::string mcp_result_chat_json(const McpResultCpp& result);

} // namespace api
