#pragma once
// The bridge entries of the HTTP services: the general fetch and the proxy records (their
// encode methods are declared with the records). Each runs inside the entry guard.

#include "services/ffi/http_records.h"

#include <memory>
#include <string>

namespace api {

/// One HTTP request, waited for on the calling thread; an error status is an answer, not a
/// failure. Must not be called inside a callback of the library (the process stops).
std::unique_ptr<ResultFetchResponse> fetch(FetchRequest request);

/// The proxy settings of a URI, or the URL parser's error.
std::unique_ptr<ResultProxyConfig> decode_proxy_uri(const std::string& uri);
/// Status NoProxy, HTTP settings with empty host, port 0 and no credentials.
std::unique_ptr<ProxyConfig> proxy_config_no_proxy();
/// Status ManualSettings with the settings moved in unchecked.
std::unique_ptr<ProxyConfig> proxy_config_manual_settings(ProxySettings settings);

} // namespace api
