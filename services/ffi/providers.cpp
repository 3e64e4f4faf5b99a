/*
 * Connects the application's client classes to the provider services. A constructor function
 * builds the service's client, then wraps it in the class of this namespace or carries its error
 * over into the bridge's result type. After that, an operation passes its arguments to the wrapped
 * m_client under the blocking guard and hands back the outcome. The guard gets the entry's name as
 * a literal, which has to be kept in step when a method is renamed.
 */
#include "services/ffi/providers.h"

#include "services/runtime/blocking_entry.h"

#include <sstream>

namespace api {

// Building a client goes through the plain guard, not the blocking one, as do the two constructor
// functions below. Key and base address are taken by value and moved on, while the Google and
// Anthropic functions pass views.
std::unique_ptr<ResultOpenAIClient> new_openai(std::string apiKey, std::string baseUrl, std::string_view proxyText)
{
    return GuardEntry("new_openai", [&] {
        auto made = providers::openai::new_openai(std::move(apiKey), std::move(baseUrl), proxyText);
        // The service's result holds another client type, so a failure is not returned as it is:
        // its error is put into a new ResultOpenAIClient. Both returns must yield the same type,
        // since the lambda's return type is deduced from them.
        if (!made->has_value())
            return MakeResult<ResultOpenAIClient>(made->error());
        // Written with new because the constructor is private and open to this friend function;
        // std::make_unique could not reach it. The value is moved out, so made must not be used
        // for its client after this.
        return MakeResult<ResultOpenAIClient>(std::unique_ptr<OpenAIClient>(new OpenAIClient(std::move(made->value()))));
    });
}

std::unique_ptr<ResultGoogleClient> new_google_client(std::string_view apiKey, std::string_view baseUrl,
                                                      std::string_view proxyText)
{
    return GuardEntry("new_google_client", [&] {
        auto made = providers::google::new_google_client(apiKey, baseUrl, proxyText);
        if (!made->has_value())
            return MakeResult<ResultGoogleClient>(made->error());
        // Unlike in new_openai, the client is stored in the result directly and not behind a
        // pointer. The private constructor runs here, inside the friend, and the result then needs
        // only the public move constructor.
        return MakeResult<ResultGoogleClient>(GoogleClient(std::move(made->value())));
    });
}

// Takes the same steps as new_google_client; the two differ only in the service called and the
// wrapper type.
std::unique_ptr<ResultAnthropicClient> new_anthropic_client(std::string_view apiKey, std::string_view baseUrl,
                                                            std::string_view proxyText)
{
    return GuardEntry("new_anthropic_client", [&] {
        auto made = providers::anthropic::new_anthropic_client(apiKey, baseUrl, proxyText);
        if (!made->has_value())
            return MakeResult<ResultAnthropicClient>(made->error());
        return MakeResult<ResultAnthropicClient>(AnthropicClient(std::move(made->value())));
    });
}

std::unique_ptr<ResultUnifiedAICreateMessageResult> unified_ai_create_message(UnifiedAICreateMessageParams params)
{
    return GuardBlockingEntry("unified_ai_create_message", [&] {
        // Both option sets are requested anew on each call and moved into the service function, as
        // there is no client object here to hold them.
        providers::unified_ai::UnifiedOptions options{providers::BridgeClientOptions(),
                                                      providers::openai::BridgeOptions()};
        // The service function is asynchronous, so BlockOn waits for its result on this thread;
        // the client operations below call m_client without this step.
        return http::runtime::BlockOn(
            providers::unified_ai::unified_ai_create_message_async(std::move(params), std::move(options)));
    });
}

// ---- OpenAIClient

std::unique_ptr<ResultCreateChatCompletionResponse> OpenAIClient::completion(ChatCompletionRequest request) const
{
    // The lambda captures request by reference and moves from it, so it is good for one run only:
    // a second run, say for a retry, would pass on a moved-from request.
    return GuardBlockingEntry("OpenAIClient::completion", [&] { return m_client.completion(std::move(request)); });
}

std::unique_ptr<ResultResponse> OpenAIClient::create_response(CreateResponseRequest request) const
{
    return GuardBlockingEntry("OpenAIClient::create_response",
                              [&] { return m_client.create_response(std::move(request)); });
}

std::unique_ptr<ResultModelsArray> OpenAIClient::list_models() const
{
    return GuardBlockingEntry("OpenAIClient::list_models", [&] { return m_client.list_models(); });
}

std::unique_ptr<ResultOpenAIFileArray> OpenAIClient::list_files() const
{
    return GuardBlockingEntry("OpenAIClient::list_files", [&] { return m_client.list_files(); });
}

std::unique_ptr<ResultOpenAIFile> OpenAIClient::create_file(CreateFileRequest request) const
{
    return GuardBlockingEntry("OpenAIClient::create_file", [&] { return m_client.create_file(std::move(request)); });
}

std::unique_ptr<ResultEmptyResponse> OpenAIClient::delete_file(std::string_view fileId) const
{
    // The id stays a view into the caller's text, which must remain valid until this call returns.
    return GuardBlockingEntry("OpenAIClient::delete_file", [&] { return m_client.delete_file(fileId); });
}

std::unique_ptr<ResultString> OpenAIClient::create_image(CreateImageRequest request) const
{
    return GuardBlockingEntry("OpenAIClient::create_image", [&] { return m_client.create_image(std::move(request)); });
}

std::unique_ptr<ResultVectorStore> OpenAIClient::create_vector_store(CreateVectorStoreRequest request) const
{
    return GuardBlockingEntry("OpenAIClient::create_vector_store",
                              [&] { return m_client.create_vector_store(std::move(request)); });
}

std::unique_ptr<ResultVectorStore> OpenAIClient::get_vector_store(std::string_view storeId) const
{
    return GuardBlockingEntry("OpenAIClient::get_vector_store", [&] { return m_client.get_vector_store(storeId); });
}

std::unique_ptr<ResultVectorStoreArray> OpenAIClient::list_vector_stores() const
{
    return GuardBlockingEntry("OpenAIClient::list_vector_stores", [&] { return m_client.list_vector_stores(); });
}

std::unique_ptr<ResultEmptyResponse> OpenAIClient::delete_vector_store(std::string_view storeId) const
{
    return GuardBlockingEntry("OpenAIClient::delete_vector_store",
                              [&] { return m_client.delete_vector_store(storeId); });
}

std::unique_ptr<ResultVectorStoreFileArray> OpenAIClient::list_vector_store_files(std::string_view storeId) const
{
    return GuardBlockingEntry("OpenAIClient::list_vector_store_files",
                              [&] { return m_client.list_vector_store_files(storeId); });
}

std::unique_ptr<ResultVectorStoreFile> OpenAIClient::get_vector_store_file(std::string_view storeId,
                                                                          std::string_view fileId) const
{
    // Both ids are string views, so swapping them would still compile; the store comes first, then
    // the file.
    return GuardBlockingEntry("OpenAIClient::get_vector_store_file",
                              [&] { return m_client.get_vector_store_file(storeId, fileId); });
}

std::unique_ptr<ResultVectorStoreFile> OpenAIClient::create_vector_store_file(CreateVectorStoreFileRequest request) const
{
    return GuardBlockingEntry("OpenAIClient::create_vector_store_file",
                              [&] { return m_client.create_vector_store_file(std::move(request)); });
}

// ---- GoogleClient

std::unique_ptr<ResultModelsArray> GoogleClient::list_models() const
{
    return GuardBlockingEntry("GoogleClient::list_models", [&] { return m_client.list_models(); });
}

std::unique_ptr<ResultGoogleFile> GoogleClient::upload_file(GoogleUploadFileRequest request) const
{
    // The request is passed as an lvalue and stays in this frame until the guarded call returns;
    // the import and store upload operations below do the same.
    return GuardBlockingEntry("GoogleClient::upload_file", [&] { return m_client.upload_file(request); });
}

std::unique_ptr<ResultGoogleFileSearchStore> GoogleClient::create_file_search_store() const
{
    return GuardBlockingEntry("GoogleClient::create_file_search_store",
                              [&] { return m_client.create_file_search_store(); });
}

std::unique_ptr<ResultGoogleFileSearchStore> GoogleClient::get_file_search_store(std::string_view storeName) const
{
    return GuardBlockingEntry("GoogleClient::get_file_search_store",
                              [&] { return m_client.get_file_search_store(storeName); });
}

std::unique_ptr<ResultGoogleFileSearchStoreArray> GoogleClient::list_file_search_stores() const
{
    return GuardBlockingEntry("GoogleClient::list_file_search_stores",
                              [&] { return m_client.list_file_search_stores(); });
}

std::unique_ptr<ResultEmptyResponse> GoogleClient::delete_file_search_store(std::string_view storeName) const
{
    return GuardBlockingEntry("GoogleClient::delete_file_search_store",
                              [&] { return m_client.delete_file_search_store(storeName); });
}

std::unique_ptr<ResultGoogleImportFileOperation> GoogleClient::file_search_import_file(GoogleImportFileRequest request) const
{
    return GuardBlockingEntry("GoogleClient::file_search_import_file",
                              [&] { return m_client.file_search_import_file(request); });
}

std::unique_ptr<ResultGoogleUploadToFileSearchStoreOperation> GoogleClient::upload_to_file_search_store(
    GoogleUploadToFileSearchStoreRequest request) const
{
    return GuardBlockingEntry("GoogleClient::upload_to_file_search_store",
                              [&] { return m_client.upload_to_file_search_store(request); });
}

std::unique_ptr<ResultGoogleDocumentArray> GoogleClient::file_search_list_documents(std::string_view storeName) const
{
    return GuardBlockingEntry("GoogleClient::file_search_list_documents",
                              [&] { return m_client.file_search_list_documents(storeName); });
}

// A document is looked up by its name alone; unlike get_vector_store_file, there is no store
// argument.
std::unique_ptr<ResultGoogleDocument> GoogleClient::get_document(std::string_view documentName) const
{
    return GuardBlockingEntry("GoogleClient::get_document", [&] { return m_client.get_document(documentName); });
}

std::unique_ptr<ResultEmptyResponse> GoogleClient::file_search_delete_document(std::string_view documentName) const
{
    return GuardBlockingEntry("GoogleClient::file_search_delete_document",
                              [&] { return m_client.file_search_delete_document(documentName); });
}

// ---- AnthropicClient

std::unique_ptr<ResultModelsArray> AnthropicClient::list_models() const
{
    return GuardBlockingEntry("AnthropicClient::list_models", [&] { return m_client.list_models(); });
}

} // namespace api

// ---- Record methods of this bridge

namespace api {

std::string CreateChatCompletionResponse::to_string() const
{
    // The plain guard is enough, since printing to memory waits for no service. The method returns
    // a bare string and no result wrapper, so the caller gets no error value from it.
    return GuardEntry("CreateChatCompletionResponse::to_string", [&] {
        std::ostringstream os;
        // The text comes from the record's stream operator, so a change there shows up here too.
        os << *this;
        return os.str();
    });
}

} // namespace api
