#pragma once
// run_relay: carries the client's JSON-RPC lines from standard input to the
// editor's socket and the editor's lines to standard output, unchanged, and
// answers for the editor when it cannot.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

namespace relay {

/// Lines waiting for standard output; the socket reader waits while it is full.
inline constexpr size_t OutputQueueLines = 8;
/// Standard input is not read while this many of the client's requests are
/// unanswered or lines wait for standard output: a client that never reads
/// holds at most that many lines (each under 16 MiB) in the relay.
inline constexpr size_t MaxOwedLines = 8;

/// How long the relay waits, once the client's input has ended, for the editor's
/// replies to the requests it forwarded; each request still unanswered then gets
/// a JSON-RPC error of its own.
inline constexpr std::chrono::milliseconds EndOfInputReplyWait{std::chrono::seconds(30)};

/// Relays between `inFd` and `outFd` (read and written on threads of their
/// own, so they may be files, pipes or terminals) and the editor, connecting
/// on the first request. At the end of input it waits up to `replyWait` for the
/// replies to every request it forwarded (answering those still owed with an
/// error), then ends once everything queued is written (nothing), or with the
/// error text of a failed read of `inFd` or write to `outFd`. Problems on the
/// editor's side never end it: they are answered to the client and logged. Run
/// on a single-threaded io_context.
asio::awaitable<std::optional<std::string>> run_relay(std::string expectedName, int inFd, int outFd,
                                                      std::chrono::milliseconds replyWait = EndOfInputReplyWait);

} // namespace relay
