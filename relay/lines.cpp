/*
 * Splits a byte stream into lines of bounded length and finds the id and kind of a JSON-RPC line
 * without building a document tree. A reader is driven in a loop: Take until it gives nothing, put
 * bytes into Space, report them with Filled, then Take again; NextLineBlocking does this over a
 * descriptor. Whole lines suit classify_line, while the kept start of an overlong one suits
 * scan_prefix_for_request. Ids are handed out as canonical JSON text, which error_reply can put
 * into a reply as it stands.
 */
#include "relay/lines.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace relay {

namespace {

// Stopping after one value leaves the rest of the text to the caller, which can then check for
// trailing bytes or read members one by one. Invalid UTF-8 fails the parse.
constexpr unsigned ParseFlags = rapidjson::kParseFullPrecisionFlag | rapidjson::kParseValidateEncodingFlag |
                                rapidjson::kParseStopWhenDoneFlag;

using CJsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

bool IsJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

size_t SkipSpace(std::string_view text, size_t at)
{
    while (at < text.size() && IsJsonSpace(text[at]))
        ++at;
    return at;
}

// Writes every event of one value to a canonical writer, refusing nesting
// deeper than `maxDepth`.
class CValueWriter {
public:
    explicit CValueWriter(int maxDepth) : m_writer(m_buffer), m_maxDepth(maxDepth) {}

    bool Null() { return m_writer.Null(); }
    bool Bool(bool b) { return m_writer.Bool(b); }
    bool Int(int i) { return m_writer.Int(i); }
    bool Uint(unsigned u) { return m_writer.Uint(u); }
    bool Int64(int64_t i) { return m_writer.Int64(i); }
    bool Uint64(uint64_t u) { return m_writer.Uint64(u); }
    bool Double(double d) { return m_writer.Double(d); }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
    bool String(const char* s, rapidjson::SizeType n, bool) { return m_writer.String(s, n); }
    bool Key(const char* s, rapidjson::SizeType n, bool) { return m_writer.Key(s, n); }
    // A false return ends the parse with an error. With a limit of 2, [[1]] passes and the third
    // bracket of [[[1]]] is refused; a limit of 0 admits scalars only.
    bool StartObject() { return ++m_depth <= m_maxDepth && m_writer.StartObject(); }
    bool EndObject(rapidjson::SizeType n) { --m_depth; return m_writer.EndObject(n); }
    bool StartArray() { return ++m_depth <= m_maxDepth && m_writer.StartArray(); }
    bool EndArray(rapidjson::SizeType n) { --m_depth; return m_writer.EndArray(n); }

    std::string Text() const { return {m_buffer.GetString(), m_buffer.GetSize()}; }

private:
    rapidjson::StringBuffer m_buffer;
    CJsonWriter m_writer;
    int m_depth = 0;
    int m_maxDepth;
};

// Parses one JSON value starting at `at` (leading white space allowed).
// Returns the offset after it, or nothing when no complete value parses.
std::optional<size_t> ParseValueAt(std::string_view text, size_t at, CValueWriter& handler)
{
    const std::string_view rest = text.substr(at);
    rapidjson::MemoryStream stream(rest.data(), rest.size());
    rapidjson::Reader reader;
    if (reader.Parse<ParseFlags>(stream, handler).IsError())
        return std::nullopt;
    return at + stream.Tell();
}

// SAX handler of classify_line: follows the members of the top-level object
// and writes the canonical text of each "id" value while it goes by.
class CClassifier {
public:
    bool Null() { return Scalar([](CJsonWriter& w) { return w.Null(); }); }
    bool Bool(bool b) { return Scalar([b](CJsonWriter& w) { return w.Bool(b); }); }
    bool Int(int i) { return Scalar([i](CJsonWriter& w) { return w.Int(i); }); }
    bool Uint(unsigned u) { return Scalar([u](CJsonWriter& w) { return w.Uint(u); }); }
    bool Int64(int64_t i) { return Scalar([i](CJsonWriter& w) { return w.Int64(i); }); }
    bool Uint64(uint64_t u) { return Scalar([u](CJsonWriter& w) { return w.Uint64(u); }); }
    bool Double(double d) { return Scalar([d](CJsonWriter& w) { return w.Double(d); }); }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
    bool String(const char* s, rapidjson::SizeType n, bool)
    {
        if (m_depth == 1 && m_member == Member::Method)
            m_methodIsString = true;
        return Scalar([s, n](CJsonWriter& w) { return w.String(s, n); });
    }
    bool Key(const char* s, rapidjson::SizeType n, bool)
    {
        // Keys at this depth are never part of a captured id, since a capture ends on the return
        // to depth 1. The last method wins: after {"method":"a","method":1} m_methodIsString is
        // false.
        if (m_depth == 1) {
            const std::string_view name(s, n);
            m_member = name == "id" ? Member::Id : name == "method" ? Member::Method : Member::Other;
            if (m_member == Member::Method) {
                m_hasMethod = true;
                m_methodIsString = false;
            }
            return true;
        }
        return !m_capturing || m_writer.Key(s, n);
    }
    bool StartObject()
    {
        if (m_depth == 0) {
            ++m_depth;
            return true;
        }
        return Open([](CJsonWriter& w) { return w.StartObject(); });
    }
    bool EndObject(rapidjson::SizeType n)
    {
        return Close([n](CJsonWriter& w) { return w.EndObject(n); });
    }
    bool StartArray()
    {
        // A top-level array is not a message; stop reading it.
        return m_depth > 0 && Open([](CJsonWriter& w) { return w.StartArray(); });
    }
    bool EndArray(rapidjson::SizeType n)
    {
        return Close([n](CJsonWriter& w) { return w.EndArray(n); });
    }

    // An id of null is stored as the text null and so counts as present: {"id":null} is a
    // Response. An id beside a method that is not a string leaves the default kind.
    LineInfo Result() const
    {
        LineInfo info;
        info.id = m_id;
        if (m_id && m_hasMethod && m_methodIsString)
            info.kind = MessageKind::Request;
        else if (m_id && !m_hasMethod)
            info.kind = MessageKind::Response;
        return info;
    }

private:
    enum class Member : unsigned char { Other, Id, Method };

    // Handles a value without nesting: inside a captured id it is appended, as the id itself it is
    // captured in one step, and elsewhere it is skipped.
    template <class TWrite>
    bool Scalar(TWrite write)
    {
        if (m_depth == 0)
            return false; // a top-level scalar is not a message
        if (m_capturing)
            return write(m_writer);
        if (m_depth == 1 && m_member == Member::Id) {
            StartCapture();
            write(m_writer);
            m_id = std::string(m_buffer.GetString(), m_buffer.GetSize());
            m_capturing = false;
        }
        return true;
    }

    // The capture has to start before the depth goes up, as depth 1 marks a member's own value.
    // For {"id":[7]} the bracket starts it and is written at depth 2, Scalar appends 7, and Close,
    // back at depth 1, stores [7].
    template <class TWrite>
    bool Open(TWrite write)
    {
        if (m_depth == 1) {
            if (m_member == Member::Id)
                StartCapture();
        }
        if (++m_depth > MaxJsonDepth)
            return false;
        return !m_capturing || write(m_writer);
    }

    template <class TWrite>
    bool Close(TWrite write)
    {
        --m_depth;
        if (!m_capturing)
            return true;
        if (!write(m_writer))
            return false;
        if (m_depth == 1) {
            m_id = std::string(m_buffer.GetString(), m_buffer.GetSize());
            m_capturing = false;
        }
        return true;
    }

    // The writer takes one root value until it is reset, so a second id in the same object needs
    // both calls; the later id then replaces the earlier.
    void StartCapture()
    {
        m_buffer.Clear();
        m_writer.Reset(m_buffer);
        m_capturing = true;
    }

    int m_depth = 0;
    Member m_member = Member::Other;
    bool m_hasMethod = false;
    bool m_methodIsString = false;
    bool m_capturing = false;
    // JSON text, quotes included, so the number 7 and the string "7" stay different.
    std::optional<std::string> m_id;
    rapidjson::StringBuffer m_buffer;
    CJsonWriter m_writer{m_buffer};
};

bool IsNumberText(std::string_view json)
{
    return !json.empty() && (json[0] == '-' || (json[0] >= '0' && json[0] <= '9'));
}

} // namespace

std::string CLineBuffers::Take()
{
    if (m_spares.empty())
        return {};
    std::string line = std::move(m_spares.back());
    m_spares.pop_back();
    // Clearing keeps the capacity, so a long line can reuse it without growing the string again.
    line.clear();
    return line;
}

void CLineBuffers::Give(std::string&& line)
{
    if (m_spares.size() < MaxSpares && line.capacity() > 0)
        m_spares.push_back(std::move(line));
}

LineReader::LineReader(size_t limit, size_t bufferBytes) : m_limit(limit), m_buffer(bufferBytes) {}

// Gives nothing only when the buffer is used up and the input has not ended. Call it until then
// before refilling, as Filled starts again at the front and unread bytes would be lost.
std::optional<LineEvent> LineReader::Take()
{
    while (m_readPos < m_fill) {
        const char* first = m_buffer.data() + m_readPos;
        const size_t available = m_fill - m_readPos;
        const void* lineFeed = std::memchr(first, '\n', available);
        const size_t taken = lineFeed ? static_cast<size_t>(static_cast<const char*>(lineFeed) - first) + 1 : available;
        // The limit includes the line feed: with a limit of 10, 8 bytes held and 3 taken make 11
        // and start the discarding, while 2 taken still fit.
        if (!m_discarding && m_line.size() + taken > m_limit) {
            m_discarding = true;
            m_prefix = std::move(m_line);
            m_line.clear();
            m_prefix.append(first, std::min(taken, KEPT_PREFIX_BYTES));
            if (m_prefix.size() > KEPT_PREFIX_BYTES)
                m_prefix.resize(KEPT_PREFIX_BYTES);
        } else if (!m_discarding) {
            // A spare is fetched only when the line runs on past these bytes; one that ends here
            // is appended without it.
            if (m_line.empty() && m_buffers != nullptr && lineFeed == nullptr)
                m_line = m_buffers->Take();
            m_line.append(first, taken);
        }
        m_readPos += taken;
        if (lineFeed == nullptr)
            continue;
        // An overlong line is reported once, at its line feed; until then its later bytes are only
        // skipped, so they take no memory.
        if (m_discarding) {
            m_discarding = false;
            return LineEvent{LineEvent::Kind::TooLong, std::exchange(m_prefix, {}), 0};
        }
        return LineEvent{LineEvent::Kind::Line, std::exchange(m_line, {}), 0};
    }
    return m_ended ? Finish() : std::nullopt;
}

// Input that ends without a line feed still yields its last part as a Line or TooLong event; calls
// after that give a default LineEvent.
std::optional<LineEvent> LineReader::Finish()
{
    if (m_discarding) {
        m_discarding = false;
        return LineEvent{LineEvent::Kind::TooLong, std::exchange(m_prefix, {}), 0};
    }
    if (!m_line.empty())
        return LineEvent{LineEvent::Kind::Line, std::exchange(m_line, {}), 0};
    return LineEvent{};
}

std::span<char> LineReader::Space()
{
    return {m_buffer.data(), m_buffer.size()};
}

void LineReader::Filled(size_t count)
{
    m_readPos = 0;
    m_fill = count;
    if (count == 0)
        m_ended = true;
}

LineEvent LineReader::NextLineBlocking(int fd)
{
    for (;;) {
        if (std::optional<LineEvent> event = Take())
            return std::move(*event);
        const std::span<char> space = Space();
        const ssize_t got = ::read(fd, space.data(), space.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return LineEvent{LineEvent::Kind::Error, {}, errno};
        Filled(static_cast<size_t>(got));
    }
}

LineInfo classify_line(std::string_view line)
{
    CClassifier handler;
    rapidjson::MemoryStream stream(line.data(), line.size());
    rapidjson::Reader reader;
    // White space after the object, such as the line feed, is allowed; {"id":1} x is refused and
    // gives a default LineInfo.
    if (reader.Parse<ParseFlags>(stream, handler).IsError() || SkipSpace(line, stream.Tell()) != line.size())
        return {};
    return handler.Result();
}

std::optional<std::string> id_key(std::string_view json)
{
    CValueWriter writer(MaxJsonDepth);
    const std::optional<size_t> end = ParseValueAt(json, 0, writer);
    if (!end || SkipSpace(json, *end) != json.size())
        return std::nullopt;
    return writer.Text();
}

// The id goes in unchanged and must be JSON text, such as 7, "a" or null; message is plain text
// that the writer quotes and escapes.
std::string error_reply(std::string_view id, std::string_view message)
{
    rapidjson::StringBuffer text;
    CJsonWriter writer(text);
    writer.String(message.data(), static_cast<rapidjson::SizeType>(message.size()));
    std::string line = R"({"error":{"code":-32000,"message":)";
    line.append(text.GetString(), text.GetSize());
    line += R"(},"id":)";
    line += id;
    line += R"(,"jsonrpc":"2.0"})";
    line += '\n';
    return line;
}

// Reads complete members until the cut stops it. {"id":7,"method":"x","params":{"a gives 7; when
// the cut comes before the method, nothing is returned.
std::optional<std::string> scan_prefix_for_request(std::string_view prefix)
{
    std::optional<std::string> id;
    bool methodIsString = false;
    size_t at = SkipSpace(prefix, 0);
    if (at >= prefix.size() || prefix[at] != '{')
        return std::nullopt;
    ++at;
    for (;;) {
        at = SkipSpace(prefix, at);
        if (at >= prefix.size() || prefix[at] != '"')
            break;
        CValueWriter name(0);
        const std::optional<size_t> afterName = ParseValueAt(prefix, at, name);
        if (!afterName)
            break;
        at = SkipSpace(prefix, *afterName);
        if (at >= prefix.size() || prefix[at] != ':')
            break;
        at = SkipSpace(prefix, at + 1);
        // Member values sit one level below the object.
        CValueWriter value(MaxJsonDepth - 1);
        const std::optional<size_t> afterValue = ParseValueAt(prefix, at, value);
        if (!afterValue)
            break;
        const std::string key = name.Text();
        if (key == R"("id")") {
            const std::string text = value.Text();
            // A number touching the end may have lost digits: 12 could be the start of 123.
            // Strings, arrays and objects have a closing mark, so they are complete once parsed.
            if (*afterValue == prefix.size() && IsNumberText(text))
                break;
            id = text;
        } else if (key == R"("method")") {
            methodIsString = value.Text().front() == '"';
        }
        at = SkipSpace(prefix, *afterValue);
        if (at >= prefix.size() || prefix[at] != ',')
            break;
        ++at;
    }
    return methodIsString ? id : std::nullopt;
}

} // namespace relay
