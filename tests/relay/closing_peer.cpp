// mcp_closing_peer: a stand-in editor for the relay's tests of a connection the editor closes
// at a chosen point, as the editor's server does when it stops (`mcp_socket::closing_line`).
// Listens where the relay looks first ($XDG_RUNTIME_DIR/orvane/orvane-mcp-v1.sock), prints
// "ready" once it listens, serves one connection at a time and counts the lines it takes up.
// Requests (by method):
//   "ping"               answered {}
//   "test/hang"          never answered
//   "test/read-close"    taken up; the closing line (this line counted) and the close follow
//   "test/deaf-close"    answered {}; then nothing more is read: once the client's next bytes
//                        come, the closing line (those not counted) and the close follow
//   "test/shut-reading"  reading is shut (the client's later writes fail) and it is answered
//                        {}; the connection then stays open, unread, until the client ends it
//   "test/silent-close"  taken up; closed without a word

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "services/mcp_socket/closing_line.h"
#include "services/mcp_socket/lines.h"
#include "services/mcp_socket/socket_paths.h"

namespace {

bool SendAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

std::string Result(const std::string& id)
{
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":{}})" "\n";
}

// The method of a request line as the test writes it ("method":"<name>"), empty for others.
std::string MethodOf(const std::string& line)
{
    constexpr std::string_view Key = R"("method":")";
    const size_t at = line.find(Key);
    if (at == std::string::npos)
        return {};
    const size_t end = line.find('"', at + Key.size());
    return end == std::string::npos ? std::string() : line.substr(at + Key.size(), end - at - Key.size());
}

void ServeConnection(int fd)
{
    mcp_socket::LineReader reader;
    uint64_t taken = 0;
    for (;;) {
        std::optional<mcp_socket::LineEvent> event = reader.Take();
        if (!event) {
            const std::span<char> space = reader.Space();
            const ssize_t got = ::read(fd, space.data(), space.size());
            if (got < 0 && errno == EINTR)
                continue;
            reader.Filled(got < 0 ? 0 : static_cast<size_t>(got));
            continue;
        }
        if (event->kind != mcp_socket::LineEvent::Kind::Line)
            return;
        ++taken;
        const mcp_socket::LineInfo info = mcp_socket::classify_line(event->bytes);
        if (info.kind != mcp_socket::MessageKind::Request)
            continue;
        const std::string method = MethodOf(event->bytes);
        if (method == "ping") {
            if (!SendAll(fd, Result(*info.id)))
                return;
        } else if (method == "test/read-close") {
            SendAll(fd, mcp_socket::closing_line(taken));
            return;
        } else if (method == "test/deaf-close") {
            if (!SendAll(fd, Result(*info.id)))
                return;
            pollfd p{fd, POLLIN, 0};
            while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
            }
            SendAll(fd, mcp_socket::closing_line(taken));
            return;
        } else if (method == "test/shut-reading") {
            ::shutdown(fd, SHUT_RD);
            SendAll(fd, Result(*info.id));
            // Waits for the client's close, reading nothing (asked for no event, poll reports
            // only the hang-up: the shut reading side is always readable).
            pollfd p{fd, 0, 0};
            while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
            }
            return;
        } else if (method == "test/silent-close") {
            return;
        }
    }
}

} // namespace

int main()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr)
        return 1;
    const std::string folder = mcp_socket::join_path(runtime, mcp_socket::RuntimeFolderName);
    ::mkdir(folder.c_str(), 0700);
    const std::string path = mcp_socket::join_path(folder, mcp_socket::RuntimeSocketName);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return 1;
    path.copy(address.sun_path, path.size());
    ::unlink(path.c_str());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 8) != 0)
        return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR)
                continue;
            return 3;
        }
        ServeConnection(connection);
        ::close(connection);
    }
}
