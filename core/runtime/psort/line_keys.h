#pragma once
// Key records of the line sorts (integer, real, IPv4, IPv6, UTF-8 text and
// occurrence count), their comparators, and the sort instances built on them.

#include "core/runtime/psort/parallel_sort.h"

#include <cstdint>

// Every record ends with the signed 64-bit index of its line in the caller's
// list; the sorts use it only to break ties and never change it.

struct LINE_INT {
    int32_t key;
    int64_t index;
};

struct LINE_DBL {
    double key;
    int64_t index;
};

struct LINE_IPV4 {
    uint32_t key;
    int64_t index;
};

/// The 128-bit address number is high * 2^64 + low.
struct LINE_IPV6 {
    uint64_t low;
    uint64_t high;
    int64_t index;
};

/// The key bytes are the UTF-8 text followed by zero bytes up to the end of a
/// 16-byte chunk (the last byte of the last chunk is always 0). Chunk 0 is
/// head0 and head1, chunks 1, 2 ... are pairs of words from `tail`. Each word
/// holds eight bytes, the first as the most significant. `tail` is read only
/// for keys of 16 bytes or more and must stay valid during the sort.
struct alignas(32) LINE_STR8_F {
    uint64_t head0;
    uint64_t head1;
    const uint64_t* tail;
    int64_t index;
};

/// A SHA-256 hash of a line's key; for the occurrence sorts w0 holds the
/// number of records with the same hash, and w1 groups equal keys.
struct HASH_INFO256_COUNT {
    uint64_t w0;
    uint64_t w1;
    uint64_t w2;
    uint64_t w3;
    int64_t index;
};

// ---- Key order of the fixed-width records -----------------------------------

inline bool KeyLess(const LINE_INT& a, const LINE_INT& b) { return a.key < b.key; }
inline bool KeyEqual(const LINE_INT& a, const LINE_INT& b) { return a.key == b.key; }
inline bool KeyLess(const LINE_IPV4& a, const LINE_IPV4& b) { return a.key < b.key; }
inline bool KeyEqual(const LINE_IPV4& a, const LINE_IPV4& b) { return a.key == b.key; }
inline bool KeyLess(const LINE_IPV6& a, const LINE_IPV6& b)
{
    return a.high != b.high ? a.high < b.high : a.low < b.low;
}
inline bool KeyEqual(const LINE_IPV6& a, const LINE_IPV6& b) { return a.high == b.high && a.low == b.low; }

/// Ascending key order; descending order reverses the keys only.
template <class T>
struct CompareLineA {
    bool operator()(const T& a, const T& b) const { return KeyLess(a, b); }
};
template <class T>
struct CompareLineStableA {
    bool operator()(const T& a, const T& b) const { return KeyLess(a, b) || (KeyEqual(a, b) && a.index < b.index); }
};
template <class T>
struct CompareLineD {
    bool operator()(const T& a, const T& b) const { return KeyLess(b, a); }
};
/// Equal keys by index ascending in both directions.
template <class T>
struct CompareLineStableD {
    bool operator()(const T& a, const T& b) const { return KeyLess(b, a) || (KeyEqual(a, b) && a.index < b.index); }
};

// Real keys: a NaN key would break the strict ordering the sorts rely on, so
// NaN keys sort after every number in both directions, among themselves by
// index. -0.0 and +0.0 are equal keys.
template <bool TDescending, bool TStable>
inline bool DblBefore(const LINE_DBL& a, const LINE_DBL& b)
{
    if (a.key < b.key)
        return !TDescending;
    if (b.key < a.key)
        return TDescending;
    if (a.key == b.key)
        return TStable && a.index < b.index;
    bool aNan = a.key != a.key, bNan = b.key != b.key;
    if (aNan != bNan)
        return bNan;
    return a.index < b.index;
}
template <>
struct CompareLineA<LINE_DBL> {
    bool operator()(const LINE_DBL& a, const LINE_DBL& b) const { return DblBefore<false, false>(a, b); }
};
template <>
struct CompareLineStableA<LINE_DBL> {
    bool operator()(const LINE_DBL& a, const LINE_DBL& b) const { return DblBefore<false, true>(a, b); }
};
template <>
struct CompareLineD<LINE_DBL> {
    bool operator()(const LINE_DBL& a, const LINE_DBL& b) const { return DblBefore<true, false>(a, b); }
};
template <>
struct CompareLineStableD<LINE_DBL> {
    bool operator()(const LINE_DBL& a, const LINE_DBL& b) const { return DblBefore<true, true>(a, b); }
};

// ---- UTF-8 text keys --------------------------------------------------------

/// Three-way order of the key bytes; a key sorts before every longer key
/// that begins with it.
inline int CompareStr8(const LINE_STR8_F& a, const LINE_STR8_F& b)
{
    if (a.head0 != b.head0)
        return a.head0 < b.head0 ? -1 : 1;
    if (a.head1 != b.head1)
        return a.head1 < b.head1 ? -1 : 1;
    if ((a.head1 & 0xFF) == 0)
        return 0;
    for (const uint64_t *x = a.tail, *y = b.tail;; x += 2, y += 2) {
        if (x[0] != y[0])
            return x[0] < y[0] ? -1 : 1;
        if (x[1] != y[1])
            return x[1] < y[1] ? -1 : 1;
        if ((x[1] & 0xFF) == 0)
            return 0;
    }
}

struct CompareLineStr8A {
    bool operator()(const LINE_STR8_F& a, const LINE_STR8_F& b) const { return CompareStr8(a, b) < 0; }
};
struct CompareLineStr8StableA {
    bool operator()(const LINE_STR8_F& a, const LINE_STR8_F& b) const
    {
        int r = CompareStr8(a, b);
        return r < 0 || (r == 0 && a.index < b.index);
    }
};
struct CompareLineStr8D {
    bool operator()(const LINE_STR8_F& a, const LINE_STR8_F& b) const { return CompareStr8(a, b) > 0; }
};
struct CompareLineStr8StableD {
    bool operator()(const LINE_STR8_F& a, const LINE_STR8_F& b) const
    {
        int r = CompareStr8(a, b);
        return r > 0 || (r == 0 && a.index < b.index);
    }
};

// ---- Occurrence counts and hashes ---------------------------------------------

struct Compare256CountA {
    bool operator()(const HASH_INFO256_COUNT& a, const HASH_INFO256_COUNT& b) const { return a.w0 < b.w0; }
};
struct Compare256CountStableA {
    bool operator()(const HASH_INFO256_COUNT& a, const HASH_INFO256_COUNT& b) const
    {
        return a.w0 < b.w0 || (a.w0 == b.w0 && a.index < b.index);
    }
};
struct Compare256CountGroupStableA {
    bool operator()(const HASH_INFO256_COUNT& a, const HASH_INFO256_COUNT& b) const
    {
        if (a.w0 != b.w0)
            return a.w0 < b.w0;
        return a.w1 != b.w1 ? a.w1 < b.w1 : a.index < b.index;
    }
};
struct Compare256CountD {
    bool operator()(const HASH_INFO256_COUNT& a, const HASH_INFO256_COUNT& b) const { return a.w0 > b.w0; }
};
struct Compare256CountStableD {
    bool operator()(const HASH_INFO256_COUNT& a, const HASH_INFO256_COUNT& b) const
    {
        return a.w0 > b.w0 || (a.w0 == b.w0 && a.index < b.index);
    }
};
/// Counts descending; the group word stays ascending.
struct Compare256CountGroupStableD {
    bool operator()(const HASH_INFO256_COUNT& a, const HASH_INFO256_COUNT& b) const
    {
        if (a.w0 != b.w0)
            return a.w0 > b.w0;
        return a.w1 != b.w1 ? a.w1 < b.w1 : a.index < b.index;
    }
};

/// The full hash, word by word from w0; no tie-break.
template <class T>
struct Compare256 {
    bool operator()(const T& a, const T& b) const
    {
        if (a.w0 != b.w0)
            return a.w0 < b.w0;
        if (a.w1 != b.w1)
            return a.w1 < b.w1;
        if (a.w2 != b.w2)
            return a.w2 < b.w2;
        return a.w3 < b.w3;
    }
};

/// The full hash, then the index: equal hashes keep their line order, so the
/// first record of a run of equal hashes is the earliest line.
template <class T>
struct Compare256ThenLine {
    bool operator()(const T& a, const T& b) const
    {
        if (a.w0 != b.w0 || a.w1 != b.w1 || a.w2 != b.w2 || a.w3 != b.w3)
            return Compare256<T>{}(a, b);
        return a.index < b.index;
    }
};

/// Line order (index ascending); takes its records by value.
template <class T>
struct CompareLine {
    bool operator()(T a, T b) const { return a.index < b.index; }
};

/// Sorts hash records with any of the comparators above: the selector of
/// `ParallelSortDetail::ParallelSort`, but with the thread count of
/// `g_HostSettings.m_nMaxThreads` when that is above 0.
template <class TComp>
void SortHashCountKeys(HASH_INFO256_COUNT* first, HASH_INFO256_COUNT* last, TComp comp);

/// For records sorted by `Compare256`: w0 of the first record of every run of
/// equal hashes becomes 0 and w0 of the later ones the run's length. Returns 0.
int32_t MarkDuplicateRuns(HASH_INFO256_COUNT* first, HASH_INFO256_COUNT* last);

// ---- Instances ------------------------------------------------------------------

// OV_SORT_INSTANCES(prefix, T, C) declares (prefix extern) or defines (empty
// prefix) the three sorts of one record and comparator.
#define OV_SORT_INSTANCES(prefix, T, C)                                                        \
    prefix template void ParallelSortDetail::ParallelSort<T, C>(T*, T*, C, bool);              \
    prefix template void ParallelSortDetail::ParallelQuickSort<T, C>(T*, uint64_t, C, uint64_t); \
    prefix template void ParallelSortDetail::ParallelMergeSort<T, C>(T*, uint64_t, C, uint64_t)

// OV_KEY_SORT_INSTANCES(prefix, T): the four comparators of a fixed-width record.
#define OV_KEY_SORT_INSTANCES(prefix, T)                     \
    OV_SORT_INSTANCES(prefix, T, CompareLineA<T>);           \
    OV_SORT_INSTANCES(prefix, T, CompareLineStableA<T>);     \
    OV_SORT_INSTANCES(prefix, T, CompareLineD<T>);           \
    OV_SORT_INSTANCES(prefix, T, CompareLineStableD<T>)

OV_KEY_SORT_INSTANCES(extern, LINE_INT);
OV_KEY_SORT_INSTANCES(extern, LINE_DBL);
OV_KEY_SORT_INSTANCES(extern, LINE_IPV4);
OV_KEY_SORT_INSTANCES(extern, LINE_IPV6);
OV_SORT_INSTANCES(extern, LINE_STR8_F, CompareLineStr8A);
OV_SORT_INSTANCES(extern, LINE_STR8_F, CompareLineStr8StableA);
OV_SORT_INSTANCES(extern, LINE_STR8_F, CompareLineStr8D);
OV_SORT_INSTANCES(extern, LINE_STR8_F, CompareLineStr8StableD);
extern template void SortHashCountKeys(HASH_INFO256_COUNT*, HASH_INFO256_COUNT*, Compare256CountA);
extern template void SortHashCountKeys(HASH_INFO256_COUNT*, HASH_INFO256_COUNT*, Compare256CountStableA);
extern template void SortHashCountKeys(HASH_INFO256_COUNT*, HASH_INFO256_COUNT*, Compare256CountGroupStableA);
extern template void SortHashCountKeys(HASH_INFO256_COUNT*, HASH_INFO256_COUNT*, Compare256CountD);
extern template void SortHashCountKeys(HASH_INFO256_COUNT*, HASH_INFO256_COUNT*, Compare256CountStableD);
extern template void SortHashCountKeys(HASH_INFO256_COUNT*, HASH_INFO256_COUNT*, Compare256CountGroupStableD);
extern template void SortHashCountKeys(HASH_INFO256_COUNT*, HASH_INFO256_COUNT*, Compare256<HASH_INFO256_COUNT>);
extern template void SortHashCountKeys(HASH_INFO256_COUNT*, HASH_INFO256_COUNT*, CompareLine<HASH_INFO256_COUNT>);
extern template void SortHashCountKeys(HASH_INFO256_COUNT*, HASH_INFO256_COUNT*,
                                       Compare256ThenLine<HASH_INFO256_COUNT>);
