// The relay orvane-mcp between a pipe pair and the stand-in editor, beside a
// direct socketpair round trip, the editor reached straight over its socket,
// a plain copy (a process that forwards bytes unread in the relay's place)
// and the relay's own line classifier, all in one run.
//
// Round trips report their median in the counter "p50_us"; floods and the
// classifier report bytes per second. The flood lines are string-heavy
// notifications, as tool results full of text are.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "services/mcp_socket/lines.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(wrote));
    }
    return true;
}

// Reads until `lines` line feeds have arrived; the bytes read, 0 on failure.
size_t ReadLines(int fd, size_t lines, std::vector<char>& buffer)
{
    size_t total = 0;
    while (lines > 0) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got <= 0)
            return 0;
        total += static_cast<size_t>(got);
        const char* at = buffer.data();
        const char* end = at + got;
        while ((at = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)))) != nullptr) {
            ++at;
            if (--lines == 0)
                break;
        }
    }
    return total;
}

struct CChild {
    pid_t pid = -1;
    int in = -1;  // its standard input
    int out = -1; // its standard output
};

CChild Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& runtime)
{
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        std::abort();
    std::vector<const char*> argv{program.c_str()};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    const std::string env = "XDG_RUNTIME_DIR=" + runtime;
    const std::string temp = "ORVANE_MCP_TMPDIR=" + runtime;
    const char* envp[] = {env.c_str(), temp.c_str(), nullptr};
    CChild child;
    child.pid = ::fork();
    if (child.pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::execve(program.c_str(), const_cast<char* const*>(argv.data()), const_cast<char* const*>(envp));
        ::_exit(121);
    }
    ::close(in[0]);
    ::close(out[1]);
    child.in = in[1];
    child.out = out[0];
    return child;
}

int Connect(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        std::abort();
    return fd;
}

// The plain copy: a process that moves bytes between two pipes and the
// editor's socket as they come, looking at nothing, in the relay's place.
CChild SpawnCopier(const std::string& socketPath)
{
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        std::abort();
    CChild child;
    child.pid = ::fork();
    if (child.pid == 0) {
        const int editor = Connect(socketPath);
        std::vector<char> buffer(1 << 20);
        pollfd ready[2] = {{in[0], POLLIN, 0}, {editor, POLLIN, 0}};
        const int to[2] = {editor, out[1]};
        for (;;) {
            if (::poll(ready, 2, -1) < 0)
                ::_exit(1);
            for (int i = 0; i < 2; ++i) {
                if (ready[i].revents == 0)
                    continue;
                const ssize_t got = ::read(ready[i].fd, buffer.data(), buffer.size());
                if (got <= 0 || !WriteAll(to[i], std::string_view(buffer.data(), static_cast<size_t>(got))))
                    ::_exit(0);
            }
        }
    }
    ::close(in[0]);
    ::close(out[1]);
    child.in = in[1];
    child.out = out[0];
    return child;
}

// Copies of orvane-mcp and the stand-in editor ("Orvane") in a temporary
// folder; one editor each (it serves one connection at a time) for the relay,
// the benchmark's own direct connection and the plain copy.
class CSetup {
public:
    CSetup()
    {
        ::signal(SIGPIPE, SIG_IGN);
        char pattern[] = "/tmp/ov-relay-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            std::abort();
        m_folder = pattern;
        fs::create_directories(m_folder / "bin");
        fs::create_directories(m_folder / "run");
        fs::copy_file(OV_RELAY_PROGRAM, m_folder / "bin/orvane-mcp");
        fs::copy_file(OV_MCP_TEST_PEER, m_folder / "bin/Orvane");
        const std::string runtime = (m_folder / "run").string();
        m_editor = Spawn((m_folder / "bin/Orvane").string(), {}, runtime);
        m_directPath = (m_folder / "direct.sock").string();
        m_directEditor = Spawn((m_folder / "bin/Orvane").string(), {"--socket", m_directPath}, runtime);
        std::vector<char> buffer(4096);
        if (ReadLines(m_editor.out, 1, buffer) == 0 || ReadLines(m_directEditor.out, 1, buffer) == 0)
            std::abort();
        m_copyPath = (m_folder / "copy.sock").string();
        m_copyEditor = Spawn((m_folder / "bin/Orvane").string(), {"--socket", m_copyPath}, runtime);
        if (ReadLines(m_copyEditor.out, 1, buffer) == 0)
            std::abort();
        m_relay = Spawn((m_folder / "bin/orvane-mcp").string(), {}, runtime);
        // A second relay whose editor sends with a 4 MiB socket buffer.
        const std::string tunedRuntime = (m_folder / "run-tuned").string();
        fs::create_directories(tunedRuntime);
        m_tunedEditor = Spawn((m_folder / "bin/Orvane").string(), {"--send-buffer", "4194304"}, tunedRuntime);
        if (ReadLines(m_tunedEditor.out, 1, buffer) == 0)
            std::abort();
        m_tunedRelay = Spawn((m_folder / "bin/orvane-mcp").string(), {}, tunedRuntime);
        m_direct = Connect(m_directPath);
        m_copier = SpawnCopier(m_copyPath);
    }
    ~CSetup()
    {
        ::close(m_relay.in);
        ::close(m_tunedRelay.in);
        ::close(m_copier.in);
        ::close(m_direct);
        for (const CChild& child : {m_relay, m_tunedRelay, m_copier, m_editor, m_tunedEditor, m_directEditor,
                                    m_copyEditor}) {
            ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    int RelayIn() const { return m_relay.in; }
    int RelayOut() const { return m_relay.out; }
    int Direct() const { return m_direct; }
    int TunedRelayIn() const { return m_tunedRelay.in; }
    int TunedRelayOut() const { return m_tunedRelay.out; }
    int CopierIn() const { return m_copier.in; }
    int CopierOut() const { return m_copier.out; }

private:
    fs::path m_folder;
    CChild m_editor;
    CChild m_directEditor;
    CChild m_copyEditor;
    CChild m_relay;
    CChild m_tunedEditor;
    CChild m_tunedRelay;
    CChild m_copier;
    std::string m_directPath;
    std::string m_copyPath;
    int m_direct = -1;
};

CSetup& Setup()
{
    static CSetup setup;
    return setup;
}

const std::string PingLine = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{}})" "\n";

void ReportMedian(benchmark::State& state, std::vector<double>& micros)
{
    if (micros.empty())
        return;
    std::nth_element(micros.begin(), micros.begin() + micros.size() / 2, micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
}

// One small request and its answer over `out` and `in`.
void RoundTrips(benchmark::State& state, int out, int in)
{
    std::vector<char> buffer(65536);
    std::vector<double> micros;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (!WriteAll(out, PingLine) || ReadLines(in, 1, buffer) == 0) {
            state.SkipWithError("the round trip failed");
            break;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    ReportMedian(state, micros);
}

// The floor: a socketpair with a thread that echoes every line.
void BM_DirectRoundTrip(benchmark::State& state)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        std::abort();
    std::thread echo([fd = pair[1]] {
        std::vector<char> buffer(65536);
        for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;)
            if (!WriteAll(fd, std::string_view(buffer.data(), static_cast<size_t>(got))))
                break;
    });
    RoundTrips(state, pair[0], pair[0]);
    ::shutdown(pair[0], SHUT_RDWR);
    echo.join();
    ::close(pair[0]);
    ::close(pair[1]);
}
BENCHMARK(BM_DirectRoundTrip)->UseRealTime();

// The stand-in editor's own answer straight over its socket.
void BM_EditorRoundTrip(benchmark::State& state)
{
    RoundTrips(state, Setup().Direct(), Setup().Direct());
}
BENCHMARK(BM_EditorRoundTrip)->UseRealTime();

// The same request through the plain copy (pipes, a process, the socket).
void BM_CopyRoundTrip(benchmark::State& state)
{
    RoundTrips(state, Setup().CopierIn(), Setup().CopierOut());
}
BENCHMARK(BM_CopyRoundTrip)->UseRealTime();

// The same request through the relay: pipe, relay, socket, editor and back.
void BM_RelayRoundTrip(benchmark::State& state)
{
    RoundTrips(state, Setup().RelayIn(), Setup().RelayOut());
}
BENCHMARK(BM_RelayRoundTrip)->UseRealTime();

std::string FloodRequest(size_t count, size_t bytes)
{
    return R"({"jsonrpc":"2.0","id":2,"method":"test/flood","params":{"count":)" + std::to_string(count) +
           R"(,"bytes":)" + std::to_string(bytes) + "}}\n";
}

// The editor sends `count` lines of `bytes` bytes, then its answer.
void Flood(benchmark::State& state, int out, int in)
{
    const size_t bytes = static_cast<size_t>(state.range(0));
    const size_t count = std::max<size_t>(1, (32u << 20) / bytes);
    const std::string request = FloodRequest(count, bytes);
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        if (!WriteAll(out, request) || ReadLines(in, count + 1, buffer) == 0) {
            state.SkipWithError("the flood failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * bytes));
}

// The editor's lines read straight from its socket.
void BM_DirectFlood(benchmark::State& state)
{
    Flood(state, Setup().Direct(), Setup().Direct());
}
BENCHMARK(BM_DirectFlood)->Arg(1 << 20)->Arg(16 << 20)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same lines through the plain copy.
void BM_CopyFlood(benchmark::State& state)
{
    Flood(state, Setup().CopierIn(), Setup().CopierOut());
}
BENCHMARK(BM_CopyFlood)->Arg(1 << 20)->Arg(16 << 20)->UseRealTime()->Unit(benchmark::kMillisecond);

// Editor to client through the relay: each line is read, classified and
// written to standard output.
void BM_RelayFlood(benchmark::State& state)
{
    Flood(state, Setup().RelayIn(), Setup().RelayOut());
}
BENCHMARK(BM_RelayFlood)->Arg(1 << 20)->Arg(16 << 20)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same with an editor that sends with a 4 MiB socket buffer (SO_SNDBUF;
// the system's default is about 200 KiB): it keeps writing while the relay
// classifies, so the relay's reads find the next line waiting.
void BM_RelayFloodSendBuffer4M(benchmark::State& state)
{
    Flood(state, Setup().TunedRelayIn(), Setup().TunedRelayOut());
}
BENCHMARK(BM_RelayFloodSendBuffer4M)->Arg(1 << 20)->Arg(16 << 20)->UseRealTime()->Unit(benchmark::kMillisecond);

// The relay's classifier alone on a line like the flood's (the editor's line
// made the same way, read back from it once).
void BM_ClassifyLine(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(state.range(0));
    const std::string request = FloodRequest(1, bytes);
    std::vector<char> buffer(bytes + 4096);
    std::string line;
    if (!WriteAll(Setup().Direct(), request))
        std::abort();
    // The flood line, then the answer; keep the first line.
    while (std::count(line.begin(), line.end(), '\n') < 2) {
        const ssize_t got = ::read(Setup().Direct(), buffer.data(), buffer.size());
        if (got <= 0)
            std::abort();
        line.append(buffer.data(), static_cast<size_t>(got));
    }
    line.resize(line.find('\n') + 1);
    if (mcp_socket::classify_line(line).kind != mcp_socket::MessageKind::Notification)
        state.SkipWithError("the flood line should be a notification");
    for (auto _ : state)
        benchmark::DoNotOptimize(mcp_socket::classify_line(line));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_ClassifyLine)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
