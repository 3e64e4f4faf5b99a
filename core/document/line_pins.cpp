#include "core/document/line_pins.h"

#include <algorithm>
#include <vector>

CLinePins::CLinePins(CDocCore& doc, std::initializer_list<int64_t> lines)
    : m_doc(doc), m_nBase(doc.m_aPinnedLines.size())
{
    // A failure to make room pins nothing: no line stays pinned past a scope never made.
    try {
        for (const int64_t line : lines)
            Add(line);
    } catch (...) {
        m_doc.m_aPinnedLines.resize(m_nBase);
        throw;
    }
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

void CDocCore::RemapLoadedForRemoved(const std::vector<int64_t>& removed)
{
    auto remap = [&](std::vector<int64_t>& lines) {
        auto out = lines.begin();
        for (const int64_t line : lines) {
            const auto at = std::lower_bound(removed.begin(), removed.end(), line);
            if (at != removed.end() && *at == line)
                continue;
            *out++ = line - (at - removed.begin());
        }
        lines.erase(out, lines.end());
    };
    remap(m_aLoadedLines);
    remap(m_anReleasePending);
    // A pin keeps its place in the stack (a scope truncates it to its own base).
    for (int64_t& line : m_aPinnedLines) {
        const auto at = std::lower_bound(removed.begin(), removed.end(), line);
        line = at != removed.end() && *at == line ? -1 : line - (at - removed.begin());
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
