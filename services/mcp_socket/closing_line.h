#pragma once
// The editor's last line on a connection it closes of its own accord (its server stopped):
// how many of the client's lines it had taken up when it stopped reading. Every line the client
// wrote after those was never read, so a request among them was not run; a request among those
// taken and not answered may have run. The relay reads it and gives it to no client.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mcp_socket {

/// {"jsonrpc":"2.0","method":"orvane/closing","params":{"linesRead":<linesRead>}} and a line feed.
std::string closing_line(uint64_t linesRead);

/// The count of a line exactly of closing_line's form (digits without a leading zero, a count
/// that fits in 64 bits); nothing for any other line.
std::optional<uint64_t> parse_closing_line(std::string_view line);

} // namespace mcp_socket
