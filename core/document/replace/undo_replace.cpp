// Taking back the newest undo group of a replace the user stopped, on the undo replay of
// the history: its reverse edits go to the redo list. The selections stay where they are.

#include "core/document/doc_core.h"
#include "core/runtime/platform/no_memory.h"

#include <memory>
#include <vector>

ov::HRESULT CDocCore::UndoReplace(const char16_t* pszFind)
{
    (void)pszFind;
    if (m_UndoList.Empty())
        return 1;
    CPointU caret{0, 0}, selStart{0, 0}, selEnd{0, 0};
    bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cellEdit = false;
    std::vector<CSel>* sels = nullptr;
    bool undone = false;
    // The pass walked selections that may be a view's search selection: the replay must
    // not free them under it.
    const bool keepBefore = m_bReplayKeepsSelections;
    m_bReplayKeepsSelections = true;
    auto replay = [&] {
        if (m_bUndoReplaceNoMemoryForTest) {
            m_bUndoReplaceNoMemoryForTest = false;
            ov::RaiseNoMemory();
        }
        undone =
            UndoRedo(caret, false, selStart, selEnd, f20, f28, sels, false, f29, false, refresh, f30, f31, cellEdit);
    };
    const bool ran = ov::CallCatchNoMemory(replay);
    m_bReplayKeepsSelections = keepBefore;
    // The replay's selections are not put back: the pass's caller keeps its own.
    const std::unique_ptr<std::vector<CSel>> replayed(sels);
    if (!ran)
        return ov::E_OUTOFMEMORY;
    ReCalcPos(false, 0, -1, false);
    return undone ? 0 : ov::E_FAIL;
}
