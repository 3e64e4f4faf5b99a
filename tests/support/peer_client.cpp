// peer_client <socket path> [--wait]
// Connects to a Unix-domain stream socket, writes one line, waits for one line
// and exits 0. With --wait it first reads one line from standard input, so a
// test can act on the running program (rename or delete its file) before it
// connects. Exit status: 1 bad arguments, 2 cannot connect, 3 the line could
// not be written or no line came back.

#include <cstring>
#include <string_view>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool ReadLine(int fd)
{
    char c = 0;
    for (;;) {
        const ssize_t got = ::read(fd, &c, 1);
        if (got <= 0)
            return false;
        if (c == '\n')
            return true;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || (argc == 3 && std::string_view(argv[2]) != "--wait"))
        return 1;
    if (argc == 3 && !ReadLine(STDIN_FILENO))
        return 1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(argv[1]) >= sizeof address.sun_path)
        return 1;
    std::strcpy(address.sun_path, argv[1]);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return 2;
    constexpr std::string_view Line = "hello\n";
    if (::send(fd, Line.data(), Line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(Line.size()))
        return 3;
    return ReadLine(fd) ? 0 : 3;
}
