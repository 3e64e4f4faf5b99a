/*
 * Fills tool results with errors and converts text between the platform's UTF-16 and the records'
 * UTF-8. Each error setter ends in the one taking a code and a message, which wipes the record
 * first, so extra context has to be written after it. Decoding reports invalid bytes as nullopt
 * and leaves the fallback to its caller.
 */
#include "app/mcp/tool_result.h"

#include "app/shell/strings.h"
#include "services/mcp_server/results.h"

#include <unicode/ustring.h>

namespace {

void SetContext(api::McpResultCpp& result, const std::optional<std::u16string>& path,
                const std::optional<std::u16string>& findString, const std::optional<std::u16string>& detail)
{
    result.error_context.path = OVMcpBridgeOptionalString(path);
    result.error_context.find_string = OVMcpBridgeOptionalString(findString);
    result.error_context.detail = OVMcpBridgeOptionalString(detail);
}

}  // namespace

void OVMcpSetToolError(api::McpResultCpp& result, const ov::chat::CToolError& error,
                       const std::optional<std::u16string>& path, const std::optional<std::u16string>& findString,
                       const std::optional<std::u16string>& detail)
{
    OVMcpSetToolError(result, error.code, error.message, path, findString, detail);
}

void OVMcpSetToolError(api::McpResultCpp& result, std::u16string_view code, std::u16string_view message,
                       const std::optional<std::u16string>& path, const std::optional<std::u16string>& findString,
                       const std::optional<std::u16string>& detail)
{
    // Saved because the reset below drops every field, including output a tool had already filled
    // in.
    const api::McpToolKind kind = result.kind;
    result = api::McpResultCpp {};
    result.kind = kind;
    result.is_error = true;
    result.error_code = OVMcpBridgeString(code);
    result.message = OVMcpBridgeString(message);
    SetContext(result, path, findString, detail);
}

void OVMcpSetPositionError(api::McpResultCpp& result, int64_t x, int64_t y)
{
    OVMcpSetToolError(result, ov::chat::c_ToolErrorPositionOutOfRange);
    // Written after the call above, whose reset would erase the position.
    result.error_context.position_x = {true, x};
    result.error_context.position_y = {true, y};
}

api::McpResultCpp OVMcpCancelledResult()
{
    // The kind stays at the default here; OVMcpRunTool later writes the request's own.
    api::McpResultCpp result;
    OVMcpSetToolError(result, ov::chat::c_ToolErrorCancelled);
    return result;
}

namespace {

std::u16string Quoted(std::u16string_view value, size_t max)
{
    // A UTF-16 unit is at most three bytes of UTF-8: a shorter value is whole.
    if (value.size() * 3 <= max)
        return std::u16string(value);
    // The bound counts UTF-8 bytes. With max 10, three units (at most 9 bytes) return above, while
    // four come here even if they are ASCII and fit.
    return Utf8ToU16(api::mcp_server::results::QuotedValue(U16ToUtf8(value), max));
}

}  // namespace

std::u16string OVMcpQuotedValue(std::u16string_view value)
{
    return Quoted(value, api::mcp_server::results::MaxQuotedBytes);
}

std::u16string OVMcpQuotedPath(std::u16string_view path)
{
    return Quoted(path, api::mcp_server::results::MaxPathBytes);
}

std::optional<std::u16string> OVMcpDecodeUtf8(std::string_view text)
{
    if (text.empty())
        return std::u16string();
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // ICU takes int32_t lengths; a larger size would wrap, and -1 means NUL-terminated.
    if (text.size() > size_t(INT32_MAX))
        return std::nullopt;
    // Measures only: without a buffer, ICU reports an overflow yet still sets length. A four-byte
    // character counts as two units.
    u_strFromUTF8(nullptr, 0, &length, text.data(), int32_t(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return std::nullopt;
    std::u16string out(size_t(length), u'\0');
    // ICU does nothing when handed a failed status, so the expected overflow must be cleared.
    status = U_ZERO_ERROR;
    // The buffer has no room for a terminator; ICU answers that with a warning, which U_FAILURE
    // ignores.
    u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), length, nullptr, text.data(), int32_t(text.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    return out;
}

std::u16string OVMcpPlatformString(std::string_view text)
{
    return OVMcpDecodeUtf8(text).value_or(std::u16string());
}

std::string OVMcpBridgeString(std::u16string_view text)
{
    return U16ToUtf8(text);
}

// None and empty text become the same here; OVMcpBridgeOptionalString keeps them apart.
std::string OVMcpBridgeString(const std::optional<std::u16string>& text)
{
    return text ? U16ToUtf8(*text) : std::string();
}

api::OptionalString OVMcpBridgeOptionalString(const std::optional<std::u16string>& text)
{
    if (!text)
        return {};
    return {true, U16ToUtf8(*text)};
}
