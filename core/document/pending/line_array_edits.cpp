// Stand-in until the line-array edits land: DeleteLinesCore releases the wrap positions
// of full records one by one and removes the records.

#include "core/document/doc_core.h"

#include <algorithm>

void CDocCore::DeleteLinesCore(int64_t first, int64_t end)
{
    end = std::min(end, GetLineCount());
    if (first < 0 || first >= end)
        return;
    if (!IsSmall())
        for (int64_t y = end - 1; y >= first; --y) {
            CStrLine* rec = RecordAt(y);
            if (rec->RetPosArray())
                rec->FreeRetPos(this);
            rec->m_qwWrap &= ~0xFFFFFFFFFFFFull;
            if (rec->m_pText != &EmptyStrStruct)
                rec->m_pText = nullptr;
            rec->m_wFlags &= uint16_t(~LineFlag::Held);
        }
    m_aLines.DeleteRange(first, end);
}
