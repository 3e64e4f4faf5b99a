/*
 * Builds and recognises one fixed JSON line around a decimal count; reading it back compares the
 * surrounding text byte for byte, without a JSON parser.
 */
#include "services/mcp_socket/closing_line.h"

#include <charconv>

namespace mcp_socket {

namespace {

constexpr std::string_view Head = R"({"jsonrpc":"2.0","method":"orvane/closing","params":{"linesRead":)";
// The line feed is part of the form, so a line stripped of it is refused.
constexpr std::string_view Tail = "}}\n";
// The digits of the largest 64-bit count; from_chars refuses a larger one.
constexpr size_t MaxDigits = 20;

} // namespace

std::string closing_line(uint64_t linesRead)
{
    std::string line(Head);
    line += std::to_string(linesRead);
    line += Tail;
    return line;
}

std::optional<uint64_t> parse_closing_line(std::string_view line)
{
    // The extra one demands a digit, and the size check keeps the length subtraction below from
    // wrapping.
    if (!line.starts_with(Head) || !line.ends_with(Tail) || line.size() < Head.size() + Tail.size() + 1)
        return std::nullopt;
    const std::string_view digits = line.substr(Head.size(), line.size() - Head.size() - Tail.size());
    if (digits.size() > MaxDigits || (digits.size() > 1 && digits.front() == '0'))
        return std::nullopt;
    for (const char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    uint64_t count = 0;
    // Twenty digits can still overflow: 18446744073709551616 passes the checks above and is
    // refused through ec.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return count;
}

} // namespace mcp_socket
