/*
 * Carries MCP messages over streamable HTTP: each outgoing message is its own POST, and the answer
 * comes back as a JSON body or as an event stream. ConnectHttp builds the web client and the
 * transport, then runs the handshake against a time limit. Post sorts the response by status and
 * content type, and passes messages to the message sink through Deliver or a failure to the
 * request's own sink. ReadStream follows an event stream and resumes it when it breaks. The closed
 * signal is shared by all of these and, once raised, stops further delivery.
 */
#include "services/mcp/transport/http.h"

#include "services/ffi/json_text.h"
#include "services/http/error_handler.h"
#include "services/http/kinds.h"
#include "services/http/redact.h"
#include "services/http/result.h"
#include "services/http/sse.h"
#include "services/mcp/transport/handshake.h"
#include "services/runtime/runtime.h"

#include <asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <mutex>

namespace api::mcp::transport::http {

using nlohmann::json;
namespace web = api::http;

namespace {

// Hidden links (no text) of the authorization-required error that carry its challenge.
constexpr std::string_view KindChallengePrefix = "mcp.www_authenticate:";
// AuthRequiredError writes these prefixes and FindAuthChallenge strips them, so both must use the
// same constants.
constexpr std::string_view KindServerUrlPrefix = "mcp.server_url:";
// Resumptions of one broken event stream before the request is given up.
constexpr int MaxResumptions = 5;

// Folds only `text`, so `prefix` must be given in lower case. "Application/JSON; charset=utf-8"
// matches "application/json", since whatever follows the prefix is ignored.
bool StartsWithFolded(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower((unsigned char)text[i]) != prefix[i])
            return false;
    return true;
}

class CHttpTransport final : public ITransport, public std::enable_shared_from_this<CHttpTransport> {
public:
    CHttpTransport(web::Client client, std::string url, ResumeSleeper sleeper)
        : m_client(std::move(client)), m_url(std::move(url)), m_sleeper(std::move(sleeper)),
          m_pClosed(std::make_shared<CSignal>())
    {
        if (!m_sleeper)
            m_sleeper = [](uint64_t ms) { return Sleep(static_cast<long long>(ms)); };
    }

    void Start(MessageSink message, ClosedSink closed) override
    {
        std::lock_guard lock(m_mutex);
        m_message = std::move(message);
        m_closedSink = std::move(closed);
    }

    void Send(json message, FailSink fail) override
    {
        // The task owns a reference to the transport, which therefore lives until the request is
        // done. Each message gets a separate task, and nothing here orders one behind another.
        web::runtime::Spawn(Post(shared_from_this(), std::move(message), std::move(fail)));
    }

    asio::awaitable<Result<void>> Notify(json message) override
    {
        // Named, not temporaries of the co_await expression: g++ ends those too early.
        auto failure = std::make_shared<std::optional<Error>>();
        std::shared_ptr<CHttpTransport> self = shared_from_this();
        FailSink fail = [failure](Error error) { *failure = std::move(error); };
        // Awaited here instead of spawned, so `failure` is settled by the time it is read.
        co_await Post(std::move(self), std::move(message), std::move(fail));
        if (*failure)
            co_return std::move(**failure);
        co_return Result<void>();
    }

    void SetProtocolVersion(std::string version) override
    {
        std::lock_guard lock(m_mutex);
        m_protocolVersion = std::move(version);
    }

    asio::awaitable<void> Close() override
    {
        // Raised first, so running requests drop out at their next check. The DELETE below goes
        // straight to the client and is not stopped by the signal.
        m_pClosed->Fire();
        std::string sessionId;
        {
            std::lock_guard lock(m_mutex);
            sessionId = m_sessionId;
        }
        // Without an id from the server there is no session to delete. The id is copied out
        // because the lock must not be held across the co_await.
        if (sessionId.empty())
            co_return;
        web::Request request;
        request.method = "DELETE";
        request.url = m_url;
        request.headers = SessionHeaders();
        request.timeout = std::chrono::seconds(5);
        // The outcome is ignored: the session is over on this side either way, and the timeout
        // bounds the wait.
        co_await m_client.Send(std::move(request));
    }

    // The same signal as in Close but without the DELETE, so there is nothing to wait for.
    void Abort() override { m_pClosed->Fire(); }

private:
    web::HeaderList SessionHeaders()
    {
        // Both values start out empty, so the first initialize carries neither header; requests
        // built after they are set pick them up here.
        std::lock_guard lock(m_mutex);
        web::HeaderList headers;
        if (!m_sessionId.empty())
            headers.emplace_back("mcp-session-id", m_sessionId);
        if (!m_protocolVersion.empty())
            headers.emplace_back("mcp-protocol-version", m_protocolVersion);
        return headers;
    }

    void Deliver(json message)
    {
        // The sink is copied under the lock and called outside it, because a sink that calls back
        // into SetProtocolVersion would otherwise lock the same mutex twice.
        MessageSink sink;
        {
            std::lock_guard lock(m_mutex);
            sink = m_message;
        }
        if (sink && !m_pClosed->Fired())
            sink(std::move(message));
    }

    void CloseOverLimit()
    {
        ClosedSink sink;
        {
            std::lock_guard lock(m_mutex);
            sink = m_closedSink;
        }
        // Raised before the sink runs, so Deliver passes on nothing more once the owner hears of
        // the closing.
        m_pClosed->Fire();
        if (sink)
            sink(Error(std::string(ErrOverLimit)));
    }

    // A refusal, on the first request or on a resumption: its body may echo a credential of
    // the header entries, so every one comes out redacted.
    asio::awaitable<Error> StatusError(web::Response& response) const
    {
        // A body that cannot be read, or exceeds the limit, is replaced by a fixed text so that
        // the status is still reported.
        auto body = co_await response.Text(MaxMessageBytes);
        const std::string text =
            body.has_value() ? web::error_handler::TruncatedBody(body.value()) : std::string("failed to read body");
        co_return web::RedactCredentials(
            Error("the server answered HTTP status " + web::result::StatusText(response.Status()) + ": " + text,
                  std::string(web::KindStatusError)),
            m_client);
    }

    // Static with `self` as a parameter: the coroutine frame then keeps the transport alive over
    // every suspension. `fail` is called at most once on any path.
    static asio::awaitable<void> Post(std::shared_ptr<CHttpTransport> self, json message, FailSink fail)
    {
        // Only a message with both members awaits an answer. {"method":"tools/call","id":7} is a
        // request; a notification lacks the id, and a reply to the server lacks the method.
        const bool bRequest = message.contains("method") && message.contains("id");
        const json id = bRequest ? message["id"] : json();
        web::Request request;
        request.method = "POST";
        request.url = self->m_url;
        request.headers = self->SessionHeaders();
        request.headers.emplace_back("content-type", "application/json");
        request.headers.emplace_back("accept", "application/json, text/event-stream");
        Result<std::string> text = WriteJsonText(message);
        if (!text.has_value()) {
            fail(Error("serialize the message", text.error()));
            co_return;
        }
        request.body = std::move(text.value());
        auto sent = co_await self->m_client.Send(std::move(request));
        // After a close the response is dropped without calling `fail`.
        if (self->m_pClosed->Fired())
            co_return;
        if (!sent.has_value()) {
            fail(web::result::RequestError::From(sent.error()));
            co_return;
        }
        web::Response& response = sent.value();
        // A newer non-empty id replaces the stored one, and SessionHeaders adds it to the requests
        // that follow.
        if (auto sessionId = response.HeaderValue("mcp-session-id"); sessionId && !sessionId->empty()) {
            std::lock_guard lock(self->m_mutex);
            self->m_sessionId = std::string(*sessionId);
        }
        const uint16_t status = response.Status();
        // Only a 401 that names a challenge becomes the sign-in error; one without it falls
        // through to the general status error below.
        if (status == 401) {
            if (auto challenge = response.HeaderValue("www-authenticate"); challenge && !challenge->empty()) {
                fail(AuthRequiredError({std::string(*challenge), self->m_url}));
                co_return;
            }
        }
        if (status < 200 || status >= 300) {
            fail(co_await self->StatusError(response));
            co_return;
        }
        if (status == 202 || !bRequest)
            co_return;
        const std::string contentType(response.HeaderValue("content-type").value_or(""));
        if (StartsWithFolded(contentType, "text/event-stream")) {
            co_await self->ReadStream(std::move(response), id, fail);
            co_return;
        }
        if (!StartsWithFolded(contentType, "application/json")) {
            fail(Error("the server answered with the unexpected content type \"" + contentType + "\""));
            co_return;
        }
        auto body = co_await response.Bytes(MaxMessageBytes);
        if (!body.has_value()) {
            // The limit is recognised by the words "too large" in the error text, so that wording
            // and this test must stay in step.
            if (body.error().to_string().find("too large") != std::string::npos) {
                // The request gets its own error before CloseOverLimit tells the owner that the
                // whole connection is closed.
                fail(Error(std::string(ErrOverLimit)));
                self->CloseOverLimit();
            } else
                fail(Error("read the server's answer", body.error()));
            co_return;
        }
        json parsed = json::parse(body.value(), nullptr, false);
        if (parsed.is_discarded()) {
            fail(Error("the server's answer is not JSON"));
            co_return;
        }
        self->Deliver(std::move(parsed));
    }

    // Reads an event stream until it carries the answer to `id`; a stream that breaks after
    // an event id is resumed with GET and Last-Event-ID after the server's retry delay.
    asio::awaitable<void> ReadStream(web::Response response, json id, FailSink fail)
    {
        web::SseParser parser;
        bool bAnswered = false;
        std::string lastId;
        for (int attempt = 0;; ++attempt) {
            // Counts the bytes since the last complete event, not those of the stream: a long
            // stream of small events passes, while a single event that never ends is stopped.
            size_t sinceEvent = 0;
            bool bOverLimit = false;
            auto sink = [&](const web::SseEvent& event) {
                sinceEvent = 0;
                // Taken before the early return, so a stream that breaks right after a priming
                // event can still be resumed.
                lastId = event.id;
                if (event.data.empty() || event.event != "message")
                    return;  // priming events carry only an id
                json message = json::parse(event.data, nullptr, false);
                if (message.is_discarded())
                    return;
                // The server numbers its own requests, so one of them may carry the same id;
                // having a "method" tells it apart from the answer. Messages that are not the
                // answer are delivered as well.
                if (message.is_object() && message.contains("id") && message["id"] == id && !message.contains("method"))
                    bAnswered = true;
                Deliver(std::move(message));
            };
            for (;;) {
                auto chunk = co_await response.Chunk();
                if (m_pClosed->Fired())
                    co_return;
                // A read error and a plain end of the stream are treated alike: both go on to the
                // resumption below.
                if (!chunk.has_value() || !chunk.value())
                    break;
                sinceEvent += chunk.value()->size();
                if (sinceEvent > MaxMessageBytes + 4096) {
                    bOverLimit = true;
                    break;
                }
                parser.Feed(*chunk.value(), sink);
                if (bAnswered)
                    co_return;
            }
            if (bOverLimit) {
                fail(Error(std::string(ErrOverLimit)));
                CloseOverLimit();
                co_return;
            }
            if (bAnswered)
                co_return;
            // Without an event id the server could not be told where to go on. Attempt 0 is the
            // original response, so attempts 0 to 4 may each lead to a GET and the end of attempt
            // 5 fails the request; events received in between do not restart the count.
            if (lastId.empty() || attempt >= MaxResumptions) {
                fail(Error("the server ended the event stream before answering"));
                co_return;
            }
            // The server's delay, bounded; closing the transport ends the wait.
            if (co_await WaitToResume(m_sleeper, ResumeDelayMs(parser.Retry()), *m_pClosed) || m_pClosed->Fired())
                co_return;
            // The next response goes through the same parser, so it is reset between the two
            // streams, after its retry value was read above.
            parser.Reset();
            web::Request request;
            request.method = "GET";
            request.url = m_url;
            // Built anew for each resumption, so a session id or protocol version stored meanwhile
            // is used.
            request.headers = SessionHeaders();
            request.headers.emplace_back("accept", "text/event-stream");
            request.headers.emplace_back("last-event-id", lastId);
            auto sent = co_await m_client.Send(std::move(request));
            if (m_pClosed->Fired())
                co_return;
            if (!sent.has_value()) {
                fail(web::result::RequestError::From(sent.error()));
                co_return;
            }
            if (sent.value().Status() != 200) {
                fail(co_await StatusError(sent.value()));
                co_return;
            }
            // The outer loop now reads the new response, while `lastId` carries over in case it
            // breaks before its first event.
            response = std::move(sent.value());
        }
    }

    web::Client m_client;
    const std::string m_url;
    ResumeSleeper m_sleeper;
    // Raised once and never lowered: a closed transport cannot be used again.
    std::shared_ptr<CSignal> m_pClosed;
    // Guards the four members below. It is taken for short copies and assignments only, never
    // across a co_await or a sink call.
    std::mutex m_mutex;
    MessageSink m_message;
    ClosedSink m_closedSink;
    std::string m_sessionId;
    std::string m_protocolVersion;
};

} // namespace

uint64_t ResumeDelayMs(std::optional<uint64_t> retryMs) noexcept
{
    // The cap also applies to the default. A server value of 0 is kept and means resuming without
    // a delay.
    return std::min(retryMs.value_or(DefaultResumeDelayMs), MaxResumeDelayMs);
}

asio::awaitable<bool> WaitToResume(const ResumeSleeper& sleeper, uint64_t ms, CSignal& closed)
{
    using namespace asio::experimental::awaitable_operators;
    // The first to finish cancels the other; index 0 is the sleeper and index 1 the closed signal,
    // so true means that the transport was closed during the wait.
    const auto ended = co_await (sleeper(ms) || closed.Wait());
    co_return ended.index() == 1;
}

Error AuthRequiredError(const CAuthChallenge& challenge)
{
    // The challenge and the URL travel in the kinds of two inner links whose texts are left empty,
    // below the outer link that has the readable message.
    Error carried("", Error("", std::string(KindServerUrlPrefix) + challenge.serverUrl),
                  std::string(KindChallengePrefix) + challenge.wwwAuthenticate);
    return Error("the server requires authorization (HTTP status 401 Unauthorized)", std::move(carried),
                 std::string(web::KindAuthRequired));
}

std::optional<CAuthChallenge> FindAuthChallenge(const Error& error)
{
    const auto& links = error.links();
    for (size_t i = 0; i < links.size(); ++i) {
        // Links outside the authorization error, such as the handshake context added by
        // ConnectHttp, are skipped, so a wrapped error is still recognised.
        if (links[i].kind != web::KindAuthRequired)
            continue;
        CAuthChallenge challenge;
        bool bFound = false;
        // Only links deeper than the match are read. The kind "mcp.www_authenticate:Bearer" gives
        // "Bearer" once the prefix is cut off.
        for (size_t j = i + 1; j < links.size(); ++j) {
            const std::string_view kind = links[j].kind;
            if (kind.starts_with(KindChallengePrefix)) {
                challenge.wwwAuthenticate = kind.substr(KindChallengePrefix.size());
                bFound = true;
            } else if (kind.starts_with(KindServerUrlPrefix))
                challenge.serverUrl = kind.substr(KindServerUrlPrefix.size());
        }
        // The challenge is required, but the URL is not: `serverUrl` stays empty when no link
        // carries it.
        if (bFound)
            return challenge;
    }
    return std::nullopt;
}

asio::awaitable<Result<std::pair<std::shared_ptr<CMcpClient>, std::string>>>
ConnectHttp(std::string url, web::HeaderList headers, ResumeSleeper sleeper)
{
    using namespace asio::experimental::awaitable_operators;
    web::ClientBuilder builder = web::WithUserAgent(web::ClientBuilder().ConnectTimeout(std::chrono::seconds(5)));
    for (auto& [name, value] : headers)
        builder.DefaultHeader(std::move(name), std::move(value));
    // Header entries hold bearer tokens: they must never follow a redirect to another origin.
    builder.Redirects(web::RedirectPolicy::SameOrigin);
    auto built = builder.Build();
    if (!built.has_value())
        co_return Error("build HTTP client", built.error());
    // Must be owned by a shared_ptr, since Send and Notify call shared_from_this.
    auto transport = std::make_shared<CHttpTransport>(std::move(built.value()), std::move(url), std::move(sleeper));
    auto client = CMcpClient::Create(std::move(transport));
    // Races the handshake against 10 seconds and cancels the loser; index 1 means the time ran
    // out. The 5-second connect limit above is shorter, so an unreachable server can fail with its
    // own error first.
    auto outcome = co_await (client->Initialize() || Sleep(10000));
    if (outcome.index() == 1)
        co_return Error(std::string(HandshakeContext), Error("the server did not answer initialize within 10 seconds"));
    // The handshake's error is kept as the cause, which lets a caller look for the sign-in
    // challenge in it.
    if (!std::get<0>(outcome).has_value())
        co_return Error(std::string(HandshakeContext), std::get<0>(outcome).error());
    // Serialized before the client is moved into the returned pair.
    auto peer = SerializePeerInfo(*client);
    if (!peer.has_value())
        co_return peer.error();
    co_return std::make_pair(std::move(client), std::move(peer.value()));
}

} // namespace api::mcp::transport::http
