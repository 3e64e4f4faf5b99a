// Where a credential goes: every client that sends one is given address texts that two URL
// parsers could read differently, and a logging server on several loopback addresses records
// which address each request reached. The credential reaches only the host that the client's
// own check decided on, and a plain-http request that carries it never goes through a proxy.
// All traffic stays on this machine: the "other host" of the texts is 127.0.0.2.

#include "services/ai/openai_client.h"
#include "services/auth/oauth_tokens.h"
#include "services/http/fetch.h"
#include "services/http/url.h"
#include "services/mcp/transport/http.h"
#include "services/runtime/runtime.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace api::http::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view Key = "sk-route-check-5e1f";

// What one accepted connection brought: the local address it was made to and its bytes.
struct CArrival {
    std::string address;  ///< "127.0.0.1", "127.0.0.2", "::1"
    std::string bytes;
};

// Listens on one port number at 127.0.0.1, 127.0.0.2 and ::1, records what every connection
// sends up to the end of its head, answers 404 and closes.
class CLoggingServer {
public:
    CLoggingServer()
    {
        for (int attempt = 0; attempt < 50 && m_listeners.empty(); ++attempt)
            TryOpen();
        m_thread = std::thread([this] { Serve(); });
    }
    ~CLoggingServer()
    {
        m_bStop = true;
        m_thread.join();
        for (int fd : m_listeners)
            ::close(fd);
    }
    CLoggingServer(const CLoggingServer&) = delete;
    CLoggingServer& operator=(const CLoggingServer&) = delete;

    bool Ready() const { return m_listeners.size() == 3; }
    int Port() const { return m_nPort; }
    std::vector<CArrival> Arrivals() const
    {
        std::lock_guard lock(m_mutex);
        return m_arrivals;
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_arrivals.clear();
    }

private:
    static int Listen(int family, const char* address, int port)
    {
        const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (family == AF_INET) {
            auto* in = reinterpret_cast<sockaddr_in*>(&storage);
            in->sin_family = AF_INET;
            in->sin_port = htons(uint16_t(port));
            ::inet_pton(AF_INET, address, &in->sin_addr);
            length = sizeof *in;
        } else {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(uint16_t(port));
            ::inet_pton(AF_INET6, address, &in6->sin6_addr);
            const int only = 1;
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
            length = sizeof *in6;
        }
        if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd, 64) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    void TryOpen()
    {
        const int first = Listen(AF_INET, "127.0.0.1", 0);
        if (first < 0)
            return;
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        ::getsockname(first, reinterpret_cast<sockaddr*>(&bound), &length);
        const int port = ntohs(bound.sin_port);
        const int second = Listen(AF_INET, "127.0.0.2", port);
        const int third = Listen(AF_INET6, "::1", port);
        if (second < 0 || third < 0) {
            for (int fd : {first, second, third})
                if (fd >= 0)
                    ::close(fd);
            return;
        }
        m_nPort = port;
        m_listeners = {first, second, third};
    }

    static std::string LocalAddress(int fd)
    {
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
        char text[INET6_ADDRSTRLEN] = {};
        if (local.ss_family == AF_INET)
            ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&local)->sin_addr, text, sizeof text);
        else
            ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&local)->sin6_addr, text, sizeof text);
        return text;
    }

    // Reads until the end of the head and a little body (or 2 s of silence), then answers.
    void Take(int fd)
    {
        CArrival arrival{LocalAddress(fd), {}};
        char buffer[4096];
        for (int rounds = 0; rounds < 200; ++rounds) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0)
                break;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            arrival.bytes.append(buffer, size_t(n));
            const size_t headEnd = arrival.bytes.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                // A short body (a form, a JSON message) follows the head at once or not at all.
                pollfd more{fd, POLLIN, 0};
                while (::poll(&more, 1, 50) > 0) {
                    const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                    if (got <= 0)
                        break;
                    arrival.bytes.append(buffer, size_t(got));
                }
                break;
            }
        }
        // The arrival is logged before the answer goes out: a client that has its answer finds
        // its request in the log.
        {
            std::lock_guard lock(m_mutex);
            m_arrivals.push_back(std::move(arrival));
        }
        const std::string_view answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(fd);
    }

    void Serve()
    {
        while (!m_bStop) {
            std::vector<pollfd> fds;
            for (int fd : m_listeners)
                fds.push_back({fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            for (const pollfd& p : fds) {
                if (!(p.revents & POLLIN))
                    continue;
                const int accepted = ::accept4(p.fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (accepted >= 0)
                    Take(accepted);
            }
        }
    }

    std::vector<int> m_listeners;
    int m_nPort = 0;
    std::atomic<bool> m_bStop{false};
    mutable std::mutex m_mutex;
    std::vector<CArrival> m_arrivals;
    std::thread m_thread;
};

// Sets or clears an environment variable for the life of the object.
class CScopedEnv {
public:
    CScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~CScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// No proxy from the environment unless a test sets one.
struct CNoProxyEnvironment {
    CScopedEnv a{"http_proxy", std::nullopt}, b{"HTTP_PROXY", std::nullopt}, c{"https_proxy", std::nullopt},
        d{"HTTPS_PROXY", std::nullopt}, e{"all_proxy", std::nullopt}, f{"ALL_PROXY", std::nullopt},
        g{"no_proxy", std::nullopt}, h{"NO_PROXY", std::nullopt};
};

// A client that sends the credential to `url` (the address text as the user gave it).
struct CSender {
    const char* name;
    bool bLoopbackRule;  ///< refuses a plain-http address that is not loopback
    std::function<void(const std::string& url, const std::string& proxy, const std::string& key)> send;
};

const CSender Senders[] = {
    {"openai_list_models", true,
     [](const std::string& url, const std::string& proxy, const std::string& key) {
         providers::openai::OpenAIClientOptions options;
         options.backoffFirst = 1ms;
         options.backoffCap = 1ms;
         auto client = providers::openai::OpenAIClient::New(key, url, proxy, options);
         ASSERT_TRUE(client.has_value());
         (void)runtime::BlockOn(client.value().ListModelsAsync());
     }},
    {"fetch_with_authorization", false,
     [](const std::string& url, const std::string&, const std::string& key) {
         FetchRequest request;
         request.url = url;
         request.options.headers.headers.push_back({"authorization", "Bearer " + key});
         (void)runtime::BlockOn(fetch::FetchAsync(std::move(request), 10s));
     }},
    {"mcp_http_transport", false,
     [](const std::string& url, const std::string&, const std::string& key) {
         (void)runtime::BlockOn(mcp::transport::http::ConnectHttp(url, {{"authorization", "Bearer " + key}}));
     }},
    {"oauth_token_refresh", true,
     [](const std::string& url, const std::string&, const std::string& key) {
         (void)runtime::BlockOn(auth::oauth::OauthExchangeTokensAsync({"client", url, key}));
     }},
};

// The local addresses a request to `host` (as the URL parser serializes it) may arrive at.
std::vector<std::string> AddressesOf(const std::string& host)
{
    if (host == "localhost")
        return {"127.0.0.1", "::1"};
    if (host.size() > 2 && host.front() == '[')
        return {host.substr(1, host.size() - 2)};
    return {host};
}

std::string Replace(std::string text, std::string_view key, const std::string& value)
{
    for (size_t at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, key.size(), value);
    return text;
}

// Address texts with {P} for the server's port. The parsers of the URL standard and of libcurl
// disagree on several of them ('\' ends the host for one, a user name for the other).
const char* const UrlTexts[] = {
    "http://127.0.0.1:{P}\\@127.0.0.2:{P}/v1",
    "http://localhost:{P}\\@127.0.0.2:{P}/v1",
    "http://127.0.0.1\\@127.0.0.2:{P}/v1",
    "http://127.0.0.1:{P}%5C@127.0.0.2:{P}/v1",
    "http://user:pass@127.0.0.1:{P}/v1",
    "http://127.0.0.1:{P}@127.0.0.2:{P}/v1",
    "http://[::1]:{P}/v1",
    "http://[0:0:0:0:0:0:0:1]:{P}/v1",
    "http://[::ffff:127.0.0.1]:{P}/v1",
    "http://LOCALHOST:{P}/v1",
    "http://127.1:{P}/v1",
    "http://0x7f.1:{P}/v1",
    "http://127.0.0.2:{P}/v1",
    "http://localhost.:{P}/v1",
    "http://127.0.0.1.:{P}/v1",
    "http://\xEF\xBD\x8C\xEF\xBD\x8F\xEF\xBD\x83\xEF\xBD\x81\xEF\xBD\x8C\xEF\xBD\x88\xEF\xBD\x8F\xEF\xBD\x93\xEF\xBD\x94:{P}/v1",
    "http://127\xE3\x80\x82" "0\xE3\x80\x82" "0\xE3\x80\x82" "1:{P}/v1",
    " http://127.0.0.1:{P}/v1",
    "http:\\\\127.0.0.1:{P}\\v1",
    "HTTP://127.0.0.1:{P}/v1",
};

// The decided host of a text, when the client may send to it at all: the parse of the text,
// loopback unless the client has no loopback rule (then only loopback texts are tried, so
// nothing leaves the machine).
std::optional<std::string> DecidedHost(const std::string& text)
{
    Result<url::Url> parsed = url::Url::Parse(text);
    if (!parsed.has_value() || parsed.value().Scheme() != "http" || !url::IsLoopback(parsed.value()))
        return std::nullopt;
    return parsed.value().Hostname();
}

TEST(CredentialRoutes, TheKeyReachesOnlyTheDecidedLoopbackHost)
{
    CNoProxyEnvironment environment;
    CLoggingServer server;
    ASSERT_TRUE(server.Ready());
    const std::string port = std::to_string(server.Port());
    // Each case sends a key of its own, so that a late request of an earlier case (a session
    // closed in the background) is told apart.
    int n = 0;
    for (const CSender& sender : Senders) {
        for (const char* pattern : UrlTexts) {
            const std::string text = Replace(pattern, "{P}", port);
            SCOPED_TRACE(std::string(sender.name) + " " + text);
            const std::optional<std::string> decided = DecidedHost(text);
            // Clients without a loopback rule are given only texts that name this machine.
            if (!sender.bLoopbackRule && !decided)
                continue;
            const std::string key = std::string(Key) + "-" + std::to_string(++n) + "-";
            sender.send(text, "", key);
            for (const CArrival& arrival : server.Arrivals()) {
                if (arrival.bytes.find(key) == std::string::npos)
                    continue;
                ASSERT_TRUE(decided) << "sent although the check refused it, to " << arrival.address;
                const std::vector<std::string> allowed = AddressesOf(*decided);
                EXPECT_NE(std::find(allowed.begin(), allowed.end(), arrival.address), allowed.end())
                    << "decided " << *decided << ", reached " << arrival.address;
            }
        }
    }
}

// A key for a loopback plain-http address goes directly to that address, whether the proxy
// comes from http_proxy (an empty proxy text) or is named; a request without a credential
// still follows http_proxy, so the environment is in force.
TEST(CredentialRoutes, PlainHttpCredentialsNeverGoThroughAProxy)
{
    CNoProxyEnvironment environment;
    CLoggingServer server;
    CLoggingServer proxy;
    ASSERT_TRUE(server.Ready() && proxy.Ready());
    const std::string target = "http://127.0.0.1:" + std::to_string(server.Port()) + "/v1";
    const std::string proxyUri = "http://127.0.0.1:" + std::to_string(proxy.Port());
    CScopedEnv httpProxy("http_proxy", proxyUri);

    for (const CSender& sender : Senders) {
        for (const std::string& named : {std::string(), proxyUri}) {
            SCOPED_TRACE(std::string(sender.name) + " proxy [" + named + "]");
            sender.send(target, named, std::string(Key));
        }
    }
    EXPECT_TRUE(proxy.Arrivals().empty());
    size_t direct = 0;
    for (const CArrival& arrival : server.Arrivals())
        direct += arrival.bytes.find(Key) != std::string::npos;
    EXPECT_GE(direct, 4u);  // the OpenAI client twice, fetch and the MCP transport
    // The control: without a credential an address is fetched through http_proxy.
    FetchRequest plain;
    plain.url = target + "/control";
    (void)runtime::BlockOn(fetch::FetchAsync(std::move(plain), 10s));
    ASSERT_EQ(proxy.Arrivals().size(), 1u);
    EXPECT_NE(proxy.Arrivals()[0].bytes.find("GET " + target + "/control"), std::string::npos);
    for (const CArrival& arrival : server.Arrivals())
        EXPECT_EQ(arrival.bytes.find("/control"), std::string::npos);
}

} // namespace
} // namespace api::http::testing
