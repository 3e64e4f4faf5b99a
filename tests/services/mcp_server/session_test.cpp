#include "core/runtime/platform/sanitizer_build.h"
#include "services/mcp_server/bridge.h"
#include "services/mcp_server/handler.h"
#include "services/mcp_server/protocol.h"
#include "services/mcp_server/server.h"
#include "services/mcp_server/session.h"
#include "services/mcp_socket/closing_line.h"
#include "services/mcp_socket/lines.h"
#include "tests/support/mcp_host/mcp_test_host.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <tuple>

namespace d = api::mcp_server::dispatch;
namespace s = api::mcp_server::session;
using api::McpRequest;
using api::McpToolKind;
using ov::test::McpScript;
using json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

// How long a reply (or anything else that must come) may take: far beyond what a load of 40
// delays; sanitizer builds read and parse a 16 MiB line many times slower.
constexpr std::chrono::milliseconds ReplyWait = (OV_ASAN || OV_TSAN) ? 120s : 60s;

// The client's end of a connection, with blocking reads that give up after a while.
class CClient {
public:
    explicit CClient(int fd) : m_fd(fd) {}
    CClient(CClient&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)), m_buffer(std::move(other.m_buffer)) {}
    ~CClient() { Close(); }

    void Send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                ADD_FAILURE() << "send failed";
                return;
            }
            bytes.remove_prefix(static_cast<size_t>(n));
        }
    }

    /// One line without its line feed; nothing at the end of the stream or after `timeout`.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = ReplyWait)
    {
        for (;;) {
            const size_t lf = m_buffer.find('\n');
            if (lf != std::string::npos) {
                std::string line = m_buffer.substr(0, lf);
                m_buffer.erase(0, lf + 1);
                return line;
            }
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
                return std::nullopt;
            char chunk[65536];
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n <= 0)
                return std::nullopt;
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    json Call(std::string_view line)
    {
        Send(line);
        Send("\n");
        const std::optional<std::string> reply = ReadLine();
        if (!reply) {
            ADD_FAILURE() << "no reply to " << line.substr(0, 200);
            return nullptr;
        }
        return json::parse(*reply);
    }

    void Close()
    {
        if (m_fd >= 0)
            ::close(std::exchange(m_fd, -1));
    }
    void ShutdownWrite() { ::shutdown(m_fd, SHUT_WR); }
    int Fd() const { return m_fd; }

private:
    int m_fd;
    std::string m_buffer;
};

std::string Request(const json& id, std::string_view method, const json& params = nullptr)
{
    json r = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
    if (!params.is_null())
        r["params"] = params;
    return r.dump();
}

std::string ToolCall(const json& id, std::string_view name, const json& arguments)
{
    return Request(id, "tools/call", {{"name", name}, {"arguments", arguments}});
}

class McpSessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        api::mcp_server::server::release_state();
        m_state = api::mcp_server::server::hold_state();
        m_state->grace = 300ms;
        for (int i = 0; i < 4; ++i)
            m_threads.emplace_back([this] { m_io.run(); });
    }

    void TearDown() override
    {
        m_work.reset();
        for (std::thread& t : m_threads)
            t.join();
        m_host.WaitIdle();
        api::mcp_server::server::release_state();
    }

    struct Connection {
        CClient client;
        std::future<void> ended;
    };

    Connection Open(std::shared_ptr<s::SessionStop> stop = nullptr, std::shared_ptr<d::McpState> state = nullptr)
    {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        asio::local::stream_protocol::socket server(m_io);
        server.assign(asio::local::stream_protocol(), fds[1]);
        auto ended = asio::co_spawn(
            m_io,
            s::RunSession(std::move(server), state ? std::move(state) : m_state, std::make_shared<const std::string>("9.1"),
                          std::move(stop)),
            asio::use_future);
        return {CClient(fds[0]), std::move(ended)};
    }

    asio::io_context m_io;
    asio::executor_work_guard<asio::io_context::executor_type> m_work = asio::make_work_guard(m_io);
    std::vector<std::thread> m_threads;
    ov::test::CMcpTestHost m_host;
    std::shared_ptr<d::McpState> m_state;
};

TEST_F(McpSessionTest, ProtocolAnswers)
{
    Connection c = Open();
    struct Case {
        std::string line;
        json expected; // null: no line at all
    };
    const auto error = [](const json& id, int code, const char* message) {
        return json{{"error", {{"code", code}, {"message", message}}}, {"id", id}, {"jsonrpc", "2.0"}};
    };
    const Case cases[] = {
        {"{", error(nullptr, -32700, "Parse error")},
        {"[]", error(nullptr, -32600, "batches are not supported")},
        {Request(7, "resources/list"), error(7, -32601, "Method not found: resources/list")},
        {Request(11, "server/discover"), error(11, -32601, "Method not found: server/discover")},
        {Request("p", "ping"), json{{"id", "p"}, {"jsonrpc", "2.0"}, {"result", json::object()}}},
        {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", nullptr},
        {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":99}})", nullptr},
        {R"({"jsonrpc":"2.0","id":3,"result":{}})", nullptr},
        {R"({"jsonrpc":"2.0","id":8,"method":"ping","params":{"a":1,"a":1}})", error(8, -32600, "duplicate key `a`")},
        {ToolCall(9, "Nope", json::object()), error(9, -32602, "unknown tool: Nope")},
        {Request(10, "tools/call", {{"arguments", json::object()}}), error(10, -32602, "invalid params: the tool name is missing")},
    };
    for (const Case& k : cases) {
        c.client.Send(k.line + "\n");
        if (k.expected.is_null()) {
            EXPECT_EQ(c.client.Call(Request("after", "ping"))["id"], "after") << k.line;
            continue;
        }
        const std::optional<std::string> reply = c.client.ReadLine();
        ASSERT_TRUE(reply) << k.line;
        EXPECT_EQ(json::parse(*reply), k.expected) << k.line;
    }
}

TEST_F(McpSessionTest, InitializeNegotiatesTheVersion)
{
    Connection c = Open();
    // A tool call before any initialize is served.
    const json early = c.client.Call(ToolCall(1, "GetLinesCount", json::object()));
    EXPECT_EQ(early["result"]["structuredContent"]["lineCount"], 3) << early.dump();

    struct Case {
        json requested;
        const char* answered;
    };
    const Case cases[] = {
        // 2026-07-28 is offered by newer clients but not spoken yet: they get 2025-11-25.
        {"2026-07-28", "2025-11-25"}, {"2025-11-25", "2025-11-25"}, {"2025-06-18", "2025-06-18"},
        {"2025-03-26", "2025-03-26"}, {"2024-11-05", "2024-11-05"}, {"2099-01-01", "2025-11-25"},
        {"2024-10-07", "2025-11-25"}, {"", "2025-11-25"},           {nullptr, "2025-11-25"},
        {17, "2025-11-25"},
    };
    for (const Case& k : cases) {
        json params = {{"capabilities", json::object()}, {"clientInfo", {{"name", "t"}, {"version", "1"}}}};
        if (!k.requested.is_null())
            params["protocolVersion"] = k.requested;
        const json reply = c.client.Call(Request(2, "initialize", params));
        const json& result = reply["result"];
        EXPECT_EQ(result["protocolVersion"], k.answered) << k.requested;
        EXPECT_EQ(result["capabilities"], json::parse(R"({"tools":{}})"));
        EXPECT_EQ(result["serverInfo"]["name"], "orvane");
        EXPECT_EQ(result["serverInfo"]["title"], "Orvane");
        EXPECT_EQ(result["serverInfo"]["version"], "9.1");
        EXPECT_FALSE(result["serverInfo"].contains("icons"));
        EXPECT_FALSE(result["serverInfo"].contains("websiteUrl"));
        const std::string instructions = result["instructions"];
        EXPECT_EQ(std::count(instructions.begin(), instructions.end(), '\n'), 4);
        EXPECT_TRUE(instructions.starts_with("Controls Orvane by calling Orvane commands.\n- Tools marked readOnly"));
        EXPECT_TRUE(instructions.ends_with("start Orvane, turn it on, then retry."));
    }
    const json list = c.client.Call(Request(3, "tools/list"));
    const json& tools = list["result"]["tools"];
    ASSERT_EQ(tools.size(), 18u);
    EXPECT_EQ(tools.front()["name"], "Find");
    EXPECT_EQ(tools.back()["name"], "SetCsvMode");
    EXPECT_FALSE(list["result"].contains("nextCursor"));
}

TEST_F(McpSessionTest, LineLimitCountsTheLineFeed)
{
    Connection c = Open();
    const auto padded = [](const json& id, size_t total) {
        // {"id":..,"jsonrpc":"2.0","method":"ping","params":{"pad":"xxx"}} plus the line feed = total
        std::string head = R"({"id":)" + id.dump() + R"(,"jsonrpc":"2.0","method":"ping","params":{"pad":")";
        const std::string tail = "\"}}\n";
        head.append(total - head.size() - tail.size(), 'x');
        return head + tail;
    };
    c.client.Send(padded(1, 16777216));
    const std::optional<std::string> answer = c.client.ReadLine();
    ASSERT_TRUE(answer);
    EXPECT_EQ(json::parse(*answer)["id"], 1);

    testing::internal::CaptureStderr();
    c.client.Send(padded(2, 16777217));
    const std::optional<std::string> refusal = c.client.ReadLine();
    ASSERT_TRUE(refusal);
    const json refused = json::parse(*refusal);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "MCP: a line from a socket client over 16777216 bytes was dropped\n");
    EXPECT_EQ(refused["id"], 2);
    EXPECT_EQ(refused["error"]["code"], -32600);
    EXPECT_EQ(refused["error"]["message"], "the request was over the line-size limit");
    EXPECT_EQ(c.client.Call(Request(3, "ping"))["id"], 3);

    // An id beyond the kept start of the line cannot be answered: only the log line.
    std::string late = R"({"jsonrpc":"2.0","method":"ping","params":{"pad":")";
    late.append(16777216, 'x');
    late += R"("},"id":4})" "\n";
    c.client.Send(late);
    EXPECT_EQ(c.client.Call(Request(5, "ping"))["id"], 5);
}

// A last line without its line feed at the end of input is a line as if it had one, as the
// relay passes it on (tests/relay reads the same lines): it is answered, and it is too long
// when its line feed would take it past the limit.
TEST_F(McpSessionTest, ALastLineWithoutItsLineFeedIsALineAsIfItHadOne)
{
    const auto padded = [](const json& id, size_t total) {
        std::string head = R"({"id":)" + id.dump() + R"(,"jsonrpc":"2.0","method":"ping","params":{"pad":")";
        const std::string tail = "\"}}";
        head.append(total - head.size() - tail.size(), 'x');
        return head + tail;
    };
    struct Case {
        std::string line;
        json id;
        const char* error;  // nullptr: answered
    };
    const Case cases[] = {
        {R"({"jsonrpc":"2.0","id":7,"method":"ping"})", 7, nullptr},
        {padded(8, api::mcp_server::protocol::MaxLineBytes - 1), 8, nullptr},
        {padded(9, api::mcp_server::protocol::MaxLineBytes), 9, "the request was over the line-size limit"},
        {R"({"jsonrpc":"2.0","id":10,"method":"pi)", nullptr, "Parse error"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line.substr(0, 60) + " (" + std::to_string(k.line.size()) + " bytes)");
        Connection c = Open();
        testing::internal::CaptureStderr();
        c.client.Send(k.line);
        c.client.ShutdownWrite();
        const std::optional<std::string> answer = c.client.ReadLine();
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(answer);
        const json reply = json::parse(*answer);
        EXPECT_EQ(reply["id"], k.id);
        if (k.error)
            EXPECT_NE(reply["error"]["message"].get<std::string>().find(k.error), std::string::npos) << *answer;
        else
            EXPECT_EQ(reply["result"], json::object()) << *answer;
        EXPECT_EQ(c.client.ReadLine(), std::nullopt);
        c.ended.get();
    }
}

TEST_F(McpSessionTest, OversizedResultIsAToolErrorAndTheSessionGoesOn)
{
    m_host.SetChooser([](const McpRequest&) { return McpScript{McpScript::Kind::Oversized, 0ms, 1000000}; });
    Connection c = Open();
    const json reply = c.client.Call(ToolCall(1, "GetLinesRange", {{"startLine", 0}}));
    EXPECT_EQ(reply["result"]["isError"], true);
    EXPECT_EQ(reply["result"]["structuredContent"]["code"], "resultTooLarge");
    EXPECT_EQ(c.client.Call(Request(2, "ping"))["id"], 2);
}

TEST_F(McpSessionTest, ClientCancellationStopsTheCall)
{
    m_host.SetChooser([](const McpRequest&) { return McpScript{McpScript::Kind::PollCancel}; });
    Connection c = Open();
    c.client.Send(ToolCall("slow", "GetLinesCount", {{"timeoutSeconds", 30}}) + "\n");
    while (m_host.Posted() == 0)
        std::this_thread::sleep_for(1ms);
    c.client.Send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"slow"}})" "\n");
    const json reply = json::parse(*c.client.ReadLine());
    EXPECT_EQ(reply["id"], "slow");
    EXPECT_EQ(reply["result"]["structuredContent"]["code"], "cancelled");
    EXPECT_EQ(m_host.CancelCount(m_host.PostedIds().front()), 1);
}

// A tool asked to stop tells what happened: one that stops answers cancelled, one that goes on
// and finishes before its deadline and the grace are over answers its result, and one still
// running then is answered notStopped (it may yet finish its change), never cancelled. A tool
// that finishes only after that (the test gives its answer once it has read notStopped) is
// dropped: no second line, and its entry is freed.
TEST_F(McpSessionTest, ACancelledCallIsAnsweredWithWhatTheToolDid)
{
    using K = McpScript::Kind;
    struct Case {
        McpScript script;
        int timeoutSeconds; // the server waits for the answer until this and the grace are over
        const char* code;   // nullptr: the tool's result
        bool finishesLater; // the test answers for the tool after reading the reply
    };
    const Case cases[] = {
        {{K::PollCancel}, 30, "cancelled", false},
        {{K::Late, 100ms, 0, true}, 30, nullptr, false},
        {{K::Never}, 1, "notStopped", true},
        {{K::Never}, 1, "notStopped", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.code ? k.code : "result") + (k.finishesLater ? ", finishes later" : ""));
        m_host.SetChooser([&](const McpRequest&) { return k.script; });
        Connection c = Open();
        const size_t posted = m_host.Posted();
        c.client.Send(ToolCall("slow", "GetLinesCount", {{"timeoutSeconds", k.timeoutSeconds}}) + "\n");
        while (m_host.Posted() == posted)
            std::this_thread::sleep_for(1ms);
        c.client.Send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"slow"}})" "\n");
        const json reply = json::parse(c.client.ReadLine().value_or("null"));
        ASSERT_TRUE(reply.is_object());
        EXPECT_EQ(reply["id"], "slow");
        const json& content = reply["result"]["structuredContent"];
        if (k.code) {
            EXPECT_EQ(reply["result"]["isError"], true);
            EXPECT_EQ(content["code"], k.code) << reply.dump();
        } else {
            EXPECT_FALSE(reply["result"].value("isError", false)) << reply.dump();
        }
        if (k.code && std::string_view(k.code) == "notStopped") {
            const std::string text = reply["result"]["content"][0]["text"];
            EXPECT_NE(text.find("it may still finish its change"), std::string::npos) << text;
        }
        if (k.finishesLater) {
            // The entry waits for the tool's end; its answer then goes nowhere.
            const size_t pending = m_state->pending_count();
            ASSERT_GE(pending, 1u);
            api::McpResultCpp late;
            late.kind = McpToolKind::GetLinesCount;
            api::mcp_submit_result(m_host.PostedIds().back(), std::move(late));
            EXPECT_EQ(m_state->pending_count(), pending - 1);
            const json next = c.client.Call(Request(2, "ping"));
            EXPECT_EQ(next["id"], 2) << next.dump();
        }
    }
    m_host.WaitIdle();
}

TEST_F(McpSessionTest, ConnectionEndCancelsCallsInFlight)
{
    m_host.SetChooser([](const McpRequest&) { return McpScript{McpScript::Kind::PollCancel}; });
    Connection c = Open();
    c.client.Send(ToolCall(1, "GetLinesCount", {{"timeoutSeconds", 30}}) + "\n");
    c.client.Send(ToolCall(2, "GetLinesCount", {{"timeoutSeconds", 30}}) + "\n");
    while (m_host.Posted() < 2)
        std::this_thread::sleep_for(1ms);
    c.client.Close();
    c.ended.get();
    for (const std::string& id : m_host.PostedIds())
        EXPECT_EQ(m_host.CancelCount(id), 1);
    m_host.WaitIdle();
    EXPECT_EQ(m_state->pending_count(), 0u);
}

// Deadlines of one connection share a timer: a later call with an earlier deadline still
// runs out first, an answer within the grace is replied, and answered calls leave nothing.
TEST_F(McpSessionTest, DeadlinesOfOneConnection)
{
    using K = McpScript::Kind;
    std::vector<ov::test::McpTestDocument> docs;
    for (const char* path : {"/A", "/B", "/C", "/D"})
        docs.push_back({path, {"one", "two"}, {1, 1}, {1, 1}, false});
    m_host.SetDocuments(std::move(docs));
    m_host.SetChooser([](const McpRequest& r) {
        const std::string& path = r.get_lines_count.filepath.value;
        if (path == "/C")
            return McpScript{K::Late, 1100ms, 0, true};
        return path == "/D" ? McpScript{} : McpScript{K::Never};
    });
    Connection c = Open();
    const auto start = std::chrono::steady_clock::now();
    for (const auto& [id, path, timeout] : {std::tuple{"A", "/A", 2}, {"B", "/B", 1}, {"C", "/C", 1}, {"D", "/D", 1}})
        c.client.Send(ToolCall(id, "GetLinesCount", {{"filepath", path}, {"timeoutSeconds", timeout}}) + "\n");
    struct Expected {
        const char* id;
        std::chrono::milliseconds notBefore;
        const char* code; // nullptr: the host's answer
    };
    const Expected order[] = {{"D", 0ms, nullptr}, {"C", 1000ms, nullptr}, {"B", 1300ms, "notStopped"},
                              {"A", 2300ms, "notStopped"}};
    for (const Expected& e : order) {
        const std::optional<std::string> line = c.client.ReadLine();
        ASSERT_TRUE(line) << e.id;
        const json reply = json::parse(*line);
        EXPECT_EQ(reply["id"], e.id) << *line;
        EXPECT_GE(std::chrono::steady_clock::now() - start, e.notBefore) << e.id;
        if (e.code)
            EXPECT_EQ(reply["result"]["structuredContent"]["code"], e.code) << *line;
        else
            EXPECT_EQ(reply["result"]["structuredContent"]["lineCount"], 2) << *line;
    }
    for (const std::string& id : m_host.PostedIds())
        EXPECT_EQ(m_host.CancelCount(id), id == m_host.PostedIds()[3] ? 0 : 1) << id;
}

TEST_F(McpSessionTest, StopEndsTheSession)
{
    auto stop = std::make_shared<s::SessionStop>();
    Connection c = Open(stop);
    EXPECT_EQ(c.client.Call(Request(1, "ping"))["id"], 1);
    stop->Fire();
    c.ended.get();
    EXPECT_EQ(c.client.ReadLine().value_or("<none>") + "\n", mcp_socket::closing_line(1));
    EXPECT_FALSE(c.client.ReadLine());
}

// A stop that fires before the session has subscribed (the accept loop counted the session at
// its start, with a ticket) is waited for until the session's closing line is on the client's
// socket. The session runs on an io_context of its own, one handler at a time, so every step
// between is checked: no line yet, so the close is still counted.
TEST_F(McpSessionTest, AStopFiredBeforeTheSessionSubscribesWaitsForItsClosingLine)
{
    asio::io_context io;
    auto closes = std::make_shared<s::CloseCount>();
    auto stop = std::make_shared<s::SessionStop>(closes);
    stop->SetTicket(std::make_shared<s::CloseTicket>(closes));
    stop->Fire();
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    asio::local::stream_protocol::socket server(io);
    server.assign(asio::local::stream_protocol(), fds[1]);
    CClient client(fds[0]);
    auto ended = asio::co_spawn(
        io, s::RunSession(std::move(server), m_state, std::make_shared<const std::string>("9.1"), stop),
        asio::use_future);
    // Each idle step sleeps at least 1 ms: a session that never ends fails after a minute or more.
    for (int idle = 0; ended.wait_for(0s) != std::future_status::ready;) {
        int queued = 0;
        ASSERT_EQ(::ioctl(client.Fd(), FIONREAD, &queued), 0);
        if (queued == 0) {
            ASSERT_FALSE(closes->WaitUntil(std::chrono::steady_clock::now()))
                << "the stop's wait was over before the closing line was written";
        }
        if (io.poll_one() == 0) {
            ASSERT_LT(++idle, 60000) << "the session did not end";
            std::this_thread::sleep_for(1ms);
        }
    }
    ended.get();
    EXPECT_TRUE(closes->WaitUntil(std::chrono::steady_clock::now()));
    EXPECT_EQ(client.ReadLine().value_or("<none>") + "\n", mcp_socket::closing_line(0));
    EXPECT_FALSE(client.ReadLine());
    // The server's state took its reply budget's timer from this test's own io_context: it goes
    // before that context does.
    m_state.reset();
    api::mcp_server::server::release_state();
}

// The server's stop ends a session with one last line that says how many of the client's lines
// it took up (in their order): idle, with a call in flight (taken up: it may have run), and with
// lines read from the socket but not taken up (the session waits for room for one more owed
// reply: those lines were never run and never are). Nothing is read after the stop.
TEST_F(McpSessionTest, AStopSaysHowManyOfTheClientsLinesWereTakenUp)
{
    struct Row {
        const char* name;
        int calls;                      // tool calls in flight at the stop
        std::vector<std::string> after; // lines written after those calls were posted
        uint64_t taken;
    };
    const Row rows[] = {
        {"idle", 0, {}, 1},
        {"a call in flight", 1, {}, 2},
        {"lines read but not taken up", int(s::MaxOpenRequests), {Request(100, "ping"), Request(101, "ping")},
         1 + s::MaxOpenRequests},
    };
    m_host.SetChooser([](const McpRequest&) { return McpScript{McpScript::Kind::PollCancel}; });
    // The calls outlast every wait of the test: only the close can end the session in time.
    const auto callSeconds = std::chrono::duration_cast<std::chrono::seconds>(2 * ReplyWait).count();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const uint64_t posted = m_host.Posted();
        auto stop = std::make_shared<s::SessionStop>();
        Connection c = Open(stop);
        EXPECT_EQ(c.client.Call(Request(1, "ping"))["id"], 1);
        for (int i = 0; i < row.calls; ++i)
            c.client.Send(ToolCall(10 + i, "GetLinesCount", {{"timeoutSeconds", callSeconds}}) + "\n");
        // Both waits give up after the long reply wait: a server that stops reading fails the
        // row in words instead of hanging the binary.
        const auto giveUp = std::chrono::steady_clock::now() + ReplyWait;
        while (m_host.Posted() < posted + row.calls) {
            ASSERT_TRUE(std::chrono::steady_clock::now() < giveUp)
                << "only " << m_host.Posted() - posted << " of " << row.calls << " tool calls were posted";
            std::this_thread::sleep_for(1ms);
        }
        // The lines after go in one write, so the server's one read takes them all; the stop
        // comes once the server has read them (nothing of the client's is left in the socket).
        std::string after;
        for (const std::string& line : row.after)
            after += line + "\n";
        if (!after.empty()) {
            c.client.Send(after);
            for (int queued = 1; queued > 0; std::this_thread::sleep_for(1ms)) {
                ASSERT_EQ(::ioctl(c.client.Fd(), TIOCOUTQ, &queued), 0);
                ASSERT_TRUE(queued == 0 || std::chrono::steady_clock::now() < giveUp)
                    << "the server left " << queued << " bytes of the client's lines unread";
            }
        }
        stop->Fire();
        EXPECT_EQ(c.client.ReadLine().value_or("<none>") + "\n", mcp_socket::closing_line(row.taken));
        EXPECT_EQ(c.client.ReadLine(), std::nullopt);
        // A reader waiting for room is woken by the close: the session ends long before the calls.
        ASSERT_EQ(c.ended.wait_for(ReplyWait), std::future_status::ready);
        c.ended.get();
        const std::string ping = Request(2, "ping") + "\n";
        EXPECT_LT(::send(c.client.Fd(), ping.data(), ping.size(), MSG_NOSIGNAL), 0);
    }
    m_host.WaitIdle();
}

// Many small requests (pings, tool calls, notifications) racing the server's stop, seeded: the
// closing line's count is sound. No reply comes for a line past it, and no tool call past it
// reaches the application (it never ran); the count never passes what was sent. When replies
// still waited to be written at the stop, no count comes, and nothing is claimed.
TEST_F(McpSessionTest, ManySmallRequestsRacingTheStopAreTakenUpOnlyWithinTheCount)
{
    std::mt19937 random(4101);
    int counted = 0;
    uint64_t fewest = UINT64_MAX, most = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        constexpr int Lines = 300;
        // Line n (from 1) carries id n; a third are tool calls, a few notifications.
        std::vector<std::string> lines;
        std::vector<bool> isCall(Lines + 1, false);
        for (int n = 1; n <= Lines; ++n) {
            const unsigned kind = random() % 6;
            if (kind < 2) {
                isCall[size_t(n)] = true;
                lines.push_back(ToolCall(n, "GetLinesCount", json::object()) + "\n");
            } else if (kind == 2) {
                lines.push_back(R"({"jsonrpc":"2.0","method":"notifications/progress","params":{}})" "\n");
            } else {
                lines.push_back(Request(n, "ping") + "\n");
            }
        }
        const uint64_t postedBefore = m_host.Posted();
        auto stop = std::make_shared<s::SessionStop>();
        Connection c = Open(stop);
        std::thread writer([&] {
            for (const std::string& line : lines)
                if (::send(c.client.Fd(), line.data(), line.size(), MSG_NOSIGNAL) < 0)
                    return;
        });
        const auto wait = std::chrono::microseconds(random() % 3000);
        std::thread stopper([&] {
            std::this_thread::sleep_for(wait);
            stop->Fire();
        });
        std::vector<int> answered;
        std::optional<uint64_t> count;
        while (const std::optional<std::string> line = c.client.ReadLine()) {
            if (const std::optional<uint64_t> read = mcp_socket::parse_closing_line(*line + "\n")) {
                count = read;
                continue;
            }
            EXPECT_FALSE(count) << "a line after the closing line: " << *line;
            answered.push_back(json::parse(*line)["id"].get<int>());
        }
        writer.join();
        stopper.join();
        c.ended.get();
        m_host.WaitIdle();
        if (!count)
            continue;
        ++counted;
        fewest = std::min(fewest, *count);
        most = std::max(most, *count);
        EXPECT_LE(*count, uint64_t(Lines));
        for (const int id : answered)
            EXPECT_LE(uint64_t(id), *count) << "a line past the count was answered";
        uint64_t callsTaken = 0;
        for (uint64_t n = 1; n <= *count; ++n)
            callsTaken += isCall[n];
        EXPECT_LE(m_host.Posted() - postedBefore, callsTaken) << "a tool call past the count ran";
    }
    std::printf("[ stops ] %d of 40 rounds gave a count, from %llu to %llu lines\n", counted,
                static_cast<unsigned long long>(fewest), static_cast<unsigned long long>(most));
    EXPECT_GE(counted, 1);
}

// Replies that wait for a slow reader are kept in order and none is lost.
TEST_F(McpSessionTest, RepliesQueueWhileTheClientDoesNotRead)
{
    Connection c = Open();
    constexpr int Count = 300;
    std::thread writer([&] {
        for (int i = 0; i < Count; ++i)
            c.client.Send(Request(i, "tools/list") + "\n");
    });
    std::this_thread::sleep_for(100ms);
    for (int i = 0; i < Count; ++i) {
        const std::optional<std::string> line = c.client.ReadLine();
        ASSERT_TRUE(line) << i;
        ASSERT_EQ(json::parse(*line)["id"], i);
    }
    writer.join();
}

// A client that sends but does not read: once MaxOpenRequests replies are owed, the session
// reads no more, so the client's sending stalls; reading again gets every reply.
TEST_F(McpSessionTest, ReadingStopsWhileRepliesWait)
{
    Connection c = Open();
    constexpr int Count = 300;
    // 2 KB requests, 36 KB replies: the socket buffers hold a few hundred KB either way.
    const std::string pad(2000, 'p');
    std::atomic<int> sent{0};
    std::thread writer([&] {
        for (int i = 0; i < Count; ++i) {
            c.client.Send(Request(i, "tools/list", {{"pad", pad}}) + "\n");
            ++sent;
        }
    });
    int seen = -1;
    for (int settled = 0; settled < 20;) {
        std::this_thread::sleep_for(10ms);
        const int now = sent.load();
        settled = now == seen ? settled + 1 : 0;
        seen = now;
    }
    EXPECT_LT(seen, Count);
    for (int i = 0; i < Count; ++i) {
        const std::optional<std::string> line = c.client.ReadLine();
        ASSERT_TRUE(line) << i;
        ASSERT_EQ(json::parse(*line)["id"], i);
    }
    writer.join();
}

// Large replies to a client that reads slowly, a little at a time: each reply waits in the
// queue and goes out over many writes while the next replies are written, and the storage of
// a line sent is reused for a later reply only once that line has gone out whole. Every byte
// of every line arrives as the handler wrote it.
TEST_F(McpSessionTest, LargeRepliesToASlowReaderArriveWhole)
{
    std::vector<ov::test::McpTestDocument> docs(1);
    docs[0].path = "/docs/slow.txt";
    for (int i = 0; i < 9000; ++i)
        docs[0].lines.push_back("line " + std::to_string(i) + " " + std::string(60 + i % 90, char('a' + i % 26)));
    m_host.SetDocuments(std::move(docs));
    struct CCall {
        uint64_t start;
        uint64_t end;
    };
    // From about 100 KB to about 500 KB each, growing and shrinking, so a kept storage is
    // both larger and smaller than the next line.
    const CCall calls[] = {{0, 1000}, {1000, 5000}, {200, 1500}, {3000, 8500}, {10, 700}, {4000, 7000}, {0, 9000}};
    std::vector<std::string> expected;
    for (size_t k = 0; k < std::size(calls); ++k) {
        McpRequest request;
        request.kind = McpToolKind::GetLinesRange;
        request.get_lines_range.start_line = calls[k].start;
        request.get_lines_range.end_line = {true, calls[k].end};
        api::mcp_server::handler::CallOutcome outcome;
        outcome.result = m_host.Run(request);
        std::string line = api::mcp_server::handler::McpHandler::reply_line(std::to_string(k), outcome);
        ASSERT_EQ(line.back(), '\n');
        expected.push_back(std::move(line));
    }
    Connection c = Open();
    std::string requests;
    for (size_t k = 0; k < std::size(calls); ++k)
        requests += ToolCall(k, "GetLinesRange", {{"startLine", calls[k].start}, {"endLine", calls[k].end}}) + "\n";
    c.client.Send(requests);
    // Every reply is written (and queued) before the client takes its first byte.
    while (m_host.Submitted() < std::size(calls))
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);
    size_t total = 0;
    for (const std::string& line : expected)
        total += line.size();
    std::string received;
    char chunk[4096];
    for (int reads = 0; received.size() < total; ++reads) {
        pollfd p{c.client.Fd(), POLLIN, 0};
        ASSERT_GT(::poll(&p, 1, static_cast<int>(ReplyWait.count())), 0) << received.size() << " of " << total;
        // Small reads of varying size, with a pause now and then.
        const size_t want = 1 + (size_t(reads) * 977) % sizeof chunk;
        const ssize_t n = ::read(c.client.Fd(), chunk, want);
        ASSERT_GT(n, 0) << received.size() << " of " << total;
        received.append(chunk, size_t(n));
        if (reads % 16 == 0)
            std::this_thread::sleep_for(100us);
    }
    ASSERT_EQ(received.size(), total);
    // Each reply is one line (its text escapes every line feed); the lines may come in any
    // order, each whole.
    std::vector<std::string> lines;
    for (size_t at = 0; at < received.size();) {
        const size_t lf = received.find('\n', at);
        ASSERT_NE(lf, std::string::npos);
        lines.push_back(received.substr(at, lf + 1 - at));
        at = lf + 1;
    }
    ASSERT_EQ(lines.size(), expected.size());
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_TRUE(lines[k] == expected[k]) << "reply " << k << ": " << lines[k].substr(0, 80);
    EXPECT_EQ(c.client.Call(Request("after", "ping"))["id"], "after");
}

size_t ResidentBytes()
{
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0, resident = 0;
    if (file != nullptr) {
        if (std::fscanf(file, "%lu %lu", &pages, &resident) != 2)
            resident = 0;
        std::fclose(file);
    }
    return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// A client that sends 1,000 calls with 5 MB answers and never reads: the session stops
// reading once MaxOpenRequests replies are owed, so the process holds at most that many
// replies (bound: 64 MiB + MaxOpenRequests x MaxReplyBytes above the start), and another
// client is answered meanwhile.
TEST_F(McpSessionTest, ClientThatNeverReadsHoldsBoundedMemory)
{
    // 400,000 control characters come to about 5 MB once escaped in the reply.
    m_host.SetChooser([](const McpRequest&) { return McpScript{McpScript::Kind::Oversized, 0ms, 400000}; });
    Connection other = Open();
    {
        const std::optional<std::string> sample = [&] {
            other.client.Send(ToolCall("size", "GetLinesRange", {{"startLine", 0}}) + "\n");
            return other.client.ReadLine();
        }();
        ASSERT_TRUE(sample);
        EXPECT_GT(sample->size(), 4000000u);
        EXPECT_LT(sample->size(), api::mcp_server::protocol::MaxReplyBytes);
    }
    const size_t before = ResidentBytes();
    // Sanitizers keep shadow memory and freed blocks (the quarantine) beside the program's own.
    const size_t slack = (OV_ASAN || OV_TSAN) ? size_t{320} << 20 : size_t{64} << 20;
    const size_t bound = before + slack + s::MaxOpenRequests * api::mcp_server::protocol::MaxReplyBytes;

    Connection greedy = Open();
    constexpr int Count = 1000;
    std::atomic<int> sent{0};
    std::thread sender([&] {
        for (int i = 0; i < Count; ++i) {
            const std::string line = ToolCall(i, "GetLinesRange", {{"startLine", 0}}) + "\n";
            if (::send(greedy.client.Fd(), line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
                return;
            ++sent;
        }
    });
    size_t peak = 0;
    std::chrono::steady_clock::duration slowestPing{};
    int seen = -1;
    for (int settled = 0, round = 0; settled < 20 && round < 1000; ++round) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(other.client.Call(Request(round, "ping"))["id"], round);
        slowestPing = std::max(slowestPing, std::chrono::steady_clock::now() - start);
        peak = std::max(peak, ResidentBytes());
        std::this_thread::sleep_for(20ms);
        const int now = sent.load();
        settled = now == seen ? settled + 1 : 0;
        seen = now;
    }
    EXPECT_LT(seen, Count);
    EXPECT_LE(m_host.Posted(), 1 + s::MaxOpenRequests + 1u);
    EXPECT_LT(peak, bound) << "resident " << (peak >> 20) << " MiB, bound " << (bound >> 20) << " MiB";
    EXPECT_LT(slowestPing, 30s) << "the other client waited as if starved";  // beyond any load
    RecordProperty("slowest_ping_us",
                   std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(slowestPing).count()));
    ::shutdown(greedy.client.Fd(), SHUT_RDWR);
    sender.join();
    greedy.ended.get();
}

// Past the server-wide bound on queued replies, the clients that stopped reading are closed,
// largest first, each with a logged reason; a client that reads all the while is never closed
// and gets every reply.
TEST_F(McpSessionTest, ServerWideBoundClosesOnlyClientsThatStoppedReading)
{
    // About 5 MB a reply.
    m_host.SetChooser([](const McpRequest&) { return McpScript{McpScript::Kind::Oversized, 0ms, 400000}; });
    std::mutex loggedMutex;
    std::vector<std::string> logged;
    api::mcp_server::budget::ReplyBudget::Options options;
    options.limit = size_t(16) << 20;
    options.stall = 2s;
    options.log = [&](std::string_view line) {
        std::lock_guard lock(loggedMutex);
        logged.emplace_back(line);
    };
    m_state->reply_budget = std::make_shared<api::mcp_server::budget::ReplyBudget>(options);

    constexpr int Greedy = 2;
    std::vector<Connection> greedy;
    std::vector<std::thread> senders;
    for (int g = 0; g < Greedy; ++g)
        greedy.push_back(Open());
    for (int g = 0; g < Greedy; ++g) {
        senders.emplace_back([&, g] {
            for (int i = 0; i < 100; ++i) {
                const std::string line = ToolCall(i, "GetLinesRange", {{"startLine", 0}}) + "\n";
                if (::send(greedy[g].client.Fd(), line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size()))
                    return;
            }
        });
    }
    Connection reader = Open();
    int round = 0;
    for (; round < 2000; ++round) {
        const json reply = reader.client.Call(ToolCall(round, "GetLinesRange", {{"startLine", 0}}));
        ASSERT_EQ(reply["id"], round);
        bool bAllClosed = true;
        for (Connection& g : greedy)
            bAllClosed = bAllClosed && g.ended.wait_for(0s) == std::future_status::ready;
        if (bAllClosed)
            break;
    }
    EXPECT_LT(round, 2000);
    EXPECT_EQ(reader.client.Call(Request("still", "ping"))["id"], "still");
    for (std::thread& sender : senders)
        sender.join();
    std::lock_guard lock(loggedMutex);
    ASSERT_EQ(logged.size(), size_t(Greedy));
    for (const std::string& line : logged)
        EXPECT_TRUE(line.starts_with(api::mcp_server::budget::ClosedLogStart)) << line;
}

// A request id that is a number beyond 64 bits comes back digit for digit, in replies and in
// refusals alike.
TEST_F(McpSessionTest, NumberIdsComeBackAsSent)
{
    Connection c = Open();
    for (const std::string id : {"123456789012345678901234567890", "-98765432109876543210", "1.50", "2E+3", "7"}) {
        SCOPED_TRACE(id);
        c.client.Send(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping"})" "\n");
        EXPECT_EQ(c.client.ReadLine(), R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{}})");
        c.client.Send(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"nope"})" "\n");
        EXPECT_EQ(c.client.ReadLine(),
                  R"({"error":{"code":-32601,"message":"Method not found: nope"},"id":)" + id + R"(,"jsonrpc":"2.0"})");
        c.client.Send(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call","params":{"name":"Nope"}})" "\n");
        EXPECT_EQ(json::parse(c.client.ReadLine().value_or("null"))["error"]["code"], -32602);
    }
}

// Arrays and objects nested beyond the bound the relay reads with are refused as the line is
// read, wherever they stand (a notification's request id, a tool's argument, before or after
// the id), and the session goes on: a walk over such a value would recurse once per level.
TEST_F(McpSessionTest, NestingBeyondTheBoundIsRefusedWhereverItStands)
{
    const auto nest = [](size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    const auto objects = [](size_t levels) {
        std::string text;
        for (size_t i = 0; i < levels; ++i)
            text += R"({"a":)";
        return text + "1" + std::string(levels, '}');
    };
    const std::string tooDeep = "Invalid Request: nesting deeper than 128 levels";
    struct Case {
        std::string line;
        json id;             // of the refusal; a string "result" means a ping's answer
        bool refused = true;
    };
    const Case cases[] = {
        // The top-level object is level 1, params level 2: 126 arrays inside are the most.
        {R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"p":)" + nest(126) + "}}", 1, false},
        {R"({"jsonrpc":"2.0","id":2,"method":"ping","params":{"p":)" + nest(127) + "}}", 2},
        {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":)" + nest(1000000) + "}}",
         nullptr},
        {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":)" + objects(300000) + "}}",
         nullptr},
        {R"({"jsonrpc":"2.0","id":"e","method":"tools/call","params":{"name":"Echo","arguments":{"message":)" +
             nest(1000000) + "}}}",
         "e"},
        {R"({"jsonrpc":"2.0","id":1.50,"method":"tools/call","params":{"name":"Echo","arguments":{"message":"m","x":)" +
             objects(5000) + "}}}",
         1.5},
        {R"({"params":{"p":)" + nest(200) + R"(},"jsonrpc":"2.0","method":"ping","id":4})", nullptr},
        {nest(200), nullptr},
    };
    Connection c = Open();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line.substr(0, 120));
        c.client.Send(k.line + "\n");
        const std::optional<std::string> reply = c.client.ReadLine();
        ASSERT_TRUE(reply);
        const json expected = k.refused ? json{{"error", {{"code", -32600}, {"message", tooDeep}}}, {"id", k.id},
                                               {"jsonrpc", "2.0"}}
                                        : json{{"id", k.id}, {"jsonrpc", "2.0"}, {"result", json::object()}};
        EXPECT_EQ(json::parse(*reply), expected) << reply->substr(0, 300);
        EXPECT_EQ(c.client.Call(Request("after", "ping"))["id"], "after");
    }
    // A float id is answered digit for digit as it came.
    c.client.Send(R"({"jsonrpc":"2.0","id":2.50,"method":"ping","params":{"p":)" + nest(127) + "}}\n");
    EXPECT_EQ(c.client.ReadLine().value_or(""),
              R"({"error":{"code":-32600,"message":")" + tooDeep + R"("},"id":2.50,"jsonrpc":"2.0"})");
}

// The reply carries the request's id: an id longer than the bound is answered with a null id,
// so no reply runs past the line the relay reads (16 MiB, the request's own limit).
TEST_F(McpSessionTest, AnIdLongerThanTheBoundIsAnsweredWithANullId)
{
    Connection c = Open();
    constexpr size_t Bound = mcp_socket::MaxIdBytes;
    const std::string refusal = R"({"error":{"code":-32600,"message":"Invalid Request: the id is longer than )" +
                                std::to_string(Bound) + R"( bytes"},"id":null,"jsonrpc":"2.0"})";
    const std::string longest = '"' + std::string(Bound - 2, 'i') + '"';
    c.client.Send(R"({"jsonrpc":"2.0","id":)" + longest + R"(,"method":"ping"})" "\n");
    EXPECT_EQ(c.client.ReadLine(), R"({"id":)" + longest + R"(,"jsonrpc":"2.0","result":{}})");
    for (const size_t size : {Bound - 1, size_t(16777216 - 64)}) {
        SCOPED_TRACE(size);
        c.client.Send(R"({"jsonrpc":"2.0","id":")" + std::string(size, 'i') + R"(","method":"nope"})" "\n");
        EXPECT_EQ(c.client.ReadLine(), refusal);
    }
    // A number's digits are answered as they came up to the bound, beyond it in the compact form.
    const std::string digits = "1." + std::string(Bound - 2, '0');
    c.client.Send(R"({"jsonrpc":"2.0","id":)" + digits + R"(,"method":"ping"})" "\n");
    EXPECT_EQ(c.client.ReadLine(), R"({"id":)" + digits + R"(,"jsonrpc":"2.0","result":{}})");
    c.client.Send(R"({"jsonrpc":"2.0","id":)" + digits + R"(0,"method":"ping"})" "\n");
    EXPECT_EQ(c.client.ReadLine(), R"({"id":1.0,"jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(c.client.Call(Request("after", "ping"))["id"], "after");
}

// Seeded hostile lines: ids of every kind, given once or twice, members in any order, nesting
// around the bound, broken bytes. Every line the relay takes for a request is answered once,
// under the id the relay read (else the relay waits on it for ever), and the session answers
// the ping after each line.
TEST_F(McpSessionTest, EveryLineTheRelayTakesForARequestIsAnsweredOnceUnderItsId)
{
    Connection c = Open();
    const char* const ids[] = {"1", "-0", "7.50", "2E+3", "123456789012345678901234567890", "\"a\"", "\"\\u0041\"",
                               "\"\"", "null", "true", "[]", "[1]", "{\"id\":1}", "1e400", "\"\\ud800\""};
    const char* const methods[] = {"\"ping\"", "\"tools/list\"", "\"nope\"", "\"initialize\"", "7", "null",
                                   "\"notifications/cancelled\""};
    const char* const others[] = {R"("jsonrpc":"2.0")", R"("jsonrpc":"1.0")", R"("params":{})", R"("params":[1])",
                                  R"("params":7)", R"("params":{"requestId":1,"a":1,"a":2})", R"("result":{})",
                                  R"("\u0069d":3)", R"("params":{"x":2e308})", R"("params":[-1234e306])",
                                  R"("params":{"x":1.7976931348623159e308})"};
    int requests = 0;
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        std::mt19937 random(seed);
        const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
        for (int k = 0; k < 400; ++k) {
            std::vector<std::string> members = {R"("jsonrpc":"2.0")"};
            // Most lines give one id, some none, some two or three.
            for (size_t m = pick(5) == 0 ? 0 : pick(4) == 0 ? 2 + pick(2) : 1; m-- > 0;)
                members.push_back(std::string(R"("id":)") + ids[pick(std::size(ids))]);
            if (pick(6) != 0)
                members.push_back(std::string(R"("method":)") + methods[pick(std::size(methods))]);
            for (size_t m = pick(3); m-- > 0;)
                members.push_back(others[pick(std::size(others))]);
            if (pick(5) == 0) {
                const size_t depth = 120 + pick(12);
                members.push_back(R"("params":{"p":)" + std::string(depth, '[') + std::string(depth, ']') + "}");
            }
            std::shuffle(members.begin(), members.end(), random);
            std::string line = "{";
            for (size_t m = 0; m < members.size(); ++m)
                line += (m ? "," : "") + members[m];
            line += "}";
            if (pick(8) == 0)
                line.insert(pick(line.size()), 1, "\0\xff\"{}[],:"[pick(9)]);
            if (pick(20) == 0)
                line.insert(0, "\xEF\xBB\xBF");
            const std::string trace = "seed " + std::to_string(seed) + " line " + std::to_string(k) + ": " + line;
            const mcp_socket::LineInfo relay = mcp_socket::classify_line(line);
            const bool request = relay.kind == mcp_socket::MessageKind::Request;
            requests += request;
            const std::string ping = "\"ping " + std::to_string(seed) + " " + std::to_string(k) + "\"";
            c.client.Send(line + "\n" + R"({"jsonrpc":"2.0","method":"ping","id":)" + ping + "}\n");
            // Replies to a tool call may come after the ping's.
            int answered = 0;
            bool pinged = false;
            while (!pinged || (request && answered == 0)) {
                const std::optional<std::string> reply = c.client.ReadLine();
                ASSERT_TRUE(reply) << trace;
                const mcp_socket::LineInfo got = mcp_socket::classify_line(*reply);
                ASSERT_EQ(got.kind, mcp_socket::MessageKind::Response) << trace << "\n" << *reply;
                if (got.id == mcp_socket::id_key(ping) && !pinged)
                    pinged = true;
                else if (request && got.id == relay.id)
                    ++answered;
            }
            EXPECT_LE(answered, 1) << trace;
        }
    }
    EXPECT_GT(requests, 150);
}

// Many sessions, random scripts, cancellations and disconnects: every request of a session
// that stays gets exactly the reply the script predicts, and no entry is left behind.
TEST_F(McpSessionTest, StressOneReplyPerRequest)
{
    using K = McpScript::Kind;
    // The script is chosen by the call's startLine.
    const K scripts[] = {K::AtOnce, K::Late, K::Twice, K::Error, K::PollCancel};
    m_host.SetChooser([&](const McpRequest& r) {
        return McpScript{scripts[r.get_lines_range.start_line % 5], std::chrono::milliseconds(r.get_lines_range.start_line % 3)};
    });
    constexpr int Sessions = 8;
    constexpr int Calls = 500;
    std::vector<std::thread> clients;
    std::atomic<int> failures{0};
    for (int k = 0; k < Sessions; ++k) {
        clients.emplace_back([&, k] {
            Connection c = Open();
            std::mt19937 random(static_cast<unsigned>(k));
            // Two of the sessions hang up in the middle.
            const int hangUpAt = k < 2 ? static_cast<int>(random() % Calls) : Calls;
            std::vector<int> scripts(Calls);
            for (int& script : scripts)
                script = static_cast<int>(random() % 5);
            // Replies are read while requests go out, as a client does.
            std::thread reader([&] {
                std::set<int> seen;
                for (;;) {
                    if (hangUpAt == Calls && static_cast<int>(seen.size()) == Calls)
                        return;
                    const std::optional<std::string> line = c.client.ReadLine();
                    if (!line) {
                        if (hangUpAt == Calls)
                            ++failures;
                        return;
                    }
                    const json reply = json::parse(*line);
                    const int id = reply["id"];
                    if (id < 0 || id >= hangUpAt || !seen.insert(id).second) {
                        ++failures;
                        continue;
                    }
                    if (hangUpAt < Calls)
                        continue; // a hang-up may cancel any call
                    const json& result = reply["result"];
                    const int script = scripts[static_cast<size_t>(id)];
                    const bool ok = script == 3   ? result["structuredContent"]["code"] == "scriptedError"
                                    : script == 4 ? result["structuredContent"]["code"] == "cancelled"
                                                  : result["isError"] == false;
                    if (!ok)
                        ++failures;
                }
            });
            for (int i = 0; i < Calls; ++i) {
                if (i == hangUpAt) {
                    ::shutdown(c.client.Fd(), SHUT_RDWR);
                    break;
                }
                const int script = scripts[static_cast<size_t>(i)];
                const int line = script + 5 * static_cast<int>(random() % 3);
                c.client.Send(ToolCall(i, "GetLinesRange", {{"startLine", line}, {"timeoutSeconds", 5}}) + "\n");
                if (script == 4)
                    c.client.Send(json{{"jsonrpc", "2.0"}, {"method", "notifications/cancelled"}, {"params", {{"requestId", i}}}}.dump() + "\n");
            }
            reader.join();
            c.client.Close();
            c.ended.get();
        });
    }
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    m_host.WaitIdle();
    EXPECT_EQ(m_state->pending_count(), 0u);
}

// ---- The session's spins, with a clock of the test's own: each look at it is one microsecond,
// and a hook runs at every look (on the session's thread, inside its spin).

// Keeps what is posted, with the clock's reading at the post.
class CSpinDispatcher final : public d::IDispatcher {
public:
    explicit CSpinDispatcher(const std::atomic<int64_t>& ticks) : m_ticks(ticks) {}
    bool post(const McpRequest* request) override
    {
        std::lock_guard lock(m_mutex);
        m_posted.push_back({request->id, m_ticks.load()});
        return true;
    }
    struct CPosted {
        std::string id;
        int64_t tick = 0;
    };
    std::vector<CPosted> Posted()
    {
        std::lock_guard lock(m_mutex);
        return m_posted;
    }
    /// False when `count` calls were not posted within the reply wait (a guard against a hang).
    bool WaitFor(size_t count)
    {
        for (const auto giveUp = std::chrono::steady_clock::now() + ReplyWait; Posted().size() < count;) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

private:
    const std::atomic<int64_t>& m_ticks;
    std::mutex m_mutex;
    std::vector<CPosted> m_posted;
};

class McpSessionSpinTest : public McpSessionTest {
protected:
    McpSessionSpinTest() : m_dispatcher(m_ticks), m_spinState(std::make_shared<d::McpState>(m_dispatcher))
    {
        m_spinState->grace = 300ms;
        m_spinState->spin_clock = [this] {
            const int64_t now = m_ticks.fetch_add(1);
            if (m_hook)
                m_hook(now);
            return d::Clock::time_point(std::chrono::microseconds(now));
        };
    }

    void Answer(const std::string& id)
    {
        m_spinState->submit(*api::mcp_server::ids::parse_tool_call_id(id),
                            api::McpResultCpp::tool_error(McpToolKind::GetLinesCount, "answered", "answered"));
    }

    // Waits until the look at `end` has been made, then a while longer: no look follows it.
    void ExpectNoLookAfter(int64_t end)
    {
        for (const auto giveUp = std::chrono::steady_clock::now() + ReplyWait; m_ticks.load() <= end;) {
            if (std::chrono::steady_clock::now() > giveUp) {
                ADD_FAILURE() << "the spin ended before its end, at " << m_ticks.load();
                return;
            }
            std::this_thread::sleep_for(1ms);
        }
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(m_ticks.load(), end + 1) << "the spin went on past its end";
    }

    std::atomic<int64_t> m_ticks{0};
    std::function<void(int64_t)> m_hook; ///< set before the session starts
    CSpinDispatcher m_dispatcher;
    std::shared_ptr<d::McpState> m_spinState;
};

bool Readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

// After a reply the session polls for 1,000 µs: the next request, sent at the tenth look, is
// posted within a few looks; the window's last look is at its end, and the read then waits.
TEST_F(McpSessionSpinTest, ASpinAfterAReplyTakesTheNextRequestAtOnceAndEndsAtItsBound)
{
    m_spinState->spin_after_post = 0ns;
    m_spinState->spin_after_reply = 1000us;
    int clientFd = -1;
    const std::string second = ToolCall(2, "GetLinesCount", json::object()) + "\n";
    m_hook = [&](int64_t now) {
        if (now == 10) {
            EXPECT_EQ(::send(clientFd, second.data(), second.size(), MSG_NOSIGNAL), ssize_t(second.size()));
        }
    };
    Connection c = Open(nullptr, m_spinState);
    clientFd = c.client.Fd();
    c.client.Send(ToolCall(1, "GetLinesCount", json::object()) + "\n");
    ASSERT_TRUE(m_dispatcher.WaitFor(1));
    EXPECT_EQ(m_ticks.load(), 0) << "no spin after a post with no bound";
    // The reply's spin begins at 0 (a read already waiting is woken to poll).
    Answer(m_dispatcher.Posted()[0].id);
    EXPECT_EQ(json::parse(*c.client.ReadLine())["id"], 1);
    ASSERT_TRUE(m_dispatcher.WaitFor(2)) << "the next request was not read during the spin";
    EXPECT_LE(m_dispatcher.Posted()[1].tick, 14) << "taken at once, not at the window's end";
    ExpectNoLookAfter(1000);
    // The read that waits now takes the answer's road as before.
    Answer(m_dispatcher.Posted()[1].id);
    EXPECT_EQ(json::parse(*c.client.ReadLine())["id"], 2);
    c.client.Close();
    c.ended.get();
}

// After a post the session polls for 1,000 µs: an answer given at the tenth look is written to
// the client before the next look; the window's last look is at its end.
TEST_F(McpSessionSpinTest, ASpinAfterAPostTakesTheAnswerAtOnceAndEndsAtItsBound)
{
    m_spinState->spin_after_post = 1000us;
    m_spinState->spin_after_reply = 0ns;
    int clientFd = -1;
    std::atomic<int64_t> readableAt{-1};
    m_hook = [&](int64_t now) {
        if (now == 10) {
            const std::vector<CSpinDispatcher::CPosted> posted = m_dispatcher.Posted();
            ASSERT_EQ(posted.size(), 1u) << "posted while the reader let the strand go";
            Answer(posted[0].id);
        } else if (now > 10 && readableAt.load() < 0 && Readable(clientFd)) {
            readableAt = now;
        }
    };
    Connection c = Open(nullptr, m_spinState);
    clientFd = c.client.Fd();
    c.client.Send(ToolCall(1, "GetLinesCount", json::object()) + "\n");
    ExpectNoLookAfter(1000);
    EXPECT_GE(readableAt.load(), 11);
    EXPECT_LE(readableAt.load(), 12) << "answered at once, not at the window's end";
    const json reply = json::parse(*c.client.ReadLine());
    EXPECT_EQ(reply["id"], 1);
    EXPECT_EQ(reply["result"]["structuredContent"]["code"], "answered");
    c.client.Close();
    c.ended.get();
}

// A reply larger than the socket's buffer, answered during the post's spin, reaches the client
// as soon as the socket takes it, not at the window's end (in looks of the spin clock).
TEST_F(McpSessionSpinTest, ALargeReplyIsNotHeldBackByTheSpin)
{
    m_spinState->spin_after_post = 1000us;
    m_spinState->spin_after_reply = 1000us;
    std::atomic<bool> answered{false};
    m_hook = [&](int64_t now) {
        if (now == 10 && !answered.exchange(true)) {
            const std::vector<CSpinDispatcher::CPosted> posted = m_dispatcher.Posted();
            ASSERT_EQ(posted.size(), 1u);
            // An error's words are bounded; the macro's outputs it carries are not (the editor
            // caps them below 1 MiB each; here two of 3 MiB make a reply above 6 MiB).
            api::McpResultCpp result =
                api::McpResultCpp::tool_error(McpToolKind::GetLinesCount, "answered", "a large reply");
            result.error_context.interface_output = {true, std::string(3u << 20, 'x')};
            result.error_context.output_bar = {true, std::string(3u << 20, 'y')};
            m_spinState->submit(*api::mcp_server::ids::parse_tool_call_id(posted[0].id), std::move(result));
        }
    };
    Connection c = Open(nullptr, m_spinState);
    c.client.Send(ToolCall(1, "GetLinesCount", json::object()) + "\n");
    const std::optional<std::string> line = c.client.ReadLine();
    const int64_t at = m_ticks.load();
    ASSERT_TRUE(line);
    EXPECT_GT(line->size(), 6u << 20);
    EXPECT_LT(at, 500) << "the reply's rest waited for the spin's end";
    c.client.Close();
    c.ended.get();
}
} // namespace
