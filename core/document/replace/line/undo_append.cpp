// The undo records of replace steps in a worker's own undo list.

#include "core/document/replace/line/undo_append.h"

#include "core/document/replace/replace_records.h"
#include "core/runtime/platform/no_memory.h"

#include <cstring>

namespace {

/// Kind word of a replace step whose removed text is the find string (not stored).
constexpr uint32_t ReplaceStepNoText = HistoryOp::ReplaceText | HistoryFlag::SharedOld;

bool ListIsFull(const CDocCore* doc, const CHistoryList* list)
{
    return list->Size() >= ReplaceTuningOf(doc).m_nUndoListLimit;
}

/// A step's record; its text (may be null) has n units, zero units among them.
CHistoryRecord StepRecord(char16_t* text, size_t n, const CPointU& start, const CPointU& end, int revision,
                          uint32_t kind)
{
    CHistoryRecord r{};
    r.topY = start.y;
    r.bottomY = end.y;
    r.bottomX = uint32_t(end.x);
    r.revision = uint32_t(revision);
    r.topX = uint32_t(start.x);
    r.flag = kind;
    r.SetText(text, int64_t(n));
    return r;
}

/// Appends r the standard way: a pending reserve first when the array is full, then
/// doubling growth.
void Push(CHistoryList* list, const CHistoryRecord& r)
{
    if (list->m_nPendingReserve && list->m_aRecords.size() == list->m_aRecords.capacity())
        list->Reserve();
    list->m_aRecords.push_back(r);
}

}  // namespace

void GiveUpReplaceUndo(CDocCore* doc, CHistoryList* list)
{
    doc->m_bDiscardUndo.store(1, std::memory_order_relaxed);
    // A borrowed heap stays with its owner: the texts this list put there go back to it.
    // Clear then destroys and forgets an own heap and keeps a borrowed one.
    if (list->m_bBorrowed)
        list->Truncate(0);
    list->Clear();
}

void AppendReplaceRecord(CDocCore* doc, CHistoryList* list, CPointU start, CPointU end, const char16_t* removed,
                         size_t n, int revision)
{
    if (ListIsFull(doc, list)) {
        GiveUpReplaceUndo(doc, list);
        return;
    }
    // A text length no line can have is refused like memory running out: the replace goes
    // on and only its undo is given up.
    if (n >= (size_t(1) << 40)) {
        GiveUpReplaceUndo(doc, list);
        return;
    }
    auto append = [&] {
        auto* copy = static_cast<char16_t*>(list->m_heap.Alloc((n + 1) * sizeof(char16_t)));
        if (!copy)
            ov::RaiseNoMemory();
        if (n)
            std::memcpy(copy, removed, n * sizeof(char16_t));
        copy[n] = 0;
        // The text is in the heap before the record exists: a failure below frees it with
        // the heap.
        Push(list, StepRecord(copy, n, start, end, revision, HistoryOp::ReplaceText));
    };
    if (!ov::CallCatchNoMemory(append))
        GiveUpReplaceUndo(doc, list);
}

void AppendReplaceRecordNoText(CDocCore* doc, CHistoryList* list, const CPointU& start, const CPointU& end,
                               int revision)
{
    if (ListIsFull(doc, list)) {
        GiveUpReplaceUndo(doc, list);
        return;
    }
    auto append = [&] { Push(list, StepRecord(nullptr, 0, start, end, revision, ReplaceStepNoText)); };
    if (!ov::CallCatchNoMemory(append))
        GiveUpReplaceUndo(doc, list);
}
