#include "core/document/line_pins.h"

#include <algorithm>
#include <cassert>
#include <new>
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
    CRemovedLines renumber(*this);
    for (const int64_t line : removed)
        renumber.Remove(line);
    renumber.Finish();
}

void CDocCore::ShiftLoadedForInserted(const std::vector<int64_t>& at)
{
    if (at.empty())
        return;
    auto shifted = [&](int64_t line) {
        return line < 0 ? line : line + (std::upper_bound(at.begin(), at.end(), line) - at.begin());
    };
    for (std::vector<int64_t>* list : {&m_aLoadedLines, &m_anReleasePending, &m_aPinnedLines})
        for (int64_t& line : *list)
            line = shifted(line);
}

CRemovedLines::CRemovedLines(CDocCore& doc) : m_doc(doc)
{
    for (const std::vector<int64_t>* list : {&doc.m_aLoadedLines, &doc.m_anReleasePending, &doc.m_aPinnedLines})
        for (const int64_t line : *list)
            m_nHighest = std::max(m_nHighest, line);
    try {
        for (const std::vector<int64_t>* list : {&doc.m_aLoadedLines, &doc.m_anReleasePending, &doc.m_aPinnedLines})
            for (const int64_t line : *list)
                if (line >= 0)
                    m_aNamed.push_back(line);
        std::sort(m_aNamed.begin(), m_aNamed.end());
        m_aNamed.erase(std::unique(m_aNamed.begin(), m_aNamed.end()), m_aNamed.end());
        m_aNewNumber.resize(m_aNamed.size());
    } catch (const std::bad_alloc&) {
        m_aNamed = {};
        m_aNewNumber = {};
        m_bInPlace = true;
    }
}

void CRemovedLines::Remove(int64_t line)
{
    if (m_bInPlace) {
        // Entries at or below the highest named line are final once the removals pass it.
        if (line > m_nHighest) {
            ++m_nRemoved;
            return;
        }
        // An entry still above the removals holds its number less the removals so far;
        // one already passed holds its final number, below line - m_nRemoved.
        for (std::vector<int64_t>* list : {&m_doc.m_aLoadedLines, &m_doc.m_anReleasePending, &m_doc.m_aPinnedLines})
            for (int64_t& named : *list) {
                if (named < 0)
                    continue;
                if (named + m_nRemoved == line)
                    named = -1;
                else if (named + m_nRemoved > line)
                    --named;
            }
        ++m_nRemoved;
        return;
    }
    for (; m_nNext < m_aNamed.size() && m_aNamed[m_nNext] <= line; ++m_nNext)
        m_aNewNumber[m_nNext] = m_aNamed[m_nNext] == line ? -1 : m_aNamed[m_nNext] - m_nRemoved;
    ++m_nRemoved;
}

void CRemovedLines::Finish()
{
    if (!m_bInPlace) {
        for (; m_nNext < m_aNamed.size(); ++m_nNext)
            m_aNewNumber[m_nNext] = m_aNamed[m_nNext] - m_nRemoved;
        auto renumbered = [&](int64_t line) {
            if (line < 0)
                return line;
            const auto at = std::lower_bound(m_aNamed.begin(), m_aNamed.end(), line);
            return m_aNewNumber[size_t(at - m_aNamed.begin())];
        };
        for (std::vector<int64_t>* list : {&m_doc.m_aLoadedLines, &m_doc.m_anReleasePending, &m_doc.m_aPinnedLines})
            for (int64_t& line : *list)
                line = renumbered(line);
    }
    // A removed line leaves the two lists; a pin keeps its place in the stack (a scope
    // truncates it to its own base) and pins nothing.
    for (std::vector<int64_t>* list : {&m_doc.m_aLoadedLines, &m_doc.m_anReleasePending})
        std::erase_if(*list, [](int64_t line) { return line < 0; });
}

void CDocCore::LetGoLoadedLines(int64_t first, int64_t end)
{
    // No edit that pins a line moves records among themselves: a pinned line here would stay
    // listed under a number that names another line once the records moved.
    assert(std::none_of(m_aPinnedLines.begin(), m_aPinnedLines.end(),
                        [&](int64_t line) { return line >= first && line < end; }));
    ov::CCriticalSectionLock lock(m_aLines.m_cs);
    auto inRange = [&](int64_t line) { return line >= first && line < end && !IsPinnedLine(line); };
    for (const int64_t line : m_aLoadedLines)
        if (inRange(line))
            ReleaseLine(line);
    std::erase_if(m_aLoadedLines, inRange);
    for (const int64_t line : m_anReleasePending)
        if (inRange(line))
            ReleaseLine(line);
    std::erase_if(m_anReleasePending, inRange);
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
