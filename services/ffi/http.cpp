#include "services/ffi/http.h"

#include "services/http/fetch.h"
#include "services/http/proxy.h"
#include "services/runtime/blocking_entry.h"

namespace api {

std::unique_ptr<ResultFetchResponse> fetch(FetchRequest request)
{
    return GuardBlockingEntry("fetch", [&] { return http::fetch::Fetch(std::move(request)); });
}

std::unique_ptr<ResultProxyConfig> decode_proxy_uri(const std::string& uri)
{
    return GuardEntry("decode_proxy_uri",
                      [&] { return MakeResult<ResultProxyConfig>(http::proxy::DecodeProxyUri(uri)); });
}

std::unique_ptr<ProxyConfig> proxy_config_no_proxy()
{
    return GuardEntry("proxy_config_no_proxy",
                      [] { return std::make_unique<ProxyConfig>(http::proxy::ProxyConfigNoProxy()); });
}

std::unique_ptr<ProxyConfig> proxy_config_manual_settings(ProxySettings settings)
{
    return GuardEntry("proxy_config_manual_settings", [&] {
        return std::make_unique<ProxyConfig>(http::proxy::ProxyConfigManualSettings(std::move(settings)));
    });
}

} // namespace api
