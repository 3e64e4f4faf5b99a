#pragma once
// The bridge entries of the HTTP services: the general fetch and the proxy-record operations.
// Each one runs under GuardEntry, so nothing thrown inside reaches the application.

#include "services/ffi/http_records.h"

#include <memory>
#include <string>

namespace api {

/// The general HTTP request (blocking); the caller owns the result.
std::unique_ptr<ResultFetchResponse> fetch(FetchRequest request);

/// The proxy settings of a URI, or the URL parser's error.
std::unique_ptr<ResultProxyConfig> decode_proxy_uri(const std::string& uri);
/// A configuration without a proxy.
std::unique_ptr<ProxyConfig> proxy_config_no_proxy();
/// A configuration with the given settings, moved in unchecked.
std::unique_ptr<ProxyConfig> proxy_config_manual_settings(ProxySettings settings);

} // namespace api
