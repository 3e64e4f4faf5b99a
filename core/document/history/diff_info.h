#pragma once
// CDiffInfo: one record of a document's difference array in compare mode, and the
// constants of the compare rescan range.

#include <cstdint>

/// Where a difference block begins in this document, the matching line of the partner
/// document and the blank alignment rows shown before the line. Arrays are sorted by
/// `m_yLine`; the partner's records by their `m_yPartnerLine`.
struct CDiffInfo {
    int64_t m_yLine = 0;
    int64_t m_yPartnerLine = 0;
    int64_t m_nSpaceRows = 0;
    /// Kind set by the compare engine and moved unchanged here.
    uint8_t m_byKind = 0;
};

/// `m_nCompareDirtyFirst` while nothing is to be rescanned.
constexpr int64_t CompareDirtyNone = 0xFFFFFFFFFF;
/// Update flag of `IDocObserver::OnUpdate`: compare mode must rescan.
constexpr uint64_t UpdateCompareRescan = 0x200000000000;
/// Update flag of `IDocObserver::OnUpdate`: a step was recorded or the redo list cleared.
constexpr uint64_t UpdateUndoStep = 0x200000000;
