#include "services/ai/openai_convert.h"

#include "services/ai/json_read.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ostream>

namespace api {

namespace {

constexpr std::string_view MessageTypeNames[] = {"System", "User", "Assistant", "Tool"};
constexpr std::string_view UserContentTypeNames[] = {"Text", "Array"};
constexpr std::string_view PartTypeNames[] = {"Text", "ImageUrl"};
constexpr std::string_view ImageDetailNames[] = {"Auto", "Low", "High"};
constexpr std::string_view ToolChoiceNames[] = {"None", "Auto", "Required", "Named"};
constexpr std::string_view FinishReasonNames[] = {"Null", "Stop", "Length", "ToolCalls", "ContentFilter"};
constexpr std::string_view RoleNames[] = {"System", "User", "Assistant", "Tool"};
constexpr std::string_view SchemaTypeNames[] = {"String", "Number", "Integer", "Object", "Array", "Boolean"};
constexpr std::string_view EffortNames[] = {"None", "Minimal", "Low", "Medium", "High"};
constexpr std::string_view TierNames[] = {"Auto", "Default", "Flex", "Scale", "Priority"};
constexpr std::string_view VerbosityNames[] = {"Low", "Medium", "High"};

template <class TEnum>
std::ostream& PrintEnum(std::ostream& os, TEnum v)
{
    ai::PrintValue(os, v);
    return os;
}

// Reads a JSON string that must be one of `words`; `values` gives the enumeration value of each.
template <class TEnum, size_t N>
bool ReadWord(const ai::Json& value, TEnum& out, ai::CReadState& state, const std::string_view (&words)[N],
              const TEnum (&values)[N])
{
    if (!value.is_string())
        return state.Fail("invalid type: " + std::string(ai::JsonKindName(value)) + ", expected a string");
    const auto& text = value.get_ref<const std::string&>();
    for (size_t i = 0; i < N; ++i) {
        if (text == words[i]) {
            out = values[i];
            return true;
        }
    }
    return state.Fail("unknown variant `" + text + "`");
}

} // namespace

std::span<const std::string_view> EnumValueNames(ChatCompletionRequestMessageType) { return MessageTypeNames; }
std::span<const std::string_view> EnumValueNames(ChatCompletionRequestUserMessageContentType) { return UserContentTypeNames; }
std::span<const std::string_view> EnumValueNames(ChatCompletionRequestMessageContentPartType) { return PartTypeNames; }
std::span<const std::string_view> EnumValueNames(ImageDetail) { return ImageDetailNames; }
std::span<const std::string_view> EnumValueNames(ChatCompletionToolChoiceOptionType) { return ToolChoiceNames; }
std::span<const std::string_view> EnumValueNames(FinishReason) { return FinishReasonNames; }
std::span<const std::string_view> EnumValueNames(Role) { return RoleNames; }
std::span<const std::string_view> EnumValueNames(SchemaTypeName) { return SchemaTypeNames; }
std::span<const std::string_view> EnumValueNames(ReasoningEffort) { return EffortNames; }
std::span<const std::string_view> EnumValueNames(ServiceTier) { return TierNames; }
std::span<const std::string_view> EnumValueNames(Verbosity) { return VerbosityNames; }

std::ostream& operator<<(std::ostream& os, ChatCompletionRequestMessageType v) { return PrintEnum(os, v); }
std::ostream& operator<<(std::ostream& os, ChatCompletionRequestUserMessageContentType v) { return PrintEnum(os, v); }
std::ostream& operator<<(std::ostream& os, ChatCompletionRequestMessageContentPartType v) { return PrintEnum(os, v); }
std::ostream& operator<<(std::ostream& os, ImageDetail v) { return PrintEnum(os, v); }
std::ostream& operator<<(std::ostream& os, ChatCompletionToolChoiceOptionType v) { return PrintEnum(os, v); }
std::ostream& operator<<(std::ostream& os, FinishReason v) { return PrintEnum(os, v); }
std::ostream& operator<<(std::ostream& os, Role v) { return PrintEnum(os, v); }
std::ostream& operator<<(std::ostream& os, SchemaTypeName v) { return PrintEnum(os, v); }
std::ostream& operator<<(std::ostream& os, ReasoningEffort v) { return PrintEnum(os, v); }
std::ostream& operator<<(std::ostream& os, ServiceTier v) { return PrintEnum(os, v); }
std::ostream& operator<<(std::ostream& os, Verbosity v) { return PrintEnum(os, v); }

bool ReadValue(const ai::Json& value, Role& out, ai::CReadState& state)
{
    static constexpr std::string_view Words[] = {"system", "user", "assistant", "tool", "function"};
    static constexpr Role Values[] = {Role::System, Role::User, Role::Assistant, Role::Tool, Role::Tool};
    return ReadWord(value, out, state, Words, Values);
}

bool ReadValue(const ai::Json& value, FinishReason& out, ai::CReadState& state)
{
    static constexpr std::string_view Words[] = {"stop", "length", "tool_calls", "content_filter", "function_call"};
    static constexpr FinishReason Values[] = {FinishReason::Stop, FinishReason::Length, FinishReason::ToolCalls,
                                              FinishReason::ContentFilter, FinishReason::ToolCalls};
    return ReadWord(value, out, state, Words, Values);
}

std::string ChatCompletionRequest::json_string() const
{
    // This call cannot fail, yet an empty text would go out as an empty body: a request that
    // cannot be written becomes {"error":<why>}, which no server takes for a request.
    const auto failed = [](const std::string& why) {
        return ai::Json{{"error", why}}.dump(-1, ' ', false, ai::Json::error_handler_t::replace);
    };
    Result<ai::Json> body = providers::openai::ChatRequestJson(*this);
    if (!body.has_value())
        return failed(body.err_to_string());
    Result<std::string> text = ai::WriteRequestJson(body.value());
    return text.has_value() ? std::move(text.value()) : failed(text.err_to_string());
}

} // namespace api

namespace api::providers::openai {

namespace {

bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

template <class TEnum>
Error OutOfRange(std::string_view what, TEnum value)
{
    return Error(std::string(InvalidRequestText),
                 Error(std::string(what) + " " + std::to_string(unsigned(value)) + " is out of range"));
}

} // namespace

std::optional<double> FloatNumber(float value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    char text[32];
    const auto end = std::to_chars(text, text + sizeof(text) - 1, value).ptr;
    *end = '\0';
    // The double nearest to the float's shortest text prints back as that text.
    return std::strtod(text, nullptr);
}

ai::Json FloatJson(float value)
{
    const std::optional<double> number = FloatNumber(value);
    return number ? ai::Json(*number) : ai::Json(nullptr);
}

std::string_view SchemaTypeNameText(SchemaTypeName name)
{
    static constexpr std::string_view Names[] = {"string", "number", "integer", "object", "array", "boolean"};
    const auto n = static_cast<size_t>(name);
    return n < std::size(Names) ? Names[n] : std::string_view();
}

Result<ai::Json> RenderSchema(const SchemaType& schema)
{
    const std::string_view type = SchemaTypeNameText(schema.type_);
    if (type.empty())
        return OutOfRange("schema type", schema.type_);
    ai::Json out = ai::Json::object();
    out["type"] = type;
    if (!schema.description.empty())
        out["description"] = schema.description;
    if (!schema.format.empty())
        out["format"] = schema.format;
    if (schema.minMax.setMinMax) {
        out["minimum"] = schema.minMax.minimum;
        out["maximum"] = schema.minMax.maximum;
    }
    Result<std::optional<ai::Json>> properties = RenderProperties(schema.properties);
    if (!properties.has_value())
        return properties.error();
    if (properties.value()) {
        ai::Json required = ai::Json::array();
        for (const auto& property : schema.properties.properties)
            required.push_back(property.name);
        out["required"] = std::move(required);
        out["properties"] = std::move(*properties.value());
    }
    out["additionalProperties"] = false;
    if (!schema.items.items.empty()) {
        Result<ai::Json> items = RenderSchema(schema.items.items.front());
        if (!items.has_value())
            return items.error();
        out["items"] = std::move(items.value());
    }
    if (!schema.enumValues.integers.empty() || !schema.enumValues.strings.empty())
        out["enum"] = RenderEnum(schema.enumValues);
    return out;
}

Result<std::optional<ai::Json>> RenderProperties(const SchemaProperties& properties)
{
    if (properties.properties.empty())
        return std::optional<ai::Json>();
    ai::Json out = ai::Json::object();
    for (const auto& property : properties.properties) {
        Result<ai::Json> rendered = RenderSchema(property.schema);
        if (!rendered.has_value())
            return rendered.error();
        out[property.name] = std::move(rendered.value());
    }
    return std::optional<ai::Json>(std::move(out));
}

ai::Json RenderEnum(const SchemaEnum& values)
{
    ai::Json out = ai::Json::array();
    if (!values.integers.empty()) {
        for (const int64_t v : values.integers)
            out.push_back(v);
    } else {
        for (const auto& v : values.strings)
            out.push_back(v);
    }
    return out;
}

Result<ai::Json> FunctionJson(const FunctionObject& function)
{
    Result<ai::Json> parameters = RenderSchema(function.parameters);
    if (!parameters.has_value())
        return parameters.error();
    return ai::Json{{"name", function.name},
                    {"description", function.description},
                    {"parameters", std::move(parameters.value())},
                    {"strict", true}};
}

Result<ai::Json> ToolJson(const ChatCompletionTool& tool)
{
    Result<ai::Json> function = FunctionJson(tool.function);
    if (!function.has_value())
        return function.error();
    return ai::Json{{"type", "function"}, {"function", std::move(function.value())}};
}

ai::Json ToolChoiceJson(const ChatCompletionToolChoiceOption& choice)
{
    switch (choice.option) {
    case ChatCompletionToolChoiceOptionType::None: return "none";
    case ChatCompletionToolChoiceOptionType::Required: return "required";
    case ChatCompletionToolChoiceOptionType::Named:
        return ai::Json{{"type", "function"}, {"function", {{"name", choice.named.function.name}}}};
    default: return "auto";
    }
}

ai::Json ContentPartJson(const ChatCompletionRequestUserMessageContentPart& part)
{
    if (part.obj_type == ChatCompletionRequestMessageContentPartType::ImageUrl) {
        const ImageUrl& image = part.image_url.image_url;
        const char* detail = image.detail == ImageDetail::Low ? "low" : image.detail == ImageDetail::High ? "high" : "auto";
        return ai::Json{{"type", "image_url"}, {"image_url", {{"url", image.url}, {"detail", detail}}}};
    }
    return ai::Json{{"type", "text"}, {"text", part.text.text}};
}

ai::Json UserContentJson(const ChatCompletionRequestUserMessageContent& content)
{
    if (content.obj_type != ChatCompletionRequestUserMessageContentType::Array)
        return content.Text;
    ai::Json parts = ai::Json::array();
    for (const auto& part : content.Array)
        parts.push_back(ContentPartJson(part));
    return parts;
}

Result<ai::Json> MessageJson(const ChatCompletionRequestMessage& message)
{
    switch (message.obj_type) {
    case ChatCompletionRequestMessageType::System:
        return ai::Json{{"role", "system"}, {"content", message.System.content}};
    case ChatCompletionRequestMessageType::User:
        return ai::Json{{"role", "user"}, {"content", UserContentJson(message.User.content)}};
    case ChatCompletionRequestMessageType::Assistant:
        return ai::Json{{"role", "assistant"}, {"content", message.Assistant.content}};
    case ChatCompletionRequestMessageType::Tool:
        return ai::Json{{"role", "tool"}, {"content", message.Tool.content}, {"tool_call_id", message.Tool.tool_call_id}};
    }
    return OutOfRange("message kind", message.obj_type);
}

bool IsLegacyModel(std::string_view model)
{
    return Contains(model, "gpt-4") || Contains(model, "gpt-3.5");
}

std::string_view ChatReasoningEffort(std::string_view model)
{
    if (model == "gpt-5" || StartsWith(model, "gpt-5-"))
        return "minimal";
    if (model == "gpt-5.1" || model == "gpt-5.2" || StartsWith(model, "gpt-5.1-") || StartsWith(model, "gpt-5.2-"))
        return "none";
    return "low";
}

Result<ai::Json> ChatRequestJson(const ChatCompletionRequest& request)
{
    ai::Json messages = ai::Json::array();
    for (const auto& message : request.messages) {
        Result<ai::Json> converted = MessageJson(message);
        if (!converted.has_value())
            return converted.error();
        messages.push_back(std::move(converted.value()));
    }
    ai::Json out = ai::Json::object();
    out["messages"] = std::move(messages);
    out["model"] = request.model;
    out["frequency_penalty"] = FloatJson(request.frequency_penalty);
    out["presence_penalty"] = FloatJson(request.presence_penalty);
    out["top_p"] = FloatJson(request.top_p);
    if (IsLegacyModel(request.model)) {
        out["max_tokens"] = request.max_tokens;
        out["temperature"] = FloatJson(request.temperature);
    } else {
        out["max_completion_tokens"] = request.max_tokens;
        out["verbosity"] = "low";
        out["reasoning_effort"] = ChatReasoningEffort(request.model);
    }
    return out;
}

namespace {

CompletionUsage ToUsage(const std::optional<WireUsage>& usage)
{
    if (!usage)
        return {};
    return {usage->prompt_tokens, usage->completion_tokens, usage->total_tokens};
}

} // namespace

CreateChatCompletionResponse ToChatResponse(WireChatResponse response)
{
    CreateChatCompletionResponse out;
    out.choices.reserve(response.choices.size());
    for (auto& choice : response.choices) {
        ChatChoice converted;
        converted.index = choice.index;
        converted.finish_reason = choice.finish_reason.value_or(FinishReason::Null);
        converted.message.content = std::move(choice.message.content).value_or(std::string());
        converted.message.role = choice.message.role;
        if (choice.message.tool_calls) {
            for (auto& call : *choice.message.tool_calls)
                converted.message.tool_calls.push_back(
                    {FunctionCall{std::move(call.function.name), std::move(call.function.arguments)}});
        }
        out.choices.push_back(std::move(converted));
    }
    out.usage = ToUsage(response.usage);
    return out;
}

CreateChatCompletionResponse ToChatChunk(WireChunk chunk)
{
    CreateChatCompletionResponse out;
    out.choices.reserve(chunk.choices.size());
    for (auto& choice : chunk.choices) {
        ChatChoice converted;
        converted.index = choice.index;
        converted.finish_reason = choice.finish_reason.value_or(FinishReason::Null);
        converted.message.content = std::move(choice.delta.content).value_or(std::string());
        converted.message.role = choice.delta.role.value_or(Role::System);
        if (choice.delta.tool_calls) {
            for (auto& piece : *choice.delta.tool_calls) {
                FunctionCall call;
                if (piece.function) {
                    call.name = std::move(piece.function->name).value_or(std::string());
                    call.arguments = std::move(piece.function->arguments).value_or(std::string());
                }
                converted.message.tool_calls.push_back({std::move(call)});
            }
        }
        out.choices.push_back(std::move(converted));
    }
    out.usage = ToUsage(chunk.usage);
    return out;
}

ai::Json ResponseRequestJson(const CreateResponseRequest& request)
{
    static constexpr const char* Efforts[] = {"none", "minimal", "low", "medium", "high"};
    static constexpr const char* Tiers[] = {"auto", "default", "flex", "scale", "priority"};
    ai::Json out = ai::Json::object();
    out["input"] = request.input.text;
    out["model"] = request.model;
    out["max_output_tokens"] = request.max_output_tokens;
    if (!request.reasoning.empty()) {
        const auto effort = static_cast<size_t>(request.reasoning.front().effort);
        out["reasoning"] = {{"effort", effort < std::size(Efforts) ? Efforts[effort] : "medium"}};
    }
    const auto tier = static_cast<size_t>(request.service_tier);
    out["service_tier"] = tier < std::size(Tiers) ? Tiers[tier] : "default";
    if (!request.temperature.empty())
        out["temperature"] = FloatJson(request.temperature.front());
    if (!request.top_p.empty())
        out["top_p"] = FloatJson(request.top_p.front());
    const Verbosity verbosity = request.text.verbosity;
    out["text"] = {{"format", {{"type", "text"}}},
                   {"verbosity", verbosity == Verbosity::Low ? "low" : verbosity == Verbosity::High ? "high" : "medium"}};
    return out;
}

void TrimForModel(ai::Json& body, std::string_view model)
{
    if (!IsLegacyModel(model))
        return;
    body.erase("max_output_tokens");
    const auto text = body.find("text");
    if (text != body.end() && text->is_object())
        text->erase("verbosity");
}

Result<WireResponse> ReadWireResponse(const ai::Json& value)
{
    if (!value.is_object())
        return Error("invalid type: " + std::string(ai::JsonKindName(value)) + ", expected struct Response");
    WireResponse out;
    const auto error = value.find("error");
    if (error != value.end() && !error->is_null()) {
        Result<WireResponseError> read = ai::FromJson<WireResponseError>(*error);
        if (!read.has_value())
            return Error("error: " + read.error().links().front().text);
        out.error = std::move(read.value());
    }
    const auto output = value.find("output");
    if (output == value.end())
        return Error("missing field `output`");
    if (!output->is_array())
        return Error("invalid type: " + std::string(ai::JsonKindName(*output)) + ", expected a sequence at output");
    for (size_t i = 0; i < output->size(); ++i) {
        const ai::Json& item = (*output)[i];
        const auto type = item.is_object() ? item.find("type") : item.end();
        if (!item.is_object() || type == item.end() || !type->is_string())
            return Error("output item without a type at output[" + std::to_string(i) + "]");
        if (type->get_ref<const std::string&>() != "message")
            continue;
        Result<WireOutputMessage> read = ai::FromJson<WireOutputMessage>(item);
        if (!read.has_value())
            return Error(read.error().links().front().text + " in output[" + std::to_string(i) + "]");
        out.messages.push_back(std::move(read.value()));
    }
    return out;
}

Response ToResponse(WireResponse response)
{
    Response out;
    if (response.error)
        out.error.push_back({std::move(response.error->code).value_or(std::string()), std::move(response.error->message)});
    for (auto& message : response.messages) {
        OutputItem item;
        for (auto& part : message.content) {
            if (part.type == "output_text") {
                item.message.output_text.text = std::move(part.text).value_or(std::string());
                break;
            }
        }
        out.output.push_back(std::move(item));
    }
    return out;
}

} // namespace api::providers::openai
