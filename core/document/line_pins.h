#pragma once
// CLinePins: the lines an edit holds keep their loaded text while it works on them.

#include "core/document/doc_core.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

/// While it lives, the lines it names are pinned: the release of the oldest loaded line (a
/// temporary line file, or a file read in place through one, keeps only so many) and the
/// pending releases pass them by, so that a line fetched before another keeps its text, and
/// the record and length the edit took of it stay good, until the edit is done. Pins nest
/// (scopes close in the reverse order of their making); the pinned line numbers follow the
/// lines inserted and deleted meanwhile, and a deleted line's pin pins nothing.
class CLinePins {
public:
    CLinePins(CDocCore& doc, std::initializer_list<int64_t> lines);
    ~CLinePins();
    CLinePins(const CLinePins&) = delete;
    CLinePins& operator=(const CLinePins&) = delete;
    /// Pins one line more (only while no pin scope made after this one lives).
    void Add(int64_t line);

private:
    CDocCore& m_doc;
    size_t m_nBase;
};

/// The renumbering of the loaded lines' list, the pending releases and the pins over a pass
/// that takes scattered records out: the pass names each removed line by its number before
/// the pass, in ascending order, and Finish renumbers the three lists once (a removed line
/// leaves the two lists, and its pin pins nothing). Every removal of records that is not one
/// contiguous range goes through it. Without memory for its table it renumbers the lists
/// in place at every removal (slower, never failing).
class CRemovedLines {
public:
    explicit CRemovedLines(CDocCore& doc);
    CRemovedLines(const CRemovedLines&) = delete;
    CRemovedLines& operator=(const CRemovedLines&) = delete;
    void Remove(int64_t line);
    void Finish();

private:
    CDocCore& m_doc;
    /// The distinct lines the lists name, ascending, and the number each gets (-1: removed).
    std::vector<int64_t> m_aNamed;
    std::vector<int64_t> m_aNewNumber;
    size_t m_nNext = 0;
    int64_t m_nRemoved = 0;
    /// The table could not be made: the lists are renumbered in place.
    bool m_bInPlace = false;
    /// The highest line the lists name (in place, removals above it only count).
    int64_t m_nHighest = -1;
};
