#include "app/mcp/tool_runner.h"

#include "app/documents/main_queue.h"
#include "app/documents/pending/stand_ins.h"
#include "app/mcp/bridge_calls.h"
#include "app/mcp/chat_tools.h"
#include "app/mcp/mcp_documents.h"
#include "app/mcp/mcp_find_ahead.h"
#include "app/mcp/mcp_modes.h"
#include "app/mcp/mcp_moves.h"
#include "app/mcp/tool_result.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/runtime/host/progress_hooks.h"
#include "services/ffi/strings.h"
#include "services/mcp_server/json_release.h"
#include "services/mcp_server/results.h"

#include <chrono>
#include <iterator>
#include <optional>
#include <thread>

namespace {

using api::McpToolKind;

struct CToolCall {
    const api::McpRequest& request;
    const std::shared_ptr<COVDocument>& document;
    OVMacroHost& host;
};

using CToolBody = api::McpResultCpp (*)(const CToolCall& call);

// Who carries a kind out.
enum class EOwner : uint8_t {
    Diagnostic,     // Echo, Fail, Delay: here
    ChatTool,       // the text tools shared with the chat
    DocumentTools,  // GetDocumentInfo, OpenDocument, SaveDocument, CloseDocument, EditTemp
    FindTools,      // Find, SetCaretPos, SelectCell
    MacroTools,     // RunMacro, SetCsvMode
    NotOverMcp,     // FindInFiles
};

struct CToolRow {
    McpToolKind kind;
    EOwner owner;
    /// The tool reads or edits the active document: it waits until the document is read.
    bool readsDocument;
    CToolBody body;
};

api::McpResultCpp NotOverMcp(const CToolCall&)
{
    api::McpResultCpp result;
    OVMcpSetToolError(result, ov::chat::c_ToolErrorToolNotAvailableOverMcp);
    return result;
}

api::McpResultCpp Echo(const CToolCall& call)
{
    api::McpResultCpp result;
    result.echo.message = call.request.echo.message;
    result.echo.count = call.request.echo.count;
    result.echo.filepath = call.request.echo.filepath;
    return result;
}

api::McpResultCpp Fail(const CToolCall& call)
{
    api::McpResultCpp result;
    result.is_error = true;
    result.error_code = "failTool";
    result.message = call.request.fail.message;
    return result;
}

// Waits on the main thread in steps of 0.05 seconds until the time is over or the call is
// cancelled.
api::McpResultCpp Delay(const CToolCall& call)
{
    const COVMcpHost& host = OVMcpToolHost();
    const uint32_t seconds = call.request.delay.timeout_seconds;
    const double end = host.monotonic() + double(seconds);
    for (;;) {
        if (seconds == 0 || host.monotonic() >= end) {
            api::McpResultCpp result;
            result.delay.delayed = uint64_t(seconds) * 1000;
            return result;
        }
        if (OVMcpBridgeCalls().isCancelled(call.request.id))
            return OVMcpCancelledResult();
        host.sleep(0.05);
    }
}

// ---- the text tools shared with the chat: the argument dictionary of the record -------------
//
// Each call's dictionary is held where its destruction allocates nothing (CCallJson), and is
// built one key at a time: a list in braces builds a pair array per key, whose destruction
// allocates, and memory may run out during the call or while it unwinds.

using api::mcp_server::CCallJson;

CCallJson NewDictionary()
{
    return CCallJson(nlohmann::json::object());
}

void PutOptional(CCallJson& dictionary, const char* key, const api::OptionalString& value)
{
    if (value.has_value)
        (*dictionary)[key] = value.value;
}

api::McpResultCpp RunChatTool(const CToolCall& call, std::string_view name, const CCallJson& dictionary)
{
    // The waits for a document's read keep the call's deadline and end when it is cancelled.
    const int64_t deadline = call.request.timeout_deadline_unix_ms;
    const std::string id = call.request.id;
    return OVChatToolRunApi(name, *dictionary, call.document, true,
                            deadline >= 1 ? std::optional(double(deadline) / 1000.0) : call.host.BusyWaitDeadline(),
                            [id] { return OVMcpBridgeCalls().isCancelled(id); });
}

api::McpResultCpp GetLinesRange(const CToolCall& call)
{
    return RunChatTool(call, "GetLinesRange", OVMcpLinesRangeArguments(call.request.get_lines_range));
}

api::McpResultCpp GetText(const CToolCall& call)
{
    return RunChatTool(call, "GetText", OVMcpLinesRangeArguments(call.request.get_lines_range));
}

api::McpResultCpp GetLinesCount(const CToolCall& call)
{
    CCallJson dictionary = NewDictionary();
    PutOptional(dictionary, "filepath", call.request.get_lines_count.filepath);
    return RunChatTool(call, "GetLines", dictionary);
}

api::McpResultCpp GetSelText(const CToolCall& call)
{
    return RunChatTool(call, "GetSelText", NewDictionary());
}

api::McpResultCpp Overwrite(const CToolCall& call)
{
    CCallJson dictionary = NewDictionary();
    (*dictionary)["string"] = call.request.overwrite.string;
    return RunChatTool(call, "Overwrite", dictionary);
}

api::McpResultCpp Replace(const CToolCall& call)
{
    const api::ReplaceArgsCpp& args = call.request.replace;
    CCallJson dictionary = NewDictionary();
    nlohmann::json& d = *dictionary;
    d["findString"] = args.find_string;
    d["replaceString"] = args.replace_string;
    d["FLAG_FIND_CASE"] = args.flag_find_case;
    d["FLAG_FIND_EXTRACT"] = args.flag_find_extract;
    d["FLAG_FIND_FUZZY"] = args.flag_find_fuzzy;
    d["FLAG_FIND_NO_OVERLAP"] = args.flag_find_no_overlap;
    d["FLAG_FIND_ONLY_WORD"] = args.flag_find_only_word;
    d["FLAG_FIND_REG_EXP"] = args.flag_find_reg_exp;
    d["FLAG_FIND_SELECT_ALL"] = args.flag_find_select_all;
    d["FLAG_FIND_SEL_ONLY"] = args.flag_find_sel_only;
    d["FLAG_REPLACE_ALL"] = args.flag_replace_all;
    d["FLAG_REPLACE_SEL_ONLY"] = args.flag_replace_sel_only;
    PutOptional(dictionary, "filepath", args.filepath);
    return RunChatTool(call, "Replace", dictionary);
}

api::McpResultCpp ReplaceDocumentText(const CToolCall& call)
{
    CCallJson dictionary = NewDictionary();
    (*dictionary)["string"] = call.request.replace_document_text.string;
    PutOptional(dictionary, "filepath", call.request.replace_document_text.filepath);
    return RunChatTool(call, "ReplaceDocumentText", dictionary);
}

api::McpResultCpp Filter(const CToolCall& call)
{
    const api::FilterArgsCpp& args = call.request.filter;
    CCallJson dictionary = NewDictionary();
    nlohmann::json& d = *dictionary;
    d["filterString"] = args.filter_string;
    d["FLAG_FIND_CASE"] = args.flag_find_case;
    d["FLAG_FIND_FUZZY"] = args.flag_find_fuzzy;
    d["FLAG_FIND_NEGATIVE"] = args.flag_find_negative;
    d["FLAG_FIND_NUMBER_RANGE"] = args.flag_find_number_range;
    d["FLAG_FIND_ONLY_WORD"] = args.flag_find_only_word;
    d["FLAG_FIND_REG_EXP"] = args.flag_find_reg_exp;
    d["FLAG_FIND_WHOLE_STRING"] = args.flag_find_whole_string;
    PutOptional(dictionary, "filepath", args.filepath);
    return RunChatTool(call, "Filter", dictionary);
}

// One row per kind, in kind order.
constexpr CToolRow ToolRows[] = {
    {McpToolKind::Find, EOwner::FindTools, true,
     [](const CToolCall& call) { return OVMcpFind(call.request, call.document, call.host); }},
    {McpToolKind::Echo, EOwner::Diagnostic, false, Echo},
    {McpToolKind::Fail, EOwner::Diagnostic, false, Fail},
    {McpToolKind::Delay, EOwner::Diagnostic, false, Delay},
    {McpToolKind::GetLinesRange, EOwner::ChatTool, true, GetLinesRange},
    {McpToolKind::GetLinesCount, EOwner::ChatTool, true, GetLinesCount},
    {McpToolKind::GetDocumentInfo, EOwner::DocumentTools, false,
     [](const CToolCall& call) { return OVMcpDocumentTools().getDocumentInfo(call.request, call.document, call.host); }},
    {McpToolKind::GetText, EOwner::ChatTool, true, GetText},
    {McpToolKind::GetSelText, EOwner::ChatTool, true, GetSelText},
    {McpToolKind::Overwrite, EOwner::ChatTool, true, Overwrite},
    {McpToolKind::Replace, EOwner::ChatTool, true, Replace},
    {McpToolKind::ReplaceDocumentText, EOwner::ChatTool, true, ReplaceDocumentText},
    {McpToolKind::SetCaretPos, EOwner::FindTools, true,
     [](const CToolCall& call) { return OVMcpSetCaretPos(call.request, call.document); }},
    {McpToolKind::SelectCell, EOwner::FindTools, true,
     [](const CToolCall& call) { return OVMcpSelectCell(call.request, call.document); }},
    {McpToolKind::Filter, EOwner::ChatTool, true, Filter},
    {McpToolKind::FindInFiles, EOwner::NotOverMcp, false, NotOverMcp},
    {McpToolKind::OpenDocument, EOwner::DocumentTools, false,
     [](const CToolCall& call) { return OVMcpDocumentTools().openDocument(call.request, call.document, call.host); }},
    {McpToolKind::SaveDocument, EOwner::DocumentTools, true,
     [](const CToolCall& call) { return OVMcpDocumentTools().saveDocument(call.request, call.document, call.host); }},
    {McpToolKind::CloseDocument, EOwner::DocumentTools, false,
     [](const CToolCall& call) { return OVMcpDocumentTools().closeDocument(call.request, call.document, call.host); }},
    {McpToolKind::EditTemp, EOwner::DocumentTools, false,
     [](const CToolCall& call) { return OVMcpDocumentTools().editTemp(call.request, call.document, call.host); }},
    {McpToolKind::RunMacro, EOwner::MacroTools, true,
     [](const CToolCall& call) { return OVMcpRunMacro(call.request, call.document, call.host); }},
    {McpToolKind::SetCsvMode, EOwner::MacroTools, true,
     [](const CToolCall& call) { return OVMcpSetCsvMode(call.request, call.document, call.host); }},
};
static_assert(std::size(ToolRows) == size_t(McpToolKind::SetCsvMode) + 1);

constexpr bool RowsInKindOrder()
{
    for (size_t i = 0; i < std::size(ToolRows); ++i)
        if (size_t(ToolRows[i].kind) != i)
            return false;
    return true;
}
static_assert(RowsInKindOrder());

// The text arguments of a call, by key: at most five, and a list of paths or file types.
struct CTextArguments {
    std::pair<std::string_view, const std::string*> texts[5];
    size_t count = 0;
    std::string_view listKey;
    const std::vector<std::string>* list = nullptr;

    // The keys are those of the table the chat's road checks by too.
    void Add(ov::chat::CTextArgumentKey key, const std::string& text) { texts[count++] = {key.name, &text}; }
    void Add(ov::chat::CTextArgumentKey key, const api::OptionalString& text)
    {
        if (text.has_value)
            Add(key, text.value);
    }
    void AddList(ov::chat::CTextArgumentKey key, const std::vector<std::string>& given)
    {
        listKey = key.name;
        list = &given;
    }
};

CTextArguments TextArgumentsOf(const api::McpRequest& request)
{
    CTextArguments args;
    switch (request.kind) {
    case McpToolKind::Echo:
        args.Add("message", request.echo.message);
        args.Add("filepath", request.echo.filepath);
        break;
    case McpToolKind::Fail:
        args.Add("message", request.fail.message);
        break;
    case McpToolKind::Find:
        args.Add("filepath", request.find.filepath);
        args.Add("findString", request.find.find_string);
        break;
    case McpToolKind::GetLinesRange:
    case McpToolKind::GetText:
        args.Add("filepath", request.get_lines_range.filepath);
        break;
    case McpToolKind::GetLinesCount:
        args.Add("filepath", request.get_lines_count.filepath);
        break;
    case McpToolKind::GetDocumentInfo:
        args.Add("filepath", request.get_document_info.filepath);
        break;
    case McpToolKind::Overwrite:
        args.Add("string", request.overwrite.string);
        break;
    case McpToolKind::Replace:
        args.Add("filepath", request.replace.filepath);
        args.Add("findString", request.replace.find_string);
        args.Add("replaceString", request.replace.replace_string);
        break;
    case McpToolKind::ReplaceDocumentText:
        args.Add("filepath", request.replace_document_text.filepath);
        args.Add("string", request.replace_document_text.string);
        break;
    case McpToolKind::Filter:
        args.Add("filepath", request.filter.filepath);
        args.Add("filterString", request.filter.filter_string);
        break;
    case McpToolKind::FindInFiles:
        args.Add("path", request.find_in_files.path);
        args.Add("findString", request.find_in_files.find_string);
        args.Add("filesToIgnore", request.find_in_files.files_to_ignore);
        args.AddList("fileTypes", request.find_in_files.file_types);
        break;
    case McpToolKind::OpenDocument:
        args.AddList("paths", request.open_document.paths);
        break;
    case McpToolKind::SaveDocument:
        args.Add("path", request.save_document.path);
        break;
    case McpToolKind::CloseDocument:
        args.Add("filepath", request.close_document.filepath);
        break;
    case McpToolKind::RunMacro:
        args.Add("filepath", request.run_macro.filepath);
        args.Add("macroScriptPath", request.run_macro.macro_script_path);
        args.Add("inlineScript", request.run_macro.inline_script);
        break;
    case McpToolKind::SetCsvMode:
        args.Add("filepath", request.set_csv_mode.filepath);
        args.Add("mode", request.set_csv_mode.mode);
        break;
    default:
        break;
    }
    return args;
}

// The key of the call's first text argument whose bytes are not UTF-8. A tool that read it
// the lenient way would take it as empty (no path names the active document, so
// CloseDocument would close that one; an empty find answers success), and a path written
// lossily names another file.
std::optional<std::string_view> FirstTextNotUtf8(const api::McpRequest& request)
{
    const CTextArguments args = TextArgumentsOf(request);
    for (size_t i = 0; i < args.count; ++i)
        if (!api::IsUtf8(*args.texts[i].second))
            return args.texts[i].first;
    if (args.list)
        for (const std::string& text : *args.list)
            if (!api::IsUtf8(text))
                return args.listKey;
    return std::nullopt;
}

api::McpResultCpp Run(const api::McpRequest& request, const std::shared_ptr<COVDocument>& document,
                      OVMacroHost& host)
{
    // Before anything reads, decodes or copies the texts.
    if (const std::optional<std::string_view> key = OVMcpTooLongTextArgument(request))
        return OVMcpTooLongTextResult(request.kind, *key);
    api::McpResultCpp result;
    // Every kind, the diagnostic ones included, needs an open document with its window.
    if (!document || !OVMcpToolHost().hasView(*document)) {
        OVMcpSetToolError(result, ov::chat::c_ToolErrorNoDocumentOpen);
        return result;
    }
    const size_t index = size_t(request.kind);
    if (index >= std::size(ToolRows))
        return NotOverMcp({request, document, host});
    // Before anything runs: no document is waited for, opened or changed for such a call.
    if (const std::optional<std::string_view> key = FirstTextNotUtf8(request)) {
        OVMcpSetToolError(result, ov::chat::c_InvalidArgsCode, ov::chat::c_NotUtf8Message, std::nullopt,
                          std::nullopt, OVMcpPlatformString(*key));
        return result;
    }
    const CToolRow& row = ToolRows[index];
    if (row.readsDocument && !OVMcpWaitForRead(request.id, request.timeout_deadline_unix_ms, document, result))
        return result;
    return row.body({request, document, host});
}

}  // namespace

COVMcpHost& OVMcpToolHost()
{
    static COVMcpHost host {
        [] { return std::shared_ptr<COVDocument>(); },
        [](const COVDocument&) { return false; },
        [](const COVDocument&) -> GtkWindow* { return nullptr; },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); },
        [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); },
        [] { return OVTimeNow(); },
        [] {
            // Seconds since 1970 as a double, times 1000, toward zero.
            const double seconds =
                std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
            return int64_t(seconds * 1000.0);
        },
        [](std::function<void()> work) { OVPostToMain(std::move(work)); },
    };
    return host;
}

api::McpResultCpp OVMcpRunTool(const api::McpRequest& request, std::shared_ptr<COVDocument> document,
                               OVMacroHost& host)
{
    api::McpResultCpp result;
    // A tool call has no user at the keyboard (a macro run is the script's own, as the server
    // leaves its host loud): no notice stops it.
    std::optional<OVMacroHost::CQuietCall> quiet;
    if (request.kind != api::McpToolKind::RunMacro)
        quiet.emplace();
    // The tools guard their own steps (OVMcpGuardMemory); this is the backstop for memory
    // running out outside them, with the same answer.
    try {
        // A page computed ahead serves only the Find right after its page.
        if (request.kind != api::McpToolKind::Find)
            OVMcpDropFindAhead();
        result = Run(request, document, host);
    } catch (const std::bad_alloc&) {
        ov::chat::SetNoMemoryError(result);
    }
    result.kind = request.kind;
    return result;
}

bool OVMcpWaitUntil(const std::string& id, int64_t deadlineUnixMs, const std::function<bool()>& done)
{
    const COVMcpHost& host = OVMcpToolHost();
    while (!done()) {
        if (OVMcpBridgeCalls().isCancelled(id) || (deadlineUnixMs >= 1 && host.unixMs() >= deadlineUnixMs))
            return false;
        OVMcpNestedPass();
    }
    return true;
}

void OVMcpNestedPass()
{
    // The work the pass runs is not the call's: a scope that asks nothing hides the call's
    // stop from a user's own operation, its panel's Cancel and the held keys it types.
    const CProgressCancelScope notTheCalls(nullptr);
    OVMcpToolHost().iterate();
}

bool OVMcpWaitForRead(const std::string& id, int64_t deadlineUnixMs, const std::shared_ptr<COVDocument>& document,
                      api::McpResultCpp& result)
{
    if (!OVMcpWaitUntil(id, deadlineUnixMs, [&] { return !document->Reading() || document->Closed(); })) {
        OVMcpSetToolError(result, ov::chat::c_ToolErrorCancelled);
        return false;
    }
    if (document->Closed()) {
        OVMcpSetToolError(result, ov::chat::c_ToolErrorDocumentNotOpen,
                          document->Path().empty() ? std::nullopt : std::optional(OVMcpPlatformString(document->Path())));
        return false;
    }
    return true;
}

std::shared_ptr<COVDocument> OVMcpTargetDocument(const std::shared_ptr<COVDocument>& active,
                                                 const api::OptionalString& path, OVMacroHost& host,
                                                 api::McpResultCpp& scratch)
{
    // No file has a longer path: refused before the path is decoded, its words quoting its
    // start only.
    if (path.has_value && path.value.size() > api::mcp_server::results::MaxPathBytes) {
        const std::u16string quoted =
            Utf8ToU16(api::mcp_server::results::QuotedValue(path.value, api::mcp_server::results::MaxPathBytes));
        OVMcpSetToolError(scratch, ov::chat::c_OpenFailedCode, ov::chat::c_OpenFailedMessage, quoted, std::nullopt,
                          quoted + u": the path is longer than 4,096 bytes, longer than any the system takes");
        return nullptr;
    }
    // A path whose bytes do not decode would read as empty: the active document.
    std::optional<std::u16string> decoded = path.has_value ? OVMcpDecodeUtf8(path.value) : std::u16string();
    if (!decoded) {
        OVMcpSetToolError(scratch, ov::chat::c_InvalidArgsCode, ov::chat::c_NotUtf8Message, std::nullopt,
                          std::nullopt, std::u16string(u"filepath"));
        return nullptr;
    }
    return OVChatTargetDocumentApi(active, *decoded, host, scratch);
}

api::mcp_server::CCallJson OVMcpLinesRangeArguments(const api::GetLinesRangeArgsCpp& args)
{
    CCallJson dictionary = NewDictionary();
    nlohmann::json& d = *dictionary;
    d["startLine"] = args.start_line;
    if (args.filepath.has_value)
        d["filepath"] = args.filepath.value;
    if (args.end_line.has_value)
        d["endLine"] = args.end_line.value;
    if (args.max_chars.has_value)
        d["maxChars"] = args.max_chars.value;
    if (args.start_char.has_value)
        d["startChar"] = args.start_char.value;
    return dictionary;
}

bool OVMcpInLargeFileView(const COVDocument& document)
{
    return OVDocumentInLargeFileView(document.Id());
}

std::optional<std::string_view> OVMcpTooLongTextArgument(const api::McpRequest& request)
{
    const CTextArguments args = TextArgumentsOf(request);
    for (size_t i = 0; i < args.count; ++i)
        if (args.texts[i].second->size() > OVMcpMaxTextArgumentBytes)
            return args.texts[i].first;
    if (args.list)
        for (const std::string& text : *args.list)
            if (text.size() > OVMcpMaxTextArgumentBytes)
                return args.listKey;
    return std::nullopt;
}

api::McpResultCpp OVMcpTooLongTextResult(api::McpToolKind kind, std::string_view key)
{
    api::McpResultCpp result;
    result.kind = kind;
    const std::u16string name(key.begin(), key.end());
    OVMcpSetToolError(result, ov::chat::c_InvalidArgsCode, ov::chat::c_InvalidArgsMessage, std::nullopt, std::nullopt,
                      u"the text of " + name + u" is longer than 16,777,216 bytes, more than one request carries");
    return result;
}

std::vector<std::string_view> OVMcpTextArgumentKeys(const api::McpRequest& request)
{
    const CTextArguments args = TextArgumentsOf(request);
    std::vector<std::string_view> keys;
    for (size_t i = 0; i < args.count; ++i)
        keys.push_back(args.texts[i].first);
    if (args.list)
        keys.push_back(args.listKey);
    return keys;
}
