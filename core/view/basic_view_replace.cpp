// The pane object's replace commands: replace the selected match and find the next, replace
// all in the document or inside the search range, extract matches into a new column, and
// the commands over a batch of several find strings (replace all of them, find the nearest,
// highlight them all). The view core and the document replace; these decide the range and
// the flags, keep the one undo step giving back caret and selections, and say how caret,
// selection and highlight look afterwards.

#include "core/document/basic_doc_find.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/replace/too_long_status.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/find_flags.h"
#include "core/search/find_string.h"
#include "core/view/basic_view.h"
#include "core/view/undo_mark.h"

#include <optional>

namespace ov {

namespace {

constexpr int32_t StatusNoSelection = int32_t(0xA0000012u);
constexpr int32_t StatusNotColumns = int32_t(0xA0000038u);
constexpr int32_t StatusOutOfMemory = int32_t(0x8007000Eu);
/// The document cannot be changed: read-only, locked by a running operation, or being read.
constexpr int32_t StatusNotEditable = int32_t(0x80004005u);
/// ReplaceSelCore's answer when it replaced and found no further match.
constexpr int32_t StatusReplacedLast = 10;
/// The item bits of a batch item that replace the command's: match case, whole word,
/// regular expression.
constexpr uint64_t ItemBits = ovFindReplaceCase | ovFindReplaceOnlyWord | ovFindReplaceRegExp;
/// The view core's own expression replacements inside the selection: forward, match case,
/// selection only, quiet, regular expression.
constexpr uint64_t RegexSelFlags =
    ovFindNext | ovFindReplaceCase | ovFindReplaceSelOnly | ovFindReplaceQuiet | ovFindReplaceRegExp;

bool PosBefore(CPointU a, CPointU b)
{
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

uint64_t MergedFlags(uint64_t command, const CBasicDoc::CMultiItem& item)
{
    return (command & ~ItemBits) | item.nFlags;
}

}  // namespace

/// The caret and selections recorded in front of a replace the document makes, so that
/// the replace's one undo step gives them back with the text. When the replace recorded
/// nothing after them, the record goes and the history is as it was. An outer command that
/// combines steps already holds the step open: nothing is recorded here then. When memory
/// cannot hold the record, the history is put back as it was and Status() says so; the
/// caller then leaves the document alone.
class CBasicView::CReplaceUndo {
public:
    explicit CReplaceUndo(CBasicView& view)
        : m_doc(*view.m_pDoc), m_state(m_doc.GetEditState()), m_bOwn(m_state.m_nCombineUndo == 0)
    {
        if (!m_bOwn)
            return;
        m_checkpoint.emplace(m_doc);
        m_state.m_bNewUndoGroup = true;
        m_state.m_nCombineUndo = 2;
        m_nStatus = RunNoMemoryScope([&] {
            if (view.m_bReplaceNoMemoryForTest)
                RaiseNoMemory();
            m_before = view.SaveHistorySel(0);
        });
        if (m_nStatus != 0) {
            m_bEnded = true;
            m_checkpoint->Restore();
            return;
        }
        m_recorded = CUndoMark::Of(m_doc);
    }
    /// 0, or 0x8007000E when the record could not be made (nothing changed).
    int32_t Status() const { return m_nStatus; }
    CReplaceUndo(const CReplaceUndo&) = delete;
    CReplaceUndo& operator=(const CReplaceUndo&) = delete;
    ~CReplaceUndo() { End(); }

    /// Closes the step (once).
    void End()
    {
        if (!m_bOwn || m_bEnded)
            return;
        m_bEnded = true;
        m_state.m_nCombineUndo = 0;
        m_state.m_bNewUndoGroup = true;
        if (m_recorded.NothingRecordedSince(m_doc)) {
            m_doc.UndoHistory(m_before);
            m_checkpoint->Restore();
        } else {
            m_checkpoint->Commit();
        }
    }

private:
    CBasicDoc& m_doc;
    CEditState& m_state;
    const bool m_bOwn;
    bool m_bEnded = false;
    int32_t m_nStatus = 0;
    CHistoryMark m_before;
    CUndoMark m_recorded;
    std::optional<CHistoryCheckpoint> m_checkpoint;
};

int32_t CBasicView::Replace(const char16_t* find, const char16_t* replacement, uint64_t flags)
{
    if (!find || !*find)
        return 1;
    if (!IsDocEditable())
        return StatusNotEditable;
    BeginCommand(false);
    const CSearchRangeUse rangeUse(*this);
    int32_t status = ReplaceSelCore(*this, find, replacement ? replacement : u"", flags | ovFindNext);
    if (status == StatusReplacedLast)
        status = 0;
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
    return status;
}

void CBasicView::LimitSelectionToDocument()
{
    CViewData& d = m_ViewData;
    SetLogicalCaretData(m_pDoc->LimitLogical(d.m_ptLogicalCaret, false), false);
    if (d.m_bSel) {
        d.m_ptSelStart = m_pDoc->LimitLogical(d.m_ptSelStart, false);
        d.m_ptSelEnd = m_pDoc->LimitLogical(d.m_ptSelEnd, false);
    }
    if (d.m_pSelArray)
        for (CSel& sel : *d.m_pSelArray) {
            const CPointU start = m_pDoc->LimitLogical({sel.m_nStartPos, sel.m_nStartLine}, false);
            const CPointU end = m_pDoc->LimitLogical({sel.m_nEndPos, sel.m_nEndLine}, false);
            const CPointU caret = m_pDoc->LimitLogical({sel.m_nCaretPos, sel.m_nCaretLine}, false);
            sel = CSel{start.y, end.y, caret.y, int32_t(start.x), int32_t(end.x), int32_t(caret.x), sel.m_nExtra};
        }
    // The points keep their index while the replacements before them changed the text's
    // length: one left between the halves of a surrogate pair goes to the pair's start.
    StepOutOfSurrogatePairs();
    // Selections the shorter text made meet become one.
    if (d.m_pSelArray)
        NormalizeSelArray();
    LeaveCoveredLines();
}

void CBasicView::LeaveCoveredLines()
{
    // A caret kept at its index may now stand on a line a collapsed fold or the filter
    // hides (lines above it went or came): it comes to a shown line, as the other views'
    // do, so that what is typed next never lands in hidden text.
    LeaveHiddenLines();
    LeaveFoldedLines();
}

int32_t CBasicView::ReplaceAll(const char16_t* find, const char16_t* replacement, uint64_t flags, int64_t* count)
{
    // The other views are told at the end, once the text is marked changed: they limit their
    // points to it, and their several selections go.
    CUpdateFrame frame;
    int64_t ignored = 0;
    int64_t& replaced = count ? *count : ignored;
    replaced = 0;
    if (!replacement)
        replacement = u"";
    if (!IsDocEditable())
        return StatusNotEditable;
    BeginCommand(false);
    CViewData& d = m_ViewData;
    int32_t status = 0;
    const ov::CTooLongWatch watch = ov::CTooLongWatch::Of(*m_pDoc);
    // A line made too long stops the pass: the words say whether lines before it changed,
    // and whether an undo step keeps them.
    const auto tellTooLong = [&] { status = watch.Tell(*m_pDoc, status); };
    if ((flags & ovFindExtract) && (flags & ovExFindInsertColumn)) {
        // Into a new column beside the selected columns of separated values.
        CPointU top, bottom;
        if (m_pDoc->m_nCsvMode == 0 || d.m_nSelColFirst < 0 || !GetCellTopBottomSearch(top, bottom))
            return StatusNotColumns;
        int32_t first = -1, last = -1;
        const bool columns = GetSelectedColumnRangeCore(first, last);
        CReplaceUndo undo(*this);
        if (undo.Status() != 0)
            return undo.Status();
        status = m_pDoc->ExtractInsertColumn(find, replacement, flags & ~ovFindReplaceSelOnly, top, bottom, &replaced);
        undo.End();
        const int32_t columnCount = m_pDoc->m_nCsvMode != 0 ? m_pDoc->GetSepPosCount() : 0;
        if (status >= 0 && columns && first < columnCount && last < columnCount) {
            m_pDoc->GetMacroRecorder()->FinishInsert(true);
            d.m_nSelColFirst = d.m_nSelColLast = -1;
            SelectColumnsCore(*this, first, last, false);
            m_pWindow->OnTextEdited();
            m_pWindow->OnCaretMoved(false);
        }
    } else if (!(flags & ovFindReplaceSelOnly)) {
        CReplaceUndo undo(*this);
        if (undo.Status() != 0)
            return undo.Status();
        long long made = 0;
        status = m_pDoc->ReplaceAll(find, replacement, flags, &made, nullptr);
        replaced = made;
        undo.End();
        tellTooLong();
        LimitSelectionToDocument();
    } else {
        const CSearchRangeUse rangeUse(*this);
        const CHistoryMark historyBefore = m_pDoc->m_UndoList.Mark();
        CReplaceUndo undo(*this);
        if (undo.Status() != 0)
            return undo.Status();
        // A box is replaced line piece by line piece; when nothing was replaced (a refusal
        // among them) the box comes back.
        std::optional<CBoxShape> box;
        if (d.m_bSel && d.m_bBox && d.m_nSelColFirst < 0 && !d.m_pSelArray) {
            box = CBoxShape{d.m_ptSelStart, d.m_ptSelEnd, d.m_ptLogicalCaret};
            const int32_t made = SetSelArrayCore(*this, false);
            if (made < 0) {
                undo.End();
                RestoreBox(*box);
                m_pWindow->OnTextEdited();
                m_pWindow->OnCaretMoved(false);
                return made;
            }
        }
        status = ReplaceAllInSelCore(find, replacement, flags, &replaced);
        undo.End();
        tellTooLong();
        if (box && replaced == 0 && m_pDoc->m_UndoList.EndsAt(historyBefore))
            RestoreBox(*box);
        if (status == StatusNoSelection)
            return status;
    }
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(false);
    return status;
}

int32_t CBasicView::ReplaceAllInSel(const char16_t* find, const char16_t* replacement, uint64_t flags,
                                    int64_t* count)
{
    // The other views are told at the end, as by Replace All.
    CUpdateFrame frame;
    const CSearchRangeUse rangeUse(*this);
    return ReplaceAllInSelCore(find, replacement, flags, count);
}

int32_t CBasicView::ReplaceAllInSelCore(const char16_t* find, const char16_t* replacement, uint64_t flags,
                                        int64_t* count)
{
    int64_t ignored = 0;
    int64_t& replaced = count ? *count : ignored;
    replaced = 0;
    CViewData& d = m_ViewData;
    if (!HasSelection() && d.m_ptSearchStart.y == -1)
        return StatusNoSelection;
    if (!IsDocEditable())
        return StatusNotEditable;
    // A typed run still open is a step before this one (its records first).
    BeginCommand(false);
    CReplaceUndo undo(*this);
    if (undo.Status() != 0)
        return undo.Status();
    CopySelToSearchSel();
    EditDeselect();
    CBasicDoc::CReplaceRange range;
    range.m_ptTop = d.m_ptSearchStart;
    range.m_ptBottom = d.m_ptSearchEnd;
    range.m_pSels = d.m_pSearchSelArray;
    range.m_nSelType = d.m_bSearchBox;
    range.m_bCells = d.m_bSearchCells && m_pDoc->m_nCsvMode != 0;
    long long made = 0;
    const int32_t status =
        m_pDoc->ReplaceAll(find, replacement ? replacement : u"", flags | ovFindReplaceSelOnly, &made, &range);
    replaced = made;
    undo.End();
    // The range follows the edits, so that it still covers the replaced text.
    if (!range.m_bCells)
        d.m_ptSearchEnd = m_pDoc->LimitLogical(range.m_ptBottom, false);
    CopySearchSelToSelCore(*this);
    if (status < 0) {
        // A failure keeps the range for the user to see (and for the next command), and
        // tells what went wrong: the text inside it may be replaced only in part.
        CopySelToSearchSel();
        m_pWindow->ReportError(status);
        return status;
    }
    SetLogicalCaretData(m_pDoc->LimitLogical(d.m_bSel ? d.m_ptSelEnd : d.m_ptLogicalCaret, false), false);
    return status;
}

void CBasicView::ReplaceAllRegexSel(const char16_t* pattern, const char16_t* replacement)
{
    ReplaceAllInSel(pattern, replacement, RegexSelFlags, nullptr);
}

int32_t CBasicView::ReplaceMulti(const std::vector<CBasicDoc::CMultiItem>& items, uint64_t flags, int64_t* count)
{
    int64_t ignored = 0;
    int64_t& replaced = count ? *count : ignored;
    replaced = 0;
    if ((flags & ovFindReplaceSelOnly) && !HasSelection())
        return StatusNoSelection;
    if (!IsDocEditable())
        return StatusNotEditable;
    // A box given back whole keeps a search range of it, which belongs to the view left.
    const CSearchRangeUse rangeUse(*this);
    // The arrays are made inside the scope too: their empty lists already take memory.
    std::optional<CBasicDoc::CMultiArrays> made;
    int32_t status = 0;
    if (const int32_t scope = RunNoMemoryScope([&] {
            made.emplace();
            made->m_nKeepFailAt = m_pDoc->m_nMultiKeepFailAtForTest;
            status = made->Make(items, true, m_pDoc->FrameNumberLocale());
        }))
        status = scope;
    if (status < 0)
        return status;
    // While a filter hides lines, by the rule of Replace All: refused before the command opens.
    if (const ov::HRESULT refused = ov::find_commands::FilterRefusesBatch(*m_pDoc, items))
        return refused;
    const CBasicDoc::CMultiArrays& arrays = *made;
    BeginCommand(false);
    uint64_t reserved = 0;
    int32_t threads = 0;
    status = ReplaceDocMFCore(*this, arrays.m_aReplace, flags, replaced, reserved, threads, &arrays.m_aRegexItems,
                              &arrays.m_aNumRangeItems);
    if (status >= 0) {
        CBasicDoc& doc = *m_pDoc;
        const int32_t stored = RunNoMemoryScope(
            [&] { doc.SetFindHiliteMultiCore(arrays.m_aReplace, arrays.m_aRegexItems, arrays.m_aNumRangeItems); });
        if (stored != 0) {
            // The replacements stand; a highlight that could not be stored shows nothing.
            doc.ClearFindHiliteState();
            doc.m_bFindHiliteOn = 0;
            status = StatusOutOfMemory;
        } else {
            doc.m_bFindHiliteOn = 1;
        }
        doc.OnFindHiliteChanged();
    }
    SetLogicalCaretData(m_pDoc->LimitLogical(m_ViewData.m_ptLogicalCaret, false), false);
    // The caret keeps its index while the replacements before it changed the text's length.
    StepOutOfSurrogatePairs();
    LeaveCoveredLines();
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(false);
    if (status == 0 && replaced == 0)
        status = 1;
    return status;
}

int32_t CBasicView::FindMulti(const std::vector<CBasicDoc::CMultiItem>& items, uint64_t flags)
{
    m_pDoc->GetMacroRecorder()->FinishInsert(true);
    CPointU start = m_ViewData.m_ptLogicalCaret;
    if (HasSelection() && !InCellMode()) {
        CPointU top, bottom;
        GetLogicalSelTopBottom(top, bottom, false);
        start = (flags & ovFindNext) ? bottom : top;
    }
    // A text with a line break (as the find prepares it) is searched item by item.
    bool byItem = false;
    for (const CBasicDoc::CMultiItem& item : items) {
        std::u16string prepared = item.strFind;
        uint64_t merged = MergedFlags(flags, item);
        PrepareFindString(prepared, merged, nullptr);
        if (prepared.find_first_of(u"\r\n") != std::u16string::npos) {
            byItem = true;
            break;
        }
    }
    CPointU foundStart{0, 0}, foundEnd{0, 0};
    int32_t status = 1;
    if (!byItem) {
        status = m_pDoc->FindMulti(items, flags, start, foundStart, foundEnd);
        if (status < 0)
            return status;
    } else {
        const bool forward = (flags & FindForwardMask) != 0;
        for (const CBasicDoc::CMultiItem& item : items) {
            CPointU s = start, e = start;
            const uint64_t merged = MergedFlags(flags, item) & ~(ovFindAround | ovFindReplaceSelOnly);
            const int32_t found = m_pDoc->Find(item.strFind.c_str(), merged, start, s, e);
            if (found < 0)
                return found;
            if (found != 0)
                continue;
            const bool better = status != 0 || (forward ? PosBefore(s, foundStart) : PosBefore(foundEnd, e));
            if (better) {
                foundStart = s;
                foundEnd = e;
                status = 0;
            }
        }
    }
    if (const int32_t stored = SetFindHiliteMulti(items, flags))
        return stored;
    if (status != 0) {
        m_pWindow->Beep();
        return status;
    }
    SearchDeselect();
    const int32_t result = AfterFoundStringCore(*this, flags, foundStart, foundEnd);
    WindowCall([&] { m_pWindow->OnTextEdited(); });
    WindowCall([&] { m_pWindow->OnCaretMoved(true); });
    TellWindowMemory();  // (the found text is selected: told, not answered)
    return result;
}

int32_t CBasicView::SetFindHiliteMulti(const std::vector<CBasicDoc::CMultiItem>& items, uint64_t flags)
{
    CBasicDoc& doc = *m_pDoc;
    const int32_t status = RunNoMemoryScope([&] {
        if (m_bReplaceNoMemoryForTest)
            RaiseNoMemory();
        std::vector<CFindHilite> list;
        list.reserve(items.size());
        for (const CBasicDoc::CMultiItem& item : items) {
            if (item.strFind.empty())
                continue;
            std::u16string text = item.strFind;
            uint64_t merged = MergedFlags(flags, item);
            PrepareFindString(text, merged, nullptr);
            // An item refused for the U+0000 an escape gave highlights nothing (not the part
            // before it), as the single highlight does.
            if (HoldsNul(text))
                continue;
            list.push_back(CFindHilite{std::move(text), merged});
        }
        doc.SetFindHiliteMultiCore(list, list.size(), false);
    });
    if (status != 0) {
        // A highlight that could not be built shows nothing.
        doc.ClearFindHiliteState();
        doc.m_bFindHiliteOn = 0;
    } else {
        doc.m_bFindHiliteOn = 1;
    }
    doc.OnFindHiliteChanged();
    m_pWindow->OnTextEdited();
    return status;
}

}  // namespace ov
