// The script objects the text tools call, over the document windows and their panes.

#include "app/macros/objects/js_objects.h"

#include "app/documents/document_record.h"
#include "app/documents/gtk/document_window.h"
#include "app/mcp/tool_runner.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/document/find/find_setup.h"
#include "core/document/filter/filter_state.h"
#include "core/runtime/platform/detail/path_utf.h"
#include "core/runtime/platform/files.h"
#include "core/search/find_flags.h"
#include "core/view/basic_view.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace {

using namespace ov::gtk;

// Statuses of the pane's find entries.
constexpr int32_t NoSelection = int32_t(0xA0000012u);
constexpr int32_t Fail = int32_t(0x80004005u);
constexpr uint64_t FindFileAndLine = 0x80000000u;
constexpr uint64_t FindLineOnly = 0x2000000u;
constexpr uint64_t FindOutput = 0x1000000u;
constexpr uint64_t ReplaceAll = 0x10;
constexpr uint64_t ExFindInsertColumn = uint64_t(0x10) << 32;

// "%s (0x%x)": the message and the status in lower-case hexadecimal.
void RaiseWithStatus(const char* message, int32_t status)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s (0x%x)", message, unsigned(status));
    OVMacroHost::RaiseErrorOutsideScript(Utf8ToU16(text));
}

// A line that could not be read, with why in words (the status's own text: the file
// changed on disk, the temporary line file, memory), never a bare number.
void RaiseLineUnread(int32_t status)
{
    OVMacroHost::RaiseErrorOutsideScript(Utf8ToU16("GetLine: the line could not be read: " + OVErrorCodeText(status)));
}

void Raise(const char* message)
{
    OVMacroHost::RaiseErrorOutsideScript(Utf8ToU16(message));
}

// The engine reads a find text up to its first U+0000: such a text is refused in words before
// anything moves, rather than searched for its part before the NUL.
bool RefusedForNul(const char* member, std::initializer_list<const std::u16string*> texts)
{
    for (const std::u16string* text : texts) {
        if (text->find(u'\0') != std::u16string::npos) {
            Raise((std::string(member) + ": the text holds the character U+0000").c_str());
            return true;
        }
    }
    return false;
}

// A path the file system can take as it is: not empty, no NUL (which would cut it short and
// name another file), no unpaired surrogate (which would be written as U+FFFD).
bool RefusedPath(const std::u16string& path)
{
    const char* why = nullptr;
    if (path.empty())
        why = "OpenFile: the path is empty";
    else if (path.find(u'\0') != std::u16string::npos)
        why = "OpenFile: the path holds the character U+0000";
    for (size_t i = 0; !why && i < path.size(); ++i) {
        const char16_t c = path[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
        // U+DC80 to U+DCFF alone is a byte of a name that is not UTF-8, as the path
        // conversion keeps it (posix::PathFromUtf8): it names that file.
        const bool keptByte = ov::posix::detail::IsKeptByte(c);
        if (high && i + 1 < path.size() && path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF)
            ++i;
        else if (high || (low && !keptByte))
            why = "OpenFile: the path holds a lone surrogate, which names no file";
    }
    if (why)
        Raise(why);
    return why != nullptr;
}

// The large-file view has no road into it yet: its branches say so.
bool RefusedInLargeFileView(const COVDocument& document, const char* member)
{
    if (!OVMcpInLargeFileView(document))
        return false;
    Raise((std::string(member) + ": the large-file view is not available in this build yet").c_str());
    return true;
}

// A new document for the matches: shown and made the host's window on success, let go
// unshown otherwise.
struct CExtractTarget {
    std::shared_ptr<COVDocument> into;
    void Finish(int32_t status, OVMacroHost& host)
    {
        if (!into)
            return;
        if (status != 0) {
            OVReleaseExtracted(into->Id());
            return;
        }
        OVShowExtracted(into->Id());
        if (GtkWindow* window = OVDocumentWindow(into->Id()))
            host.SetWindow(window);
    }
};

// The logical selection ends of the pane (the caret twice without a selection).
bool SelectionEnds(OvEditorView* pane, CPointU& top, CPointU& bottom)
{
    ov::CBasicView* view = pane ? OVCoreViewOf(pane) : nullptr;
    if (!view)
        return false;
    view->GetLogicalSelTopBottom(top, bottom, false);
    // Selected cells are no character selection: their ends are the first cell's start and
    // the last cell's end.
    const CViewData& data = view->m_ViewData;
    if (view->m_pDoc->m_nCsvMode != 0 && view->m_pDoc->m_bCsvCellMode && data.m_ptCell.y >= 0 &&
        data.m_ptCellAnchor.y >= 0) {
        CPointU topLeft, bottomRight;
        view->GetCellTopBottom(topLeft, bottomRight);
        top = view->m_pDoc->CellToLogical(topLeft, nullptr);
        int32_t end = 0;
        bottom = view->m_pDoc->CellToLogical(bottomRight, &end);
        bottom.x = end;
    }
    return true;
}

}  // namespace

COVKeptSelection OVKeepSelection(const CViewData& data)
{
    return {true,        data.m_ptViewCaret, data.m_ptLogicalCaret, data.m_ptSelStart, data.m_ptSelEnd,
            data.m_bSel, data.m_bBox,        data.m_bLine,          data.m_nSelMode,   data.m_nRememberedX};
}

void OVPutBackSelection(OvEditorView* pane, const COVKeptSelection& kept)
{
    ov::CBasicView* view = pane ? OVCoreViewOf(pane) : nullptr;
    if (!kept.kept || !view || view->m_ViewData.m_pSelArray)
        return;
    CViewData& data = view->m_ViewData;
    data.m_ptViewCaret = kept.viewCaret;
    data.m_ptLogicalCaret = kept.logicalCaret;
    data.m_ptSelStart = kept.selStart;
    data.m_ptSelEnd = kept.selEnd;
    data.m_bSel = kept.sel;
    data.m_bBox = kept.box;
    data.m_bLine = kept.line;
    data.m_nSelMode = kept.selMode;
    data.m_nRememberedX = kept.rememberedX;
    OVCaretMoved(pane);
}

OvEditorView* OVMacroPane(uint64_t document)
{
    const std::vector<OvEditorView*> panes = OVDocumentPanes(document);
    return panes.empty() ? OVDocumentActivePane(document) : panes.front();
}

// ---- the selection ------------------------------------------------------------------------

OVJSSelection::OVJSSelection(OVMacroHost& host, std::shared_ptr<COVDocument> document)
    : m_host(host), m_document(std::move(document))
{
}

OvEditorView* OVJSSelection::Pane() const
{
    return m_document ? OVMacroPane(m_document->Id()) : nullptr;
}

std::u16string OVJSSelection::Text()
{
    if (!m_document || RefusedInLargeFileView(*m_document, "Text"))
        return {};
    OvEditorView* pane = Pane();
    if (!pane || !OVHasSelection(pane))
        return {};
    return OVSelectedTextLimit(pane, 0).value_or(std::u16string());
}

void OVJSSelection::SetText(const std::u16string& text)
{
    if (!m_document || RefusedInLargeFileView(*m_document, "Text"))
        return;
    OvEditorView* pane = Pane();
    if (!pane)
        return;
    if (!OVCanEdit(pane)) {
        Raise("Text: the document cannot be edited");
        return;
    }
    if (text.empty()) {
        if (OVHasSelection(pane))
            OVRunPaneCommand(pane, "ID_DELETE");
        return;
    }
    if (!OVInsertString(pane, text, false, true))
        Raise("Text: the text could not be written into the document");
}

void OVJSSelection::SelectAll()
{
    OvEditorView* pane = Pane();
    ov::CBasicView* view = pane ? OVCoreViewOf(pane) : nullptr;
    if (!view)
        return;
    view->SelectAll();
    OVCaretMoved(pane);
}

int64_t OVJSSelection::TopPointX(int, int)
{
    CPointU top, bottom;
    return SelectionEnds(Pane(), top, bottom) ? top.x + 1 : 0;
}

int64_t OVJSSelection::TopPointY(int, int)
{
    CPointU top, bottom;
    return SelectionEnds(Pane(), top, bottom) ? top.y + 1 : 0;
}

int64_t OVJSSelection::BottomPointY(int, int)
{
    CPointU top, bottom;
    return SelectionEnds(Pane(), top, bottom) ? bottom.y + 1 : 0;
}

int64_t OVJSSelection::FindCore(const std::u16string& text, uint32_t flags, uint32_t exFlags)
{
    OvEditorView* pane = Pane();
    if (!pane || RefusedForNul("Find", {&text}))
        return 0;
    OVShowStatusMessage(m_document->Id(), "");
    uint64_t f = uint64_t(flags) | (uint64_t(exFlags) << 32);
    if (f & ovFindExtract) {
        if (f & FindFileAndLine)
            f &= ~FindFileAndLine;
        else if (!(f & (FindLineOnly | ovFindFileNamesOnly)))
            f |= FindLineOnly;
    }
    const uint64_t lists = ovFindExtract | ovFindSelectAll | ovFindBookmark;
    // The next match: without wrapping inside a selection.
    const uint64_t next = (f & ~(lists | ovFindCount | ovFindReplaceOpenDoc)) &
                          ~((f & ovFindReplaceSelOnly) ? ovFindAround : uint64_t(0));
    int64_t count = 0;
    int32_t status = 0;
    if (f & ovFindCount) {
        status = OVCountString(pane, text, f, &count);
        if (status >= 0 && count >= 1 && !(f & lists))
            OVFindString(pane, text, next);
    } else if (f & ovFindSelectAll) {
        status = OVSelectAllString(pane, text, f, &count);
    } else if (f & ovFindBookmark) {
        status = OVBookmarkAllString(pane, text, f, &count);
    } else if (f & ovFindExtract) {
        CExtractTarget target {OVNewExtractDocument(m_document->Id())};
        status = target.into ? OVExtractString(pane, text, u"", f, *target.into->CoreDocument(), &count) : Fail;
        target.Finish(status, m_host);
    } else {
        status = OVFindString(pane, text, next);
        count = status == 0 ? 1 : 0;
    }
    if (status < 0 && status != NoSelection) {
        RaiseWithStatus("Find failed", status);
        return 0;
    }
    return count;
}

int64_t OVJSSelection::ReplaceCore(const std::u16string& text, const std::u16string& with, uint32_t flags,
                                   uint32_t exFlags)
{
    OvEditorView* pane = Pane();
    if (!pane || RefusedForNul("Replace", {&text, &with}))
        return 0;
    const uint64_t f = uint64_t(flags) | (uint64_t(exFlags) << 32);
    if ((f & ExFindInsertColumn) && !(f & ovFindExtract)) {
        Raise("Replace: ovExFindInsertColumn needs ovFindExtract");
        return 0;
    }
    const uint64_t r = f | ovFindNext;
    int64_t count = 0;
    int32_t status = 0;
    if (f & ovFindExtract) {
        CExtractTarget target {OVNewExtractDocument(m_document->Id())};
        status = target.into ? OVExtractString(pane, text, with, f & ~(ovFindNext | FindOutput),
                                               *target.into->CoreDocument(), &count)
                             : Fail;
        target.Finish(status, m_host);
    } else if (f & ReplaceAll) {
        status = OVReplaceAllString(pane, text, with, r, &count);
    } else {
        status = OVReplaceString(pane, text, with, r);
        count = status == 0 ? 1 : 0;
    }
    if (status < 0 && status != NoSelection) {
        RaiseWithStatus("Replace failed", status);
        return 0;
    }
    return count;
}

// ---- the document -------------------------------------------------------------------------

OVJSDocument::OVJSDocument(OVMacroHost& host, std::shared_ptr<COVDocument> document)
    : m_host(host), m_document(std::move(document))
{
}

int64_t OVJSDocument::Lines(int)
{
    CBasicDoc* doc = m_document && !m_document->Reading() ? m_document->CoreDocument() : nullptr;
    return doc ? doc->GetLogicalLines() : 0;
}

std::u16string OVJSDocument::Line(int64_t y, int flags)
{
    return LinePart(y, 0, INT64_MAX, flags);
}

std::u16string OVJSDocument::LinePart(int64_t y, int64_t from, int64_t count, int flags)
{
    CBasicDoc* doc = m_document && !m_document->Reading() ? m_document->CoreDocument() : nullptr;
    const int64_t lines = doc ? doc->GetLogicalLines() : 0;
    if (y < 1 || y > lines) {
        Raise("GetLine: no such line");
        return {};
    }
    const int64_t line = y - 1;
    const int64_t length = doc->GetLineLength(line, true);
    from = std::clamp<int64_t>(from, 0, length);
    const int64_t wanted = std::max<int64_t>(count, 0);
    // The part and, when it reaches the line's end, the line end as stored; the reader fails
    // (instead of handing out zeros) when the bytes of a file-backed line cannot be read.
    const CPointU start {from, line};
    const bool toEnd = wanted >= length - from;
    const CPointU to = !toEnd ? CPointU {from + wanted, line}
                       : line + 1 < lines ? CPointU {0, line + 1}
                                          : CPointU {length, line};
    const int64_t units =
        doc->GetSelStringLength(start, to, false, 0, 0x7FFFFFFE, false, false, false, false, 0, true);
    if (units < 0) {
        RaiseLineUnread(int32_t(units));
        return {};
    }
    std::u16string text(size_t(units) + 1, u'\0');
    const int64_t written =
        doc->GetSelStringLogicalBuf(text.data(), text.size(), start, to, false, 0, false, false, false, false);
    if (written < 1) {
        RaiseLineUnread(written < 0 ? int32_t(written) : Fail);
        return {};
    }
    text.resize(size_t(written - 1));
    if (!(flags & 2)) {
        while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r'))
            text.pop_back();
    }
    return text;
}

int64_t OVJSDocument::Filter(const std::u16string& text, int column, uint32_t flags, int64_t, int64_t,
                             uint32_t exFlags, int32_t above, int32_t below)
{
    OvEditorView* pane = m_document ? OVMacroPane(m_document->Id()) : nullptr;
    ov::CBasicView* view = pane ? OVCoreViewOf(pane) : nullptr;
    if (!view || RefusedForNul("Filter", {&text}))
        return 0;
    const uint64_t f = uint64_t(flags) | (uint64_t(exFlags) << 32);
    // The view deselects before the engine judges the text: a refused filter puts the
    // selection back.
    const COVKeptSelection kept = OVKeepSelection(view->m_ViewData);
    // A text the engine cannot take (an expression that does not compile, a range that does
    // not parse) would clear the filter shown, or be told in a message box on the road of
    // columns and whole lines: a quiet host has it judged first and raised in words.
    if (m_host.Quiet() && text.empty() && (f & ovFindWholeString) && (f & ovExFindNumberRange)) {
        Raise("Filter: the number range is empty");
        return 0;
    }
    const bool conditions = !(text.empty() && !(f & ovFindWholeString)) && (column >= 1 || (f & ovFindWholeString));
    if (m_host.Quiet() && !text.empty() && !conditions) {
        uint64_t judged = f & ~ovExFindFuzzy;
        if (judged & ovExFindNumberRange)
            judged &= ~(ovFindReplaceEscSeq | ovFindReplaceOnlyWord | ovFindReplaceRegExp);
        CFindSetup setup;
        if (const int32_t status = m_document->CoreDocument()->SetupFind(text.c_str(), judged, setup); status != 0) {
            RaiseWithStatus("Filter failed", status < 0 ? status : Fail);
            return 0;
        }
    }
    long count = 0;
    int32_t status = 0;
    if (text.empty() && !(f & ovFindWholeString)) {
        // An empty text clears the filter: every line shows.
        status = view->Filter(u"", 0, 0, 0, &count);
        count = 0;
    } else if (conditions) {
        CFilterDlgItem item;
        item.m_strFind = text;
        item.m_nFlags = f | FilterItemEnabled;
        item.m_nColumn = column >= 1 ? column - 1 : -1;
        std::vector<CFilterDlgItem> items {item};
        // Judged by the filter's own compile step before the view deselects or clears the
        // filter shown.
        CFilterListFault fault;
        if (m_host.Quiet() && m_document->CoreDocument()->JudgeFilterList(items, fault) < 0) {
            Raise(fault.kind == CFilterListFault::EKind::NoColumns    ? "Filter: a column needs a separated-values mode"
                  : fault.kind == CFilterListFault::EKind::Expression ? "Filter: the expression does not compile"
                                                                      : "Filter: the number range does not parse");
            return 0;
        }
        status = view->Filter(items, above, below, &count, nullptr);
    } else {
        status = view->Filter(text.c_str(), f, above, below, &count);
    }
    if ((pane = OVMacroPane(m_document->Id()))) {
        OVTextEdited(pane);
        OVCaretMoved(pane);
    }
    if (status < 0) {
        if (pane && OVMacroPane(m_document->Id()) == pane)
            OVPutBackSelection(pane, kept);
        RaiseWithStatus("Filter failed", status);
        return 0;
    }
    return count;
}

// ---- the editor ---------------------------------------------------------------------------

std::shared_ptr<COVDocument> OVJSEditor::OpenFile(const std::u16string& path, uint32_t encoding, uint32_t)
{
    (void)encoding;  // 0: detected, as every open here
    if (RefusedPath(path))
        return nullptr;
    GApplication* app = g_application_get_default();
    if (!app || !GTK_IS_APPLICATION(app)) {
        Raise("OpenFile: the editor could not open the file");
        return nullptr;
    }
    std::string error;
    const uint64_t id = OVOpenDocument(GTK_APPLICATION(app), ov::posix::PathToUtf8(path.c_str()), error);
    std::shared_ptr<COVDocument> document = id ? OVDocumentOf(id) : nullptr;
    if (!document) {
        Raise(error.empty() ? "OpenFile: the editor could not open the file" : error.c_str());
        return nullptr;
    }
    // A large file reads on a worker: the busy wait ends with the read, at the deadline or
    // when the caller is cancelled.
    switch (OVWaitForDocumentRead(m_host, *document)) {
    case EOVReadWait::Read:
        return document;
    case EOVReadWait::Closed:
        Raise("OpenFile: the document was closed while it was read");
        return nullptr;
    case EOVReadWait::GaveUp:
        break;
    }
    Raise("OpenFile: the file is still being read");
    return nullptr;
}

bool OVMacroWaitOver(const OVMacroHost& host)
{
    return host.Cancelled() ||
           (host.BusyWaitDeadline() && double(OVMcpToolHost().unixMs()) / 1000.0 >= *host.BusyWaitDeadline());
}

EOVReadWait OVWaitForDocumentRead(const OVMacroHost& host, const COVDocument& document)
{
    const COVMcpHost& loop = OVMcpToolHost();
    while (document.Reading() && !document.Closed()) {
        if (OVMacroWaitOver(host))
            return EOVReadWait::GaveUp;
        loop.iterate();
    }
    return document.Closed() ? EOVReadWait::Closed : EOVReadWait::Read;
}
