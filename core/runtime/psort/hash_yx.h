#pragma once
// The key records of the pivot table and the separated-values join (hashed cells, hashed
// pieces of split cells, text keys), their comparators, and their instances of the
// parallel sorts: the quick sort team and the merge sort team, both with the 2,048-record
// cutoff below which a piece is sorted serially.

#include <cstdint>

/// The 256-bit hash of a key cell's text (four unsigned words, word 0 first), the line the
/// key comes from, and the key's output position (or a mark while keys are de-duplicated).
struct HASH_INFO256_YX {
    uint64_t m_aHash[4];
    int64_t m_nY;
    int32_t m_nX;
};

/// The 256-bit hash of a whole key cell and the line it comes from (one record a line).
struct HASH_INFO256_Y {
    uint64_t m_aHash[4];
    int64_t m_nY;
};

/// One text key of the join: the key's UTF-16 units (a copy in a worker's text heap
/// followed by a 0 unit, the line's own stored text, or a shared empty text), their count,
/// and the key's line in the document.
struct LINE_STR_LEN {
    const char16_t* text;
    uint64_t length;
    int64_t line;
};

/// Row order: by line (then, for pieces of split cells, by the piece's ordinal).
template <class T>
struct CompareYX;
template <>
struct CompareYX<HASH_INFO256_Y> {
    bool operator()(const HASH_INFO256_Y& a, const HASH_INFO256_Y& b) const { return a.m_nY < b.m_nY; }
};
template <>
struct CompareYX<HASH_INFO256_YX> {
    bool operator()(const HASH_INFO256_YX& a, const HASH_INFO256_YX& b) const
    {
        return a.m_nY != b.m_nY ? a.m_nY < b.m_nY : a.m_nX < b.m_nX;
    }
};

/// Hash order: the four hash words as unsigned numbers, word 0 first, then the line (then
/// the piece's ordinal), so that two keys of one array never compare equal.
template <class T>
struct CompareHashYX {
    bool operator()(const T& a, const T& b) const
    {
        for (int i = 0; i < 4; ++i)
            if (a.m_aHash[i] != b.m_aHash[i])
                return a.m_aHash[i] < b.m_aHash[i];
        if (a.m_nY != b.m_nY)
            return a.m_nY < b.m_nY;
        if constexpr (requires { a.m_nX; })
            return a.m_nX < b.m_nX;
        else
            return false;
    }
};

/// The choices of the join's key sorts a test may set: the threads allowed (0: the
/// host's `g_nMaxThread`) and the least records sorted by a team (0: 2,048). The memory
/// load the choice reads is the sort teams' (`ParallelSortDetail::SetMemoryLoadForTest`).
struct CJoinSortTuning {
    int32_t nThreads = 0;
    uint64_t nParallelCut = 0;
};

/// The join's sort of a key array: with more than one thread allowed and at least 2,048
/// records, the merge sort team at a memory load of 60 % or less and the quick sort team
/// above it; otherwise the serial sort. byHash: `CompareHashYX`, else `CompareYX`. Not
/// stable, but no two keys of one array compare equal under either order.
void SortJoinKeys(HASH_INFO256_Y* first, HASH_INFO256_Y* last, bool byHash, const CJoinSortTuning& tuning = {});
void SortJoinKeys(HASH_INFO256_YX* first, HASH_INFO256_YX* last, bool byHash, const CJoinSortTuning& tuning = {});

/// A strict "less than" of two records.
using PFN_HashInfoYXLess = bool (*)(const HASH_INFO256_YX&, const HASH_INFO256_YX&);

namespace HashInfoYX {

/// By hash: the four words as unsigned numbers, word 0 first.
inline bool Compare256(const HASH_INFO256_YX& a, const HASH_INFO256_YX& b)
{
    for (int i = 0; i < 4; ++i)
        if (a.m_aHash[i] != b.m_aHash[i])
            return a.m_aHash[i] < b.m_aHash[i];
    return false;
}
/// By hash, then by line.
inline bool Compare256Y(const HASH_INFO256_YX& a, const HASH_INFO256_YX& b)
{
    for (int i = 0; i < 4; ++i)
        if (a.m_aHash[i] != b.m_aHash[i])
            return a.m_aHash[i] < b.m_aHash[i];
    return a.m_nY < b.m_nY;
}
/// By X alone.
inline bool CompareX(const HASH_INFO256_YX& a, const HASH_INFO256_YX& b)
{
    return a.m_nX < b.m_nX;
}
/// By line alone.
inline bool CompareY(const HASH_INFO256_YX& a, const HASH_INFO256_YX& b)
{
    return a.m_nY < b.m_nY;
}
/// Equal hashes.
inline bool SameHash(const HASH_INFO256_YX& a, const HASH_INFO256_YX& b)
{
    return a.m_aHash[0] == b.m_aHash[0] && a.m_aHash[1] == b.m_aHash[1] && a.m_aHash[2] == b.m_aHash[2] &&
           a.m_aHash[3] == b.m_aHash[3];
}

}  // namespace HashInfoYX

/// The parallel quick sort of [first, last) (serial up to 2,048 records or with one
/// hardware thread; serial when its team cannot be made). Not stable.
void SortHashInfoYX(HASH_INFO256_YX* first, HASH_INFO256_YX* last, PFN_HashInfoYXLess less);
/// The parallel merge sort of [first, last) through a second array of the same size;
/// falls back to the quick sort when that cannot be had. Not stable: equal records may
/// end in any order.
void MergeSortHashInfoYX(HASH_INFO256_YX* first, HASH_INFO256_YX* last, PFN_HashInfoYXLess less);
/// The name the pivot's stable sort choice uses for the merge sort above.
inline void StableSortHashInfoYX(HASH_INFO256_YX* first, HASH_INFO256_YX* last, PFN_HashInfoYXLess less)
{
    MergeSortHashInfoYX(first, last, less);
}
