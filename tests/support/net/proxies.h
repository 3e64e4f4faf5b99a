#pragma once
// Launchers of the proxies the network tests go through: tinyproxy (HTTP, plain and CONNECT,
// Basic credentials) and microsocks (SOCKS5 with user name and password), each on a free
// loopback port and stopped by its process id.

#include <string>
#include <sys/types.h>

namespace ov::test {

class CProxyProcess {
public:
    CProxyProcess() = default;
    ~CProxyProcess();
    CProxyProcess(const CProxyProcess&) = delete;
    CProxyProcess& operator=(const CProxyProcess&) = delete;

    int Port() const { return m_nPort; }
    /// "http://127.0.0.1:<port>" or "socks5://127.0.0.1:<port>", without credentials.
    const std::string& Uri() const { return m_uri; }
    /// Ends the process (SIGTERM, then waits for it); the port refuses connections afterwards.
    void Stop();

protected:
    /// Starts the program and waits until it listens; false when it ended instead (its
    /// port was taken meanwhile, for one).
    bool Launch(const char* const argv[], int port, std::string uri);

private:
    pid_t m_pid = -1;
    int m_nPort = 0;
    std::string m_uri;
};

/// tinyproxy with "BasicAuth user password"; no ConnectPort lines, so CONNECT reaches any port.
class CTinyproxy : public CProxyProcess {
public:
    CTinyproxy(const std::string& user, const std::string& password);
    ~CTinyproxy();

private:
    bool Start(const std::string& user, const std::string& password);
    std::string m_dir;
};

/// microsocks on 127.0.0.1 with -u user -P password.
class CMicrosocks : public CProxyProcess {
public:
    CMicrosocks(const std::string& user, const std::string& password);

private:
    bool Start(const std::string& user, const std::string& password);
};

} // namespace ov::test
