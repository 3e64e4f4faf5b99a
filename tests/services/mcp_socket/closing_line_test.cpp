// The editor's closing line: written by the server, read by the relay; only its exact form
// counts, so no other line the editor writes can pass for it.
#include "services/mcp_socket/closing_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

TEST(ClosingLine, OnlyItsExactFormIsRead)
{
    const std::string head = R"({"jsonrpc":"2.0","method":"orvane/closing","params":{"linesRead":)";
    struct Row {
        std::string line;
        std::optional<uint64_t> read;
    };
    const Row rows[] = {
        {mcp_socket::closing_line(0), 0},
        {mcp_socket::closing_line(7), 7},
        {mcp_socket::closing_line(std::numeric_limits<uint64_t>::max()), std::numeric_limits<uint64_t>::max()},
        {head + "12}}\n", 12},
        {head + "12}}", std::nullopt},          // no line feed: cut short
        {head + "012}}\n", std::nullopt},       // a leading zero
        {head + "}}\n", std::nullopt},          // no digits
        {head + "-1}}\n", std::nullopt},
        {head + "1.0}}\n", std::nullopt},
        {head + "18446744073709551616}}\n", std::nullopt}, // past 64 bits
        {head + "12 }}\n", std::nullopt},
        {head + "12}} \n", std::nullopt},
        {" " + head + "12}}\n", std::nullopt},
        {R"({"jsonrpc":"2.0","id":1,"result":{"linesRead":3}})" "\n", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(mcp_socket::parse_closing_line(row.line), row.read);
    }
}

} // namespace
