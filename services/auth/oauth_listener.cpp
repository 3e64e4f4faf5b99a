// The redirect listener: one acceptor on 127.0.0.1, connections served side by side, and the
// call decided by the first request that carries the expected state.

#include "services/auth/oauth_callback.h"

#include "services/ffi/strings.h"
#include "services/runtime/runtime.h"
#include "services/runtime/sockets.h"

#include <asio/co_spawn.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <list>
#include <optional>

namespace api::auth::oauth {

namespace {

using asio::ip::tcp;

// Equal texts compared in time that depends on their lengths only.
bool SameSecret(std::string_view a, std::string_view b) noexcept
{
    const size_t n = std::max(a.size(), b.size());
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? a[i] : 0;
        const unsigned char y = i < b.size() ? b[i] : 0;
        diff |= x ^ y;
    }
    return *static_cast<volatile unsigned char*>(&diff) == 0;
}

// One accepted connection. `buffer` holds what was read of its request line; `bAnswering` is
// set once the line is read, when the connection is being answered.
struct CConnection {
    CConnection(const asio::any_io_executor& executor, asio::steady_timer::time_point accepted)
        : socket(executor), accepted(accepted)
    {
    }

    tcp::socket socket;
    asio::steady_timer::time_point accepted;
    std::string buffer;
    bool bAnswering = false;
};

// How much of its request line a connection has sent, judged on the bytes read and those
// waiting in the socket: a redirect already in the buffer counts as sent, whether or not its
// task has run yet.
enum class Sent : uint8_t { Nothing, Part, Line };

Sent SentSoFar(CConnection& connection)
{
    if (connection.bAnswering || connection.buffer.find('\n') != std::string::npos)
        return Sent::Line;
    std::error_code error;
    const size_t waiting = connection.socket.is_open() ? connection.socket.available(error) : 0;
    if (error || waiting == 0)
        return connection.buffer.empty() ? Sent::Nothing : Sent::Part;
    const size_t read = connection.buffer.size();
    const size_t room = MaxRequestLineBytes > read ? MaxRequestLineBytes - read : 0;
    std::string peeked(std::min(waiting, room), '\0');
    const ssize_t n = ::recv(connection.socket.native_handle(), peeked.data(), peeked.size(), MSG_PEEK | MSG_DONTWAIT);
    if (n > 0 && std::string_view(peeked.data(), size_t(n)).find('\n') != std::string_view::npos)
        return Sent::Line;
    return Sent::Part;
}

using ConnectionList = std::list<std::shared_ptr<CConnection>>;

// What one listening call shares with its connections. Everything runs on the call's own
// io_context (one thread), so nothing here needs a lock.
struct CListen {
    CListen(const asio::any_io_executor& executor, LangID lang, std::string expected, CListenLimits limits)
        : acceptor(executor), decided(executor), slot(executor), lang(lang), expected(std::move(expected)),
          limits(limits)
    {
    }

    tcp::acceptor acceptor;
    asio::steady_timer decided;  ///< runs to the overall limit; cancelled once the call is decided
    asio::steady_timer slot;     ///< wakes the accept loop when a connection ends
    ConnectionList open;         ///< oldest first
    std::optional<Result<OauthCallbackResult>> outcome;
    bool bOver = false;
    LangID lang;
    std::string expected;
    CListenLimits limits;

    void Decide(Result<OauthCallbackResult> result)
    {
        if (bOver || outcome)
            return;
        outcome.emplace(std::move(result));
        decided.cancel();
    }

    bool Matches(std::string_view line) const
    {
        const std::optional<std::string> state = CallbackState(line);
        return state && SameSecret(*state, expected);
    }

    // Makes room for a new connection when all slots are taken. A connection that has sent its
    // whole request line (read, or waiting in its socket) is never closed: a flood of
    // connections that send a byte and wait cannot push out a browser's redirect. Closed first
    // is the oldest that has sent nothing for `limits.silentGrace`, then the oldest that sent
    // part of a line, then the oldest that has just come and sent nothing yet. False when
    // every connection has sent its line.
    bool MakeRoom()
    {
        if (open.size() < MaxCallbackConnections)
            return true;
        const auto now = asio::steady_timer::clock_type::now();
        ConnectionList::iterator victims[3] = {open.end(), open.end(), open.end()};
        for (auto it = open.begin(); it != open.end(); ++it) {
            size_t rank = 0;
            switch (SentSoFar(**it)) {
            case Sent::Line: continue;
            case Sent::Part: rank = 1; break;
            case Sent::Nothing: rank = now - (*it)->accepted >= limits.silentGrace ? 0 : 2; break;
            }
            if (victims[rank] == open.end())
                victims[rank] = it;
        }
        for (auto victim : victims) {
            if (victim == open.end())
                continue;
            std::error_code ignored;
            (*victim)->socket.close(ignored);
            // Its task ends on its own and removes it; it no longer counts.
            open.erase(victim);
            return true;
        }
        return false;
    }
};

void Close(tcp::socket& socket)
{
    std::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_send, ignored);
    // Bytes left unread make the close a reset, which can cost the browser the page.
    std::string rest(socket.available(ignored), '\0');
    if (!rest.empty())
        socket.read_some(asio::buffer(rest), ignored);
    socket.close(ignored);
}

void StopOnFault(std::exception_ptr fault)
{
    if (fault)
        http::runtime::detail::StopOnFault(fault);
}

// Reads one request line and answers it. Only a line with the expected state decides the call;
// any other gets its error page and is forgotten. A connection whose first byte does not come
// within `limits.firstByte`, or whose line is not complete within `limits.read`, is closed.
asio::awaitable<void> Serve(std::shared_ptr<CListen> listen, std::shared_ptr<CConnection> connection)
{
    tcp::socket& socket = connection->socket;
    asio::steady_timer limit(socket.get_executor());
    const auto closeOnExpiry = [weak = std::weak_ptr<CConnection>(connection)](std::error_code ec) {
        if (auto connection = weak.lock(); connection && !ec) {
            std::error_code ignored;
            connection->socket.close(ignored);
        }
    };
    const auto start = asio::steady_timer::clock_type::now();
    limit.expires_at(start + std::min(listen->limits.firstByte, listen->limits.read));
    limit.async_wait(closeOnExpiry);
    std::error_code error;
    co_await socket.async_wait(tcp::socket::wait_read, asio::redirect_error(asio::use_awaitable, error));
    if (!error && socket.is_open()) {
        limit.expires_at(start + listen->limits.read);
        limit.async_wait(closeOnExpiry);
    }

    // The line is read into the connection's own buffer, so that room-making sees what came.
    std::string& buffer = connection->buffer;
    size_t n = 0;
    while (!error) {
        const size_t lineFeed = buffer.find('\n');
        if (lineFeed != std::string::npos) {
            n = lineFeed + 1;
            break;
        }
        if (buffer.size() >= MaxRequestLineBytes) {
            error = asio::error::not_found;
            break;
        }
        char chunk[2048];
        const size_t want = std::min(sizeof chunk, MaxRequestLineBytes - buffer.size());
        const size_t got = co_await socket.async_read_some(asio::buffer(chunk, want),
                                                           asio::redirect_error(asio::use_awaitable, error));
        buffer.append(chunk, got);
    }
    connection->bAnswering = true;
    std::optional<std::string> answer;
    bool bMatch = false;
    Result<OauthCallbackResult> outcome = Error(std::string(ErrNoCode));
    if (error == asio::error::not_found) {
        answer = OauthErrorAnswer("HTTP/1.1 414 URI Too Long", ErrLineTooLong, listen->lang);
    } else if (!error || error == asio::error::eof) {
        // At the end of the stream the line is whatever came, perhaps nothing.
        const std::string_view line = error ? std::string_view(buffer) : std::string_view(buffer).substr(0, n);
        if (IsUtf8(line)) {
            outcome = ParseCallback(line);
            bMatch = listen->Matches(line);
            if (bMatch || !outcome.has_value())
                answer = OauthResponseBody(outcome, listen->lang);
            else
                answer = OauthErrorAnswer("HTTP/1.1 400 Bad Request", ErrStateMismatch, listen->lang);
        }
    }
    // A silent, broken or undecodable connection is closed without an answer.
    if (answer && !listen->bOver && socket.is_open()) {
        std::error_code written;
        co_await asio::async_write(socket, asio::buffer(*answer), asio::redirect_error(asio::use_awaitable, written));
        if (bMatch)
            listen->Decide(written ? Result<OauthCallbackResult>(Error(written.message())) : std::move(outcome));
    }
    limit.cancel();
    Close(socket);
}

asio::awaitable<void> AcceptLoop(std::shared_ptr<CListen> listen)
{
    const auto executor = co_await asio::this_coro::executor;
    for (;;) {
        std::error_code error;
        co_await listen->acceptor.async_wait(tcp::acceptor::wait_read, asio::redirect_error(asio::use_awaitable, error));
        if (listen->bOver)
            co_return;
        if (error) {
            listen->Decide(Error(error.message()));
            co_return;
        }
        // Only when every connection is being answered does a new one wait for a slot.
        while (!listen->MakeRoom() && !listen->bOver) {
            listen->slot.expires_at(asio::steady_timer::time_point::max());
            std::error_code woken;
            co_await listen->slot.async_wait(asio::redirect_error(asio::use_awaitable, woken));
        }
        if (listen->bOver)
            co_return;
        const int fd = http::runtime::AcceptSocket(listen->acceptor.native_handle());
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
                continue;
            listen->Decide(Error(std::error_code(errno, std::system_category()).message()));
            co_return;
        }
        auto connection = std::make_shared<CConnection>(executor, asio::steady_timer::clock_type::now());
        connection->socket.assign(tcp::v4(), fd, error);
        if (error) {
            ::close(fd);
            continue;
        }
        listen->open.push_back(connection);
        asio::co_spawn(
            executor,
            [listen, connection]() -> asio::awaitable<void> {
                co_await Serve(listen, connection);
                // A connection closed to make room was already removed.
                listen->open.remove(connection);
                listen->slot.cancel();
            },
            StopOnFault);
    }
}

} // namespace

asio::awaitable<Result<OauthCallbackResult>> OauthListenCallbackAsync(uint16_t port, LangID lang,
                                                                      std::string expectedState, CListenLimits limits)
{
    // Without a state any redirect would match: a sign-in always has one.
    if (expectedState.empty())
        co_return Error(std::string(ErrNoState));
    // Port 0 would wait the whole limit on a port chosen by the system, which no browser is sent to.
    if (port == 0)
        co_return Error(std::string(ErrPortZero));
    const auto executor = co_await asio::this_coro::executor;
    auto listen = std::make_shared<CListen>(executor, lang, std::move(expectedState), limits);
    std::error_code error;
    OpenListener(listen->acceptor, error);
    if (!error)
        listen->acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error)
        listen->acceptor.bind({asio::ip::address_v4::loopback(), port}, error);
    if (!error)
        listen->acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error)
        co_return Error(error.message());

    listen->decided.expires_after(limits.wait);
    asio::co_spawn(executor, AcceptLoop(listen), StopOnFault);
    std::error_code ended;
    co_await listen->decided.async_wait(asio::redirect_error(asio::use_awaitable, ended));

    // Whatever is still open ends with the call; its tasks finish on this io_context.
    listen->bOver = true;
    std::error_code ignored;
    listen->acceptor.close(ignored);
    listen->slot.cancel();
    for (auto& connection : listen->open)
        connection->socket.close(ignored);
    if (listen->outcome)
        co_return std::move(*listen->outcome);
    co_return Error(std::string(ErrWaitTimeout));
}

std::unique_ptr<ResultU16> OauthGetCallbackPort()
{
    return http::runtime::BlockOn([]() -> asio::awaitable<ResultU16> { co_return FindCallbackPort(); }());
}

std::unique_ptr<ResultOauthCallbackResult> OauthListenCallback(uint16_t port, LangID lang, std::string expectedState)
{
    return http::runtime::BlockOn(OauthListenCallbackAsync(port, lang, std::move(expectedState)));
}

} // namespace api::auth::oauth
