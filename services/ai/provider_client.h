#pragma once
// The recipe by which the Gemini, Anthropic and DeepSeek clients build their HTTP client (key
// header, user agent, compression, HTTPS only, proxy, connect limit) and the retrying layer
// over it, with the request helpers those clients share.
//
// AI records list every member in their `Fields()` table (a static assertion counts the
// members); reading refuses a listed key given twice, a missing required key and a wrong type,
// naming the record ("struct GoogleFile") and the path ("models[1].name"). Provider clients put
// server-supplied resource names into paths only after `CheckResourceName`; listings stop with
// "listing did not advance" on a repeated cursor or after 10,000 pages; operation polling
// measures its limit on the steady clock. Retry and poll waits, and the trusted CA, are
// `ProviderClientOptions` that tests shorten. A streamed completion reads the answer inside the
// blocking call's body, so every `ChunkSink` call runs on the calling thread in stream order;
// the application binds the sink to its chunk callback. Request bodies are nlohmann objects
// (keys in byte order); the one-shot message writes its provider bodies with `ordered_json` in
// the documented key order. A 32-bit float goes out as its shortest round-trip text
// (`FloatJson`), a non-finite one as null.

#include "services/ai/json_read.h"
#include "services/http/client.h"
#include "services/http/url.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace api::providers {

/// Settings of a provider client that tests shorten; the defaults are the service's own.
struct ProviderClientOptions {
    /// Wait before the first retry; doubled for each further one, capped at RetryWaitCap.
    std::chrono::milliseconds retryFirstWait{200};
    /// First wait between polls of a long-running operation, and what each wait adds.
    std::chrono::milliseconds pollFirstWait{5000};
    std::chrono::milliseconds pollWaitStep{2000};
    /// Polling gives up once this much time (steady clock) has passed since it began.
    std::chrono::milliseconds pollLimit{600000};
    /// Pages a listing reads before it gives up with ListingStuckText.
    size_t maxListingPages = 10000;
    /// Tests only: a CA file trusted in place of the system bundle.
    std::string trustFile;
};

/// The options of the clients the bridge constructors make: the defaults above unless a test
/// program set others (shorter waits, its own CA) before making any. The application never
/// sets them.
ProviderClientOptions BridgeClientOptions();
void SetBridgeClientOptions(ProviderClientOptions options);

inline constexpr int MaxRetries = 3;
inline constexpr std::chrono::milliseconds RetryWaitCap{30000};
inline constexpr std::string_view ListingStuckText = "listing did not advance";
inline constexpr std::string_view HeaderValueText = "failed to parse header value";
inline constexpr std::string_view ResourceNameText = "invalid resource name";

/// Refuses a header value holding a byte below 32 other than tab, or 127 ("failed to parse
/// header value"); the value itself never enters the error.
Result<void> CheckHeaderValue(std::string_view value);

/// Refuses a resource name that could move a request elsewhere on the host once put into a
/// path: an empty, "." or ".." segment, or a '?', '#', '%' or '\'.
Result<void> CheckResourceName(std::string_view name);

/// The wait before retry n (0, 1, 2): first × 2^n, at most RetryWaitCap.
std::chrono::milliseconds RetryWait(std::chrono::milliseconds first, int n);

/// Waits on a timer of the shared runtime; the waiting body's thread is parked meanwhile.
asio::awaitable<void> SleepFor(std::chrono::milliseconds wait);

/// True for statuses worth another attempt: 408, 429 and 500 to 599.
bool IsRetryableStatus(uint16_t status);
/// True for sending failures worth another attempt: connection failures, time-outs, and a
/// connection closed, reset or cut off by the server.
bool IsRetryableFailure(const Error& error);

/// The HTTP client wrapped in the retrying layer: at most MaxRetries more attempts, each with a
/// fresh copy of the request (and its own time limit), after waits on timers of the shared runtime.
class RetryingClient {
public:
    RetryingClient(http::Client client, std::chrono::milliseconds firstWait);

    /// The last answer once the retries are spent on a status; "Request failed after 3
    /// retries" with the last failure as cause once they are spent on sending failures;
    /// anything else unchanged.
    asio::awaitable<Result<http::Response>> Send(http::Request request) const;

    const http::Client& Inner() const noexcept { return m_client; }

private:
    http::Client m_client;
    std::chrono::milliseconds m_firstWait;
};

/// How one provider differs in the recipe.
struct ProviderRecipe {
    http::HeaderList authHeaders;  ///< checked with CheckHeaderValue
    std::optional<std::chrono::milliseconds> connectTimeout;
};

/// The two handles of one built client: with and without the retrying layer, one pool.
struct ProviderHttp {
    RetryingClient retrying;
    http::Client plain;
};

/// Builds the HTTP client. `proxyText` empty: the system's proxy settings; otherwise every
/// request goes through it ("http://" put in front of a text without a scheme). A bad proxy
/// gives "builder error" with the parser's text as cause.
Result<ProviderHttp> BuildProviderHttp(const ProviderRecipe& recipe, std::string_view proxyText,
                                       const ProviderClientOptions& options);

/// The proxy of a proxy text: empty, the system's settings; a text without a scheme names an
/// HTTP proxy.
Result<http::ProxySettings> ProxyOf(std::string_view proxyText);

/// Parses a base address as an absolute URL (the URL library's message on failure).
Result<http::url::Url> ParseBaseAddress(std::string_view text);

/// `url` with the pairs appended to its query (form-encoded, in order); the fragment dropped.
std::string WithQuery(const http::url::Url& url, const http::url::FormPairs& pairs);

/// Sends through `client` and checks the status: a sending failure becomes a RequestError,
/// a status outside 200 to 299 a status error with the whole body.
template <class TClient>
asio::awaitable<Result<http::Response>> SendChecked(const TClient& client, http::Request request);

/// Reads the whole body and decodes it as T; an undecodable body gives "error decoding
/// response body for url (...)" with the reader's message as cause.
template <class T>
asio::awaitable<Result<T>> ReadBody(http::Response& response);

/// The HTTP client's decoding error for a body from `url` (redacted), with `cause` below it.
Error DecodeError(std::string_view url, const Error& cause);
/// A body that could not be read, as a RequestError.
Error BodyReadError(const Error& error);

} // namespace api::providers

#include "services/ai/provider_client_impl.h"
