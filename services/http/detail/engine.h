#pragma once
// Internals of the HTTP client: the settings record, one libcurl multi handle driven on an
// Asio strand (CEngine), and one transfer with its easy handle (CTransfer).

#include "services/http/client.h"
#include "services/http/url.h"

#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include <curl/curl.h>

#include <functional>
#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>

namespace api::http::detail {

struct CClientSettings {
    HeaderList defaultHeaders;
    bool bDecompress = true;
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::chrono::seconds> idleTimeout;
    bool bHttpsOnly = false;
    RedirectPolicy redirects = RedirectPolicy::Follow;
    ProxySettings proxy;
    bool bPool = true;
    asio::io_context* pContext = nullptr;  ///< null: the shared runtime
    std::string trustFile;                 ///< tests only: a CA file in place of the system bundle
};

/// What failed, in the client's terms; becomes an api::Error at the client's boundary.
enum class FailureStage : uint8_t { Builder, Send, Body, Decode, Redirect };

struct CFailure {
    FailureStage stage = FailureStage::Send;
    bool bTimeout = false;
    bool bConnect = false;
    std::string url;  ///< redacted already
    std::vector<std::string> causes;
    /// The connection was closed, reset or cut off mid-answer (tags the first cause).
    bool bConnectionLost = false;
};

/// The client's error value: "error sending request for url (...)" and its causes.
Error MakeClientError(const CFailure& failure);

/// One step of a transfer handed to the reading side.
struct CDelivery {
    uint16_t nStatus = 0;
    HeaderList headers;
    std::string url;
    std::string data;
    bool bEnd = false;
    std::optional<CFailure> failure;
};

class CTransfer;

class CEngine : public std::enable_shared_from_this<CEngine> {
public:
    explicit CEngine(asio::io_context& context);
    ~CEngine();
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    using Strand = asio::strand<asio::io_context::executor_type>;
    Strand& GetStrand() noexcept { return m_strand; }

    // All of these run on the strand.
    void Add(const std::shared_ptr<CTransfer>& transfer);
    void Remove(CTransfer* transfer);
    /// Lets libcurl run the timers and sockets it asked for (after a pause ends).
    void Kick();
    /// Serves the transfer's reader once the current round of libcurl work ends, so one
    /// hand-over carries everything that round read.
    void Touch(const std::shared_ptr<CTransfer>& transfer);
    /// libcurl's close-socket callback: forgets the descriptor, then closes it.
    static int OnCloseSocket(void* clientp, curl_socket_t fd);

private:
    struct CSocket {
        explicit CSocket(asio::io_context& context) : desc(context) {}
        asio::posix::stream_descriptor desc;
        curl_socket_t fd = CURL_SOCKET_BAD;
        int wanted = 0;
        bool bReadPending = false;
        bool bWritePending = false;
        bool bClosed = false;
    };

    static int OnSocket(CURL* easy, curl_socket_t fd, int what, void* userp, void* socketp);
    static int OnTimer(CURLM* multi, long timeoutMs, void* userp);

    void Watch(const std::shared_ptr<CSocket>& socket);
    void Forget(const std::shared_ptr<CSocket>& socket);
    void Act(curl_socket_t fd, int flags);
    void CollectDone();

    asio::io_context& m_context;
    Strand m_strand;
    asio::steady_timer m_timer;
    CURLM* m_pMulti = nullptr;
    std::map<curl_socket_t, std::shared_ptr<CSocket>> m_sockets;
    std::unordered_map<CTransfer*, std::shared_ptr<CTransfer>> m_active;
    std::vector<std::shared_ptr<CTransfer>> m_touched;
};

/// One request attempt: its easy handle, the head and body as they arrive, and the one
/// waiting reader. Its state is touched only on the engine's strand.
class CTransfer : public std::enable_shared_from_this<CTransfer> {
public:
    enum class Want : uint8_t { Head, Whole, Chunk };

    CTransfer(std::shared_ptr<CEngine> engine, std::string redactedUrl);
    ~CTransfer();
    CTransfer(const CTransfer&) = delete;
    CTransfer& operator=(const CTransfer&) = delete;

    /// Sets up the easy handle for `target`, the parse of `request.url` on which the client
    /// decided; libcurl is given that parse's serialization and must read the same scheme,
    /// user, host and port from it. A failure is a builder failure.
    std::optional<CFailure> Prepare(const CClientSettings& settings, const Request& request, const url::Url& target,
                                    bool bCrossOrigin, std::chrono::milliseconds remaining);

    /// Waits for the head or the whole body (up to `cap` bytes); Want::Chunk switches the
    /// transfer to streaming and completes at once.
    asio::awaitable<CDelivery> Next(Want want, size_t cap = 0);

    // Streaming: the body goes through a mailbox that the reader empties without a trip
    // to the engine's strand; only a paused transfer is resumed there.
    bool Streaming() const noexcept { return m_bStreaming.load(std::memory_order_acquire); }
    /// Takes what the mailbox holds (data, or the end with its failure); false when empty.
    bool TakeMail(CDelivery& delivery);
    /// Completes when the mailbox has something.
    asio::awaitable<void> WaitMail();
    /// Stops the transfer; called when its response is dropped.
    void Abandon();

    // Called by the engine on its strand.
    CURL* Easy() const noexcept { return m_pEasy; }
    void OnDone(CURLcode code);
    /// Hands the waiting reader what it waits for, when it is there.
    void Serve();

private:
    using Waiter = std::function<void(CDelivery)>;

    static size_t OnHeader(char* data, size_t size, size_t count, void* userp);
    static size_t OnWrite(char* data, size_t size, size_t count, void* userp);
    static int OnProgress(void* clientp, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow);

    void Arm(Want want, size_t cap, Waiter waiter);
    void StartStreaming();
    void EndMail();
    void ResumeStreaming();
    void Touch();
    void ReserveForBody();
    void Resume();
    CFailure FailureOf(CURLcode code) const;
    CDelivery HeadDelivery() const;

    std::shared_ptr<CEngine> m_pEngine;
    CURL* m_pEasy = nullptr;
    CURLU* m_pUrl = nullptr;  ///< the address libcurl sends to
    curl_slist* m_pHeaderList = nullptr;
    curl_mime* m_pMime = nullptr;
    std::string m_body;
    std::string m_url;
    char m_errorText[CURL_ERROR_SIZE] = {};

    bool m_bStarted = false;
    bool m_bHeadDone = false;
    bool m_bDone = false;
    bool m_bPaused = false;
    bool m_bWasPaused = false;  ///< paused by OnWrite at least once (libcurl then buffers)
    std::chrono::seconds m_idleLimit{0};  ///< 0: none
    std::chrono::steady_clock::time_point m_lastMove;
    curl_off_t m_moved = -1;    ///< bytes received and sent when one last moved
    bool m_bIdle = false;       ///< ended by the idle limit
    bool m_bTooLarge = false;
    bool m_bTouched = false;
    CURLcode m_code = CURLE_OK;
    uint16_t m_nStatus = 0;
    HeaderList m_headers;

    Want m_mode = Want::Head;
    size_t m_cap = 0;
    std::string m_buffer;
    Want m_waitFor = Want::Head;
    Waiter m_waiter;

    std::atomic<bool> m_bStreaming{false};
    std::mutex m_mailMutex;  // guards the members below, shared with the reader
    std::string m_mail;
    bool m_bMailEnd = false;
    bool m_bMailPaused = false;
    std::optional<CFailure> m_mailFailure;
    std::function<void()> m_mailWaiter;
};

/// Headers whose value is a credential: a request that carries one over plain http never
/// goes through a proxy.
inline constexpr std::string_view CredentialHeaders[] = {"authorization", "cookie", "x-api-key", "x-goog-api-key",
                                                         "api-key"};
/// True for a credential header with a secret in it ("Bearer " alone, an empty key, has none).
bool IsCredentialHeader(std::string_view name, std::string_view value) noexcept;

/// Lower-case scheme of an absolute URL, empty when it does not parse.
std::string SchemeOf(std::string_view url);

} // namespace api::http::detail
