/*
 * Runs an MCP server as a child process and talks to it in lines of JSON over its standard input
 * and output. ConnectStdio drives the whole path: it resolves the command to an executable, spawns
 * it, hands standard error to a capture and the other two pipes to a transport, then races the
 * handshake against a timer. Outgoing messages pass through a queue that is touched on one strand,
 * while incoming lines are read by a separate coroutine. The child object owns the process id, and
 * its mutex keeps signalling and reaping apart. Whoever drops the last reference to the transport
 * also ends the child.
 */
#include "services/mcp/transport/stdio.h"

#include "services/ffi/json_text.h"
#include "services/mcp/stderr.h"
#include "services/mcp/transport/handshake.h"
#include "services/runtime/runtime.h"

#include <asio/bind_executor.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/post.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace api::mcp::transport::stdio {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Folds only A to Z, without the locale, so bytes outside ASCII must match exactly.
bool EqualsAsciiFolded(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

// stat follows symbolic links, so a link to a regular file counts; a missing path or a failed call
// gives false.
bool IsRegularFile(const fs::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The regular-file test comes first because folders usually carry the execute bit too and would
// pass access alone.
bool IsExecutableFile(const fs::path& path) { return IsRegularFile(path) && ::access(path.c_str(), X_OK) == 0; }

// The home folder for a "~" entry: HOME, else the user database.
std::optional<fs::path> TildeHome()
{
    // An empty HOME is treated like an unset one and falls through to the user database.
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // The strings of the entry live in this buffer, so the folder is copied into a path before
    // returning. A record that does not fit makes the call fail, which gives no home.
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return fs::path(found->pw_dir);
    return std::nullopt;
}

// Nests the reason inside an error that names the command, so a caller can show both.
Error ResolveError(const std::string& command, std::string_view message)
{
    return Error("resolve MCP server command `" + command + "`", Error(std::string(message)));
}

// Writing to a pipe whose reader has gone raises SIGPIPE, which by default ends the whole process.
// With the signal ignored, the write fails with an error instead, and WriteNext reports it to the
// sender.
void IgnoreSigpipeOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The disposition is replaced only while it is the default, so a handler installed
        // elsewhere in the process stays in force.
        struct sigaction current {};
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            ::signal(SIGPIPE, SIG_IGN);
    });
}

// The transport over a child's standard input and output, one JSON-RPC message a line.
class CStdioTransport final : public ITransport, public std::enable_shared_from_this<CStdioTransport> {
public:
    // Members are initialised in the order they are declared, and the input stream needs both the
    // child and the strand, so those two must stay declared before it. Standard error is not taken
    // here: a caller who wants it takes it before handing over the child.
    explicit CStdioTransport(std::shared_ptr<CChild> child)
        : m_pChild(std::move(child)),
          m_strand(asio::make_strand(http::runtime::Runtime())),
          m_pIn(std::make_shared<asio::posix::stream_descriptor>(m_strand, m_pChild->TakeFd(0))),
          m_outFd(m_pChild->TakeFd(1))
    {
    }

    ~CStdioTransport() override { m_pChild->KillAndReap(); }

    void Abort() override { m_pChild->KillAndReap(); }

    // To be called once, since the output descriptor passes to the read loop here. The loop is
    // static and holds no reference to the transport, so it does not keep the child alive.
    void Start(MessageSink message, ClosedSink closed) override
    {
        http::runtime::Spawn(ReadLoop(m_outFd, std::move(message), std::move(closed)));
        m_outFd = -1;
    }

    // A message that cannot be serialised fails at once on the caller's thread; everything later
    // happens on the strand, so fail may run on another thread. Success is not reported.
    void Send(json message, FailSink fail) override
    {
        Result<std::string> text = WriteJsonText(message);
        if (!text.has_value()) {
            fail(Error("serialize the message", text.error()));
            return;
        }
        std::string line = std::move(text.value()) + "\n";
        asio::post(m_strand, [self = shared_from_this(), line = std::move(line), fail = std::move(fail)]() mutable {
            if (self->m_bInClosed) {
                fail(Error("the server's input is closed"));
                return;
            }
            // One write runs at a time, because async_write may need several system calls and two
            // of them together could mix their bytes. A message arriving during a write is only
            // queued, and the completion handler picks it up.
            self->m_queue.emplace_back(std::move(line), std::move(fail));
            if (!self->m_bWriting)
                self->WriteNext();
        });
    }

    // Ends the child in three steps: end of input, SIGTERM, SIGKILL. Each of the first two gets
    // 100 polls of 20 ms, so a stubborn child is killed after about 4 seconds.
    asio::awaitable<void> Close() override
    {
        // Keeps the transport alive across the suspensions below, even if the caller drops its own
        // reference.
        auto self = shared_from_this();
        asio::post(m_strand, [self] {
            self->m_bCloseAfterDrain = true;
            // While a write is running the input must stay open; WriteNext then closes it once the
            // queue is empty, so messages already queued are still sent.
            if (!self->m_bWriting)
                self->CloseInput();
        });
        // Give the child a moment to leave on its own, then ask, then insist.
        for (int i = 0; i < 100 && !m_pChild->TryReap(); ++i)
            co_await Sleep(20);
        if (!m_pChild->TryReap()) {
            m_pChild->Signal(SIGTERM);
            for (int i = 0; i < 100 && !m_pChild->TryReap(); ++i)
                co_await Sleep(20);
        }
        m_pChild->KillAndReap();
    }

private:
    // Runs on the strand. The flag is set first, so a Send that reaches the strand later is
    // refused rather than written to a closed stream.
    void CloseInput()
    {
        m_bInClosed = true;
        asio::error_code ignored;
        m_pIn->close(ignored);
        for (auto& [line, fail] : m_queue)
            fail(Error("the server's input is closed"));
        m_queue.clear();
    }

    void WriteNext()
    {
        if (m_queue.empty()) {
            m_bWriting = false;
            if (m_bCloseAfterDrain)
                CloseInput();
            return;
        }
        m_bWriting = true;
        // The buffer points into the front entry, which therefore stays queued until the write
        // completes. Appending to a deque leaves references to its elements valid, so Send may add
        // more meanwhile.
        asio::async_write(*m_pIn, asio::buffer(m_queue.front().first),
                          asio::bind_executor(m_strand, [self = shared_from_this()](asio::error_code error, size_t) {
                              // The callback is moved out before pop_front destroys the entry that
                              // holds it.
                              auto fail = std::move(self->m_queue.front().second);
                              self->m_queue.pop_front();
                              if (error)
                                  fail(Error("write to the server: " + error.message()));
                              // Goes on after an error as well, so each message still waiting gets
                              // its own attempt and its own failure.
                              self->WriteNext();
                          }));
    }

    // Cuts the byte stream into lines that may span reads. If one read ends in {"a" and the next
    // brings :1} with CR LF and a further {, the first part waits in line, the second completes
    // {"a":1}, and the last brace starts the next message. Each way out calls closed exactly once.
    static asio::awaitable<void> ReadLoop(int fd, MessageSink message, ClosedSink closed)
    {
        asio::posix::stream_descriptor out(http::runtime::Runtime(), fd);
        std::string line;
        std::vector<char> buffer(65536);
        for (;;) {
            auto [error, n] = co_await out.async_read_some(asio::buffer(buffer),
                                                           asio::experimental::as_tuple(asio::use_awaitable));
            std::string_view chunk(buffer.data(), n);
            while (!chunk.empty()) {
                const size_t end = chunk.find('\n');
                // Without a newline, end is npos and the whole remainder is appended.
                line.append(chunk.substr(0, end));
                // Checked before looking for the end of the line, so a server that never sends a
                // newline cannot grow the buffer by more than one read past the limit.
                if (line.size() > MaxMessageBytes) {
                    closed(Error(std::string(ErrOverLimit)));
                    co_return;
                }
                if (end == std::string_view::npos)
                    break;
                chunk.remove_prefix(end + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (!line.empty()) {
                    // Parsing without exceptions gives a discarded value for bad text, so a stray
                    // log line on standard output is skipped and the session continues.
                    json parsed = json::parse(line, nullptr, false);
                    if (!parsed.is_discarded())
                        message(std::move(parsed));
                }
                line.clear();
            }
            // Looked at after the bytes, so complete lines that arrived with the error are still
            // delivered. End of file is reported as an error too and takes this path.
            if (error) {
                closed(Error("the server closed its output"));
                co_return;
            }
        }
    }

    std::shared_ptr<CChild> m_pChild;
    asio::strand<asio::io_context::executor_type> m_strand;
    std::shared_ptr<asio::posix::stream_descriptor> m_pIn;
    int m_outFd = -1;
    // Touched on the strand only.
    std::deque<std::pair<std::string, FailSink>> m_queue;
    bool m_bWriting = false;
    bool m_bCloseAfterDrain = false;
    bool m_bInClosed = false;
};

} // namespace

// Builds a list of candidate paths and gives the first that is an executable file. An absolute
// command is the only candidate, one with a slash is joined to the base folder, and a bare name is
// tried in each PATH entry.
Result<CCommand> ResolveCommand(const std::string& command, const header::Pairs& env,
                                const std::optional<fs::path>& baseDir, const std::optional<fs::path>& exeDir)
{
    // The relay beside our executable wins over PATH, whatever the letter case of the command;
    // when it is not there, the ordinary search follows.
    if (EqualsAsciiFolded(command, RelayName) && exeDir && IsRegularFile(*exeDir / RelayName))
        return CCommand{*exeDir / RelayName};

    std::optional<std::string> list;
    std::optional<fs::path> base;
    // There is no break, so with several PATH entries in differing case the last one counts.
    for (const auto& [name, value] : env)
        if (EqualsAsciiFolded(name, "PATH"))
            list = value;
    if (list) {
        // Relative entries of a configured PATH start from baseDir, while those of our own PATH
        // start from the current folder.
        base = baseDir ? *baseDir : fs::path(".");
    } else {
        if (const char* path = std::getenv("PATH"))
            list = path;
        std::error_code error;
        fs::path cwd = fs::current_path(error);
        if (!error)
            base = cwd;
    }

    const fs::path commandPath(command);
    std::vector<fs::path> candidates;
    if (commandPath.is_absolute())
        candidates.push_back(commandPath);
    else if (base && command.find('/') != std::string::npos)
        candidates.push_back(*base / commandPath);
    else {
        if (!list)
            return ResolveError(command, ErrNoSearchPath);
        // With base /w, the list a:/b and the command srv give /w/a/srv, then /b/srv. An empty
        // entry, as in /b::/c, stands for the base folder itself.
        std::string_view rest(*list);
        for (;;) {
            const size_t colon = rest.find(':');
            std::string entry(rest.substr(0, colon));
            fs::path dir(entry);
            const bool bTilde = entry == "~" || entry.starts_with("~/");
            if (bTilde) {
                // Cutting two characters turns ~/bin into bin; the minimum keeps a lone ~ from
                // cutting past its end. With no home found, the entry stays as written and is not
                // joined to the base.
                if (auto home = TildeHome())
                    dir = *home / entry.substr(std::min<size_t>(entry.size(), 2));
            }
            if (dir.is_relative() && !bTilde && base)
                dir = *base / dir;
            candidates.push_back(dir / commandPath);
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const auto& candidate : candidates)
        if (IsExecutableFile(candidate))
            return CCommand{candidate};
    return ResolveError(command, ErrNoBinary);
}

std::optional<fs::path> ExeDirectory()
{
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error || !exe.has_parent_path())
        return std::nullopt;
    return exe.parent_path();
}

// An empty HOME is given back as an empty string and the user database is not asked, unlike in
// TildeHome.
std::optional<std::string> HomeDir()
{
    if (const char* home = std::getenv("HOME"))
        return std::string(home);
    return std::nullopt;
}

Result<std::shared_ptr<CChild>> CChild::Spawn(const Spec& spec)
{
    // The system reads each text up to its first NUL: a program, argument or variable holding
    // one would reach the child cut short, so it is refused before anything is made.
    const auto holdsNul = [](std::string_view text) { return text.find('\0') != std::string_view::npos; };
    if (holdsNul(spec.program.native()))
        return Error(std::string(ErrNulInProgram));
    for (const std::string& arg : spec.args)
        if (holdsNul(arg))
            return Error(std::string(ErrNulInArgument));
    // A name holding = would be split in the wrong place: the name A=B with the value C becomes
    // A=B=C, which the child reads as A set to B=C.
    for (const auto& [name, value] : spec.env)
        if (holdsNul(name) || holdsNul(value) || name.empty() || name.find('=') != std::string::npos)
            return Error(std::string(ErrBadVariable));
    if (spec.workingDir && holdsNul(*spec.workingDir))
        return Error(std::string(ErrNulInFolder));
    // The program was found from our working folder; a child that enters a folder of its own
    // does so before the program is looked up, so a relative path is then executed made
    // absolute here, where it was checked. The child's first argument stays the path given.
    std::error_code absoluteError;
    const fs::path executed =
        spec.workingDir && spec.program.is_relative() ? fs::absolute(spec.program, absoluteError) : spec.program;
    if (absoluteError)
        return Error(absoluteError.message());

    IgnoreSigpipeOnce();
    // A descriptor of -1 means not open or already closed, so closeAll may run at any point
    // without closing a number twice.
    int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    auto closeAll = [&] {
        for (auto& pair : pipes)
            for (int& fd : pair)
                if (fd >= 0)
                    ::close(std::exchange(fd, -1));
    };
    // Close-on-exec is set as the pipes are made, so another thread starting a process at this
    // moment does not pass them on.
    for (auto& pair : pipes)
        if (::pipe2(pair, O_CLOEXEC) != 0) {
            // Saved first, because the close calls in closeAll may overwrite errno.
            const int code = errno;
            closeAll();
            return Error(std::system_category().message(code));
        }

    std::vector<std::string> envText;
    for (char** item = environ; item && *item; ++item) {
        std::string_view entry(*item);
        const std::string_view name = entry.substr(0, entry.find('='));
        bool bReplaced = false;
        // An inherited variable is dropped when the spec names the same one, compared byte for
        // byte, so the child does not see two values under that name.
        for (const auto& [extra, value] : spec.env)
            bReplaced = bReplaced || extra == name;
        if (!bReplaced)
            envText.emplace_back(entry);
    }
    for (const auto& [name, value] : spec.env)
        envText.push_back(name + "=" + value);
    // These pointers aim into the strings of envText, so that vector must be complete before they
    // are collected and must not change until the spawn returns. The same holds for argv and
    // argText.
    std::vector<char*> envp;
    for (auto& entry : envText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    const std::string program = executed.string();
    std::vector<std::string> argText{spec.program.string()};
    argText.insert(argText.end(), spec.args.begin(), spec.args.end());
    std::vector<char*> argv;
    for (auto& arg : argText)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order they are added: enter the folder, put the pipes on
    // 0 to 2, then close everything from 3 up. Closing earlier would take away the pipe ends still
    // to be duplicated.
    if (spec.workingDir)
        posix_spawn_file_actions_addchdir_np(&actions, spec.workingDir->c_str());
    posix_spawn_file_actions_adddup2(&actions, pipes[0][0], 0);
    posix_spawn_file_actions_adddup2(&actions, pipes[1][1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipes[2][1], 2);
    // Nothing else of ours (sockets, lock files, other servers' pipes) reaches the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with no signal blocked, whatever this thread blocks. SIGPIPE goes back to
    // its default because an ignored signal stays ignored across exec.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // posix_spawn returns its error code instead of setting errno, so rc is what gets translated
    // below.
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(std::exchange(pipes[0][0], -1));
    ::close(std::exchange(pipes[1][1], -1));
    ::close(std::exchange(pipes[2][1], -1));
    // The child's ends are closed by now on success as well: a write end kept here would hide the
    // end of the child's output from the reader. closeAll then finds only our three ends left.
    if (rc != 0) {
        closeAll();
        return Error(std::system_category().message(rc));
    }
    std::shared_ptr<CChild> child(new CChild());
    child->m_pid = pid;
    child->m_fds[0] = pipes[0][1];
    child->m_fds[1] = pipes[1][0];
    child->m_fds[2] = pipes[2][0];
    return child;
}

CChild::~CChild()
{
    // The process is ended first; only descriptors nobody took are still ours to close.
    KillAndReap();
    for (int fd : m_fds)
        if (fd >= 0)
            ::close(fd);
}

int CChild::TakeFd(int which) { return std::exchange(m_fds[which], -1); }

// With WNOHANG, waitpid returns 0 while the child runs, so this does not block.
bool CChild::TryReap()
{
    std::lock_guard lock(m_mutex);
    if (m_bReaped)
        return true;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
        m_bReaped = true;
    return m_bReaped;
}

void CChild::Signal(int signal)
{
    std::lock_guard lock(m_mutex);
    // Once reaped, the pid may be given to another process. Checking under the lock that reaping
    // also holds keeps the signal from reaching a stranger.
    if (!m_bReaped)
        ::kill(m_pid, signal);
}

void CChild::KillAndReap()
{
    std::lock_guard lock(m_mutex);
    // A pid of -1 must not reach kill, where it means every process we may signal.
    if (m_bReaped || m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    // Blocks with the lock held until the killed child is collected; an interrupted wait is
    // repeated.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_bReaped = true;
}

asio::awaitable<Result<std::pair<std::shared_ptr<CMcpClient>, std::string>>>
ConnectStdio(std::string command, std::vector<std::string> args, header::Pairs headers)
{
    using namespace asio::experimental::awaitable_operators;
    const header::Pairs env = header::HeaderEntriesToEnv(headers);
    const std::optional<std::string> home = HomeDir();
    const std::optional<fs::path> exeDir = ExeDirectory();

    Result<CCommand> resolved =
        ResolveCommand(command, env, home ? std::optional<fs::path>(*home) : std::nullopt, exeDir);
    if (!resolved.has_value())
        co_return resolved.error();

    // HOME is the child's working folder as well as the base for a configured PATH; when unset,
    // the child starts in ours.
    CChild::Spec spec{resolved.value().program, std::move(args), env, home};
    Result<std::shared_ptr<CChild>> child = CChild::Spawn(spec);
    if (!child.has_value())
        co_return Error("start MCP server `" + command + "`", child.error());

    // Standard error is taken before the child moves into the transport, after which it can no
    // longer be reached from here.
    stderr_capture::CCapture capture = stderr_capture::StartStderrCapture(child.value()->TakeFd(2), command);
    auto client = CMcpClient::Create(std::make_shared<CStdioTransport>(std::move(child.value())));

    // Whichever finishes first cancels the other. Index 0 means initialize ended, with a result or
    // an error; index 1 means the 10 seconds ran out.
    auto outcome = co_await (client->Initialize() || Sleep(10000));
    Error failure;
    if (outcome.index() == 0 && std::get<0>(outcome).has_value()) {
        Result<std::string> peer = SerializePeerInfo(*client);
        if (!peer.has_value())
            co_return peer.error();
        co_return std::make_pair(std::move(client), std::move(peer.value()));
    }
    failure = outcome.index() == 0 ? std::get<0>(outcome).error()
                                   : Error("the server did not answer initialize within 10 seconds");
    client.reset();  // kills the child, so its standard error ends
    // Lets the capture collect the last words for the failure text. The wait is limited because a
    // process started by the child may still hold the pipe open.
    co_await (capture.ended->Wait() || Sleep(1000));
    co_return stderr_capture::StartFailure(command, failure, capture.text->Copy());
}

} // namespace api::mcp::transport::stdio
