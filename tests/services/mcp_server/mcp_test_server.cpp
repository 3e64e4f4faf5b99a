// mcp_test_server <folder> <peer program> [version]
// Runs the MCP server's listener with the test host in <folder> (socket
// "<folder>/s/v1.sock"), serving clients that run <peer program>, and prints
// the socket path on one line. Standard input takes commands, one a line:
//   self  connect to the own socket as a client; prints "closed" when the
//         server closed that connection without an answer
//   hang  tool calls from now on are never answered
//   posted N  waits until N tool calls reached the test host, then prints "posted"
//   stop  mcp_server_stop, then exit 0 (also at the end of input)
// OV_MCP_TEST_SOCKET, when set, is the socket path instead (the relay's own candidate).
// The test host's one document has the lines "alpha", a line of 1,000,000
// UTF-16 units ("aé€😀" repeated), "gamma" and "delta".

#include "services/mcp_server/bridge.h"
#include "services/mcp_server/server.h"
#include "tests/support/mcp_host/mcp_test_host.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

// Connects, sends a ping and waits for the server to end the connection.
bool ClosedWithoutAnswer(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    const char ping[] = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n";
    [[maybe_unused]] const ssize_t sent = ::send(fd, ping, sizeof ping - 1, MSG_NOSIGNAL);
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    // The end of the stream, or a reset when the ping was still unread at the close.
    const bool closed = ::poll(&p, 1, 10'000) == 1 && ::read(fd, &c, 1) <= 0;
    ::close(fd);
    return closed;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: mcp_test_server <folder> <peer program> [version]\n");
        return 1;
    }
    const char* socket = std::getenv("OV_MCP_TEST_SOCKET");
    const std::string path = socket ? std::string(socket) : std::string(argv[1]) + "/s/v1.sock";
    ov::test::CMcpTestHost host;
    std::string big;
    for (int i = 0; i < 200'000; ++i)
        big += "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    ov::test::McpTestDocument doc;
    doc.path = "/docs/a.txt";
    doc.lines = {"alpha", big, "gamma", "delta"};
    host.SetDocuments({doc});
    if (!api::mcp_server::server::start(argc > 3 ? argv[3] : "", {{path}, argv[2]}))
        return 2;
    std::cout << path << std::endl;
    std::string command;
    while (std::getline(std::cin, command)) {
        if (command == "self") {
            std::cout << (ClosedWithoutAnswer(path) ? "closed" : "answered") << std::endl;
        } else if (command == "hang") {
            host.SetChooser([](const api::McpRequest&) { return ov::test::McpScript{ov::test::McpScript::Kind::Never}; });
        } else if (command.starts_with("posted ")) {
            const uint64_t count = std::strtoull(command.c_str() + 7, nullptr, 10);
            while (host.Posted() < count)
                ::usleep(1000);
            std::cout << "posted" << std::endl;
        } else if (command == "stop") {
            break;
        }
    }
    api::mcp_server_stop();
    host.WaitIdle();
    return 0;
}
