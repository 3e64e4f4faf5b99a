// mcp_test_peer [--delay-ms N] [--socket PATH] [--send-buffer BYTES] [--scripted 1]
// A stand-in editor for the relay tests: listens where the relay looks first
// ($XDG_RUNTIME_DIR/orvane/orvane-mcp-v1.sock unless --socket is given), after
// waiting N milliseconds, and serves one connection at a time. Prints "ready"
// on standard output once it listens, and the method of every request it will
// not answer ("hang") once it has read it. --send-buffer sets SO_SNDBUF on
// every connection (the system caps it).
//
// Requests: "initialize", "ping", "tools/list" and "tools/call" (tools "echo"
// and "hang") as a small MCP server; "test/size" answers {"bytes": <line length
// with its line feed>}; "test/hang" is never answered; "test/close" closes the
// connection unanswered, without a word; "test/answer-as" answers with the id text params.id;
// "test/long" sends a line one byte over the relay's limit; "test/flood"
// sends params.count notification lines of params.bytes bytes, then answers.
// Notifications and responses are ignored.
//
// The editor's server says, in its last line on a connection it closes of its own accord, how
// many of the client's lines it took up (`mcp_socket::closing_line`); these requests stop a
// connection at a chosen point as it does, counting every line taken up:
//   "test/read-close"    taken up; the closing line (this line counted) and the close follow
//   "test/deaf-close"    answered {}; then nothing more is read: once the client's next bytes
//                        come, the closing line (those not counted) and the close follow
//   "test/shut-reading"  reading is shut (the client's later writes fail) and it is answered {}
//   "test/stop-reading"  answered {}; then nothing more is read, and reading is not shut (the
//                        client's writes fill the socket and then wait)
//   "test/shut-when-full" answered {}; then nothing more is read: once 64 KiB of the client's
//                        next bytes wait unread, reading is shut
//   "test/said-then-shut" the closing line (this line counted), then its answer {} (so the
//                        client knows the closing line came first); once the client's next
//                        bytes come, reading is shut and "shut" is said on standard output
// The last four keep the connection open, unread, and serve the next one; the line "close" on
// standard input closes every connection so kept, each after its closing line, and the line
// "close-when-full" does so once 64 KiB of the client's bytes wait unread on each.
//
// --scripted 1: an editor the test drives line by line on standard input, for a model check of
// the relay. It answers nothing of its own accord, serves the newest connection (an older one
// is closed once a newer comes: the relay connects anew only after it dropped the old) and says
// on standard output "connected" for each connection and "got " + the line (without its line
// feed) for each line it reads. Commands, each answered on standard output once done:
//   "answer ID"   writes {"jsonrpc":"2.0","id":ID,"result":{}}             (says nothing)
//   "notify"      writes a notification {"jsonrpc":"2.0","method":"test/note"} (says nothing)
//   "sync N"      writes {"jsonrpc":"2.0","method":"test/sync","params":{"step":N}} ("synced N")
//   "mark N"      writes nothing                                             ("marked N")
//   "closing"     reads nothing more and writes its closing line with the count of the
//                 client's lines it read on the connection                    ("closing COUNT")
//   "close"       closes the connection without a word                       ("closed")
//   "stop"        reads nothing more on it and keeps it open                  ("stopped")
//   "shut"        shuts its reading (the client's later writes fail)          ("shut")
//   "unread N"    waits until N bytes of the client's wait unread on it       ("unread"; when
//                 a bounded count of polls runs out first, "unread: " and why)
// A command that cannot be done (no connection, a failed write, an unknown word) is answered
// in words at once: "no connection for: ...", "cannot write for: ...", "no such command: ...".

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "services/mcp_socket/closing_line.h"
#include "services/mcp_socket/socket_paths.h"

namespace {

constexpr size_t LineLimit = mcp_socket::MaxLineBytes;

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

void Say(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

std::string Json(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return {buffer.GetString(), buffer.GetSize()};
}

std::string Result(const std::string& id, const std::string& result)
{
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":)" + result + "}\n";
}

// A notification of exactly `bytes` bytes (at least 64) made mostly of short
// strings, some with escapes, as tool results full of text are.
std::string FloodLine(size_t bytes)
{
    const std::string head = R"({"jsonrpc":"2.0","method":"test/data","params":{"items":[)";
    const std::string tail = "]}}\n";
    std::string line = head;
    const std::string item = R"("line of text \"quoted\" \u00e9t\u00e9 12345",)";
    while (line.size() + item.size() + tail.size() + 2 < bytes)
        line += item;
    line += '"';
    line.append(bytes - line.size() - tail.size() - 1, 'x');
    line += '"';
    line += tail;
    return line;
}

std::string ToolsList()
{
    return R"({"tools":[{"name":"echo","description":"Gives its text back.","inputSchema":{"type":"object",)"
           R"("properties":{"text":{"type":"string"}}}},{"name":"hang","description":"Never answers.",)"
           R"("inputSchema":{"type":"object","properties":{}}}]})";
}

// Continue serving, close the connection, or keep it open unread.
enum class Outcome { Continue, Close, Keep };

// Waits until `fd` has bytes to read (or its peer is gone).
void AwaitBytes(int fd)
{
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

// Waits until at least `bytes` wait unread on `fd` (or its peer is gone).
// How many polls of a millisecond AwaitUnread makes at most: a bound on a count, not on
// wall-clock time, so a loaded machine makes it last longer instead of cutting it short.
constexpr int MaxUnreadPolls = 120'000;

// Waits until `bytes` wait unread on `fd`, its peer hangs up or the polls run out; the words
// that say why it gave up, or nothing when the bytes came.
std::optional<std::string> AwaitUnread(int fd, int bytes)
{
    int queued = 0;
    for (int polls = 0; polls < MaxUnreadPolls; ++polls) {
        if (::ioctl(fd, FIONREAD, &queued) != 0)
            return "cannot count the unread bytes: " + std::string(std::strerror(errno));
        if (queued >= bytes)
            return std::nullopt;
        pollfd p{fd, POLLRDHUP, 0};
        if (::poll(&p, 1, 1) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
            return "the connection was closed with " + std::to_string(queued) + " of " + std::to_string(bytes) +
                   " bytes unread";
    }
    return "only " + std::to_string(queued) + " of " + std::to_string(bytes) + " bytes came in " +
           std::to_string(MaxUnreadPolls) + " polls";
}

// `taken`: the client's lines taken up on this connection, this one included.
Outcome Serve(int fd, const std::string& line, uint64_t taken)
{
    rapidjson::Document message;
    message.Parse(line.data(), line.size());
    if (message.HasParseError() || !message.IsObject() || !message.HasMember("method") ||
        !message["method"].IsString() || !message.HasMember("id"))
        return Outcome::Continue;
    const std::string method = message["method"].GetString();
    const std::string id = Json(message["id"]);
    const rapidjson::Value* params = message.HasMember("params") ? &message["params"] : nullptr;
    std::string reply;
    if (method == "initialize") {
        std::string version = R"("2025-06-18")";
        if (params && params->IsObject() && params->HasMember("protocolVersion"))
            version = Json((*params)["protocolVersion"]);
        reply = Result(id, R"({"protocolVersion":)" + version +
                               R"(,"capabilities":{"tools":{}},"serverInfo":{"name":"test-peer","version":"1"}})");
    } else if (method == "ping") {
        reply = Result(id, "{}");
    } else if (method == "tools/list") {
        reply = Result(id, ToolsList());
    } else if (method == "tools/call") {
        const std::string name = params && params->HasMember("name") ? Json((*params)["name"]) : "";
        if (name == R"("hang")") {
            Say("hang");
            return Outcome::Continue;
        }
        std::string text = R"("")";
        if (params->HasMember("arguments") && (*params)["arguments"].HasMember("text"))
            text = Json((*params)["arguments"]["text"]);
        reply = Result(id, R"({"content":[{"type":"text","text":)" + text + "}]}");
    } else if (method == "test/size") {
        reply = Result(id, R"({"bytes":)" + std::to_string(line.size()) + "}");
    } else if (method == "test/hang") {
        Say("hang");
        return Outcome::Continue;
    } else if (method == "test/close") {
        return Outcome::Close;
    } else if (method == "test/read-close") {
        SendAll(fd, mcp_socket::closing_line(taken));
        return Outcome::Close;
    } else if (method == "test/deaf-close") {
        if (!SendAll(fd, Result(id, "{}")))
            return Outcome::Close;
        AwaitBytes(fd);
        SendAll(fd, mcp_socket::closing_line(taken));
        return Outcome::Close;
    } else if (method == "test/shut-reading") {
        ::shutdown(fd, SHUT_RD);
        return SendAll(fd, Result(id, "{}")) ? Outcome::Keep : Outcome::Close;
    } else if (method == "test/stop-reading") {
        return SendAll(fd, Result(id, "{}")) ? Outcome::Keep : Outcome::Close;
    } else if (method == "test/shut-when-full") {
        if (!SendAll(fd, Result(id, "{}")))
            return Outcome::Close;
        if (const std::optional<std::string> failure = AwaitUnread(fd, 65536))
            std::fprintf(stderr, "mcp_test_peer: %s\n", failure->c_str());
        ::shutdown(fd, SHUT_RD);
        return Outcome::Keep;
    } else if (method == "test/said-then-shut") {
        if (!SendAll(fd, mcp_socket::closing_line(taken) + Result(id, "{}")))
            return Outcome::Close;
        AwaitBytes(fd);
        ::shutdown(fd, SHUT_RD);
        Say("shut");
        return Outcome::Keep;
    } else if (method == "test/answer-as") {
        reply = Result((*params)["id"].GetString(), "{}");
    } else if (method == "test/long") {
        std::string longLine = R"({"jsonrpc":"2.0","method":"test/data","params":")";
        longLine.append(LineLimit - longLine.size() - 2, 'x');
        longLine += "\"}\n";
        if (!SendAll(fd, longLine))
            return Outcome::Close;
        return Outcome::Continue;
    } else if (method == "test/flood") {
        // Kept between requests, so that a benchmark measures the sending.
        static std::string flood;
        const size_t bytes = static_cast<size_t>((*params)["bytes"].GetUint64());
        if (flood.size() != bytes)
            flood = FloodLine(bytes);
        for (uint64_t i = (*params)["count"].GetUint64(); i > 0; --i) {
            if (!SendAll(fd, flood))
                return Outcome::Close;
        }
        reply = Result(id, "{}");
    } else {
        reply = R"({"jsonrpc":"2.0","id":)" + id + R"(,"error":{"code":-32601,"message":"no such method"}})" "\n";
    }
    return SendAll(fd, reply) ? Outcome::Continue : Outcome::Close;
}

// Serves `fd` until it closes or a request keeps it; the count of lines taken up when kept.
std::optional<uint64_t> ServeConnection(int fd)
{
    uint64_t taken = 0;
    std::string pending;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        pending.append(buffer, static_cast<size_t>(got));
        size_t start = 0;
        for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
            switch (Serve(fd, pending.substr(start, end + 1 - start), ++taken)) {
            case Outcome::Continue:
                break;
            case Outcome::Close:
                return std::nullopt;
            case Outcome::Keep:
                return taken;
            }
        }
        pending.erase(0, start);
    }
}

// The editor of --scripted: one connection served at a time (the newest), driven by the
// commands on standard input.
class CScriptedEditor {
public:
    explicit CScriptedEditor(int listener) : m_listener(listener) {}

    int Run()
    {
        for (;;) {
            pollfd p[3] = {{m_listener, POLLIN, 0},
                           {m_commands ? STDIN_FILENO : -1, POLLIN, 0},
                           {m_connection, short(m_reading ? POLLIN : 0), 0}};
            if (::poll(p, 3, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return 3;
            }
            if (p[0].revents != 0 && !Accept())
                return 3;
            if (p[1].revents != 0)
                Command();
            if (m_connection >= 0 && p[2].revents != 0)
                Read();
        }
    }

private:
    bool Accept()
    {
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return errno == EINTR;
        Drop();
        m_connection = connection;
        m_reading = true;
        m_got = 0;
        Say("connected");
        return true;
    }

    void Drop()
    {
        if (m_connection >= 0)
            ::close(m_connection);
        m_connection = -1;
        m_reading = false;
        m_pending.clear();
    }

    void Read()
    {
        if (!m_reading) {
            // The relay dropped a connection that is no longer read.
            Drop();
            return;
        }
        char buffer[65536];
        const ssize_t got = ::read(m_connection, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            return;
        if (got <= 0) {
            Drop();
            return;
        }
        m_pending.append(buffer, static_cast<size_t>(got));
        size_t start = 0;
        for (size_t end; (end = m_pending.find('\n', start)) != std::string::npos; start = end + 1) {
            ++m_got;
            Say(("got " + m_pending.substr(start, end - start)).c_str());
        }
        m_pending.erase(0, start);
    }

    void Command()
    {
        char c = 0;
        if (::read(STDIN_FILENO, &c, 1) != 1) {
            m_commands = false;
            return;
        }
        if (c != '\n') {
            m_command += c;
            return;
        }
        const std::string line = std::exchange(m_command, std::string());
        if (line.rfind("answer ", 0) == 0)
            Write(line, Result(line.substr(7), "{}"));
        else if (line == "notify")
            Write(line, R"({"jsonrpc":"2.0","method":"test/note"})" "\n");
        else if (line.rfind("sync ", 0) == 0) {
            // A mark after everything the editor wrote before it, and words after all it said.
            if (Write(line, R"({"jsonrpc":"2.0","method":"test/sync","params":{"step":)" + line.substr(5) + "}}\n"))
                Say(("synced " + line.substr(5)).c_str());
        } else if (line.rfind("mark ", 0) == 0)
            Say(("marked " + line.substr(5)).c_str());
        else if (line == "closing") {
            // Stops reading and says how many of the client's lines it had read.
            m_reading = false;
            if (Write(line, mcp_socket::closing_line(m_got)))
                Say(("closing " + std::to_string(m_got)).c_str());
        } else if (line == "close") {
            Drop();
            Say("closed");
        } else if (line == "stop") {
            m_reading = false;
            Say("stopped");
        } else if (line == "shut") {
            ::shutdown(m_connection, SHUT_RD);
            m_reading = false;
            Say("shut");
        } else if (line.rfind("unread ", 0) == 0) {
            if (m_connection < 0)
                Say(("no connection for: " + line).c_str());
            else if (const std::optional<std::string> failure =
                         AwaitUnread(m_connection, static_cast<int>(std::strtol(line.c_str() + 7, nullptr, 10))))
                Say(("unread: " + *failure).c_str());
            else
                Say("unread");
        } else
            Say(("no such command: " + line).c_str());
    }

    // Writes `bytes` to the connection; says so in words when there is none or it fails.
    bool Write(const std::string& command, std::string_view bytes)
    {
        if (m_connection < 0) {
            Say(("no connection for: " + command).c_str());
            return false;
        }
        if (!SendAll(m_connection, bytes)) {
            Say(("cannot write for: " + command + ": " + std::strerror(errno)).c_str());
            return false;
        }
        return true;
    }

    int m_listener;
    int m_connection = -1;
    bool m_reading = false;
    bool m_commands = true;
    std::string m_pending;
    std::string m_command;
    uint64_t m_got = 0; // the client's lines read on the connection
};

} // namespace

int main(int argc, char** argv)
{
    long delayMs = 0;
    int sendBuffer = 0;
    bool scripted = false;
    std::string path;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--delay-ms")
            delayMs = std::strtol(argv[i + 1], nullptr, 10);
        else if (option == "--socket")
            path = argv[i + 1];
        else if (option == "--send-buffer")
            sendBuffer = static_cast<int>(std::strtol(argv[i + 1], nullptr, 10));
        else if (option == "--scripted")
            scripted = std::strtol(argv[i + 1], nullptr, 10) != 0;
    }
    if (path.empty()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr)
            return 1;
        const std::string folder = mcp_socket::join_path(runtime, mcp_socket::RuntimeFolderName);
        ::mkdir(folder.c_str(), 0700);
        path = mcp_socket::join_path(folder, mcp_socket::RuntimeSocketName);
    }
    if (delayMs > 0)
        ::usleep(static_cast<useconds_t>(delayMs) * 1000);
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
    Say("ready");
    if (scripted)
        return CScriptedEditor(listener).Run();
    // Connections kept open unread, with the count of lines taken up on each.
    std::vector<std::pair<int, uint64_t>> kept;
    std::string command;
    bool commands = true;
    for (;;) {
        pollfd p[2] = {{listener, POLLIN, 0}, {commands ? STDIN_FILENO : -1, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 3;
        }
        if (p[1].revents != 0) {
            char c = 0;
            if (::read(STDIN_FILENO, &c, 1) != 1) {
                commands = false;
            } else if (c != '\n') {
                command += c;
            } else if (const std::string line = std::exchange(command, std::string());
                       line == "close" || line == "close-when-full") {
                for (const auto& [fd, taken] : kept) {
                    if (line == "close-when-full")
                        AwaitUnread(fd, 65536);
                    SendAll(fd, mcp_socket::closing_line(taken));
                    ::close(fd);
                }
                kept.clear();
            }
            continue;
        }
        if (p[0].revents == 0)
            continue;
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR)
                continue;
            return 3;
        }
        if (sendBuffer > 0)
            ::setsockopt(connection, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        if (const std::optional<uint64_t> taken = ServeConnection(connection))
            kept.emplace_back(connection, *taken);
        else
            ::close(connection);
    }
}
