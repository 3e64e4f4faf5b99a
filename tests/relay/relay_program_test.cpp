// The relay program between pipes and a stand-in editor: connecting and the
// peer check, lines at the limit, answers for a lost editor, exit statuses.

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "services/mcp_socket/lines.h"
#include "core/runtime/platform/sanitizer_build.h"
#include "relay/relay.h"
#include "relay_support.h"

namespace relay::test {

using namespace std::chrono_literals;
using namespace mcp_socket;
namespace {

namespace fs = std::filesystem;

constexpr uid_t NobodyId = 65534;

constexpr std::string_view NotRunningText =
    "error: no running Orvane was found. Start Orvane and turn on MCP in its settings.";
constexpr std::string_view NotAvailableText = "error: the running Orvane's MCP socket is not available. Turn on MCP "
                                              "in Orvane's settings, or wait for Orvane to finish starting.";
constexpr std::string_view AccessDeniedText = "error: access denied opening the Orvane MCP socket. It may belong to "
                                              "another user, or its permissions may deny this account.";
// The editor ended without its closing line: the relay cannot know whether it ran a request.
constexpr std::string_view LostText =
    "error: the connection to Orvane was lost before this request was answered. Orvane may have read and run it (a "
    "tool may have changed a document); read the document's state before sending it again.";
constexpr std::string_view TooLongText = "error: the request was over the line-size limit and was not sent to Orvane.";

std::string Request(std::string_view id, std::string_view method, std::string_view params = "{}")
{
    return R"({"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"method":")" + std::string(method) +
           R"(","params":)" + std::string(params) + "}\n";
}

// The relay's own error reply: its id (canonical) and message; nothing for
// any other line.
struct CReply {
    std::string id;
    std::string message;
    bool operator<(const CReply& other) const { return std::tie(id, message) < std::tie(other.id, other.message); }
    bool operator==(const CReply&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CReply& reply)
{
    return out << reply.id << " " << reply.message;
}

std::optional<CReply> ErrorReplyOf(const std::string& line)
{
    rapidjson::Document message;
    message.Parse(line.data(), line.size());
    if (message.HasParseError() || !message.IsObject() || !message.HasMember("error"))
        return std::nullopt;
    const rapidjson::Value& error = message["error"];
    EXPECT_EQ(error["code"].GetInt(), -32000);
    return CReply{classify_line(line).id.value_or("?"), error["message"].GetString()};
}

std::string ResultOf(const std::string& line)
{
    const size_t at = line.find(R"("result":)");
    return at == std::string::npos ? line : line.substr(at + 9, line.size() - at - 10);
}

class RelayProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_relayPath = m_folder.CopyProgram(OV_RELAY_PROGRAM, "bin/orvane-mcp");
        m_run = m_folder.At("run");
        fs::create_directories(m_run);
        ::chmod(m_run.c_str(), 0755);
    }

    // Both candidate folders are private to the test: the machine-wide one under /tmp is
    // never looked at.
    std::vector<std::string> Environment() const { return {"XDG_RUNTIME_DIR=" + m_run, "ORVANE_MCP_TMPDIR=" + m_run}; }
    std::string SocketPath() const { return m_run + "/orvane/orvane-mcp-v1.sock"; }

    CProcess StartRelay(std::optional<uid_t> uid = std::nullopt, const std::vector<std::string>& args = {},
                        std::optional<std::string> runtime = std::nullopt) const
    {
        return CProcess::Start(m_relayPath, args,
                               runtime ? std::vector<std::string>{"XDG_RUNTIME_DIR=" + *runtime,
                                                                  "ORVANE_MCP_TMPDIR=" + *runtime}
                                       : Environment(),
                               uid);
    }

    // The stand-in editor copied to `relative`; waits until it listens unless
    // it was told to wait first.
    CProcess StartPeer(std::string_view relative = "bin/Orvane", const std::vector<std::string>& args = {},
                       std::optional<uid_t> uid = std::nullopt) const
    {
        const std::string program = fs::exists(m_folder.At(relative))
                                        ? m_folder.At(relative)
                                        : m_folder.CopyProgram(OV_MCP_TEST_PEER, relative);
        CProcess peer = CProcess::Start(program, args, Environment(), uid);
        if (args.empty()) {
            EXPECT_EQ(peer.ReadLine(), "ready");
        }
        return peer;
    }

    // Sends `request` and reads the one line that comes back.
    static std::string RoundTrip(CProcess& relay, const std::string& request)
    {
        EXPECT_TRUE(relay.Send(request));
        return relay.ReadLine().value_or("<none>");
    }

    // Closes the relay's input; its exit status and standard error.
    static std::pair<int, std::string> Finish(CProcess& relay)
    {
        relay.CloseInput();
        EXPECT_EQ(relay.ReadLine(), std::nullopt);
        const int status = relay.Wait();
        return {status, relay.Errors()};
    }

    CTempFolder m_folder;
    std::string m_relayPath;
    std::string m_run;
};

// A listening socket at the relay's first candidate, made by the test.
struct CListener {
    int fd = -1;
    explicit CListener(const std::string& path, bool listen = true)
    {
        fs::create_directories(fs::path(path).parent_path());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        if (listen) {
            EXPECT_EQ(::listen(fd, 4), 0);
        }
    }
    ~CListener() { ::close(fd); }
    bool Connected() const
    {
        const int accepted = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted >= 0)
            ::close(accepted);
        return accepted >= 0;
    }
};

// Input that ends before any request: status 0, nothing written, and no
// connection made; arguments change nothing. Notifications and responses are
// dropped while disconnected (a malformed line is not: see the next test), a
// notification that lacks its line feed at the end too.
TEST_F(RelayProgram, InputEndingWithoutRequests)
{
    struct CCase {
        const char* name;
        std::vector<std::string> args;
        std::string input;
    };
    const CCase cases[] = {
        {"closed_at_once", {}, ""},
        {"arguments_ignored", {"--help", "x"}, ""},
        {"notification_and_response", {}, R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n"
                                          R"({"jsonrpc":"2.0","id":4,"result":{}})" "\n"
                                          R"({"jsonrpc":"2.0","id":5,"error":{"code":1,"message":"m"}})" "\n"},
        {"notification_without_its_line_feed", {}, R"({"jsonrpc":"2.0","method":"notifications/initialized"})"},
    };
    const CListener listener(SocketPath());
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CProcess relay = StartRelay(std::nullopt, c.args);
        ASSERT_TRUE(relay.Send(c.input));
        EXPECT_EQ(Finish(relay), std::make_pair(0, std::string()));
        EXPECT_FALSE(listener.Connected());
    }
}

// A last line without its line feed at the end of input is a message, as the editor takes it
// (services/mcp_server's session test reads the same lines): a request is answered by the
// editor, or by the relay when no editor listens; a line cut inside its JSON text is a
// malformed line, which the editor answers with a null id.
TEST_F(RelayProgram, ALastLineWithoutItsLineFeedIsAMessage)
{
    const std::string ping = R"({"jsonrpc":"2.0","id":7,"method":"ping"})";
    {
        CProcess relay = StartRelay();
        ASSERT_TRUE(relay.Send(ping));
        relay.CloseInput();
        const std::optional<std::string> reply = relay.ReadLine();
        ASSERT_TRUE(reply);
        EXPECT_EQ(ErrorReplyOf(*reply), (CReply{"7", std::string(NotRunningText)}));
        EXPECT_EQ(relay.ReadLine(), std::nullopt);
        EXPECT_EQ(relay.Wait(), 0);
    }
    CProcess peer = StartPeer();
    {
        CProcess relay = StartRelay();
        ASSERT_TRUE(relay.Send(Request("1", "ping") + ping));
        relay.CloseInput();
        EXPECT_EQ(relay.ReadLine(), R"({"jsonrpc":"2.0","id":1,"result":{}})");
        EXPECT_EQ(relay.ReadLine(), R"({"jsonrpc":"2.0","id":7,"result":{}})");
        EXPECT_EQ(relay.ReadLine(), std::nullopt);
        EXPECT_EQ(relay.Wait(), 0);
        EXPECT_EQ(relay.Errors(), "");
    }
}

// A malformed line or a batch is answered whether or not it comes first: by
// the editor once it is reached, else by the relay (with a null id).
TEST_F(RelayProgram, MalformedFirstLinesAreAnswered)
{
    const char* const lines[] = {"not json", R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", R"({"id":2,"method":5})"};
    {
        CProcess relay = StartRelay();
        EXPECT_EQ(ErrorReplyOf(RoundTrip(relay, std::string(lines[0]) + "\n")), (CReply{"null", std::string(NotRunningText)}));
        EXPECT_EQ(ErrorReplyOf(RoundTrip(relay, std::string(lines[2]) + "\n")), (CReply{"2", std::string(NotRunningText)}));
        // A line nested too deep after its one id is refused under that id by the editor, and
        // so by the relay that cannot reach one.
        const std::string deep = std::string(mcp_socket::MaxJsonDepth, '[') + std::string(mcp_socket::MaxJsonDepth, ']');
        EXPECT_EQ(ErrorReplyOf(RoundTrip(relay, R"({"jsonrpc":"2.0","id":3,"method":"ping","params":)" + deep + "}\n")),
                  (CReply{"3", std::string(NotRunningText)}));
        Finish(relay);
    }
    CProcess peer = StartPeer();
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        CProcess relay = StartRelay();
        ASSERT_TRUE(relay.Send(std::string(line) + "\n"));
        // The stand-in editor ignores what it cannot read; the line reached it when the ping
        // sent after it is answered.
        EXPECT_EQ(RoundTrip(relay, Request("9", "ping")), R"({"jsonrpc":"2.0","id":9,"result":{}})");
        EXPECT_EQ(Finish(relay), std::make_pair(0, std::string()));
    }
}

// Standard output closed by the client: the reply cannot be written, the
// relay says why on standard error and ends with status 1, not by SIGPIPE.
TEST_F(RelayProgram, ClosedOutputEndsWithStatusOne)
{
    CProcess peer = StartPeer();
    CProcess relay = StartRelay();
    relay.CloseOutput();
    ASSERT_TRUE(relay.Send(Request("1", "ping")));
    EXPECT_EQ(relay.Wait(), 1);
    EXPECT_EQ(relay.Errors(), "error: Broken pipe (os error 32)\n");
}

// Standard output not open at all: no descriptor of the relay (its socket,
// its event queue) may take its number, so the reply fails as a write to a
// closed stream does, instead of going somewhere else.
TEST_F(RelayProgram, MissingOutputEndsWithStatusOne)
{
    CProcess peer = StartPeer();
    CProcess relay = CProcess::Start(m_relayPath, {}, Environment(), std::nullopt, true);
    ASSERT_TRUE(relay.Send(Request("1", "ping")));
    EXPECT_EQ(relay.Wait(), 1);
    EXPECT_EQ(relay.Errors(), "error: Bad file descriptor (os error 9)\n");
}

// No editor, then a stale socket file: each request is answered after the
// connect window with the matching text, also on standard error; once an
// editor runs, the next request goes through.
TEST_F(RelayProgram, NoEditorThenStaleSocketThenEditor)
{
    CProcess relay = StartRelay();
    EXPECT_EQ(ErrorReplyOf(RoundTrip(relay, Request("1", "ping"))), (CReply{"1", std::string(NotRunningText)}));
    {
        const CListener stale(SocketPath(), false);
        EXPECT_EQ(ErrorReplyOf(RoundTrip(relay, Request(R"("b")", "ping"))),
                  (CReply{R"("b")", std::string(NotAvailableText)}));
    }
    fs::remove(SocketPath());
    CProcess peer = StartPeer();
    EXPECT_EQ(RoundTrip(relay, Request("3", "ping")), R"({"jsonrpc":"2.0","id":3,"result":{}})");
    const auto [status, errors] = Finish(relay);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(errors, std::string(NotRunningText) + "\n" + std::string(NotAvailableText) + "\n");
}

// The per-user candidate lies in the folder ORVANE_MCP_TMPDIR names, so tests
// never meet another editor's socket under /tmp.
TEST_F(RelayProgram, TempFolderVariableMovesTheSecondCandidate)
{
    const std::string fallback = m_run + "/orvane-mcp-" + std::to_string(::getuid()) + "/v1.sock";
    fs::create_directories(fs::path(fallback).parent_path());
    CProcess peer = StartPeer("bin/Orvane", {"--socket", fallback});
    EXPECT_EQ(peer.ReadLine(), "ready");
    CProcess relay = StartRelay();
    EXPECT_EQ(RoundTrip(relay, Request("1", "ping")), R"({"jsonrpc":"2.0","id":1,"result":{}})");
    EXPECT_EQ(Finish(relay), std::make_pair(0, std::string()));
}

// An editor that starts listening 1.5 s after the request is still reached.
TEST_F(RelayProgram, EditorStartingLateIsWaitedFor)
{
    CProcess relay = StartRelay();
    CProcess peer = StartPeer("bin/Orvane", {"--delay-ms", "1500"});
    EXPECT_EQ(RoundTrip(relay, Request("1", "ping")), R"({"jsonrpc":"2.0","id":1,"result":{}})");
    EXPECT_EQ(Finish(relay), std::make_pair(0, std::string()));
}

// Which editor programs are refused, and with which text.
TEST_F(RelayProgram, PeerCheckRefusals)
{
    struct CCase {
        const char* name;
        const char* peer;           // copy of the stand-in editor that serves the socket
        const char* sibling;        // copy placed as "Orvane" beside the relay, or nullptr
        std::optional<uid_t> peerUid;
        const char* text;           // {peer}, {relay} and {bin} are filled in
        bool deleteAfterStart = false;
    };
    const CCase cases[] = {
        {"wrong_name_without_sibling", "other/evil", nullptr, std::nullopt,
         "error: the Orvane MCP socket is served by {peer}, not Orvane. This MCP server is {relay}."},
        {"other_file_named_orvane", "other/Orvane", "bin/Orvane", std::nullopt,
         "error: the Orvane MCP socket is served by {peer}, which is not accepted: it is not the program at "
         "{bin}/Orvane. Only the Orvane beside this MCP server, run by the same user, is accepted."},
        {"name_in_other_case_without_sibling", "other/ORVANE", nullptr, std::nullopt, nullptr},
        {"another_user", "bin/Orvane", "bin/Orvane", NobodyId,
         "error: the Orvane MCP socket is served by {peer}, which is not accepted: it runs as another user. "
         "Only the Orvane beside this MCP server, run by the same user, is accepted."},
        {"program_file_deleted", "bin/Orvane", nullptr, std::nullopt,
         "error: the Orvane MCP socket is served by {peer}, which is not accepted: its program file was deleted or "
         "replaced. Only the Orvane beside this MCP server, run by the same user, is accepted.",
         true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.peerUid && ::getuid() != 0) {
            std::cout << "skipped " << c.name << ": needs root to start a peer as another user\n";
            continue;
        }
        fs::remove_all(m_folder.At("other"));
        fs::remove(m_folder.At("bin/Orvane"));
        fs::remove_all(m_run + "/orvane");
        // A peer of another user makes its own folder under the runtime folder.
        ::chmod(m_run.c_str(), c.peerUid ? 0777 : 0755);
        if (c.sibling)
            m_folder.CopyProgram(OV_MCP_TEST_PEER, c.sibling);
        CProcess peer = StartPeer(c.peer, {}, c.peerUid);
        if (c.deleteAfterStart)
            fs::remove(m_folder.At(c.peer));
        CProcess relay = StartRelay();
        const std::string reply = RoundTrip(relay, Request("1", "ping"));
        const auto [status, errors] = Finish(relay);
        EXPECT_EQ(status, 0);
        if (c.text == nullptr) {
            EXPECT_EQ(reply, R"({"jsonrpc":"2.0","id":1,"result":{}})");
            EXPECT_EQ(errors, "");
            continue;
        }
        const std::string text = Replace(Replace(Replace(c.text, "{peer}", m_folder.At(c.peer)), "{relay}", m_relayPath),
                                         "{bin}", m_folder.At("bin"));
        EXPECT_EQ(ErrorReplyOf(reply), (CReply{"1", text}));
        EXPECT_EQ(errors, text + "\n");
    }
}

// A relay of another user against a socket only root may open: refused for
// lack of permission at once, without the connect window.
TEST_F(RelayProgram, SocketOfAnotherUserIsAccessDenied)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to run the relay as another user";
    const CListener listener(SocketPath());
    ASSERT_EQ(::chmod(SocketPath().c_str(), 0600), 0);
    ::chmod((m_run + "/orvane").c_str(), 0755);
    CProcess relay = StartRelay(NobodyId);
    EXPECT_EQ(ErrorReplyOf(RoundTrip(relay, Request("1", "ping"))), (CReply{"1", std::string(AccessDeniedText)}));
    EXPECT_EQ(Finish(relay), std::make_pair(0, std::string(AccessDeniedText) + "\n"));
}

// An unexpected error on the way to the socket ends the search at once.
TEST_F(RelayProgram, UnexpectedConnectErrorIsReported)
{
    const std::string file = m_folder.At("not-a-folder");
    std::ofstream(file) << "x";
    CProcess relay = StartRelay(std::nullopt, {}, file);
    const std::string text = "error: cannot open the Orvane MCP socket: Not a directory (os error 20)";
    EXPECT_EQ(ErrorReplyOf(RoundTrip(relay, Request("1", "ping"))), (CReply{"1", text}));
    EXPECT_EQ(Finish(relay), std::make_pair(0, text + "\n"));
}

// Standard streams that epoll refuses (a regular file, /dev/null) work
// through the blocking threads.
TEST_F(RelayProgram, RegularFilesAsStandardStreams)
{
    struct CCase {
        const char* name;
        std::string input; // written to the input file; empty: /dev/null
        std::string output;
    };
    const std::string over = R"({"jsonrpc":"2.0","id":6,"method":"m","params":")" + std::string(MAX_LINE_BYTES, 'p') +
                             "\"}\n";
    const CCase cases[] = {
        {"dev_null_input", "", ""},
        {"file_input_and_output", R"({"jsonrpc":"2.0","method":"notifications/x"})" "\n" + over,
         R"({"error":{"code":-32000,"message":")" + std::string(TooLongText) + R"("},"id":6,"jsonrpc":"2.0"})" "\n"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string inputPath = c.input.empty() ? std::string("/dev/null") : m_folder.At("input");
        if (!c.input.empty())
            std::ofstream(inputPath, std::ios::binary) << c.input;
        const std::string outputPath = m_folder.At("output");
        const pid_t child = ::fork();
        if (child == 0) {
            const int in = ::open(inputPath.c_str(), O_RDONLY);
            const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open("/dev/null", O_WRONLY);
            ::dup2(in, STDIN_FILENO);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            const std::string env = "XDG_RUNTIME_DIR=" + m_run;
            const std::string temp = "ORVANE_MCP_TMPDIR=" + m_run;
            const char* envp[] = {env.c_str(), temp.c_str(), nullptr};
            const char* argv[] = {m_relayPath.c_str(), nullptr};
            ::execve(m_relayPath.c_str(), const_cast<char* const*>(argv), const_cast<char* const*>(envp));
            ::_exit(121);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        std::ifstream written(outputPath, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), c.output);
    }
}

// A JSON-RPC request of exactly `bytes` bytes with its line feed.
std::string RequestOfSize(std::string_view id, std::string_view method, size_t bytes, bool idFirst = true)
{
    const std::string head = idFirst ? R"({"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"method":")" +
                                           std::string(method) + R"(","params":{"pad":")"
                                     : R"({"jsonrpc":"2.0","method":")" + std::string(method) +
                                           R"(","params":{"pad":")";
    const std::string tail = idFirst ? "\"}}\n" : "\"},\"id\":" + std::string(id) + "}\n";
    return head + std::string(bytes - head.size() - tail.size(), 'p') + tail;
}

// Client lines at the limit: 16,777,216 bytes with the line feed reach the
// editor; one more byte is dropped, logged, and answered when the request's
// id lies in the first 4,096 bytes. The connection is not disturbed.
TEST_F(RelayProgram, ClientLinesAtTheLimit)
{
    CProcess peer = StartPeer();
    CProcess relay = StartRelay();
    const std::string atLimit = RequestOfSize("1", "test/size", MAX_LINE_BYTES);
    ASSERT_EQ(atLimit.size(), MAX_LINE_BYTES);
    EXPECT_EQ(ResultOf(RoundTrip(relay, atLimit)), R"({"bytes":16777216})");
    EXPECT_EQ(ErrorReplyOf(RoundTrip(relay, RequestOfSize("2", "test/size", MAX_LINE_BYTES + 1))),
              (CReply{"2", std::string(TooLongText)}));
    // The id after the kept start: no reply at all, so the next line read is
    // the answer to the ping.
    EXPECT_TRUE(relay.Send(RequestOfSize("3", "test/size", MAX_LINE_BYTES + 1, false)));
    EXPECT_EQ(RoundTrip(relay, Request("4", "ping")), R"({"jsonrpc":"2.0","id":4,"result":{}})");
    const auto [status, errors] = Finish(relay);
    EXPECT_EQ(status, 0);
    const std::string dropped = "error: a line from the client over 16777216 bytes was dropped\n";
    EXPECT_EQ(errors, dropped + dropped);
}

// What the relay answers when the editor goes away with requests pending:
// one reply per distinct id (ids compared in canonical form), then one count
// line; the editor's own answers are forwarded as they are.
TEST_F(RelayProgram, AnswersForALostConnection)
{
    struct CCase {
        const char* name;
        std::vector<std::string> requests;   // sent in order; the last one loses the connection
        std::vector<std::string> forwarded;  // lines from the editor before the loss
        std::multiset<CReply> replies;
        std::string errors;
    };
    const std::string lost(LostText);
    const std::string deep = std::string(mcp_socket::MaxJsonDepth, '[') + std::string(mcp_socket::MaxJsonDepth, ']');
    const CCase cases[] = {
        {"null_id_tracked", {Request("null", "test/close")}, {}, {{"null", lost}},
         "error: the connection to Orvane was lost; 1 pending request answered with an error.\n"},
        // The editor answers an id reused in flight twice: both answers are owed.
        {"duplicate_ids_answered_twice", {Request("7", "test/hang"), Request("7", "test/hang"), Request("8", "test/close")},
         {}, {{"7", lost}, {"7", lost}, {"8", lost}},
         "error: the connection to Orvane was lost; 3 pending requests answered with an error.\n"},
        // So is a line nested too deep under the id of a request in flight (the editor refuses
        // it; the stand-in editor, which reads any depth, holds it).
        {"too_deep_under_an_id_in_flight",
         {Request("7", "test/hang"), R"({"jsonrpc":"2.0","id":7,"method":"test/hang","params":)" + deep + "}\n",
          Request("8", "test/close")},
         {}, {{"7", lost}, {"7", lost}, {"8", lost}},
         "error: the connection to Orvane was lost; 3 pending requests answered with an error.\n"},
        {"one_and_one_point_zero_differ", {Request("1", "test/answer-as", R"({"id":"1.0"})"), Request("2", "test/close")},
         {R"({"jsonrpc":"2.0","id":1.0,"result":{}})"}, {{"1", lost}, {"2", lost}},
         "error: the connection to Orvane was lost; 2 pending requests answered with an error.\n"},
        {"one_point_zero_matches_1e0", {Request("1.0", "test/answer-as", R"({"id":"1e0"})"), Request("2", "test/close")},
         {R"({"jsonrpc":"2.0","id":1e0,"result":{}})"}, {{"2", lost}},
         "error: the connection to Orvane was lost; 1 pending request answered with an error.\n"},
        // The editor answers a structured id with a null one: it is not waited for.
        {"structured_id_not_waited_for",
         {Request(R"({"k":[1,"a"]})", "test/answer-as", R"({"id":"null"})"), Request("2", "test/close")},
         {R"({"jsonrpc":"2.0","id":null,"result":{}})"}, {{"2", lost}},
         "error: the connection to Orvane was lost; 1 pending request answered with an error.\n"},
        {"over_long_line_from_the_editor", {Request("5", "test/long")}, {}, {{"5", lost}},
         "error: a line from Orvane over 16777216 bytes was dropped\n"
         "error: the connection to Orvane was lost; 1 pending request answered with an error.\n"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CProcess peer = StartPeer();
        CProcess relay = StartRelay();
        for (const std::string& request : c.requests)
            ASSERT_TRUE(relay.Send(request));
        for (const std::string& line : c.forwarded)
            EXPECT_EQ(relay.ReadLine(), line);
        std::multiset<CReply> replies;
        for (size_t i = 0; i < c.replies.size(); ++i)
            replies.insert(ErrorReplyOf(relay.ReadLine().value_or("")).value_or(CReply{}));
        EXPECT_EQ(replies, c.replies);
        // The next request connects again.
        EXPECT_EQ(RoundTrip(relay, Request("9", "ping")), R"({"jsonrpc":"2.0","id":9,"result":{}})");
        const auto [status, errors] = Finish(relay);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(errors, c.errors);
    }
}

// A request unanswered when the editor closes the connection is answered with what is known of
// it, decided on what the editor said in its closing line and on what the relay could write:
// a request the editor never read was not run and may be sent again; one it read, or any when
// it closed without a word, may have run. The close comes at each point: before the relay's
// write (the editor no longer reads: the write fails), after the write before the editor read
// it, after the editor read it.
TEST_F(RelayProgram, AnUnansweredRequestAtTheEditorsCloseSaysWhetherItMayHaveRun)
{
    const std::string lost = "error: the connection to Orvane was lost before this request was answered.";
    const std::string notRun =
        lost + " Orvane closed the connection before it read this request: the request was not run and may be sent again.";
    const std::string read = lost + " Orvane had read this request when it closed the connection: it may have run (a "
                                    "tool may have changed a document); read the document's state before sending it again.";
    const std::string notSent = "error: writing to Orvane failed before this request was answered. The request did "
                                "not reach Orvane whole: it was not run and may be sent again.";
    const auto answer = [](std::string_view id, const std::string& message) {
        std::string line = error_reply(id, message);
        line.pop_back();
        return line;
    };
    const auto ok = [](std::string_view id) { return R"({"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"result":{}})"; };
    struct CStep {
        std::string request;
        std::multiset<std::string> lines; // what comes back before the next step
    };
    struct CCase {
        const char* name;
        std::vector<CStep> steps;
        bool connectsAgain; // a request after the close reaches the editor anew
    };
    const CCase cases[] = {
        // The editor keeps the connection open: the write fails, and the relay drops it at once.
        {"before_the_write",
         {{Request("1", "test/shut-reading"), {ok("1")}}, {Request("2", "test/hang"), {answer("2", notSent)}}},
         true},
        {"after_the_write_before_the_read",
         {{Request("1", "test/deaf-close"), {ok("1")}}, {Request("2", "test/hang"), {answer("2", notRun)}}},
         true},
        {"after_the_read",
         {{Request("1", "test/hang"), {}}, {Request("2", "test/read-close"), {answer("1", read), answer("2", read)}}},
         true},
        {"read_and_unread_on_one_connection",
         {{Request("1", "test/hang"), {}},
          {Request("2", "test/deaf-close"), {ok("2")}},
          {Request("3", "test/hang"), {answer("1", read), answer("3", notRun)}}},
         true},
        {"closed_without_a_word", {{Request("1", "test/close"), {answer("1", std::string(LostText))}}}, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CProcess peer = StartPeer();
        CProcess relay = StartRelay();
        for (const CStep& step : c.steps) {
            ASSERT_TRUE(relay.Send(step.request));
            std::multiset<std::string> lines;
            for (size_t i = 0; i < step.lines.size(); ++i)
                lines.insert(relay.ReadLine().value_or("<none>"));
            EXPECT_EQ(lines, step.lines) << step.request;
        }
        if (c.connectsAgain) {
            EXPECT_EQ(RoundTrip(relay, Request("9", "ping")), ok("9"));
        }
        const auto [status, errors] = Finish(relay);
        EXPECT_EQ(status, 0);
        // The editor's announced end is no read failure, whatever unread lines made of it.
        EXPECT_EQ(errors.find("reading from Orvane failed"), std::string::npos) << errors;
    }
}

// The editor's own server stops with a tool call in flight and nothing else owed: it says in its
// closing line that it had read the call, and the relay answers that the call may have run;
// the next request finds no editor and is answered so (never sent, never run).
TEST_F(RelayProgram, TheEditorsServerStoppingWithACallInFlightSaysItMayHaveRun)
{
    const std::string server = m_folder.CopyProgram(OV_MCP_TEST_SERVER, "bin/Orvane");
    std::vector<std::string> environment = Environment();
    environment.push_back("OV_MCP_TEST_SOCKET=" + SocketPath());
    CProcess editor = CProcess::Start(server, {m_folder.At("server"), m_relayPath}, environment);
    ASSERT_EQ(editor.ReadLine(), SocketPath());
    ASSERT_TRUE(editor.Send("hang\n"));
    CProcess relay = StartRelay();
    ASSERT_TRUE(relay.Send(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"GetLinesCount","arguments":{}}})" "\n"));
    ASSERT_TRUE(editor.Send("posted 1\n"));
    ASSERT_EQ(editor.ReadLine(), "posted");
    ASSERT_TRUE(editor.Send("stop\n"));
    EXPECT_EQ(ErrorReplyOf(relay.ReadLine().value_or("")),
              (CReply{"1", "error: the connection to Orvane was lost before this request was answered. Orvane had read "
                           "this request when it closed the connection: it may have run (a tool may have changed a "
                           "document); read the document's state before sending it again."}));
    EXPECT_EQ(editor.Wait(), 0);
    EXPECT_EQ(ErrorReplyOf(RoundTrip(relay, Request("2", "ping"))), (CReply{"2", std::string(NotRunningText)}));
    EXPECT_EQ(Finish(relay).first, 0);
}

// The end of the client's input does not cut off the editor's replies: every request forwarded
// before it is answered on standard output, then the relay ends with status 0.
TEST_F(RelayProgram, RepliesAfterTheEndOfInputArePrinted)
{
    struct CCase {
        const char* name;
        std::vector<std::string> requests;
        std::vector<std::string> replies;
    };
    CCase pings{"hundred_pings", {}, {}};
    for (int i = 0; i < 100; ++i) {
        pings.requests.push_back(Request(std::to_string(i), "ping"));
        pings.replies.push_back(R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"result":{}})");
    }
    const CCase cases[] = {
        {"one_tools_call",
         {Request("1", "tools/call", R"({"name":"echo","arguments":{"text":"hi"}})")},
         {R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"hi"}]}})"}},
        pings,
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CProcess peer = StartPeer();
        CProcess relay = StartRelay();
        std::string input;
        for (const std::string& request : c.requests)
            input += request;
        ASSERT_TRUE(relay.Send(input));
        relay.CloseInput();
        std::vector<std::string> replies;
        for (size_t i = 0; i <= c.replies.size(); ++i) {
            std::optional<std::string> line = relay.ReadLine();
            if (!line)
                break;
            replies.push_back(std::move(*line));
        }
        EXPECT_EQ(replies, c.replies);
        EXPECT_EQ(relay.Wait(), 0);
        EXPECT_EQ(relay.Errors(), "");
    }
}

// The relay's own answers carry a number id digit for digit as the client sent it, however
// many digits it has: for no editor and for a lost connection alike.
TEST_F(RelayProgram, OwnAnswersCarryTheIdAsSent)
{
    const std::string id = "123456789012345678901234567890";
    {
        CProcess relay = StartRelay();
        const std::string reply = RoundTrip(relay, Request(id, "ping"));
        EXPECT_NE(reply.find(R"("id":)" + id + ","), std::string::npos) << reply;
        EXPECT_EQ(Finish(relay).first, 0);
    }
    CProcess peer = StartPeer();
    CProcess relay = StartRelay();
    const std::string reply = RoundTrip(relay, Request(id, "test/close"));
    EXPECT_NE(reply.find(R"("id":)" + id + ","), std::string::npos) << reply;
    EXPECT_NE(reply.find(LostText), std::string::npos) << reply;
    EXPECT_EQ(Finish(relay).first, 0);
}

// A relay copied away from the editor is accepted by name, but an editor
// refuses it and closes at once: the answer says why that may be.
TEST_F(RelayProgram, RelayNotBesideTheEditorIsToldSo)
{
    const std::string copy = m_folder.CopyProgram(OV_RELAY_PROGRAM, "elsewhere/orvane-mcp");
    CProcess peer = StartPeer();
    CProcess relay = CProcess::Start(copy, {}, Environment());
    EXPECT_EQ(ErrorReplyOf(RoundTrip(relay, Request("1", "test/close"))),
              (CReply{"1", std::string(LostText) +
                               " This orvane-mcp does not lie beside Orvane; Orvane accepts only the orvane-mcp "
                               "installed beside it."}));
    // Beside the editor, the same loss is only a loss.
    CProcess beside = StartRelay();
    EXPECT_EQ(ErrorReplyOf(RoundTrip(beside, Request("2", "test/close"))), (CReply{"2", std::string(LostText)}));
    Finish(relay);
    Finish(beside);
}

// Lines whose id the editor cannot answer under (given twice, an array, an object) and lines
// holding a number beyond the double range are answered with a null id, as the editor's
// server answers them: the relay waits on none of them, so more of them than MaxOwedLines
// leave it reading, and the end of input waits for nothing.
TEST_F(RelayProgram, LinesAnsweredWithANullIdAreNotWaitedFor)
{
    CProcess peer = StartPeer();
    CProcess relay = StartRelay();
    const std::string answerNull = R"(,"method":"test/answer-as","params":{"id":"null"}})" "\n";
    std::string input;
    constexpr int Count = 3 * static_cast<int>(MaxOwedLines);
    for (int k = 1; k <= Count; ++k) {
        const std::string n = std::to_string(k);
        const std::string ids[] = {R"("id":)" + n + R"(,"id":)" + n, R"("id":[)" + n + "]", R"("id":{"n":)" + n + "}",
                                   R"("x":-1234e306,"id":)" + n};
        input += R"({"jsonrpc":"2.0",)" + ids[k % 4] + answerNull;
    }
    ASSERT_TRUE(relay.Send(input));
    for (int k = 1; k <= Count; ++k)
        ASSERT_EQ(relay.ReadLine(), R"({"jsonrpc":"2.0","id":null,"result":{}})") << k;
    EXPECT_EQ(RoundTrip(relay, Request("9", "ping")), R"({"jsonrpc":"2.0","id":9,"result":{}})");
    EXPECT_EQ(Finish(relay), std::make_pair(0, std::string()));
}

// An editor that goes away with nothing pending: no reply, no log line, and
// the next request reaches the editor started after it.
TEST_F(RelayProgram, EditorRestartedWithNothingPending)
{
    CProcess relay = StartRelay();
    {
        CProcess peer = StartPeer();
        EXPECT_EQ(RoundTrip(relay, Request("1", "ping")), R"({"jsonrpc":"2.0","id":1,"result":{}})");
    }
    CProcess peer = StartPeer();
    EXPECT_EQ(RoundTrip(relay, Request("2", "ping")), R"({"jsonrpc":"2.0","id":2,"result":{}})");
    EXPECT_EQ(Finish(relay), std::make_pair(0, std::string()));
}

// Requests that reuse one id in flight are each owed a reply, as the editor counts each while it
// owes its reply: once MaxOwedLines are unanswered the relay reads no more of its input (the
// editor's server stops reading at as many, past the one line both read ahead). The split is
// counted from the relay's answers: the first editor goes away, the relay answers what reached
// it (MaxOwedLines, and at most one more read ahead), and only then do the others reach the next
// editor, which answers the ping that follows them.
TEST_F(RelayProgram, RequestsReusingAnIdInFlightEachCountAsOwed)
{
    CProcess first = StartPeer();
    CProcess relay = StartRelay();
    constexpr size_t Count = MaxOwedLines + 3;
    std::string input;
    for (size_t i = 0; i < Count; ++i)
        input += Request("7", "test/hang");
    input += Request("8", "ping");
    ASSERT_TRUE(relay.Send(input));
    size_t reached = 0;
    for (; reached < MaxOwedLines; ++reached)
        ASSERT_EQ(first.ReadLine(), "hang") << reached;
    // The next editor listens before the first goes, so the relay's next connection finds it.
    CProcess next = StartPeer();
    first.Kill();
    for (; first.ReadLine() == "hang"; ++reached) {
    }
    // The relay's "lost" answers come before the next editor's answer to the ping.
    const std::string pingAnswer = R"({"jsonrpc":"2.0","id":8,"result":{}})";
    size_t lost = 0;
    std::optional<std::string> line;
    for (; (line = relay.ReadLine()) && *line != pingAnswer && lost <= Count; ++lost)
        ASSERT_EQ(ErrorReplyOf(*line), (CReply{"7", std::string(LostText)})) << lost;
    ASSERT_EQ(line, pingAnswer);
    EXPECT_GE(lost, MaxOwedLines) << "the relay wrote fewer than it may owe before it stopped reading";
    EXPECT_LE(lost, MaxOwedLines + 1) << "the relay wrote more than it may owe to the first editor";
    EXPECT_LE(reached, lost) << "the first editor read a request the relay did not answer";
    for (size_t i = lost; i < Count; ++i)
        EXPECT_EQ(next.ReadLine(), "hang") << i;
    next.Kill();
    for (size_t i = lost; i < Count; ++i)
        EXPECT_EQ(ErrorReplyOf(relay.ReadLine().value_or("")), (CReply{"7", std::string(LostText)})) << i;
    EXPECT_EQ(Finish(relay).first, 0);
}

// The peak resident size of a process, from /proc/<pid>/status.
size_t PeakResidentBytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoul(line.substr(6)) * 1024;
    }
    return 0;
}

// A client that sends requests with big answers and never reads standard
// output: the relay stops reading standard input once MaxOwedLines requests or
// lines are owed, so it holds only a few answers (bound: 32 MiB +
// (MaxOwedLines + 3) answers: the queue, the line being written, the line
// waiting for the queue and the line being read).
TEST_F(RelayProgram, ClientThatNeverReadsHoldsBoundedMemory)
{
    ::signal(SIGPIPE, SIG_IGN);
    constexpr size_t AnswerBytes = 4000000;
    CProcess peer = StartPeer();
    CProcess relay = StartRelay();
    // 2 KB requests: the pipe to the relay holds a few dozen.
    const std::string request =
        Request("1", "test/flood",
                R"({"count":1,"bytes":)" + std::to_string(AnswerBytes) + R"(,"pad":")" + std::string(2000, 'p') + "\"}");
    std::atomic<int> sent{0};
    std::thread sender([&] {
        for (int i = 0; i < 1000 && relay.Send(request); ++i)
            ++sent;
    });
    int seen = -1;
    for (int settled = 0; settled < 20;) {
        std::this_thread::sleep_for(25ms);
        const int now = sent.load();
        settled = now == seen ? settled + 1 : 0;
        seen = now;
    }
    EXPECT_LT(seen, 1000);
    const size_t peak = PeakResidentBytes(relay.Pid());
    EXPECT_GT(peak, 0u);
    RecordProperty("relay_peak_resident_mib", std::to_string(peak >> 20));
    // Sanitizers keep shadow memory and freed blocks (the quarantine) beside the program's own.
    const size_t base = (OV_ASAN || OV_TSAN) ? size_t{320} << 20 : size_t{32} << 20;
    EXPECT_LT(peak, base + (MaxOwedLines + 3) * AnswerBytes) << (peak >> 20) << " MiB";
    relay.Kill();
    sender.join();
}

// A request line of a gibibyte, fed in pieces of 1 MiB with a carriage return before its
// line feed: the relay keeps only the start of it (the line limit and the kept prefix), answers
// the id it found there, and serves the next request on the same connection.
TEST_F(RelayProgram, ALineOfAGibibyteFedInPiecesHoldsBoundedMemory)
{
    ::signal(SIGPIPE, SIG_IGN);
    CProcess peer = StartPeer();
    CProcess relay = StartRelay();
    EXPECT_EQ(RoundTrip(relay, Request("1", "ping")), R"({"jsonrpc":"2.0","id":1,"result":{}})");
    ASSERT_TRUE(relay.Send(R"({"jsonrpc":"2.0","id":2,"method":"test/size","params":{"pad":")"));
    const std::string piece(size_t(1) << 20, 'p');
    for (int i = 0; i < 1024; ++i)
        ASSERT_TRUE(relay.Send(piece)) << i;
    EXPECT_EQ(ErrorReplyOf(RoundTrip(relay, "\"}}\r\n")), (CReply{"2", std::string(TooLongText)}));
    EXPECT_EQ(RoundTrip(relay, Request("3", "ping")), R"({"jsonrpc":"2.0","id":3,"result":{}})");
    const size_t peak = PeakResidentBytes(relay.Pid());
    EXPECT_GT(peak, 0u);
    // The line limit and its start, once each, beside the program (sanitizers keep more).
    const size_t base = (OV_ASAN || OV_TSAN) ? size_t{320} << 20 : size_t{32} << 20;
    EXPECT_LT(peak, base + 2 * MAX_LINE_BYTES) << (peak >> 20) << " MiB";
    const auto [status, errors] = Finish(relay);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(errors, "error: a line from the client over 16777216 bytes was dropped\n");
}

// The relay logs no request text: neither a document's text nor a tool's arguments, a method
// name or an id reach standard error on any road a line takes (forwarded and answered, malformed,
// over the limit with and without its id in the kept start, sent while no editor runs, pending
// when the editor closes the connection, pending when the editor's reply is over the limit),
// while the lines that are logged still come.
TEST_F(RelayProgram, NoRequestTextReachesStandardError)
{
    const std::string marker = "Secret-7f3a-Text";
    const std::string id = "\"" + marker + "-id\"";
    const std::string method = marker + "-method";
    const std::string params = R"({"text":")" + marker + R"(","arguments":{"find":")" + marker + R"("}})";
    const std::string call = R"({"jsonrpc":"2.0","id":)" + id +
                             R"(,"method":"tools/call","params":{"name":"echo","arguments":{"text":")" + marker +
                             R"("}}})" "\n";
    std::string errors;
    {
        // No editor: the request, a malformed line and a line over the limit are answered by
        // the relay itself.
        CProcess relay = StartRelay();
        EXPECT_EQ(ErrorReplyOf(RoundTrip(relay, Request(id, method, params))),
                  (CReply{id, std::string(NotRunningText)}));
        EXPECT_EQ(ErrorReplyOf(RoundTrip(relay, "not json " + marker + "\n")),
                  (CReply{"null", std::string(NotRunningText)}));
        EXPECT_EQ(ErrorReplyOf(RoundTrip(relay, RequestOfSize(id, marker, MAX_LINE_BYTES + 1))),
                  (CReply{id, std::string(TooLongText)}));
        const auto [status, said] = Finish(relay);
        EXPECT_EQ(status, 0);
        EXPECT_NE(said.find(NotRunningText), std::string::npos) << said;
        errors += said;
    }
    CProcess peer = StartPeer();
    {
        CProcess relay = StartRelay();
        // Forwarded and answered: a tool call, a malformed line, a request the editor answers
        // with a method it does not know.
        const std::string echoed = RoundTrip(relay, call);
        EXPECT_NE(echoed.find(marker), std::string::npos) << echoed;
        ASSERT_TRUE(relay.Send("{" + marker + "\n"));
        EXPECT_EQ(RoundTrip(relay, Request("9", "ping")), R"({"jsonrpc":"2.0","id":9,"result":{}})");
        // Over the limit while connected, its id after the kept start: logged, not answered.
        ASSERT_TRUE(relay.Send(RequestOfSize(id, marker, MAX_LINE_BYTES + 1, false)));
        EXPECT_EQ(RoundTrip(relay, Request("10", "ping")), R"({"jsonrpc":"2.0","id":10,"result":{}})");
        // Pending when the editor closes the connection without a word.
        ASSERT_TRUE(relay.Send(Request(id, "test/hang", params)));
        ASSERT_TRUE(relay.Send(Request("\"" + marker + "-close\"", "test/close", params)));
        for (int i = 0; i < 2; ++i) {
            const std::optional<CReply> lost = ErrorReplyOf(relay.ReadLine().value_or(""));
            ASSERT_TRUE(lost);
            EXPECT_EQ(lost->message, LostText);
        }
        // Pending when the editor's reply is over the limit.
        EXPECT_EQ(ErrorReplyOf(RoundTrip(relay, Request(id, "test/long", params))),
                  (CReply{id, std::string(LostText)}));
        const auto [status, said] = Finish(relay);
        EXPECT_EQ(status, 0);
        EXPECT_NE(said.find("pending request"), std::string::npos) << said;
        EXPECT_NE(said.find("a line from Orvane over"), std::string::npos) << said;
        EXPECT_NE(said.find("a line from the client over"), std::string::npos) << said;
        errors += said;
    }
    for (const std::string& line : SplitLines(errors)) {
        EXPECT_EQ(line.rfind("error: ", 0), 0u) << line;
        EXPECT_EQ(line.find("Secret"), std::string::npos) << line;
        EXPECT_EQ(line.find("7f3a"), std::string::npos) << line;
    }
}

// The client sends requests faster than the editor answers and the editor goes away in the
// middle of an answer, then starts again while the relay still serves the same client: no line
// cut by the loss reaches the client (every line it reads is whole JSON), every request owed is
// answered once under its id in words (the one being answered, those behind it), and the next
// request reaches the restarted editor on a new connection.
TEST_F(RelayProgram, AnEditorGoneMidAnswerThenRestartedLeavesWholeLinesAndAnswersEveryRequest)
{
    CProcess relay = StartRelay();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::optional<CProcess> peer(StartPeer());
        // Sixty-four mebibytes of notifications, then its answer; the pings wait behind it.
        ASSERT_TRUE(relay.Send(Request("\"flood\"", "test/flood", R"({"count":1024,"bytes":65536})")));
        std::set<std::string> owed{"\"flood\""};
        for (int i = 0; i < 6; ++i) {
            ASSERT_TRUE(relay.Send(Request(std::to_string(i), "ping")));
            owed.insert(std::to_string(i));
        }
        size_t lines = 0;
        std::multiset<CReply> replies;
        auto readLine = [&]() -> bool {
            const std::optional<std::string> line = relay.ReadLine();
            if (!line)
                return false;
            ++lines;
            rapidjson::Document message;
            message.Parse(line->data(), line->size());
            EXPECT_FALSE(message.HasParseError()) << "a cut line of " << line->size() << " bytes";
            if (std::optional<CReply> reply = ErrorReplyOf(*line))
                replies.insert(*reply);
            else if (message.IsObject() && message.HasMember("id"))
                replies.insert(CReply{classify_line(*line).id.value_or("?"), "result"});
            return true;
        };
        // The editor is killed while it writes: after some of its lines reached the client.
        for (int i = 0; i < 8; ++i)
            ASSERT_TRUE(readLine());
        peer.reset();
        while (replies.size() < owed.size())
            ASSERT_TRUE(readLine());
        std::set<std::string> answered;
        for (const CReply& reply : replies) {
            EXPECT_TRUE(answered.insert(reply.id).second) << "two answers under " << reply.id;
            EXPECT_EQ(reply.message, LostText) << reply.id;
        }
        EXPECT_EQ(answered, owed);
        EXPECT_LT(lines, 1024u + 1) << "the whole answer came: the editor was not stopped mid-answer";
        // The editor started again: the same relay reaches it.
        CProcess restarted = StartPeer();
        EXPECT_EQ(RoundTrip(relay, Request("99", "ping")), R"({"jsonrpc":"2.0","id":99,"result":{}})");
    }
    const auto [status, errors] = Finish(relay);
    EXPECT_EQ(status, 0);
    // Each loss is counted; a kill with the relay's lines still unread there comes as a reset,
    // said as the read's failure.
    const std::string lostLine = "error: the connection to Orvane was lost; 7 pending requests answered with an error.";
    int losses = 0;
    for (const std::string& line : SplitLines(errors)) {
        if (line == lostLine)
            ++losses;
        else
            EXPECT_EQ(line, "error: reading from Orvane failed: Connection reset by peer (os error 104)");
    }
    EXPECT_EQ(losses, 2) << errors;
}

} // namespace
} // namespace relay::test
