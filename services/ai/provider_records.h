/*
 * Declares the shapes into which provider JSON answers are decoded, grouped by provider namespace.
 * Each record carries a Fields table pairing members with JSON keys, and nested records are read
 * through their own tables, so reading one response record fills the whole tree. Optional members
 * keep "absent" apart from a value. An assertion closing each namespace ties the tables to the
 * members.
 */
#pragma once
// The providers' JSON answers as the clients read them (never crossing the bridge): Gemini,
// Anthropic, DeepSeek and OpenAI-compatible. Keys not listed are ignored; a listed key given
// twice fails the read; required keys must be present.

#include "services/ai/json_read.h"
#include "services/ai/records.h"

#include <optional>
#include <string>
#include <vector>

namespace api::providers::google {

struct GoogleModel {
    std::string name;

    // The arguments are the member's name, its pointer, the JSON key and whether that key must be
    // present; without the last, a missing key leaves the member at its default.
    static constexpr auto Fields() { return std::tuple{ai::Field("name", &GoogleModel::name, "name", true)}; }
    OV_AI_RECORD(GoogleModel)
};

// The key must be there, but an empty array is a valid answer with no models.
struct GoogleListModelsResponse {
    std::vector<GoogleModel> models;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("models", &GoogleListModelsResponse::models, "models", true)};
    }
    OV_AI_RECORD(GoogleListModelsResponse)
};

// The answer wraps the file in an outer object, so a bare file object without the "file" key fails
// the read.
struct GoogleUploadFileResponse {
    GoogleFile file;

    static constexpr auto Fields() { return std::tuple{ai::Field("file", &GoogleUploadFileResponse::file, "file", true)}; }
    OV_AI_RECORD(GoogleUploadFileResponse)
};

/// A page of stores; a null or absent token means no further page.
struct GoogleListFileSearchStoresResponse {
    // Not required: a page without "fileSearchStores" leaves the list empty instead of failing.
    std::vector<GoogleFileSearchStore> file_search_stores;
    std::optional<std::string> next_page_token;

    static constexpr auto Fields()
    {
        return std::tuple{
            ai::Field("file_search_stores", &GoogleListFileSearchStoresResponse::file_search_stores, "fileSearchStores"),
            ai::Field("next_page_token", &GoogleListFileSearchStoresResponse::next_page_token, "nextPageToken")};
    }
    OV_AI_RECORD(GoogleListFileSearchStoresResponse)
};

// A page can hold no documents and still carry a token, so an empty list alone does not mark the
// last page.
struct GoogleListDocumentsResponse {
    std::vector<GoogleDocument> documents;
    std::optional<std::string> next_page_token;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("documents", &GoogleListDocumentsResponse::documents, "documents"),
                          ai::Field("next_page_token", &GoogleListDocumentsResponse::next_page_token, "nextPageToken")};
    }
    OV_AI_RECORD(GoogleListDocumentsResponse)
};

// Only the message is kept; an error object without one fails the read of the operation around it.
struct GoogleOperationErrorInternal {
    std::string message;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("message", &GoogleOperationErrorInternal::message, "message", true)};
    }
    OV_AI_RECORD(GoogleOperationErrorInternal)
};

/// A long-running operation; "done" absent reads as false, null fails.
struct GoogleImportFileOperationInternal {
    std::string name;
    bool done = false;
    // Nothing in the record makes `response` and `error` exclusive or ties them to `done`:
    // {"name": "x"} reads as not done, with both empty.
    std::optional<GoogleImportFileOperationResponse> response;
    std::optional<GoogleOperationErrorInternal> error;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("name", &GoogleImportFileOperationInternal::name, "name", true),
                          ai::Field("done", &GoogleImportFileOperationInternal::done, "done"),
                          ai::Field("response", &GoogleImportFileOperationInternal::response, "response"),
                          ai::Field("error", &GoogleImportFileOperationInternal::error, "error")};
    }
    OV_AI_RECORD(GoogleImportFileOperationInternal)
};

// Same shape as the import operation; only the type of `response` differs.
struct GoogleUploadToFileSearchStoreOperationInternal {
    std::string name;
    bool done = false;
    std::optional<GoogleUploadToFileSearchStoreResponse> response;
    std::optional<GoogleOperationErrorInternal> error;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("name", &GoogleUploadToFileSearchStoreOperationInternal::name, "name", true),
                          ai::Field("done", &GoogleUploadToFileSearchStoreOperationInternal::done, "done"),
                          ai::Field("response", &GoogleUploadToFileSearchStoreOperationInternal::response, "response"),
                          ai::Field("error", &GoogleUploadToFileSearchStoreOperationInternal::error, "error")};
    }
    OV_AI_RECORD(GoogleUploadToFileSearchStoreOperationInternal)
};

/// The author of a content, read from the strings "user" and "model" only.
enum class GoogleContentRole : uint8_t { User = 0, Model = 1 };
// Declared in the enumeration's own namespace, like the two functions below, so that
// argument-dependent lookup finds it.
std::span<const std::string_view> EnumValueNames(GoogleContentRole);
std::ostream& operator<<(std::ostream& os, GoogleContentRole v);
// Used for the role of GoogleContent. An unknown word fails the read of the entire answer, whereas
// an absent role is just left empty.
bool ReadValue(const ai::Json& value, GoogleContentRole& out, ai::CReadState& state);

// The one-shot answer: a missing text reads as empty (the answer is then empty, not an error).

struct GooglePart {
    std::optional<std::string> text;

    static constexpr auto Fields() { return std::tuple{ai::Field("text", &GooglePart::text, "text")}; }
    OV_AI_RECORD(GooglePart)
};

struct GoogleContent {
    std::optional<GoogleContentRole> role;
    // Missing "parts" gives an empty list, so code must not take the first part unchecked.
    std::vector<GooglePart> parts;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("role", &GoogleContent::role, "role"), ai::Field("parts", &GoogleContent::parts, "parts")};
    }
    OV_AI_RECORD(GoogleContent)
};

struct GoogleCandidate {
    std::optional<GoogleContent> content;

    static constexpr auto Fields() { return std::tuple{ai::Field("content", &GoogleCandidate::content, "content")}; }
    OV_AI_RECORD(GoogleCandidate)
};

// The way to a text runs through candidates, content, parts and text, and just "candidates" is
// required. It may be empty, and {"candidates": [{}]} reads as one candidate without content.
struct GoogleGenerateContentResponse {
    std::vector<GoogleCandidate> candidates;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("candidates", &GoogleGenerateContentResponse::candidates, "candidates", true)};
    }
    OV_AI_RECORD(GoogleGenerateContentResponse)
};

// Checked at compile time: a member added to one of these records but left out of its table stops
// the build, where it would otherwise stay at its default unnoticed. A new record has to be added
// to this list by hand.
static_assert(ai::TableComplete<GoogleModel>() && ai::TableComplete<GoogleListModelsResponse>() &&
              ai::TableComplete<GoogleUploadFileResponse>() && ai::TableComplete<GoogleListFileSearchStoresResponse>() &&
              ai::TableComplete<GoogleListDocumentsResponse>() && ai::TableComplete<GoogleOperationErrorInternal>() &&
              ai::TableComplete<GoogleImportFileOperationInternal>() &&
              ai::TableComplete<GoogleUploadToFileSearchStoreOperationInternal>() && ai::TableComplete<GooglePart>() &&
              ai::TableComplete<GoogleContent>() && ai::TableComplete<GoogleCandidate>() &&
              ai::TableComplete<GoogleGenerateContentResponse>());

} // namespace api::providers::google

namespace api::providers::anthropic {

/// created_at: an RFC 3339 date and time.
struct AnthropicModel {
    std::string id;
    // Kept as text; its type here does not enforce a date, so whoever converts it must handle a
    // malformed one.
    std::string created_at;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("id", &AnthropicModel::id, "id", true),
                          ai::Field("created_at", &AnthropicModel::created_at, "created_at", true)};
    }
    OV_AI_RECORD(AnthropicModel)
};

/// One page of the model list.
struct AnthropicListModelsResponse {
    std::vector<AnthropicModel> data;
    // Required, so a page without it fails instead of passing for the last one.
    bool has_more = false;
    // Can be empty even when has_more is true, as nothing in the record compares the two.
    std::optional<std::string> last_id;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("data", &AnthropicListModelsResponse::data, "data", true),
                          ai::Field("has_more", &AnthropicListModelsResponse::has_more, "has_more", true),
                          ai::Field("last_id", &AnthropicListModelsResponse::last_id, "last_id")};
    }
    OV_AI_RECORD(AnthropicListModelsResponse)
};

// Both keys are optional, so a block of a kind without text still reads and does not spoil the
// rest of the answer.
struct AnthropicContentBlock {
    std::optional<std::string> type;
    std::optional<std::string> text;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("type", &AnthropicContentBlock::type, "type"),
                          ai::Field("text", &AnthropicContentBlock::text, "text")};
    }
    OV_AI_RECORD(AnthropicContentBlock)
};

// The array must be present; {"content": []} reads as an answer without blocks.
struct AnthropicCreateMessageResponse {
    std::vector<AnthropicContentBlock> content;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("content", &AnthropicCreateMessageResponse::content, "content", true)};
    }
    OV_AI_RECORD(AnthropicCreateMessageResponse)
};

static_assert(ai::TableComplete<AnthropicModel>() && ai::TableComplete<AnthropicListModelsResponse>() &&
              ai::TableComplete<AnthropicContentBlock>() && ai::TableComplete<AnthropicCreateMessageResponse>());

} // namespace api::providers::anthropic

namespace api::providers::deepseek {

/// "content" absent or null reads as no text.
struct DeepseekResponseMessage {
    std::optional<std::string> content;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("content", &DeepseekResponseMessage::content, "content")};
    }
    OV_AI_RECORD(DeepseekResponseMessage)
};

// Two levels can be empty: {} has no message, and {"message": {}} has a message without content.
struct DeepseekChoice {
    std::optional<DeepseekResponseMessage> message;

    static constexpr auto Fields() { return std::tuple{ai::Field("message", &DeepseekChoice::message, "message")}; }
    OV_AI_RECORD(DeepseekChoice)
};

// A body lacking "choices" fails the read; an empty array does not, so the first choice needs a
// check.
struct DeepseekChatResponse {
    std::vector<DeepseekChoice> choices;

    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("choices", &DeepseekChatResponse::choices, "choices", true)};
    }
    OV_AI_RECORD(DeepseekChatResponse)
};

static_assert(ai::TableComplete<DeepseekResponseMessage>() && ai::TableComplete<DeepseekChoice>() &&
              ai::TableComplete<DeepseekChatResponse>());

} // namespace api::providers::deepseek

namespace api::providers::openai {

/// The model list of an OpenAI-compatible service ("created" 0 when absent).
struct ListModelResponse {
    // Entries are read straight into Model, without the conversion step that this service's vector
    // stores go through.
    std::vector<Model> data;

    static constexpr auto Fields() { return std::tuple{ai::Field("data", &ListModelResponse::data, "data", true)}; }
    OV_AI_RECORD(ListModelResponse)
};

static_assert(ai::TableComplete<ListModelResponse>());

} // namespace api::providers::openai
