#pragma once
// Request URLs of the scheme "orvane-cmdline": the parsed scheme, host and query items, and
// the readers of their bool and integer values (saturating, never wrapping).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The scheme of command-line requests.
inline constexpr std::string_view OVCommandUrlScheme = "orvane-cmdline";

/// One parsed URL: scheme and host lower-cased, the query items in their order, names and
/// values percent-decoded ("+" is kept; a name without "=" has the empty value). Decoded
/// bytes are kept as they are (file names need not be UTF-8).
struct COVCommandUrl {
    std::string scheme;
    std::string host;
    std::vector<std::pair<std::string, std::string>> items;

    /// The value of the first item named name, null when there is none.
    const std::string* Find(std::string_view name) const;
};

/// Parses scheme ":" ["//" host] [path] ["?" query] ["#" fragment]. Nothing for text without
/// a scheme, with a malformed percent escape, or with a control character or space.
std::optional<COVCommandUrl> OVParseCommandUrl(std::string_view text);

/// The bool of a query value: true when, after leading white space, an optional sign and
/// zeros, it begins with "Y", "y", "T", "t" or a digit 1 to 9.
bool OVUrlBool(std::string_view text);
/// The decimal number at the start of the text (leading white space and a sign allowed,
/// reading stops at the first other character, 0 when there is none), saturated at the
/// 64-bit limits.
int64_t OVUrlInt64(std::string_view text);
/// The same, saturated at the 32-bit limits.
int32_t OVUrlInt32(std::string_view text);

