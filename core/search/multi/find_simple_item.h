#pragma once
// The items of a batch find or a batch replace: one plain string of a find list, one of a
// replace list, one expression or number-range item, and a match of the multi-item
// matcher (see find_simple.h for the lists and replace_multi.h for the matcher).

#include <cstdint>

/// Its units (not terminated, not owned) and its length.
struct CFindSimple {
    const char16_t* m_pszFind = nullptr;
    int32_t m_nFind = 0;
};

/// One plain item of a replace list (same four lists and order as `CFindSimple`): the find
/// string (lower-cased in the ignore-case lists) and its replacement, neither terminated
/// nor owned.
struct CReplaceSimple {
    const char16_t* m_pszFind = nullptr;
    const char16_t* m_pszReplace = nullptr;
    int32_t m_nFind = 0;
    int32_t m_nReplace = 0;
};

/// One regular-expression or number-range item of a batch: find and replacement texts
/// (not owned; the replacement serves batch replace only) and the item's own find flags.
struct CReplaceItem {
    const char16_t* m_pszFind = nullptr;
    int32_t m_nFind = 0;
    const char16_t* m_pszReplace = nullptr;
    int32_t m_nReplace = 0;
    uint64_t m_nFlags = 0;
};

/// A match of the multi-item matcher: its position in the searched text and the plain item
/// that matched (null when an expression or number-range item matched; the index and the
/// length of that one come separately).
struct CMultiMatchPos {
    int32_t m_nPos = 0;
    const CReplaceSimple* m_pItem = nullptr;
};
