// The list sort of parts and cells.

#include "core/document/csv/part_sort.h"

void CPartSort::Apply(std::vector<std::u16string_view>& texts)
{
    if (texts.empty())
        return;
    // One NUL-terminated copy of all texts: the sort takes C strings.
    m_copy.clear();
    m_starts.clear();
    for (const std::u16string_view t : texts) {
        m_starts.push_back(m_copy.size());
        m_copy.append(t);
        m_copy.push_back(u'\0');
    }
    m_pointers.clear();
    for (const size_t s : m_starts)
        m_pointers.push_back(m_copy.data() + s);
    SortSplitIndexHost(m_order, m_pointers, m_nFlags, m_pszLocale, m_keys, m_pHeap, m_pszLocaleId, m_pDateFormat);
    if (m_order.empty())
        return;
    const std::vector<std::u16string_view> before(texts);
    texts.clear();
    for (const int i : m_order) {
        const std::u16string_view was = before[size_t(i)];
        texts.emplace_back(m_copy.data() + m_starts[size_t(i)], was.size());
    }
}
