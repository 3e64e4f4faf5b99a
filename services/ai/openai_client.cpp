#include "services/ai/openai_client.h"

#include "services/ai/json_read.h"
#include "services/ai/openai_records.h"
#include "services/ai/provider_client.h"
#include "services/ai/provider_records.h"
#include "services/ffi/redaction.h"
#include "services/http/detail/engine.h"
#include "services/http/kinds.h"
#include "services/http/result.h"
#include "services/http/sse.h"
#include "services/http/url.h"
#include "services/runtime/runtime.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <mutex>
#include <set>

namespace api::providers::openai {

namespace {

constexpr std::chrono::milliseconds ConnectLimit{5000};

// ---- Wire forms read only here

struct WireApiErrorBody {
    std::string message;
    std::optional<std::string> type;
    std::optional<std::string> param;
    std::optional<std::string> code;
    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("message", &WireApiErrorBody::message, "message", true),
                          ai::Field("type", &WireApiErrorBody::type, "type"),
                          ai::Field("param", &WireApiErrorBody::param, "param"),
                          ai::Field("code", &WireApiErrorBody::code, "code")};
    }
    OV_AI_RECORD(WireApiErrorBody)
};

struct WireApiError {
    WireApiErrorBody error;
    static constexpr auto Fields() { return std::tuple{ai::Field("error", &WireApiError::error, "error", true)}; }
    OV_AI_RECORD(WireApiError)
};

struct WireImage {
    std::optional<std::string> b64_json;
    std::optional<std::string> url;
    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("b64_json", &WireImage::b64_json, "b64_json"), ai::Field("url", &WireImage::url, "url")};
    }
    OV_AI_RECORD(WireImage)
};

struct WireImages {
    std::vector<WireImage> data;
    static constexpr auto Fields() { return std::tuple{ai::Field("data", &WireImages::data, "data", true)}; }
    OV_AI_RECORD(WireImages)
};

struct WireFileList {
    std::vector<FileObject> data;
    static constexpr auto Fields() { return std::tuple{ai::Field("data", &WireFileList::data, "data", true)}; }
    OV_AI_RECORD(WireFileList)
};

template <class TItem>
struct WireCursorPage {
    std::vector<TItem> data;
    bool has_more = false;
    std::optional<std::string> last_id;
    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("data", &WireCursorPage::data, "data", true),
                          ai::Field("has_more", &WireCursorPage::has_more, "has_more", true),
                          ai::Field("last_id", &WireCursorPage::last_id, "last_id")};
    }
    static constexpr std::string_view RecordName = "ListPage";
};

struct WireDeletion {
    std::string id;
    std::string object;
    bool deleted = false;
    static constexpr auto Fields()
    {
        return std::tuple{ai::Field("id", &WireDeletion::id, "id", true),
                          ai::Field("object", &WireDeletion::object, "object", true),
                          ai::Field("deleted", &WireDeletion::deleted, "deleted", true)};
    }
    OV_AI_RECORD(WireDeletion)
};

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool HasControlChar(std::string_view value)
{
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 32 && b != '\t') || b == 127)
            return true;
    }
    return false;
}

std::string_view ReasonPhrase(uint16_t status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
    }
}

std::string StatusLine(uint16_t status)
{
    std::string out = std::to_string(status);
    const std::string_view reason = ReasonPhrase(status);
    if (!reason.empty())
        out.append(" ").append(reason);
    return out;
}

template <class T>
Result<T> DecodeBody(const std::string& body, std::string_view secret)
{
    Result<T> read = ai::ReadJson<T>(body);
    if (!read.has_value())
        return DeserializeError(read.error(), body, secret);
    return read;
}

Error HttpError(const Error& cause)
{
    if (cause.has_kind(http::KindClientTimeout))
        return Error("http error", http::result::RequestError::From(cause));
    return Error("http error", cause);
}

// True when a 429 answer says the account has no quota left.
bool IsQuotaExhausted(const std::string& body)
{
    Result<WireApiError> read = ai::ReadJson<WireApiError>(body);
    return read.has_value() && read.value().error.type == "insufficient_quota";
}

} // namespace

SecretString::~SecretString()
{
    if (!m_value.empty())
        OPENSSL_cleanse(m_value.data(), m_value.size());
}

std::optional<uint64_t> RetryAfterSeconds(std::optional<std::string_view> header)
{
    if (!header)
        return std::nullopt;
    std::string_view text = *header;
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    uint64_t seconds = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        seconds = seconds * 10 + uint64_t(c - '0');
    }
    return seconds;
}

std::chrono::milliseconds Backoff(std::chrono::milliseconds first, std::chrono::milliseconds cap, int k)
{
    std::chrono::milliseconds wait = first;
    for (int i = 0; i < k && wait < cap; ++i)
        wait *= 2;
    return std::min(wait, cap);
}

std::string PathSegment(std::string_view text)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
            b == '_' || b == '~') {
            out += c;
        } else {
            out += '%';
            out += Hex[b >> 4];
            out += Hex[b & 15];
        }
    }
    // "." and ".." would be read as path steps.
    if (out == "." || out == "..")
        return out == "." ? "%2E" : "%2E%2E";
    return out;
}

// Texts built from a response never carry the key: a server may echo it (a 401 body).
Error DeserializeError(const Error& reader, std::string_view body, std::string_view secret)
{
    return Error(RedactSecret("failed to deserialize api response: error:" + reader.links().front().text +
                                  " content:" + std::string(body),
                              secret));
}

Error ServiceError(uint16_t status, const std::string& body, std::string_view secret)
{
    std::string text = StatusLine(status);
    if (status >= 500 && status <= 599)
        return Error(RedactSecret(text + " " + body, secret), std::string(http::KindStatusError));
    Result<WireApiError> read = ai::ReadJson<WireApiError>(body);
    if (!read.has_value())
        return DeserializeError(read.error(), body, secret);
    const WireApiErrorBody& e = read.value().error;
    std::vector<std::string> parts;
    if (e.type)
        parts.push_back(*e.type + ":");
    parts.push_back(e.message);
    if (e.param)
        parts.push_back("(param: " + *e.param + ")");
    if (e.code)
        parts.push_back("(code: " + *e.code + ")");
    for (const auto& part : parts)
        text.append(" ").append(part);
    return Error(RedactSecret(std::move(text), secret), std::string(http::KindStatusError));
}

struct OpenAIClient::CState {
    CState(std::string apiKey, http::Client client) : key(std::move(apiKey)), http(std::move(client)) {}

    SecretString key;
    std::string base;
    std::string organization;
    std::string project;
    bool bHttpsOnly = false;
    http::Client http;
    OpenAIClientOptions options;
};

OpenAIClient::OpenAIClient(std::shared_ptr<const CState> state) : m_pState(std::move(state)) {}

const std::string& OpenAIClient::BaseUrl() const noexcept { return m_pState->base; }
bool OpenAIClient::HttpsOnly() const noexcept { return m_pState->bHttpsOnly; }

Result<OpenAIClient> OpenAIClient::New(std::string apiKey, std::string baseUrl, std::string_view proxyText,
                                       OpenAIClientOptions options)
{
    const char* organization = std::getenv("OPENAI_ORG_ID");
    const char* project = std::getenv("OPENAI_PROJECT_ID");
    // Any letter case of the scheme counts: the address is https either way.
    const bool bHttpsOnly = StartsWithNoCase(baseUrl, "https://");

    http::ClientBuilder builder;
    builder.Decompress(true);
    builder = http::WithUserAgent(std::move(builder));
    builder.ConnectTimeout(ConnectLimit);
    // No limit on the whole request (a long generation is waited for), but a silent server
    // does not hold the calling thread for ever.
    builder.IdleTimeout(options.idleLimit);
    builder.HttpsOnly(bHttpsOnly);
    Result<http::ProxySettings> proxy = ProxyOf(proxyText);
    if (!proxy.has_value())
        return proxy.error();
    builder.Proxy(std::move(proxy.value()));
    builder.Settings().trustFile = options.trustFile;
    Result<http::Client> built = builder.Build();
    if (!built.has_value())
        return built.error();

    auto state = std::make_shared<CState>(std::move(apiKey), std::move(built.value()));
    state->base = std::move(baseUrl);
    state->organization = organization ? organization : "";
    state->project = project ? project : "";
    state->bHttpsOnly = bHttpsOnly;
    state->options = std::move(options);
    return OpenAIClient(std::move(state));
}

asio::awaitable<Result<http::Response>> OpenAIClient::Execute(std::string method, std::string target, Body body) const
{
    const CState& s = *m_pState;
    if (HasControlChar(s.key.Value()) || HasControlChar(s.organization) || HasControlChar(s.project))
        co_return Error(std::string(ControlCharText));

    http::Request request;
    request.method = std::move(method);
    request.url = s.base + target;
    // A key travels in clear only to this machine: an address that is not https must name
    // loopback. The request goes to the very parse that was checked, so no other reading of
    // the text (a backslash read as the end of a user name, say) can send it elsewhere.
    Result<http::url::Url> url = http::url::Url::Parse(request.url);
    if (url.has_value())
        request.url = url.value().Href();
    if (!s.key.Value().empty() && (!url.has_value() || url.value().Scheme() != "https")) {
        if (!url.has_value() || url.value().Scheme() != "http" || !http::url::IsLoopback(url.value()))
            co_return Error(std::string(ClearKeyText));
    }
    request.headers.emplace_back("authorization", "Bearer " + s.key.Value());
    // The header's copy of the key is wiped too, however the request ends.
    struct CWipe {
        http::HeaderList& headers;  // the authorization header stays the first
        ~CWipe()
        {
            std::string& text = headers.front().second;
            OPENSSL_cleanse(text.data(), text.size());
        }
    } wipe{request.headers};
    if (!s.organization.empty())
        request.headers.emplace_back("OpenAI-Organization", s.organization);
    if (!s.project.empty())
        request.headers.emplace_back("OpenAI-Project", s.project);
    if (std::holds_alternative<std::string>(body)) {
        request.headers.emplace_back("content-type", "application/json");
        request.body = std::move(std::get<std::string>(body));
    } else if (std::holds_alternative<http::Form>(body)) {
        request.body = std::move(std::get<http::Form>(body));
    }

    int nBackoffs = 0;
    for (int attempt = 0;; ++attempt) {
        const bool bLast = attempt == MaxRetries;
        // Each attempt sends its own copy of the request and of its body.
        Result<http::Response> sent = co_await s.http.Send(request);
        std::chrono::milliseconds wait{0};
        if (!sent.has_value()) {
            if (bLast || !sent.error().has_kind(http::KindClientConnect))
                co_return HttpError(sent.error());
            wait = Backoff(s.options.backoffFirst, s.options.backoffCap, nBackoffs++);
        } else {
            http::Response& response = sent.value();
            const uint16_t status = response.Status();
            if (status >= 200 && status <= 299)
                co_return std::move(sent);
            Result<std::string> text = co_await response.Text();
            if (!text.has_value())
                co_return HttpError(text.error());
            const bool bRetryable =
                (status == 429 && !IsQuotaExhausted(text.value())) || (status >= 500 && status <= 599);
            if (bLast || !bRetryable)
                co_return ServiceError(status, text.value(), s.key.Value());
            const std::optional<uint64_t> seconds = RetryAfterSeconds(response.HeaderValue("retry-after"));
            if (seconds) {
                // A server that asks for a longer pause gets the answer it gave now.
                if (*seconds > s.options.retryAfterCapSeconds)
                    co_return ServiceError(status, text.value(), s.key.Value());
                wait = s.options.retryAfterUnit * int64_t(*seconds);
            } else {
                wait = Backoff(s.options.backoffFirst, s.options.backoffCap, nBackoffs++);
            }
        }
        { Result<http::Response> dropped = std::move(sent); }
        if (s.options.onRetryWait)
            s.options.onRetryWait(wait);
        co_await SleepFor(wait);
    }
}

namespace {

// Reads the whole body of a successful answer and decodes it as T.
template <class T>
asio::awaitable<Result<T>> ReadAnswer(http::Response& response, std::string_view secret)
{
    Result<std::string> body = co_await response.Text();
    if (!body.has_value())
        co_return HttpError(body.error());
    co_return DecodeBody<T>(body.value(), secret);
}

} // namespace

template <class T>
asio::awaitable<Result<T>> OpenAIClient::Call(std::string method, std::string target, Body body) const
{
    Result<http::Response> sent = co_await Execute(std::move(method), std::move(target), std::move(body));
    if (!sent.has_value())
        co_return sent.error();
    co_return co_await ReadAnswer<T>(sent.value(), m_pState->key.Value());
}

template <class T>
asio::awaitable<Result<T>> OpenAIClient::GetJson(std::string target) const
{
    co_return co_await Call<T>("GET", std::move(target), {});
}

asio::awaitable<Result<std::vector<Model>>> OpenAIClient::ListModelsAsync() const
{
    Result<ListModelResponse> list = co_await GetJson<ListModelResponse>("/models");
    if (!list.has_value())
        co_return list.error();
    co_return std::move(list.value().data);
}

asio::awaitable<Result<std::string>> OpenAIClient::CreateImageAsync(CreateImageRequest request) const
{
    static constexpr const char* Qualities[] = {"auto", "low", "medium", "high"};
    static constexpr const char* Sizes[] = {"256x256", "512x512", "1024x1024", "1792x1024", "1024x1792"};
    const auto quality = static_cast<size_t>(request.quality);
    const auto size = static_cast<size_t>(request.size);
    nlohmann::ordered_json body;
    body["prompt"] = request.prompt;
    body["model"] = request.model;
    body["n"] = 1;
    body["quality"] = quality < std::size(Qualities) ? Qualities[quality] : "hd";
    body["output_format"] = "png";
    body["size"] = size < std::size(Sizes) ? Sizes[size] : "1024x1792";
    Result<std::string> text = ai::WriteRequestJson(body);
    if (!text.has_value())
        co_return text.error();
    Result<WireImages> images = co_await Call<WireImages>("POST", "/images/generations", std::move(text.value()));
    if (!images.has_value())
        co_return images.error();
    if (images.value().data.empty())
        co_return Error("response data is empty");
    WireImage& first = images.value().data.front();
    if (first.b64_json)
        co_return std::move(*first.b64_json);
    co_return Error("got Url type");
}

asio::awaitable<Result<CreateChatCompletionResponse>> OpenAIClient::CompletionAsync(ChatCompletionRequest request) const
{
    Result<ai::Json> body = ChatRequestJson(request);
    if (!body.has_value())
        co_return body.error();
    Result<std::string> text = ai::WriteRequestJson(body.value());
    if (!text.has_value())
        co_return text.error();
    Result<WireChatResponse> answer = co_await Call<WireChatResponse>("POST", "/chat/completions", std::move(text.value()));
    if (!answer.has_value())
        co_return answer.error();
    co_return ToChatResponse(std::move(answer.value()));
}

asio::awaitable<Result<void>> OpenAIClient::CompletionStreamAsync(ChatCompletionRequest request, const ChunkSink& sink) const
{
    Result<ai::Json> body = ChatRequestJson(request);
    if (!body.has_value())
        co_return body.error();
    body.value()["stream"] = true;
    Result<std::string> text = ai::WriteRequestJson(body.value());
    if (!text.has_value())
        co_return text.error();
    Result<http::Response> sent = co_await Execute("POST", "/chat/completions", std::move(text.value()));
    if (!sent.has_value())
        co_return sent.error();

    // The body runs on the calling thread, so every sink call happens there, in stream order.
    http::SseParser parser;
    bool bDone = false;
    auto onEvent = [&](const http::SseEvent& event) {
        if (bDone)
            return;
        if (event.data == "[DONE]") {
            bDone = true;
            return;
        }
        Result<WireChunk> chunk = ai::ReadJson<WireChunk>(event.data);
        if (chunk.has_value())
            sink(MakeResult<ResultCreateChatCompletionResponse>(ToChatChunk(std::move(chunk.value()))));
        else
            sink(MakeResult<ResultCreateChatCompletionResponse>(
                Error("stream failed", DeserializeError(chunk.error(), event.data, m_pState->key.Value()))));
    };
    while (!bDone) {
        Result<std::optional<std::string>> piece = co_await sent.value().Chunk();
        if (!piece.has_value()) {
            sink(MakeResult<ResultCreateChatCompletionResponse>(Error("stream failed", piece.error())));
            break;
        }
        if (!piece.value())
            break;
        parser.Feed(*piece.value(), onEvent);
    }
    co_return Result<void>();
}

asio::awaitable<Result<WireResponse>> OpenAIClient::SendResponseRequestAsync(ai::Json body, std::string_view model) const
{
    TrimForModel(body, model);
    Result<std::string> text = ai::WriteRequestJson(body);
    if (!text.has_value())
        co_return text.error();
    Result<http::Response> sent = co_await Execute("POST", "/responses", std::move(text.value()));
    if (!sent.has_value())
        co_return sent.error();
    Result<std::string> answer = co_await sent.value().Text();
    if (!answer.has_value())
        co_return HttpError(answer.error());
    Result<ai::Json> parsed = ai::ParseJson(answer.value());
    if (!parsed.has_value())
        co_return DeserializeError(parsed.error(), answer.value(), m_pState->key.Value());
    Result<WireResponse> read = ReadWireResponse(parsed.value());
    if (!read.has_value())
        co_return DeserializeError(read.error(), answer.value(), m_pState->key.Value());
    co_return std::move(read.value());
}

asio::awaitable<Result<Response>> OpenAIClient::CreateResponseAsync(CreateResponseRequest request) const
{
    Result<WireResponse> read = co_await SendResponseRequestAsync(ResponseRequestJson(request), request.model);
    if (!read.has_value())
        co_return read.error();
    co_return ToResponse(std::move(read.value()));
}

asio::awaitable<Result<std::vector<OpenAIFile>>> OpenAIClient::ListFilesAsync() const
{
    std::vector<OpenAIFile> files;
    std::set<std::string> seen;
    std::optional<std::string> cursor;
    for (size_t pages = 0;; ++pages) {
        if (pages == m_pState->options.maxListingPages)
            co_return Error(std::string(ListingStuckText));
        http::url::FormPairs query{{"limit", std::to_string(FilePageSize)}};
        if (cursor)
            query.emplace_back("after", *cursor);
        Result<WireFileList> page = co_await GetJson<WireFileList>("/files?" + http::url::SerializeForm(query));
        if (!page.has_value())
            co_return page.error();
        bool bNew = false;
        for (auto& file : page.value().data) {
            bNew = seen.insert(file.id).second || bNew;
            files.push_back(ToOpenAIFile(std::move(file)));
        }
        if (page.value().data.size() < FilePageSize)
            co_return files;
        // A service that ignores "after" would send the same page for ever.
        if (!bNew)
            co_return Error(std::string(ListingStuckText));
        cursor = files.back().id;
    }
}

asio::awaitable<Result<OpenAIFile>> OpenAIClient::CreateFileAsync(CreateFileRequest request) const
{
    static constexpr const char* Purposes[] = {"assistants", "batch", "fine-tune", "vision"};
    const auto purpose = static_cast<size_t>(request.purpose);
    InputSource& source = request.file.source;
    http::Form form;
    form.parts.push_back({"file", std::string(source.bytes.begin(), source.bytes.end()), source.filename, {}});
    form.parts.push_back({"purpose", purpose < std::size(Purposes) ? Purposes[purpose] : "assistants", {}, {}});
    if (request.expires_after != 0) {
        form.parts.push_back({"expires_after[anchor]", "created_at", {}, {}});
        form.parts.push_back({"expires_after[seconds]", std::to_string(request.expires_after), {}, {}});
    }
    if (source.filename.empty())
        form.parts.front().fileName = "file";
    Result<FileObject> file = co_await Call<FileObject>("POST", "/files", std::move(form));
    if (!file.has_value())
        co_return file.error();
    co_return ToOpenAIFile(std::move(file.value()));
}

asio::awaitable<Result<void>> OpenAIClient::DeleteFileAsync(std::string fileId) const
{
    Result<WireDeletion> status = co_await Call<WireDeletion>("DELETE", "/files/" + PathSegment(fileId), {});
    if (!status.has_value())
        co_return status.error();
    co_return Result<void>();
}

template <class TPage, class TItem, class TConvert>
asio::awaitable<Result<std::vector<TItem>>> OpenAIClient::ListByCursor(std::string target, TConvert convert) const
{
    std::vector<TItem> items;
    std::set<std::string> cursors;
    std::optional<std::string> cursor;
    for (size_t pages = 0;; ++pages) {
        if (pages == m_pState->options.maxListingPages)
            co_return Error(std::string(ListingStuckText));
        std::string pageTarget = target;
        if (cursor)
            pageTarget += "?" + http::url::SerializeForm({{"after", *cursor}});
        Result<TPage> page = co_await GetJson<TPage>(std::move(pageTarget));
        if (!page.has_value())
            co_return page.error();
        for (auto& item : page.value().data)
            items.push_back(convert(std::move(item)));
        if (!page.value().has_more)
            co_return items;
        // Without a new cursor the next page would repeat one already read.
        if (!page.value().last_id || !cursors.insert(*page.value().last_id).second)
            co_return Error(std::string(ListingStuckText));
        cursor = std::move(page.value().last_id);
    }
}

asio::awaitable<Result<std::vector<VectorStore>>> OpenAIClient::ListVectorStoresAsync() const
{
    co_return co_await ListByCursor<WireCursorPage<VectorStoreObject>, VectorStore>("/vector_stores", ToVectorStore);
}

asio::awaitable<Result<VectorStore>> OpenAIClient::GetVectorStoreAsync(std::string storeId) const
{
    Result<VectorStoreObject> store = co_await GetJson<VectorStoreObject>("/vector_stores/" + PathSegment(storeId));
    if (!store.has_value())
        co_return store.error();
    co_return ToVectorStore(std::move(store.value()));
}

asio::awaitable<Result<VectorStore>> OpenAIClient::CreateVectorStoreAsync(CreateVectorStoreRequest request) const
{
    Result<std::string> text = ai::WriteRequestJson(CreateVectorStoreBody(request));
    if (!text.has_value())
        co_return text.error();
    Result<VectorStoreObject> store = co_await Call<VectorStoreObject>("POST", "/vector_stores", std::move(text.value()));
    if (!store.has_value())
        co_return store.error();
    co_return ToVectorStore(std::move(store.value()));
}

asio::awaitable<Result<void>> OpenAIClient::DeleteVectorStoreAsync(std::string storeId) const
{
    Result<WireDeletion> status = co_await Call<WireDeletion>("DELETE", "/vector_stores/" + PathSegment(storeId), {});
    if (!status.has_value())
        co_return status.error();
    co_return Result<void>();
}

asio::awaitable<Result<std::vector<VectorStoreFile>>> OpenAIClient::ListVectorStoreFilesAsync(std::string storeId) const
{
    co_return co_await ListByCursor<WireCursorPage<VectorStoreFileObject>, VectorStoreFile>(
        "/vector_stores/" + PathSegment(storeId) + "/files", ToVectorStoreFile);
}

asio::awaitable<Result<VectorStoreFile>> OpenAIClient::GetVectorStoreFileAsync(std::string storeId, std::string fileId) const
{
    Result<VectorStoreFileObject> file = co_await GetJson<VectorStoreFileObject>(
        "/vector_stores/" + PathSegment(storeId) + "/files/" + PathSegment(fileId));
    if (!file.has_value())
        co_return file.error();
    co_return ToVectorStoreFile(std::move(file.value()));
}

asio::awaitable<Result<VectorStoreFile>> OpenAIClient::CreateVectorStoreFileAsync(CreateVectorStoreFileRequest request) const
{
    Result<std::string> text = ai::WriteRequestJson(CreateVectorStoreFileBody(request));
    if (!text.has_value())
        co_return text.error();
    Result<VectorStoreFileObject> file = co_await Call<VectorStoreFileObject>(
        "POST", "/vector_stores/" + PathSegment(request.vector_store_id) + "/files", std::move(text.value()));
    if (!file.has_value())
        co_return file.error();
    co_return ToVectorStoreFile(std::move(file.value()));
}

// ---- Blocking calls

std::unique_ptr<ResultModelsArray> OpenAIClient::list_models() const { return http::runtime::BlockOn(ListModelsAsync()); }
std::unique_ptr<ResultString> OpenAIClient::create_image(CreateImageRequest request) const
{
    return http::runtime::BlockOn(CreateImageAsync(std::move(request)));
}
std::unique_ptr<ResultCreateChatCompletionResponse> OpenAIClient::completion(ChatCompletionRequest request) const
{
    return http::runtime::BlockOn(CompletionAsync(std::move(request)));
}
std::unique_ptr<ResultEmptyResponse> OpenAIClient::completion_stream(ChatCompletionRequest request, const ChunkSink& sink) const
{
    return http::runtime::BlockOn(CompletionStreamAsync(std::move(request), sink));
}
std::unique_ptr<ResultResponse> OpenAIClient::create_response(CreateResponseRequest request) const
{
    return http::runtime::BlockOn(CreateResponseAsync(std::move(request)));
}
std::unique_ptr<ResultOpenAIFileArray> OpenAIClient::list_files() const { return http::runtime::BlockOn(ListFilesAsync()); }
std::unique_ptr<ResultOpenAIFile> OpenAIClient::create_file(CreateFileRequest request) const
{
    return http::runtime::BlockOn(CreateFileAsync(std::move(request)));
}
std::unique_ptr<ResultEmptyResponse> OpenAIClient::delete_file(std::string_view fileId) const
{
    return http::runtime::BlockOn(DeleteFileAsync(std::string(fileId)));
}
std::unique_ptr<ResultVectorStoreArray> OpenAIClient::list_vector_stores() const
{
    return http::runtime::BlockOn(ListVectorStoresAsync());
}
std::unique_ptr<ResultVectorStore> OpenAIClient::get_vector_store(std::string_view storeId) const
{
    return http::runtime::BlockOn(GetVectorStoreAsync(std::string(storeId)));
}
std::unique_ptr<ResultVectorStore> OpenAIClient::create_vector_store(CreateVectorStoreRequest request) const
{
    return http::runtime::BlockOn(CreateVectorStoreAsync(std::move(request)));
}
std::unique_ptr<ResultEmptyResponse> OpenAIClient::delete_vector_store(std::string_view storeId) const
{
    return http::runtime::BlockOn(DeleteVectorStoreAsync(std::string(storeId)));
}
std::unique_ptr<ResultVectorStoreFileArray> OpenAIClient::list_vector_store_files(std::string_view storeId) const
{
    return http::runtime::BlockOn(ListVectorStoreFilesAsync(std::string(storeId)));
}
std::unique_ptr<ResultVectorStoreFile> OpenAIClient::get_vector_store_file(std::string_view storeId,
                                                                           std::string_view fileId) const
{
    return http::runtime::BlockOn(GetVectorStoreFileAsync(std::string(storeId), std::string(fileId)));
}
std::unique_ptr<ResultVectorStoreFile> OpenAIClient::create_vector_store_file(CreateVectorStoreFileRequest request) const
{
    return http::runtime::BlockOn(CreateVectorStoreFileAsync(std::move(request)));
}

namespace {
std::mutex g_bridgeOptionsLock;
OpenAIClientOptions g_bridgeOptions;
} // namespace

OpenAIClientOptions BridgeOptions()
{
    std::lock_guard lock(g_bridgeOptionsLock);
    return g_bridgeOptions;
}

void SetBridgeOptions(OpenAIClientOptions options)
{
    std::lock_guard lock(g_bridgeOptionsLock);
    g_bridgeOptions = std::move(options);
}

std::unique_ptr<Result<OpenAIClient>> new_openai(std::string apiKey, std::string baseUrl, std::string_view proxyText)
{
    return MakeResult<Result<OpenAIClient>>(
        OpenAIClient::New(std::move(apiKey), std::move(baseUrl), proxyText, BridgeOptions()));
}

} // namespace api::providers::openai
