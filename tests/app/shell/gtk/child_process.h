#pragma once
// A child process of the widget tests (an Orvane started by a test) with its standard output,
// and its standard error when asked, read line by line.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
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
    }
    ~CChild()
    {
        if (m_pid > 0 && !m_reaped) {
            if (BeforeKill() && Running())
                BeforeKill()(m_pid);
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            close(m_out);
    }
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
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            char buffer[4096];
            const ssize_t n = read(m_out, buffer, sizeof buffer);
            if (n > 0)
                m_text.append(buffer, size_t(n));
            if (m_text.find(text) != std::string::npos)
                return true;
            if (std::chrono::steady_clock::now() >= end)
                return false;
            if (n <= 0)
                usleep(10000);
        }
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
    const std::string& Text() const { return m_text; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    bool m_reaped = false;
    int m_status = 0;
    std::string m_text;
};
