#pragma once
// What the workers of a conversion of whole lines note of each line as they read it,
// before they change it, for the frame of the rewrite (CRangeRewrite): the line's old
// length and change mark, whether it was noted at all, and sums over the noted lines
// (their units with the line ends after them, the longest line). The frame then makes no
// pass of its own over the lines before the work.

#include "core/document/str_line.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

/// Line y of [first, end) is entry y - first of oldLengths and bit (y - first) % 64 of word
/// (y - first) / 64 of marks and noted (both zero before the run; words are shared between
/// workers). A line's end counts to units when the line lies above bottom.
struct CLineNotes {
    int64_t first = 0;
    int64_t end = 0;
    int64_t bottom = 0;
    int32_t* oldLengths = nullptr;
    uint64_t* marks = nullptr;
    uint64_t* noted = nullptr;
    std::atomic<int64_t> units{0};
    std::atomic<int64_t> lines{0};
    std::atomic<int32_t> longest{0};
    /// Set by the driver when it hands the notes to a run over these lines.
    bool taken = false;
};

/// One worker's side of the notes: the bits of the word it is in are gathered and written
/// with one atomic or when it moves to another word, and the sums at the end.
class CLineNoter {
public:
    explicit CLineNoter(CLineNotes* notes) : m_pNotes(notes) {}
    ~CLineNoter() { Flush(); }
    CLineNoter(const CLineNoter&) = delete;
    CLineNoter& operator=(const CLineNoter&) = delete;

    /// Notes line y (its record rec, its text n units long), read before any change to it.
    void Note(int64_t y, const CStrLine* rec, int32_t n)
    {
        if (!m_pNotes || y < m_pNotes->first || y >= m_pNotes->end)
            return;
        const int64_t i = y - m_pNotes->first;
        if (i / 64 != m_nWord) {
            FlushBits();
            m_nWord = i / 64;
        }
        const uint64_t bit = uint64_t(1) << (i % 64);
        m_nNoted |= bit;
        if ((rec->m_wFlags & LineFlag::Changed) != 0)
            m_nMarks |= bit;
        m_pNotes->oldLengths[i] = n;
        m_nUnits += n;
        if (y < m_pNotes->bottom)
            m_nUnits += rec->GetLineEnd() == LineEndCrLf ? 2 : 1;
        m_nLongest = std::max(m_nLongest, n);
        ++m_nLines;
    }

    void Flush()
    {
        FlushBits();
        if (!m_pNotes || m_nLines == 0)
            return;
        m_pNotes->units.fetch_add(m_nUnits, std::memory_order_relaxed);
        m_pNotes->lines.fetch_add(m_nLines, std::memory_order_relaxed);
        for (int32_t seen = m_pNotes->longest.load(std::memory_order_relaxed);
             m_nLongest > seen &&
             !m_pNotes->longest.compare_exchange_weak(seen, m_nLongest, std::memory_order_relaxed);) {
        }
        m_nUnits = 0;
        m_nLines = 0;
        m_nLongest = 0;
    }

private:
    void FlushBits()
    {
        if (m_nWord < 0)
            return;
        if (m_nNoted)
            std::atomic_ref<uint64_t>(m_pNotes->noted[m_nWord]).fetch_or(m_nNoted, std::memory_order_relaxed);
        if (m_nMarks)
            std::atomic_ref<uint64_t>(m_pNotes->marks[m_nWord]).fetch_or(m_nMarks, std::memory_order_relaxed);
        m_nNoted = m_nMarks = 0;
        m_nWord = -1;
    }

    CLineNotes* m_pNotes;
    int64_t m_nWord = -1;
    uint64_t m_nNoted = 0;
    uint64_t m_nMarks = 0;
    int64_t m_nUnits = 0;
    int64_t m_nLines = 0;
    int32_t m_nLongest = 0;
};
