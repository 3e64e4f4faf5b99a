#pragma once
// One plain string of a batch find or a batch highlight (see find_simple.h for the lists
// and the matchers).

#include <cstdint>

/// Its units (not terminated, not owned) and its length.
struct CFindSimple {
    const char16_t* m_pszFind = nullptr;
    int32_t m_nLen = 0;
};
