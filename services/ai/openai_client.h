#pragma once
// api::providers::openai::OpenAIClient: the client of services that offer the OpenAI HTTP
// interface (models, images, chat completions plain and streamed, Responses, files and vector
// stores), with its own request executor: bearer and organisation headers, base address plus
// path as plain text, retries of unreachable servers, 429 and 5xx answers, and the service's
// error texts.
//
// This client does not use the provider recipe: its executor sends base + path as plain text,
// retries only unreachable servers, 429 (not "insufficient_quota") and 5xx, waits "retry-after"
// up to 60 s (longer fails at once) or 100 ms doubling to 8 s, and has an idle limit (300 s
// without a byte) instead of a limit on the whole request. HTTPS-only follows the base's scheme
// in any letter case; a key goes over plain http only to loopback. The key lives in a
// `SecretString` wiped with `OPENSSL_cleanse`. Waits and the idle limit are
// `OpenAIClientOptions`, and `onRetryWait` lets tests see each nominal wait.

#include "services/ai/chat_records.h"
#include "services/ai/openai_convert.h"
#include "services/ai/records.h"
#include "services/http/client.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace api::providers::openai {

inline constexpr int MaxRetries = 3;
inline constexpr std::string_view ControlCharText = "invalid args: header value contains a control character";
inline constexpr std::string_view ClearKeyText =
    "invalid args: an API key is sent over plain http only to a server on this machine (loopback)";
inline constexpr std::string_view ListingStuckText = "listing did not advance";
inline constexpr size_t FilePageSize = 100;

/// Settings that tests shorten; the defaults are the service's own.
struct OpenAIClientOptions {
    /// Wait before the first retry without "retry-after"; doubled for each further one, capped.
    std::chrono::milliseconds backoffFirst{100};
    std::chrono::milliseconds backoffCap{8000};
    /// The length of one second of "retry-after".
    std::chrono::milliseconds retryAfterUnit{1000};
    /// A "retry-after" longer than this many seconds fails the request at once.
    uint32_t retryAfterCapSeconds = 60;
    /// Called with the nominal length of every wait before a retry (tests).
    std::function<void(std::chrono::milliseconds)> onRetryWait;
    /// A request fails as timed out once no byte has moved for this long.
    std::chrono::seconds idleLimit{300};
    /// Pages a listing reads before it gives up with ListingStuckText.
    size_t maxListingPages = 100000;
    /// Tests only: a CA file trusted in place of the system bundle.
    std::string trustFile;
};

/// A text whose memory is overwritten when it is dropped.
class SecretString {
public:
    SecretString() = default;
    explicit SecretString(std::string value) : m_value(std::move(value)) {}
    SecretString(const SecretString&) = delete;
    SecretString& operator=(const SecretString&) = delete;
    ~SecretString();
    const std::string& Value() const noexcept { return m_value; }

private:
    std::string m_value;
};

/// The wait before a retry: "retry-after" whole seconds (an optional leading "+"), or nothing
/// when the header is absent or not such a number.
std::optional<uint64_t> RetryAfterSeconds(std::optional<std::string_view> header);
/// first × 2^k, at most cap.
std::chrono::milliseconds Backoff(std::chrono::milliseconds first, std::chrono::milliseconds cap, int k);
/// `text` as one path segment: every byte but letters, digits and "-._~" percent-encoded.
std::string PathSegment(std::string_view text);
/// The service's error text of a failed answer: "<status> <reason>" and the parts of the error,
/// with `secret` (the key) redacted.
Error ServiceError(uint16_t status, const std::string& body, std::string_view secret = {});
/// "failed to deserialize api response: error:<reader text> content:<body>", with `secret`
/// redacted.
Error DeserializeError(const Error& reader, std::string_view body, std::string_view secret = {});

/// One streamed chunk or failure, owned by the receiver; called on the thread of the call.
using ChunkSink = std::function<void(std::unique_ptr<ResultCreateChatCompletionResponse>)>;

class OpenAIClient {
public:
    /// Never fails on the key or base address (they show when an operation runs); a bad proxy
    /// text fails with the HTTP client's error.
    static Result<OpenAIClient> New(std::string apiKey, std::string baseUrl, std::string_view proxyText,
                                    OpenAIClientOptions options = {});

    // Blocking calls, each in the frame of the shared runtime.
    std::unique_ptr<ResultModelsArray> list_models() const;
    std::unique_ptr<ResultString> create_image(CreateImageRequest request) const;
    std::unique_ptr<ResultCreateChatCompletionResponse> completion(ChatCompletionRequest request) const;
    std::unique_ptr<ResultEmptyResponse> completion_stream(ChatCompletionRequest request, const ChunkSink& sink) const;
    std::unique_ptr<ResultResponse> create_response(CreateResponseRequest request) const;
    std::unique_ptr<ResultOpenAIFileArray> list_files() const;
    std::unique_ptr<ResultOpenAIFile> create_file(CreateFileRequest request) const;
    std::unique_ptr<ResultEmptyResponse> delete_file(std::string_view fileId) const;
    std::unique_ptr<ResultVectorStoreArray> list_vector_stores() const;
    std::unique_ptr<ResultVectorStore> get_vector_store(std::string_view storeId) const;
    std::unique_ptr<ResultVectorStore> create_vector_store(CreateVectorStoreRequest request) const;
    std::unique_ptr<ResultEmptyResponse> delete_vector_store(std::string_view storeId) const;
    std::unique_ptr<ResultVectorStoreFileArray> list_vector_store_files(std::string_view storeId) const;
    std::unique_ptr<ResultVectorStoreFile> get_vector_store_file(std::string_view storeId, std::string_view fileId) const;
    std::unique_ptr<ResultVectorStoreFile> create_vector_store_file(CreateVectorStoreFileRequest request) const;

    // Their asynchronous bodies.
    asio::awaitable<Result<std::vector<Model>>> ListModelsAsync() const;
    asio::awaitable<Result<std::string>> CreateImageAsync(CreateImageRequest request) const;
    asio::awaitable<Result<CreateChatCompletionResponse>> CompletionAsync(ChatCompletionRequest request) const;
    asio::awaitable<Result<void>> CompletionStreamAsync(ChatCompletionRequest request, const ChunkSink& sink) const;
    asio::awaitable<Result<Response>> CreateResponseAsync(CreateResponseRequest request) const;
    /// Trims the body for older model families, posts it to "/responses" and reads the result.
    asio::awaitable<Result<WireResponse>> SendResponseRequestAsync(ai::Json body, std::string_view model) const;
    asio::awaitable<Result<std::vector<OpenAIFile>>> ListFilesAsync() const;
    asio::awaitable<Result<OpenAIFile>> CreateFileAsync(CreateFileRequest request) const;
    asio::awaitable<Result<void>> DeleteFileAsync(std::string fileId) const;
    asio::awaitable<Result<std::vector<VectorStore>>> ListVectorStoresAsync() const;
    asio::awaitable<Result<VectorStore>> GetVectorStoreAsync(std::string storeId) const;
    asio::awaitable<Result<VectorStore>> CreateVectorStoreAsync(CreateVectorStoreRequest request) const;
    asio::awaitable<Result<void>> DeleteVectorStoreAsync(std::string storeId) const;
    asio::awaitable<Result<std::vector<VectorStoreFile>>> ListVectorStoreFilesAsync(std::string storeId) const;
    asio::awaitable<Result<VectorStoreFile>> GetVectorStoreFileAsync(std::string storeId, std::string fileId) const;
    asio::awaitable<Result<VectorStoreFile>> CreateVectorStoreFileAsync(CreateVectorStoreFileRequest request) const;

    /// A body sent the same on every attempt: nothing, JSON text, or a multipart form.
    using Body = std::variant<std::monostate, std::string, http::Form>;
    /// Sends base + `target` with the retries; gives a 2xx answer or the error texts of the
    /// service.
    asio::awaitable<Result<http::Response>> Execute(std::string method, std::string target, Body body) const;

    const std::string& BaseUrl() const noexcept;
    bool HttpsOnly() const noexcept;

private:
    struct CState;
    explicit OpenAIClient(std::shared_ptr<const CState> state);

    /// Sends one request and reads its JSON answer as T.
    template <class T>
    asio::awaitable<Result<T>> Call(std::string method, std::string target, Body body) const;
    template <class T>
    asio::awaitable<Result<T>> GetJson(std::string target) const;
    template <class TPage, class TItem, class TConvert>
    asio::awaitable<Result<std::vector<TItem>>> ListByCursor(std::string target, TConvert convert) const;

    std::shared_ptr<const CState> m_pState;
};

/// The options of the clients that new_openai makes: the defaults unless a test program set
/// others (shorter waits, its own CA) before making any. The application never sets them.
OpenAIClientOptions BridgeOptions();
void SetBridgeOptions(OpenAIClientOptions options);

/// The client with BridgeOptions(); the caller owns the result.
std::unique_ptr<Result<OpenAIClient>> new_openai(std::string apiKey, std::string baseUrl, std::string_view proxyText);

} // namespace api::providers::openai
