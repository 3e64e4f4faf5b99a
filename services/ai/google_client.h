#pragma once
// api::providers::google::GoogleClient: the client of the Gemini API (models, uploads,
// file-search stores and their documents, long-running operations) and its multipart form.

#include "services/ai/provider_client.h"
#include "services/ai/provider_records.h"
#include "services/ai/records.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace api::providers::google {

/// A file lent to an upload for the length of the call.
struct InputSourceView {
    std::string_view filename;
    std::span<const uint8_t> bytes;
};

inline constexpr std::string_view StoreDisplayName = "Zivi razi DU file search store";
inline constexpr std::string_view ImportTimeoutText = "import file operation timed out after 10 minutes";
inline constexpr std::string_view UploadTimeoutText = "upload to file search store operation timed out after 10 minutes";

/// The content type of an upload, from the lower-cased extension of the name's last path
/// component; "text/plain" for none or one outside the table.
std::string_view UploadContentType(std::string_view fileName);

/// The upload form: part "metadata" (the compact JSON, "application/json"), then part
/// "file" (the bytes, the file name, UploadContentType).
Result<http::Form> upload_form(const ai::Json& metadata, std::span<const uint8_t> bytes, std::string_view fileName);

/// Never changed after construction; operations may run on several threads at once.
class GoogleClient {
public:
    /// Builds the client by the provider recipe with the key under "x-goog-api-key", a 5 s
    /// connect limit, and the base address without a trailing "/v1beta/" or "/v1beta".
    static Result<GoogleClient> New(std::string_view apiKey, std::string_view baseUrl, std::string_view proxyText,
                                    ProviderClientOptions options = {});

    // Blocking calls (api::GoogleClient forwards to them): each runs its body below and owns
    // nothing of the caller's arguments afterwards.
    std::unique_ptr<ResultModelsArray> list_models() const;
    std::unique_ptr<ResultGoogleFile> upload_file(const GoogleUploadFileRequest& request) const;
    std::unique_ptr<ResultGoogleFileSearchStore> create_file_search_store() const;
    std::unique_ptr<ResultGoogleFileSearchStore> get_file_search_store(std::string_view name) const;
    std::unique_ptr<ResultGoogleFileSearchStoreArray> list_file_search_stores() const;
    std::unique_ptr<ResultEmptyResponse> delete_file_search_store(std::string_view name) const;
    std::unique_ptr<ResultGoogleImportFileOperation> file_search_import_file(const GoogleImportFileRequest& request) const;
    std::unique_ptr<ResultGoogleUploadToFileSearchStoreOperation> upload_to_file_search_store(
        const GoogleUploadToFileSearchStoreRequest& request) const;
    std::unique_ptr<ResultGoogleDocumentArray> file_search_list_documents(std::string_view storeName) const;
    std::unique_ptr<ResultGoogleDocument> get_document(std::string_view name) const;
    std::unique_ptr<ResultEmptyResponse> file_search_delete_document(std::string_view name) const;

    // Asynchronous bodies. Names are full resource names, put into the path after "/v1beta/".
    asio::awaitable<Result<std::vector<Model>>> ListModelsAsync() const;
    asio::awaitable<Result<GoogleFile>> UploadFileAsync(InputSourceView file) const;
    asio::awaitable<Result<GoogleFileSearchStore>> CreateFileSearchStoreAsync() const;
    asio::awaitable<Result<GoogleFileSearchStore>> GetFileSearchStoreAsync(std::string name) const;
    asio::awaitable<Result<std::vector<GoogleFileSearchStore>>> ListFileSearchStoresAsync() const;
    asio::awaitable<Result<void>> DeleteFileSearchStoreAsync(std::string name) const;
    asio::awaitable<Result<GoogleImportFileOperation>> FileSearchImportFileAsync(std::string storeName,
                                                                                 std::string fileName) const;
    asio::awaitable<Result<GoogleUploadToFileSearchStoreOperation>> UploadToFileSearchStoreAsync(
        std::string storeName, InputSourceView file) const;
    asio::awaitable<Result<std::vector<GoogleDocument>>> FileSearchListDocumentsAsync(std::string storeName) const;
    asio::awaitable<Result<GoogleDocument>> GetDocumentAsync(std::string name) const;
    asio::awaitable<Result<void>> FileSearchDeleteDocumentAsync(std::string name) const;

    /// The base address requests are made from.
    const http::url::Url& Base() const noexcept { return m_base; }
    const ProviderHttp& Http() const noexcept { return m_http; }

private:
    GoogleClient(ProviderHttp http, http::url::Url base, ProviderClientOptions options);

    template <class TPage, class TItem>
    asio::awaitable<Result<std::vector<TItem>>> ListPagesAsync(std::string path,
                                                               std::vector<TItem> TPage::*items) const;
    template <class TInternal, class TResult>
    asio::awaitable<Result<TResult>> PollAsync(std::string name, std::string_view timeoutText) const;

    ProviderHttp m_http;
    http::url::Url m_base;
    ProviderClientOptions m_options;
};

/// The client with BridgeClientOptions(); the caller owns the result, and the client inside it.
std::unique_ptr<Result<GoogleClient>> new_google_client(std::string_view apiKey, std::string_view baseUrl,
                                                        std::string_view proxyText);

} // namespace api::providers::google
