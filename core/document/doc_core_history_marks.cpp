// Line modification marks in the history: run-length snapshots of hidden lines and of
// revision values before bulk edits, what saving does to the history and to the lines,
// and the restore rules a replay applies.

#include "core/document/doc_core.h"

#include "core/document/edit/text_marks.h"
#include "core/document/history/replay_rollback.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

/// Lines from which the revision snapshot is walked on the parallel loop, in this many parts.
constexpr int64_t ParallelRevisionLines = 1000000;
constexpr int64_t RevisionParts = 64;

/// A run's value: the revision value of its lines (the low 32 bits) and, where the saved marks
/// are kept, whether they show the mark of lines changed before a save (SavedRunBit).
using CRevisionChanges = std::vector<std::pair<int64_t, uint64_t>>;
constexpr uint64_t SavedRunBit = uint64_t(1) << 32;

uint32_t RevisionOf(const CStrLine* rec, uint32_t revision)
{
    if (!rec)
        return 0;
    return (rec->m_wFlags & LineFlag::Changed) ? RevisionModified : revision;
}

/// The run value of a line: its revision value, with SavedRunBit when saved marks are kept and
/// the line shows the mark of lines changed before a save.
uint64_t RunValueOf(const CStrLine* rec, uint32_t revision, bool savedMarks)
{
    const uint64_t value = RevisionOf(rec, revision);
    return savedMarks && rec && (rec->m_byFlags & LINE_CHANGED_BEFORE) ? value | SavedRunBit : value;
}

// Compact records (documents whose lines stay in a file) are the full record without its
// wrap word: the fields the marks read and write lie at the same places in both kinds.
static_assert(offsetof(CStrLineSm, m_pText) == offsetof(CStrLine, m_pText));
static_assert(offsetof(CStrLineSm, m_cbStored) == offsetof(CStrLine, m_cbStored));
static_assert(offsetof(CStrLineSm, m_wFlags) == offsetof(CStrLine, m_wFlags));
static_assert(offsetof(CStrLineSm, m_byFlags) == offsetof(CStrLine, m_byFlags));
static_assert(sizeof(CStrLineSm) == SmallRecordBytes && alignof(CStrLineSm) == alignof(CStrLine));

/// Calls fn(line, record or null) for the records of [first, end) of either kind, a chunk
/// at a time (only the fields both kinds share may be read).
template <class TFn>
void WalkRecords(const CStrLineArray& array, int64_t first, int64_t end, TFn&& fn)
{
    const int64_t per = array.m_nLinesPerChunk;
    int64_t i = first;
    while (i < end) {
        const int64_t chunk = per ? i / per : 0;
        const int64_t chunkEnd = per ? std::min(end, (chunk + 1) * per) : end;
        // Compact records share the full record's first fields (the change mark among
        // them): the walk steps by the array's own record size.
        const uint64_t bytes = array.RecordBytes();
        const char* base = size_t(chunk) < array.m_apChunks.size() ? array.m_apChunks[size_t(chunk)] : nullptr;
        const char* at = base ? base + uint64_t(per ? i - chunk * per : i) * bytes : nullptr;
        for (; i < chunkEnd; ++i) {
            fn(i, reinterpret_cast<const CStrLine*>(at));
            if (at)
                at += bytes;
        }
    }
}

/// The lines of [first, end) whose run value differs from the line before (the first
/// compared with prev), with their new values.
void CollectChanges(const CStrLineArray& array, int64_t first, int64_t end, uint64_t prev, uint32_t revision,
                    bool savedMarks, CRevisionChanges& out)
{
    WalkRecords(array, first, end, [&](int64_t line, const CStrLine* rec) {
        const uint64_t value = RunValueOf(rec, revision, savedMarks);
        if (value != prev) {
            out.emplace_back(line, value);
            prev = value;
        }
    });
}

}  // namespace

void CDocCore::SaveHistoryRevision(int64_t first, int64_t end)
{
    SaveHistoryRevision(first, end, end, {});
}

void CDocCore::SaveHistoryRevision(int64_t first, int64_t end, int64_t known, const std::vector<uint64_t>& changedBits)
{
    const int64_t count = GetLineCount();
    const int64_t knownFrom = known;
    end = std::min(end, count);
    first = std::max<int64_t>(first, 0);
    if (IsFilterApplied() && first < end) {
        int64_t runStart = -1;
        for (int64_t i = first; i <= end; ++i) {
            const CStrLine* rec = i < end ? RecordAt(i) : nullptr;
            const bool hidden = rec && (rec->m_byFlags & LINE_HIDDEN);
            if (hidden && runStart < 0)
                runStart = i;
            if (!hidden && runStart >= 0) {
                SaveHistory({0, runStart}, {0, i}, HistoryOp::HiddenRun, 0, nullptr, 0, 0, false, 0);
                runStart = -1;
            }
        }
    }
    // The lines walked: up to the lines whose marks the caller took (when its bits cover
    // them to the end).
    const int64_t bitLines = int64_t(changedBits.size()) * 64;
    const bool useBits = knownFrom >= first && knownFrom < end && knownFrom + bitLines >= end;
    const int64_t walkEnd = useBits ? knownFrom : end;
    // The way back a replay records keeps each line's mark of a change before a save too: a
    // rollback of that replay (no save between) puts every line back exactly as it was, also
    // a line the replay deleted. Marks the caller took cover the unsaved mark only, and then
    // no run of the call keeps a saved mark, also none over lines walked before knownFrom:
    // every caller that passes marks takes them for its whole range (known == first), over
    // lines that keep their records, so their saved marks stay with them anyway.
    const CEditState& state = GetEditState();
    const bool savedMarks = !useBits && (state.m_bUndoing || state.m_bRedoing);
    const auto markAt = [&](int64_t line) {
        const int64_t i = line - knownFrom;
        return ((changedBits[size_t(i / 64)] >> (i % 64)) & 1) != 0;
    };
    const uint64_t firstValue = first >= count                  ? 0
                                : !useBits || first < walkEnd ? RunValueOf(RecordAt(first), m_nRevision, savedMarks)
                                : markAt(first)               ? RevisionModified
                                                              : m_nRevision;
    const auto saveRun = [&](int64_t from, int64_t to, uint64_t value) {
        const uint32_t op = HistoryOp::RevisionRun | (savedMarks ? HistoryFlag::SavedMarksKept : 0) |
                            ((value & SavedRunBit) ? HistoryFlag::SavedMark : 0);
        SaveHistory({0, from}, {0, to}, op, 0, nullptr, 0, 0, false, uint32_t(value));
    };
    std::vector<CRevisionChanges> parts;
    if (walkEnd - first < ParallelRevisionLines && !useBits && first < walkEnd) {
        // One thread walks: each run is recorded where the walk meets its end, with no list
        // of the changes, so that an edit needs no memory here beyond the room it took for
        // its records.
        int64_t from = first;
        uint64_t value = firstValue;
        WalkRecords(m_aLines, first, walkEnd, [&](int64_t line, const CStrLine* rec) {
            const uint64_t now = RunValueOf(rec, m_nRevision, savedMarks);
            if (now != value) {
                saveRun(from, line, value);
                from = line;
                value = now;
            }
        });
        if (from < end)
            saveRun(from, end, value);
        return;
    }
    if (walkEnd - first >= ParallelRevisionLines && g_nMaxThread >= 2) {
        parts.resize(RevisionParts);
        const int64_t per = (walkEnd - first) / RevisionParts;
        // A pool thread has no scope of its own to give up in: memory running out while a
        // part grows is noted, and once the team ended it escapes on the calling thread to
        // the caller's scope, as it does when one thread walks.
        std::atomic<bool> noMemory{false};
        ParallelSortDetail::ParallelFor<int64_t>(RevisionParts, 1, [&](int64_t p) {
            const int64_t a = first + p * per;
            const int64_t b = p == RevisionParts - 1 ? walkEnd : a + per;
            const uint64_t prev = p == 0 ? firstValue : RunValueOf(RecordAt(a - 1), m_nRevision, savedMarks);
            auto collect = [&] { CollectChanges(m_aLines, a, b, prev, m_nRevision, savedMarks, parts[size_t(p)]); };
            if (!noMemory.load(std::memory_order_relaxed) && !ov::CallCatchNoMemory(collect))
                noMemory.store(true, std::memory_order_relaxed);
        });
        if (noMemory.load(std::memory_order_relaxed))
            ov::RaiseNoMemory();
    } else if (first < walkEnd) {
        parts.resize(1);
        CollectChanges(m_aLines, first, walkEnd, firstValue, m_nRevision, savedMarks, parts[0]);
    }
    if (useBits) {
        // The marks taken: a run starts where a line's mark differs from the line before.
        // The bits start at line knownFrom (first <= knownFrom): word 0 is the first read.
        CRevisionChanges& changes = parts.emplace_back();
        uint64_t prevBit = 0;
        if (knownFrom > first)
            prevBit = RevisionOf(RecordAt(knownFrom - 1), m_nRevision) == RevisionModified ? 1 : 0;
        else
            prevBit = firstValue == RevisionModified ? 1 : 0;
        const bool sameValues = m_nRevision == RevisionModified;
        for (int64_t w = 0; !sameValues && knownFrom + w * 64 < end; ++w) {
            uint64_t bits = changedBits[size_t(w)];
            const int64_t base = knownFrom + w * 64;
            // Bits of lines at or past end take the value of the last line inside.
            const int64_t hi = std::min<int64_t>(end - base, 64);
            if (hi < 64) {
                const uint64_t top = (bits >> (hi - 1)) & 1;
                bits = (bits & (~uint64_t(0) >> (64 - hi))) | (top ? (~uint64_t(0) << hi) : 0);
            }
            uint64_t turns = bits ^ ((bits << 1) | prevBit);
            while (turns) {
                const int bit = __builtin_ctzll(turns);
                turns &= turns - 1;
                changes.emplace_back(base + bit, ((bits >> bit) & 1) ? RevisionModified : m_nRevision);
            }
            prevBit = bits >> 63;
        }
    }
    int64_t runStart = first;
    uint64_t runValue = firstValue;
    for (const CRevisionChanges& changes : parts) {
        for (const auto& [line, value] : changes) {
            saveRun(runStart, line, runValue);
            runStart = line;
            runValue = value;
        }
    }
    if (runStart < end)
        saveRun(runStart, end, runValue);
}

void CDocCore::SetHistoryFlagModified()
{
    for (CHistoryList* list : {&m_UndoList, &m_RedoList}) {
        for (CHistoryRecord& record : list->m_aRecords)
            record.flag |= HistoryFlag::ModifiedBefore;
    }
    // A typed run still open is a step of the undo list not yet written: its undo, too,
    // leaves the document modified now.
    if (m_byTypingModified != 0)
        m_byTypingModified = 2;
    ++m_nRevision;
}

namespace {
/// The unsaved marks of records [first, end) become marks of lines changed before.
void ClearLineMarks(CStrLineArray& lines, int64_t first, int64_t end)
{
    if (first >= end)
        return;
    lines.ForEachT<CStrLineSm, CStrLine>(first, end, [](auto& rec) {
        if (rec.m_wFlags & LineFlag::Changed) {
            rec.m_byFlags |= LINE_CHANGED_BEFORE;
            rec.m_wFlags &= uint16_t(~LineFlag::Changed);
        }
    });
}
}  // namespace

void CDocCore::ClearStrLineModifiedFlag()
{
    ClearLineMarks(m_aLines, 0, m_aLines.m_nCount);
}

void CDocCore::ClearOpenedLineMarks()
{
    const int64_t count = m_aLines.m_nCount;
    const int64_t first = std::clamp<int64_t>(m_nBornCleanFirst, 0, count);
    const int64_t end = std::clamp<int64_t>(m_nBornCleanEnd, first, count);
    ClearLineMarks(m_aLines, 0, first);
    ClearLineMarks(m_aLines, end, count);
    m_nBornCleanFirst = m_nBornCleanEnd = 0;
}

void CDocCore::NoteBornClean(int64_t first, int64_t end)
{
    if (first >= end)
        return;
    if (m_nBornCleanEnd == first && m_nBornCleanFirst < m_nBornCleanEnd)
        m_nBornCleanEnd = end;
    else if (end - first > m_nBornCleanEnd - m_nBornCleanFirst)
        m_nBornCleanFirst = first, m_nBornCleanEnd = end;
}

uint32_t CDocCore::RestoreRevisionValue(uint32_t revision, bool groupModifiedBefore) const
{
    // The rollback of a step that failed part-way replays records this very replay made,
    // with no save between: each record's value is its line's exact mark.
    if (ReplayIsRollingBack())
        return revision == RevisionModified ? RevisionModified : 0;
    if (!groupModifiedBefore)
        return revision;
    return revision == m_nRevision ? m_nRevision : 1;
}

void CDocCore::RestoreLineMark(int64_t line, uint32_t value)
{
    // Compact records share the full record's first fields, the change mark among them: a
    // file read in place or into a line file gets its marks back as the document in memory.
    if (line < 0 || line >= GetLineCount())
        return;
    CStrLine* rec = RecordAt(line);
    if (!rec)
        return;
    if (value)
        rec->MarkEdited(this);
    else
        rec->m_wFlags &= uint16_t(~LineFlag::Changed);
}

namespace {
/// The end of a replayed run: -1 is the line count, others are limited to it.
int64_t RunEnd(int64_t bottom, int64_t count)
{
    return bottom == -1 ? count : std::min(bottom, count);
}
}  // namespace

void CDocCore::ReplayHiddenRun(const CHistoryRecord& record)
{
    if (!IsFilterApplied() || record.topY < 0)
        return;
    m_aLines.ForEachT<CStrLineSm, CStrLine>(record.topY, RunEnd(record.bottomY, GetLineCount()),
                                            [](auto& rec) { rec.m_byFlags |= LINE_HIDDEN; });
}

void CDocCore::ReplayRevisionRun(const CHistoryRecord& record, bool groupModifiedBefore)
{
    if (record.topY < 0)
        return;
    const int64_t end = RunEnd(record.bottomY, GetLineCount());
    if (record.topY >= end)
        return;
    // Compact records share the full record's first fields, which the marking touches.
    if (RestoreRevisionValue(record.revision, groupModifiedBefore)) {
        m_aLines.ForEachT<CStrLineSm, CStrLine>(record.topY, end, [](auto& rec) {
            reinterpret_cast<CStrLine&>(rec).MarkEdited(nullptr);
        });
        m_bFileOrderIntact = 0;
    } else {
        m_aLines.ForEachT<CStrLineSm, CStrLine>(record.topY, end,
                                                [](auto& rec) { rec.m_wFlags &= uint16_t(~LineFlag::Changed); });
    }
    // A rollback puts back the mark of a change before a save its own replay noted (a line that
    // replay deleted comes back without it); every other replay leaves that mark alone.
    if (ReplayIsRollingBack() && (record.flag & HistoryFlag::SavedMarksKept)) {
        if (record.flag & HistoryFlag::SavedMark)
            m_aLines.ForEachT<CStrLineSm, CStrLine>(record.topY, end,
                                                    [](auto& rec) { rec.m_byFlags |= LINE_CHANGED_BEFORE; });
        else
            m_aLines.ForEachT<CStrLineSm, CStrLine>(record.topY, end, [](auto& rec) {
                rec.m_byFlags = uint8_t(rec.m_byFlags & ~LINE_CHANGED_BEFORE);
            });
    }
}

// ---- Line marks that go with the text (bookmark, collapse marks).

namespace {

/// The bits of a line-marks value: the bookmark, then the fold's collapse byte.
constexpr uint32_t MarkBookmark = 1;
constexpr uint32_t MarkFoldShift = 1;
constexpr uint32_t MarkFoldMask = 3u << MarkFoldShift;
/// A run that takes every mark off its lines, replayed by Undo only or by Redo only: a step's
/// runs are one of each around the runs of marked lines, so that in both directions the
/// lines are cleared before the marked runs give their marks back.
constexpr uint32_t ClearWhenUndoing = 0x100;
constexpr uint32_t ClearWhenRedoing = 0x200;

void SaveMarkRun(CDocCore& doc, int64_t first, int64_t end, uint32_t value)
{
    doc.SaveHistory({0, first}, {0, end}, HistoryOp::HiddenRun | HistoryFlag::LineMarks, 0, nullptr, 0, 0, false,
                    value);
}

/// Calls run(first, end, marks) for each run of equal marks of [first, end) that carries any.
template <class TRun>
void ForEachMarkedRun(const CDocCore& doc, int64_t first, int64_t end, TRun&& run)
{
    int64_t runStart = first;
    uint32_t runValue = 0;
    for (int64_t i = first; i < end; ++i) {
        if (const uint32_t value = doc.GetLineMarks(i); value != runValue) {
            if (runValue != 0)
                run(runStart, i, runValue);
            runStart = i;
            runValue = value;
        }
    }
    if (runValue != 0)
        run(runStart, end, runValue);
}

}  // namespace

uint32_t CDocCore::GetLineMarks(int64_t line) const
{
    if (line < 0 || line >= GetLineCount())
        return 0;
    const CStrLine* rec = RecordAt(line);
    if (!rec)
        return 0;
    return ((rec->m_byFlags & LINE_BOOKMARK) ? MarkBookmark : 0) | uint32_t(GetLineCollapsedByte(line)) << MarkFoldShift;
}

void CDocCore::SetLineMarks(int64_t line, uint32_t marks)
{
    if (line < 0 || line >= GetLineCount())
        return;
    CStrLine* rec = RecordAt(line);
    if (!rec)
        return;
    const bool had = (rec->m_byFlags & LINE_BOOKMARK) != 0, want = (marks & MarkBookmark) != 0;
    if (had != want) {
        rec->m_byFlags = uint8_t(want ? rec->m_byFlags | LINE_BOOKMARK : rec->m_byFlags & ~LINE_BOOKMARK);
        if (want)
            m_nBookmarks.fetch_add(1, std::memory_order_relaxed);
        else
            LowerBookmarks(*this);
    }
    SetLineCollapsedByte(line, uint8_t(marks >> MarkFoldShift));
}

void CDocCore::SaveHistoryLineMarks(int64_t first, int64_t end, uint64_t recordsToCome, bool afterStep)
{
    first = std::max<int64_t>(first, 0);
    end = std::min(end, GetLineCount());
    // A replay's own edits note nothing: the runs it replays carry the marks of the time
    // of the step and go to the way back as they are. (So folds opened or closed since
    // are not closed or opened again, but for the lines the step itself gives back.)
    const CEditState& state = GetEditState();
    if (state.m_bUndoing || state.m_bRedoing || state.m_bHistoryOff || state.m_bHistoryLost)
        return;
    // Folds are made only once the outline is built; without them and without bookmarks no
    // line carries a mark, and the lines are not walked.
    const bool none = m_nBookmarks.load(std::memory_order_relaxed) == 0 && (IsSmall() || !m_bOutlineReady);
    if (first >= end || (none && !afterStep))
        return;
    uint64_t runs = 0;
    if (!none)
        ForEachMarkedRun(*this, first, end, [&](int64_t, int64_t, uint32_t) { ++runs; });
    // Lines a step left without marks, after it recorded the marks they had: its Redo clears
    // them, as the edits it replays may give them marks of the lines they join or split.
    if (runs == 0 && afterStep) {
        const uint64_t stepRecords = m_UndoList.Size() - NewestGroupStart(m_UndoList);
        if (stepRecords + 1 <= m_nUndoRecordLimit)
            SaveMarkRun(*this, first, end, ClearWhenRedoing);
        return;
    }
    if (runs == 0)
        return;
    // The marks never cost a step its undo: a step whose records with the runs (and those it
    // has still to write) would pass the record limit keeps its way back without them (its
    // Undo gives the text back, and the lines their marks as the edits themselves leave them).
    const uint64_t stepRecords = m_UndoList.Size() - NewestGroupStart(m_UndoList);
    if (stepRecords + runs + 2 + recordsToCome > m_nUndoRecordLimit)
        return;
    SaveMarkRun(*this, first, end, ClearWhenRedoing);
    ForEachMarkedRun(*this, first, end, [&](int64_t from, int64_t to, uint32_t marks) { SaveMarkRun(*this, from, to, marks); });
    SaveMarkRun(*this, first, end, ClearWhenUndoing);
}

CDocCore::CTakenLineMarks CDocCore::TakeLineMarks(int64_t first, int64_t end)
{
    CTakenLineMarks taken;
    first = std::max<int64_t>(first, 0);
    end = std::min(end, GetLineCount());
    const CEditState& state = GetEditState();
    if (state.m_bUndoing || state.m_bRedoing || state.m_bHistoryOff || state.m_bHistoryLost || first >= end ||
        (m_nBookmarks.load(std::memory_order_relaxed) == 0 && (IsSmall() || !m_bOutlineReady)))
        return taken;
    ForEachMarkedRun(*this, first, end, [&](int64_t from, int64_t to, uint32_t marks) {
        taken.m_aRuns.push_back({from, to, marks});
    });
    taken.m_nFirst = first;
    taken.m_nEnd = end;
    return taken;
}

bool CDocCore::SaveTakenLineMarks(const CTakenLineMarks& taken, uint64_t recordsToCome)
{
    const CEditState& state = GetEditState();
    if (taken.m_aRuns.empty() || state.m_bUndoing || state.m_bRedoing || state.m_bHistoryOff || state.m_bHistoryLost)
        return false;
    const uint64_t stepRecords = m_UndoList.Size() - NewestGroupStart(m_UndoList);
    if (stepRecords + taken.m_aRuns.size() + 2 + recordsToCome > m_nUndoRecordLimit)
        return false;
    SaveMarkRun(*this, taken.m_nFirst, taken.m_nEnd, ClearWhenRedoing);
    for (const CTakenLineMarks::CRun& run : taken.m_aRuns)
        SaveMarkRun(*this, run.m_nFirst, run.m_nEnd, run.m_nMarks);
    SaveMarkRun(*this, taken.m_nFirst, taken.m_nEnd, ClearWhenUndoing);
    return true;
}

void CDocCore::ReplayLineMarksRun(const CHistoryRecord& record, bool& marksChanged, bool& foldsChanged)
{
    const int64_t end = RunEnd(record.bottomY, GetLineCount());
    if (record.topY < 0 || record.topY >= end)
        return;
    // The way back is the run itself: Undo and Redo give the lines the marks of the time
    // the step was made, whatever was done to them between.
    SaveMarkRun(*this, record.topY, end, record.revision);
    const CEditState& state = GetEditState();
    const bool clears = (record.revision & (ClearWhenUndoing | ClearWhenRedoing)) != 0;
    if (clears && !((record.revision & ClearWhenUndoing) ? state.m_bUndoing : state.m_bRedoing))
        return;
    const uint32_t marks = clears ? 0 : record.revision;
    marksChanged = true;
    for (int64_t i = record.topY; i < end; ++i) {
        const uint32_t had = GetLineMarks(i);
        if (had == marks)
            continue;
        foldsChanged = foldsChanged || (had & MarkFoldMask) != (marks & MarkFoldMask);
        SetLineMarks(i, marks);
    }
}
