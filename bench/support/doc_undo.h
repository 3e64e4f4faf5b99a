#pragma once
// One Undo or Redo of a document's last step, as the Edit menu starts it (a new undo group),
// for benchmarks that put a document back between iterations.

#include "core/document/doc_core.h"
#include "core/runtime/lines/sel.h"

#include <vector>

namespace ov::bench {

/// Undoes (or, with `redo`, redoes) the document's last step; true when it was done.
inline bool UndoStep(CDocCore& doc, bool redo = false)
{
    doc.GetEditState().m_bNewUndoGroup = true;
    CPointU at{0, 0}, selStart, selEnd;
    bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
    std::vector<CSel>* sels = nullptr;
    const bool ok = doc.UndoRedo(at, redo, selStart, selEnd, f20, f28, sels, false, f29, false, refresh, f30, f31, cell);
    delete sels;
    return ok;
}

}  // namespace ov::bench
