// The AI records: strict JSON reading from the field tables (missing, repeated and mistyped
// keys, nesting, the role enumeration, null handling), the diagnostic print and equality.

#include "services/ai/provider_records.h"
#include "services/ai/records.h"

#include <gtest/gtest.h>

#include <sstream>

namespace api {
namespace {

namespace google = providers::google;
namespace anthropic = providers::anthropic;
namespace deepseek = providers::deepseek;

template <class T>
std::string ReadError(std::string_view text)
{
    auto read = ai::ReadJson<T>(text);
    EXPECT_FALSE(read.has_value()) << text;
    return read.has_value() ? std::string() : read.err_to_string();
}

template <class T>
std::string Printed(const T& v)
{
    std::ostringstream os;
    os << v;
    return os.str();
}

TEST(AiRecordsRead, RefusesWhatTheTableDoesNotAllow)
{
    struct CCase {
        const char* name;
        std::string (*read)(std::string_view);
        const char* text;
        const char* error;  // the whole message
    };
    const CCase cases[] = {
        {"missing_required", ReadError<GoogleFile>, R"({"name":"files/a"})", "missing field `displayName`"},
        {"repeated_listed_key", ReadError<GoogleFile>, R"({"name":"a","displayName":"b","name":"c"})",
         "duplicate field `name`"},
        {"repeated_thrice", ReadError<GoogleFile>, R"({"name":"a","name":"b","displayName":"d","name":"c"})",
         "duplicate field `name`"},
        {"nested_repeat", ReadError<google::GoogleListModelsResponse>,
         R"({"models":[{"name":"a"},{"name":"b","x":1,"name":"c"}]})", "duplicate field `name` at models[1]"},
        {"null_for_text", ReadError<GoogleDocument>, R"({"name":null,"displayName":"d"})",
         "invalid type: null, expected a string at name"},
        {"array_for_record", ReadError<anthropic::AnthropicListModelsResponse>, R"([{"data":[]}])",
         "invalid type: a sequence, expected struct AnthropicListModelsResponse"},
        {"nested_path", ReadError<google::GoogleListModelsResponse>, R"({"models":[{"name":"a"},{"name":3}]})",
         "invalid type: an integer, expected a string at models[1].name"},
        {"missing_list", ReadError<google::GoogleListModelsResponse>, R"({"other":[]})", "missing field `models`"},
        {"model_without_created_at", ReadError<anthropic::AnthropicListModelsResponse>,
         R"({"data":[{"id":"m"}],"has_more":false})", "missing field `created_at` at data[0]"},
        {"role_outside_list", ReadError<google::GoogleContent>, R"({"role":"system","parts":[]})",
         "unknown variant `system` of enum GoogleContentRole, expected variant identifier `user` or `model` at role"},
        {"role_not_text", ReadError<google::GoogleContent>, R"({"role":1})",
         "invalid type: an integer, expected enum GoogleContentRole at role"},
        {"done_null", ReadError<google::GoogleImportFileOperationInternal>, R"({"name":"op","done":null})",
         "invalid type: null, expected a boolean at done"},
        {"error_without_message", ReadError<google::GoogleImportFileOperationInternal>,
         R"({"name":"op","done":true,"error":{"code":3}})", "missing field `message` at error"},
        {"gemini_answer_without_candidates", ReadError<google::GoogleGenerateContentResponse>, R"({})",
         "missing field `candidates`"},
        {"negative_u32", ReadError<Model>, R"({"id":"m","created":-1})", "invalid value: integer `-1`, expected u32 at created"},
        {"wide_u32", ReadError<Model>, R"({"id":"m","created":4294967296})",
         "invalid value: integer `4294967296`, expected u32 at created"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read(c.text), c.error);
    }
}

TEST(AiRecordsRead, ParseErrorsCarryLineAndColumn)
{
    for (const char* text : {"{\"name\":\"a\",\n\"displayName\":}", "{\"name\":\"a\",\"displayName\":\"b\"} x", ""}) {
        SCOPED_TRACE(text);
        const std::string error = ReadError<GoogleFile>(text);
        EXPECT_NE(error.find("line "), std::string::npos);
        EXPECT_NE(error.find("column "), std::string::npos);
        EXPECT_EQ(error.find("[json.exception"), std::string::npos);
    }
}

TEST(AiRecordsRead, ReadsListedKeysAndIgnoresTheRest)
{
    // Unlisted keys, repeated unlisted keys and nested unknown values are skipped.
    auto models = ai::ReadJson<google::GoogleListModelsResponse>(
        R"({"models":[{"name":"models/a","version":"1","x":[1,{"y":null}],"x":2}],"nextPageToken":"t","extra":{}})");
    ASSERT_TRUE(models.has_value()) << models.err_to_string();
    EXPECT_EQ(models.value().models, (std::vector<google::GoogleModel>{{"models/a"}}));

    auto op = ai::ReadJson<google::GoogleUploadToFileSearchStoreOperationInternal>(
        R"({"name":"op/1","response":{"parent":"s","documentName":"d","@type":"t"},"error":null})");
    ASSERT_TRUE(op.has_value()) << op.err_to_string();
    EXPECT_FALSE(op.value().done);
    EXPECT_EQ(op.value().response, (GoogleUploadToFileSearchStoreResponse{"s", "d"}));
    EXPECT_FALSE(op.value().error.has_value());

    auto stores = ai::ReadJson<google::GoogleListFileSearchStoresResponse>(R"({"nextPageToken":null})");
    ASSERT_TRUE(stores.has_value());
    EXPECT_TRUE(stores.value().file_search_stores.empty());
    EXPECT_FALSE(stores.value().next_page_token.has_value());

    // A missing or null answer text reads as no text, never as a failure.
    auto choice = ai::ReadJson<deepseek::DeepseekChatResponse>(R"({"choices":[{"message":{"content":null}},{"index":1}]})");
    ASSERT_TRUE(choice.has_value()) << choice.err_to_string();
    ASSERT_EQ(choice.value().choices.size(), 2u);
    EXPECT_FALSE(choice.value().choices[0].message->content.has_value());
    EXPECT_FALSE(choice.value().choices[1].message.has_value());

    auto content = ai::ReadJson<google::GoogleGenerateContentResponse>(
        R"({"candidates":[{"content":{"role":"model","parts":[{"text":"a"},{"thought":true},{"text":"b"}]},"finishReason":"STOP"}]})");
    ASSERT_TRUE(content.has_value()) << content.err_to_string();
    const auto& parts = content.value().candidates[0].content->parts;
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].text, "a");
    EXPECT_FALSE(parts[1].text.has_value());
    EXPECT_EQ(content.value().candidates[0].content->role, google::GoogleContentRole::Model);

    auto model = ai::ReadJson<Model>(R"({"id":"gpt","object":"model"})");
    ASSERT_TRUE(model.has_value());
    EXPECT_EQ(model.value(), (Model{"gpt", 0}));
}

TEST(AiRecordsPrint, NamesFieldsInOrderAndEnumerations)
{
    VectorStore store{"vs_1", VectorStoreStatus::Completed, {1, 2, 3, 4, 10}, 0, 1700000000};
    EXPECT_EQ(Printed(store),
              "VectorStore { id: \"vs_1\", status: Completed, file_counts: VectorStoreFileCounts { in_progress: 1, "
              "completed: 2, failed: 3, cancelled: 4, total: 10 }, expires_at: 0, created_at: 1700000000 }");
    EXPECT_EQ(Printed(MoveCursor{static_cast<Direction>(42), 3}), "MoveCursor { direction_type: 42, repeat_count: 3 }");
    EXPECT_EQ(Printed(VectorStoreFile{"f\n\"1\"", {"x"}, VectorStoreFileStatus::Failed}),
              "VectorStoreFile { id: \"f\\x0a\\\"1\\\"\", last_error: [\"x\"], status: Failed }");
    EXPECT_EQ(Printed(InputSource{"a.txt", {1, 255}}), "InputSource { filename: \"a.txt\", bytes: [1, 255] }");
    EXPECT_EQ(Printed(anthropic::AnthropicListModelsResponse{{}, true, std::nullopt}),
              "AnthropicListModelsResponse { data: [], has_more: true, last_id: null }");
}

TEST(AiRecordsEquality, EveryFieldCounts)
{
    const GoogleImportFileOperation base{"op", true, {"doc"}, {"bad"}};
    GoogleImportFileOperation other = base;
    EXPECT_EQ(other, base);
    const std::vector<void (*)(GoogleImportFileOperation&)> changes = {
        [](GoogleImportFileOperation& v) { v.name += "x"; },
        [](GoogleImportFileOperation& v) { v.has_error = false; },
        [](GoogleImportFileOperation& v) { v.response.document_name.clear(); },
        [](GoogleImportFileOperation& v) { v.error.message.clear(); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        GoogleImportFileOperation changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base);
    }
    CreateImageRequest image{"cat", "m", ImageQuality::High, ImageSize::S1024x1792};
    CreateImageRequest copy = image;
    image.prompt = "dog";
    EXPECT_EQ(copy.prompt, "cat");
    EXPECT_NE(copy, image);
}

} // namespace
} // namespace api
