// CViewCore: keeping the multi-selection well formed (order, overlaps, clamping),
// inserting, replacing, merging and erasing its selections, and the selection type.
#include "core/view/view_core.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// Entry `lower` (stored before `upper`) and its upper neighbour are out of order when the
// upper one ends after the lower one starts, or when both are the same selection (two
// carets at one place must become one).
bool NeighbourBad(const CSel& lower, const CSel& upper)
{
    // Touching is allowed: an upper selection from 0 to 5 and a lower one from 5 to 9 on the same
    // line stay two entries, because 5 is not less than 5.
    return PosLess(SelStart(lower), SelEnd(upper)) ||
           (PosEqual(SelStart(lower), SelStart(upper)) && PosEqual(SelEnd(lower), SelEnd(upper)));
}

// Looks only at the entry and the one stored before it and changes nothing, so entries can be
// checked in any order and on several threads.
bool EntryBad(const std::vector<CSel>& sels, int64_t i, int64_t lines)
{
    const CSel& s = sels[size_t(i)];
    if (s.m_nStartLine >= lines || s.m_nEndLine >= lines || s.m_nCaretLine >= lines)
        return true;
    return i > 0 && NeighbourBad(sels[size_t(i - 1)], s);
}

// The caret is left out of the comparison, so two selections over the same text with carets at
// opposite ends count as the same.
bool SameRange(const CSel& a, const CSel& b)
{
    return PosEqual(SelStart(a), SelStart(b)) && PosEqual(SelEnd(a), SelEnd(b));
}

}  // namespace

void CViewCore::ForgetErased(int32_t index)
{
    // The current selection keeps pointing at the same entry, or at none once it is gone.
    int32_t& cur = m_pData->m_iCurSel;
    if (cur == index)
        cur = -1;
    else if (cur > index)
        --cur;
}

// Entries are stored from the bottom of the document up: index 0 is the lowest one. Returns true
// when entries were clamped, sorted or merged, and m_iCurSel is then -1. On false, with a missing
// or empty array too, the array and the indexes into it are untouched.
bool CViewCore::NormalizeSelArray()
{
    std::vector<CSel>* sels = Sels();
    if (!sels || sels->empty())
        return false;
    const int64_t lines = m_pDoc->GetLineCount();
    const int64_t n = int64_t(sels->size());
    bool changed = false;
    if (lines >= 1) {
        // The flag only goes from false to true and carries no other data, so relaxed access is
        // enough. Once it is set, the remaining entries are skipped.
        std::atomic<bool> bad{false};
        if (n < m_tuning.m_nParallelSels || g_nMaxThread < 2) {
            for (int64_t i = 0; i < n && !bad.load(std::memory_order_relaxed); ++i)
                if (EntryBad(*sels, i, lines))
                    bad.store(true, std::memory_order_relaxed);
        } else {
            // hardware_concurrency may return 0, hence the floor of 1, without which the block
            // size would divide by zero. With 8 threads, 100000 entries are cut into blocks of
            // 781.
            const int64_t hw = std::min<int64_t>(std::max(1u, std::thread::hardware_concurrency()), 1024);
            const int64_t block = std::max<int64_t>(1, n / (16 * hw));
            ParallelSortDetail::ParallelFor<int64_t>(n, block, [&](int64_t i) {
                if (!bad.load(std::memory_order_relaxed) && EntryBad(*sels, i, lines))
                    bad.store(true, std::memory_order_relaxed);
            });
        }
        if (!bad.load())
            return false;
        const CPointU last{m_pDoc->GetLineLengthFast(lines - 1, false), lines - 1};
        auto clamp = [&](int64_t& y, int32_t& x) {
            if (y >= lines) {
                y = last.y;
                x = int32_t(last.x);
                changed = true;
            }
        };
        for (CSel& s : *sels) {
            clamp(s.m_nStartLine, s.m_nStartPos);
            clamp(s.m_nEndLine, s.m_nEndPos);
            clamp(s.m_nCaretLine, s.m_nCaretPos);
        }
        if (changed)
            m_pData->m_iCurSel = -1;
    }
    if (n < 2)
        return changed;
    // The order is tested again because clamping can create duplicates: two carets beyond the last
    // line land on the same spot and must be merged.
    bool disordered = false;
    for (int64_t i = 1; i < n && !disordered; ++i)
        disordered = NeighbourBad((*sels)[size_t(i - 1)], (*sels)[size_t(i)]);
    if (!disordered && !changed)
        return false;
    // Later starts come first, and for equal starts the later end. The merge depends on this: the
    // next entry never starts after the kept ones, so its start is always the start of the merged
    // range.
    std::stable_sort(sels->begin(), sels->end(), [](const CSel& a, const CSel& b) {
        if (!PosEqual(SelStart(a), SelStart(b)))
            return PosLess(SelStart(b), SelStart(a));
        return PosLess(SelEnd(b), SelEnd(a));
    });
    // Merge from the bottom up. An entry that reaches over the last kept one may also
    // reach over entries kept before it; those are folded in too, so no overlap survives.
    size_t q = 0;
    for (size_t r = 1; r < sels->size(); ++r) {
        const CSel next = (*sels)[r];
        if (!(PosLess(SelStart((*sels)[q]), SelEnd(next)) || SameRange((*sels)[q], next))) {
            (*sels)[++q] = next;
            continue;
        }
        CPointU end = SelEnd(next);
        // Take 20-30, 10-15 and 5-25 on one line, in stored order. The first two are kept apart.
        // 5-25 overlaps 10-15, and its end 25 also passes 20, so q steps back to 20-30, the end
        // grows to 30 and one entry 5-30 remains.
        while (true) {
            CSel& kept = (*sels)[q];
            if (PosLess(end, SelEnd(kept)))
                end = SelEnd(kept);
            const bool reachesBelow = q > 0 && PosLess(SelStart((*sels)[q - 1]), end);
            if (!reachesBelow) {
                kept.m_nStartLine = next.m_nStartLine;
                kept.m_nStartPos = next.m_nStartPos;
                kept.m_nEndLine = end.y;
                kept.m_nEndPos = int32_t(end.x);
                break;
            }
            --q;  // the entry below keeps its caret and takes the merged range
        }
    }
    sels->resize(q + 1);
    m_pData->m_iCurSel = -1;
    return true;
}

// Returns the storage index of the entry, or -1 when the selection overlaps another one or when
// toggle removed an equal one. Overlaps are refused here, not merged, so the bottom-up order holds
// without a sort.
int CViewCore::InsertSel(CSel sel, bool toggle)
{
    std::vector<CSel>* sels = Sels();
    if (!sels)
        return -1;
    // Every selection lies inside the document: an edit at it must not reach outside.
    const int64_t lines = m_pDoc->GetLogicalLines();
    auto fit = [&](int64_t& line, int32_t& pos) {
        if (line >= 0 && line < lines && pos >= 0)
            return;  // a box may reach past the line's end
        const CPointU p = FitLogical({pos, line});
        line = p.y;
        pos = int32_t(p.x);
    };
    fit(sel.m_nStartLine, sel.m_nStartPos);
    fit(sel.m_nEndLine, sel.m_nEndPos);
    fit(sel.m_nCaretLine, sel.m_nCaretPos);
    CViewData& d = *m_pData;
    // Shortcut for a selection below all others. The SameRange test is needed because two equal
    // carets also pass the position test and would be stored twice.
    if (!sels->empty() && !SameRange(sel, sels->front()) && !PosLess(SelStart(sel), SelEnd(sels->front()))) {
        sels->insert(sels->begin(), sel);
        d.m_iCurSel = 0;
        return 0;
    }
    for (size_t i = 0; i < sels->size(); ++i) {
        const CSel& e = (*sels)[i];
        const bool atOrAbove = (e.m_nStartLine == sel.m_nStartLine && e.m_nStartPos <= sel.m_nStartPos) ||
                               e.m_nStartLine < sel.m_nStartLine;
        if (!atOrAbove)
            continue;
        if (SameRange(e, sel)) {
            if (toggle) {
                sels->erase(sels->begin() + ptrdiff_t(i));
                ForgetErased(int32_t(i));
                return -1;
            }
            d.m_iCurSel = int32_t(i);
            return int(i);
        }
        // e is the first entry starting at or above the new one, so only e and the entry before it
        // can overlap. With 20-30 and 5-8 stored, 10-15 clears both and goes between them at index
        // 1.
        if (PosLess(SelStart(sel), SelEnd(e)))
            return -1;
        if (i > 0 && PosLess(SelStart((*sels)[i - 1]), SelEnd(sel)))
            return -1;
        sels->insert(sels->begin() + ptrdiff_t(i), sel);
        d.m_iCurSel = int32_t(i);
        return int(i);
    }
    // Reached when every entry starts below the new one. The last entry is then the nearest, and
    // if it starts before the new one ends, the two overlap.
    if (!sels->empty() && PosLess(SelStart(sels->back()), SelEnd(sel))) {
        d.m_iCurSel = -1;
        return -1;
    }
    sels->push_back(sel);
    d.m_iCurSel = int32_t(sels->size() - 1);
    return d.m_iCurSel;
}

// Adds the live selection to the array, a box as one entry per line and a missing selection as an
// empty entry at the caret. The selection cases insert with toggle, so a range that is already
// stored is removed; the bare caret does not toggle and stays.
void CViewCore::SelToMultiSel()
{
    if (!g_HostSettings.m_bEnableMultiSel)
        return;
    CViewData& d = *m_pData;
    if (d.m_bSel == 1) {
        CPointU top, bottom;
        // With an array but no current entry, the range runs from the start of the topmost entry,
        // stored last, to the end of the lowest, stored first.
        if (d.m_pSelArray && d.m_iCurSel == -1) {
            if (!d.m_pSelArray->empty()) {
                top = SelStart(d.m_pSelArray->back());
                bottom = SelEnd(d.m_pSelArray->front());
            }
        } else {
            top = d.m_ptSelStart;
            bottom = d.m_ptSelEnd;
            if (PosLess(bottom, top))
                std::swap(top, bottom);
        }
        if (!d.m_pSelArray)
            d.m_pSelArray = new std::vector<CSel>;
        if (d.m_bBox) {
            CPointU vTop = m_pDoc->LogicalToView(top, false, true);
            CPointU vBottom = m_pDoc->LogicalToView(bottom, false, true);
            const int32_t left = int32_t(std::min(vTop.x, vBottom.x));
            const int32_t right = int32_t(std::max(vTop.x, vBottom.x));
            int64_t topLine = top.y;
            // When the box starts in a view row below the first row of its top line, that line is
            // left out, unless the box lies within that single line.
            if (m_pDoc->LogicalToView(top.y, false) < vTop.y && top.y != bottom.y)
                ++topLine;
            if (topLine == bottom.y && topLine != top.y) {
                InsertSel(MakeSel({top.x, topLine}, {bottom.x, topLine}, {bottom.x, topLine}), true);
            } else {
                for (int64_t line = bottom.y; line >= topLine; --line) {
                    int32_t x1 = 0, x2 = 0;
                    m_pDoc->GetSelBoxSub(line, left, right, &x1, &x2, false);
                    InsertSel(MakeSel({x1, line}, {x2, line}, {x2, line}), true);
                }
            }
            d.m_bBox = 0;
        } else {
            InsertSel(MakeSel(top, bottom, d.m_ptSelEnd), true);
        }
    } else {
        if (!d.m_pSelArray)
            d.m_pSelArray = new std::vector<CSel>;
        const CPointU c = d.m_ptLogicalCaret;
        InsertSel(MakeSel(c, c, c), false);
    }
    d.m_iCurSel = -1;
}

bool CViewCore::SetMultiSelCore(IViewCoreHooks& hooks, int index, CPointU start, CPointU end, CPointU caret)
{
    std::vector<CSel>* sels = Sels();
    if (index < 0 || !sels || size_t(index) >= sels->size())
        return false;
    // The first test sees only the low 32 bits, so 0x100000005 would pass as 5 without the range
    // tests. 0x80000000 is accepted, while 0x80000001 and -1 are refused.
    auto tooBig = [](int64_t x) { return uint64_t(uint32_t(x)) > 0x80000000u || x < INT32_MIN || x > UINT32_MAX; };
    if (tooBig(start.x) || tooBig(end.x) || tooBig(caret.x))
        return false;
    if (end.x < start.x && end.y <= start.y && end.x != 0x80000000 && start.x != 0x7FFFFFFF)
        return false;
    if (PosLess(caret, start) || end.y < start.y || (end.y <= caret.y && end.x < caret.x))
        return false;
    const int64_t lines = m_pDoc->GetLineCount();
    // A line count of -1 switches off this limit, and the lines are then taken as given.
    if (lines != -1 && (start.y >= lines || end.y >= lines || caret.y >= lines))
        return false;
    m_pDoc->EnsureOutlineVisible(caret);
    if (!m_pDoc->IsVirtualSpace()) {
        start.x = std::min<int64_t>(start.x, m_pDoc->GetLineLength(start.y, false));
        end.x = std::min<int64_t>(end.x, m_pDoc->GetLineLength(end.y, false));
        caret.x = std::min<int64_t>(caret.x, m_pDoc->GetLineLength(caret.y, false));
    }
    if (PosLess(caret, start) || PosLess(end, caret))
        return false;
    // The index counts from the top of the document but storage runs from the bottom: of 3
    // selections, index 0 is stored at 2.
    const size_t storage = sels->size() - 1 - size_t(index);
    (*sels)[storage] = MakeSel(start, end, caret);
    // Only an unchanged array still has the new selection at storage. After a sort or merge that
    // index may name another entry, so it is not made current.
    if (!NormalizeSelArray()) {
        m_pData->m_iCurSel = int32_t(storage);
        MergeCurrSelCore(hooks);
    }
    hooks.CaretMoved();
    hooks.TextEdited(2);
    return true;
}

// Widens the current entry over those that meet it and erases them; its own caret stays. With
// multi-selection off, an empty current entry is removed instead. Returns whether the array
// changed.
bool CViewCore::MergeCurrSelCore(IViewCoreHooks& hooks)
{
    CViewData& d = *m_pData;
    std::vector<CSel>* sels = Sels();
    if (d.m_iCurSel == -1 || !sels || size_t(d.m_iCurSel) >= sels->size())
        return false;
    bool changed = false;
    if (!g_HostSettings.m_bEnableMultiSel && (*sels)[size_t(d.m_iCurSel)].IsEmpty()) {
        sels->erase(sels->begin() + d.m_iCurSel);
        d.m_iCurSel = -1;
        changed = true;
    } else {
        for (size_t i = 0; i < sels->size();) {
            if (int32_t(i) == d.m_iCurSel) {
                ++i;
                continue;
            }
            CSel& cur = (*sels)[size_t(d.m_iCurSel)];
            const CSel& e = (*sels)[i];
            // Two carets at one place do not meet, but a caret at 5 and a selection 5-9 do,
            // through the equal start. 0-5 and 5-9 only touch and stay apart.
            const bool meet = (PosLess(SelStart(cur), SelEnd(e)) && PosLess(SelStart(e), SelEnd(cur))) ||
                              (PosEqual(SelStart(cur), SelStart(e)) && (!cur.IsEmpty() || !e.IsEmpty()));
            if (!meet) {
                ++i;
                continue;
            }
            const CPointU start = PosLess(SelStart(e), SelStart(cur)) ? SelStart(e) : SelStart(cur);
            const CPointU end = PosLess(SelEnd(cur), SelEnd(e)) ? SelEnd(e) : SelEnd(cur);
            cur.m_nStartLine = start.y;
            cur.m_nStartPos = int32_t(start.x);
            cur.m_nEndLine = end.y;
            cur.m_nEndPos = int32_t(end.x);
            cur.m_nExtra = -1;
            // The next entry slides into slot i, so i is not advanced. If the erased slot lay
            // before the current entry, its index drops by one to keep naming the same selection.
            sels->erase(sels->begin() + ptrdiff_t(i));
            if (int32_t(i) < d.m_iCurSel)
                --d.m_iCurSel;
            changed = true;
        }
    }
    if (sels->empty())
        hooks.EditDeselect();
    if (changed)
        hooks.InvalidateText();
    return changed;
}

// The array must exist and the iterator must point into it. The caret and the lines are read
// first, because erasing invalidates the iterator and may leave no entry to read.
void CViewCore::SelArrayEraseItemCore(IViewCoreHooks& hooks, std::vector<CSel>::iterator it)
{
    CViewData& d = *m_pData;
    std::vector<CSel>* sels = Sels();
    const CPointU caret0 = SelCaret(sels->front());
    const int64_t first = it->m_nStartLine, last = it->m_nEndLine;
    const int32_t erased = int32_t(it - sels->begin());
    sels->erase(it);
    ForgetErased(erased);
    if (sels->empty()) {
        hooks.EditDeselect();
        hooks.SetLogicalCaret(caret0, false);
    } else {
        // A copy, because DeleteSelArray may drop the array while the entry is still needed as the
        // plain selection.
        const CSel e = sels->front();
        if (sels->size() == 1)
            DeleteSelArray();
        d.m_ptSelStart = SelStart(e);
        d.m_ptSelEnd = SelEnd(e);
        hooks.SetLogicalCaret(SelCaret(e), false);
        if (!d.m_pSelArray && e.IsEmpty())
            hooks.SetSel(false);
    }
    if (!d.m_pSelArray)
        hooks.CaretLineEdited(true);
    // The end is exclusive, so last + 1 includes the last line of the erased selection.
    hooks.LinesEdited(first, last + 1);
}

void CViewCore::ReduceSelArrayCore(IViewCoreHooks& hooks, bool bottom)
{
    std::vector<CSel>* sels = Sels();
    if (!sels || sels->empty())
        return;
    m_pData->m_iCurSel = -1;
    const size_t drop = bottom ? 0 : sels->size() - 1;
    // The caret moves to the neighbour of the entry to be dropped: of 4 entries, dropping the top
    // one (index 3) uses entry 2, and dropping the bottom one uses entry 1.
    if (sels->size() >= 2)
        hooks.SetLogicalCaret(SelCaret((*sels)[bottom ? 1 : drop - 1]), false);
    // The hook may have replaced the array; erase from the one that stands now.
    sels = Sels();
    if (!sels || sels->empty())
        return;
    SelArrayEraseItemCore(hooks, sels->begin() + ptrdiff_t(std::min(drop, sels->size() - 1)));
}

bool CViewCore::SelArrayToSelCore(IViewCoreHooks& hooks)
{
    CViewData& d = *m_pData;
    if (!d.m_pSelArray || d.m_pSelArray->size() != 1)
        return false;
    const CSel e = d.m_pSelArray->front();
    DeleteSelArray();
    d.m_iCurSel = -1;
    d.m_bBox = 0;
    // The anchor is the end opposite the caret, so later extension goes on from the caret's side.
    // Both are then cut to the line length, since an entry may reach past the end of its line.
    CPointU anchor = PosEqual(SelCaret(e), SelStart(e)) ? SelEnd(e) : SelStart(e);
    CPointU caret = SelCaret(e);
    anchor.x = std::min<int64_t>(anchor.x, m_pDoc->GetLineLength(anchor.y, false));
    caret.x = std::min<int64_t>(caret.x, m_pDoc->GetLineLength(caret.y, false));
    d.m_ptSelStart = anchor;
    d.m_ptSelEnd = caret;
    hooks.SetLogicalCaret(d.m_ptSelEnd, false);
    return true;
}

// Mode 0 without force ends the selection, after undoing a cell edit in progress. Otherwise mode 2
// selects whole lines and mode 3 a box, and the keyboard bit wins over the keep bit when
// m_nSelMode is set.
void CViewCore::SetSelTypeCore(IViewCoreHooks& hooks, unsigned type, bool force)
{
    CViewData& d = *m_pData;
    const unsigned t = type & ovModeMask;
    if (t == 0 && !force) {
        if (InCellSelMode() && d.m_bCellEdit)
            UndoCsvEditCore(hooks);
        hooks.EditDeselect();
        return;
    }
    const bool wasLine = d.m_bLine != 0;
    d.m_bLine = t == 2;
    d.m_bBox = t == 3;
    if (type & ovModeKeyboard)
        d.m_nSelMode = 1;
    else if (g_HostSettings.m_bEnableMultiSel && (type & ovModeKeep))
        d.m_nSelMode = 2;
    else
        d.m_nSelMode = 0;
    // Both end rows are covered whichever way the selection runs: from row 3 to 5 it goes from the
    // start of row 3 to the start of row 6, and from row 5 to 3 from the start of row 6 to the
    // start of row 3.
    auto selectLines = [&](int64_t v1, int64_t v2) {
        d.m_nLineSelView1 = v1;
        d.m_nLineSelView2 = v2;
        const bool down = v2 > v1;
        d.m_ptSelStart = m_pDoc->ViewToLogical({0, down ? v1 : v1 + 1}, 0x10);
        d.m_ptSelEnd = m_pDoc->ViewToLogical({0, down ? v2 + 1 : v2}, 0x10);
    };
    if (d.m_bSel == 1) {
        const int64_t v1 = m_pDoc->LogicalToView(d.m_ptSelStart, false, false).y;
        const int64_t v2 = m_pDoc->LogicalToViewLimit(d.m_ptSelEnd, true, true, false).y;
        if (d.m_bLine && !wasLine) {
            selectLines(v1, v2);
            hooks.SetSel(true);
        }
    } else {
        d.m_ptSelStart = d.m_ptSelEnd = d.m_ptLogicalCaret;
        // With nothing selected, only line mode selects at once, namely the caret's view row.
        // Other modes just set both ends to the caret.
        if (t != 2)
            return;
        const int64_t v = m_pDoc->LogicalToView(d.m_ptLogicalCaret, false, false).y;
        d.m_nLineSelView1 = d.m_nLineSelView2 = v;
        hooks.SetSel(true);
        d.m_ptSelStart = m_pDoc->ViewToLogical({0, v}, 0x10);
        d.m_ptSelEnd = m_pDoc->ViewToLogical({0, v + 1}, 0x10);
    }
    hooks.TextEdited(1);
}

bool CViewCore::AdjustColumnsOfLines(int64_t first, int64_t end, int64_t rows)
{
    const bool markdown = m_pDoc->m_pMarkdown != nullptr;
    if (m_pDoc->m_nCsvMode == 0 && !(markdown && !m_pDoc->m_pMarkdown->m_aTables.empty()))
        return false;
    if (!g_HostSettings.m_bAdjustColumnAuto && !markdown)
        return false;
    int64_t start = std::max<int64_t>(first, 0);
    int64_t stop = std::min(end, m_pDoc->GetLineCount());
    uint32_t flags = 0x43;
    if (g_HostSettings.m_bAdjustColumnVisible || markdown) {
        // The heading lines are the lines that stay on screen.
        const int64_t frozen = std::max<int64_t>(m_pDoc->m_nHeadingLines, 0);
        const int64_t top = m_pData->m_ptScroll.y + frozen;
        // Widens the range to the visible rows: with 1 heading line, scroll row 100, 40 rows and a
        // first line of 120, start becomes 101 and stop at least 142. A start within the heading
        // lines is kept.
        if (start >= frozen && top < start)
            start = top;
        stop = std::max(stop, start + rows + 1);
        flags = markdown ? 7 : 0x47;
    }
    if (stop <= start)
        return false;
    return m_pDoc->AdjustSepPos(-1, start, stop, 0x241, nullptr, flags) != 0;
}
