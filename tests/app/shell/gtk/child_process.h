#pragma once
// A child process of the widget tests (an Orvane started by a test) with its standard output,
// and its standard error when asked, read all the time by a thread of its own (a child that
// writes more than the pipe holds while no case waits for a text never blocks in write).

#include "tests/support/poll_until.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

/// How long a test waits for a child's line or exit: far beyond what a load of 40 on 15
/// processors delays (a wait that succeeds ends at once).
inline constexpr double ChildPatience = 60;


class CChild {
public:
    /// Called with the process id of a child still running when its CChild goes, just before
    /// it is killed (a fixture names what the child left open); nothing when empty.
    static std::function<void(pid_t)>& BeforeKill()
    {
        static std::function<void(pid_t)> hook;
        return hook;
    }

    explicit CChild(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
                    bool withStderr = false)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        if (withStderr)
            posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // The given variables replace inherited ones of the same name.
        std::vector<std::string> environment(extraEnv.begin(), extraEnv.end());
        for (char** e = environ; *e; ++e) {
            const std::string_view entry(*e);
            bool replaced = false;
            for (const std::string& given : extraEnv)
                replaced = replaced || entry.substr(0, entry.find('=') + 1) == given.substr(0, given.find('=') + 1);
            if (!replaced)
                environment.push_back(*e);
        }
        std::vector<char*> envp;
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_out = fds[0];
        fcntl(m_out, F_SETFL, O_NONBLOCK);
        if (pipe2(m_stop, O_CLOEXEC) != 0)
            m_stop[0] = m_stop[1] = -1;
        m_reader = std::thread([this] { Read(); });
    }
    ~CChild()
    {
        if (m_pid > 0 && !m_reaped) {
            if (BeforeKill() && Running())
                BeforeKill()(m_pid);
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        // A grandchild may hold the pipe open: the reader stops on its own signal.
        if (m_stop[1] >= 0) {
            const char stop = 1;
            while (write(m_stop[1], &stop, 1) < 0 && errno == EINTR) {
            }
        }
        if (m_reader.joinable())
            m_reader.join();
        for (int fd : {m_out, m_stop[0], m_stop[1]})
            if (fd >= 0)
                close(fd);
    }
    CChild(const CChild&) = delete;
    CChild& operator=(const CChild&) = delete;
    pid_t Pid() const { return m_pid; }
    /// Whether the process runs (it has not ended, whether or not a wait saw it end).
    bool Running() const
    {
        if (m_pid <= 0 || m_reaped)
            return false;
        siginfo_t info {};
        return waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }

    /// Waits until a line equal to line was printed.
    bool WaitForLine(const std::string& line, double seconds = ChildPatience) { return WaitForText(line + "\n", seconds); }
    /// Waits until text appears in what was printed.
    bool WaitForText(const std::string& text, double seconds = ChildPatience)
    {
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_grew.wait_until(lock, end, [&] { return m_text.find(text) != std::string::npos; });
    }
    /// The exit status, or -1 when it did not end in time or ended by a signal (then in
    /// *signal when given).
    int Wait(double seconds = ChildPatience, int* signal = nullptr)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (m_reaped || waitpid(m_pid, &status, WNOHANG) == m_pid) {
                if (!m_reaped)
                    m_status = status;
                m_reaped = true;
                WaitUntilDrained();
                if (signal)
                    *signal = WIFSIGNALED(m_status) ? WTERMSIG(m_status) : 0;
                return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
            }
            usleep(10000);
        }
        return -1;
    }
    /// Whether a wait saw the process end.
    bool Ended() const { return m_reaped; }
    /// What was printed so far.
    std::string Text() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_text;
    }

private:
    // The reader thread: appends what comes through the pipe until its end or the stop signal.
    void Read()
    {
        for (;;) {
            pollfd fds[2] = {{m_out, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (poll(fds, m_stop[0] >= 0 ? 2 : 1, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (fds[1].revents != 0)
                break;
            if (fds[0].revents == 0)
                continue;
            std::unique_lock<std::mutex> lock(m_mutex);
            m_pending = true;
            lock.unlock();
            char buffer[65536];
            const ssize_t n = read(m_out, buffer, sizeof buffer);
            lock.lock();
            m_pending = false;
            if (n > 0)
                m_text.append(buffer, size_t(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                m_ended = true;
            lock.unlock();
            m_grew.notify_all();
            if (m_ended)
                break;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        m_grew.notify_all();
    }
    // After the child ended: until the reader took everything left in the pipe (its end, or
    // nothing more to read and no read under way; a grandchild may keep the pipe open).
    void WaitUntilDrained()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            pollfd fd = {m_out, POLLIN, 0};
            if (m_ended || m_out < 0 || (!m_pending && poll(&fd, 1, 0) == 0))
                return;
            m_grew.wait_for(lock, std::chrono::milliseconds(10));
        }
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_stop[2] = {-1, -1};
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::condition_variable m_grew;
    bool m_pending = false;  // the reader found the pipe readable and has not appended yet
    bool m_ended = false;    // the pipe's end was read
    bool m_reaped = false;
    int m_status = 0;
    std::string m_text;
};

/// Ends a child that serves until the case lets it go (SIGTERM, then its exit awaited),
/// however the case ends.
struct CTerminateOnExit {
    CChild& child;
    ~CTerminateOnExit()
    {
        if (child.Pid() > 0)
            kill(child.Pid(), SIGTERM);
        child.Wait();
    }
};
