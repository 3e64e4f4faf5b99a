/*
 * Matches JSON-RPC answers to the coroutines waiting for them over one transport. Request stores a
 * pending entry under a fresh id, sends the message and waits on the entry's signal; an answer, a
 * failed send or the end of the connection fills in the outcome and fires that signal. The mutex
 * guards the pending map, the outcomes, the closed state and the kept initialize result.
 * Initialize is one such request, followed by handing the agreed version to the transport.
 */
#include "services/mcp/client.h"

#include "services/mcp/transport/handshake.h"

#include <asio/experimental/awaitable_operators.hpp>

#include <algorithm>

namespace api::mcp {

using nlohmann::json;

namespace {

// The server's JSON-RPC error object as an error value.
Error ServerError(const json& error)
{
    std::string text = "Mcp error";
    // Each part is added only when it has the expected type, so a malformed error still gives a
    // text: code -32601 with message "No tool" becomes "Mcp error: -32601: No tool", a bare string
    // just "Mcp error".
    if (error.is_object()) {
        if (error.contains("code") && error["code"].is_number_integer())
            text += ": " + std::to_string(error["code"].get<int64_t>());
        if (error.contains("message") && error["message"].is_string())
            text += ": " + error["message"].get<std::string>();
    }
    return Error(std::move(text));
}

} // namespace

std::shared_ptr<CMcpClient> CMcpClient::Create(std::shared_ptr<ITransport> transport)
{
    std::shared_ptr<CMcpClient> client(new CMcpClient(std::move(transport)));
    std::weak_ptr<CMcpClient> weak = client;
    // The client owns the transport, so the sinks hold only a weak pointer; a strong one would
    // form a cycle and the destructor would never run. Start has to follow the construction,
    // because the weak pointer needs an existing shared owner.
    client->m_pTransport->Start(
        [weak](json message) {
            if (auto self = weak.lock())
                self->OnMessage(std::move(message));
        },
        [weak](Error error) {
            if (auto self = weak.lock())
                self->OnClosed(std::move(error));
        });
    return client;
}

CMcpClient::CMcpClient(std::shared_ptr<ITransport> transport) : m_pTransport(std::move(transport)) {}

CMcpClient::~CMcpClient() { m_pTransport->Abort(); }

void CMcpClient::Complete(int64_t id, Result<json> outcome)
{
    std::shared_ptr<CPending> pending;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_pending.find(id);
        // The first outcome stands: a send failure reported after the answer, or an answer to an
        // unknown id, changes nothing. The entry stays in the map until Request erases it.
        if (it == m_pending.end() || it->second->outcome)
            return;
        pending = it->second;
        pending->outcome = std::move(outcome);
    }
    // Fired after the lock is released, because the woken Request takes the same mutex.
    pending->done.Fire();
}

void CMcpClient::OnMessage(json message)
{
    if (message.is_array()) {
        for (auto& item : message)
            OnMessage(std::move(item));
        return;
    }
    if (!message.is_object())
        return;
    const bool bHasMethod = message.contains("method") && message["method"].is_string();
    const bool bHasId = message.contains("id") && !message["id"].is_null();
    // Tested before the id is looked up: the server numbers its own requests, and its id 0 must
    // not complete our request 0.
    if (bHasMethod) {
        if (!bHasId)
            return;  // notifications (progress, log messages) are not needed here
        // The id goes back exactly as it came, whether a number or a string.
        json answer = {{"jsonrpc", "2.0"}, {"id", message["id"]}};
        if (message["method"] == "ping")
            answer["result"] = json::object();
        else
            answer["error"] = {{"code", -32601}, {"message", "Method not found"}};
        m_pTransport->Send(std::move(answer), [](Error) {});
        return;
    }
    // Ids sent by Request are integers, so no other kind of id can belong to a pending entry.
    if (!bHasId || !message["id"].is_number_integer())
        return;
    const auto id = message["id"].get<int64_t>();
    if (message.contains("error"))
        Complete(id, ServerError(message["error"]));
    else if (message.contains("result"))
        Complete(id, message["result"]);
}

void CMcpClient::OnClosed(Error error)
{
    std::map<int64_t, std::shared_ptr<CPending>> pending;
    {
        std::lock_guard lock(m_mutex);
        // The first reason is kept, so a later Close does not hide why the connection ended.
        if (!m_closed)
            m_closed = error;
        // Emptying the map here means an answer that arrives later finds no entry to complete.
        pending.swap(m_pending);
    }
    for (auto& [id, entry] : pending) {
        {
            std::lock_guard lock(m_mutex);
            if (!entry->outcome)
                entry->outcome = Result<json>(error);
        }
        entry->done.Fire();
    }
}

asio::awaitable<Result<json>> CMcpClient::Request(std::string method, std::optional<json> params)
{
    auto pending = std::make_shared<CPending>();
    int64_t id = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            co_return Error("the connection to the server is closed", *m_closed);
        id = m_nextId++;
        // Registered before the send, since an answer may arrive on another thread before Send
        // returns and would be dropped without an entry. Doing it under the same lock as the
        // closed check means OnClosed either sees this entry or refuses the request.
        m_pending.emplace(id, pending);
    }
    json message = {{"jsonrpc", "2.0"}, {"id", id}, {"method", std::move(method)}};
    if (params)
        message["params"] = std::move(*params);
    std::weak_ptr<CMcpClient> weak = weak_from_this();
    m_pTransport->Send(std::move(message), [weak, id](Error error) {
        if (auto self = weak.lock())
            self->Complete(id, std::move(error));
    });
    co_await pending->done.Wait();
    std::lock_guard lock(m_mutex);
    m_pending.erase(id);
    if (!pending->outcome)
        co_return Error("the request was abandoned");
    co_return std::move(*pending->outcome);
}

asio::awaitable<Result<void>> CMcpClient::Initialize()
{
    Result<json> answer = co_await Request("initialize", transport::ClientConfig());
    if (!answer.has_value())
        co_return answer.error();
    const json& result = answer.value();
    if (!result.is_object() || !result.contains("protocolVersion") || !result["protocolVersion"].is_string())
        co_return Error("the server's initialize result has no protocol version");
    const auto version = result["protocolVersion"].get<std::string>();
    // An unaccepted version ends the handshake before the result is kept and before the transport
    // learns of a version.
    if (std::find(transport::AcceptedVersions.begin(), transport::AcceptedVersions.end(), version) ==
        transport::AcceptedVersions.end())
        co_return Error("the server chose the unsupported protocol version " + version);
    {
        std::lock_guard lock(m_mutex);
        m_initializeResult = result;
    }
    m_pTransport->SetProtocolVersion(version);
    // Over HTTP each message is a request of its own: the next request may only start once
    // the server has taken this one. Its failure does not fail the handshake.
    json initialized = json::object();
    initialized["jsonrpc"] = "2.0";
    initialized["method"] = "notifications/initialized";
    (void)co_await m_pTransport->Notify(std::move(initialized));
    co_return Result<void>();
}

std::optional<json> CMcpClient::InitializeResult() const
{
    std::lock_guard lock(m_mutex);
    return m_initializeResult;
}

asio::awaitable<void> CMcpClient::Close()
{
    using namespace asio::experimental::awaitable_operators;
    // Wakes the waiting requests and refuses new ones before the transport starts its own,
    // possibly slow, shutdown.
    OnClosed(Error("the client was closed"));
    // Whichever side finishes first cancels the other, which caps the wait at 5000 ms.
    co_await (m_pTransport->Close() || Sleep(5000));
}

} // namespace api::mcp
