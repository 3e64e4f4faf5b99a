#include "services/mcp_server/socket.h"

#include "services/mcp_socket/socket_paths.h"
#include "services/peer_trust/client_check.h"
#include "services/peer_trust/peer_error.h"
#include "services/peer_trust/process_check.h"
#include "services/runtime/runtime.h"
#include "services/runtime/sockets.h"

#include <asio/co_spawn.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>

namespace api::mcp_server::socket {

using Acceptor = asio::local::stream_protocol::acceptor;
using Socket = asio::local::stream_protocol::socket;

struct Listener {
    explicit Listener(asio::io_context& io) : acceptor(io) {}
    ~Listener()
    {
        asio::error_code ignored;
        acceptor.close(ignored);
        if (!path.empty())
            ::unlink(path.c_str());
        if (lockFd >= 0)
            ::close(lockFd);
    }
    Acceptor acceptor;
    std::string path; ///< removed when the listener goes
    int lockFd = -1;  ///< holds the lock; the file stays
};

namespace {

void DeleteListener(Listener* listener)
{
    delete listener;
}

// One line on standard error in one write.
void WriteLine(std::string line)
{
    line += '\n';
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
}

std::string SystemText(int err)
{
    return peer_trust::system_error_text(err);
}

class CFd {
public:
    explicit CFd(int fd = -1) : m_fd(fd) {}
    ~CFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_fd; }
    int Release() { return std::exchange(m_fd, -1); }
    void Reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// The folder of a candidate, made (only its last component, 0700) when missing, opened
// without following a symlink, owned by this user with no group or other bits left.
bool OpenPrivateFolder(const std::string& folder, CFd& out, std::string& error)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = SystemText(errno);
        return false;
    }
    CFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Get() < 0) {
        const int err = errno;
        error = err == ELOOP || err == ENOTDIR ? not_private_text(folder) : SystemText(err);
        return false;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        error = not_private_text(folder);
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        if (::fchmod(fd.Get(), st.st_mode & 0700) != 0 || ::fstat(fd.Get(), &st) != 0 || (st.st_mode & 077) != 0) {
            error = not_private_text(folder);
            return false;
        }
    }
    out.Reset(fd.Release());
    return true;
}

enum class Outcome { Taken, Failed, Owned };

constexpr std::string_view LockFileWanted = "a lock file of this user's";

Outcome TryCandidate(const std::string& path, Listener& listener, std::string& error)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        error = NoDirectory;
        return Outcome::Failed;
    }
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    CFd dir;
    if (!OpenPrivateFolder(folder, dir, error))
        return Outcome::Failed;

    CFd lock(::openat(dir.Get(), std::string(LockFileName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    const std::string lockPath = folder + "/" + std::string(LockFileName);
    if (lock.Get() < 0) {
        // A symbolic link in place of the lock is not followed; a folder there is no lock.
        error = errno == ELOOP || errno == EISDIR ? not_own_file_text(lockPath, LockFileWanted) : SystemText(errno);
        return Outcome::Failed;
    }
    // The lock is a plain file of this user's: anything else there (a FIFO, a device) is
    // left alone and the candidate refused.
    struct stat lockInfo {};
    if (::fstat(lock.Get(), &lockInfo) != 0 || !S_ISREG(lockInfo.st_mode) || lockInfo.st_uid != ::getuid()) {
        error = not_own_file_text(lockPath, LockFileWanted);
        return Outcome::Failed;
    }
    if (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        error = SystemText(err);
        return err == EWOULDBLOCK ? Outcome::Owned : Outcome::Failed;
    }
    // Only a socket left by an earlier run is removed: a file, a folder or a symbolic link
    // found at the path is no listener's, and is left as it is (never followed). The kind is
    // judged and the name removed through the same folder, under the lock, in a folder proven
    // private to this user: only this user's own processes could change it between the two
    // (the system removes a name, never a file by its descriptor).
    struct stat found {};
    if (::fstatat(dir.Get(), name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISSOCK(found.st_mode)) {
            error = not_own_file_text(path, "a socket");
            return Outcome::Failed;
        }
        if (::unlinkat(dir.Get(), name.c_str(), 0) != 0 && errno != ENOENT) {
            error = SystemText(errno);
            return Outcome::Failed;
        }
    } else if (errno != ENOENT) {
        error = SystemText(errno);
        return Outcome::Failed;
    }

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        error = NoPathFits;
        return Outcome::Failed;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    CFd sock(http::runtime::OpenSocket(AF_UNIX, SOCK_STREAM));
    if (sock.Get() < 0 || ::bind(sock.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(sock.Get(), SOMAXCONN) != 0) {
        error = SystemText(errno);
        return Outcome::Failed;
    }
    if (::fchmodat(dir.Get(), name.c_str(), 0600, 0) != 0) {
        error = SystemText(errno);
        return Outcome::Failed;
    }
    asio::error_code ec;
    listener.acceptor.assign(asio::local::stream_protocol(), sock.Get(), ec);
    if (ec) {
        error = ec.message();
        return Outcome::Failed;
    }
    sock.Release();
    listener.path = path;
    listener.lockFd = lock.Release();
    return Outcome::Taken;
}

// Runs one session; a failure of its task is logged, never fatal to the server.
asio::awaitable<void> Serve(Socket stream, std::shared_ptr<dispatch::McpState> state,
                            std::shared_ptr<const std::string> version, std::shared_ptr<session::SessionStop> parent,
                            std::shared_ptr<session::CloseTicket> ticket)
{
    // The session's close counts in the server's stop, which waits for it, from the session's
    // start (a stop that fires before the session subscribes waits for it too).
    auto child = std::make_shared<session::SessionStop>(parent->Closes());
    child->SetTicket(ticket);
    const uint64_t key = parent->Subscribe([child] { child->Fire(); });
    try {
        co_await session::RunSession(std::move(stream), std::move(state), std::move(version), child);
    } catch (const std::exception& e) {
        WriteLine(std::string(SessionEndedLine) + e.what());
    } catch (...) {
        WriteLine(std::string(SessionEndedLine) + "the session task failed");
    }
    parent->Unsubscribe(key);
    ticket->Done();
}

struct LoopContext {
    std::unique_ptr<Listener, void (*)(Listener*)> listener;
    std::string expectedProgram;
    std::shared_ptr<dispatch::McpState> state;
    std::shared_ptr<const std::string> version;
    std::shared_ptr<session::SessionStop> stop;
    std::promise<void> done;
};

asio::awaitable<void> AcceptLoop(std::shared_ptr<LoopContext> c)
{
    Acceptor& acceptor = c->listener->acceptor;
    asio::any_io_executor executor = co_await asio::this_coro::executor;
    // The stop cancels the wait on the loop's strand, where the listener is also closed.
    const uint64_t key = c->stop->Subscribe([executor, c] {
        asio::post(executor, [c] {
            asio::error_code ignored;
            if (c->listener)
                c->listener->acceptor.cancel(ignored);
        });
    });
    const std::string_view names[] = {PeerProgramName};
    asio::steady_timer pause(executor);
    while (!c->stop->Fired()) {
        asio::error_code ec;
        co_await acceptor.async_wait(Acceptor::wait_read, asio::redirect_error(asio::use_awaitable, ec));
        if (c->stop->Fired())
            break;
        if (ec == asio::error::operation_aborted)
            continue;
        // accept4 makes the connection close-on-exec at once: no child spawned meanwhile
        // inherits it.
        const int fd = http::runtime::AcceptSocket(acceptor.native_handle());
        if (fd < 0) {
            const int err = errno;
            if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR)
                continue;
            WriteLine(std::string(AcceptFailedLine) + SystemText(err));
            if (err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM) {
                // Retrying at once would fail again at once; give descriptors time to free.
                pause.expires_after(std::chrono::milliseconds(100));
                co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
            }
            continue;
        }
        if (!peer_trust::client_is_trusted(fd, names, c->expectedProgram)) {
            ::close(fd);
            continue;
        }
        Socket stream(http::runtime::Runtime());
        stream.assign(asio::local::stream_protocol(), fd, ec);
        if (ec) {
            ::close(fd);
            continue;
        }
        auto ticket = std::make_shared<session::CloseTicket>(c->stop->Closes());
        asio::co_spawn(http::runtime::Runtime(), Serve(std::move(stream), c->state, c->version, c->stop, ticket),
                       [](std::exception_ptr fault) {
                           if (fault)
                               WriteLine(std::string(SessionEndedLine) + "the session task failed");
                       });
    }
    c->stop->Unsubscribe(key);
    // Close the socket, remove its file and release the lock before the loop signals.
    c->listener.reset();
}

} // namespace

std::string not_private_text(std::string_view folder)
{
    return "the socket folder " + peer_trust::utf8_lossy(folder) + " is not private to this user";
}

std::string not_own_file_text(std::string_view path, std::string_view wanted)
{
    return "the file " + peer_trust::utf8_lossy(path) + " is not " + std::string(wanted) +
           "; it was left as it is";
}

ListenOptions DefaultOptions()
{
    return {mcp_socket::socket_candidates(), peer_trust::program_beside_self(PeerProgramName)};
}

OpenResult OpenListener(const ListenOptions& options)
{
    OpenResult result;
    asio::io_context& io = http::runtime::Runtime();
    std::string error;
    for (const std::string& path : options.candidates) {
        if (path.size() > mcp_socket::MaxSocketPathBytes)
            continue;
        auto listener = std::unique_ptr<Listener, void (*)(Listener*)>(new Listener(io), DeleteListener);
        const Outcome outcome = TryCandidate(path, *listener, error);
        if (outcome == Outcome::Taken) {
            result.listener = std::move(listener);
            result.path = path;
            return result;
        }
        if (outcome == Outcome::Owned)
            break;
    }
    result.error = error.empty() ? std::string(NoPathFits) : error;
    return result;
}

void SpawnAcceptLoop(std::unique_ptr<Listener, void (*)(Listener*)> listener, std::string expectedProgram,
                     std::shared_ptr<dispatch::McpState> state, std::shared_ptr<const std::string> version,
                     std::shared_ptr<session::SessionStop> stop, std::promise<void> done)
{
    auto c = std::make_shared<LoopContext>(LoopContext{std::move(listener), std::move(expectedProgram), std::move(state),
                                                       std::move(version), std::move(stop), std::move(done)});
    asio::io_context& io = http::runtime::Runtime();
    asio::co_spawn(asio::make_strand(io), AcceptLoop(c), [c](std::exception_ptr fault) {
        if (fault)
            WriteLine(std::string(AcceptFailedLine) + "the accept loop failed");
        c->listener.reset();
        c->state.reset();
        c->version.reset();
        c->done.set_value();
    });
}

} // namespace api::mcp_server::socket
