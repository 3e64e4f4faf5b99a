#pragma once
// A JSON-RPC client of the MCP benchmarks over a pair of descriptors (a socket, or a child's
// pipes), the start of a child with its standard input and output on pipes, and the
// connection to a socket.

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace ov::bench {

// Reads and writes lines on a pair of descriptors (a socket, or a child's pipes).
class CLineClient {
public:
    CLineClient(int in, int out) : m_in(in), m_out(out) {}
    /// Writes the line and reads the answer's line (into reply when given). Reads go straight
    /// into one buffer kept for the connection; only the bytes of each read are searched for
    /// the line's end, and the reply takes the line by a swap of buffers when it is all the
    /// buffer holds (as a client's line reader would).
    bool RoundTrip(const std::string& line, std::string* reply = nullptr)
    {
        for (size_t sent = 0; sent < line.size();) {
            const ssize_t n = ::write(m_out, line.data() + sent, line.size() - sent);
            if (n <= 0)
                return false;
            sent += size_t(n);
        }
        // When the answer's first bytes came (now, when they were read with an earlier line).
        // A part of this answer already buffered would count its wait as 0 (the first read
        // below finds the buffer not empty): that cannot happen with one call in flight, as
        // the bench makes them (nothing of an answer comes before its request is written).
        m_firstBytes = std::chrono::steady_clock::now();
        for (bool first = true;; first = false) {
            if (const size_t lf = m_buffer.find('\n', m_searched); lf != std::string::npos) {
                if (reply && lf + 1 == m_buffer.size()) {
                    m_buffer.pop_back();
                    reply->swap(m_buffer);
                    m_buffer.clear();
                } else {
                    if (reply)
                        reply->assign(m_buffer, 0, lf);
                    m_buffer.erase(0, lf + 1);
                }
                m_searched = 0;
                return true;
            }
            m_searched = m_buffer.size();
            constexpr size_t Chunk = 65536;
            const size_t filled = m_buffer.size();
            m_buffer.resize(filled + Chunk);
            const ssize_t n = ::read(m_in, m_buffer.data() + filled, Chunk);
            m_buffer.resize(filled + size_t(std::max<ssize_t>(n, 0)));
            if (n <= 0)
                return false;
            if (first && filled == 0)
                m_firstBytes = std::chrono::steady_clock::now();
        }
    }
    /// When the first bytes of the last answer arrived.
    std::chrono::steady_clock::time_point FirstBytesTime() const { return m_firstBytes; }

private:
    int m_in;
    int m_out;
    std::string m_buffer;
    size_t m_searched = 0;  ///< the bytes of m_buffer before this hold no line end
    std::chrono::steady_clock::time_point m_firstBytes;
};

inline pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int* stdinFd, int* stdoutFd)
{
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (stdinFd && ::pipe2(in, O_CLOEXEC) != 0)
        std::abort();
    if (stdoutFd && ::pipe2(out, O_CLOEXEC) != 0)
        std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd)
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    if (stdoutFd)
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    std::vector<char*> envp, argv;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    if (stdinFd) {
        ::close(in[0]);
        *stdinFd = in[1];
    }
    if (stdoutFd) {
        ::close(out[1]);
        *stdoutFd = out[0];
    }
    return pid;
}

inline int ConnectTo(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace ov::bench
