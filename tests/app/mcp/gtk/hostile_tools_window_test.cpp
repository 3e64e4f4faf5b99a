// Hostile arguments of the MCP tools on a real document and window under Xvfb: each call is a
// JSON-RPC line read by the server's own readers (the line, then the tool's arguments) and run
// by the editor's runner as the server's post does, or a record handed to the runner as it
// crosses the bridge. A refused call answers an error in words and leaves everything the user
// sees as it was: the text, the caret and selections, the modified flag, what undo and redo
// offer, the lines a filter shows, the CSV mode, the open documents and the one in front.

#include "app/documents/document_record.h"
#include "app/documents/encodings.h"
#include "app/documents/gtk/document_window.h"
#include "app/mcp/bridge_calls.h"
#include "app/mcp/chat_tools.h"
#include "app/mcp/tool_runner.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "core/document/basic_doc.h"
#include "core/document/replace/filter_line_change.h"
#include "core/view/basic_view.h"
#include "services/mcp_server/args.h"
#include "services/mcp_server/handler.h"
#include "services/mcp_server/protocol.h"
#include "services/mcp_server/tools.h"
#include "tests/app/documents/gtk/document_window_fixture.h"
#include "tests/support/alloc/alloc_failure.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <variant>
#include <vector>

namespace {

using namespace ov::gtk;
namespace server = api::mcp_server;

// Everything of the editor a user can see that a tool call may change.
struct CSeen {
    std::string text;
    std::string caret, selection, multi;
    bool edited = false, readOnly = false;
    size_t undo = 0, redo = 0;
    std::string shown;
    int mode = 0, cellMode = 0;
    std::vector<uint64_t> documents;
    uint64_t front = 0;
    bool operator==(const CSeen&) const = default;
};

std::string At(const CPointU& p)
{
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

std::ostream& operator<<(std::ostream& out, const CSeen& s)
{
    out << "text " << testing::PrintToString(s.text) << " caret " << s.caret << " sel " << s.selection << " multi "
        << s.multi << " edited " << s.edited << " undo " << s.undo << " redo " << s.redo << " shown " << s.shown
        << " mode " << s.mode << "/" << s.cellMode << " front " << s.front << " documents";
    for (uint64_t id : s.documents)
        out << " " << id;
    return out;
}

// What one call answered.
struct CAnswer {
    bool refused = false;    // a JSON-RPC error or a tool error
    std::string code;        // "rpc <code>" or the tool's error code
    std::string words;       // the message and its detail
    std::string line;        // the reply line as the client reads it
    api::McpResultCpp result;  // the tool's own result (none for a refusal of a reader)
};

// The test's folder as a listing: every name under it with its kind, a file's size and a
// link's target (links are not followed).
std::string Listing(const std::filesystem::path& folder)
{
    std::vector<std::string> rows;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().lexically_relative(folder).string();
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0) {
            rows.push_back(name + " gone");
            continue;
        }
        if (S_ISLNK(info.st_mode))
            rows.push_back(name + " link to " + std::filesystem::read_symlink(it->path(), ec).string());
        else if (S_ISDIR(info.st_mode))
            rows.push_back(name + " folder");
        else if (S_ISFIFO(info.st_mode))
            rows.push_back(name + " fifo");
        else
            rows.push_back(name + " file of " + std::to_string(info.st_size) + " bytes");
    }
    std::sort(rows.begin(), rows.end());
    std::string listing;
    for (const std::string& row : rows)
        listing += row + "\n";
    return listing;
}

class HostileToolsWindowTest : public ov::gtk::test::CDocumentWindowTest {
protected:
    void SetUp() override
    {
        m_savedBridge = OVMcpBridgeCalls();
        OVMcpBridgeCalls().isCancelled = [](std::string_view) { return false; };
        // A tool call never waits on a message box for someone to answer it: any that comes
        // is answered here and fails the call's case.
        Start("HostileTools", "hostile-tools");
        // Relative paths and "~user" paths of the cases resolve in the test's folder: a
        // refusal that regressed writes nothing into the build or the checkout.
        if (!m_folder.empty()) {
            m_savedCwd = std::filesystem::current_path();
            std::filesystem::current_path(m_folder);
        }
        OVSetAlertRunner([this](const COVAlert& alert) {
            m_alerts.push_back(alert.message + " " + alert.detail);
            return 1;
        });
    }
    void TearDown() override
    {
        OVSetAlertRunner(nullptr);
        if (!m_savedCwd.empty())
            std::filesystem::current_path(m_savedCwd);
        CDocumentWindowTest::TearDown();
        OVMcpBridgeCalls() = m_savedBridge;
    }

    static CSeen Seen()
    {
        CSeen s;
        for (const COVQuitDocument& doc : OVOpenDocuments())
            s.documents.push_back(doc.id);
        const std::shared_ptr<COVDocument> front = OVMcpToolHost().activeDocument();
        if (!front)
            return s;
        s.front = front->Id();
        s.edited = front->IsEdited();
        CBasicDoc* doc = front->CoreDocument();
        if (!doc)
            return s;
        s.text = U16ToUtf8(doc->GetText());
        s.readOnly = (doc->m_bReadOnly & 1) != 0;
        s.undo = size_t(doc->GetUndoGroupCount(false, INT64_MAX));
        s.redo = size_t(doc->GetUndoGroupCount(true, INT64_MAX));
        for (int64_t y = 0; y < doc->GetLineCount(); ++y)
            s.shown += doc->IsHiddenLine(y) ? '0' : '1';
        s.mode = doc->m_nCsvMode;
        s.cellMode = doc->m_bCsvCellMode;
        const std::vector<OvEditorView*> panes = OVDocumentPanes(front->Id());
        if (ov::CBasicView* view = panes.empty() ? nullptr : OVCoreViewOf(panes.front())) {
            const CViewData& data = view->m_ViewData;
            s.caret = At(data.m_ptLogicalCaret);
            // The ends of no selection are no part of what is seen.
            if (data.m_bSel)
                s.selection = std::to_string(data.m_bBox) + " " + At(data.m_ptSelStart) + " " + At(data.m_ptSelEnd);
            if (data.m_pSelArray)
                for (const CSel& sel : *data.m_pSelArray)
                    s.multi += std::to_string(sel.m_nStartLine) + ":" + std::to_string(sel.m_nStartPos) + "-" +
                               std::to_string(sel.m_nEndLine) + ":" + std::to_string(sel.m_nEndPos) + " ";
        }
        return s;
    }

    // The answer of a tool result, with the reply line the server writes for it.
    static CAnswer Answer(const std::string& idText, const api::McpResultCpp& result)
    {
        CAnswer answer;
        server::handler::CallOutcome outcome;
        outcome.result = result;
        answer.line = server::handler::McpHandler::reply_line(idText, outcome);
        answer.result = result;
        answer.refused = result.is_error;
        answer.code = result.error_code;
        answer.words = result.message;
        if (result.error_context.detail.has_value)
            answer.words += " " + result.error_context.detail.value;
        return answer;
    }
    static CAnswer RpcError(const std::string& idText, int32_t code, const std::string& message)
    {
        CAnswer answer;
        answer.refused = true;
        answer.code = "rpc " + std::to_string(code);
        answer.words = message;
        answer.line = server::protocol::error_line(idText, code, message);
        return answer;
    }

    // A record run as the server's post runs it.
    static api::McpResultCpp RunRecord(api::McpRequest request)
    {
        request.id = "toolcall_0123456789abcdefghijklmnop";
        OVMacroHost host;
        return OVMcpRunTool(request, OVMcpToolHost().activeDocument(), host);
    }

    // One line as a client sends it, read as the session and the handler read it.
    static CAnswer CallLine(const std::string& line)
    {
        server::protocol::Message message = server::protocol::parse_message(line);
        const std::string idText = message.id_as_sent;
        if (message.kind == server::protocol::Message::Kind::Refused)
            return RpcError(idText, message.error_code, message.error_message);
        if (!message.params->is_object())
            return RpcError(idText, server::protocol::InvalidParamsCode, "invalid params: expected an object");
        const auto name = message.params->find("name");
        if (name == message.params->end() || !name->is_string())
            return RpcError(idText, server::protocol::InvalidParamsCode, "invalid params: the tool name is missing");
        const std::string tool = name->get<std::string>();
        if (!server::tools::find_tool(tool))
            return RpcError(idText, server::protocol::InvalidParamsCode, "unknown tool: " + tool);
        std::optional<nlohmann::json> arguments;
        if (const auto it = message.params->find("arguments"); it != message.params->end())
            arguments = std::move(*it);
        auto parsed = server::args::parse_args(tool, std::move(arguments), "toolcall_0123456789abcdefghijklmnop");
        if (const auto* error = std::get_if<server::args::McpError>(&parsed))
            return RpcError(idText, error->code, error->message);
        return Answer(idText, RunRecord(std::get<api::McpRequest>(parsed)));
    }
    static CAnswer Call(const std::string& tool, const std::string& arguments)
    {
        return CallLine(R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":")" + tool +
                        R"(","arguments":)" + arguments + "}}");
    }

    // The document every case starts on: three lines, a selection across two of them.
    uint64_t OpenSelected()
    {
        const uint64_t id = Open("hostile.txt", "alpha beta\ngamma e\n\xC3\xA9t\xC3\xA9 delta\n");
        OvEditorView* pane = OVDocumentPanes(id).front();
        OVSetCaretLogical(pane, 2, 0, false);
        OVSetCaretLogical(pane, 3, 1, true);
        return id;
    }

    // One call of a fuzz, judged: a refusal is said in words without a bare code and changes
    // nothing (with listed, nothing in that folder either); every answer is a JSON line; the
    // document stays in front. settle runs what the main loop has pending before and after
    // the call (a filter applied again after an edit). A success is handed to succeeded
    // first, which judges it and puts back what it changed on purpose (a document opened in
    // front). Counts the calls that reached a tool and those it answered.
    void FuzzCall(const std::string& tool, const std::string& arguments, const std::string& log, uint64_t id,
                  bool settle, int& ran, int& answered, const std::filesystem::path* listed = nullptr,
                  const std::function<void(const CAnswer&)>& succeeded = {})
    {
        if (settle)
            Settle();
        const CSeen before = Seen();
        const std::string listedBefore = listed ? Listing(*listed) : std::string();
        const CAnswer answer = Call(tool, arguments);
        if (settle)
            Settle();
        const CSeen after = Seen();
        EXPECT_TRUE(NoMessageBox()) << log;
        ran += answer.code.rfind("rpc ", 0) != 0;
        answered += !answer.refused;
        if (answer.refused) {
            EXPECT_TRUE(SaidInWords(answer.words)) << answer.words << "\n" << log;
            EXPECT_FALSE(HoldsBareCode(answer.words)) << answer.words << "\n" << log;
            EXPECT_EQ(after, before) << answer.code << ": " << answer.words << "\n" << log;
            if (listed) {
                EXPECT_EQ(Listing(*listed), listedBefore) << answer.code << ": " << answer.words << "\n" << log;
            }
        } else if (succeeded) {
            succeeded(answer);
        }
        EXPECT_TRUE(nlohmann::json::accept(answer.line)) << log;
        ASSERT_TRUE(OVMcpToolHost().activeDocument()) << log;
        ASSERT_EQ(OVMcpToolHost().activeDocument()->Id(), id) << answer.line.substr(0, 600) << "\n" << log;
    }

    // Runs what the main loop has pending.
    static void Settle()
    {
        while (g_main_context_pending(nullptr))
            g_main_context_iteration(nullptr, FALSE);
        OVMacroHost::TakeErrorOutsideScript();
    }
    // The message boxes no call took down, emptied by the check after each call.
    bool NoMessageBox()
    {
        const bool none = m_alerts.empty();
        for (const std::string& alert : m_alerts)
            ADD_FAILURE() << "a message box: " << alert;
        m_alerts.clear();
        return none;
    }

    COVMcpBridgeCalls m_savedBridge;
    std::vector<std::string> m_alerts;
    std::filesystem::path m_savedCwd;
};

// Whether a refusal kept everything as it was and said why in words.
void ExpectRefusedSaidInWords(const CAnswer& answer, const CSeen& before, const CSeen& after)
{
    EXPECT_TRUE(SaidInWords(answer.words)) << answer.words;
    EXPECT_EQ(after, before) << answer.code << ": " << answer.words;
    EXPECT_TRUE(nlohmann::json::accept(answer.line)) << answer.line;
}

enum class EWant { Refused, Either };

struct CLineRow {
    const char* name;
    const char* tool;
    std::string arguments;  // JSON text; FOLDER stands for the test's folder
    EWant want;
    const char* code;  // the refusal's code, or null for any
};

std::string Big(size_t bytes, char c = 'a')
{
    return "\"" + std::string(bytes, c) + "\"";
}

std::vector<CLineRow> LineRows()
{
    const std::string mib4 = Big(size_t(4) << 20);
    return {
        // Positions: below 1, past 64 bits, not integers, not numbers, wrong shapes.
        {"caret at column 0", "SetCaretPos", R"({"position":[0,1]})", EWant::Refused, "positionOutOfRange"},
        {"caret at line 0", "SetCaretPos", R"({"position":{"x":1,"y":0}})", EWant::Refused, "positionOutOfRange"},
        {"caret at -2^63", "SetCaretPos", R"({"position":[-9223372036854775808,-9223372036854775808]})",
         EWant::Refused, "positionOutOfRange"},
        {"caret at 2^63", "SetCaretPos", R"({"position":[1,9223372036854775808]})", EWant::Refused, "rpc -32602"},
        {"caret at 2^64-1", "SetCaretPos", R"({"position":[18446744073709551615,1]})", EWant::Refused, "rpc -32602"},
        {"caret on line 2^63-1", "SetCaretPos", R"({"position":[1,9223372036854775807]})", EWant::Refused,
         "positionOutOfRange"},
        {"caret on line 2^31", "SetCaretPos", R"({"position":[1,2147483648]})", EWant::Refused, "positionOutOfRange"},
        {"caret at column 2^63-1", "SetCaretPos", R"({"position":[9223372036854775807,1]})", EWant::Either, nullptr},
        {"caret at column 2^53", "SetCaretPos", R"({"position":[9007199254740992,2]})", EWant::Either, nullptr},
        {"caret at a fraction", "SetCaretPos", R"({"position":[1.5,1]})", EWant::Refused, "rpc -32602"},
        {"caret at 1e400", "SetCaretPos", R"({"position":[1e400,1]})", EWant::Refused, nullptr},
        {"caret at NaN", "SetCaretPos", R"({"position":[NaN,1]})", EWant::Refused, "rpc -32700"},
        {"caret at Infinity", "SetCaretPos", R"({"position":[Infinity,1]})", EWant::Refused, "rpc -32700"},
        {"caret at a string", "SetCaretPos", R"({"position":["1","1"]})", EWant::Refused, "rpc -32602"},
        {"caret of one number", "SetCaretPos", R"({"position":[1]})", EWant::Refused, "rpc -32602"},
        {"caret of three numbers", "SetCaretPos", R"({"position":[1,1,1]})", EWant::Refused, "rpc -32602"},
        {"caret without y", "SetCaretPos", R"({"position":{"x":1}})", EWant::Refused, "rpc -32602"},
        {"caret with z", "SetCaretPos", R"({"position":{"x":1,"y":1,"z":1}})", EWant::Refused, "rpc -32602"},
        {"caret with x twice", "SetCaretPos", R"({"position":{"x":1,"y":1,"x":2}})", EWant::Refused, "rpc -32600"},
        {"caret without a position", "SetCaretPos", R"({})", EWant::Refused, "rpc -32602"},
        {"caret extended by a string", "SetCaretPos", R"({"position":[1,1],"extend":"yes"})", EWant::Refused,
         "rpc -32602"},
        {"caret as null", "SetCaretPos", R"({"position":null})", EWant::Refused, "rpc -32602"},
        {"cell outside cell mode", "SelectCell", R"({"position":[1,1]})", EWant::Refused, "notCsvCellMode"},
        {"cell at 0", "SelectCell", R"({"position":[0,0]})", EWant::Refused, "positionOutOfRange"},
        {"cell at 2^63-1", "SelectCell", R"({"position":[9223372036854775807,9223372036854775807]})", EWant::Refused,
         nullptr},
        {"find from column 0", "Find", R"({"findString":"a","startFrom":{"x":0,"y":1}})", EWant::Refused,
         "positionOutOfRange"},
        {"find from -2^63", "Find", R"({"findString":"a","startFrom":[1,-9223372036854775808]})", EWant::Refused,
         "positionOutOfRange"},
        {"find from 2^63-1", "Find", R"({"findString":"a","startFrom":[9223372036854775807,9223372036854775807]})",
         EWant::Either, nullptr},
        {"find from a fraction", "Find", R"({"findString":"a","startFrom":[1,2.5]})", EWant::Refused, "rpc -32602"},
        // Counts: negative, past the limits, past 64 bits, not integers.
        {"maxMatches -1", "Find", R"({"findString":"a","maxMatches":-1})", EWant::Refused, "rpc -32602"},
        {"maxMatches 1001", "Find", R"({"findString":"a","maxMatches":1001})", EWant::Refused, "rpc -32602"},
        {"maxMatches 2^64-1", "Find", R"({"findString":"a","maxMatches":18446744073709551615})", EWant::Refused,
         "rpc -32602"},
        {"maxMatches 2^64", "Find", R"({"findString":"a","maxMatches":18446744073709551616})", EWant::Refused,
         "rpc -32602"},
        {"maxMatches 1.0", "Find", R"({"findString":"a","maxMatches":1.0})", EWant::Refused, "rpc -32602"},
        {"maxMatches 0 without totals", "Find", R"({"findString":"a","maxMatches":0,"getTotalCount":false})",
         EWant::Refused, "rpc -32602"},
        {"startLine -1", "GetLinesRange", R"({"startLine":-1})", EWant::Refused, "rpc -32602"},
        {"startLine 2^63-1", "GetLinesRange", R"({"startLine":9223372036854775807})", EWant::Either, nullptr},
        {"startLine 2^64-1", "GetText", R"({"startLine":18446744073709551615})", EWant::Either, nullptr},
        {"a reversed range", "GetLinesRange", R"({"startLine":3,"endLine":1})", EWant::Either, nullptr},
        {"endLine -5", "GetLinesRange", R"({"startLine":0,"endLine":-5})", EWant::Refused, "rpc -32602"},
        {"maxChars 0", "GetLinesRange", R"({"startLine":0,"maxChars":0})", EWant::Either, nullptr},
        {"maxChars 1000001", "GetText", R"({"startLine":0,"maxChars":1000001})", EWant::Refused, "rpc -32602"},
        {"startChar past the line", "GetLinesRange", R"({"startLine":1,"startChar":9223372036854775807})",
         EWant::Either, nullptr},
        {"startChar 2^64-1", "GetLinesRange", R"({"startLine":1,"startChar":18446744073709551615,"maxChars":1})",
         EWant::Either, nullptr},
        {"startLine a string", "GetLinesRange", R"({"startLine":"1"})", EWant::Refused, "rpc -32602"},
        {"startLine missing", "GetText", R"({"endLine":1})", EWant::Refused, "rpc -32602"},
        {"timeout -1", "GetLinesCount", R"({"timeoutSeconds":-1})", EWant::Refused, "rpc -32602"},
        {"timeout 86401", "GetLinesCount", R"({"timeoutSeconds":86401})", EWant::Refused, "rpc -32602"},
        {"timeout 1.5", "GetLinesCount", R"({"timeoutSeconds":1.5})", EWant::Refused, "rpc -32602"},
        // Texts: wrong types, NUL, ill-formed UTF-8 and lone surrogates, very long.
        {"find a number", "Find", R"({"findString":12})", EWant::Refused, "rpc -32602"},
        {"find null", "Find", R"({"findString":null})", EWant::Refused, "rpc -32602"},
        {"find with a NUL", "Find", R"({"findString":"e\u0000x"})", EWant::Refused, "findFailed"},
        {"find a lone surrogate", "Find", R"({"findString":"\ud800"})", EWant::Refused, "rpc -32700"},
        {"find a low surrogate", "Find", R"({"findString":"a\udc00"})", EWant::Refused, "rpc -32700"},
        {"find bytes not UTF-8", "Find", "{\"findString\":\"a\xFF\"}", EWant::Refused, "rpc -32700"},
        {"find an encoded surrogate", "Find", "{\"findString\":\"\xED\xA0\x80\"}", EWant::Refused, "rpc -32700"},
        {"find a raw NUL", "Find", std::string("{\"findString\":\"a\0\"}", 19), EWant::Refused, "rpc -32700"},
        {"find a bad expression", "Find", R"({"findString":"(","FLAG_FIND_REG_EXP":true})", EWant::Refused,
         "findFailed"},
        {"find 4 MiB", "Find", R"({"findString":)" + mib4 + "}", EWant::Either, nullptr},
        {"find with flag 1", "Find", R"({"findString":"a","FLAG_FIND_CASE":1})", EWant::Refused, "rpc -32602"},
        {"find with an unknown key", "Find", R"({"findString":"a","flag_find_case":true})", EWant::Refused,
         "rpc -32602"},
        {"find twice", "Find", R"({"findString":"a","findString":"b"})", EWant::Refused, "rpc -32600"},
        {"find in a path with a NUL", "Find", R"({"findString":"a","filepath":"FOLDER/x\u0000y"})", EWant::Refused,
         "openDocumentFailed"},
        {"find in a missing temporary", "Find", R"({"findString":"a","filepath":"tempdoc://4294967295"})",
         EWant::Refused, nullptr},
        {"find in a 4 MiB path", "GetLinesCount", R"({"filepath":)" + mib4 + "}", EWant::Refused,
         "openDocumentFailed"},
        {"find in a folder", "GetDocumentInfo", R"({"filepath":"FOLDER"})", EWant::Refused, "openDocumentFailed"},
        {"replace nothing", "Replace", R"({"findString":"","replaceString":"x"})", EWant::Refused, "emptyFindString"},
        {"replace with a NUL", "Replace", R"({"findString":"e\u0000","replaceString":"x","FLAG_REPLACE_ALL":true})",
         EWant::Refused, "replaceFailed"},
        {"replace by a NUL", "Replace", R"({"findString":"e","replaceString":"\u0000","FLAG_REPLACE_ALL":true})",
         EWant::Refused, "replaceFailed"},
        {"replace a bad expression", "Replace",
         R"({"findString":"[","replaceString":"x","FLAG_FIND_REG_EXP":true,"FLAG_REPLACE_ALL":true})",
         EWant::Refused, "replaceFailed"},
        {"replace without a replacement", "Replace", R"({"findString":"a"})", EWant::Refused, "rpc -32602"},
        {"replace 4 MiB", "Replace", R"({"findString":)" + mib4 + R"(,"replaceString":"x","FLAG_REPLACE_ALL":true})",
         EWant::Either, nullptr},
        {"overwrite a number", "Overwrite", R"({"string":5})", EWant::Refused, "rpc -32602"},
        {"overwrite nothing given", "Overwrite", R"({})", EWant::Refused, "rpc -32602"},
        {"whole text an array", "ReplaceDocumentText", R"({"string":["a"]})", EWant::Refused, "rpc -32602"},
        {"filter with a NUL", "Filter", R"({"filterString":"e\u0000zz"})", EWant::Refused, nullptr},
        {"filter a bad expression", "Filter", R"({"filterString":"(","FLAG_FIND_REG_EXP":true})", EWant::Refused,
         nullptr},
        {"filter a bad number range", "Filter", R"({"filterString":"abc","FLAG_FIND_NUMBER_RANGE":true})",
         EWant::Refused, nullptr},
        {"filter whole lines by a bad expression", "Filter",
         R"({"filterString":"[a-","FLAG_FIND_REG_EXP":true,"FLAG_FIND_WHOLE_STRING":true})", EWant::Refused, nullptr},
        {"filter whole lines by a bad range", "Filter",
         R"({"filterString":"abc","FLAG_FIND_NUMBER_RANGE":true,"FLAG_FIND_WHOLE_STRING":true})", EWant::Refused,
         nullptr},
        {"filter without a text", "Filter", R"({})", EWant::Refused, "rpc -32602"},
        {"open no paths", "OpenDocument", R"({})", EWant::Refused, "rpc -32602"},
        {"open a string", "OpenDocument", R"({"paths":"FOLDER"})", EWant::Refused, "rpc -32602"},
        {"open a number", "OpenDocument", R"({"paths":[1]})", EWant::Refused, "rpc -32602"},
        {"open an empty path", "OpenDocument", R"({"paths":[""]})", EWant::Refused, "openDocumentsFailed"},
        {"open a missing file", "OpenDocument", R"({"paths":["FOLDER/none.txt"]})", EWant::Refused,
         "openDocumentsFailed"},
        {"open a path with a NUL", "OpenDocument", R"({"paths":["FOLDER/hostile.txt\u0000x"]})", EWant::Refused,
         "openDocumentsFailed"},
        {"open a 4 MiB path", "OpenDocument", R"({"paths":[)" + mib4 + "]}", EWant::Refused, "openDocumentsFailed"},
        {"save to a relative path", "SaveDocument", R"({"path":"relative.txt"})", EWant::Refused, "saveFailed"},
        {"save to a path with a NUL", "SaveDocument", R"({"path":"FOLDER/x\u0000.txt"})", EWant::Refused,
         "saveFailed"},
        {"save to an unknown user's home", "SaveDocument", R"({"path":"~no_such_user_zq9/x.txt"})", EWant::Refused,
         "saveFailed"},
        {"save to a folder", "SaveDocument", R"({"path":"FOLDER"})", EWant::Refused, "saveFailed"},
        {"save to a number", "SaveDocument", R"({"path":5})", EWant::Refused, "rpc -32602"},
        {"close a file not open", "CloseDocument", R"({"filepath":"FOLDER/none.txt"})", EWant::Refused,
         "documentNotOpen"},
        {"close a path with a NUL", "CloseDocument", R"({"filepath":"FOLDER/hostile.txt\u0000"})", EWant::Refused,
         "documentNotOpen"},
        {"close a missing temporary", "CloseDocument", R"({"filepath":"tempdoc://0"})", EWant::Refused, nullptr},
        {"close by force a string", "CloseDocument", R"({"force":"yes"})", EWant::Refused, "rpc -32602"},
        {"a temporary with a key", "EditTemp", R"({"x":1})", EWant::Refused, "rpc -32602"},
        {"macro of no source", "RunMacro", R"({})", EWant::Refused, "rpc -32602"},
        {"macro of two sources", "RunMacro", R"({"inlineScript":"1","macroScriptPath":"FOLDER/m.js"})",
         EWant::Refused, "rpc -32602"},
        {"macro of blanks", "RunMacro", R"({"inlineScript":" \n\t"})", EWant::Refused, "rpc -32602"},
        {"macro of 2 MiB", "RunMacro", R"({"inlineScript":)" + Big(size_t(2) << 20) + "}", EWant::Refused,
         "rpc -32602"},
        {"macro file blank", "RunMacro", R"({"macroScriptPath":" "})", EWant::Refused, "rpc -32602"},
        {"macro file missing", "RunMacro", R"({"macroScriptPath":"FOLDER/none.js"})", EWant::Refused,
         "macroFileNotFound"},
        {"macro file a folder", "RunMacro", R"({"macroScriptPath":"FOLDER"})", EWant::Refused, "macroPathNotFile"},
        {"macro file a device", "RunMacro", R"({"macroScriptPath":"/dev/null"})", EWant::Refused, "macroPathNotFile"},
        {"macro file cut by a NUL", "RunMacro", R"({"macroScriptPath":"FOLDER/m.vbs\u0000.js"})", EWant::Refused,
         "macroFileNotFound"},
        {"macro file of 4 MiB", "RunMacro", R"({"macroScriptPath":)" + mib4 + "}", EWant::Refused, nullptr},
        {"mode empty", "SetCsvMode", R"({"mode":""})", EWant::Refused, "modeEmpty"},
        {"mode of blanks", "SetCsvMode", R"({"mode":" \r\n"})", EWant::Refused, "modeEmpty"},
        {"mode unknown", "SetCsvMode", R"({"mode":"no such mode"})", EWant::Refused, "modeNotFound"},
        {"mode with a NUL", "SetCsvMode", R"({"mode":"csv\u0000"})", EWant::Refused, "modeNotFound"},
        {"mode a number", "SetCsvMode", R"({"mode":1})", EWant::Refused, "rpc -32602"},
        {"mode of 4 MiB", "SetCsvMode", R"({"mode":)" + mib4 + "}", EWant::Refused, "modeNotFound"},
        // The call itself.
        {"arguments an array", "GetSelText", R"([])", EWant::Refused, "rpc -32602"},
        {"arguments a string", "GetLinesCount", R"("filepath")", EWant::Refused, "rpc -32602"},
        {"arguments a number", "GetSelText", R"(5)", EWant::Refused, "rpc -32602"},
        {"arguments null", "GetSelText", R"(null)", EWant::Either, nullptr},
        {"a tool kept from MCP", "FindInFiles", R"({"path":"FOLDER","findString":"a"})", EWant::Refused, "rpc -32602"},
        {"a test tool", "Delay", R"({"timeoutSeconds":4294967295})", EWant::Refused, "rpc -32602"},
        {"a tool of no name", "No Such Tool", R"({})", EWant::Refused, "rpc -32602"},
    };
}

// Every row on the same document: a refusal in words that leaves it as it was, or a sound
// answer.
TEST_F(HostileToolsWindowTest, HostileArgumentsOfEveryToolAreRefusedInWordsAndChangeNothing)
{
    const uint64_t id = OpenSelected();
    ASSERT_NE(id, 0u);
    const std::string folder = m_folder.string();
    ASSERT_FALSE(folder.empty());
    std::ofstream(m_folder / "m.vbs") << "MsgBox 1\n";
    for (const CLineRow& row : LineRows()) {
        SCOPED_TRACE(row.name);
        std::string arguments = row.arguments;
        for (size_t at = arguments.find("FOLDER"); at != std::string::npos; at = arguments.find("FOLDER", at))
            arguments.replace(at, 6, folder);
        const CSeen before = Seen();
        const CAnswer answer = Call(row.tool, arguments);
        const CSeen after = Seen();
        EXPECT_TRUE(NoMessageBox());
        if (row.want == EWant::Refused) {
            EXPECT_TRUE(answer.refused) << answer.line.substr(0, 300);
            if (row.code) {
                EXPECT_EQ(answer.code, row.code) << answer.words;
            }
        }
        if (answer.refused)
            ExpectRefusedSaidInWords(answer, before, after);
        EXPECT_EQ(OVMcpToolHost().activeDocument()->Id(), id);
    }
}

// Records as they cross the bridge, without the server's readers before them: texts that are
// not UTF-8, 64 MiB texts and numbers no JSON reader lets through.
TEST_F(HostileToolsWindowTest, RecordsTheReaderWouldRefuseAreRefusedByTheEditorToo)
{
    const uint64_t id = OpenSelected();
    ASSERT_NE(id, 0u);
    const std::string mib64(size_t(64) << 20, 'e');
    const std::string folder = m_folder.string();
    ASSERT_FALSE(folder.empty());
    const std::string notUtf8[] = {"a\xFF", "\xC3", "\xED\xA0\x80", "\xF4\x90\x80\x80"};
    struct CRecordRow {
        std::string name;
        api::McpRequest request;
        EWant want;
        const char* code;
    };
    std::vector<CRecordRow> rows;
    auto add = [&](std::string name, api::McpToolKind kind, auto fill, EWant want, const char* code) {
        api::McpRequest request;
        request.kind = kind;
        fill(request);
        rows.push_back({std::move(name), std::move(request), want, code});
    };
    using K = api::McpToolKind;
    for (const std::string& bad : notUtf8) {
        const std::string tag = " " + testing::PrintToString(bad);
        add("find" + tag, K::Find, [&](api::McpRequest& r) { r.find.find_string = bad; }, EWant::Refused,
            "invalidToolArgs");
        add("find in" + tag, K::Find, [&](api::McpRequest& r) {
            r.find.find_string = "a";
            r.find.filepath = {true, bad};
        }, EWant::Refused, "invalidToolArgs");
        add("overwrite" + tag, K::Overwrite, [&](api::McpRequest& r) { r.overwrite.string = bad; }, EWant::Refused,
            "invalidToolArgs");
        add("replace by" + tag, K::Replace, [&](api::McpRequest& r) {
            r.replace.find_string = "a";
            r.replace.replace_string = bad;
            r.replace.flag_replace_all = true;
        }, EWant::Refused, "invalidToolArgs");
        add("filter" + tag, K::Filter, [&](api::McpRequest& r) { r.filter.filter_string = bad; }, EWant::Refused,
            "invalidToolArgs");
        add("whole text" + tag, K::ReplaceDocumentText, [&](api::McpRequest& r) { r.replace_document_text.string = bad; },
            EWant::Refused, "invalidToolArgs");
        add("lines of" + tag, K::GetLinesRange, [&](api::McpRequest& r) { r.get_lines_range.filepath = {true, bad}; },
            EWant::Refused, "invalidToolArgs");
        add("mode" + tag, K::SetCsvMode, [&](api::McpRequest& r) { r.set_csv_mode.mode = bad; }, EWant::Refused,
            "invalidToolArgs");
        add("open" + tag, K::OpenDocument, [&](api::McpRequest& r) { r.open_document.paths = {bad}; }, EWant::Refused,
            "invalidToolArgs");
        add("save to" + tag, K::SaveDocument, [&](api::McpRequest& r) { r.save_document.path = {true, folder + "/" + bad}; },
            EWant::Refused, "invalidToolArgs");
        // Read as no path at all, the active document would be closed, unsaved changes and all.
        add("close" + tag, K::CloseDocument, [&](api::McpRequest& r) {
            r.close_document.filepath = {true, bad};
            r.close_document.force = true;
        }, EWant::Refused, "invalidToolArgs");
        add("macro" + tag, K::RunMacro, [&](api::McpRequest& r) { r.run_macro.inline_script = {true, bad}; },
            EWant::Refused, "invalidToolArgs");
        add("macro file" + tag, K::RunMacro, [&](api::McpRequest& r) { r.run_macro.macro_script_path = {true, bad}; },
            EWant::Refused, "invalidToolArgs");
        add("replace" + tag, K::Replace, [&](api::McpRequest& r) {
            r.replace.find_string = bad;
            r.replace.replace_string = "x";
            r.replace.flag_replace_all = true;
        }, EWant::Refused, "invalidToolArgs");
        add("replace in" + tag, K::Replace, [&](api::McpRequest& r) {
            r.replace.find_string = "a";
            r.replace.replace_string = "x";
            r.replace.filepath = {true, bad};
        }, EWant::Refused, "invalidToolArgs");
        add("filter in" + tag, K::Filter, [&](api::McpRequest& r) {
            r.filter.filter_string = "a";
            r.filter.filepath = {true, bad};
        }, EWant::Refused, "invalidToolArgs");
        add("count lines of" + tag, K::GetLinesCount, [&](api::McpRequest& r) { r.get_lines_count.filepath = {true, bad}; },
            EWant::Refused, "invalidToolArgs");
        add("info of" + tag, K::GetDocumentInfo, [&](api::McpRequest& r) { r.get_document_info.filepath = {true, bad}; },
            EWant::Refused, "invalidToolArgs");
        add("mode of" + tag, K::SetCsvMode, [&](api::McpRequest& r) {
            r.set_csv_mode.mode = "CSV";
            r.set_csv_mode.filepath = {true, bad};
        }, EWant::Refused, "invalidToolArgs");
        add("macro in" + tag, K::RunMacro, [&](api::McpRequest& r) {
            r.run_macro.inline_script = {true, "1"};
            r.run_macro.filepath = {true, bad};
        }, EWant::Refused, "invalidToolArgs");
        add("echo" + tag, K::Echo, [&](api::McpRequest& r) { r.echo.message = bad; }, EWant::Refused,
            "invalidToolArgs");
        add("echo of" + tag, K::Echo, [&](api::McpRequest& r) { r.echo.filepath = {true, bad}; }, EWant::Refused,
            "invalidToolArgs");
        add("fail" + tag, K::Fail, [&](api::McpRequest& r) { r.fail.message = bad; }, EWant::Refused,
            "invalidToolArgs");
    }
    add("find 64 MiB", K::Find, [&](api::McpRequest& r) { r.find.find_string = mib64; }, EWant::Either, nullptr);
    add("macro of 64 MiB", K::RunMacro, [&](api::McpRequest& r) { r.run_macro.inline_script = {true, mib64}; },
        EWant::Refused, nullptr);
    add("mode of 64 MiB", K::SetCsvMode, [&](api::McpRequest& r) { r.set_csv_mode.mode = mib64; }, EWant::Refused,
        "invalidToolArgs");
    add("a 64 MiB path", K::GetDocumentInfo, [&](api::McpRequest& r) { r.get_document_info.filepath = {true, mib64}; },
        EWant::Refused, "invalidToolArgs");
    // A text one byte longer than a request line carries is refused in words before anything
    // reads it; a path longer than any file has, before it is decoded.
    const std::string over(OVMcpMaxTextArgumentBytes + 1, 'e');
    add("overwrite over the bound", K::Overwrite, [&](api::McpRequest& r) { r.overwrite.string = over; },
        EWant::Refused, "invalidToolArgs");
    add("whole text over the bound", K::ReplaceDocumentText,
        [&](api::McpRequest& r) { r.replace_document_text.string = over; }, EWant::Refused, "invalidToolArgs");
    add("replace by a text over the bound", K::Replace, [&](api::McpRequest& r) {
        r.replace.find_string = "e";
        r.replace.replace_string = over;
        r.replace.flag_replace_all = true;
    }, EWant::Refused, "invalidToolArgs");
    add("filter over the bound", K::Filter, [&](api::McpRequest& r) { r.filter.filter_string = over; }, EWant::Refused,
        "invalidToolArgs");
    add("find over the bound", K::Find, [&](api::McpRequest& r) { r.find.find_string = over; }, EWant::Refused,
        "invalidToolArgs");
    add("echo over the bound", K::Echo, [&](api::McpRequest& r) { r.echo.message = over; }, EWant::Refused,
        "invalidToolArgs");
    add("open a path over the bound", K::OpenDocument, [&](api::McpRequest& r) { r.open_document.paths = {"a", over}; },
        EWant::Refused, "invalidToolArgs");
    add("a path of 4,097 bytes", K::GetDocumentInfo,
        [&](api::McpRequest& r) { r.get_document_info.filepath = {true, "/" + std::string(4096, 'p')}; },
        EWant::Refused, "openDocumentFailed");
    add("find in a path of 4,097 bytes", K::Find, [&](api::McpRequest& r) {
        r.find.find_string = "e";
        r.find.filepath = {true, "/" + std::string(4096, 'p')};
    }, EWant::Refused, "openDocumentFailed");
    add("every count 2^64-1", K::GetLinesRange, [&](api::McpRequest& r) {
        r.get_lines_range.start_line = UINT64_MAX;
        r.get_lines_range.end_line = {true, UINT64_MAX};
        r.get_lines_range.max_chars = {true, UINT64_MAX};
        r.get_lines_range.start_char = {true, UINT64_MAX};
    }, EWant::Either, nullptr);
    add("a cap of 2^64-1 from line 1", K::GetText, [&](api::McpRequest& r) {
        r.get_lines_range.start_line = 1;
        r.get_lines_range.max_chars = {true, UINT64_MAX};
    }, EWant::Either, nullptr);
    add("a page of 2^64-1 from the end", K::Find, [&](api::McpRequest& r) {
        r.find.find_string = "e";
        r.find.max_matches = {true, UINT64_MAX};
        r.find.start_from = {true, {INT64_MAX, INT64_MAX}};
    }, EWant::Either, nullptr);
    add("a caret at -2^63 and 2^63-1", K::SetCaretPos,
        [&](api::McpRequest& r) { r.set_caret_pos.position = {INT64_MIN, INT64_MAX}; }, EWant::Refused,
        "positionOutOfRange");
    add("a cell at 2^63-1 and -2^63", K::SelectCell,
        [&](api::McpRequest& r) { r.set_caret_pos.position = {INT64_MAX, INT64_MIN}; }, EWant::Refused,
        "positionOutOfRange");
    add("a kind past the table", api::McpToolKind(200), [](api::McpRequest&) {}, EWant::Refused,
        "toolNotAvailableOverMcp");
    for (const CRecordRow& row : rows) {
        SCOPED_TRACE(row.name);
        const CSeen before = Seen();
        const CAnswer answer = Answer("7", RunRecord(row.request));
        const CSeen after = Seen();
        EXPECT_TRUE(NoMessageBox());
        if (row.want == EWant::Refused) {
            EXPECT_TRUE(answer.refused);
            if (row.code) {
                EXPECT_EQ(answer.code, row.code) << answer.words;
            }
        }
        if (answer.refused)
            ExpectRefusedSaidInWords(answer, before, after);
        ASSERT_TRUE(OVMcpToolHost().activeDocument());
        EXPECT_EQ(OVMcpToolHost().activeDocument()->Id(), id);
    }
}

// A file whose size says 0 is read (every Linux test root has these files of the process
// itself): OpenDocument of one whose read fails answers the system's reason in words and
// opens nothing; one that gives bytes opens with them in front.
TEST_F(HostileToolsWindowTest, OpenDocumentOfAFileWhoseSizeSaysZeroReadsItOrSaysWhyNot)
{
    const uint64_t id = OpenSelected();
    ASSERT_NE(id, 0u);
    Settle();
    const CSeen before = Seen();
    const CAnswer refused = Call("OpenDocument", R"({"paths":["/proc/self/mem"]})");
    Settle();
    EXPECT_TRUE(refused.refused);
    EXPECT_NE(refused.words.find("/proc/self/mem"), std::string::npos) << refused.words;
    EXPECT_NE(refused.words.find("Input/output error"), std::string::npos) << refused.words;
    EXPECT_FALSE(HoldsBareCode(refused.words)) << refused.words;
    EXPECT_EQ(Seen(), before);
    EXPECT_TRUE(NoMessageBox());
    const CAnswer opened = Call("OpenDocument", R"({"paths":["/proc/self/status"]})");
    Settle();
    EXPECT_FALSE(opened.refused) << opened.words;
    const std::shared_ptr<COVDocument> front = OVMcpToolHost().activeDocument();
    ASSERT_TRUE(front);
    EXPECT_NE(front->Id(), id);
    EXPECT_EQ(U16ToUtf8(front->CoreDocument()->GetText()).rfind("Name:", 0), 0u);
    EXPECT_TRUE(NoMessageBox());
    OVCloseDocument(front->Id());
    OVMarkDocumentUnchanged(id);
}

// ReplaceDocumentText selects the whole text before it writes: a write that runs out of
// memory after that (the pane's copy of a text just over 2^20 units grows past 3 MiB, more
// than the allocations allowed here; the text's own copies stay below) answers an error in
// words and leaves the caret, the selection, the cell mode and everything else the user sees
// as they were, in a plain document and in one shown by cells.
TEST_F(HostileToolsWindowTest, AWholeTextWriteThatRunsOutOfMemoryLeavesTheSelectionAsItWas)
{
    for (const bool cells : {false, true}) {
        SCOPED_TRACE(cells ? "cell mode" : "plain text");
        const uint64_t id = OpenSelected();
        ASSERT_NE(id, 0u);
        if (cells) {
            const CAnswer mode = Call("SetCsvMode", R"({"mode":"csv"})");
            ASSERT_FALSE(mode.refused) << mode.words;
            ov::CBasicView* view = OVCoreViewOf(OVDocumentPanes(id).front());
            ASSERT_TRUE(view->SetCellMode(true));
            ASSERT_EQ(Call("SelectCell", R"({"position":[1,2],"extend":true})").refused, false);
        }
        api::McpRequest request;
        request.kind = api::McpToolKind::ReplaceDocumentText;
        request.id = "toolcall_0123456789abcdefghijklmnop";
        request.replace_document_text.string = std::string((size_t(1) << 20) + 1, 'a');
        Settle();
        const CSeen before = Seen();
        OVMacroHost host;
        api::McpResultCpp result;
        {
            const CFailLargeAllocations fail(size_t(3) << 20);
            result = OVMcpRunTool(request, OVMcpToolHost().activeDocument(), host);
        }
        Settle();
        EXPECT_TRUE(result.is_error);
        const std::string words = result.message + " " + result.error_context.detail.value;
        EXPECT_TRUE(SaidInWords(words)) << words;
        EXPECT_EQ(Seen(), before) << words;
        EXPECT_TRUE(NoMessageBox());
        // With the memory back the same call writes the whole text as text.
        request.replace_document_text.string = "one\ntwo three\n";
        result = OVMcpRunTool(request, OVMcpToolHost().activeDocument(), host);
        Settle();
        EXPECT_FALSE(result.is_error) << result.message;
        EXPECT_EQ(Seen().text, "one\ntwo three\n");
        EXPECT_EQ(Seen().cellMode, cells ? 1 : 0);
        OVMarkDocumentUnchanged(id);
        OVCloseDocument(id);
    }
}

// Values a fuzz draws from for each kind of argument.
const char* const Numbers[] = {"-1", "0", "1", "2", "3", "5", "2147483648", "9007199254740992",
                               "9223372036854775807", "-9223372036854775808", "18446744073709551615",
                               "18446744073709551616", "1.5", "-0.0", "1e400", "NaN", "Infinity", "\"1\"",
                               "true", "null", "[]", "{}"};
const char* const Texts[] = {"\"\"", "\"a\"", "\"e\"", "\"gamma\"", "\"e\\u0000x\"", "\"\\ud800\"", "\"(\"",
                             "\"[a-\"", "\"\xC3\xA9\"", "\"csv\"", "\"normal\"", "\" \"", "\"tempdoc://1\"",
                             "\"~no_such_user_zq9/x\"", "\"relative\"", "5", "null", "false", "[\"a\"]",
                             "\"\xFF\"", "\"line\\nbreak\""};
const char* const Flags[] = {"true", "false", "1", "0", "null", "\"true\""};

struct CToolShape {
    const char* tool;
    std::vector<std::pair<const char*, char>> keys;  // 'n' number, 't' text, 'f' flag, 'p' position, 'l' list
};

const CToolShape Shapes[] = {
    {"Find", {{"findString", 't'}, {"startFrom", 'p'}, {"maxMatches", 'n'}, {"getTotalCount", 'f'},
              {"FLAG_FIND_REG_EXP", 'f'}, {"FLAG_FIND_SEL_ONLY", 'f'}, {"FLAG_FIND_FUZZY", 'f'}, {"filepath", 't'}}},
    {"GetLinesRange", {{"startLine", 'n'}, {"endLine", 'n'}, {"maxChars", 'n'}, {"startChar", 'n'}}},
    {"GetText", {{"startLine", 'n'}, {"endLine", 'n'}, {"maxChars", 'n'}, {"startChar", 'n'}, {"filepath", 't'}}},
    {"GetLinesCount", {{"filepath", 't'}, {"timeoutSeconds", 'n'}}},
    {"GetDocumentInfo", {{"filepath", 't'}}},
    {"GetSelText", {{"x", 'n'}}},
    {"Overwrite", {{"string", 't'}}},
    {"Replace", {{"findString", 't'}, {"replaceString", 't'}, {"FLAG_REPLACE_ALL", 'f'}, {"FLAG_FIND_REG_EXP", 'f'},
                 {"FLAG_FIND_SEL_ONLY", 'f'}, {"FLAG_REPLACE_SEL_ONLY", 'f'}}},
    {"ReplaceDocumentText", {{"string", 't'}}},
    {"SetCaretPos", {{"position", 'p'}, {"extend", 'f'}}},
    {"SelectCell", {{"position", 'p'}, {"extend", 'f'}}},
    {"Filter", {{"filterString", 't'}, {"FLAG_FIND_REG_EXP", 'f'}, {"FLAG_FIND_NUMBER_RANGE", 'f'},
                {"FLAG_FIND_NEGATIVE", 'f'}, {"FLAG_FIND_WHOLE_STRING", 'f'}}},
    {"OpenDocument", {{"paths", 'l'}}},
    {"CloseDocument", {{"filepath", 't'}, {"force", 'f'}}},
    {"RunMacro", {{"inlineScript", 't'}, {"macroScriptPath", 't'}}},
    {"SetCsvMode", {{"mode", 't'}}},
};

template <size_t N>
std::string Pick(std::mt19937& random, const char* const (&pool)[N])
{
    return pool[random() % N];
}

std::string Value(std::mt19937& random, char kind)
{
    switch (kind) {
    case 'n':
        return Pick(random, Numbers);
    case 't':
        return Pick(random, Texts);
    case 'f':
        return Pick(random, Flags);
    case 'p':
        if (random() % 4 == 0)
            return Pick(random, Numbers);
        if (random() % 2 == 0)
            return "[" + Pick(random, Numbers) + "," + Pick(random, Numbers) + "]";
        return "{\"x\":" + Pick(random, Numbers) + ",\"y\":" + Pick(random, Numbers) + "}";
    default:
        return random() % 3 == 0 ? Pick(random, Texts) : "[" + Pick(random, Texts) + "]";
    }
}

// A seeded fuzz over the same kinds of values: after every call the answer is a refusal in
// words that changed nothing, or a sound answer; the editor keeps its document in front.
TEST_F(HostileToolsWindowTest, ASeededFuzzOfHostileCallsRefusesInWordsAndChangesNothingWhenItRefuses)
{
    for (const uint32_t seed : {37u, 4242u, 90210u}) {
        SCOPED_TRACE(seed);
        const uint64_t id = OpenSelected();
        ASSERT_NE(id, 0u);
        std::mt19937 random(seed);
        std::string log;
        int ran = 0, answered = 0;  // calls that reached a tool, and those it answered
        for (int step = 0; step < 400; ++step) {
            const CToolShape& shape = Shapes[random() % std::size(Shapes)];
            std::string arguments = "{";
            for (const auto& [key, kind] : shape.keys) {
                if (random() % 3 == 0)
                    continue;
                // A path that names nothing open: a call never closes or opens a document.
                const std::string value = Value(random, kind);
                if ((std::string_view(key) == "filepath" || kind == 'l') &&
                    (value == "\"\"" || value == "null" || value == "[\"a\"]"))
                    continue;
                arguments += (arguments.size() > 1 ? "," : "") + std::string("\"") + key + "\":" + value;
            }
            arguments += "}";
            if (std::string_view(shape.tool) == "CloseDocument" && arguments.find("filepath") == std::string::npos)
                continue;
            log += std::to_string(step) + " " + shape.tool + " " + arguments + "\n";
            FuzzCall(shape.tool, arguments, log, id, false, ran, answered);
            if (HasFailure())
                break;
        }
        if (HasFailure())
            break;
        // The draw reaches the tools themselves, not only the readers before them.
        EXPECT_GE(ran, 60);
        EXPECT_GE(answered, 20);
        std::printf("seed %u: %d calls reached a tool, %d answered\n", seed, ran, answered);
        OVMarkDocumentUnchanged(id);
        OVCloseDocument(id);
    }
}

// The chat's own road to the text tools, whose arguments come from a model as JSON values of
// any kind (NaN and infinities included, as a lenient reader hands them over): the answer is
// an error in words that changed nothing, or a sound answer.
TEST_F(HostileToolsWindowTest, ASeededFuzzOfTheChatsToolCallsRefusesInWordsAndChangesNothingWhenItRefuses)
{
    const uint64_t id = OpenSelected();
    ASSERT_NE(id, 0u);
    const char* const tools[] = {"Find", "GetLinesRange", "GetText", "GetSelText", "Overwrite", "Replace",
                                 "ReplaceDocumentText", "Filter", "GetLines"};
    std::mt19937 random(5150);
    std::string log;
    int answered = 0;
    for (int step = 0; step < 1500; ++step) {
        const std::string tool = tools[random() % std::size(tools)];
        const CToolShape* shape = nullptr;
        for (const CToolShape& each : Shapes)
            if (tool == each.tool || (tool == "GetLines" && std::string_view(each.tool) == "GetLinesCount"))
                shape = &each;
        ASSERT_TRUE(shape) << tool;
        nlohmann::json arguments = nlohmann::json::object();
        for (const auto& [key, kind] : shape->keys) {
            if (random() % 3 == 0)
                continue;
            nlohmann::json value = nlohmann::json::parse(Value(random, kind), nullptr, false);
            if (value.is_discarded())  // NaN, Infinity, lone surrogates: as a lenient reader gives them
                value = random() % 3 == 0 ? nlohmann::json(std::nan("")) : random() % 2 ? nlohmann::json(INFINITY)
                                                                                   : nlohmann::json("\xED\xA0\x80");
            if (std::string_view(key) == "filepath" && (value.is_string() && value.get<std::string>().empty()))
                continue;
            arguments[key] = std::move(value);
        }
        log += std::to_string(step) + " " + tool + " " +
               arguments.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        // What the loop runs after a call (a filter applied again after an edit) is that
        // call's: it has run before the next call is judged.
        Settle();
        const CSeen before = Seen();
        const nlohmann::json reply = OVZozaDEToolResponse(
            {{"toolName", tool}, {"args", arguments}, {"historyID", "h"}, {"messageID", "m"}, {"toolCallId", "c"}},
            OVMcpToolHost().activeDocument());
        Settle();
        const CSeen after = Seen();
        EXPECT_TRUE(NoMessageBox()) << log;
        ASSERT_TRUE(reply.is_object()) << log;
        if (reply.value("isError", false)) {
            const nlohmann::json& result = reply["result"];
            const std::string words = result.value("details", "") + " " + result.value("errorCode", "");
            EXPECT_TRUE(SaidInWords(words)) << result.dump() << "\n" << log;
            EXPECT_EQ(after, before) << result.dump() << "\n" << log;
        } else {
            ++answered;
        }
        ASSERT_TRUE(OVMcpToolHost().activeDocument()) << log;
        ASSERT_EQ(OVMcpToolHost().activeDocument()->Id(), id) << log;
        if (HasFailure())
            break;
    }
    EXPECT_GE(answered, 300);
    OVMarkDocumentUnchanged(id);
}

// An edit the filter limit refuses (it would add or remove lines while the filter hides
// lines) raises no message box when a tool asks for it: the MCP call and the chat's call
// answer the refusal's words and change nothing. The same edit by the user still shows the
// notice, and changes nothing either.
TEST_F(HostileToolsWindowTest, AToolCallTheFilterLimitRefusesAnswersItsWordsWithoutAMessageBox)
{
    const uint64_t id = Open("limited.txt", "shown one\nhidden\nshown two\n");
    ASSERT_NE(id, 0u);
    OvEditorView* pane = OVDocumentPanes(id).front();
    ASSERT_FALSE(Call("Filter", R"({"filterString":"shown"})").refused);
    Settle();
    const std::string words = OVErrorCodeText(int32_t(ov::E_FILTER_LIMITS_LINES));
    struct CRow {
        const char* name;
        bool chat;
        const char* tool;
        const char* arguments;
        int64_t caret;  // on the first line
        bool select;    // "one" selected first (from the caret to the line's end)
        int64_t toX = 9, toY = 0;  // where the selection ends (another line: over the hidden one)
    };
    const CRow rows[] = {
        {"Overwrite a line break at the line's end", false, "Overwrite", R"({"string":"a\nb"})", 9, false},
        {"Overwrite a line break over characters", false, "Overwrite", R"({"string":"a\nb"})", 6, false},
        {"Overwrite a line break over the selection", false, "Overwrite", R"({"string":"a\nb"})", 6, true},
        {"Replace the selection by a line break", false, "Replace",
         R"({"findString":"one","replaceString":"a\nb"})", 6, true},
        {"the chat's Overwrite of a line break", true, "Overwrite", R"({"string":"a\nb"})", 6, false},
        {"the chat's Replace of the selection by a line break", true, "Replace",
         R"({"findString":"one","replaceString":"a\nb"})", 6, true},
        // A text without a line break over a selection from a shown line across the hidden one:
        // the lines it would join are kept, and so are the caret and the selection.
        {"Overwrite over a selection across lines", false, "Overwrite", R"({"string":"relative"})", 6, true, 3, 2},
        {"Overwrite over a selection drawn upward across lines", false, "Overwrite", R"({"string":"x"})", 3, true, 6,
         2},
        {"the chat's Overwrite over a selection across lines", true, "Overwrite", R"({"string":"relative"})", 6, true,
         3, 2},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        OVSetCaretLogical(pane, row.caret, 0, false);
        if (row.select)
            OVSetCaretLogical(pane, row.toX, row.toY, true);
        Settle();
        const CSeen before = Seen();
        std::string said;
        if (row.chat) {
            const nlohmann::json reply = OVZozaDEToolResponse({{"toolName", row.tool},
                                                               {"args", nlohmann::json::parse(row.arguments)},
                                                               {"historyID", "h"},
                                                               {"messageID", "m"},
                                                               {"toolCallId", "c"}},
                                                              OVMcpToolHost().activeDocument());
            EXPECT_TRUE(reply.value("isError", false)) << reply.dump();
            said = reply["result"].value("detail", "");
        } else {
            const CAnswer answer = Call(row.tool, row.arguments);
            EXPECT_TRUE(answer.refused) << answer.line;
            said = answer.words;
        }
        Settle();
        EXPECT_TRUE(NoMessageBox());
        EXPECT_NE(said.find(words), std::string::npos) << said;
        EXPECT_EQ(Seen(), before);
    }
    // Several carets, each with a one-character selection on a shown line (the fuzz's seed
    // 60000237 at call 944): the line break is refused before any selection goes, so the
    // characters selected stay, and so do the carets and the steps.
    for (const bool chat : {false, true}) {
        SCOPED_TRACE(chat ? "the chat's Overwrite at several carets" : "Overwrite at several carets");
        OVSetCaretLogical(pane, 0, 0, false);
        ov::CBasicView* view = OVCoreViewOf(pane);
        ASSERT_NE(view, nullptr);
        CViewData& data = view->m_ViewData;
        ASSERT_EQ(data.m_pSelArray, nullptr);
        data.m_pSelArray = new std::vector<CSel>{MakeSel({0, 2}, {1, 2}, {1, 2}), MakeSel({0, 0}, {1, 0}, {1, 0})};
        data.m_bSel = 1;
        data.m_ptSelStart = {0, 2};
        data.m_ptSelEnd = {1, 2};
        view->SetLogicalCaretData({1, 2}, false);
        Settle();
        const CSeen before = Seen();
        ASSERT_FALSE(before.multi.empty());
        std::string said;
        if (chat) {
            const nlohmann::json reply = OVZozaDEToolResponse({{"toolName", "Overwrite"},
                                                               {"args", {{"string", "line\nbreak"}}},
                                                               {"historyID", "h"},
                                                               {"messageID", "m"},
                                                               {"toolCallId", "c"}},
                                                              OVMcpToolHost().activeDocument());
            EXPECT_TRUE(reply.value("isError", false)) << reply.dump();
            said = reply["result"].value("detail", "");
        } else {
            const CAnswer answer = Call("Overwrite", R"({"string":"line\nbreak"})");
            EXPECT_TRUE(answer.refused) << answer.line;
            said = answer.words;
        }
        Settle();
        EXPECT_TRUE(NoMessageBox());
        EXPECT_NE(said.find(words), std::string::npos) << said;
        EXPECT_EQ(Seen(), before);
    }
    // The user's paste of a line break: the notice, in words, and nothing changed.
    OVSetCaretLogical(pane, 6, 0, false);
    const CSeen before = Seen();
    EXPECT_FALSE(OVInsertString(pane, u"a\nb", false, true));
    Settle();
    ASSERT_EQ(m_alerts.size(), 1u);
    EXPECT_NE(m_alerts.front().find(words), std::string::npos) << m_alerts.front();
    m_alerts.clear();
    EXPECT_EQ(Seen(), before);
    OVMarkDocumentUnchanged(id);
}

// A fuzz drawn from the published catalogue itself: every tool the server lists and every
// key of its argument shape. One call in five carries values of any kind; the others values
// of each key's own kind, with keys left out and unknown keys added, positions on and past the
// document's last line and column, and paths that name a folder, a FIFO, a device, a link
// out of the folder to a device, a link that loops, one to nothing, a NUL, bytes that are not
// UTF-8 and a path longer than any the system takes (a path to a regular file opens it in
// front, as it should). Every refusal is judged with the test folder's listing too (a
// failed save harms nothing). A success is judged against the pane where the answer tells
// what it did (the caret and anchor, the mode, the text written, the modified flag), and
// what it opened in front on purpose (EditTemp, a find's extract) is closed again; a save
// to a path is undone by saving back under the document's own name and making the folder
// again. OV_MCP_FUZZ_STEPS sets the calls per seed (default 1000).
TEST_F(HostileToolsWindowTest, ASeededFuzzOverThePublishedCatalogueRefusesInWordsAndChangesNothingWhenItRefuses)
{
    namespace args = server::args;
    const std::filesystem::path folder = m_folder / "hostile";
    const std::string dir = (folder / "dir").string(), fifo = (folder / "fifo").string();
    // The folder's hostile names, made again after a save went through one of them.
    const auto makeFolder = [&] {
        std::error_code ec;
        for (const char* name : {"dir", "fifo", "outside", "loop", "dangling"})
            std::filesystem::remove_all(folder / name, ec);
        std::filesystem::create_directories(dir);
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::filesystem::create_symlink("/dev/zero", folder / "outside", ec);
        std::filesystem::create_symlink(folder / "loop", folder / "loop", ec);
        std::filesystem::create_symlink(folder / "none", folder / "dangling", ec);
    };
    makeFolder();
    const std::vector<std::string> paths = {
        "\"" + dir + "\"", "\"" + dir + "/\"", "\"" + fifo + "\"", "\"" + (folder / "outside").string() + "\"",
        "\"" + (folder / "loop").string() + "\"", "\"" + (folder / "dangling").string() + "\"",
        "\"/dev/null\"", "\"/dev/zero\"", "\"/\"", "\"tempdoc://4294967296\"",
        "\"" + (m_folder / "hostile.txt").string() + "/x\"", "\"" + std::string(4097, '/') + "\"",
        "\"" + (folder / "nul").string() + "\\u0000x\"", "\"" + (folder / "bytes").string() + "\xFF\xFE\"",
        "\"" + (folder / std::string(4097 - folder.string().size() - 1, 'n')).string() + "\""};
    // On and past the document's ends: its three lines, the longest of 10 units.
    const char* const edges[] = {"3", "4", "10", "11", "12", "0", "-1"};
    const char* const steps = std::getenv("OV_MCP_FUZZ_STEPS");
    // 1,000 calls: seed 57 meets an Overwrite refused after it deleted what it would write
    // over (steps 598 and 782), which must leave the text and the steps as they were.
    const int count = steps && std::atoi(steps) > 0 ? std::atoi(steps) : 1000;
    // OV_MCP_FUZZ_SEEDS=N draws N more seeds after the two of every run.
    std::vector<uint32_t> seeds = {57u, 5757u};
    if (const char* more = std::getenv("OV_MCP_FUZZ_SEEDS"); more && std::atoi(more) > 0)
        for (int i = 0; i < std::atoi(more); ++i)
            seeds.push_back(uint32_t(1000003u * uint32_t(i + 1) + 57u));
    for (const uint32_t seed : seeds) {
        SCOPED_TRACE(seed);
        const uint64_t id = OpenSelected();
        ASSERT_NE(id, 0u);
        const std::string own = OVDocumentOf(id)->Path();
        std::mt19937 random(seed);
        bool wrongTypes = false;
        // A value of the pool of that kind; in a call of well-typed values, one of the JSON
        // type the key takes (a text, a flag, an integer, a pair of integers, a list of texts).
        const auto typed = [&](char kind) {
            for (int tries = 0;; ++tries) {
                std::string drawn = Value(random, kind);
                if (wrongTypes || tries == 20)
                    return drawn;
                const nlohmann::json parsed = nlohmann::json::parse(drawn, nullptr, false);
                const auto integer = [](const nlohmann::json& v) { return v.is_number_integer(); };
                const bool fits =
                    kind == 't'   ? parsed.is_string()
                    : kind == 'f' ? parsed.is_boolean()
                    : kind == 'n' ? integer(parsed)
                    : kind == 'p' ? (parsed.is_array() && parsed.size() == 2 && integer(parsed[0]) && integer(parsed[1])) ||
                                        (parsed.is_object() && parsed.size() == 2 && parsed.contains("x") &&
                                         parsed.contains("y") && integer(parsed["x"]) && integer(parsed["y"]))
                                  : parsed.is_array() && !parsed.empty() && parsed[0].is_string();
                if (fits)
                    return drawn;
            }
        };
        const auto value = [&](const args::ArgField& field) -> std::string {
            const bool path = field.key == "filepath" || field.key == "path" || field.key == "macroScriptPath";
            if (wrongTypes && random() % 3 == 0)
                return Value(random, "ntfpl"[random() % 5]);
            switch (field.kind) {
            case args::ValueKind::Text:
            case args::ValueKind::OptionalText:
                return path && random() % 2 ? paths[random() % paths.size()] : typed('t');
            case args::ValueKind::Flag: return typed('f');
            case args::ValueKind::Position:
            case args::ValueKind::OptionalPosition:
                if (random() % 2)
                    return "[" + std::string(edges[random() % std::size(edges)]) + "," +
                           edges[random() % std::size(edges)] + "]";
                return typed('p');
            case args::ValueKind::TextList:
                return random() % 2 ? "[" + paths[random() % paths.size()] + "]" : typed('l');
            default: return random() % 3 ? std::string(edges[random() % std::size(edges)]) : typed('n');
            }
        };
        std::string log;
        int ran = 0, answered = 0, saves = 0, opened = 0;
        for (int step = 0; step < count; ++step) {
            const server::tools::Tool& tool = server::tools::TOOLS()[random() % server::tools::TOOLS().size()];
            const args::ToolShape* shape = args::find_tool_shape(tool.name);
            ASSERT_TRUE(shape) << tool.name;
            wrongTypes = random() % 5 == 0;
            std::string arguments = "{";
            nlohmann::json given = nlohmann::json::object();
            for (const args::ArgField& field : shape->record->fields) {
                if (random() % 3 == 0)
                    continue;
                const std::string drawn = value(field);
                // A path that names nothing open but the front one: a call never closes it or
                // opens another.
                if ((field.key == "filepath" || field.kind == args::ValueKind::TextList) &&
                    (drawn == "\"\"" || drawn == "null" || drawn == "[\"a\"]"))
                    continue;
                arguments += (arguments.size() > 1 ? "," : "") + std::string("\"") + std::string(field.key) + "\":" + drawn;
                given[std::string(field.key)] = nlohmann::json::parse(drawn, nullptr, false);
            }
            if (random() % 10 == 0)
                arguments += std::string(arguments.size() > 1 ? "," : "") + "\"timeoutSeconds\":" + Value(random, 'n');
            if (random() % 20 == 0)
                arguments += std::string(arguments.size() > 1 ? "," : "") + "\"no such key\":1";
            arguments += "}";
            if (tool.name == "CloseDocument" && arguments.find("filepath") == std::string::npos)
                continue;
            log += std::to_string(step) + " " + std::string(tool.name) + " " + arguments.substr(0, 300) + "\n";
            const auto succeeded = [&](const CAnswer& answer) {
                const api::McpResultCpp& result = answer.result;
                const std::shared_ptr<COVDocument> front = OVMcpToolHost().activeDocument();
                ASSERT_TRUE(front) << log;
                // What a success opened in front on purpose is closed again: a temporary
                // document, a find's extract, a file a save made that a later call named.
                if (front->Id() != id) {
                    ++opened;
                    OVMarkDocumentUnchanged(front->Id());
                    OVCloseDocument(front->Id());
                    OVSelectDocument(id);
                    Settle();
                    return;
                }
                CBasicDoc& doc = *front->CoreDocument();
                ov::CBasicView* view = OVCoreViewOf(OVDocumentPanes(id).front());
                ASSERT_TRUE(view) << log;
                const CViewData& data = view->m_ViewData;
                const auto oneBased = [](CPointU p) { return std::to_string(p.x + 1) + "," + std::to_string(p.y + 1); };
                const auto answered = [](const api::PositionCpp& p) {
                    return std::to_string(p.x) + "," + std::to_string(p.y);
                };
                if (tool.name == "SetCaretPos") {
                    EXPECT_EQ(answered(result.set_caret_pos.caret), oneBased(data.m_ptLogicalCaret)) << log;
                    EXPECT_EQ(answered(result.set_caret_pos.anchor),
                              oneBased(data.m_bSel ? data.m_ptSelStart : data.m_ptLogicalCaret)) << log;
                } else if (tool.name == "SelectCell") {
                    EXPECT_EQ(answered(result.set_caret_pos.caret), oneBased(view->GetCellPosCore(1, false))) << log;
                    EXPECT_EQ(answered(result.set_caret_pos.anchor), oneBased(view->GetCellPosCore(0, false))) << log;
                } else if (tool.name == "SetCsvMode") {
                    EXPECT_EQ(result.set_csv_mode.mode_number, doc.m_nCsvMode) << log;
                } else if (tool.name == "GetDocumentInfo") {
                    EXPECT_EQ(result.get_document_info.is_modified, front->IsEdited()) << log;
                } else if (tool.name == "ReplaceDocumentText" && given.contains("string") &&
                           given["string"].is_string()) {
                    EXPECT_EQ(U16ToUtf8(doc.GetText()), given["string"].get<std::string>()) << log;
                } else if (tool.name == "SaveDocument") {
                    ++saves;
                    EXPECT_FALSE(front->IsEdited()) << log;
                    // Saved under another name: back under its own, and the folder as it was.
                    if (const std::string made = front->Path(); made != own) {
                        std::string error;
                        EXPECT_TRUE(front->SaveAs(own, OVProposedEncoding, false, front->SaveNewline(), error))
                            << error << "\n" << log;
                        makeFolder();
                        std::error_code ec;
                        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
                            if (std::string name = entry.path().filename().string();
                                name != "dir" && name != "fifo" && name != "outside" && name != "loop" &&
                                name != "dangling")
                                std::filesystem::remove_all(entry.path(), ec);
                        // A relative name made a file in the test's own folder: it goes too.
                        if (std::filesystem::path(made).parent_path() == m_folder)
                            std::filesystem::remove(made, ec);
                    }
                }
            };
            FuzzCall(std::string(tool.name), arguments, log, id, true, ran, answered, &folder, succeeded);
            if (HasFailure())
                break;
        }
        if (HasFailure())
            break;
        EXPECT_GE(ran, count * 2 / 5);
        EXPECT_GE(answered, count / 10);
        std::printf("seed %u: %d calls reached a tool, %d answered, %d saves, %d documents opened in front\n", seed,
                    ran, answered, saves, opened);
        OVMarkDocumentUnchanged(id);
        OVCloseDocument(id);
    }
}

// Reduced from the fuzz over the published catalogue (seed 29000144, call 535): in a CSV
// document in cell mode, a Replace with FLAG_FIND_EXTRACT and FLAG_FIND_SELECT_ALL whose
// expression does not compile moved the caret to the text's start before it was refused. A
// refused search leaves the caret and selections as they were, in cell mode and out of it.
TEST_F(HostileToolsWindowTest, ARefusedListSearchLeavesTheCaretWhereItWas)
{
    const std::string args = R"({"findString":"(","replaceString":"[a-","FLAG_FIND_CASE":true,)"
                             R"("FLAG_FIND_EXTRACT":true,"FLAG_FIND_FUZZY":true,"FLAG_FIND_NO_OVERLAP":false,)"
                             R"("FLAG_FIND_ONLY_WORD":true,"FLAG_FIND_REG_EXP":true,"FLAG_FIND_SELECT_ALL":true,)"
                             R"("FLAG_REPLACE_ALL":false})";
    for (const bool cells : {false, true}) {
        SCOPED_TRACE(cells ? "cell mode" : "text mode");
        const uint64_t id = OpenSelected();
        ASSERT_NE(id, 0u);
        ASSERT_FALSE(Call("ReplaceDocumentText", R"({"string":"acsv\n\u00e9t\u00e9 delta\ne"})").refused);
        ASSERT_FALSE(Call("SetCsvMode", R"({"mode":"csv"})").refused);
        CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
        if (cells)
            doc.SetCsvCellMode(true);
        OVSetCaretLogical(OVDocumentPanes(id).front(), 4, 0, false);
        Settle();
        const CSeen before = Seen();
        const CAnswer answer = Call("Replace", args);
        Settle();
        EXPECT_TRUE(answer.refused) << answer.line.substr(0, 300);
        EXPECT_TRUE(SaidInWords(answer.words)) << answer.words;
        EXPECT_EQ(Seen(), before) << answer.words;
        OVMarkDocumentUnchanged(id);
        OVCloseDocument(id);
    }
}

}  // namespace
