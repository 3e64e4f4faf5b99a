// One MCP tool call to the editor against the services' test host, in one run:
// `Orvane --mcp-server` (under the run's display) reached through `orvane-mcp`, and
// `mcp_test_server` (the MCP server's listener with the test host answering on its own
// thread) reached straight over its socket, each by a C++ JSON-RPC client, one call at a time
// and from 8 clients at once. The editor's own socket admits only the relay beside it, so its
// figures include the relay's hop; the test host's are the floor a call can reach.
//
// Round trips report their median in "p50_us"; the 8-client runs report calls per second
// (items_per_second, wall time). CPU time is the client's only: the servers run in their own
// processes.

#include "bench/support/mcp_line_client.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using ov::bench::CLineClient;
using ov::bench::ConnectTo;
using ov::bench::Spawn;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string InitializeCall =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"b","version":"1"}}})"
    "\n";
const std::string CountCall =
    R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"GetLinesCount","arguments":{}}})" "\n";

// The two servers, started once and stopped at exit.
struct CServers {
    fs::path folder;
    fs::path runtime;
    std::string hostSocket;
    pid_t host = 0;
    int hostStdin = -1;
    pid_t editor = 0;
    bool ready = false;
    std::string error;

    std::vector<std::string> EditorEnv() const
    {
        return {"XDG_RUNTIME_DIR=" + runtime.string(), "ORVANE_MCP_TMPDIR=" + runtime.string(),
                "XDG_CONFIG_HOME=" + (folder / "config").string(), "XDG_STATE_HOME=" + (folder / "state").string(),
                "XDG_CACHE_HOME=" + (folder / "cache").string()};
    }
};

CServers& Servers()
{
    static CServers* servers = [] {
        auto* s = new CServers;
        char pattern[] = "/tmp/ov-mcp-call-bench-XXXXXX";
        if (!::mkdtemp(pattern))
            std::abort();
        s->folder = pattern;
        s->runtime = s->folder / "run";
        fs::create_directories(s->runtime);
        fs::permissions(s->runtime, fs::perms::owner_all);
        char self[PATH_MAX] = {};
        if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
            std::abort();
        fs::create_directories(s->folder / "host");
        int hostOut = -1;
        s->host = Spawn({OV_MCP_TEST_SERVER, (s->folder / "host").string(), self}, {}, &s->hostStdin, &hostOut);
        std::string line;
        char c = 0;
        while (::read(hostOut, &c, 1) == 1 && c != '\n')
            line += c;
        ::close(hostOut);
        s->hostSocket = line;
        if (!std::getenv("DISPLAY")) {
            s->error = "no display: run under xvfb-run -a";
            return s;
        }
        s->editor = Spawn({OV_ORVANE, "--mcp-server"}, s->EditorEnv(), nullptr, nullptr);
        const fs::path socket = s->runtime / "orvane" / "orvane-mcp-v1.sock";
        const auto end = Clock::now() + std::chrono::seconds(120);
        while (!fs::exists(socket) && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        s->ready = fs::exists(socket) && !s->hostSocket.empty();
        if (!s->ready)
            s->error = "a server did not come up";
        std::atexit([] {
            CServers& s = Servers();
            if (s.editor > 0) {
                ::kill(s.editor, SIGTERM);
                ::waitpid(s.editor, nullptr, 0);
            }
            ::close(s.hostStdin);
            ::waitpid(s.host, nullptr, 0);
            std::error_code ignored;
            fs::remove_all(s.folder, ignored);
        });
        return s;
    }();
    return *servers;
}

void Percentiles(benchmark::State& state, std::vector<double>& micros)
{
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = benchmark::Counter(micros[micros.size() / 2], benchmark::Counter::kAvgThreads);
}

// The calls of one client; a thread of a multi-client run has its own.
void Calls(benchmark::State& state, CLineClient& client)
{
    if (!client.RoundTrip(InitializeCall)) {
        state.SkipWithError("the server did not answer");
        return;
    }
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!client.RoundTrip(CountCall)) {
            state.SkipWithError("the connection was lost");
            break;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(int64_t(micros.size()));
    Percentiles(state, micros);
}

void BM_TestHostOverItsSocket(benchmark::State& state)
{
    CServers& servers = Servers();
    const int fd = servers.hostSocket.empty() ? -1 : ConnectTo(servers.hostSocket);
    if (fd < 0) {
        state.SkipWithError("the test host does not listen");
        return;
    }
    CLineClient client(fd, fd);
    Calls(state, client);
    ::close(fd);
}
BENCHMARK(BM_TestHostOverItsSocket)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_TestHostOverItsSocket)->UseRealTime()->MinTime(2.0)->Threads(8);

void BM_OrvaneThroughTheRelay(benchmark::State& state)
{
    CServers& servers = Servers();
    if (!servers.ready) {
        state.SkipWithError(servers.error.c_str());
        return;
    }
    int in = -1, out = -1;
    const pid_t relay = Spawn({OV_RELAY_PROGRAM}, servers.EditorEnv(), &in, &out);
    CLineClient client(out, in);
    Calls(state, client);
    ::close(in);
    ::close(out);
    ::waitpid(relay, nullptr, 0);
}
BENCHMARK(BM_OrvaneThroughTheRelay)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OrvaneThroughTheRelay)->UseRealTime()->MinTime(2.0)->Threads(8);

}  // namespace

BENCHMARK_MAIN();
