// Stand-ins until separated-values documents keep their cells: column positions and
// alignments are read as they stand (a column beyond the list takes the last position and
// left alignment), recorded cell ends are looked up one by one, quotes are shown.

#include "core/document/doc_core.h"

int32_t CDocCore::GetSepPos(int32_t column)
{
    if (column < 0 || m_anSepPos.empty())
        return 0;
    return size_t(column) < m_anSepPos.size() ? m_anSepPos[size_t(column)] : m_anSepPos.back();
}

int32_t CDocCore::GetSepPosCount() const
{
    return int32_t(m_anSepPos.size());
}

uint8_t CDocCore::GetColumnAlign(int32_t column) const
{
    return column >= 0 && size_t(column) < m_abColumnAlign.size() ? m_abColumnAlign[size_t(column)] : 0;
}

int32_t CDocCore::GetCellPosRight(int64_t line, int32_t column) const
{
    if (!m_bCsvCellMode)
        return -1;
    for (const CCellPos& cell : m_aCellEnd)
        if (cell.m_nLine == line && cell.m_nColumn == column)
            return cell.m_nEnd;
    return -1;
}

bool CDocCore::IsHideQuotes() const
{
    return false;
}
