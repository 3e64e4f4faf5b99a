#pragma once
// The collector's line pre-scan thresholds set for one test and put back after it.

#include "core/document/basic_doc_find.h"

#include <cstdint>

/// Sets the thresholds of the collector's line pre-scan (the least lines of a document, the
/// lines of a part, the least lines of a block) until it is destroyed.
struct CPrescanThresholds {
    CPrescanThresholds(int64_t from, int64_t part, int64_t least) { Set(from, part, least); }
    ~CPrescanThresholds() { Set(m_nFrom, m_nPart, m_nLeast); }
    CPrescanThresholds(const CPrescanThresholds&) = delete;
    CPrescanThresholds& operator=(const CPrescanThresholds&) = delete;
    static void Set(int64_t from, int64_t part, int64_t least)
    {
        ov::find_commands::CollectPrescanLines = from;
        ov::find_commands::CollectPrescanPartLines = part;
        ov::find_commands::CollectPrescanLeastBlock = least;
    }
    int64_t m_nFrom = ov::find_commands::CollectPrescanLines;
    int64_t m_nPart = ov::find_commands::CollectPrescanPartLines;
    int64_t m_nLeast = ov::find_commands::CollectPrescanLeastBlock;
};
