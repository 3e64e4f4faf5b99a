// Taking back the newest undo group of a replace the user stopped, on the undo replay of
// the history: its reverse edits go to the redo list.

#include "core/document/doc_core.h"

#include <memory>
#include <vector>

bool CDocCore::UndoReplace(const char16_t* pszFind)
{
    (void)pszFind;
    if (m_UndoList.Empty())
        return false;
    CPointU caret{0, 0}, selStart{0, 0}, selEnd{0, 0};
    bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cellEdit = false;
    std::vector<CSel>* sels = nullptr;
    const bool undone =
        UndoRedo(caret, false, selStart, selEnd, f20, f28, sels, false, f29, false, refresh, f30, f31, cellEdit);
    // The replay's selections are not put back: the pass's caller keeps its own.
    const std::unique_ptr<std::vector<CSel>> replayed(sels);
    ReCalcPos(false, 0, -1, false);
    EditDeselectAll(true);
    SearchDeselectAll();
    return undone;
}
