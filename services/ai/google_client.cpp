/*
 * Talks to Google's Gemini API for models, files, file search stores and their documents. The work
 * is done in coroutines that build a request, send it through SendChecked, decode the answer with
 * ReadBody and return at the first error; the blocking methods run the same coroutines through
 * BlockOn. Listings share ListPagesAsync, and the two operations that finish later on the server
 * share PollAsync. The coroutines read the client's members while they run, so the client must
 * outlive them.
 */
#include "services/ai/google_client.h"

#include "services/ai/json_read.h"

#include "services/runtime/runtime.h"

#include <set>
#include <unordered_set>

namespace api::providers::google {

namespace {

// Serves two purposes: the connect limit of the whole client, and the request limit of the
// listings and of the single-document calls. Store calls, imports, uploads and polls set no
// request limit.
constexpr std::chrono::milliseconds ShortLimit{5000};
// Text because it goes straight into the query. At 20 entries a page, a store with 45 documents
// takes three requests.
constexpr std::string_view PageSize = "20";

// The paths joined to the base bring their own version part, so a version at the end of the
// configured address must go first. "host/v1beta/" and "host/v1beta" both give "host", while
// "host/v1beta2" stays as it is. The result is a view into the caller's text.
std::string_view TrimVersion(std::string_view base)
{
    for (std::string_view tail : {std::string_view("/v1beta/"), std::string_view("/v1beta")}) {
        // The size test has to come first: for a shorter base the unsigned subtraction would wrap
        // and substr would throw.
        if (base.size() >= tail.size() && base.substr(base.size() - tail.size()) == tail)
            return base.substr(0, base.size() - tail.size());
    }
    return base;
}

// The DELETE calls also start from this and then overwrite the method. Without a limit the
// request's timeout stays empty.
http::Request Get(std::string url, std::optional<std::chrono::milliseconds> limit = std::nullopt)
{
    http::Request request;
    request.url = std::move(url);
    request.timeout = limit;
    return request;
}

Result<http::Request> PostJson(std::string url, const ai::Json& body)
{
    // Writing the JSON can fail, so it happens before a request exists; on failure the caller gets
    // the error and nothing is sent.
    Result<std::string> text = ai::WriteRequestJson(body);
    if (!text.has_value())
        return text.error();
    http::Request request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers.emplace_back("content-type", "application/json");
    request.body = std::move(text.value());
    return request;
}

// The public operation types have no optional response, so a missing one becomes a
// default-constructed value.
template <class TResponse>
TResponse ResponseOf(const std::optional<TResponse>& response)
{
    return response ? *response : TResponse{};
}

// Flattens the decoded operation into its public form. Test has_error and not the message: an
// error with an empty text leaves the same empty message as no error at all. PollAsync picks the
// overload by the type it decoded, so each internal type needs its own Shape.
GoogleImportFileOperation Shape(const GoogleImportFileOperationInternal& op)
{
    GoogleImportFileOperation out;
    out.name = op.name;
    out.has_error = op.error.has_value();
    out.response = ResponseOf(op.response);
    out.error.message = op.error ? op.error->message : std::string();
    return out;
}

GoogleUploadToFileSearchStoreOperation Shape(const GoogleUploadToFileSearchStoreOperationInternal& op)
{
    GoogleUploadToFileSearchStoreOperation out;
    out.name = op.name;
    out.has_error = op.error.has_value();
    out.response = ResponseOf(op.response);
    out.error.message = op.error ? op.error->message : std::string();
    return out;
}

// Borrows the name and the bytes without copying, so the source must stay alive and unchanged
// until the upload has ended.
InputSourceView ViewOf(const InputSource& source)
{
    return {source.filename, std::span<const uint8_t>(source.bytes)};
}

} // namespace

GoogleClient::GoogleClient(ProviderHttp http, http::url::Url base, ProviderClientOptions options)
    : m_http(std::move(http)), m_base(std::move(base)), m_options(std::move(options))
{
}

Result<GoogleClient> GoogleClient::New(std::string_view apiKey, std::string_view baseUrl, std::string_view proxyText,
                                       ProviderClientOptions options)
{
    ProviderRecipe recipe;
    // The key travels in a header, which keeps it out of the URLs this class builds.
    recipe.authHeaders.emplace_back("x-goog-api-key", std::string(apiKey));
    recipe.connectTimeout = ShortLimit;
    Result<ProviderHttp> built = BuildProviderHttp(recipe, proxyText, options);
    if (!built.has_value())
        return built.error();
    Result<http::url::Url> base = ParseBaseAddress(TrimVersion(baseUrl));
    if (!base.has_value())
        return base.error();
    // The options are moved last because BuildProviderHttp needs them first; the client keeps them
    // for its page and polling limits.
    return GoogleClient(std::move(built.value()), std::move(base.value()), std::move(options));
}

// ---------------------------------------------------------------------------------------------
// Bodies

asio::awaitable<Result<std::vector<Model>>> GoogleClient::ListModelsAsync() const
{
    auto sent = co_await SendChecked(m_http.retrying, Get(m_base.Join("/v1beta/models").Href(), ShortLimit));
    if (!sent.has_value())
        co_return sent.error();
    auto page = co_await ReadBody<GoogleListModelsResponse>(sent.value());
    if (!page.has_value())
        co_return page.error();
    std::vector<Model> models;
    std::unordered_set<std::string> seen;
    constexpr std::string_view Prefix = "models/";
    for (auto& model : page.value().models) {
        // Drops repeated names; the first one wins and the server's order is kept.
        if (!seen.insert(model.name).second)
            continue;
        std::string_view id = model.name;
        // "models/abc" becomes "abc", and a name without the prefix is kept whole. The view stays
        // valid because the set above took a copy of the name and left the original in place.
        if (id.substr(0, Prefix.size()) == Prefix)
            id.remove_prefix(Prefix.size());
        models.push_back(Model{std::string(id), 0});
    }
    co_return models;
}

// Both template arguments are deduced from the member pointer, which also says which list of the
// page to collect. The path is taken by value because an asio coroutine does not start until it is
// awaited, when a referenced temporary could be gone.
template <class TPage, class TItem>
asio::awaitable<Result<std::vector<TItem>>> GoogleClient::ListPagesAsync(std::string path,
                                                                         std::vector<TItem> TPage::*items) const
{
    const http::url::Url url = m_base.Join(path);
    std::vector<TItem> all;
    std::set<std::string> seenTokens;
    std::optional<std::string> token;
    // With a limit of 3, three pages are fetched; if the third still names a next page, the call
    // fails and the collected entries are discarded. A limit of 0 fails before the first request.
    for (size_t pages = 0;; ++pages) {
        // A server that repeats a token, or never stops, would keep the call going for ever.
        if (pages == m_options.maxListingPages)
            co_return Error(std::string(ListingStuckText));
        http::url::FormPairs query;
        if (token)
            query.emplace_back("pageToken", *token);
        query.emplace_back("pageSize", std::string(PageSize));
        auto sent = co_await SendChecked(m_http.retrying, Get(WithQuery(url, query), ShortLimit));
        if (!sent.has_value())
            co_return sent.error();
        auto page = co_await ReadBody<TPage>(sent.value());
        if (!page.has_value())
            co_return page.error();
        auto& list = page.value().*items;
        all.insert(all.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
        token = std::move(page.value().next_page_token);
        // A missing token and an empty one both mark the last page.
        if (!token || token->empty())
            co_return all;
        // Catches a cycle before the page limit does: with tokens A, B, A the call stops after the
        // third page.
        if (!seenTokens.insert(*token).second)
            co_return Error(std::string(ListingStuckText));
    }
}

// Asks for the operation until it is done, fails, or runs out of time. An operation that ended
// with an error on the server still returns a successful Result, with has_error set in the value.
template <class TInternal, class TResult>
asio::awaitable<Result<TResult>> GoogleClient::PollAsync(std::string name, std::string_view timeoutText) const
{
    // This name comes from the server's answer and not from the caller, yet it becomes part of a
    // path too and gets the same check.
    Result<void> checked = CheckResourceName(name);
    if (!checked.has_value())
        co_return checked.error();
    const std::string url = m_base.Join("/v1beta/" + name).Href();
    // The steady clock: a wall clock set back would otherwise keep the polling going.
    const auto start = std::chrono::steady_clock::now();
    // The wait grows by a fixed step: a first wait of 500 ms and a step of 250 ms would give 500,
    // 750, 1000 ms and so on.
    std::chrono::milliseconds wait = m_options.pollFirstWait;
    for (;;) {
        auto sent = co_await SendChecked(m_http.retrying, Get(url));
        if (!sent.has_value())
            co_return sent.error();
        auto op = co_await ReadBody<TInternal>(sent.value());
        if (!op.has_value())
            co_return op.error();
        if (op.value().done)
            co_return Shape(op.value());
        // Tested after the done flag, so an operation that finishes late is still returned if this
        // poll sees it. The limit does not interrupt a request or a sleep, so the call can run
        // past it by one wait and one request; even a limit of 0 allows one poll.
        if (std::chrono::steady_clock::now() - start >= m_options.pollLimit)
            co_return Error(std::string(timeoutText));
        co_await SleepFor(wait);
        wait += m_options.pollWaitStep;
    }
}

asio::awaitable<Result<GoogleFile>> GoogleClient::UploadFileAsync(InputSourceView file) const
{
    const ai::Json metadata = {{"file", {{"displayName", std::string(file.filename)}}}};
    Result<http::Form> form = upload_form(metadata, file.bytes, file.filename);
    if (!form.has_value())
        co_return form.error();
    http::Request request;
    request.method = "POST";
    request.url = m_base.Join("/upload/v1beta/files").Href();
    request.body = std::move(form.value());
    // Both uploads use the plain client, whereas the other calls use the retrying one, so its
    // retry handling does not apply to them.
    auto sent = co_await SendChecked(m_http.plain, std::move(request));
    if (!sent.has_value())
        co_return sent.error();
    auto answer = co_await ReadBody<GoogleUploadFileResponse>(sent.value());
    if (!answer.has_value())
        co_return answer.error();
    co_return std::move(answer.value().file);
}

asio::awaitable<Result<GoogleFileSearchStore>> GoogleClient::CreateFileSearchStoreAsync() const
{
    // Stores made here share one display name, so they have to be told apart by the resource name
    // in the answer.
    const ai::Json body = {{"display_name", std::string(StoreDisplayName)}};
    Result<http::Request> request = PostJson(m_base.Join("/v1beta/fileSearchStores").Href(), body);
    if (!request.has_value())
        co_return request.error();
    auto sent = co_await SendChecked(m_http.retrying, std::move(request.value()));
    if (!sent.has_value())
        co_return sent.error();
    co_return co_await ReadBody<GoogleFileSearchStore>(sent.value());
}

asio::awaitable<Result<GoogleFileSearchStore>> GoogleClient::GetFileSearchStoreAsync(std::string name) const
{
    // The name becomes part of the path, so it is checked before it is joined. It is the full
    // resource name: "fileSearchStores/abc" leads to "/v1beta/fileSearchStores/abc".
    Result<void> checked = CheckResourceName(name);
    if (!checked.has_value())
        co_return checked.error();
    auto sent = co_await SendChecked(m_http.retrying, Get(m_base.Join("/v1beta/" + name).Href()));
    if (!sent.has_value())
        co_return sent.error();
    co_return co_await ReadBody<GoogleFileSearchStore>(sent.value());
}

asio::awaitable<Result<std::vector<GoogleFileSearchStore>>> GoogleClient::ListFileSearchStoresAsync() const
{
    co_return co_await ListPagesAsync("/v1beta/fileSearchStores", &GoogleListFileSearchStoresResponse::file_search_stores);
}

asio::awaitable<Result<void>> GoogleClient::DeleteFileSearchStoreAsync(std::string name) const
{
    Result<void> checked = CheckResourceName(name);
    if (!checked.has_value())
        co_return checked.error();
    // The force flag asks the server to delete the store together with the documents in it;
    // without it a store that is not empty is refused.
    http::Request request = Get(WithQuery(m_base.Join("/v1beta/" + name), {{"force", "true"}}));
    request.method = "DELETE";
    auto sent = co_await SendChecked(m_http.retrying, std::move(request));
    if (!sent.has_value())
        co_return sent.error();
    co_return Result<void>();
}

asio::awaitable<Result<GoogleImportFileOperation>> GoogleClient::FileSearchImportFileAsync(std::string storeName,
                                                                                           std::string fileName) const
{
    Result<void> checked = CheckResourceName(storeName);
    if (!checked.has_value())
        co_return checked.error();
    // The file name travels in the JSON body, while the store name goes into the path.
    const ai::Json body = {{"fileName", fileName}};
    Result<http::Request> request = PostJson(m_base.Join("/v1beta/" + storeName + ":importFile").Href(), body);
    if (!request.has_value())
        co_return request.error();
    auto sent = co_await SendChecked(m_http.retrying, std::move(request.value()));
    if (!sent.has_value())
        co_return sent.error();
    auto op = co_await ReadBody<GoogleImportFileOperationInternal>(sent.value());
    if (!op.has_value())
        co_return op.error();
    // The first answer serves only for its name. Even if the operation is already done, PollAsync
    // sends one more request to fetch the result.
    co_return co_await PollAsync<GoogleImportFileOperationInternal, GoogleImportFileOperation>(
        std::move(op.value().name), ImportTimeoutText);
}

asio::awaitable<Result<GoogleUploadToFileSearchStoreOperation>> GoogleClient::UploadToFileSearchStoreAsync(
    std::string storeName, InputSourceView file) const
{
    Result<void> checked = CheckResourceName(storeName);
    if (!checked.has_value())
        co_return checked.error();
    // Here the display name sits at the top level, while UploadFileAsync puts it inside a "file"
    // object.
    const ai::Json metadata = {{"displayName", std::string(file.filename)}};
    Result<http::Form> form = upload_form(metadata, file.bytes, file.filename);
    if (!form.has_value())
        co_return form.error();
    http::Request request;
    request.method = "POST";
    request.url = m_base.Join("/upload/v1beta/" + storeName + ":uploadToFileSearchStore").Href();
    request.body = std::move(form.value());
    auto sent = co_await SendChecked(m_http.plain, std::move(request));
    if (!sent.has_value())
        co_return sent.error();
    auto op = co_await ReadBody<GoogleUploadToFileSearchStoreOperationInternal>(sent.value());
    if (!op.has_value())
        co_return op.error();
    // The template arguments are spelled out because nothing in the call reveals them, and Shape
    // must turn the first type into the second.
    co_return co_await PollAsync<GoogleUploadToFileSearchStoreOperationInternal, GoogleUploadToFileSearchStoreOperation>(
        std::move(op.value().name), UploadTimeoutText);
}

asio::awaitable<Result<std::vector<GoogleDocument>>> GoogleClient::FileSearchListDocumentsAsync(std::string storeName) const
{
    Result<void> checked = CheckResourceName(storeName);
    if (!checked.has_value())
        co_return checked.error();
    co_return co_await ListPagesAsync("/v1beta/" + storeName + "/documents", &GoogleListDocumentsResponse::documents);
}

asio::awaitable<Result<GoogleDocument>> GoogleClient::GetDocumentAsync(std::string name) const
{
    Result<void> checked = CheckResourceName(name);
    if (!checked.has_value())
        co_return checked.error();
    auto sent = co_await SendChecked(m_http.retrying, Get(m_base.Join("/v1beta/" + name).Href(), ShortLimit));
    if (!sent.has_value())
        co_return sent.error();
    co_return co_await ReadBody<GoogleDocument>(sent.value());
}

asio::awaitable<Result<void>> GoogleClient::FileSearchDeleteDocumentAsync(std::string name) const
{
    Result<void> checked = CheckResourceName(name);
    if (!checked.has_value())
        co_return checked.error();
    http::Request request = Get(WithQuery(m_base.Join("/v1beta/" + name), {{"force", "true"}}), ShortLimit);
    request.method = "DELETE";
    auto sent = co_await SendChecked(m_http.retrying, std::move(request));
    if (!sent.has_value())
        co_return sent.error();
    co_return Result<void>();
}

// ---------------------------------------------------------------------------------------------
// Blocking calls

using http::runtime::BlockOn;

std::unique_ptr<ResultModelsArray> GoogleClient::list_models() const
{
    return BlockOn(ListModelsAsync());
}

std::unique_ptr<ResultGoogleFile> GoogleClient::upload_file(const GoogleUploadFileRequest& request) const
{
    // The view points into the caller's request, which is valid here because BlockOn does not
    // return before the coroutine has ended.
    return BlockOn(UploadFileAsync(ViewOf(request.file.source)));
}

std::unique_ptr<ResultGoogleFileSearchStore> GoogleClient::create_file_search_store() const
{
    return BlockOn(CreateFileSearchStoreAsync());
}

std::unique_ptr<ResultGoogleFileSearchStore> GoogleClient::get_file_search_store(std::string_view name) const
{
    // The coroutine takes its own string, so the name is copied out of the view before it starts.
    return BlockOn(GetFileSearchStoreAsync(std::string(name)));
}

std::unique_ptr<ResultGoogleFileSearchStoreArray> GoogleClient::list_file_search_stores() const
{
    return BlockOn(ListFileSearchStoresAsync());
}

std::unique_ptr<ResultEmptyResponse> GoogleClient::delete_file_search_store(std::string_view name) const
{
    return BlockOn(DeleteFileSearchStoreAsync(std::string(name)));
}

std::unique_ptr<ResultGoogleImportFileOperation> GoogleClient::file_search_import_file(
    const GoogleImportFileRequest& request) const
{
    return BlockOn(FileSearchImportFileAsync(request.file_search_store_name, request.file_name));
}

std::unique_ptr<ResultGoogleUploadToFileSearchStoreOperation> GoogleClient::upload_to_file_search_store(
    const GoogleUploadToFileSearchStoreRequest& request) const
{
    return BlockOn(UploadToFileSearchStoreAsync(request.file_search_store_name, ViewOf(request.file)));
}

std::unique_ptr<ResultGoogleDocumentArray> GoogleClient::file_search_list_documents(std::string_view storeName) const
{
    return BlockOn(FileSearchListDocumentsAsync(std::string(storeName)));
}

std::unique_ptr<ResultGoogleDocument> GoogleClient::get_document(std::string_view name) const
{
    return BlockOn(GetDocumentAsync(std::string(name)));
}

std::unique_ptr<ResultEmptyResponse> GoogleClient::file_search_delete_document(std::string_view name) const
{
    return BlockOn(FileSearchDeleteDocumentAsync(std::string(name)));
}

// A bad proxy or base address does not throw or give a null pointer from here; it arrives as an
// error inside the Result.
std::unique_ptr<Result<GoogleClient>> new_google_client(std::string_view apiKey, std::string_view baseUrl,
                                                        std::string_view proxyText)
{
    return MakeResult<Result<GoogleClient>>(GoogleClient::New(apiKey, baseUrl, proxyText, BridgeClientOptions()));
}

} // namespace api::providers::google
