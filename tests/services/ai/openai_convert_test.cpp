// Chat, schema and Responses conversions: request bodies compared as JSON text (keys in byte
// order), answers and stream chunks read from the wire and converted.

#include "services/ai/openai_convert.h"

#include <gtest/gtest.h>

#include <limits>

namespace api::providers::openai {
namespace {

// Builds a user message in the plain-text form. Only the kind and the text are set, and the
// content kind keeps its default, which the tests below show rendered as a bare JSON string. Tests
// that need a broken message take this one and overwrite a single kind field.
ChatCompletionRequestMessage UserText(std::string text)
{
    ChatCompletionRequestMessage m;
    m.obj_type = ChatCompletionRequestMessageType::User;
    m.User.content.Text = std::move(text);
    return m;
}

// Renders a request for comparison with expected JSON text. It uses EXPECT because gtest's ASSERT
// macros return without a value and so cannot be used in a function that returns a string. On an
// error it returns an empty text instead of reading the missing value, so the caller's comparison
// fails as well.
std::string Body(const ChatCompletionRequest& request)
{
    auto body = ChatRequestJson(request);
    EXPECT_TRUE(body.has_value()) << body.err_to_string();
    return body.has_value() ? body.value().dump() : "";
}

// Each row sends the same request and changes just the model name, so a difference between bodies
// comes from the family chosen by name.
TEST(ChatRequest, ModelFamiliesChooseLimitTemperatureAndReasoning)
{
    struct CCase {
        const char* model;
        const char* effort;  // null: the gpt-4 and gpt-3.5 families
    };
    // The rows mark the edges of the name matching. "my-gpt-3.5-turbo-finetune" shows that the
    // older families are found inside a longer name, and "GPT-4o" that case matters.
    // "gpt-5.1-codex" still counts as gpt-5.1 and gets "none", while "gpt-5.1x" does not and falls
    // to "low", the effort that unrecognised names such as "local-gemma-3" also get.
    const CCase cases[] = {
        {"gpt-4o-mini", nullptr},
        {"my-gpt-3.5-turbo-finetune", nullptr},
        {"gpt-5", "minimal"},
        {"gpt-5-mini", "minimal"},
        {"gpt-5.1", "none"},
        {"gpt-5.2", "none"},
        {"gpt-5.1-codex", "none"},
        {"gpt-5.3", "low"},
        {"gpt-5.1x", "low"},
        {"o3", "low"},
        {"GPT-4o", "low"},
        {"local-gemma-3", "low"},
        {"gpt-5-chat-latest", "minimal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        ChatCompletionRequest request;
        request.messages.push_back(UserText("hi"));
        request.model = c.model;
        request.max_tokens = 7;
        request.temperature = 0.7f;
        // An integer is assigned here, yet the bodies hold 1.0, since the value is rendered as a
        // float.
        request.top_p = 1;
        // Both tool settings are filled in while the request carries no tools. The expected bodies
        // have neither a tool_choice nor a parallel_tool_calls key.
        request.tool_choice.option = ChatCompletionToolChoiceOptionType::Required;
        request.parallel_tool_calls = true;
        std::string expected;
        // The older families take max_tokens and the temperature. The others get the same limit of
        // 7 as max_completion_tokens, lose the temperature of 0.7, and gain reasoning_effort and
        // verbosity.
        if (!c.effort) {
            expected = R"({"frequency_penalty":0.0,"max_tokens":7,"messages":[{"content":"hi","role":"user"}],"model":")" +
                       std::string(c.model) + R"(","presence_penalty":0.0,"temperature":0.7,"top_p":1.0})";
        } else {
            expected = R"({"frequency_penalty":0.0,"max_completion_tokens":7,"messages":[{"content":"hi","role":"user"}],"model":")" +
                       std::string(c.model) + R"(","presence_penalty":0.0,"reasoning_effort":")" + c.effort +
                       R"(","top_p":1.0,"verbosity":"low"})";
        }
        EXPECT_EQ(Body(request), expected);
        // json_string must give the very text that ChatRequestJson gives, so the two paths cannot
        // drift apart unnoticed.
        EXPECT_EQ(request.json_string(), expected);
    }
}

// One request holds every message kind plus two out-of-range inner kinds, so the body also proves
// that messages and content parts keep their order.
TEST(ChatRequest, MessagesOfEveryKind)
{
    ChatCompletionRequest request;
    request.model = "gpt-4o";
    ChatCompletionRequestMessage system;
    system.obj_type = ChatCompletionRequestMessageType::System;
    system.System.content = "be brief";
    // A message has room for all kinds at once and obj_type picks the one that is rendered. The
    // fields marked "ignored" in this test are filled so that reading the wrong one would show up
    // in the body.
    system.User.content.Text = "ignored";
    ChatCompletionRequestMessage user;
    user.obj_type = ChatCompletionRequestMessageType::User;
    user.User.content.obj_type = ChatCompletionRequestUserMessageContentType::Array;
    user.User.content.Text = "ignored";
    ChatCompletionRequestUserMessageContentPart text;
    // This part leaves obj_type unset, and the expected body shows that the default is the text
    // form, so the image address set next to it must not appear.
    text.text.text = "look";
    text.image_url.image_url.url = "ignored";
    ChatCompletionRequestUserMessageContentPart high;
    high.obj_type = ChatCompletionRequestMessageContentPartType::ImageUrl;
    high.image_url.image_url = {"https://i/1.png", ImageDetail::High};
    ChatCompletionRequestUserMessageContentPart odd = high;
    // An image detail outside the enum is not an error: it is written as "auto". The part is
    // otherwise a copy of the one before, so only the detail differs.
    odd.image_url.image_url.detail = ImageDetail(9);
    user.User.content.Array = {text, high, odd};
    ChatCompletionRequestMessage assistant;
    // No content is set for the assistant, and the body must still hold "content":"" and not leave
    // the key out.
    assistant.obj_type = ChatCompletionRequestMessageType::Assistant;
    ChatCompletionRequestMessage tool;
    tool.obj_type = ChatCompletionRequestMessageType::Tool;
    tool.Tool = {"42", "call_1"};
    ChatCompletionRequestMessage oddContent = UserText("plain");
    // An unknown content kind falls back to the plain text, so this message renders as "plain". An
    // unknown message kind is treated more strictly, as OutOfRangeKindIsAnErrorOfTheCall shows.
    oddContent.User.content.obj_type = ChatCompletionRequestUserMessageContentType(7);
    request.messages = {system, user, assistant, tool, oddContent};
    // The limit, temperature and top_p were never set, and their zero defaults are written out and
    // not omitted. The text is one literal: the compiler joins the adjacent raw strings, so each
    // piece has to end exactly where the next one continues.
    EXPECT_EQ(Body(request),
              R"({"frequency_penalty":0.0,"max_tokens":0,"messages":[{"content":"be brief","role":"system"},)"
              R"({"content":[{"text":"look","type":"text"},{"image_url":{"detail":"high","url":"https://i/1.png"},"type":"image_url"},)"
              R"({"image_url":{"detail":"auto","url":"https://i/1.png"},"type":"image_url"}],"role":"user"},)"
              R"({"content":"","role":"assistant"},{"content":"42","role":"tool","tool_call_id":"call_1"},)"
              R"({"content":"plain","role":"user"}],"model":"gpt-4o","presence_penalty":0.0,"temperature":0.0,"top_p":0.0})");
}

TEST(ChatRequest, OutOfRangeKindIsAnErrorOfTheCall)
{
    ChatCompletionRequest request;
    request.model = "gpt-5";
    request.messages.push_back(UserText("x"));
    // The message is valid up to here and only its kind is overwritten, so the error can have no
    // other cause. The number 4 has to come back in the error text.
    request.messages.back().obj_type = ChatCompletionRequestMessageType(4);
    auto body = ChatRequestJson(request);
    ASSERT_FALSE(body.has_value());
    EXPECT_EQ(body.err_to_string(), "invalid request: message kind 4 is out of range");
    // json_string returns a plain string and has no error channel, so the same failure arrives as
    // a JSON object with an "error" key. Callers of json_string must look for that key.
    EXPECT_EQ(request.json_string(), R"({"error":"invalid request: message kind 4 is out of range"})");
}

TEST(ChatRequest, FloatsAreShortestAndNonFiniteIsNull)
{
    struct CCase {
        float value;
        const char* text;
    };
    // A float widened to double before printing would turn 0.1f into 0.10000000149011612. The rows
    // demand the shortest digits that still identify the float, so one third needs eight of them:
    // 0.33333334. JSON has no notation for infinity or NaN, which is why both become null.
    const CCase cases[] = {{0.1f, "0.1"},
                           {0.7f, "0.7"},
                           {1.0f / 3.0f, "0.33333334"},
                           {-2.5f, "-2.5"},
                           {1e-8f, "1e-08"},
                           {std::numeric_limits<float>::infinity(), "null"},
                           {std::numeric_limits<float>::quiet_NaN(), "null"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatJson(c.value).dump(), c.text);
    }
}

TEST(ToolConversions, ToolsAndChoices)
{
    ChatCompletionTool tool;
    tool.function.name = "open";
    // An object schema without properties gives parameters that hold just additionalProperties and
    // type. The description was left empty and still appears as "", and "strict":true is written
    // although the test never sets it.
    tool.function.parameters.type_ = SchemaTypeName::Object;
    auto json = ToolJson(tool);
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(json.value().dump(),
              R"({"function":{"description":"","name":"open","parameters":{"additionalProperties":false,"type":"object"},"strict":true},"type":"function"})");
    struct CCase {
        ChatCompletionToolChoiceOptionType option;
        const char* text;
    };
    // The three simple options render as bare strings, and only Named becomes an object. The value
    // 9 stands outside the enum and falls back to "auto" instead of failing.
    const CCase cases[] = {{ChatCompletionToolChoiceOptionType::None, R"("none")"},
                           {ChatCompletionToolChoiceOptionType::Auto, R"("auto")"},
                           {ChatCompletionToolChoiceOptionType::Required, R"("required")"},
                           {ChatCompletionToolChoiceOptionType::Named, R"({"function":{"name":"f"},"type":"function"})"},
                           {ChatCompletionToolChoiceOptionType(9), R"("auto")"}};
    for (const auto& c : cases) {
        // The function name "f" is supplied for every option, so the rows also prove that the
        // other options do not let it through.
        ChatCompletionToolChoiceOption choice{c.option, {{"f"}}};
        EXPECT_EQ(ToolChoiceJson(choice).dump(), c.text);
    }
}

// Gives a schema with only its type set. The tables build on it so that each case adds just the
// fields it is about.
SchemaType Schema(SchemaTypeName type)
{
    SchemaType s;
    s.type_ = type;
    return s;
}

// Each schema isolates one rendering rule. Note that additionalProperties is written as false for
// every type, strings and numbers included, not just for objects.
TEST(Schemas, RenderingTable)
{
    SchemaType described = Schema(SchemaTypeName::String);
    described.description = "file path";
    described.format = "uri";
    SchemaType bounded = Schema(SchemaTypeName::Integer);
    // The first member is the flag that switches the bounds on, followed by the minimum and the
    // maximum.
    bounded.minMax = {true, -5, 10};
    SchemaType unbounded = bounded;
    // With the flag off, the copied -5 and 10 are still stored but neither bound may be rendered.
    // The numbers alone therefore never decide whether bounds are written.
    unbounded.minMax.setMinMax = false;
    SchemaType object = Schema(SchemaTypeName::Object);
    // The properties are listed as b, then a, on purpose. The dumped "properties" object sorts its
    // keys to a, b, while "required" is an array and must keep the given order, ["b","a"].
    object.properties.properties = {{"b", Schema(SchemaTypeName::Boolean)}, {"a", Schema(SchemaTypeName::Number)}};
    SchemaType array = Schema(SchemaTypeName::Array);
    // Two item schemas are given, but "items" renders as a single schema, the first one. The
    // integer schema must not appear.
    array.items.items = {Schema(SchemaTypeName::String), Schema(SchemaTypeName::Integer)};
    SchemaType both = Schema(SchemaTypeName::Integer);
    // Both lists of allowed values are filled here, and the integer schema writes the numbers
    // [1,2] and drops the strings.
    both.enumValues = {{1, 2}, {"x", "y"}};
    SchemaType strings = Schema(SchemaTypeName::String);
    strings.enumValues.strings = {"x", "y"};
    SchemaType nested = Schema(SchemaTypeName::Object);
    // Puts the array schema inside an object, so the render has to recurse through two levels: the
    // property "list" and its items.
    nested.properties.properties = {{"list", array}};

    const std::pair<SchemaType, const char*> cases[] = {
        {Schema(SchemaTypeName::Object), R"({"additionalProperties":false,"type":"object"})"},
        {described, R"({"additionalProperties":false,"description":"file path","format":"uri","type":"string"})"},
        {bounded, R"({"additionalProperties":false,"maximum":10,"minimum":-5,"type":"integer"})"},
        {unbounded, R"({"additionalProperties":false,"type":"integer"})"},
        {object, R"({"additionalProperties":false,"properties":{"a":{"additionalProperties":false,"type":"number"},)"
                 R"("b":{"additionalProperties":false,"type":"boolean"}},"required":["b","a"],"type":"object"})"},
        {array, R"({"additionalProperties":false,"items":{"additionalProperties":false,"type":"string"},"type":"array"})"},
        {both, R"({"additionalProperties":false,"enum":[1,2],"type":"integer"})"},
        {strings, R"({"additionalProperties":false,"enum":["x","y"],"type":"string"})"},
        {nested, R"({"additionalProperties":false,"properties":{"list":{"additionalProperties":false,"items":)"
                 R"({"additionalProperties":false,"type":"string"},"type":"array"}},"required":["list"],"type":"object"})"},
    };
    for (const auto& [schema, text] : cases) {
        SCOPED_TRACE(text);
        auto rendered = RenderSchema(schema);
        ASSERT_TRUE(rendered.has_value());
        EXPECT_EQ(rendered.value().dump(), text);
    }
}

TEST(Schemas, OutOfRangeTypeAnywhereIsAnError)
{
    SchemaType object = Schema(SchemaTypeName::Object);
    // The bad type sits one level down in a property of a valid object. The failure has to travel
    // up through the outer render, and its text names the value 6 but not the property "deep".
    object.properties.properties = {{"deep", Schema(SchemaTypeName(6))}};
    auto rendered = RenderSchema(object);
    ASSERT_FALSE(rendered.has_value());
    EXPECT_EQ(rendered.err_to_string(), "invalid request: schema type 6 is out of range");
}

TEST(ChatAnswers, ResponsesConvert)
{
    struct CCase {
        const char* wire;
        CreateChatCompletionResponse expected;
    };
    // An expected value reads as choices, then usage, and a choice as index, message (content,
    // tool calls, role) and finish reason. The older words map onto the newer ones: role
    // "function" becomes Tool and "function_call" becomes ToolCalls. Null or absent content
    // becomes an empty text, an absent finish_reason becomes Null, and usage that is null or
    // absent becomes zeros. The ids of the answer and of the tool call are not kept.
    const CCase cases[] = {
        {R"({"id":"x","choices":[{"index":0,"message":{"role":"assistant","content":"hi"},"finish_reason":"stop"}],
            "usage":{"prompt_tokens":1,"completion_tokens":2,"total_tokens":3}})",
         {{{0, {"hi", {}, Role::Assistant}, FinishReason::Stop}}, {1, 2, 3}}},
        {R"({"choices":[{"index":1,"message":{"role":"function","content":null,"tool_calls":[
            {"id":"c","type":"function","function":{"name":"f","arguments":"{}"}}]},"finish_reason":"function_call"},
            {"index":2,"message":{"role":"user"}}]})",
         {{{1, {"", {{{"f", "{}"}}}, Role::Tool}, FinishReason::ToolCalls}, {2, {"", {}, Role::User}, FinishReason::Null}}, {}}},
        {R"({"choices":[{"index":0,"message":{"role":"system"},"finish_reason":"length"},
            {"index":0,"message":{"role":"tool"},"finish_reason":"content_filter"}],"usage":null})",
         {{{0, {"", {}, Role::System}, FinishReason::Length}, {0, {"", {}, Role::Tool}, FinishReason::ContentFilter}}, {}}},
    };
    for (const auto& c : cases) {
        // Reading and converting are separate steps. Bad wire text is refused by the read, and
        // ToChatResponse returns its result directly, with no error to check.
        auto read = ai::ReadJson<WireChatResponse>(c.wire);
        ASSERT_TRUE(read.has_value()) << read.err_to_string();
        EXPECT_EQ(ToChatResponse(read.value()), c.expected);
    }
}

TEST(ChatAnswers, ChunksConvert)
{
    struct CCase {
        const char* wire;
        CreateChatCompletionResponse expected;
    };
    // A delta without a role converts to Role::System, so the role of a later chunk says nothing
    // about who is speaking. The argument text {"a is an incomplete piece of JSON and is passed on
    // as it came. The usage chunk has no choices at all, and a tool call that carries only an id
    // still yields one call, with empty name and arguments.
    const CCase cases[] = {
        {R"({"choices":[{"index":0,"delta":{"tool_calls":[{"index":0,"function":{"arguments":"{\"a"}}]}}]})",
         {{{0, {"", {{{"", "{\"a"}}}, Role::System}, FinishReason::Null}}, {}}},
        {R"({"choices":[{"index":0,"delta":{"role":"assistant","content":"He"},"finish_reason":null}]})",
         {{{0, {"He", {}, Role::Assistant}, FinishReason::Null}}, {}}},
        {R"({"choices":[],"usage":{"prompt_tokens":4,"completion_tokens":5,"total_tokens":9}})", {{}, {4, 5, 9}}},
        {R"({"choices":[{"index":3,"delta":{"tool_calls":[{"index":0,"id":"c"}]},"finish_reason":"tool_calls"}]})",
         {{{3, {"", {{}}, Role::System}, FinishReason::ToolCalls}}, {}}},
    };
    for (const auto& c : cases) {
        auto read = ai::ReadJson<WireChunk>(c.wire);
        ASSERT_TRUE(read.has_value()) << read.err_to_string();
        EXPECT_EQ(ToChatChunk(read.value()), c.expected);
    }
}

TEST(ChatAnswers, UnknownWordsFailTheRead)
{
    // The first two rows hold an unknown role and an unknown finish reason, and the third has no
    // message. All three are valid JSON, so it is the typed read that has to refuse them.
    for (const char* wire : {R"({"choices":[{"index":0,"message":{"role":"robot"}}]})",
                             R"({"choices":[{"index":0,"message":{"role":"user"},"finish_reason":"tired"}]})",
                             R"({"choices":[{"index":0}]})"}) {
        SCOPED_TRACE(wire);
        EXPECT_FALSE(ai::ReadJson<WireChatResponse>(wire).has_value());
    }
}

TEST(ResponsesRequest, BodyTable)
{
    struct CCase {
        CreateResponseRequest request;
        const char* body;
    };
    // The braced lists act as optional values: an empty one leaves its key out, and otherwise the
    // first element counts, so {Minimal, High} gives "minimal" and {0.5f, 1} gives 0.5. Values
    // outside an enum fall back without an error: tier 7 to "default", verbosity 9 and effort 5 to
    // "medium". A limit of 0 is still written.
    CCase cases[] = {
        {{{"hello"}, 0, "gpt-5", {}, ServiceTier::Auto, {}, {Verbosity::Low}, {}},
         R"({"input":"hello","max_output_tokens":0,"model":"gpt-5","service_tier":"auto","text":{"format":{"type":"text"},"verbosity":"low"}})"},
        {{{"q"}, 9, "m", {{ReasoningEffort::Minimal}, {ReasoningEffort::High}}, ServiceTier(7), {0.5f, 1}, {Verbosity(9)}, {0.25f}},
         R"({"input":"q","max_output_tokens":9,"model":"m","reasoning":{"effort":"minimal"},"service_tier":"default",)"
         R"("temperature":0.5,"text":{"format":{"type":"text"},"verbosity":"medium"},"top_p":0.25})"},
        {{{"q"}, 1, "m", {{ReasoningEffort(5)}}, ServiceTier::Priority, {}, {Verbosity::High}, {}},
         R"({"input":"q","max_output_tokens":1,"model":"m","reasoning":{"effort":"medium"},"service_tier":"priority",)"
         R"("text":{"format":{"type":"text"},"verbosity":"high"}})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResponseRequestJson(c.request).dump(), c.body);
}

TEST(ResponsesRequest, OlderFamiliesLoseLimitAndVerbosity)
{
    // The same kind of name matching as for chat requests: "my-gpt-3.5" matches in the middle of
    // the name, and "GPT-4" does not match because of its case.
    const std::pair<const char*, bool> cases[] = {
        {"gpt-4o-mini", true}, {"my-gpt-3.5", true}, {"gpt-5", false}, {"GPT-4", false}};
    for (const auto& [model, bTrimmed] : cases) {
        SCOPED_TRACE(model);
        CreateResponseRequest request;
        request.model = model;
        ai::Json body = ResponseRequestJson(request);
        // TrimForModel changes the body in place after it has been built, so it has to run on the
        // finished JSON and before the body is sent.
        TrimForModel(body, model);
        EXPECT_EQ(body.contains("max_output_tokens"), !bTrimmed);
        EXPECT_EQ(body["text"].contains("verbosity"), !bTrimmed);
        // Only verbosity may leave the "text" object. The format beside it has to survive for both
        // kinds of model.
        EXPECT_TRUE(body["text"].contains("format"));
    }
}

TEST(ResponsesAnswer, ConversionTable)
{
    struct CCase {
        const char* wire;
        Response expected;
    };
    // Only items of type "message" reach the result, so the reasoning item and the function call
    // vanish. Of several texts in a message the first is kept: "Hi" stays and "second" is dropped.
    // A refusal still yields a message, with an empty text. Error codes are carried as text, so a
    // code nobody has listed, such as "brand_new_code", passes through unchanged.
    const CCase cases[] = {
        {R"({"id":"r","output":[{"type":"reasoning","content":[{"type":"reasoning_text","text":"t"}],"summary":[]},
            {"type":"message","role":"assistant","content":[{"type":"output_text","text":"Hi","annotations":[]},
            {"type":"output_text","text":"second"}]}],"error":null})",
         {{}, {{{{"Hi"}}}}}},
        {R"({"output":[{"type":"message","content":[{"type":"refusal","refusal":"no"}]},{"type":"function_call","name":"f"}]})",
         {{}, {{{{""}}}}}},
        {R"({"output":[],"error":{"code":"rate_limit_exceeded","message":"slow down"}})",
         {{{"rate_limit_exceeded", "slow down"}}, {}}},
        {R"({"output":[],"error":{"code":"brand_new_code","message":"m"}})", {{{"brand_new_code", "m"}}, {}}},
    };
    for (const auto& c : cases) {
        auto parsed = ai::ParseJson(c.wire);
        ASSERT_TRUE(parsed.has_value());
        auto read = ReadWireResponse(parsed.value());
        ASSERT_TRUE(read.has_value()) << read.err_to_string();
        EXPECT_EQ(ToResponse(read.value()), c.expected);
    }
    // These texts parse as JSON but have the wrong shape: no output, an output item without a
    // type, and an array where an object belongs. The parse must therefore succeed and
    // ReadWireResponse must fail.
    for (const char* wire : {R"({"error":null})", R"({"output":[{"content":[]}]})", R"([])"}) {
        auto parsed = ai::ParseJson(wire);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_FALSE(ReadWireResponse(parsed.value()).has_value()) << wire;
    }
}

TEST(Records, PrintNamesFieldsAndOutOfRangeValues)
{
    // Role(9) has no name to print and must appear as the bare number 9, while the valid finish
    // reason prints as the word Stop.
    ChatChoice choice{2, {"x", {}, Role(9)}, FinishReason::Stop};
    std::ostringstream os;
    os << choice;
    EXPECT_EQ(os.str(), R"(ChatChoice { index: 2, message: ChatCompletionResponseMessage { content: "x", tool_calls: [], role: 9 }, finish_reason: Stop })");
}

} // namespace
} // namespace api::providers::openai
