/*
 * Measures line text in display cells and finds where a wrapped row ends. GetTextWidth picks the
 * rule for a line: tab stops for plain text, or cell columns when LineMode finds a
 * separated-values mode or a Markdown table, where CellLineWidth counts from the last separator
 * passed. Plain runs go through GetStringWidth, which splits very long ones among pool workers and
 * adds up the parts. NextRetPosT makes a similar walk but stops at a limit of cells. TCluster
 * chooses between whole clusters and single units.
 */
#include "core/document/layout/column_measure.h"

#include "core/document/doc_core.h"
#include "core/document/layout/char_cluster.h"
#include "core/document/layout/charset_info.h"
#include "core/document/workpool/work_pool.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

inline int UnitCells(char16_t c)
{
    return c <= 0xA0 ? 1 : g_abCharWidth[c];
}

/// Cells of the character at p (cluster rule); p moves past it.
inline int ClusterStepCells(const char16_t*& p, const char16_t* end)
{
    const char16_t* e = ClusterEnd(p, end, false);
    const int cells = CCharsetInfo::ClusterCells(p, e);
    p = e;
    return cells;
}

/// Moves a split point off the inside of a cluster: past a low surrogate and the marks
/// and selectors that follow.
const char16_t* SplitPoint(const char16_t* p, const char16_t* end)
{
    // Parts are measured apart, so a split between e and U+0301 would count the mark by itself;
    // here the split moves behind the mark and the first part takes both.
    if (p < end && IsLowSurrogateUnit(*p))
        ++p;
    while (p < end && *p >= 0x0300) {
        if (IsVariationSelectorUnit(*p) || IsCombiningMark(*p))
            ++p;
        else if (p + 1 < end && IsSupplementaryVariationSelector(p[0], p[1]))
            p += 2;
        else if (IsHighSurrogateUnit(*p) && p + 1 == end)
            return end;
        else
            break;
    }
    return p;
}

// One part of a long run. The submitting thread sets the bounds before it queues the part and
// reads the result through Wait; m_mutex guards m_nResult and m_bDone. The record has to outlive
// the worker's use of it.
template <bool TCluster>
struct CWidthTask {
    const char16_t* m_begin;
    const char16_t* m_end;
    int m_nResult = 0;
    bool m_bDone = false;
    /// The pool took it (else the caller measured the part itself).
    bool m_bQueued = false;
    std::mutex m_mutex;
    std::condition_variable m_cv;

    static void Run(void* arg)
    {
        auto* task = static_cast<CWidthTask*>(arg);
        const int width = AsyncThreadGetStringWidthNormal<TCluster>(task->m_begin, task->m_end, nullptr);
        std::lock_guard<std::mutex> lock(task->m_mutex);
        task->m_nResult = width;
        task->m_bDone = true;
        // Notified with the lock held: otherwise Wait could see m_bDone, return and let the record
        // be freed before notify_one touches m_cv.
        task->m_cv.notify_one();
    }
    int Wait()
    {
        // A part no worker has taken yet runs here (it takes only its own lock).
        ov::RunQueuedWorkHere(&Run, this);
        std::unique_lock<std::mutex> lock(m_mutex);
        // Returns at once when the part ran on this thread, as Run has set m_bDone by then.
        m_cv.wait(lock, [this] { return m_bDone; });
        return m_nResult;
    }
};

/// Where a line of the document keeps its cells, for the column measures.
struct CColumnCells {
    CDocCore* m_pDoc;
    const CMarkdownRange* m_pRange;
    const CSV* m_pMode;

    // A negative index means that no separator was passed, so the position is the line start, 0.
    int32_t Pos(int32_t i) const { return i < 0 ? 0 : m_pRange ? GetCellPosAt(*m_pRange, i) : m_pDoc->GetSepPos(i); }
    int32_t Count() const { return m_pRange ? int32_t(m_pRange->m_anCellPos.size()) : m_pDoc->GetSepPosCount(); }
};

// The document's own mode comes before a Markdown table. range is set only for a table line, so
// callers tell the two apart by it; a null result means plain text.
const CSV* LineMode(CDocCore* doc, int64_t line, const CMarkdownRange*& range)
{
    range = nullptr;
    if (const CSV* mode = GetSVFromMode(doc->m_nCsvMode))
        return mode;
    if (line >= 0 && doc->m_pMarkdown) {
        range = FindRangeAt(doc->m_pMarkdown->m_aTables, line);
        if (range)
            return &CSVMarkdown;
    }
    return nullptr;
}

inline bool DelimiterAt(const char16_t* p, const char16_t* end, const CSV& mode)
{
    const int32_t n = mode.m_nDelimiterLen;
    // An empty delimiter matches at each place. CellLineWidth then steps one unit over it, while
    // NextRetPosT rules it out by its own length test.
    if (n <= 0)
        return true;
    // The first unit decides most places without a call (this runs for every unit of a row).
    if (end - p < n || *p != mode.m_szDelimiter[0])
        return false;
    return n == 1 || std::memcmp(p + 1, mode.m_szDelimiter + 1, size_t(n - 1) * sizeof(char16_t)) == 0;
}

/// The cells a line's first units [text, end) take in a separated-values mode, from the
/// column start of the cell after the last separator passed (startCell: that cell's index,
/// -1 when none is passed). The rules GetTextWidth sums a line of cells by.
template <bool TCluster>
int64_t CellLineWidth(CDocCore* doc, const CSV& mode, const char16_t* text, int32_t length, const char16_t* end,
                      int64_t line, int32_t& startCell)
{
    const bool quoting = mode.m_bAllowDelimiter || mode.m_bAllowNL;
    const char16_t escape = mode.m_bEscape ? u'\\' : char16_t(0);
    const int32_t dl = std::max(mode.m_nDelimiterLen, 0);
    int32_t cell = 0;
    // While cellEnd is 0 or more, a delimiter closes the cell only at that recorded place,
    // whatever the quotes say; quote and escape state decide only when cellEnd is negative.
    int32_t cellEnd = doc->m_bCsvCellMode ? doc->GetCellPosRight(line, 0) : -1;
    bool inQuotes = false, atStart = true, escaped = false;
    // The width since the last separator passed, whose cell's column start is added at the
    // end (-1: none passed).
    startCell = -1;
    int64_t width = 0;
    for (const char16_t* p = text; p < end;) {
        const int32_t pos = int32_t(p - text);
        const bool recorded = cellEnd >= 0 && pos == cellEnd;
        // The delimiter is matched against the whole text, so one that starts before end counts as
        // passed even if end cuts it. For "ab,cde" and five units without recorded ends, the comma
        // sets startCell to 0 and width to 0, then c and d make width 2; with separator 0 at
        // position 10, GetTextWidth returns 12.
        if (DelimiterAt(p, text + length, mode) && (recorded || (cellEnd < 0 && !inQuotes && !escaped))) {
            startCell = cell;
            width = 0;
            ++cell;
            cellEnd = doc->m_bCsvCellMode ? doc->GetCellPosRight(line, cell) : -1;
            inQuotes = escaped = false;
            atStart = true;
            p += std::max(dl, 1);
            continue;
        }
        const char16_t c = *p;
        if (inQuotes || escaped) {
            if (!escaped && c == mode.m_chQ) {
                inQuotes = false;
                // A quote right after a closing one opens again, which keeps a doubled quote
                // inside its cell: in "a""b" the b is still quoted.
                atStart = true;
            }
        } else {
            if (atStart && quoting && c == mode.m_chQ)
                inQuotes = true;
            atStart = false;
        }
        if (TCluster) {
            width += ClusterStepCells(p, text + length);
        } else {
            width += UnitCells(*p++);
            // After an escape unit the next unit has to be judged singly, so no run starts there.
            if (dl > 0 && escape != c) {
                // The units up to the next separator, quote or escape unit (or recorded
                // cell end) change no state but the cell's start: summed in one pass.
                const char16_t d0 = mode.m_szDelimiter[0], q = mode.m_chQ;
                const char16_t* stop = cellEnd >= 0 && cellEnd > pos ? std::min(end, text + cellEnd) : end;
                const char16_t* from = p;
                while (p < stop && *p != d0 && *p != q && (escape == 0 || *p != escape))
                    width += UnitCells(*p++);
                // An empty run leaves atStart alone, so a quote that directly follows a closing
                // one can still open again.
                if (p > from && !inQuotes)
                    atStart = false;
            }
        }
        escaped = escape != 0 && p[-1] == escape;
    }
    return width;
}

}  // namespace

template <bool TCluster>
int GetStringWidthNormal(const char16_t* begin, const char16_t* end)
{
    int64_t width = 0;
    const char16_t* p = begin;
    if (!TCluster) {
        for (; p < end; ++p)
            width += UnitCells(*p);
        return int(width);
    }
    while (p < end) {
        // Runs of units below U+0300 in blocks; the unit before a higher one goes through
        // the cluster rule so that a following mark joins it.
        while (end - p > 8 && p[8] < 0x0300) {
            // Of 20 low units two blocks take 16 and single steps the last 4. With exactly 8 units
            // left no block is taken, because p[8] would lie at end.
            bool low = true;
            for (int i = 0; i < 8; ++i)
                low &= p[i] < 0x0300;
            if (!low)
                break;
            for (int i = 0; i < 8; ++i)
                width += UnitCells(p[i]);
            p += 8;
        }
        if (p < end)
            width += ClusterStepCells(p, end);
    }
    return int(width);
}

// The form a pool worker runs. When CallCatchNoMemory reports failure the part counts 0, and Run
// still marks it done, so Wait does not hang.
template <bool TCluster>
int AsyncThreadGetStringWidthNormal(const char16_t* begin, const char16_t* end, void* /*context*/)
{
    int result = 0;
    auto body = [&] { result = GetStringWidthNormal<TCluster>(begin, end); };
    return ov::CallCatchNoMemory(body) ? result : 0;
}

template <bool TCluster>
int GetStringWidth(const char16_t* begin, const char16_t* end)
{
    const int64_t units = end - begin;
    const int threads = std::clamp(g_nMaxThread, 1, 1024);
    if (threads <= 1 || units < 262144)
        return GetStringWidthNormal<TCluster>(begin, end);
    // One part more than the full 262144-unit stretches, at most one per thread: 1000000 units
    // with 8 threads give 3 + 1 = 4 parts of 250000.
    const int64_t parts = std::min<int64_t>(units * 2 / 524288 + 1, threads);
    if (parts <= 1)
        return GetStringWidthNormal<TCluster>(begin, end);
    const int64_t partLen = units / parts;
    // Every part's record is made before the first is queued: memory running out while
    // making one must not free records that workers already use.
    std::unique_ptr<CWidthTask<TCluster>[]> tasks(new (std::nothrow) CWidthTask<TCluster>[size_t(parts - 1)]);
    if (!tasks)
        return GetStringWidthNormal<TCluster>(begin, end);
    const char16_t* p = begin;
    int64_t width = 0;
    for (int64_t i = 0; i + 1 < parts; ++i) {
        const char16_t* partEnd = SplitPoint(std::min(p + partLen, end), end);
        CWidthTask<TCluster>& task = tasks[size_t(i)];
        task.m_begin = p;
        task.m_end = partEnd;
        // A part the pool refuses is measured here and stays unqueued; nobody would set its
        // m_bDone, so it must not be waited for.
        if (ov::SubmitWork(&CWidthTask<TCluster>::Run, &task))
            task.m_bQueued = true;
        else
            width += GetStringWidthNormal<TCluster>(p, partEnd);
        p = partEnd;
    }
    // The caller measures the last part, which includes the remainder of the division, while
    // workers may still be busy with the others.
    width += GetStringWidthNormal<TCluster>(p, end);
    // Each queued part has to be finished before the return, because workers write into tasks,
    // which is freed there.
    for (int64_t i = 0; i + 1 < parts; ++i)
        if (tasks[size_t(i)].m_bQueued)
            width += tasks[size_t(i)].Wait();
    return int(width);
}

// Answers true in doubt: for a line out of range such as -1, for a record without text, and for
// any value but 1 in bits 2 and 3 of the flags. Flags of 0x05 give false here, and their low two
// bits rule out clusters in LineNeedsClusterWidth.
bool LineMayHaveTab(const CDocCore* doc, int64_t line)
{
    if (line < 0 || line >= doc->GetLineCount())
        return true;
    const CStrLine* rec = doc->RecordAt(line);
    return !rec->m_pText || ((rec->m_pText->m_byCharFlags >> 2) & 3) != 1;
}

bool LineNeedsClusterWidth(const CDocCore* doc, int64_t line)
{
    if (line < 0 || line >= doc->GetLineCount())
        return true;
    const CStrLine* rec = doc->RecordAt(line);
    // With both checks off, a line not marked as changed that lies in the source file, or belongs
    // to a document with no open file, gets false without a look at its character flags.
    if (!doc->m_bCheckChars && !doc->m_bCheckCharsForced && (rec->m_wFlags & LineFlag::Changed) == 0 &&
        (!doc->m_File.IsOpen() || rec->InSourceFile()))
        return false;
    return !rec->m_pText || (rec->m_pText->m_byCharFlags & 3) != 1;
}

template <bool TCluster>
int GetTextWidth(CDocCore* doc, const char16_t* text, int32_t length, int32_t column, int64_t line)
{
    if (column <= 0)
        return 0;
    // Columns past the end of the text are virtual space of one cell each: length 5 and column 8
    // measure five units and add 3.
    const int32_t index = std::min(length, column);
    const int over = column > length ? column - length : 0;
    const char16_t* end = text + index;
    const CMarkdownRange* range = nullptr;
    const CSV* mode = LineMode(doc, line, range);
    if (!mode) {
        // Beyond this limit the column itself is the answer: tabs and wide characters count as one
        // cell and the text is not scanned.
        if (g_bAssumeFixedWidthFont && column > g_nDisableCalcColor)
            return column;
        if (!LineMayHaveTab(doc, line))
            return GetStringWidth<TCluster>(text, end) + over;
        const int tab = doc->GetConfigTabSpace();
        int64_t width = 0;
        const char16_t* p = text;
        for (;;) {
            const char16_t* t = wmemchr_fast(p, u'\t', (unsigned long)(end - p));
            width += GetStringWidth<TCluster>(p, t ? t : end);
            if (!t)
                break;
            // Moves to the next tab stop, a full tab on when already at one: with tab 4, width 5
            // becomes 8 and 8 becomes 12.
            width = width - width % tab + tab;
            p = t + 1;
        }
        return int(width + over);
    }
    int32_t startCell = -1;
    const int64_t width = CellLineWidth<TCluster>(doc, *mode, text, length, end, line, startCell);
    if (startCell >= 0)
        return int(width + CColumnCells{doc, range, mode}.Pos(startCell) + over);
    return int(width + over);
}

// Does the cell branch of GetTextWidth but leaves the position of startCell for the caller to add.
// False means plain text or a Markdown table, which are not measured here; a column of 0 or less
// gives true with startCell -1 and since 0.
template <bool TCluster>
bool GetTextWidthParts(CDocCore* doc, const char16_t* text, int32_t length, int32_t column, int64_t line,
                       int32_t& startCell, int64_t& since)
{
    startCell = -1;
    since = 0;
    const CMarkdownRange* range = nullptr;
    const CSV* mode = LineMode(doc, line, range);
    if (!mode || range)
        return false;
    if (column <= 0)
        return true;
    const int32_t index = std::min(length, column);
    since = CellLineWidth<TCluster>(doc, *mode, text, length, text + index, line, startCell) +
            (column > length ? column - length : 0);
    return true;
}

// The template bodies live in this source file, so callers elsewhere link against these
// instantiations; a changed signature has to be changed here too.
template int GetStringWidth<true>(const char16_t*, const char16_t*);
template int GetStringWidth<false>(const char16_t*, const char16_t*);
template int GetStringWidthNormal<true>(const char16_t*, const char16_t*);
template int GetStringWidthNormal<false>(const char16_t*, const char16_t*);
template int AsyncThreadGetStringWidthNormal<true>(const char16_t*, const char16_t*, void*);
template int AsyncThreadGetStringWidthNormal<false>(const char16_t*, const char16_t*, void*);
template int GetTextWidth<true>(CDocCore*, const char16_t*, int32_t, int32_t, int64_t);
template int GetTextWidth<false>(CDocCore*, const char16_t*, int32_t, int32_t, int64_t);
template bool GetTextWidthParts<true>(CDocCore*, const char16_t*, int32_t, int32_t, int64_t, int32_t&, int64_t&);
template bool GetTextWidthParts<false>(CDocCore*, const char16_t*, int32_t, int32_t, int64_t, int32_t&, int64_t&);

namespace {

/// True when the character at p may not begin a row and joins the row before it.
template <bool TCluster>
bool JoinsRowBefore(const CCharsetInfo& info, const char16_t* p)
{
    const char16_t c = *p;
    // Tabs and surrogates may begin a row, so they are ruled out before the zero-width test.
    if (c == u'\t' || IsSurrogateUnit(c))
        return false;
    if (info.m_bProportional && info.m_pfWidthTable[c] == 0.0f)
        return true;
    return TCluster && (IsVariationSelectorUnit(c) || IsCombiningMark(c));
}

// Returns how many units of text go into a row of limit cells, counting from startCol. The walk
// goes on until count reaches the limit, also takes in characters that may not begin a row, and
// gives the last character back if count overran. In flags, 1 stops at the limit even inside an
// overflowing cell, and 2 keeps the character that overran.
template <bool TCluster>
int64_t NextRetPosT(CDocCore* doc, const char16_t* text, const char16_t* end, int32_t limit, uint32_t flags,
                    int32_t* remain, int32_t startCol, int64_t line)
{
    const CCharsetInfo& info = doc->m_CharsetInfo;
    const CMarkdownRange* range = nullptr;
    const CSV* mode = LineMode(doc, line, range);
    const int tab = doc->GetConfigTabSpace();
    int64_t count = startCol;
    const char16_t* p = text;
    bool ended = false;
    auto measure = [&](bool inCells) {
        const char16_t c = *p;
        // Tab stops apply to plain text only; inside cells a tab counts as one cell like other
        // narrow units.
        if (c == u'\t' && !inCells) {
            count = tab * (count / tab) + tab;
            ++p;
        } else if (TCluster && (c >= 0x0300 || (p + 1 < end && p[1] >= 0x0300))) {
            count += ClusterStepCells(p, end);
        } else {
            count += UnitCells(c);
            ++p;
        }
    };
    if (!mode) {
        for (;;) {
            if (p >= end) {
                ended = true;
                break;
            }
            if (count >= limit && !JoinsRowBefore<TCluster>(info, p))
                break;
            measure(false);
        }
    } else {
        const CColumnCells cells{doc, range, mode};
        const int32_t sepCount = cells.Count();
        const bool quoting = mode->m_bAllowDelimiter && !mode->m_bEscape;
        const char16_t escape = mode->m_bEscape ? u'\\' : char16_t(0);
        const bool cellMode = doc->m_bCsvCellMode != 0 && !range;
        int32_t cell = 0;
        int32_t cellEnd = cellMode ? doc->GetCellPosRight(line, 0) : -1;
        bool inQuotes = false, atStart = true, escaped = false;
        for (;;) {
            if (p >= end) {
                ended = true;
                break;
            }
            if (count >= limit && !JoinsRowBefore<TCluster>(info, p)) {
                // A cell whose text has outgrown its column does not end the row, since its
                // separator sets count back. With limit 12 and separator 0 at position 10, a first
                // cell of 15 units is walked to its end, count returns to 10, and the next cell
                // still gets 2 cells of this row.
                const bool overflowing = cell < sepCount && count >= cells.Pos(cell);
                if ((flags & 1) || !overflowing)
                    break;
            }
            const int32_t pos = int32_t(p - text);
            if (DelimiterAt(p, end, *mode) && mode->m_nDelimiterLen > 0 &&
                ((cellEnd >= 0 && pos == cellEnd) || (cellEnd < 0 && !inQuotes && !escaped))) {
                // Separators past the recorded ones reuse the last position: with 3 recorded, the
                // sixth takes that of index 2.
                count = sepCount == 0 ? 0 : cells.Pos(std::min(cell, sepCount - 1));
                ++cell;
                cellEnd = cellMode ? doc->GetCellPosRight(line, cell) : -1;
                inQuotes = escaped = false;
                atStart = true;
                p += mode->m_nDelimiterLen;
                continue;
            }
            const char16_t c = *p;
            if (inQuotes) {
                if (!escaped && c == mode->m_chQ) {
                    inQuotes = false;
                    atStart = true;
                }
            } else {
                if (!escaped && atStart && quoting && c == mode->m_chQ)
                    inQuotes = true;
                atStart = false;
            }
            measure(true);
            escaped = escape != 0 && p[-1] == escape;
        }
    }
    const int64_t n = p - text;
    int64_t result = n;
    // Nine narrow characters and a wide one reach 11 cells for a limit of 10, so the result is 9,
    // or 10 with flag 2. Without that flag, a first character wider than the limit gives 0, and a
    // caller going row by row has to allow for it.
    if (count > limit && !(flags & 2) && n > 0)
        result = TCluster ? PrevCharCluster(text, p) - text : n - 1;
    // Free cells are reported only when the text ran out: limit 80 with count 30 leaves 50, while
    // a row ended by the limit reports 0.
    if (remain)
        *remain = ended ? int32_t(std::max<int64_t>(limit - count, 0)) : 0;
    return result;
}

}  // namespace

int64_t NextRetPosUnicode(CDocCore* doc, const char16_t* text, const char16_t* end, int32_t limit, uint32_t flags,
                          int32_t* remain, int32_t startCol, int64_t line)
{
    return NextRetPosT<true>(doc, text, end, limit, flags, remain, startCol, line);
}

// Counts and steps back by single units, so it suits text in which no character takes more than
// one.
int64_t NextRetPosFixed(CDocCore* doc, const char16_t* text, const char16_t* end, int32_t limit, uint32_t flags,
                        int32_t* remain, int32_t startCol, int64_t line)
{
    return NextRetPosT<false>(doc, text, end, limit, flags, remain, startCol, line);
}
