#pragma once
// Whether the lines of a document held in memory keep their texts in blocks of their own,
// for tests of conversions that reuse the blocks of the lines they replaced.

#include "core/document/doc_core.h"
#include "core/document/str_line.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

/// Whether no two lines' texts share a byte (the shared empty text aside).
inline bool LineBlocksApart(const CDocCore& doc)
{
    std::vector<std::pair<const char*, const char*>> spans;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const StrStruct* block = doc.RecordAt(y)->m_pText;
        if (!block || block == &EmptyStrStruct)
            continue;
        const char* at = reinterpret_cast<const char*>(block);
        spans.emplace_back(at, at + StrStructBytes(block->m_nLen));
    }
    std::sort(spans.begin(), spans.end());
    for (size_t k = 1; k < spans.size(); ++k)
        if (spans[k].first < spans[k - 1].second)
            return false;
    return true;
}
