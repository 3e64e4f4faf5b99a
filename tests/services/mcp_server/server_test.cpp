#include "core/runtime/platform/sanitizer_build.h"
#include "services/mcp_server/bridge.h"
#include "services/mcp_server/server.h"
#include "services/mcp_server/socket.h"
#include "services/mcp_server/stop_wait_for_tests.h"
#include "services/mcp_socket/closing_line.h"
#include "tests/support/mcp_host/mcp_test_host.h"
#include "tests/support/text/said_in_words.h"

#include <asio/io_context.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/write.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace srv = api::mcp_server::server;
namespace sock = api::mcp_server::socket;
using json = nlohmann::json;
using ov::test::McpScript;
using namespace std::chrono_literals;

namespace {

std::string SelfProgram()
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

class CTempFolder {
public:
    CTempFolder()
    {
        char name[] = "/tmp/ovsrv-XXXXXX";
        m_path = ::mkdtemp(name) ? name : "";
    }
    ~CTempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }
    std::string At(std::string_view relative) const { return m_path + "/" + std::string(relative); }

private:
    std::string m_path;
};

// The address of a socket at path; false (nothing copied) for a path longer than the address
// holds.
bool AddressOf(const std::string& path, sockaddr_un& address)
{
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    path.copy(address.sun_path, path.size());
    return true;
}

// Leaves a socket at path that no one listens on, as a killed editor does.
void BindLeftSocket(const std::string& path)
{
    sockaddr_un address{};
    ASSERT_TRUE(AddressOf(path, address)) << "a socket path longer than an address holds: " << path;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    ::close(fd);
}

// A client connection with blocking reads that give up after a while.
class CClient {
public:
    explicit CClient(const std::string& path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        if (!AddressOf(path, address))
            m_connectError = ENAMETOOLONG;
        else
            m_connectError = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
    }
    ~CClient() { Close(); }
    int ConnectError() const { return m_connectError; }
    int Fd() const { return m_fd; }
    void Close()
    {
        if (m_fd >= 0)
            ::close(std::exchange(m_fd, -1));
    }
    void Send(std::string line)
    {
        line += '\n';
        ASSERT_EQ(::send(m_fd, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
    }
    /// Writes `bytes` as they are (a line cut short, several lines at once).
    void SendBytes(std::string_view bytes)
    {
        ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    /// Reads and drops everything up to the end of the stream; false when it did not come
    /// (nothing for 10 s).
    bool DrainToEnd()
    {
        m_buffer.clear();
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 10'000) <= 0)
                return false;
            char chunk[65536];
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n == 0)
                return true;
            if (n < 0 && errno != EINTR)
                return errno == ECONNRESET;
        }
    }
    /// One line; nothing at the end of the stream or after 10 s.
    std::optional<std::string> ReadLine()
    {
        for (;;) {
            const size_t lf = m_buffer.find('\n');
            if (lf != std::string::npos) {
                std::string line = m_buffer.substr(0, lf);
                m_buffer.erase(0, lf + 1);
                return line;
            }
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 10'000) <= 0)
                return std::nullopt;
            char chunk[65536];
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n <= 0)
                return std::nullopt;
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }
    json Call(const json& request)
    {
        Send(request.dump());
        const std::optional<std::string> reply = ReadLine();
        return reply ? json::parse(*reply) : json();
    }

private:
    int m_fd = -1;
    int m_connectError = 0;
    std::string m_buffer;
};

json Request(int id, std::string_view method, const json& params = json::object())
{
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
}

json Initialize(int id)
{
    return Request(id, "initialize",
                   {{"protocolVersion", "2025-11-25"},
                    {"capabilities", json::object()},
                    {"clientInfo", {{"name", "t"}, {"version", "1"}}}});
}

// True when this process can take the lock at `path` at once (nobody holds it).
bool LockIsFree(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

class McpServerTest : public testing::Test {
protected:
    void SetUp() override { srv::server_stop(); }
    void TearDown() override
    {
        srv::server_stop();
        m_host.WaitIdle();
    }

    /// Options for candidates in the temporary folder, serving clients run by this binary.
    sock::ListenOptions Options(std::vector<std::string> candidates) const
    {
        return {std::move(candidates), SelfProgram()};
    }
    std::string Socket() const { return m_temp.At("s/v1.sock"); }

    /// Starts with stderr captured; the result and what was written.
    std::pair<bool, std::string> Start(const sock::ListenOptions& options, std::string_view version = "3.2.1")
    {
        testing::internal::CaptureStderr();
        const bool started = srv::start(version, options);
        return {started, testing::internal::GetCapturedStderr()};
    }

    CTempFolder m_temp;
    ov::test::CMcpTestHost m_host;
};

TEST_F(McpServerTest, StartServesStopsAndRestarts)
{
    ASSERT_TRUE(Start(Options({Socket()})).first);
    EXPECT_EQ(ModeOf(m_temp.At("s")), 0700u);
    EXPECT_EQ(ModeOf(Socket()) & 0777, 0600u);
    EXPECT_EQ(ModeOf(m_temp.At("s/orvane-mcp-v1.lock")), 0600u);
    EXPECT_FALSE(LockIsFree(m_temp.At("s/orvane-mcp-v1.lock")));
    {
        // A second start keeps the first version text.
        EXPECT_TRUE(Start(Options({m_temp.At("other/v1.sock")}), "9.9").first);
        EXPECT_FALSE(Exists(m_temp.At("other")));
        CClient client(Socket());
        ASSERT_EQ(client.ConnectError(), 0);
        const json init = client.Call(Initialize(1));
        EXPECT_EQ(init["result"]["serverInfo"]["version"], "3.2.1") << init.dump();
        EXPECT_EQ(init["result"]["serverInfo"]["name"], "orvane");
        const json count = client.Call(Request(2, "tools/call", {{"name", "GetLinesCount"}, {"arguments", json::object()}}));
        EXPECT_EQ(count["result"]["structuredContent"]["lineCount"], 3) << count.dump();

        srv::pipe_stop();
        // The session ended with the stop, saying it had taken up both lines.
        EXPECT_EQ(client.ReadLine().value_or("<none>") + "\n", mcp_socket::closing_line(2));
        EXPECT_FALSE(client.ReadLine());
    }
    EXPECT_FALSE(srv::running());
    EXPECT_FALSE(Exists(Socket()));
    EXPECT_TRUE(Exists(m_temp.At("s/orvane-mcp-v1.lock")));
    EXPECT_TRUE(LockIsFree(m_temp.At("s/orvane-mcp-v1.lock")));
    EXPECT_EQ(CClient(Socket()).ConnectError(), ENOENT);

    // A stop of a stopped server does nothing; a restart takes the same path.
    srv::pipe_stop();
    ASSERT_TRUE(Start(Options({Socket()}), "4.0").first);
    CClient again(Socket());
    EXPECT_EQ(again.Call(Initialize(1))["result"]["serverInfo"]["version"], "4.0");
}

TEST_F(McpServerTest, PendingCallsOutliveAPipeStopButNotAServerStop)
{
    m_host.SetChooser([](const api::McpRequest&) { return McpScript{McpScript::Kind::Never}; });
    ASSERT_TRUE(Start(Options({Socket()})).first);
    std::vector<std::string> ids;
    {
        CClient client(Socket());
        for (int id : {5, 6})
            client.Send(Request(id, "tools/call", {{"name", "GetLinesCount"}, {"arguments", json::object()}}).dump());
        for (int i = 0; i < 1000 && m_host.PostedIds().size() < 2; ++i)
            std::this_thread::sleep_for(5ms);
        ids = m_host.PostedIds();
        ASSERT_EQ(ids.size(), 2u);
        srv::pipe_stop();
    }
    // The calls are still known: their connection's end asks them to stop.
    for (const std::string& id : ids) {
        for (int i = 0; i < 1000 && !api::mcp_is_cancelled(id); ++i)
            std::this_thread::sleep_for(5ms);
        EXPECT_TRUE(api::mcp_is_cancelled(id));
    }
    ASSERT_TRUE(Start(Options({Socket()})).first);
    // After the restart an answer still reaches its waiting call, which takes the entry.
    api::McpResultCpp answer;
    answer.kind = api::McpToolKind::GetLinesCount;
    api::mcp_submit_result(ids[0], answer);
    EXPECT_FALSE(api::mcp_is_cancelled(ids[0]));
    EXPECT_TRUE(api::mcp_is_cancelled(ids[1]));

    api::mcp_server_stop();
    EXPECT_FALSE(srv::running());
    EXPECT_FALSE(api::mcp_is_cancelled(ids[1]));
    EXPECT_FALSE(Exists(Socket()));
    EXPECT_TRUE(LockIsFree(m_temp.At("s/orvane-mcp-v1.lock")));
}

TEST_F(McpServerTest, CandidateSearch)
{
    const std::string base = m_temp.Path();
    // A path of exactly `length` bytes in the folder "<base>/f<tag>".
    const auto sized = [&](size_t length, char tag) {
        const std::string folder = base + "/f" + tag + "/";
        return folder + std::string(length - folder.size(), 'x');
    };
    ::mkdir(m_temp.At("open").c_str(), 0755);
    ::mkdir(m_temp.At("real").c_str(), 0700);
    ::symlink(m_temp.At("real").c_str(), m_temp.At("link").c_str());
    ::mkdir(m_temp.At("file").c_str(), 0700);
    ::close(::open(m_temp.At("plain").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));

    struct Case {
        const char* what;
        std::vector<std::string> candidates;
        std::optional<std::string> taken; // nothing: the start fails
        std::string error;
    };
    const Case cases[] = {
        {"107 bytes fit", {sized(107, 'a')}, sized(107, 'a'), ""},
        {"108 bytes are skipped", {sized(108, 'b'), m_temp.At("s/v1.sock")}, m_temp.At("s/v1.sock"), ""},
        {"nothing fits", {sized(108, 'c'), sized(200, 'd')}, std::nullopt, "no socket path fits the app"},
        {"no candidate", {}, std::nullopt, "no socket path fits the app"},
        {"no folder", {"v1.sock"}, std::nullopt, "the socket path has no directory"},
        {"missing parent, then the next", {m_temp.At("none/x/v1.sock"), m_temp.At("s/v1.sock")}, m_temp.At("s/v1.sock"), ""},
        {"missing parent", {m_temp.At("none/x/v1.sock")}, std::nullopt, "No such file or directory (os error 2)"},
        {"a symlink to a private folder", {m_temp.At("link/v1.sock")}, std::nullopt,
         "the socket folder " + m_temp.At("link") + " is not private to this user"},
        {"a file in place of the folder", {m_temp.At("plain/v1.sock")}, std::nullopt,
         "the socket folder " + m_temp.At("plain") + " is not private to this user"},
        {"0755 of ours is made private", {m_temp.At("open/v1.sock")}, m_temp.At("open/v1.sock"), ""},
    };
    for (const Case& k : cases) {
        const auto [started, errors] = Start(Options(k.candidates));
        EXPECT_EQ(started, k.taken.has_value()) << k.what << ": " << errors;
        if (k.taken) {
            EXPECT_EQ(errors, "") << k.what;
            EXPECT_EQ(CClient(*k.taken).ConnectError(), 0) << k.what;
            EXPECT_EQ(ModeOf(k.taken->substr(0, k.taken->rfind('/'))), 0700u) << k.what;
        } else {
            EXPECT_EQ(errors, "MCP: cannot listen on the socket: " + k.error + "\n") << k.what;
        }
        srv::server_stop();
    }
    // Nothing was made through the symlink.
    EXPECT_FALSE(Exists(m_temp.At("real/orvane-mcp-v1.lock")));
}

TEST_F(McpServerTest, StaleSocketIsReplaced)
{
    ::mkdir(m_temp.At("s").c_str(), 0700);
    BindLeftSocket(Socket());
    if (HasFatalFailure())
        return;
    EXPECT_EQ(CClient(Socket()).ConnectError(), ECONNREFUSED);
    ASSERT_TRUE(Start(Options({Socket()})).first);
    CClient client(Socket());
    EXPECT_EQ(client.Call(Request(1, "ping"))["id"], 1);
}

// Only a socket is removed from the socket path: a regular file, a folder, a symbolic link
// (to a socket too) or a FIFO there, and anything but a plain file in place of the lock, is
// left as it is, and the start goes on with the next candidate, saying why in words.
TEST_F(McpServerTest, WhatIsNoSocketAtTheSocketPathIsLeftAsItIs)
{
    const std::string next = m_temp.At("n/v1.sock");
    const auto WriteFile = [](const std::string& path, const std::string& bytes) {
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << path;
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ::close(fd);
    };
    struct Case {
        const char* what;
        std::function<void(const std::string& folder)> make;
        const char* made;   // the name made in the candidate's folder
        const char* wanted; // what the words say it is not
    };
    const Case cases[] = {
        {"a regular file", [&](const std::string& f) { WriteFile(f + "/v1.sock", "keep"); }, "v1.sock", "a socket"},
        {"a folder", [](const std::string& f) { ::mkdir((f + "/v1.sock").c_str(), 0700); }, "v1.sock", "a socket"},
        {"a symbolic link to a socket elsewhere",
         [&](const std::string& f) {
             BindLeftSocket(m_temp.At("elsewhere.sock"));
             ::symlink(m_temp.At("elsewhere.sock").c_str(), (f + "/v1.sock").c_str());
         },
         "v1.sock", "a socket"},
        {"a FIFO", [](const std::string& f) { ::mkfifo((f + "/v1.sock").c_str(), 0600); }, "v1.sock", "a socket"},
        {"a folder in place of the lock",
         [](const std::string& f) { ::mkdir((f + "/orvane-mcp-v1.lock").c_str(), 0700); }, "orvane-mcp-v1.lock",
         "a lock file of this user's"},
        {"a symbolic link in place of the lock",
         [&](const std::string& f) {
             WriteFile(m_temp.At("elsewhere.lock"), "");
             ::symlink(m_temp.At("elsewhere.lock").c_str(), (f + "/orvane-mcp-v1.lock").c_str());
         },
         "orvane-mcp-v1.lock", "a lock file of this user's"},
        {"a FIFO in place of the lock", [](const std::string& f) { ::mkfifo((f + "/orvane-mcp-v1.lock").c_str(), 0600); },
         "orvane-mcp-v1.lock", "a lock file of this user's"},
    };
    int index = 0;
    for (const Case& k : cases) {
        const std::string folder = m_temp.At("c" + std::to_string(index++));
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        k.make(folder);
        const std::string made = folder + "/" + k.made;
        struct stat before {};
        ASSERT_EQ(::lstat(made.c_str(), &before), 0) << k.what;
        const auto [started, errors] = Start(Options({folder + "/v1.sock", next}));
        EXPECT_TRUE(started) << k.what << ": " << errors;
        EXPECT_EQ(CClient(next).ConnectError(), 0) << k.what;
        // Left as it was: the same file, of the same kind.
        struct stat after {};
        ASSERT_EQ(::lstat(made.c_str(), &after), 0) << k.what;
        EXPECT_EQ(after.st_ino, before.st_ino) << k.what;
        EXPECT_EQ(after.st_mode, before.st_mode) << k.what;
        srv::server_stop();
        // Alone, the candidate fails with the words.
        const auto [alone, words] = Start(Options({folder + "/v1.sock"}));
        EXPECT_FALSE(alone) << k.what;
        EXPECT_EQ(words, "MCP: cannot listen on the socket: " + api::mcp_server::socket::not_own_file_text(made, k.wanted) + "\n")
            << k.what;
        EXPECT_FALSE(HoldsBareCode(words)) << words;
        srv::server_stop();
    }
}

TEST_F(McpServerTest, LockHeldElsewhereEndsTheSearch)
{
    ::mkdir(m_temp.At("s").c_str(), 0700);
    const std::string lockPath = m_temp.At("s/orvane-mcp-v1.lock");
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
        const char c = ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        [[maybe_unused]] ssize_t n = ::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(c, 'y');

    const auto [started, errors] = Start(Options({Socket(), m_temp.At("t/v1.sock")}));
    EXPECT_FALSE(started);
    EXPECT_EQ(errors, "MCP: cannot listen on the socket: " + std::string(std::strerror(EWOULDBLOCK)) + " (os error " +
                          std::to_string(EWOULDBLOCK) + ")\n");
    EXPECT_FALSE(Exists(m_temp.At("t")));
    EXPECT_FALSE(srv::running());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(Start(Options({Socket()})).first);
}

TEST_F(McpServerTest, UntrustedClientIsRefusedAndTheListenerGoesOn)
{
    // Only /bin/true's program may connect; this binary is refused.
    char resolved[PATH_MAX];
    ASSERT_NE(::realpath("/bin/true", resolved), nullptr);
    ASSERT_TRUE(Start({{Socket()}, resolved}).first);
    for (int i = 0; i < 2; ++i) {
        testing::internal::CaptureStderr();
        CClient client(Socket());
        ASSERT_EQ(client.ConnectError(), 0);
        EXPECT_FALSE(client.ReadLine());
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(errors.starts_with("MCP: refused a socket client: ")) << errors;
    }
}

TEST_F(McpServerTest, ClientLeavingMidCallEndsOnlyItsSession)
{
    // The answer is a large text written to a peer that is gone: without MSG_NOSIGNAL the
    // broken pipe would stop this process.
    m_host.SetChooser([](const api::McpRequest&) {
        return McpScript{McpScript::Kind::Late, 100ms, 0, true};
    });
    std::vector<ov::test::McpTestDocument> docs(1);
    docs[0].path = "/docs/big.txt";
    docs[0].lines.assign(20'000, std::string(200, 'q'));
    m_host.SetDocuments(std::move(docs));
    ASSERT_TRUE(Start(Options({Socket()})).first);
    CClient stays(Socket());
    {
        CClient leaves(Socket());
        leaves.Send(Request(1, "tools/call", {{"name", "GetLinesRange"}, {"arguments", {{"startLine", 1}, {"endLine", 20000}}}})
                        .dump());
        for (int i = 0; i < 1000 && m_host.Posted() == 0; ++i)
            std::this_thread::sleep_for(5ms);
    }
    for (int i = 0; i < 1000 && m_host.Submitted() == 0; ++i)
        std::this_thread::sleep_for(5ms);
    m_host.WaitIdle();
    EXPECT_EQ(stays.Call(Request(2, "ping"))["id"], 2);
    CClient next(Socket());
    EXPECT_EQ(next.Call(Request(3, "ping"))["id"], 3);
}

// Peers that connect and never write, that write half a line and go, or that write half a
// line and wait, hold nothing of another's: a client connecting after them is served, and a
// stop ends every one of their sessions (each sees the end of its stream) and returns.
TEST_F(McpServerTest, SilentPeersAndPeersLeavingMidLineLeaveTheOthersServedAndTheStopEndsThem)
{
    ASSERT_TRUE(Start(Options({Socket()})).first);
    const std::string half = Request(1, "tools/call", {{"name", "GetLinesCount"}}).dump().substr(0, 20);
    std::vector<std::unique_ptr<CClient>> silent, waiting;
    for (int i = 0; i < 24; ++i) {
        silent.push_back(std::make_unique<CClient>(Socket()));
        ASSERT_EQ(silent.back()->ConnectError(), 0);
        waiting.push_back(std::make_unique<CClient>(Socket()));
        ASSERT_EQ(waiting.back()->ConnectError(), 0);
        waiting.back()->SendBytes(half);
        CClient leaves(Socket());
        ASSERT_EQ(leaves.ConnectError(), 0);
        leaves.SendBytes(half);
    }
    CClient served(Socket());
    EXPECT_EQ(served.Call(Request(7, "ping"))["id"], 7);
    srv::server_stop();
    EXPECT_FALSE(srv::running());
    for (auto* group : {&silent, &waiting})
        for (const auto& peer : *group)
            EXPECT_TRUE(peer->DrainToEnd());
}

TEST_F(McpServerTest, AcceptOutOfDescriptorsPausesBetweenTries)
{
    // UndefinedBehaviorSanitizer's check of a virtual call tests that the object is readable
    // through a pipe; with no descriptor left it reports every such call as one on a bad object.
    if (OV_ASAN || OV_TSAN || OV_UBSAN)
        GTEST_SKIP() << "a sanitizer's runtime needs descriptors of its own when they run out";
    ASSERT_TRUE(Start(Options({Socket()})).first);
    // Client sockets are made first; then the process runs out of descriptors, so the
    // server's accept fails with EMFILE while their connections wait in the backlog.
    std::vector<int> clients;
    for (int i = 0; i < 3; ++i)
        clients.push_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    testing::internal::CaptureStderr();
    int highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        highest = std::max(highest, std::stoi(entry.path().filename().string()));
    rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(highest) + 1;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    for (int fd; (fd = ::dup(0)) >= 0;)
        fillers.push_back(fd);
    sockaddr_un address{};
    ASSERT_TRUE(AddressOf(Socket(), address));
    const auto begin = std::chrono::steady_clock::now();
    for (const int fd : clients)
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Descriptors other threads free meanwhile are taken at once.
    while (std::chrono::steady_clock::now() - begin < 350ms) {
        for (int fd; (fd = ::dup(0)) >= 0;)
            fillers.push_back(fd);
        std::this_thread::sleep_for(2ms);
    }
    for (const int fd : fillers)
        ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    for (const int fd : clients)
        ::close(fd);
    // The listener goes on once descriptors are free again.
    CClient after(Socket());
    EXPECT_EQ(after.Call(Request(2, "ping"))["id"], 2);
    const std::string errors = testing::internal::GetCapturedStderr();
    size_t failures = 0;
    for (size_t at = 0; (at = errors.find("MCP: a socket connection failed: ", at)) != std::string::npos; ++at)
        ++failures;
    EXPECT_GE(failures, 1u) << errors;
    EXPECT_NE(errors.find(std::strerror(EMFILE)), std::string::npos) << errors;
    // At most one try per 100 ms (and one more for the last pause); a retry at once would
    // write thousands of lines.
    EXPECT_LE(failures, static_cast<size_t>(elapsed.count() / 100 + 2)) << errors;
}

// Linux has no SO_NOSIGPIPE: the sessions rely on Asio's socket sends passing MSG_NOSIGNAL.
// With the default SIGPIPE action a plain write here would stop this process.
TEST(McpSocketSend, WritingToAGonePeerFailsWithoutASignal)
{
    ASSERT_EQ(::signal(SIGPIPE, SIG_DFL), SIG_DFL);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ::close(fds[0]);
    asio::io_context io;
    asio::local::stream_protocol::socket stream(io);
    stream.assign(asio::local::stream_protocol(), fds[1]);
    asio::error_code ec;
    const std::string line(1 << 16, 'x');
    asio::write(stream, asio::buffer(line), ec);
    EXPECT_EQ(ec, asio::error::broken_pipe);
}

TEST_F(McpServerTest, SpawnedChildInheritsNoServerDescriptor)
{
    ASSERT_TRUE(Start(Options({Socket()})).first);
    CClient client(Socket());
    ASSERT_EQ(client.Call(Request(1, "ping"))["id"], 1);

    // The server's descriptors: the lock file and every socket of this process.
    const auto links = [](pid_t pid) {
        std::set<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
            if (std::stoi(entry.path().filename().string()) <= 2)
                continue;
            std::error_code ec;
            const auto target = std::filesystem::read_symlink(entry.path(), ec);
            if (!ec)
                out.insert(target.string());
        }
        return out;
    };
    std::set<std::string> ours;
    for (const std::string& link : links(::getpid()))
        if (link.starts_with("socket:") || link.find("orvane-mcp-v1.lock") != std::string::npos)
            ours.insert(link);
    ASSERT_GE(ours.size(), 3u); // listener, the server's end of the connection, lock

    pid_t child = 0;
    char program[] = "/bin/sleep";
    char seconds[] = "30";
    char* argv[] = {program, seconds, nullptr};
    ASSERT_EQ(::posix_spawn(&child, program, nullptr, nullptr, argv, environ), 0);
    // The child's descriptors are those of sleep once it runs; until then they are ours.
    std::set<std::string> inherited;
    for (int i = 0; i < 400; ++i) {
        char exe[PATH_MAX] = {};
        if (::readlink(("/proc/" + std::to_string(child) + "/exe").c_str(), exe, sizeof exe) > 0 &&
            std::string(exe).find("sleep") != std::string::npos)
            break;
        std::this_thread::sleep_for(5ms);
    }
    for (const std::string& link : links(child))
        if (ours.contains(link))
            inherited.insert(link);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(inherited.empty()) << *inherited.begin();
}

TEST_F(McpServerTest, OtherUserCannotReachTheSocket)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a child as another user";
    ASSERT_TRUE(Start(Options({Socket()})).first);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        if (!AddressOf(Socket(), address))
            ::_exit(11);
        const bool denied = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno == EACCES;
        ::_exit(denied ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(McpServerTest, FolderOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    ::mkdir(m_temp.At("s").c_str(), 0700);
    ASSERT_EQ(::chown(m_temp.At("s").c_str(), 65534, 65534), 0);
    const auto [started, errors] = Start(Options({Socket()}));
    EXPECT_FALSE(started);
    EXPECT_EQ(errors, "MCP: cannot listen on the socket: the socket folder " + m_temp.At("s") +
                          " is not private to this user\n");
}

} // namespace

namespace api::mcp_server {
namespace {

// Polls `done` every 5 ms, 2,000 times at most (a guard far beyond any machine's load).
template <class TDone>
bool Eventually(TDone done)
{
    for (int i = 0; i < 2000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

// Two clients connect and send at the same moment while one of them leaves mid-request: before
// its line is whole, with a tool call posted and a line cut short, or with its replies unread.
// The client that stays gets each of its answers once, under its ids, with its results; every
// call posted is answered by the application; and the server serves a new client afterwards.
// Bounded: 24 rounds of two clients.
TEST_F(McpServerTest, RacingClientsOneLeavingMidRequestTakeNothingFromTheOther)
{
    m_host.SetChooser([](const api::McpRequest&) { return McpScript{McpScript::Kind::Late, 1ms}; });
    ASSERT_TRUE(Start(Options({Socket()})).first);
    const json count = Request(0, "tools/call", {{"name", "GetLinesCount"}, {"arguments", json::object()}});
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        CClient stays(Socket());
        CClient leaves(Socket());
        ASSERT_EQ(stays.ConnectError(), 0);
        ASSERT_EQ(leaves.ConnectError(), 0);
        std::atomic<int> ready{0};
        const auto together = [&ready] {
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
        };
        std::thread leaver([&] {
            json call = count;
            call["id"] = 1000 + round;
            const std::string whole = call.dump() + "\n";
            together();
            switch (round % 3) {
            case 0:
                leaves.SendBytes(std::string_view(whole).substr(0, whole.size() / 2));
                break;
            case 1:
                leaves.SendBytes(whole + whole.substr(0, 10));
                break;
            default:
                leaves.SendBytes(whole + Request(2000 + round, "ping").dump() + "\n");
                break;
            }
            leaves.Close();
        });
        json call = count;
        call["id"] = 2 * round;
        together();
        stays.SendBytes(call.dump() + "\n" + Request(2 * round + 1, "ping").dump() + "\n");
        std::set<int> ids;
        for (int i = 0; i < 2; ++i) {
            const std::optional<std::string> line = stays.ReadLine();
            ASSERT_TRUE(line);
            const json reply = json::parse(*line);
            ids.insert(reply["id"].get<int>());
            if (reply["id"] == 2 * round) {
                EXPECT_EQ(reply["result"]["structuredContent"]["lineCount"], 3) << *line;
            } else {
                EXPECT_EQ(reply["result"], json::object()) << *line;
            }
        }
        leaver.join();
        EXPECT_EQ(ids, (std::set<int>{2 * round, 2 * round + 1}));
    }
    m_host.WaitIdle();
    EXPECT_TRUE(Eventually([&] { return m_host.Submitted() == m_host.Posted(); }))
        << m_host.Submitted() << " of " << m_host.Posted() << " posted calls answered";
    CClient next(Socket());
    EXPECT_EQ(next.Call(Request(3, "ping"))["id"], 3);
}

// A stop returns once every session has written its closing line: an application that quits
// right after it does not end the process before its clients are told what was read. Many
// idle clients at once (their closes queue on the runtime's threads); each finds the line
// waiting the moment the stop returns, for a stop of listening and for good.
TEST_F(McpServerTest, AStopReturnsOnceEverySessionHasSaidWhatItRead)
{
    struct CRow {
        const char* name;
        void (*stop)();
    };
    const CRow rows[] = {{"pipe_stop", srv::pipe_stop}, {"server_stop", srv::server_stop}};
    // A bound a load of 40 does not reach, yet far below the test's timeout, so that a close left
    // uncounted fails the test rather than hanging it: the test checks that the stop waits for the
    // closes, not how fast they come.
    const srv::ScopedStopWaitForTests wait(std::chrono::seconds(60));
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(Start(Options({Socket()})).first);
        std::vector<std::unique_ptr<CClient>> clients;
        for (int i = 0; i < 40; ++i) {
            clients.push_back(std::make_unique<CClient>(Socket()));
            EXPECT_EQ(clients.back()->Call(Request(i, "ping"))["id"], i);
        }
        row.stop();
        for (size_t i = 0; i < clients.size(); ++i) {
            int waiting = 0;
            ASSERT_EQ(::ioctl(clients[i]->Fd(), FIONREAD, &waiting), 0);
            EXPECT_GT(waiting, 0) << "client " << i << " had no closing line when the stop returned";
            EXPECT_EQ(clients[i]->ReadLine().value_or("<none>") + "\n", mcp_socket::closing_line(1));
        }
        m_host.WaitIdle();
    }
}

// The server stops (listening only, or for good) while one client never reads (its large
// replies fill the socket, and more wait) and another reads: the stop returns and completes (the
// socket file gone, the lock free), the reading client gets every answer it was owed and then
// the closing line that counts its lines, the never-reading client's connection ends, and the
// server starts again.
TEST_F(McpServerTest, AStopWithAClientThatNeverReadsEndsEverySessionAndLosesNoOtherAnswer)
{
    struct CRow {
        const char* name;
        void (*stop)();
    };
    const CRow rows[] = {{"pipe_stop", srv::pipe_stop}, {"server_stop", srv::server_stop}};
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<ov::test::McpTestDocument> docs(1);
        docs[0].path = "/docs/big.txt";
        docs[0].lines.assign(20'000, std::string(200, 'q'));
        m_host.SetDocuments(std::move(docs));
        ASSERT_TRUE(Start(Options({Socket()})).first);
        const uint64_t submitted = m_host.Submitted();
        CClient deaf(Socket());
        std::string calls;
        constexpr int DeafCalls = 12;
        for (int id = 1; id <= DeafCalls; ++id)
            calls += Request(id, "tools/call",
                             {{"name", "GetLinesRange"}, {"arguments", {{"startLine", 1}, {"endLine", 20000}}}})
                         .dump() +
                     "\n";
        deaf.SendBytes(calls);
        // The session takes up calls while fewer than 8 replies are owed; their replies (4 MB
        // each) then wait for a client that never reads.
        ASSERT_TRUE(Eventually([&] { return m_host.Submitted() >= submitted + 8; })) << m_host.Submitted();
        CClient reader(Socket());
        EXPECT_EQ(reader.Call(Request(1, "ping"))["id"], 1);
        const json count =
            reader.Call(Request(2, "tools/call", {{"name", "GetLinesCount"}, {"arguments", json::object()}}));
        EXPECT_EQ(count["result"]["structuredContent"]["lineCount"], 20000) << count.dump();
        row.stop();
        EXPECT_EQ(reader.ReadLine().value_or("<none>") + "\n", mcp_socket::closing_line(2));
        EXPECT_FALSE(reader.ReadLine());
        EXPECT_TRUE(deaf.DrainToEnd());
        EXPECT_FALSE(srv::running());
        EXPECT_TRUE(Eventually([&] { return !Exists(Socket()) && LockIsFree(m_temp.At("s/orvane-mcp-v1.lock")); }));
        m_host.WaitIdle();
        ASSERT_TRUE(Start(Options({Socket()})).first);
        CClient again(Socket());
        EXPECT_EQ(again.Call(Request(3, "ping"))["id"], 3);
        srv::server_stop();
    }
}

// The lifecycle entries are bridge entries like the others: nothing they throw reaches the
// application. A version text longer than a string can hold throws before any socket is made.
TEST(McpServerEntryDeathTest, StartStopsWithTheEntryName)
{
    // The text below is a view past the end of its storage that only its length is read
    // from; the sanitizers check such ranges byte by byte and would take hours.
    if (OV_ASAN || OV_TSAN || OV_UBSAN)
        GTEST_SKIP() << "the oversized view is not for sanitizer builds";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static const char text[] = "x";
    const std::string_view tooLong(text, std::string().max_size() + 1);
    EXPECT_DEATH(api::mcp_pipe_start(tooLong), "bridge function mcp_pipe_start stopped: ");
}

} // namespace
} // namespace api::mcp_server
