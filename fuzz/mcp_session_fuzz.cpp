// Fuzzes one JSON-RPC line into a session of the MCP server (a socket pair, the server's
// session on an io_context, the test host answering tool calls at once). Every reply is
// one JSON-RPC 2.0 object with a result or an error; a request or a refused line gets
// exactly one reply with its id, a notification or a response none; a ping sent after
// the line is still answered, and the session ends when the client closes.
// Input: the line (up to its first line feed).

#include "fuzz/fuzz_check.h"

#include "services/mcp_server/protocol.h"
#include "services/mcp_server/server.h"
#include "services/mcp_server/session.h"
#include "tests/support/mcp_host/mcp_test_host.h"

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

namespace protocol = api::mcp_server::protocol;
using json = nlohmann::json;

constexpr std::string_view EndId = "ov-fuzz-end-7f3a";

// The server side that outlives every input: io threads, the host and the server's state.
struct CServer {
    CServer()
    {
        api::mcp_server::server::release_state();
        state = api::mcp_server::server::hold_state();
        state->grace = std::chrono::milliseconds(100);
        for (int i = 0; i < 2; ++i)
            threads.emplace_back([this] { io.run(); });
    }

    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    std::vector<std::thread> threads;
    ov::test::CMcpTestHost host;
    std::shared_ptr<api::mcp_server::dispatch::McpState> state;
};

CServer& Server()
{
    // Never destroyed: the io threads run until the process ends.
    static CServer* server = new CServer;
    return *server;
}

void SendAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        OV_FUZZ_CHECK(n > 0);
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

// Reads reply lines until the end ping's reply and `others` more have come; a server
// silent for 10 s is a failure. The end ping's reply is not among the lines returned.
std::vector<std::string> ReadReplies(int fd, size_t others)
{
    std::vector<std::string> lines;
    std::string buffer;
    bool ended = false;
    while (!ended || lines.size() < others) {
        const size_t lf = buffer.find('\n');
        if (lf != std::string::npos) {
            std::string line = buffer.substr(0, lf);
            buffer.erase(0, lf + 1);
            const json reply = json::parse(line, nullptr, false);
            if (reply.is_object() && reply.value("id", json()) == EndId)
                ended = true;
            else
                lines.push_back(std::move(line));
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        OV_FUZZ_CHECK(::poll(&p, 1, 10000) == 1);
        char chunk[65536];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        OV_FUZZ_CHECK(n > 0);
        buffer.append(chunk, static_cast<size_t>(n));
    }
    OV_FUZZ_CHECK(buffer.empty());
    return lines;
}

void CheckReply(const std::string& line)
{
    const json reply = json::parse(line, nullptr, false);
    OV_FUZZ_CHECK(reply.is_object());
    OV_FUZZ_CHECK(reply.value("jsonrpc", json()) == "2.0");
    OV_FUZZ_CHECK(reply.contains("id"));
    OV_FUZZ_CHECK(reply.contains("result") != reply.contains("error"));
    if (reply.contains("error")) {
        const json& error = reply["error"];
        OV_FUZZ_CHECK(error.is_object() && error.value("code", json()).is_number_integer());
        OV_FUZZ_CHECK(error.value("message", json()).is_string());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view line(reinterpret_cast<const char*>(data), size);
    line = line.substr(0, line.find('\n'));
    const protocol::Message message = protocol::parse_message(line);
    if (!message.id.is_null() && message.id == EndId)
        return 0;
    CServer& server = Server();
    int fds[2];
    OV_FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0);
    asio::local::stream_protocol::socket end(server.io);
    end.assign(asio::local::stream_protocol(), fds[1]);
    std::future<void> ended = asio::co_spawn(
        server.io,
        api::mcp_server::session::RunSession(std::move(end), server.state, std::make_shared<const std::string>("1.0"),
                                             nullptr),
        asio::use_future);

    SendAll(fds[0], std::string(line) + "\n");
    SendAll(fds[0], R"({"jsonrpc":"2.0","id":")" + std::string(EndId) + R"(","method":"ping"})" "\n");
    const bool answered = message.kind == protocol::Message::Kind::Request ||
                          message.kind == protocol::Message::Kind::Refused;
    const std::vector<std::string> replies = ReadReplies(fds[0], answered ? 1 : 0);
    OV_FUZZ_CHECK(replies.size() == (answered ? 1u : 0u));
    for (const std::string& reply : replies) {
        CheckReply(reply);
        OV_FUZZ_CHECK(json::parse(reply)["id"] == message.id);
    }
    ::close(fds[0]);
    OV_FUZZ_CHECK(ended.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
    ended.get();
    return 0;
}
