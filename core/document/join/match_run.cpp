// The matching run of the join: the task count and the parts of the first keys, the
// rounds on the worker pool, the wait with progress and cancel, the keys that share a
// candidate settled in first-key order, and the merge of the task lists in task order.

#include "core/document/join/join_core.h"

#include "core/document/join/match_impl.h"
#include "core/document/workpool/async_task.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/memory/memory_status.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/search/fuzzy/fuzzy_find.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <type_traits>

using ov::join::E_FAIL;
using ov::join::E_NO_MEMORY;

namespace {

constexpr ov::HRESULT E_BAD_ARG = static_cast<ov::HRESULT>(0x80070057u);
constexpr ov::HRESULT E_ABORT = static_cast<ov::HRESULT>(0x80004004u);
constexpr int64_t SliceNs = 500'000'000;
constexpr int64_t MinKeysPerTask = 100;

/// Whether the instance of these record types matches kind.
template <class KEY1, class KEY2>
bool InstanceMatches(uint8_t kind)
{
    if constexpr (std::is_same_v<KEY1, LINE_STR_LEN>)
        return kind == JoinKindContain || kind == JoinKindStartWith || kind == JoinKindEndWith ||
               kind == JoinKindFuzzy || kind == JoinKindFuzzyContain || kind == JoinKindFuzzyStart;
    else if constexpr (std::is_same_v<KEY1, HASH_INFO256_YX>)
        return kind == JoinKindSplitBoth;
    else if constexpr (std::is_same_v<KEY2, HASH_INFO256_YX>)
        return kind == JoinKindSplitOne;
    else
        return kind == JoinKindEqual;
}

bool IsFuzzyKind(uint8_t kind)
{
    return kind == JoinKindFuzzy || kind == JoinKindFuzzyContain || kind == JoinKindFuzzyStart;
}

int TaskCount(CDocCore* doc2, int64_t lines1, const CJoinMatchSeams* seams)
{
    if (seams && seams->nTasks >= 1 && seams->nTasks <= MaxParallelSlots)
        return seams->nTasks;
    const int64_t minimum = seams && seams->nMinItems > 0 ? seams->nMinItems : MinKeysPerTask;
    const int n = doc2 ? doc2->GetNumOfThreads(lines1, false, minimum, true) : 1;
    return std::clamp(n, 1, MaxParallelSlots);
}

template <class KEY1, class KEY2>
ov::HRESULT RunRound(CJoinCsvCore* core, CJoinCsvData<KEY2>& data, std::vector<CJoinCsvUniqueData<KEY1>>& slots,
                     uint8_t round)
{
    data.m_nRound = round;
    data.m_nPosition.store(0, std::memory_order_relaxed);
    struct CRoundDone {  // the next round's share of the bar starts where this one's ends
        CJoinCsvDataBase& data;
        ~CRoundDone() { ++data.m_nRoundsDone; }
    } done{data};
    std::vector<ov::AsyncTask*> tasks;
    auto launch = [&] {
        tasks.reserve(slots.size());
        for (auto& slot : slots) {
            slot.m_nStatus = 0;
            CJoinCsvUniqueData<KEY1>* s = &slot;
            tasks.push_back(ov::RunAsync([core, d = &data, s] { s->m_nStatus = core->MatchMT<KEY1, KEY2>(d, s); }));
        }
    };
    const bool submitted = ov::CallCatchNoMemory(launch);
    if (!submitted)
        data.m_bStop.store(true);
    ov::HRESULT status = WaitJoinTasks(tasks, data, true, false, 0);
    for (auto& slot : slots)
        if (slot.m_nStatus < 0)
            status = slot.m_nStatus;
    if (!submitted)
        status = E_NO_MEMORY;
    return status;
}

/// The directory of a second array sorted by digest: for every value p of the first
/// word's top bits, the index of the first key whose top bits are p or more. About one key
/// a value, so a first key's search reads the directory and a key or two.
template <class KEY2>
void MakeDigestDirectory(const KEY2* keys, size_t n, int parts, std::vector<uint32_t>& directory, int& shift)
{
    if (n < 64 || n > UINT32_MAX)
        return;
    const int bits = std::min(24, int(std::bit_width(n)) - 1);
    shift = 64 - bits;
    directory.resize((size_t(1) << bits) + 1);
    const auto prefix = [&](size_t i) { return size_t(keys[i].m_aHash[0] >> shift); };
    // Part k fills the entries of the prefixes from just past its first key's predecessor's
    // up to its own keys' prefixes: disjoint ranges of the directory.
    const size_t per = (n + size_t(parts) - 1) / size_t(parts);
    ParallelSortDetail::ParallelFor<size_t>(size_t(parts), 1, [&](size_t k) {
        const size_t from = std::min(n, k * per), to = std::min(n, from + per);
        size_t next = from == 0 ? 0 : prefix(from - 1) + 1;  // the next entry to fill
        for (size_t i = from; i < to; ++i)
            for (const size_t p = prefix(i); next <= p;)
                directory[next++] = uint32_t(i);
        if (to == n && from < n)
            while (next < directory.size())
                directory[next++] = uint32_t(n);
    });
}

/// Settles, on the calling thread and in first-key order, the keys whose candidates other
/// keys want as well. The claims are shared by all tasks on purpose: a second line goes to
/// the first key that wants it across the whole document, so the pairs are those of a
/// one-task run on every machine and with every thread count.
template <class KEY1>
ov::HRESULT SettleSharedKeys(std::vector<CJoinCsvUniqueData<KEY1>>& slots, const CJoinCsvDataBase& data)
{
    const bool textKeys = std::is_same_v<KEY1, LINE_STR_LEN>;
    const auto rule = ov::join::ClaimRuleOf(textKeys, data.m_nFlags);
    const bool includeAll1 = (data.m_nFlags & ovJoinIncludeAll1) != 0;
    return ov::RunNoMemoryScope([&] {
        if (data.m_pSeams && data.m_pSeams->bNoMemorySettle)
            ov::RaiseNoMemory();
        for (auto& slot : slots) {
            const int64_t* all = slot.m_aCandidates.data();
            for (CJoinSharedKey& key : slot.m_aShared) {
                const uint64_t from = key.m_nKey ? slot.m_aCandidateEnds[key.m_nKey - 1] : 0;
                const uint64_t to = slot.m_aCandidateEnds[key.m_nKey];
                key.m_nOutFirst = slot.m_aSettled.size();
                ov::join::SettleKey(JoinKeyLine(slot.m_pKey1First[key.m_nKey]), all + from, all + to, rule, includeAll1,
                                    data.m_pClaimed, slot.m_aSettled);
                key.m_nOutLast = slot.m_aSettled.size();
            }
        }
    });
}

/// Copies the task's pairs to out, the shared keys' pairs in their places.
JoinPair* CopyTaskPairs(const CJoinCsvUniqueDataBase& slot, JoinPair* out)
{
    const JoinPairs& own = *slot.m_pPairs;
    size_t at = 0;
    for (const CJoinSharedKey& key : slot.m_aShared) {
        out = std::copy(own.begin() + ptrdiff_t(at), own.begin() + ptrdiff_t(key.m_nPairPos), out);
        out = std::copy(slot.m_aSettled.begin() + ptrdiff_t(key.m_nOutFirst),
                        slot.m_aSettled.begin() + ptrdiff_t(key.m_nOutLast), out);
        at = key.m_nPairPos;
    }
    return std::copy(own.begin() + ptrdiff_t(at), own.end(), out);
}

/// Appends the task lists to pairs in task order, each task's copy on a worker; pairs is
/// as it was when its room cannot be had.
template <class TSlots>
ov::HRESULT MergeTaskPairs(TSlots& slots, JoinPairs& pairs)
{
    std::vector<size_t> at(slots.size() + 1, pairs.size());
    for (size_t i = 0; i < slots.size(); ++i)
        at[i + 1] = at[i] + slots[i].m_pPairs->size() + slots[i].m_aSettled.size();
    const size_t before = pairs.size();
    if (ov::RunNoMemoryScope([&] { pairs.resize(at.back()); }) < 0) {
        pairs.resize(before);
        return E_NO_MEMORY;
    }
    ParallelSortDetail::ParallelFor<size_t>(slots.size(), 1, [&](size_t i) {
        CopyTaskPairs(slots[i], pairs.data() + at[i]);
        JoinPairs().swap(*slots[i].m_pPairs);  // freed on the worker too
    });
    return 0;
}

/// The process-wide source of a join's room (`SetJoinRoomSource`; null: the machine's memory).
std::atomic<PFN_JoinRoomSource> RoomSource{nullptr};

/// The entries of bytesEach that the run may list beyond the `already` entries it holds or
/// may add: the seam's bytes, else the process-wide source's, else the memory the machine
/// has available (its physical memory when that is unknown); never beyond what a document
/// holds (a candidate list is no longer than a pair list could be).
uint64_t JoinRoom(const CJoinMatchSeams* seams, uint64_t bytesEach, uint64_t already)
{
    uint64_t bytes = seams ? seams->nRoomBytes : 0;
    if (bytes == 0) {
        const PFN_JoinRoomSource source = RoomSource.load(std::memory_order_relaxed);
        bytes = source ? source() : ov::GetAvailPageFile();
    }
    if (bytes == 0)
        bytes = ov::GetTotalPhysicalMemory();
    const uint64_t room = std::min(bytes ? bytes / bytesEach : UINT64_MAX, JoinMaxPairs);
    return room > already ? room - already : 0;
}

/// The longest run of one digest in a second array sorted by digest: the most partners a
/// hashed first key can have. Each part measures the runs that start in it.
template <class KEY2>
uint64_t LongestDigestRun(const KEY2* keys, size_t n, int parts)
{
    const auto same = [keys](size_t a, size_t b) {
        return std::equal(keys[a].m_aHash, keys[a].m_aHash + 4, keys[b].m_aHash);
    };
    const size_t per = (n + size_t(parts) - 1) / size_t(parts);
    std::vector<uint64_t> longest(size_t(parts), 0);
    ParallelSortDetail::ParallelFor<size_t>(size_t(parts), 1, [&](size_t k) {
        const size_t from = std::min(n, k * per), to = std::min(n, from + per);
        for (size_t i = from; i < to;) {
            size_t e = i + 1;
            while (e < n && same(i, e))
                ++e;
            if (i == from && i > 0 && same(i - 1, i)) {  // a run from the part before: measured there
                i = e;
                continue;
            }
            longest[k] = std::max<uint64_t>(longest[k], e - i);
            i = e;
        }
    });
    return n ? *std::max_element(longest.begin(), longest.end()) : 0;
}

/// The most pairs (or, with `ovJoinUniqueKey1`, candidates) the run can list: every
/// first key with its most partners (every second key, or the longest run of a digest),
/// one each with `ovJoinUniqueKey2` where the round takes only the first, one more a key
/// for `ovJoinIncludeAll1`.
template <class KEY1, class KEY2>
uint64_t MostListed(const CJoinMatchInput<KEY1, KEY2>& input, bool textKeys, uint64_t partners)
{
    const bool unique1 = (input.nFlags & ovJoinUniqueKey1) != 0;
    const bool one = (input.nFlags & ovJoinUniqueKey2) != 0;
    const uint64_t keys = input.nKey1;
    const uint64_t each = (one && (!unique1 || textKeys)) ? std::min<uint64_t>(partners, 1) : partners;
    const uint64_t extra = !unique1 && (input.nFlags & ovJoinIncludeAll1) ? 1 : 0;
    const uint64_t per = std::max(each, extra);
    return per && keys > UINT64_MAX / per ? UINT64_MAX : keys * per;
}

/// Whether the counted lists of the tasks fit the run's room.
template <class TSlots>
bool CountsFit(const TSlots& slots, uint64_t room)
{
    uint64_t total = 0;
    for (const auto& slot : slots) {
        if (slot.m_nCount > room - total)
            return false;
        total += slot.m_nCount;
    }
    return true;
}

}  // namespace

PFN_JoinRoomSource SetJoinRoomSource(PFN_JoinRoomSource source)
{
    return RoomSource.exchange(source);
}

uint8_t JoinMatchKind(uint32_t flags)
{
    const bool swap = (flags & ovJoinSwap) != 0;
    const bool fuzzy = (flags & ovJoinFuzzy) != 0;
    switch (flags & JoinKindField) {
    case ovJoinSimpleMerge:
        return JoinKindSimpleMerge;
    case ovJoinMatchSplitBoth:
        return JoinKindSplitBoth;
    case ovJoinMatchSplitOne:
        return swap ? 4 : JoinKindSplitOne;
    case ovJoinContain:
        return fuzzy ? (swap ? 13 : JoinKindFuzzyContain) : (swap ? 6 : JoinKindContain);
    case ovJoinStartWith:
        return fuzzy ? (swap ? 15 : JoinKindFuzzyStart) : (swap ? 8 : JoinKindStartWith);
    case ovJoinEndWith:
        return swap ? 10 : JoinKindEndWith;
    default:
        return fuzzy ? JoinKindFuzzy : JoinKindEqual;
    }
}

bool JoinKindIsMatched(uint8_t kind)
{
    switch (kind) {
    case JoinKindEqual:
    case JoinKindSplitBoth:
    case JoinKindSplitOne:
    case JoinKindContain:
    case JoinKindStartWith:
    case JoinKindEndWith:
    case JoinKindFuzzy:
    case JoinKindFuzzyContain:
    case JoinKindFuzzyStart:
        return true;
    default:
        return false;
    }
}

ov::HRESULT WaitJoinTasks(std::vector<ov::AsyncTask*>& tasks, CJoinCsvDataBase& data, bool scale, bool ignoreCancel,
                          int64_t base)
{
    const int64_t factor = scale ? int64_t(std::max<size_t>(tasks.size(), 1)) : 1;
    const CJoinMatchSeams* seams = data.m_pSeams;
    const auto waitFor = [seams](ov::AsyncTask* task) {
        return seams && seams->pfnWaitFor ? seams->pfnWaitFor(task, SliceNs, seams->pWaitContext)
                                          : ov::WaitAsyncTaskFor(task, SliceNs);
    };
    ov::HRESULT result = 0;
    for (ov::AsyncTask*& task : tasks) {
        while (!waitFor(task)) {
            if (result < 0 || !data.m_pProgress)
                continue;
            const int64_t position = data.m_nPosition.load(std::memory_order_relaxed);
            const int64_t lines = data.m_nLines1;
            const int64_t within = std::min(base + (position - base) * factor, lines);
            if (!data.m_pProgress->SetPos(data.m_nRoundsDone * lines + within, data.m_nRounds * lines) && !ignoreCancel) {
                data.m_bStop.store(true);
                result = E_ABORT;
            }
        }
        ov::WaitAsyncTask(task);
        ov::ReleaseAsyncTask(task);
        task = nullptr;
    }
    return result;
}

template <class KEY1, class KEY2>
ov::HRESULT CJoinCsvCore::MatchKeyArrays(JoinPairs& pairs, const CJoinMatchInput<KEY1, KEY2>& input,
                                         std::vector<uint8_t>* claimed, int32_t* tasksUsed,
                                         const CJoinMatchSeams* seams)
{
    if (!InstanceMatches<KEY1, KEY2>(input.nKind))
        return E_FAIL;
    const uint32_t flags = input.nFlags;
    const bool unique1 = (flags & ovJoinUniqueKey1) != 0;
    const bool needMap = unique1 || (flags & ovJoinIncludeAll2);
    if ((needMap && !claimed) || (IsFuzzyKind(input.nKind) && !m_pFuzzy) || input.nLines1 < 0 || input.nLines2 < 0 || (input.nKey1 && !input.pKey1) ||
        (input.nKey2 && !input.pKey2))
        return E_BAD_ARG;
    if (needMap)  // the map is indexed by the second keys' lines
        for (size_t i = 0; i < input.nKey2; ++i)
            if (JoinKeyLine(input.pKey2[i]) < 0 || JoinKeyLine(input.pKey2[i]) >= input.nLines2)
                return E_BAD_ARG;

    CJoinCsvData<KEY2> data;
    data.m_pDoc1 = input.pDoc1;
    data.m_pDoc2 = input.pDoc2;
    data.m_pKey2First = input.pKey2;
    data.m_pKey2Last = input.pKey2 + input.nKey2;
    data.m_pProgress = m_pProgress;
    data.m_nFlags = flags;
    data.m_nLines1 = input.nLines1;
    data.m_nLines2 = input.nLines2;
    data.m_nHeadings1 = input.nHeadings1;
    data.m_nHeadings2 = input.nHeadings2;
    data.m_nKind = input.nKind;
    data.m_pFuzzy = m_pFuzzy;
    data.m_pSeams = seams;

    const int count = TaskCount(input.pDoc2, input.nLines1, seams);
    if (tasksUsed)
        *tasksUsed = count;
    std::vector<CJoinCsvUniqueData<KEY1>> slots;
    std::vector<JoinPairs> lists;
    std::vector<uint32_t> directory;
    std::vector<CFuzzyFind> patterns;
    std::vector<const CFuzzyFind*> patternOf;
    ov::HRESULT status = ov::RunNoMemoryScope([&] {
        if (needMap) {
            if (seams && seams->bNoMemoryClaimedMap)
                ov::RaiseNoMemory();
            claimed->assign(size_t(input.nLines2), 0);
            data.m_pClaimed = claimed->data();
        }
        if constexpr (!std::is_same_v<KEY2, LINE_STR_LEN>) {
            // A faster search only: without memory for it the search is a binary one.
            auto make = [&] { MakeDigestDirectory(input.pKey2, input.nKey2, count, directory, data.m_nDirectoryShift); };
            if (ov::CallCatchNoMemory(make) && !directory.empty())
                data.m_pDirectory = directory.data();
        } else {
            data.m_aLengthGroups = MakeJoinLengthGroups(data.m_pKey2First, data.m_pKey2Last);
            if (IsFuzzyKind(input.nKind)) {
                const bool matchCase = (flags & ovJoinMatchCase) != 0;
                patterns.resize(input.nKey2);
                patternOf.assign(input.nKey2, nullptr);
                for (size_t i = 0; i < input.nKey2; ++i)
                    if (PrepareFuzzyJoinKey(*m_pFuzzy, input.pKey2[i], matchCase, patterns[i]))
                        patternOf[i] = &patterns[i];
                data.m_ppPatterns = patternOf.data();
            }
        }
        const auto parts = JoinTaskParts(input.pKey1, input.nKey1, count, std::is_same_v<KEY1, HASH_INFO256_YX>);
        slots.resize(size_t(count));
        lists.resize(size_t(count));
        for (int i = 0; i < count; ++i) {
            auto& slot = slots[size_t(i)];
            slot.m_pPairs = &lists[size_t(i)];
            slot.m_nTask = uint32_t(i);
            slot.m_pKey1First = input.pKey1 + parts[size_t(i)].first;
            slot.m_pKey1Last = input.pKey1 + parts[size_t(i)].second;
        }
    });
    // Room for what the pair or collect round lists, weighed before any list grows: a run
    // whose lists might not fit (keys repeated on both sides multiply) counts them first.
    if (status >= 0) {
        const uint64_t already = pairs.size() + ((flags & ovJoinIncludeAll2) ? uint64_t(input.nLines2) : 0);
        const uint64_t room = unique1 ? JoinRoom(seams, JoinCandidateBytes, 0) : JoinRoom(seams, JoinPairBytes, already);
        // A bound only: without memory for its measure every second key is a partner.
        uint64_t partners = input.nKey2;
        if constexpr (!std::is_same_v<KEY2, LINE_STR_LEN>) {
            auto measure = [&] { partners = LongestDigestRun(input.pKey2, input.nKey2, count); };
            ov::CallCatchNoMemory(measure);
        }
        const bool countFirst =
            (seams && seams->bCountFirst) || MostListed(input, std::is_same_v<KEY1, LINE_STR_LEN>, partners) > room;
        data.m_nRounds = (countFirst ? 1 : 0) + (unique1 ? 2 : 1);
        if (countFirst) {
            data.m_nCountRoom = room;
            status = RunRound(this, data, slots, ov::join::RoundCount);
            data.m_bCounted = status >= 0;
            if (status >= 0 && !CountsFit(slots, room))
                status = unique1 ? JoinTooManyCandidates : JoinTooManyPairs;
        }
    }
    if (status >= 0 && unique1) {
        status = RunRound(this, data, slots, ov::join::RoundCollect);
        if (status >= 0)
            status = RunRound(this, data, slots, ov::join::RoundSettle);
        if (status >= 0)
            status = SettleSharedKeys(slots, data);
    } else if (status >= 0) {
        status = RunRound(this, data, slots, ov::join::RoundPair);
    }
    if (status >= 0)
        status = MergeTaskPairs(slots, pairs);
    if (data.m_pClaimed)
        for (int64_t i = 0; i < input.nLines2; ++i)
            data.m_pClaimed[i] &= ov::join::ClaimedBit;
    return status;
}

template ov::HRESULT CJoinCsvCore::MatchKeyArrays(JoinPairs&, const CJoinMatchInput<HASH_INFO256_Y, HASH_INFO256_Y>&,
                                                  std::vector<uint8_t>*, int32_t*, const CJoinMatchSeams*);
template ov::HRESULT CJoinCsvCore::MatchKeyArrays(JoinPairs&, const CJoinMatchInput<HASH_INFO256_Y, HASH_INFO256_YX>&,
                                                  std::vector<uint8_t>*, int32_t*, const CJoinMatchSeams*);
template ov::HRESULT CJoinCsvCore::MatchKeyArrays(JoinPairs&,
                                                  const CJoinMatchInput<HASH_INFO256_YX, HASH_INFO256_YX>&,
                                                  std::vector<uint8_t>*, int32_t*, const CJoinMatchSeams*);
template ov::HRESULT CJoinCsvCore::MatchKeyArrays(JoinPairs&, const CJoinMatchInput<LINE_STR_LEN, LINE_STR_LEN>&,
                                                  std::vector<uint8_t>*, int32_t*, const CJoinMatchSeams*);
