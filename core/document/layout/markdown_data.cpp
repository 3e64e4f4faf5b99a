/*
 * Looks up table ranges and column positions and scales headings, with a fixed answer for input
 * outside the tables.
 */
#include "core/document/layout/markdown_data.h"

const CMarkdownRange* FindRangeAt(const std::vector<CMarkdownRange>& ranges, int64_t p)
{
    for (const CMarkdownRange& range : ranges)
        if (range.m_nBegin <= p && p < range.m_nEnd)
            return &range;
    return nullptr;
}

int32_t GetCellPosAt(const CMarkdownRange& range, int32_t i)
{
    if (i < 0 || range.m_anCellPos.empty())
        return 0;
    return size_t(i) < range.m_anCellPos.size() ? range.m_anCellPos[size_t(i)] : range.m_anCellPos.back();
}

int MarkdownHeadingTenths(int heading)
{
    static constexpr int Tenths[6] = {17, 15, 13, 11, 9, 8};
    // For example, 23259 is level 3: index 2, so 13 tenths.
    if (heading >= IdMarkdownHeading1 && heading <= IdMarkdownHeading6)
        return Tenths[heading - IdMarkdownHeading1];
    return 10;
}
