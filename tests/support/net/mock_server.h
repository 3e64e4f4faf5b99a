#pragma once
// Loopback test servers: an HTTP or HTTPS mock (cpp-httplib on 127.0.0.1, port chosen by the
// system) that records every request, and a raw listener that only counts connections.

#include "tests/support/net/test_ca.h"

#include <httplib.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ov::test {

/// What the mock saw of one request.
struct CSeenRequest {
    std::string method;
    std::string path;
    httplib::Headers headers;
    std::string body;
    int remotePort = 0;  ///< tells connections apart
    std::string target;  ///< path and query as sent
};

class CMockServer {
public:
    /// A plain HTTP mock.
    CMockServer();
    /// An HTTPS mock presenting `cert`.
    explicit CMockServer(const CServerCert& cert);
    ~CMockServer();
    CMockServer(const CMockServer&) = delete;
    CMockServer& operator=(const CMockServer&) = delete;

    /// Register handlers here before Start().
    httplib::Server& Server() { return *m_pServer; }
    /// Binds 127.0.0.1 on a free port and serves on a thread (up to 256 requests at once).
    void Start();
    void Stop();

    int Port() const { return m_nPort; }
    /// "http://127.0.0.1:<port>" + path (https for the HTTPS mock).
    std::string Url(const std::string& path = "/") const;
    std::vector<CSeenRequest> Seen() const;

private:
    std::unique_ptr<httplib::Server> m_pServer;
    bool m_bTls = false;
    int m_nPort = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<CSeenRequest> m_seen;
};

/// Accepts connections on 127.0.0.1 and counts them and the bytes received; answers nothing.
class CRawListener {
public:
    CRawListener();
    ~CRawListener();
    int Port() const { return m_nPort; }
    size_t Connections() const { return m_nConnections.load(); }
    size_t Bytes() const { return m_nBytes.load(); }

private:
    int m_fd = -1;
    int m_nPort = 0;
    std::atomic<bool> m_bStop{false};
    std::atomic<size_t> m_nConnections{0};
    std::atomic<size_t> m_nBytes{0};
    std::thread m_thread;
};

/// Answers every connection on 127.0.0.1 with fixed bytes (after reading the request head),
/// then closes it: for answers no well-behaved server gives.
class CRawResponder {
public:
    explicit CRawResponder(std::string answer);
    ~CRawResponder();
    int Port() const { return m_nPort; }
    size_t Connections() const { return m_nConnections.load(); }
    std::string Url(const std::string& path = "/") const;

private:
    std::string m_answer;
    std::atomic<size_t> m_nConnections{0};
    int m_fd = -1;
    int m_nPort = 0;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

/// A loopback port that was free a moment ago.
int FreeLoopbackPort();
/// Waits up to five seconds for a listener on 127.0.0.1:port; false when none came.
bool WaitForListener(int port);

} // namespace ov::test
