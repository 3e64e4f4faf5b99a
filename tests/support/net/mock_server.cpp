/*
 * Runs loopback servers for tests, each serving on its own thread, plus helpers that pick a port
 * and wait for one to open. The HTTP mock binds first, has its listen queue widened, and then
 * serves while a hook stores requests under a mutex that readers also take. The two raw servers
 * share the socket helpers and loop on poll() until a stop flag is set, publishing their counts
 * through atomics. Each destructor ends its thread before the state that thread uses goes away.
 */
#include "tests/support/net/mock_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace ov::test {
namespace {

/// Gives this process's socket listening on 127.0.0.1:port a queue of backlog connections;
/// false when there is none. The library listens with room for 5: under load its accepting
/// thread falls behind a crowd of connects, the handshakes past the queue are dropped and
/// their clients read "Connection reset by peer" (a listening socket takes a new length from
/// a second listen()).
bool WidenListenQueue(int port, int backlog)
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr)
        return false;
    bool widened = false;
    while (const dirent* entry = ::readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        int listening = 0;
        socklen_t size = sizeof listening;
        sockaddr_in address {};
        socklen_t length = sizeof address;
        // The entries "." and ".." would both read as descriptor 0, hence the check on the name.
        // Descriptors that are not sockets, such as the one opendir() holds, fail getsockopt() and
        // are passed over.
        if (entry->d_name[0] != '.' && ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 &&
            listening && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            address.sin_family == AF_INET && ntohs(address.sin_port) == port)
            widened = ::listen(fd, backlog) == 0 || widened;
    }
    ::closedir(dir);
    return widened;
}

}  // namespace

CMockServer::CMockServer() : m_pServer(std::make_unique<httplib::Server>()) {}

CMockServer::CMockServer(const CServerCert& cert)
    : m_pServer(std::make_unique<httplib::SSLServer>(cert.certFile.c_str(), cert.keyFile.c_str())), m_bTls(true)
{
    if (!m_pServer->is_valid())
        throw std::runtime_error("mock server: certificate not accepted");
}

CMockServer::~CMockServer()
{
    // A std::thread destroyed while joinable ends the process, and the serving thread uses the
    // members, so it has to be joined first.
    Stop();
}

void CMockServer::Start()
{
    // An idle kept-alive connection occupies a pool thread until this timeout in seconds, so it
    // also limits how long Stop() waits for idle clients.
    m_pServer->set_keep_alive_timeout(1);
    // A connection keeps its pool thread for as long as it is open, so the pool size limits the
    // connections served at once. The server takes ownership of the returned queue.
    m_pServer->new_task_queue = [] { return new httplib::ThreadPool(256); };
    m_pServer->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        std::lock_guard lock(m_mutex);
        m_seen.push_back({request.method, request.path, request.headers, request.body, request.remote_port,
                          request.target});
        // Unhandled lets the request go on to the registered handlers; the hook only records.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_nPort = m_pServer->bind_to_any_port("127.0.0.1");
    if (m_nPort <= 0)
        throw std::runtime_error("mock server: cannot bind");
    // The socket already listens after the bind, so it can be found here, before any client learns
    // the port.
    if (!WidenListenQueue(m_nPort, 512))
        throw std::runtime_error("mock server: its listening socket was not found");
    m_thread = std::thread([this] { m_pServer->listen_after_bind(); });
    // The library's stop() does nothing on a server that is not yet running, so a Stop() straight
    // after Start() would otherwise wait in join() forever.
    while (!m_pServer->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void CMockServer::Stop()
{
    // False before Start() and after an earlier Stop(), which makes repeated calls harmless.
    if (m_thread.joinable()) {
        m_pServer->stop();
        m_thread.join();
    }
}

std::string CMockServer::Url(const std::string& path) const
{
    return std::string(m_bTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_nPort) + path;
}

std::vector<CSeenRequest> CMockServer::Seen() const
{
    // Pool threads may still be appending, so the caller gets a copy made under the lock.
    std::lock_guard lock(m_mutex);
    return m_seen;
}

namespace {

int BindLoopback(int port)
{
    // Close-on-exec keeps the descriptor out of programs the test process spawns.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket");
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which PortOf() then reads back.
    addr.sin_port = htons(uint16_t(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw std::runtime_error("bind");
    }
    return fd;
}

int PortOf(int fd)
{
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

} // namespace

CRawListener::CRawListener()
{
    m_fd = BindLoopback(0);
    ::listen(m_fd, 16);
    m_nPort = PortOf(m_fd);
    // Started last, because the thread reads m_fd at once.
    m_thread = std::thread([this] {
        std::vector<int> clients;
        while (!m_bStop) {
            std::vector<pollfd> fds{{m_fd, POLLIN, 0}};
            for (int c : clients)
                fds.push_back({c, POLLIN, 0});
            // The 50 ms limit makes the loop look at m_bStop regularly even when no traffic comes,
            // so the destructor's join() returns soon.
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    ++m_nConnections;
                    clients.push_back(c);
                }
            }
            // Index 0 is the listener. A client accepted in this round is not in fds yet and is
            // first polled in the next one.
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP)))
                    continue;
                char buffer[4096];
                ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0)
                    m_nBytes += size_t(n);
            }
        }
        for (int c : clients)
            ::close(c);
    });
}

CRawListener::~CRawListener()
{
    // The flag must be set before the join, and the descriptor closed after it, since the thread
    // still polls m_fd until then.
    m_bStop = true;
    m_thread.join();
    ::close(m_fd);
}

CRawResponder::CRawResponder(std::string answer) : m_answer(std::move(answer))
{
    m_fd = BindLoopback(0);
    ::listen(m_fd, 16);
    m_nPort = PortOf(m_fd);
    m_thread = std::thread([this] {
        // Connections are served one after another; later ones wait in the listen queue.
        while (!m_bStop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            ++m_nConnections;
            std::string head;
            char buffer[4096];
            // The blank line may be split between reads, for example "\r\n\r" and then "\n", so
            // the whole text gathered so far is searched. A body is not waited for.
            while (head.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::read(c, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                head.append(buffer, size_t(n));
            }
            size_t sent = 0;
            // write() may take only part: of 10000 bytes it might accept 4096, and the next call
            // then offers the remaining 5904.
            while (sent < m_answer.size()) {
                ssize_t n = ::write(c, m_answer.data() + sent, m_answer.size() - sent);
                if (n <= 0)
                    break;
                sent += size_t(n);
            }
            ::close(c);
        }
    });
}

CRawResponder::~CRawResponder()
{
    m_bStop = true;
    m_thread.join();
    ::close(m_fd);
}

std::string CRawResponder::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_nPort) + path;
}

int FreeLoopbackPort()
{
    // Closing the socket gives the port up, so another process can take it before the caller binds
    // it; callers need to be ready to retry.
    int fd = BindLoopback(0);
    int port = PortOf(fd);
    ::close(fd);
    return port;
}

bool WaitForListener(int port)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // beyond any load
    while (std::chrono::steady_clock::now() < end) {
        // Each try uses a fresh socket, as one whose connect() failed cannot be relied on for
        // another. The successful probe is a real connection that the listener gets to accept.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(uint16_t(port));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        if (ok)
            return true;
        ::usleep(10000);
    }
    return false;
}

} // namespace ov::test
