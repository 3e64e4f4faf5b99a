#pragma once
// Kind tags of the errors that later code tests for (Error::has_kind), and the tags that
// classify the HTTP client's own errors.

#include <string_view>

namespace api::http {

/// The request was not carried out (outermost link of a RequestError).
inline constexpr std::string_view KindRequestError = "http.request";
/// The server answered with an error status (a ResponseStatusError).
inline constexpr std::string_view KindStatusError = "http.status";
/// An MCP server asks for sign-in.
inline constexpr std::string_view KindAuthRequired = "mcp.auth_required";

/// The HTTP client's own errors, by what went wrong; a time-out wins over a connect failure.
inline constexpr std::string_view KindClientTimeout = "http.client.timeout";
inline constexpr std::string_view KindClientConnect = "http.client.connect";
inline constexpr std::string_view KindClientBody = "http.client.body";
inline constexpr std::string_view KindClientDecode = "http.client.decode";
inline constexpr std::string_view KindClientOther = "http.client";

/// On the first cause of a client error whose connection was closed by the server, reset,
/// or cut off halfway through the answer (what a retrying layer may retry).
inline constexpr std::string_view KindCauseConnectionLost = "http.cause.connection_lost";

/// True for every tag above that names an HTTP client error.
constexpr bool IsClientKind(std::string_view kind)
{
    return kind == KindClientTimeout || kind == KindClientConnect || kind == KindClientBody ||
           kind == KindClientDecode || kind == KindClientOther;
}

} // namespace api::http
