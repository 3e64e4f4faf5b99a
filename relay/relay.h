#pragma once
// run_relay: carries the client's JSON-RPC lines from standard input to the
// editor's socket and the editor's lines to standard output, unchanged, and
// answers for the editor when it cannot.
//
// `relay/` builds `orvane-mcp` (everything but `main.cpp` is the library `ov_relay`, so tests
// and the benchmark reach its parts). It runs one single-threaded Asio `io_context` with C++20
// coroutines:
// - `socket` finds the editor's socket among the candidates of `services/mcp_socket` (shared
//   with the server's listener: `$XDG_RUNTIME_DIR/orvane/orvane-mcp-v1.sock` when that variable
//   is an absolute path, then `/tmp/orvane-mcp-<uid>/v1.sock`, under the folder
//   `ORVANE_MCP_TMPDIR` names instead of `/tmp` when that is an absolute path, so tests never
//   meet the machine's socket; nothing of 108 bytes or more), connects on the first client
//   request (a pass every 100 ms for 2 s) and checks the peer with `services/peer_trust`: the
//   same user, the process pinned by a pidfd, and the program file "Orvane" beside the relay's
//   own executable (by name only when there is none).
// - `relay` moves lines unchanged in both directions (`services/mcp_socket/lines`, shared with
//   the editor's server: framing at 16,777,216 bytes, a RapidJSON look at each line for its id
//   and kind, in place on a private copy with numbers kept as text and converted by the C
//   library, so the reader's own number conversion and stack are never used), keeps the
//   client's unanswered request ids per connection and answers them itself with JSON-RPC errors
//   of code -32000 when the editor cannot (adding, when the editor closed before a word and no
//   Orvane lies beside the relay, that Orvane accepts only the orvane-mcp beside it). Those
//   answers say what is known of the request, decided on what the editor said and what the
//   relay could write, never on timing: a request the editor never read (its write failed
//   before the request's last byte, or it came after the count of lines the editor's closing
//   line gives, `services/mcp_socket/closing_line`) was not run and may be sent again; one the
//   editor had read, or any when the editor ended without that line, may have run, and the
//   answer says to read the document's state before sending it again. A write to the editor
//   that fails, or that takes no byte for `UnreadEditorWait` (on a clock tests give,
//   `CEditorWait`), ends the connection at once: each request still owed is answered by whether
//   it reached the editor whole (a flag of each owed reply) and by the editor's closing line when
//   it was read before: one that did not reach it whole, or came after the lines the editor said
//   it had read ("Orvane had stopped reading before this request"), was not run; any other may
//   have run. The next request connects anew. Before it has reached the editor
//   the relay drops only notifications and responses. Standard input is not read while 8
//   requests are unanswered or lines wait for standard output, a line read and not yet looked
//   at counting as a request (`MaxOwedLines`, the editor's own cap of requests in flight; the
//   output queue holds 8 lines).
// - `spin_run` is the event loop: for a short time after the relay forwarded a request
//   (`SpinAfterRequest`) or gave the client a line (`SpinAfterAnswer`) it polls its
//   descriptors without sleeping, since on an idle machine a sleeping process wakes slowly and a
//   page walk pays that at every hop; then it blocks as io_context::run does. An idle relay never
//   spins.
// - `log` queues "error: " lines for standard error without ever waiting.
// - Standard input and output are never set non-blocking (their open files may be shared).
//   `std_stream` tries each read and write without waiting (RWF_NOWAIT) on the io thread, waits
//   for readiness (input to read, room in a full output pipe) through an epoll set of its own
//   where epoll accepts the descriptor (never on the descriptor itself, which asio would make
//   non-blocking), and otherwise (regular files, terminals) hands the call to a thread of its
//   own (`blocking_lane`). A pipe on standard output is grown to 1 MiB (when the system lets
//   it), so a reply of hundreds of kilobytes goes in one write instead of several that each wait
//   for the client; the editor's socket is read up to 512 KiB at a time.
//
// Its tests run the program between pipes and a stand-in editor (`tests/support/mcp_test_peer`,
// copied as "Orvane" beside a copy of the relay in a temporary folder), and once through the
// MCP client library under Node.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "services/mcp_socket/spin_window.h"

namespace relay {

/// Lines waiting for standard output; the socket reader waits while it is full.
inline constexpr size_t OutputQueueLines = 8;
/// Standard input is not read while this many of the client's requests are
/// unanswered, lines wait for standard output or lines read wait to be looked at
/// (each counted as a request): a client that never reads holds at most that many
/// lines (each under 16 MiB) in the relay, and the editor is never sent more
/// requests in flight than it takes up.
inline constexpr size_t MaxOwedLines = 8;

/// How long the relay waits, once the client's input has ended, for the editor's
/// replies to the requests it forwarded; each request still unanswered then gets
/// a JSON-RPC error of its own.
inline constexpr std::chrono::milliseconds EndOfInputReplyWait{std::chrono::seconds(30)};

/// How long a write to the editor may take no byte before it counts as failed (an editor that
/// stopped reading and keeps the connection open). A failed write ends the connection at once:
/// each request still owed gets the relay's own error, "was not run" for one that never reached
/// the editor whole and "may have run" for the others, and the next request connects anew.
inline constexpr std::chrono::milliseconds UnreadEditorWait{std::chrono::seconds(30)};

/// The bound of a write the editor takes no byte of, and the clock of the relay's waits on the
/// editor (that bound and the wait for replies after the end of input). With no `now` the steady
/// clock times them; a test gives its own clock and a `recheck` above 0, and the relay reads
/// that clock again at least every `recheck` while it waits.
struct CEditorWait {
    std::chrono::milliseconds bound = UnreadEditorWait;
    std::function<std::chrono::steady_clock::time_point()> now;
    std::chrono::milliseconds recheck{0};
};

/// How long the relay polls instead of sleeping once it has forwarded a request to the editor:
/// the editor's answer is expected soon (a page of a Find walk written ahead comes back within
/// a few hundred microseconds), and a sleeping relay on an idle machine wakes slowly.
inline constexpr std::chrono::microseconds SpinAfterRequest{250};
/// How long the relay polls instead of sleeping once it has given the client a line: in a
/// walk the client's next request follows as soon as it has read and parsed the answer (a
/// page of 1,000 matches takes a client about 100 microseconds, and the client itself wakes
/// from its read first).
inline constexpr std::chrono::microseconds SpinAfterAnswer{500};

/// Relays between `inFd` and `outFd` (read and written on threads of their
/// own, so they may be files, pipes or terminals) and the editor, connecting
/// on the first request. At the end of input it waits up to `replyWait` (on the clock of
/// `editorWait`) for the
/// replies to every request it forwarded (answering those still owed with an
/// error), then ends once everything queued is written (nothing), or with the
/// error text of a failed read of `inFd` or write to `outFd`. Problems on the
/// editor's side never end it: they are answered to the client and logged. Run
/// on a single-threaded io_context. With `spin` (the window of the loop that runs that
/// io_context, RunSpinning) the relay opens it for SpinAfterRequest after each request written
/// to the editor and for SpinAfterAnswer after each line written to `outFd`. `editorWait` bounds
/// a write the editor takes no byte of.
asio::awaitable<std::optional<std::string>> run_relay(std::string expectedName, int inFd, int outFd,
                                                      std::chrono::milliseconds replyWait = EndOfInputReplyWait,
                                                      mcp_socket::CSpinWindow* spin = nullptr,
                                                      CEditorWait editorWait = {});

} // namespace relay
