#pragma once
// Helpers of the OAuth tests: a test browser's raw connections to the redirect listener, a
// listening call run on a thread of its own, and the token client trusting the test CA.

#include "services/auth/oauth_callback.h"
#include "services/auth/oauth_tokens.h"
#include "services/http/detail/engine.h"
#include "services/runtime/runtime.h"
#include "tests/support/net/test_ca.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <string_view>
#include <thread>

namespace api::auth::oauth::testing {

inline const ov::test::CTestCa& TestCa()
{
    static ov::test::CTestCa ca;
    return ca;
}

/// The token client's settings with the test CA as its trust file.
inline http::ClientBuilder TrustingBuilder()
{
    http::ClientBuilder builder = OauthClientBuilder();
    builder.Settings().trustFile = TestCa().CaFile();
    return builder;
}

/// The clients follow the environment's proxies; the mocks are reached directly.
inline void ClearProxyEnvironment()
{
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(name);
}

/// One connection of the test browser to 127.0.0.1 (or ::1). Connecting is retried for a
/// minute (beyond any load) while nothing listens yet; reads give up after ten seconds of silence.
class CBrowserConn {
public:
    explicit CBrowserConn(int port, bool bIpv6 = false, bool bRetry = true)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        do {
            if (Connect(port, bIpv6))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (bRetry && std::chrono::steady_clock::now() < end);
    }
    ~CBrowserConn() { Close(); }
    CBrowserConn(const CBrowserConn&) = delete;
    CBrowserConn& operator=(const CBrowserConn&) = delete;

    bool Connected() const { return m_fd >= 0; }

    void Send(std::string_view bytes)
    {
        while (!bytes.empty() && m_fd >= 0) {
            const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            bytes.remove_prefix(size_t(n));
        }
    }

    /// Ends the sending side, as a browser that closes before sending anything.
    void ShutdownSend() { ::shutdown(m_fd, SHUT_WR); }

    /// Everything until the listener closes the connection.
    std::string ReadAll()
    {
        std::string out;
        char buffer[4096];
        while (m_fd >= 0) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            out.append(buffer, size_t(n));
        }
        return out;
    }

    /// True when something (data or the end) arrives within `wait`.
    bool Readable(std::chrono::milliseconds wait)
    {
        pollfd fd{m_fd, POLLIN, 0};
        return ::poll(&fd, 1, int(wait.count())) > 0;
    }

    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    bool Connect(int port, bool bIpv6)
    {
        m_fd = ::socket(bIpv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval limit{10, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        int rc;
        if (bIpv6) {
            sockaddr_in6 addr{};
            addr.sin6_family = AF_INET6;
            addr.sin6_addr = in6addr_loopback;
            addr.sin6_port = htons(uint16_t(port));
            rc = ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        } else {
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(uint16_t(port));
            rc = ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        }
        if (rc == 0)
            return true;
        Close();
        return false;
    }

    int m_fd = -1;
};

/// Sends `bytes` on a new connection and gives the whole answer.
inline std::string BrowserRequest(int port, std::string_view bytes)
{
    CBrowserConn conn(port);
    conn.Send(bytes);
    return conn.ReadAll();
}

/// The status line of an answer ("HTTP/1.1 200 OK"), empty for no answer.
inline std::string StatusLine(std::string_view answer)
{
    return std::string(answer.substr(0, answer.find("\r\n") == std::string_view::npos ? 0 : answer.find("\r\n")));
}

using ListenOutcome = std::unique_ptr<ResultOauthCallbackResult>;

/// A listening call on a thread of its own.
inline std::future<ListenOutcome> StartListening(uint16_t port, std::string expectedState, CListenLimits limits = {},
                                                 LangID lang = LangID::En)
{
    return std::async(std::launch::async, [=] {
        return http::runtime::BlockOn(OauthListenCallbackAsync(port, lang, expectedState, limits));
    });
}

} // namespace api::auth::oauth::testing
