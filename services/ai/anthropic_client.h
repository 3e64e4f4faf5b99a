#pragma once
// api::providers::anthropic::AnthropicClient (the model listing of the Anthropic API) and
// api::providers::deepseek::DeepseekClient (a client for the one-shot message only).

#include "services/ai/provider_client.h"
#include "services/ai/records.h"

#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace api::providers::anthropic {

inline constexpr std::string_view AnthropicVersion = "2023-06-01";
inline constexpr std::string_view MissingLastIdText = "Anthropic models response is missing last_id";

/// Seconds since 1970-01-01T00:00:00Z of an RFC 3339 date and time (offset applied, fraction
/// dropped), or nothing when the text is not one.
std::optional<int64_t> ParseRfc3339(std::string_view text);
/// ParseRfc3339 as a model's creation time: 0 when it does not parse or lies outside 0 to 4,294,967,295.
uint32_t CreatedSeconds(std::string_view text);

class AnthropicClient {
public:
    /// The recipe with "x-api-key" and "anthropic-version" headers and a 5 s connect limit;
    /// the base address is parsed unchanged.
    static Result<AnthropicClient> New(std::string_view apiKey, std::string_view baseUrl, std::string_view proxyText,
                                       ProviderClientOptions options = {});

    /// Every model of every page (blocking).
    std::unique_ptr<ResultModelsArray> list_models() const;
    asio::awaitable<Result<std::vector<Model>>> ListModelsAsync() const;

    const http::url::Url& Base() const noexcept { return m_base; }
    const RetryingClient& Http() const noexcept { return m_http; }

private:
    AnthropicClient(RetryingClient http, http::url::Url base, size_t maxPages);

    RetryingClient m_http;
    http::url::Url m_base;
    size_t m_nMaxPages;
};

/// The client with BridgeClientOptions(); the caller owns the result.
std::unique_ptr<Result<AnthropicClient>> new_anthropic_client(std::string_view apiKey, std::string_view baseUrl,
                                                              std::string_view proxyText);

} // namespace api::providers::anthropic

namespace api::providers::deepseek {

class DeepseekClient {
public:
    /// The recipe with "authorization: Bearer <key>" and no connect limit of its own; the base
    /// address is parsed unchanged.
    static Result<DeepseekClient> New(std::string_view apiKey, std::string_view baseUrl, std::string_view proxyText,
                                      ProviderClientOptions options = {});

    const http::url::Url& Base() const noexcept { return m_base; }
    const RetryingClient& Http() const noexcept { return m_http; }

private:
    DeepseekClient(RetryingClient http, http::url::Url base);

    RetryingClient m_http;
    http::url::Url m_base;
};

} // namespace api::providers::deepseek
