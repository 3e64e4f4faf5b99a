#pragma once
// CUndoInfo: one entry of the list of undo or redo groups shown to the user.

#include <cstdint>
#include <string>

/// Text, code (attribute bits or step kind, plus 0x2000 when the document was not
/// modified at that point) and whether the entry comes from the redo list.
struct CUndoInfo {
    std::u16string m_strText;
    uint32_t m_nCode = 0;
    bool m_bRedo = false;
};

/// Bit of `CUndoInfo::m_nCode`: not modified at the point the entry refers to.
constexpr uint32_t UndoInfoNotModified = 0x2000;
