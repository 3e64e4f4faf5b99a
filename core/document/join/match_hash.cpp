// Matching of hashed join keys: whole cells equal, a value of a split first cell equal to
// a value of a split second cell, a whole first cell equal to a value of a split second
// cell. A first key finds the run of second keys with its digest in the array sorted by
// digest; the run is in line order (then value order), and so are the partners.

#include "core/document/join/match_impl.h"

#include "core/document/join/join_keys.h"

#include <algorithm>

namespace {

inline bool DigestLess(const uint64_t a[4], const uint64_t b[4])
{
    for (int i = 0; i < 4; ++i)
        if (a[i] != b[i])
            return a[i] < b[i];
    return false;
}

inline bool SameDigest(const uint64_t a[4], const uint64_t b[4])
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

/// The records of [first, last) (sorted by digest) that may hold digest h: all of them, or
/// those between the directory's bounds of h's top bits when there is a directory.
template <class KEY2>
std::pair<const KEY2*, const KEY2*> DigestBucket(const CJoinCsvData<KEY2>& data, const uint64_t h[4])
{
    if (!data.m_pDirectory)
        return {data.m_pKey2First, data.m_pKey2Last};
    const size_t p = size_t(h[0] >> data.m_nDirectoryShift);
    return {data.m_pKey2First + data.m_pDirectory[p], data.m_pKey2First + data.m_pDirectory[p + 1]};
}

/// The first record of [first, last) (sorted by digest) whose digest is not less than h.
template <class KEY2>
const KEY2* LowerBoundDigest(const CJoinCsvData<KEY2>& data, const uint64_t h[4])
{
    const auto [first, last] = DigestBucket(data, h);
    return std::lower_bound(first, last, h, [](const KEY2& k, const uint64_t* d) { return DigestLess(k.m_aHash, d); });
}

/// How many records hold digest h: a short run is walked, a long one bounded by search.
template <class KEY2>
uint64_t CountDigest(const CJoinCsvData<KEY2>& data, const uint64_t h[4])
{
    constexpr ptrdiff_t Walked = 8;
    const KEY2* const last = DigestBucket(data, h).second;
    const KEY2* const r = LowerBoundDigest(data, h);
    const KEY2* re = r;
    while (re != last && re - r < Walked && SameDigest(re->m_aHash, h))
        ++re;
    if (re != last && re - r == Walked && SameDigest(re->m_aHash, h))
        re = std::upper_bound(re, last, h, [](const uint64_t* d, const KEY2& k) { return DigestLess(d, k.m_aHash); });
    return uint64_t(re - r);
}

}  // namespace

template <class KEY1, class KEY2>
int32_t CJoinCsvCore::MatchMT(CJoinCsvData<KEY2>* data, CJoinCsvUniqueData<KEY1>* task)
{
    if (data->m_pDoc1 && data->m_nRound != ov::join::RoundCount)  // the count reads the key arrays only
        data->m_pDoc1->OnThreadStart(data, task);
    uint64_t empty[4];
    JoinKeyDigest(u"", 0, empty);
    const KEY2* const last2 = data->m_pKey2Last;
    const auto find = [&](const KEY1& k, bool firstOnly, std::vector<int64_t>& out) {
        if (SameDigest(k.m_aHash, empty))
            return;
        for (const KEY2* r = LowerBoundDigest(*data, k.m_aHash); r != last2 && SameDigest(r->m_aHash, k.m_aHash);
             ++r) {
            out.push_back(r->m_nY);
            if (firstOnly)
                return;
        }
    };
    const auto count = [&](const KEY1& k, bool firstOnly) -> uint64_t {
        if (SameDigest(k.m_aHash, empty))
            return 0;
        const uint64_t n = CountDigest(*data, k.m_aHash);
        return firstOnly ? std::min<uint64_t>(n, 1) : n;
    };
    const int32_t status = ov::join::RunJoinTask(*data, *task, task->m_pKey1First, task->m_pKey1Last, false, find,
                                                 count, [](const KEY1& k) { return k.m_nY; });
    if (status < 0)
        data->m_bStop.store(true);
    return status;
}

template int32_t CJoinCsvCore::MatchMT(CJoinCsvData<HASH_INFO256_Y>*, CJoinCsvUniqueData<HASH_INFO256_Y>*);
template int32_t CJoinCsvCore::MatchMT(CJoinCsvData<HASH_INFO256_YX>*, CJoinCsvUniqueData<HASH_INFO256_Y>*);
template int32_t CJoinCsvCore::MatchMT(CJoinCsvData<HASH_INFO256_YX>*, CJoinCsvUniqueData<HASH_INFO256_YX>*);
