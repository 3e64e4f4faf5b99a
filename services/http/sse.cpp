/*
 * Splits a byte stream into lines and the lines into events. Feed finds line ends and keeps an
 * unfinished line for the next piece, Line collects the fields of the current event, and an empty
 * line makes Dispatch hand the event to the sink. All state between pieces lives in the parser, so
 * the pieces of one stream must be fed in order.
 */
#include "services/http/sse.h"

#include <cstring>

namespace api::http {

namespace {

constexpr std::string_view Bom = "\xEF\xBB\xBF";

// Position of the next CR or LF at or after `from`, or npos. `cr` caches the next CR found
// by an earlier call, so each byte is scanned about twice in all (memchr, not a byte loop).
size_t NextLineEnd(std::string_view text, size_t from, size_t& cr)
{
    // npos - 1 means not searched yet and npos means no CR left. As npos is never below `from`, a
    // piece without CR is searched for one just once.
    if (cr < from || cr == std::string_view::npos - 1) {
        const void* p = std::memchr(text.data() + from, '\r', text.size() - from);
        cr = p ? size_t(static_cast<const char*>(p) - text.data()) : std::string_view::npos;
    }
    // LF is looked for only before the next CR, so the nearer of the two wins.
    const size_t limit = cr == std::string_view::npos ? text.size() : cr;
    const void* lf = std::memchr(text.data() + from, '\n', limit - from);
    return lf ? size_t(static_cast<const char*>(lf) - text.data()) : cr;
}

} // namespace

void SseParser::Feed(std::string_view bytes, const Sink& sink)
{
    if (!m_bStarted) {
        // The mark may itself be split across pieces.
        m_partial.append(bytes);
        // Waits while the bytes so far could still become the mark, for example after a lone 0xEF.
        // An empty first piece waits too.
        if (m_partial.size() < Bom.size() && Bom.substr(0, m_partial.size()) == m_partial)
            return;
        m_bStarted = true;
        // Moved out first, because the nested call may append to m_partial while `rest` still
        // views these bytes.
        std::string first = std::move(m_partial);
        m_partial.clear();
        std::string_view rest(first);
        if (rest.substr(0, Bom.size()) == Bom)
            rest.remove_prefix(Bom.size());
        Feed(rest, sink);
        return;
    }
    size_t pos = 0;
    // The last piece ended in CR, so a leading LF completes that line end. Taken as a line of its
    // own it would be an empty line and end the event early. An empty piece leaves the question
    // open.
    if (m_bSkipLf && !bytes.empty()) {
        m_bSkipLf = false;
        if (bytes[0] == '\n')
            pos = 1;
    }
    size_t cr = std::string_view::npos - 1;  // not searched yet
    while (pos < bytes.size()) {
        const size_t end = NextLineEnd(bytes, pos, cr);
        if (end == std::string_view::npos) {
            m_partial.append(bytes.substr(pos));
            return;
        }
        // A line wholly inside this piece is parsed in place; only a split line is copied.
        if (m_partial.empty()) {
            Line(bytes.substr(pos, end - pos), sink);
        } else {
            m_partial.append(bytes.substr(pos, end - pos));
            std::string line = std::move(m_partial);
            m_partial.clear();
            Line(line, sink);
        }
        pos = end + 1;
        if (bytes[end] == '\r') {
            if (pos < bytes.size()) {
                if (bytes[pos] == '\n')
                    ++pos;
            } else {
                m_bSkipLf = true;
            }
        }
    }
}

void SseParser::Line(std::string_view line, const Sink& sink)
{
    if (line.empty()) {
        Dispatch(sink);
        return;
    }
    if (line[0] == ':')
        return;  // a comment
    // Without a colon the whole line is the field name and the value is empty, so "data" alone
    // adds an empty data line.
    std::string_view field = line;
    std::string_view value;
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
        field = line.substr(0, colon);
        value = line.substr(colon + 1);
        // Only one space is dropped: "data:  x" keeps " x".
        if (!value.empty() && value[0] == ' ')
            value.remove_prefix(1);
    }
    if (field == "data") {
        m_data.append(value);
        m_data.push_back('\n');
        m_bHaveData = true;
    } else if (field == "event") {
        m_event.assign(value);
    } else if (field == "id") {
        if (value.find('\0') == std::string_view::npos)
            m_lastId.assign(value);
    } else if (field == "retry") {
        if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos)
            return;
        uint64_t ms = 0;
        for (char c : value) {
            // The limit leaves room for a times ten and a digit up to 9. A number too large is
            // ignored and the earlier m_retry stays.
            if (ms > (UINT64_MAX - 9) / 10)
                return;
            ms = ms * 10 + uint64_t(c - '0');
        }
        m_retry = ms;
    }
}

void SseParser::Dispatch(const Sink& sink)
{
    // Without a data line no event is sent, and the event name must not leak into the next one.
    if (!m_bHaveData) {
        m_event.clear();
        return;
    }
    m_data.pop_back();  // the line feed after the last data line
    // Swapping reuses the buffers. m_data then holds the previous event's text, so it has to be
    // cleared below.
    m_out.data.swap(m_data);
    if (m_event.empty())
        m_out.event.assign("message");
    else
        m_out.event.swap(m_event);
    m_out.id.assign(m_lastId);
    m_data.clear();
    m_event.clear();
    m_bHaveData = false;
    // The parser is ready for the next event before the sink runs. m_out is reused, so a sink that
    // keeps the event must copy it.
    sink(m_out);
}

// m_lastId and m_retry are kept, as they describe the stream and not the unfinished event.
void SseParser::Reset()
{
    m_partial.clear();
    m_data.clear();
    m_event.clear();
    m_bHaveData = false;
    m_bSkipLf = false;
}

} // namespace api::http
