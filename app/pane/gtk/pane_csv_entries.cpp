// The editor pane's entries for the column dialogs: the headings and selected columns they
// start from, and the column commands they end with (combine, split, extract, move or copy,
// rearrange, combine lines), each through the pane object and one follow-up that updates
// the pane, follows the caret and tells a failure (a beep, in words when it has some); and
// the frequent items of one or several documents written into a new one.

#include "app/documents/argument_refusals.h"
#include "app/documents/document.h"
#include "app/documents/document_record.h"
#include "app/find/find_errors.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/sort_commands.h"
#include "app/shell/beep.h"
#include "app/shell/pending/stand_ins.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/view/basic_view.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <utility>

namespace ov::gtk {

namespace {

constexpr int CheckBeep = 2;
constexpr int32_t Refused = int32_t(0x80004005u);
constexpr int32_t BadArgument = int32_t(0x80070057u);
constexpr int32_t Narrowed = int32_t(0xA0000019u);
/// The flag of a combine that sorts the parts (in the sort locale).
constexpr uint32_t SortFlag = 0x04000000u;

/// A column command of a dialog: refused with a beep when the pane cannot edit.
template <class TCommand>
int32_t RunColumnCommand(OvEditorView* pane, TCommand&& command)
{
    return OVRunColumnCommand(pane, [&] { return command(*OVCoreViewOf(pane)); });
}

/// Why the document's columns may not be rewritten as a whole (its status, told in words),
/// or 0.
int32_t WholeTableRefusal(OvEditorView* pane)
{
    CBasicView& view = *OVCoreViewOf(pane);
    const CBasicDoc& doc = *view.m_pDoc;
    if (const int32_t refused = OVEditRefusal(pane))
        return refused;
    if (doc.m_nCsvMode == 0)
        return OVStatusNotColumns;
    if (doc.AnyRestrict())
        return Narrowed;
    if (doc.MayHideLines() || !view.CanEditColumnsCore())
        return OVStatusLinesHidden;
    return 0;
}

/// A rewrite of every line's columns: refused in words before anything changes when it may
/// not be made or its arguments (check) are wrong; every failure is told in words.
template <class TCheck, class TCommand>
int32_t RewriteColumns(OvEditorView* pane, TCheck&& check, TCommand&& command)
{
    if (!pane)
        return Refused;
    // The arguments before an open cell edit ends: a wrong one leaves the edit open.
    CBasicView& view = *OVCoreViewOf(pane);
    int32_t status = WholeTableRefusal(pane);
    if (status == 0)
        status = check(std::as_const(view));
    if (status == 0 && view.m_ViewData.m_bCellEdit && !view.EndCellEdit(false))
        status = OVStatusCellEditOpen;
    if (status == 0) {
        status = command(view);
        OVTextEdited(pane);
        OVCaretMoved(pane);
    }
    if (status < 0)
        OVReportError(pane, status);
    return status;
}

/// A command's progress object begun for its length and ended on every way out.
class CBegunProgress {
public:
    CBegunProgress(CDocProgress& progress, const std::u16string& text) : m_progress(progress)
    {
        m_progress.Begin(0, text.c_str(), true, false, false);
    }
    ~CBegunProgress() { m_progress.End(); }
    CBegunProgress(const CBegunProgress&) = delete;
    CBegunProgress& operator=(const CBegunProgress&) = delete;

private:
    CDocProgress& m_progress;
};

}  // namespace

int32_t OVRunColumnCommand(OvEditorView* pane, const std::function<int32_t()>& command, bool toldItself)
{
    if (!pane || !OVCanEdit(pane)) {
        OVBeep(CheckBeep);
        return Refused;
    }
    const int32_t status = command();
    OVTextEdited(pane);
    OVCaretMoved(pane);
    if (toldItself)
        return status;
    if (status == Refused)
        OVBeep(CheckBeep);
    else if (status < 0)
        OVReportError(pane, status);
    return status;
}

std::vector<std::string> OVCsvHeadings(OvEditorView* pane)
{
    std::vector<std::string> headings;
    if (!pane)
        return headings;
    CBasicDoc& doc = *OVCoreViewOf(pane)->m_pDoc;
    std::vector<std::u16string> texts;
    if (doc.m_nCsvMode == 0 || doc.GetCsvHeadings(texts, -1) < 0)
        return headings;
    const size_t columns = std::max(texts.size(), size_t(std::max(doc.GetSepPosCount(), 0)));
    for (size_t i = 0; i < columns; ++i)
        headings.push_back(i < texts.size() && !texts[i].empty() ? U16ToUtf8(texts[i]) : std::to_string(i + 1));
    return headings;
}

bool OVSelectedColumns(OvEditorView* pane, int32_t& first, int32_t& last)
{
    first = last = -1;
    return pane && OVCoreViewOf(pane)->GetSelectedColumns(first, last, nullptr);
}

int32_t OVCombineColumnsWith(OvEditorView* pane, const std::u16string& insert, uint32_t type, uint32_t flags)
{
    const std::u16string locale = OVSortLocale();
    return RunColumnCommand(pane, [&](CBasicView& v) {
        // The core takes the text up to its first U+0000: such a text is refused unrecorded.
        if (const int32_t refused = OVNulRefusal(insert))
            return refused;
        // The step is recorded once there are columns to combine, whatever the outcome.
        int32_t first = -1, last = -1;
        if (v.m_pDoc->m_nCsvMode != 0 && v.GetSelectedColumns(first, last, nullptr))
            OVMacroRecordCombineColumns(first, last, type, insert, flags, (flags & SortFlag) ? locale : std::u16string());
        return v.CombineColumns(insert.c_str(), type, flags, locale.c_str());
    });
}

int32_t OVSplitColumns(OvEditorView* pane, const std::vector<int32_t>& columns, const std::u16string& separator,
                       int32_t type, int32_t limit, uint32_t flags)
{
    const std::u16string locale = OVSortLocale();
    return RunColumnCommand(pane, [&](CBasicView& v) {
        // The core splits at the text up to its first U+0000, and at nothing when it is empty:
        // such a separator is refused before the step is recorded.
        if (const int32_t refused = OVSplitSeparatorRefusal(separator))
            return refused;
        if (v.m_pDoc->m_nCsvMode != 0 && !columns.empty())
            OVMacroRecordSplitColumns(columns, type, separator, limit, flags);
        return v.SplitColumn(columns, separator.c_str(), type, limit, flags, locale.c_str());
    });
}

int32_t OVExtractColumns(OvEditorView* pane, const std::vector<CSortInfo>& columns, CBasicDoc& into, int64_t* lines)
{
    if (lines)
        *lines = 0;
    if (!pane)
        return Refused;
    // Nothing in this pane changes; the caller tells the failure of the new document.
    const int32_t status = OVCoreViewOf(pane)->ExtractColumns(columns, into, lines);
    if (status == Refused)
        OVBeep(CheckBeep);
    return status;
}

int32_t OVManageColumns(OvEditorView* pane, const std::vector<int32_t>& columns)
{
    return RewriteColumns(
        pane, [&](const CBasicView& v) { return v.CheckColumnOrder(columns); },
        [&](CBasicView& v) { return v.ManageColumns(columns); });
}

int32_t OVSortColumnsByLine(OvEditorView* pane, int64_t line, uint32_t flags)
{
    const std::u16string locale = OVSortLocale();
    return RewriteColumns(
        pane,
        [&](const CBasicView& v) {
            // A typed line past the last (however large) names no cells to sort by.
            return line < 0 || line >= v.m_pDoc->GetLogicalLines() ? OVStatusNoKeyLine : 0;
        },
        [&](CBasicView& v) { return v.SortColumns(line, flags, locale.c_str()); });
}

int32_t OVMoveColumnsTo(OvEditorView* pane, int64_t to, bool copy)
{
    return RunColumnCommand(pane, [&](CBasicView& v) {
        // Every target past the columns is the core's refusal, however far.
        return to < 0 ? BadArgument : v.MoveColumnsTo(int32_t(std::min<int64_t>(to, INT32_MAX)), copy);
    });
}

std::vector<CSortInfo> OVCombineLinesInfo(OvEditorView* pane)
{
    std::vector<CSortInfo> info;
    if (pane)
        OVCoreViewOf(pane)->MakeCombineLinesInfo(info);
    return info;
}

int32_t OVCombineLines(OvEditorView* pane, const std::vector<CSortInfo>& info, const std::u16string& separator,
                       uint32_t flags, int64_t* found)
{
    if (found)
        *found = 0;
    const std::u16string locale = OVSortLocale();
    return RewriteColumns(
        pane,
        [&](const CBasicView& v) {
            // The core joins with the text up to its first U+0000: such a separator is refused.
            const int32_t refused = OVNulRefusal(separator);
            return refused ? refused : v.CheckCombineLinesInfo(info);
        },
        [&](CBasicView& v) { return v.CombineLines(info, separator.c_str(), flags, locale.c_str(), found); });
}

int32_t OVExtractFrequentInto(OvEditorView* pane, COVDocument* into, uint64_t flags, int32_t type,
                              const std::vector<std::string>& ignore, int32_t lines, int32_t csvMode,
                              const std::vector<std::shared_ptr<COVDocument>>& documents)
{
    constexpr uint64_t OpenDocuments = 0x8000;
    CBasicView* view = pane ? OVCoreViewOf(pane) : nullptr;
    if (!view || !into || into->CoreDocument() == view->m_pDoc)
        return Refused;
    if (type < 0 || type > 6 || lines < 1 || csvMode < 1 || csvMode > UINT8_MAX)
        return BadArgument;
    // The strings reach the core as one zero-terminated text: a U+0000 in one would drop it
    // and every string after it from what is left out.
    for (const std::string& text : ignore)
        if (text.find('\0') != std::string::npos)
            return OVStatusNulInIgnored;
    std::vector<CBasicDoc*> others;
    if (flags & OpenDocuments)
        for (const std::shared_ptr<COVDocument>& doc : documents) {
            if (!doc || doc.get() == into)
                continue;
            // A text half read would give wrong counts.
            if (doc->Reading())
                return OVFindStillReading;
            others.push_back(doc->CoreDocument());
        }
    std::string joined;
    for (size_t i = 0; i < ignore.size(); ++i)
        joined += (i ? "\n" : "") + ignore[i];
    const std::u16string ignoreText = Utf8ToU16(joined);
    // Nothing in this pane changes; the caller tells a failure. The collecting and the count
    // report to the document's progress: its window opens when they run long, and its Stop
    // (or Escape) ends them with no list made.
    const CBegunProgress progress(*view->m_pDoc->GetProgress(), Utf8ToU16(OVLocalized("Counting the frequent items")));
    return view->ExtractFrequent(*into->CoreDocument(), flags, uint8_t(type), ignoreText.empty() ? nullptr : ignoreText.c_str(),
                                 lines, uint8_t(csvMode), (flags & OpenDocuments) ? &others : nullptr);
}

}  // namespace ov::gtk
