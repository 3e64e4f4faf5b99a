#pragma once
// Line framing and the small look into each JSON-RPC line the relay needs:
// LineReader, classify_line, id_key, error_reply and scan_prefix_for_request.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/mcp_socket/socket_paths.h"

namespace mcp_socket {

/// Longest accepted line, line feed included, from either side.
inline constexpr size_t MAX_LINE_BYTES = mcp_socket::MaxLineBytes;
/// How much of a longer line is kept for scan_prefix_for_request.
inline constexpr size_t KEPT_PREFIX_BYTES = 4096;
/// Size of one read from a byte source.
inline constexpr size_t ReadBufferBytes = 8192;
/// Deepest nesting of arrays and objects a line may have.
inline constexpr int MaxJsonDepth = 128;
/// The longest id (its compact text) of a request the editor's server answers under it: a
/// longer one is answered with a null id, so no reply runs past the line limit.
inline constexpr size_t MaxIdBytes = 4096;

/// What LineReader yields.
struct LineEvent {
    enum class Kind : unsigned char {
        Line,    ///< `bytes` is one line with its line feed (only the last line before End may lack it)
        TooLong, ///< `bytes` is the kept prefix of a line over the limit
        End,     ///< end of input
        Error,   ///< the read failed with `error` (errno)
    };
    Kind kind = Kind::End;
    std::string bytes;
    int error = 0;
};

/// Line buffers handed back once their line is written, so that long lines
/// cost neither fresh pages nor regrowth each time. Keeps at most MaxSpares.
/// Not thread-safe.
class CLineBuffers {
public:
    static constexpr size_t MaxSpares = 2;

    /// An empty string, with the capacity of a line given back if there is one.
    std::string Take();
    /// Keeps `line`'s storage for a later Take().
    void Give(std::string&& line);

private:
    std::vector<std::string> m_spares;
};

/// Splits a byte stream into lines of at most `limit` bytes. Holds every byte
/// it has read, so a caller may stop waiting for a line and come back later
/// without losing input. Not thread-safe; one reader per source.
class LineReader {
public:
    explicit LineReader(size_t limit = MAX_LINE_BYTES, size_t bufferBytes = ReadBufferBytes);

    /// The next event that the bytes read so far complete; nothing when it
    /// needs another read (into Space(), reported by Filled()).
    std::optional<LineEvent> Take();
    /// Where the next read goes; only valid when Take() returned nothing.
    std::span<char> Space();
    /// `count` bytes were read into Space(); 0 means end of input.
    void Filled(size_t count);

    /// Take() with blocking reads from `fd` (EINTR retried).
    LineEvent NextLineBlocking(int fd);

    /// Lines are collected in buffers taken from `buffers` (may be null).
    void UseBuffers(CLineBuffers* buffers) { m_buffers = buffers; }

private:
    std::optional<LineEvent> Finish();

    size_t m_limit;
    std::vector<char> m_buffer;
    size_t m_readPos = 0;
    size_t m_fill = 0;
    std::string m_line;
    std::string m_prefix;
    bool m_discarding = false;
    bool m_ended = false;
    CLineBuffers* m_buffers = nullptr;
};

/// Kind of a JSON-RPC message as far as the relay cares.
enum class MessageKind : unsigned char {
    Request,      ///< "method" is a string and "id" is present
    Response,     ///< "id" present, no "method"
    Notification, ///< "method" is a string, no "id"
    Other,        ///< non-string methods, anything that is not a JSON object or does not parse
};

/// A message id as its canonical JSON text (see id_key); an explicit null is "null".
struct LineInfo {
    std::optional<std::string> id;
    MessageKind kind = MessageKind::Other;
    /// Of a line that is no message the editor's server answers under an id all the same: a
    /// line nested deeper than MaxJsonDepth after its one id, which the server refuses under
    /// that id (classify_line only; the relay owes the client that reply too).
    std::optional<std::string> refusedId;
};

/// Reads the whole line as JSON (a byte order mark at its first byte skipped, as the editor's
/// server skips it; white space around the value allowed, nesting up to
/// MaxJsonDepth, strict UTF-8, no number beyond the double range, and every finite number of
/// JSON's form, 0e400 too, read as the server reads it). "method" counts only by its
/// type, the last one given. An "id" given more than once, longer than MaxIdBytes, or not a
/// string, a number or null, is no id: the editor's server answers such a line with a null id,
/// so it is Other without id, as is a line that does not parse. A line taken for a request is
/// answered by the server under that id (not every line the server answers under an id is taken
/// for one: a line nested too deep after its id is Other, with that id as its refusedId). The line is walked in
/// place, so a reply of megabytes costs one pass over its bytes: only the id, escaped
/// top-level member names and numbers near the reader's limits or the double range (300 or
/// more integer digits, a positive exponent of 300 or more, integer digits and exponent
/// adding up to 300 or more) go to the reader's copy.
LineInfo classify_line(std::string_view line);

/// The same verdict from RapidJSON's reader over a private copy of the whole line,
/// every string decoded: the reference classify_line is tested against.
LineInfo classify_line_by_reader(std::string_view line);

/// Canonical compact text of the one JSON value in `json`: integers in
/// decimal, other numbers in their shortest round-trip form keeping a fraction
/// ("1.0"), strings re-escaped canonically. Two ids are the same when their
/// keys are equal. Nothing when `json` is not exactly one JSON value.
std::optional<std::string> id_key(std::string_view json);

/// One output line: {"error":{"code":-32000,"message":<message>},"id":<id>,"jsonrpc":"2.0"}
/// and a line feed. `id` is canonical JSON text as LineInfo holds it.
std::string error_reply(std::string_view id, std::string_view message);

/// The id of a request found in the kept start of an over-long line: members
/// are read one by one until the prefix ends or something unexpected comes;
/// the last "id" seen counts when the last "method" seen was a string. A
/// number that runs into the end of the prefix may have been cut and is not
/// taken as an id.
std::optional<std::string> scan_prefix_for_request(std::string_view prefix);

/// The text of the last top-level "id" member of the object in `line`, exactly as it stands
/// there (a number keeps every digit); nothing when there is none or the line stops making
/// sense before it.
std::optional<std::string> id_as_sent(std::string_view line);

/// How many bytes of text the JSON reader was given on the calling thread so far, every
/// parse of every reader above counted (a measure of their work that tests compare with the
/// text's length: a number the reader refuses by its own limits costs one more parse of its
/// text, however many such numbers it holds).
uint64_t reader_bytes_parsed();

/// The double a JSON number's text reads as (from_chars, no locale), nothing when it is no
/// number or lies beyond the double range; one below the least subnormal is zero, as the
/// server's reader takes it. The readers use it when the "C" locale cannot be made.
std::optional<double> finite_value_without_locale(std::string_view raw);

} // namespace mcp_socket
