#include "app/mcp/mcp_moves.h"

#include "app/documents/csv_mode_switch.h"
#include "app/documents/document_record.h"
#include "app/mcp/bridge_calls.h"
#include "app/mcp/chat_tools.h"
#include "app/mcp/mcp_find_ahead.h"
#include "app/mcp/tool_result.h"
#include "app/mcp/tool_runner.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/document/find/find_setup.h"
#include "core/search/find_flags.h"
#include "core/view/basic_view.h"

#include <algorithm>
#include <climits>
#include <new>
#include <string>
#include <vector>

namespace {

using ov::chat::c_ToolErrorCellSelectFailed;
using ov::chat::c_ToolErrorFindFailed;
using ov::chat::c_ToolErrorNotCsvCellMode;
using ov::chat::c_ToolErrorViewIsNull;

bool Before(const CPointU& a, const CPointU& b)
{
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

api::McpResultCpp Error(const ov::chat::CToolError& error, const std::optional<std::u16string>& findString = {},
                        const std::optional<std::u16string>& detail = {})
{
    api::McpResultCpp result;
    OVMcpSetToolError(result, error, std::nullopt, findString, detail);
    return result;
}

api::McpResultCpp PositionError(const api::PositionCpp& position)
{
    api::McpResultCpp result;
    OVMcpSetPositionError(result, position.x, position.y);
    return result;
}

api::PositionCpp OneBased(const CPointU& point)
{
    return {point.x + 1, point.y + 1};
}

// The start of a page: the line held to the last line, the character to that line's end.
CPointU StartOfPage(CBasicDoc& doc, const api::PositionCpp& from)
{
    const int64_t lines = doc.GetLogicalLines();
    if (lines < 1)
        return {from.x - 1, from.y - 1};
    const int64_t line = std::min(from.y, lines) - 1;
    const int64_t length = doc.GetLineLength(line, true);
    return {std::min(from.x - 1, length), line};
}

// The view's selection as one range from its earlier to its later end; none without one.
std::vector<CFindMatchesRange> SelectionRanges(const ov::CBasicView& view)
{
    const CViewData& data = view.m_ViewData;
    if (!data.m_bSel)
        return {};
    CFindMatchesRange range;
    range.m_ptStart = Before(data.m_ptSelEnd, data.m_ptSelStart) ? data.m_ptSelEnd : data.m_ptSelStart;
    range.m_ptEnd = Before(data.m_ptSelEnd, data.m_ptSelStart) ? data.m_ptSelStart : data.m_ptSelEnd;
    range.m_bBox = data.m_bBox;
    return {range};
}

// Why the core's find failed, in words: an argument the engine refuses in an expression
// search is the expression that does not compile.
std::optional<std::u16string> FailureDetail(int32_t status, uint64_t flags)
{
    if (status >= 0)
        return std::nullopt;
    if (status == ov::E_INVALIDARG && (flags & ovFindReplaceRegExp))
        status = int32_t(0xA0000040u);
    return Utf8ToU16(OVErrorCodeText(status));
}

// A move the view refused over a line it could not measure (a line of a file read in place
// that changed on disk): why, in words; nothing moved.
api::McpResultCpp UnmeasuredLineError(int32_t status)
{
    api::McpResultCpp result;
    OVMcpSetToolError(result, ov::chat::c_UnexpectedCode, ov::chat::c_UnexpectedMessage, std::nullopt, std::nullopt,
                      Utf8ToU16(OVErrorCodeText(status)));
    return result;
}

api::McpResultCpp SetCaretResult(const CPointU& anchor, const CPointU& caret)
{
    api::McpResultCpp result;
    result.set_caret_pos.anchor = OneBased(anchor);
    result.set_caret_pos.caret = OneBased(caret);
    return result;
}

}  // namespace

COVMcpPanes& OVMcpPanes()
{
    static COVMcpPanes panes {
        [](const COVDocument&) -> ov::CBasicView* { return nullptr; },
        [](const COVDocument& doc, int64_t mode, std::function<void()> done) {
            if (!doc.Reading() && OVSwitchCsvMode(*doc.CoreDocument(), mode) == ov::S_OK)
                OVTakeCsvModeDefaults(*doc.CoreDocument(), OVOptionBool("AutoCsvCell"));
            done();
        },
    };
    return panes;
}

uint64_t OVMcpFindFlags(const api::FindArgsCpp& args)
{
    uint64_t flags = 0;
    if (args.flag_find_case)
        flags |= ovFindReplaceCase;
    if (args.flag_find_sel_only)
        flags |= ovFindReplaceSelOnly;
    if (args.flag_find_only_word)
        flags |= ovFindReplaceOnlyWord;
    if (args.flag_find_reg_exp)
        flags |= ovFindReplaceRegExp;
    if (args.flag_find_fuzzy)
        flags |= ovExFindFuzzy;
    if (args.flag_find_no_overlap)
        flags |= ovExFindNoOverlap;
    return flags;
}

namespace {

constexpr int32_t StatusCancelled = 1;

// The totals of a search counted over its pages, for documents whose find-all cannot read
// their lines. The pages keep no text; a cancel between two pages stops it.
int32_t CountByPages(CBasicDoc& doc, const std::u16string& find, uint64_t flags,
                     const std::vector<CFindMatchesRange>* ranges, const api::McpRequest& request, int64_t& count,
                     int64_t& lines)
{
    constexpr int64_t PageSize = 4096;
    count = lines = 0;
    std::optional<CPointU> from;
    int64_t lastLine = -1;
    for (;;) {
        if (OVMcpBridgeCalls().isCancelled(request.id))
            return StatusCancelled;
        CFindMatchesResult found;
        const int32_t status =
            doc.FindMatchesPage(find.c_str(), flags, ranges, from ? &*from : nullptr, PageSize, 0, found, nullptr);
        if (status < 0)
            return status;
        for (const CFindMatchesItem& item : found.m_items) {
            ++count;
            lines += item.m_ptStart.y != lastLine;
            lastLine = item.m_ptStart.y;
        }
        if (!found.m_bMore)
            return 0;
        from = found.m_ptNext;
    }
}

api::McpResultCpp FindBody(const api::McpRequest& request, const std::shared_ptr<COVDocument>& document,
                           OVMacroHost& host, COVMcpFindAheadClaim& ahead)
{
    const api::FindArgsCpp& args = request.find;
    // The one UTF-16 copy of the find text: the keys of the pages computed ahead share it.
    const auto findText = std::make_shared<const std::u16string>(OVMcpPlatformString(args.find_string));
    const std::u16string& find = *findText;
    if (find.empty())
        return {};
    api::McpResultCpp scratch;
    const std::shared_ptr<COVDocument> target = OVMcpTargetDocument(document, args.filepath, host, scratch);
    if (!target)
        return scratch;
    if (OVMcpInLargeFileView(*target))
        return Error(c_ToolErrorFindFailed, find, u"the document is in Fast View");
    ov::CBasicView* view = OVMcpPanes().macroView(*target);
    if (!view)
        return Error(c_ToolErrorViewIsNull);
    CBasicDoc& doc = *target->CoreDocument();
    std::optional<CPointU> start;
    if (args.start_from.has_value) {
        const api::PositionCpp& from = args.start_from.position;
        if (from.x < 1 || from.y < 1)
            return PositionError(from);
        start = StartOfPage(doc, from);
    }
    // The core reads the find text up to its first U+0000.
    if (find.find(u'\0') != std::u16string::npos)
        return Error(c_ToolErrorFindFailed, find, u"the find text holds the character U+0000");
    const uint64_t flags = OVMcpFindFlags(args);
    // Selection only searches the selection's range, and so finds nothing without one: the
    // totals and the page both answer no match.
    std::vector<CFindMatchesRange> ranges;
    if (flags & ovFindReplaceSelOnly)
        ranges = SelectionRanges(*view);
    const bool noSelection = (flags & ovFindReplaceSelOnly) && ranges.empty();
    api::McpResultCpp result;
    api::FindPageResultCpp& page = result.find_page;
    if (!args.skip_totals) {
        int64_t count = 0, lines = 0;
        int32_t status = 0;
        if (!noSelection) {
            count = lines = -1;
            status = view->Count(find.c_str(), flags | ovFindCount, &count, &lines);
        }
        if (status == ov::E_NOTIMPL && !noSelection) {
            // The document's find-all cannot read lines kept in the file (read in place, or
            // in the temporary line file): the totals are the pages' matches counted.
            status = CountByPages(doc, find, flags, (flags & ovFindReplaceSelOnly) ? &ranges : nullptr, request,
                                  count, lines);
            if (status == StatusCancelled)
                return OVMcpCancelledResult();
        }
        if (status < 0 || count < 0)
            return Error(c_ToolErrorFindFailed, find, FailureDetail(status, flags));
        page.match_count = {true, uint64_t(count)};
        page.matched_lines = {true, uint64_t(std::max<int64_t>(lines, 0))};
    }
    if (OVMcpBridgeCalls().isCancelled(request.id))
        return OVMcpCancelledResult();
    if (args.max_matches.has_value && args.max_matches.value == 0)
        return result;
    const bool limited = args.max_matches.has_value && args.max_matches.value >= 1 &&
                         args.max_matches.value < uint64_t(OVMcpFindPageLimit);
    const int64_t pageSize = limited ? int64_t(args.max_matches.value) : OVMcpFindPageLimit;
    // The page computed ahead when it is this very page of this very document; else the
    // page now.
    const CPointU from = start ? *start : CPointU {0, 0};
    const std::optional<COVMcpFindAheadKey> key =
        start ? OVMcpFindAheadKeyOf(*target, doc, findText, flags, pageSize, OVMcpFindTextLimit, from) : std::nullopt;
    std::optional<COVMcpFindPagePart> part = key ? ahead.Take(*key) : std::nullopt;
    if (part)
        ++OVMcpFindAheadTuning().used;
    if (!part) {
        CFindMatchesResult found;
        const int32_t status =
            doc.FindMatchesPage(find.c_str(), flags, (flags & ovFindReplaceSelOnly) ? &ranges : nullptr,
                                start ? &*start : nullptr, pageSize, OVMcpFindTextLimit, found, nullptr);
        if (status < 0)
            return Error(c_ToolErrorFindFailed, find, FailureDetail(status, flags));
        part = OVMcpFindPagePartOf(found);
    }
    page.matches = std::move(part->matches);
    page.has_more = part->hasMore;
    page.start_next_from = part->startNextFrom;
    // The reply written ahead is this answer's only when the answer is the page alone.
    if (!page.match_count.has_value && !page.matched_lines.has_value)
        page.prepared.text = std::move(part->replyWithoutTotals);
    // The next page of this walk, computed while this one travels. Out of memory while
    // asking for it drops it: the page found is answered all the same.
    if (page.has_more) {
        try {
            const api::PositionCpp& next = page.start_next_from.position;
            if (std::optional<COVMcpFindAheadKey> nextKey = OVMcpFindAheadKeyOf(
                    *target, doc, findText, flags, pageSize, OVMcpFindTextLimit, CPointU {next.x - 1, next.y - 1})) {
                api::FindArgsCpp call = args;
                call.start_from = page.start_next_from;
                OVMcpScheduleFindAhead(target, std::move(*nextKey), std::move(call));
            }
        } catch (const std::bad_alloc&) {
            OVMcpDropFindAhead();
        }
    }
    return result;
}

}  // namespace

api::McpResultCpp OVMcpFind(const api::McpRequest& request, const std::shared_ptr<COVDocument>& document,
                            OVMacroHost& host)
{
    // Whatever was computed ahead is this call's to use or to drop.
    COVMcpFindAheadClaim ahead = OVMcpClaimFindAhead();
    api::McpResultCpp result = OVMcpGuardMemory([&] { return FindBody(request, document, host, ahead); });
    // At the end of a walk (a write per page would weigh on the walk itself).
    if (!result.find_page.has_more)
        OVMcpWriteFindAheadCounts();
    return result;
}

namespace {

api::McpResultCpp SetCaretPosBody(const api::McpRequest& request, const std::shared_ptr<COVDocument>& document)
{
    const api::SetCaretPosArgsCpp& args = request.set_caret_pos;
    const api::PositionCpp& to = args.position;
    const bool fastView = OVMcpInLargeFileView(*document);
    ov::CBasicView* view = OVMcpPanes().macroView(*document);
    if (!view && !fastView)
        return Error(c_ToolErrorViewIsNull);
    if (to.x < 1 || to.y < 1)
        return PositionError(to);
    if (fastView)
        return Error(ov::chat::c_ToolErrorToolNotAvailableOverMcp, std::nullopt, u"the document is in Fast View");
    CBasicDoc* doc = document->CoreDocument();
    if (!doc || doc->GetLogicalLines() < to.y)
        return PositionError(to);
    // The character beyond the line's end lands at it (the core lowers it); held below the
    // largest line first so that virtual space cannot take a position no line can have.
    const int64_t x = std::min<int64_t>(to.x - 1, INT32_MAX);
    if (const int32_t status = view->SetCaretPos(2, CPointU {x, to.y - 1}, args.extend); status < 0)
        return status == ov::E_INVALIDARG ? PositionError(to) : UnmeasuredLineError(status);
    const CViewData& data = view->m_ViewData;
    return SetCaretResult(data.m_bSel ? data.m_ptSelStart : data.m_ptLogicalCaret, data.m_ptLogicalCaret);
}

}  // namespace

api::McpResultCpp OVMcpSetCaretPos(const api::McpRequest& request, const std::shared_ptr<COVDocument>& document)
{
    return OVMcpGuardMemory([&] { return SetCaretPosBody(request, document); });
}

namespace {

api::McpResultCpp SelectCellBody(const api::McpRequest& request, const std::shared_ptr<COVDocument>& document)
{
    const api::SetCaretPosArgsCpp& args = request.set_caret_pos;
    const api::PositionCpp& cell = args.position;
    const bool fastView = OVMcpInLargeFileView(*document);
    ov::CBasicView* view = OVMcpPanes().macroView(*document);
    CBasicDoc* doc = document->CoreDocument();
    if ((!view || !doc) && !fastView)
        return Error(c_ToolErrorViewIsNull);
    if (cell.x < 1 || cell.y < 1)
        return PositionError(cell);
    if (fastView)
        return Error(ov::chat::c_ToolErrorToolNotAvailableOverMcp, std::nullopt, u"the document is in Fast View");
    if (!doc->m_bCsvCellMode || doc->m_nCsvMode == 0)
        return Error(c_ToolErrorNotCsvCellMode);
    if (doc->GetLogicalLines() < cell.y)
        return PositionError(cell);
    // The pane keeps columns in 32 bits: a larger one would wrap to another cell.
    if (cell.x - 1 >= INT32_MAX)
        return Error(c_ToolErrorCellSelectFailed);
    // A column past the line's last cell is refused before anything moves (the move would
    // select the last cell and the answer would say it failed).
    const int64_t line = cell.y - 1;
    if (const int32_t refused = view->HoldLineToMeasure(line); refused < 0)
        return UnmeasuredLineError(refused);
    if (cell.x - 1 > doc->LogicalToCell(CPointU {doc->GetLineLength(line, false), line}, false, false))
        return Error(c_ToolErrorCellSelectFailed);
    if (view->m_ViewData.m_bCellEdit && !view->EndCellEdit(true))
        return Error(c_ToolErrorCellSelectFailed);
    const CPointU wanted {cell.x - 1, cell.y - 1};
    if (const int32_t status = view->SetCaretPos(3, wanted, args.extend); status < 0)
        return status == ov::E_INVALIDARG ? Error(c_ToolErrorCellSelectFailed) : UnmeasuredLineError(status);
    const CPointU anchor = view->GetCellPosCore(0, false);
    const CPointU caret = view->GetCellPosCore(1, false);
    // A column past the line's cells, or a hidden line, moved the caret to another cell.
    if (anchor.x < 0 || anchor.y < 0 || caret.x < 0 || caret.y < 0 || caret.x != wanted.x || caret.y != wanted.y)
        return Error(c_ToolErrorCellSelectFailed);
    return SetCaretResult(anchor, caret);
}

}  // namespace

api::McpResultCpp OVMcpSelectCell(const api::McpRequest& request, const std::shared_ptr<COVDocument>& document)
{
    return OVMcpGuardMemory([&] { return SelectCellBody(request, document); });
}
