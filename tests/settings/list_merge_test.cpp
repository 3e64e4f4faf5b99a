/*
 * Checks the four list merges (markers, batch find/replace items, AI prompts, snippets) that
 * combine a local list with a received one. Fixed tables pin the edge cases, and a seeded random
 * run compares each merge with a slow reference model built on ReferenceMerge, where small lambdas
 * supply what differs between the lists. The last test sends lists through save, JSON text and
 * load, then merges them with their own source. Small builder functions make the items, and the
 * expected rule throughout is that local items win and new received ones follow them.
 */
#include "core/settings/list_merge.h"

#include "core/settings/ai_prompts_store.h"
#include "core/settings/batch_list_store.h"
#include "core/settings/markers_store.h"
#include "core/settings/settings_json.h"
#include "core/settings/snip_store.h"
#include "tests/settings/list_store_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using ov::CAIItemCore;
using ov::CMarkerCore;
using ov::CMemorySettings;
using ov::CSnipData;

constexpr uint64_t Linked = FindFlagLinkedFile;
constexpr uint64_t MaxSerial = std::numeric_limits<uint64_t>::max();

// A comparable copy of a marker's fields, so whole lists can be checked with one EXPECT_EQ. The
// regex is compared by address, so two markers match here only if both hold the same pointer or
// both hold null.
struct CMarkerValues {
    std::u16string word;
    std::u16string title;
    uint8_t color;
    uint8_t flags;
    const CRegex* regex;
    bool failed;

    bool operator==(const CMarkerValues&) const = default;
};

std::vector<CMarkerValues> ValuesOf(const std::vector<CMarkerCore>& markers)
{
    std::vector<CMarkerValues> values;
    for (const CMarkerCore& m : markers)
        values.push_back({m.m_strWord, m.m_strTitle, m.m_nColor, m.m_nFlags, m.m_pRegex, m.m_bRegexFailed});
    return values;
}

CMarkerCore Marker(std::u16string word, uint8_t color = '0')
{
    CMarkerCore m;
    m.m_strWord = std::move(word);
    m.m_nColor = color;
    return m;
}

// The title is set after construction because the constructor call takes only find text,
// replacement and flags. An omitted title is empty.
CFindReplacePair Item(std::u16string find, std::u16string replace, uint64_t flags, std::u16string title = {})
{
    CFindReplacePair item(std::move(find), std::move(replace), flags);
    item.m_strTitle = std::move(title);
    return item;
}

CAIItemCore Prompt(std::u16string name, std::u16string text)
{
    CAIItemCore p;
    p.m_strName = std::move(name);
    p.m_strPrompt = std::move(text);
    return p;
}

// Serials are signed here, but the model compares them as uint64_t, so Snip(-1, ...) carries
// MaxSerial, the largest serial there is.
CSnipData Snip(int64_t serial, std::u16string text, std::u16string title = u"t", std::u16string iconPath = {})
{
    CSnipData snip;
    snip.m_strTitle = std::move(title);
    snip.m_strText = std::move(text);
    snip.m_strIconPath = std::move(iconPath);
    snip.m_nSerial = serial;
    return snip;
}

// The Part's three steps written out plainly: a copy of the local items, then every
// received item compared with every local item, then the finish.
template <typename TItem, typename TSkip, typename TSame, typename TAdjust>
std::vector<TItem> ReferenceMerge(const std::vector<TItem>& local, const std::vector<TItem>& received, TSkip skip,
                                  TSame same, TAdjust adjust)
{
    std::vector<TItem> result = local;
    for (const TItem& item : received) {
        if (skip(item))
            continue;
        bool duplicate = false;
        // Compares with the local list only, not with the growing result. Two equal received items
        // therefore both get in when no local item matches: local {a, b} with received {b, c, c}
        // gives {a, b, c, c}.
        for (const TItem& mine : local)
            duplicate = duplicate || same(mine, item);
        if (duplicate)
            continue;
        TItem copy = item;
        // The adjustment sees the result before the copy is added, including received items
        // appended earlier, so a serial handed out one step ago already counts as taken.
        adjust(copy, result);
        result.push_back(copy);
    }
    return result;
}

auto NoSkip = [](const auto&) { return false; };
auto NoAdjust = [](auto&, const auto&) {};

std::vector<CMarkerCore> ReferenceMarkers(const std::vector<CMarkerCore>& local, const std::vector<CMarkerCore>& received)
{
    // Only the word decides whether two markers are the same. A received marker with a known word
    // but another color is dropped, and the local color stays.
    auto result = ReferenceMerge(
        local, received, NoSkip, [](const CMarkerCore& a, const CMarkerCore& b) { return a.m_strWord == b.m_strWord; },
        NoAdjust);
    // The regex state is reset on every marker of the result, local ones included, so no compiled
    // pointer is shared between the input and the merged list.
    for (CMarkerCore& m : result) {
        m.m_pRegex = nullptr;
        m.m_bRegexFailed = false;
    }
    return result;
}

// The flag bits that make two batch items different when their find and replace texts agree. A bit
// outside the mask, such as 0x8, does not: 0x2 and 0x2 | 0x8 both reduce to 0x2.
constexpr uint64_t IdentityBits = 0x2 | 0x4 | 0x40 | 0x100 | (uint64_t(1) << 44) | (uint64_t(1) << 48);

std::vector<CFindReplacePair> ReferenceBatch(const std::vector<CFindReplacePair>& local,
                                             const std::vector<CFindReplacePair>& received)
{
    std::vector<CFindReplacePair> plain;
    std::vector<CFindReplacePair> linked;
    // Both halves keep their relative order, which the final list relies on.
    for (const CFindReplacePair& item : local)
        ((item.m_nFlags & Linked) ? linked : plain).push_back(item);
    // Only the plain local items are passed as the local list, so a linked-file item never hides a
    // received plain item with the same texts. Received linked-file items are skipped altogether.
    auto result = ReferenceMerge(
        plain, received, [](const CFindReplacePair& item) { return (item.m_nFlags & Linked) != 0; },
        [](const CFindReplacePair& a, const CFindReplacePair& b) {
            return a.m_strFind == b.m_strFind && a.m_strReplace == b.m_strReplace
                   && (a.m_nFlags & IdentityBits) == (b.m_nFlags & IdentityBits);
        },
        NoAdjust);
    // Local linked-file items go back in after the received ones, so they end up last even if they
    // stood first locally.
    result.insert(result.end(), linked.begin(), linked.end());
    return result;
}

std::vector<CAIItemCore> ReferencePrompts(const std::vector<CAIItemCore>& local, const std::vector<CAIItemCore>& received)
{
    return ReferenceMerge(
        local, received, NoSkip,
        [](const CAIItemCore& a, const CAIItemCore& b) { return a.m_strName == b.m_strName && a.m_strPrompt == b.m_strPrompt; },
        NoAdjust);
}

std::vector<CSnipData> ReferenceSnips(const std::vector<CSnipData>& local, const std::vector<CSnipData>& received)
{
    return ReferenceMerge(
        local, received, NoSkip,
        [](const CSnipData& a, const CSnipData& b) {
            // The title must match exactly, while the text is compared after line-end
            // normalization. Serial and icon path play no part, and the text stored in the result
            // is left as it was.
            return a.m_strTitle == b.m_strTitle
                   && ov::NormalizeLineEnds(a.m_strText, false) == ov::NormalizeLineEnds(b.m_strText, false);
        },
        [](CSnipData& snip, const std::vector<CSnipData>& result) {
            auto taken = [&](uint64_t serial) {
                return std::any_of(result.begin(), result.end(),
                                   [&](const CSnipData& s) { return uint64_t(s.m_nSerial) == serial; });
            };
            // A free serial is kept, and the icon path with it. Only a snippet that has to be
            // renumbered loses its icon path.
            if (!taken(uint64_t(snip.m_nSerial)))
                return;
            uint64_t largest = 0;
            for (const CSnipData& s : result)
                largest = std::max(largest, uint64_t(s.m_nSerial));
            // With serials 3 and 10 in the result, a clashing snippet gets 11. If the largest is
            // MaxSerial, adding one wraps to 0, so the search below takes the smallest free serial
            // from 1 up instead.
            uint64_t serial = largest + 1;
            // Ends because the result is finite: with serials MaxSerial and 1 taken, it stops at
            // 2.
            if (largest == MaxSerial)
                for (serial = 1; taken(serial); ++serial) {
                }
            snip.m_nSerial = int64_t(serial);
            snip.m_strIconPath.clear();
        });
}

// Part edge cases, one table per list.

TEST(MergeMarkers, Cases)
{
    CMarkerCore compiled = Marker(u"a");
    // Any non-null address will do, so the marker's own is used. It gives the merge something to
    // clear in its output.
    compiled.m_pRegex = reinterpret_cast<CRegex*>(&compiled);  // owned elsewhere; never freed here
    compiled.m_bRegexFailed = true;
    struct CCase {
        std::vector<CMarkerCore> local, received;
        std::vector<std::u16string> words;
    };
    const CCase cases[] = {
        {{compiled, Marker(u"b")}, {Marker(u"b"), Marker(u"c"), Marker(u"c")}, {u"a", u"b", u"c", u"c"}},
        {{Marker(u"Word")}, {Marker(u"word")}, {u"Word", u"word"}},
        {{}, {}, {}},
        {{}, {Marker(u"x")}, {u"x"}},
    };
    for (const CCase& c : cases) {
        // Starts with an unrelated marker to show that the merge replaces the output rather than
        // appending to it.
        std::vector<CMarkerCore> out = {Marker(u"junk")};
        ASSERT_TRUE(ov::MergeMarkers(c.local, c.received, out));
        std::vector<std::u16string> words;
        for (const CMarkerCore& m : out) {
            words.push_back(m.m_strWord);
            EXPECT_EQ(m.m_pRegex, nullptr);
            EXPECT_FALSE(m.m_bRegexFailed);
        }
        EXPECT_EQ(words, c.words);
    }
    EXPECT_NE(compiled.m_pRegex, nullptr);
}

TEST(MergeBatchList, Cases)
{
    const CFindReplacePair p = Item(u"x", u"y", 0x2, u"P");
    const CFindReplacePair l = Item(u"/local", u"", Linked, u"L");
    // Same texts as p, and the extra 0x8 is no identity bit, so this is a duplicate of p despite
    // its different title.
    const CFindReplacePair q = Item(u"x", u"y", 0x2 | 0x8, u"Q");
    // Lacks 0x2, which is an identity bit, so this is a new item although its texts equal those of
    // p.
    const CFindReplacePair r = Item(u"x", u"y", 0, u"R");
    const CFindReplacePair rl = Item(u"/remote", u"", Linked);
    struct CCase {
        const char* name;
        std::vector<CFindReplacePair> local, received, merged;
    };
    // In the first case q is dropped as a duplicate of p, rl is skipped as linked, and r is placed
    // before the local linked item l.
    const CCase cases[] = {
        {"PQRL", {p, l}, {q, r, rl}, {p, r, l}},
        {"LinkedFirstStaysLast", {l, p}, {r}, {p, r, l}},
        {"EachIdentityBitCounts", {p}, {Item(u"x", u"y", 0x2 | 0x4), Item(u"x", u"y", 0x2 | 0x40),
                                          Item(u"x", u"y", 0x2 | 0x100), Item(u"x", u"y", 0x2 | (uint64_t(1) << 44)),
                                          Item(u"x", u"y", 0x2 | (uint64_t(1) << 48))},
         {p, Item(u"x", u"y", 0x2 | 0x4), Item(u"x", u"y", 0x2 | 0x40), Item(u"x", u"y", 0x2 | 0x100),
          Item(u"x", u"y", 0x2 | (uint64_t(1) << 44)), Item(u"x", u"y", 0x2 | (uint64_t(1) << 48))}},
        {"LinkedLocalIsNoIdentity", {Item(u"x", u"", Linked)}, {Item(u"x", u"", 0)},
         {Item(u"x", u"", 0), Item(u"x", u"", Linked)}},
    };
    for (const CCase& c : cases) {
        std::vector<CFindReplacePair> out;
        ASSERT_TRUE(ov::MergeBatchList(c.local, c.received, out));
        EXPECT_EQ(out, c.merged) << c.name;
    }
}

TEST(MergeAIPrompts, Cases)
{
    // Item i has i + 1 dots in its name, so names are unique within a list, lists with different
    // prefixes never collide, and a shorter list equals the start of a longer one with the same
    // prefix.
    auto many = [](size_t n, const char16_t* prefix) {
        std::vector<CAIItemCore> prompts;
        for (size_t i = 0; i < n; ++i)
            prompts.push_back(Prompt(prefix + std::u16string(i + 1, u'.'), u"p"));
        return prompts;
    };
    struct CCase {
        const char* name;
        std::vector<CAIItemCore> local, received;
        bool ok;
        size_t size;
        size_t overflow;
    };
    // The limit is 1024 prompts. 1000 + 30 is 1030, so 6 are too many and the merge fails; 994 +
    // 30 fits exactly. A full list still accepts 30 received prompts when all of them are
    // duplicates.
    const CCase cases[] = {
        {"TextDiffers", {Prompt(u"A", u"text")}, {Prompt(u"A", u"text2"), Prompt(u"A", u"text")}, true, 2, 0},
        {"1000Plus30", many(1000, u"l"), many(30, u"r"), false, 0, 6},
        {"994Plus30", many(994, u"l"), many(30, u"r"), true, 1024, 0},
        {"DuplicatesDoNotCount", many(1024, u"l"), many(30, u"l"), true, 1024, 0},
    };
    for (const CCase& c : cases) {
        const std::vector<CAIItemCore> before = {Prompt(u"out", u"")};
        std::vector<CAIItemCore> out = before;
        // A value no case expects, so a merge that leaves the count unwritten is noticed, also on
        // success, where it must be 0.
        size_t overflow = 99;
        EXPECT_EQ(ov::MergeAIPrompts(c.local, c.received, out, &overflow), c.ok) << c.name;
        EXPECT_EQ(overflow, c.overflow) << c.name;
        // A failed merge must leave the output exactly as it was, without a partial list.
        if (c.ok)
            EXPECT_EQ(out.size(), c.size) << c.name;
        else
            EXPECT_EQ(out, before) << c.name;
    }
}

TEST(MergeSnipList, Cases)
{
    struct CCase {
        const char* name;
        std::vector<CSnipData> local, received, merged;
    };
    // In SerialsAdjusted, c clashes on 3 and becomes 11 without its icon, while d keeps the free 4
    // and its icon. In TopSerialTakesSmallestFree, c clashes on the top serial and gets 2, d
    // clashes on 1 and gets 3, and e then finds its own 2 taken by c and gets 4.
    const CCase cases[] = {
        {"LineEndsIgnored", {Snip(5, u"x\r\ny")}, {Snip(9, u"x\ny")}, {Snip(5, u"x\r\ny")}},
        {"TitleCounts", {Snip(5, u"x")}, {Snip(9, u"x", u"other")}, {Snip(5, u"x"), Snip(9, u"x", u"other")}},
        {"SerialsAdjusted",
         {Snip(3, u"a", u"t", u"/a"), Snip(10, u"b")},
         {Snip(3, u"c", u"t", u"/c"), Snip(4, u"d", u"t", u"/d")},
         {Snip(3, u"a", u"t", u"/a"), Snip(10, u"b"), Snip(11, u"c"), Snip(4, u"d", u"t", u"/d")}},
        {"AppendedTextKeptAsReceived", {Snip(1, u"a")}, {Snip(1, u"b\r\nc")}, {Snip(1, u"a"), Snip(2, u"b\r\nc")}},
        {"TopSerialTakesSmallestFree",
         {Snip(-1, u"a"), Snip(1, u"b")},
         {Snip(-1, u"c", u"t", u"/c"), Snip(1, u"d"), Snip(2, u"e")},
         {Snip(-1, u"a"), Snip(1, u"b"), Snip(2, u"c"), Snip(3, u"d"), Snip(4, u"e")}},
        {"TopSerialClashGetsOne", {Snip(-1, u"a")}, {Snip(-1, u"b")}, {Snip(-1, u"a"), Snip(1, u"b")}},
    };
    for (const CCase& c : cases) {
        std::vector<CSnipData> out;
        size_t overflow = 99;
        ASSERT_TRUE(ov::MergeSnipList(c.local, c.received, out, &overflow)) << c.name;
        EXPECT_EQ(overflow, 0u);
        EXPECT_EQ(out, c.merged) << c.name;
        // The merged list is one the loader takes.
        CMemorySettings store;
        EXPECT_TRUE(ov::SaveSnipList(store, out)) << c.name;
    }
}

TEST(MergeSnipList, OverflowLeavesOutputAndCounts)
{
    std::vector<CSnipData> local;
    std::vector<CSnipData> received;
    // The number of x's gives i % 50 and the last letter, A to T, gives i / 50, so all 1000 texts
    // differ and no local item duplicates another.
    for (int64_t i = 0; i < 1000; ++i)
        local.push_back(Snip(i, u"l" + std::u16string(size_t(i) % 50, u'x') + char16_t(u'A' + i / 50)));
    // The leading r keeps these 40 from matching a local text, though their serials 0 to 39 all
    // clash. Clashing serials do not make duplicates, so 1000 + 40 items exceed 1024 by 16.
    for (int64_t i = 0; i < 40; ++i)
        received.push_back(Snip(i, u"r" + std::u16string(size_t(i), u'x')));
    std::vector<CSnipData> out = {Snip(1, u"keep")};
    size_t overflow = 0;
    EXPECT_FALSE(ov::MergeSnipList(local, received, out, &overflow));
    EXPECT_EQ(overflow, 16u);
    EXPECT_EQ(out, std::vector<CSnipData>{Snip(1, u"keep")});
}

// Model check: seeded small lists with likely duplicates against the reference.

std::u16string Pick(std::mt19937_64& rng, std::initializer_list<const char16_t*> texts)
{
    return *(texts.begin() + rng() % texts.size());
}

template <typename TItem, typename TMake>
std::vector<TItem> RandomList(std::mt19937_64& rng, TMake make)
{
    // Zero to 12 items, so empty lists occur too. Two lists together hold at most 24, far below
    // the 1024 limit, which is why CheckMerge may require every merge to succeed.
    std::vector<TItem> items(rng() % 13);
    for (TItem& item : items)
        item = make(rng);
    return items;
}

template <typename TItem, typename TMerge, typename TReference, typename TValues>
void CheckMerge(std::mt19937_64& rng, const std::vector<TItem>& local, const std::vector<TItem>& received,
                TMerge merge, TReference reference, TValues values, bool linkedLast = false)
{
    const auto expected = reference(local, received);
    // In about half the runs the output is the very vector passed as received, since callers may
    // merge in place. The reference has already worked on the untouched original by then.
    const bool aliased = rng() & 1;
    std::vector<TItem> copy = received;
    std::vector<TItem> separate;
    std::vector<TItem>& out = aliased ? copy : separate;
    ASSERT_TRUE(merge(local, aliased ? copy : received, out));
    ASSERT_EQ(values(out), values(expected));
    // Every local item is in the result, in order (batch: linked-file ones at the end).
    std::vector<TItem> localOrder = local;
    // The lambda takes a CFindReplacePair, so this code must be compiled out for the other item
    // types.
    if constexpr (std::is_same_v<TItem, CFindReplacePair>) {
        if (linkedLast)
            std::stable_partition(localOrder.begin(), localOrder.end(),
                                  [](const CFindReplacePair& item) { return !(item.m_nFlags & Linked); });
    }
    // Only moves forward, which makes this a subsequence check: received items may stand between
    // local ones, but local order must hold. Stepping past each match means two equal local items
    // need two items in the result.
    size_t at = 0;
    for (const auto& v : values(localOrder)) {
        const auto all = values(out);
        while (at < all.size() && !(all[at] == v))
            ++at;
        ASSERT_LT(at, all.size());
        ++at;
    }
}

TEST(ListMerge, ModelCheckAgainstReference)
{
    // A fixed seed repeats the same lists on each run of a build, so the round number in a failure
    // is enough to find it again.
    std::mt19937_64 rng(76);
    // Word and color are enough here, because makeMarker varies nothing else.
    auto markerValues = [](const std::vector<CMarkerCore>& items) {
        std::vector<std::pair<std::u16string, uint8_t>> v;
        for (const CMarkerCore& m : items)
            v.emplace_back(m.m_strWord, m.m_nColor);
        return v;
    };
    auto identity = [](const auto& items) { return items; };
    auto makeMarker = [](std::mt19937_64& r) {
        // Equal words often come with different colors, which shows whether the local marker or
        // the received one was kept. The pair a and A covers case sensitivity.
        return Marker(Pick(r, {u"a", u"b", u"A", u"c"}), uint8_t('0' + r() % 3));
    };
    auto makeItem = [](std::mt19937_64& r) {
        // Mixes identity bits, the non-identity bit 0x8 and linked items, so 0x2 and 0x2 | 0x8
        // regularly meet as duplicates.
        const uint64_t bits[] = {0, 0x2, 0x8, Linked, 0x100, 0x2 | 0x8};
        return Item(Pick(r, {u"x", u"y"}), Pick(r, {u"", u"z"}), bits[r() % 6], Pick(r, {u"", u"T"}));
    };
    auto makePrompt = [](std::mt19937_64& r) { return Prompt(Pick(r, {u"A", u"B"}), Pick(r, {u"p", u"q", u"P"})); };
    auto makeSnip = [](std::mt19937_64& r) {
        // Read as unsigned, -1 is the largest serial and -2 the one below it. This reaches both
        // limits: after -2 the next serial is still valid, after -1 it wraps.
        const int64_t serials[] = {0, 1, 2, 3, -1, -2};
        return Snip(serials[r() % 6], Pick(r, {u"a\r\nb", u"a\nb", u"a\rb", u"b"}), Pick(r, {u"t", u"u"}),
                    Pick(r, {u"", u"/i"}));
    };
    // Keeps the first snippet of each serial. It runs on each list separately, so clashes between
    // local and received remain and renumbering is still exercised.
    auto uniqueSerials = [](std::vector<CSnipData> snips) {
        // Local and received lists come from the loader, which takes no serial twice.
        std::vector<CSnipData> unique;
        for (const CSnipData& s : snips)
            if (std::none_of(unique.begin(), unique.end(), [&](const CSnipData& u) { return u.m_nSerial == s.m_nSerial; }))
                unique.push_back(s);
        return unique;
    };
    for (int round = 0; round < 20000; ++round) {
        SCOPED_TRACE(round);
        CheckMerge(rng, RandomList<CMarkerCore>(rng, makeMarker), RandomList<CMarkerCore>(rng, makeMarker),
                   [](auto& l, auto& r, auto& o) { return ov::MergeMarkers(l, r, o); }, ReferenceMarkers, markerValues);
        CheckMerge(rng, RandomList<CFindReplacePair>(rng, makeItem), RandomList<CFindReplacePair>(rng, makeItem),
                   [](auto& l, auto& r, auto& o) { return ov::MergeBatchList(l, r, o); }, ReferenceBatch, identity,
                   true);
        CheckMerge(rng, RandomList<CAIItemCore>(rng, makePrompt), RandomList<CAIItemCore>(rng, makePrompt),
                   [](auto& l, auto& r, auto& o) { return ov::MergeAIPrompts(l, r, o); }, ReferencePrompts, identity);
        CheckMerge(rng, uniqueSerials(RandomList<CSnipData>(rng, makeSnip)),
                   uniqueSerials(RandomList<CSnipData>(rng, makeSnip)),
                   [](auto& l, auto& r, auto& o) { return ov::MergeSnipList(l, r, o); }, ReferenceSnips, identity);
        // A failed ASSERT inside CheckMerge only leaves CheckMerge, so the test has to stop here
        // itself or it would go on through the remaining rounds.
        if (HasFatalFailure())
            return;
    }
}

// Sync route: save, through the JSON text and back, load, merge with itself.

CMemorySettings ThroughJson(const CMemorySettings& store)
{
    const std::string json = ov::SettingsToJson(store);
    CMemorySettings back;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(ov::SettingsFromJson(json.data(), json.size(), back));
    return back;
}

// Each received item should be recognized as a duplicate of its source. If the route changed a
// marker's word or a prompt's text, the item would no longer match and would appear as an extra
// entry.
TEST(ListMerge, SyncRouteMergesAListWithItselfToItself)
{
    // A character outside the basic plane, which takes two UTF-16 units, so both halves must
    // survive the conversion to JSON text and back.
    const std::u16string pair = u"\U0001F600";
    {
        std::vector<CMarkerCore> markers = {Marker(u"a" + pair, '1'), Marker(u"b", '9'), Marker(u"a", '2')};
        markers[1].m_strTitle = u"title " + pair;
        markers[1].m_nFlags = ov::MarkerEnabled | ov::MarkerHasTitle;
        CMemorySettings store;
        ASSERT_TRUE(ov::SaveMarkers(store, markers));
        std::vector<CMarkerCore> received;
        ASSERT_TRUE(ov::LoadMarkers(ThroughJson(store), received));
        // The received list is both input and output, as in the blocks below.
        ASSERT_TRUE(ov::MergeMarkers(markers, received, received));
        EXPECT_EQ(ValuesOf(received), ValuesOf(markers));
    }
    {
        // Covers an empty replacement, a tab and a quote that JSON must escape, and the topmost
        // bit of the 64-bit flags.
        std::vector<CFindReplacePair> items = {Item(u"x", u"y", 0x2, u"t"), Item(u"/f", u"", Linked),
                                               Item(u"x" + pair, u"\t\"", uint64_t(1) << 63)};
        CMemorySettings store;
        ASSERT_TRUE(ov::SaveBatchList(store, items));
        std::vector<CFindReplacePair> received;
        ASSERT_TRUE(ov::LoadBatchList(ThroughJson(store), received));
        ASSERT_TRUE(ov::MergeBatchList(items, received, received));
        // The linked item moves from the middle to the end, and it appears once because its
        // received copy is skipped.
        EXPECT_EQ(received, (std::vector<CFindReplacePair>{items[0], items[2], items[1]}));
    }
    {
        std::vector<CAIItemCore> prompts = {Prompt(u"a", u"x\ny"), Prompt(u"b" + pair, u"")};
        // The lowest signed value and, on the next line, all 32 flag bits put the number fields at
        // the ends of their ranges.
        prompts[1].m_nMaxTokens = INT32_MIN;
        prompts[1].m_nFlags = 0xFFFFFFFFu;
        CMemorySettings store;
        ASSERT_TRUE(ov::SaveAIPrompts(store, prompts));
        std::vector<CAIItemCore> received;
        ASSERT_TRUE(ov::LoadAIPrompts(ThroughJson(store), received));
        ASSERT_TRUE(ov::MergeAIPrompts(prompts, received, received));
        EXPECT_EQ(received, prompts);
    }
    {
        std::vector<CSnipData> snips = {Snip(-1, u"a\nb", u"t", u"/icon"), Snip(3, u"c" + pair)};
        CMemorySettings store;
        ASSERT_TRUE(ov::SaveSnipList(store, snips));
        std::vector<CSnipData> received = snips;  // as the application starts it, for the icon paths
        ASSERT_TRUE(ov::LoadSnipList(ThroughJson(store), received, false));
        ASSERT_TRUE(ov::MergeSnipList(snips, received, received));
        EXPECT_EQ(received, snips);
    }
    {
        // The snippets tree is replaced, not merged: it comes back as it was.
        std::vector<ov::CSnippetData> tree(3);
        // These narrow strings are UTF-8; the four bytes encode the same character as pair above.
        tree[0].m_strTitle = "top \xF0\x9F\x98\x80";
        tree[1].m_nLevel = 2;
        tree[1].m_strText = "a\tb\n\"q\"";
        tree[1].m_nSerial = 0xFFFFFFFFu;
        tree[2].m_nSerial = 5;
        tree[2].m_nShortcutKey = 7;
        CMemorySettings store;
        ASSERT_TRUE(ov::SaveSnippetsTree(store, tree));
        std::vector<ov::CSnippetData> received = tree;
        ASSERT_TRUE(ov::LoadSnippetsTree(ThroughJson(store), received));
        EXPECT_EQ(received, tree);
    }
}

}  // namespace
