#pragma once
// Capture of a child MCP server's standard error: every line echoed on our own standard
// error behind the server's label, the newest 4,096 characters kept for a start failure.

#include "services/ffi/error.h"
#include "services/mcp/signal.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace api::mcp::stderr_capture {

inline constexpr size_t ReadBytes = 4096;
inline constexpr size_t MaxLineBytes = 8192;
inline constexpr size_t MaxCapturedChars = 4096;

/// Decodes `pending` as UTF-8 (U+FFFD for each invalid sequence), appends it to `lines`
/// and empties `pending`, keeping its storage. An empty buffer gives an empty line.
void FlushPartialLine(std::string& pending, std::vector<std::string>& lines);

/// Splits a byte stream into lines: LF, CR and CR LF end a line; a line reaching 8,192
/// bytes is ended before its next byte.
class CLineSplitter {
public:
    /// Adds the completed lines of `bytes` to `lines`.
    void Feed(std::string_view bytes, std::vector<std::string>& lines);
    /// At the end of the stream: the pending bytes, when there are any, as a last line.
    void Finish(std::vector<std::string>& lines);

private:
    std::string m_pending;
    bool m_bAfterCr = false;
};

/// The captured text, shared by the capture task and its starter.
class CCapturedText {
public:
    /// Appends a line (joined by LF), keeping the newest 4,096 characters.
    void Append(std::string_view line);
    std::string Copy() const;

private:
    mutable std::mutex m_mutex;
    std::string m_text;
};

struct CCapture {
    std::shared_ptr<CSignal> ended;  ///< raised when the capture task ends
    std::shared_ptr<CCapturedText> text;
};

/// Starts the capture task on the shared runtime; it owns `fd` and reads it until its end.
/// Lines are echoed as "[<label>] <line>".
CCapture StartStderrCapture(int fd, std::string label);

/// "initialize MCP client connection to `<command>`: <error>", with "\nServer stderr:\n" and
/// the captured text when that is not empty.
Error StartFailure(std::string_view command, const Error& error, const std::string& captured);

} // namespace api::mcp::stderr_capture
