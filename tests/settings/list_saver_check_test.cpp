// Every list store's saver writes only lists its loader takes: on seeded valid and
// invalid lists, a saver either answers false and writes no key, or its output loads,
// and saving the loaded list again writes the same store.

#include "core/settings/ai_prompts_store.h"
#include "core/settings/batch_list_store.h"
#include "core/settings/markers_store.h"
#include "core/settings/snip_store.h"
#include "tests/settings/list_store_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using ov::CAIItemCore;
using ov::CMarkerCore;
using ov::CMemorySettings;
using ov::CSnipData;
using ov::CSnippetData;
using ov::test::IsEmptyStore;
using ov::test::SameStore;

// Lists tried per test. Three tests derive their bounds from it: Rounds / 20 is 250, so 251 to
// 4749 refusals are accepted, which shows that both answers of the saver were exercised.
constexpr int Rounds = 5000;

const std::u16string Pair = u"\U0001F600";

// Mostly short texts; now and then one at or around `limit` units, a pair across it.
std::u16string Text(std::mt19937_64& rng, size_t limit)
{
    // `limit` must be at least 1, or `limit - 1` wraps to a huge length. Case 1 with limit 5 gives
    // "aaaa" and the pair, 6 units, so a cut at 5 would split the surrogates.
    switch (rng() % 8) {
    case 0:
        return {};
    case 1:
        return std::u16string(limit - 1, u'a') + Pair;
    case 2:
        return std::u16string(limit + rng() % 2, u'b');
    case 3:
        return u"x\r\ny\rz\n" + Pair;
    default:
        return std::u16string(1 + rng() % 4, char16_t(u'a' + rng() % 3));
    }
}

// Compares the two stores, not the two lists, so a saver may change texts as long as saving once
// more changes nothing. A failed ASSERT only leaves this function, hence the HasFatalFailure test
// in each caller's loop.
template <typename TList, typename TSave, typename TLoad>
void CheckSaver(const TList& list, TSave save, TLoad load, int& refused)
{
    CMemorySettings first;
    if (!save(first, list)) {
        EXPECT_TRUE(IsEmptyStore(first));
        ++refused;
        return;
    }
    // Starts full, so a loader that appended instead of replacing would make the second store
    // differ.
    TList loaded = list;
    ASSERT_TRUE(load(first, loaded)) << "a saved list is refused by its loader";
    CMemorySettings second;
    ASSERT_TRUE(save(second, loaded));
    EXPECT_TRUE(SameStore(first, second));
}

TEST(ListSaverCheck, Markers)
{
    std::mt19937_64 rng(1);
    int refused = 0;
    for (int round = 0; round < Rounds && !HasFatalFailure(); ++round) {
        std::vector<CMarkerCore> markers(rng() % 5);
        for (CMarkerCore& m : markers) {
            // Short words are only "w", "ww" or "www", so four of them in a list include a repeat.
            m.m_strWord = rng() % 10 ? std::u16string(1 + rng() % 3, u'w') : Text(rng, ov::MaxMarkerWordUnits);
            m.m_strTitle = Text(rng, ov::MaxMarkerTitleUnits);
            m.m_nColor = rng() % 10 ? uint8_t('0' + rng() % 10) : uint8_t(rng());
            m.m_nFlags = uint8_t(rng());
        }
        CheckSaver(markers, ov::SaveMarkers, ov::LoadMarkers, refused);
    }
    EXPECT_GT(refused, Rounds / 20);
    EXPECT_LT(refused, Rounds - Rounds / 20);
}

TEST(ListSaverCheck, BatchList)
{
    std::mt19937_64 rng(2);
    int refused = 0;
    for (int round = 0; round < Rounds && !HasFatalFailure(); ++round) {
        std::vector<CFindReplacePair> items(rng() % 5);
        for (CFindReplacePair& item : items) {
            item.m_strFind = Text(rng, rng() % 4 ? 5 : ov::MaxBatchTextUnits);
            item.m_strReplace = Text(rng, 5);
            item.m_strTitle = Text(rng, ov::MaxBatchTitleUnits);
            // ANDing two draws sets a bit one time in four; the OR keeps FindFlagLinkedFile at one
            // in two.
            item.m_nFlags = rng() & (rng() | FindFlagLinkedFile);
        }
        CheckSaver(items, ov::SaveBatchList, ov::LoadBatchList, refused);
    }
    EXPECT_EQ(refused, 0);  // every batch list has a storable form
}

TEST(ListSaverCheck, AIPrompts)
{
    std::mt19937_64 rng(3);
    int refused = 0;
    for (int round = 0; round < Rounds && !HasFatalFailure(); ++round) {
        // Used for one list in twenty, so 1024 and 1025 entries each come up about 50 times in
        // 5000 rounds and the test stays quick.
        const size_t sizes[] = {0, 1, 3, 1024, 1025};
        std::vector<CAIItemCore> prompts(rng() % 20 ? rng() % 4 : sizes[rng() % 5]);
        for (CAIItemCore& p : prompts) {
            p.m_strName = Text(rng, 5);
            p.m_strPrompt = Text(rng, 5);
            p.m_nFlags = uint32_t(rng());
            p.m_nMaxTokens = int32_t(rng());
            p.m_nTemperature = int32_t(rng());
            p.m_nImageSize = int32_t(rng());
            p.m_nFlags2 = int32_t(rng());
        }
        CheckSaver(prompts, ov::SaveAIPrompts, ov::LoadAIPrompts, refused);
    }
    EXPECT_GT(refused, 0);
}

TEST(ListSaverCheck, SnipList)
{
    std::mt19937_64 rng(4);
    int refused = 0;
    // CheckSaver calls its loader with two arguments, so the third is bound here.
    auto load = [](const ov::ISettingsStore& store, std::vector<CSnipData>& snips) {
        return ov::LoadSnipList(store, snips, false);
    };
    for (int round = 0; round < Rounds && !HasFatalFailure(); ++round) {
        std::vector<CSnipData> snips(rng() % 50 ? rng() % 5 : 1024 + rng() % 2);
        int64_t next = 0;
        for (CSnipData& s : snips) {
            s.m_strTitle = Text(rng, 5);
            // The random 0 or 1 taken off the limit lets the pair case end exactly at it as well
            // as one unit past it.
            s.m_strText = rng() % 4 ? Text(rng, 5) : Text(rng, ov::SnipTextUnitsLimit - rng() % 2);
            s.m_strIconPath = u"/icon";
            // Mostly rising, unique serials; one in eight is -1, 0 or 1, which gives negative
            // serials and duplicates.
            s.m_nSerial = rng() % 8 ? next++ : int64_t(rng() % 3) - 1;
            s.m_nIcon = int32_t(rng() % 3 ? rng() % 40 : rng());
            s.m_nFlags = uint32_t(rng());
        }
        CheckSaver(snips, ov::SaveSnipList, load, refused);
    }
    EXPECT_GT(refused, Rounds / 20);
    EXPECT_LT(refused, Rounds - Rounds / 20);
}

TEST(ListSaverCheck, SnippetsTree)
{
    std::mt19937_64 rng(5);
    int refused = 0;
    // Four well-formed UTF-8 texts, then a byte that UTF-8 never uses and a three-byte sequence
    // cut after two. All four texts of a node are well formed in 16 of 81 draws.
    const std::string texts[] = {"", "a", "\xC3\xA9t\xE2\x82\xAC", "\xF0\x9F\x98\x80", "bad\xFF", "cut\xE2\x82"};
    for (int round = 0; round < Rounds && !HasFatalFailure(); ++round) {
        std::vector<CSnippetData> nodes(rng() % 8);
        int level = 0;
        for (CSnippetData& n : nodes) {
            // Usually a step of at most one, held within 1 to 64; one in twelve is any byte. After
            // a stray 200 the next usual step gives 64.
            level = rng() % 12 ? std::max(1, std::min(64, level + int(rng() % 3) - 1)) : int(rng() % 256);
            n.m_nLevel = uint8_t(level);
            n.m_strTitle = texts[rng() % 6];
            n.m_strText = texts[rng() % 6];
            n.m_strTrigger = texts[rng() % 6];
            n.m_strConfigEdit = texts[rng() % 6];
            n.m_nFlags = uint32_t(rng());
            // Only four serials exist, so five or more nodes must share one.
            n.m_nSerial = uint32_t(rng() % 4);
            n.m_nShortcutKey = uint16_t(rng());
        }
        CheckSaver(nodes, ov::SaveSnippetsTree, ov::LoadSnippetsTree, refused);
    }
    EXPECT_GT(refused, Rounds / 20);
    EXPECT_LT(refused, Rounds - Rounds / 20);
}

}  // namespace
