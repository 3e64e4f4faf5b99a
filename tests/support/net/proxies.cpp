/*
 * Runs tinyproxy and microsocks as child processes on loopback ports for tests. Each constructor
 * tries a few times: it picks a free port, builds the command line and hands it to the shared
 * launch code, which spawns the program and checks that it listens and is still alive. A false
 * result leads to another try with a new port, while a program that cannot be spawned throws at
 * once.
 */
#include "tests/support/net/proxies.h"

#include "tests/support/net/mock_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace ov::test {

CProxyProcess::~CProxyProcess()
{
    Stop();
}

bool CProxyProcess::Launch(const char* const argv[], int port, std::string uri)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Returns an error number instead of setting errno, and looks the program up in PATH.
    const int rc = posix_spawnp(&m_pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        m_pid = -1;
        throw std::runtime_error(std::string("cannot start ") + argv[0]);
    }
    m_nPort = port;
    m_uri = std::move(uri);
    // Another listener may have taken the port since it was free: then this program ends
    // at once, and the listener found is not ours.
    const bool bListening = WaitForListener(port);
    ::usleep(50000);
    int status = 0;
    // With WNOHANG, waitpid() returns 0 only while the child is still running.
    if (!bListening || ::waitpid(m_pid, &status, WNOHANG) != 0) {
        Stop();
        return false;
    }
    return true;
}

void CProxyProcess::Stop()
{
    // The guard matters because kill() with 0 or -1 addresses a whole process group or every
    // process it may signal, not one child.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    // Turns a second call into a no-op, as when a derived destructor has already stopped the
    // child.
    m_pid = -1;
}

namespace {
constexpr int LaunchAttempts = 5;
}

CTinyproxy::CTinyproxy(const std::string& user, const std::string& password)
{
    char pattern[] = "/tmp/ov-tinyproxy-XXXXXX";
    // mkdtemp() writes the final name into pattern, which therefore has to be a writable array.
    if (!mkdtemp(pattern))
        throw std::runtime_error("temporary folder");
    m_dir = pattern;
    for (int attempt = 0; attempt < LaunchAttempts; ++attempt)
        if (Start(user, password))
            return;
    throw std::runtime_error("tinyproxy does not listen");
}

bool CTinyproxy::Start(const std::string& user, const std::string& password)
{
    const int port = FreeLoopbackPort();
    const std::string config = m_dir + "/tinyproxy.conf";
    {
        // Opening truncates the file, so a retry replaces the old port. The enclosing block closes
        // the stream, so the text is written out before the proxy reads it.
        std::ofstream out(config);
        out << "Port " << port << "\n"
            << "Listen 127.0.0.1\n"
            << "Timeout 30\n"
            << "MaxClients 64\n"
            << "Allow 127.0.0.1\n"
            << "BasicAuth " << user << " " << password << "\n"
            << "LogLevel Critical\n"
            << "LogFile \"" << m_dir << "/tinyproxy.log\"\n";
    }
    // With -d tinyproxy stays in the foreground, so the spawned pid is the proxy itself.
    const char* argv[] = {"tinyproxy", "-d", "-c", config.c_str(), nullptr};
    return Launch(argv, port, "http://127.0.0.1:" + std::to_string(port));
}

CTinyproxy::~CTinyproxy()
{
    // The proxy has to end before its folder with the configuration and log is removed.
    Stop();
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

CMicrosocks::CMicrosocks(const std::string& user, const std::string& password)
{
    for (int attempt = 0; attempt < LaunchAttempts; ++attempt)
        if (Start(user, password))
            return;
    throw std::runtime_error("microsocks does not listen");
}

bool CMicrosocks::Start(const std::string& user, const std::string& password)
{
    const int port = FreeLoopbackPort();
    const std::string portText = std::to_string(port);
    const char* argv[] = {"microsocks", "-i", "127.0.0.1", "-p", portText.c_str(),
                          "-u", user.c_str(), "-P", password.c_str(), nullptr};
    // The URI carries no user or password.
    return Launch(argv, port, "socks5://127.0.0.1:" + portText);
}

} // namespace ov::test
