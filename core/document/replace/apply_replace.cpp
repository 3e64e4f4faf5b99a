// ActualReplace: a sorted list of replacements becomes one edit of the line store. The
// list is checked before anything changes, one loop chosen by the list's shape applies
// it, and whatever the loop applied (also when it failed or was cancelled part way) gets
// its collected new lines and its history as one undo step. Also the cell-end shift of
// the line edit primitives.

#include "core/document/replace/apply_positions.h"
#include "core/document/replace/insert_lines.h"
#include "core/document/replace/line_guards.h"
#include "core/document/replace/replace_predicates.h"
#include "core/document/replace/replace_run.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr uint16_t ReplaceMessage = 202;
constexpr uint16_t HistoryMessage = 543;
constexpr uint32_t FirstRecordFlags = 0x80000E;
constexpr uint32_t LaterRecordFlags = 0x83000E;
constexpr uint64_t SeparateCrLf = uint64_t(1) << 32;
constexpr uint64_t TextReplacedUpdate = 0x200000000ull;
constexpr int LongLineNotice = 18;

bool Before(CPointU a, CPointU b)
{
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

/// The largest column of a line: its length, or one more between the CR and the LF of a
/// CR LF that is not the document's last line.
int64_t LastColumn(CDocCore& doc, int64_t y)
{
    const int64_t len = doc.GetLineLengthFast(y, true);
    const CStrLine* rec = doc.RecordAt(y);
    const bool crlf = rec && rec->GetLineEnd() == LineEndCrLf && y < doc.GetLineCount() - 1;
    return crlf ? len + 1 : len;
}

/// Every record lies in the document, in order, without overlap, with a text for its
/// length; records may touch (between a CR and its LF only where MergeTouchingAtCrLf has
/// made them one).
bool RecordsValid(CDocCore& doc, const std::vector<CReplaceInfo>& infos)
{
    const int64_t count = doc.GetLineCount();
    for (size_t i = 0; i < infos.size(); ++i) {
        const CReplaceInfo& r = infos[i];
        if (r.m_nLength < 0 || (r.m_nLength > 0 && !r.m_pText))
            return false;
        const CPointU s = r.m_ptStart, e = r.m_ptEnd;
        if (s.y < 0 || e.y >= count || s.x < 0 || e.x < 0 || Before(e, s))
            return false;
        const int64_t lastS = LastColumn(doc, s.y);
        if (s.x > lastS || e.x > (e.y == s.y ? lastS : LastColumn(doc, e.y)))
            return false;
        if (i > 0) {
            const CPointU prev = infos[i - 1].m_ptEnd;
            if (Before(s, prev))
                return false;
            if (s.x == prev.x && s.y == prev.y && s.x > doc.GetLineLengthFast(s.y, true))
                return false;
        }
    }
    return true;
}

/// A record starts where the one before it ends, between a CR and its LF.
bool TouchesAtCrLf(CDocCore& doc, const CReplaceInfo& prev, const CReplaceInfo& r)
{
    const CPointU s = r.m_ptStart;
    return s.x == prev.m_ptEnd.x && s.y == prev.m_ptEnd.y && s.y >= 0 && s.y < doc.GetLineCount() &&
           s.x > doc.GetLineLengthFast(s.y, true);
}

/// The caller's records as applied, when some touched between a CR and its LF: the list
/// with those joined into one record each, the joined texts it points into, and per
/// applied record the number of the caller's records it stands for.
struct CJoinedRecords {
    std::vector<CReplaceInfo> m_list;
    std::vector<std::u16string> m_texts;
    std::vector<size_t> m_spans;
};

/// Records that touch between a CR and its LF become one record (the apply loops never split
/// a line end between two records). False when no records touch so (joined stays empty).
bool MergeTouchingAtCrLf(CDocCore& doc, const std::vector<CReplaceInfo>& infos, CJoinedRecords& joined)
{
    bool any = false;
    for (size_t i = 1; i < infos.size() && !any; ++i)
        any = TouchesAtCrLf(doc, infos[i - 1], infos[i]);
    if (!any)
        return false;
    std::vector<CReplaceInfo>& merged = joined.m_list;
    std::vector<std::u16string>& texts = joined.m_texts;
    std::vector<size_t> owner;  // per merged record: its text's index, or npos for the caller's
    for (size_t i = 0; i < infos.size(); ++i) {
        const CReplaceInfo& r = infos[i];
        const std::u16string_view text(r.m_pText ? r.m_pText : u"", size_t(std::max(r.m_nLength, 0)));
        if (!merged.empty() && TouchesAtCrLf(doc, merged.back(), r)) {
            if (owner.back() == std::u16string::npos) {
                const CReplaceInfo& last = merged.back();
                texts.emplace_back(last.m_pText ? last.m_pText : u"", size_t(std::max(last.m_nLength, 0)));
                owner.back() = texts.size() - 1;
            }
            texts[owner.back()].append(text);
            merged.back().m_ptEnd = r.m_ptEnd;
            ++joined.m_spans.back();
            continue;
        }
        merged.push_back(r);
        owner.push_back(std::u16string::npos);
        joined.m_spans.push_back(1);
    }
    for (size_t k = 0; k < merged.size(); ++k) {
        if (owner[k] == std::u16string::npos)
            continue;
        const std::u16string& t = texts[owner[k]];
        if (t.size() > size_t(INT32_MAX))
            return false;
        merged[k].m_pText = t.c_str();
        merged[k].m_nLength = int32_t(t.size());
    }
    return true;
}

/// Where the first n units of text end when the text was put at start: a line break of the
/// text (CR LF, CR or LF) begins a line; an end between the CR and the LF of a CR LF lies
/// after the line's last column.
CPointU PointAfterText(CDocCore& doc, CPointU start, const char16_t* text, int64_t length, int64_t n)
{
    CPointU p = start;
    int64_t at = 0;
    CTextBreak b;
    while (at < n && FindTextBreak(text, length, at, b) && b.m_nAt < n) {
        if (b.m_nAt + b.m_nUnits > n)  // n lies between the CR and the LF
            return {LastColumn(doc, p.y), p.y};
        p = {0, p.y + 1};
        at = b.m_nAt + b.m_nUnits;
    }
    return {p.x + (n - at), p.y};
}

/// The selections' carets, one a caller's record, bottom-most first: the end of its
/// inserted text. A record applied within a joined one ends where its part of the joined
/// text ends. Nothing is placed when the counts do not agree.
void PlaceCarets(CDocCore& doc, const std::vector<CStartEndBuf>& entries, const std::vector<CReplaceInfo>& callers,
                 const CJoinedRecords* joined, std::vector<CSel>& sels)
{
    const size_t n = callers.size();
    if (sels.size() != n || entries.size() != (joined ? joined->m_spans.size() : n))
        return;
    auto place = [&](size_t record, CPointU caret) {
        CSel& sel = sels[n - 1 - record];
        sel.m_nCaretLine = caret.y;
        sel.m_nCaretPos = int32_t(caret.x);
    };
    if (!joined) {
        for (size_t i = 0; i < n; ++i)
            place(i, entries[n - 1 - i].m_ptNewEnd);
        return;
    }
    const size_t applied = joined->m_spans.size();
    size_t record = 0;
    for (size_t k = 0; k < applied; ++k) {
        const CStartEndBuf& e = entries[applied - 1 - k];
        const CReplaceInfo& whole = joined->m_list[k];
        int64_t units = 0;
        for (size_t part = 0; part + 1 < joined->m_spans[k]; ++part, ++record) {
            units += std::max(callers[record].m_nLength, 0);
            place(record, PointAfterText(doc, e.m_ptStart, whole.m_pText, whole.m_nLength, units));
        }
        place(record++, e.m_ptNewEnd);
    }
}

/// The loop for the list's shape.
ov::HRESULT RunLoop(CDocCore& doc, CReplaceRun& run, uint8_t mode, bool noInsert)
{
    std::vector<CReplaceInfo>& infos = run.m_infos;
    const CReplaceTuning* t = &run.m_tuning;
    if (mode == 2)
        return doc.ActualReplaceLoop_Mode2(run);
    if (mode == 1 || mode == 3)
        return doc.ActualReplaceLoop_Mode1(run);
    const bool inserts = !(noInsert || IsNoInsert(infos, t));
    const bool deletes = !IsNoDelete(infos, t);
    if (!inserts) {
        if (deletes && IsAllSingleLineDelete(infos, t))
            return doc.ActualReplaceLoop_DeleteSingleLine(run);
        return doc.ActualReplaceLoop_Delete(run);
    }
    const bool separate = (run.m_nFlags & SeparateCrLf) != 0;
    const bool singleInsert = IsAllSingleLineInsert(infos, t);
    if (!deletes) {
        if (singleInsert)
            return doc.ActualReplaceLoop_InsertSingleLine(run);
        const bool same = IsSameStr(infos, t);
        if (same)
            return separate ? doc.ActualReplaceLoop_Insert<true, true>(run) : doc.ActualReplaceLoop_Insert<true, false>(run);
        return separate ? doc.ActualReplaceLoop_Insert<false, true>(run) : doc.ActualReplaceLoop_Insert<false, false>(run);
    }
    if (singleInsert && IsAllSingleLineDelete(infos, t))
        return doc.ActualReplaceLoop_SingleLine(run);
    const bool same = IsSameStr(infos, t);
    if (same)
        return separate ? doc.ActualReplaceLoop_General<true, true>(run) : doc.ActualReplaceLoop_General<true, false>(run);
    return separate ? doc.ActualReplaceLoop_General<false, true>(run) : doc.ActualReplaceLoop_General<false, false>(run);
}

/// The cells under edit after the change: each within its line (a cell whose line is gone
/// is dropped), sorted by line, highest first.
void SettleCellEnds(CDocCore& doc)
{
    if (doc.m_aCellEnd.empty())
        return;
    std::vector<CCellPos>& cells = doc.m_aCellEnd;
    const int64_t count = doc.GetLineCount();
    cells.erase(std::remove_if(cells.begin(), cells.end(),
                               [count](const CCellPos& c) { return c.m_nLine < 0 || c.m_nLine >= count; }),
                cells.end());
    for (CCellPos& c : cells) {
        const int32_t len = doc.GetLineLength(c.m_nLine, true);
        c.m_nEnd = std::clamp(c.m_nEnd, 0, len);
        c.m_nStart = std::clamp(c.m_nStart, 0, c.m_nEnd);
    }
    std::stable_sort(cells.begin(), cells.end(),
                     [](const CCellPos& a, const CCellPos& b) { return a.m_nLine > b.m_nLine; });
}

/// The narrowed range (bottom exclusive) follows the new lines, in the numbering after the
/// joined lines go (their removal has already moved it): each slot less the marked slots
/// above it. A new line continues the line before it, so it lies inside the range when
/// that line does.
void ShiftNarrowedRange(CDocCore& doc, std::vector<int64_t>& slots)
{
    std::sort(slots.begin(), slots.end());
    int64_t marked = 0;
    int64_t y = 0;
    for (const int64_t slot : slots) {
        for (; y < slot; ++y)
            marked += (doc.RecordAt(y)->m_byFlags & LINE_FIND_MARK) ? 1 : 0;
        const int64_t line = slot - marked;
        if (doc.m_nRestrictTop >= 0 && line <= doc.m_nRestrictTop)
            ++doc.m_nRestrictTop;
        if (doc.m_nRestrictBottom >= 0 && line <= doc.m_nRestrictBottom)
            ++doc.m_nRestrictBottom;
    }
}

void FreeEntryTexts(CReplaceRun& run)
{
    for (CStartEndBuf& entry : run.m_aEntries)
        if (entry.m_pText && entry.m_pText != NULL_STR && run.m_pHeap && run.m_pHeap->m_hHeap)
            ov::PrivateHeapFree(run.m_pHeap->m_hHeap, entry.m_pText);
    run.m_aEntries.clear();
}

}  // namespace

void CDocCore::AdjustCellEnd(int64_t line, int32_t pos, int32_t delta)
{
    if (m_bCsvCellMode != 1)
        return;
    for (CCellPos& cell : m_aCellEnd)
        if (cell.m_nLine == line)
            ShiftCellEnd(cell, pos, delta);
}

namespace {

/// What a list's texts with breaks write into the text heap after the loop: the new lines,
/// stored only then (until then the rest of a split line lives only in them, and a store
/// that found its heap full lost it). Per end line of such a text its part from the
/// leftmost such end on, once: the ends on one line split its rest between them. Then every
/// unit of the list's texts, which may land in those lines, and a block head for each break
/// in them. The list is in order, so the records of one line follow each other.
struct CRoomOfList {
    int64_t m_nTextBytes = 0;
    /// Lines a record starts or ends on, each once: the runs of their revisions.
    int64_t m_nLines = 0;
};

CRoomOfList RoomOfList(CDocCore& doc, const std::vector<CReplaceInfo>& infos)
{
    CRoomOfList room;
    int64_t units = 0, heads = 0;
    int64_t lineSeen = -1, tailLine = -1, tailFrom = 0;
    bool anyBreak = false;
    const auto countTail = [&] {
        if (tailLine >= 0) {
            units += std::max<int64_t>(0, doc.GetLineLengthFast(tailLine, false) - tailFrom);
            ++heads;
        }
    };
    const auto seeLine = [&](int64_t y) {
        if (y != lineSeen)
            ++room.m_nLines;
        lineSeen = y;
    };
    for (const CReplaceInfo& info : infos) {
        seeLine(info.m_ptStart.y);
        seeLine(info.m_ptEnd.y);
        if (!info.m_pText)
            continue;
        const size_t n = info.m_nLength >= 0 ? size_t(info.m_nLength) : std::char_traits<char16_t>::length(info.m_pText);
        units += int64_t(n);
        const std::u16string_view text(info.m_pText, n);
        int64_t breaks = 0;
        for (size_t at = text.find_first_of(u"\r\n"); at != std::u16string_view::npos;
             at = text.find_first_of(u"\r\n", at + 1))
            ++breaks;
        if (breaks == 0)
            continue;
        anyBreak = true;
        heads += breaks;
        if (info.m_ptEnd.y != tailLine) {
            countTail();
            tailLine = info.m_ptEnd.y;
            tailFrom = info.m_ptEnd.x;
        }
    }
    countTail();
    if (anyBreak)
        room.m_nTextBytes = StrStructBytes(units) + 8 * heads;
    return room;
}

/// Takes the room of the new lines before the list changes a line, only as room: the pages
/// are left to the writes. False when memory ran out (nothing changed).
bool MakeRoomForNewLines(CDocCore& doc, const CRoomOfList& room)
{
    if (doc.UsesTempFile() || room.m_nTextBytes <= 0)
        return true;
    CTextHeap* heap = doc.FirstHeap();
    return !heap || heap->MakeRoom(room.m_nTextBytes);
}

/// Whether a record of the list joins lines or brings line breaks: the lines after it move,
/// and the marks of the lines it takes (bookmark, collapse marks) go with them or away.
bool ChangesLines(const std::vector<CReplaceInfo>& infos)
{
    for (const CReplaceInfo& info : infos) {
        if (info.m_ptEnd.y != info.m_ptStart.y)
            return true;
        const size_t n = !info.m_pText ? 0
                         : info.m_nLength >= 0 ? size_t(info.m_nLength)
                                               : std::char_traits<char16_t>::length(info.m_pText);
        if (std::u16string_view(info.m_pText ? info.m_pText : u"", n).find_first_of(u"\r\n") !=
            std::u16string_view::npos)
            return true;
    }
    return false;
}

/// The lines' marks before a list changes them, taken before the change and written as the
/// step's first records: their change marks (the revision runs) and, where the list joins
/// lines or brings line breaks, their bookmarks and collapse marks. Undo replays them after
/// the text came back, so each line gets its own marks again (read after the change they
/// showed every changed line as changed, and where lines moved, other lines' marks). After
/// the step's records, the bookmarks and collapse marks its lines have then, for Redo.
class CMarksBeforeChange {
public:
    CMarksBeforeChange(CDocCore& doc, const std::vector<CReplaceInfo>& infos, bool replaceArray, bool undo)
        : m_doc(doc), m_bLines(undo && ChangesLines(infos))
    {
        if (!undo || infos.empty())
            return;
        m_nFirst = infos.front().m_ptStart.y;
        m_nEnd = std::min(infos.back().m_ptEnd.y + 1, doc.GetLineCount());
        m_nLinesBefore = doc.GetLineCount();
        m_nRecords = infos.size();
        // Memory running out here keeps the step's undo: only the marks go untaken.
        auto take = [&] {
            if (m_bLines)
                m_marks = doc.TakeLineMarks(m_nFirst, m_nEnd);
            // (Under a filter the step's first records keep the hidden runs too, read as
            // ActualReplaceSaveFirst reads them.)
            const CEditState& state = doc.GetEditState();
            if (replaceArray || state.m_bUndoing || state.m_bRedoing || doc.IsFilterApplied())
                return;
            m_aChanged.assign(size_t((m_nEnd - m_nFirst + 63) / 64), 0);
            for (int64_t y = m_nFirst; y < m_nEnd; ++y) {
                const CStrLine* rec = doc.RecordAt(y);
                if (rec && (rec->m_wFlags & LineFlag::Changed))
                    m_aChanged[size_t((y - m_nFirst) / 64)] |= uint64_t(1) << ((y - m_nFirst) % 64);
            }
            m_bRevision = true;
        };
        if (!ov::CallCatchNoMemory(take)) {
            m_marks = {};
            m_bRevision = false;
        }
    }
    /// The step's first records: the change marks taken (or, when none were, those
    /// ActualReplaceSaveFirst records), then the bookmarks and collapse marks.
    void WriteFirst(CDocCore& doc, const std::vector<CReplaceInfo>* infos, bool replaceArray)
    {
        if (!m_bRevision)
            doc.ActualReplaceSaveFirst(infos, replaceArray);
        else
            WriteRevisionRuns();
        m_bMarksWritten = doc.SaveTakenLineMarks(m_marks, m_nRecords);
    }
    /// The step's records are written: the marks of its lines after the change.
    void RecordAfter()
    {
        if (m_bLines)
            m_doc.SaveHistoryLineMarks(m_nFirst, m_nEnd + m_doc.GetLineCount() - m_nLinesBefore, 0, m_bMarksWritten);
    }

private:
    /// One run of each stretch of lines with the same change mark, as they were.
    void WriteRevisionRuns()
    {
        const uint32_t revision = m_doc.m_nRevision;
        const auto value = [&](int64_t y) {
            const int64_t i = y - m_nFirst;
            return ((m_aChanged[size_t(i / 64)] >> (i % 64)) & 1) ? RevisionModified : revision;
        };
        int64_t from = m_nFirst;
        for (int64_t y = m_nFirst + 1; y <= m_nEnd; ++y) {
            if (y < m_nEnd && value(y) == value(from))
                continue;
            m_doc.SaveHistory({0, from}, {0, y}, HistoryOp::RevisionRun, 0, nullptr, 0, 0, false, value(from));
            from = y;
        }
    }

    CDocCore& m_doc;
    bool m_bLines;
    bool m_bRevision = false;
    /// Records of the lines' marks were written before the step's own.
    bool m_bMarksWritten = false;
    int64_t m_nFirst = 0, m_nEnd = 0, m_nLinesBefore = 0;
    uint64_t m_nRecords = 0;
    CDocCore::CTakenLineMarks m_marks;
    /// Bit i: line m_nFirst + i was marked changed.
    std::vector<uint64_t> m_aChanged;
};

/// Writes the applied changes as one undo step (step head, then one replace record per
/// change, bottom-most first). 0 when a record was written, 1 when none was (nothing
/// changed, or the history could not make room and was dropped).
ov::HRESULT WriteReplaceHistory(CDocCore& doc, CReplaceRun& run, bool replaceArray, CMarksBeforeChange& marks)
{
    CEditState& state = doc.GetEditState();
    std::vector<CStartEndBuf>& entries = run.m_aEntries;
    if (state.m_bNewUndoGroup) {
        state.m_bHistoryLost = false;
        doc.m_nGroupRecords = 0;
        if (!state.m_bUndoing)
            doc.TruncateUndoHistory();
    }
    const bool remember = !entries.empty();
    const CPointU lastEdit = remember ? entries.back().m_ptStart : CPointU{};
    ov::HRESULT result = 1;
    if (doc.ReserveUndoHistory(entries.size() + 1, false) != 0) {
        // The room was refused: older records must not replay onto the changed text.
        // Clearing the lists frees the kept texts with their heap.
        entries.clear();
        doc.ClearUndoHistory();
        state.m_bHistoryLost = true;
    } else {
        CHistoryList& target = state.m_bUndoing ? doc.m_RedoList : doc.m_UndoList;
        bool first = true, givenUp = false;
        uint32_t walked = 0;
        const uint64_t clears = target.m_nClears;
        auto write = [&] {
            for (const CStartEndBuf& e : entries) {
                ++walked;
                if (e.m_ptNewEnd.x == e.m_ptStart.x && e.m_ptNewEnd.y == e.m_ptStart.y && !e.m_pText)
                    continue;
                uint32_t flag = LaterRecordFlags;
                if (first) {
                    marks.WriteFirst(doc, &run.m_infos, replaceArray);
                    // The step's first records found no room and gave the history up (the
                    // user told): the kept texts went with the list's heap, and no record
                    // of the step may follow.
                    if (target.m_nClears != clears) {
                        givenUp = true;
                        return;
                    }
                    flag = FirstRecordFlags | (doc.m_bModified ? HistoryFlag::ModifiedBefore : 0) | TakeGroupBits(state);
                    first = false;
                }
                // The spare field carries the kept text's length + 1: the text may hold U+0000.
                const int64_t length = e.m_pText ? e.m_nTextLen + 1 : 0;
                target.Append({e.m_pText, e.m_ptStart.y, e.m_ptNewEnd.y, length, uint32_t(e.m_ptNewEnd.x),
                               RevisionModified, uint32_t(e.m_ptStart.x), flag | run.m_nRecordFlags});
            }
        };
        if (!ov::CallCatchNoMemory(write)) {
            // The text changed and its records found no memory: the history goes, and the
            // user is told the change cannot be undone.
            doc.ClearUndoHistory();
            state.m_bHistoryLost = true;
            doc.GetPrompt()->ConfirmNoUndo(false);
        } else if (givenUp) {
            state.m_bHistoryLost = true;
        } else if (!first) {
            result = 0;
        }
        if (&target == &doc.m_UndoList)
            doc.m_nGroupRecords += walked;
        entries.clear();
    }
    if (remember)
        doc.m_ptLastEdit = lastEdit;
    doc.GetObserver()->OnUndoStateChanged();
    return result;
}

}  // namespace

ov::HRESULT CDocCore::ActualReplace(std::vector<CReplaceInfo>* infos, CDocProgress* progress, uint64_t flags,
                                    bool replaceArray, std::vector<CSel>* sels, uint8_t mode, bool noInsert,
                                    int64_t* applied)
{
    if (applied)
        *applied = 0;
    if (!infos || infos->empty())
        return 0;
    // Mode 3 records joins whose undo splits the lines; mode 4 is mode 0 replaying such an
    // undo, whose redo joins them again.
    const uint32_t recordFlags = mode == 3 ? HistoryFlag::BreaksBackInLine
                                 : mode == 4 ? HistoryFlag::KeepBreaksInLine
                                             : 0;
    if (mode == 4)
        mode = 0;
    // Records touching between a CR and its LF are applied as one; the selections of the
    // caller's records are still placed one a record.
    const std::vector<CReplaceInfo>* const callers = infos;
    CJoinedRecords joined;
    bool made = false;
    auto merge = [&] { made = MergeTouchingAtCrLf(*this, *infos, joined); };
    if (!ov::CallCatchNoMemory(merge))
        return ov::E_OUTOFMEMORY;
    if (made)
        infos = &joined.m_list;
    else if (!joined.m_list.empty())
        return E_BAD_RECORDS;
    if (!RecordsValid(*this, *infos))
        return E_BAD_RECORDS;
    CDocProgress localProgress;
    if (!progress)
        progress = &localProgress;
    CEditState& state = GetEditState();
    CHistoryHeap* heap = state.m_bUndoing ? &m_RedoList.m_heap : &m_UndoList.m_heap;
    CReplaceRun run(*this, *infos, progress, flags, heap, mode);
    run.m_nRecordFlags = recordFlags;
    const CReplaceTuning& tuning = run.m_tuning;
    const int64_t records = int64_t(infos->size());

    if (ReadsLinesInPlace() || UsesTempFile()) {
        const int64_t longest = std::max<int64_t>(m_nMaxLineLength, m_nLongestLine);
        if (!run.m_scratch.TryGetBuf(int(std::min<int64_t>(longest + 96, 0x7FFFFEFF))))
            return ov::E_OUTOFMEMORY;
    }
    auto reserveLines = [&] { run.m_aNewLines.reserve(infos->size()); };
    if (!noInsert && !ov::CallCatchNoMemory(reserveLines))
        return ov::E_OUTOFMEMORY;
    const CRoomOfList room = RoomOfList(*this, *infos);
    if (!noInsert && !MakeRoomForNewLines(*this, room))
        return ov::E_OUTOFMEMORY;
    if (m_File.IsOpen())
        ReleasePendingLines();
    progress->Start(tuning.m_nProgressInterval, GetLogicalLines(), ReplaceMessage, false);
    ResetFoundFlags(this, 0, -1);
    m_bFoundLines.store(0, std::memory_order_release);
    m_nFlaggedLines = 0;

    ov::HRESULT status = 0;
    // A run that gives undo up turns the history off for itself only (the older steps are
    // gone with it); the next step records again.
    const bool historyOffBefore = state.m_bHistoryOff;
    run.m_bUndo = !state.m_bHistoryOff && mode != 1;  // mode 3 keeps its undo step
    if (run.m_bUndo) {
        auto reserveEntries = [&] { run.m_aEntries.reserve(infos->size()); };
        // The step's records are written after the text changed: their room is taken now
        // (one per replacement, the step's head, and the runs of the lines' revisions, about
        // two per replaced line), so that memory running out for it asks before anything
        // changed.
        const uint64_t recordRoom = uint64_t(records) + 2 * uint64_t(room.m_nLines) + 8;
        const auto roomForRecords = [&] { return TakeRoomBeforeChange(recordRoom, nullptr, 0); };
        if (records > tuning.m_nUndoRecordLimit || !ov::CallCatchNoMemory(reserveEntries) || !roomForRecords()) {
            if (!GetPrompt()->ConfirmNoUndo(true))
                return E_REPLACE_CANCELLED;  // nothing changed
            GiveUpUndoForStep();
            state.m_bHistoryOff = true;
            run.m_bUndo = false;
        }
    }
    run.m_bCheckMemory = run.m_bUndo && records >= tuning.m_nMemoryCheckRecords;
    CMarksBeforeChange marks(*this, *infos, replaceArray, run.m_bUndo && !state.m_bHistoryOff);
    m_bFileOrderIntact = 0;

    // The loop, and the pieces of joined lines it still held when it stopped; running out
    // of memory inside ends here, with the records applied so far kept.
    auto apply = [&] { status = RunLoop(*this, run, mode, noInsert); };
    if (!ov::CallCatchNoMemory(apply))
        status = ov::E_OUTOFMEMORY;
    // The loops apply from the last record back: what was applied is the list's tail, told
    // in the caller's records (a joined record stands for every record it joined).
    if (applied) {
        int64_t callers = run.m_nApplied;
        if (made) {
            callers = 0;
            const std::vector<size_t>& spans = joined.m_spans;
            for (size_t k = spans.size(), left = size_t(run.m_nApplied); k-- > 0 && left > 0; --left)
                callers += int64_t(spans[k]);
        }
        *applied = callers;
    }
    if (!run.m_aPieces.empty()) {
        ov::HRESULT flushed = ov::E_OUTOFMEMORY;
        auto rescue = [&] { flushed = run.FlushPieces(); };
        ov::CallCatchNoMemory(rescue);
        if (ov::Failed(flushed) && !ov::Failed(status))
            status = flushed;
    }
    progress->m_nInterval = tuning.m_nProgressInterval;
    // The other views follow the text through the changes applied, in the order made (the
    // records of the history, still in the positions of the moment each was applied), their
    // several selections too. A run without undo keeps none: their points keep their
    // indexes, and the change goes untold.
    const bool everyChangeTold = run.m_bUndo && run.m_aEntries.size() >= size_t(std::max<int64_t>(run.m_nApplied, 0));
    if (run.m_nApplied > 0 && !everyChangeTold)
        NoteChangeWithoutSpan();
    if (run.m_bUndo && !run.m_aEntries.empty()) {
        const std::vector<CStartEndBuf>& entries = run.m_aEntries;
        FollowViewsThroughEdits(entries.size(), [&](size_t i) {
            const CStartEndBuf& e = entries[i];
            return RangeEdit(e.m_ptStart, e.m_ptOldEnd, e.m_ptNewEnd);
        });
    }

    bool recorded = false;
    if (!run.m_bUndo || state.m_bHistoryOff) {
        FreeEntryTexts(run);
        state.m_bHistoryOff = historyOffBefore;
    } else {
        progress->m_wMessage = HistoryMessage;
        if (!run.m_aEntries.empty())
            ActualReplaceSub<false>(run.m_aEntries);
        if (sels)
            PlaceCarets(*this, run.m_aEntries, *callers, made ? &joined : nullptr, *sels);
        const ov::HRESULT written = WriteReplaceHistory(*this, run, replaceArray, marks);
        recorded = written == 0;
        if (status == 0)
            status = written;
    }

    if (!run.m_aNewLines.empty()) {
        std::vector<int64_t> slots;
        const bool narrowed = m_nRestrictTop >= 0 || m_nRestrictBottom >= 0;
        const ov::HRESULT inserted =
            InsertCollectedLines(m_aLines, this, run.m_aNewLines, mode != 2, narrowed ? &slots : nullptr);
        if (ov::Failed(inserted) && !ov::Failed(status))
            status = inserted;
        if (narrowed)
            ShiftNarrowedRange(*this, slots);
    }
    if (m_File.IsOpen())
        ReleasePendingLines();
    CompactLineArray();
    if (recorded)
        marks.RecordAfter();
    if (m_bCsvCellMode == 1)
        SettleCellEnds(*this);
    const int64_t firstLine = std::clamp<int64_t>(infos->front().m_ptStart.y, 0, std::max<int64_t>(GetLineCount() - 1, 0));
    if (!replaceArray)
        SetViewLines(firstLine, std::max<int64_t>(GetLineCount() - firstLine, 1), -1, false);
    ReCalcPos(false, 0, -1, false);
    if (sels && !ov::Failed(status))
        PlaceReplacedSels(*this, *sels);
    // A run stopped part-way leaves the text it changed, and the document modified (after
    // its undo records took the flag as it was before; a run that finished leaves the flag
    // to its caller, an undo or redo to its step).
    if (ov::Failed(status) && run.m_nApplied > 0 && !state.m_bUndoing && !state.m_bRedoing)
        SetModifiedFlagInternal(true);
    IDocObserver* observer = GetObserver();
    if (run.m_bLongLine)
        observer->OnEditEvent(LongLineNotice);
    observer->OnUpdate(TextReplacedUpdate);
    observer->OnTextReplaced();
    return status;
}
