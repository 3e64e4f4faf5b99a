/*
 * Answers MCP requests about whole documents by working on the open-document list, the windows and
 * the file system, and hands back each outcome as an api::McpResultCpp. A tool body gets the
 * request, the active document and the macro host. Describing and opening go through a target
 * resolution that reports its own errors into a result, while closing looks only among documents
 * already open. The bodies keep no state between calls; they are reached through the table that
 * OVInstallMcpDocumentTools fills, each wrapped by Guarded.
 */
#include "app/mcp/gtk/mcp_documents.h"

#include "app/documents/document_list.h"
#include "app/documents/edit_temp.h"
#include "app/documents/gtk/agent_documents.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/pending/stand_ins.h"
#include "app/mcp/bridge_calls.h"
#include "app/mcp/chat_tools.h"
#include "app/mcp/mcp_documents.h"
#include "app/mcp/mcp_moves.h"
#include "app/mcp/tool_result.h"
#include "app/mcp/tool_runner.h"
#include "app/shell/strings.h"

#include <gtk/gtk.h>

#include <sys/stat.h>

#include <charconv>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace ov::chat;

api::McpResultCpp Error(const CToolError& error, const std::optional<std::u16string>& path = std::nullopt,
                        const std::optional<std::u16string>& detail = std::nullopt)
{
    api::McpResultCpp result;
    OVMcpSetToolError(result, error, path, std::nullopt, detail);
    return result;
}

api::McpResultCpp GetDocumentInfo(const api::McpRequest& request, const std::shared_ptr<COVDocument>& active,
                                  OVMacroHost& host)
{
    // Receives the resolution's error, which is returned unchanged when there is no target. The
    // answer is built in a separate result, so nothing written here while resolving reaches a
    // successful reply.
    api::McpResultCpp scratch;
    const std::shared_ptr<COVDocument> target =
        OVMcpTargetDocument(active, request.get_document_info.filepath, host, scratch);
    if (!target)
        return scratch;
    if (!OVMcpToolHost().hasView(*target))
        return Error(c_ToolErrorViewIsNull);
    // Asked after the target came to the front: a document named by its path is active now.
    const bool front = OVMcpToolHost().activeDocument() == target;
    api::McpResultCpp result;
    result.get_document_info = OVMcpDocumentInfo(*target, front);
    return result;
}

// "PATH: message", and the reason the open gave in parentheses.
std::u16string FailureLine(const std::u16string& path, const api::McpResultCpp& scratch)
{
    std::u16string line = OVMcpQuotedPath(path) + u": " + OVMcpPlatformString(scratch.message);
    if (scratch.error_context.detail.has_value) {
        std::u16string reason = OVMcpPlatformString(scratch.error_context.detail.value);
        // The resolution may start its detail with the raw path, which the line already shows in
        // quoted form. For "/a/b.txt: access is denied" the lead "/a/b.txt: " is cut and "access
        // is denied" goes into the parentheses. A detail shorter than the lead compares unequal
        // and stays whole.
        const std::u16string lead = path + u": ";
        if (reason.compare(0, lead.size(), lead) == 0)
            reason.erase(0, lead.size());
        if (!reason.empty())
            line += u" (" + OVMcpQuotedValue(reason) + u")";
    }
    return line;
}

api::McpResultCpp OpenDocument(const api::McpRequest& request, const std::shared_ptr<COVDocument>& active,
                               OVMacroHost& host)
{
    // A path that fails does not stop the ones after it: its line is added here, and the call ends
    // in one error listing every failure. Documents that did open stay open even then.
    std::u16string failures;
    for (const std::string& given : request.open_document.paths) {
        // Asked before each path, so a cancellation takes effect between two opens. The failures
        // gathered so far are then dropped, and documents already opened remain.
        if (OVMcpBridgeCalls().isCancelled(request.id))
            return OVMcpCancelledResult();
        const std::u16string path = OVMcpPlatformString(given);
        // Target resolution answers an empty path with the front document, which would count as a
        // successful open, so an empty path is turned into a failure before it gets there.
        if (path.empty()) {
            failures += (failures.empty() ? u"" : u"\n") + path + u": the path is empty";
            continue;
        }
        // An open can take the place of an empty untitled front document: ask for the front
        // one each time.
        std::shared_ptr<COVDocument> front = OVMcpToolHost().activeDocument();
        if (!front || front->Closed())
            front = active;
        // Fresh for each path, so an error left by one open cannot show up in the line of another.
        api::McpResultCpp scratch;
        if (const std::shared_ptr<COVDocument> opened = OVChatTargetDocumentApi(front, path, host, scratch))
            OVShowWindows(opened->Id());
        else
            failures += (failures.empty() ? u"" : u"\n") + FailureLine(path, scratch);
    }
    if (!failures.empty())
        return Error(c_ToolErrorOpenDocumentsFailed, std::nullopt, failures);
    return {};
}

api::McpResultCpp SaveDocument(const api::McpRequest& request, const std::shared_ptr<COVDocument>& active,
                               OVMacroHost&)
{
    // A missing path and an empty one are treated alike: the document is saved under its own path,
    // and only a document without one is refused.
    const api::OptionalString& given = request.save_document.path;
    std::string path;
    if (given.has_value && !given.value.empty()) {
        std::u16string detail;
        const std::optional<std::string> target = OVMcpSaveTarget(given.value, detail);
        if (!target)
            return Error(c_ToolErrorSaveFailed, OVMcpPlatformString(given.value), detail);
        path = *target;
    } else if (active->Path().empty()) {
        return Error(c_ToolErrorSavePathRequired, std::nullopt,
                     active->EditTempId() != 0 ? u"the document is temporary"
                                                : u"the document has no path, and the call gives none");
    } else {
        path = active->Path();
    }
    const std::u16string shown = Utf8ToU16(path);
    std::string reason;
    if (!OVSaveSilently(active->Id(), path, &reason))
        return Error(c_ToolErrorSaveFailed, shown,
                     reason.empty() ? std::nullopt : std::optional(Utf8ToU16(reason)));
    // A save that reports success is still checked on disk: the path must exist and must not be a
    // folder. The mode is read only when stat succeeded, since info is not filled in otherwise.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return Error(c_ToolErrorSaveFailed, shown, u"the file is not there after the save");
    return {};
}

// CloseDocument's document: a temporary one by its name, an open file by its path (never
// opened), else the active one; null with the error in result.
std::shared_ptr<COVDocument> DocumentToClose(const std::u16string& given, const std::shared_ptr<COVDocument>& active,
                                             api::McpResultCpp& result)
{
    if (given.empty())
        return active;
    // A name that parses as a temporary one is settled here: if its document is gone the call
    // fails, and the name is never tried as a file path.
    if (const std::optional<uint32_t> id = OVParseEditTempPath(given)) {
        if (std::shared_ptr<COVDocument> temp = OVDocumentWithEditTempID(*id))
            return temp;
        result = Error(c_ToolErrorTempDocumentNotFound, given, given);
        return nullptr;
    }
    // A NUL would cut the path short for the file system.
    const std::optional<std::string> standard =
        given.find(u'\0') == std::u16string::npos ? OVMcpStandardPath(U16ToUtf8(given)) : std::nullopt;
    if (std::shared_ptr<COVDocument> open = standard ? CDocumentList::Shared().FindByPath(*standard) : nullptr)
        return open;
    result = Error(c_ToolErrorDocumentNotOpen, given);
    return nullptr;
}

api::McpResultCpp CloseDocument(const api::McpRequest& request, const std::shared_ptr<COVDocument>& active,
                                OVMacroHost&)
{
    // The only cancellation check, made before edits are discarded or anything is closed; past
    // this point the close runs to its end.
    if (OVMcpBridgeCalls().isCancelled(request.id))
        return OVMcpCancelledResult();
    const api::CloseDocumentArgsCpp& args = request.close_document;
    const std::u16string given = args.filepath.has_value ? OVMcpPlatformString(args.filepath.value) : u"";
    api::McpResultCpp result;
    const std::shared_ptr<COVDocument> document = DocumentToClose(given, active, result);
    if (!document)
        return result;
    const uint64_t id = document->Id();
    // Without force a modified document is refused untouched. With force its edits are given up
    // and it is marked unchanged before OVCloseDocument runs.
    if (OVMcpDocumentModified(*document)) {
        if (!args.force)
            return Error(c_ToolErrorModifiedDocument, given.empty() ? std::nullopt : std::optional(given));
        if (OVMcpInLargeFileView(*document))
            OVLargeFileViewDiscardEdits(id);
        ov::gtk::OVMarkDocumentUnchanged(id);
    }
    // Window and application are looked up before the close, because the id may no longer lead to
    // a window afterwards.
    GtkWindow* window = ov::gtk::OVDocumentWindow(id);
    GtkApplication* app = window ? gtk_window_get_application(window) : nullptr;
    // A document without a window still leaves the editor an untitled document.
    if (!app && GTK_IS_APPLICATION(g_application_get_default()))
        app = GTK_APPLICATION(g_application_get_default());
    ov::gtk::OVCloseDocument(id);
    if (ov::gtk::OVOpenDocuments().empty() && app)
        ov::gtk::OVOpenUntitledDocument(app);
    return {};
}

api::McpResultCpp EditTemp(const api::McpRequest&, const std::shared_ptr<COVDocument>& active, OVMacroHost& host)
{
    // The answer's room is taken before the document is made: memory running out then refuses
    // the call with nothing opened, and the path is written into it without allocating.
    api::McpResultCpp result;
    std::string& path = result.edit_temp.temp_path;
    // digits10 is 9 for uint32_t, the digits that always fit, so one more makes room for the
    // longest id, 4294967295, with its 10 digits.
    path.reserve(OVEditTempPrefix.size() + std::numeric_limits<uint32_t>::digits10 + 1);
    GtkWindow* window = OVMcpToolHost().window(*active);
    const uint32_t id = OVNewEditTempDocument(window ? gtk_window_get_application(window) : nullptr);
    if (id == 0)
        return Error(c_ToolErrorOpenTempDocFailed);
    if (const std::shared_ptr<COVDocument> temp = OVDocumentWithEditTempID(id))
        if (GtkWindow* shown = ov::gtk::OVDocumentWindow(temp->Id()))
            host.SetWindow(shown);
    // Each unit is narrowed to one byte, which keeps the prefix intact only while it is plain
    // ASCII.
    for (const char16_t unit : OVEditTempPrefix)
        path.push_back(char(unit));
    char digits[std::numeric_limits<uint32_t>::digits10 + 1];
    // to_chars writes no terminator, so the pointer it returns marks the end: id 42 appends just
    // the two characters "42". The buffer holds any uint32_t, so the conversion cannot run out of
    // room.
    path.append(digits, std::to_chars(std::begin(digits), std::end(digits), id).ptr);
    return result;
}

COVMcpDocumentTools::CTool Guarded(COVMcpDocumentTools::CTool tool)
{
    // The wrapper owns the moved-in tool and can outlive this call. The inner lambda only borrows
    // the request, the document and the host, so it has to run before the wrapper returns.
    return [tool = std::move(tool)](const api::McpRequest& request, const std::shared_ptr<COVDocument>& active,
                                    OVMacroHost& host) {
        return OVMcpGuardMemory([&] { return tool(request, active, host); });
    };
}

}  // namespace

void OVInstallMcpDocumentTools()
{
    COVMcpDocumentTools& tools = OVMcpDocumentTools();
    tools.getDocumentInfo = Guarded(GetDocumentInfo);
    tools.openDocument = Guarded(OpenDocument);
    tools.saveDocument = Guarded(SaveDocument);
    tools.closeDocument = Guarded(CloseDocument);
    tools.editTemp = Guarded(EditTemp);
}
