#pragma once
// SseParser: reads a server-sent-events stream piece by piece and hands each complete event
// to a sink (line ends CR, LF or CRLF, a leading byte-order mark, comments, the fields data,
// event, id and retry).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace api::http {

struct SseEvent {
    std::string event = "message";  ///< the "event" field, "message" when absent
    std::string data;               ///< "data" lines joined by line feeds
    std::string id;                 ///< the last event id seen so far in the stream
};

class SseParser {
public:
    using Sink = std::function<void(const SseEvent&)>;

    /// Parses `bytes`, the next piece of the stream; pieces may split lines and characters
    /// anywhere. Calls `sink` once per event, in stream order.
    void Feed(std::string_view bytes, const Sink& sink);
    /// The reconnection time of the last valid "retry" field, in milliseconds.
    std::optional<uint64_t> Retry() const noexcept { return m_retry; }
    /// An event cut off by the end of the stream is dropped, as the format asks.
    void Reset();

private:
    void Line(std::string_view line, const Sink& sink);
    void Dispatch(const Sink& sink);

    bool m_bStarted = false;     // past the place of a byte-order mark
    bool m_bSkipLf = false;      // the last piece ended in CR
    std::string m_partial;       // a line not yet ended
    std::string m_data;
    bool m_bHaveData = false;
    std::string m_event;
    std::string m_lastId;
    std::optional<uint64_t> m_retry;
    SseEvent m_out;
};

} // namespace api::http
