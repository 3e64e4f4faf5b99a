#pragma once
// CFvDeferredFree: holds a page block and arenas that a pass no longer needs and, when it
// goes, frees them on a detached thread so that the caller does not wait for the unmapping.

#include <vector>

class CMyHeap2Base;

namespace ov {

class CFvDeferredFree {
public:
    CFvDeferredFree() = default;
    CFvDeferredFree(const CFvDeferredFree&) = delete;
    CFvDeferredFree& operator=(const CFvDeferredFree&) = delete;
    /// Hands the page block and the objects to a detached thread that frees them (on this
    /// thread when no thread can be started).
    ~CFvDeferredFree();

    /// A block of `ov::AllocPages` (null: none; a pointer it did not hand out is ignored).
    void* m_pPages = nullptr;
    /// Owned objects, deleted in order (null entries are skipped).
    std::vector<CMyHeap2Base*> m_apObjects;
};

}  // namespace ov
