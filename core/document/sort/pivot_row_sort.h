#pragma once
// The ranks of the distinct keys of a pivot table: each key's cell is read back from the
// document, the keys are ordered by the list sort of the sort flag word, and every record
// gets its position in that order; the column keys' heading text is made on the way.

#include <cstdint>

/// The key record of the pivot table and the separated-values join: the 256-bit hash of a
/// key cell's text, the line the key comes from, and the key's output position.
struct HASH_INFO256_YX {
    uint64_t m_aHash[4];
    int64_t m_nY;
    int32_t m_nX;
};

/// Test seam: the copy of the cell text of this record (by position) runs out of memory;
/// -1 (the default) for none. Returns the previous setting.
int64_t SetSortHashInfoFailAtForTest(int64_t record);
