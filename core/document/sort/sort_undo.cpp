// The undo step of a sort: the order it made (or a reversal) and the line ends it changed,
// kept in the document's table of steps and named by one history record; undo and redo
// move the records back or forth with one gather.
#include "core/document/sort/sort_doc.h"

#include "core/document/doc_core.h"
#include "core/document/sort/sort_random.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

void ApplyLineEnds(CDocCore& doc, const std::vector<CLineEndChange>& changes, bool backwards)
{
    if (!backwards) {
        for (const CLineEndChange& c : changes)
            doc.RecordAt(c.line)->SetLineEnd(c.after);
        return;
    }
    for (auto it = changes.rbegin(); it != changes.rend(); ++it)
        doc.RecordAt(it->line)->SetLineEnd(it->before);
}

bool IsLineOrderRecord(const CHistoryRecord& record)
{
    return record.Op() == HistoryOp::Nothing && (record.flag & HistoryFlag::LineOrder) != 0;
}

/// Drops the steps no record of either list names any more.
void SweepSteps(CDocCore& doc, CLineOrderSteps& table)
{
    std::unordered_set<int64_t> named;
    for (const CHistoryList* list : {&doc.m_UndoList, &doc.m_RedoList})
        for (size_t i = 0; i < list->Size(); ++i)
            if (IsLineOrderRecord((*list)[i]))
                named.insert((*list)[i].aux);
    for (auto it = table.steps.begin(); it != table.steps.end();)
        it = named.count(it->first) ? std::next(it) : table.steps.erase(it);
}

}  // namespace

bool LineChangeBits(const CDocCore& doc, int64_t first, int64_t end, std::vector<uint64_t>& bits)
{
    bits.clear();
    if (end <= first)
        return true;
    try {
        bits.assign(size_t((end - first + 63) / 64), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int64_t y = first; y < end; ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        if (rec && (rec->m_wFlags & LineFlag::Changed) != 0)
            bits[size_t((y - first) / 64)] |= uint64_t(1) << ((y - first) % 64);
    }
    return true;
}

void CLineOrderStep::SetOrder(const std::vector<int64_t>& order)
{
    order32.clear();
    order64.clear();
    if (order.size() <= 0xFFFFFFFFu)
        order32.assign(order.begin(), order.end());
    else
        order64 = order;
}

/// After records moved: lines still in the source file are read one by one from now on,
/// because the order no longer follows the file; undoing the step gives the mark its old
/// value back, as the order then is the one it had.
void CDocCore::NoteOrderChanged(const CLineOrderStep& step, bool inverse)
{
    if (m_aLines.m_pOrderIntact)
        m_aLines.m_pOrderIntact->store(0, std::memory_order_relaxed);
    m_bSortedSinceSave = inverse ? step.sortedBefore : true;
}

/// Bookmarks lines [first, first + count) exactly when they are in marked, keeping the
/// document's count.
static void ApplyBookmarkStep(CDocCore& doc, const CLineOrderStep& step)
{
    auto next = step.marked.begin();
    for (int64_t y = step.first; y < step.first + step.count; ++y) {
        while (next != step.marked.end() && *next < y)
            ++next;
        const bool want = next != step.marked.end() && *next == y;
        CStrLine* rec = doc.RecordAt(y);
        const bool has = (rec->m_byFlags & LINE_BOOKMARK) != 0;
        if (want == has)
            continue;
        rec->m_byFlags = uint8_t(want ? rec->m_byFlags | LINE_BOOKMARK : rec->m_byFlags & ~LINE_BOOKMARK);
        doc.m_nBookmarks.fetch_add(want ? 1 : -1, std::memory_order_relaxed);
    }
}

ov::HRESULT CDocCore::ApplyLineOrder(const CLineOrderStep& step, bool inverse)
{
    const CSortItems items = step.Items();
    if (step.bookmarks) {
        if (inverse == step.applyInverse)
            ApplyBookmarkStep(*this, step);
        return 0;
    }
    if (step.count < 1)
        return 0;
    const CSortLoopTuning tuning = m_pSortSeams ? m_pSortSeams->tuning : CSortLoopTuning{};
    if (step.random) {
        ApplyLineEnds(*this, inverse ? step.after : step.before, inverse);
        bool ok = true;
        auto unshuffle = [&] { SortUnshuffleRecords(m_aLines, step.first, step.first + step.count, step.seed); };
        if (inverse)
            ok = ov::CallCatchNoMemory(unshuffle);
        else
            SortShuffleRecords(m_aLines, step.first, step.first + step.count, step.seed);
        if (!ok) {
            // The draws could not be kept: nothing moved; the line ends go back.
            ApplyLineEnds(*this, inverse ? step.after : step.before, !inverse);
            return ov::sortdoc::E_SORT_NO_MEMORY;
        }
        ApplyLineEnds(*this, inverse ? step.before : step.after, inverse);
        NoteOrderChanged(step, inverse);
        return 0;
    }
    if (!step.reverse && step.order32.empty() && step.order64.empty()) {
        // The order was kept as it was: only line ends changed.
        ApplyLineEnds(*this, inverse ? step.after : step.before, inverse);
        ApplyLineEnds(*this, inverse ? step.before : step.after, inverse);
        return 0;
    }
    if (step.reverse) {
        ApplyLineEnds(*this, inverse ? step.after : step.before, inverse);
        SortDocReverseItems(m_aLines, items, tuning);
        ApplyLineEnds(*this, inverse ? step.before : step.after, inverse);
        NoteOrderChanged(step, inverse);
        return 0;
    }
    const uint64_t bytes = uint64_t(step.count) * m_aLines.RecordBytes();
    char* buffer = static_cast<char*>(ov::AllocPages(bytes));
    if (!buffer)
        return ov::sortdoc::E_SORT_NO_MEMORY;
    ApplyLineEnds(*this, inverse ? step.after : step.before, inverse);
    if (!step.order32.empty()) {
        if (inverse)
            SortDocScatter(m_aLines, buffer, items, step.order32.data(), tuning);
        else
            SortDocGather(m_aLines, buffer, items, step.order32.data(), tuning);
    } else {
        if (inverse)
            SortDocScatter(m_aLines, buffer, items, step.order64.data(), tuning);
        else
            SortDocGather(m_aLines, buffer, items, step.order64.data(), tuning);
    }
    SortDocWriteBack(m_aLines, buffer, items, tuning);
    ov::FreePages(buffer);
    ApplyLineEnds(*this, inverse ? step.before : step.after, inverse);
    NoteOrderChanged(step, inverse);
    return 0;
}

void CDocCore::TellLinesReordered(const CLineOrderStep& step, bool inverse)
{
    if (!HasViewsToFollow() || step.bookmarks || step.count < 2 ||
        (!step.reverse && !step.random && step.order32.empty() && step.order64.empty()))
        return;
    const CSortItems items = step.Items();
    const int64_t first = items.Line(0), count = step.count;
    std::vector<int64_t> to;
    // Where each item's line goes: the item at place k after the step is item from(k).
    auto build = [&] {
        to.resize(size_t(step.End() - first));
        for (size_t i = 0; i < to.size(); ++i)
            to[i] = first + int64_t(i);
        std::vector<int64_t> at;
        if (step.random) {
            // The shuffle's draws again, on the items' numbers.
            at.resize(size_t(count));
            for (int64_t k = 0; k < count; ++k)
                at[size_t(k)] = k;
            SortShuffleOrder(step.seed, count, at);
        }
        const auto from = [&](int64_t k) -> int64_t {
            if (step.reverse)
                return count - 1 - k;
            if (step.random)
                return at[size_t(k)];
            return !step.order32.empty() ? int64_t(step.order32[size_t(k)]) : step.order64[size_t(k)];
        };
        for (int64_t k = 0; k < count; ++k) {
            const int64_t source = items.Line(from(k)), place = items.Line(k);
            if (inverse)
                to[size_t(place - first)] = source;
            else
                to[size_t(source - first)] = place;
        }
    };
    if (!ov::CallCatchNoMemory(build)) {
        NoteChangeWithoutSpan();
        return;
    }
    CDocUpdateInfo info;
    info.m_nFirst = info.m_nCurrent = first;
    info.m_nKind = 3;
    info.m_ptFrom = info.m_ptOldEnd = info.m_ptNewEnd = {0, first};
    info.m_pLineTo = &to;
    if (GetEditState().m_bNotifyViews)
        NotifyViewsEdit(info);
    else
        FollowViewsQuietly(info);
}

void CDocCore::SaveHistoryLineOrder(std::shared_ptr<const CLineOrderStep> step, bool replayInverse)
{
    if (!m_pLineOrders)
        m_pLineOrders = std::make_shared<CLineOrderSteps>();
    CLineOrderSteps& table = *m_pLineOrders;
    SweepSteps(*this, table);
    const int64_t id = table.nNext++;
    const bool toRedo = GetEditState().m_bUndoing;
    CHistoryList& list = toRedo ? m_RedoList : m_UndoList;
    // A mark, not a size: the record's room may let the oldest steps go first.
    const CHistoryMark before = list.Mark();
    const uint32_t op = HistoryOp::Nothing | HistoryFlag::LineOrder | (replayInverse ? HistoryFlag::LineOrderInverse : 0);
    const int64_t bottom = std::max<int64_t>(step->End() - 1, step->first);
    SaveHistory({0, step->first}, {0, bottom}, op, 0, nullptr, 0, 0, false, RevisionModified);
    // The appender may have dropped the history (undo off, memory): then nothing names the
    // step and it is not kept.
    const size_t at = list.IndexOf(before);
    if (at != CHistoryList::Gone && at < list.Size() && IsLineOrderRecord(list.Back()) && list.Back().aux == 0) {
        list.Back().aux = id;
        table.steps.emplace(id, std::move(step));
    }
}

CDocCore::ELineOrderReplay CDocCore::ReplayLineOrder(const CHistoryRecord& record)
{
    if (!m_pLineOrders)
        return ELineOrderReplay::Failed;
    const auto it = m_pLineOrders->steps.find(record.aux);
    if (it == m_pLineOrders->steps.end())
        return ELineOrderReplay::Failed;
    const std::shared_ptr<const CLineOrderStep> step = it->second;
    if (step->End() > GetLineCount())
        return ELineOrderReplay::Failed;
    const bool inverse = (record.flag & HistoryFlag::LineOrderInverse) != 0;
    // The marks of the lines as they stand and the opposite step go to the other list
    // before anything moves (replaying that list moves the records, then gives these marks
    // back), so that nothing can run out of memory once the lines have moved.
    const int64_t marksFirst = std::clamp<int64_t>(step->marksFirst, 0, GetLineCount());
    const int64_t marksEnd = std::clamp<int64_t>(step->marksEnd, marksFirst, GetLineCount());
    std::vector<uint64_t> marks;
    if (!step->bookmarks && !LineChangeBits(*this, marksFirst, marksEnd, marks))
        return ELineOrderReplay::NoMemory;
    CHistoryList& other = GetEditState().m_bUndoing ? m_RedoList : m_UndoList;
    const CHistoryMark otherBefore = other.Mark();
    const uint32_t groupRecordsBefore = m_nGroupRecords;
    const int64_t nextId = m_pLineOrders->nNext;
    const auto takeBack = [&] {
        // Nothing moved: the records added to the other list and the step they named go.
        other.TruncateTo(otherBefore);
        m_nGroupRecords = groupRecordsBefore;
        for (int64_t id = nextId; id < m_pLineOrders->nNext; ++id)
            m_pLineOrders->steps.erase(id);
    };
    auto recordWayBack = [&] {
        if (!marks.empty())
            SaveHistoryRevision(marksFirst, marksEnd, marksFirst, marks);
        SaveHistoryLineOrder(step, !inverse);
    };
    const bool recorded = ov::CallCatchNoMemory(recordWayBack);
    // The undo list is dropped rather than raising when it finds no room: the opposite
    // step is not kept then either.
    const bool kept = other.HoldsRecordsAfter(otherBefore) && IsLineOrderRecord(other.Back()) &&
                      m_pLineOrders->steps.count(other.Back().aux) != 0;
    if (!recorded || (&other == &m_RedoList && !kept)) {
        takeBack();
        return ELineOrderReplay::NoMemory;
    }
    if (!step->bookmarks)
        LetGoLoadedLines(step->first, step->End());
    if (ov::Failed(ApplyLineOrder(*step, inverse))) {
        takeBack();
        return ELineOrderReplay::NoMemory;
    }
    TellLinesReordered(*step, inverse);
    return ELineOrderReplay::Done;
}
