// The text tools over windows and panes: the tool body and the target document
// (OVChatToolsImpl, installed by OVInstallChatTools).

#include "app/mcp/gtk/chat_tools.h"

#include "app/documents/document_list.h"
#include "app/documents/edit_temp.h"
#include "app/documents/gtk/agent_documents.h"
#include "app/documents/gtk/document_window.h"
#include "app/macros/objects/js_objects.h"
#include "app/mcp/chat_tools.h"
#include "app/mcp/mcp_documents.h"
#include "app/mcp/tool_result.h"
#include "app/mcp/tool_runner.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/pane_geometry.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/runtime/platform/files.h"
#include "core/view/basic_view.h"

#include <gtk/gtk.h>

#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace {

using namespace ov::chat;
using namespace ov::gtk;

std::optional<std::u16string> TakeError()
{
    return OVMacroHost::TakeErrorOutsideScript();
}

bool HasView(const COVDocument& document)
{
    return OVDocumentWindow(document.Id()) != nullptr;
}

// Whether a tool may change the document: not while it reads, and not when its core refuses
// edits (the pane's own test before typing); a document without a core passes.
bool CanEdit(const COVDocument& document)
{
    if (document.Reading())
        return false;
    const CBasicDoc* core = document.CoreDocument();
    return !core || OVDocEditable(*core);
}

// Makes the document the one in front: its tab and window selected, the window the host's.
std::shared_ptr<COVDocument> Activate(const std::shared_ptr<COVDocument>& document, OVMacroHost& host,
                                      api::McpResultCpp& result)
{
    GtkWindow* window = OVDocumentWindow(document->Id());
    if (window != host.Window() || OVCurrentDocumentIn(window) != document->Id()) {
        OVSelectDocument(document->Id());
        host.SetWindow(window);
    }
    if (!HasView(*document)) {
        OVMcpSetToolError(result, c_ToolErrorViewIsNull);
        return nullptr;
    }
    return document;
}

void OpenFailed(api::McpResultCpp& result, const std::u16string& path, std::u16string_view reason)
{
    OVMcpSetToolError(result, c_OpenFailedCode, c_OpenFailedMessage, path, std::nullopt,
                      path + u": " + std::u16string(reason));
}

// A wait for a document's read that gave up: "cancelled", the document still being read.
void StillReading(api::McpResultCpp& result)
{
    OVMcpSetToolError(result, c_ToolErrorCancelled, std::nullopt, std::nullopt, std::u16string(c_StillReadingDetail));
}

// Waits for a document that is still being read: false with the error in result when the
// wait gave up ("cancelled") or the document was closed.
bool WaitForRead(const COVDocument& document, const OVMacroHost& host, api::McpResultCpp& result)
{
    switch (OVWaitForDocumentRead(host, document)) {
    case EOVReadWait::Read:
        return true;
    case EOVReadWait::Closed:
        OVMcpSetToolError(result, c_ToolErrorDocumentNotOpen,
                          document.Path().empty() ? std::nullopt
                                                  : std::optional(Utf8ToU16(OVDisplayText(document.Path()))));
        return false;
    case EOVReadWait::GaveUp:
        break;
    }
    StillReading(result);
    return false;
}

// An open document made the one in front once it is read.
std::shared_ptr<COVDocument> ActivateRead(const std::shared_ptr<COVDocument>& document, OVMacroHost& host,
                                          api::McpResultCpp& result)
{
    if (!WaitForRead(*document, host, result))
        return nullptr;
    return Activate(document, host, result);
}

std::shared_ptr<COVDocument> Target(const std::shared_ptr<COVDocument>& document, const std::u16string& path,
                                    OVMacroHost& host, api::McpResultCpp& result)
{
    if (!document || !HasView(*document)) {
        OVMcpSetToolError(result, c_ToolErrorViewIsNull);
        return nullptr;
    }
    if (path.empty())
        return document;
    if (path.rfind(OVEditTempPrefix, 0) == 0) {
        if (const std::optional<uint32_t> id = OVParseEditTempPath(path)) {
            if (std::shared_ptr<COVDocument> temp = OVDocumentWithEditTempID(*id))
                return ActivateRead(temp, host, result);
            OVMcpSetToolError(result, c_ToolErrorTempDocumentNotFound, path, std::nullopt, path);
            return nullptr;
        }
    }
    // A NUL would cut the path short for the file system.
    if (path.find(u'\0') != std::u16string::npos) {
        OpenFailed(result, path, u"the file does not exist");
        return nullptr;
    }
    const std::optional<std::string> standardized = OVMcpStandardPath(U16ToUtf8(path));
    if (!standardized) {
        OpenFailed(result, path, u"the home folder is not known");
        return nullptr;
    }
    const std::string& standard = *standardized;
    // Already open: one decision, by the file's identity, as the editor's open makes it.
    std::shared_ptr<COVDocument> found = CDocumentList::Shared().FindByPath(standard);
    struct stat info {};
    if (::stat(standard.c_str(), &info) != 0) {
        OpenFailed(result, path, u"the file does not exist");
        return nullptr;
    }
    if (S_ISDIR(info.st_mode)) {
        OpenFailed(result, path, u"the path names a folder");
        return nullptr;
    }
    if (found)
        return ActivateRead(found, host, result);
    if (::access(standard.c_str(), R_OK) != 0) {
        OpenFailed(result, path, u"access is denied");
        return nullptr;
    }
    TakeError();
    OVJSEditor editor(host);
    // The path's bytes kept ("~" or the working folder may bring bytes that are not UTF-8).
    found = editor.OpenFile(ov::posix::PathFromUtf8(standard), 0, 0);
    const std::optional<std::u16string> error = TakeError();
    if (found && !error)
        return Activate(found, host, result);
    if (OVMacroWaitOver(host)) {
        StillReading(result);
        return nullptr;
    }
    OpenFailed(result, path, error ? *error : u"the editor could not open the file");
    return nullptr;
}

// A failure raised by a step, as "toolFailedUnexpectedly" with its text.
bool Unexpected(api::McpResultCpp& result)
{
    if (const std::optional<std::u16string> error = TakeError()) {
        OVMcpSetToolError(result, c_UnexpectedCode, c_UnexpectedMessage, std::nullopt, std::nullopt, *error);
        return true;
    }
    return false;
}

api::McpResultCpp GetSelText(const std::shared_ptr<COVDocument>& document, OVMacroHost& host)
{
    api::McpResultCpp result;
    // The pane the selection object acts on, for every step.
    OVJSSelection selection(host, document);
    OvEditorView* pane = OVMacroPane(document->Id());
    std::u16string text;
    if (OVMcpInLargeFileView(*document) || !pane) {
        text = selection.Text();
    } else if (OVHasSelection(pane)) {
        if (std::optional<std::u16string> limited = OVSelectedTextLimit(pane, c_SelectionAsk)) {
            text = std::move(*limited);
        } else {
            // Too long to hand out whole: line by line, as far as the cap needs.
            // Line by line, as far as the cap needs: of a line no more than what can pass it.
            OVJSDocument lines(host, document);
            const int64_t top = selection.TopPointY(2, 0), left = selection.TopPointX(2, 0);
            text = SelectionTextByLines(top, left, selection.BottomPointY(2, 0), [&](int64_t y) {
                const int64_t skipped = y == std::max<int64_t>(top, 1) ? std::max<int64_t>(left, 1) - 1 : 0;
                return lines.LinePart(y, 0, skipped + int64_t(c_TextCap) + 2, 2);
            });
        }
    }
    // A line that could not be read is no short selection.
    if (Unexpected(result))
        return result;
    result.get_sel_text.truncated = CutToTextCap(text);
    result.get_sel_text.text = OVMcpBridgeString(std::u16string_view(text));
    result.get_sel_text.start_line = uint64_t(std::max<int64_t>(selection.TopPointY(2, 0) - 1, 0));
    result.get_sel_text.end_line = uint64_t(std::max<int64_t>(selection.BottomPointY(2, 0) - 1, 0));
    TakeError();
    result.kind = api::McpToolKind::GetSelText;
    return result;
}

// Writes text in place of the selection (overwrite: over the following characters when
// nothing is selected); false with the error in result.
bool WriteText(const std::shared_ptr<COVDocument>& document, OVMacroHost& host, const std::u16string& text,
               bool overwrite, api::McpResultCpp& result)
{
    OVJSSelection selection(host, document);
    OvEditorView* pane = OVMacroPane(document->Id());
    if (OVMcpInLargeFileView(*document)) {
        selection.SetText(text);
    } else if (!pane) {
        OVMcpSetToolError(result, c_ToolErrorViewIsNull);
        return false;
    } else if (!text.empty()) {
        if (!OVInsertString(pane, text, overwrite && !OVHasSelection(pane), true)) {
            // The refusal's own words when the write raised them (the filter limit's), else
            // that nothing was written.
            if (!Unexpected(result))
                OVMcpSetToolError(result, c_UnexpectedCode, c_UnexpectedMessage, std::nullopt, std::nullopt,
                                  std::u16string(c_NotWrittenDetail));
            return false;
        }
    } else if (OVHasSelection(pane)) {
        selection.SetText(u"");
    }
    return !Unexpected(result);
}

// A pane's caret and selections as they were before ReplaceDocumentText selected the whole
// text, Overwrite typed or a search ran: a call that then fails with the text as it was puts
// them back.
class CKeptSelection {
public:
    explicit CKeptSelection(ov::CBasicView& view) : m_view(view), m_data(view.m_ViewData)
    {
        if (m_data.m_pSelArray)
            m_sels = *m_data.m_pSelArray;
        if (m_data.m_pSearchSelArray)
            m_searchSels = *m_data.m_pSearchSelArray;
        m_changes = TextChanges();
    }
    // Puts them back when the text did not change (nothing was written). The document's count
    // of text changes decides, not its undo steps: at the undo limit a write drops the oldest
    // step as it adds its own, leaving as many steps as before.
    void PutBackUnlessWritten(OvEditorView* pane)
    {
        if (TextChanges() != m_changes)
            return;
        CViewData& data = m_view.m_ViewData;
        std::vector<CSel>* sels = data.m_pSelArray;
        std::vector<CSel>* searchSels = data.m_pSearchSelArray;
        // The owned lists are the pane's own, filled with what they held or freed.
        Fill(sels, m_sels);
        Fill(searchSels, m_searchSels);
        data = m_data;
        data.m_pSelArray = sels;
        data.m_pSearchSelArray = searchSels;
        OVCaretMoved(pane);
    }

private:
    // Every edit moves the modify count past the clearings of the modified flag (a save moves
    // both alike).
    uint64_t TextChanges() const
    {
        const CBasicDoc& doc = *m_view.m_pDoc;
        return doc.m_nModifyCount.load(std::memory_order_relaxed) -
               doc.m_nUnmodifyCount.load(std::memory_order_relaxed);
    }
    static void Fill(std::vector<CSel>*& list, const std::optional<std::vector<CSel>>& kept)
    {
        if (!kept) {
            delete list;
            list = nullptr;
            return;
        }
        if (!list)
            list = new std::vector<CSel>;
        *list = *kept;
    }

    ov::CBasicView& m_view;
    CViewData m_data;
    std::optional<std::vector<CSel>> m_sels, m_searchSels;
    uint64_t m_changes = 0;
};

// Overwrite (at the caret) and ReplaceDocumentText (the whole text selected first).
api::McpResultCpp WriteTool(const std::shared_ptr<COVDocument>& document, OVMacroHost& host,
                            const std::u16string& text, bool whole)
{
    api::McpResultCpp result;
    if (!CanEdit(*document)) {
        SetToolError(result, c_ReadOnlyCode, c_ReadOnlyMessage);
        return result;
    }
    // What the pane would refuse is refused before the whole text is selected, so a refused
    // call leaves the caret, the selections (a multi-selection too) and the filter as they
    // were: no pane, every line hidden by a filter (the core's typing then writes nothing),
    // or, for the whole text, a filter applied (the text hidden is not written over).
    if (!OVMcpInLargeFileView(*document)) {
        OvEditorView* pane = OVMacroPane(document->Id());
        if (!pane) {
            OVMcpSetToolError(result, c_ToolErrorViewIsNull);
            return result;
        }
        const CBasicDoc* core = document->CoreDocument();
        if (core && core->IsFilterApplied() && (whole || core->GetViewLineCount() <= 0)) {
            OVMcpSetToolError(result, c_UnexpectedCode, c_UnexpectedMessage, std::nullopt, std::nullopt,
                              std::u16string(c_EveryLineHiddenDetail));
            return result;
        }
    }
    // The caret and selections are kept for both tools: the pane's typing over a selection
    // the filter limit refuses to delete (one across a hidden line) moves the caret to the
    // selection's start before it refuses, writing nothing.
    OvEditorView* pane = !OVMcpInLargeFileView(*document) ? OVMacroPane(document->Id()) : nullptr;
    ov::CBasicView* view = pane ? OVCoreViewOf(pane) : nullptr;
    std::optional<CKeptSelection> kept;
    if (view)
        kept.emplace(*view);
    // In cell mode a text typed over a selection of cells goes into each of them: the whole
    // text is written as text, cell mode held off meanwhile.
    CBasicDoc* core = whole && view ? view->m_pDoc : nullptr;
    const bool cells = core && core->m_nCsvMode != 0 && core->m_bCsvCellMode != 0;
    // Cell mode back, and the caret and selections back unless the write went in (also when
    // memory ran out meanwhile).
    const auto end = [&](bool written) {
        if (cells && !document->Closed())
            core->SetCsvCellMode(true);
        if (!written && kept)
            kept->PutBackUnlessWritten(pane);
        if (cells)
            OVCaretMoved(pane);
    };
    if (cells)
        core->SetCsvCellMode(false);
    bool written = false;
    try {
        if (whole)
            OVJSSelection(host, document).SelectAll();
        written = WriteText(document, host, text, !whole, result);
    } catch (const std::bad_alloc&) {
        end(false);
        throw;
    }
    end(written);
    if (written)
        result.kind = whole ? api::McpToolKind::ReplaceDocumentText : api::McpToolKind::Overwrite;
    return result;
}

api::McpResultCpp LinesRangeOf(const std::shared_ptr<COVDocument>& document, OVMacroHost& host,
                               const nlohmann::json& args)
{
    OVJSDocument lines(host, document);
    const int64_t count = lines.Lines(0);
    return LinesRange(LinesRangeAsk(args), count,
                      [&lines](int64_t y, int64_t from, int64_t count, std::u16string& text, std::u16string& error) {
                          text = lines.LinePart(y, from, count, 2);
                          if (std::optional<std::u16string> failed = TakeError()) {
                              error = std::move(*failed);
                              return false;
                          }
                          return true;
                      });
}

api::McpResultCpp Filter(const std::shared_ptr<COVDocument>& document, OVMacroHost& host, const nlohmann::json& args)
{
    api::McpResultCpp result;
    const uint64_t flags = FindFlagsOf(args);
    const int64_t matched = OVJSDocument(host, document)
                                .Filter(*TextArgument(args, "filterString"), 0, uint32_t(flags & c_FilterFlagsMask), 0,
                                        0, uint32_t((flags >> 32) & c_FilterExFlagsMask), 0, 0);
    // The step's failure in words (an expression that does not compile, a bad range).
    if (const std::optional<std::u16string> error = TakeError()) {
        OVMcpSetToolError(result, c_UnexpectedCode, c_UnexpectedMessage, std::nullopt, std::nullopt,
                          FindErrorDetail(*error, (flags & ovFindReplaceRegExp) != 0));
        return result;
    }
    result.filter.matched_lines = uint64_t(std::max<int64_t>(matched, 0));
    result.kind = api::McpToolKind::Filter;
    return result;
}

api::McpResultCpp FindOrReplace(const std::shared_ptr<COVDocument>& document, OVMacroHost& host,
                                const nlohmann::json& args, bool replaceTool)
{
    api::McpResultCpp result;
    const std::u16string find = *TextArgument(args, "findString");
    const uint64_t flags = FindFlagsOf(args);
    const bool replacing = replaceTool && !(flags & ovFindExtract);
    if (replacing && !CanEdit(*document)) {
        SetToolError(result, c_ReadOnlyCode, c_ReadOnlyMessage);
        return result;
    }
    const uint64_t f = flags & (replaceTool ? c_ReplaceFlagsMask : c_FindFlagsMask);
    const uint64_t g = f | ovFindReplaceQuiet | ovFindAround | ovFindCount;
    const uint32_t exFlags = uint32_t(f >> 32);
    const bool largeFile = OVMcpInLargeFileView(*document);
    const bool countOnly = !replacing && !(flags & (ovFindExtract | ovFindSelectAll)) && !largeFile;
    int64_t lines = 0, matches = 0;
    bool counted = false;
    if (replacing && !(f & c_ReplaceAllBit)) {
        lines = 1;
    } else if (!largeFile && !find.empty()) {
        if (OvEditorView* pane = OVMacroPane(document->Id())) {
            int64_t count = 0, matching = 0;
            const int32_t status =
                OVCountString(pane, find, (g & ~c_CountClearMask) | ovFindCount, &count, &matching);
            if (status >= 0) {
                counted = true;
                matches = count;
                lines = std::max<int64_t>(matching, 0);
            }
        }
    }
    // A search the core refuses part-way (an expression that does not compile, met once a
    // list search has moved the caret to the text's start) puts the caret and selections back.
    std::optional<CKeptSelection> kept;
    OvEditorView* keptPane = !largeFile ? OVMacroPane(document->Id()) : nullptr;
    if (ov::CBasicView* view = keptPane ? OVCoreViewOf(keptPane) : nullptr)
        kept.emplace(*view);
    if (!(countOnly && counted)) {
        OVJSSelection selection(host, document);
        if (replacing)
            matches = selection.ReplaceCore(find, *TextArgument(args, "replaceString"),
                                            uint32_t(g & c_ReplaceCoreMask), exFlags);
        else
            matches = selection.FindCore(
                find, uint32_t(g & ((flags & (ovFindExtract | ovFindSelectAll)) ? c_FindCoreListMask : c_FindCoreMask)),
                exFlags);
    }
    if (const std::optional<std::u16string> error = TakeError()) {
        if (kept)
            kept->PutBackUnlessWritten(keptPane);
        const bool regExp = (flags & ovFindReplaceRegExp) != 0;
        if (replaceTool)
            SetToolError(result, c_ReplaceFailedCode, c_ReplaceFailedMessage, std::nullopt, find,
                         FindErrorDetail(*error, regExp));
        else
            OVMcpSetToolError(result, c_ToolErrorFindFailed, std::nullopt, find, FindErrorDetail(*error, regExp));
        return result;
    }
    result.find.match_count = uint64_t(std::max<int64_t>(matches, 0));
    result.find.matched_lines = matches >= 1 ? uint64_t(lines) : 0;
    result.kind = api::McpToolKind::Replace;
    return result;
}

api::McpResultCpp Body(std::string_view name, const nlohmann::json& given, const std::shared_ptr<COVDocument>& document,
                       OVMacroHost& host, bool mcp)
{
    TakeError();
    api::McpResultCpp result;
    if (name == "GetSelText" || name == "Overwrite") {
        if (!document || !HasView(*document)) {
            OVMcpSetToolError(result, c_ToolErrorViewIsNull);
            return result;
        }
        if (!WaitForRead(*document, host, result))
            return result;
        result = name == "GetSelText" ? GetSelText(document, host)
                                      : WriteTool(document, host, *TextArgument(given, "string"), false);
        TakeError();
        return result;
    }
    if (name == "Replace" && TextArgument(given, "findString")->empty()) {
        SetToolError(result, c_EmptyFindCode, c_EmptyFindMessage);
        return result;
    }
    // The chat replaces the text of the document it shows, whatever path the model gave (the
    // arguments are read in place: a copy would double a whole text).
    const nlohmann::json& args = given;
    const bool shownDocument = name == "ReplaceDocumentText" && !mcp;
    const std::shared_ptr<COVDocument> target = OVChatTargetDocumentApi(
        document, shownDocument ? std::u16string() : *TextArgument(args, "filepath"), host, result);
    if (!target || !WaitForRead(*target, host, result))
        return result;
    if (name == "GetLines") {
        result.get_lines_count.line_count = uint64_t(std::max<int64_t>(OVJSDocument(host, target).Lines(0), 0));
        result.kind = api::McpToolKind::GetLinesCount;
    } else if (name == "GetLinesRange" || name == "GetText") {
        result = LinesRangeOf(target, host, args);
    } else if (name == "Filter") {
        result = Filter(target, host, args);
    } else if (name == "Find" || name == "Replace") {
        result = FindOrReplace(target, host, args, name == "Replace");
    } else if (name == "ReplaceDocumentText") {
        result = WriteTool(target, host, *TextArgument(args, "string"), true);
    } else {
        OVMcpSetToolError(result, c_ToolErrorToolNotAvailableOverMcp);
    }
    TakeError();
    return result;
}

}  // namespace

void OVInstallChatTools()
{
    OVChatToolsImpl().body = Body;
    OVChatToolsImpl().target = Target;
}
