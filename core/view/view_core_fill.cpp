// The auto fill command: a destination filled from a source of cells, a box, a
// multi-selection or one line's text, strip by strip (a column, a row, a box, a line),
// each strip reading its examples, choosing copy or series and calling the writer; the
// fill handle's drag and double click; and the source corners when a drag begins.
//
// One frame holds the whole fill: the old text of the block is copied once, the column
// writers take their lines of that copy instead of copying again, and the fill is one undo
// step (the selection record, then the block). A failure or an empty fill puts the old
// text back, removes the lines the fill added and leaves the history as it was.

#include "core/csv/scan.h"
#include "core/document/cells/cell_scan.h"
#include "core/document/cells/line_text_read.h"
#include "core/document/cells/column_layout_step.h"
#include "core/document/convert/record_cuts.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/history/range_text.h"
#include "core/document/range_rewrite.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/clock.h"
#include "core/runtime/platform/locks.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/view/fill_command.h"
#include "core/view/fill_series.h"
#include "core/view/view_core.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

/// The auto fill's progress title (a string id).
constexpr uint32_t FillProgressTitle = 541;

/// Whether the mode's quoted cells may hold line breaks: only then may a record run over
/// several lines (the layout reads every line of another mode as a row of its own).
bool RecordsMayRunOverLines(const CSV& mode) { return CsvKindOf(mode) == ECsvKind::Quote && mode.m_bAllowNL; }

/// Whether a record running over several lines reaches a line of [first, end): 0 when none
/// does, FillRecordOverLines when one does; 0x80004004 when the user stopped the walk (it
/// shows the document's edit progress, with Stop, when it reads FillRecordCheckProgressLines
/// lines or more, those it reads above first for a record that starts there among them);
/// the source file's status when it changed on disk meanwhile, the words of an unreadable
/// line's status as the other checks of records tell it, 0x8007000E when memory ran out.
ov::HRESULT CheckRecordsOverLines(CDocCore& doc, const CSV& mode, int64_t first, int64_t end)
{
    const int64_t from = std::max<int64_t>(first - std::max(mode.m_nLinesCell, 1), 0);
    CDocProgress* progress = end - from >= FillRecordCheckProgressLines ? doc.m_pEditProgress : nullptr;
    if (progress) {
        progress->Begin(FillProgressTitle, nullptr, true, false, false);
        progress->Start(ColumnProgressEveryLines, end - from, ColumnProgressMessage, false);
    }
    // What the walk read is trusted only when the file read in place did not change.
    const CSourceWatch watch(doc);
    (void)TakeLineReadFailure();  // a note left by an older read is not this walk's
    bool overLines = false;
    ov::HRESULT walked = 0;
    auto walk = [&] {
        walked = ov::conv1::WalkRecordSpans(doc, mode, first, end, progress, [&](int64_t, int64_t) {
            overLines = true;
            return false;
        });
    };
    if (!ov::CallCatchNoMemory(walk))
        walked = FillNoMemory;
    if (progress)
        progress->End();
    if (const ov::HRESULT changed = watch.Check(); changed < 0)
        return changed;
    if (walked == ov::E_FAIL) {
        // A line that could not be read: its cause in words.
        const ov::HRESULT cause = LineUnreadStatus(doc);
        return cause == ov::E_FAIL && doc.UsesTempFile() ? ov::E_LINE_FILE_UNREADABLE : cause;
    }
    if (walked < 0)
        return walked;
    return overLines ? ov::HRESULT(FillRecordOverLines) : 0;
}

constexpr uint32_t FillKnownFlags = 0x707;
constexpr uint32_t FillStripFlags = 0x607;
/// Records of the fill's one undo step besides its selection and the lines it adds, at the
/// least: the block's change marks (one run at least; lines of mixed marks or hidden lines
/// take more), its old text and its new extent.
constexpr uint64_t FillBlockRecords = 3;
/// Caret flags of the selection put back over the source and the filled text.
constexpr unsigned FillCaretFlags = 0x41;

struct CRect {
    int64_t left, top, right, bottom;
    bool operator==(const CRect&) const = default;
};

CRect Normalise(CPointU a, CPointU b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

/// The characters of line y between view columns left and right, clamped to the line.
std::pair<int32_t, int32_t> SideOf(CDocCore& doc, int64_t y, int64_t left, int64_t right)
{
    int32_t from = 0, to = 0;
    doc.GetSelBoxSub(y, int32_t(left), int32_t(right), &from, &to, false);
    const int32_t len = doc.GetLineLength(y, true);
    from = std::clamp(from, 0, len);
    to = std::clamp(to, from, len);
    return {from, to};
}

/// The position of view column `column` on a line, as a box selection's end takes it.
CPointU BoxPos(CDocCore& doc, int64_t line, int64_t column)
{
    int32_t from = 0, to = 0;
    doc.GetSelBoxSub(line, int32_t(column), int32_t(column), &from, &to, true);
    return CPointU{from, line};
}

/// The view as the fill found it, put back when the fill is rolled back.
struct CFillViewBefore {
    uint8_t bSel, bBox;
    CPointU selStart, selEnd, caret, cellAnchor, cell;
    bool hadSels;
    std::vector<CSel> sels;
};

}  // namespace

bool FillCellFull(const CSV& mode, const char16_t* text, int32_t len, int32_t column)
{
    const ECsvKind kind = CsvKindOf(mode);
    if (kind != ECsvKind::Escape && mode.m_nDelimiterLen == 1 && column >= 0) {
        // Cells split at every separator: the separators and quotes of each 64 units by
        // the match masks. The cell's start, once the separators before it are passed, and
        // its end at the next separator (-1 while not seen).
        const bool quoted = kind == ECsvKind::Quote;
        int32_t passed = 0, start = column == 0 ? 0 : -1, end = -1;
        bool split = true;
        for (int32_t at = 0; at < len; at += 64) {
            uint64_t quotes = 0;
            uint64_t seps = MatchMask2W(text + at, text + len, mode.m_szDelimiter[0], mode.m_chQ, quotes);
            if (quoted && quotes != 0) {
                split = false;  // a quote may open a quoted cell: the scanner decides
                break;
            }
            for (; seps != 0 && end < 0; seps &= seps - 1) {
                const int32_t i = at + std::countr_zero(seps);
                if (passed == column)
                    end = i;
                else if (++passed == column)
                    start = i + 1;
            }
            if (!quoted && end >= 0)
                break;
        }
        if (split)
            return start >= 0 && (end < 0 ? len : end) > start;
    }
    int32_t length = 0;
    return ScanCellSpan(mode, text, len, column, column, length, false, nullptr, nullptr) >= 0 && length > 0;
}

namespace {

/// The first line after `from` and before `end` whose cell `column` is not empty, as
/// CDocCore::FindLongest kind 3 finds it; -1 when there is none. A long run over lines
/// held in memory (parallelLines or more) of a document that is not narrowed is searched in
/// blocks on the pool while this thread holds the line array's lock, one chunk of the line
/// array's records at a time; any other run, a line whose text is not in memory, or a
/// record the array does not find, is left to FindLongest.
int64_t FirstFullCellBelow(CDocCore& doc, const CSV& mode, int32_t column, int64_t from, int64_t end,
                           int64_t parallelLines)
{
    const auto serial = [&] {
        int64_t found = from;
        return doc.FindLongest(column, 3, found, end, nullptr) == 0 ? found : int64_t(-1);
    };
    end = std::min(end, doc.GetLineCount());
    if (end - from - 1 < std::max<int64_t>(parallelLines, 2) || doc.AnyRestrict() || doc.UsesTempFile() ||
        ParallelSortDetail::TeamThreads() < 2)
        return serial();
    std::atomic<int64_t> best{INT64_MAX};
    std::atomic<bool> notInMemory{false};
    {
        ov::CCriticalSectionLock lock(doc.m_aLines.m_cs);
        const int64_t block = std::max<int64_t>(parallelLines / 16, 1);
        const CStrLineArray& records = doc.m_aLines;
        const int64_t perChunk = records.m_nLinesPerChunk;
        const uint32_t stride = records.RecordBytes();
        ParallelSortDetail::ParallelForStatic(from + 1, end, block, [&](int64_t first, int64_t last) {
            // The records of one chunk lie side by side: one lookup per chunk, then a step
            // of the record size per line.
            for (int64_t y = first; y < last;) {
                const char* at = records.RecordAt(y);
                if (!at) {
                    notInMemory.store(true, std::memory_order_relaxed);
                    return;
                }
                const int64_t runEnd = perChunk ? std::min(last, (y / perChunk + 1) * perChunk) : last;
                for (; y < runEnd; ++y, at += stride) {
                    if (y >= best.load(std::memory_order_relaxed) || notInMemory.load(std::memory_order_relaxed))
                        return;
                    const CStrLine* rec = reinterpret_cast<const CStrLine*>(at);
                    if (rec->HasNoText())
                        continue;
                    if (!rec->InMemory()) {
                        notInMemory.store(true, std::memory_order_relaxed);
                        return;
                    }
                    if (FillCellFull(mode, rec->m_pText->Text(), rec->m_pText->m_nLen, column)) {
                        int64_t seen = best.load(std::memory_order_relaxed);
                        while (y < seen && !best.compare_exchange_weak(seen, y, std::memory_order_relaxed)) {
                        }
                        return;
                    }
                }
            }
        });
    }
    if (notInMemory.load())
        return serial();
    const int64_t found = best.load();
    return found == INT64_MAX ? -1 : found;
}

}  // namespace

int64_t FillSearchParallelLines = int64_t(1) << 20;
int64_t FillRecordCheckProgressLines = int64_t(1) << 16;

bool FillReachesPastNarrowed(const CDocCore& doc, int64_t top, int64_t bottom)
{
    int64_t shownTop = 0, shownEnd = 0;
    if (!doc.GetRestrictRange(shownTop, shownEnd, 0))
        return false;
    // Lines are added below the last one only when the range has no bottom of its own.
    const bool openBelow = doc.m_nRestrictBottom == -1;
    return top < shownTop || (!openBelow && bottom >= shownEnd);
}

std::u16string FillStoredCellText(CDocCore& doc, CPointU cell)
{
    CLineBuf buf;
    const int32_t n = doc.GetCellText(cell, 1, buf);
    return std::u16string(buf.m_p, size_t(std::max(n, 0)));
}

ov::HRESULT FillAddLinesBelow(CDocCore& doc, const std::u16string& feeds)
{
    // Put after the last line's text, the breaks leave that line its marks. An empty last
    // line takes them at its start, which hands them down to the new last line: they are
    // put back on the line (the added lines are shown), and recorded before and after, as
    // Undo joins the lines from the line's start and Redo puts the breaks back there.
    const int64_t last = doc.GetLineCount() - 1;
    const CStrLine* rec = doc.RecordAt(last);
    const bool hidden = rec && (rec->m_byFlags & LINE_HIDDEN);
    const uint32_t marks = doc.GetLineMarks(last);
    doc.SaveHistoryLineMarks(last, last + 1);
    CPointU at = doc.GetLogicalBottomPos(true);
    const ov::HRESULT added =
        doc.InsertStringLogical(at, feeds.c_str(), false, false, false, 0, 0, CDocCore::CInsertOptions{});
    const int64_t newLast = doc.GetLineCount() - 1;
    CStrLine* kept = doc.RecordAt(last);
    CStrLine* grown = newLast > last ? doc.RecordAt(newLast) : nullptr;
    if (!kept || !grown)
        return added;
    if (doc.GetLineMarks(last) != marks) {
        doc.SetLineMarks(newLast, 0);
        doc.SetLineMarks(last, marks);
        if (doc.m_bOutlineReady)
            doc.ReCalcOutline();
    }
    if (hidden != ((kept->m_byFlags & LINE_HIDDEN) != 0)) {
        grown->m_byFlags &= uint8_t(~LINE_HIDDEN);
        kept->m_byFlags |= LINE_HIDDEN;
        doc.SetViewLines(last, doc.GetLineCount() - last, -1, false);
    }
    doc.SaveHistoryLineMarks(last, newLast + 1);
    return added;
}

int32_t FindNonEmptyColumn(const CSV& mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                           bool forward)
{
    if (first < 0 || last < 0 || (forward ? last < first : last > first))
        return -1;
    std::vector<CBeginEnd> cells;
    CsvColumnRangeOf(&mode, text ? text : u"", std::max(len, 0), 0, INT32_MAX, nullptr, false, &cells, nullptr,
                     nullptr);
    const int32_t step = forward ? 1 : -1;
    for (int32_t c = first;; c += step) {
        // Columns beyond the line's last cell are empty.
        if (size_t(c) < cells.size() && cells[size_t(c)].m_nEnd > cells[size_t(c)].m_nBegin)
            return c;
        if (c == last)
            return -1;
    }
}

void CViewCore::GetFillDragPos(CPointU& top, CPointU& bottom) const
{
    const CViewData& d = *m_pData;
    GetLogicalSelTopBottom(top, bottom, false);
    if (d.m_bSel) {
        CPointU viewTop, viewBottom;
        GetSelTopBottom(viewTop, viewBottom, false);
        top.x = viewTop.x;
        bottom.x = viewBottom.x;
    } else {
        top.x = bottom.x = m_pDoc->LogicalToView(top, false, d.m_bBox != 0).x;
    }
}

int CViewCore::AutoFillSubCore(IViewCoreHooks& hooks, CPointU srcA, CPointU srcB, CPointU far, bool vertical,
                               bool forward, bool fill, uint32_t flags, int64_t value, int64_t* step, uint8_t* option,
                               int32_t* messageId, bool stepImplied)
{
    flags &= FillStripFlags;
    if (!fill)
        return AutoFillClear(hooks, srcA, srcB, vertical ? far.y : far.x, vertical, forward, option);
    return AutoFillStrip(hooks, srcA, srcB, vertical ? far.y : far.x, vertical, forward, flags, value, step, option,
                         messageId, stepImplied);
}

int CViewCore::AutoFillStrip(IViewCoreHooks& hooks, CPointU srcA, CPointU srcB, int64_t far, bool vertical,
                             bool forward, uint32_t flags, int64_t value, int64_t* step, uint8_t* option,
                             int32_t* messageId, bool stepImplied)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    // Cells only in cell selection mode: outside it a separated-values document's fill
    // repeats text over the box or the line, as in plain text.
    const bool csv = InCellSelMode();
    const CSV* mode = csv ? GetSVFromMode(doc.m_nCsvMode) : nullptr;
    if (csv && !mode)
        return FillFailed;
    const CRect src = Normalise(srcA, srcB);
    // Nothing lies beyond the source on the fill's side.
    if (vertical ? (forward ? far <= src.bottom : far >= src.top) : (forward ? far <= src.right : far >= src.left))
        return 0;
    if (!csv && !d.m_bSel)
        return FillFailed;
    if (option)
        *option = 1;
    const bool filtered = doc.IsFilterApplied();
    const auto hidden = [&](int64_t y) { return filtered && doc.IsHiddenLine(y); };

    // The examples in the fill direction.
    std::vector<std::u16string> examples;
    const int64_t stepDir = forward ? 1 : -1;
    if (csv && vertical) {
        for (int64_t y = forward ? src.top : src.bottom; forward ? y <= src.bottom : y >= src.top; y += stepDir)
            if (!hidden(y))
                examples.push_back(FillStoredCellText(doc, {src.left, y}));
    } else if (csv) {
        for (int64_t x = forward ? src.left : src.right; forward ? x <= src.right : x >= src.left; x += stepDir)
            examples.push_back(FillStoredCellText(doc, {x, src.top}));
    } else if (vertical && HasSels()) {
        const std::vector<CSel>& sels = *Sels();
        std::vector<std::u16string> topDown;
        for (auto it = sels.rbegin(); it != sels.rend(); ++it) {
            if (it->m_nStartLine < src.top || it->m_nStartLine > src.bottom)
                continue;
            const CPointU a = SelStart(*it), b = SelEnd(*it);
            const CPointU from = PosLess(b, a) ? b : a, to = PosLess(b, a) ? a : b;
            topDown.push_back(from.y == to.y ? doc.GetMidStringLogical(from, int32_t(to.x)) : std::u16string());
        }
        if (forward)
            examples = std::move(topDown);
        else
            examples.assign(topDown.rbegin(), topDown.rend());
    } else if (vertical) {
        for (int64_t y = forward ? src.top : src.bottom; forward ? y <= src.bottom : y >= src.top; y += stepDir) {
            if (hidden(y))
                continue;
            const auto [from, to] = SideOf(doc, y, src.left, src.right);
            examples.push_back(doc.GetMidStringLogical({from, y}, to));
        }
    } else {
        const auto [from, to] = SideOf(doc, src.top, src.left, src.right);
        std::u16string text = doc.GetMidStringLogical({from, src.top}, to);
        // A line shorter than the box is padded with spaces to the box's right column.
        const int64_t endColumn = doc.LogicalToView(CPointU{to, src.top}, false, false).x;
        if (to == doc.GetLineLength(src.top, true) && endColumn < src.right)
            text.append(size_t(src.right - endColumn), u' ');
        examples.push_back(std::move(text));
    }

    // The writer's view of the strip: its first destination cell or line and its last.
    const auto firstOf = [&] {
        if (vertical)
            return CPointU{src.left, forward ? src.bottom + 1 : src.top - 1};
        return CPointU{csv ? (forward ? src.right + 1 : src.left - 1) : (forward ? src.right : src.left - 1), src.top};
    };
    // A plain in-line fill's far edge is the destination's right end (excluded) going right.
    const int64_t farEdge = !csv && !vertical && forward ? far - 1 : far;
    if (!csv && vertical && !HasSels()) {
        // The box spans from the source's edge away from the fill to the far line; its anchor
        // keeps its side (a box selected from its right edge is anchored there).
        const bool anchorRight = d.m_bSel && d.m_bBox &&
                                 doc.LogicalToView(d.m_ptSelStart, false, true).x >
                                     doc.LogicalToView(d.m_ptSelEnd, false, true).x;
        d.m_bSel = 1;
        d.m_bBox = 1;
        d.m_ptSelStart = BoxPos(doc, forward ? src.top : src.bottom, anchorRight ? src.right : src.left);
        d.m_ptSelEnd = BoxPos(doc, forward ? src.bottom : src.top, anchorRight ? src.left : src.right);
        d.m_ptLogicalCaret = d.m_ptSelEnd;
    }

    const bool repeat = csv && (flags & ovFillRepeat) != 0;
    const auto within = [&](int64_t at) { return forward ? at <= farEdge : at >= farEdge; };
    const auto cellFull = [&](int64_t at) {
        const CPointU cell = vertical ? CPointU{src.left, at} : CPointU{at, src.top};
        return at < doc.GetLineCount() && doc.IsCellExist(cell) && !doc.IsCellEmpty(cell);
    };
    int bits = 0;
    CPointU pos = firstOf();
    int64_t at = vertical ? pos.y : pos.x;
    int64_t stepUsed = value;
    while (within(at)) {
        int64_t stop = farEdge;
        bool write = true;
        if (repeat) {
            if (cellFull(at)) {
                write = false;
            } else if (vertical) {
                int64_t found = at - stepDir;
                if (doc.FindLongest(int32_t(src.left), forward ? 3 : 4, found, forward ? farEdge + 1 : farEdge,
                                    nullptr) == 0 &&
                    within(found))
                    stop = found - stepDir;
            } else {
                const std::u16string line = doc.GetMidStringLogical({0, src.top}, doc.GetLineLength(src.top, true));
                const int32_t found = FindNonEmptyColumn(*mode, line.c_str(), int32_t(line.size()), int32_t(at),
                                                         int32_t(farEdge), forward);
                if (found >= 0)
                    stop = found - stepDir;
            }
        }
        if (write) {
            std::u16string prefix, suffix;
            int64_t next = 0, detected = 0;
            int32_t width = 0;
            const int kind = AutoFillDetectSeries(examples, prefix, suffix, next, detected, width);
            const CAutoFillChoice choice =
                AutoFillChooseWrite(kind, flags & 0xF, value, !forward, examples.size(), next, detected);
            if (choice.m_bNumberFound && option)
                *option = 3;
            // A step the user typed (the dialog's, the command's) that leaves the range at
            // once is refused; a gesture's step of 1 copies there instead.
            if (choice.m_bGivenStepOutOfRange && !stepImplied)
                return FillBadArgument;
            if (choice.m_nKind != 0) {
                const bool series = choice.m_nKind == 2;
                if (series)
                    // Passed on in the downward sense: the next strip negates it again.
                    stepUsed = forward || examples.size() != 1 ? choice.m_nStep : -choice.m_nStep;
                const CPointU first = vertical ? CPointU{pos.x, at} : CPointU{at, pos.y};
                int32_t progress = messageId ? *messageId : 1;
                const int status = AutoFillSub2Core(hooks, first, stop, vertical, forward, series ? 1 : 0, examples,
                                                    prefix, suffix, choice.m_nNext, choice.m_nStep, width, &progress);
                if (messageId)
                    *messageId = progress;
                if (status < -1)
                    return status;
                if (status >= 0)
                    bits |= series ? 2 : 1;
            }
            at = stop + stepDir;
        }
        if (!repeat || !within(at))
            break;
        // The run of full cells that follows is passed over; its last cell is the next
        // run's only example.
        int64_t lastFull = -1;
        while (within(at)) {
            if (vertical && hidden(at)) {
                at += stepDir;
                continue;
            }
            if (!cellFull(at))
                break;
            lastFull = at;
            at += stepDir;
        }
        if (lastFull >= 0)
            examples = {FillStoredCellText(doc, vertical ? CPointU{src.left, lastFull} : CPointU{lastFull, src.top})};
    }
    if (step && (bits & 2))
        *step = stepUsed;
    return bits;
}

int CViewCore::AutoFillClear(IViewCoreHooks& hooks, CPointU srcA, CPointU srcB, int64_t far, bool vertical,
                             bool /*forward*/, uint8_t* option)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    const CRect src = Normalise(srcA, srcB);
    if (option)
        *option = 0;
    const bool filtered = doc.IsFilterApplied();
    // The fill's frame learns of each cell or text this takes away.
    const auto noteChange = [&] {
        if (m_pFillFrame)
            m_pFillFrame->NoteChange();
    };
    const auto clearCell = [&](CPointU cell) {
        if (!doc.IsCellExist(cell))
            return ov::S_OK;
        if (!doc.GetCellTextString(cell, 1).empty())
            noteChange();
        return doc.ReplaceCellText(cell, u"", true, true);
    };
    if (InCellSelMode()) {
        if (vertical) {
            for (int64_t y = far + 1; y <= src.bottom; ++y)
                if (!(filtered && doc.IsHiddenLine(y)))
                    if (const ov::HRESULT hr = clearCell({src.left, y}); ov::Failed(hr))
                        return hr;
        } else {
            for (int64_t x = far + 1; x <= src.right; ++x)
                if (const ov::HRESULT hr = clearCell({x, src.top}); ov::Failed(hr))
                    return hr;
        }
        return 1;
    }
    CPointU keepEnd;
    if (!vertical) {
        // The characters between the far edge and the source's right column go.
        const auto [from, to] = SideOf(doc, src.top, far, src.right);
        CPointU start{from, src.top};
        if (to > from) {
            noteChange();
            if (const ov::HRESULT hr = doc.DeleteStringLogicalSub(start, {to, src.top}, false, 0); ov::Failed(hr))
                return hr;
        }
        keepEnd = BoxPos(doc, src.top, far);
    } else if (HasSels()) {
        // The selections below the far line are emptied (bottom-most first) and dropped.
        std::vector<CSel>& sels = *Sels();
        std::vector<CSel> kept;
        for (const CSel& s : sels) {
            if (s.m_nStartLine <= far) {
                kept.push_back(s);
                continue;
            }
            const CPointU a = SelStart(s), b = SelEnd(s);
            CPointU from = PosLess(b, a) ? b : a;
            const CPointU to = PosLess(b, a) ? a : b;
            if (PosLess(from, to)) {
                noteChange();
                if (const ov::HRESULT hr = doc.DeleteStringLogicalSub(from, to, false, 0); ov::Failed(hr))
                    return hr;
            }
        }
        sels.swap(kept);
        keepEnd = sels.empty() ? BoxPos(doc, far, src.right) : SelEnd(sels.front());
    } else {
        // The box rows below the far line are emptied.
        for (int64_t y = src.bottom; y > far; --y) {
            if (filtered && doc.IsHiddenLine(y))
                continue;
            const auto [from, to] = SideOf(doc, y, src.left, src.right);
            CPointU start{from, y};
            if (to > from) {
                noteChange();
                if (const ov::HRESULT hr = doc.DeleteStringLogicalSub(start, {to, y}, false, 0); ov::Failed(hr))
                    return hr;
            }
        }
        d.m_bBox = 1;
        keepEnd = BoxPos(doc, far, src.right);
    }
    // The selection is what remains of the source.
    d.m_ptSelStart = BoxPos(doc, src.top, src.left);
    d.m_ptSelEnd = keepEnd;
    hooks.SetSel(!PosEqual(d.m_ptSelStart, d.m_ptSelEnd));
    hooks.SetLogicalCaretPosCurr(d.m_ptSelEnd, FillCaretFlags);
    return 1;
}

int CViewCore::AutoFillCore(IViewCoreHooks& hooks, CPointU srcA, CPointU srcB, CPointU dstA, CPointU dstB,
                            uint32_t flags, int64_t value, uint8_t* option, int32_t* messageId,
                            std::optional<CHistoryMark> recorded, bool stepImplied)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    for (const CPointU p : {srcA, srcB, dstA, dstB})
        if (p.x < 0 || p.y < 0 || p.x > INT32_MAX)
            return FillBadArgument;
    if ((flags & ~FillKnownFlags) != 0)
        return FillBadArgument;
    if (doc.IsReading())
        return FillFailed;
    const CRect src = Normalise(srcA, srcB);
    CRect dst = Normalise(dstA, dstB);
    const uint32_t fillMode = flags & 7;
    const bool flash = fillMode == ovFlashFill;
    // Corners are cells in cell selection mode (and for flash fill, which fills cells of a
    // separated-values document); otherwise view columns and lines of the text.
    const bool csv = InCellSelMode() || (flash && doc.m_nCsvMode != 0);
    if (flash && !csv)
        return FillBadArgument;
    const bool vertical = src != dst && (dst.top != src.top || dst.bottom != src.bottom || flash);
    if (vertical && (dst.left != src.left || (csv && dst.right != src.right)))
        return FillBadArgument;
    const bool forward = vertical ? src.bottom < dst.bottom : src.right < dst.right;
    int64_t far = vertical ? (dst.top < src.top ? dst.top : dst.bottom) : (dst.left < src.left ? dst.left : dst.right);
    const bool fill = !(dst.left >= src.left && dst.right <= src.right && dst.top >= src.top && dst.bottom <= src.bottom);
    // What no document can hold is refused before anything changes (a cell edit in
    // progress stays open).
    if (vertical && far >= FillMaxLines)
        return FillBadArgument;
    if (!vertical && (dst.right - dst.left > INT32_MAX || far > INT32_MAX))
        return FillBadArgument;
    if (FillReachesPastNarrowed(doc, std::min(src.top, dst.top), std::max(src.bottom, dst.bottom)))
        return FillNarrowed;
    // Lines added below a last line the filter hides would take its mark (the new lines go
    // after its text): it would be shown and filled, and the new last line hidden. Asked
    // again once the cell edit has ended (its text may have changed the lines).
    const auto belowHiddenLast = [&] {
        const int64_t count = doc.GetLineCount();
        return vertical && fill && forward && far >= count && doc.IsFilterApplied() && doc.IsHiddenLine(count - 1);
    };
    if (belowHiddenLast())
        return FillBelowHiddenLastLine;
    if (hooks.DoCsvEdit(0) == -1)
        return FillAborted;
    const CSV* mode = csv ? GetSVFromMode(doc.m_nCsvMode) : nullptr;
    if (csv && !mode)
        return FillFailed;
    hooks.EndAutoFillDrag();
    if (src == dst)
        return int(fillMode);
    const int64_t lines = doc.GetLineCount();
    if (src.bottom >= lines || (!vertical && dst.bottom >= lines))
        return FillBadArgument;
    if (belowHiddenLast())
        return FillBelowHiddenLastLine;
    if (csv)
        hooks.AutoFillStarting({src.left, src.top}, {src.right, src.bottom},
                               vertical ? CPointU{src.left, forward ? src.bottom + 1 : src.top - 1}
                                        : CPointU{forward ? src.right + 1 : src.left - 1, src.top});

    // A file read in place that changed on disk since the open: refused in the words every
    // edit over it gives, before a line is read (the far edge's search reads cells) or
    // anything changes. Every road of the fill comes here, a script's too.
    if (const ov::HRESULT changed = CheckSourceUnchanged(doc); changed < 0) {
        hooks.ReportError(changed);
        return int(changed);
    }

    // ovFillDontOverwrite: the far edge stops before the nearest full cell beyond the source.
    if (csv && fill && (flags & ovFillDontOverwrite) != 0) {
        if (vertical) {
            for (int64_t c = src.left; c <= src.right; ++c) {
                if (forward) {
                    if (const int64_t found = FirstFullCellBelow(doc, *mode, int32_t(c), src.bottom, far + 1,
                                                               FillSearchParallelLines);
                        found >= 0)
                        far = std::min(far, found - 1);
                    continue;
                }
                int64_t found = src.top;
                if (doc.FindLongest(int32_t(c), 4, found, far, nullptr) == 0)
                    far = std::max(far, found + 1);
            }
        } else {
            for (int64_t y = src.top; y <= src.bottom; ++y) {
                const std::u16string text = doc.GetMidStringLogical({0, y}, doc.GetLineLength(y, true));
                const int32_t found =
                    FindNonEmptyColumn(*mode, text.c_str(), int32_t(text.size()),
                                       int32_t(forward ? src.right + 1 : src.left - 1), int32_t(far), forward);
                if (found >= 0)
                    far = forward ? std::min<int64_t>(far, found - 1) : std::max<int64_t>(far, found + 1);
            }
        }
        if (vertical)
            (forward ? dst.bottom : dst.top) = far;
        else
            (forward ? dst.right : dst.left) = far;
    }

    // The cell writers work on each line by itself: a record running over several lines (a
    // quoted cell holding a line break, in a mode whose quotes may hold one) that reaches a
    // line the fill reads or writes would be cut. Refused before anything changes. Flash
    // fill reads its examples and writes the lines below them only: a record above the
    // examples refuses nothing.
    if (csv && RecordsMayRunOverLines(*mode)) {
        const int64_t first = flash ? src.top : std::min(src.top, dst.top);
        const ov::HRESULT walked =
            CheckRecordsOverLines(doc, *mode, first, std::min(std::max(src.bottom, dst.bottom) + 1, lines));
        if (walked == ov::E_ABORT)
            return FillAborted;  // the user's Stop: nothing changed, nothing is told
        if (walked == FillRecordOverLines)
            return FillRecordOverLines;
        if (walked < 0) {
            hooks.ReportError(walked);
            return int(walked);
        }
    }

    // The view and the history as they were, for the way back.
    CEditState& state = doc.GetEditState();
    CHistoryCheckpoint checkpoint(doc);
    CFillViewBefore before{d.m_bSel, d.m_bBox, d.m_ptSelStart, d.m_ptSelEnd, d.m_ptLogicalCaret,
                           d.m_ptCellAnchor, d.m_ptCell, HasSels(), {}};
    if (before.hadSels)
        before.sels = *Sels();
    const int32_t currentBefore = d.m_iCurSel;
    const auto putViewBack = [&] {
        if (before.hadSels && Sels())
            *Sels() = before.sels;
        else if (!before.hadSels && d.m_pSelArray)
            DeleteSelArray();
        d.m_bSel = before.bSel;
        d.m_bBox = before.bBox;
        d.m_ptSelStart = before.selStart;
        d.m_ptSelEnd = before.selEnd;
        d.m_ptCellAnchor = before.cellAnchor;
        d.m_ptCell = before.cell;
        d.m_iCurSel = currentBefore;
        SetLogicalCaretData(before.caret, d.m_bCaretRowEnd != 0);
    };
    // Room for the step's records, as many as it surely writes (the selection unless the
    // caller recorded it, counted as it is recorded: carets the one-caret rule records as
    // the one caret count one; the lines added below the last one; the block at least): more
    // would give undo up at a low limit for a step that fits it. A redo list cleared
    // meanwhile is held by the checkpoint and comes back if the fill changes nothing.
    const bool caretBlock = HasSels() && !doc.ShedsCaretBlock(uint64_t(Sels()->size()));
    const uint64_t selectionRecords = recorded ? 0 : caretBlock ? uint64_t(Sels()->size()) + 2 : 1;
    const uint64_t growthRecords = vertical && fill && forward && far >= lines ? 1 : 0;
    bool undoGivenUp = false;
    if (!state.m_bHistoryOff) {
        const ov::HRESULT reserved = doc.ReserveUndoHistory(selectionRecords + growthRecords + FillBlockRecords, true);
        if (reserved < 0) {
            checkpoint.Restore();
            if (reserved == FillNoMemory)  // the pane leaves out of memory to the core
                hooks.ReportError(FillNoMemory);
            return int(reserved);
        }
        undoGivenUp = reserved == 1;
    }
    if (undoGivenUp) {
        // The step goes without undo (the user was told once): no record of it opens a new
        // step, which would take the history up again and tell the user a second time.
        state.m_bNewUndoGroup = false;
    } else if (!recorded) {
        state.m_bNewUndoGroup = true;
        SaveHistorySel(0);
    }

    // The column layout as the user saw it, before any line changes (views told of a change
    // fit the columns too): the step records it when the filled cells fit other widths, so
    // that Undo gives the widths back with the text and Redo fits them again.
    std::optional<CColumnRangeStep> layout;
    auto takeLayout = [&] { layout.emplace(doc, 0, doc.GetSepPosCount()); };
    if (csv)
        ov::CallCatchNoMemory(takeLayout);

    // Lines below the last one that a downward fill reaches are added first, as one
    // insertion of empty lines the undo step takes back.
    const CHistoryMark beforeGrowth = doc.m_UndoList.Mark();
    bool grew = false;
    if (vertical && fill && forward && far >= lines) {
        const CStrLine* last = lines >= 2 ? doc.RecordAt(lines - 2) : nullptr;
        const uint8_t kind = last ? last->GetLineEnd() : uint8_t(doc.m_byDefReturnType & LINE_END_MASK);
        const std::u16string end = kind == LineEndCrLf ? u"\r\n" : kind == LineEndCr ? u"\r" : u"\n";
        std::u16string feeds;
        auto make = [&] {
            feeds.reserve(size_t(far - lines + 1) * end.size());
            for (int64_t i = lines; i <= far; ++i)
                feeds += end;
        };
        if (!ov::CallCatchNoMemory(make)) {
            putViewBack();
            checkpoint.Restore();
            hooks.ReportError(FillNoMemory);
            return FillNoMemory;
        }
        const ov::HRESULT added = FillAddLinesBelow(doc, feeds);
        if (ov::Failed(added) || doc.GetLineCount() <= far) {
            if (doc.GetLineCount() != lines)
                doc.UndoRecordsAfter(beforeGrowth);
            putViewBack();
            checkpoint.Restore();
            if (added == FillNoMemory)
                hooks.ReportError(FillNoMemory);
            return ov::Failed(added) ? int(added) : FillFailed;
        }
        grew = true;
    }

    // The frame over the block of source and destination: its old text is copied once.
    const int64_t top = std::min(src.top, dst.top);
    const int64_t bottom = std::min(std::max(src.bottom, dst.bottom), doc.GetLineCount() - 1);
    CRangeRewrite frame(doc, top, bottom);
    // A plain-text fill changes no line count: each line it changes is recorded as one
    // in-line rewrite, which Undo and Redo replay in place, so that the other views' points
    // stay on their lines (one record of the whole block, replayed as one text, took every
    // point inside it to the block's start). Memory short for the list: the block record.
    if (!csv) {
        CUnsetVector<int64_t> rows;
        auto list = [&] {
            rows.reserve(size_t(bottom - top + 1));
            for (int64_t y = top; y <= bottom; ++y)
                rows.push_back(y);
        };
        if (ov::CallCatchNoMemory(list))
            frame.KeepOnlyLines(std::move(rows));
    }
    const ov::HRESULT taken = state.m_bHistoryOff ? S_TOO_LARGE_TO_UNDO : frame.Begin();
    if (taken < 0 && taken != S_TOO_LARGE_TO_UNDO) {
        if (grew)
            doc.UndoRecordsAfter(beforeGrowth);
        putViewBack();
        checkpoint.Restore();
        // The frame's refusals (out of memory, the file changed on disk meanwhile, a line
        // that cannot be had) are told; a cancel is the user's own.
        if (taken != ov::E_ABORT)
            hooks.ReportError(taken);
        return int(taken);
    }
    const CHistoryMark innerMark = doc.m_UndoList.Mark();
    const bool groupBefore = state.m_bNewUndoGroup;
    // The strips write inside this frame even when it keeps no old text (history off, or
    // the user chose to go on without undo): no strip asks again or records a step.
    m_pFillFrame = &frame;
    m_bFillFailureUntold = false;

    int status = 0;
    auto strips = [&] {
        const auto add = [&](int result) {
            if (result < 0)
                status = result;
            else
                status |= result;
            return result >= 0;
        };
        if (csv && vertical) {
            int64_t stepOn = value;
            for (int64_t c = src.left; c <= src.right; ++c) {
                int result;
                if (flash) {
                    result = FlashFillCore(hooks, {c, src.top}, {c, src.bottom}, {c, dst.top}, {c, dst.bottom}, 0,
                                           messageId);
                } else {
                    int64_t used = stepOn;
                    result = AutoFillSubCore(hooks, {c, src.top}, {c, src.bottom}, {c, far}, true, forward, fill, flags,
                                             stepOn, &used, option, messageId, stepImplied);
                    stepOn = used;
                }
                if (!add(result))
                    return;
            }
        } else if (csv) {
            for (int64_t y = src.top; y <= src.bottom; ++y)
                if (!add(AutoFillSubCore(hooks, {src.left, y}, {src.right, y}, {far, y}, false, forward, fill, flags,
                                         value, nullptr, option, messageId, stepImplied)))
                    return;
        } else if (vertical) {
            add(AutoFillSubCore(hooks, {src.left, src.top}, {src.right, src.bottom}, {src.left, far}, true, forward,
                                fill, flags, value, nullptr, option, messageId, stepImplied));
        } else if (HasSels()) {
            // Each selection is its own source, on its own line, the destination as far
            // beyond it as the destination lies beyond the whole source.
            std::vector<CSel> sels = *Sels();
            const int64_t reach = forward ? dst.right - src.right : src.left - dst.left;
            for (size_t i = 0; i < sels.size(); ++i) {
                CPointU a = SelStart(sels[i]), b = SelEnd(sels[i]);
                if (PosLess(b, a))
                    std::swap(a, b);
                if (a.y != b.y)
                    continue;
                const int64_t left = doc.LogicalToView(a, false, false).x;
                const int64_t right = doc.LogicalToView(b, false, false).x;
                d.m_bSel = 1;
                d.m_bBox = 0;
                d.m_ptSelStart = a;
                d.m_ptSelEnd = b;
                const int64_t edge = forward ? right + reach : std::max<int64_t>(left - reach, 0);
                const int result = AutoFillSubCore(hooks, {left, a.y}, {right, a.y}, {edge, a.y}, false, forward, fill,
                                                   flags, value, nullptr, option, messageId, stepImplied);
                if (!add(result))
                    return;
                sels[i] = MakeSel(d.m_ptSelStart, d.m_ptSelEnd, d.m_ptSelEnd);
            }
            *Sels() = std::move(sels);
            // Selections the fill made overlap are merged one by one, the current index
            // kept within the array.
            const int32_t current = d.m_iCurSel;
            for (size_t i = 0; Sels() && i < Sels()->size(); ++i) {
                d.m_iCurSel = int32_t(i);
                MergeCurrSelCore(hooks);
            }
            const int32_t count = Sels() ? int32_t(Sels()->size()) : 0;
            d.m_iCurSel = current < 0 || count == 0 ? -1 : std::min(current, count - 1);
        } else {
            for (int64_t y = src.top; y <= src.bottom; ++y)
                if (!add(AutoFillSubCore(hooks, {src.left, y}, {src.right, y}, {far, y}, false, forward, fill, flags,
                                         value, nullptr, option, messageId, stepImplied)))
                    return;
        }
    };
    if (!ov::CallCatchNoMemory(strips))
        status = FillNoMemory;
    m_pFillFrame = nullptr;

    if (status > 0 && !grew && frame.KeepsOldText() && !frame.ChangeNoted()) {
        // The writers noted no line whose text or line end became different (every cell or
        // line was written with what it held): nothing was done. The lines' change marks
        // and the history go back as they were; the document is not marked. No option is
        // offered: there is no step to redo another way.
        if (option)
            *option = 0;
        frame.Finish(FillFailed, 1);
        putViewBack();
        checkpoint.Restore();
        FitViewToDocument();
        doc.UpdateClearColor(0, nullptr, false);
        return 0;
    }
    if (status == 0) {
        // Nothing was written: nothing to put back but the lines the fill added.
        frame.Finish(0, 0);
        if (grew)
            doc.UndoRecordsAfter(beforeGrowth);
        putViewBack();
        checkpoint.Restore();
        FitViewToDocument();
        doc.UpdateClearColor(0, nullptr, false);
        return status;
    }
    if (status < 0) {
        const bool keptText = frame.KeepsOldText();
        // The way back: the old text, then the added lines go, and the history as before.
        // Without old text what the strips wrote stays (its lines marked changed by their
        // writes), and so do the added lines: the document is marked modified.
        const CRangeRewrite::EOutcome outcome = frame.Finish(status, 1);
        if (keptText && grew)
            doc.UndoRecordsAfter(beforeGrowth);
        putViewBack();
        checkpoint.Restore();
        if (!keptText)
            doc.SetModifiedFlagInternal(true);
        FitViewToDocument();
        // Memory running out and the column writers' failures are told here, and so is any
        // failure whose changes stayed (after a strip's own refusal, whose words say nothing
        // changed): in words that say what stayed when the writes could not be taken back.
        const bool untold = status == FillNoMemory || m_bFillFailureUntold;
        m_bFillFailureUntold = false;
        const int told = frame.Told(status, outcome);
        if (untold || told != status)
            hooks.ReportError(told);
        status = told;
        doc.UpdateClearColor(0, nullptr, false);
        return status;
    }
    // The strips' own records go: the block's step holds all they did.
    doc.UndoHistory(innerMark);
    state.m_bNewUndoGroup = groupBefore;
    frame.Finish(0, 1);
    // The widths the fill fitted go into its step; memory running out for the record leaves
    // them fitted (Undo gives the text back).
    auto recordLayout = [&] {
        if (layout && layout->Changed())
            layout->Record();
    };
    ov::CallCatchNoMemory(recordLayout);
    checkpoint.Commit();

    if (csv && !flash && !vertical && d.m_ptCell.y >= src.top && d.m_ptCell.y <= src.bottom &&
        d.m_ptLogicalCaret.y == d.m_ptCell.y) {
        // The caret stays at the active cell, whose place on its line the row's new cells
        // may have moved (it would otherwise stand past a shortened line's end).
        const CPointU at = doc.CellToLogical(d.m_ptCell, nullptr);
        if (!PosEqual(at, d.m_ptLogicalCaret))
            hooks.SetLogicalCaretPosCurr(at, FillCaretFlags);
    }
    if (!csv && !vertical && fill && !HasSels()) {
        // Source and filled text selected together, the anchor at the source's far side.
        d.m_ptSelStart = BoxPos(doc, src.top, forward ? src.left : src.right);
        hooks.SetLogicalCaretPosCurr(d.m_ptSelEnd, FillCaretFlags);
    }
    if ((flags & ovFillExpandSelection) != 0 && fill) {
        CRect all{std::min(src.left, dst.left), std::min(src.top, dst.top), std::max(src.right, dst.right),
                  std::max(src.bottom, dst.bottom)};
        // The range ends on the last line filled that the filter shows: the far line it
        // reached may be hidden (the writers skip such lines), and the selection would end
        // on a line the user cannot see.
        if (vertical && doc.IsFilterApplied()) {
            int64_t& edge = forward ? all.bottom : all.top;
            const int64_t source = forward ? src.bottom : src.top;
            while (edge != source && doc.IsHiddenLine(edge))
                edge += forward ? -1 : 1;
        }
        if (csv) {
            hooks.JumpToCell({all.left, all.top}, true, false);
            hooks.JumpToCell({all.right, all.bottom}, false, false);
        } else {
            d.m_ptSelEnd = BoxPos(doc, all.bottom, all.right);
            d.m_ptLogicalCaret = d.m_ptSelEnd;
            hooks.LogicalJump(d.m_ptLogicalCaret, CPointU{-1, -1}, false, -1);
        }
    }
    doc.UpdateClearColor(0, nullptr, false);
    return status;
}

int CViewCore::AutoFillDragCore(IViewCoreHooks& hooks, CPointU srcA, CPointU srcB, uint32_t flags, bool toEnd,
                                bool keepFlags, bool vertical, bool seriesKey, bool copyKey, uint8_t* option,
                                std::optional<CHistoryMark> recorded)
{
    CDocCore& doc = *m_pDoc;
    const CViewData& d = *m_pData;
    CTimeStatus time;
    time.m_nStart = SteadyMilliseconds();
    time.m_bStarted = 1;
    int32_t messageId = 1;
    const bool csv = InCellSelMode();

    // The destination: the selection as the drag left it.
    CPointU top, bottom;
    if (csv) {
        GetCellTopBottom(top, bottom);
    } else {
        GetFillDragPos(top, bottom);
        if (vertical)
            bottom.y = d.m_ptSelEnd.y;
        else
            bottom.x = doc.LogicalToView(d.m_ptSelEnd, false, d.m_bBox != 0).x;
    }
    if (toEnd) {
        const CPointU end = doc.GetBottomCell();
        if (vertical)
            bottom.y = std::max(end.y, top.y);
        else
            bottom.x = std::max(end.x, top.x);
    }
    const CRect src = Normalise(srcA, srcB);
    bool emptyNeighbour = false;
    if (toEnd && !keepFlags) {
        if (csv && vertical) {
            for (int64_t c = src.left; c <= src.right && !emptyNeighbour; ++c)
                emptyNeighbour = src.bottom + 1 < doc.GetLineCount() && (!doc.IsCellExist({c, src.bottom + 1}) ||
                                                                         doc.IsCellEmpty({c, src.bottom + 1}));
        } else if (csv) {
            for (int64_t y = src.top; y <= src.bottom && !emptyNeighbour; ++y)
                emptyNeighbour = !doc.IsCellExist({src.right + 1, y}) || doc.IsCellEmpty({src.right + 1, y});
        } else {
            emptyNeighbour = src.bottom + 1 < doc.GetLineCount() && doc.GetLineLength(src.bottom + 1, true) == 0;
        }
    }
    if ((flags & 0xF) == 0) {
        const uint32_t mode = seriesKey && !copyKey   ? ovFillSeries
                              : copyKey && !seriesKey ? ovFillCopy | ovFillRepeat
                                                      : ovFillDefault;
        flags |= mode;
        if ((flags & ovFillRepeat) == 0 && emptyNeighbour)
            flags |= ovFillDontOverwrite;
    }
    // The gesture's step of 1 is implied: a step leaving the range copies instead.
    const int status = AutoFillCore(hooks, srcA, srcB, top, bottom, flags, 1, option, &messageId, recorded, true);
    time.Show(messageId, nullptr);
    return status;
}
