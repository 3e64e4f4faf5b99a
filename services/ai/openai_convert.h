#pragma once
// Conversions between the chat, schema and Responses bridge records and the JSON forms of the
// OpenAI-compatible interface: request bodies out, parsed answers and stream chunks in.
// Objects are written with their keys in byte order.

#include "services/ai/chat_records.h"
#include "services/ai/json_read.h"

#include <optional>
#include <string>
#include <string_view>

namespace api::providers::openai {

inline constexpr std::string_view InvalidRequestText = "invalid request";

/// A 32-bit float as the JSON number whose shortest text reads back as the same float; a
/// value that is not finite is null.
ai::Json FloatJson(float value);
/// The same number as a double, or nothing when the value is not finite.
std::optional<double> FloatNumber(float value);

// ---- Tool parameter schemas. An out-of-range type fails with "invalid request: ...".
std::string_view SchemaTypeNameText(SchemaTypeName name);
Result<ai::Json> RenderSchema(const SchemaType& schema);
/// Absent for an empty list.
Result<std::optional<ai::Json>> RenderProperties(const SchemaProperties& properties);
ai::Json RenderEnum(const SchemaEnum& values);

// ---- Chat requests
Result<ai::Json> ToolJson(const ChatCompletionTool& tool);
Result<ai::Json> FunctionJson(const FunctionObject& function);
ai::Json ToolChoiceJson(const ChatCompletionToolChoiceOption& choice);
ai::Json UserContentJson(const ChatCompletionRequestUserMessageContent& content);
ai::Json ContentPartJson(const ChatCompletionRequestUserMessageContentPart& part);
/// An out-of-range kind fails with "invalid request: ...".
Result<ai::Json> MessageJson(const ChatCompletionRequestMessage& message);
/// The chat completions body (no "stream").
Result<ai::Json> ChatRequestJson(const ChatCompletionRequest& request);
/// The reasoning effort a model gets in a chat request when it is not of the gpt-4 or
/// gpt-3.5 families.
std::string_view ChatReasoningEffort(std::string_view model);
/// True for models whose name contains "gpt-4" or "gpt-3.5".
bool IsLegacyModel(std::string_view model);

// ---- Chat answers as sent on the wire

struct WireFunctionCall {
    std::string name;
    std::string arguments;
    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("name", &WireFunctionCall::name, "name", true),
                          ai::Field("arguments", &WireFunctionCall::arguments, "arguments", true)};
    }
    OV_AI_RECORD(WireFunctionCall)
};

struct WireToolCall {
    WireFunctionCall function;
    static constexpr auto Fields() { return std::tuple{ai::Field("function", &WireToolCall::function, "function", true)}; }
    OV_AI_RECORD(WireToolCall)
};

struct WireResponseMessage {
    std::optional<std::string> content;
    std::optional<std::vector<WireToolCall>> tool_calls;
    Role role = Role::Assistant;
    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("content", &WireResponseMessage::content, "content"),
                          ai::Field("tool_calls", &WireResponseMessage::tool_calls, "tool_calls"),
                          ai::Field("role", &WireResponseMessage::role, "role", true)};
    }
    OV_AI_RECORD(WireResponseMessage)
};

struct WireChoice {
    uint32_t index = 0;
    WireResponseMessage message;
    std::optional<FinishReason> finish_reason;
    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("index", &WireChoice::index, "index", true),
                          ai::Field("message", &WireChoice::message, "message", true),
                          ai::Field("finish_reason", &WireChoice::finish_reason, "finish_reason")};
    }
    OV_AI_RECORD(WireChoice)
};

struct WireUsage {
    uint32_t prompt_tokens = 0;
    uint32_t completion_tokens = 0;
    uint32_t total_tokens = 0;
    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("prompt_tokens", &WireUsage::prompt_tokens, "prompt_tokens", true),
                          ai::Field("completion_tokens", &WireUsage::completion_tokens, "completion_tokens", true),
                          ai::Field("total_tokens", &WireUsage::total_tokens, "total_tokens", true)};
    }
    OV_AI_RECORD(WireUsage)
};

struct WireChatResponse {
    std::vector<WireChoice> choices;
    std::optional<WireUsage> usage;
    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("choices", &WireChatResponse::choices, "choices", true),
                          ai::Field("usage", &WireChatResponse::usage, "usage")};
    }
    OV_AI_RECORD(WireChatResponse)
};

struct WireFunctionPiece {
    std::optional<std::string> name;
    std::optional<std::string> arguments;
    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("name", &WireFunctionPiece::name, "name"),
                          ai::Field("arguments", &WireFunctionPiece::arguments, "arguments")};
    }
    OV_AI_RECORD(WireFunctionPiece)
};

struct WireToolCallPiece {
    std::optional<WireFunctionPiece> function;
    static constexpr auto Fields() { return std::tuple{ai::Field("function", &WireToolCallPiece::function, "function")}; }
    OV_AI_RECORD(WireToolCallPiece)
};

struct WireDelta {
    std::optional<std::string> content;
    std::optional<std::vector<WireToolCallPiece>> tool_calls;
    std::optional<Role> role;
    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("content", &WireDelta::content, "content"),
                          ai::Field("tool_calls", &WireDelta::tool_calls, "tool_calls"),
                          ai::Field("role", &WireDelta::role, "role")};
    }
    OV_AI_RECORD(WireDelta)
};

struct WireChunkChoice {
    uint32_t index = 0;
    WireDelta delta;
    std::optional<FinishReason> finish_reason;
    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("index", &WireChunkChoice::index, "index", true),
                          ai::Field("delta", &WireChunkChoice::delta, "delta", true),
                          ai::Field("finish_reason", &WireChunkChoice::finish_reason, "finish_reason")};
    }
    OV_AI_RECORD(WireChunkChoice)
};

struct WireChunk {
    std::vector<WireChunkChoice> choices;
    std::optional<WireUsage> usage;
    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("choices", &WireChunk::choices, "choices", true),
                          ai::Field("usage", &WireChunk::usage, "usage")};
    }
    OV_AI_RECORD(WireChunk)
};

CreateChatCompletionResponse ToChatResponse(WireChatResponse response);
CreateChatCompletionResponse ToChatChunk(WireChunk chunk);

// ---- Responses

/// "max_output_tokens" and "text.verbosity" are always written; SendResponseBody removes them
/// for the older model families.
ai::Json ResponseRequestJson(const CreateResponseRequest& request);
/// Removes "max_output_tokens" and "text.verbosity" for models of the gpt-4 and gpt-3.5 families.
void TrimForModel(ai::Json& body, std::string_view model);

struct WireResponseError {
    std::optional<std::string> code;
    std::string message;
    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("code", &WireResponseError::code, "code"),
                          ai::Field("message", &WireResponseError::message, "message", true)};
    }
    OV_AI_RECORD(WireResponseError)
};

struct WireContentPart {
    std::string type;
    std::optional<std::string> text;
    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("type", &WireContentPart::type, "type", true),
                          ai::Field("text", &WireContentPart::text, "text")};
    }
    OV_AI_RECORD(WireContentPart)
};

/// An output item of kind message; items of other kinds are skipped before reading.
struct WireOutputMessage {
    std::vector<WireContentPart> content;
    static constexpr auto Fields() { return std::tuple{ai::Field("content", &WireOutputMessage::content, "content")}; }
    OV_AI_RECORD(WireOutputMessage)
};

struct WireResponse {
    std::optional<WireResponseError> error;
    std::vector<WireOutputMessage> messages;  ///< the message items of "output", in order
};

/// Reads a Responses result: "error" (optional), the message items of "output" (required).
Result<WireResponse> ReadWireResponse(const ai::Json& value);
Response ToResponse(WireResponse response);

} // namespace api::providers::openai

namespace api {
// Read where the wire tables meet these enumerations.
/// "system", "user", "assistant", "tool", and "function" as Tool; others fail the read.
bool ReadValue(const ai::Json& value, Role& out, ai::CReadState& state);
/// "stop", "length", "tool_calls", "content_filter", and "function_call" as ToolCalls.
bool ReadValue(const ai::Json& value, FinishReason& out, ai::CReadState& state);
} // namespace api
