#pragma once
// The HTTP client of the service library: a builder, a client handle, requests and streamed
// responses, carried by libcurl's multi interface on an Asio io_context.

#include "services/ffi/result.h"

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace api::http {

namespace detail {
class CEngine;
class CTransfer;
struct CClientSettings;
} // namespace detail

inline constexpr std::string_view UserAgentValue = "OrvaneClient/0.0.4";
inline constexpr std::string_view AcceptEncodingValue = "gzip, zstd";
/// Whole-body reads stop here with "response body too large".
inline constexpr size_t MaxBodyBytes = size_t(64) << 20;
/// Redirect hops followed before "too many redirects".
inline constexpr int MaxRedirects = 10;

using Header = std::pair<std::string, std::string>;
using HeaderList = std::vector<Header>;

/// One part of a multipart form; the form is rebuilt for every attempt of a request.
struct FormPart {
    std::string name;
    std::string data;
    std::string fileName;     ///< empty: a plain field
    std::string contentType;  ///< empty: libcurl's default for the part
};
struct Form {
    std::vector<FormPart> parts;
};

struct Request {
    std::string method = "GET";
    std::string url;
    HeaderList headers;  ///< replace default headers of the same name (ASCII case ignored)
    std::variant<std::monostate, std::string, Form> body;
    /// Limit on the whole request (connecting, sending, every redirect, the whole answer).
    std::optional<std::chrono::milliseconds> timeout;
    /// The body holds a secret (a token request). Like a credential header or user info in
    /// the URL, it keeps a plain-http request away from every proxy.
    bool bSecretBody = false;
};

enum class RedirectPolicy : uint8_t { None, SameOrigin, Follow };

enum class ProxyMode : uint8_t {
    System,    ///< http_proxy, https_proxy, all_proxy and no_proxy from the environment
    None,      ///< never a proxy
    Explicit,  ///< `uri` for every request
};

struct ProxySettings {
    ProxyMode mode = ProxyMode::System;
    std::string uri;  ///< "http://host:port" or "socks5://host:port", without credentials
    std::string user;
    std::string password;
};

class Client;

/// Collects the settings of one client. Copyable; Build() may be called more than once.
class ClientBuilder {
public:
    ClientBuilder();
    ClientBuilder(const ClientBuilder&);
    ClientBuilder(ClientBuilder&&) noexcept;
    ClientBuilder& operator=(const ClientBuilder&);
    ClientBuilder& operator=(ClientBuilder&&) noexcept;
    ~ClientBuilder();

    /// Sets a header sent with every request, replacing an earlier value of the same name.
    ClientBuilder& DefaultHeader(std::string name, std::string value);
    /// Decodes gzip and zstd answers and asks for them with Accept-Encoding "gzip, zstd" (on).
    ClientBuilder& Decompress(bool on);
    ClientBuilder& ConnectTimeout(std::chrono::milliseconds limit);
    /// Fails a request as timed out once no byte has moved for this long; an answer that
    /// keeps coming stays open however long it lasts.
    ClientBuilder& IdleTimeout(std::chrono::seconds limit);
    /// Default limit of every request; a request's own limit wins.
    ClientBuilder& Timeout(std::chrono::milliseconds limit);
    /// Refuses every address and redirect whose scheme is not https (letters' case ignored).
    ClientBuilder& HttpsOnly(bool on);
    ClientBuilder& Redirects(RedirectPolicy policy);
    ClientBuilder& Proxy(ProxySettings proxy);
    /// Keeps connections open between requests of this client (on) or opens one per request.
    ClientBuilder& Pool(bool on);
    /// The io_context that carries the client's sockets and timers (default: the shared runtime).
    ClientBuilder& Context(asio::io_context& context);

    /// The client, or a "builder error" for settings that cannot work (a bad proxy address).
    Result<Client> Build() const;

    /// The settings, for code of this library.
    const detail::CClientSettings& Settings() const noexcept { return *m_pSettings; }
    detail::CClientSettings& Settings() noexcept { return *m_pSettings; }

private:
    std::unique_ptr<detail::CClientSettings> m_pSettings;
};

/// The builder with its default header "user-agent" set to "OrvaneClient/0.0.4".
ClientBuilder WithUserAgent(ClientBuilder builder);

/// An answer whose head has arrived; its body is read once, whole or in chunks. Dropping a
/// response before its body ended stops the transfer.
class Response {
public:
    /// `body`: the whole body when it arrived together with the head.
    Response(std::shared_ptr<detail::CTransfer> transfer, uint16_t status, std::string url, HeaderList headers,
             std::optional<std::string> body = std::nullopt);
    Response(Response&&) noexcept;
    Response& operator=(Response&&) noexcept;
    ~Response();

    uint16_t Status() const noexcept { return m_nStatus; }
    /// The URL that answered (after redirects), as sent.
    const std::string& Url() const noexcept { return m_url; }
    const HeaderList& Headers() const noexcept { return m_headers; }
    /// The first header of that name (ASCII case ignored).
    std::optional<std::string_view> HeaderValue(std::string_view name) const;

    /// The whole body; fails with "response body too large" past `cap` bytes.
    asio::awaitable<Result<std::string>> Bytes(size_t cap = MaxBodyBytes);
    /// The whole body as UTF-8 text, decoded from the declared charset (UTF-8 by default),
    /// invalid sequences replaced by U+FFFD.
    asio::awaitable<Result<std::string>> Text(size_t cap = MaxBodyBytes);
    /// The next piece of the body, or nothing at its end. Unread pieces pause the transfer
    /// once about a mebibyte waits.
    asio::awaitable<Result<std::optional<std::string>>> Chunk();

private:
    std::shared_ptr<detail::CTransfer> m_pTransfer;
    uint16_t m_nStatus = 0;
    std::string m_url;
    HeaderList m_headers;
    std::optional<std::string> m_body;
};

/// A built client: cheap to copy, all copies share one connection pool. Usable from any
/// thread; its transfers run on its io_context.
class Client {
public:
    explicit Client(std::shared_ptr<const detail::CClientSettings> settings,
                    std::shared_ptr<detail::CEngine> engine);

    /// Sends the request, follows redirects as the client's policy says, and gives the
    /// answer once its head has arrived. The URL is parsed once by the project's parser:
    /// every decision (scheme, origin, redirects, proxy) is made on that parse and libcurl is
    /// given its serialization. A plain-http request that carries a credential (a credential
    /// header, user info or a secret body) goes directly, never through a proxy. Failures are the client's own errors (kind tags
    /// of services/http/kinds.h).
    asio::awaitable<Result<Response>> Send(Request request) const;

    const detail::CClientSettings& Settings() const noexcept { return *m_pSettings; }

private:
    std::shared_ptr<const detail::CClientSettings> m_pSettings;
    std::shared_ptr<detail::CEngine> m_pEngine;
};

} // namespace api::http
