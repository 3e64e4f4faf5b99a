// The peer check against real processes: copies of the peer_client program
// under other names and files connect to a listener in a temporary folder.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/sched.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "services/peer_trust/client_check.h"
#include "services/peer_trust/peer_read.h"
#include "services/peer_trust/process_check.h"

namespace peer_trust {
namespace {

namespace fs = std::filesystem;

constexpr uid_t NobodyId = 65534;
constexpr PinRoad BothRoads[] = {PinRoad::Auto, PinRoad::OpenByPid};

const char* RoadName(PinRoad road)
{
    return road == PinRoad::Auto ? "socket_pidfd" : "pidfd_open";
}

std::string ImageOf(pid_t pid)
{
    const std::optional<ImagePath> image = image_path(pid);
    return image ? image->path : std::string();
}

// Waits until process `pid` runs `exe` (a forked child has not always run execv yet).
bool WaitForImage(pid_t pid, const std::string& exe)
{
    for (int i = 0; i < 5000; ++i) {
        if (ImageOf(pid) == exe)
            return true;
        ::usleep(1000);
    }
    return false;
}

std::string Replace(std::string text, std::string_view key, const std::string& value)
{
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

// Forks a child onto `pid` (clone3 with a chosen id, which needs CAP_SYS_ADMIN): 0 in the
// child, the pid in the parent, -1 with errno set when the id cannot be had. Unlike setting
// ns_last_pid and forking, no other process on the machine can take the id in between.
pid_t ForkOnPid(pid_t pid)
{
    pid_t ids[1] = {pid};
    clone_args args{};
    args.exit_signal = SIGCHLD;
    args.set_tid = reinterpret_cast<uintptr_t>(ids);
    args.set_tid_size = 1;
    return static_cast<pid_t>(::syscall(SYS_clone3, &args, sizeof args));
}

// A running peer_client; killed and reaped when dropped.
struct CChild {
    pid_t pid = -1;
    OwnedFd input; // its standard input, for --wait

    CChild() = default;
    CChild(CChild&& other) noexcept : pid(std::exchange(other.pid, -1)), input(std::move(other.input)) {}
    CChild& operator=(CChild&& other) noexcept
    {
        Stop();
        pid = std::exchange(other.pid, -1);
        input = std::move(other.input);
        return *this;
    }
    ~CChild() { Stop(); }

    // Lets a child started with --wait go on to connect.
    void Release() const { EXPECT_EQ(::write(input.get(), "go\n", 3), 3); }
    int Wait()
    {
        int status = 0;
        if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return -1;
    }
    void Stop()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            Wait();
        }
    }
};

class PeerCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ov-peer-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = fs::canonical(pattern);
        // Open to all, so that a peer of another user can reach the socket.
        ASSERT_EQ(::chmod(m_folder.c_str(), 0755), 0);
        m_socketPath = (m_folder / "s.sock").string();
        m_listener.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ASSERT_TRUE(m_listener.valid());
        sockaddr_un address = Address(m_socketPath);
        ASSERT_EQ(::bind(m_listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(m_listener.get(), 8), 0);
        ASSERT_EQ(::chmod(m_socketPath.c_str(), 0666), 0);
    }

    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    static sockaddr_un Address(const std::string& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        return address;
    }

    std::string At(std::string_view relative) const { return (m_folder / relative).string(); }

    // A copy of peer_client at `relative`, executable by everyone.
    std::string Copy(std::string_view relative) const
    {
        const fs::path target = m_folder / relative;
        fs::create_directories(target.parent_path());
        ::chmod(target.parent_path().c_str(), 0755);
        fs::copy_file(OV_PEER_CLIENT, target, fs::copy_options::overwrite_existing);
        fs::permissions(target, fs::perms(0755));
        return target.string();
    }

    // Starts `program` connecting to the listener; as `uid` when given.
    CChild Start(const std::string& program, bool wait = false, std::optional<uid_t> uid = std::nullopt,
                 pid_t onPid = 0) const
    {
        int pipeFds[2];
        EXPECT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
        CChild child;
        child.pid = onPid > 0 ? ForkOnPid(onPid) : ::fork();
        if (child.pid == 0) {
            ::dup2(pipeFds[0], STDIN_FILENO);
            if (uid && (::setgroups(0, nullptr) != 0 || ::setgid(*uid) != 0 || ::setuid(*uid) != 0))
                ::_exit(120);
            const char* args[] = {program.c_str(), m_socketPath.c_str(), wait ? "--wait" : nullptr, nullptr};
            ::execv(program.c_str(), const_cast<char* const*>(args));
            ::_exit(121);
        }
        ::close(pipeFds[0]);
        child.input.reset(pipeFds[1]);
        return child;
    }

    // The next connection; a guard of seconds keeps a broken child from hanging the test.
    OwnedFd Accept() const
    {
        pollfd ready{m_listener.get(), POLLIN, 0};
        if (::poll(&ready, 1, 20000) != 1) {
            ADD_FAILURE() << "no peer connected";
            return OwnedFd();
        }
        return OwnedFd(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    }

    // Reads the peer's line and answers it so it exits; returns its exit status.
    static int Finish(CChild& child, OwnedFd& connection)
    {
        std::string line;
        char c = 0;
        while (::read(connection.get(), &c, 1) == 1 && c != '\n')
            line += c;
        EXPECT_EQ(line, "hello");
        EXPECT_EQ(::write(connection.get(), "bye\n", 4), 4);
        connection.reset();
        return child.Wait();
    }

    fs::path m_folder;
    std::string m_socketPath;
    OwnedFd m_listener;
};

// Which program is accepted: by file identity when the expected file exists,
// by name only when it does not.
TEST_F(PeerCheck, ProgramsByIdentityAndName)
{
    struct CCase {
        const char* name;
        const char* run;      // the copy started, relative to the folder
        const char* expected; // the expected program, relative to the folder
        std::vector<std::string_view> names;
        const char* refusal;  // nullptr: accepted; {exe} and {expected} are filled in
    };
    const std::vector<std::string_view> mcp = {"orvane-mcp"};
    const CCase cases[] = {
        {"identity_same_file", "bin/orvane-mcp", "bin/orvane-mcp", mcp, nullptr},
        {"identity_another_copy_same_name", "other/orvane-mcp", "bin/orvane-mcp", mcp,
         "{exe} is not accepted: it is not the program at {expected}"},
        {"identity_hard_link_under_other_name", "bin/hard-link", "bin/orvane-mcp", mcp, nullptr},
        {"identity_expected_through_symlink", "bin/orvane-mcp", "link/orvane-mcp", mcp, nullptr},
        {"identity_wins_over_names", "other/orvane-mcp", "bin/orvane-mcp", {"orvane-mcp", "ORVANE-MCP"},
         "{exe} is not accepted: it is not the program at {expected}"},
        {"name_any_letter_case", "bin/ORVANE-MCP", "absent/orvane-mcp", mcp, nullptr},
        {"name_only_prefix", "bin/orvane-mcp-old", "absent/orvane-mcp", mcp,
         "{exe} is not the expected program (orvane-mcp)"},
        {"name_empty_list", "bin/orvane-mcp", "absent/orvane-mcp", {}, "{exe} is not the expected program ()"},
        {"name_list_joined", "bin/peer", "absent/orvane-mcp", {"Orvane", "orvane-mcp"},
         "{exe} is not the expected program (Orvane, orvane-mcp)"},
        {"name_second_of_list", "bin/orvane-mcp", "absent/orvane-mcp", {"Orvane", "orvane-mcp"}, nullptr},
        {"name_expected_below_a_file", "bin/orvane-mcp", "bin/orvane-mcp/orvane-mcp", mcp, nullptr},
        {"name_real_deleted_suffix", "bin/orvane-mcp (deleted)", "absent/orvane-mcp", {"orvane-mcp (deleted)"},
         nullptr},
        {"identity_real_deleted_suffix", "bin/orvane-mcp (deleted)", "bin/orvane-mcp (deleted)", mcp, nullptr},
    };
    for (const std::string_view copy : {"bin/orvane-mcp", "other/orvane-mcp", "bin/ORVANE-MCP", "bin/orvane-mcp-old",
                                        "bin/peer", "bin/orvane-mcp (deleted)"})
        Copy(copy);
    fs::create_hard_link(At("bin/orvane-mcp"), At("bin/hard-link"));
    fs::create_directories(At("link"));
    fs::create_symlink(At("bin/orvane-mcp"), At("link/orvane-mcp"));

    for (const PinRoad road : BothRoads) {
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + RoadName(road));
            const std::string exe = At(c.run);
            const std::string expected = At(c.expected);
            CChild child = Start(exe);
            OwnedFd connection = Accept();
            ASSERT_TRUE(connection.valid());
            const PeerIdentity peer = ReadPeer(connection.get(), road);
            EXPECT_EQ(peer.pid, child.pid);
            const std::optional<std::string> refusal = client_refusal(peer, c.names, expected);
            if (c.refusal == nullptr) {
                EXPECT_EQ(refusal, std::nullopt);
                const VerifyResult verdict = verify_process(peer.pid, peer.pidfd.get(), c.names, expected);
                EXPECT_EQ(verdict.path, exe);
            } else {
                EXPECT_EQ(refusal, std::string(RefusalPrefix) + Replace(Replace(c.refusal, "{exe}", exe),
                                                                        "{expected}", expected));
            }
            EXPECT_EQ(Finish(child, connection), 0);
        }
    }
}

// A program whose file lost its name after it started cannot be matched by
// identity, and is not accepted by its old name either.
TEST_F(PeerCheck, ProgramFileDeletedOrReplaced)
{
    struct CCase { const char* name; bool replace; };
    const CCase cases[] = {{"unlinked", false}, {"replaced_by_another_copy", true}};
    const std::string_view names[] = {"orvane-mcp"};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string exe = Copy("del/orvane-mcp");
        CChild child = Start(exe, true);
        // The file goes once the program runs from it: image_path tells.
        ASSERT_TRUE(WaitForImage(child.pid, exe));
        ASSERT_EQ(::unlink(exe.c_str()), 0);
        if (c.replace)
            fs::rename(Copy("del/new-orvane-mcp"), exe);
        const std::optional<ImagePath> image = image_path(child.pid);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->path, exe);
        EXPECT_TRUE(image->deleted);

        child.Release();
        OwnedFd connection = Accept();
        ASSERT_TRUE(connection.valid());
        EXPECT_EQ(client_refusal(connection.get(), names, exe),
                  std::string(RefusalPrefix) + exe + " is not accepted: its program file was deleted or replaced");
        EXPECT_EQ(Finish(child, connection), 0);
    }
}

TEST_F(PeerCheck, PathNotUtf8IsUnreadable)
{
    const std::string exe = Copy("bin/orvane-\xff");
    const std::string_view names[] = {"orvane-\xff"};
    CChild child = Start(exe);
    OwnedFd connection = Accept();
    ASSERT_TRUE(connection.valid());
    EXPECT_EQ(image_path(child.pid), std::nullopt);
    EXPECT_EQ(client_refusal(connection.get(), names, exe),
              std::string(RefusalPrefix) + "cannot read the peer process: process " + std::to_string(child.pid) +
                  " has no readable image");
    EXPECT_EQ(Finish(child, connection), 0);
}

// Refused on the user alone: the program is the expected one, so no later
// step would have refused it.
TEST_F(PeerCheck, AnotherUserIsRefusedFirst)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start a peer as uid 65534";
    const std::string exe = Copy("bin/orvane-mcp");
    const std::string_view names[] = {"orvane-mcp"};
    CChild child = Start(exe, false, NobodyId);
    OwnedFd connection = Accept();
    ASSERT_TRUE(connection.valid());
    const PeerIdentity peer = ReadPeer(connection.get());
    EXPECT_EQ(peer.uid, NobodyId);
    EXPECT_EQ(client_refusal(peer, names, exe), "MCP: refused a socket client: it runs as another user");
    EXPECT_EQ(Finish(child, connection), 0);
}

// The connecting process is gone before the check: refused on either road,
// never judged by whatever process holds its pid now.
TEST_F(PeerCheck, PeerGoneBeforeCheck)
{
    const std::string exe = Copy("bin/orvane-mcp");
    const std::string_view names[] = {"orvane-mcp"};
    for (const PinRoad road : BothRoads) {
        SCOPED_TRACE(RoadName(road));
        CChild child = Start(exe);
        OwnedFd connection = Accept();
        ASSERT_TRUE(connection.valid());
        child.Stop();
        const std::optional<std::string> refusal = client_refusal(ReadPeer(connection.get(), road), names, exe);
        ASSERT_TRUE(refusal);
        const std::string why = refusal->substr(RefusalPrefix.size());
        EXPECT_TRUE(why.starts_with("cannot read the client process id: ") ||
                    why.starts_with("cannot read the peer process: process "))
            << *refusal;
    }
}

bool SocketKnowsPeerPidfd(int fd)
{
    int pidfd = -1;
    socklen_t length = sizeof pidfd;
    if (::getsockopt(fd, SOL_SOCKET, 77 /* SO_PEERPIDFD */, &pidfd, &length) == 0) {
        ::close(pidfd);
        return true;
    }
    return errno != ENOPROTOOPT;
}

// The peer dies and an impostor, itself the expected program, takes its pid:
// refused when the peer was pinned before it died, and on the socket's own
// pidfd also when the pid was already reused at the time of reading.
TEST_F(PeerCheck, ReusedPidIsNotTrusted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to choose the next pid";
    struct CCase { PinRoad road; bool pinBeforeReuse; };
    const CCase cases[] = {{PinRoad::Auto, true}, {PinRoad::OpenByPid, true}, {PinRoad::Auto, false}};
    const std::string exe = Copy("bin/orvane-mcp");
    const std::string_view names[] = {"orvane-mcp"};
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::string(RoadName(c.road)) + (c.pinBeforeReuse ? " pinned_before" : " read_after_reuse"));
        CChild original = Start(exe);
        OwnedFd connection = Accept();
        ASSERT_TRUE(connection.valid());
        if (!c.pinBeforeReuse && !SocketKnowsPeerPidfd(connection.get())) {
            // Before Linux 6.5 a process can only be pinned by its pid, so
            // this road cannot tell a reused pid from the peer.
            std::printf("[ INFO     ] no SO_PEERPIDFD on this kernel: reuse before reading not checked\n");
            continue;
        }
        std::optional<PeerIdentity> peer;
        if (c.pinBeforeReuse) {
            peer = ReadPeer(connection.get(), c.road);
            ASSERT_TRUE(peer->pinned());
        }
        const pid_t pid = original.pid;
        // The id is free only from the reaping on, and the impostor takes it at once: ids are
        // handed out in turn, so nothing else gets this one unless the ids wrap around in
        // that moment.
        original.Stop();
        CChild impostor = Start(exe, true, std::nullopt, pid);
        ASSERT_EQ(impostor.pid, pid) << "could not start a process on pid " << pid << ": " << std::strerror(errno);
        ASSERT_TRUE(WaitForImage(pid, exe));
        if (!peer)
            peer = ReadPeer(connection.get(), c.road);
        const std::optional<std::string> refusal = client_refusal(*peer, names, exe);
        ASSERT_TRUE(refusal) << "the process now on pid " << pid << " was trusted";
        if (c.pinBeforeReuse) {
            EXPECT_EQ(refusal, std::string(RefusalPrefix) + "cannot read the peer process: process " +
                                   std::to_string(pid) + " has no readable image");
        }
    }
}

// The listener's own process connecting is refused; the next good peer is
// still accepted, and client_is_trusted writes exactly one line per refusal.
TEST_F(PeerCheck, SelfRefusedThenGoodPeerAccepted)
{
    const std::string exe = Copy("bin/orvane-mcp");
    const std::string self = ImageOf(::getpid());
    const std::string_view names[] = {"orvane-mcp"};

    OwnedFd own(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un address = Address(m_socketPath);
    ASSERT_EQ(::connect(own.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    OwnedFd ownAccepted = Accept();
    ASSERT_TRUE(ownAccepted.valid());
    ::testing::internal::CaptureStderr();
    const bool trusted = client_is_trusted(ownAccepted.get(), names, exe);
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(trusted);
    EXPECT_EQ(written, std::string(RefusalPrefix) + self + " is not accepted: it is not the program at " + exe + "\n");

    CChild child = Start(exe);
    OwnedFd connection = Accept();
    ASSERT_TRUE(connection.valid());
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(client_is_trusted(connection.get(), names, exe));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Finish(child, connection), 0);
}

size_t OpenDescriptors()
{
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// The accept loop runs the check for every connection for as long as the
// editor runs: no road may keep a descriptor (the pidfd above all).
TEST_F(PeerCheck, ChecksKeepNoDescriptors)
{
    const std::string self = ImageOf(::getpid());
    const std::string selfName = self.substr(self.rfind('/') + 1);
    const std::string_view names[] = {selfName};
    OwnedFd own(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un address = Address(m_socketPath);
    ASSERT_EQ(::connect(own.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    OwnedFd accepted = Accept();
    ASSERT_TRUE(accepted.valid());
    const size_t before = OpenDescriptors();
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(client_is_trusted(accepted.get(), names, self));           // identity road
        EXPECT_TRUE(client_is_trusted(accepted.get(), names, At("absent/x"))); // name road
        EXPECT_FALSE(client_is_trusted(accepted.get(), names, At("s.sock")));  // another file
        EXPECT_FALSE(client_is_trusted(accepted.get(), {}, At("absent/x")));   // no name
        EXPECT_TRUE(client_refusal(ReadPeer(accepted.get(), PinRoad::OpenByPid), names, self) == std::nullopt);
    }
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 100);
    EXPECT_EQ(OpenDescriptors(), before);
}

} // namespace
} // namespace peer_trust
