/*
 * Carries out one MCP call, given as a server name, headers, a method and JSON parameters, and
 * returns the answer as JSON text. Dispatch closes a session, connects a new one, or forwards a
 * tools request to the client stored under that name; an error that holds a sign-in challenge is
 * turned into a metadata fetch. Calls share the session table, which is locked only for short
 * steps and never across a wait. Each connection attempt has its own generation number and cancel
 * token, so an attempt that was replaced meanwhile can tell and withdraw.
 */
#include "services/mcp/request.h"

#include "services/ffi/json_text.h"
#include "services/http/client.h"
#include "services/http/error_handler.h"
#include "services/http/redact.h"
#include "services/http/result.h"
#include "services/http/url.h"
#include "services/mcp/header.h"
#include "services/mcp/sessions.h"
#include "services/mcp/transport/http.h"
#include "services/mcp/transport/stdio.h"
#include "services/runtime/runtime.h"

#include <asio/experimental/awaitable_operators.hpp>
#include <nlohmann/json.hpp>

#include <set>

namespace api::mcp::request {

using nlohmann::json;
using ConnectResult = Result<std::pair<std::shared_ptr<CMcpClient>, std::string>>;

namespace {

/// Metadata bodies past this size are refused.
constexpr size_t MaxMetadataBytes = size_t(1) << 20;

const char* TypeName(const json& value)
{
    switch (value.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return "boolean";
    case json::value_t::string:
        return "string";
    case json::value_t::array:
        return "sequence";
    case json::value_t::object:
        return "map";
    // Signed, unsigned and floating-point values are separate types in the library and all end up
    // here.
    default:
        return "number";
    }
}

Error InvalidType(const json& value, std::string_view expected)
{
    return Error("invalid type: " + std::string(TypeName(value)) + ", expected " + std::string(expected));
}

// Parses one JSON value (white space around it allowed); a member given twice in the
// top-level object is an error.
Result<json> ParseStrict(std::string_view text)
{
    std::optional<std::string> duplicate;
    // One set of names for each object now open. A size of 1 means the outermost object:
    // {"uri":"a","uri":"b"} is refused, while a repeat inside a nested object is let through. An
    // object that is an item of a top-level array also counts as outermost.
    std::vector<std::set<std::string>> keys;
    json::parser_callback_t callback = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start)
            keys.emplace_back();
        else if (event == json::parse_event_t::object_end)
            keys.pop_back();
        else if (event == json::parse_event_t::key && keys.size() == 1 && !keys.back().insert(parsed.get<std::string>()).second &&
                 !duplicate)
            duplicate = parsed.get<std::string>();
        // Returning true keeps every parsed value; the callback only observes.
        return true;
    };
    try {
        json value = json::parse(text.begin(), text.end(), callback);
        // Looked at only after the whole text has parsed, so a syntax error further on is reported
        // in preference to the duplicate.
        if (duplicate)
            return Error("duplicate field `" + *duplicate + "`");
        return value;
    } catch (const json::exception& e) {
        return Error(e.what());
    }
}

Result<std::optional<std::string>> OptionalString(const json& value)
{
    // An explicit null counts the same as a member left out.
    if (value.is_null())
        return std::optional<std::string>();
    if (!value.is_string())
        return InvalidType(value, "a string");
    return std::optional<std::string>(value.get<std::string>());
}

Result<std::vector<std::string>> StringList(const json& value)
{
    // Null is refused here, so a caller that treats null as absent has to test for it first. One
    // item of the wrong type fails the whole list.
    if (!value.is_array())
        return InvalidType(value, "a sequence of strings");
    std::vector<std::string> out;
    for (const auto& item : value) {
        if (!item.is_string())
            return InvalidType(item, "a string");
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Unicode White_Space at both ends.
std::string TrimWhiteSpace(std::string_view text)
{
    static const char* const spaces[] = {"\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
                                         "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
                                         "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
                                         "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
                                         "\xE3\x80\x80"};
    // Passes repeat until one removes nothing, since taking off one space can uncover another kind
    // that was already tried: "\t npx \n" ends as "npx". Whole UTF-8 sequences are compared, so no
    // character is cut in half.
    bool bMoved = true;
    while (bMoved) {
        bMoved = false;
        for (const char* space : spaces) {
            const std::string_view s(space);
            if (text.starts_with(s)) {
                text.remove_prefix(s.size());
                bMoved = true;
            }
            if (text.ends_with(s)) {
                text.remove_suffix(s.size());
                bMoved = true;
            }
        }
    }
    return std::string(text);
}

std::optional<std::string> Origin(std::string_view address)
{
    auto parsed = api::http::url::Url::Parse(address);
    if (!parsed.has_value())
        return std::nullopt;
    return api::http::url::Origin(parsed.value());
}

std::string Normalized(std::string_view address)
{
    auto parsed = api::http::url::Url::Parse(address);
    // An address that does not parse is returned unchanged, so two such addresses are compared as
    // plain text.
    return parsed.has_value() ? parsed.value().Href() : std::string(address);
}

// Reads the protected-resource metadata at `address` for the server at `serverUrl`.
asio::awaitable<Result<MCPResult>> FetchResourceMetadata(std::string address, std::string serverUrl)
{
    // The address comes from the server's answer: only over https or from the server's own
    // origin, so a plain-http server cannot send us elsewhere in the clear.
    // Decided on one parse of the address, which is also what is sent.
    const auto serverOrigin = Origin(serverUrl);
    auto target = api::http::url::Url::Parse(address);
    // An https address passes whatever its host. Any other scheme needs the server's own origin,
    // and if the server's URL does not parse there is no origin to match, which leaves https only.
    if (!target.has_value() || (target.value().Scheme() != "https" &&
                                (!serverOrigin || api::http::url::Origin(target.value()) != *serverOrigin)))
        co_return Error("fetch auth resource metadata",
                        Error("the metadata address is neither https nor on the server's origin"));
    // Redirects stay off because only the first address has been checked; a redirect answer then
    // fails the status test below.
    auto built = api::http::WithUserAgent(api::http::ClientBuilder())
                     .ConnectTimeout(std::chrono::seconds(10))
                     .Timeout(std::chrono::seconds(30))
                     .Decompress(true)
                     .Redirects(api::http::RedirectPolicy::None)
                     .Build();
    if (!built.has_value())
        co_return Error("build HTTP client", built.error());
    api::http::Request request;
    request.url = target.value().Href();
    auto sent = co_await built.value().Send(std::move(request));
    if (!sent.has_value())
        co_return Error("fetch auth resource metadata", sent.error());
    auto& response = sent.value();
    // Any status but 200 is an error, other 2xx codes included. The message quotes a shortened
    // body and a redacted address.
    if (response.Status() != 200) {
        auto body = co_await response.Text(MaxMetadataBytes);
        const std::string text =
            body.has_value() ? api::http::error_handler::TruncatedBody(body.value()) : std::string("failed to read body");
        co_return Error("auth resource metadata request to " + api::http::RedactUrl(address) + " returned HTTP status " +
                        api::http::result::StatusText(response.Status()) + ": " + text);
    }
    auto body = co_await response.Text(MaxMetadataBytes);
    if (!body.has_value())
        co_return Error("parse auth resource metadata", body.error());
    auto metadata = ParseResourceMetadata(body.value());
    if (!metadata.has_value())
        co_return Error("parse auth resource metadata", metadata.error());
    // A "resource" that is not the server's URL is metadata of another resource.
    const json parsed = json::parse(body.value(), nullptr, false);
    // Metadata without a "resource" member, or in array form, passes. Both sides are normalized,
    // so spellings that URL parsing evens out still match; a "resource" that is not a string is
    // refused.
    if (parsed.is_object() && parsed.contains("resource") &&
        (!parsed["resource"].is_string() || Normalized(parsed["resource"].get<std::string>()) != Normalized(serverUrl)))
        co_return Error("protected resource metadata is for another resource");
    // The text stays empty; the flag and the metadata are the whole answer.
    MCPResult result;
    result.auth_required.auth_required = true;
    result.auth_required.metadata = std::move(metadata.value());
    co_return result;
}

// Runs the operation until it ends or the token fires; nullopt means it was cancelled, which is
// distinct from an operation that failed. The token is taken by reference, so the caller must keep
// it alive until the await is over.
template <class T>
asio::awaitable<std::optional<Result<T>>> RaceToken(const CancelToken& token, asio::awaitable<Result<T>> operation)
{
    using namespace asio::experimental::awaitable_operators;
    // An asio awaitable does not start until it is awaited, so with a fired token the operation
    // never begins.
    if (token->Fired())
        co_return std::nullopt;
    auto outcome = co_await (token->Wait() || std::move(operation));
    // Index 0 is the token's wait. The second test gives cancellation priority when both finished
    // together, so a result that arrives with it is dropped.
    if (outcome.index() == 0 || token->Fired())
        co_return std::nullopt;
    co_return std::move(std::get<1>(outcome));
}

asio::awaitable<Result<std::string>> ToolsRequest(const std::string& name, std::string method,
                                                  std::optional<json> params, std::string requestContext,
                                                  std::string serializeContext)
{
    auto ready = sessions::ReadyPeer(name);
    if (!ready.has_value())
        co_return ready.error();
    // These local copies keep the client and the token alive for the whole request, even if the
    // table entry is removed meanwhile.
    auto [client, token] = std::move(ready.value());
    auto outcome = co_await RaceToken<json>(token, client->Request(std::move(method), std::move(params)));
    if (!outcome)
        co_return sessions::ClosedError(name);
    // The client's error is passed on inside the new one, since McpRequestAsync searches the final
    // error for a sign-in challenge.
    if (!outcome->has_value())
        co_return Error(std::move(requestContext), outcome->error());
    Result<std::string> text = WriteJsonText(outcome->value());
    if (!text.has_value())
        co_return Error(std::move(serializeContext), text.error());
    co_return std::move(text.value());
}

// Checks just "name" and "arguments" and returns the whole object, so other members travel to the
// server unchanged. "arguments" may be missing or null.
Result<json> ParseCallToolParams(std::string_view text)
{
    auto parsed = ParseStrict(text);
    if (!parsed.has_value())
        return parsed.error();
    const json& value = parsed.value();
    if (!value.is_object())
        return InvalidType(value, "struct CallToolRequestParams");
    if (!value.contains("name"))
        return Error("missing field `name`");
    if (!value["name"].is_string())
        return InvalidType(value["name"], "a string");
    if (value.contains("arguments") && !value["arguments"].is_object() && !value["arguments"].is_null())
        return InvalidType(value["arguments"], "a map");
    return value;
}

// Connects a server and installs its client in the table under the name. The entry is put in
// first, without a client, so that a close or a newer initialize can displace the attempt while it
// is still connecting. The result is the text the connect step gave along with the client.
asio::awaitable<Result<std::string>> Initialize(const std::string& name, const std::vector<HeaderEntry>& headers,
                                                const std::string& params)
{
    // All parameter checks come before the table is touched, so a bad call leaves a running
    // session for this name alone.
    auto parsed = MCPInitializeRequestParams::Parse(params);
    if (!parsed.has_value())
        co_return Error("parse initialize params", parsed.error());
    auto launch = parsed.value().launch();
    if (!launch.has_value())
        co_return launch.error();
    header::Pairs pairs = header::HeaderEntriesToPairs(headers);

    auto& table = sessions::Sessions();
    const CancelToken token = MakeToken();
    uint64_t generation = 0;
    std::optional<sessions::SessionEntry> replaced;
    {
        std::lock_guard lock(table.mutex);
        // Numbers are handed out under the lock and never reused by this code, so equal
        // generations mean the same attempt.
        generation = table.nextGeneration++;
        auto it = table.map.find(name);
        if (it != table.map.end())
            replaced = std::move(it->second);
        // A null client marks the entry as still connecting.
        table.map[name] = sessions::SessionEntry{token, generation, nullptr};
    }
    // Done outside the lock, so shutting down the old session does not hold up calls for other
    // servers.
    if (replaced)
        sessions::ShutDownEntry(std::move(*replaced));

    const MCPLaunch& how = launch.value();
    std::optional<ConnectResult> outcome;
    // The child process gets the entries as plain pairs, the HTTP transport gets them already
    // filtered and lower-cased.
    if (how.kind == MCPLaunch::Kind::Child)
        outcome = co_await RaceToken<std::pair<std::shared_ptr<CMcpClient>, std::string>>(
            token, transport::stdio::ConnectStdio(how.command, how.args, pairs));
    else
        outcome = co_await RaceToken<std::pair<std::shared_ptr<CMcpClient>, std::string>>(
            token, transport::http::ConnectHttp(how.uri, header::HeaderEntriesToHeaderMap(pairs)));

    // Removes this attempt's entry while it is still the table's and still connecting.
    auto removeOwnEntry = [&] {
        std::optional<sessions::SessionEntry> own;
        {
            std::lock_guard lock(table.mutex);
            auto it = table.map.find(name);
            // All three tests are needed: the name may be gone, may belong to a newer attempt, or
            // may already have a client installed.
            if (it != table.map.end() && it->second.generation == generation && !it->second.client) {
                own = std::move(it->second);
                table.map.erase(it);
            }
        }
        if (own)
            sessions::ShutDownEntry(std::move(*own));
    };

    // No outcome means the token fired during the connect; an outcome that holds an error, handled
    // next, means the connect itself failed.
    if (!outcome) {
        Error stale = sessions::StaleSessionError(name, generation);
        removeOwnEntry();
        co_return stale;
    }
    if (!outcome->has_value()) {
        removeOwnEntry();
        co_return outcome->error();
    }
    auto [client, peer] = std::move(outcome->value());
    bool bInstalled = false;
    {
        std::lock_guard lock(table.mutex);
        auto it = table.map.find(name);
        // The lock was free during the connect, so the entry is checked again. If this attempt has
        // generation 4 and a second initialize has since stored generation 5, the fresh client is
        // not installed. The token is tested under the same lock for an attempt that was cancelled
        // but is still listed.
        if (it != table.map.end() && it->second.generation == generation && !it->second.client && !token->Fired()) {
            it->second.client = client;
            bInstalled = true;
        }
    }
    if (bInstalled)
        co_return peer;
    Error stale = sessions::StaleSessionError(name, generation);
    removeOwnEntry();
    // The connection works but has no place in the table, so it is closed without making the
    // caller wait.
    sessions::CloseClientInBackground(std::move(client));
    co_return stale;
}

asio::awaitable<Result<std::string>> Dispatch(const std::string& name, const std::vector<HeaderEntry>& headers,
                                              const std::string& method, const std::string& params)
{
    if (method == "close") {
        // The answer is the same fixed text whether or not the name had a session.
        sessions::CloseSession(name);
        co_return std::string(R"({"success":true})");
    }
    if (method == "initialize")
        co_return co_await Initialize(name, headers, params);
    if (method == "tools/list")
        co_return co_await ToolsRequest(name, "tools/list", std::nullopt, "list tools request",
                                        "serialize list tools result");
    if (method == "tools/call") {
        // Parsed before the session is looked up, so bad parameters are reported even when the
        // server is not connected.
        auto callParams = ParseCallToolParams(params);
        if (!callParams.has_value())
            co_return Error("parse call tool params", callParams.error());
        co_return co_await ToolsRequest(name, "tools/call", std::move(callParams.value()), "call tool request",
                                        "serialize call tool result");
    }
    co_return Error("unknown mcp method: " + method);
}

} // namespace

// Accepts an object with named members or an array in the order uri, command, args. ["", "npx",
// ["-y"]] gives an empty uri, the command "npx" and one argument. Members left out or null stay
// unset, and unknown object members are ignored.
Result<MCPInitializeRequestParams> MCPInitializeRequestParams::Parse(std::string_view text)
{
    auto parsed = ParseStrict(text);
    if (!parsed.has_value())
        return parsed.error();
    const json& value = parsed.value();
    MCPInitializeRequestParams out;
    // Pointers into the parsed value, which has to outlive them. The index is the position in the
    // array form, so the order of the names below must match it.
    const json* members[3] = {nullptr, nullptr, nullptr};
    if (value.is_object()) {
        const char* names[3] = {"uri", "command", "args"};
        for (int i = 0; i < 3; ++i)
            if (value.contains(names[i]))
                members[i] = &value[names[i]];
    } else if (value.is_array()) {
        if (value.size() > 3)
            return Error("invalid length " + std::to_string(value.size()) +
                         ", expected struct MCPInitializeRequestParams with 3 elements");
        for (size_t i = 0; i < value.size(); ++i)
            members[i] = &value[i];
    } else
        return InvalidType(value, "struct MCPInitializeRequestParams");
    for (int i = 0; i < 2; ++i) {
        if (!members[i])
            continue;
        auto text = OptionalString(*members[i]);
        if (!text.has_value())
            return text.error();
        (i == 0 ? out.uri : out.command) = std::move(text.value());
    }
    // Null is filtered out here because StringList would refuse it.
    if (members[2] && !members[2]->is_null()) {
        auto args = StringList(*members[2]);
        if (!args.has_value())
            return args.error();
        out.args = std::move(args.value());
    }
    return out;
}

// A command wins over a uri. A blank one counts as absent, so command "  " with a uri set gives an
// HTTP launch. The command is trimmed but not split into words, and the arguments are passed on
// untouched.
Result<MCPLaunch> MCPInitializeRequestParams::launch() const
{
    if (command) {
        std::string trimmed = TrimWhiteSpace(*command);
        if (!trimmed.empty())
            return MCPLaunch{MCPLaunch::Kind::Child, std::move(trimmed), args, {}};
    }
    if (uri) {
        std::string trimmed = TrimWhiteSpace(*uri);
        if (!trimmed.empty())
            return MCPLaunch{MCPLaunch::Kind::Http, {}, {}, std::move(trimmed)};
    }
    return Error("initialize params need a command or a uri");
}

// Finds key="value", or failing that key=value, in a header. For the key "resource_metadata", the
// header Bearer realm="a", resource_metadata="b" gives b. The key is matched with exact case.
std::optional<std::string> ExtractQuotedValue(std::string_view header, std::string_view key)
{
    auto find = [&](std::string_view needle) -> std::optional<size_t> {
        size_t from = 0;
        while (from <= header.size()) {
            const size_t at = header.find(needle, from);
            if (at == std::string_view::npos)
                return std::nullopt;
            // The match must start a word: at the beginning or after a space, tab, comma or
            // semicolon. Searching for "id=" therefore skips the one inside "client_id=" and goes
            // on from the next character.
            if (at == 0 || header[at - 1] == ' ' || header[at - 1] == '\t' || header[at - 1] == ',' ||
                header[at - 1] == ';')
                return at + needle.size();
            from = at + 1;
        }
        return std::nullopt;
    };
    const std::string quoted = std::string(key) + "=\"";
    if (auto start = find(quoted)) {
        const size_t end = header.find('"', *start);
        // An opening quote without a closing one gives no value; the unquoted form is not tried
        // after that.
        if (end == std::string_view::npos)
            return std::nullopt;
        return std::string(header.substr(*start, end - *start));
    }
    const std::string plain = std::string(key) + "=";
    if (auto start = find(plain)) {
        // An unquoted value runs to the next comma or the end of the header. It may come out
        // empty, which is still a value and not nullopt.
        const size_t end = header.find(',', *start);
        std::string_view value = header.substr(*start, end == std::string_view::npos ? std::string_view::npos : end - *start);
        // The cast matters: std::isspace is undefined for negative char values.
        while (!value.empty() && std::isspace((unsigned char)value.front()))
            value.remove_prefix(1);
        while (!value.empty() && std::isspace((unsigned char)value.back()))
            value.remove_suffix(1);
        return std::string(value);
    }
    return std::nullopt;
}

// Reads an object by member name or an array by position. Missing members leave their fields
// empty, but an explicit null is a type error for both.
Result<ProtectedResourceMetadata> ParseResourceMetadata(std::string_view text)
{
    auto parsed = ParseStrict(text);
    if (!parsed.has_value())
        return parsed.error();
    const json& value = parsed.value();
    const json* members[2] = {nullptr, nullptr};
    if (value.is_object()) {
        if (value.contains("authorization_servers"))
            members[0] = &value["authorization_servers"];
        if (value.contains("resource_name"))
            members[1] = &value["resource_name"];
    } else if (value.is_array()) {
        // Items after the second are ignored, unlike in the initialize parameters, where a longer
        // array is refused.
        for (size_t i = 0; i < value.size() && i < 2; ++i)
            members[i] = &value[i];
    } else
        return InvalidType(value, "struct ProtectedResourceMetadata");
    ProtectedResourceMetadata out;
    if (members[0]) {
        auto list = StringList(*members[0]);
        if (!list.has_value())
            return list.error();
        out.authorization_servers = std::move(list.value());
    }
    if (members[1]) {
        if (!members[1]->is_string())
            return InvalidType(*members[1], "a string");
        out.resource_name = members[1]->get<std::string>();
    }
    return out;
}

// The parameters are taken by value so that they live in this coroutine's frame; Dispatch and the
// functions under it only hold references to them across their waits.
asio::awaitable<Result<MCPResult>> McpRequestAsync(std::string server, std::vector<HeaderEntry> headers,
                                                   std::string method, std::string params)
{
    Result<std::string> answer = co_await Dispatch(server, headers, method, params);
    if (answer.has_value())
        co_return MCPResult{std::move(answer.value()), {}};
    // Only an error with a challenge that names a metadata address leads to the fetch, and then
    // the fetch's own result, success or error, is the answer. Any other error is returned under
    // "mcp error".
    if (auto challenge = transport::http::FindAuthChallenge(answer.error()))
        if (auto address = ExtractQuotedValue(challenge->wwwAuthenticate, "resource_metadata"))
            co_return co_await FetchResourceMetadata(std::move(*address), challenge->serverUrl);
    co_return Error("mcp error", answer.error());
}

Result<MCPResult> McpRequest(std::string server, std::vector<HeaderEntry> headers, std::string_view method,
                             std::string params)
{
    // Blocks the calling thread until the request has finished.
    auto result = http::runtime::BlockOn(
        McpRequestAsync(std::move(server), std::move(headers), std::string(method), std::move(params)));
    return std::move(*result);
}

void McpCloseAll()
{
    std::unordered_map<std::string, sessions::SessionEntry> entries;
    {
        auto& table = sessions::Sessions();
        std::lock_guard lock(table.mutex);
        // The swap empties the table in one step, and the shutdowns then run without the lock. An
        // attempt still connecting finds its entry gone and does not install its client.
        entries.swap(table.map);
    }
    for (auto& [name, entry] : entries)
        sessions::ShutDownEntry(std::move(entry));
}

} // namespace api::mcp::request
