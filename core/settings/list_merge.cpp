#include "core/settings/list_merge.h"

#include "core/settings/ai_prompts_store.h"
#include "core/settings/snip_store.h"

#include <functional>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace ov {
namespace {

// What makes two items of a list the same: up to two texts and some flag bits.
struct CIdentity {
    std::u16string_view first;
    std::u16string_view second;
    uint64_t bits = 0;

    bool operator==(const CIdentity&) const = default;
};

size_t HashOf(const CIdentity& id)
{
    const std::hash<std::u16string_view> hash;
    size_t h = hash(id.first);
    h ^= hash(id.second) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h ^= std::hash<uint64_t>()(id.bits) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

// The identities of the local items in an open-addressed table (linear probing, each
// identity once), so each received item costs one hash and, on a hash hit, one full
// comparison.
class CIdentityTable {
public:
    explicit CIdentityTable(size_t count)
    {
        size_t capacity = 16;
        while (capacity < count * 2)
            capacity <<= 1;
        m_slots.assign(capacity, CSlot{});
        m_nMask = capacity - 1;
        m_ids.reserve(count);
    }

    void Add(const CIdentity& id)
    {
        const size_t hash = HashOf(id);
        size_t at = hash & m_nMask;
        for (; m_slots[at].index; at = (at + 1) & m_nMask) {
            if (m_slots[at].tag == Tag(hash) && m_ids[m_slots[at].index - 1] == id)
                return;
        }
        m_ids.push_back(id);
        m_slots[at] = CSlot{Tag(hash), static_cast<uint32_t>(m_ids.size())};
    }

    bool Contains(const CIdentity& id) const
    {
        const size_t hash = HashOf(id);
        for (size_t at = hash & m_nMask; m_slots[at].index; at = (at + 1) & m_nMask) {
            if (m_slots[at].tag == Tag(hash) && m_ids[m_slots[at].index - 1] == id)
                return true;
        }
        return false;
    }

private:
    // The high half of the hash (the low bits pick the slot) and the place of the identity.
    static uint32_t Tag(size_t hash) { return static_cast<uint32_t>(hash >> 32); }

    struct CSlot {
        uint32_t tag = 0;
        uint32_t index = 0;  // one past the identity's place in m_ids; 0 is a free slot
    };
    std::vector<CSlot> m_slots;
    std::vector<CIdentity> m_ids;
    size_t m_nMask = 0;
};

// The family of merges: the kept local items first, then each received item that is
// not skipped and has no identity among the kept local items, adjusted. Identities are
// looked up in a hash table of the local ones, so a merge is linear in the two lengths.
// `identity(item, index, isReceived)` may only return views into data that outlives
// the call (the two input lists or texts the caller keeps).
template <typename TItem, typename TSkip, typename TIdentity, typename TAdjust>
std::vector<TItem> MergeFamily(const std::vector<const TItem*>& kept, const std::vector<TItem>& received,
                               TSkip skip, TIdentity identity, TAdjust adjust)
{
    CIdentityTable localIds(kept.size());
    for (size_t i = 0; i < kept.size(); ++i)
        localIds.Add(identity(*kept[i], i, false));
    std::vector<TItem> result;
    result.reserve(kept.size() + received.size());
    for (const TItem* item : kept)
        result.push_back(*item);
    for (size_t i = 0; i < received.size(); ++i) {
        if (skip(received[i]) || localIds.Contains(identity(received[i], i, true)))
            continue;
        result.push_back(received[i]);
        adjust(result.back());
    }
    return result;
}

template <typename TItem>
std::vector<const TItem*> AllOf(const std::vector<TItem>& items)
{
    std::vector<const TItem*> all;
    all.reserve(items.size());
    for (const TItem& item : items)
        all.push_back(&item);
    return all;
}

template <typename TItem>
bool NeverSkip(const TItem&)
{
    return false;
}

template <typename TItem>
void NoAdjust(TItem&)
{
}

// Stores a result that fits under `limit`, else leaves `out`; reports what did not fit.
template <typename TItem>
bool AssignLimited(std::vector<TItem>&& result, size_t limit, std::vector<TItem>& out, size_t* pOverflow)
{
    const size_t overflow = result.size() > limit ? result.size() - limit : 0;
    if (pOverflow)
        *pOverflow = overflow;
    if (overflow)
        return false;
    out = std::move(result);
    return true;
}

constexpr uint64_t BatchIdentityFlags = (uint64_t(1) << 1) | (uint64_t(1) << 2) | (uint64_t(1) << 6)
                                        | (uint64_t(1) << 8) | (uint64_t(1) << 44) | (uint64_t(1) << 48);

// Serials of a growing snip list: the clash test and the next free serial.
class CSerialSet {
public:
    explicit CSerialSet(size_t capacity) { m_serials.reserve(capacity); }

    bool Has(uint64_t serial) const { return m_serials.count(serial) != 0; }

    void Add(uint64_t serial)
    {
        m_serials.insert(serial);
        if (!m_bAny || serial > m_nMax)
            m_nMax = serial;
        m_bAny = true;
    }

    // The largest serial plus one; past the top of the range, the smallest free one from 1.
    uint64_t Next()
    {
        if (m_nMax != std::numeric_limits<uint64_t>::max())
            return m_nMax + 1;
        while (Has(m_nLowFree))
            ++m_nLowFree;
        return m_nLowFree;
    }

private:
    std::unordered_set<uint64_t> m_serials;
    uint64_t m_nMax = 0;
    bool m_bAny = false;
    uint64_t m_nLowFree = 1;
};

}  // namespace

bool MergeMarkers(const std::vector<CMarkerCore>& local, const std::vector<CMarkerCore>& received,
                  std::vector<CMarkerCore>& out)
{
    std::vector<CMarkerCore> result = MergeFamily(
        AllOf(local), received, NeverSkip<CMarkerCore>,
        [](const CMarkerCore& m, size_t, bool) { return CIdentity{m.m_strWord, {}, 0}; },
        NoAdjust<CMarkerCore>);
    // The patterns stay with the owner of the original records; the merged ones compile anew.
    for (CMarkerCore& marker : result) {
        marker.m_pRegex = nullptr;
        marker.m_bRegexFailed = false;
    }
    out = std::move(result);
    return true;
}

bool MergeBatchList(const std::vector<CFindReplacePair>& local, const std::vector<CFindReplacePair>& received,
                    std::vector<CFindReplacePair>& out)
{
    auto linked = [](const CFindReplacePair& item) { return (item.m_nFlags & FindFlagLinkedFile) != 0; };
    std::vector<const CFindReplacePair*> kept;
    std::vector<const CFindReplacePair*> linkedItems;
    for (const CFindReplacePair& item : local)
        (linked(item) ? linkedItems : kept).push_back(&item);
    std::vector<CFindReplacePair> result = MergeFamily(
        kept, received, linked,
        [](const CFindReplacePair& item, size_t, bool) {
            return CIdentity{item.m_strFind, item.m_strReplace, item.m_nFlags & BatchIdentityFlags};
        },
        NoAdjust<CFindReplacePair>);
    for (const CFindReplacePair* item : linkedItems)
        result.push_back(*item);
    out = std::move(result);
    return true;
}

bool MergeAIPrompts(const std::vector<CAIItemCore>& local, const std::vector<CAIItemCore>& received,
                    std::vector<CAIItemCore>& out, size_t* pOverflow)
{
    std::vector<CAIItemCore> result = MergeFamily(
        AllOf(local), received, NeverSkip<CAIItemCore>,
        [](const CAIItemCore& p, size_t, bool) { return CIdentity{p.m_strName, p.m_strPrompt, 0}; },
        NoAdjust<CAIItemCore>);
    return AssignLimited(std::move(result), MaxAIPrompts, out, pOverflow);
}

bool MergeSnipList(const std::vector<CSnipData>& local, const std::vector<CSnipData>& received,
                   std::vector<CSnipData>& out, size_t* pOverflow)
{
    // Each text is normalised once, and only when it holds a CR; the identities view
    // the inputs or these copies (room reserved up front, so they never move).
    std::vector<std::u16string> normalized;
    normalized.reserve(local.size() + received.size());
    auto lfTexts = [&normalized](const std::vector<CSnipData>& snips) {
        std::vector<std::u16string_view> texts;
        texts.reserve(snips.size());
        for (const CSnipData& snip : snips) {
            if (snip.m_strText.find(u'\r') == std::u16string::npos) {
                texts.push_back(snip.m_strText);
            } else {
                normalized.push_back(NormalizeLineEnds(snip.m_strText, false));
                texts.push_back(normalized.back());
            }
        }
        return texts;
    };
    const std::vector<std::u16string_view> localTexts = lfTexts(local);
    const std::vector<std::u16string_view> receivedTexts = lfTexts(received);

    CSerialSet serials(local.size() + received.size());
    for (const CSnipData& snip : local)
        serials.Add(static_cast<uint64_t>(snip.m_nSerial));
    std::vector<CSnipData> result = MergeFamily(
        AllOf(local), received, NeverSkip<CSnipData>,
        [&](const CSnipData& snip, size_t i, bool isReceived) {
            return CIdentity{snip.m_strTitle, isReceived ? receivedTexts[i] : localTexts[i], 0};
        },
        [&](CSnipData& snip) {
            if (serials.Has(static_cast<uint64_t>(snip.m_nSerial))) {
                snip.m_nSerial = static_cast<int64_t>(serials.Next());
                snip.m_strIconPath.clear();
            }
            serials.Add(static_cast<uint64_t>(snip.m_nSerial));
        });
    return AssignLimited(std::move(result), MaxSnips, out, pOverflow);
}

}  // namespace ov
