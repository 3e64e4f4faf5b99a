#pragma once
// Header entries of an MCP server (API keys, an authorization header, a tenant name) turned
// into what a transport consumes: a plain copy, environment variables for a child process,
// or HTTP headers. Entries that do not fit the target form are dropped without a message.

#include "services/ffi/http_records.h"
#include "services/http/client.h"

#include <string>
#include <utility>
#include <vector>

namespace api::mcp::header {

using Pairs = std::vector<std::pair<std::string, std::string>>;

/// Every entry, in order, nothing dropped or merged.
Pairs HeaderEntriesToPairs(const std::vector<HeaderEntry>& entries);
/// Environment variables: names neither empty nor holding '=' or NUL, values without NUL;
/// a later name equal under A-Z folding replaces the value of the first, which keeps its
/// name and place.
Pairs HeaderEntriesToEnv(const Pairs& entries);
/// HTTP headers: names that are tokens, lower-cased; values without control bytes other
/// than TAB; the last valid entry of a name wins.
http::HeaderList HeaderEntriesToHeaderMap(const Pairs& entries);

} // namespace api::mcp::header
