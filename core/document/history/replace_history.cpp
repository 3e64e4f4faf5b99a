// The history of replace-all and threaded edits: replacement lists, the merge of worker
// histories into the undo list, and the replay of runs of replaced-text records.

#include "core/document/history/replace_history.h"
#include "core/document/history/replay_clock.h"
#include "core/document/history/replay_rollback.h"
#include "core/document/read/source_watch.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

namespace {

constexpr int64_t RunProgressRecords = 200000;
constexpr int64_t RunProgressMs = 500;

int64_t NowMs()
{
    return ov::history::ReplayNowMs();
}

char16_t* HeapCopy(CHistoryHeap& heap, const char16_t* text, size_t n)
{
    auto* copy = static_cast<char16_t*>(heap.Alloc((n + 1) * sizeof(char16_t)));
    if (!copy)
        ov::RaiseNoMemory();
    if (n)
        std::memcpy(copy, text, n * sizeof(char16_t));
    copy[n] = 0;
    return copy;
}

/// Moves pos forward by n characters (a line end counts one, or its units with crlf).
CPointU MoveForward(CDocCore& doc, CPointU pos, int64_t n, bool crlf)
{
    const int64_t last = doc.GetLineCount() - 1;
    while (n > 0) {
        const int64_t len = doc.GetLogicalLineLengthWithCrLf(pos.y, crlf ? 0 : 1);
        if (pos.x + n < len || pos.y >= last) {
            pos.x = pos.y >= last ? std::min(pos.x + n, len) : pos.x + n;
            return pos;
        }
        n -= len - pos.x;
        pos = {0, pos.y + 1};
    }
    return pos;
}

/// Appends a replacement, or joins it to the last entry when that ends at start.
void MergeOrAppend(std::vector<CReplaceInfo>& list, CHistoryHeap& heap, CPointU start, CPointU end,
                   const char16_t* text, size_t n)
{
    if (!list.empty() && list.back().m_ptEnd.x == start.x && list.back().m_ptEnd.y == start.y) {
        CReplaceInfo& last = list.back();
        last.m_ptEnd = end;
        if (n > 0) {
            const size_t old = size_t(last.m_nLength);
            std::u16string joined(last.m_pText ? last.m_pText : u"", old);
            joined.append(text, n);
            if (last.m_pText && last.m_pText != NULL_STR && heap.m_hHeap)
                ov::PrivateHeapFree(heap.m_hHeap, const_cast<char16_t*>(last.m_pText));
            last.m_pText = HeapCopy(heap, joined.data(), joined.size());
            last.m_nLength = int32_t(joined.size());
        }
        return;
    }
    CReplaceInfo info;
    info.m_pText = n ? HeapCopy(heap, text, n) : NULL_STR;
    info.m_ptStart = start;
    info.m_ptEnd = end;
    info.m_nLength = int32_t(n);
    list.push_back(info);
}

}  // namespace

bool EnsureHeapReady(CHistoryHeap* heap)
{
    if (!heap)
        return false;
    if (!heap->m_hHeap && !heap->CreateOrRaise())
        ov::RaiseNoMemory();
    return heap->m_hHeap != nullptr;
}

bool LendUndoHeap(CDocCore& doc, CHistoryList& worker)
{
    if (!doc.m_UndoList.m_heap.EnsureHeap())
        return false;
    worker.m_heap.m_hHeap = doc.m_UndoList.m_heap.m_hHeap;
    worker.m_bBorrowed = true;
    ++doc.m_UndoList.m_nLoans;
    return true;
}

ov::HRESULT CDocCore::AddDiffReplaceInfoArray(std::vector<CReplaceInfo>* list, CHistoryHeap* heap, CPointU start,
                                              const char16_t* found, int foundLength, const char16_t* text,
                                              int length, uint64_t findFlags, CPointU end, bool diffOnly,
                                              std::u16string& scratch)
{
    const bool crlf = (findFlags & ((uint64_t(1) << 29) | (uint64_t(1) << 32))) != 0;
    text = text ? text : u"";
    if (!diffOnly && !crlf) {
        MergeOrAppend(*list, *heap, start, end, text, size_t(std::max(length, 0)));
        return 0;
    }
    if (!diffOnly) {
        scratch.assign(text, size_t(std::max(length, 0)));
    } else {
        if (foundLength == length && std::equal(text, text + length, found))
            return 0;
        int prefix = 0;
        while (prefix < foundLength && prefix < length && found[prefix] == text[prefix])
            ++prefix;
        int suffix = 0;
        while (suffix < foundLength - prefix && suffix < length - prefix &&
               found[foundLength - 1 - suffix] == text[length - 1 - suffix])
            ++suffix;
        scratch.assign(text + prefix, size_t(length - prefix - suffix));
        const CPointU from = start;
        start = MoveForward(*this, from, prefix, crlf);
        end = foundLength - suffix > prefix ? MoveForward(*this, from, foundLength - suffix, crlf) : start;
    }
    if (crlf) {
        const int64_t len = GetLineLength(start.y, true);
        if (start.x == len + 1 && GetReturnType(start.y) == LineEndCrLf) {
            --start.x;
            scratch.insert(scratch.begin(), u'\r');
        } else if (start.x == 0 && !scratch.empty() && scratch[0] == u'\n' && start.y > 0 &&
                   GetReturnType(start.y - 1) == LineEndCr) {
            start = {GetLineLength(start.y - 1, true), start.y - 1};
            scratch.insert(scratch.begin(), u'\r');
        }
    }
    MergeOrAppend(*list, *heap, start, end, scratch.data(), scratch.size());
    return 0;
}

void CDocCore::SaveHistoryReplaceArrayStart()
{
    CHistoryList& list = GetEditState().m_bUndoing ? m_RedoList : m_UndoList;
    auto append = [&] { list.Append({nullptr, 0, 0, 0, 0, 0, 0, HistoryOp::Marker | ReplaceListStartFlag}); };
    ov::CallCatchNoMemory(append);
}

void CDocCore::ActualReplaceSaveFirst(const std::vector<CReplaceInfo>* list, bool markerOnly)
{
    if (markerOnly) {
        SaveHistoryReplaceArrayStart();
        return;
    }
    if (list && !list->empty())
        SaveHistoryRevision(list->front().m_ptStart.y, list->back().m_ptEnd.y + 1);
}

ov::HRESULT CDocCore::ActualReplaceLoop_PromptDiscardUndo(std::vector<CStartEndBuf>& collected,
                                                          const CHistoryHeap* heap)
{
    // Refused: the run stops, and what it applied keeps its undo step.
    if (!GetPrompt()->ConfirmNoUndo(true))
        return static_cast<ov::HRESULT>(0x80004004u);
    GiveUpUndoForStep();
    GetEditState().m_bHistoryOff = true;
    for (CStartEndBuf& entry : collected) {
        if (entry.m_pText && entry.m_pText != NULL_STR && heap && heap->m_hHeap)
            ov::PrivateHeapFree(heap->m_hHeap, entry.m_pText);
    }
    collected.clear();
    return 0;
}

namespace {

/// Records from which the continuation marks are set on the parallel loop.
constexpr size_t ParallelMarkRecords = 0x10000;

/// Sets bits in the flags of n records; each record is written once, so the order of the
/// loop's blocks changes nothing.
void MarkContinued(CHistoryRecord* records, size_t n, uint32_t bits)
{
    if (n < ParallelMarkRecords || g_nMaxThread < 2) {
        for (size_t i = 0; i < n; ++i)
            records[i].flag |= bits;
        return;
    }
    const int64_t blocks = int64_t((n + ParallelMarkRecords - 1) / ParallelMarkRecords);
    ParallelSortDetail::ParallelFor<int64_t>(blocks, 1, [=](int64_t k) {
        const size_t end = std::min(n, size_t(k + 1) * ParallelMarkRecords);
        for (size_t i = size_t(k) * ParallelMarkRecords; i < end; ++i)
            records[i].flag |= bits;
    });
}

/// Moves the n records of `records` up by `by` places inside its capacity (the places
/// left in front keep copies to be overwritten), setting `bits` on the records from index
/// `markFrom` on as they move: one pass instead of a move and a marking pass.
void MoveUpAndMark(CHistoryRecords& records, size_t by, size_t markFrom, uint32_t bits)
{
    const size_t n = records.size();
    records.resize(n + by);  // within the capacity: nothing moves elsewhere
    CHistoryRecord* const r = records.data();
    for (size_t k = n; k-- > markFrom;) {
        CHistoryRecord moved = r[k];
        moved.flag |= bits;
        r[k + by] = moved;
    }
    for (size_t k = std::min(markFrom, n); k-- > 0;)
        r[k + by] = r[k];
}

/// Empties a worker list without touching the heap it borrowed.
void DiscardWorkerList(CHistoryList& worker)
{
    CHistoryRecords().swap(worker.m_aRecords);
}

/// Drops the undo list's records but keeps its heap: worker lists of the running
/// operation may still hold texts in it.
void DropUndoRecords(CDocCore& doc)
{
    doc.m_UndoList.DropRecords();
    doc.m_nGroupRecords = 0;
}

}  // namespace

void CDocCore::CombineThreadHistory(CHistoryList* worker, int& firstState, bool keepWorkerFlags)
{
    CEditState& state = GetEditState();
    if (firstState != -1)
        m_bThreadHistoryDropped = false;  // the first list of a new operation
    if (!worker)
        return;
    if (worker->m_bBorrowed && worker->m_heap.m_hHeap == m_UndoList.m_heap.m_hHeap && m_UndoList.m_nLoans > 0)
        --m_UndoList.m_nLoans;  // the worker's texts are the undo list's again
    // A step whose history was given up on this thread (the user told) keeps no records
    // after that: a worker's list that does not open a new step goes with them, as one
    // after the thread history was dropped does.
    const bool opensStep = firstState != -1 && state.m_bNewUndoGroup && state.m_nCombineUndo != 1;
    if (state.m_bHistoryLost && !opensStep && !state.m_bUndoing)
        m_bThreadHistoryDropped = true;
    if (state.m_bHistoryOff || m_bThreadHistoryDropped) {
        if (state.m_bHistoryOff)
            DropUndoRecords(*this);
        m_bThreadHistoryDropped = true;
        DiscardWorkerList(*worker);
        GetObserver()->OnUndoStateChanged();
        return;
    }
    CHistoryRecords& records = worker->m_aRecords;
    if (!records.empty()) {
        size_t from = 0;
        if (firstState != -1) {
            records[0].flag &= ~(HistoryFlag::ModifiedBefore | HistoryFlag::Continue | HistoryFlag::GroupAttrs);
            records[0].flag |= (firstState ? HistoryFlag::ModifiedBefore : 0) | TakeGroupBits(state);
            firstState = -1;
            from = 1;
        }
        const uint32_t bits = HistoryFlag::ModifiedBefore | HistoryFlag::Continue;
        if (keepWorkerFlags && from == 0)
            records[0].flag |= bits;
        bool appended = false;
        bool marked = keepWorkerFlags;
        const size_t workerSize = records.size();
        // At the limit the older steps go first, whole, so that the step stays whole when
        // it fits alone (one record to spare, as the test below keeps). Only the first list
        // of an operation can open its step: a later list's first record is marked as
        // continuing it only once appended.
        if (!state.m_bUndoing && !state.m_bRedoing &&
            uint64_t(m_UndoList.Size()) + records.size() >= m_nUndoRecordLimit)
            MakeRoomForStep(*this, uint64_t(records.size()) + 1,
                            from == 1 && (records[0].flag & HistoryFlag::Continue) == 0);
        const size_t at = m_UndoList.Size();
        if (uint64_t(m_UndoList.Size()) + records.size() < HistoryRecordLimit &&
            uint64_t(m_UndoList.Size()) + records.size() < m_nUndoRecordLimit) {
            auto append = [&] {
                CHistoryRecords& undo = m_UndoList.m_aRecords;
                // The first list of an empty history is taken over whole.
                if (undo.empty() && records.capacity() >= undo.capacity()) {
                    undo.swap(records);
                } else if (at < workerSize && records.capacity() - workerSize >= at) {
                    // A long list after a short history (the step's opening records): the
                    // worker's records move up in their own room, marked on the way, and
                    // the few earlier ones go in front, instead of copying the long list
                    // into fresh memory.
                    MoveUpAndMark(records, at, marked ? size_t(workerSize) : from, bits);
                    std::copy(undo.begin(), undo.end(), records.begin());
                    undo.swap(records);
                    marked = true;
                } else {
                    undo.insert(undo.end(), records.begin(), records.end());
                }
            };
            appended = ov::CallCatchNoMemory(append);
        }
        if (appended) {
            // The worker's records continue the group: marked where they now lie, on the
            // parallel loop for a long list.
            if (!marked)
                MarkContinued(m_UndoList.m_aRecords.data() + at + from, workerSize - from, bits);
            m_nGroupRecords += uint32_t(workerSize);
            m_ptLastEdit = {int64_t(m_UndoList.Back().topX), m_UndoList.Back().topY};
        } else {
            // Told once; the texts stay in the shared heap until the list is cleared
            // after the operation, and the remaining worker lists are discarded.
            DropUndoRecords(*this);
            state.m_bHistoryLost = true;
            m_bThreadHistoryDropped = true;
            GetPrompt()->ConfirmNoUndo(false);
        }
    }
    DiscardWorkerList(*worker);
    GetObserver()->OnUndoStateChanged();
}

namespace {

/// Records of a step read on this thread before its survey goes on the parallel loop.
constexpr size_t SurveySerialRecords = 0x10000;

/// Whether the parallel loop may take `records` records of a list.
bool ParallelRecords(size_t records)
{
    return records >= SurveySerialRecords && ParallelSortDetail::TeamThreads() >= 2 && g_nMaxThread >= 2;
}

/// The first record of the last step: the last record that opens a group, or 0 when none
/// does. The records near the end are read here; further back, spans twice as long each
/// time are read in pieces on the parallel loop, each piece from its top down.
size_t GroupStartOf(const CHistoryList& list)
{
    size_t k = list.Size();
    const size_t serialEnd = k > SurveySerialRecords ? k - SurveySerialRecords : 0;
    while (k > serialEnd) {
        --k;
        if (list[k].StartsGroup())
            return k;
    }
    if (!ParallelRecords(k)) {
        // One thread allowed: the rest is read here too.
        while (k > 0) {
            if (list[--k].StartsGroup())
                return k;
        }
        return 0;
    }
    constexpr size_t Pieces = 64;
    size_t span = SurveySerialRecords * 4;
    while (k > 0) {
        const size_t from = k > span ? k - span : 0;
        const size_t length = (k - from + Pieces - 1) / Pieces;
        size_t found[Pieces];
        const size_t top = k;
        ParallelSortDetail::ParallelFor<size_t>(Pieces, 1, [&](size_t p) {
            found[p] = CStepSurvey::None;
            const size_t low = std::min(top, from + p * length);
            for (size_t j = std::min(top, low + length); j > low;) {
                if (list[--j].StartsGroup()) {
                    found[p] = j;
                    return;
                }
            }
        });
        for (size_t p = Pieces; p-- > 0;) {
            if (found[p] != CStepSurvey::None)
                return found[p];
        }
        k = from;
        span *= 2;
    }
    return 0;
}

}  // namespace

CStepSurvey::CStepSurvey(const CHistoryList& list) : m_list(list)
{
    const size_t size = list.Size();
    m_nGroupStart = GroupStartOf(list);
    const size_t n = size - m_nGroupStart;
    m_nPieces = ParallelRecords(n) ? std::min(MaxPieces, n / (SurveySerialRecords / 16)) : 1;
    m_nPieceLength = (n + m_nPieces - 1) / m_nPieces;
    size_t runs[MaxPieces];
    auto read = [&](size_t p) {
        const size_t first = m_nGroupStart + p * m_nPieceLength;
        const size_t end = std::min(size, first + m_nPieceLength);
        size_t count = 0, shared = None;
        for (size_t k = first; k < end; ++k) {
            const uint32_t op = list[k].Op();
            count += op == HistoryOp::ReplaceText && (k == m_nGroupStart || list[k - 1].Op() != HistoryOp::ReplaceText);
            if (op == HistoryOp::SharedText)
                shared = k;
        }
        runs[p] = count;
        m_aPieceShared[p] = shared;
    };
    if (m_nPieces > 1)
        ParallelSortDetail::ParallelFor<size_t>(m_nPieces, 1, read);
    else
        read(0);
    for (size_t p = 0; p < m_nPieces; ++p)
        m_nRuns += runs[p];
}

size_t CStepSurvey::SharedAtOrBefore(size_t i)
{
    // No shared-text record lies between the last answer and the last question.
    if (m_nAsked != None && i <= m_nAsked && (m_nAnswer == None || i >= m_nAnswer))
        return m_nAnswer;
    if (i < m_nGroupStart || i >= m_list.Size())
        return None;
    m_nAsked = i;
    m_nAnswer = None;
    const size_t piece = std::min(m_nPieces - 1, (i - m_nGroupStart) / std::max<size_t>(m_nPieceLength, 1));
    for (size_t k = i + 1; k-- > m_nGroupStart + piece * m_nPieceLength;) {
        if (m_list[k].Op() == HistoryOp::SharedText)
            return m_nAnswer = k;
    }
    for (size_t p = piece; p-- > 0;) {
        if (m_aPieceShared[p] != None)
            return m_nAnswer = m_aPieceShared[p];
    }
    return None;
}

namespace {

/// Records of a run from which its replay goes on the parallel loop, and the most taken
/// in one batch (progress and cancel are looked at between batches).
constexpr int64_t ParallelReplayRecords = 0x10000;
constexpr int64_t ParallelReplayBatch = 0x400000;
int64_t g_nReplayBatch = ParallelReplayBatch;
/// Records replayed in place by the slices of the parallel loop (a document on each thread
/// may replay at once).
std::atomic<int64_t> g_nParallelRecords{0};
/// Lines from this length on are moved by the parallel copy of the line editor: kept off
/// the parallel replay.
constexpr int32_t ParallelReplayLongLine = 0x1FFFF;

/// One slice of a batch: records [low, high] replayed from high down into the other list's
/// records from `slot` on, one each, in that order; `stop` is the record the slice could
/// not replay in place (left for the calling thread), or low - 1.
struct CReplaySlice {
    int64_t low = 0;
    int64_t high = 0;
    int64_t stop = 0;
    size_t slot = 0;
};

/// Whether the parallel loop may replay a run of this document at all.
bool ParallelReplaySuits(CDocCore& doc, std::u16string_view kept)
{
    return !kept.empty() && ParallelSortDetail::TeamThreads() >= 2 && g_nMaxThread >= 2 && doc.m_byWrapMode == 0 &&
           !doc.m_File.m_bFileBased && !doc.UsesTempFile() && !doc.GetEditState().m_bNewUndoGroup;
}

/// Whether a batch of records of one run may go on below record k (a record of the run
/// continuing its group, after another replaced-text record).
bool RunGoesOnBelow(const CHistoryList& list, int64_t k)
{
    return list[size_t(k)].ContinuesGroup() && list[size_t(k - 1)].Op() == HistoryOp::ReplaceText;
}

/// The way the lines go from record k - 1 to record k: 1 up, -1 down, 0 the same line.
int StepWay(const CHistoryList& list, int64_t k)
{
    const int64_t step = list[size_t(k)].topY - list[size_t(k - 1)].topY;
    return step > 0 ? 1 : step < 0 ? -1 : 0;
}

/// What a chunk of a batch's records tells of them: the highest record below which the run
/// cannot go on, and the highest records whose lines go up and down from the one before.
struct CBatchChunk {
    int64_t stop;
    int64_t up;
    int64_t down;
};

/// The first record of the batch ending at record i - 1: records of one run whose lines
/// go one way (up in a replace's own list, down in the list its replay filled), so slices
/// of consecutive records hold lines no other slice holds; at most the batch size. The
/// batch ends at the highest record k whose run does not go on below it or whose lines go
/// the other way than those of the first step above it that changes lines; past the records
/// walked first, a long window is read in chunks on the parallel loop.
int64_t BatchLow(const CHistoryList& list, int64_t i)
{
    const int64_t floor = std::max<int64_t>(0, i - g_nReplayBatch);
    // The records nearest i are walked here first: a batch shorter than the pool takes
    // ends in this walk, so a short run above a long one never reads the long one.
    const int64_t serialFloor =
        ParallelRecords(size_t(i - 1 - floor)) ? std::max(floor, i - 1 - ParallelReplayRecords) : floor;
    int64_t low = i - 1;
    int direction = 0;
    while (low > serialFloor && RunGoesOnBelow(list, low)) {
        const int way = StepWay(list, low);
        if (way != 0 && direction != 0 && way != direction)
            return low;
        direction = way != 0 ? way : direction;
        --low;
    }
    if (low > serialFloor || low == floor)
        return low;
    // Records (floor, top], read in chunks: `floor` stands for none.
    const int64_t top = low;
    constexpr int64_t Chunks = 64;
    const int64_t length = (top - floor + Chunks - 1) / Chunks;
    CBatchChunk chunks[Chunks];
    ParallelSortDetail::ParallelFor<int64_t>(Chunks, 1, [&](int64_t p) {
        CBatchChunk chunk{floor, floor, floor};
        const int64_t first = std::min(top, floor + p * length) + 1;
        for (int64_t k = std::min(top, floor + (p + 1) * length); k >= first; --k) {
            if (!RunGoesOnBelow(list, k)) {
                chunk.stop = k;
                break;
            }
            const int way = StepWay(list, k);
            if (way > 0 && chunk.up == floor)
                chunk.up = k;
            if (way < 0 && chunk.down == floor)
                chunk.down = k;
        }
        chunks[p] = chunk;
    });
    int64_t stop = floor, up = floor, down = floor;
    for (const CBatchChunk& chunk : chunks) {
        stop = std::max(stop, chunk.stop);
        up = std::max(up, chunk.up);
        down = std::max(down, chunk.down);
    }
    // With a way found above, the highest step the other way turns the run. Without one,
    // above the lower of the highest step up and the highest step down every step goes the
    // way of the higher one: the lower is the first that goes the other way.
    const int64_t both = up > floor && down > floor ? std::min(up, down) : floor;
    const int64_t turn = direction > 0 ? down : direction < 0 ? up : both;
    return std::max(stop, turn);
}

/// Cuts records [low, high] into `count` slices from the top down, a line's records in one
/// slice, each given its records' slots in the other list from `slot` on. Raises out of
/// memory.
void MakeSlices(const CHistoryList& list, int64_t low, int64_t high, int64_t count, size_t slot,
                std::vector<CReplaySlice>& slices)
{
    slices.resize(size_t(count));
    int64_t top = high;
    for (int64_t p = 0; p < count; ++p) {
        int64_t bottom = p + 1 == count ? low : high - (high - low + 1) * (p + 1) / count + 1;
        while (bottom > low && list[size_t(bottom - 1)].topY == list[size_t(bottom)].topY)
            --bottom;
        bottom = std::min(bottom, top + 1);
        slices[size_t(p)].low = bottom;
        slices[size_t(p)].high = top;
        slices[size_t(p)].slot = slot + size_t(high - top);
        top = bottom - 1;
    }
}

/// Replays a slice's records in place on a worker, from its top down, until one takes out
/// another text than the shared one `kept`, brings back a longer one or lies on a line the
/// worker must not edit (not in memory, kept as a row array, long); its records for the
/// other list go to their slots there (made before, no allocation).
void ReplaySlice(CDocCore& doc, const CHistoryList& list, CHistoryRecord* slots, CReplaySlice& slice,
                 std::u16string_view shared, std::u16string_view kept, uint32_t flag)
{
    slice.stop = slice.low - 1;
    CHistoryRecord* out = slots + slice.slot;
    for (int64_t k = slice.high; k >= slice.low; --k) {
        const CHistoryRecord& record = list[size_t(k)];
        CStrLine* rec = doc.RecordAt(record.topY);
        const std::u16string_view old = (record.flag & HistoryFlag::SharedOld) ? shared : record.Text();
        if (!rec || !rec->InMemory() || rec->RetPosArray() || rec->GetLength() >= ParallelReplayLongLine) {
            slice.stop = k;
            return;
        }
        const int32_t len = rec->GetLength();
        const int32_t end = std::clamp<int32_t>(int32_t(record.bottomX), 0, len);
        const int32_t start = std::clamp<int32_t>(int32_t(record.topX), 0, end);
        const char16_t* const taken = rec->GetText() ? rec->GetText() + start : u"";
        if (size_t(end - start) != kept.size() || !std::equal(kept.begin(), kept.end(), taken) ||
            old.size() > kept.size()) {
            slice.stop = k;
            return;
        }
        const int32_t n = int32_t(old.size());
        ReplaceLineRange(rec, &doc, start, end - start, old.empty() ? nullptr : old.data(), n);
        rec->MarkEdited(nullptr);
        *out++ = CHistoryRecord{nullptr, record.topY, record.topY, 0, uint32_t(start + n), RevisionModified,
                                uint32_t(start), flag};
    }
}

/// Counts the slices' records in the other list, in the run's order, each slice's rest
/// replayed through `replace` into its slots. The count, or -1 when a record of a rest
/// cannot be replayed (the other list then ends before that record's slot).
template <class TReplace>
int64_t FinishSlices(CDocCore& doc, const CHistoryList& list, CHistoryList& target, std::vector<CReplaySlice>& slices,
                     TReplace& replace)
{
    int64_t done = 0;
    for (CReplaySlice& slice : slices) {
        const int64_t inPlace = slice.high - slice.stop;
        done += inPlace;
        if (&target == &doc.m_UndoList)
            doc.m_nGroupRecords += uint32_t(inPlace);
        for (int64_t k = slice.stop; k >= slice.low; --k) {
            const size_t slot = slice.slot + size_t(slice.high - k);
            if (!replace(list[size_t(k)], &target.m_aRecords[slot])) {
                target.m_aRecords.resize(slot);  // the slots from here on hold no record
                return -1;
            }
            ++done;
        }
    }
    return done;
}

/// Replays records i - 1, i - 2, ... of a run of replaced texts in slices on the parallel
/// loop, each slice's lines its own, as `replace` would one by one; the records a slice
/// cannot replay in place go through `replace` after the slices, in the run's order. The
/// other list's slots for the batch's records are made before any line changes, one per
/// record in the run's order, and each slice writes its own, so the other list receives
/// the records `replace` would give it, in the same order. Moves i to the last record
/// replayed and returns the count, 0 when the batch does not suit the parallel loop
/// (nothing done), -1 when a record cannot be replayed (i then the batch's lowest record,
/// and any line of the batch may have changed).
template <class TReplace>
int64_t ReplayReplaceBatch(CDocCore& doc, CHistoryList& list, int64_t& i, std::u16string_view shared,
                           std::u16string_view kept, bool& continues, TReplace& replace)
{
    CEditState& state = doc.GetEditState();
    CHistoryList& target = state.m_bUndoing ? doc.m_RedoList : doc.m_UndoList;
    // A shared text longer than the one taken out stops every slice at its first record:
    // the loop on the calling thread (with its progress and cancel) takes such a run.
    // A way back given up in this replay takes no slots: the calling thread's loop, which
    // records nothing there, takes the run.
    if (!ParallelReplaySuits(doc, kept) || shared.size() > kept.size() || doc.WayBackGivenUp())
        return 0;
    const int64_t low = BatchLow(list, i);
    const int64_t high = i - 1;
    if (high - low + 1 < ParallelReplayRecords)
        return 0;
    const int64_t lines = doc.GetLineCount();
    const int64_t lowest = std::min(list[size_t(low)].topY, list[size_t(high)].topY);
    const int64_t highest = std::max(list[size_t(low)].topY, list[size_t(high)].topY);
    if (lowest < 0 || highest >= lines)
        return 0;
    const int64_t count = std::max<int64_t>(
        1, std::min<int64_t>(ParallelSortDetail::TeamThreads() * 8, (high - low + 1) / 4096));
    std::vector<CReplaySlice> slices;
    // The slices and the other list's slots for every record of the batch are made before
    // any text changes: nothing can fail for memory afterwards.
    const size_t base = target.Size();
    auto prepare = [&] {
        MakeSlices(list, low, high, count, base, slices);
        target.m_aRecords.resize(base + size_t(high - low + 1));
    };
    if (!target.IncReserve(uint64_t(high - low + 1)) || !ov::CallCatchNoMemory(prepare)) {
        target.m_aRecords.resize(base);
        return 0;
    }
    const uint32_t flag = HistoryOp::ReplaceText | (doc.m_bModified ? HistoryFlag::ModifiedBefore : 0) |
                          HistoryFlag::Continue | HistoryFlag::SharedOld;
    {
        // The records of the lines stay where they are while the slices edit them.
        ov::CCriticalSectionLock lock(doc.m_aLines.m_cs);
        CHistoryRecord* const slots = target.m_aRecords.data();
        ParallelSortDetail::ParallelFor<int64_t>(
            count, 1, [&](int64_t p) { ReplaySlice(doc, list, slots, slices[size_t(p)], shared, kept, flag); });
    }
    int64_t inPlace = 0;
    for (const CReplaySlice& slice : slices)
        inPlace += slice.high - slice.stop;
    g_nParallelRecords.fetch_add(inPlace, std::memory_order_relaxed);
    // What the slices changed, told once.
    if (doc.m_bFileOrderIntact.load(std::memory_order_relaxed))
        doc.m_bFileOrderIntact.store(0, std::memory_order_relaxed);
    doc.InvalidateLayout();
    const int64_t done = FinishSlices(doc, list, target, slices, replace);
    i = low;
    if (done < 0)
        return -1;
    continues = list[size_t(low)].ContinuesGroup();
    return done;
}

}  // namespace

int64_t SetReplayBatchForTest(int64_t records)
{
    const int64_t before = g_nReplayBatch;
    g_nReplayBatch = records > 0 ? records : ParallelReplayBatch;
    return before;
}

namespace {
/// The last replaced-text record that failed on this thread found no memory before it
/// changed its line.
thread_local bool t_bRunFailedUnchanged = false;
}  // namespace

bool ReplayRunFailedBeforeItsChange()
{
    return t_bRunFailedUnchanged;
}

namespace {
/// Calls of the replay of one replaced-text record left before one finds no memory; 0 none.
std::atomic<int64_t> g_nRecordNoMemoryAfter{0};
}  // namespace

void SetReplayRecordNoMemoryForTest(int64_t calls)
{
    g_nRecordNoMemoryAfter.store(calls, std::memory_order_relaxed);
}

int64_t ParallelReplayRecordsForTest()
{
    return g_nParallelRecords.load(std::memory_order_relaxed);
}

bool CDocCore::ReplayReplaceRecord(const CHistoryRecord& record, std::u16string_view shared, CReplayRunText& run,
                                   CHistoryRecord* slot)
{
    CEditState& state = GetEditState();
    CHistoryList& target = state.m_bUndoing ? m_RedoList : m_UndoList;
    const int64_t line = record.topY;
    run.noMemory = false;
    run.unread = 0;
    t_bRunFailedUnchanged = false;
    if (line < 0 || line >= GetLineCount())
        return false;
    CStrLine* rec = GetStrLine(line);
    if (!rec) {
        // A line that cannot be had (its file changed on disk): nothing changed.
        run.unread = LineUnreadStatus(*this);
        t_bRunFailedUnchanged = true;
        return false;
    }
    if (g_nRecordNoMemoryAfter.load(std::memory_order_relaxed) > 0 &&
        g_nRecordNoMemoryAfter.fetch_sub(1, std::memory_order_relaxed) == 1) {
        run.noMemory = true;
        t_bRunFailedUnchanged = true;
        return false;
    }
    // The old text's length is the record's (it may hold U+0000).
    const std::u16string_view old = (record.flag & HistoryFlag::SharedOld) ? shared : record.Text();
    const char16_t* text = old.empty() ? nullptr : old.data();
    const int32_t n = int32_t(old.size());
    const int32_t len = rec->GetLength();
    const int32_t end = std::clamp<int32_t>(int32_t(record.bottomX), 0, len);
    const int32_t start = std::clamp<int32_t>(int32_t(record.topX), 0, end);
    // The text taken out goes to the other list. A text equal to the run's shared one is
    // not copied: its record names the shared text.
    const char16_t* const taken = rec->GetText() ? rec->GetText() + start : u"";
    const size_t takenLength = size_t(end - start);
    const std::u16string_view kept = run.kept;
    const bool same = !kept.empty() && takenLength == kept.size() && std::equal(taken, taken + takenLength, kept.data());
    // Once this replay gave its way back up, nothing more is recorded there.
    const bool recorded = slot || !WayBackGivenUp();
    // The copy of the text taken out and the other list's room for the record (and for a
    // shared-text record before it) are made before the line changes: memory running out
    // ends the replay as a record that cannot be replayed, the line and both lists as they
    // were.
    char16_t* sharedCopy = nullptr;
    char16_t* ownCopy = nullptr;
    const bool makeShared = recorded && !slot && run.shareFirst && !same && takenLength > 0;
    auto room = [&] {
        if (!recorded)
            return;
        if (!same)
            run.scratch.assign(taken, takenLength);
        const size_t size = target.m_aRecords.size();
        if (!slot && target.m_aRecords.capacity() - size < (makeShared ? 2u : 1u))
            target.m_aRecords.reserve(size + std::max<size_t>(size / 2, 16));
    };
    if (!ov::CallCatchNoMemory(room)) {
        run.noMemory = true;
        t_bRunFailedUnchanged = true;
        return false;
    }
    if (makeShared) {
        auto copy = [&] { sharedCopy = target.CopyText(run.scratch.data(), int64_t(run.scratch.size())); };
        ov::CallCatchNoMemory(copy);
    }
    if (recorded && !same && !sharedCopy) {
        auto copy = [&] { ownCopy = target.CopyText(run.scratch.data(), int64_t(run.scratch.size())); };
        if (!ov::CallCatchNoMemory(copy)) {
            run.noMemory = true;
            t_bRunFailedUnchanged = true;
            return false;
        }
    }
    if (const ov::HRESULT status = ReplaceLineRange(rec, this, start, end - start, text, n); ov::Failed(status)) {
        target.FreeText(sharedCopy);
        target.FreeText(ownCopy);
        run.noMemory = status == ov::E_OUTOFMEMORY;
        return false;
    }
    rec->CalcRetPos(this, start, line);
    rec->MarkEdited(this);
    if (state.m_bNewUndoGroup) {
        state.m_bHistoryLost = false;
        m_nGroupRecords = 0;
    }
    const uint32_t modifiedBit = m_bModified ? HistoryFlag::ModifiedBefore : 0;
    if (sharedCopy) {
        // The first text taken out of a run of several becomes the run's shared text,
        // recorded before the run's records (it opens their group in the other list) and
        // copied once instead of once per record.
        run.shareFirst = false;
        CHistoryRecord sharedRecord{nullptr, 0, 0, 0, 0, RevisionModified, 0,
                                    HistoryOp::SharedText | modifiedBit | TakeGroupBits(state)};
        sharedRecord.SetText(sharedCopy, int64_t(run.scratch.size()));
        target.m_aRecords.push_back(sharedRecord);
        run.kept = std::u16string_view(sharedCopy, run.scratch.size());
        if (&target == &m_UndoList)
            ++m_nGroupRecords;
    }
    const bool shares = same || sharedCopy;
    const uint32_t flag =
        HistoryOp::ReplaceText | modifiedBit | TakeGroupBits(state) | (shares ? HistoryFlag::SharedOld : 0);
    CHistoryRecord back{nullptr, line, line, 0, uint32_t(start + n), RevisionModified, uint32_t(start), flag};
    if (ownCopy)
        back.SetText(ownCopy, int64_t(run.scratch.size()));
    if (slot)
        *slot = back;
    else if (recorded)
        target.m_aRecords.push_back(back);  // within the room made above
    if (recorded && &target == &m_UndoList)
        ++m_nGroupRecords;
    return true;
}

template <int TStorage>
int64_t CDocCore::ReplayReplaceRunT(CHistoryList& list, int64_t& i, std::u16string_view shared, bool& continues,
                                    CReplayRunEnd& end)
{
    CEditState& state = GetEditState();
    end = CReplayRunEnd{};
    CReplayRunText run;
    if constexpr (TStorage != 5) {
        // The file-backed storages build long lines in one scratch buffer: room ahead for
        // the longest line; without it each copy asks for its own.
        const int64_t longest = std::max<int64_t>(m_nMaxLineLength, m_nMaxLineWidth.load());
        auto reserve = [&] { run.scratch.reserve(size_t(longest + 96)); };
        ov::CallCatchNoMemory(reserve);
    }
    auto replace = [&](const CHistoryRecord& record, CHistoryRecord* slot = nullptr) {
        return ReplayReplaceRecord(record, shared, run, slot);
    };
    // A record that cannot be replayed after others were: the lines from `from` up to the
    // run's first may have changed.
    auto fail = [&](int64_t from) {
        end.noMemory = run.noMemory;
        end.sourceChanged = run.unread == E_SOURCE_CHANGED;
        end.changedFrom = from;
        return int64_t(-1);
    };
    // A run of several records shares the text its first record takes out (in a replace
    // all, every record takes out the same replacement).
    run.shareFirst = i > 0 && list[size_t(i)].ContinuesGroup() && list[size_t(i - 1)].Op() == HistoryOp::ReplaceText;
    if (!replace(list[size_t(i)]))
        return fail(-1);
    m_ptLastEdit = {int64_t(list[size_t(i)].topX), list[size_t(i)].topY};
    continues = list[size_t(i)].ContinuesGroup();
    if (!continues)
        return 0;
    state.m_bNotifyViews = false;
    const uint64_t generation = m_nDocGeneration;
    int64_t taken = 0;
    // A stop (the user's cancel, or the document replaced under the replay) ends the run
    // after the last record replayed: the caller keeps exactly the records not replayed.
    auto stop = [&] {
        end.stopped = true;
        continues = false;
        return taken;
    };
    // While the document is narrowed the run stops before its first record outside the part:
    // the records inside are replayed, and the caller meets that record as the step's next,
    // which waits for the narrowing to end (nothing is lost). The parallel batches, which
    // take a whole slice of lines, are left to the loop below then.
    const bool narrowed = AnyRestrict();
    const auto waits = [&] { return narrowed && !ReplayRecordInsideRange(*this, list[size_t(i - 1)]); };
    if constexpr (TStorage == 5) {
        // Long runs of a document in memory: batches on the parallel loop, then on here;
        // progress and cancel between batches.
        while (!narrowed && continues && i > 0 && list[size_t(i - 1)].Op() == HistoryOp::ReplaceText) {
            const int64_t done = ReplayReplaceBatch(*this, list, i, shared, run.kept, continues, replace);
            if (done < 0) {
                // Lines of the batch after the failing record may have changed too.
                t_bRunFailedUnchanged = false;
                return fail(i);
            }
            if (done == 0)
                break;
            taken += done;
            if (m_nDocGeneration != generation)
                return stop();
            if (m_pEditProgress && !m_pEditProgress->ReportPos(taken, int64_t(list.Size()), false))
                return stop();
        }
    }
    int64_t lastReport = NowMs();
    while (continues && i > 0 && list[size_t(i - 1)].Op() == HistoryOp::ReplaceText) {
        if (waits())
            break;
        if (!replace(list[size_t(i - 1)]))
            return fail(i);
        --i;
        ++taken;
        continues = list[size_t(i)].ContinuesGroup();
        if (m_nDocGeneration != generation)
            return stop();
        if (taken % RunProgressRecords == 0 && m_pEditProgress && NowMs() - lastReport >= RunProgressMs) {
            lastReport = NowMs();
            if (!m_pEditProgress->ReportPos(taken, int64_t(list.Size()), false))
                return stop();
        }
    }
    return taken;
}

int64_t CDocCore::ReplayReplaceRun(CHistoryList& list, int64_t& i, std::u16string_view shared, bool& continues,
                                   CReplayRunEnd& end)
{
    if (!ReadsLinesInPlace() && !UsesTempFile())
        return ReplayReplaceRunT<5>(list, i, shared, continues, end);
    if (m_nFileCodePage == 65537 || m_nFileCodePage == 65538 || m_nFileCodePage == 65540)
        return ReplayReplaceRunT<0>(list, i, shared, continues, end);
    return ReplayReplaceRunT<4>(list, i, shared, continues, end);
}

template int64_t CDocCore::ReplayReplaceRunT<0>(CHistoryList&, int64_t&, std::u16string_view, bool&, CReplayRunEnd&);
template int64_t CDocCore::ReplayReplaceRunT<4>(CHistoryList&, int64_t&, std::u16string_view, bool&, CReplayRunEnd&);
template int64_t CDocCore::ReplayReplaceRunT<5>(CHistoryList&, int64_t&, std::u16string_view, bool&, CReplayRunEnd&);
