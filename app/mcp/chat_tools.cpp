#include "app/mcp/chat_tools.h"

#include "app/documents/document_record.h"
#include "app/mcp/tool_result.h"
#include "app/mcp/tool_runner.h"
#include "app/shell/strings.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/lines/append_line_capped.h"
#include "services/mcp_server/json_release.h"
#include "services/mcp_server/results.h"

#include <unicode/brkiter.h>
#include <unicode/uchriter.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <memory>
#include <new>

namespace ov::chat {

namespace {

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

const nlohmann::json* Member(const nlohmann::json& args, std::string_view key)
{
    if (!args.is_object())
        return nullptr;
    const auto found = args.find(key);
    return found == args.end() ? nullptr : &*found;
}

// The start of the composed character sequence that holds index at (the first line's
// "startChar").
int64_t ClusterStart(const std::u16string& line, int64_t at)
{
    if (at <= 0 || line.empty())
        return 0;
    if (at >= int64_t(line.size()))
        return at;
    // The break rules take an index inside a pair for the pair's start and answer the
    // boundary before it: the pair's start is asked for instead.
    if (IsLow(line[size_t(at)]) && IsHigh(line[size_t(at - 1)]))
        --at;
    if (at == 0)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(),
                                                                                           status));
    if (U_FAILURE(status) || !breaks) {
        // Without the break rules: at least never inside a surrogate pair or a CR LF.
        return line[size_t(at)] == u'\n' && line[size_t(at - 1)] == u'\r' ? at - 1 : at;
    }
    icu::UCharCharacterIterator text(reinterpret_cast<const UChar*>(line.data()), int32_t(line.size()));
    breaks->adoptText(text.clone());
    if (breaks->isBoundary(int32_t(at)))
        return at;
    const int32_t before = breaks->preceding(int32_t(at));
    return before == icu::BreakIterator::DONE ? 0 : before;
}

// The end of the composed character sequence that starts at from (the line's end at most).
int64_t ClusterEnd(const std::u16string& line, int64_t from)
{
    const int64_t size = int64_t(line.size());
    if (from >= size)
        return size;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(),
                                                                                           status));
    if (U_FAILURE(status) || !breaks) {
        const bool pair = from + 1 < size && ((IsHigh(line[size_t(from)]) && IsLow(line[size_t(from + 1)])) ||
                                              (line[size_t(from)] == u'\r' && line[size_t(from + 1)] == u'\n'));
        return from + (pair ? 2 : 1);
    }
    icu::UCharCharacterIterator text(reinterpret_cast<const UChar*>(line.data()), int32_t(line.size()));
    breaks->adoptText(text.clone());
    const int32_t after = breaks->following(int32_t(from));
    return after == icu::BreakIterator::DONE ? size : after;
}

}  // namespace

bool FlagOn(const nlohmann::json& args, std::string_view key)
{
    const nlohmann::json* value = Member(args, key);
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number_unsigned())
        return value->get<uint64_t>() != 0;
    if (value->is_number_integer())
        return value->get<int64_t>() != 0;
    if (value->is_number_float())
        return value->get<double>() != 0.0;
    return false;
}

uint64_t FindFlagsOf(const nlohmann::json& args)
{
    uint64_t flags = 0;
    for (const CFlagKey& flag : c_FlagKeys)
        if (FlagOn(args, flag.key))
            flags |= flag.bits;
    return flags;
}

std::optional<std::u16string> TextArgument(const nlohmann::json& args, std::string_view key)
{
    const nlohmann::json* value = Member(args, key);
    if (!value || !value->is_string())
        return std::u16string();
    return OVMcpDecodeUtf8(value->get_ref<const std::string&>());
}

std::optional<int64_t> NumberArgument(const nlohmann::json& args, std::string_view key)
{
    const nlohmann::json* value = Member(args, key);
    if (!value)
        return std::nullopt;
    if (value->is_number_unsigned())
        return int64_t(std::min<uint64_t>(value->get<uint64_t>(), uint64_t(INT64_MAX)));
    if (value->is_number_integer())
        return value->get<int64_t>();
    if (value->is_number_float()) {
        const double number = value->get<double>();
        if (std::isnan(number))
            return std::nullopt;
        // Toward zero, within the range of the type.
        if (number >= 9.2e18)
            return INT64_MAX;
        if (number <= -9.2e18)
            return INT64_MIN;
        return int64_t(number);
    }
    return std::nullopt;
}

std::optional<std::string> InvalidTextArgument(const nlohmann::json& args)
{
    for (const std::string_view key : c_TextArgumentKeys)
        if (!TextArgument(args, key))
            return std::string(key);
    return std::nullopt;
}

std::u16string FindErrorDetail(std::u16string_view text, bool regExp)
{
    const auto hex = [](char16_t c) { return c < 0x80 && std::isxdigit(int(c)); };
    // The first "0x" followed by at least one hexadecimal digit.
    for (size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] != u'0' || text[i + 1] != u'x' || !hex(text[i + 2]))
            continue;
        std::string digits;
        for (size_t j = i + 2; j < text.size() && hex(text[j]); ++j)
            digits.push_back(char(text[j]));
        // A code longer than 16 digits is no code of ours: the text stays as it is.
        const uint64_t value = digits.size() <= 16 ? std::stoull(digits, nullptr, 16) : 0;
        if (value == 0xA0000040 || (regExp && value == 0x80070057))
            return u"the regular expression is not valid";
        if (value == 0xA0000039)
            return u"the number range is not valid";
        // Another failure of ours: the words the status bar gives it, after what failed.
        if (value >= 0x80000000u && value <= 0xFFFFFFFFu) {
            std::u16string_view what = text.substr(0, i);
            while (!what.empty() && (what.back() == u' ' || what.back() == u'(' || what.back() == u':'))
                what.remove_suffix(1);
            const std::u16string words = Utf8ToU16(OVErrorCodeText(int32_t(uint32_t(value))));
            return what.empty() ? words : std::u16string(what) + u": " + words;
        }
        break;
    }
    return std::u16string(text);
}

CLinesRangeAsk LinesRangeAsk(const nlohmann::json& args)
{
    CLinesRangeAsk ask;
    const std::optional<int64_t> start = NumberArgument(args, "startLine");
    ask.startLine = start && *start >= 1 ? *start : 0;
    const std::optional<int64_t> end = NumberArgument(args, "endLine");
    if (end && *end >= 0)
        ask.endLine = *end;
    const std::optional<int64_t> cap = NumberArgument(args, "maxChars");
    // Never more than a reply can carry: nothing is read only to be refused as too large.
    ask.cap = cap && *cap >= 1 ? std::min(uint64_t(std::max<int64_t>(*cap, 2)), c_MaxRangeCap) : c_TextCap;
    const std::optional<int64_t> startChar = NumberArgument(args, "startChar");
    ask.startChar = startChar && *startChar >= 1 ? *startChar : 0;
    return ask;
}

api::McpResultCpp LinesRange(const CLinesRangeAsk& ask, int64_t lines, const CLineReader& read)
{
    api::McpResultCpp result;
    result.kind = api::McpToolKind::GetLinesRange;
    const int64_t documentLines = std::max<int64_t>(lines, 0);
    const int64_t start = ask.startLine;
    const int64_t end = std::min(ask.endLine.value_or(documentLines), documentLines);
    std::u16string text;
    api::GetLinesRangeResultCpp& range = result.get_lines_range;
    if (start >= end) {
        range.end_line = uint64_t(start);
        range.has_more = false;
    } else {
        bool complete = true;
        for (int64_t y = start; y < end; ++y) {
            // Only the part of the line the page needs, and a margin either side for the
            // composed characters at its ends; positions below are the part's.
            const int64_t wanted = y == start ? ask.startChar : 0;
            const int64_t offset = std::max<int64_t>(wanted - c_ClusterMargin, 0);
            const int64_t room = int64_t(ask.cap - std::min<uint64_t>(text.size(), ask.cap));
            const int64_t count = wanted - offset + room + c_ClusterMargin;
            std::u16string line, error;
            SourceReadPoint(y);  // a test's point between the lines the page reads
            if (!read(y + 1, offset, count, line, error)) {
                // A line that cannot be read is no end of the document.
                SetToolError(result, c_UnexpectedCode, c_UnexpectedMessage, std::nullopt, std::nullopt,
                             u"line " + OVMcpPlatformString(std::to_string(y + 1)) + u": " + error);
                return result;
            }
            // A part cut inside a surrogate pair ends before it.
            if (int64_t(line.size()) >= count && !line.empty() && IsHigh(line.back()))
                line.pop_back();
            int64_t from = ClusterStart(line, wanted - offset);
            // A composed character longer than the margin: the start is kept as asked.
            if (from == 0 && offset > 0)
                from = wanted - offset;
            if (from >= int64_t(line.size()))
                continue;
            const size_t before = text.size();
            if (!ov::AppendLineCapped(text, line.data(), int64_t(line.size()), from, int64_t(line.size()), nullptr, 0,
                                      ask.cap)) {
                // The page ends on a composed character's boundary, which the next page's
                // start keeps: nothing is repeated and every page moves on. A first piece
                // that holds not even one such character holds that one character whole.
                int64_t to = ClusterStart(line, from + int64_t(text.size() - before));
                if (to <= from && before == 0)
                    to = ClusterEnd(line, from);
                text.resize(before);
                if (to > from)
                    text.append(line, size_t(from), size_t(to - from));
                range.end_line = uint64_t(y);
                range.has_more = true;
                if (to > from)
                    range.end_char = {true, uint64_t(offset + to)};
                complete = false;
                break;
            }
        }
        if (complete) {
            range.end_line = uint64_t(end);
            range.has_more = false;
        }
    }
    range.text = OVMcpBridgeString(std::u16string_view(text));
    range.start_line = uint64_t(start);
    range.document_line_count = uint64_t(documentLines);
    range.text_mode = "normal";
    range.indexing = false;
    return result;
}

std::u16string SelectionTextByLines(int64_t top, int64_t left, int64_t bottom,
                                    const std::function<std::u16string(int64_t line)>& lineWithEnd)
{
    top = std::max<int64_t>(top, 1);
    left = std::max<int64_t>(left, 1);
    std::u16string text;
    for (int64_t y = top; y <= std::max(top, bottom) && text.size() <= c_TextCap; ++y) {
        const std::u16string line = lineWithEnd(y);
        if (y == top)
            text.append(size_t(left - 1) < line.size() ? line.substr(size_t(left - 1)) : std::u16string());
        else
            text.append(line);
    }
    return text;
}

bool CutToTextCap(std::u16string& text)
{
    if (text.size() <= c_TextCap)
        return false;
    size_t keep = c_TextCap;
    if (IsHigh(text[keep - 1]) && IsLow(text[keep]))
        --keep;
    text.resize(keep);
    return true;
}

void SetToolError(api::McpResultCpp& result, std::u16string_view code, std::u16string_view message,
                  const std::optional<std::u16string>& path, const std::optional<std::u16string>& findString,
                  const std::optional<std::u16string>& detail)
{
    OVMcpSetToolError(result, code, message, path, findString, detail);
}

namespace {
thread_local uint64_t t_noMemoryAnswers = 0;
}  // namespace

void NoteNoMemory()
{
    ++t_noMemoryAnswers;
}

uint64_t NoMemoryAnswers()
{
    return t_noMemoryAnswers;
}

void SetNoMemoryError(api::McpResultCpp& result) noexcept
{
    NoteNoMemory();
    const api::McpToolKind kind = result.kind;
    try {
        result = {};
        result.kind = kind;
        OVMcpSetToolError(result, c_UnexpectedCode, c_UnexpectedMessage, std::nullopt, std::nullopt,
                          std::u16string(c_NoMemoryDetail));
    } catch (const std::bad_alloc&) {
        // No memory even for those words: texts short enough to live inside their strings.
        result = {};
        result.kind = kind;
        result.is_error = true;
        result.error_code = c_NoMemoryFallbackCode;
        result.message = c_NoMemoryFallbackMessage;
    }
}

bool IsChatTool(std::string_view name)
{
    static constexpr std::array<std::string_view, 9> Names = {
        "Filter", "Find", "GetLines", "GetLinesRange", "GetText", "GetSelText", "Overwrite", "Replace",
        "ReplaceDocumentText"};
    return std::find(Names.begin(), Names.end(), name) != Names.end();
}

}  // namespace ov::chat

COVChatToolsImpl& OVChatToolsImpl()
{
    static COVChatToolsImpl impl {
        [](std::string_view, const nlohmann::json&, const std::shared_ptr<COVDocument>&, OVMacroHost&, bool) {
            api::McpResultCpp result;
            OVMcpSetToolError(result, ov::chat::c_ToolErrorViewIsNull);
            return result;
        },
        // Without windows no document is found by its path.
        [](const std::shared_ptr<COVDocument>&, const std::u16string& path, OVMacroHost&,
           api::McpResultCpp& result) {
            OVMcpSetToolError(result, ov::chat::c_ToolErrorDocumentNotOpen, path);
            return std::shared_ptr<COVDocument>();
        },
    };
    return impl;
}

api::McpResultCpp OVChatToolBody(std::string_view name, const nlohmann::json& args,
                                 const std::shared_ptr<COVDocument>& document, OVMacroHost& host, bool mcp)
{
    OVMacroHost::TakeErrorOutsideScript();
    // A text longer than an MCP request carries is refused before it is decoded (the chat's
    // model is held to the same bound).
    for (const std::string_view key : ov::chat::c_TextArgumentKeys) {
        const auto found = args.is_object() ? args.find(key) : args.end();
        if (found != args.end() && found->is_string() &&
            found->get_ref<const std::string&>().size() > OVMcpMaxTextArgumentBytes)
            return OVMcpTooLongTextResult(api::McpToolKind {}, key);
    }
    // A text that does not decode would reach the document as an empty one (an erased
    // document, a deleted selection): refused before anything runs.
    if (const std::optional<std::string> key = ov::chat::InvalidTextArgument(args)) {
        api::McpResultCpp result;
        OVMcpSetToolError(result, ov::chat::c_InvalidArgsCode, ov::chat::c_NotUtf8Message, std::nullopt,
                          std::nullopt, OVMcpPlatformString(*key));
        return result;
    }
    return OVChatToolsImpl().body(name, args, document, host, mcp);
}

api::McpResultCpp OVChatToolRunApi(std::string_view name, const nlohmann::json& args,
                                   const std::shared_ptr<COVDocument>& document, bool mcp,
                                   std::optional<double> deadline, std::function<bool()> cancelled)
{
    OVMacroHost::TakeErrorOutsideScript();
    api::McpResultCpp result;
    try {
        if (!document || !OVMcpToolHost().hasView(*document)) {
            OVMcpSetToolError(result, ov::chat::c_ToolErrorViewIsNull);
            return result;
        }
        OVMacroHost host;
        host.SetWindow(OVMcpToolHost().window(*document));
        host.SetQuiet(true);
        const OVMacroHost::CQuietCall quiet;
        host.SetBusyWaitDeadline(deadline);
        host.SetCancelled(std::move(cancelled));
        result = OVChatToolBody(name, args, document, host, mcp);
    } catch (const std::bad_alloc&) {
        ov::chat::SetNoMemoryError(result);
    }
    OVMacroHost::TakeErrorOutsideScript();
    return result;
}

std::shared_ptr<COVDocument> OVChatTargetDocumentApi(const std::shared_ptr<COVDocument>& document,
                                                     const std::u16string& path, OVMacroHost& host,
                                                     api::McpResultCpp& result)
{
    if (!document || !OVMcpToolHost().hasView(*document)) {
        OVMcpSetToolError(result, ov::chat::c_ToolErrorViewIsNull);
        return nullptr;
    }
    if (path.empty())
        return document;
    return OVChatToolsImpl().target(document, path, host, result);
}

namespace {

std::string MessageText(const nlohmann::json& message, std::string_view key)
{
    const auto found = message.is_object() ? message.find(key) : message.end();
    return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The chat's reply message around `result`. Built in a held value: the JSON library's
// destructor of a container allocates, and memory may run out while the reply is built.
nlohmann::json Reply(const nlohmann::json& message, api::mcp_server::CCallJson result, bool isError)
{
    api::mcp_server::CCallJson reply(nlohmann::json::object());
    (*reply)["objType"] = 5;
    for (const char* key : {"historyID", "messageID", "toolCallId", "toolName"})
        (*reply)[key] = MessageText(message, key);
    // The slot first: the moved-to argument of an assignment is made before its slot.
    nlohmann::json& slot = (*reply)["result"];
    slot = std::move(*result);
    (*reply)["isError"] = isError;
    return std::move(*reply);
}

// One member's object {key: text}, held.
api::mcp_server::CCallJson OneMember(const char* key, std::string text)
{
    api::mcp_server::CCallJson object(nlohmann::json::object());
    (*object)[key] = std::move(text);
    return object;
}

// The answer's object as the chat bar's text holds it (ill-formed UTF-8 written as U+FFFD),
// written here rather than through the bridge's entry, which ends the process when memory
// runs out.
std::string ResultText(const api::McpResultCpp& result)
{
    namespace results = api::mcp_server::results;
    return results::DumpCompact(*results::chat_result_json(result));
}

}  // namespace

nlohmann::json OVZozaDEToolResponse(const nlohmann::json& message, const std::shared_ptr<COVDocument>& document)
{
    const std::string name = MessageText(message, "toolName");
    if (name == "Powershell") {
        api::mcp_server::CCallJson error = OneMember("objType", "error");
        (*error)["message"] =
            "powershell error: PowerShell is not available in Orvane for Linux; do not retry the script";
        return Reply(message, std::move(error), true);
    }
    if (!ov::chat::IsChatTool(name)) {
        const std::string words = "tool " + api::mcp_server::results::QuotedValue(name) + " does not exist";
        return Reply(message, OneMember("errorString", words), true);
    }
    const auto args = message.is_object() ? message.find("args") : message.end();
    api::McpResultCpp result;
    if (args == message.end() || !args->is_object()) {
        OVMcpSetToolError(result, ov::chat::c_InvalidArgsCode, ov::chat::c_InvalidArgsMessage);
    } else {
        try {
            OVMacroHost host;
            host.SetWindow(document ? OVMcpToolHost().window(*document) : nullptr);
            host.SetQuiet(true);
            const OVMacroHost::CQuietCall quiet;
            result = OVChatToolBody(name, *args, document, host, false);
        } catch (const std::bad_alloc&) {
            ov::chat::SetNoMemoryError(result);
        }
        OVMacroHost::TakeErrorOutsideScript();
    }
    return OVZozaDEToolReplyOfText(message, ResultText(result), result.is_error);
}

nlohmann::json OVZozaDEToolCancelledResponse(const nlohmann::json& message)
{
    api::McpResultCpp result;
    OVMcpSetToolError(result, ov::chat::c_ToolErrorCancelled);
    return OVZozaDEToolReplyOfText(message, ResultText(result), true);
}

nlohmann::json OVZozaDEToolReplyOfText(const nlohmann::json& message, std::string_view resultText, bool isError)
{
    // Read back into a held value: memory may run out midway.
    api::mcp_server::CCallJson parsed;
    if (api::mcp_server::parse_json_held(resultText, parsed) && parsed->is_object())
        return Reply(message, std::move(parsed), isError);
    api::McpResultCpp failed;
    OVMcpSetToolError(failed, ov::chat::c_UnexpectedCode, ov::chat::c_UnexpectedMessage, std::nullopt, std::nullopt,
                      std::u16string(u"its answer could not be read back as an object"));
    if (api::mcp_server::parse_json_held(ResultText(failed), parsed) && parsed->is_object())
        return Reply(message, std::move(parsed), true);
    return Reply(message, OneMember("errorString", "the tool failed unexpectedly"), true);
}
