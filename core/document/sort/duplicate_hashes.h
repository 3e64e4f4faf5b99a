#pragma once
// The duplicate search over line hashes: every group of records with equal 256-bit key
// hashes is found without comparing text, and all its lines but the one with the smallest
// line number (or all of them with include-all) are marked, in the mark array or as
// bookmarks. Buckets by the top hash bits, packed 64-bit values, a hash table per pool
// participant for ordinary buckets and a sort for very large ones.

#include "core/runtime/platform/status.h"

#include <atomic>
#include <cstdint>

class CDocCore;

/// One line's (or selection's) record of the duplicate and unique passes: the key hash,
/// the line and the skip byte (bit 0: an empty key to be ignored).
struct HASH_INFO256 {
    uint64_t w[4];
    int64_t line;
    uint8_t skip;
};

/// Thresholds of the search (tests lower them so that every path runs on small inputs).
struct CDuplicateSearchTuning {
    /// Records from which the records are cut into buckets.
    int64_t nBucketsFrom = 0x10000;
    /// The bucket bits are the bit length of n >> nBucketShift (at most 12).
    int32_t nBucketShift = 14;
    /// The least big-bucket threshold (buckets of at least this many values are sorted).
    int64_t nBigBucketFrom = 0x100000;
    /// Every participant runs out of memory when it makes its table.
    bool bFailTables = false;
    /// Memory runs out at the mark after this many marks were set; -1 never.
    int64_t nFailAfterMarks = -1;
};

/// What the search reads and where it puts its results.
struct CDuplicateSearch {
    const HASH_INFO256* pRecords = nullptr;
    int64_t nRecords = 0;
    bool bIncludeAll = false;
    /// Marks set the lines' bookmark flags (through the document) instead of mark bytes.
    bool bBookmark = false;
    CDocCore* pDoc = nullptr;
    /// One byte a line (by line number) when marking for deletion.
    uint8_t* pMarks = nullptr;
    /// Lines newly bookmarked.
    std::atomic<int64_t> nBookmarked{0};
    /// Lines marked (bookmarks already set count too); written on success only.
    int64_t nFound = 0;
    CDuplicateSearchTuning tuning;
};

/// Runs the search (on the calling thread, spreading over the pool): 0, or 0x8007000E
/// when memory runs out, on this thread or in a participant (nFound is then not written;
/// marks already set stay, and the caller discards them).
ov::HRESULT FindDuplicateHashes(CDuplicateSearch& search);

/// The search as one pool task, waited for in steps of 500 ms.
ov::HRESULT FindDuplicateHashesOnPool(CDuplicateSearch& search);
