// Whole-document column operations: moving and copying runs of columns, deleting or
// emptying a block of cells, and finding the columns that hold only empty cells.

#include "core/document/doc_core.h"

#include "core/document/cells/cell_scan.h"
#include "core/document/cells/column_layout_step.h"
#include "core/document/cells/column_refusals.h"
#include "core/document/cells/column_widths.h"
#include "core/csv/scan.h"
#include "core/document/cells/column_walk.h"
#include "core/document/cells/line_text_read.h"
#include "core/document/convert/convert_data.h"
#include "core/document/convert/record_cuts.h"
#include "core/document/csv/sep_line_source.h"
#include "core/document/replace/replace_records.h"
#include "core/document/doc_parallel.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/history/range_text.h"
#include "core/document/read/source_watch.h"
#include "core/document/text/whole_lines_copy.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/lines/progress_counter.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr ov::HRESULT E_REFUSED = ov::HRESULT(0x80004005u);
/// A cell deletion the user cancelled (rolled back).
// A Stop that changed nothing is silent, as every column command's; one after which some
// lines keep their new text (they could not be put back) is told as stopped part-way: with
// the lines kept as one undo step (S_COLUMNS_STOPPED_KEPT_AS_STEP) or, where no step holds
// them, as changes that cannot be undone.
constexpr ov::HRESULT E_ABORT_CELLS = ov::HRESULT(0x80004004u);
constexpr ov::HRESULT E_ABORT_CELLS_KEPT = ov::HRESULT(0xA0000060u);
/// Clearing cells of a document shown as hexadecimal.
constexpr ov::HRESULT E_INVALIDARG_CELLS = ov::HRESULT(0x80070057u);

// The lines a column operation walks: all of them but an empty last line.
int64_t LinesWithoutEmptyLast(CDocCore* doc)
{
    const int64_t n = doc->GetLogicalLines();
    return n > 0 && doc->IsLineEmpty(n - 1) ? n - 1 : n;
}

/// A line's text and change mark before a column operation, put back on a cancel.
struct CLineBefore {
    int64_t y;
    std::u16string text;
    bool changed;
};

CLineBefore TakeLine(CStrLine* rec, int64_t y)
{
    const char16_t* text = rec->GetText();
    return {y, text ? std::u16string(text, size_t(rec->GetLength())) : std::u16string(),
            (rec->m_wFlags & LineFlag::Changed) != 0};
}

// Puts a line back as it was before a cancelled operation: its text when it differs, and
// its change mark.
void RestoreLine(CDocCore* doc, int64_t y, const char16_t* text, size_t length, bool changed)
{
    {
        // A line whose text still lies in a file read in place, not loaded, was not
        // changed: its record is its old text, and nothing of the file is read (it may
        // have changed on disk since, and a check of it would cost one a line).
        ov::CCriticalSectionLock lock(doc->m_aLines.m_cs);
        CStrLine* at = y >= 0 && y < doc->GetLogicalLines() ? doc->RecordAt(y) : nullptr;
        if (at && !at->m_pText && at->InSourceFile() && at->m_cbStored > 0) {
            if (changed)
                at->m_wFlags |= LineFlag::Changed;
            else
                at->m_wFlags &= uint16_t(~LineFlag::Changed);
            return;
        }
    }
    CStrLine* rec = doc->GetStrLine(y);
    if (!rec)
        return;
    const char16_t* now = rec->GetText();
    const bool same = size_t(rec->GetLength()) == length && (length == 0 || std::equal(text, text + length, now));
    if (!same) {
        if (y == doc->m_nLineRestoreFaultForTest ||
            ov::Failed(rec->Replace(doc, 0, rec->GetLength(), text, int32_t(length))))
            ov::RaiseNoMemory();
        rec->MarkEdited(doc);  // the text is the line's own now, wherever it came from
    }
    if (changed)
        rec->m_wFlags |= LineFlag::Changed;
    else
        rec->m_wFlags &= uint16_t(~LineFlag::Changed);
}

void RestoreLine(CDocCore* doc, const CLineBefore& before)
{
    RestoreLine(doc, before.y, before.text.data(), before.text.size(), before.changed);
}

/// The text and change marks of a block of lines before a cell deletion, put back when it
/// fails or is cancelled part-way: the units of every line in one buffer, one after the
/// other, each followed by its line end (every line's but the last).
struct CBlockBefore {
    std::unique_ptr<char16_t[]> owned;
    const char16_t* text = nullptr;
    std::vector<int32_t> lengths;
    std::vector<uint8_t> lineEnds;  // units of the line end after each line
    std::vector<uint8_t> changed;
};

/// The lines' lengths and marks; the text is the undo copy when it holds exactly those
/// lines with their ends (taken of [0, first] to the end of the last line), else a copy of
/// its own. The lines are measured block by block, on every core for lines held in memory
/// (the line array's lock held meanwhile, so that no record changes), one block under the
/// lock after the other for lines that may lie in a file, so that other readers of the line
/// array get their turn. The text is copied by the parallel whole-line copy, or line by
/// line where that copy cannot read the storage. 0; 0x8007000E when memory ran out, or the
/// status of a line that could not be had (`LineUnreadStatus`: never an empty line in its
/// place); nothing changed yet.
ov::HRESULT TakeBlockBefore(CDocCore* doc, int64_t first, int64_t end, const char16_t* undoText, int64_t undoLength,
                            CBlockBefore& block)
{
    ov::HRESULT unread = 0;
    constexpr int64_t LinesPerBlock = 65536;
    const bool inMemory = !ColumnsFileBacked(doc);
    auto take = [&] {
        const int64_t lines = end - first;
        block.lengths.resize(size_t(lines));
        block.lineEnds.resize(size_t(lines));
        block.changed.resize(size_t(lines));
        const int64_t blocks = (lines + LinesPerBlock - 1) / LinesPerBlock;
        // Units of each block of lines with their ends, then where each block starts.
        std::vector<int64_t> starts(size_t(blocks) + 1, 0);
        // The last line's own end, which the block leaves out but the whole-line copy writes.
        uint8_t lastEnd = 0;
        auto measure = [&](int64_t from, int64_t to) {
            int64_t units = 0;
            for (int64_t y = from; y < to; ++y) {
                const size_t i = size_t(y - first);
                CStrLine* rec = doc->RecordAt(y);
                block.lengths[i] = rec ? rec->GetLengthLocked(doc, true) : 0;
                const uint8_t ends = uint8_t(rec ? LineEndUnits[rec->GetLineEnd()] : 0);
                block.lineEnds[i] = y + 1 < end ? ends : 0;
                if (y + 1 == end)
                    lastEnd = ends;
                block.changed[i] = rec && (rec->m_wFlags & LineFlag::Changed) != 0;
                units += block.lengths[i] + block.lineEnds[i];
            }
            starts[size_t((from - first) / LinesPerBlock) + 1] = units;
        };
        if (inMemory) {
            ov::CCriticalSectionLock lock(doc->m_aLines.m_cs);
            ParallelSortDetail::ParallelForStatic(first, end, LinesPerBlock, measure);
        } else {
            for (int64_t from = first; from < end; from += LinesPerBlock) {
                ov::CCriticalSectionLock lock(doc->m_aLines.m_cs);
                measure(from, std::min(from + LinesPerBlock, end));
            }
        }
        for (size_t k = 1; k < starts.size(); ++k)
            starts[k] += starts[k - 1];
        const int64_t at = starts.back();
        if (undoText && at == undoLength) {
            block.text = undoText;
            return;
        }
        block.owned.reset(new char16_t[size_t(std::max<int64_t>(at + lastEnd, 1))]);
        char16_t* out = block.owned.get();
        block.text = out;
        bool inlineBreaks = false;
        if (CopyWholeLinesByBlocks(doc, first, end, block.lengths.data(), out, at + lastEnd, inlineBreaks))
            return;
        block.owned.reset();
        // Line by line, each line as it is loaded now: its length is the loaded text's,
        // which the measure may have counted otherwise.
        std::unique_ptr<char16_t[]> serial(new char16_t[size_t(std::max<int64_t>(at, 1))]);
        int64_t room = std::max<int64_t>(at, 1), put = 0;
        for (int64_t y = first; y < end; ++y) {
            const size_t i = size_t(y - first);
            const CStrLine* rec = doc->GetStrLine(y);
            if (!rec) {
                unread = LineUnreadStatus(*doc);
                return;
            }
            const char16_t* units = rec->GetText();
            const int32_t n = units ? rec->GetLength() : 0;
            block.lengths[i] = n;
            if (put + n + block.lineEnds[i] > room) {
                room = std::max(room * 2, put + n + block.lineEnds[i]);
                std::unique_ptr<char16_t[]> grown(new char16_t[size_t(room)]);
                std::copy(serial.get(), serial.get() + put, grown.get());
                serial = std::move(grown);
            }
            if (n > 0)
                std::copy(units, units + n, serial.get() + put);
            put += n + block.lineEnds[i];
        }
        block.owned = std::move(serial);
        block.text = block.owned.get();
    };
    if (!ov::CallCatchNoMemory(take))
        return ov::E_OUTOFMEMORY;
    return unread;
}

/// Puts every line of the block back as it was. A line whose old text finds no memory
/// (the likeliest moment being right after a run that ran out of it) keeps its new text
/// and is marked changed, and the others are still put back; false when that happened.
bool RestoreBlock(CDocCore* doc, int64_t first, const CBlockBefore& block)
{
    bool whole = true;
    int64_t at = 0;
    for (size_t i = 0; i < block.lengths.size(); ++i) {
        const int64_t y = first + int64_t(i);
        auto put = [&] { RestoreLine(doc, y, block.text + at, size_t(block.lengths[i]), block.changed[i] != 0); };
        if (!ov::CallCatchNoMemory(put)) {
            whole = false;
            doc->RecordAt(y)->m_wFlags |= LineFlag::Changed;
        }
        at += block.lengths[i] + block.lineEnds[i];
    }
    return whole;
}

/// The line breaks of a record's text (a CR LF counts once).
int64_t BreaksOf(const std::u16string& text, size_t units)
{
    int64_t n = 0;
    for (size_t i = 0; i < units; ++i)
        if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 >= units || text[i + 1] != u'\n')))
            ++n;
    return n;
}

/// Moves (or copies) cells lo..hi to column c in every record of lines [0, lines) of a
/// quoted mode whose cells may hold line breaks: a record running over several lines is
/// read whole (its lines joined with their own line breaks), padded with the separators
/// the move needs as a line is, its cells moved, and written back with the line breaks
/// inside its quoted cells as they were (CR LF, LF or a lone CR). Every changed record is
/// replaced in one edit, one undo step. 0 with changed whether any text changed;
/// 0xA0000013 when a record would read as other cells (nothing changed); 0xA0000070 when
/// a line cannot be read; 0x80004004 when cancelled before any change; else the edit's
/// failure, whose applied records are taken back through their undo records (where they
/// cannot be, the history is given up and changed is true).
ov::HRESULT ReorderOverRecords(CDocCore& doc, const CSV& mode, int32_t lo, int32_t hi, int32_t c, bool copy,
                               int64_t lines, CDocProgress* progress, bool& changed,
                               std::vector<std::pair<int64_t, int64_t>>& growth)
{
    changed = false;
    growth.clear();
    constexpr ov::HRESULT ReadsOtherwise = ov::HRESULT(0xA0000013u);
    constexpr uint64_t KeepLineBreakKinds = uint64_t(1) << 32;
    const int32_t need = std::max(hi, c - 1);
    const size_t d = size_t(SepLength(mode));
    std::vector<std::pair<int64_t, int64_t>> spans;
    const ov::HRESULT walked = ov::conv1::WalkRecordSpans(doc, mode, 0, lines, progress, [&](int64_t y, int64_t last) {
        spans.emplace_back(y, last);
        return true;
    });
    if (walked == E_ABORT_CELLS)
        return walked;
    if (walked < 0)
        return ov::conv1::E_CELLS_LINE_UNREAD;
    // The new text of every changed record, one after the other, and where each goes.
    struct CPending {
        CPointU start, end;
        size_t at, units;
    };
    std::u16string texts, joined, moved;
    std::vector<CPending> pending;
    CDocLineSource source(&doc);
    size_t next = 0;
    for (int64_t y = 0; y < lines;) {
        if (progress && (y & 0xFFF) == 0 && !progress->CheckCancel())
            return E_ABORT_CELLS;
        int64_t last = y;
        if (next < spans.size() && spans[next].first == y)
            last = std::min(spans[next++].second, lines - 1);
        joined.clear();
        int32_t lastLen = 0;
        uint8_t before = 3;
        for (int64_t line = y; line <= last; ++line) {
            const char16_t* text = nullptr;
            int32_t len = 0;
            if (source.ReadLine(line, text, len) != 0)
                return ov::conv1::E_CELLS_LINE_UNREAD;
            joined.append(text, size_t(len));
            lastLen = len;
            if (line < last) {
                const uint8_t kind = source.LineEnd(line) & 3;
                // A line ending in a lone CR before an empty line ending in LF reads, as one
                // text, as a line ending in CR LF: written back, the record would lose the
                // empty line, so it is refused (nothing changed).
                if (kind == 2 && len == 0 && before == 1)
                    return ReadsOtherwise;
                before = kind;
                joined.append(kind == 0 ? u"\r\n" : kind == 1 ? u"\r" : kind == 2 ? u"\n" : u"");
            }
            if (joined.size() > size_t(INT32_MAX) / 2)
                throw std::bad_alloc();
        }
        const size_t oldUnits = joined.size();
        const int32_t count = CStrLine::CountDelimitersOf(mode, joined.data(), int32_t(joined.size()));
        if (count < need) {
            for (int32_t k = count; k < need; ++k)
                joined.append(mode.m_szDelimiter, d);
            // A padding separator a last cell's open quote takes in reads as its text.
            if (CStrLine::CountDelimitersOf(mode, joined.data(), int32_t(joined.size())) < need)
                return ReadsOtherwise;
        }
        const int reordered =
            CStrLine::ReorderCellsOfText(&doc, mode, joined.data(), int32_t(joined.size()), lo, hi, c, copy, moved);
        if (reordered < 0)
            return ReadsOtherwise;
        if (reordered > 0 && moved.size() > size_t(INT32_MAX))
            throw std::bad_alloc();
        if (reordered > 0 &&
            (moved.size() != oldUnits || !std::equal(moved.begin(), moved.end(), joined.begin()))) {
            pending.push_back(CPending{CPointU{0, y}, CPointU{lastLen, last}, texts.size(), moved.size()});
            texts += moved;
            // A copied cell's line breaks make the record longer.
            if (const int64_t added = BreaksOf(moved, moved.size()) - (last - y); added != 0)
                growth.emplace_back(last, added);
        }
        y = last + 1;
    }
    if (pending.empty())
        return 0;
    std::vector<CReplaceInfo> infos;
    infos.reserve(pending.size());
    for (const CPending& p : pending)
        infos.push_back(CReplaceInfo{texts.data() + p.at, p.start, p.end, int32_t(p.units)});
    std::vector<CPending>().swap(pending);
    // A cancel or failure part-way takes back what was applied through its own undo
    // records, so that the text is as it was and no step is left; where those records went
    // with the history (or cannot be replayed), the history is given up with them.
    return ApplyOrTakeBack(
        doc,
        [&](int64_t& applied) {
            return doc.ActualReplace(&infos, progress, KeepLineBreakKinds, false, nullptr, 0, false, &applied);
        },
        changed);
}

}  // namespace

bool CDocCore::ReorderColumn(int32_t a, int32_t b, int32_t c, bool copy, bool byUser)
{
    m_nReorderStatus = 0;
    m_bReorderByRecords = false;
    m_aReorderGrowth.clear();
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    if (!mode || IsReading() || IsLockedAccess() || AnyRestrict())
        return false;
    const int32_t lo = std::min(a, b);
    if (lo < 0)
        return false;
    // Columns past the last one hold nothing: the run ends at the last column, so that
    // the undo's move back names columns that exist.
    const int32_t columns = int32_t(m_anSepPos.size());
    if (columns > 0 && lo >= columns)
        return true;  // nothing to move: no step
    const int32_t hi = std::min(std::max(a, b), std::max<int32_t>(columns - 1, lo));
    if ((copy || c < lo) && c < 0)
        return false;
    if (!copy && c >= lo && c <= hi + 1)
        return false;
    if (c > int32_t(m_anSepPos.size()))
        return false;
    // Lines whose text lies in a file read in place are all taken into memory before any
    // line moves: a file changed on disk fails the move with every line as it was (the
    // take checks the file before and after its loads), and no line is half moved.
    if (TakeSourceLines(*this, 0, LinesWithoutEmptyLast(this)) != 0)
        return false;

    const int64_t lines = LinesWithoutEmptyLast(this);
    // Each line moves its own cells, unless a record runs over several lines (a quoted
    // cell holding a line break): line by line it would be cut, its later lines read as
    // rows of their own. Then every record is moved whole, in one edit.
    if (byUser && CsvKindOf(*mode) == ECsvKind::Quote && mode->m_bAllowNL) {
        bool spans = false;
        const ov::HRESULT walked = ov::conv1::WalkRecordSpans(*this, *mode, 0, lines, m_pEditProgress,
                                                              [&](int64_t, int64_t) {
                                                                  spans = true;
                                                                  return false;
                                                              });
        if (walked == E_ABORT_CELLS)
            return false;  // stopped before any change: silent
        if (walked < 0) {
            m_nReorderStatus = ov::conv1::E_CELLS_LINE_UNREAD;
            return false;
        }
        if (spans)
            return ReorderColumnOverRecords(*mode, lo, hi, c, copy, lines);
    }
    // A line can read as other cells after a move only where a quote or an escape or a
    // longer separator can join units: its old text is kept to put every line back.
    const bool mayRefuse = SepLength(*mode) != 1 || CsvKindOf(*mode) != ECsvKind::Plain;
    // Every line gets the separators the move needs first. A padding separator a last
    // cell's escape or open quote takes in reads as that cell's text: the line would read
    // as other cells, and Undo could not take the padding away. Such a line refuses the
    // move before any line changes, counted as the padding counts.
    const int32_t need = std::max(hi, c - 1);
    if (mayRefuse) {
        std::u16string padded;
        for (int64_t y = 0; y < lines; ++y) {
            const CStrLine* rec = GetStrLine(y);
            if (!rec)
                continue;
            const int32_t count = rec->CountDelimiters(this);
            if (count >= need)
                continue;
            padded.assign(rec->GetText() ? rec->GetText() : u"", size_t(rec->GetLength()));
            for (int32_t k = count; k < need; ++k)
                padded.append(mode->m_szDelimiter, size_t(SepLength(*mode)));
            if (CStrLine::CountDelimitersOf(*mode, padded.data(), int32_t(padded.size())) < need) {
                m_nReorderStatus = ov::HRESULT(0xA0000013u);
                return false;
            }
        }
    }

    const std::vector<int32_t> savedSepPos = m_anSepPos;
    const std::vector<int32_t> savedWidths = m_anSavedSepWidth;
    const std::vector<uint8_t> savedAlign = m_abColumnAlign;
    CHistoryCheckpoint checkpoint(*this);
    ReorderSepPos(lo, hi, c, copy);
    SaveHistoryRevision(0, lines);
    if (UsesTempFile())
        ReleasePendingLines();

    // With a progress object the user may cancel: keep each changed line's old text, by
    // its line number, so that a cancel can put the document back as it was.
    CDocProgress* progress = m_pEditProgress;
    std::unique_ptr<ov::CProgressCounter> counter;
    if (progress) {
        progress->Start(progress->m_nInterval ? progress->m_nInterval : 20000, lines, 534, false);
        counter = std::make_unique<ov::CProgressCounter>(
            *progress, m_pfnCellProgressClock ? m_pfnCellProgressClock : ::SteadyMilliseconds);
    }
    std::vector<CLineBefore> before;
    // A move that leaves every line as it was records nothing: the change marks it set
    // go back with the history.
    std::vector<uint8_t> marks;
    std::u16string old;
    bool changed = false;
    bool cancelled = false;
    bool refused = false;
    for (int64_t y = 0; y < lines && !cancelled; ++y) {
        if (CStrLine* rec = GetStrLine(y)) {
            if (progress || mayRefuse)
                before.push_back(TakeLine(rec, y));
            if (!changed) {
                old.assign(rec->GetText() ? rec->GetText() : u"", size_t(rec->GetLength()));
                marks.push_back((rec->m_wFlags & LineFlag::Changed) != 0);
            }
            rec->AppendDelimiters(this, *mode, need, y, 0x7FFFFFFF, nullptr);
            if (!rec->ReorderColumn(this, *mode, lo, hi, c, copy)) {
                refused = true;
                break;
            }
            if (!changed && (size_t(rec->GetLength()) != old.size() ||
                             !std::equal(old.begin(), old.end(), rec->GetText())))
                changed = true;
        } else if (!changed) {
            marks.push_back(0);
        }
        if (counter && !counter->Step(y, lines))
            cancelled = true;
    }
    if (!cancelled && !refused && !changed) {
        for (size_t y = 0; y < marks.size(); ++y)
            if (CStrLine* rec = GetStrLine(int64_t(y)))
                rec->m_wFlags = marks[y] ? uint16_t(rec->m_wFlags | LineFlag::Changed)
                                         : uint16_t(rec->m_wFlags & ~LineFlag::Changed);
        m_anSepPos = savedSepPos;
        m_anSavedSepWidth = savedWidths;
        m_abColumnAlign = savedAlign;
        checkpoint.Restore();
        InvalidateLayout();
        return true;
    }
    if (cancelled || refused) {
        if (refused)
            m_nReorderStatus = ov::HRESULT(0xA0000013u);
        for (const CLineBefore& line : before)
            RestoreLine(this, line);
        m_anSepPos = savedSepPos;
        m_anSavedSepWidth = savedWidths;
        m_abColumnAlign = savedAlign;
        // The text is as it was before: the steps taken on the way describe nothing.
        checkpoint.Restore();
        InvalidateLayout();
        return false;
    }
    SaveHistory(CPointU{lo, hi}, CPointU{c, copy ? 1 : 0}, 11, copy ? 1 : 0, nullptr, 0, 0, true,
                GetLineRevision(0));
    SetModifiedFlagInternal(true);
    InvalidateLayout();
    return true;
}

bool CDocCore::ReorderColumnOverRecords(const CSV& mode, int32_t lo, int32_t hi, int32_t c, bool copy,
                                         int64_t lines)
{
    // Every argument is checked against the document before anything is read or allocated:
    // the document's own mode, one whose quoted cells may hold line breaks; a run of
    // columns that exist (any run where the layout has none) and a place the run may go,
    // as ReorderColumn takes them; every line but an empty last one. A refusal changes
    // nothing and says 0x80070057.
    m_nReorderStatus = 0;
    m_bReorderByRecords = false;
    m_aReorderGrowth.clear();
    if (IsReading() || IsLockedAccess() || AnyRestrict())
        return false;
    // In 64 bits: a run up to the greatest column (a layout without columns) has no
    // column after it in 32.
    const int64_t columns = int64_t(m_anSepPos.size());
    const bool existing = lo >= 0 && hi >= lo && (columns == 0 || hi < columns);
    const bool place = c >= 0 && c <= columns && (copy || c < lo || int64_t(c) > int64_t(hi) + 1);
    if (&mode != GetSVFromMode(m_nCsvMode) || CsvKindOf(mode) != ECsvKind::Quote || !mode.m_bAllowNL || !existing ||
        !place || lines != LinesWithoutEmptyLast(this)) {
        m_nReorderStatus = E_INVALIDARG_CELLS;
        return false;
    }
    // The step records the layout's columns the move replaces, so that Undo gives the text
    // its columns back with the cells, and Redo takes them again.
    // (Never more columns than the layout has after the place.)
    const int32_t at = copy ? c : std::min(lo, c);
    const int32_t replaced =
        copy ? 0 : int32_t(std::min(std::max(int64_t(hi) + 1, int64_t(c)), std::max(columns, int64_t(at))) - at);
    std::optional<CColumnRangeStep> layout;
    bool changed = false;
    ov::HRESULT status = 0;
    auto run = [&] {
        layout.emplace(*this, at, replaced);
        status = ReorderOverRecords(*this, mode, lo, hi, c, copy, lines, m_pEditProgress, changed, m_aReorderGrowth);
    };
    if (!ov::CallCatchNoMemory(run))
        status = ov::E_OUTOFMEMORY;
    if (changed) {
        // The text moved (its undo step stands, or the history went): it is marked first.
        m_bReorderByRecords = true;
        SetModifiedFlagInternal(true);
        // The layout follows the move; memory running out for it leaves the columns' widths
        // where they were (Undo gives the text back and the layout is as it was).
        bool laidOut = false;
        auto follow = [&] {
            ReorderSepPos(lo, hi, c, copy);
            laidOut = true;
        };
        ov::CallCatchNoMemory(follow);
        InvalidateLayout();
        auto record = [&] {
            if (laidOut && layout && layout->Changed())
                layout->Record();
        };
        ov::CallCatchNoMemory(record);
    }
    if (status == E_ABORT_CELLS)
        return false;  // stopped before any change: silent
    if (status < 0) {
        m_nReorderStatus = status;
        return false;
    }
    return true;
}

int64_t CDocCore::LineAfterReorder(int64_t y) const
{
    int64_t shift = 0;
    for (const auto& [last, added] : m_aReorderGrowth) {
        if (last >= y)
            break;
        shift += added;
    }
    return y + shift;
}

ov::HRESULT CDocCore::DeleteCell(int32_t a, int32_t b, int64_t y1, int64_t y2, int mode, bool byRecords,
                                 std::vector<std::pair<int64_t, int64_t>>* joins, bool everyLine)
{
    if (joins)
        joins->clear();
    if (IsReading() || IsLockedAccess())
        return E_REFUSED;
    const CSV* sv = GetSVFromMode(m_nCsvMode);
    if (!sv) {
        // The hexadecimal view deletes bytes (three units each); clearing its units would
        // leave text that is no hexadecimal.
        if (m_nCodePage != 65540)
            return E_REFUSED;
        if (mode != 2)
            return E_INVALIDARG_CELLS;
    }
    const int32_t lo = std::max(0, std::min(a, b)), hi = std::max(a, b);
    y2 = std::min(y2, GetLogicalLines());
    if (y1 < 0 || y1 >= y2 || hi < 0)
        return ov::S_OK;
    if (byRecords && sv && CsvKindOf(*sv) == ECsvKind::Quote && sv->m_bAllowNL) {
        // Records over several lines are read whole: their cells, and the line breaks
        // inside them, go as one edit.
        bool handled = false, changed = false;
        ov::HRESULT status = ov::S_OK;
        auto run = [&] {
            status = ov::conv1::DeleteCellsOverRecords(*this, *sv, lo, hi, y1, y2, mode == 2, m_pEditProgress,
                                                      handled, changed, joins, everyLine);
        };
        if (!ov::CallCatchNoMemory(run))
            status = ov::E_OUTOFMEMORY;
        if (handled || status < 0) {
            if (changed) {
                SetModifiedFlagInternal(true);
                InvalidateLayout();
                auto fit = [this] { AdjustColumnAuto(); };
                if (!ov::CallCatchNoMemory(fit)) {
                    m_nLayoutStatus = ov::E_OUTOFMEMORY;
                    InvalidateLayout();
                }
            }
            // Lines that keep their new text here went with the history: no Undo takes
            // them back.
            if (status == E_PASS_ABORTED)
                return changed ? E_ABORT_CELLS_KEPT : E_ABORT_CELLS;
            return status;
        }
    }
    const int64_t last = y2 - 1;
    const int32_t oldEnd = GetLineLength(last, true);

    std::unique_ptr<char16_t[]> oldText;
    int64_t oldLength = 0;
    // Lines whose cells hold line breaks keep them inside the line on Undo.
    std::vector<CDeletedPiece> oldPieces;
    ov::HRESULT taken = ov::S_OK;
    const bool recording = !GetEditState().m_bHistoryOff;
    CHistoryCheckpoint checkpoint(*this);
    if (recording) {
        // Memory running out here (the old text read, the revision steps recorded or
        // told) changed nothing: no step stays. A block too large to undo clears the
        // history, so only a block whose old text is kept gets its revision steps.
        auto take = [&] {
            taken = GetRangeText(this, CPointU{0, y1}, CPointU{oldEnd, last}, &oldText, &oldLength, &oldPieces);
            if (taken == ov::S_OK)
                SaveHistoryRevision(y1, y2);
        };
        if (!ov::CallCatchNoMemory(take))
            taken = ov::E_OUTOFMEMORY;
        if (taken < 0 && taken != S_TOO_LARGE_TO_UNDO) {
            // Nothing changed: the revision steps describe no edit.
            checkpoint.Restore();
            return taken;
        }
    }
    // The way back of a cancel or a failure part-way: the workers keep the lines they
    // converted before a stop, a cell deletion puts every line back. With no undo copy to
    // share, lines held in memory are noted by the workers (only the units they lose) and
    // rebuilt in their own blocks; otherwise the block's old text is kept first.
    const bool noted = !ColumnsFileBacked(this) && !(recording && taken == ov::S_OK) &&
                      !g_bCellBlockCopyForTest.load(std::memory_order_relaxed);
    CBlockBefore before;
    if (!noted) {
        // The lines it loads from a file read in place are checked once, after the last
        // (a changed file leaves none of them in memory and deletes nothing).
        CSourceLoadPass pass(*this, y1, y2);
        const ov::HRESULT kept =
            TakeBlockBefore(this, y1, y2, taken == ov::S_OK ? oldText.get() : nullptr, oldLength, before);
        const ov::HRESULT read = pass.End();
        if (kept < 0 || read < 0) {
            checkpoint.Restore();
            return read < 0 ? read : kept;
        }
    }
    const std::u16string separator = sv ? std::u16string(sv->m_szDelimiter, size_t(SepLength(*sv))) : u"";
    CPointU end{0, last};
    long changed = 0;
    ov::HRESULT status = ov::S_OK;
    {
        // The logs' chunks go as soon as the lines are converted or put back, before the
        // step is recorded and the widths are fitted.
        CConvertCutLogs logs(y1);
        struct CEveryLine {
            bool& flag;
            ~CEveryLine() { flag = false; }
        } everyLineSet{m_bConvertEveryLine};
        m_bConvertEveryLine = everyLine;
        status = DoConvert1(m_pEditProgress, CPointU{0, y1}, end, mode == 2 ? 0x1000Eu : 0x1000Fu, nullptr, nullptr,
                            &changed, CPointU{lo, y1}, CPointU{hi, last}, nullptr, separator.c_str(), 0, nullptr,
                            noted ? &logs : nullptr);
        if (status < 0 && noted)
            logs.PutBack(this);
    }
    // The block's text changed: its step (the old text out, the new in) so that one Undo
    // gives the block back. Memory for the step may be gone too: then no undo is better
    // than one that no longer matches the text.
    // True when the step was recorded (Undo takes the block back).
    auto keepChange = [&] {
        bool stepped = false;
        if (recording && taken == ov::S_OK) {
            auto record = [&] {
                SaveTakenText(this, CPointU{0, y1}, CPointU{oldEnd, last},
                              HistoryOp::DeleteText | HistoryFlag::ByCommand, oldText.get(), oldLength, oldPieces,
                              true, GetLineRevision(y1));
                SaveHistory(CPointU{0, y1}, CPointU{GetLineLength(last, true), last}, 3, 0, nullptr, 0, 0, true,
                            GetLineRevision(y1));
            };
            stepped = ov::CallCatchNoMemory(record);
            if (!stepped)
                ClearUndoHistory();
        }
        checkpoint.Commit();
        SetModifiedFlagInternal(true);
        InvalidateLayout();
        return stepped;
    };
    if (status < 0) {
        const ov::HRESULT failed = status == E_PASS_ABORTED ? E_ABORT_CELLS : status;
        if (!noted && !RestoreBlock(this, y1, before)) {
            // Some lines keep their new text (marked changed): the step stands, and a Stop
            // says whether Undo takes them back.
            const bool stepped = keepChange();
            if (status != E_PASS_ABORTED)
                return failed;
            return stepped ? S_COLUMNS_STOPPED_KEPT_AS_STEP : E_ABORT_CELLS_KEPT;
        }
        checkpoint.Restore();
        InvalidateLayout();
        return failed;
    }
    if (status == 1) {
        // Every cell of the block was empty or missing: no step for an edit that never was.
        checkpoint.Restore();
        return ov::S_OK;
    }
    keepChange();
    // The widths follow the new cells. They are only the layout: memory running out there
    // leaves them unfitted, and the deletion and its step stand.
    // Widths left unfitted are marked, so that the next layout fits them again.
    auto fit = [this] { AdjustColumnAuto(); };
    if (!ov::CallCatchNoMemory(fit)) {
        m_nLayoutStatus = ov::E_OUTOFMEMORY;
        InvalidateLayout();
    }
    return ov::S_OK;
}

ov::HRESULT CDocCore::DeleteColumns(int32_t a, int32_t b, int mode, bool byRecords)
{
    // The widths go before the cells, so that a fit of the widths to the remaining cells
    // (DeleteCell's) sees the remaining columns.
    // A deletion that fails, is cancelled or runs out of memory (raised out of DeleteCell)
    // leaves the widths where they were.
    // Memory running out while the widths are copied or moved leaves them as they were and
    // answers out of memory.
    struct CPutLayoutBack {
        CDocCore& doc;
        CColumnLayout before;
        bool taken = false, dismissed = false;
        ~CPutLayoutBack()
        {
            if (taken && !dismissed)
                doc.PutColumnLayout(before);
        }
    } back{*this, {}};
    auto take = [&] {
        back.before = TakeColumnLayout();
        back.taken = true;
        ReorderSepPos(std::min(a, b), std::max(a, b), -1, false);
    };
    if (!ov::CallCatchNoMemory(take))
        return ov::E_OUTOFMEMORY;
    // An empty last line is no record: it keeps its place and its text. The lines a filter
    // hides lose the columns too: their later columns stay in step with the layout.
    const ov::HRESULT r = DeleteCell(a, b, 0, LayoutLineCount(), mode, byRecords, nullptr, true);
    back.dismissed = r == ov::S_OK;
    return r;
}

void CDocCore::PutColumnLayout(CColumnLayout& layout)
{
    m_anSepPos.swap(layout.m_anSepPos);
    m_anSavedSepWidth.swap(layout.m_anSavedSepWidth);
    m_abColumnAlign.swap(layout.m_abColumnAlign);
    InvalidateLayout();
    GetObserver()->OnColumnsChanged();
}

namespace {

// A layout change in a history record's NUL-terminated text: each 32-bit value as three
// units of 11 bits above 0x4000 (never 0, never a surrogate). Per array (the widths, the
// saved widths, the alignments): the first column of the run, the count of columns that
// replaced it, then the run's length and values.
constexpr char16_t LayoutUnitBase = 0x4000;

void PutLayoutValue(std::u16string& out, uint32_t v)
{
    for (int shift = 0; shift < 33; shift += 11)
        out.push_back(char16_t(LayoutUnitBase + ((v >> shift) & 0x7FF)));
}

bool TakeLayoutValue(const char16_t*& p, uint32_t& v)
{
    v = 0;
    for (int shift = 0; shift < 33; shift += 11) {
        const char16_t u = *p;
        if (u < LayoutUnitBase || u > LayoutUnitBase + 0x7FF)
            return false;
        v |= uint32_t(u - LayoutUnitBase) << shift;
        ++p;
    }
    return true;
}

/// The run of one array that a change replaced: values [at, at + replaced) of the array
/// after the change stand where run stood before it.
struct CLayoutRun {
    uint32_t at = 0;
    uint32_t replaced = 0;
    std::vector<int32_t> run;
};

/// The run a command that replaced values [at, at + removed) of before left in after:
/// values outside the range stand as they were unless the command changed them too, in
/// which case the run widens to cover them.
CLayoutRun RangeRun(const std::vector<int32_t>& before, const std::vector<int32_t>& after, size_t at, size_t removed)
{
    at = std::min(at, before.size());
    removed = std::min(removed, before.size() - at);
    size_t head = 0;
    const size_t headLimit = std::min(at, after.size());
    while (head < headLimit && before[head] == after[head])
        ++head;
    size_t tail = 0;
    const size_t tailLimit = std::min(before.size() - at - removed, after.size() - head);
    while (tail < tailLimit && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    CLayoutRun r;
    r.at = uint32_t(head);
    r.replaced = uint32_t(after.size() - head - tail);
    r.run.assign(before.begin() + ptrdiff_t(head), before.end() - ptrdiff_t(tail));
    return r;
}

/// Takes the values r.replaced from values at r.at (held within the array as it is now)
/// and puts r's run in their place; the run taken out, at the same place, is the reverse.
CLayoutRun SwapRun(std::vector<int32_t>& values, const CLayoutRun& r)
{
    const size_t at = std::min<size_t>(r.at, values.size());
    const size_t replaced = std::min<size_t>(r.replaced, values.size() - at);
    CLayoutRun back;
    back.at = uint32_t(at);
    back.replaced = uint32_t(r.run.size());
    back.run.assign(values.begin() + ptrdiff_t(at), values.begin() + ptrdiff_t(at + replaced));
    values.erase(values.begin() + ptrdiff_t(at), values.begin() + ptrdiff_t(at + replaced));
    values.insert(values.begin() + ptrdiff_t(at), r.run.begin(), r.run.end());
    return back;
}

void PutLayoutRun(std::u16string& out, const CLayoutRun& r)
{
    PutLayoutValue(out, r.at);
    PutLayoutValue(out, r.replaced);
    PutLayoutValue(out, uint32_t(r.run.size()));
    for (const int32_t v : r.run)
        PutLayoutValue(out, uint32_t(v));
}

bool TakeLayoutRun(const char16_t*& p, CLayoutRun& r)
{
    uint32_t n = 0;
    if (!TakeLayoutValue(p, r.at) || !TakeLayoutValue(p, r.replaced) || !TakeLayoutValue(p, n) ||
        n > std::char_traits<char16_t>::length(p) / 3)
        return false;
    r.run.resize(n);
    for (int32_t& v : r.run) {
        uint32_t raw = 0;
        if (!TakeLayoutValue(p, raw))
            return false;
        v = int32_t(raw);
    }
    return true;
}

std::vector<int32_t> WidthsOf(const std::vector<int32_t>& edges) { return OVColumnWidths<int32_t>(edges); }

std::vector<int32_t> Widen(const std::vector<uint8_t>& values) { return {values.begin(), values.end()}; }

std::vector<uint8_t> Narrow(const std::vector<int32_t>& values)
{
    std::vector<uint8_t> out(values.size());
    std::transform(values.begin(), values.end(), out.begin(), [](int32_t v) { return uint8_t(v); });
    return out;
}

/// Records the runs of the three arrays (widths, saved widths, alignments) as one step.
void SaveLayoutRuns(CDocCore& doc, const CLayoutRun (&runs)[3])
{
    std::u16string text;
    for (const CLayoutRun& r : runs)
        PutLayoutRun(text, r);
    doc.SaveHistory(CPointU{0, 0}, CPointU{0, 0}, HistoryOp::Columns | HistoryFlag::ColumnLayout, 0, text.c_str(),
                    int64_t(text.size()), 0, true, RevisionModified);
}

}  // namespace

CColumnRangeStep::CColumnRangeStep(CDocCore& doc, int32_t at, int32_t removed)
    : m_doc(doc),
      m_before(doc.TakeColumnLayout()),
      m_nClears(doc.m_UndoList.m_nClears),
      m_nAt(std::max(at, 0)),
      m_nRemoved(std::max(removed, 0))
{
}

void CColumnRangeStep::Record() const
{
    if (m_doc.m_UndoList.m_nClears != m_nClears || m_doc.GetEditState().m_bHistoryOff)
        return;
    const size_t at = size_t(m_nAt), removed = size_t(m_nRemoved);
    const CLayoutRun runs[] = {
        RangeRun(WidthsOf(m_before.m_anSepPos), WidthsOf(m_doc.m_anSepPos), at, removed),
        RangeRun(m_before.m_anSavedSepWidth, m_doc.m_anSavedSepWidth, at, removed),
        RangeRun(Widen(m_before.m_abColumnAlign), Widen(m_doc.m_abColumnAlign), at, removed)};
    SaveLayoutRuns(m_doc, runs);
}

bool CColumnRangeStep::Changed() const
{
    return m_before.m_anSepPos != m_doc.m_anSepPos || m_before.m_anSavedSepWidth != m_doc.m_anSavedSepWidth ||
           m_before.m_abColumnAlign != m_doc.m_abColumnAlign;
}

bool CDocCore::ReplayColumnLayout(const char16_t* record)
{
    if (!record)
        return false;
    CLayoutRun runs[3];
    const char16_t* p = record;
    for (CLayoutRun& r : runs)
        if (!TakeLayoutRun(p, r))
            return false;
    std::vector<int32_t> widths = WidthsOf(m_anSepPos), saved = m_anSavedSepWidth,
                         align = Widen(m_abColumnAlign);
    // The runs taken out, at the places they were put back, are the way back.
    const CLayoutRun back[] = {SwapRun(widths, runs[0]), SwapRun(saved, runs[1]), SwapRun(align, runs[2])};
    CColumnLayout layout{{}, std::move(saved), Narrow(align)};
    OVStoreColumnEdges(layout.m_anSepPos, widths);
    PutColumnLayout(layout);
    if (!GetEditState().m_bHistoryOff)
        SaveLayoutRuns(*this, back);
    return true;
}

ov::HRESULT CDocCore::ContainNonEmpty(std::vector<uint8_t>& flags, char16_t quote)
{
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    if (!mode)
        return 0;
    const size_t columns = std::min(flags.size(), m_anSepPos.size());
    size_t open = size_t(std::count(flags.begin(), flags.begin() + ptrdiff_t(columns), uint8_t(1)));
    int64_t top = 0, bottom = GetLogicalLines();
    GetRestrictRange(top, bottom, 0);
    bottom = std::min(bottom, GetLogicalLines());
    auto judge = [&](const char16_t* text, int32_t i, int32_t start, int32_t len) {
        if (start < 0 || len == 0 || (len == 2 && text[start] == quote && text[start + 1] == quote))
            return;
        flags[size_t(i)] = 0;
        --open;
    };
    // Where quoted cells hold line breaks, a record over several lines is judged by its
    // own cells, as the deletion reads it: its lines are not judged on their own.
    std::vector<std::pair<int64_t, int64_t>> records;
    if (CsvKindOf(*mode) == ECsvKind::Quote && mode->m_bAllowNL) {
        std::vector<CBeginEnd> cells;
        ov::HRESULT walked = 0;
        // The lines read are checked against the file once the walk is done: a file changed
        // on disk judges no column empty.
        const CSourceWatch watch(*this);
        auto walk = [&] {
            walked = ov::conv1::WalkRecordsOverLines(
                *this, *mode, top, bottom, nullptr, [&](const ov::conv1::CRecordText& record) {
                    records.emplace_back(record.firstLine, record.LastLine());
                    const char16_t* text = record.joined.data();
                    ov::conv1::ScanConvertCells(*mode, text, int32_t(record.joined.size()), cells);
                    for (size_t i = 0; i < std::min(columns, cells.size()); ++i)
                        if (flags[i] == 1)
                            judge(text, int32_t(i), int32_t(cells[i].m_nBegin),
                                  int32_t(cells[i].m_nEnd - cells[i].m_nBegin));
                });
        };
        if (!ov::CallCatchNoMemory(walk))
            return ov::E_OUTOFMEMORY;
        if (const ov::HRESULT moved = watch.Check(); moved < 0)
            return moved;
        if (walked < 0)
            return ov::conv1::E_CELLS_LINE_UNREAD;
    }
    size_t next = 0;
    for (int64_t y = top; y < bottom && open > 0; ++y) {
        while (next < records.size() && records[next].second < y)
            ++next;
        if (next < records.size() && records[next].first <= y) {
            y = records[next].second;  // judged with its record
            continue;
        }
        CStrLine* rec = nullptr;
        if (const ov::HRESULT loaded = LoadStrLine(y, rec); loaded < 0)
            return loaded;
        if (!rec)
            continue;
        const char16_t* text = rec->GetText();
        for (size_t i = 0; i < columns; ++i) {
            if (flags[i] != 1)
                continue;
            int32_t len = 0;
            const int32_t start =
                ScanCellSpan(*mode, text, rec->GetLength(), int32_t(i), int32_t(i), len, false, nullptr, nullptr);
            judge(text, int32_t(i), start, len);
        }
    }
    return 0;
}
