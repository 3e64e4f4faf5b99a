// Stand-ins until positions convert to and from separated-values display columns: the
// column is the character index.

#include "core/document/doc_core.h"

#include <algorithm>

int32_t CDocCore::LogicalToColumn(CPointU pos)
{
    return int32_t(std::max<int64_t>(pos.x, 0));
}

int64_t CDocCore::ColumnToLogical(int64_t line, int32_t column)
{
    return std::min<int64_t>(std::max(column, 0), GetLineLength(line, true));
}
