#pragma once
// CMcpClient: the client role of the MCP protocol over a transport. JSON-RPC ids and the
// map of pending requests, the handshake, answers to the server's own requests ("ping"
// answered {}, anything else "method not found"), and the close with a time limit.
//
// The client offers 2025-11-25 and accepts a server's 2026-07-28, 2025-11-25, 2025-06-18 or
// 2025-03-26 (`transport::AcceptedVersions`). It waits until the transport has handed over
// "notifications/initialized" (over HTTP: until its answer) before the next request. Sessions
// live on the shared runtime and outlive the call that made them; a request only awaits them.
// `CSignal` (a flag with an awaitable wait) is the session's cancellation token; the table's
// lock is never held across a wait. A message over 16 MiB fails its request and closes the
// session. The tests install the MCP SDK for Node with `npm ci` into the build tree on first
// use (skipped when that fails, failed under `CI=true`).

#include "services/ffi/result.h"
#include "services/mcp/signal.h"

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace api::mcp {

/// A message, or a transport, past this many bytes fails with "message over the size limit".
inline constexpr size_t MaxMessageBytes = size_t(16) << 20;
inline constexpr std::string_view ErrOverLimit = "message over the size limit";

/// What carries JSON-RPC messages to and from one server.
class ITransport {
public:
    using MessageSink = std::function<void(nlohmann::json)>;
    using ClosedSink = std::function<void(Error)>;
    using FailSink = std::function<void(Error)>;

    virtual ~ITransport() = default;
    /// Starts delivering the server's messages; `closed` is called once when the transport
    /// ends by itself (the server went away, a message was over the size limit).
    virtual void Start(MessageSink message, ClosedSink closed) = 0;
    /// Sends one message without waiting; a failure that concerns only this message goes to
    /// `fail` (for a request: the request fails with it).
    virtual void Send(nlohmann::json message, FailSink fail) = 0;
    /// Sends one notification and completes once the transport has handed it over, so that a
    /// later message cannot overtake it. A transport that keeps its messages in order (the
    /// child's pipe) completes at once; the failure, if any, is the result.
    virtual asio::awaitable<Result<void>> Notify(nlohmann::json message)
    {
        Send(std::move(message), [](Error) {});
        co_return Result<void>();
    }
    /// The protocol version agreed in the handshake (sent with every later HTTP request).
    virtual void SetProtocolVersion(std::string) {}
    /// Ends the conversation in an orderly way, within the transport's own limits.
    virtual asio::awaitable<void> Close() = 0;
    /// Stops at once (the client is being dropped): a child is killed, streams are ended.
    virtual void Abort() = 0;
};

class CMcpClient : public std::enable_shared_from_this<CMcpClient> {
public:
    static std::shared_ptr<CMcpClient> Create(std::shared_ptr<ITransport> transport);
    ~CMcpClient();

    /// Sends initialize with the client information, checks the version the server chose,
    /// then sends notifications/initialized.
    asio::awaitable<Result<void>> Initialize();
    /// One request; the answer's "result", or the server's error as an error value.
    asio::awaitable<Result<nlohmann::json>> Request(std::string method, std::optional<nlohmann::json> params);
    /// The server's initialize result, when the handshake kept one.
    std::optional<nlohmann::json> InitializeResult() const;
    /// Closes the transport, waiting at most 5 seconds; the client is unusable afterwards.
    asio::awaitable<void> Close();

private:
    struct CPending {
        CSignal done;
        std::optional<Result<nlohmann::json>> outcome;
    };

    explicit CMcpClient(std::shared_ptr<ITransport> transport);
    void OnMessage(nlohmann::json message);
    void OnClosed(Error error);
    void Complete(int64_t id, Result<nlohmann::json> outcome);

    std::shared_ptr<ITransport> m_pTransport;
    mutable std::mutex m_mutex;
    int64_t m_nextId = 0;
    std::map<int64_t, std::shared_ptr<CPending>> m_pending;
    std::optional<Error> m_closed;
    std::optional<nlohmann::json> m_initializeResult;
};

} // namespace api::mcp
