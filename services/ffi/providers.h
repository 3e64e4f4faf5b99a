#pragma once
// The bridge entries of the AI provider clients as the application reaches them: the OpenAI-
// compatible, Gemini and Anthropic clients (opaque, reached only through their result
// wrappers), their constructors and operations, the one-shot message and the chunk callback
// of streamed completions. Every entry forwards to the service and adds nothing.

#include "services/ai/anthropic_client.h"
#include "services/ai/chat_records.h"
#include "services/ai/google_client.h"
#include "services/ai/openai_client.h"
#include "services/ai/records.h"
#include "services/ai/unified_ai.h"
#include "services/ffi/result.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace api {

class OpenAIClient;
class GoogleClient;
class AnthropicClient;

/// The value is the owning handle of the client; the client lives as long as the wrapper.
using ResultOpenAIClient = Result<std::unique_ptr<OpenAIClient>>;
/// The value is the client itself.
using ResultGoogleClient = Result<GoogleClient>;
using ResultAnthropicClient = Result<AnthropicClient>;

/// An OpenAI-compatible client. The key is sent as "Bearer <key>"; an empty proxy text
/// follows the system's proxy settings. Fails only on a proxy text the HTTP client refuses.
std::unique_ptr<ResultOpenAIClient> new_openai(std::string apiKey, std::string baseUrl, std::string_view proxyText);
/// A Gemini client (key in "x-goog-api-key"); fails on a key with control characters or a
/// base address that does not parse.
std::unique_ptr<ResultGoogleClient> new_google_client(std::string_view apiKey, std::string_view baseUrl,
                                                      std::string_view proxyText);
/// An Anthropic client (key in "x-api-key"); fails as new_google_client does.
std::unique_ptr<ResultAnthropicClient> new_anthropic_client(std::string_view apiKey, std::string_view baseUrl,
                                                            std::string_view proxyText);

/// One prompt to the chosen provider, waited for on the calling thread.
std::unique_ptr<ResultUnifiedAICreateMessageResult> unified_ai_create_message(UnifiedAICreateMessageParams params);

/// Defined by the application: receives each streamed chunk of completion_stream (or that
/// chunk's error) on the thread that called it, once per chunk, in order, and owns it. It must
/// not call a blocking entry: that stops the process.
void chunk_callback_(std::unique_ptr<ResultCreateChatCompletionResponse> chunk);

/// Every operation blocks the calling thread until the service answers; none may be called on
/// a runtime thread or inside chunk_callback_ (the process stops with a line naming it).
class OpenAIClient {
public:
    OpenAIClient(OpenAIClient&&) noexcept = default;
    OpenAIClient& operator=(OpenAIClient&&) noexcept = default;

    std::unique_ptr<ResultCreateChatCompletionResponse> completion(ChatCompletionRequest request) const;
    /// The chunks go to chunk_callback_; the wrapper holds the failure of the request itself.
    std::unique_ptr<ResultEmptyResponse> completion_stream(ChatCompletionRequest request) const;
    std::unique_ptr<ResultResponse> create_response(CreateResponseRequest request) const;
    std::unique_ptr<ResultModelsArray> list_models() const;
    std::unique_ptr<ResultOpenAIFileArray> list_files() const;
    std::unique_ptr<ResultOpenAIFile> create_file(CreateFileRequest request) const;
    std::unique_ptr<ResultEmptyResponse> delete_file(std::string_view fileId) const;
    std::unique_ptr<ResultString> create_image(CreateImageRequest request) const;
    std::unique_ptr<ResultVectorStore> create_vector_store(CreateVectorStoreRequest request) const;
    std::unique_ptr<ResultVectorStore> get_vector_store(std::string_view storeId) const;
    std::unique_ptr<ResultVectorStoreArray> list_vector_stores() const;
    std::unique_ptr<ResultEmptyResponse> delete_vector_store(std::string_view storeId) const;
    std::unique_ptr<ResultVectorStoreFileArray> list_vector_store_files(std::string_view storeId) const;
    std::unique_ptr<ResultVectorStoreFile> get_vector_store_file(std::string_view storeId, std::string_view fileId) const;
    std::unique_ptr<ResultVectorStoreFile> create_vector_store_file(CreateVectorStoreFileRequest request) const;

    struct layout {
        static constexpr size_t size() { return sizeof(OpenAIClient); }
        static constexpr size_t align() { return alignof(OpenAIClient); }
    };

private:
    friend std::unique_ptr<ResultOpenAIClient> new_openai(std::string, std::string, std::string_view);
    explicit OpenAIClient(providers::openai::OpenAIClient client) : m_client(std::move(client)) {}
    providers::openai::OpenAIClient m_client;
};

class GoogleClient {
public:
    GoogleClient(GoogleClient&&) noexcept = default;
    GoogleClient& operator=(GoogleClient&&) noexcept = default;

    std::unique_ptr<ResultModelsArray> list_models() const;
    std::unique_ptr<ResultGoogleFile> upload_file(GoogleUploadFileRequest request) const;
    std::unique_ptr<ResultGoogleFileSearchStore> create_file_search_store() const;
    std::unique_ptr<ResultGoogleFileSearchStore> get_file_search_store(std::string_view storeName) const;
    std::unique_ptr<ResultGoogleFileSearchStoreArray> list_file_search_stores() const;
    std::unique_ptr<ResultEmptyResponse> delete_file_search_store(std::string_view storeName) const;
    std::unique_ptr<ResultGoogleImportFileOperation> file_search_import_file(GoogleImportFileRequest request) const;
    std::unique_ptr<ResultGoogleUploadToFileSearchStoreOperation> upload_to_file_search_store(
        GoogleUploadToFileSearchStoreRequest request) const;
    std::unique_ptr<ResultGoogleDocumentArray> file_search_list_documents(std::string_view storeName) const;
    std::unique_ptr<ResultGoogleDocument> get_document(std::string_view documentName) const;
    std::unique_ptr<ResultEmptyResponse> file_search_delete_document(std::string_view documentName) const;

    struct layout {
        static constexpr size_t size() { return sizeof(GoogleClient); }
        static constexpr size_t align() { return alignof(GoogleClient); }
    };

private:
    friend std::unique_ptr<ResultGoogleClient> new_google_client(std::string_view, std::string_view, std::string_view);
    explicit GoogleClient(providers::google::GoogleClient client) : m_client(std::move(client)) {}
    providers::google::GoogleClient m_client;
};

class AnthropicClient {
public:
    AnthropicClient(AnthropicClient&&) noexcept = default;
    AnthropicClient& operator=(AnthropicClient&&) noexcept = default;

    std::unique_ptr<ResultModelsArray> list_models() const;

    struct layout {
        static constexpr size_t size() { return sizeof(AnthropicClient); }
        static constexpr size_t align() { return alignof(AnthropicClient); }
    };

private:
    friend std::unique_ptr<ResultAnthropicClient> new_anthropic_client(std::string_view, std::string_view,
                                                                       std::string_view);
    explicit AnthropicClient(providers::anthropic::AnthropicClient client) : m_client(std::move(client)) {}
    providers::anthropic::AnthropicClient m_client;
};

} // namespace api
