// The pane object's navigation commands: the matching-bracket pair, bookmarks and going
// from one to the next, narrowing, the outline, length and emptiness jumps, warning
// characters, the link under a position and the next misspelt word. They move the caret or
// change what the pane shows, never the text.
#include "core/document/colour/color_pos.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/doc_hooks.h"
#include "core/view/basic_view.h"

#include <algorithm>
#include <climits>

namespace ov {

namespace {

/// Caret flag of SetLogicalCaretDataFlags: the caret's view column is remembered.
constexpr unsigned RememberColumn = 1;
/// Length output of FindLongest when nothing was found.
constexpr int32_t NoLength = INT32_MAX;
/// Level of OutlineCollapseAll that expands everything.
constexpr int32_t ExpandEverything = INT32_MAX;
/// The invalid-character option bits (invisible, control, unpaired surrogate, ranges).
constexpr uint8_t InvalidCharOptions = 0x3E;
/// The update kind of a change of the whole document (the redraw and upkeep of other panes).
constexpr long UpdateWhole = 13;

const CCustomizeInfo* Options(const CBasicDoc& doc)
{
    return doc.m_pConfig ? &doc.m_pConfig->m_CustomizeInfo : nullptr;
}

}  // namespace

bool CBasicView::LeaveFoldedLines()
{
    // A caret that a collapsed node now hides goes to the end of the line shown above it (the
    // node that hides it, or the head of the outermost such fold), so that what is typed next
    // never lands in folded text. A stream selection whose other end is shown keeps that end
    // (expanding it again opens what it covers); any other selection goes, and so do several
    // selections when any of their carets or ends is folded (what is typed at each would
    // land there).
    CViewData& d = m_ViewData;
    CBasicDoc& doc = *m_pDoc;
    if (doc.MayHideLines())
        return false;
    const int64_t lines = doc.GetLineCount();
    const auto folded = [&](int64_t y) { return y >= 0 && y < lines && doc.IsHiddenLine(y); };
    const CPointU caret = d.m_ptLogicalCaret;
    if (!folded(caret.y)) {
        const auto reaches = [&](const CSel& sel) {
            return folded(sel.m_nStartLine) || folded(sel.m_nEndLine) || folded(sel.m_nCaretLine);
        };
        if (!d.m_pSelArray || std::none_of(d.m_pSelArray->begin(), d.m_pSelArray->end(), reaches))
            return false;
        EditDeselect();
        d.m_bSel = 0;
        return true;
    }
    int64_t shown = caret.y - 1;
    while (shown > 0 && doc.IsHiddenLine(shown))
        --shown;
    shown = std::max<int64_t>(shown, 0);
    const CPointU to{doc.GetLineLength(shown, true), shown};
    const bool stream = d.m_bSel == 1 && !d.m_bBox && !d.m_pSelArray;
    CPointU* moving = stream && PosEqual(d.m_ptSelEnd, caret) ? &d.m_ptSelEnd
                      : stream && PosEqual(d.m_ptSelStart, caret) ? &d.m_ptSelStart
                                                                   : nullptr;
    const CPointU& other = moving == &d.m_ptSelEnd ? d.m_ptSelStart : d.m_ptSelEnd;
    if (moving && !doc.IsHiddenLine(other.y) && !PosEqual(other, to)) {
        *moving = to;
    } else {
        EditDeselect();
        d.m_bSel = 0;
    }
    SetLogicalCaretDataFlags(to, RememberColumn);
    return true;
}

bool CBasicView::GetMatchingBrackets(CPointU& first, CPointU& second)
{
    CViewData& d = m_ViewData;
    d.m_ptBracket1.y = d.m_ptBracket2.y = -1;
    const CCustomizeInfo* options = Options(*m_pDoc);
    if (!options || !options->m_bHiliteCorresParen)
        return false;
    CPointU at = d.m_ptLogicalCaret, match;
    int32_t found = m_pDoc->FindCorresParen(at, match, true, false);
    // Just after a closing bracket the pair is found through the character before.
    if (found == 0 && d.m_ptLogicalCaret.x > 0) {
        at = {d.m_ptLogicalCaret.x - 1, d.m_ptLogicalCaret.y};
        found = m_pDoc->FindCorresParen(at, match, true, false);
    }
    if (found == 0)
        return false;
    first = found > 0 ? at : match;
    second = found > 0 ? match : at;
    d.m_ptBracket1 = first;
    d.m_ptBracket2 = second;
    return true;
}

void CBasicView::ToggleBookmark(uint8_t mode)
{
    BeginCommand(false);
    BookmarkToggleCore(mode);
    m_pWindow->OnTextEdited();
}

bool CBasicView::NextBookmark(bool next, bool wrap)
{
    // Moving the caret only: the typed run closes, no undo step starts.
    m_pDoc->GetMacroRecorder()->FinishInsert(true);
    NoteCaretAfterEdit();
    const int64_t caret = m_ViewData.m_ptLogicalCaret.y;
    int64_t line = -1;
    if (next) {
        line = m_pDoc->GetNextBookmark(caret, -1);
        if (line < 0 && wrap)
            line = m_pDoc->GetNextBookmark(-1, caret);
    } else {
        line = m_pDoc->GetPrevBookmark(caret, 0);
        if (line < 0 && wrap)
            line = m_pDoc->GetPrevBookmark(-1, caret);
    }
    if (line < 0)
        return false;
    EditDeselect();
    SetLogicalCaretDataFlags({0, line}, RememberColumn);
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
    return true;
}

void CBasicView::NarrowingOn()
{
    if (HasLargeFileModel() || (InCellMode() && m_ViewData.m_ptCell.y < 0))
        return;
    BeginCommand(false);
    const CViewData& d = m_ViewData;
    int64_t top = d.m_ptLogicalCaret.y, end = top + 1;
    CPointU first, last;
    if (InCellMode()) {
        GetCellTopBottom(first, last);
        top = first.y;
        end = last.y + 1;
    } else if (d.m_bSel) {
        GetLogicalSelTopBottom(first, last, false);
        top = first.y;
        // A selection that ends at the start of a line leaves that line out.
        end = last.y + (last.x != 0 ? 1 : 0);
        if (end <= top)
            end = top + 1;
    }
    m_pDoc->m_nRestrictTop = top;
    m_pDoc->m_nRestrictBottom = end;
    // The other panes of the document show the narrowed lines too: their carets and
    // selections come inside them (an update with no edit's record).
    m_pDoc->UpdateAllViews(UpdateWhole, nullptr);
    m_pWindow->OnTextEdited();
}

void CBasicView::NarrowingOff()
{
    BeginCommand(false);
    m_pDoc->m_nRestrictTop = -1;
    m_pDoc->m_nRestrictBottom = -1;
    m_pWindow->OnTextEdited();
}

void CBasicView::OutlineLine(int32_t action)
{
    if (HasLargeFileModel())
        return;
    BeginCommand(false);
    const CViewData& d = m_ViewData;
    if (action != 0 && d.m_bSel == 1) {
        CPointU top, bottom;
        GetLogicalSelTopBottom(top, bottom, false);
        int64_t end = bottom.y;
        if (bottom.x != 0) {
            // The bottom line takes the lines its collapsed level hides with it (to the end of
            // the text when they close it).
            const int64_t count = m_pDoc->GetLogicalLines();
            for (end = bottom.y + 1; end < count && m_pDoc->IsHiddenLine(end);)
                ++end;
        }
        if (action < 0)
            m_pDoc->OutlineCollapseAll(-1, top.y, end);
        else
            m_pDoc->OutlineExpandAll(top.y, end);
    } else {
        m_pDoc->OutlineExpandLine(d.m_ptLogicalCaret.y, action < 0 ? -1 : action > 0 ? 1 : 0, true);
    }
    LeaveFoldedLines();
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
}

void CBasicView::OutlineCollapseAll(int32_t level)
{
    if (HasLargeFileModel())
        return;
    BeginCommand(false);
    if (level == ExpandEverything)
        m_pDoc->OutlineExpandAll(0, m_pDoc->GetLogicalLines());
    else
        m_pDoc->OutlineCollapseAll(level, 0, m_pDoc->GetLogicalLines());
    LeaveFoldedLines();
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
}

int32_t CBasicView::FindLongest(uint8_t mode, int32_t* length)
{
    if (length)
        *length = NoLength;
    CViewData& d = m_ViewData;
    if (d.m_bCellEdit) {
        const int ended = DoCsvEditCore(*this, 0, false, nullptr);
        m_pWindow->OnTextEdited();
        if (ended == -1 || d.m_bCellEdit)
            return 1;
    }
    BeginCommand(false);
    const int32_t column = m_pDoc->m_nCsvMode != 0 ? GetCurrentColumnLogical(d.m_ptLogicalCaret, nullptr, false) : -1;
    int64_t line = d.m_ptLogicalCaret.y;
    int32_t found = 0;
    const HRESULT status = m_pDoc->FindLongest(column, mode, line, -1, &found);
    if (status < 0)
        return status;
    // Status 1: nothing to search (no line of the range below or above the caret) or
    // nothing found; the line is not one to go to.
    if (status != 0)
        return 1;
    if (length)
        *length = found;
    if (found == NoLength)
        return 1;
    JumpLogical({0, line}, true, true, column);
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
    return 0;
}

int32_t CBasicView::FindWarningChar(int32_t direction, uint32_t codePage)
{
    CBasicDoc& doc = *m_pDoc;
    doc.m_nCheckCodePage = codePage;
    const CCustomizeInfo* options = Options(doc);
    const uint8_t invalid = options ? uint8_t(options->m_byteCharCheck & InvalidCharOptions) : 0;
    if (codePage == 0 && invalid == 0)
        return 1;
    BeginCommand(false);
    const bool forward = direction >= 1;
    CPointU start = GetLogicalTopBottomOrCaret(!forward, nullptr);
    if (!forward) {
        // One character back: from the start of a line, the previous line's last one.
        if (start.x > 0) {
            --start.x;
        } else {
            if (start.y <= 0)
                return 1;
            start = {-1, start.y - 1};
        }
    }
    const int64_t lines = doc.GetLogicalLines();
    const int64_t step = forward ? 1 : -1;
    // The lines are read where they lie, in a file read in place too: what a file changed
    // on disk gave (zeros, or another program's bytes) is no text to find in. Whether a
    // line searched lay in the file is kept as the search goes (one line at a time), and
    // the file is checked once: when a character is found, or at the end.
    const CSourceWatch watch(doc);
    bool metInPlace = false;
    // A search that passed an emoji sequence drops the selection (once the file is known
    // to be unchanged: a refused search leaves the selection as it was).
    bool passedAny = false;
    const auto changedUnder = [&]() { return metInPlace ? watch.Check() : HRESULT(0); };
    for (int64_t y = start.y; y >= 0 && y < lines; y += step) {
        const int64_t x = y == start.y ? start.x : forward ? 0 : -1;
        metInPlace = metInPlace || RangeReadsSourceFile(doc, y, y + 1);
        CPointU first, end;
        bool passedEmoji = false;
        const bool found =
            doc.FindWarningCharInLine({x, y}, forward ? 1 : -1, codePage != 0, invalid != 0, first, end, passedEmoji);
        passedAny = passedAny || passedEmoji;
        if (!found)
            continue;
        if (const HRESULT changed = changedUnder(); changed < 0)
            return changed;
        EditDeselect();
        CViewData& d = m_ViewData;
        d.m_ptSelStart = first;
        d.m_ptSelEnd = end;
        d.m_bSel = 1;
        m_pWindow->InvalidateText();
        if (doc.m_bCheckEncoding != 1) {
            doc.m_bCheckEncoding = 1;
            doc.UpdateClearColor(0, nullptr, false);
        }
        SetLogicalCaretData(end, false);
        m_pWindow->OnCaretMoved(false);
        m_pWindow->OnTextEdited();
        m_pWindow->OnCaretMoved(true);
        return 0;
    }
    if (const HRESULT changed = changedUnder(); changed < 0)
        return changed;
    if (passedAny)
        EditDeselect();
    return 1;
}

void CBasicView::EraseWarningHighlight()
{
    if (m_pDoc->m_bCheckEncoding != 1)
        return;
    m_pDoc->m_bCheckEncoding = 0;
    m_pDoc->m_nCheckCodePage = 0;
    m_pDoc->UpdateClearColor(0, nullptr, false);
    m_pWindow->OnTextEdited();
}

bool CBasicView::GetLinkAt(CPointU pos, std::u16string& link, int32_t* kind, CPointU* start, CPointU* end, bool flag,
                           int32_t maximum)
{
    link.clear();
    if (kind)
        *kind = -1;
    if (pos.y < 0 || pos.y >= m_pDoc->GetLogicalLines() || HasLargeFileModel())
        return false;
    m_ColorArray.m_pDoc = nullptr;
    uint8_t slot = 0;
    CPointU from, to;
    link = GetLinkStringCore(m_ColorArray, slot, pos, from, to, flag, maximum);
    if (link.empty())
        return false;
    if (kind)
        *kind = MapColorKind(slot);
    if (start)
        *start = from;
    if (end)
        *end = to;
    return true;
}

bool CBasicView::SpellNext(int32_t direction)
{
    BeginCommand(false);
    const CCustomizeInfo* options = Options(*m_pDoc);
    if (!options || !options->m_bSpell || !IsSpellAvailableHost())
        return false;
    uint64_t failures = 0;
    if (SpellNextCore(*this, direction, &failures))
        return true;
    // Words the speller failed on were passed over unmarked: not finding one proves nothing.
    if (failures != 0)
        m_pWindow->ReportError(E_SPELL_FAILED);
    else
        m_pWindow->Beep();
    return false;
}

}  // namespace ov
