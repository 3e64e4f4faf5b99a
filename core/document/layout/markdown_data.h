#pragma once
// What the Markdown view tells the layout about a document: its table line ranges with
// their column positions and alignments, and the heading level of each line.

#include <cstddef>
#include <cstdint>
#include <vector>

/// Command identifiers of the heading styles, level 1 to 6.
constexpr int IdMarkdownHeading1 = 23257;
constexpr int IdMarkdownHeading6 = 23262;

/// One Markdown table: lines [m_nBegin, m_nEnd), the column positions in cells (entry i is
/// where column i + 1 starts) and one alignment byte per column (0 left, 1 right, other
/// centred).
struct CMarkdownRange {
    int64_t m_nBegin = 0;
    int64_t m_nEnd = 0;
    std::vector<int32_t> m_anCellPos;
    std::vector<uint8_t> m_abAlign;
};

/// The Markdown data of a document.
struct CMarkdownData {
    std::vector<CMarkdownRange> m_aTables;
    /// Heading command identifier per line (0: no heading); lines beyond it have none.
    std::vector<int32_t> m_anHeading;

    int HeadingOf(int64_t line) const
    {
        return line >= 0 && line < int64_t(m_anHeading.size()) ? m_anHeading[size_t(line)] : 0;
    }
};

/// The range containing line p, or null (first match in order).
const CMarkdownRange* FindRangeAt(const std::vector<CMarkdownRange>& ranges, int64_t p);
/// Column position i of a range: 0 for a negative i or an empty list, the last entry
/// beyond the list.
int32_t GetCellPosAt(const CMarkdownRange& range, int32_t i);
/// Scale factor in tenths for a heading identifier: 17, 15, 13, 11, 9, 8 for levels 1 to 6,
/// 10 otherwise.
int MarkdownHeadingTenths(int heading);
