/*
 * Runs the relay for tests in two ways: as a child process on three pipes, or as a coroutine
 * inside the test process, on the caller's thread or a thread of its own. In each, the test holds
 * the far ends of the pipes, writes input, and reads whole lines out of a buffer that keeps what
 * came after the last one. Closing the input is what tells the relay that no more will come, so
 * the clean-up that waits for an in-process relay closes it before joining. Temporary folders and
 * copied programs give the child processes a place to run from.
 */
#include "relay_support.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <gtest/gtest.h>

#include "relay/relay.h"

namespace relay::test {

namespace fs = std::filesystem;

namespace {

// Sets the descriptor to -1 before closing it, so a second call does nothing. An early CloseInput
// or CloseOutput can therefore be followed by the destructor.
void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(std::exchange(fd, -1));
}

} // namespace

// The source is left with -1 in the pid and descriptors, so its destructor kills and closes
// nothing.
CProcess::CProcess(CProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_in(std::exchange(other.m_in, -1)),
      m_out(std::exchange(other.m_out, -1)), m_err(std::exchange(other.m_err, -1)),
      m_outBuffer(std::move(other.m_outBuffer))
{
}

CProcess& CProcess::operator=(CProcess&& other) noexcept
{
    if (this != &other) {
        // Ends the process held so far, then builds the new state in the same storage. The self
        // check above matters: without it the object would kill its own child and then move from a
        // destroyed self.
        this->~CProcess();
        new (this) CProcess(std::move(other));
    }
    return *this;
}

CProcess::~CProcess()
{
    Kill();
    CloseFd(m_in);
    CloseFd(m_out);
    CloseFd(m_err);
}

CProcess CProcess::Start(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment, std::optional<uid_t> uid, bool outputClosed)
{
    // The test itself must survive writing to a relay that has gone.
    std::signal(SIGPIPE, SIG_IGN);
    // O_CLOEXEC drops the child's extra pipe ends at execve, while the dup2 copies stay open.
    // Without it the child would hold the write end of its own standard input and never see it
    // end.
    int in[2], out[2], err[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    // The pointers borrow from the caller's strings, which outlive the call. Both arrays are built
    // before the fork, so the child need not allocate, and execve requires the closing null in
    // each.
    std::vector<const char*> argv{program.c_str()};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    std::vector<const char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(entry.c_str());
    envp.push_back(nullptr);
    CProcess process;
    process.m_pid = ::fork();
    if (process.m_pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        if (outputClosed)
            ::close(STDOUT_FILENO);
        else
            ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::signal(SIGPIPE, SIG_DFL);
        // The groups go first, because after setuid the process may no longer have the right to
        // change them. The uid's number serves as the group id too. Status 120 marks a failure
        // here, 121 a failed execve.
        if (uid && (::setgroups(0, nullptr) != 0 || ::setgid(*uid) != 0 || ::setuid(*uid) != 0))
            ::_exit(120);
        ::execve(program.c_str(), const_cast<char* const*>(argv.data()), const_cast<char* const*>(envp.data()));
        ::_exit(121);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    process.m_in = in[1];
    process.m_out = out[0];
    process.m_err = err[0];
    return process;
}

bool CProcess::Send(std::string_view bytes)
{
    // A pipe may take only part of the bytes: if 100 of 150 are written, the next turn sends the
    // remaining 50.
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(m_in, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(wrote));
    }
    return true;
}

void CProcess::CloseInput()
{
    CloseFd(m_in);
}

void CProcess::CloseOutput()
{
    CloseFd(m_out);
}

// One read may bring several lines: after "a\nb\n" the first call returns "a" and the second finds
// "b" in the buffer without reading. Text with no line feed at the end of the output is not
// returned.
std::optional<std::string> CProcess::ReadLine()
{
    for (;;) {
        const size_t feed = m_outBuffer.find('\n');
        if (feed != std::string::npos) {
            std::string line = m_outBuffer.substr(0, feed);
            m_outBuffer.erase(0, feed + 1);
            return line;
        }
        pollfd ready{m_out, POLLIN, 0};
        if (::poll(&ready, 1, 30000) != 1) {
            ADD_FAILURE() << "no output within the guard time";
            return std::nullopt;
        }
        char buffer[65536];
        const ssize_t got = ::read(m_out, buffer, sizeof buffer);
        if (got <= 0)
            return std::nullopt;
        m_outBuffer.append(buffer, static_cast<size_t>(got));
    }
}

int CProcess::Wait()
{
    int status = 0;
    if (m_pid <= 0 || ::waitpid(m_pid, &status, 0) != m_pid)
        return -1;
    // The pid is forgotten once reaped, so a later Kill cannot signal another process that got the
    // same number. A second Wait gives -1; a child ended by SIGKILL (9) gives 137.
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string CProcess::Errors()
{
    std::string all;
    char buffer[4096];
    // Reads until every write end of the pipe is closed, so it blocks while the child still holds
    // its standard error open.
    for (ssize_t got; m_err >= 0 && (got = ::read(m_err, buffer, sizeof buffer)) > 0;)
        all.append(buffer, static_cast<size_t>(got));
    return all;
}

void CProcess::Kill()
{
    // The check keeps kill from getting 0 or -1, which would signal a whole group or every process
    // it may reach.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        Wait();
    }
}

CTempFolder::CTempFolder()
{
    // Under the run's own TMPDIR, as every other test's files (the machine's /tmp only when
    // TMPDIR is not set), so a run cut short leaves nothing outside it.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (tmp != nullptr && *tmp != '\0' ? std::string(tmp) : std::string("/tmp")) + "/ov-relay-XXXXXX";
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr) << pattern << ": " << std::strerror(errno);
    // mkdtemp has filled in the pattern in place; canonical then resolves links in the path. The
    // folder starts as 0700, and the wider mode lets a program started under another uid enter it.
    m_path = fs::canonical(pattern).string();
    ::chmod(m_path.c_str(), 0755);
}

CTempFolder::~CTempFolder()
{
    // With an error code remove_all does not throw on a failed removal, which would end the test
    // program from a destructor.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

std::string CTempFolder::At(std::string_view relative) const
{
    return (fs::path(m_path) / relative).string();
}

// CPeerRun calls this while initialising `run`, so `folder` must stay declared before it.
std::string CPeerRun::RunFolderOf(const CTempFolder& folder)
{
    const std::string run = folder.At("run");
    std::filesystem::create_directories(run);
    ::chmod(run.c_str(), 0755);
    return run;
}

std::string CTempFolder::CopyProgram(const std::string& source, std::string_view relative) const
{
    const fs::path target = At(relative);
    fs::create_directories(target.parent_path());
    ::chmod(target.parent_path().c_str(), 0755);
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms(0755));
    return target.string();
}

std::string Replace(std::string text, std::string_view key, std::string_view value)
{
    // The search resumes after the inserted value, so a value containing the key is not replaced
    // again: "aa" with "a" to "ab" gives "abab". The key must not be empty, since an empty one
    // matches everywhere.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

std::string RunRelayWithInput(const std::string& input, std::chrono::milliseconds replyWait,
                              mcp_socket::CSpinWindow* spin)
{
    int in[2];
    int out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    // Nothing reads this pipe yet, so the whole input must fit in its room or the write would
    // block.
    EXPECT_EQ(::write(in[1], input.data(), input.size()), ssize_t(input.size()));
    ::close(in[1]);
    std::string written;
    // Drains the output while the relay runs, so a full pipe cannot stall it. `written` is read
    // only after the join.
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            written.append(buffer, size_t(n));
    });
    {
        asio::io_context context(1);
        auto done = asio::co_spawn(context, run_relay("Orvane", in[0], out[1], replyWait, spin), asio::use_future);
        context.run();
        EXPECT_EQ(done.get(), std::nullopt);
    }
    ::close(out[1]);
    // The join has to follow the close of out[1], because the reader stops only when the last
    // write end is gone.
    reader.join();
    ::close(in[0]);
    ::close(out[0]);
    return written;
}

CRelayInProcess::CRelayInProcess(std::chrono::milliseconds replyWait)
    : m_replyWait(replyWait), m_nowNs(std::make_shared<std::atomic<int64_t>>(0))
{
    int in[2];
    int out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    m_relayIn = in[0];
    m_in = in[1];
    m_out = out[0];
    m_relayOut = out[1];
    CEditorWait wait;
    // The clock starts at 0 and stands still until Line moves it. The lambda shares ownership of
    // the counter.
    wait.now = [now = m_nowNs] {
        return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(now->load()));
    };
    wait.recheck = std::chrono::milliseconds(1);
    // Started last, since the thread reads the descriptors set above.
    m_thread = std::thread([this, wait, replyWait] {
        asio::io_context context(1);
        auto done = asio::co_spawn(context, run_relay("Orvane", m_relayIn, m_relayOut, replyWait, nullptr, wait),
                                   asio::use_future);
        context.run();
        m_result = done.get();
        // The output ends with the relay.
        CloseFd(m_relayOut);
    });
}

CRelayInProcess::~CRelayInProcess()
{
    // The relay must have ended before its input descriptor is closed; its output was closed by
    // its own thread.
    Finish();
    CloseFd(m_out);
    CloseFd(m_relayIn);
}

bool CRelayInProcess::Send(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::write(m_in, bytes.data(), bytes.size());
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

std::optional<std::string> CRelayInProcess::Line(bool moveClock)
{
    // The guard: 30 s of polls of 10 ms.
    for (int polls = 0;;) {
        const size_t feed = m_buffer.find('\n');
        if (feed != std::string::npos) {
            std::string line = m_buffer.substr(0, feed);
            m_buffer.erase(0, feed + 1);
            return line;
        }
        // Jumps by twice the longer bound, so if that is 5 s the clock gains 10 s. It repeats on
        // each turn because a wait begun after one jump needs another to run out.
        if (moveClock)
            m_nowNs->fetch_add(std::chrono::nanoseconds(2 * std::max(UnreadEditorWait, m_replyWait)).count());
        pollfd ready{m_out, POLLIN, 0};
        const int got = ::poll(&ready, 1, 10);
        // Only empty polls count, and the count is not reset when bytes arrive: 3000 of 10 ms make
        // the 30 s.
        if (got == 0 && ++polls < 3000)
            continue;
        if (got != 1) {
            ADD_FAILURE() << "no output within the guard time";
            return std::nullopt;
        }
        char buffer[65536];
        const ssize_t n = ::read(m_out, buffer, sizeof buffer);
        if (n <= 0)
            return std::nullopt;
        m_buffer.append(buffer, static_cast<size_t>(n));
    }
}

std::optional<std::string> CRelayInProcess::ReadLine()
{
    return Line(false);
}

std::optional<std::string> CRelayInProcess::ReadLineRunningOutTheWait()
{
    return Line(true);
}

void CRelayInProcess::CloseInput()
{
    CloseFd(m_in);
}

// Can be called again: the descriptor is then -1 and the thread no longer joinable, so the same
// result comes back. The join also makes m_result, written by the thread, readable here.
std::optional<std::string> CRelayInProcess::Finish()
{
    CloseFd(m_in);
    if (m_thread.joinable())
        m_thread.join();
    return m_result;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    // Text after the last line feed is dropped and empty lines are kept: "a\n\nb" gives "a" and
    // "".
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

} // namespace relay::test
