#pragma once
// CLinePins: the lines an edit holds keep their loaded text while it works on them.

#include "core/document/doc_core.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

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
