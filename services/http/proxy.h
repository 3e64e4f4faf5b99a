#pragma once
// Proxy URIs to and from the structured proxy settings: decoding a URI into a ProxyConfig and
// writing the URI of settings, with or without their credentials, and the proxy a client
// made with a URI uses.

#include "services/ffi/http_records.h"
#include "services/http/client.h"

#include <string>
#include <string_view>

namespace api::http::proxy {

/// Status NoProxy, settings HTTP with empty host, port 0 and no credentials.
ProxyConfig ProxyConfigNoProxy();
/// Status ManualSettings with a copy of the settings, unchecked.
ProxyConfig ProxyConfigManualSettings(::api::ProxySettings settings);

/// Parses the URI as an absolute URL (ill-formed UTF-8 becomes U+FFFD first): "http" is HTTP,
/// every other scheme SOCKS5; the URL's host, its port or the scheme's default (0 where the
/// scheme has none), and its user name and password as they stand in the URI.
Result<ProxyConfig> DecodeProxyUri(std::string_view uri);

/// The refusal of a host field that is not a host alone, before the URL parser's reason.
inline constexpr std::string_view ErrHostNotAHostName = "the proxy host is not a host name";

/// The URI of the settings, trailing '/' removed; credentials only when `bCredentials`. The
/// host field is taken without the controls and spaces around it and must be a host alone.
Result<std::string> EncodeSettings(const ::api::ProxySettings& settings, bool bCredentials);

/// The proxy a client made with the URI `uri` uses: the system's settings for the empty text,
/// otherwise that proxy for every request, with the URI's user name and password (decoded) as
/// its credentials. A URI that does not parse is a "builder error" of the client; one whose
/// scheme the client cannot use fails when the client is built.
Result<http::ProxySettings> ClientProxy(std::string_view uri);

} // namespace api::http::proxy
