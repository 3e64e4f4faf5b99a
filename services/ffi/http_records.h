#pragma once
// The bridge records of the proxy settings, the general fetch and the crash report, and their
// result wrappers. The record methods are defined by the HTTP services (services/http/proxy.cpp),
// so only code that links ov_services_http calls them.

#include "services/ffi/result.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace api {

// ---- Proxy records

enum class ProxyStatus : uint8_t { NoProxy = 0, ManualSettings = 1 };

/// Values other than 0 and 1 can cross the bridge; encoding refuses them.
enum class Protocol : uint8_t { HTTP = 0, SOCKS5 = 1 };

struct ProxySettings {
    Protocol protocol = Protocol::HTTP;
    std::string host;      ///< a host name, an IPv4 address, or an IPv6 address in brackets
    uint16_t port = 0;
    std::string username;  ///< URI form (percent-encoded where needed), empty for none
    std::string password;  ///< URI form, empty for none

    /// The proxy URI with user name and password: "http://user:pw@host:8080". Fails with
    /// "host is empty", "protocol is invalid", "port is invalid", "username is invalid",
    /// "password is invalid" or the URL parser's text.
    std::unique_ptr<Result<std::string>> encode() const;

    bool operator==(const ProxySettings&) const = default;
};

struct ProxyConfig {
    ProxyStatus status = ProxyStatus::NoProxy;
    ProxySettings settings;  ///< meaningful only when status is ManualSettings

    /// "" unless status is ManualSettings, else the URI of the settings with credentials.
    std::unique_ptr<Result<std::string>> encode() const;
    /// The same without user name and password.
    std::unique_ptr<Result<std::string>> encode_no_credentials() const;

    bool operator==(const ProxyConfig&) const = default;
};

using ResultProxyConfig = Result<ProxyConfig>;

// ---- Fetch records

struct HeaderEntry {
    std::string name;
    std::string value;
    bool operator==(const HeaderEntry&) const = default;
};

struct FetchHeaders {
    std::vector<HeaderEntry> headers;  ///< in order; a name may repeat
    bool operator==(const FetchHeaders&) const = default;
};

struct CustomFetchOptions {
    std::string body;    ///< empty: no body
    FetchHeaders headers;
    std::string method;  ///< an HTTP method token; anything else is sent as GET
};

struct FetchRequest {
    std::string url;
    CustomFetchOptions options;
};

struct FetchResponse {
    std::string body;         ///< the whole body as UTF-8
    FetchHeaders headers;     ///< names in lower case
    bool ok = false;          ///< status 200 to 299
    uint16_t status = 0;
    std::string status_text;  ///< the standard reason phrase, empty for a code without one
};

using ResultFetchResponse = Result<FetchResponse>;

// ---- Crash report record

struct CrashReportParams {
    std::string email;  ///< possibly empty
    std::string description;
    std::string details;
    bool dry_run = false;
};

// Diagnostic printers (defined by ov_services_http): the record name, then every field by
// name in declared order. Secrets never show: ProxySettings.password and the value of every
// HeaderEntry whose name is not harmless (IsHarmlessHeaderName) print as "<redacted>", and
// URLs print with their passwords and secret query values masked.
std::ostream& operator<<(std::ostream& os, ProxyStatus v);
std::ostream& operator<<(std::ostream& os, Protocol v);
std::ostream& operator<<(std::ostream& os, const ProxySettings& v);
std::ostream& operator<<(std::ostream& os, const ProxyConfig& v);
std::ostream& operator<<(std::ostream& os, const HeaderEntry& v);
std::ostream& operator<<(std::ostream& os, const FetchHeaders& v);
std::ostream& operator<<(std::ostream& os, const CustomFetchOptions& v);
std::ostream& operator<<(std::ostream& os, const FetchRequest& v);
std::ostream& operator<<(std::ostream& os, const FetchResponse& v);
std::ostream& operator<<(std::ostream& os, const CrashReportParams& v);

} // namespace api
