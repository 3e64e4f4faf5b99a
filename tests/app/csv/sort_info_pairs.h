#pragma once
// The column dialogs' headless tests compare result-column lists as (column, flags) pairs.

#include "core/document/sort/sort_doc.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace ov::csvtest {

using Keys = std::vector<std::pair<int32_t, uint32_t>>;

/// The column and flags of each entry, in order.
inline Keys PairsOf(const std::vector<CSortInfo>& infos)
{
    Keys out;
    for (const CSortInfo& i : infos)
        out.emplace_back(i.m_nColumn, i.m_dwFlags);
    return out;
}

}  // namespace ov::csvtest
