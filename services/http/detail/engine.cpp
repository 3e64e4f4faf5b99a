/*
 * Runs HTTP transfers by driving libcurl's multi socket interface from an asio io_context. The
 * engine turns libcurl's socket and timer callbacks into asio waits, feeds each event back through
 * Act, then collects finished transfers and serves waiting readers. A transfer is configured by
 * Prepare, started by its first Head or Whole wait, and hands over the head, the whole body, or a
 * stream. Engine and libcurl state is touched on one strand; a streamed body crosses to the reader
 * through a mailbox guarded by a mutex. Chunk waits do not start a transfer, so another wait has
 * to come first.
 */
#include "services/http/detail/engine.h"

#include "services/http/kinds.h"
#include "services/http/redact.h"
#include "services/runtime/sockets.h"

#include <asio/async_result.hpp>
#include <asio/bind_executor.hpp>
#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace api::http::detail {

namespace {

// libcurl's sockets are close-on-exec like every other socket of the services.
curl_socket_t OpenCurlSocket(void*, curlsocktype, curl_sockaddr* address)
{
    // Returning CURL_SOCKET_BAD makes libcurl treat the socket as not opened, so the connection
    // attempt fails instead of using a negative descriptor.
    const int fd = runtime::OpenSocket(address->family, address->socktype, address->protocol);
    return fd < 0 ? CURL_SOCKET_BAD : fd;
}

// Unread chunk bytes past which a streamed transfer pauses.
constexpr size_t StreamHighWater = size_t(1) << 20;
// libcurl's receive buffer per transfer.
constexpr size_t ReceiveBufferBytes = size_t(128) << 10;

// Every engine constructor calls this, and call_once lets exactly one of them initialise libcurl
// while concurrent callers wait for it to finish. A failed start ends the process, so later code
// never runs against an uninitialised library.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            std::fputs("Orvane services: libcurl failed to start\n", stderr);
            std::abort();
        }
    });
}

// Since this never returns, a caller can use the handle it checked right afterwards without
// another branch.
[[noreturn]] void StopCurlFault(const char* what)
{
    std::fprintf(stderr, "Orvane services: libcurl refused %s\n", what);
    std::fflush(stderr);
    std::abort();
}

// Picks out the codes that mean no usable connection was made: name lookup, connect, TLS setup and
// proxy handshake. FailureOf consults it only while no response head has arrived, because the same
// failure later belongs to the body.
bool IsConnectCode(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_PROXY:
        return true;
    default:
        return false;
    }
}

// Polls with a zero timeout, so it never blocks the strand. A hang-up or error without POLLIN
// counts as not readable and is left to the next reactor wait.
bool Readable(curl_socket_t fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

// Returns a view into the caller's text, so that text must outlive the result. Line ends are
// stripped only at the back, where a raw header line carries its "\r\n"; a line holding nothing
// else comes out empty, which is how OnHeader sees the end of a head.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// Folds only A to Z, independent of the locale, which is what header names and scheme words need.
// Bytes outside ASCII have to match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z')
            y = y - 'A' + 'a';
        if (x != y)
            return false;
    }
    return true;
}

bool HasHeader(const HeaderList& headers, std::string_view name)
{
    for (const auto& header : headers)
        if (EqualsNoCase(header.first, name))
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// URL helpers: every decision of the client reads the URL with the project's parser, the same
// parse whose serialization libcurl is given.

std::string SchemeOf(std::string_view url)
{
    // A URL that does not parse gives an empty scheme rather than an error, so a comparison with
    // "https" simply fails.
    Result<url::Url> parsed = url::Url::Parse(url);
    return parsed.has_value() ? parsed.value().Scheme() : std::string();
}

// True when the header is one of CredentialHeaders and really carries something. "Bearer abc" is
// reduced to "abc" and counts; "Bearer " is trimmed to "Bearer", matches the scheme by length
// alone and leaves nothing, so it does not. A value with another scheme, or "Bearerabc" without
// the space, is judged as a whole and counts when not empty.
bool IsCredentialHeader(std::string_view name, std::string_view value) noexcept
{
    bool bNamed = false;
    for (std::string_view credential : CredentialHeaders)
        bNamed = bNamed || EqualsNoCase(name, credential);
    if (!bNamed)
        return false;
    // "Bearer " with nothing after it (an empty key) carries no secret.
    value = Trim(value);
    for (std::string_view scheme : {"bearer", "basic"}) {
        if (value.size() >= scheme.size() && EqualsNoCase(value.substr(0, scheme.size()), scheme) &&
            (value.size() == scheme.size() || value[scheme.size()] == ' ')) {
            value = Trim(value.substr(scheme.size()));
            break;
        }
    }
    return !value.empty();
}

// ---------------------------------------------------------------------------------------------
// Errors

Error MakeClientError(const CFailure& failure)
{
    std::string text;
    std::string_view kind = KindClientOther;
    switch (failure.stage) {
    case FailureStage::Builder: text = "builder error"; break;
    case FailureStage::Send: text = "error sending request"; break;
    case FailureStage::Body: text = "request or response body error"; kind = KindClientBody; break;
    case FailureStage::Decode: text = "error decoding response body"; kind = KindClientDecode; break;
    case FailureStage::Redirect: text = "error following redirect"; break;
    }
    // A timeout outranks a connection failure, and both outrank the kind chosen by the stage. A
    // connect that timed out with both flags set is therefore reported as a timeout.
    if (failure.bTimeout)
        kind = KindClientTimeout;
    else if (failure.bConnect)
        kind = KindClientConnect;
    if (!failure.url.empty())
        text += " for url (" + failure.url + ")";
    Error error;
    bool bFirst = true;
    // Errors wrap from the inside out, so the causes are walked backwards. With causes {A, B}, B
    // is made first, A wraps it, and the stage text wraps A. The connection-lost tag goes on the
    // first cause in the list, here A, which is the last one the loop reaches.
    for (auto it = failure.causes.rbegin(); it != failure.causes.rend(); ++it) {
        const bool bTagged = failure.bConnectionLost && it + 1 == failure.causes.rend();
        const std::string causeKind = bTagged ? std::string(KindCauseConnectionLost) : std::string();
        error = bFirst ? Error(*it, causeKind) : Error(*it, std::move(error), causeKind);
        bFirst = false;
    }
    // Without causes there is no inner error to wrap, so the stage text stands alone.
    if (bFirst)
        return Error(std::move(text), std::string(kind));
    return Error(std::move(text), std::move(error), std::string(kind));
}

// ---------------------------------------------------------------------------------------------
// CEngine

CEngine::CEngine(asio::io_context& context)
    : m_context(context), m_strand(asio::make_strand(context)), m_timer(context)
{
    GlobalInit();
    m_pMulti = curl_multi_init();
    if (!m_pMulti)
        StopCurlFault("a multi handle");
    // The multi handle's wake-up socket pair is made without close-on-exec: no child started
    // from now on may inherit it (nor any other descriptor a library left open so).
    runtime::MarkAllCloseOnExec();
    curl_multi_setopt(m_pMulti, CURLMOPT_SOCKETFUNCTION, &CEngine::OnSocket);
    curl_multi_setopt(m_pMulti, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_pMulti, CURLMOPT_TIMERFUNCTION, &CEngine::OnTimer);
    curl_multi_setopt(m_pMulti, CURLMOPT_TIMERDATA, this);
}

// The order matters: cleanup still calls back into this object, so m_sockets and the timer must be
// alive while it runs. What is left in the map afterwards is released without closing, as the
// descriptors belong to libcurl.
CEngine::~CEngine()
{
    // Every transfer holds the engine, so none is active here; cleanup closes the pooled
    // connections through OnCloseSocket.
    curl_multi_cleanup(m_pMulti);
    for (auto& [fd, socket] : m_sockets)
        Forget(socket);
}

// While a transfer is in m_active the engine owns it and the transfer owns the engine. That cycle
// keeps both alive without a reader, and only Remove breaks it. Adding alone moves no data; Arm
// follows with Kick.
void CEngine::Add(const std::shared_ptr<CTransfer>& transfer)
{
    m_active.emplace(transfer.get(), transfer);
    if (curl_multi_add_handle(m_pMulti, transfer->Easy()) != CURLM_OK)
        StopCurlFault("to add a transfer");
}

// Does nothing for a transfer that is not active, so it may be called again after completion. The
// reference taken out of the map keeps the easy handle valid until libcurl has let go of it. It
// may be the last one, so callers that use the transfer afterwards hold their own.
void CEngine::Remove(CTransfer* transfer)
{
    auto it = m_active.find(transfer);
    if (it == m_active.end())
        return;
    auto keep = std::move(it->second);
    m_active.erase(it);
    curl_multi_remove_handle(m_pMulti, transfer->Easy());
}

// Tells libcurl to look at its timers at once, which starts a newly added transfer and moves an
// unpaused one on without waiting for a socket event.
void CEngine::Kick()
{
    Act(CURL_SOCKET_TIMEOUT, 0);
}

// Called from within libcurl callbacks, where serving would be too early; Act works through the
// list once libcurl has returned.
void CEngine::Touch(const std::shared_ptr<CTransfer>& transfer)
{
    m_touched.push_back(transfer);
}

// libcurl calls this whenever its interest in a descriptor changes. The first call for a
// descriptor wraps it in an asio object, later ones only change the wanted directions, and Watch
// then arms what is missing.
int CEngine::OnSocket(CURL*, curl_socket_t fd, int what, void* userp, void*)
{
    auto* self = static_cast<CEngine*>(userp);
    auto it = self->m_sockets.find(fd);
    if (what == CURL_POLL_REMOVE) {
        // Forget the descriptor without closing it: libcurl closes its own sockets, some of
        // them without our close callback.
        if (it != self->m_sockets.end()) {
            self->Forget(it->second);
            self->m_sockets.erase(it);
        }
        return 0;
    }
    std::shared_ptr<CSocket> socket;
    if (it == self->m_sockets.end()) {
        // Sockets libcurl did not open through OpenCurlSocket (a name lookup's socket pair)
        // are close-on-exec too from the moment it hands them over.
        runtime::MarkCloseOnExec(fd);
        socket = std::make_shared<CSocket>(self->m_context);
        asio::error_code ec;
        socket->desc.assign(fd, ec);
        // Not entered in m_sockets yet, so nothing has to be undone; -1 reports the failure to
        // libcurl.
        if (ec)
            return -1;
        socket->fd = fd;
        self->m_sockets.emplace(fd, socket);
    } else {
        socket = it->second;
    }
    socket->wanted = what;
    self->Watch(socket);
    return 0;
}

// The asio object has to let go before the close: once closed, the number can be reused for a new
// connection, which must not find the old entry in m_sockets.
int CEngine::OnCloseSocket(void* clientp, curl_socket_t fd)
{
    auto* self = static_cast<CEngine*>(clientp);
    auto it = self->m_sockets.find(fd);
    if (it == self->m_sockets.end())
        return ::close(fd);
    self->Forget(it->second);
    self->m_sockets.erase(it);
    return ::close(fd);
}

// Waits already queued still hold the CSocket and run later; bClosed makes them return without
// acting on a descriptor number that may by then belong to another connection. release() gives up
// ownership, so destroying the asio object does not close the descriptor.
void CEngine::Forget(const std::shared_ptr<CSocket>& socket)
{
    socket->bClosed = true;
    socket->wanted = 0;
    asio::error_code ignored;
    socket->desc.cancel(ignored);
    socket->desc.release();
}

// libcurl keeps one timer per multi handle: a negative timeout deletes it and any other replaces
// it. Setting a new expiry cancels the pending wait, whose handler then sees an error and returns.
// Even a timeout of 0 goes through asio, because libcurl must not be re-entered from its own
// callback.
int CEngine::OnTimer(CURLM*, long timeoutMs, void* userp)
{
    auto* self = static_cast<CEngine*>(userp);
    if (timeoutMs < 0) {
        self->m_timer.cancel();
        return 0;
    }
    self->m_timer.expires_after(std::chrono::milliseconds(timeoutMs));
    // A weak pointer, so that a pending timer does not keep an otherwise unused engine alive.
    std::weak_ptr<CEngine> weak = self->weak_from_this();
    self->m_timer.async_wait(asio::bind_executor(self->m_strand, [weak](const asio::error_code& ec) {
        if (ec)
            return;
        if (auto engine = weak.lock())
            engine->Act(CURL_SOCKET_TIMEOUT, 0);
    }));
    return 0;
}

// Keeps at most one outstanding wait per direction. asio waits fire once, so the handler calls
// Watch again after acting. The wanted value is tested as bits: CURL_POLL_INOUT is 3, which covers
// CURL_POLL_IN (1) and CURL_POLL_OUT (2), and arms both.
void CEngine::Watch(const std::shared_ptr<CSocket>& socket)
{
    std::weak_ptr<CEngine> weak = weak_from_this();
    auto arm = [&](asio::posix::descriptor_base::wait_type type, int flag, bool& bPending) {
        // A wait that is still pending from an earlier interest is reused; arming a second one
        // would report the same readiness twice.
        if (!(socket->wanted & flag) || bPending || socket->bClosed)
            return;
        bPending = true;
        socket->desc.async_wait(type, asio::bind_executor(m_strand, [weak, socket, flag](const asio::error_code& ec) {
            (flag == CURL_POLL_IN ? socket->bReadPending : socket->bWritePending) = false;
            // Interest can vanish between arming and firing. The handler then ends without a new
            // wait, and the next OnSocket call arms one when libcurl wants the direction again.
            if (ec == asio::error::operation_aborted || socket->bClosed)
                return;
            auto engine = weak.lock();
            if (!engine || !(socket->wanted & flag))
                return;
            if (ec) {
                // The descriptor cannot be watched: let libcurl fail the transfer now
                // rather than at its time limit.
                engine->Act(socket->fd, CURL_CSELECT_ERR);
                return;
            }
            // Act can close this socket or change what is wanted, so both are checked again before
            // every further read. The limit of 32 rounds lets other work on the strand run even
            // when one connection never runs dry.
            engine->Act(socket->fd, flag == CURL_POLL_IN ? CURL_CSELECT_IN : CURL_CSELECT_OUT);
            // While data keeps coming, read on here rather than going back through the
            // reactor for every buffer.
            for (int round = 0; flag == CURL_POLL_IN && round < 32; ++round) {
                if (socket->bClosed || !(socket->wanted & CURL_POLL_IN) || !Readable(socket->fd))
                    break;
                engine->Act(socket->fd, CURL_CSELECT_IN);
            }
            engine->Watch(socket);
        }));
    };
    arm(asio::posix::descriptor_base::wait_read, CURL_POLL_IN, socket->bReadPending);
    arm(asio::posix::descriptor_base::wait_write, CURL_POLL_OUT, socket->bWritePending);
}

// The single entry into libcurl's event handling, to be called on the strand and never from a
// libcurl callback. Finished transfers are collected before touched ones are served, so an answer
// whose head and body end in the same step reaches a Head waiter as one delivery with bEnd set.
void CEngine::Act(curl_socket_t fd, int flags)
{
    // Finishing the last transfer can drop the last outside reference to the engine; this one
    // keeps it alive to the end of the call.
    auto keep = shared_from_this();
    int running = 0;
    curl_multi_socket_action(m_pMulti, fd, flags, &running);
    CollectDone();
    std::vector<std::shared_ptr<CTransfer>> touched;
    // Swapped out first, so a Touch made while serving goes into a fresh list instead of changing
    // the one being walked.
    touched.swap(m_touched);
    for (auto& transfer : touched)
        transfer->Serve();
}

void CEngine::CollectDone()
{
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m_pMulti, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CTransfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        // The result is copied out before Remove, because taking the handle off the multi handle
        // invalidates the message.
        const CURLcode code = message->data.result;
        auto it = m_active.find(transfer);
        if (it == m_active.end())
            continue;
        // Remove drops the map's reference, and OnDone still needs the transfer.
        auto keep = it->second;
        Remove(transfer);
        keep->OnDone(code);
    }
}

// ---------------------------------------------------------------------------------------------
// CTransfer

CTransfer::CTransfer(std::shared_ptr<CEngine> engine, std::string redactedUrl)
    : m_pEngine(std::move(engine)), m_url(std::move(redactedUrl))
{
    m_pEasy = curl_easy_init();
    if (!m_pEasy)
        StopCurlFault("an easy handle");
}

// The easy handle goes first because it refers to the URL, header list and form freed after it.
// Those three may still be null when Prepare ended early or never needed them; their free
// functions accept that.
CTransfer::~CTransfer()
{
    curl_easy_cleanup(m_pEasy);
    curl_url_cleanup(m_pUrl);
    curl_slist_free_all(m_pHeaderList);
    curl_mime_free(m_pMime);
}

// Sets up the easy handle for one request and returns nothing on success, or a Builder failure
// before anything is sent. Running out of memory for the URL handle or a header throws instead.
// Strings given to curl_easy_setopt are copied, except the body.
std::optional<CFailure> CTransfer::Prepare(const CClientSettings& settings, const Request& request,
                                           const url::Url& target, bool bCrossOrigin,
                                           std::chrono::milliseconds remaining)
{
    CURL* e = m_pEasy;
    auto fail = [&](std::string cause) {
        CFailure failure;
        failure.stage = FailureStage::Builder;
        failure.url = m_url;
        failure.causes.push_back(std::move(cause));
        return failure;
    };
    // libcurl gets the serialization of the parse the client decided on, and must read from
    // it the same scheme, user, host and port; anything else would send the request (and its
    // credentials) somewhere the decision never looked at.
    m_pUrl = curl_url();
    if (!m_pUrl)
        throw std::bad_alloc();
    if (curl_url_set(m_pUrl, CURLUPART_URL, target.Href().c_str(), 0) != CURLUE_OK)
        return fail("invalid URL");
    // A component that is absent reads as an empty string, so a URL without a user compares equal
    // to an empty Username().
    const auto part = [&](CURLUPart which, unsigned flags = 0) {
        char* text = nullptr;
        if (curl_url_get(m_pUrl, which, &text, flags) != CURLUE_OK)
            return std::string();
        std::string out(text);
        curl_free(text);
        return out;
    };
    // Both sides are compared with the default port filled in: for an https URL that names no
    // port, libcurl's answer "443" has to equal the parser's default.
    const std::optional<uint16_t> port = target.Port() ? target.Port() : url::Url::DefaultPort(target.Scheme());
    if (part(CURLUPART_SCHEME) != target.Scheme() || part(CURLUPART_HOST) != target.Hostname() ||
        part(CURLUPART_PORT, CURLU_DEFAULT_PORT) != (port ? std::to_string(*port) : std::string()) ||
        part(CURLUPART_USER) != target.Username() || part(CURLUPART_PASSWORD) != target.Password())
        return fail("the address reads differently to the HTTP library");
    if (curl_easy_setopt(e, CURLOPT_CURLU, m_pUrl) != CURLE_OK)
        return fail("invalid URL");
    const char* protocols = settings.bHttpsOnly ? "https" : "http,https";
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    // libcurl follows no redirect itself; a 3xx answer arrives as an ordinary head. Each further
    // hop can thus go through its own Prepare, with bCrossOrigin deciding which headers may travel
    // along.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for timeouts, which would be unsound in a process with
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, m_errorText);
    // CollectDone reads this pointer back to find the transfer that belongs to a finished easy
    // handle.
    curl_easy_setopt(e, CURLOPT_PRIVATE, this);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CTransfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CTransfer::OnWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &OpenCurlSocket);
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &CEngine::OnCloseSocket);
    // The engine, not the transfer, is the callback's data: a pooled connection can outlive the
    // transfer that opened it and is closed later.
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, m_pEngine.get());
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Larger reads mean fewer hand-overs to the reading thread.
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, long(ReceiveBufferBytes));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.trustFile.empty())
        curl_easy_setopt(e, CURLOPT_CAINFO, settings.trustFile.c_str());
    if (settings.bDecompress)
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, std::string(AcceptEncodingValue).c_str());
    if (settings.connectTimeout)
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(settings.connectTimeout->count()));
    // Zero or less leaves the transfer without an overall time limit.
    if (remaining.count() > 0)
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(remaining.count()));
    if (settings.idleTimeout) {
        // No byte moved in either direction for the whole period: the peer has gone silent.
        // (libcurl's low-speed check averages, so a slow trickle would fail it.)
        m_idleLimit = *settings.idleTimeout;
        // The idle clock starts here, so time spent connecting without any byte moving counts as
        // well.
        m_lastMove = std::chrono::steady_clock::now();
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &CTransfer::OnProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
        // The low-speed check is kept only for its effect of waking the transfer every second
        // while it is slow, which runs OnProgress; its own limit is never reached.
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 365L * 24 * 3600);
    }
    // Without pooling the transfer neither takes a connection left by another one nor leaves its
    // own behind.
    if (!settings.bPool) {
        curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    }
    switch (settings.proxy.mode) {
    case ProxyMode::System:
        break;  // libcurl reads the proxy variables of the environment
    case ProxyMode::None:
        curl_easy_setopt(e, CURLOPT_PROXY, "");
        break;
    case ProxyMode::Explicit:
        curl_easy_setopt(e, CURLOPT_PROXY, settings.proxy.uri.c_str());
        curl_easy_setopt(e, CURLOPT_NOPROXY, "");
        if (!settings.proxy.user.empty() || !settings.proxy.password.empty()) {
            curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, settings.proxy.user.c_str());
            curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, settings.proxy.password.c_str());
        }
        break;
    }

    // Headers: the client's defaults unless the request names them; across origins only the
    // user agent survives, and no caller header at all.
    HeaderList headers;
    // Names are compared without regard to case: a default "Accept" gives way to the request's
    // "accept", and only the latter is sent. Without this both lines would go out.
    for (const auto& header : settings.defaultHeaders) {
        if (bCrossOrigin && !EqualsNoCase(header.first, "user-agent"))
            continue;
        if (!bCrossOrigin && HasHeader(request.headers, header.first))
            continue;
        headers.push_back(header);
    }
    if (!bCrossOrigin)
        headers.insert(headers.end(), request.headers.begin(), request.headers.end());
    for (const auto& [name, value] : headers) {
        // A line break inside a name or value would start another header line on the wire, and a
        // colon would move the end of the name.
        if (name.find_first_of(":\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
            return fail("invalid header");
        // libcurl reads "Name:" as an order to drop that header and "Name;" as the header with no
        // value. An empty X-Trace is therefore passed as "X-Trace;".
        std::string line = name + (value.empty() ? ";" : ": " + value);
        curl_slist* next = curl_slist_append(m_pHeaderList, line.c_str());
        if (!next)
            throw std::bad_alloc();
        m_pHeaderList = next;
    }
    // Removes the "Expect: 100-continue" libcurl may add to larger bodies, which would hold the
    // body back until the server answers or a wait runs out.
    if (curl_slist* next = curl_slist_append(m_pHeaderList, "Expect:"))
        m_pHeaderList = next;
    // A credential in clear goes to the host decided on and to nobody between: no proxy,
    // whether named by the settings or by the environment. Over https a proxy sees nothing.
    bool bCredential = request.bSecretBody || !target.Username().empty() || !target.Password().empty();
    for (const auto& header : headers)
        bCredential = bCredential || IsCredentialHeader(header.first, header.second);
    if (bCredential && target.Scheme() != "https") {
        curl_easy_setopt(e, CURLOPT_PROXY, "");
        curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
    }
    // libcurl would label a plain body as a form; a body goes out with the caller's type or none.
    // A form keeps the multipart type libcurl writes with its boundary.
    if (!std::holds_alternative<Form>(request.body) && !HasHeader(headers, "content-type"))
        if (std::holds_alternative<std::string>(request.body) || request.method == "POST" ||
            request.method == "PUT" || request.method == "PATCH")
            if (curl_slist* next = curl_slist_append(m_pHeaderList, "Content-Type:"))
                m_pHeaderList = next;
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, m_pHeaderList);

    // Method and body.
    const std::string& method = request.method;
    if (const auto* bytes = std::get_if<std::string>(&request.body)) {
        // libcurl keeps only a pointer to POSTFIELDS, so the bytes are copied into a member that
        // lives as long as the handle. The explicit size lets a body contain zero bytes.
        m_body = *bytes;
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, m_body.data());
    } else if (const auto* form = std::get_if<Form>(&request.body)) {
        // curl_mime_data copies each part, so the form need not outlive this call and no member
        // copy is made.
        m_pMime = curl_mime_init(e);
        for (const auto& part : form->parts) {
            curl_mimepart* p = curl_mime_addpart(m_pMime);
            curl_mime_name(p, part.name.c_str());
            curl_mime_data(p, part.data.data(), part.data.size());
            if (!part.fileName.empty())
                curl_mime_filename(p, part.fileName.c_str());
            if (!part.contentType.empty())
                curl_mime_type(p, part.contentType.c_str());
        }
        curl_easy_setopt(e, CURLOPT_MIMEPOST, m_pMime);
    } else if (method == "POST" || method == "PUT" || method == "PATCH") {
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
    }
    // The body options above already turn the request into a POST, so any other method has to be
    // named. GET with a body and DELETE without one both set CUSTOMREQUEST; a plain GET and POST
    // need nothing. HEAD uses NOBODY, because a mere change of the method name would leave libcurl
    // waiting for a body.
    if (method == "HEAD")
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    else if (method != "GET" || !std::holds_alternative<std::monostate>(request.body))
        if (method != "POST")
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    return std::nullopt;
}

// Suspends the calling coroutine until the transfer has what it wants. The wait is registered on
// the engine's strand, while the coroutine resumes on its own executor.
asio::awaitable<CDelivery> CTransfer::Next(Want want, size_t cap)
{
    // A plain function, not a coroutine: the operation itself is the awaitable.
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(CDelivery)>(
        [self = shared_from_this(), want, cap](auto handler) {
            using THandler = decltype(handler);
            // The completion handler can only be moved, so it sits behind a shared pointer to let
            // the waiter be stored and copied.
            auto shared = std::make_shared<THandler>(std::move(handler));
            Waiter waiter = [shared](CDelivery delivery) {
                auto executor = asio::get_associated_executor(*shared);
                // Posted, never called directly: waiters fire while the strand is in the middle of
                // transfer work, and resumed reader code must not run inside it.
                asio::post(executor, [shared, delivery = std::move(delivery)]() mutable {
                    (*shared)(std::move(delivery));
                });
            };
            asio::dispatch(self->m_pEngine->GetStrand(), [self, want, cap, waiter = std::move(waiter)]() mutable {
                self->Arm(want, cap, std::move(waiter));
            });
        },
        asio::use_awaitable);
}

// Ends the transfer without telling anybody: the waiter is dropped first, then libcurl lets go of
// the handle. Setting m_bDone makes a Resume or ResumeStreaming that is already queued do nothing.
void CTransfer::Abandon()
{
    auto self = shared_from_this();
    asio::dispatch(m_pEngine->GetStrand(), [self]() {
        self->m_waiter = nullptr;
        if (!self->m_bDone)
            self->m_pEngine->Remove(self.get());
        self->m_bDone = true;
    });
}

// Runs on the strand and registers the single waiter; a later one replaces it. Chunk merely
// switches to the mailbox and answers at once with an empty delivery, after which the reader uses
// TakeMail and WaitMail.
void CTransfer::Arm(Want want, size_t cap, Waiter waiter)
{
    if (want == Want::Chunk) {
        StartStreaming();
        waiter(CDelivery{});
        return;
    }
    m_waiter = std::move(waiter);
    m_waitFor = want;
    // A Head wait leaves the mode alone. Whole has to set mode and cap before Resume, because
    // unpausing can run OnWrite immediately and it must already apply the cap.
    if (want != Want::Head) {
        m_mode = want;
        m_cap = cap;
    }
    if (!m_bStarted) {
        m_bStarted = true;
        m_pEngine->Add(shared_from_this());
        m_pEngine->Kick();
        return;
    }
    // Bytes that came in before the cap was known are checked here: with 1500 buffered and a cap
    // of 1000 the transfer ends now. Remove comes first because the handle may still be active.
    if (want == Want::Whole && m_buffer.size() > m_cap) {
        m_bTooLarge = true;
        m_pEngine->Remove(this);
        OnDone(CURLE_WRITE_ERROR);
        return;
    }
    // What is wanted may already be there, and no further event would announce it. Resume then
    // lets the rest of a paused body arrive.
    Serve();
    Resume();
}

void CTransfer::Resume()
{
    if (!m_bPaused || m_bDone)
        return;
    // Cleared before the unpause, since OnWrite may run within that call and set it again.
    m_bPaused = false;
    // Unpausing hands libcurl's held data to OnWrite at once; when that refuses it (a body over
    // its cap), the transfer ends here rather than finishing later as if whole.
    const CURLcode flushed = curl_easy_pause(m_pEasy, CURLPAUSE_CONT);
    if (flushed != CURLE_OK) {
        auto self = shared_from_this();
        m_pEngine->Remove(this);
        OnDone(flushed);
        return;
    }
    m_pEngine->Kick();
}

// Copies the headers rather than moving them, so the transfer keeps its own list.
CDelivery CTransfer::HeadDelivery() const
{
    CDelivery delivery;
    delivery.nStatus = m_nStatus;
    delivery.headers = m_headers;
    char* effective = nullptr;
    curl_easy_getinfo(m_pEasy, CURLINFO_EFFECTIVE_URL, &effective);
    delivery.url = effective ? effective : "";
    return delivery;
}

// Hands the waiting reader what it waits for, when it is there.
void CTransfer::Serve()
{
    m_bTouched = false;
    if (!m_waiter)
        return;
    CDelivery delivery;
    switch (m_waitFor) {
    case Want::Head:
        // A transfer that failed after its head still delivers the head without a failure; the
        // error shows up at the next wait, for Whole or through the mailbox.
        if (m_bHeadDone) {
            delivery = HeadDelivery();
            if (m_bDone && m_code == CURLE_OK) {
                // A short answer came whole: its body travels with the head.
                delivery.data = std::move(m_buffer);
                m_buffer.clear();
                delivery.bEnd = true;
            }
        } else if (m_bDone) {
            // Ending cleanly without a head is still a failure for someone waiting for one.
            delivery.failure = FailureOf(m_code == CURLE_OK ? CURLE_GOT_NOTHING : m_code);
        } else {
            return;
        }
        break;
    case Want::Whole:
        if (!m_bDone)
            return;
        if (m_code != CURLE_OK)
            delivery.failure = FailureOf(m_code);
        else
            delivery.data = std::move(m_buffer);
        delivery.bEnd = true;
        break;
    case Want::Chunk:
        return;  // streamed bodies go through the mailbox
    }
    // Taken out of the member before the call, so the transfer is already free for the next wait.
    Waiter waiter = std::move(m_waiter);
    m_waiter = nullptr;
    waiter(std::move(delivery));
}

// Hands what was buffered so far to the mailbox, so the stream begins with the first body byte. A
// pause moves along with it: the buffer pauses only at 1 MiB, so the mailbox is not empty then,
// and the first TakeMail resumes the transfer.
void CTransfer::StartStreaming()
{
    m_mode = Want::Chunk;
    {
        std::lock_guard lock(m_mailMutex);
        m_mail = std::move(m_buffer);
        m_bMailPaused = m_bPaused;
    }
    m_buffer = std::string();
    m_bPaused = false;
    m_bStreaming.store(true, std::memory_order_release);
    // OnDone ran before streaming was on and so did not close the mailbox; it has to be closed
    // here, or the reader would wait forever.
    if (m_bDone)
        EndMail();
}

// The reader's wake-up is moved out under the lock and called after it, so no foreign code runs
// with the mutex held.
void CTransfer::EndMail()
{
    std::function<void()> wake;
    {
        std::lock_guard lock(m_mailMutex);
        m_bMailEnd = true;
        if (m_code != CURLE_OK)
            m_mailFailure = FailureOf(m_code);
        wake = std::move(m_mailWaiter);
        m_mailWaiter = nullptr;
    }
    if (wake)
        wake();
}

// Runs on the strand, posted by TakeMail. Unpausing passes the held bytes to OnWrite, which may
// pause again when the mailbox fills up.
void CTransfer::ResumeStreaming()
{
    if (m_bDone)
        return;
    curl_easy_pause(m_pEasy, CURLPAUSE_CONT);
    m_pEngine->Kick();
}

// Called by the reader, possibly on another thread. False means nothing is there yet and WaitMail
// should be awaited. The end, with any failure, is reported only once the mailbox is empty, so
// bytes received before an error are never lost to it.
bool CTransfer::TakeMail(CDelivery& delivery)
{
    bool bResume = false;
    {
        std::lock_guard lock(m_mailMutex);
        if (!m_mail.empty()) {
            delivery.data = std::move(m_mail);
            m_mail = std::string();
            // Emptying the mailbox is what ends a pause. The flag is cleared under the lock, so
            // each pause leads to one resume, posted to the strand because libcurl may not be
            // called from here.
            bResume = m_bMailPaused;
            m_bMailPaused = false;
        } else if (m_bMailEnd) {
            delivery.bEnd = true;
            delivery.failure = m_mailFailure;
        } else {
            return false;
        }
    }
    if (bResume)
        asio::post(m_pEngine->GetStrand(), [self = shared_from_this()] { self->ResumeStreaming(); });
    return true;
}

// Completes when there is data or the end to take; it carries neither, so TakeMail follows.
asio::awaitable<void> CTransfer::WaitMail()
{
    return asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
        [self = shared_from_this()](auto handler) {
            auto shared = std::make_shared<decltype(handler)>(std::move(handler));
            auto wake = [shared]() {
                auto executor = asio::get_associated_executor(*shared);
                asio::post(executor, [shared]() mutable { (*shared)(); });
            };
            std::unique_lock lock(self->m_mailMutex);
            // The check and the registration share one lock. Otherwise bytes arriving between them
            // would find no waiter, and the reader would sleep on a full mailbox.
            if (!self->m_mail.empty() || self->m_bMailEnd) {
                lock.unlock();
                wake();
                return;
            }
            self->m_mailWaiter = std::move(wake);
        },
        asio::use_awaitable);
}

// Queues the transfer at most once per round; Serve clears the flag.
void CTransfer::Touch()
{
    if (m_bTouched)
        return;
    m_bTouched = true;
    m_pEngine->Touch(shared_from_this());
}

// Avoids repeated growth when the length is announced. The limit keeps a large announced length
// from reserving too much: 50 MiB with a Whole cap of 8 MiB reserves 8 MiB. An unknown length is
// -1 and reserves nothing.
void CTransfer::ReserveForBody()
{
    curl_off_t length = -1;
    curl_easy_getinfo(m_pEasy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    const size_t limit = m_mode == Want::Whole ? m_cap : StreamHighWater;
    if (length > 0)
        m_buffer.reserve(std::min(size_t(length), limit));
}

// The last step of a transfer, reached from CollectDone or from a local abort in Arm or Resume.
// The flag and code are set before EndMail or Serve, since both read them.
void CTransfer::OnDone(CURLcode code)
{
    // While a transfer is paused libcurl keeps what arrives, decoded, up to 64 MiB and fails
    // with "Out of memory" past that: a body that inflates so far is over every whole-body
    // limit, and says so.
    if (code == CURLE_OUT_OF_MEMORY && m_bWasPaused && !Streaming())
        m_bTooLarge = true;
    m_bDone = true;
    m_code = code == CURLE_OK && m_bTooLarge ? CURLE_WRITE_ERROR : code;
    if (code == CURLE_OK && !m_bHeadDone) {
        // An answer without a blank line after its head (HTTP/0.9 or a cut head).
        m_code = CURLE_GOT_NOTHING;
    }
    if (Streaming())
        EndMail();
    else
        Serve();
}

// Translates the end of a transfer into stage, flags and causes. The transfer's own reasons, too
// large and idle, come first, because libcurl knows them only as a refused write or an aborted
// callback.
CFailure CTransfer::FailureOf(CURLcode code) const
{
    CFailure failure;
    failure.url = m_url;
    failure.stage = m_bHeadDone ? FailureStage::Body : FailureStage::Send;
    long connectCode = 0;
    curl_easy_getinfo(m_pEasy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    if (m_bTooLarge) {
        failure.causes.push_back("response body too large");
        return failure;
    }
    if (m_bIdle) {
        failure.bTimeout = true;
        failure.causes.push_back("no byte moved for " + std::to_string(m_idleLimit.count()) + " s");
        return failure;
    }
    if (code == CURLE_BAD_CONTENT_ENCODING)
        failure.stage = FailureStage::Decode;
    else if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL)
        failure.stage = FailureStage::Builder;
    else if (code == CURLE_TOO_MANY_REDIRECTS)
        failure.stage = FailureStage::Redirect;
    failure.bTimeout = code == CURLE_OPERATION_TIMEDOUT;
    failure.bConnectionLost = code == CURLE_GOT_NOTHING || code == CURLE_PARTIAL_FILE ||
                              code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR;
    // A proxy that answers CONNECT with, say, 407 counts as a connection failure even if the code
    // itself is not a connect code; 0 means no CONNECT answer was received.
    failure.bConnect = !m_bHeadDone && (IsConnectCode(code) || (connectCode != 0 && connectCode != 200));
    // libcurl's detailed message is preferred; the buffer can be empty, and then the general text
    // for the code is used.
    failure.causes.push_back(m_errorText[0] ? std::string(m_errorText) : std::string(curl_easy_strerror(code)));
    long osErrno = 0;
    curl_easy_getinfo(m_pEasy, CURLINFO_OS_ERRNO, &osErrno);
    if (osErrno != 0)
        failure.causes.push_back(std::strerror(int(osErrno)));
    return failure;
}

// Called once per header line. Anything but the full size returned would make libcurl fail the
// transfer.
size_t CTransfer::OnHeader(char* data, size_t size, size_t count, void* userp)
{
    auto* self = static_cast<CTransfer*>(userp);
    const size_t n = size * count;
    self->m_lastMove = std::chrono::steady_clock::now();
    if (self->m_bHeadDone)
        return n;  // trailers
    std::string_view line(data, n);
    // Each status line starts a new head, so the headers of an interim answer are dropped. In
    // "HTTP/1.1 404 Not Found" the first space is at 8 and the three characters from 9 on give
    // 404; without a space the status is 0.
    if (line.substr(0, 5) == "HTTP/") {
        self->m_headers.clear();
        const size_t space = line.find(' ');
        self->m_nStatus = space == std::string_view::npos ? 0 : uint16_t(std::atoi(std::string(line.substr(space + 1, 3)).c_str()));
        return n;
    }
    line = Trim(line);
    if (line.empty()) {
        if (self->m_nStatus >= 100 && self->m_nStatus < 200)
            return n;  // an interim answer; the real head follows
        self->m_bHeadDone = true;
        self->ReserveForBody();
        // Only noted here, as this runs inside libcurl; Act serves the waiter afterwards.
        self->Touch();
        return n;
    }
    // Splits at the first colon, so a value may contain more of them. A line without any is
    // ignored.
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos)
        self->m_headers.emplace_back(std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1))));
    return n;
}

// Returning 1 makes libcurl abort the transfer, and m_bIdle lets FailureOf report it as a timeout.
// With a limit of 30 s and the last byte at 10 s, a call at 39 s passes and one at 40 s aborts.
int CTransfer::OnProgress(void* clientp, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto* self = static_cast<CTransfer*>(clientp);
    const auto now = std::chrono::steady_clock::now();
    // Received bytes are also counted as they arrive (OnHeader, OnWrite); libcurl's own
    // counters may lag behind them.
    if (dlnow + ulnow != self->m_moved) {
        self->m_moved = dlnow + ulnow;
        self->m_lastMove = now;
        return 0;
    }
    // A transfer paused by its reader is not idle: the wait is ours.
    bool bMailPaused = false;
    {
        std::lock_guard lock(self->m_mailMutex);
        bMailPaused = self->m_bMailPaused;
    }
    if (self->m_bPaused || bMailPaused || now - self->m_lastMove < self->m_idleLimit) {
        // The clock is pushed forward during a pause, so the peer gets the full period again once
        // the reader resumes.
        if (self->m_bPaused || bMailPaused)
            self->m_lastMove = now;
        return 0;
    }
    self->m_bIdle = true;
    return 1;
}

// Stores body bytes by mode: the whole body up to its cap, the mailbox when streaming, otherwise
// the buffer up to the high-water mark. Fewer bytes returned than given ends the transfer with a
// write error.
size_t CTransfer::OnWrite(char* data, size_t size, size_t count, void* userp)
{
    auto* self = static_cast<CTransfer*>(userp);
    const size_t n = size * count;
    self->m_lastMove = std::chrono::steady_clock::now();
    if (self->m_mode == Want::Whole) {
        // With a cap of 100 and 90 bytes held, 20 more are refused entirely; exactly 100 is still
        // allowed.
        if (self->m_buffer.size() + n > self->m_cap) {
            self->m_bTooLarge = true;
            return 0;
        }
    } else if (self->Streaming()) {
        std::function<void()> wake;
        {
            std::lock_guard lock(self->m_mailMutex);
            // Tested before appending, so the mailbox can pass the mark by one write. On a pause
            // libcurl keeps these bytes and offers them again, so they must not be stored here.
            if (self->m_mail.size() >= StreamHighWater) {
                self->m_bMailPaused = true;
                return CURL_WRITEFUNC_PAUSE;
            }
            if (self->m_mail.capacity() == 0)
                self->m_mail.reserve(ReceiveBufferBytes);
            self->m_mail.append(data, n);
            wake = std::move(self->m_mailWaiter);
            self->m_mailWaiter = nullptr;
        }
        if (wake)
            wake();
        return n;
    } else if (self->m_buffer.size() >= StreamHighWater) {
        self->m_bPaused = true;
        // Stays set after a resume, unlike m_bPaused; OnDone needs it to tell an overfull pause
        // from a real lack of memory.
        self->m_bWasPaused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    self->m_buffer.append(data, n);
    return n;
}

} // namespace api::http::detail
