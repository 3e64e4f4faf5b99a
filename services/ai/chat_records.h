/*
 * Plain value structs carry chat and Responses data over the bridge, with no logic beyond what
 * their field tables feed. A request nests from ChatCompletionRequest through messages and user
 * content down to text and image parts, while an answer nests from choices through a message to
 * its tool calls. Tool parameters form a recursive tree that runs from SchemaType through
 * SchemaProperties and SchemaKeyValue, or through SchemaItems, back to SchemaType. A member and
 * its entry in Fields() belong together: whoever adds one must add the other, and the assertion at
 * the end stops the build for the records it lists.
 */
#pragma once
// The bridge records of chat completions, tool parameter schemas and Responses requests with
// their enumerations and result wrappers. Each record's field table gives its equality and
// diagnostic print; copies are deep. A choice is a kind field beside one member per kind; an
// optional value is a list of zero or one element.

#include "services/ai/record_table.h"
#include "services/ffi/result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace api {

// ---- Enumerations (8 bits unless stated); values outside the lists can cross the bridge.

enum class ChatCompletionRequestMessageType : uint8_t { System = 0, User = 1, Assistant = 2, Tool = 3 };
// Sixteen bits wide, unlike the other enumerations here, so code that handles the raw value has to
// read and write two bytes.
enum class ChatCompletionRequestUserMessageContentType : uint16_t { Text = 0, Array = 1 };
enum class ChatCompletionRequestMessageContentPartType : uint8_t { Text = 0, ImageUrl = 1 };
enum class ImageDetail : uint8_t { Auto = 0, Low = 1, High = 2 };
enum class ChatCompletionToolChoiceOptionType : uint8_t { None = 0, Auto = 1, Required = 2, Named = 3 };
// Null comes first so that a zeroed or default choice reads as "no reason given" and not as a
// normal Stop.
enum class FinishReason : uint8_t { Null = 0, Stop = 1, Length = 2, ToolCalls = 3, ContentFilter = 4 };
// The numbers match ChatCompletionRequestMessageType, but the two are separate scoped types: this
// one is used in answers, the other selects the member of a request message. Going from one to the
// other needs an explicit cast.
enum class Role : uint8_t { System = 0, User = 1, Assistant = 2, Tool = 3 };
enum class SchemaTypeName : uint8_t { String = 0, Number = 1, Integer = 2, Object = 3, Array = 4, Boolean = 5 };
enum class ReasoningEffort : uint8_t { None = 0, Minimal = 1, Low = 2, Medium = 3, High = 4 };
enum class ServiceTier : uint8_t { Auto = 0, Default = 1, Flex = 2, Scale = 3, Priority = 4 };
enum class Verbosity : uint8_t { Low = 0, Medium = 1, High = 2 };

// The argument's type picks the overload. The span does not own the names, so the storage behind
// it must outlive every user of the result.
std::span<const std::string_view> EnumValueNames(ChatCompletionRequestMessageType);
std::span<const std::string_view> EnumValueNames(ChatCompletionRequestUserMessageContentType);
std::span<const std::string_view> EnumValueNames(ChatCompletionRequestMessageContentPartType);
std::span<const std::string_view> EnumValueNames(ImageDetail);
std::span<const std::string_view> EnumValueNames(ChatCompletionToolChoiceOptionType);
std::span<const std::string_view> EnumValueNames(FinishReason);
std::span<const std::string_view> EnumValueNames(Role);
std::span<const std::string_view> EnumValueNames(SchemaTypeName);
std::span<const std::string_view> EnumValueNames(ReasoningEffort);
std::span<const std::string_view> EnumValueNames(ServiceTier);
std::span<const std::string_view> EnumValueNames(Verbosity);

// A scoped enumeration has no implicit conversion to a number, so printing one would not compile
// without these overloads. As unlisted values can arrive, an implementation must not index a name
// list with the raw value before checking its range.
std::ostream& operator<<(std::ostream& os, ChatCompletionRequestMessageType v);
std::ostream& operator<<(std::ostream& os, ChatCompletionRequestUserMessageContentType v);
std::ostream& operator<<(std::ostream& os, ChatCompletionRequestMessageContentPartType v);
std::ostream& operator<<(std::ostream& os, ImageDetail v);
std::ostream& operator<<(std::ostream& os, ChatCompletionToolChoiceOptionType v);
std::ostream& operator<<(std::ostream& os, FinishReason v);
std::ostream& operator<<(std::ostream& os, Role v);
std::ostream& operator<<(std::ostream& os, SchemaTypeName v);
std::ostream& operator<<(std::ostream& os, ReasoningEffort v);
std::ostream& operator<<(std::ostream& os, ServiceTier v);
std::ostream& operator<<(std::ostream& os, Verbosity v);

// Turns a member into its name and member pointer: OV_AI_FIELD(ImageUrl, url) becomes
// ai::Field("url", &ImageUrl::url). The name is the identifier itself, so renaming a member also
// changes the name in its table. The macro is undefined after the last record to keep it away from
// files that include this one.
#define OV_AI_FIELD(TYPE, MEMBER) ai::Field(#MEMBER, &TYPE::MEMBER)

// ---- Tool parameter schemas

struct SchemaType;

// The flag is needed because 0 is a legal bound: a real range of 0 to 0 holds the same numbers as
// a record whose bounds were never set.
struct SchemaMinMax {
    bool setMinMax = false;
    int64_t minimum = 0;
    int64_t maximum = 0;

    // Must stay constexpr and static, because the assertion at the end of the records evaluates
    // tables at compile time without an object.
    static constexpr auto Fields()
    {
        // A tuple and not an array, since a bool member pointer and an int64_t member pointer have
        // different types. The record name has to be written out in each entry; it is not taken
        // from the enclosing struct.
        return std::tuple{OV_AI_FIELD(SchemaMinMax, setMinMax), OV_AI_FIELD(SchemaMinMax, minimum),
                          OV_AI_FIELD(SchemaMinMax, maximum)};
    }
    OV_AI_RECORD(SchemaMinMax)
};

// Declared ahead to break a cycle: SchemaType holds SchemaProperties by value, which lists
// SchemaKeyValue, which holds a SchemaType by value. A std::vector member may name an incomplete
// element type as long as the type is completed before the vector's members are used.
struct SchemaKeyValue;

struct SchemaProperties {
    // A list and not a map, so the order of the properties is kept. Nothing in the type prevents
    // two entries with the same name.
    std::vector<SchemaKeyValue> properties;

    static constexpr auto Fields() { return std::tuple{OV_AI_FIELD(SchemaProperties, properties)}; }
    OV_AI_RECORD(SchemaProperties)
};

/// The first entry is the element schema; further entries are ignored.
struct SchemaItems {
    // Has to be a vector although one entry is enough: a direct SchemaType member would make
    // SchemaType contain itself and have no finite size. An empty list means that no element
    // schema was given.
    std::vector<SchemaType> items;

    static constexpr auto Fields() { return std::tuple{OV_AI_FIELD(SchemaItems, items)}; }
    OV_AI_RECORD(SchemaItems)
};

/// Integers win over strings when both are given.
struct SchemaEnum {
    // With integers {1, 2} and strings {"a"}, the allowed values are 1 and 2 and "a" is dropped.
    std::vector<int64_t> integers;
    std::vector<std::string> strings;

    static constexpr auto Fields()
    {
        return std::tuple{OV_AI_FIELD(SchemaEnum, integers), OV_AI_FIELD(SchemaEnum, strings)};
    }
    OV_AI_RECORD(SchemaEnum)
};

// One struct serves every kind of schema, and type_ tells which of the other members matter. An
// array of integers, for example, has type_ Array and one entry in items whose type_ is Integer;
// its properties stay empty. A default SchemaType describes a string.
struct SchemaType {
    SchemaTypeName type_ = SchemaTypeName::String;
    std::string description;
    std::string format;
    SchemaMinMax minMax;
    SchemaProperties properties;
    SchemaItems items;
    SchemaEnum enumValues;

    static constexpr auto Fields()
    {
        return std::tuple{OV_AI_FIELD(SchemaType, type_),      OV_AI_FIELD(SchemaType, description),
                          OV_AI_FIELD(SchemaType, format),     OV_AI_FIELD(SchemaType, minMax),
                          OV_AI_FIELD(SchemaType, properties), OV_AI_FIELD(SchemaType, items),
                          OV_AI_FIELD(SchemaType, enumValues)};
    }
    OV_AI_RECORD(SchemaType)
};

// Has to follow SchemaType, because it holds one by value and so needs the complete type.
struct SchemaKeyValue {
    std::string name;
    SchemaType schema;

    static constexpr auto Fields()
    {
        return std::tuple{OV_AI_FIELD(SchemaKeyValue, name), OV_AI_FIELD(SchemaKeyValue, schema)};
    }
    OV_AI_RECORD(SchemaKeyValue)
};

// ---- Chat completion requests

struct ChatCompletionRequestSystemMessage {
    std::string content;
    static constexpr auto Fields() { return std::tuple{OV_AI_FIELD(ChatCompletionRequestSystemMessage, content)}; }
    OV_AI_RECORD(ChatCompletionRequestSystemMessage)
};

struct ChatCompletionRequestAssistantMessage {
    std::string content;
    static constexpr auto Fields() { return std::tuple{OV_AI_FIELD(ChatCompletionRequestAssistantMessage, content)}; }
    OV_AI_RECORD(ChatCompletionRequestAssistantMessage)
};

struct ChatCompletionRequestToolMessage {
    std::string content;
    // In the chat completion format this names the tool call that the message answers, so it has
    // to repeat the id the model gave to that call.
    std::string tool_call_id;
    static constexpr auto Fields()
    {
        return std::tuple{OV_AI_FIELD(ChatCompletionRequestToolMessage, content),
                          OV_AI_FIELD(ChatCompletionRequestToolMessage, tool_call_id)};
    }
    OV_AI_RECORD(ChatCompletionRequestToolMessage)
};

struct ChatCompletionRequestMessageContentPartText {
    std::string text;
    static constexpr auto Fields() { return std::tuple{OV_AI_FIELD(ChatCompletionRequestMessageContentPartText, text)}; }
    OV_AI_RECORD(ChatCompletionRequestMessageContentPartText)
};

struct ImageUrl {
    std::string url;
    ImageDetail detail = ImageDetail::Auto;
    static constexpr auto Fields() { return std::tuple{OV_AI_FIELD(ImageUrl, url), OV_AI_FIELD(ImageUrl, detail)}; }
    OV_AI_RECORD(ImageUrl)
};

struct ChatCompletionRequestMessageContentPartImage {
    ImageUrl image_url;
    static constexpr auto Fields()
    {
        return std::tuple{OV_AI_FIELD(ChatCompletionRequestMessageContentPartImage, image_url)};
    }
    OV_AI_RECORD(ChatCompletionRequestMessageContentPartImage)
};

// Both members exist whatever obj_type says, and the field table covers both. Two Text parts with
// the same text are therefore unequal if their unused image_url members differ, so leave the
// unused member at its default.
struct ChatCompletionRequestUserMessageContentPart {
    ChatCompletionRequestMessageContentPartType obj_type = ChatCompletionRequestMessageContentPartType::Text;
    ChatCompletionRequestMessageContentPartText text;
    ChatCompletionRequestMessageContentPartImage image_url;
    static constexpr auto Fields()
    {
        return std::tuple{OV_AI_FIELD(ChatCompletionRequestUserMessageContentPart, obj_type),
                          OV_AI_FIELD(ChatCompletionRequestUserMessageContentPart, text),
                          OV_AI_FIELD(ChatCompletionRequestUserMessageContentPart, image_url)};
    }
    OV_AI_RECORD(ChatCompletionRequestUserMessageContentPart)
};

// A plain prompt sets obj_type to Text and fills Text. A prompt that mixes words and a picture
// sets obj_type to Array and gives Array one part for each. Filling a member does not change
// obj_type.
struct ChatCompletionRequestUserMessageContent {
    ChatCompletionRequestUserMessageContentType obj_type = ChatCompletionRequestUserMessageContentType::Text;
    std::string Text;
    std::vector<ChatCompletionRequestUserMessageContentPart> Array;
    static constexpr auto Fields()
    {
        return std::tuple{OV_AI_FIELD(ChatCompletionRequestUserMessageContent, obj_type),
                          OV_AI_FIELD(ChatCompletionRequestUserMessageContent, Text),
                          OV_AI_FIELD(ChatCompletionRequestUserMessageContent, Array)};
    }
    OV_AI_RECORD(ChatCompletionRequestUserMessageContent)
};

struct ChatCompletionRequestUserMessage {
    ChatCompletionRequestUserMessageContent content;
    static constexpr auto Fields() { return std::tuple{OV_AI_FIELD(ChatCompletionRequestUserMessage, content)}; }
    OV_AI_RECORD(ChatCompletionRequestUserMessage)
};

// A default message is a system message with empty content. Code that fills User but leaves
// obj_type alone still has a System message, so set both together.
struct ChatCompletionRequestMessage {
    ChatCompletionRequestMessageType obj_type = ChatCompletionRequestMessageType::System;
    ChatCompletionRequestSystemMessage System;
    ChatCompletionRequestUserMessage User;
    ChatCompletionRequestAssistantMessage Assistant;
    ChatCompletionRequestToolMessage Tool;
    static constexpr auto Fields()
    {
        return std::tuple{OV_AI_FIELD(ChatCompletionRequestMessage, obj_type), OV_AI_FIELD(ChatCompletionRequestMessage, System),
                          OV_AI_FIELD(ChatCompletionRequestMessage, User), OV_AI_FIELD(ChatCompletionRequestMessage, Assistant),
                          OV_AI_FIELD(ChatCompletionRequestMessage, Tool)};
    }
    OV_AI_RECORD(ChatCompletionRequestMessage)
};

struct FunctionObject {
    std::string name;
    std::string description;
    // The default schema is a string. A function with named arguments needs type_ Object here and
    // one entry in properties for each argument.
    SchemaType parameters;
    static constexpr auto Fields()
    {
        return std::tuple{OV_AI_FIELD(FunctionObject, name), OV_AI_FIELD(FunctionObject, description),
                          OV_AI_FIELD(FunctionObject, parameters)};
    }
    OV_AI_RECORD(FunctionObject)
};

struct ChatCompletionTool {
    FunctionObject function;
    static constexpr auto Fields() { return std::tuple{OV_AI_FIELD(ChatCompletionTool, function)}; }
    OV_AI_RECORD(ChatCompletionTool)
};

struct FunctionName {
    std::string name;
    static constexpr auto Fields() { return std::tuple{OV_AI_FIELD(FunctionName, name)}; }
    OV_AI_RECORD(FunctionName)
};

// The extra level mirrors the JSON of a named choice, where the name sits inside a "function"
// object.
struct ChatCompletionNamedToolChoice {
    FunctionName function;
    static constexpr auto Fields() { return std::tuple{OV_AI_FIELD(ChatCompletionNamedToolChoice, function)}; }
    OV_AI_RECORD(ChatCompletionNamedToolChoice)
};

// The named member has a meaning with Named only; with the other three options its function name
// is left empty.
struct ChatCompletionToolChoiceOption {
    ChatCompletionToolChoiceOptionType option = ChatCompletionToolChoiceOptionType::None;
    ChatCompletionNamedToolChoice named;
    static constexpr auto Fields()
    {
        return std::tuple{OV_AI_FIELD(ChatCompletionToolChoiceOption, option), OV_AI_FIELD(ChatCompletionToolChoiceOption, named)};
    }
    OV_AI_RECORD(ChatCompletionToolChoiceOption)
};

struct ChatCompletionRequest {
    std::vector<ChatCompletionRequestMessage> messages;
    std::string model;
    // The numeric settings are plain values with no separate "unset" state: a temperature set to 0
    // on purpose and one never touched give equal records. CreateResponseRequest differs here, as
    // it uses lists for temperature and top_p.
    float frequency_penalty = 0;
    uint32_t max_tokens = 0;
    float presence_penalty = 0;
    float temperature = 0;
    float top_p = 0;
    ChatCompletionToolChoiceOption tool_choice;
    bool parallel_tool_calls = false;

    static constexpr auto Fields()
    {
        return std::tuple{OV_AI_FIELD(ChatCompletionRequest, messages),         OV_AI_FIELD(ChatCompletionRequest, model),
                          OV_AI_FIELD(ChatCompletionRequest, frequency_penalty), OV_AI_FIELD(ChatCompletionRequest, max_tokens),
                          OV_AI_FIELD(ChatCompletionRequest, presence_penalty), OV_AI_FIELD(ChatCompletionRequest, temperature),
                          OV_AI_FIELD(ChatCompletionRequest, top_p),            OV_AI_FIELD(ChatCompletionRequest, tool_choice),
                          OV_AI_FIELD(ChatCompletionRequest, parallel_tool_calls)};
    }
    OV_AI_RECORD(ChatCompletionRequest)

    /// The converted request as compact JSON; the empty text when it cannot be converted.
    std::string json_string() const;
};

// ---- Chat completion answers

struct FunctionCall {
    std::string name;
    // The arguments are JSON held as text, written by the model. They can be malformed or miss a
    // parameter, so parse and check them before use.
    std::string arguments;
    static constexpr auto Fields() { return std::tuple{OV_AI_FIELD(FunctionCall, name), OV_AI_FIELD(FunctionCall, arguments)}; }
    OV_AI_RECORD(FunctionCall)
};

struct ChatCompletionMessageToolCall {
    FunctionCall function;
    static constexpr auto Fields() { return std::tuple{OV_AI_FIELD(ChatCompletionMessageToolCall, function)}; }
    OV_AI_RECORD(ChatCompletionMessageToolCall)
};

// A message that asks for tools can have empty content, so empty text alone does not mean an empty
// answer. The default role is System, so code that fills the record must set the role itself.
struct ChatCompletionResponseMessage {
    std::string content;
    std::vector<ChatCompletionMessageToolCall> tool_calls;
    Role role = Role::System;
    static constexpr auto Fields()
    {
        return std::tuple{OV_AI_FIELD(ChatCompletionResponseMessage, content),
                          OV_AI_FIELD(ChatCompletionResponseMessage, tool_calls),
                          OV_AI_FIELD(ChatCompletionResponseMessage, role)};
    }
    OV_AI_RECORD(ChatCompletionResponseMessage)
};

struct ChatChoice {
    uint32_t index = 0;
    ChatCompletionResponseMessage message;
    FinishReason finish_reason = FinishReason::Null;
    static constexpr auto Fields()
    {
        return std::tuple{OV_AI_FIELD(ChatChoice, index), OV_AI_FIELD(ChatChoice, message),
                          OV_AI_FIELD(ChatChoice, finish_reason)};
    }
    OV_AI_RECORD(ChatChoice)
};

// The total is stored and not computed. Code that fills in 12 prompt and 30 completion tokens must
// also write 42, because nothing in the record ties the three together.
struct CompletionUsage {
    uint32_t prompt_tokens = 0;
    uint32_t completion_tokens = 0;
    uint32_t total_tokens = 0;
    static constexpr auto Fields()
    {
        return std::tuple{OV_AI_FIELD(CompletionUsage, prompt_tokens), OV_AI_FIELD(CompletionUsage, completion_tokens),
                          OV_AI_FIELD(CompletionUsage, total_tokens)};
    }
    OV_AI_RECORD(CompletionUsage)
};

struct CreateChatCompletionResponse {
    // Can be empty, as it is in a default record, so check the size before reading the first
    // choice.
    std::vector<ChatChoice> choices;
    CompletionUsage usage;
    static constexpr auto Fields()
    {
        return std::tuple{OV_AI_FIELD(CreateChatCompletionResponse, choices), OV_AI_FIELD(CreateChatCompletionResponse, usage)};
    }
    OV_AI_RECORD(CreateChatCompletionResponse)

    /// The diagnostic form: "CreateChatCompletionResponse", then choices and usage by name
    /// with their values. A bridge entry (defined with the bridge); it cannot fail.
    std::string to_string() const;
};

// ---- Responses requests and results

struct InputParam {
    std::string text;
    static constexpr auto Fields() { return std::tuple{OV_AI_FIELD(InputParam, text)}; }
    OV_AI_RECORD(InputParam)
};

struct Reasoning {
    ReasoningEffort effort = ReasoningEffort::None;
    static constexpr auto Fields() { return std::tuple{OV_AI_FIELD(Reasoning, effort)}; }
    OV_AI_RECORD(Reasoning)
};

struct ResponseTextParam {
    Verbosity verbosity = Verbosity::Low;
    static constexpr auto Fields() { return std::tuple{OV_AI_FIELD(ResponseTextParam, verbosity)}; }
    OV_AI_RECORD(ResponseTextParam)
};

struct CreateResponseRequest {
    InputParam input;
    uint32_t max_output_tokens = 0;
    std::string model;
    // An empty list means no reasoning setting, while one entry with effort None is a setting of
    // its own. In the same way temperature {} is not temperature {0}. The type does not stop a
    // second entry, so the one-element limit is up to the code that fills the list.
    std::vector<Reasoning> reasoning;
    ServiceTier service_tier = ServiceTier::Auto;
    std::vector<float> temperature;
    ResponseTextParam text;
    std::vector<float> top_p;

    static constexpr auto Fields()
    {
        return std::tuple{OV_AI_FIELD(CreateResponseRequest, input),     OV_AI_FIELD(CreateResponseRequest, max_output_tokens),
                          OV_AI_FIELD(CreateResponseRequest, model),     OV_AI_FIELD(CreateResponseRequest, reasoning),
                          OV_AI_FIELD(CreateResponseRequest, service_tier), OV_AI_FIELD(CreateResponseRequest, temperature),
                          OV_AI_FIELD(CreateResponseRequest, text),      OV_AI_FIELD(CreateResponseRequest, top_p)};
    }
    OV_AI_RECORD(CreateResponseRequest)
};

struct ErrorObject {
    std::string code;
    std::string message;
    static constexpr auto Fields() { return std::tuple{OV_AI_FIELD(ErrorObject, code), OV_AI_FIELD(ErrorObject, message)}; }
    OV_AI_RECORD(ErrorObject)
};

struct OutputTextContent {
    std::string text;
    static constexpr auto Fields() { return std::tuple{OV_AI_FIELD(OutputTextContent, text)}; }
    OV_AI_RECORD(OutputTextContent)
};

/// The first output-text part of a message.
struct OutputMessage {
    OutputTextContent output_text;
    static constexpr auto Fields() { return std::tuple{OV_AI_FIELD(OutputMessage, output_text)}; }
    OV_AI_RECORD(OutputMessage)
};

// There is no kind field beside the message, so an item whose text is empty equals a default
// OutputItem.
struct OutputItem {
    OutputMessage message;
    static constexpr auto Fields() { return std::tuple{OV_AI_FIELD(OutputItem, message)}; }
    OV_AI_RECORD(OutputItem)
};

// A ResultResponse can succeed and still carry an entry in error, since the two report at
// different levels. Callers need to look at the Result first and then at this list before they use
// output.
struct Response {
    std::vector<ErrorObject> error;
    std::vector<OutputItem> output;
    static constexpr auto Fields() { return std::tuple{OV_AI_FIELD(Response, error), OV_AI_FIELD(Response, output)}; }
    OV_AI_RECORD(Response)
};

#undef OV_AI_FIELD

// Covers the records with two or more fields; the wrappers with a single field are not listed.
// When such a wrapper gains a second member, add it here so that a forgotten table entry stops the
// build.
static_assert(ai::TableComplete<SchemaMinMax>() && ai::TableComplete<SchemaEnum>() && ai::TableComplete<SchemaType>() &&
              ai::TableComplete<SchemaKeyValue>() && ai::TableComplete<ChatCompletionRequestToolMessage>() &&
              ai::TableComplete<ImageUrl>() && ai::TableComplete<ChatCompletionRequestUserMessageContentPart>() &&
              ai::TableComplete<ChatCompletionRequestUserMessageContent>() &&
              ai::TableComplete<ChatCompletionRequestMessage>() && ai::TableComplete<FunctionObject>() &&
              ai::TableComplete<ChatCompletionToolChoiceOption>() && ai::TableComplete<ChatCompletionRequest>() &&
              ai::TableComplete<FunctionCall>() && ai::TableComplete<ChatCompletionResponseMessage>() &&
              ai::TableComplete<ChatChoice>() && ai::TableComplete<CompletionUsage>() &&
              ai::TableComplete<CreateChatCompletionResponse>() && ai::TableComplete<CreateResponseRequest>() &&
              ai::TableComplete<ErrorObject>() && ai::TableComplete<Response>());

// ---- Result wrappers

using ResultCreateChatCompletionResponse = Result<CreateChatCompletionResponse>;
using ResultResponse = Result<Response>;

} // namespace api
