#pragma once
// CPartSort: the list sort of the parts of one cell (split) or of the cells of one run
// (combine), by the sort kind and options of the operation's flag word, reused line after
// line by one worker.

#include "core/runtime/psort/sort_list.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CNumRange;

class CPartSort {
public:
    CPartSort(uint32_t flags, const char16_t* locale, const char16_t* localeId, const CNumRange* dateFormat)
        : m_nFlags(flags), m_pszLocale(locale), m_pszLocaleId(localeId), m_pDateFormat(dateFormat)
    {
    }
    ~CPartSort() { delete m_pHeap; }
    CPartSort(const CPartSort&) = delete;
    CPartSort& operator=(const CPartSort&) = delete;

    /// Sorts texts (bit 26) and/or drops every repeat after the first (bit 27), in place.
    /// The views then point into this object's copy, valid until the next call. Raises out
    /// of memory through its vectors.
    void Apply(std::vector<std::u16string_view>& texts);

private:
    uint32_t m_nFlags;
    const char16_t* m_pszLocale;
    const char16_t* m_pszLocaleId;
    const CNumRange* m_pDateFormat;
    CSortKeyBuf m_keys;
    CSortTextHeap* m_pHeap = nullptr;
    std::u16string m_copy;
    std::vector<size_t> m_starts;
    std::vector<const char16_t*> m_pointers;
    std::vector<int> m_order;
};
