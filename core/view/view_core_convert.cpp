// Converting the selection, the view side of every conversion of the document's convert
// driver and of indenting and unindenting lines: the range from the view (the whole
// narrowed document, a multi-selection in one pass or selection by selection, a box, the
// selected cells or columns, the lines of the selection or of the caret), the question
// before converting more selections than the undo limit, the old text kept for undo and
// put back on every failure and cancel, and the selection, the caret and the layout
// afterwards.

#include "core/document/cells/column_layout_step.h"
#include "core/document/cells/line_text_read.h"
#include "core/document/convert/convert_data.h"
#include "core/document/convert/convert_table.h"
#include "core/document/history/listed_lines_keep.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/history/range_text.h"
#include "core/document/history/sel_records_later.h"
#include "core/document/range_rewrite.h"
#include "core/document/replace/replace_predicates.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/view_core.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr ov::HRESULT E_EMPTY_RANGE = static_cast<ov::HRESULT>(0x80004005u);
constexpr ov::HRESULT E_STOPPED = static_cast<ov::HRESULT>(0x80004004u);
constexpr ov::HRESULT E_NO_MEMORY = static_cast<ov::HRESULT>(0x8007000Eu);
constexpr ov::HRESULT E_NOT_BUILT = static_cast<ov::HRESULT>(0x80004001u);
constexpr ov::HRESULT E_BAD_ARGUMENT = static_cast<ov::HRESULT>(0x80070057u);
/// The longest locale name the conversion takes, in UTF-16 units.
constexpr size_t MaxLocaleName = 84;
/// Cancelled (by the user or by the conversion) with the text as it was.
constexpr ov::HRESULT S_CANCELLED_UNDONE = static_cast<ov::HRESULT>(0xA0000010u);
constexpr uint32_t IdMask = 0xF000Fu;
constexpr uint32_t WholeDocument = 0x100u;
constexpr uint32_t IndentMask = 0xF010Eu;
constexpr uint32_t IndentIds = 0xEu;
/// The title and message of the progress window: "Converting…".
constexpr uint16_t ConvertingMessage = 537;
constexpr int ProgressInterval = 20000;
constexpr unsigned CaretFlags = 0x41;
constexpr uint32_t HintRecalculated = 8;
constexpr uint32_t HintLayout = 2;
/// Selections on lines of their own keep the old text of their lines alone when the
/// range between them holds at least this many lines a selection.
constexpr uint64_t SparseLinesRatio = 4;
/// Records a conversion writes after its multi-selection's records, at most (the selection's
/// own two, the step's records, the caret after it).
constexpr uint64_t StepRecordsAfterSels = 8;

/// Case conversions keep every character's width: the layout stays as it is.
bool KeepsLayout(uint32_t id) { return id == 0 || id == 1 || id == 4 || id == 9 || id == 10 || id == 11; }

/// A stop of the conversion that is the user's (or the conversion's) cancel.
bool IsCancel(ov::HRESULT status) { return status == E_STOPPED || status == S_CANCELLED_UNDONE; }

/// The call's progress object: it remembers a Cancel its window answered at any report, and
/// the cancel flag any thread (a worker among them) set, so that a Cancel noticed while the
/// workers stop for another reason (one of them refusing its road) still ends the call.
class CConvertProgress final : public CProgressDlg {
public:
    bool Step() override { return Noted(CProgressDlg::Step()); }
    bool CheckCancel() override { return Noted(CProgressDlg::CheckCancel()); }
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        return Noted(CProgressDlg::ReportPos(pos, total, usePart));
    }
    /// Whether the user cancelled: a report answered so, or the cancel flag is set.
    bool Cancelled() const
    {
        return m_bCancelSeen.load(std::memory_order_acquire) || m_bCancel.load(std::memory_order_acquire);
    }

private:
    bool Noted(bool goOn)
    {
        if (!goOn)
            m_bCancelSeen.store(true, std::memory_order_release);
        return goOn;
    }
    std::atomic<bool> m_bCancelSeen{false};
};

/// What the view showed before the call, given back when the call changes nothing.
struct CViewBefore {
    uint8_t bSel, bBox;
    CPointU selStart, selEnd, caret;
};

/// How often a conversion started again with the lines checked first.
std::atomic<int64_t> g_nConvertTriesAgain{0};

/// A copy of the multi-selection taken without raising.
bool CopySels(const std::vector<CSel>& from, std::vector<CSel>& to)
{
    auto copy = [&] { to.assign(from.begin(), from.end()); };
    return ov::CallCatchNoMemory(copy);
}

/// Gives the selections of a one pass whose workers wrote keep their ends and carets back:
/// each converted line's selection end moved by the change of its length, and its caret
/// with it where keep says so.
void PutSelsBackFromKeep(std::vector<CSel>& sels, const CListedLinesKeep& keep)
{
    const size_t n = sels.size();
    for (size_t k = 0; k < n && int64_t(k) < keep.count; ++k) {
        // An item no worker reached, or whose text kept its length, kept its selection.
        if (((keep.reached[k / 64] >> (k % 64)) & 1) == 0)
            continue;
        const int32_t now = keep.newLengths[k];
        // The old length as the worker read it (the check's, when a check read it).
        if (now < 0 || now == keep.outOldLengths[k])
            continue;
        CSel& sel = sels[n - 1 - k];
        sel.m_nEndPos -= now - keep.outOldLengths[k];
        if ((keep.caretMoved[k / 64] >> (k % 64)) & 1)
            sel.m_nCaretPos = sel.m_nEndPos;
    }
}

/// Hands the document what its conversion's workers write for the caller (a member pointer
/// of the document: the listed-lines record, the notes of whole lines), for one call.
template <class T, T* CDocCore::*Member>
struct CConvertHandScope {
    CDocCore& doc;
    CConvertHandScope(CDocCore& d, T* handed) : doc(d) { doc.*Member = handed; }
    ~CConvertHandScope() { doc.*Member = nullptr; }
    CConvertHandScope(const CConvertHandScope&) = delete;
    CConvertHandScope& operator=(const CConvertHandScope&) = delete;
};
using CConvertKeepScope = CConvertHandScope<CListedLinesKeep, &CDocCore::m_pConvertKeep>;
using CConvertNotesScope = CConvertHandScope<CLineNotes, &CDocCore::m_pConvertNotes>;

/// Puts the edit state's no-undo-text flag back as it was on every way out.
struct CHistoryOffScope {
    CEditState& state;
    bool before;
    ~CHistoryOffScope() { state.m_bHistoryOff = before; }
};

/// Converts the selections one by one from the bottom-most, each inside the narrowed range
/// [restrictTop, restrictEnd): the others keep covering their text as the converted ones
/// change length. threadsUsed is raised to the most any call used, changed by the changed
/// lines. 0 when any selection changed, 1 when none did, else the failure or 0x80004004
/// when the user stopped between two selections.
ov::HRESULT ConvertOneByOne(CDocCore& doc, CProgressDlg& progress, std::vector<CSel>& sels, int64_t restrictTop,
                            int64_t restrictEnd, uint32_t kind, const CFullHalfCore* table, const char16_t* text,
                            uint32_t options, const char16_t* locale, ov::ProgressClock clock, int& threadsUsed,
                            long& changed)
{
    const auto restrictLast = [&] { return CPointU{doc.GetLineLength(restrictEnd - 1, true), restrictEnd - 1}; };
    ov::HRESULT status = 1;
    bool any = false;
    const int64_t n = int64_t(sels.size());
    int64_t lastReport = progress.m_nStartTime;
    // The user's locale is looked up once for every selection, as each call would.
    char16_t current[ConvertLocaleUnits] = {};
    if (!locale || !*locale) {
        GetCurrentLocaleName(current, ConvertLocaleUnits);
        locale = current;
    }
    // Selections far apart: each one's line record and text are cache misses one after
    // another. The records of the selections RecordAhead on and the texts of those
    // TextAhead on are asked for early (a prefetch changes nothing but when memory is read).
    constexpr int64_t RecordAhead = 8, TextAhead = 4;
    constexpr int64_t TextAheadBytesMost = 512;
    const int64_t lineCount = doc.GetLineCount();
    const auto lineOf = [&](int64_t k) {
        const CSel& sel = sels[size_t(k)];
        return std::clamp<int64_t>(std::min(sel.m_nStartLine, sel.m_nEndLine), 0, lineCount - 1);
    };
    const auto readAhead = [&](int64_t k) {
        if (k + TextAhead >= n)
            return;
        // Both look-ups of the line array under its lock, as every reader of it here.
        ov::CCriticalSectionLock lock(doc.m_aLines.m_cs);
        if (k + RecordAhead < n)
            __builtin_prefetch(doc.RecordAt(lineOf(k + RecordAhead)));
        const CStrLine* rec = doc.RecordAt(lineOf(k + TextAhead));
        const StrStruct* t = rec ? rec->m_pText : nullptr;
        if (!t)
            return;
        const CSel& sel = sels[size_t(k + TextAhead)];
        const int64_t units = std::max(sel.m_nStartPos, sel.m_nEndPos);
        const int64_t bytes = std::clamp<int64_t>(6 + 2 * units, 6, TextAheadBytesMost);
        const char* from = reinterpret_cast<const char*>(t);
        for (int64_t at = 0; at < bytes; at += 64)
            __builtin_prefetch(from + at);
        __builtin_prefetch(from + bytes - 1);
    };
    for (int64_t k = 0; k < n; ++k) {
        readAhead(k);
        CSel& s = sels[size_t(k)];
        if (PosLess(SelEnd(s), SelStart(s))) {
            std::swap(s.m_nStartLine, s.m_nEndLine);
            std::swap(s.m_nStartPos, s.m_nEndPos);
        }
        CPointU from = SelStart(s), to = SelEnd(s);
        if (from.y >= restrictEnd || to.y < restrictTop)
            continue;
        if (from.y < restrictTop)
            from = CPointU{0, restrictTop};
        if (to.y >= restrictEnd)
            to = restrictLast();
        from = doc.LimitLogical(from, false);
        to = doc.LimitLogical(to, false);
        if (!PosLess(from, to))
            continue;
        int local = 1;
        CPointU moved = to;
        const ov::HRESULT one = doc.DoConvert1(&progress, from, moved, kind, &local, table, &changed,
                                               CPointU{-1, -1}, CPointU{-1, -1}, nullptr, text, options,
                                               locale);
        threadsUsed = std::max(threadsUsed, local);
        if (one < 0) {
            status = one;
            break;
        }
        if (one == 0) {
            any = true;
            // [from, to) became [from, moved): the points from `to` on follow it
            // (an end the narrowed range cut off keeps covering its own text).
            const auto follow = [&](CPointU q) {
                if (PosLess(q, to))
                    return q;
                return q.y == to.y ? CPointU{q.x + moved.x - to.x, moved.y} : CPointU{q.x, q.y + moved.y - to.y};
            };
            const CPointU oldEnd = SelEnd(s);
            const CPointU newEnd = follow(oldEnd), caret = follow(SelCaret(s));
            s.m_nCaretLine = caret.y;
            s.m_nCaretPos = int32_t(caret.x);
            s.m_nEndLine = newEnd.y;
            s.m_nEndPos = int32_t(newEnd.x);
            AdjustAfterReplaceSel(sels, &s, oldEnd);
        }
        // The user may stop between two selections.
        if (k + 1 < n) {
            const int64_t now = clock();
            if (now - lastReport >= ov::ProgressReportMs) {
                lastReport = now;
                if (!progress.SetPos(k + 1, n)) {
                    status = E_STOPPED;
                    break;
                }
            }
        }
    }
    return status >= 0 ? (any ? 0 : 1) : status;
}

}  // namespace

int CViewCore::Convert1Core(IViewCoreHooks& hooks, uint32_t kind, const CFullHalfCore* table, int32_t* value,
                            int64_t* count, const char16_t* text, uint32_t options, const char16_t* locale)
{
    const int32_t threadsAsked = value ? *value : 0;
    CConvert1Try attempt;
    const int first = Convert1Try(hooks, kind, table, value, count, text, options, locale, attempt);
    if (!attempt.again)
        return first;
    // The first try left everything as it was: the lines are checked before the work.
    g_nConvertTriesAgain.fetch_add(1, std::memory_order_relaxed);
    if (value)
        *value = threadsAsked;
    attempt.mayLearn = false;
    return Convert1Try(hooks, kind, table, value, count, text, options, locale, attempt);
}

int CViewCore::Convert1Try(IViewCoreHooks& hooks, uint32_t kind, const CFullHalfCore* table, int32_t* value,
                           int64_t* count, const char16_t* text, uint32_t options, const char16_t* locale,
                           CConvert1Try& attempt)
{
    bool& again = attempt.again;
    again = false;
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    CEditState& state = doc.GetEditState();
    const uint32_t id = kind & IdMask;
    const bool whole = (kind & WholeDocument) != 0;
    const bool indent = (kind & IndentMask) == IndentIds;
    const bool csv = doc.m_nCsvMode != 0;
    // A history given up on the way holds no step of this call for the layout to join.
    const uint64_t undoClears = doc.m_UndoList.m_nClears;
    const int64_t lines = doc.GetLineCount();
    if (lines <= 0)
        return E_EMPTY_RANGE;
    // A conversion that cannot run, or a locale name it would refuse, is refused before the
    // view, the history or the old text are touched.
    const ov::conv1::CConvertRow* row = ov::conv1::FindConvertRow(id);
    ov::HRESULT refused = 0;
    if (!row)
        refused = E_EMPTY_RANGE;
    else if (row->m_kind == ov::conv1::EConvertKind::None)
        refused = E_NOT_BUILT;
    else if (locale && std::char_traits<char16_t>::length(locale) > MaxLocaleName)
        refused = E_BAD_ARGUMENT;
    if (refused < 0) {
        hooks.ReportError(refused);
        return int(refused);
    }
    // A typed run still open is recorded first: the conversion's undo step comes after it
    // (commands record it before they start; this covers every other caller).
    doc.FinishTypedText(true);
    // The layout as the user saw it before any line changed (the lines the call replaces are
    // laid out again as they change, and views told of the change fit the columns too): the
    // call's step records it when the converted text fits other widths.
    std::optional<CColumnRangeStep> layout;
    auto take = [&] { layout.emplace(doc, 0, doc.GetSepPosCount()); };
    if (csv && !KeepsLayout(id))
        ov::CallCatchNoMemory(take);

    // The progress window knows the call from its start to its end, on every way out.
    CConvertProgress progress;
    progress.Begin(ConvertingMessage, nullptr, false, false, false);
    progress.m_nStartTime = m_tuning.m_pfnClock();
    progress.Start(ProgressInterval, 0, ConvertingMessage, false);

    // A history given up at the user's word comes back when the call changed nothing.
    CHistoryHeldUntilChange held(doc);
    // The selection goes into the undo step first; a call that changes nothing takes it
    // back, and the history (redo list included) is as before.
    CHistoryCheckpoint checkpoint(doc);
    // Until the work begins no text changes: a question whether to go on without undo takes
    // the call's records out first, so an edit made while it is up keeps its own.
    std::optional<CAskOverTheHistoryBefore> askOver;
    askOver.emplace(doc, checkpoint);
    // The records of a multi-selection and the few the step writes after them find room at
    // once: the step's own record then never moves the whole list to grow it.
    if (d.m_pSelArray && !whole && !state.m_bHistoryOff)
        doc.m_UndoList.IncReserve(uint64_t(d.m_pSelArray->size()) + StepRecordsAfterSels);
    // The records of many selections are written beside the check of the selections below
    // (on another thread, while the others check), and always before anything else
    // touches the undo list.
    CSelRecordsLater selRecords;
    SaveHistorySel(0, &selRecords);
    const CViewBefore before{d.m_bSel, d.m_bBox, d.m_ptSelStart, d.m_ptSelEnd, d.m_ptLogicalCaret};
    bool madeArray = false;
    auto putViewBack = [&] {
        if (madeArray)
            DeleteSelArray();
        madeArray = false;
        d.m_bSel = before.bSel;
        d.m_bBox = before.bBox;
        d.m_ptSelStart = before.selStart;
        d.m_ptSelEnd = before.selEnd;
        SetLogicalCaretData(before.caret, d.m_bCaretRowEnd != 0);
    };
    // Refusals before any change: the view and the history as they were.
    auto refuse = [&](ov::HRESULT status) {
        selRecords.Write();
        putViewBack();
        checkpoint.Restore();
        if (status < 0)
            hooks.ReportError(status);
        return int(status);
    };

    // A box becomes one selection a row.
    const bool columnBox = csv && d.m_nSelColFirst != -1;
    if (!whole && d.m_bSel && d.m_bBox && !d.m_pSelArray && !columnBox) {
        const ov::HRESULT made = SetSelArrayCore(hooks, false);
        madeArray = d.m_pSelArray != nullptr;
        if (made < 0)
            return refuse(made);
    }

    int64_t restrictTop = 0, restrictEnd = lines;
    doc.GetRestrictRange(restrictTop, restrictEnd, 0);
    restrictEnd = std::clamp<int64_t>(restrictEnd, 1, lines);
    restrictTop = std::clamp<int64_t>(restrictTop, 0, restrictEnd - 1);
    // The end of the narrowed range's last line, as long as that line is now.
    const auto restrictLast = [&] { return CPointU{doc.GetLineLength(restrictEnd - 1, true), restrictEnd - 1}; };

    std::vector<CSel>* sels = whole ? nullptr : d.m_pSelArray;
    CPointU top = d.m_ptLogicalCaret, bottom = d.m_ptLogicalCaret;
    auto rangeOfSels = [&] {
        if (sels->empty()) {
            top = bottom = CPointU{0, 0};
            return;
        }
        // Over every selection, whatever their order: a selection outside the range would be
        // converted without its old text.
        top = std::min(SelStart(sels->back()), SelEnd(sels->back()), PosLess);
        bottom = std::max(SelStart(sels->front()), SelEnd(sels->front()), PosLess);
        for (const CSel& sel : *sels) {
            top = std::min({top, SelStart(sel), SelEnd(sel)}, PosLess);
            bottom = std::max({bottom, SelStart(sel), SelEnd(sel)}, PosLess);
        }
    };
    auto limitToRestrict = [&] {
        if (top.y < restrictTop)
            top = CPointU{0, restrictTop};
        if (bottom.y >= restrictEnd)
            bottom = restrictLast();
        top = doc.LimitLogical(top, false);
        bottom = doc.LimitLogical(bottom, false);
    };
    // Selections the one pass takes (each in a line of its own, bottom-most first, start
    // before end) span from the top-most's start to the bottom-most's end: that range is
    // tried first, and the check that passes over it is the one pass's own check over the
    // whole range (which would find the same range), so it is not made again below. The
    // check notes each line and its length for the old text.
    ov::conv1::CCheckedSelLines checked;
    bool checkedOnePass = false;
    int64_t checkedTop = -1, checkedBottom = -1;
    // Beside the check: the records of many selections, written by the blocks of the check,
    // and in an item of its own the memory load the undo limits go by, read once for the
    // operation.
    struct CBesideCheck {
        CSelRecordsLater& records;
        const CDocCore& doc;
        const std::vector<CSel>* sels;
        bool loadRead = false;
        uint32_t load = 0;
        void ReadLoad()
        {
            load = doc.MemoryLoadNow();
            loadRead = true;
        }
    } beside{selRecords, doc, sels};
    // Selections the workers' record of spans would take (many, far apart, of a conversion
    // that keeps each line's place, lines in memory, a step with undo and no question on
    // their count) leave their lines unread here: each worker checks its selection against
    // its line as it converts it, and whatever needs the lines read first starts again.
    const bool keepsLines = KeepsLayout(id) || (id >= 12 && id <= 15);
    const auto learnable = [&] {
        return attempt.mayLearn && !ov::conv1::IsCellKind(row->m_kind) && keepsLines && !ColumnsFileBacked(&doc) &&
               !state.m_bHistoryOff && uint64_t(sels->size()) < uint64_t(g_HostSettings.m_nMaxUndoLines) &&
               uint64_t(sels->size()) * SparseLinesRatio <= uint64_t(bottom.y - top.y + 1);
    };
    if (sels && !whole && !sels->empty()) {
        top = SelStart(sels->back());
        bottom = SelEnd(sels->front());
        limitToRestrict();
        checkedTop = top.y;
        checkedBottom = bottom.y;
        checked.lengthsLater = top.y <= bottom.y && learnable();
        // Each function holds one reference (to beside), kept in the function itself without
        // asking for memory. The records are written block by block by the threads that
        // check the blocks (what they do not write, Write below does).
        const std::function<void(size_t, size_t)> records = [&beside](size_t from, size_t to) {
            beside.records.WriteSels(*beside.sels, from, to);
        };
        // A try before this one read the load for the operation already.
        beside.loadRead = attempt.loadRead;
        beside.load = attempt.load;
        const std::function<void()> load = selRecords.Pending() && !beside.loadRead
                                               ? std::function<void()>([&beside] { beside.ReadLoad(); })
                                               : std::function<void()>();
        selRecords.OpenRoom();
        checkedOnePass = ov::conv1::CheckSelections(doc, *sels, top.y, bottom.y, &checked, load, {}, records);
        attempt.loadRead = beside.loadRead;
        attempt.load = beside.load;
        // Lines left unread but not noted for the workers: read now.
        if (checked.lengthsLater && !checked.found) {
            checked.lengthsLater = false;
            checkedOnePass = checkedOnePass && ov::conv1::CheckSelections(doc, *sels, top.y, bottom.y);
        }
    }
    selRecords.Write();
    if (sels && !checkedOnePass) {
        checked = {};
        rangeOfSels();
        limitToRestrict();
    } else if (!sels && d.m_bSel) {
        top = std::min(d.m_ptSelStart, d.m_ptSelEnd, PosLess);
        bottom = std::max(d.m_ptSelStart, d.m_ptSelEnd, PosLess);
        limitToRestrict();
    } else if (!sels) {
        limitToRestrict();
    }
    if (whole) {
        top = CPointU{0, restrictTop};
        bottom = restrictLast();
    }

    // The cells: the cell selection of cell mode, else the selected columns.
    bool cells = false;
    CPointU firstCell{-1, -1}, lastCell{-1, -1};
    const bool cellMode = InCellSelMode();
    if (!whole && csv && !d.m_bCellEdit) {
        int32_t left = -1, right = -1;
        int64_t upper = 0, lower = 0;
        if (cellMode && d.m_ptCell.y >= 0 && d.m_ptCellAnchor.y >= 0) {
            left = int32_t(std::min(d.m_ptCellAnchor.x, d.m_ptCell.x));
            right = int32_t(std::max(d.m_ptCellAnchor.x, d.m_ptCell.x));
            upper = std::min(d.m_ptCellAnchor.y, d.m_ptCell.y);
            lower = std::max(d.m_ptCellAnchor.y, d.m_ptCell.y);
        } else if (!cellMode && d.m_nSelColFirst != -1 && !d.m_pSelArray && (d.m_bSel || HasEmptyColumnSel())) {
            // Selected columns are cells even when their text is empty (an empty last cell
            // of one line selects nothing), so they never fall back to whole lines.
            left = std::min(d.m_nSelColFirst, d.m_nSelColLast);
            right = std::max(d.m_nSelColFirst, d.m_nSelColLast);
            upper = top.y;
            lower = bottom.y;
        }
        if (left >= 0 && right >= 0) {
            cells = true;
            upper = std::max(upper, restrictTop);
            lower = std::min(lower, restrictEnd - 1);
            top = CPointU{0, upper};
            bottom = doc.CellToLogical(CPointU{right + 1, lower}, nullptr);
            bottom.y = lower;
            firstCell = CPointU{left, upper};
            lastCell = CPointU{right, lower};
            if (lower < upper)
                return refuse(E_EMPTY_RANGE);
        }
    }

    // Indenting the lines of the selection, or the caret's line.
    const bool lineIndent = indent && !sels && !cells;
    const bool caretLine = lineIndent && !d.m_bSel;
    if (lineIndent) {
        if (caretLine) {
            const int64_t y = std::clamp<int64_t>(d.m_ptLogicalCaret.y, restrictTop, restrictEnd - 1);
            top = CPointU{0, y};
            bottom = CPointU{doc.GetLineLength(y, true), y};
        } else {
            top.x = 0;
            if (bottom.x != 0)
                bottom.x = doc.GetLineLength(bottom.y, true);
        }
    }
    // A line of the temporary line file that cannot be loaded is never converted as an
    // empty one (a file read in place is checked by the conversion's own pass): nothing
    // changes and the user is told why.
    if (doc.UsesTempFile() && !cells && !sels)
        if (const ov::HRESULT lost = doc.CheckLinesLoad(top.y, bottom.y + 1); lost < 0)
            return refuse(lost);
    if (!PosLess(top, bottom) && !cells) {
        // An empty line has nothing to indent: nothing changed, no failure to tell.
        if (indent)
            return refuse(1);
        return refuse(E_EMPTY_RANGE);
    }

    // One pass inside every selection when each lies in one line of its own (a box's
    // rows always do, unless the narrowed range cuts them). An empty selection takes
    // no indentation: the pass would indent it, so the selections then go one by one.
    const bool indents = id == IndentIds;
    bool onePass = sels != nullptr;
    for (size_t k = 0; onePass && indents && k < sels->size(); ++k)
        onePass = (*sels)[k].m_nStartPos != (*sels)[k].m_nEndPos;
    // The driver's own test of the one pass (each selection inside a line of its own,
    // bottom-most first, inside the range): what it would refuse goes one by one, and
    // each line is looked at once here.
    const bool sameCheck = checkedOnePass && top.y == checkedTop && bottom.y == checkedBottom;
    if (!sameCheck)
        checked = {};
    onePass = onePass && (sameCheck || ov::conv1::CheckSelections(doc, *sels, top.y, bottom.y));
    // The workers check the lines only on the road of their record of spans: any other
    // road reads them here, before anything is decided by them.
    const bool learning = checked.lengthsLater && checked.found && onePass && !sels->empty() &&
                          !ov::conv1::IsCellKind(row->m_kind) && keepsLines &&
                          uint64_t(sels->size()) * SparseLinesRatio <= uint64_t(bottom.y - top.y + 1);
    if (checked.lengthsLater && !learning) {
        checked.lengthsLater = false;
        onePass = onePass && ov::conv1::CheckSelections(doc, *sels, top.y, bottom.y);
    }
    // The memory load the undo limits go by, read once for the operation over both tries.
    if (learning && !beside.loadRead)
        beside.ReadLoad();
    attempt.loadRead = beside.loadRead;
    attempt.load = beside.load;
    // What the driver would refuse is refused here, before any question is asked or any
    // old text is copied: the history stays as it is.
    const bool cellKind = ov::conv1::IsCellKind(row->m_kind);
    const bool onePassSels = onePass && !sels->empty() && !cellKind;
    ov::HRESULT unfit = ov::conv1::CheckConversion(id, cells || onePassSels);
    if (unfit >= 0)
        unfit = ov::conv1::CheckCellRange(doc, id, cells, firstCell, lastCell);
    if (unfit < 0)
        return refuse(unfit);

    // More selections than the undo limit: converted without undo, or not at all.
    const bool historyOffBefore = state.m_bHistoryOff;
    const CHistoryOffScope historyOff{state, historyOffBefore};
    if (sels && !state.m_bNoPrompt && !state.m_bHistoryOff &&
        uint64_t(sels->size()) > uint64_t(g_HostSettings.m_nMaxUndoLines)) {
        if (!AskGoOnWithoutUndo(doc, true)) {
            hooks.ConvertDone();
            return refuse(S_CANCELLED_UNDONE);
        }
        doc.GiveUpUndoAgreed();
        state.m_bHistoryOff = true;
    }

    // The old text of the lines the conversion touches, for undo and for the way back.
    const int64_t lastLine = (!cells && !sels && bottom.x == 0 && bottom.y > top.y) ? bottom.y - 1 : bottom.y;
    CRangeRewrite rewrite(doc, top.y, lastLine);
    // Selections on lines of their own far apart: the old text of their lines alone, not
    // of every line between them (for conversions that keep the line count).
    if (sels && !sels->empty() && !cellKind && keepsLines) {
        // The lines the selections touch inside the range (a line two selections share
        // counted twice: an upper bound).
        const auto span = [&](const CSel& sel) {
            return std::pair{std::max(std::min(sel.m_nStartLine, sel.m_nEndLine), top.y),
                             std::min(std::max(sel.m_nStartLine, sel.m_nEndLine), lastLine)};
        };
        // The one pass's check found one line a selection.
        const bool found = checked.found && onePass;
        uint64_t touched = found ? uint64_t(sels->size()) : 0;
        for (size_t k = 0; !found && k < sels->size(); ++k)
            if (const auto [from, to] = span((*sels)[k]); from <= to)
                touched += uint64_t(to - from + 1);
        if (found && touched * SparseLinesRatio <= uint64_t(lastLine - top.y + 1)) {
            // The one pass's lines as its check found them (ascending, each once) and their
            // lengths: the conversion's workers keep each line's old text as they go.
            rewrite.KeepCheckedLines(std::move(checked.lines), std::move(checked.lengths), std::move(checked.starts),
                                     std::move(checked.spans), std::move(checked.offsets), checked.lengthUnits,
                                     checked.spanUnits, checked.longest, learning);
        } else if (touched * SparseLinesRatio <= uint64_t(lastLine - top.y + 1)) {
            CUnsetVector<int64_t> selected;
            auto list = [&] {
                selected.reserve(size_t(touched));
                // Each selection's lines bottom-up: selections bottom-first (the one
                // pass's order) then list all their lines descending, and turned round
                // they need no sort.
                for (const CSel& sel : *sels)
                    for (auto [y, to] = span(sel); to >= y; --to)
                        selected.push_back(to);
                if (std::is_sorted(selected.rbegin(), selected.rend()))
                    std::reverse(selected.begin(), selected.end());
                else
                    std::sort(selected.begin(), selected.end());
                selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
            };
            if (ov::CallCatchNoMemory(list) && !selected.empty())
                rewrite.KeepOnlyLines(std::move(selected));
        }
    }
    // The load read beside the check (or by a try before this one) is the operation's.
    if (beside.loadRead)
        rewrite.KnowMemoryLoad(beside.load);
    // Indenting whole lines keeps no old text: the undo takes the indentation off again
    // (every non-empty line gets it, so no line a filter hides may lie in the range). The
    // compact records of a large file carry no change marks for the record's undo to put
    // back: there the old text is kept as for every conversion.
    if (lineIndent && indents && !doc.IsFilterApplied() && !doc.IsSmall()) {
        std::u16string prefix;
        auto make = [&] { prefix = ov::conv1::LineIndentText(doc); };
        if (ov::CallCatchNoMemory(make)) {
            rewrite.KeepIndentOnly(std::move(prefix));
            // The workers note each line's old length and mark as they read it.
            rewrite.LetWorkersNote();
        }
    }
    // A range too long to keep would ask whether to go on without undo: a conversion that
    // would change none of its lines asks nothing and changes nothing (the history stays).
    // The look shows the progress: its Cancel ends the command as the question's would, and
    // a request the run would refuse is refused in the run's words, nothing asked.
    if (!state.m_bHistoryOff && !sels && !cells &&
        RangeTooLongToKeep(&doc, CPointU{0, top.y}, CPointU{doc.GetLineLength(lastLine, true), lastLine})) {
        const ov::HRESULT would = doc.ConvertWouldChange(&progress, top, bottom, kind, table, text, options, locale);
        if (would == 0)
            return refuse(1);
        if (would == ov::E_ABORT)
            return refuse(S_CANCELLED_UNDONE);
        if (would < 0 && would != ov::E_FAIL && would != ov::E_OUTOFMEMORY)
            return refuse(would);
    }
    if (!state.m_bHistoryOff) {
        const ov::HRESULT taken = rewrite.Begin();
        if (taken == CRangeRewrite::LengthsNeeded || (learning && taken >= 0 && !rewrite.WorkersKeep())) {
            // The road of the workers' record was not open: nothing changed or was asked.
            again = true;
            return refuse(1);
        }
        if (taken < 0 && taken != S_TOO_LARGE_TO_UNDO) {
            // 0x80004004: the user declined to go on without undo.
            return refuse(taken == E_STOPPED ? S_CANCELLED_UNDONE : taken);
        }
    }
    // From here the text changes: no question takes records out.
    askOver.reset();
    askOver.emplace(doc);
    std::vector<CSel> selsBefore;
    // The line lengths before, for the points that follow their text.
    const int32_t startLengthBefore = doc.GetLineLength(std::clamp<int64_t>(d.m_ptSelStart.y, 0, lines - 1), true);
    const int32_t endLengthBefore = doc.GetLineLength(std::clamp<int64_t>(d.m_ptSelEnd.y, 0, lines - 1), true);
    const int32_t caretLengthBefore =
        doc.GetLineLength(std::clamp<int64_t>(d.m_ptLogicalCaret.y, 0, lines - 1), true);

    int threadsUsed = value ? int(*value) : 1;
    const int threadsAsked = threadsUsed;
    long changed = 0;
    ov::HRESULT status = 1;
    CPointU end = bottom;
    const CPointU endAsked = end;
    CPointU caretTarget = d.m_ptLogicalCaret;
    // The frame's record goes to the workers of a one pass; over lines in memory the
    // selections' way back is read off it (which ends and carets moved, by how much).
    CListedLinesKeep* workers = sels && onePass ? rewrite.WorkersKeep() : nullptr;
    std::vector<uint64_t> caretMoved;
    if (workers && !ColumnsFileBacked(&doc)) {
        auto make = [&] { caretMoved.assign(size_t((workers->count + 63) / 64), 0); };
        if (!ov::CallCatchNoMemory(make))
            caretMoved.clear();
    }
    const bool selsFromKeep = workers && !caretMoved.empty();
    if (workers)
        workers->caretMoved = selsFromKeep ? caretMoved.data() : nullptr;
    if (sels) {
        // The selections as they were: the way back gives them back with the old text.
        if (!selsFromKeep && !CopySels(*sels, selsBefore)) {
            status = E_NO_MEMORY;
        } else if (onePass) {
            if (workers) {
                // The selections were checked over this range with the lines and lengths
                // the record was made for.
                workers->checkedFirst = checkedTop;
                workers->checkedLast = checkedBottom;
            }
            const CConvertKeepScope keep{doc, workers};
            status = doc.DoConvert1(&progress, top, end, kind, &threadsUsed, table, &changed, CPointU{-1, -1},
                                    CPointU{-1, -1}, sels, text, options, locale);
            // Lines the workers checked: a worker's refusal of a line (a selection not
            // inside it, a line not in memory or longer than the way back's room, lengths
            // over the undo size, whose question a check first asks before the work) takes
            // the work back, and the call starts again. A cancel or any other failure ends
            // the call here: the work is taken back and told once. So does a Cancel noticed
            // at any point of the run, also after a worker refused and before the last one
            // stopped (the run then answers the refusal): no second try follows a Cancel.
            // The window is asked once more, for a Cancel clicked since its last report.
            if (learning && workers &&
                (status >= 0 ? !rewrite.LearnedLengthsFit()
                             : workers->unfit && !workers->failed && !IsCancel(status))) {
                if (progress.Cancelled() || !progress.CheckCancel()) {
                    status = E_STOPPED;
                } else {
                    again = true;
                    status = CRangeRewrite::LengthsNeeded;
                }
            }
        } else {
            status = ConvertOneByOne(doc, progress, *sels, restrictTop, restrictEnd, kind, table, text, options, locale,
                                     m_tuning.m_pfnClock, threadsUsed, changed);
        }
        if (status >= 0) {
            // The range again from the selections, inside the narrowed range (after one
            // pass still a line each, bottom-most first, start before end).
            if (onePass && !sels->empty()) {
                top = SelStart(sels->back());
                bottom = SelEnd(sels->front());
            } else {
                rangeOfSels();
            }
            limitToRestrict();
            end = bottom;
        }
    } else {
        const CConvertNotesScope notes{doc, rewrite.WorkersNotes()};
        status = doc.DoConvert1(&progress, top, end, kind, &threadsUsed, table, &changed, firstCell, lastCell,
                                nullptr, text, options, locale);
    }
    if (value)
        *value = int32_t(threadsUsed);
    const int64_t linesNow = doc.GetLineCount();
    if (linesNow != lines)
        rewrite.MoveBottom(linesNow - lines);
    // What the workers noted of the lines: the undo limits, the marks' records (a refusal
    // or no room for them takes the work back below).
    // (Its question comes after the indent came off again: the text is as it was.)
    askOver.reset();
    askOver.emplace(doc, checkpoint);
    status = rewrite.EndWork(status);
    askOver.reset();
    askOver.emplace(doc);
    // An edit in another pane while that question was up (which then stops the call) may
    // have replaced this view's selections: the ones worked out before are not touched.
    const bool selsGone = sels && d.m_pSelArray != sels;
    if (rewrite.WorkAgainWithoutUndo()) {
        // The indent came off before the undo-size question, which was agreed: it runs
        // again over the text as it was, without undo.
        end = endAsked;
        changed = 0;
        threadsUsed = threadsAsked;
        status = doc.DoConvert1(&progress, top, end, kind, &threadsUsed, table, &changed, firstCell, lastCell,
                                nullptr, text, options, locale);
        if (value)
            *value = int32_t(threadsUsed);
    }

    // The way back: a failure or a cancel after a change puts the old text back. A cancel
    // without the old text may have changed lines its count leaves out (a cancelled run
    // adds none): they are taken as changed, so the old view state is not laid over them.
    const bool cancelled = status == E_STOPPED;
    const int64_t rewritten = status == 0 || (status < 0 && (rewrite.KeepsOldText() || cancelled))
                                  ? std::max<long>(changed, 1)
                              : status < 0 ? changed
                                           : 0;
    // The selections of a failed run are given back from the workers' record, which lies in
    // the old text Finish would free: it is held until they are.
    if (status < 0 && selsFromKeep)
        rewrite.HoldOldTextPastFinish();
    const CRangeRewrite::EOutcome outcome = rewrite.Finish(status, rewritten);
    if (status < 0) {
        const bool back = outcome == CRangeRewrite::EOutcome::RolledBack || outcome == CRangeRewrite::EOutcome::Nothing;
        if (back && selsFromKeep && !selsGone)
            PutSelsBackFromKeep(*sels, *workers);
        if (selsFromKeep)
            rewrite.ReleaseHeldOldText();
    }
    const bool backAgain =
        outcome == CRangeRewrite::EOutcome::RolledBack || outcome == CRangeRewrite::EOutcome::Nothing;
    // Only a try whose work was taken back starts again.
    again = again && backAgain;
    if (!again)
        hooks.ConvertDone();
    if (status < 0) {
        const bool back = backAgain;
        if (back) {
            // Selections the workers moved were given back above, from the record it held.
            if (!selsFromKeep && sels && !selsGone && selsBefore.size() == sels->size())
                sels->swap(selsBefore);
            putViewBack();
            checkpoint.Restore();
            if (again)
                return 1;
        } else {
            // Without the old text the changed lines stay: the view fits them.
            checkpoint.Commit();
            FitViewToDocument();
        }
        // Without the old text the lines converted so far stay, and the user is told so.
        const ov::HRESULT told = !back ? StatusConvertStoppedKept : IsCancel(status) ? S_CANCELLED_UNDONE : status;
        hooks.ReportError(told);
        return int(told);
    }
    if (count)
        *count += changed;
    if (status == 1) {
        // Nothing changed: no undo step that would only give the selection back.
        putViewBack();
        checkpoint.Restore();
        return 1;
    }
    checkpoint.Commit();

    // The selection and the caret over the converted text.
    const auto shifted = [&](CPointU p, int32_t lengthBefore, bool always) {
        if (p.y < 0 || p.y >= doc.GetLineCount() || (!always && p.x <= 0))
            return p;
        const int64_t delta = int64_t(doc.GetLineLength(p.y, true)) - lengthBefore;
        p.x = std::max<int64_t>(0, p.x + delta);
        return p;
    };
    if (whole) {
        // The caret and the selections stay, inside their lines.
        FitViewToDocument();
    } else if (sels) {
        d.m_ptSelStart = top;
        caretTarget = end;
    } else if (cells) {
        if (!cellMode) {
            const CPointU right = doc.CellToLogical(CPointU{lastCell.x + 1, lastCell.y}, nullptr);
            d.m_ptSelEnd = CPointU{right.x, lastCell.y};
            // The selection starts where the first column's cell starts on its top line (its
            // end when the line lost that cell), as selecting the columns puts it: so its
            // record can keep the column and give the same start back.
            if (d.m_bSel && firstCell.y == std::min(d.m_ptSelStart.y, d.m_ptSelEnd.y))
                d.m_ptSelStart = doc.CellToLogical(firstCell, nullptr);
            // An empty cell selected stays one point, at the caret.
            if (!d.m_bSel)
                d.m_ptSelStart = d.m_ptSelEnd;
            caretTarget = d.m_ptSelEnd;
        }
    } else if (lineIndent) {
        if (caretLine) {
            caretTarget = shifted(d.m_ptLogicalCaret, caretLengthBefore, true);
        } else {
            // The selection covers the same text: points inside a line move with it.
            const CPointU caret = d.m_ptLogicalCaret;
            const bool caretAtStart = PosEqual(caret, d.m_ptSelStart);
            const bool caretAtEnd = PosEqual(caret, d.m_ptSelEnd);
            d.m_ptSelStart = shifted(d.m_ptSelStart, startLengthBefore, false);
            d.m_ptSelEnd = shifted(d.m_ptSelEnd, endLengthBefore, false);
            caretTarget = caretAtEnd     ? d.m_ptSelEnd
                          : caretAtStart ? d.m_ptSelStart
                                         : shifted(caret, caretLengthBefore, false);
        }
    } else {
        // The text's end moved with the conversion of the bottom line.
        d.m_ptSelStart = top;
        d.m_ptSelEnd = end;
        caretTarget = end;
    }

    // The frame laid the converted lines out again; a conversion that may change widths
    // tells the views so and fits the columns.
    if (!KeepsLayout(id)) {
        // The columns fitted to the converted text go into the call's step: Undo gives the
        // widths back with the text (the layout taken before the call began), Redo fits
        // them again. Memory running out for the record leaves the widths fitted, to be
        // fitted again when next checked.
        doc.NotifyViews(HintRecalculated);
        if (csv) {
            doc.AdjustColumnAuto();
            auto record = [&] {
                if (layout && layout->Changed() && doc.m_UndoList.m_nClears == undoClears)
                    layout->Record();
            };
            ov::CallCatchNoMemory(record);
        }
        doc.NotifyViews(HintLayout);
    }
    if (!(csv && cellMode && cells))
        hooks.SetLogicalCaretPosCurr(doc.LimitLogical(caretTarget, false), CaretFlags);
    else if (d.m_ptLogicalCaret.y >= 0 && d.m_ptLogicalCaret.y < doc.GetLineCount() &&
             d.m_ptLogicalCaret.x > doc.GetLineLength(d.m_ptLogicalCaret.y, true))
        // Cells that went from the caret's line leave no caret past its end (where Undo
        // and Redo could not put it back).
        d.m_ptLogicalCaret = doc.LimitLogical(d.m_ptLogicalCaret, false);
    return 0;
}

namespace ov::conv1 {

int64_t ConvertTriesAgain() { return g_nConvertTriesAgain.load(std::memory_order_relaxed); }

}  // namespace ov::conv1
