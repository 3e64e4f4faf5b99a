// The MCP server's listener on a real socket, the test host answering on its own thread: a
// new connection (accept, peer check, initialize answered) and the GetLinesCount round trip,
// to set beside the session benchmark's socketpair figure.

#include "services/mcp_server/server.h"
#include "tests/support/mcp_host/mcp_test_host.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The listener in a temporary folder, serving this benchmark's own process.
const std::string& SocketPath()
{
    // The first caller starts the server, and later callers get the same path.
    static const std::string path = [] {
        static ov::test::CMcpTestHost* host = new ov::test::CMcpTestHost;
        (void)host;
        // mkdtemp writes the real name over the six X characters, so this has to be a writable
        // array.
        char folder[] = "/tmp/ovsrv-bench-XXXXXX";
        char self[PATH_MAX] = {};
        // readlink adds no terminating zero; the zeroed buffer and the size less one supply it.
        if (::mkdtemp(folder) == nullptr || ::readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
            std::abort();
        std::string socket = std::string(folder) + "/s/v1.sock";
        if (!api::mcp_server::server::start("bench", {{socket}, self}))
            std::abort();
        // atexit takes a plain function pointer, so the lambda cannot capture the folder and reads
        // it from a static. The string is never destroyed and is therefore still valid when the
        // handler runs.
        static const std::string* made = new std::string(folder);
        // The server stops before its folder is removed, and the error_code overload keeps a
        // failed removal from throwing during exit.
        std::atexit([] {
            api::mcp_server::server::server_stop();
            std::error_code ignored;
            std::filesystem::remove_all(*made, ignored);
        });
        return socket;
    }();
    return path;
}

class CConnection {
public:
    CConnection()
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path is 33 characters, the folder's 23 and the socket's 10, well within sun_path;
        // the zeroed address provides the terminator.
        std::memcpy(address.sun_path, SocketPath().data(), SocketPath().size());
        // The result is kept for RoundTrip to report. A Unix stream connect succeeds once the
        // connection is queued, before the server accepts it, so a peer turned away afterwards
        // shows up as a failed send or an end of stream in RoundTrip.
        m_ok = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~CConnection() { ::close(m_fd); }

    bool RoundTrip(const std::string& line)
    {
        if (!m_ok)
            return false;
        for (size_t sent = 0; sent < line.size();) {
            const ssize_t n = ::send(m_fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        // Any complete line is taken as the reply, whatever its id, so requests must go one at a
        // time. Bytes after the newline stay for the next call.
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
    bool m_ok = false;
    std::string m_buffer;
};

const std::string InitializeCall =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"b","version":"1"}}})"
    "\n";
const std::string CountCall =
    R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"GetLinesCount","arguments":{}}})" "\n";

// Sorts the caller's samples in place, so their order in time is lost. For 200 samples the
// counters take indexes 100 and 198; without samples no counter is set.
void Percentiles(benchmark::State& state, std::vector<double>& micros)
{
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void BM_NewConnection(benchmark::State& state)
{
    // Starts the listener before the loop, so that the first sample does not include the server's
    // start.
    SocketPath();
    std::vector<double> micros;
    for (auto _ : state) {
        // The clock starts before the constructor, so creating the socket and connecting are part
        // of the sample. The sample is taken before the destructor closes the socket; that close
        // counts only in the benchmark's own iteration time.
        const auto start = std::chrono::steady_clock::now();
        CConnection connection;
        if (!connection.RoundTrip(InitializeCall)) {
            state.SkipWithError("connection refused or lost");
            break;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    Percentiles(state, micros);
}
BENCHMARK(BM_NewConnection)->UseRealTime()->MinTime(2.0);

void BM_SocketGetLinesCountRoundTrip(benchmark::State& state)
{
    // The constructor asks for SocketPath, so the listener also starts when this benchmark is run
    // alone, and one connection serves all the calls.
    CConnection connection;
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!connection.RoundTrip(CountCall)) {
            state.SkipWithError("connection lost");
            break;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    Percentiles(state, micros);
    state.SetItemsProcessed(static_cast<int64_t>(micros.size()));
}
BENCHMARK(BM_SocketGetLinesCountRoundTrip)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
