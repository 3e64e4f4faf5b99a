#include "core/document/line_pins.h"

#include <algorithm>
#include <vector>

CLinePins::CLinePins(CDocCore& doc, std::initializer_list<int64_t> lines)
    : m_doc(doc), m_nBase(doc.m_aPinnedLines.size())
{
    for (const int64_t line : lines)
        Add(line);
}

CLinePins::~CLinePins()
{
    m_doc.m_aPinnedLines.resize(m_nBase);
}

void CLinePins::Add(int64_t line)
{
    if (line >= 0)
        m_doc.m_aPinnedLines.push_back(line);
}

bool CDocCore::IsPinnedLine(int64_t line) const
{
    return std::find(m_aPinnedLines.begin(), m_aPinnedLines.end(), line) != m_aPinnedLines.end();
}

void CDocCore::ShiftPinsForInsert(int64_t first, int64_t n)
{
    for (int64_t& line : m_aPinnedLines)
        if (line >= first)
            line += n;
}

void CDocCore::ShiftPinsForDelete(int64_t first, int64_t end)
{
    for (int64_t& line : m_aPinnedLines) {
        if (line >= end)
            line -= end - first;
        else if (line >= first)
            line = -1;
    }
}

void CDocCore::ShiftLoadedForInsert(int64_t first, int64_t n)
{
    // A pinned line a pending release passed by is still pending.
    for (std::vector<int64_t>* list : {&m_aLoadedLines, &m_anReleasePending})
        for (int64_t& line : *list)
            if (line >= first)
                line += n;
    ShiftPinsForInsert(first, n);
}

void CDocCore::ShiftLoadedForDelete(int64_t first, int64_t end)
{
    const int64_t n = end - first;
    for (std::vector<int64_t>* list : {&m_aLoadedLines, &m_anReleasePending}) {
        std::erase_if(*list, [&](int64_t line) { return line >= first && line < end; });
        for (int64_t& line : *list)
            if (line >= end)
                line -= n;
    }
    ShiftPinsForDelete(first, end);
}
