#pragma once
// The request of an unpivot: which columns turn into lines of their own, the headings of
// the two new columns, and the heading and footer lines around the data.

#include <cstdint>
#include <string>
#include <vector>

struct CUnpivotData {
    /// One flag per column considered: set for a value column, clear for a kept column.
    std::vector<bool> m_vColumns;
    /// Filled by Unpivot: the value columns and the kept columns, in column order.
    std::vector<int> m_vValueColumns;
    std::vector<int> m_vKeptColumns;
    /// Headings of the column naming the value's column and of the value column (at most
    /// 79 units each, NUL-terminated).
    char16_t m_szAttrLabel[80] = {};
    char16_t m_szValueLabel[80] = {};
    /// Heading lines at the top (at least 1; the last one gives the headings) and lines
    /// at the end that are no data (dropped).
    int32_t m_nHeadingLines = 1;
    int32_t m_nFooterLines = 0;
    /// Filled by Unpivot: per column, the stored form of a value column's heading (empty
    /// for kept columns).
    std::vector<std::u16string> m_vHeadings;
};
