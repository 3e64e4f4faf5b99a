#pragma once
// The one-shot AI message: one prompt to the chosen provider (Anthropic, DeepSeek, Gemini or an
// OpenAI-compatible service) in that provider's own request form, reasoning off or minimal,
// and the answer text taken out of the reply.

#include "services/ai/openai_client.h"
#include "services/ai/provider_client.h"
#include "services/ai/record_table.h"

#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace api {

enum class Provider : uint8_t { Anthropic = 0, DeepSeek = 1, Google = 2, OpenAI = 3 };
std::span<const std::string_view> EnumValueNames(Provider);
std::ostream& operator<<(std::ostream& os, Provider v);

struct UnifiedAICreateMessageParams {
    std::string prompt;
    Provider provider = Provider::Anthropic;
    std::string api_key;
    std::string base_url;
    std::string proxy_uri;
    std::string model;
    uint32_t max_tokens = 0;         ///< 0: not given
    std::vector<float> temperature;  ///< empty: not given

    static constexpr auto Fields()
    {
        using T = UnifiedAICreateMessageParams;
        return std::tuple{ai::Field("prompt", &T::prompt),         ai::Field("provider", &T::provider),
                          ai::Field("api_key", &T::api_key),       ai::Field("base_url", &T::base_url),
                          ai::Field("proxy_uri", &T::proxy_uri),   ai::Field("model", &T::model),
                          ai::Field("max_tokens", &T::max_tokens), ai::Field("temperature", &T::temperature)};
    }
    static constexpr std::string_view RecordName = "UnifiedAICreateMessageParams";
    friend bool operator==(const UnifiedAICreateMessageParams& a, const UnifiedAICreateMessageParams& b)
    {
        return ai::RecordEqual(a, b);
    }
    /// The diagnostic print: api_key as "<redacted>", the two addresses with their
    /// passwords and secret query values masked.
    friend std::ostream& operator<<(std::ostream& os, const UnifiedAICreateMessageParams& v);
};

struct UnifiedAICreateMessageResult {
    std::string message;
    static constexpr auto Fields() { return std::tuple{ai::Field("message", &UnifiedAICreateMessageResult::message)}; }
    OV_AI_RECORD(UnifiedAICreateMessageResult)
};

static_assert(ai::TableComplete<UnifiedAICreateMessageParams>() && ai::TableComplete<UnifiedAICreateMessageResult>());

using ResultUnifiedAICreateMessageResult = Result<UnifiedAICreateMessageResult>;

} // namespace api

namespace api::providers::unified_ai {

inline constexpr std::string_view UnsupportedProviderText = "unsupported provider";

/// Client settings that tests shorten.
struct UnifiedOptions {
    ProviderClientOptions provider;
    openai::OpenAIClientOptions openai;
};

/// The reasoning effort of an OpenAI-compatible one-shot request, or none.
std::optional<ReasoningEffort> get_reasoning(std::string_view model);

asio::awaitable<Result<UnifiedAICreateMessageResult>> unified_ai_create_message_async(UnifiedAICreateMessageParams params,
                                                                                      UnifiedOptions options = {});

} // namespace api::providers::unified_ai
