// Cost of the peer check the MCP server runs inside its accept loop, one
// connection at a time: on an accepted loopback connection by file identity
// and by name, its parts, and a whole connect, accept and check.

#include "services/peer_trust/client_check.h"
#include "services/peer_trust/peer_read.h"
#include "services/peer_trust/process_check.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A listener in its own temporary folder and one connection of this process
// to it; this program is its own peer.
class CLoopback {
public:
    // Binds, listens and makes the first connection; a failure in these steps of the setup aborts,
    // as there would be nothing to measure.
    CLoopback()
    {
        char pattern[] = "/tmp/ov-peer-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            std::abort();
        m_folder = pattern;
        // The address starts zeroed and the copy stops one byte short of sun_path's size, so the
        // path stays terminated.
        m_address.sun_family = AF_UNIX;
        (m_folder / "s.sock").string().copy(m_address.sun_path, sizeof m_address.sun_path - 1);
        m_listener.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (::bind(m_listener.get(), Address(), sizeof m_address) != 0 || ::listen(m_listener.get(), 16) != 0)
            std::abort();
        Connect(m_client, m_accepted);
    }
    // The body runs before the members are destroyed, so the folder and its socket file go while
    // the descriptors are still open; the OwnedFd members close them afterwards.
    ~CLoopback()
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    // One thread can play both sides because connect returns once the connection waits in the
    // listener's backlog. The order matters: a blocking accept made first would wait for ever.
    void Connect(peer_trust::OwnedFd& client, peer_trust::OwnedFd& accepted) const
    {
        client.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (::connect(client.get(), Address(), sizeof m_address) != 0)
            std::abort();
        accepted.reset(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    }

    // The descriptor is lent and still belongs to this object, so it must not be closed by the
    // caller or used after the object is gone.
    int Accepted() const { return m_accepted.get(); }

private:
    const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&m_address); }

    fs::path m_folder;
    sockaddr_un m_address{};
    peer_trust::OwnedFd m_listener;
    peer_trust::OwnedFd m_client;
    peer_trust::OwnedFd m_accepted;
};

std::string OwnImage()
{
    return peer_trust::image_path(::getpid())->path;
}

// Both ways of being accepted share this loop, which checks the same open connection again and
// again. The check made before timing turns a refusal into an error, so that the cost of refusing
// is not reported as the cost of accepting.
void CheckTrusted(benchmark::State& state, const std::string& expected, std::string_view name)
{
    const CLoopback loop;
    const std::string_view names[] = {name};
    if (!peer_trust::client_is_trusted(loop.Accepted(), names, expected)) {
        state.SkipWithError("the peer was refused");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(peer_trust::client_is_trusted(loop.Accepted(), names, expected));
    state.SetItemsProcessed(state.iterations());
}

void BM_TrustedByIdentity(benchmark::State& state)
{
    // The expected path is the running program itself, so the peer matches by file identity.
    CheckTrusted(state, OwnImage(), "orvane-mcp");
}
BENCHMARK(BM_TrustedByIdentity);

void BM_TrustedByName(benchmark::State& state)
{
    const std::string self = OwnImage();
    // The altered path cannot match the running image, which leaves the name to decide: /b/bench
    // gives the expected path /b/bench-absent and the name bench. The temporary string behind the
    // string_view lives until CheckTrusted returns.
    CheckTrusted(state, self + "-absent", self.substr(self.rfind('/') + 1));
}
BENCHMARK(BM_TrustedByName);

void BM_ReadPeer(benchmark::State& state)
{
    const CLoopback loop;
    // Reads the peer afresh each time; the result is a temporary, so destroying it is timed too.
    for (auto _ : state)
        benchmark::DoNotOptimize(peer_trust::ReadPeer(loop.Accepted()).pinned());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadPeer);

void BM_ImagePath(benchmark::State& state)
{
    // Read once outside the loop, so only the path lookup is timed.
    const pid_t pid = ::getpid();
    for (auto _ : state)
        benchmark::DoNotOptimize(peer_trust::image_path(pid));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ImagePath);

// A new connection as the accept loop sees it: connect, accept, check, close.
void BM_ConnectAcceptCheck(benchmark::State& state)
{
    const CLoopback loop;
    const std::string expected = OwnImage();
    const std::string_view names[] = {"orvane-mcp"};
    for (auto _ : state) {
        // Declared inside the loop so both ends close with each iteration; the closes are timed
        // and descriptors do not pile up.
        peer_trust::OwnedFd client;
        peer_trust::OwnedFd accepted;
        // The connection made in the constructor was already taken from the backlog, so accept
        // returns the client connected here.
        loop.Connect(client, accepted);
        if (!peer_trust::client_is_trusted(accepted.get(), names, expected)) {
            state.SkipWithError("the peer was refused");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConnectAcceptCheck);

}  // namespace

BENCHMARK_MAIN();
