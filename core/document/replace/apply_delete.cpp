// The deletion loop (no record inserts text; ranges may join lines) and the keeping of a
// replaced range's text for undo, which every loop shares.

#include "core/document/history/range_text.h"
#include "core/document/replace/replace_run.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/no_memory.h"

ov::HRESULT CDocCore::ActualReplaceSaveText(CPointU& start, CPointU& end, int64_t* outLength, char16_t** outText,
                                            CHistoryHeap* heap, bool combineCrLf)
{
    if (outLength)
        *outLength = 0;
    if (!outText)
        return 0;
    *outText = nullptr;
    const bool undoing = GetEditState().m_bUndoing;
    auto tooLarge = [&] {
        ClearUndoHistory();
        return S_TOO_LARGE_TO_UNDO;
    };
    if (!undoing && end.y - start.y >= int64_t(g_HostSettings.m_nMaxUndoLines))
        return tooLarge();
    const int64_t limit = undoing ? 0 : int64_t(g_HostSettings.m_nMaxUndoSize);
    const int64_t length = GetSelStringLength(start, end, false, 0, limit, true, false, false, false, 0, false);
    if (length == int64_t(S_OVER_SIZE_LIMIT))
        return tooLarge();
    if (length < 0)
        return ov::HRESULT(length);
    if (length < 1)
        return 0;
    char16_t* block = nullptr;
    const CReplaceTuning& tuning = ReplaceTuningOf(this);
    (void)tuning;
    auto allocate = [&] {
        block = static_cast<char16_t*>(heap->Alloc(size_t(length + 1) * sizeof(char16_t)));
        if (!block)
            ov::RaiseNoMemory();
    };
    if (!heap || !ov::CallCatchNoMemory(allocate))
        return tooLarge();
    block[0] = 0;
    const int64_t copied = GetSelStringLogicalBuf(block, uint64_t(length) + 1, start, end, false, 0, true, false,
                                                  false, false);
    if (copied < 0) {
        ov::PrivateHeapFree(heap->m_hHeap, block);
        return ov::HRESULT(copied);
    }
    const int64_t units = copied - 1;
    block[units] = 0;
    *outText = block;
    if (outLength) {
        int64_t n = units;
        if (combineCrLf)
            for (int64_t i = 0; i + 1 < units; ++i)
                n -= block[i] == u'\r' && block[i + 1] == u'\n' ? 1 : 0;
        *outLength = n;
    }
    return 0;
}

ov::HRESULT CDocCore::ActualReplaceLoop_Delete(CReplaceRun& run)
{
    // A deletion is the general step with an empty text: joined lines collect their rests
    // as pending pieces until the chain of joins reaches its first line.
    if (run.m_nFlags & (uint64_t(1) << 32))
        return ApplyRecordsT<true, true>(*this, run);
    return ApplyRecordsT<true, false>(*this, run);
}
