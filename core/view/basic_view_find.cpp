// The pane object's find commands: find next or previous and select the match, the fuzzy
// scan over plain lines, incremental find, the search highlight switched off, the word the
// word commands look for, find word, add next occurrence, and the search range asked for.
// The view core and the document search; these decide the range, the flags, and how caret,
// selection and highlight look afterwards.

#include "core/document/colour/color_pos.h"
#include "core/document/layout/char_cluster.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/search/find_flags.h"
#include "core/search/find_string.h"
#include "core/view/basic_view.h"

#include <algorithm>
#include <cassert>

namespace ov {

namespace {

constexpr int32_t InvalidArgument = int32_t(0x80070057u);
/// The longest text the word commands search for.
constexpr uint32_t MaxWordText = 0x10000;
/// The selected text a backward fuzzy scan takes its last cluster from.
constexpr uint32_t MaxClusterText = 50000;
constexpr uint32_t HexViewCodePage = 65540;
/// Kind of GetLogicalWordLogical: the word at a position.
constexpr int WordAtCaret = 3;
// Passed to the search as the cell bounds unless cells are selected and no search range is stored.
const CPointU NoCell{-1, -1};

bool IsForward(uint64_t flags)
{
    return (flags & FindForwardMask) != 0;
}

/// Bit 29 (the text may hold line breaks) brings bit 32 (breaks matched separately).
uint64_t WithSeparateLineEnds(uint64_t flags)
{
    // The AND is done in 64 bits because flags is uint64_t, so the shifted bit is not lost:
    // 0x20000000 becomes 0x100000000. Without bit 29 the flags come back unchanged.
    return flags | ((flags & ovFindReplaceEmbeddedNL) << 3);
}

// Strict order, line first and then column: {9, 2} comes before {0, 3}, and equal positions are
// not before each other.
bool PosBefore(CPointU a, CPointU b)
{
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

bool IsWordUnit(char16_t c)
{
    // NUL stands for the line end in IsFindWordBoundary, so it must never count as part of a word.
    if (c == 0)
        return false;
    // A zero entry marks a word unit; for the rest the host's extra characters decide. Units are
    // judged singly, so each half of a surrogate pair is looked up by itself.
    if (g_abBasicWordType[c] == 0)
        return true;
    const char16_t* extra = g_HostSettings.m_pszAlphanumericChars;
    return extra && std::char_traits<char16_t>::find(extra, std::char_traits<char16_t>::length(extra), c);
}

}  // namespace

// True when the line-by-line fuzzy scan can do the search: fuzzy is asked for, no flag needs the
// view core, no filter is applied, the pane is not in cell mode and the text has no line break.
// The text must not be null; Find checks that first.
bool CBasicView::UsesFuzzyScan(const char16_t* text, uint64_t flags) const
{
    constexpr uint64_t ViewCoreOnly =
        ovFindReplaceSelOnly | ovFindReplaceRegExp | ovFindReplaceEmbeddedNL | ovExFindSeparateCRLF | ovExFindNumberRange;
    if (!(flags & ovExFindFuzzy) || (flags & ViewCoreOnly) || m_pDoc->IsFilterApplied() || InCellMode())
        return false;
    const std::u16string_view t(text);
    return t.find_first_of(u"\r\n") == std::u16string_view::npos;
}

int32_t CBasicView::SelectionIsMatch(const char16_t* text, const char16_t* replacement, uint64_t flags)
{
    return SelectionIsMatchCore(*this, text, replacement, flags);
}

// Answers 0 or what the found step returns for a match, 1 when nothing is found, and a negative
// status on failure. The start position and the old selection are taken before the selection may
// be turned into a search range, because that step removes it.
int32_t CBasicView::Find(const char16_t* text, uint64_t flags)
{
    if (!text || !*text)
        return InvalidArgument;
    CViewData& d = m_ViewData;
    flags = WithSeparateLineEnds(flags);
    m_pDoc->GetMacroRecorder()->FinishInsert(true);
    NoteCaretAfterEdit();
    const CSearchRangeUse rangeUse(*this);
    SetFindHiliteString(m_pDoc, text, flags);
    m_pWindow->OnTextEdited();
    const CPointU start = GetSearchStartPos(flags, true);
    const CPointU savedCaret = d.m_ptLogicalCaret, savedAnchor = d.m_ptSelStart, savedEnd = d.m_ptSelEnd;
    const uint8_t savedBox = d.m_bBox;

    // The selection the view core compares with its match, and the search range.
    const bool selection = HasSelection();
    // Without a selection both ends are the caret, an empty span. In cell mode with a selection
    // they are {0, 0}, unless a stored cell range replaces them below.
    CPointU selTop = d.m_ptLogicalCaret, selBottom = d.m_ptLogicalCaret;
    if (selection && !InCellMode())
        GetLogicalSelTopBottom(selTop, selBottom, false);
    else if (selection)
        selTop = selBottom = CPointU{0, 0};
    const bool inRange = (flags & ovFindReplaceSelOnly) != 0;
    bool restoreOnFailure = false;
    // Three cases: without ovFindReplaceSelOnly a stored range is dropped; with it, a selection
    // becomes the new range; with it and no selection, the range stored by an earlier find is used
    // again.
    if (!inRange) {
        SearchDeselect();
    } else if (selection && CopySelToSearchSel()) {
        EditDeselect();
        // Only a range made here from a selection outside cell mode calls for giving the selection
        // back when the find fails.
        restoreOnFailure = !InCellMode();
    }
    CPointU foundStart{0, 0}, foundEnd{0, 0};
    CPointU cellTop = NoCell, cellBottom = NoCell;
    // A start line of -1 means no search range is stored. foundStart and foundEnd work both ways:
    // they carry the range into the search and the match out of it.
    if (inRange && d.m_ptSearchStart.y != -1) {
        foundStart = d.m_ptSearchStart;
        foundEnd = d.m_ptSearchEnd;
        // A cell range is stored in cell coordinates, so both corners are converted to text
        // positions. The end takes the column written to endColumn instead of the x returned,
        // while selTop and selBottom keep the cell coordinates.
        if (d.m_bSearchCells) {
            const CPointU startCell = d.m_ptSearchStart, endCell = d.m_ptSearchEnd;
            foundStart = m_pDoc->CellToLogical(startCell, nullptr);
            int32_t endColumn = 0;
            foundEnd = m_pDoc->CellToLogical(endCell, &endColumn);
            foundEnd.x = endColumn;
            selTop = startCell;
            selBottom = endCell;
        }
    } else if (inRange && InCellMode() && !d.m_bCellEdit) {
        GetCellTopBottom(cellTop, cellBottom);
    }

    // Stays false after the fuzzy scan, which does not report it.
    bool sameAsSelection = false;
    int32_t status;
    if (UsesFuzzyScan(text, flags)) {
        status = FindFuzzyScan(text, flags, foundStart, foundEnd);
    } else if ((flags & ovExFindNoOverlap) && IsForward(flags)) {
        // Only a forward search without overlaps takes the false variant; a backward search uses
        // the other one even when ovExFindNoOverlap is set.
        status = FindString2Core<false>(*this, text, flags, start, foundStart, foundEnd, cellTop, cellBottom, selTop,
                                        selBottom, &sameAsSelection);
    } else {
        status = FindString2Core<true>(*this, text, flags, start, foundStart, foundEnd, cellTop, cellBottom, selTop,
                                       selBottom, &sameAsSelection);
    }
    if (status == 0) {
        const int32_t result = AfterFoundStringCore(*this, flags, foundStart, foundEnd);
        WindowCall([&] { m_pWindow->OnTextEdited(); });
        WindowCall([&] { m_pWindow->OnCaretMoved(true); });
        // The found text is selected: the window's work that found no memory is told, not
        // answered.
        TellWindowMemory();
        return result;
    }
    // A failed find inside a range it made from the selection gives the selection back (the
    // range stays for the next find), whether nothing was found or the find failed.
    if (restoreOnFailure && !(status == 1 && sameAsSelection)) {
        // Not reached when nothing else was found and the selection itself was the match; the
        // selection then stays removed. The box flag goes back along with both ends, since they
        // would mean another shape without it.
        d.m_ptSelStart = savedAnchor;
        d.m_ptSelEnd = savedEnd;
        d.m_bBox = savedBox;
        SetLogicalCaretData(savedCaret, false);
        d.m_bSel = 1;
        m_pWindow->InvalidateText();
        m_pWindow->OnTextEdited();
    }
    return status;
}

// Scans from the start position to the end of the range in the search direction, then, with
// ovFindAround, the part on the other side of the start. The positions passed in are only outputs
// here; the range comes from the document's restriction.
int32_t CBasicView::FindFuzzyScan(const char16_t* text, uint64_t flags, CPointU& foundStart, CPointU& foundEnd)
{
    const CViewData& d = m_ViewData;
    const bool forward = IsForward(flags);
    CPointU start = GetSearchStartPos(flags, false);
    const int64_t lines = m_pDoc->GetLogicalLines();

    // A selection that is the match already: start beyond it. A fuzzy match answers the
    // selection's length.
    if (HasSelection() && d.m_bSel) {
        // Preparing works on copies, so the scan below still gets the caller's text and flags.
        std::u16string prepared = text;
        uint64_t preparedFlags = flags;
        PrepareFindString(prepared, preparedFlags, nullptr);
        std::u16string unused;
        const std::u16string selected = GetSelectedText(1, MaxClusterText + 1, false, false);
        // Zero when the selection is not a match, otherwise its length in units. Below, only the
        // difference between 0, 1 and more counts: one unit is stepped over by cluster, a longer
        // match is passed as a whole.
        const size_t answer =
            SameAsSelected(nullptr, nullptr, prepared.c_str(), preparedFlags, unused, nullptr, false) > 0
                ? selected.size()
                : 0;
        CPointU top, bottom;
        GetLogicalSelTopBottom(top, bottom, true);
        const char16_t* const first = selected.data();
        const char16_t* const last = first + selected.size();
        if (answer > 0 && !forward) {
            // At column 0 a backward scan goes on from the end of the line above; at the very
            // start of the document it stays put.
            if (start.x == 0) {
                if (start.y > 0)
                    start = {m_pDoc->GetLineLength(start.y - 1, false), start.y - 1};
            } else if (answer == 1) {
                start.x = std::max<int32_t>(0, start.x - int32_t(last - PrevCharCluster(first, last)));
            } else {
                start = top;
            }
        } else if (answer > 0) {
            // At the line end a forward scan moves to column 0 of the next line. On the last line
            // the start stays at the end, so the first scan has nothing left to cover.
            if (start.x < m_pDoc->GetLineLength(start.y, false))
                start = answer == 1 ? CPointU{start.x + int32_t(NextCharCluster(first, last) - first), start.y}
                                    : bottom;
            else if (start.y + 1 < lines)
                start = {0, start.y + 1};
        }
    }

    // The narrowed range.
    const int64_t topLine = m_pDoc->GetRestrictTop(0);
    const int64_t bottomLine = m_pDoc->GetRestrictBottom() - 1;
    const CPointU rangeTop{0, topLine};
    // The last line is checked against the document before its length is asked for; with no lines
    // bottomLine can be -1.
    const CPointU rangeEnd{bottomLine >= 0 && bottomLine < lines ? m_pDoc->GetLineLength(bottomLine, false) : 0,
                           bottomLine};

    auto& doc = *m_pDoc;
    // Both directions pass the upper position first; the flags tell the scan which way to go.
    int32_t status = forward ? doc.FindScanRange(text, flags, start, rangeEnd, foundStart, foundEnd)
                             : doc.FindScanRange(text, flags, rangeTop, start, foundStart, foundEnd);
    // Only "nothing found" leads to wrapping; a match or an error goes straight back.
    if (status != 1 || !(flags & ovFindAround))
        return status;
    if (forward) {
        // With the start at the top of the range, the first scan already covered all of it, so a
        // second one could find nothing new.
        const bool atTop = start.y < topLine || (start.y == topLine && start.x < 1);
        return atTop ? 1 : doc.FindScanRange(text, flags, rangeTop, start, foundStart, foundEnd);
    }
    // The same for a backward scan that began at or beyond the end of the last line.
    const bool atEnd = start.y > bottomLine || (start.y == bottomLine && start.x >= rangeEnd.x);
    return atEnd ? 1 : doc.FindScanRange(text, flags, start, rangeEnd, foundStart, foundEnd);
}

// Empty text is a normal state while typing, so it switches the highlight off and answers 1, where
// Find would answer an error.
int32_t CBasicView::FindIncremental(const char16_t* text, uint64_t flags)
{
    if (!text || !*text) {
        HideFindHilite();
        return 1;
    }
    // Clearing ovFindReplaceSelOnly also makes Find drop a stored search range. The search runs
    // forward whatever direction the caller set.
    return Find(text, (flags & ~ovFindReplaceSelOnly) | ovFindNext | ovFindReplaceQuiet | FindFlagIncremental);
}

// Does nothing when the highlight is already off, which spares the window needless updates.
void CBasicView::HideFindHilite()
{
    if (!m_pDoc->m_bFindHiliteOn)
        return;
    m_pDoc->m_bFindHiliteOn = 0;
    m_pDoc->OnFindHiliteChanged();
    m_pWindow->OnTextEdited();
}

// A position is a boundary unless the units on both sides of it are word units. Line starts, line
// ends, positions outside the text and failed reads all count as boundaries.
bool CBasicView::IsFindWordBoundary(CPointU pos) const
{
    if (pos.x <= 0 || pos.y < 0 || pos.y >= m_pDoc->GetLogicalLines())
        return true;
    if (pos.x > m_pDoc->GetLineLength(pos.y, false))
        return true;
    // The unit before the position and the one at it (NUL at the line end).
    char16_t units[3] = {};
    // Reading starts one unit before the position: at x = 3, "abcd" gives c and d, no boundary,
    // while "abc d" gives c and a space, a boundary.
    const CLineTextSegment seg = m_pDoc->GetLineTextSegment(pos.y, uint64_t(pos.x - 1), units, 2);
    if (seg.m_nStatus != 0 || seg.m_cch < 1)
        return true;
    return !IsWordUnit(units[0]) || seg.m_cch < 2 || !IsWordUnit(units[1]);
}

// Takes the first entry of a multi-selection, else an ordinary selection, else the word at the
// caret. Each output pointer may be null. A top.x of -1 means no word was found.
std::u16string CBasicView::GetFindWordText(CPointU* pTop, CPointU* pBottom, bool* pFromSelection, bool* pWholeWord)
{
    const CViewData& d = m_ViewData;
    CPointU top{-1, -1}, bottom{-1, -1};
    bool fromSelection = true;
    if (d.m_bSel && d.m_pSelArray && !d.m_pSelArray->empty()) {
        const CSel& first = d.m_pSelArray->front();
        top = {first.m_nStartPos, first.m_nStartLine};
        bottom = {first.m_nEndPos, first.m_nEndLine};
        // A selection made backwards has its end first; the text is read from top to bottom.
        if (PosBefore(bottom, top))
            std::swap(top, bottom);
    } else if (d.m_bSel && !d.m_pSelArray && (!d.m_bBox || d.m_ptSelStart.y == d.m_ptSelEnd.y)) {
        // A box selection counts only within one line; over several lines the word at the caret is
        // used instead.
        GetLogicalSelTopBottom(top, bottom, false);
    } else {
        fromSelection = false;
        m_pDoc->GetLogicalWordLogical(d.m_ptLogicalCaret, top, bottom, WordAtCaret, 0);
    }
    // Stays true for the word at the caret; only selected text has its edges tested.
    bool wholeWord = true;
    std::u16string text;
    if (top.x != -1) {
        if (fromSelection)
            wholeWord = IsFindWordBoundary(top) && IsFindWordBoundary(bottom);
        // One unit more than the limit is asked for: a longer text is none, never its head.
        const uint8_t conversion = m_pDoc->m_nCodePage == HexViewCodePage ? 3 : 1;
        text = m_pDoc->GetSelCStringLogical(top, bottom, conversion, MaxWordText + 1, false, false);
        // A find text ends at its first U+0000 unit: a text holding one is none, never its head.
        if (text.size() > MaxWordText || text.find(u'\0') != std::u16string::npos)
            text.clear();
    }
    // The range is handed out even when the text was cleared as too long or holding NUL, so
    // callers must test the text as well as the position.
    if (pTop)
        *pTop = top;
    if (pBottom)
        *pBottom = bottom;
    if (pFromSelection)
        *pFromSelection = fromSelection;
    if (pWholeWord)
        *pWholeWord = wholeWord;
    return text;
}

// Answers 1 without touching word when there is nothing to look for. The direction comes from
// next, replacing any ovFindNext in the flags.
int32_t CBasicView::FindWord(bool next, uint64_t flags, std::u16string* word)
{
    CPointU top;
    const std::u16string text = GetFindWordText(&top, nullptr, nullptr, nullptr);
    if (top.x == -1 || text.empty())
        return 1;
    if (word)
        *word = text;
    return Find(text.c_str(), (flags & ~(ovFindNext | ovFindReplaceSelOnly)) | (next ? ovFindNext : 0));
}

// Selections must be sorted by start position; equal starts are accepted. Builds with NDEBUG check
// nothing.
void CBasicView::AssertSelArrayOrder() const
{
#ifndef NDEBUG
    if (const std::vector<CSel>* sels = m_ViewData.m_pSelArray)
        for (size_t i = 1; i < sels->size(); ++i) {
            const CSel& lower = (*sels)[i - 1];
            const CSel& upper = (*sels)[i];
            assert(!PosBefore({lower.m_nStartPos, lower.m_nStartLine}, {upper.m_nStartPos, upper.m_nStartLine}));
        }
#endif
}

// Answers 0 when an occurrence was added, 1 when none was or the command does not apply, and a
// negative status on failure. The view owns the selection array, which is created here on first
// use and deleted again if it ends up empty.
int32_t CBasicView::AddNextOccurrence(bool skip, uint64_t flags, std::u16string* word)
{
    CViewData& d = m_ViewData;
    if (!g_HostSettings.m_bEnableMultiSel || m_pDoc->IsEmpty() || HasLargeFileModel())
        return 1;
    if (d.m_bCellEdit) {
        // The cell edit ends keeping the selection; one that cannot end refuses the command.
        if (DoCsvEditCore(*this, 0, false, nullptr) == -1 || d.m_bCellEdit)
            return 1;
    }
    m_pWindow->OnTextEdited();
    BeginCommand(false);
    CPointU top, bottom;
    bool wholeWord = true;
    const std::u16string text = GetFindWordText(&top, &bottom, nullptr, &wholeWord);
    if (word)
        *word = text;
    // Read before the searches and kept, because it decides both where the search goes on from and
    // how the result is left at the end.
    const uint8_t selMode = d.m_nSelMode;
    if (selMode)
        bottom = d.m_ptLogicalCaret;
    if (text.empty()) {
        d.m_nSelMode = 0;
        AssertSelArrayOrder();
        m_pWindow->OnTextEdited();
        m_pWindow->OnCaretMoved(true);
        return 1;
    }
    if (d.m_bSel) {
        // The first use turns the ordinary selection into the first entry, so the next match joins
        // it instead of replacing it.
        if (!d.m_pSelArray) {
            d.m_pSelArray = new std::vector<CSel>();
            InsertSel(MakeSel(top, bottom, bottom), false);
        }
        AssertSelArrayOrder();
        if (bottom.y != -1) {
            SetLogicalCaretData(bottom, false);
            m_pWindow->OnCaretMoved(false);
        }
    } else {
        // With nothing selected the caret goes to the start of the word, so that the word under it
        // can be the first match.
        SetLogicalCaretData(top, false);
        m_pWindow->OnCaretMoved(false);
    }
    if (!d.m_pSelArray)
        d.m_pSelArray = new std::vector<CSel>();

    flags &= ~(ovFindReplaceSelOnly | ovFindAround);
    // With "cat" selected inside "concatenate" the edges are no word boundaries, and a whole-word
    // search would pass over the very kind of text selected.
    if (!wholeWord)
        flags &= ~ovFindReplaceOnlyWord;
    int32_t status = 1;
    bool moved = true;
    // Skipping takes two finds, and the second runs only if the first one found something.
    if (skip) {
        status = Find(text.c_str(), flags | ovFindNext | FindFlagAddOccurrenceFirst);
        moved = status == 0;
    }
    if (moved) {
        const CPointU anchor = d.m_ptSelStart, end = d.m_ptSelEnd;
        status = Find(text.c_str(), flags | ovFindNext | FindFlagAddOccurrence);
        // A find that fails may have changed the primary selection; with entries still in the
        // array, its ends are put back as they were before this last find.
        if (status != 0 && d.m_pSelArray && !d.m_pSelArray->empty()) {
            d.m_ptSelStart = anchor;
            d.m_ptSelEnd = end;
        }
    }

    if (!d.m_pSelArray || d.m_pSelArray->empty()) {
        delete d.m_pSelArray;
        d.m_pSelArray = nullptr;
        d.m_nSelMode = 0;
    } else {
        d.m_bKeepColumnTyping = 0;
        // In selection mode the array stays even with a single entry; otherwise one entry turns
        // back into an ordinary selection.
        if (selMode) {
            d.m_nSelMode = 2;
        } else {
            if (d.m_pSelArray->size() == 1)
                SelArrayToSelCore(*this);
            d.m_nSelMode = 0;
        }
    }
    AssertSelArrayOrder();
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
    return status == 0 ? 0 : status < 0 ? status : 1;
}

bool CBasicView::HasSearchRange() const
{
    return HasSelection() || SearchRangeInUse();
}

// Takes a snapshot of caret, selections, search range and undo position, which SearchRangeInUse
// later compares with the state at that time.
CBasicView::CSearchRangeView CBasicView::SearchRangeViewNow() const
{
    const CViewData& d = m_ViewData;
    CSearchRangeView v;
    v.caret = d.m_ptLogicalCaret;
    v.selStart = d.m_ptSelStart;
    v.selEnd = d.m_ptSelEnd;
    v.cellAnchor = d.m_ptCellAnchor;
    v.cell = d.m_ptCell;
    v.sel = d.m_bSel;
    v.box = d.m_bBox;
    v.line = d.m_bLine;
    // A multi-selection by its size and a hash of its points: no copy of a large one.
    const auto hashOf = [](const std::vector<CSel>* sels, size_t& size) {
        // Each number is mixed in turn, so the order matters: swapping the start and end of a
        // selection gives another hash. A null and an empty array give the same result.
        uint64_t hash = 14695981039346656037ull;
        const auto mix = [&hash](int64_t n) { hash = (hash ^ uint64_t(n)) * 1099511628211ull; };
        size = sels ? sels->size() : 0;
        if (sels)
            for (const CSel& sel : *sels)
                for (const int64_t n : {sel.m_nStartLine, int64_t(sel.m_nStartPos), sel.m_nEndLine,
                                        int64_t(sel.m_nEndPos), sel.m_nCaretLine, int64_t(sel.m_nCaretPos)})
                    mix(n);
        return hash;
    };
    v.selsHash = hashOf(d.m_pSelArray, v.sels);
    v.searchStart = d.m_ptSearchStart;
    v.searchEnd = d.m_ptSearchEnd;
    v.searchBox = d.m_bSearchBox;
    v.searchCells = d.m_bSearchCells;
    v.searchSelsHash = hashOf(d.m_pSearchSelArray, v.searchSels);
    v.history = m_pDoc->m_UndoList.Mark();
    v.noted = true;
    return v;
}

// A stored range is in use if it was set or changed since the last note, or if caret, selections,
// cells and undo history are all as noted. Moving the caret after a noted find is enough to end
// its use.
bool CBasicView::SearchRangeInUse() const
{
    if (m_ViewData.m_ptSearchStart.y == -1)
        return false;
    const CSearchRangeView now = SearchRangeViewNow();
    const CSearchRangeView& was = m_searchRangeView;
    const bool sameRange = was.noted && PosEqual(now.searchStart, was.searchStart) &&
                           PosEqual(now.searchEnd, was.searchEnd) && now.searchBox == was.searchBox &&
                           now.searchCells == was.searchCells && now.searchSels == was.searchSels &&
                           now.searchSelsHash == was.searchSelsHash;
    if (!sameRange)
        return true;
    return PosEqual(now.caret, was.caret) && PosEqual(now.selStart, was.selStart) &&
           PosEqual(now.selEnd, was.selEnd) && PosEqual(now.cellAnchor, was.cellAnchor) &&
           PosEqual(now.cell, was.cell) && now.sel == was.sel && now.box == was.box && now.sels == was.sels &&
           now.selsHash == was.selsHash && m_pDoc->m_UndoList.EndsAt(was.history);
}

void CBasicView::DropUnusedSearchRange()
{
    if (m_ViewData.m_ptSearchStart.y != -1 && !SearchRangeInUse())
        SearchDeselect();
}

// To be called once a command has left the view in its final state; a later change to the caret or
// selection would make the range look unused.
void CBasicView::NoteSearchRangeView()
{
    m_searchRangeView = m_ViewData.m_ptSearchStart.y != -1 ? SearchRangeViewNow() : CSearchRangeView{};
}

// Fills range from the stored search range, or from the selection. True means no range was stored
// before, which tells InSearchRange to drop it after the run. m_pSels points to the view's own
// array, so range must not be used after SearchDeselect.
bool CBasicView::GetSearchRange(CBasicDoc::CReplaceRange& range)
{
    CViewData& d = m_ViewData;
    // A leftover range has to go first, or it would count as existing and be used in place of the
    // current selection.
    DropUnusedSearchRange();
    const bool existed = d.m_ptSearchStart.y != -1;
    CopySelToSearchSel();
    range.m_ptTop = d.m_ptSearchStart;
    range.m_ptBottom = d.m_ptSearchEnd;
    range.m_pSels = d.m_pSearchSelArray;
    range.m_nSelType = d.m_bSearchBox;
    range.m_bCells = d.m_bSearchCells && m_pDoc->m_nCsvMode != 0;
    return !existed;
}

}  // namespace ov
