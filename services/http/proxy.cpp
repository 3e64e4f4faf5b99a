#include "services/http/proxy.h"

#include "services/ffi/entry_guard.h"
#include "services/ffi/strings.h"
#include "services/http/detail/url_parts.h"
#include "services/http/kinds.h"
#include "services/http/url.h"

namespace api::http::proxy {

ProxyConfig ProxyConfigNoProxy()
{
    return ProxyConfig{};
}

ProxyConfig ProxyConfigManualSettings(::api::ProxySettings settings)
{
    return ProxyConfig{ProxyStatus::ManualSettings, std::move(settings)};
}

Result<ProxyConfig> DecodeProxyUri(std::string_view uri)
{
    Result<url::Url> parsed = url::Url::Parse(string_from_utf8_lossy(uri));
    if (!parsed.has_value())
        return parsed.error();
    const url::Url& u = parsed.value();
    ProxyConfig config;
    config.status = ProxyStatus::ManualSettings;
    config.settings.protocol = u.Scheme() == "http" ? Protocol::HTTP : Protocol::SOCKS5;
    config.settings.host = u.Hostname();
    config.settings.port = u.Port().value_or(url::Url::DefaultPort(u.Scheme()).value_or(0));
    config.settings.username = u.Username();
    config.settings.password = u.Password();
    return config;
}

namespace {

// The field without the controls and spaces a user leaves around it when typing or pasting,
// which the URL parser strips from the ends of its input too.
std::string_view TrimmedField(std::string_view field) noexcept
{
    while (!field.empty() && static_cast<unsigned char>(field.front()) <= 0x20)
        field.remove_prefix(1);
    while (!field.empty() && static_cast<unsigned char>(field.back()) <= 0x20)
        field.remove_suffix(1);
    return field;
}

} // namespace

Result<std::string> EncodeSettings(const ::api::ProxySettings& settings, bool bCredentials)
{
    const std::string_view field = TrimmedField(settings.host);
    if (field.empty())
        return Error("host is empty");
    const char* scheme = nullptr;
    switch (settings.protocol) {
    case Protocol::HTTP: scheme = "http"; break;
    case Protocol::SOCKS5: scheme = "socks5"; break;
    }
    if (!scheme)
        return Error("protocol is invalid");
    // The field is a host alone, parsed as one: text the URL parser would read as user
    // information, a port, a path or a query ("@", ":", "/", "?", "#") is refused, so nothing
    // written there reaches the URI (a password into the form without credentials, say). The
    // URI is built from the parsed host. The refusal names the field, not what it holds, which
    // may be a password typed into it.
    Result<url::detail::CHost> host = url::detail::ParseHost(field, settings.protocol != Protocol::HTTP);
    if (!host.has_value())
        return Error(std::string(ErrHostNotAHostName), host.error());
    Result<url::Url> parsed = url::Url::Parse(std::string(scheme) + "://" + host.value().text);
    if (!parsed.has_value())
        return parsed.error();
    url::Url& u = parsed.value();
    if (!u.SetPort(settings.port).has_value())
        return Error("port is invalid");
    if (bCredentials && !settings.username.empty() && !u.SetUsername(settings.username).has_value())
        return Error("username is invalid");
    if (bCredentials && !settings.password.empty() && !u.SetPassword(settings.password).has_value())
        return Error("password is invalid");
    std::string text = u.Href();
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

Result<http::ProxySettings> ClientProxy(std::string_view uri)
{
    if (uri.empty())
        return http::ProxySettings{ProxyMode::System, {}, {}, {}};
    Result<url::Url> parsed = url::Url::Parse(uri);
    if (!parsed.has_value())
        return Error("builder error", parsed.error(), std::string(KindClientOther));
    const url::Url& u = parsed.value();
    http::ProxySettings proxy{ProxyMode::Explicit, u.Scheme() + "://" + u.Hostname(), {}, {}};
    // Without a port of its own or of its scheme, the client's default for the kind applies.
    if (auto port = u.Port() ? u.Port() : url::Url::DefaultPort(u.Scheme()))
        proxy.uri += ":" + std::to_string(*port);
    proxy.user = url::detail::PercentDecode(u.Username());
    proxy.password = url::detail::PercentDecode(u.Password());
    return proxy;
}

} // namespace api::http::proxy

namespace api {

std::unique_ptr<Result<std::string>> ProxySettings::encode() const
{
    return GuardEntry("ProxySettings::encode",
                      [&] { return MakeResult<ResultString>(http::proxy::EncodeSettings(*this, true)); });
}

std::unique_ptr<Result<std::string>> ProxyConfig::encode() const
{
    return GuardEntry("ProxyConfig::encode", [&] {
        if (status != ProxyStatus::ManualSettings)
            return MakeResult<ResultString>(std::string());
        return MakeResult<ResultString>(http::proxy::EncodeSettings(settings, true));
    });
}

std::unique_ptr<Result<std::string>> ProxyConfig::encode_no_credentials() const
{
    return GuardEntry("ProxyConfig::encode_no_credentials", [&] {
        if (status != ProxyStatus::ManualSettings)
            return MakeResult<ResultString>(std::string());
        return MakeResult<ResultString>(http::proxy::EncodeSettings(settings, false));
    });
}

} // namespace api
