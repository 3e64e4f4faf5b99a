// Outline folding: node and fold-state queries, collapse and expand commands, fold-state
// bytes for saving and restoring, and the numbering passes that turn levels and collapsed
// bits (and the alignment rows of a compare) into hidden flags and first view lines.

#include "core/document/doc_core.h"
#include "core/document/layout/record_walk.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/lines/str_line_array_impl.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>

namespace {

// The level takes bits 56 to 60 of m_qwWrap, so it runs from 0 to 31. The two collapsed bits sit
// directly above it, and SetBit changes one without touching the level or the other.
constexpr uint64_t LevelShift = 56;
constexpr uint64_t LevelMask = uint64_t(0x1F) << LevelShift;
constexpr uint64_t BarCollapsedBit = uint64_t(1) << 61;
constexpr uint64_t CollapsedBit = uint64_t(1) << 62;
constexpr uint32_t NotifyExpanding = 8;
constexpr uint32_t NotifyExpanded = 2;
constexpr uint64_t FoldStateChanged = uint64_t(1) << 27;

inline int LevelOf(const CStrLine& r) { return int((r.m_qwWrap & LevelMask) >> LevelShift); }
inline bool CollapsedOf(const CStrLine& r) { return (r.m_qwWrap & CollapsedBit) != 0; }
inline void SetBit(CStrLine& r, uint64_t bit, bool on) { r.m_qwWrap = on ? r.m_qwWrap | bit : r.m_qwWrap & ~bit; }

}  // namespace

// ---- Queries.

int CDocCore::OutlineLineType(int64_t line) const
{
    // Gives 0 for a line that is no node, 1 for an expanded node and 2 for a collapsed one. A node
    // is a line whose next line has a deeper level, so the last logical line is never one.
    if (IsSmall() || line < 0 || line + 1 >= GetLogicalLines())
        return 0;
    const CStrLine* rec = RecordAt(line);
    const CStrLine* next = RecordAt(line + 1);
    if (!rec || !next || LevelOf(*next) <= LevelOf(*rec))
        return 0;
    return CollapsedOf(*rec) ? 2 : 1;
}

bool CDocCore::IsLineCollapsed(int64_t line) const
{
    return (GetLineCollapsedByte(line) & 1) != 0;
}

bool CDocCore::IsLineBarCollapsed(int64_t line) const
{
    return (GetLineCollapsedByte(line) & 2) != 0;
}

bool CDocCore::IsHiddenRange(int64_t first, int64_t last) const
{
    // Both ends are inclusive and clipped to the logical lines; a range that is empty after
    // clipping gives false.
    const int64_t from = std::max<int64_t>(first, 0);
    const int64_t to = std::min(last, GetLogicalLines() - 1);
    for (int64_t i = from; i <= to; ++i)
        if (const CStrLine* rec = RecordAt(i); rec && (rec->m_byFlags & LINE_HIDDEN))
            return true;
    return false;
}

uint8_t CDocCore::GetLineCollapsedByte(int64_t line) const
{
    if (IsSmall() || line < 0 || line >= GetLogicalLines())
        return 0;
    const CStrLine* rec = RecordAt(line);
    if (!rec)
        return 0;
    // Bit 0 is the collapsed state and bit 1 the bar state, so a line with both gives 3.
    // SetLineCollapsedByte reads the same layout.
    return uint8_t((CollapsedOf(*rec) ? 1 : 0) | ((rec->m_qwWrap & BarCollapsedBit) ? 2 : 0));
}

void CDocCore::SetLineCollapsedByte(int64_t line, uint8_t byte) const
{
    // Changes the two state bits alone. Hidden flags and view lines keep their values until a
    // numbering pass runs.
    if (IsSmall() || line < 0 || line >= GetLogicalLines())
        return;
    if (CStrLine* rec = RecordAt(line)) {
        SetBit(*rec, CollapsedBit, (byte & 1) != 0);
        SetBit(*rec, BarCollapsedBit, (byte & 2) != 0);
    }
}

// ---- Commands.

void CDocCore::OutlineCollapseAll(int level, int64_t first, int64_t last)
{
    // Bit 0 of m_bReading refuses the command, as does an outline that no outline pass has
    // numbered yet.
    if (IsSmall() || (m_bReading.load(std::memory_order_acquire) & 1) || !m_bOutlineReady)
        return;
    NotifyViews(NotifyExpanding);
    const int64_t count = GetLogicalLines();
    if (last == -1)
        last = count;
    const int64_t end = std::min(last, count);
    const int64_t from = std::max<int64_t>(first, 0);
    // One sweep with the record before as the node under decision and this one as its
    // first child.
    CStrLine* node = nullptr;
    if (from < end)
        WalkRecords<32>(m_aLines, from, std::min(end + 1, count), [&](CStrLine& r, int64_t i) {
            // The child must lie inside the range too: a node on line last - 1 is not collapsed on
            // account of a child at last.
            if (node && i < last && LevelOf(r) > LevelOf(*node) && (level < 0 || LevelOf(*node) >= level))
                SetBit(*node, CollapsedBit, true);
            node = nullptr;
            if (i < end) {
                // Cleared when the line is read and set again, if due, when the next line is read,
                // so the clearing can't undo a decision.
                if (level >= 0)
                    SetBit(r, CollapsedBit, false);
                node = &r;
            }
            return true;
        });
    // The sweep changed collapsed bits only; this turns them into hidden flags and view lines
    // before the views hear of the end.
    ReCalcOutline();
    GetObserver()->OnOutlineChanged(1, 0, level < 0 ? 0 : level);
    NotifyViews(NotifyExpanded);
}

void CDocCore::OutlineExpandAll(int64_t first, int64_t last)
{
    if (IsSmall() || (m_bReading.load(std::memory_order_acquire) & 1) || !m_bOutlineReady)
        return;
    NotifyViews(NotifyExpanding);
    const int64_t count = GetLogicalLines();
    const int64_t end = last == -1 ? count : std::min(last, count);
    // Clears the collapsed bit on every line of the range, node or not, and leaves the bar bit
    // alone. As in OutlineCollapseAll, a last of -1 means up to the end.
    for (int64_t i = std::max<int64_t>(first, 0); i < end; ++i)
        if (CStrLine* rec = RecordAt(i))
            SetBit(*rec, CollapsedBit, false);
    ReCalcOutline();
    GetObserver()->OnOutlineChanged(1, 0, -1);
    NotifyViews(NotifyExpanded);
}

bool CDocCore::OutlineExpandLine(int64_t line, int mode, bool notify)
{
    if (IsSmall() || (m_bReading.load(std::memory_order_acquire) & 1) || !g_HostSettings.m_bShowOutline)
        return false;
    if (notify)
        NotifyViews(NotifyExpanding);
    const int type = OutlineLineType(line);
    if (type == 0)
        return false;
    const bool collapsed = type == 2;
    // Mode -1 only collapses and mode 1 only expands, so a node already in the wanted state gives
    // false. Other modes toggle.
    if ((mode == -1 && collapsed) || (mode == 1 && !collapsed))
        return false;
    // The record is not null here, since a type other than 0 means OutlineLineType has read it.
    SetBit(*RecordAt(line), CollapsedBit, !collapsed);
    // Without notify the hidden flags and view lines stay as they were, so a caller that changes
    // several nodes can renumber once at the end.
    if (notify) {
        ReCalcOutline();
        NotifyViews(NotifyExpanded);
    }
    GetObserver()->OnOutlineChanged(2, line, collapsed ? 0 : 1);
    return true;
}

void CDocCore::EnsureOutlineVisible(CPointU pos)
{
    if ((m_bReading.load(std::memory_order_acquire) & 1) || IsSmall() || !g_HostSettings.m_bShowOutline ||
        pos.y < 0)
        return;
    const int64_t target = pos.y;
    int64_t i = target;
    int64_t last = -1;
    while (i >= 0) {
        const CStrLine* rec = i < GetLineCount() ? RecordAt(i) : nullptr;
        if (!rec)
            return;
        if (rec->m_byFlags & LINE_HIDDEN) {
            --i;
            continue;
        }
        // Meeting the line just expanded again means that opening it did not reveal the target;
        // without this test the loop would not end.
        if (i == target || i == last)
            return;
        // Passes notify as true because the next round reads hidden flags, which only the
        // renumbering updates.
        OutlineExpandLine(i, 1, true);
        last = i;
        i = target;
    }
}

void CDocCore::GetOutlineRange(int64_t first, int64_t last, std::vector<uint8_t>& bytes) const
{
    if (!g_HostSettings.m_bShowOutline && !const_cast<CDocCore*>(this)->GetObserver()->IsFoldStateWanted())
        return;
    if (IsSmall() || last < first)
        return;
    // Appends to what bytes already holds, one byte per line of the half-open range [first, last).
    const size_t need = bytes.size() + size_t(last - first);
    if (bytes.capacity() < need)
        bytes.reserve(need);
    for (int64_t i = first; i < last; ++i)
        bytes.push_back(GetLineCollapsedByte(i));
}

void CDocCore::CollapseArray(int64_t first, const std::vector<uint8_t>& bytes, bool notify) const
{
    if (bytes.empty())
        return;
    IDocObserver* observer = const_cast<CDocCore*>(this)->GetObserver();
    if (!g_HostSettings.m_bShowOutline && !observer->IsFoldStateWanted())
        return;
    if (IsSmall())
        return;
    // Byte k goes to line first + k, the order GetOutlineRange writes; bytes for lines outside the
    // document are ignored by the setter.
    for (size_t k = 0; k < bytes.size(); ++k)
        SetLineCollapsedByte(first + int64_t(k), bytes[k]);
    if (notify)
        observer->OnRedrawLines(first, first + int64_t(bytes.size()), FoldStateChanged);
}

// ---- Numbering passes.

void CDocCore::ReCalcOutlineLoop(bool outline, bool wrap, bool compare)
{
    size_t firstDiff = m_aDiffInfo.size();
    if (compare) {
        for (size_t k = 0; k < m_aDiffInfo.size(); ++k)
            if (m_aDiffInfo[k].m_nSpaceRows != 0) {
                firstDiff = k;
                break;
            }
    }
    // Compare is tested before wrap: when both are set, the pass counts alignment rows and takes
    // each line as one row.
    if (compare)
        outline ? ReCalcOutlineLoopT2<true, true, false>(firstDiff) : ReCalcOutlineLoopT2<true, false, false>(firstDiff);
    else if (wrap)
        outline ? ReCalcOutlineLoopT2<false, true, true>(firstDiff) : ReCalcOutlineLoopT2<false, false, true>(firstDiff);
    else
        outline ? ReCalcOutlineLoopT2<false, true, false>(firstDiff) : ReCalcOutlineLoopT2<false, false, false>(firstDiff);
}

namespace {

/// The first record after k with alignment rows; size() when none is left.
size_t NextRowsRecord(const std::vector<CDiffInfo>& diff, size_t k)
{
    // Record k itself is tested first, so a caller moving on passes k + 1.
    while (k < diff.size() && diff[k].m_nSpaceRows == 0)
        ++k;
    return k;
}

/// The line of diff record k clipped to count; count when k is past the end.
int64_t DiffLine(const std::vector<CDiffInfo>& diff, size_t k, int64_t count)
{
    return k < diff.size() ? std::clamp<int64_t>(diff[k].m_yLine, 0, count) : count;
}

/// Outline-aware pass over records of TBytes bytes: hidden flags by the fold rule and
/// first view lines, with alignment rows (TCompare) or wrapped rows (TWrap) counted.
template <bool TCompare, bool TWrap, uint32_t TBytes>
int64_t OutlinePass(const CDocCore& doc, const std::vector<CDiffInfo>& diff, size_t k, int64_t count)
{
    int64_t rows = 0;
    bool inside = false;
    int head = 0;
    int64_t diffLine = TCompare ? DiffLine(diff, k, count) : count;
    // The look-ahead of a visible line at the next line is done when that line is read,
    // so every record is read once.
    bool prevVisible = false;
    bool prevCollapsed = false;
    int prevLevel = 0;
    WalkRecords<TBytes>(doc.m_aLines, 0, count, [&](CStrLine& r, int64_t i) {
        const int level = TBytes == 32 ? LevelOf(r) : 0;
        // A deeper line after a visible one makes that one a node, and its state decides afresh.
        // This also ends an earlier fold, so inside may stay set after the walk has left it.
        if (prevVisible && level > prevLevel) {
            inside = prevCollapsed;
            if (inside)
                head = prevLevel;
        }
        if constexpr (TCompare) {
            // Alignment rows come before their line, so they are added first. Several records may
            // name one line, hence the loop.
            while (diffLine <= i) {
                rows += diff[k].m_nSpaceRows;
                k = NextRowsRecord(diff, k + 1);
                diffLine = DiffLine(diff, k, count);
            }
        }
        if (inside && level > head) {
            r.m_byFlags = uint8_t(r.m_byFlags | LINE_HIDDEN);
            // A hidden line takes the last row counted so far, which keeps the numbers in
            // ascending order for the bisection that searches them. The first line is never
            // hidden, so rows is at least 1 here.
            r.SetViewLine(uint64_t(rows - 1));
            prevVisible = false;
            return true;
        }
        r.m_byFlags = uint8_t(r.m_byFlags & ~LINE_HIDDEN);
        r.SetViewLine(uint64_t(rows));
        // Small records keep no rows: one each.
        if constexpr (TWrap && TBytes == 32)
            rows += r.GetLines2(&doc);
        else
            rows += 1;
        prevVisible = true;
        prevLevel = level;
        prevCollapsed = TBytes == 32 && CollapsedOf(r);
        return true;
    });
    return rows;
}

/// Writes base + (i - first) to the lines of [first, end), on the parallel loop for long
/// segments; all 40 bits every time, so no high byte of an earlier numbering survives.
template <uint32_t TBytes>
void NumberSegment(const CStrLineArray& array, int64_t first, int64_t end, int64_t base)
{
    const int64_t n = end - first;
    if (n <= 0)
        return;
    auto number = [&](int64_t from, int64_t to) {
        WalkRecords<TBytes>(array, from, to, [&](CStrLine& r, int64_t i) {
            r.SetViewLine(uint64_t(base + (i - first)));
            return true;
        });
    };
    // Each number depends on the line index alone and the blocks do not overlap, so they can run
    // in any order. With n = 10 and block = 4 there are 3 blocks, the last clipped to 2 lines.
    const int64_t block = ov::detail::RecordPassBlock(n);
    if (g_nMaxThread < 2 || n < ov::detail::ParallelRecordPassLines || block == 0) {
        number(first, end);
        return;
    }
    const int64_t blocks = (n + block - 1) / block;
    ParallelSortDetail::ParallelFor<int64_t>(blocks, 1, [&](int64_t b) {
        const int64_t from = first + b * block;
        number(from, std::min(from + block, end));
    });
}

template <uint32_t TBytes>
int64_t ComparePass(const CDocCore& doc, const std::vector<CDiffInfo>& diff, size_t k, int64_t count)
{
    int64_t base = 0;
    int64_t start = 0;
    int64_t end = DiffLine(diff, k, count);
    for (;;) {
        NumberSegment<TBytes>(doc.m_aLines, start, end, base);
        const int64_t next = base + (end - start);
        if (end >= count)
            return next;
        // Every record of the diff line adds its rows (a sorted array has one).
        int64_t spaceRows = 0;
        // Passes over every record at or before this line, so the next end lies beyond it and the
        // outer loop advances.
        while (k < diff.size() && DiffLine(diff, k, count) <= end) {
            spaceRows += diff[k].m_nSpaceRows;
            k = NextRowsRecord(diff, k + 1);
        }
        const int64_t diffView = next + spaceRows;
        doc.RecordAt(end)->SetViewLine(uint64_t(diffView));
        base = diffView + 1;
        start = end + 1;
        end = DiffLine(diff, k, count);
    }
}

}  // namespace

// Numbers all records in the way the flags choose and stores the total of view rows. Only the
// outline branch writes hidden flags; the others set view lines alone.
template <bool TCompare, bool TOutline, bool TWrap>
void CDocCore::ReCalcOutlineLoopT2(size_t firstDiff)
{
    const int64_t count = GetLineCount();
    int64_t rows = 0;
    if constexpr (TOutline) {
        rows = IsSmall() ? OutlinePass<TCompare, TWrap, 24>(*this, m_aDiffInfo, firstDiff, count)
                         : OutlinePass<TCompare, TWrap, 32>(*this, m_aDiffInfo, firstDiff, count);
        // From here on OutlineCollapseAll and OutlineExpandAll accept work.
        m_bOutlineReady = true;
        m_bOutlineHides = true;
    } else if constexpr (TCompare) {
        rows = IsSmall() ? ComparePass<24>(*this, m_aDiffInfo, firstDiff, count)
                         : ComparePass<32>(*this, m_aDiffInfo, firstDiff, count);
    } else if (TWrap && !IsSmall()) {
        WalkRecords<32>(m_aLines, 0, count, [&](CStrLine& r, int64_t) {
            r.SetViewLine(uint64_t(rows));
            rows += r.GetLines2(this);
            return true;
        });
    } else {
        auto identity = [&](CStrLine& r, int64_t i) {
            r.SetViewLine(uint64_t(i));
            return true;
        };
        IsSmall() ? WalkRecords<24>(m_aLines, 0, count, identity) : WalkRecords<32>(m_aLines, 0, count, identity);
        rows = count;
    }
    m_nViewLines.store(rows, std::memory_order_relaxed);
}
