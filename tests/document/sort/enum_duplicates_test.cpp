// The walk of the duplicate passes: every line item or selection item reaches exactly one
// worker, counts are summed, and a walk that cannot start fails without running anything.

#include "core/document/enum_map_view.h"
#include "core/document/sort/delete_duplicates.h"
#include "core/document/sort/hash_lines.h"
#include "core/document/sort/key_pass.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/runtime/lines/sel.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The walk's worker type for MarkEven. It adds no state of its own: the block bounds and the count
// that MarkEven uses come from CParallelSlot, so Initialize has nothing to prepare and reports
// success with 0.
struct CMarkSlot : CParallelSlot {
    ov::HRESULT Initialize(CDocCore*, CThreadDataDD*) { return 0; }
};

/// Marks the lines of even length among its items (lines, or the lines of the selection
/// items) and counts how often each line was visited.
class CMarkDoc : public CTestDoc {
public:
    // One counter per line of the whole document, indexed by document line and not by offset into
    // the range, so a visit outside the range also shows. The counters are atomic because a faulty
    // walk could hand one line to two workers at once. A test allocates them, zeroed, before it
    // starts the walk.
    std::unique_ptr<std::atomic<int>[]> visits;

    // Returns 0 if this worker marked at least one line and 1 if it marked none.
    int32_t MarkEven(CThreadDataDD* data, CMarkSlot* slot)
    {
        // The first block is already in the slot when the worker starts, so the loop handles it
        // before it claims another.
        int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
        int32_t status = 1;
        do {
            for (int64_t k = first; k < end; ++k) {
                // Selections are kept bottom first while k counts from the top, so the index is
                // mirrored: with 3 selections, k = 0 reads entry 2, the topmost one.
                const int64_t y =
                    data->SelItems() ? (*data->m_pSels)[data->m_pSels->size() - 1 - size_t(k)].m_nStartLine : k;
                visits[size_t(y)].fetch_add(1);
                // An empty line has length 0 and counts as even, so it is marked too.
                if (GetLineLength(y, true) % 2 == 0) {
                    data->m_pDelete[y - data->m_nStart] = 1;
                    ++slot->nCount;
                    status = 0;
                }
            }
        } while (ClaimNextBlock(*data, first, end));
        // ClaimNextBlock replaced both bounds before each further round; the status covers all the
        // blocks this worker took.
        return status;
    }
};

constexpr auto Walk = &EnumLinesForDuplicates<CMarkSlot, &CMarkDoc::MarkEven, CThreadDataDD>;

TEST(EnumLinesForDuplicates, EveryItemReachesOneWorker)
{
    // The fixed seed gives the same line lengths, 0 to 8 characters, in every run.
    std::mt19937 rng(17);
    for (const int slots : {1, 4, 15}) {
        for (const bool sels : {false, true}) {
            SCOPED_TRACE(::testing::Message() << slots << " workers, selections " << sels);
            CMarkDoc doc;
            const int64_t n = 20'000;
            std::vector<std::u16string> lines;
            for (int64_t i = 0; i < n; ++i)
                lines.push_back(std::u16string(rng() % 9, u'x'));
            doc.AppendLines(lines);
            doc.visits = std::make_unique<std::atomic<int>[]>(size_t(doc.GetLineCount()));
            // A hundred lines at either end stay outside the range, so a walk that oversteps its
            // bounds leaves a visit count where 0 is expected.
            const int64_t first = 100, end = n - 100;
            std::vector<CSel> selections;
            // One selection on every third line of the range, kept bottom first.
            for (int64_t y = end - 1; y >= first; --y)
                if (y % 3 == 0)
                    selections.push_back(CSel{y, y, y, 0, 1, 1, 0});
            // Holds marks for the range only, 19,800 bytes, which is why m_nStart must equal first
            // below.
            std::vector<uint8_t> marks(size_t(end - first), 0);
            CThreadDataDD data;
            data.m_nFirst = first;
            data.m_nEnd = end;
            data.m_nStart = first;
            data.m_pDelete = marks.data();
            // A null list makes the items the lines themselves; otherwise the items are the
            // entries of the list.
            data.m_pSels = sels ? &selections : nullptr;
            data.nForceSlots = slots;
            data.nMinLinesForTest = 50;
            int64_t sum = 0;
            int32_t most = 0;
            ASSERT_EQ(Walk(&doc, data, &sum, 0, &most), 0);
            EXPECT_EQ(most, slots);
            // The walk must hand the caller's range back unchanged, although the workers claim
            // their blocks through the same data.
            EXPECT_EQ(data.m_nFirst, first);
            EXPECT_EQ(data.m_nEnd, end);
            int64_t expected = 0;
            for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
                const bool item = y >= first && y < end && (!sels || y % 3 == 0);
                ASSERT_EQ(doc.visits[size_t(y)].load(), item ? 1 : 0) << "line " << y;
                const bool even = item && lines[size_t(y)].size() % 2 == 0;
                if (y >= first && y < end) {
                    ASSERT_EQ(marks[size_t(y - first)], even ? 1 : 0) << "line " << y;
                }
                expected += even;
            }
            EXPECT_EQ(sum, expected);
        }
    }
}

TEST(EnumLinesForDuplicates, NothingToDoAndAWalkThatCannotStart)
{
    CMarkDoc doc;
    doc.AppendLines({u"a", u"bb", u"c"});
    doc.visits = std::make_unique<std::atomic<int>[]>(4);
    std::vector<uint8_t> marks(4, 0);
    std::vector<CSel> none;
    for (const bool sels : {false, true}) {
        CThreadDataDD data;
        data.m_nFirst = 0;
        // The two empty cases differ: without selections the range is empty, while with them the
        // range has three lines but the list has no entries. Both must give 1.
        data.m_nEnd = sels ? 3 : 0;
        data.m_pDelete = marks.data();
        data.m_pSels = sels ? &none : nullptr;
        EXPECT_EQ(Walk(&doc, data, nullptr, 0, nullptr), 1) << "empty, selections " << sels;
        // A second enumeration of the document is refused: the walk fails, nothing runs.
        CEnumMapView outer(&doc, 0, 3);
        int64_t a = 0, b = 0;
        // The outer enumeration has to stay alive during the second walk to block it. It ends with
        // the loop body, so the next round can start its own.
        ASSERT_GE(outer.Init(a, b), 0);
        // Gives the line case real items, so a walk that ran despite the refusal would show in the
        // visit counts. The selection list is still empty, yet the result is now the failure and
        // not 1.
        data.m_nEnd = 3;
        EXPECT_EQ(Walk(&doc, data, nullptr, 0, nullptr), static_cast<ov::HRESULT>(0x80004005u));
    }
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(doc.visits[size_t(y)].load(), 0);
    EXPECT_EQ(marks, std::vector<uint8_t>(4, 0));
}

TEST(EnumLinesForDuplicates, HashingWorkersGiveTheHashesOfTheKeyTexts)
{
    // The walk's hashing workers against the key texts written plainly: the same records
    // for whole lines, lower-cased lines and selections, on 1 and 7 workers, and the same as
    // the hashing pass gives.
    std::mt19937 rng(23);
    CTestDoc doc;
    std::vector<std::u16string> lines;
    for (int i = 0; i < 5000; ++i) {
        std::u16string line;
        for (int k = int(rng() % 6); k > 0; --k)
            line += char16_t(u"aAbB, "[rng() % 6]);
        lines.push_back(line);
    }
    doc.AppendLines(lines);
    const int64_t first = 10, end = 4990;
    std::vector<CSel> selections;
    // Every second line from 4989 down to 11, bottom first, with columns 1 up to but not including
    // 3 selected.
    for (int64_t y = end - 1; y >= first; y -= 2)
        selections.push_back(CSel{y, y, y, 1, 3, 3, 0});
    for (const bool sels : {false, true}) {
        for (const bool lower : {false, true}) {
            for (const int slots : {1, 7}) {
                SCOPED_TRACE(::testing::Message() << "selections " << sels << " lower " << lower << " workers " << slots);
                CHashKeyRules rules;
                // The single column -1 makes the whole text of the item the key.
                rules.columns = {-1};
                rules.lower = lower;
                // Records are kept per item, not per line, so the selection runs need only 2,490
                // of them.
                const size_t n = sels ? selections.size() : size_t(end - first);
                std::vector<HASH_INFO256> expected(n), got(n), pass(n);
                for (size_t k = 0; k < n; ++k) {
                    const int64_t y = sels ? selections[n - 1 - k].m_nStartLine : first + int64_t(k);
                    std::u16string key = lines[size_t(y)];
                    if (lower)
                        for (char16_t& c : key)
                            if (c >= u'A' && c <= u'Z')
                                c = char16_t(c + 32);
                    // Cuts the key to the selected columns: "aBb," gives "Bb", "ab" gives "b", and
                    // a line of one character gives an empty key.
                    if (sels && !key.empty())
                        key = key.size() > 1 ? key.substr(1, std::min<size_t>(key.size(), 3) - 1) : u"";
                    unsigned char digest[32];
                    // The length is in bytes, two for each UTF-16 unit. An empty key is still
                    // hashed, from a valid pointer with length 0.
                    ov::scalar::sha256_DontCareByteOrder(reinterpret_cast<const unsigned char*>(key.empty() ? u"" : key.data()),
                                                         unsigned(key.size() * 2), digest);
                    std::memcpy(expected[k].w, digest, 32);
                    expected[k].line = y;
                }
                ASSERT_GE(HashLinesPass(&doc, pass.data(), nullptr, rules, first, end, sels ? &selections : nullptr,
                                        false, nullptr),
                          0);
                CThreadDataDD data;
                data.m_nFirst = first;
                data.m_nEnd = end;
                data.m_nStart = first;
                data.m_pSels = sels ? &selections : nullptr;
                data.m_pHash = got.data();
                data.m_pHashRules = &rules;
                data.nForceSlots = slots;
                data.nMinLinesForTest = 64;
                ASSERT_EQ((EnumLinesForDuplicates<CThreadUniqueDataDD<HASH_INFO256>, &CDocCore::ThreadDeleteDuplicate1>(
                              &doc, data, nullptr, 0, nullptr)),
                          0);
                for (size_t k = 0; k < n; ++k) {
                    ASSERT_EQ(std::memcmp(got[k].w, expected[k].w, sizeof got[k].w), 0) << "item " << k;
                    ASSERT_EQ(got[k].skip, expected[k].skip) << "item " << k;
                    ASSERT_EQ(got[k].line, expected[k].line) << "item " << k;
                    ASSERT_EQ(std::memcmp(pass[k].w, expected[k].w, sizeof pass[k].w), 0) << "item " << k;
                    ASSERT_EQ(pass[k].line, expected[k].line) << "item " << k;
                }
            }
        }
    }
}

TEST(EnumLinesForDuplicates, AnUnreadableLineFailsTheHashingWorkers)
{
    // A line whose stored text cannot be had fails the walk with the read's status; it is
    // never hashed as an empty line.
    CTestDoc doc;
    doc.AppendLines({u"a", u"b", u"", u"c"});
    CStrLine* rec = doc.RecordAt(1);
    const auto text = rec->m_pText;
    const auto stored = rec->m_cbStored;
    rec->m_pText = nullptr;
    rec->m_cbStored = 1;
    CHashKeyRules rules;
    rules.columns = {-1};
    std::vector<HASH_INFO256> got(4);
    CThreadDataDD data;
    data.m_nFirst = 0;
    data.m_nEnd = 4;
    data.m_pHash = got.data();
    data.m_pHashRules = &rules;
    const ov::HRESULT status = EnumLinesForDuplicates<CThreadUniqueDataDD<HASH_INFO256>, &CDocCore::ThreadDeleteDuplicate1>(
        &doc, data, nullptr, 0, nullptr);
    // The record gets its own text back before the checks and before the document is destroyed.
    rec->m_pText = text;
    rec->m_cbStored = stored;
    EXPECT_EQ(status, E_KEY_READ_FAULT);
    // The failure must also be left in the shared data, not only in the returned status.
    EXPECT_TRUE(data.Aborted());
}

}  // namespace
