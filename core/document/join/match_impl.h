#pragma once
// The task body every matching instance shares: the rounds of a run over one task's part
// of the first keys, given the instance's candidate finder, and the rule that turns a
// key's candidates into pairs under the join flags. Included by the instances only.

#include "core/document/doc_core.h"
#include "core/document/join/join_core.h"
#include "core/runtime/platform/no_memory.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace ov::join {

inline constexpr ov::HRESULT E_FAIL = static_cast<ov::HRESULT>(0x80004005u);
inline constexpr ov::HRESULT E_NO_MEMORY = static_cast<ov::HRESULT>(0x8007000Eu);

/// Bits of a claimed-map entry while a run lasts; only `ClaimedBit` is left at its end.
inline constexpr uint8_t ClaimedBit = 0x1;   ///< the line got a partner
inline constexpr uint8_t WantedBit = 0x2;    ///< a key has the line among its candidates
inline constexpr uint8_t SharedBit = 0x4;    ///< more than one key (or one key twice) has it

/// How a key with `ovJoinUniqueKey1` takes its candidates.
enum class EClaimRule : uint8_t {
    FirstOnly,       ///< text keys, first mode: the one found, and nothing when it is claimed
    FirstUnclaimed,  ///< text keys in collect mode, hashed keys with `ovJoinUniqueKey2`
    AllUnclaimed,    ///< hashed keys: every candidate not claimed yet
};

inline EClaimRule ClaimRuleOf(bool textKeys, uint32_t flags)
{
    const bool one = (flags & ovJoinUniqueKey2) != 0;
    if (textKeys)
        return one ? EClaimRule::FirstOnly : EClaimRule::FirstUnclaimed;
    return one ? EClaimRule::FirstUnclaimed : EClaimRule::AllUnclaimed;
}

inline uint8_t LoadEntry(uint8_t* map, int64_t line)
{
    return std::atomic_ref<uint8_t>(map[line]).load(std::memory_order_relaxed);
}
inline void OrEntry(uint8_t* map, int64_t line, uint8_t bits)
{
    std::atomic_ref<uint8_t>(map[line]).fetch_or(bits, std::memory_order_relaxed);
}

/// Appends the pairs of the first line `line` with its candidates [c, ce) under rule,
/// claiming what it takes in map; (line, -1) when it takes nothing and includeAll1 is
/// set, except for a found but claimed first-mode candidate, which gives nothing at all.
inline void SettleKey(int64_t line, const int64_t* c, const int64_t* ce, EClaimRule rule, bool includeAll1,
                      uint8_t* map, JoinPairs& out)
{
    bool took = false;
    if (rule == EClaimRule::FirstOnly) {
        if (c != ce) {
            if (LoadEntry(map, *c) & ClaimedBit)
                return;
            OrEntry(map, *c, ClaimedBit);
            out.emplace_back(line, *c);
            took = true;
        }
    } else {
        for (; c != ce; ++c) {
            if (LoadEntry(map, *c) & ClaimedBit)
                continue;
            OrEntry(map, *c, ClaimedBit);
            out.emplace_back(line, *c);
            took = true;
            if (rule == EClaimRule::FirstUnclaimed)
                break;
        }
    }
    if (!took && includeAll1)
        out.emplace_back(line, -1);
}

/// The rounds of the tasks.
inline constexpr uint8_t RoundPair = 0;     ///< match and pair at once
inline constexpr uint8_t RoundCollect = 1;  ///< collect every key's candidates (`ovJoinUniqueKey1`)
inline constexpr uint8_t RoundSettle = 2;   ///< settle the keys no other key competes with
inline constexpr uint8_t RoundCount = 3;    ///< count what the pair or collect round will list

/// The rounds of one task over [first, last). find(key, firstOnly, lines) appends the
/// key's candidate second lines in the kind's order (only the first when firstOnly) and
/// may read the stop flag; count(key, firstOnly) is how many find would append;
/// lineOf(key) is the key's first-document line. The count round sets the task's
/// `m_nCount`, the room its pair or collect round takes at once.
template <class KEY1, class TFind, class TCount, class TLine>
int32_t RunJoinTask(CJoinCsvDataBase& data, CJoinCsvUniqueDataBase& task, const KEY1* first, const KEY1* last,
                    bool textKeys, TFind&& find, TCount&& count, TLine&& lineOf)
{
    const uint32_t flags = data.m_nFlags;
    const bool includeAll1 = (flags & ovJoinIncludeAll1) != 0;
    const bool one = (flags & ovJoinUniqueKey2) != 0;
    const bool failHere = data.m_pSeams && data.m_pSeams->nNoMemoryTask == int32_t(task.m_nTask);
    uint8_t* const map = data.m_pClaimed;
    JoinPairs& pairs = *task.m_pPairs;
    std::vector<int64_t> candidates;
    const auto progress = [&](const KEY1& k) {
        if (task.m_nTask == 0)
            data.m_nPosition.store(lineOf(k), std::memory_order_relaxed);
        return !data.Aborted();
    };
    if (data.m_nRound == RoundCount) {
        // What the next round lists: the collect round every candidate, the pair round
        // the pairs. (A text key's count is a search: it may take memory.)
        return ov::RunNoMemoryScope([&] {
            const bool collect = (flags & ovJoinUniqueKey1) != 0;
            const bool firstOnly = collect ? textKeys && one : one;
            // The count stops once it passes the run's room (the run is refused then), so
            // it never wraps however many keys repeat.
            const uint64_t room = data.m_nCountRoom;
            uint64_t total = 0;
            for (const KEY1* k = first; k != last && total <= room; ++k) {
                const uint64_t n = count(*k, firstOnly);
                const uint64_t listed = n == 0 && includeAll1 && !collect ? 1 : n;
                total = listed > UINT64_MAX - total ? UINT64_MAX : total + listed;
                if (!progress(*k))
                    break;
            }
            task.m_nCount = total;
        });
    }
    return ov::RunNoMemoryScope([&] {
        if (failHere)
            ov::RaiseNoMemory();
        // Counted lists get their room at once; the others room for one entry a key
        // (most keys have a partner or a row of their own) rather than lists doubling
        // under every task at the same time.
        const size_t keys = size_t(last - first);
        const size_t expected = data.m_bCounted ? size_t(task.m_nCount) : keys;
        if (data.m_nRound == RoundCollect)
            task.m_aCandidates.reserve(expected);
        else
            pairs.reserve(pairs.size() + (data.m_nRound == RoundPair ? expected : keys));
        switch (data.m_nRound) {
        case RoundPair:
            for (const KEY1* k = first; k != last; ++k) {
                candidates.clear();
                find(*k, one, candidates);
                const int64_t line = lineOf(*k);
                for (int64_t c : candidates) {
                    pairs.emplace_back(line, c);
                    if (map)
                        OrEntry(map, c, ClaimedBit);
                }
                if (candidates.empty() && includeAll1)
                    pairs.emplace_back(line, -1);
                if (!progress(*k))
                    return;
            }
            return;
        case RoundCollect: {  // collect every key's candidates and mark the lines wanted
            const bool firstOnly = textKeys && one;
            task.m_aCandidateEnds.reserve(size_t(last - first));
            for (const KEY1* k = first; k != last; ++k) {
                const size_t from = task.m_aCandidates.size();
                find(*k, firstOnly, task.m_aCandidates);
                task.m_aCandidateEnds.push_back(task.m_aCandidates.size());
                for (size_t i = from; i < task.m_aCandidates.size(); ++i) {
                    const int64_t c = task.m_aCandidates[i];
                    const uint8_t before = std::atomic_ref<uint8_t>(map[c]).fetch_or(WantedBit, std::memory_order_relaxed);
                    if (before & WantedBit)
                        OrEntry(map, c, SharedBit);
                }
                if (!progress(*k))
                    return;
            }
            return;
        }
        default: {  // settle the keys no other key competes with; list the others
            const EClaimRule rule = ClaimRuleOf(textKeys, flags);
            const int64_t* const all = task.m_aCandidates.data();
            uint64_t from = 0;
            for (size_t i = 0; i < task.m_aCandidateEnds.size(); ++i) {
                const uint64_t to = task.m_aCandidateEnds[i];
                bool shared = false;
                for (uint64_t j = from; j < to && !shared; ++j)
                    shared = (LoadEntry(map, all[j]) & SharedBit) != 0;
                if (shared)
                    task.m_aShared.push_back({pairs.size(), i, 0, 0});
                else
                    SettleKey(lineOf(first[i]), all + from, all + to, rule, includeAll1, map, pairs);
                from = to;
                if (!progress(first[i]))
                    return;
            }
            return;
        }
        }
    });
}

}  // namespace ov::join
