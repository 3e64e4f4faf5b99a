#pragma once
// Tool-call identifiers: version-7 UUIDs (48 bits of wall-clock milliseconds, then random
// bits from a generator seeded by the system) written as "toolcall_" and 26 base-32 digits.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace api::mcp_server::ids {

/// The kind prefix of a tool-call id text, before the underscore.
inline constexpr std::string_view ToolCallPrefix = "toolcall";
/// The digits of the id text, most significant first.
inline constexpr std::string_view Base32Alphabet = "0123456789abcdefghjkmnpqrstvwxyz";
/// Length of the digit part: 26 digits hold 130 bits, so the first one carries 3.
inline constexpr size_t DigitCount = 26;

/// One tool call's 128-bit identifier.
struct ToolCallId {
    uint64_t hi = 0;
    uint64_t lo = 0;
    bool operator==(const ToolCallId&) const = default;
    auto operator<=>(const ToolCallId&) const = default;
};

struct ToolCallIdHash {
    size_t operator()(const ToolCallId& id) const noexcept
    {
        // Half of the bits are random; mixing the halves spreads the clock's bits as well.
        return static_cast<size_t>(id.lo ^ (id.hi * 0x9e3779b97f4a7c15ULL));
    }
};

/// The version-7 UUID of a time and 10 random bytes: 48 bits of milliseconds, version 7, 12
/// random bits, the variant "10", 62 random bits.
ToolCallId make_v7(uint64_t unixMs, const uint8_t (&random)[10]) noexcept;

/// A fresh identifier from the wall clock and this thread's generator.
ToolCallId new_tool_call_id();

/// The milliseconds since the Unix epoch held in an identifier's top 48 bits.
uint64_t unix_ms_of(const ToolCallId& id) noexcept;

/// "toolcall_" and the 26 digits.
std::string to_text(const ToolCallId& id);

/// The identifier of an id text: "toolcall", an underscore, then exactly 26 digits of the
/// alphabet (lower case only), the first at most "7". Anything else is nothing.
std::optional<ToolCallId> parse_tool_call_id(std::string_view text) noexcept;

} // namespace api::mcp_server::ids
