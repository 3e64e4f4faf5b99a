#include "services/mcp_server/protocol.h"

#include "services/mcp_server/results.h"
#include "services/mcp_socket/lines.h"

#include <unordered_set>
#include <vector>

namespace api::mcp_server::protocol {

using json = nlohmann::json;

namespace {

// Whether an id's compact text is longer than the bound. A string's text is at least its bytes
// and the two quotation marks: a long one is judged without writing it out.
bool IsTooLongId(const json& id)
{
    if (id.is_string() && id.get_ref<const std::string&>().size() + 2 > mcp_socket::MaxIdBytes)
        return true;
    return id_text(id).size() > mcp_socket::MaxIdBytes;
}

// Thrown from the parser's callback at the first array or object nested deeper than the
// bound (the top-level value is level 1).
struct TooDeep {
};

// Follows the parse: the first key that repeats in its object, the top level's "id" members
// and the value of the first (when it is no array or object), and a stop at the first array
// or object beyond mcp_socket::MaxJsonDepth: every later walk over the value (a copy, a
// compact text, a comparison) recurses once per level, and a line of 16 MiB nests millions of
// levels deep; the relay reads lines with the same bound. A depth is the number of arrays and
// objects open around the event (the top level's keys and values are at depth 1).
class CKeyTracker {
public:
    void Open(int depth, bool object)
    {
        if (depth >= mcp_socket::MaxJsonDepth)
            throw TooDeep{};
        TakeId(depth, json(json::value_t::discarded));
        if (!object)
            return;
        if (m_open == m_keys.size())
            m_keys.emplace_back();
        m_keys[m_open++].clear();
    }
    void CloseObject() { --m_open; }
    /// Whether the key is the first of its name in its object.
    bool Key(int depth, const std::string& key)
    {
        const bool first = m_keys[m_open - 1].insert(key).second;
        if (!first && !m_duplicate)
            m_duplicate = key;
        if (depth == 1 && key == "id" && ++m_ids == 1)
            m_idNext = true;
        return first;
    }
    void Value(int depth, const json& value) { TakeId(depth, value); }

    /// The first key given twice in one object.
    const std::optional<std::string>& Duplicate() const { return m_duplicate; }
    /// The top level's id when the parse got past it: given once, a string, a number or null.
    std::optional<json> OneId() const
    {
        if (m_ids != 1 || m_idNext || m_id.is_discarded() || IsTooLongId(m_id))
            return std::nullopt;
        return m_id;
    }
    /// How many "id" members the top level held.
    int Ids() const { return m_ids; }

private:
    void TakeId(int depth, const json& value)
    {
        if (depth == 1 && m_idNext) {
            m_idNext = false;
            // An id too long to answer under is never copied (a string may run to megabytes).
            const bool answerable = value.is_number() || value.is_null() || (value.is_string() && !IsTooLongId(value));
            m_id = answerable ? value : json(json::value_t::discarded);
        }
    }

    std::vector<std::unordered_set<std::string>> m_keys;
    size_t m_open = 0;
    std::optional<std::string> m_duplicate;
    int m_ids = 0;
    bool m_idNext = false;
    json m_id;
};

// Builds a line's value into a root the caller holds (a `CCallJson`: memory may run out while
// a request is read, and the partly built value must go without allocating), telling the
// tracker each event. A value under a key given twice replaces the first one after emptying it.
class CHeldValueReader {
public:
    CHeldValueReader(json& root, CKeyTracker& tracker) : m_root(root), m_tracker(tracker) {}

    bool null() { return Put(json(nullptr)); }
    bool boolean(bool v) { return Put(json(v)); }
    bool number_integer(json::number_integer_t v) { return Put(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return Put(json(v)); }
    bool number_float(json::number_float_t v, const json::string_t&) { return Put(json(v)); }
    bool string(json::string_t& v) { return Put(json(std::move(v))); }
    bool binary(json::binary_t& v) { return Put(json(std::move(v))); }
    bool start_object(std::size_t) { return Open(json::value_t::object); }
    bool start_array(std::size_t) { return Open(json::value_t::array); }
    bool key(json::string_t& k)
    {
        m_tracker.Key(Depth(), k);
        json& slot = (*m_open.back())[k];
        release_json(slot);
        slot = nullptr;
        m_slot = &slot;
        return true;
    }
    bool end_object()
    {
        m_tracker.CloseObject();
        m_open.pop_back();
        return true;
    }
    bool end_array()
    {
        m_open.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    int Depth() const { return static_cast<int>(m_open.size()); }
    /// Where the next value goes: the root, the slot of the key just read, or an array's end.
    json& Place(json value)
    {
        if (m_open.empty()) {
            m_root = std::move(value);
            return m_root;
        }
        if (m_open.back()->is_array()) {
            m_open.back()->get_ref<json::array_t&>().push_back(std::move(value));
            return m_open.back()->get_ref<json::array_t&>().back();
        }
        *m_slot = std::move(value);
        return *m_slot;
    }
    bool Put(json value)
    {
        m_tracker.Value(Depth(), value);
        Place(std::move(value));
        return true;
    }
    bool Open(json::value_t type)
    {
        m_tracker.Open(Depth(), type == json::value_t::object);
        json& placed = Place(json(type));
        m_open.push_back(&placed);
        return true;
    }

    json& m_root;
    CKeyTracker& m_tracker;
    std::vector<json*> m_open;
    json* m_slot = nullptr;
};

const std::string TooDeepMessage =
    "Invalid Request: nesting deeper than " + std::to_string(mcp_socket::MaxJsonDepth) + " levels";

const std::string TooLongIdMessage =
    "Invalid Request: the id is longer than " + std::to_string(mcp_socket::MaxIdBytes) + " bytes";

bool IsValidId(const json& id)
{
    return id.is_string() || id.is_number() || id.is_null();
}

Message Refuse(json id, int32_t code, std::string message)
{
    Message out;
    out.kind = Message::Kind::Refused;
    out.id = std::move(id);
    out.error_code = code;
    out.error_message = std::move(message);
    return out;
}

} // namespace

std::string_view negotiate_version(std::optional<std::string_view> requested) noexcept
{
    if (requested) {
        for (std::string_view v : SupportedVersions)
            if (v == *requested)
                return v;
    }
    return FallbackVersion;
}

namespace {

Message ParseLine(std::string_view line)
{
    // The JSON reader takes a NUL character for the end of its input; JSON has no place for
    // one outside a string, and none inside one either (it must be escaped there).
    if (line.find('\0') != std::string_view::npos)
        return Refuse(nullptr, ParseErrorCode, "Parse error");
    // The JSON reader skips a byte order mark at the line's first byte (and nowhere else), as
    // the relay's reader does: such a line is answered under its id.
    CCallJson held;
    json& value = *held;
    CKeyTracker tracker;
    bool read = false;
    try {
        CHeldValueReader reader(value, tracker);
        read = json::sax_parse(line.begin(), line.end(), &reader, json::input_format_t::json, /*strict=*/true);
    } catch (const TooDeep&) {
        // The value is not read further: the id is answered when it stood before the nesting.
        return Refuse(tracker.OneId().value_or(nullptr), InvalidRequestCode, TooDeepMessage);
    }
    if (!read)
        return Refuse(nullptr, ParseErrorCode, "Parse error");
    if (const std::optional<std::string>& key = tracker.Duplicate()) {
        // The id is answered when it is unambiguous: the top level gives it once.
        return Refuse(tracker.OneId().value_or(nullptr), InvalidRequestCode,
                      "duplicate key `" + results::QuotedValue(*key) + "`");
    }
    if (value.is_array())
        return Refuse(nullptr, InvalidRequestCode, "batches are not supported");
    if (!value.is_object())
        return Refuse(nullptr, InvalidRequestCode, "Invalid Request: not an object");

    Message out;
    const auto idIt = value.find("id");
    const bool hasId = idIt != value.end();
    if (hasId) {
        if (!IsValidId(*idIt))
            return Refuse(nullptr, InvalidRequestCode, "Invalid Request: the id must be a string or a number");
        // The reply carries the id: one longer than the bound could make it longer than the
        // line the relay reads.
        if (IsTooLongId(*idIt))
            return Refuse(nullptr, InvalidRequestCode, TooLongIdMessage);
        out.id = std::move(*idIt);
    }
    const auto versionIt = value.find("jsonrpc");
    if (versionIt == value.end() || !versionIt->is_string() || versionIt->get_ref<const std::string&>() != "2.0")
        return Refuse(std::move(out.id), InvalidRequestCode, "Invalid Request: \"jsonrpc\" must be \"2.0\"");
    const auto methodIt = value.find("method");
    if (methodIt == value.end()) {
        if (!hasId)
            return Refuse(nullptr, InvalidRequestCode, "Invalid Request: no method");
        out.kind = Message::Kind::Response;
        return out;
    }
    if (!methodIt->is_string())
        return Refuse(std::move(out.id), InvalidRequestCode, "Invalid Request: the method must be a string");
    out.method = std::move(methodIt->get_ref<std::string&>());
    const auto paramsIt = value.find("params");
    if (paramsIt != value.end()) {
        if (!paramsIt->is_object() && !paramsIt->is_array())
            return Refuse(std::move(out.id), InvalidRequestCode, "Invalid Request: params must be an object or an array");
        out.params = CCallJson(std::move(*paramsIt));
    }
    out.kind = hasId ? Message::Kind::Request : Message::Kind::Notification;
    return out;
}

} // namespace

Message parse_message(std::string_view line)
{
    Message out = ParseLine(line);
    // A number the reader holds as a double (a fraction, an exponent, more digits than 64 bits
    // hold) is answered digit for digit as it came; other ids in their compact form, which
    // keeps their value. The digits are looked up by a walk of their own, and taken only when
    // they read as the very id this parse took.
    std::optional<std::string> sent;
    if (out.id.is_number_float())
        sent = mcp_socket::id_as_sent(line);
    // Digits longer than the bound are answered in the compact form (the same value).
    if (sent && (sent->size() > mcp_socket::MaxIdBytes || json::parse(*sent, nullptr, false) != out.id))
        sent.reset();
    out.id_as_sent = sent ? std::move(*sent) : id_text(out.id);
    return out;
}

std::string id_text(const json& id)
{
    return results::DumpCompact(id);
}

std::string result_line(std::string_view idText, std::string_view resultText)
{
    std::string out;
    out.reserve(idText.size() + resultText.size() + 34);
    append_result_line_head(out, idText);
    out.append(resultText);
    append_result_line_tail(out);
    return out;
}

void append_result_line_head(std::string& out, std::string_view idText)
{
    out.append("{\"id\":").append(idText).append(",\"jsonrpc\":\"2.0\",\"result\":");
}

void append_result_line_tail(std::string& out)
{
    out.append("}\n");
}

std::string error_line(std::string_view idText, int32_t code, std::string_view message)
{
    std::string out = "{\"error\":{\"code\":";
    out.append(std::to_string(code)).append(",\"message\":");
    results::AppendJsonString(out, message);
    out.append("},\"id\":").append(idText).append(",\"jsonrpc\":\"2.0\"}\n");
    return out;
}

} // namespace api::mcp_server::protocol
