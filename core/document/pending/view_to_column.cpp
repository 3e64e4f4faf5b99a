// Stand-in for the column at a display column, until the separator layout of the CSV
// engine lands with it: the first column whose right edge lies past x; at or past the last
// edge the column count, or with beyond the last column plus the default-width steps up to x.
#include "core/document/doc_core.h"

#include <algorithm>

int32_t CDocCore::ViewToColumn(int32_t x, bool beyond) const
{
    const auto it = std::upper_bound(m_anSepPos.begin(), m_anSepPos.end(), x);
    if (it != m_anSepPos.end())
        return int32_t(it - m_anSepPos.begin());
    const int32_t size = int32_t(m_anSepPos.size());
    if (!beyond || size == 0)
        return size;
    const int64_t width = std::max(GetDefaultSepWidth(), 1);
    const int64_t past = int64_t(x) - m_anSepPos.back();
    return int32_t(std::min<int64_t>(size - 1 + (past + width - 1) / width, INT32_MAX));
}
