// MCP sessions over socketpairs on the shared runtime, the test host answering on its own
// thread: the round trip of a small tool call (median and 99th percentile), 500 calls with
// 50 in flight, eight connections calling at once, and tools/list.

#include "services/mcp_server/server.h"
#include "services/mcp_server/session.h"
#include "services/runtime/runtime.h"
#include "tests/support/mcp_host/mcp_test_host.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace s = api::mcp_server::session;

// Measures MCP requests end to end from the client's side. A benchmark thread writes a JSON line
// to its end of a socketpair and blocks until a reply line comes back, while a session coroutine
// on the shared runtime serves the other end. All connections share one test host, which must
// exist before a session starts, so the connection's constructor asks for it first. The latency
// benchmarks collect one sample per call and report sorted percentiles; the others report only a
// call rate.
ov::test::CMcpTestHost& Host()
{
    // A static local is initialised once even when the eight benchmark threads arrive together.
    // The host is never deleted, so no destructor runs at exit while a detached session may still
    // be using it.
    static ov::test::CMcpTestHost* host = new ov::test::CMcpTestHost;
    return *host;
}

// One client connection: the server's end runs a session on the shared runtime.
class CConnection {
public:
    CConnection()
    {
        Host();
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            std::abort();
        // This end stays a plain blocking descriptor owned by the class; the other end goes to the
        // session.
        m_fd = fds[0];
        asio::local::stream_protocol::socket server(api::http::runtime::Runtime());
        // After assign the asio socket owns fds[1] and closes it, so the descriptor must not be
        // closed here as well. Moving the socket into RunSession hands that ownership on.
        server.assign(asio::local::stream_protocol(), fds[1]);
        // The coroutine has to run on the runtime's threads, because the benchmark thread blocks
        // in read until the reply arrives. Being detached, nobody waits for it; closing m_fd gives
        // it an end of stream.
        asio::co_spawn(api::http::runtime::Runtime(),
                       s::RunSession(std::move(server), api::mcp_server::server::hold_state(),
                                     std::make_shared<const std::string>("bench"), nullptr),
                       asio::detached);
    }
    ~CConnection() { ::close(m_fd); }

    bool Send(const std::string& line)
    {
        // A stream socket may take only part of the line, so the loop sends on from the first
        // unsent byte.
        for (size_t sent = 0; sent < line.size();) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
            // would end the whole benchmark process.
            const ssize_t n = ::send(m_fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // The numeric id of the next reply line.
    std::optional<int> ReadId()
    {
        for (;;) {
            const size_t lf = m_buffer.find('\n');
            if (lf != std::string::npos) {
                // The search covers the whole buffer, so it may find the id of a later reply. The
                // comparison with lf rejects that case, and also npos, and gives -1. For a line
                // holding "id":42, the number starts five characters after the match and atoi
                // stops at the comma.
                const size_t at = m_buffer.find("\"id\":");
                const int id = at < lf ? std::atoi(m_buffer.c_str() + at + 5) : -1;
                // Only the finished line goes; one read can bring several replies, and the rest
                // serve the next calls without a read.
                m_buffer.erase(0, lf + 1);
                return id;
            }
            char chunk[65536];
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n <= 0)
                return std::nullopt;
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    // Sends one line and reads one reply line.
    bool RoundTrip(const std::string& line)
    {
        for (size_t sent = 0; sent < line.size();) {
            const ssize_t n = ::send(m_fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        // The first complete line counts as the reply and its id is not looked at, so this works
        // only with a single request outstanding. Use Send and ReadId when several are in flight.
        for (;;) {
            const size_t lf = m_buffer.find('\n');
            if (lf != std::string::npos) {
                m_buffer.erase(0, lf + 1);
                return true;
            }
            char chunk[65536];
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }

private:
    int m_fd = -1;
    std::string m_buffer;
};

// The newline that ends the message stands in an ordinary literal, since a raw string would keep
// the backslash and the n as two characters.
const std::string CountCall =
    R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"GetLinesCount","arguments":{}}})" "\n";
const std::string ListCall = R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})" "\n";

void BM_GetLinesCountRoundTrip(benchmark::State& state)
{
    CConnection connection;
    std::vector<double> micros;
    // Room for 65,536 samples up front, so the vector does not reallocate while the first of them
    // are collected.
    micros.reserve(1 << 16);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!connection.RoundTrip(CountCall)) {
            state.SkipWithError("connection lost");
            break;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    // Without a sample there is nothing to index, and size() - 1 would wrap around.
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    // With 500 samples this is index 495, with one sample index 0.
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.SetItemsProcessed(static_cast<int64_t>(micros.size()));
}
// Real time is needed because the session and the host work on other threads, which the calling
// thread's CPU time does not include.
BENCHMARK(BM_GetLinesCountRoundTrip)->UseRealTime()->MinTime(2.0);

// 500 calls with 50 in flight on one connection, as a busy client sends them: each call's
// time from its line going out to its reply coming back. The session reads no more than
// MaxOpenRequests ahead, so the rest wait in the socket; p50 and p99 show what that costs.
void BM_FiftyInFlight(benchmark::State& state)
{
    constexpr int Calls = 500;
    constexpr int InFlight = 50;
    CConnection connection;
    std::vector<double> micros;
    for (auto _ : state) {
        // Slots are indexed by request id, and ids start again at 0 in each iteration. That works
        // because an iteration ends only after all 500 replies are in, so no old reply can be
        // taken for a new one.
        std::vector<std::chrono::steady_clock::time_point> sentAt(Calls);
        int sent = 0;
        int received = 0;
        const auto sendOne = [&] {
            const std::string line = R"({"jsonrpc":"2.0","id":)" + std::to_string(sent) +
                                     R"(,"method":"tools/call","params":{"name":"GetLinesCount","arguments":{}}})" "\n";
            // The slot is the id just written into the line, and sent moves on afterwards. The
            // clock is read before Send, so time spent blocked on a full socket counts towards the
            // call.
            sentAt[static_cast<size_t>(sent++)] = std::chrono::steady_clock::now();
            return connection.Send(line);
        };
        while (sent < InFlight)
            if (!sendOne())
                break;
        // Each reply lets one more call out: the last of the 500 goes out after reply 450, and the
        // final 50 replies only drain the window.
        while (received < Calls) {
            const std::optional<int> id = connection.ReadId();
            // The id selects the send time, so replies may come in any order, but one outside 0 to
            // 499, or -1 for a line without an id, must not reach sentAt.
            if (!id || *id < 0 || *id >= Calls) {
                state.SkipWithError("connection lost");
                return;
            }
            micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() -
                                                                       sentAt[static_cast<size_t>(*id)])
                                 .count());
            ++received;
            if (sent < Calls && !sendOne()) {
                state.SkipWithError("connection lost");
                return;
            }
        }
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.SetItemsProcessed(static_cast<int64_t>(micros.size()));
}
BENCHMARK(BM_FiftyInFlight)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Each benchmark thread drives a connection of its own; items/s is the total call rate.
void BM_EightConnections(benchmark::State& state)
{
    CConnection connection;
    for (auto _ : state) {
        if (!connection.RoundTrip(CountCall)) {
            state.SkipWithError("connection lost");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EightConnections)->Threads(8)->UseRealTime()->MinTime(2.0);

void BM_ToolsList(benchmark::State& state)
{
    CConnection connection;
    for (auto _ : state) {
        if (!connection.RoundTrip(ListCall)) {
            state.SkipWithError("connection lost");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToolsList)->UseRealTime()->MinTime(2.0);

// A request without a tool call; set beside the GetLinesCount figures it shows what the call
// itself adds.
const std::string PingCall = R"({"jsonrpc":"2.0","id":3,"method":"ping"})" "\n";
void BM_PingRoundTrip(benchmark::State& state)
{
    CConnection connection;
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!connection.RoundTrip(PingCall)) {
            state.SkipWithError("connection lost");
            break;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}
BENCHMARK(BM_PingRoundTrip)->UseRealTime()->MinTime(2.0);

void BM_EightPings(benchmark::State& state)
{
    CConnection connection;
    for (auto _ : state) {
        if (!connection.RoundTrip(PingCall)) {
            state.SkipWithError("connection lost");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EightPings)->Threads(8)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
