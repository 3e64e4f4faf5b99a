#pragma once
// Internals of the URL parser: the percent-encode sets, percent-decoding and the host parser
// (domains through UTS #46, IPv4, IPv6 and opaque hosts).

#include "services/http/url.h"

#include <string>
#include <string_view>

namespace api::http::url::detail {

/// The standard's percent-encode sets; each includes the ones before it except Fragment
/// and SpecialQuery, which extend Query and C0 directly.
enum class EncodeSet : uint8_t { C0, Fragment, Query, SpecialQuery, Path, Userinfo, Component, Form };

/// True when the byte must be written as %XX in the set (every byte above 0x7E must).
bool InSet(unsigned char c, EncodeSet set) noexcept;
/// Appends `bytes` with each byte of the set written as %XX (upper-case hex).
void AppendEncoded(std::string& out, std::string_view bytes, EncodeSet set);
/// Decodes every valid %XX; other '%' stay.
std::string PercentDecode(std::string_view text);

struct CHost {
    HostKind kind = HostKind::None;
    std::string text;  ///< serialized form
};

/// Parses a host; `bNotSpecial` selects the opaque-host rules. The error names the failure.
Result<CHost> ParseHost(std::string_view input, bool bNotSpecial);

} // namespace api::http::url::detail
