/*
 * Turns one set of parameters into a request for the chosen provider and its reply into a single
 * text. unified_ai_create_message_async picks a helper by provider; the helper makes a client,
 * builds the JSON body, sends it and takes the first text it finds. Three helpers send through
 * PostJson, while OpenAI hands its body to its own client. An error at any step is returned at
 * once, but a reply that holds no text is a success with an empty message.
 */
#include "services/ai/unified_ai.h"

#include "services/ai/anthropic_client.h"
#include "services/ai/google_client.h"
#include "services/ai/json_read.h"
#include "services/ai/provider_records.h"
#include "services/ffi/redaction.h"
#include "services/http/redact.h"
#include "services/runtime/runtime.h"

#include <ostream>

namespace api {

namespace {
constexpr std::string_view ProviderNames[] = {"Anthropic", "DeepSeek", "Google", "OpenAI"};
} // namespace

std::span<const std::string_view> EnumValueNames(Provider) { return ProviderNames; }
std::ostream& operator<<(std::ostream& os, Provider v)
{
    ai::PrintValue(os, v);
    return os;
}

// Written by hand because the table print would show api_key in full. A member added to the record
// must be added here too, and one that can hold a secret must be masked.
std::ostream& operator<<(std::ostream& os, const UnifiedAICreateMessageParams& v)
{
    os << UnifiedAICreateMessageParams::RecordName << " { prompt: ";
    ai::PrintValue(os, v.prompt);
    os << ", provider: ";
    ai::PrintValue(os, v.provider);
    os << ", api_key: " << RedactedText << ", base_url: ";
    ai::PrintText(os, http::RedactUrl(v.base_url));
    os << ", proxy_uri: ";
    ai::PrintText(os, http::RedactUrl(v.proxy_uri));
    os << ", model: ";
    ai::PrintValue(os, v.model);
    os << ", max_tokens: ";
    ai::PrintValue(os, v.max_tokens);
    os << ", temperature: ";
    ai::PrintValue(os, v.temperature);
    return os << " }";
}

} // namespace api

namespace api::providers::unified_ai {

namespace {

using OrderedJson = nlohmann::ordered_json;

bool StartsWith(std::string_view text, std::string_view prefix)
{
    // substr shortens to what is there, so a text shorter than the prefix compares unequal: "gpt"
    // does not start with "gpt-5".
    return text.substr(0, prefix.size()) == prefix;
}

OrderedJson Temperature(float value)
{
    const std::optional<double> number = openai::FloatNumber(value);
    // When FloatNumber gives no number, the body carries JSON null in its place.
    return number ? OrderedJson(*number) : OrderedJson(nullptr);
}

OrderedJson UserMessage(const std::string& prompt)
{
    OrderedJson message;
    message["role"] = "user";
    message["content"] = prompt;
    // A conversation of one turn: the prompt "Hi" gives [{"role":"user","content":"Hi"}], the keys
    // in the order they were set.
    return OrderedJson::array({message});
}

// Posts the JSON body through the provider's retrying client, checks the status and decodes
// the reply as T.
template <class T, class TClient>
asio::awaitable<Result<T>> PostJson(const TClient& client, const http::url::Url& url, const OrderedJson& body)
{
    // client, url and body are references held across suspensions. Callers co_await the call in
    // the same full expression, which keeps temporaries such as the joined address alive until it
    // ends.
    http::Request request;
    request.method = "POST";
    request.url = url.Href();
    request.headers.emplace_back("content-type", "application/json");
    // A body that cannot be written as JSON ends the call here, before anything is sent.
    Result<std::string> text = ai::WriteRequestJson(body);
    if (!text.has_value())
        co_return text.error();
    request.body = std::move(text.value());
    Result<http::Response> sent = co_await SendChecked(client, std::move(request));
    if (!sent.has_value())
        co_return sent.error();
    co_return co_await ReadBody<T>(sent.value());
}

using Answer = Result<UnifiedAICreateMessageResult>;

asio::awaitable<Answer> Anthropic(const UnifiedAICreateMessageParams& p, const UnifiedOptions& options)
{
    Result<anthropic::AnthropicClient> client =
        anthropic::AnthropicClient::New(p.api_key, p.base_url, p.proxy_uri, options.provider);
    if (!client.has_value())
        co_return client.error();
    OrderedJson body;
    body["messages"] = UserMessage(p.prompt);
    body["model"] = p.model;
    // This API requires a token limit, so 0 becomes 4096 instead of being left out as in the other
    // helpers. p.temperature is not used here.
    body["max_tokens"] = p.max_tokens != 0 ? p.max_tokens : 4096u;
    body["thinking"] = {{"type", "disabled"}};
    Result<anthropic::AnthropicCreateMessageResponse> reply = co_await PostJson<anthropic::AnthropicCreateMessageResponse>(
        client.value().Http(), client.value().Base().Join("/messages"), body);
    if (!reply.has_value())
        co_return reply.error();
    // Blocks of other types are skipped and the first text block is the whole answer; later text
    // blocks are not joined to it.
    for (const auto& block : reply.value().content) {
        if (block.type == "text")
            co_return UnifiedAICreateMessageResult{block.text.value_or(std::string())};
    }
    co_return UnifiedAICreateMessageResult{};
}

asio::awaitable<Answer> Deepseek(const UnifiedAICreateMessageParams& p, const UnifiedOptions& options)
{
    Result<deepseek::DeepseekClient> client = deepseek::DeepseekClient::New(p.api_key, p.base_url, p.proxy_uri, options.provider);
    if (!client.has_value())
        co_return client.error();
    OrderedJson body;
    body["model"] = p.model;
    body["messages"] = UserMessage(p.prompt);
    if (p.max_tokens != 0)
        body["max_tokens"] = p.max_tokens;
    body["thinking"] = {{"type", "disabled"}};
    // The vector serves as an optional value: only its first element is sent, and when it is empty
    // the field is left out.
    if (!p.temperature.empty())
        body["temperature"] = Temperature(p.temperature.front());
    Result<deepseek::DeepseekChatResponse> reply = co_await PostJson<deepseek::DeepseekChatResponse>(
        client.value().Http(), client.value().Base().Join("/chat/completions"), body);
    if (!reply.has_value())
        co_return reply.error();
    const auto& choices = reply.value().choices;
    // The order matters: front() needs a non-empty list, and message may be absent.
    if (choices.empty() || !choices.front().message)
        co_return UnifiedAICreateMessageResult{};
    co_return UnifiedAICreateMessageResult{choices.front().message->content.value_or(std::string())};
}

asio::awaitable<Answer> Gemini(const UnifiedAICreateMessageParams& p, const UnifiedOptions& options)
{
    Result<google::GoogleClient> client = google::GoogleClient::New(p.api_key, p.base_url, p.proxy_uri, options.provider);
    if (!client.has_value())
        co_return client.error();
    OrderedJson content;
    content["role"] = "user";
    // The outer braces list the array's elements and the inner ones make an object, giving
    // [{"text": prompt}].
    content["parts"] = OrderedJson::array({{{"text", p.prompt}}});
    OrderedJson config = OrderedJson::object();
    if (p.max_tokens != 0)
        config["maxOutputTokens"] = p.max_tokens;
    // A budget of 0 asks for no thinking tokens.
    config["thinkingConfig"] = {{"thinkingBudget", 0}};
    if (!p.temperature.empty())
        config["temperature"] = Temperature(p.temperature.front());
    OrderedJson body;
    body["contents"] = OrderedJson::array({content});
    body["generationConfig"] = std::move(config);
    // The model is part of the path here, not of the body: "m" gives
    // /v1beta/models/m:generateContent.
    Result<google::GoogleGenerateContentResponse> reply = co_await PostJson<google::GoogleGenerateContentResponse>(
        client.value().Http().retrying, client.value().Base().Join("/v1beta/models/" + p.model + ":generateContent"),
        body);
    if (!reply.has_value())
        co_return reply.error();
    const auto& candidates = reply.value().candidates;
    // Each test guards the next: a candidate may lack content, and content may have no parts.
    if (candidates.empty() || !candidates.front().content || candidates.front().content->parts.empty())
        co_return UnifiedAICreateMessageResult{};
    co_return UnifiedAICreateMessageResult{candidates.front().content->parts.front().text.value_or(std::string())};
}

asio::awaitable<Answer> OpenAI(const UnifiedAICreateMessageParams& p, const UnifiedOptions& options)
{
    Result<openai::OpenAIClient> client = openai::OpenAIClient::New(p.api_key, p.base_url, p.proxy_uri, options.openai);
    if (!client.has_value())
        co_return client.error();
    ai::Json body = ai::Json::object();
    body["model"] = p.model;
    body["input"] = p.prompt;
    if (p.max_tokens != 0)
        body["max_output_tokens"] = p.max_tokens;
    if (!p.temperature.empty())
        body["temperature"] = openai::FloatJson(p.temperature.front());
    // Efforts is indexed by the enumerator's number, so its order must follow ReasoningEffort.
    // Without an effort the reasoning field is left out.
    if (const std::optional<ReasoningEffort> effort = get_reasoning(p.model)) {
        static constexpr const char* Efforts[] = {"none", "minimal", "low", "medium", "high"};
        body["reasoning"] = {{"effort", Efforts[size_t(*effort)]}};
    }
    Result<openai::WireResponse> reply = co_await client.value().SendResponseRequestAsync(std::move(body), p.model);
    if (!reply.has_value())
        co_return reply.error();
    // Messages and their parts are searched in order, and the first output_text part is the
    // answer.
    for (const auto& message : reply.value().messages) {
        for (const auto& part : message.content) {
            if (part.type == "output_text")
                co_return UnifiedAICreateMessageResult{part.text.value_or(std::string())};
        }
    }
    co_return UnifiedAICreateMessageResult{};
}

} // namespace

// The tests run from special to general. "gpt-5-chat-latest" must meet the chat test first, or it
// would get Minimal from the prefix test. "gpt-5-mini" gives Minimal, "gpt-5.1" gives None, and
// "gpt-4o" gives no value. "gemma-" counts anywhere in the name, so a prefixed name matches too.
std::optional<ReasoningEffort> get_reasoning(std::string_view model)
{
    if (model.find("gemma-") != std::string_view::npos)
        return ReasoningEffort::Minimal;
    if (StartsWith(model, "gpt-5") && model.find("-chat") != std::string_view::npos)
        return std::nullopt;
    if (model == "gpt-5")
        return ReasoningEffort::Minimal;
    if (StartsWith(model, "gpt-5") && !StartsWith(model, "gpt-5."))
        return ReasoningEffort::Minimal;
    if (StartsWith(model, "gpt-5."))
        return ReasoningEffort::None;
    return std::nullopt;
}

asio::awaitable<Result<UnifiedAICreateMessageResult>> unified_ai_create_message_async(UnifiedAICreateMessageParams params,
                                                                                      UnifiedOptions options)
{
    // params and options were taken by value, so this coroutine owns them and the helpers'
    // references stay valid while they are awaited.
    switch (params.provider) {
    case Provider::Anthropic: co_return co_await Anthropic(params, options);
    case Provider::DeepSeek: co_return co_await Deepseek(params, options);
    case Provider::Google: co_return co_await Gemini(params, options);
    case Provider::OpenAI: co_return co_await OpenAI(params, options);
    }
    // Reached when provider holds a number outside the enumeration, such as 7; no client is made.
    co_return Error(std::string(UnsupportedProviderText));
}

} // namespace api::providers::unified_ai
