/*
 * Runs the MCP client's HTTP transport against mock servers and checks both what the caller gets
 * back and which requests the servers saw. Most tests go through McpRequest, where the name given
 * to "initialize" keys a session that the later "tools/list", "tools/call" and "close" calls look
 * up, so the order of calls matters and each test has session names of its own. ServeMcp supplies
 * a well-behaved server, and tests that need a refusal, a cut stream or a redirect add or replace
 * handlers before Start. The resume tests swap the real delay for FakeResumeSleep, which reports
 * through a shared CResumeWaits, so that they decide when a wait ends.
 */
#include "services/mcp/request.h"
#include "services/mcp/transport/http.h"
#include "services/runtime/runtime.h"

#include "tests/support/net/mock_server.h"

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/io_context.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using api::mcp::request::McpRequest;
using nlohmann::json;
using ov::test::CMockServer;

// Folds success and failure into one string, so that a single EXPECT_EQ checks the outcome and its
// text, and a mismatch prints the error itself.
std::string Text(const api::Result<api::MCPResult>& result)
{
    return result.has_value() ? result.value().response_obj : "error: " + result.err_to_string();
}

std::string InitUri(const std::string& uri) { return json{{"uri", uri}}.dump(); }

// The id is copied from the request because a JSON-RPC client matches an answer to its call by id.
// The protocolVersion given here is also the value later requests must send back in
// MCP-Protocol-Version.
json InitializeAnswer(const json& request)
{
    return {{"jsonrpc", "2.0"},
            {"id", request["id"]},
            {"result",
             {{"protocolVersion", "2025-11-25"},
              {"capabilities", json::object()},
              {"serverInfo", {{"name", "mock"}, {"version", "1"}}}}}};
}

// A streamable-HTTP MCP server on the mock: initialize answered as JSON with a session id,
// notifications 202, tools/list as an event stream with a priming event, tools/call by
// `call` (a handler of its own), DELETE 200.
void ServeMcp(CMockServer& mock, std::function<void(const json&, httplib::Response&)> call = {})
{
    // The handler runs long after ServeMcp has returned, so `call` is captured by value.
    mock.Server().Post("/mcp", [call](const httplib::Request& request, httplib::Response& response) {
        const json message = json::parse(request.body);
        const std::string method = message.value("method", "");
        // A JSON-RPC message without an id is a notification and gets no answer body. This has to
        // be tested first, because the branches below read message["id"] from a const json, which
        // needs the member to exist.
        if (!message.contains("id")) {
            response.status = 202;
            return;
        }
        if (method == "initialize") {
            response.set_header("Mcp-Session-Id", "sess-1");
            response.set_content(InitializeAnswer(message).dump(), "application/json");
        } else if (method == "tools/list") {
            const json answer = {{"jsonrpc", "2.0"}, {"id", message["id"]}, {"result", {{"tools", json::array()}}}};
            // Two events, each ended by a blank line: p0 has an id but empty data, p1 holds the
            // answer. A client that took the first event for the answer would try to parse empty
            // text.
            response.set_content("id: p0\ndata: \n\nevent: message\nid: p1\ndata: " + answer.dump() + "\n\n",
                                 "text/event-stream");
        } else if (call)
            call(message, response);
    });
    mock.Server().Delete("/mcp", [](const httplib::Request&, httplib::Response& response) { response.status = 200; });
}

std::string HeaderOf(const ov::test::CSeenRequest& seen, const std::string& name)
{
    auto it = seen.headers.find(name);
    return it == seen.headers.end() ? "<none>" : it->second;
}

TEST(McpHttpTransport, SessionHeadersEventStreamsAndDelete)
{
    CMockServer mock;
    ServeMcp(mock);
    mock.Start();
    // The Authorization entry is passed only here. The later calls pass no headers, yet their
    // requests must carry it too, so the headers given to initialize have to stay with the
    // session.
    auto init = McpRequest("h1", {{"Authorization", "Bearer secret-token"}}, "initialize", InitUri(mock.Url("/mcp")));
    ASSERT_TRUE(init.has_value()) << init.err_to_string();
    EXPECT_EQ(json::parse(init.value().response_obj)["protocolVersion"], "2025-11-25");
    EXPECT_EQ(Text(McpRequest("h1", {}, "tools/list", "")), R"({"tools":[]})");
    EXPECT_EQ(Text(McpRequest("h1", {}, "close", "")), R"({"success":true})");
    std::vector<ov::test::CSeenRequest> seen;
    // Does not count on the DELETE being recorded by the time close returns: it looks again every
    // 10 ms, up to 200 times, so for about 2 s. The last list fetched stays in `seen` for the
    // checks below.
    for (int i = 0; i < 200 && (seen = mock.Seen()).size() < 4; ++i)
        usleep(10000);
    ASSERT_EQ(seen.size(), 4u);  // initialize, initialized, tools/list, DELETE
    for (const auto& request : seen) {
        EXPECT_EQ(HeaderOf(request, "User-Agent"), "OrvaneClient/0.0.4");
        EXPECT_EQ(HeaderOf(request, "Authorization"), "Bearer secret-token");
    }
    EXPECT_EQ(HeaderOf(seen[0], "Accept"), "application/json, text/event-stream");
    // The server hands out the session id in its answer to initialize, so that first request
    // cannot carry it, while the three after it must.
    EXPECT_EQ(HeaderOf(seen[0], "Mcp-Session-Id"), "<none>");
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(HeaderOf(seen[i], "Mcp-Session-Id"), "sess-1");
        EXPECT_EQ(HeaderOf(seen[i], "MCP-Protocol-Version"), "2025-11-25");
    }
    // The initialized notification is answered before the next request goes out, so the
    // session's one DELETE comes last.
    EXPECT_EQ(seen[3].method, "DELETE");
}

// The initialized notification is awaited: a server slow to take it still sees it before the
// next request.
TEST(McpHttpTransport, InitializedNotificationBeforeTheNextRequest)
{
    CMockServer mock;
    std::mutex mutex;
    std::vector<std::string> events;
    mock.Server().Post("/mcp", [&](const httplib::Request& request, httplib::Response& response) {
        const json message = json::parse(request.body);
        const std::string method = message.value("method", "");
        {
            // The lock is dropped before the sleep below. If it were held through the 300 ms, a
            // request arriving early could not log its start until the notification had ended, and
            // the overlap this test looks for would be hidden.
            std::lock_guard lock(mutex);
            events.push_back("start " + method);
        }
        if (method == "notifications/initialized")
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (method == "initialize") {
            response.set_content(InitializeAnswer(message).dump(), "application/json");
        } else if (message.contains("id")) {
            const json answer = {{"jsonrpc", "2.0"}, {"id", message["id"]}, {"result", {{"tools", json::array()}}}};
            response.set_content(answer.dump(), "application/json");
        } else {
            response.status = 202;
        }
        // "end" is logged before the handler returns, so before the answer goes out. A client that
        // waits for the answer therefore cannot get its next "start" in front of it.
        std::lock_guard lock(mutex);
        events.push_back("end " + method);
    });
    mock.Start();
    ASSERT_TRUE(McpRequest("slow-ack", {}, "initialize", InitUri(mock.Url("/mcp"))).has_value());
    EXPECT_EQ(Text(McpRequest("slow-ack", {}, "tools/list", "")), R"({"tools":[]})");
    McpRequest("slow-ack", {}, "close", "");
    // Only the POST handler writes to `events`, so a request that close makes by another method
    // does not show up in the expected list.
    std::lock_guard lock(mutex);
    const std::vector<std::string> expected = {"start initialize", "end initialize", "start notifications/initialized",
                                               "end notifications/initialized", "start tools/list", "end tools/list"};
    EXPECT_EQ(events, expected);
}

// A refusal 403 whose body echoes the request's Authorization header.
void RefuseEchoingTheToken(const httplib::Request& request, httplib::Response& response)
{
    response.status = 403;
    // The header value includes its scheme, so the body reads "token Bearer <the token> is not
    // allowed".
    response.set_content("token " + request.get_header_value("Authorization") + " is not allowed", "text/plain");
}

// The failure of a request whose refusal echoed `token`: shown redacted.
void ExpectTokenRedacted(const api::Result<api::MCPResult>& failed, const std::string& token)
{
    // A fatal assertion leaves only this helper, so the calling test still goes on to close its
    // session.
    ASSERT_FALSE(failed.has_value());
    const std::string text = failed.err_to_string();
    EXPECT_EQ(text.find(token), std::string::npos) << text;
    // The word "Bearer" must be gone as well: the whole header value is replaced, not just the
    // token after the scheme. The rest of the server's text has to survive.
    EXPECT_NE(text.find("token <redacted> is not allowed"), std::string::npos) << text;
}

// A refusal that echoes the caller's token shows it redacted.
TEST(McpHttpTransport, TokenEchoedInARefusalIsRedacted)
{
    CMockServer mock;
    mock.Server().Post("/mcp", RefuseEchoingTheToken);
    mock.Start();
    const std::string token = "tok-echoed-0123456789";
    ExpectTokenRedacted(McpRequest("echo", {{"Authorization", "Bearer " + token}}, "initialize", InitUri(mock.Url("/mcp"))),
                        token);
    McpRequest("echo", {}, "close", "");
}

TEST(McpHttpTransport, UserAgentEntryReplacesOurs)
{
    CMockServer mock;
    ServeMcp(mock);
    mock.Start();
    // "Bad Name" holds a space, which HTTP does not allow in a header name. Such an entry must not
    // make initialize fail.
    ASSERT_TRUE(McpRequest("ua", {{"User-Agent", "custom/1"}, {"Bad Name", "x"}}, "initialize", InitUri(mock.Url("/mcp")))
                    .has_value());
    // Entry 0 is the initialize request. at() throws if nothing was seen, where operator[] would
    // read past the end.
    EXPECT_EQ(HeaderOf(mock.Seen().at(0), "User-Agent"), "custom/1");
    McpRequest("ua", {}, "close", "");
}

TEST(McpHttpTransport, BrokenStreamResumesWithLastEventId)
{
    CMockServer mock;
    // The stream ends after one event that has an id but no answer, so the call is still open. The
    // client has to wait the 50 ms asked for and then fetch the rest with a GET that names ev-7.
    ServeMcp(mock, [](const json&, httplib::Response& response) {
        response.set_content("id: ev-7\nretry: 50\ndata: \n\n", "text/event-stream");
    });
    // The Last-Event-ID received is put into the result, so the text the caller gets shows which
    // event the client resumed from.
    mock.Server().Get("/mcp", [](const httplib::Request& request, httplib::Response& response) {
        // The answer to the call, which has id 1 (initialize took 0).
        const json answer = {{"jsonrpc", "2.0"}, {"id", 1}, {"result", {{"resumed", request.get_header_value("Last-Event-ID")}}}};
        response.set_content("id: ev-8\ndata: " + answer.dump() + "\n\n", "text/event-stream");
    });
    mock.Start();
    ASSERT_TRUE(McpRequest("resume", {}, "initialize", InitUri(mock.Url("/mcp"))).has_value());
    EXPECT_EQ(Text(McpRequest("resume", {}, "tools/call", R"({"name":"t"})")), R"({"resumed":"ev-7"})");
    McpRequest("resume", {}, "close", "");
}

// The refusal of a resumption is read like that of the first request: a token it echoes is
// redacted.
TEST(McpHttpTransport, TokenEchoedInARefusedResumptionIsRedacted)
{
    CMockServer mock;
    ServeMcp(mock, [](const json&, httplib::Response& response) {
        // The short retry of 10 ms keeps the test from waiting out the default second before the
        // GET that is refused.
        response.set_content("id: ev-1\nretry: 10\ndata: \n\n", "text/event-stream");
    });
    mock.Server().Get("/mcp", RefuseEchoingTheToken);
    mock.Start();
    const std::string token = "tok-resumed-0123456789";
    // The POST handler accepts the token, so initialize succeeds and the refusal can come only
    // from the GET that resumes the call's stream.
    ASSERT_TRUE(McpRequest("resume-echo", {{"Authorization", "Bearer " + token}}, "initialize",
                           InitUri(mock.Url("/mcp")))
                    .has_value());
    ExpectTokenRedacted(McpRequest("resume-echo", {}, "tools/call", R"({"name":"t"})"), token);
    McpRequest("resume-echo", {}, "close", "");
}

// The server's reconnection time is taken up to a bound; without one a second is waited.
TEST(McpHttpTransport, ResumeDelayIsBounded)
{
    using api::mcp::transport::http::ResumeDelayMs;
    // Zero is a value of its own and means no delay, unlike a missing time, which gives 1000.
    // 30000 and 30001 stand on either side of the bound, and UINT64_MAX would show a conversion or
    // sum that overflows before the bound is applied.
    const std::pair<std::optional<uint64_t>, uint64_t> cases[] = {
        {std::nullopt, 1000}, {0, 0}, {50, 50}, {30000, 30000}, {30001, 30000}, {UINT64_MAX, 30000},
    };
    for (const auto& [retry, expected] : cases)
        EXPECT_EQ(ResumeDelayMs(retry), expected) << (retry ? std::to_string(*retry) : "none");
}

// The resume waits a transport asked for, each kept until cancelled or let go by the test.
struct CResumeWaits {
    using Channel = asio::experimental::concurrent_channel<void(asio::error_code, int)>;
    // Guards the fields below when the transport runs on the runtime's threads while the test
    // waits on its own.
    std::mutex mutex;
    std::condition_variable changed;
    // One entry for each sleep begun, in milliseconds, so a second wait would show as a second
    // element.
    std::vector<uint64_t> asked;
    // The channel of the latest sleep. Sending to it ends that sleep as if its time had run out.
    std::shared_ptr<Channel> release;
    // Empty while the sleep lasts, then true if it was cancelled and false if the test let it go.
    std::optional<bool> endedByCancel;
};

// Takes the place of a timer, but no time passes by itself: the coroutine stays suspended until it
// is cancelled or a value arrives in its channel. It holds `waits` by value, so the record lives
// as long as the sleep does.
asio::awaitable<void> FakeResumeSleep(std::shared_ptr<CResumeWaits> waits, uint64_t ms)
{
    // Room for one value lets try_send succeed even if the test releases the sleep after `asked`
    // is filled but before the receive below has started. Without a buffer that release would be
    // lost.
    auto channel = std::make_shared<CResumeWaits::Channel>(co_await asio::this_coro::executor, 1);
    {
        // The block ends the lock before the co_await, since a mutex must not stay held while the
        // coroutine is suspended and may resume on another thread.
        std::lock_guard lock(waits->mutex);
        waits->asked.push_back(ms);
        waits->release = channel;
    }
    waits->changed.notify_all();
    // as_tuple returns the error as a value. With plain use_awaitable a cancelled receive would
    // throw, and the lines that record the ending would be skipped.
    const auto received = co_await channel->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
    {
        std::lock_guard lock(waits->mutex);
        // The error code is set when the receive was cancelled and clear when the test sent its
        // value, so its truth is the answer.
        waits->endedByCancel = bool(std::get<0>(received));
    }
    waits->changed.notify_all();
}

asio::awaitable<void> CallTool(std::shared_ptr<api::mcp::CMcpClient> client, std::promise<std::string> called)
{
    // Made before the await: g++ cannot keep an initializer list across one.
    json params = json::object();
    params["name"] = "t";
    auto answer = co_await client->Request("tools/call", std::move(params));
    // Set on success and failure alike. Were Request to throw, the promise would be destroyed
    // unset and the waiting get() would throw instead of blocking for good.
    called.set_value(answer.has_value() ? answer.value().dump() : "error: " + answer.err_to_string());
}

// Holds the client by shared_ptr until Close has finished, and gives the caller a Result to wait
// for.
asio::awaitable<api::Result<void>> CloseClient(std::shared_ptr<api::mcp::CMcpClient> client)
{
    co_await client->Close();
    co_return api::Result<void>();
}

// The resume wait against the closing of the transport, on an io_context of the test's own
// that runs only when polled: every handler that can run has run when poll() returns.
TEST(McpHttpTransport, ClosingEndsTheResumeWait)
{
    using api::mcp::transport::http::WaitToResume;
    for (const bool bClose : {true, false}) {
        SCOPED_TRACE(bClose ? "closed" : "time ran out");
        asio::io_context io;
        auto waits = std::make_shared<CResumeWaits>();
        // This lambda is no coroutine itself. It hands its copy of `waits` to FakeResumeSleep,
        // whose frame then owns one, so nothing depends on how long the lambda lives.
        const api::mcp::transport::http::ResumeSleeper sleeper = [waits](uint64_t ms) {
            return FakeResumeSleep(waits, ms);
        };
        api::mcp::CSignal closed;
        std::optional<bool> endedByClose;
        asio::co_spawn(io, WaitToResume(sleeper, 30000, closed), [&](std::exception_ptr fault, bool bClosed) {
            // A fatal assertion returns from this handler only. `endedByClose` then stays empty,
            // and the has_value check after the second poll stops the test.
            ASSERT_FALSE(fault);
            endedByClose = bClosed;
        });
        // Takes the wait as far as the sleeper's receive, where it has to stop, as nothing has
        // fired or been sent yet.
        io.poll();
        // Read without the mutex, since every handler here runs inside poll() on this same thread.
        ASSERT_EQ(waits->asked, std::vector<uint64_t>{30000});
        // Tests that the optional is empty, not that its value is false: a wait already over would
        // fail here whichever way it ended.
        EXPECT_FALSE(endedByClose);
        if (bClose)
            closed.Fire();
        else
            waits->release->try_send(asio::error_code{}, 0);
        io.poll();
        ASSERT_TRUE(endedByClose.has_value()) << "the wait did not end";
        EXPECT_EQ(*endedByClose, bClose);
        ASSERT_TRUE(waits->endedByCancel.has_value());
        // Both sides must agree: when the signal fires, WaitToResume returns true and the sleeper
        // is cancelled, and when the time runs out both flags are false.
        EXPECT_EQ(*waits->endedByCancel, bClose) << "the sleeper was not cancelled at close";
    }
}

// Closing the transport while a broken event stream waits (the server asked a day, the
// transport a bounded time): the pending request ends and nothing is resumed.
TEST(McpHttpTransport, ClosingDuringTheResumeWaitResumesNothing)
{
    using namespace api::mcp::transport::http;
    using api::http::runtime::BlockOn;
    CMockServer mock;
    ServeMcp(mock, [](const json&, httplib::Response& response) {
        // 86400000 ms is 24 hours, far over the bound, so the sleeper must be asked for
        // MaxResumeDelayMs instead.
        response.set_content("id: ev-1\nretry: 86400000\ndata: \n\n", "text/event-stream");
    });
    mock.Start();
    auto waits = std::make_shared<CResumeWaits>();
    const ResumeSleeper sleeper = [waits](uint64_t ms) { return FakeResumeSleep(waits, ms); };
    // Connects directly instead of through McpRequest, because the sleeper can be passed in here.
    auto connected = BlockOn(ConnectHttp(mock.Url("/mcp"), {}, sleeper));
    ASSERT_TRUE(connected->has_value()) << connected->err_to_string();
    const std::shared_ptr<api::mcp::CMcpClient> client = connected->value().first;

    std::promise<std::string> called;
    std::future<std::string> outcome = called.get_future();
    // Started without waiting for it, since the call cannot end while its stream is broken and
    // this thread has to do the closing.
    api::http::runtime::Spawn(CallTool(client, std::move(called)));
    std::shared_ptr<CResumeWaits::Channel> release;
    {
        std::unique_lock lock(waits->mutex);
        // Closing earlier would miss the case under test. The predicate also covers a sleep that
        // began before this thread started to wait.
        waits->changed.wait(lock, [&] { return !waits->asked.empty(); });
        // `asked` and `release` are set under one lock, so once `asked` has an entry the channel
        // is there too.
        release = waits->release;
    }
    BlockOn(CloseClient(client));
    // A wait that closing has not ended yet is let go, as if its time had come.
    release->try_send(asio::error_code{}, 0);
    {
        std::unique_lock lock(waits->mutex);
        // Waits until the sleep is over, whichever way it ended. The single entry in `asked` then
        // shows that no second wait had been started.
        waits->changed.wait(lock, [&] { return waits->endedByCancel.has_value(); });
        EXPECT_EQ(waits->asked, std::vector<uint64_t>{MaxResumeDelayMs});
    }
    // get() blocks until the pending call has ended. rfind with position 0 can match only at the
    // start, so this checks for a failure prefix.
    EXPECT_EQ(outcome.get().rfind("error: ", 0), 0u);
    for (const auto& seen : mock.Seen())
        EXPECT_NE(seen.method, "GET") << "a closed transport resumed its stream";
}

TEST(McpHttpTransport, EventOverTheSizeLimitFailsTheRequest)
{
    CMockServer mock;
    ServeMcp(mock, [](const json&, httplib::Response& response) {
        // One event of 17 << 20 = 17825792 characters. It must fail its own request with an error,
        // not be cut short or leave the call waiting.
        response.set_content("data: " + std::string(size_t(17) << 20, 'x') + "\n\n", "text/event-stream");
    });
    mock.Start();
    ASSERT_TRUE(McpRequest("big", {}, "initialize", InitUri(mock.Url("/mcp"))).has_value());
    EXPECT_EQ(Text(McpRequest("big", {}, "tools/call", R"({"name":"t"})")),
              "error: mcp error: call tool request: message over the size limit");
    McpRequest("big", {}, "close", "");
}

TEST(McpHttpTransport, RedirectToAnotherOriginIsNotFollowed)
{
    CMockServer other;
    ServeMcp(other);
    // Started first, because its address goes into the Location header of the other server.
    other.Start();
    CMockServer mock;
    const std::string target = other.Url("/mcp");
    mock.Server().Post("/mcp", [target](const httplib::Request&, httplib::Response& response) {
        // A 307 keeps method and body, so a client that followed it would repeat the POST at the
        // other server, where Seen() would show it.
        response.status = 307;
        response.set_header("Location", target);
    });
    mock.Start();
    auto init = McpRequest("redir", {{"Authorization", "Bearer secret-token"}}, "initialize", InitUri(mock.Url("/mcp")));
    ASSERT_FALSE(init.has_value());
    EXPECT_TRUE(init.err_to_string().starts_with("mcp error: initialize MCP client connection")) << init.err_to_string();
    EXPECT_EQ(init.err_to_string().find("secret-token"), std::string::npos);
    EXPECT_TRUE(other.Seen().empty());
}

// Servers that answer initialize with 401 or 403, and the metadata the 401 names.
TEST(McpHttpTransport, SignInRequiredAndItsMetadata)
{
    // A second server has a port of its own and so counts as another origin, even on the same
    // host.
    CMockServer elsewhere;
    elsewhere.Server().Get("/meta", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"authorization_servers":["https://evil/"]})", "application/json");
    });
    elsewhere.Start();

    CMockServer mock;
    // Chooses the answer to the next initialize: "403" gives a plain refusal, empty gives a 401
    // without a challenge, and other text is sent as the 401's WWW-Authenticate header. The
    // server's threads read it while the loop below changes it, hence the mutex.
    std::string challenge;
    std::mutex mutex;
    mock.Server().Post("/mcp", [&](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(mutex);
        if (challenge == "403") {
            response.status = 403;
            response.set_content("forbidden here", "text/plain");
            return;
        }
        response.status = 401;
        if (!challenge.empty())
            response.set_header("WWW-Authenticate", challenge);
        response.set_content("no", "text/plain");
    });
    mock.Server().Get("/meta/ok", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"authorization_servers":["https://auth.example/"],"resource_name":"Demo"})",
                             "application/json");
    });
    mock.Server().Get("/meta/empty", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("{}", "application/json");
    });
    mock.Server().Get("/meta/missing", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        // 600 characters where the expected error has 500, so the test also pins where a quoted
        // body is cut.
        response.set_content(std::string(600, 'm'), "text/plain");
    });
    mock.Server().Get("/meta/huge", [](const httplib::Request&, httplib::Response& response) {
        // 1 << 20 = 1048576 letters plus the JSON around them, which puts the body just over 1
        // MiB.
        response.set_content(R"({"resource_name":")" + std::string(size_t(1) << 20, 'h') + R"("})", "application/json");
    });
    mock.Server().Get("/meta/moved", [](const httplib::Request&, httplib::Response& response) {
        // Points to a good document on the same origin. Following it would give the same result as
        // "metadata", so the expected 302 error proves that the client stopped here.
        response.status = 302;
        response.set_header("Location", "/meta/ok");
    });
    mock.Server().Get("/meta/other", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"resource":"https://other.example/mcp","resource_name":"X"})", "application/json");
    });
    mock.Server().Get("/meta/same", [&mock](const httplib::Request&, httplib::Response& response) {
        // Built for each request, because the address in it has to match the one the client was
        // given.
        response.set_content(json{{"resource", mock.Url("/mcp")}, {"resource_name", "Same"}}.dump(), "application/json");
    });
    mock.Start();

    const std::string uri = mock.Url("/mcp");
    const auto metadata = [&](const std::string& path) { return "Bearer resource_metadata=\"" + mock.Url(path) + "\""; };
    const struct {
        const char* label;
        std::string challenge;
        std::string expected;  // "auth:<servers>|<name>" or the error text
    } cases[] = {
        {"metadata", metadata("/meta/ok"), "auth:https://auth.example/|Demo"},
        {"empty_metadata", metadata("/meta/empty"), "auth:|"},
        {"matching_resource", metadata("/meta/same"), "auth:|Same"},
        {"metadata_404", metadata("/meta/missing"),
         "error: auth resource metadata request to " + mock.Url("/meta/missing") +
             " returned HTTP status 404 Not Found: " + std::string(500, 'm')},
        {"other_resource", metadata("/meta/other"), "error: protected resource metadata is for another resource"},
        {"other_origin_over_http", "Bearer resource_metadata=\"" + elsewhere.Url("/meta") + "\"",
         "error: fetch auth resource metadata: the metadata address is neither https nor on the server's origin"},
        {"metadata_over_1_mib", metadata("/meta/huge"), "error: parse auth resource metadata: ..."},
        {"metadata_redirect_not_followed", metadata("/meta/moved"),
         "error: auth resource metadata request to " + mock.Url("/meta/moved") + " returned HTTP status 302 Found: "},
        {"https_in_capitals_is_fetched", "Bearer resource_metadata=\"HTTPS://127.0.0.1:1/meta\"",
         "error: fetch auth resource metadata: ..."},
        {"no_metadata_named", "Bearer realm=\"x\"",
         "error: mcp error: initialize MCP client connection: the server requires authorization (HTTP status 401 "
         "Unauthorized)"},
        {"no_challenge", "",
         "error: mcp error: initialize MCP client connection: the server answered HTTP status 401 Unauthorized: no"},
        {"forbidden", "403",
         "error: mcp error: initialize MCP client connection: the server answered HTTP status 403 Forbidden: forbidden "
         "here"},
    };
    for (const auto& c : cases) {
        {
            std::lock_guard lock(mutex);
            challenge = c.challenge;
        }
        auto result = McpRequest("auth", {{"Authorization", "Bearer secret-token"}}, "initialize", InitUri(uri));
        std::string text;
        if (result.has_value()) {
            // A needed sign-in comes back as a success, not an error: the response text is empty
            // and the metadata is filled in for the caller.
            const auto& info = result.value().auth_required;
            EXPECT_TRUE(result.value().response_obj.empty());
            EXPECT_TRUE(info.auth_required);
            text = "auth:";
            for (const auto& server : info.metadata.authorization_servers)
                text += server;
            text += "|" + info.metadata.resource_name;
        } else
            text = "error: " + result.err_to_string();
        // An expected text ending in "..." is compared only up to the dots, for errors whose tail
        // comes from a lower layer.
        if (c.expected.ends_with("...")) {
            EXPECT_TRUE(text.starts_with(c.expected.substr(0, c.expected.size() - 3))) << c.label << ": " << text;
        } else {
            EXPECT_EQ(text, c.expected) << c.label;
        }
        // The prefix match is not enough for this case: a refused address also starts with "fetch
        // auth resource metadata: ". Only the missing "neither https" shows that the capital
        // scheme passed the check and the fetch was tried.
        if (std::string(c.label) == "https_in_capitals_is_fetched") {
            EXPECT_EQ(text.find("neither https"), std::string::npos) << text;
        }
        EXPECT_EQ(text.find("secret-token"), std::string::npos) << c.label;
        // Neither a sign-in answer nor an error may leave a session behind, which is also what
        // lets each case use the name "auth" again.
        EXPECT_EQ(Text(McpRequest("auth", {}, "tools/list", "")), "error: mcp error: session auth not found") << c.label;
    }
    EXPECT_TRUE(elsewhere.Seen().empty()) << "metadata elsewhere over plain http is never fetched";
}

TEST(McpHttpTransport, UnreachableServerAndMetadataFetchFailure)
{
    CMockServer mock;
    // Started and stopped only to get an address on which nothing listens any more, so that
    // connecting fails.
    mock.Start();
    const std::string closedUrl = mock.Url("/mcp");
    mock.Stop();
    auto refused = McpRequest("down", {}, "initialize", InitUri(closedUrl));
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.err_to_string().starts_with("mcp error: initialize MCP client connection: ")) << refused.err_to_string();

    CMockServer server;
    server.Server().Post("/mcp", [](const httplib::Request&, httplib::Response& response) {
        response.status = 401;
        // An https address passes the origin check though it differs from the server's, so the
        // failure has to come from the fetch itself. Its error starts without the "mcp error: "
        // that a failed connection has.
        response.set_header("WWW-Authenticate", "Bearer resource_metadata=\"https://127.0.0.1:1/meta\"");
    });
    server.Start();
    auto failed = McpRequest("down", {}, "initialize", InitUri(server.Url("/mcp")));
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.err_to_string().starts_with("fetch auth resource metadata: ")) << failed.err_to_string();
}

} // namespace
