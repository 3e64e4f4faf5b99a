#include "services/mcp_server/protocol.h"

#include "services/mcp_server/results.h"
#include "services/mcp_socket/lines.h"

#include <unordered_set>
#include <vector>

namespace api::mcp_server::protocol {

using json = nlohmann::json;

namespace {

// Thrown from the parser's callback at the first key that repeats in its object.
struct DuplicateKey {
    std::string key;
    int depth;
};

// Thrown from the parser's callback at the first array or object nested deeper than the
// bound (the top-level value is level 1).
struct TooDeep {
};

// Tracks the keys of every open object while the parser runs, and stops it at the first
// array or object beyond mcp_socket::MaxJsonDepth: every later walk over the value (a copy,
// a compact text, a comparison) recurses once per level, and a line of 16 MiB nests millions
// of levels deep; the relay reads lines with the same bound.
class CKeyTracker {
public:
    bool operator()(int depth, json::parse_event_t event, json& parsed)
    {
        switch (event) {
        case json::parse_event_t::array_start:
            if (depth >= mcp_socket::MaxJsonDepth)
                throw TooDeep{};
            break;
        case json::parse_event_t::object_start:
            if (depth >= mcp_socket::MaxJsonDepth)
                throw TooDeep{};
            if (m_open == m_keys.size())
                m_keys.emplace_back();
            m_keys[m_open++].clear();
            break;
        case json::parse_event_t::object_end:
            --m_open;
            break;
        case json::parse_event_t::key:
            if (!m_keys[m_open - 1].insert(parsed.get_ref<const std::string&>()).second)
                throw DuplicateKey{parsed.get<std::string>(), depth};
            break;
        default:
            break;
        }
        return true;
    }

private:
    std::vector<std::unordered_set<std::string>> m_keys;
    size_t m_open = 0;
};

const std::string TooDeepMessage =
    "Invalid Request: nesting deeper than " + std::to_string(mcp_socket::MaxJsonDepth) + " levels";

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
    json value;
    try {
        CKeyTracker tracker;
        value = json::parse(line.begin(), line.end(), std::ref(tracker), /*allow_exceptions=*/false);
    } catch (const DuplicateKey& dup) {
        // The id is answered when it is unambiguous: the line must parse and the repeated key
        // must not be the request's own "id".
        json id;
        const json plain = json::parse(line.begin(), line.end(), nullptr, false);
        if (plain.is_object() && !(dup.key == "id" && dup.depth == 1)) {
            const auto it = plain.find("id");
            if (it != plain.end() && IsValidId(*it))
                id = *it;
        }
        return Refuse(std::move(id), InvalidRequestCode, "duplicate key `" + results::QuotedValue(dup.key) + "`");
    } catch (const TooDeep&) {
        // The value is not read further: the id is answered when it stands before the nesting
        // (read as the start of an over-long line is).
        json id;
        if (const std::optional<std::string> seen = mcp_socket::scan_prefix_for_request(line)) {
            json parsed = json::parse(*seen, nullptr, false);
            if (IsValidId(parsed))
                id = std::move(parsed);
        }
        return Refuse(std::move(id), InvalidRequestCode, TooDeepMessage);
    }
    if (value.is_discarded())
        return Refuse(nullptr, ParseErrorCode, "Parse error");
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
        out.params = std::move(*paramsIt);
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
    // keeps their value.
    std::optional<std::string> sent;
    if (out.id.is_number_float())
        sent = mcp_socket::id_as_sent(line);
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
