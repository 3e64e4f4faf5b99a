#pragma once
// api::http::url::Url: parsing and serializing of URLs by the URL standard (special and
// non-special schemes, IDNA hosts, IPv4 and IPv6, opaque paths), its setters, Join, and the
// application/x-www-form-urlencoded parser and serializer.

#include "services/ffi/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace api::http::url {

/// The failure texts of the parser.
inline constexpr std::string_view ErrEmptyHost = "empty host";
inline constexpr std::string_view ErrIdna = "invalid international domain name";
inline constexpr std::string_view ErrInvalidPort = "invalid port number";
inline constexpr std::string_view ErrInvalidIpv4 = "invalid IPv4 address";
inline constexpr std::string_view ErrInvalidIpv6 = "invalid IPv6 address";
inline constexpr std::string_view ErrDomainCharacter = "invalid domain character";
inline constexpr std::string_view ErrRelativeWithoutBase = "relative URL without a base";
inline constexpr std::string_view ErrCannotBeABaseBase = "relative URL with a cannot-be-a-base base";
inline constexpr std::string_view ErrNoCredentials = "URL cannot have a username, password or port";

enum class HostKind : uint8_t { None, Domain, Ipv4, Ipv6, Opaque, Empty };

/// A parsed URL. Values are always valid and serialized; every component getter gives the
/// component as the standard's API shows it, without its delimiter.
class Url {
public:
    /// Parses `input` (UTF-8; other bytes become U+FFFD first), against `base` when given.
    /// A failure is an error whose text is one of the Err* texts above.
    static Result<Url> Parse(std::string_view input, const Url* base = nullptr);

    const std::string& Href() const noexcept { return m_href; }
    /// The scheme in lower case, without ':'.
    const std::string& Scheme() const noexcept { return m_scheme; }
    const std::string& Username() const noexcept { return m_username; }
    const std::string& Password() const noexcept { return m_password; }
    HostKind Host() const noexcept { return m_hostKind; }
    /// The serialized host ("example.com", "127.0.0.1", "[::1]"), empty without one.
    const std::string& Hostname() const noexcept { return m_host; }
    /// The explicit port; a scheme's default port is never kept.
    std::optional<uint16_t> Port() const noexcept { return m_port; }
    /// The serialized path ("/a/b", or the opaque path as it stands).
    std::string Pathname() const;
    /// The query without '?', nothing when absent.
    const std::optional<std::string>& Query() const noexcept { return m_query; }
    const std::optional<std::string>& Fragment() const noexcept { return m_fragment; }
    bool HasOpaquePath() const noexcept { return m_bOpaquePath; }
    bool IsSpecial() const noexcept;

    /// The default port of the scheme (80 http and ws, 443 https and wss, 21 ftp).
    static std::optional<uint16_t> DefaultPort(std::string_view scheme) noexcept;

    /// The standard's setters. Those that can be refused fail with ErrNoCredentials when the
    /// URL has no host, an empty host or the scheme "file".
    Result<void> SetPort(std::optional<uint16_t> port);
    Result<void> SetUsername(std::string_view username);
    Result<void> SetPassword(std::string_view password);
    /// Replaces the path, percent-encoding what a path may not hold; ignored on an opaque path.
    void SetPathname(std::string_view pathname);

    /// A copy whose path is this URL's path with every trailing '/' removed, then `path`
    /// (which begins with '/') appended; everything else stays.
    Url Join(std::string_view path) const;

private:
    friend class CParser;
    void Serialize();

    std::string m_scheme;
    std::string m_username;
    std::string m_password;
    HostKind m_hostKind = HostKind::None;
    std::string m_host;
    std::optional<uint16_t> m_port;
    bool m_bOpaquePath = false;
    std::string m_opaquePath;
    std::vector<std::string> m_path;
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;
    std::string m_href;
};

/// True when the URL's host is this machine: an IPv4 address in 127.0.0.0/8, the IPv6
/// address ::1, or the domain "localhost" exactly. Decided on the parsed host, so
/// "127.example" or "localhost." are other machines.
bool IsLoopback(const Url& url) noexcept;

/// "scheme://host:port" of the URL, the scheme's default port filled in ("http://[::1]:80").
std::string Origin(const Url& url);

using FormPairs = std::vector<std::pair<std::string, std::string>>;

/// Splits on '&', then on the first '=', turns '+' into a space, percent-decodes, and reads
/// the bytes as UTF-8 with U+FFFD in place of ill-formed sequences. Empty pieces are skipped.
FormPairs ParseForm(std::string_view input);
/// The pairs percent-encoded by the form set, spaces as '+', joined with '=' and '&'.
std::string SerializeForm(const FormPairs& pairs);
/// One name or value as SerializeForm writes it ("a b&c" gives "a+b%26c").
std::string EncodeFormPart(std::string_view text);

} // namespace api::http::url
