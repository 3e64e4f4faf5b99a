// The duplicate search over line hashes against a map of hash -> lines: seeded arrays of
// many sizes with many equal hashes, hashes that agree in their first word only, records
// out of line order and arrays that are all skipped; with and without include-all, marking
// and bookmarking; the bucket and big-bucket thresholds lowered so that every path runs on
// small inputs.

#include "core/document/sort/duplicate_hashes.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <array>
#include <map>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Hash = std::array<uint64_t, 4>;

/// The lines the search must mark, as a sorted list.
std::vector<int64_t> ModelMarks(const std::vector<HASH_INFO256>& records, bool includeAll)
{
    std::map<Hash, std::vector<int64_t>> groups;
    for (const HASH_INFO256& r : records)
        if (!(r.skip & 1))
            groups[{r.w[0], r.w[1], r.w[2], r.w[3]}].push_back(r.line);
    std::vector<int64_t> marks;
    for (auto& [hash, lines] : groups) {
        if (lines.size() < 2)
            continue;
        std::sort(lines.begin(), lines.end());
        marks.insert(marks.end(), lines.begin() + (includeAll ? 0 : 1), lines.end());
    }
    std::sort(marks.begin(), marks.end());
    return marks;
}

struct CArrayShape {
    int64_t n;
    uint32_t distinct;  // hashes to choose from
    bool sharedFirstWord;  // hashes that differ only after their first word
    bool shuffledLines;
    int skipEvery;  // 0: none skipped; 1: all skipped
};

std::vector<HASH_INFO256> MakeRecords(std::mt19937_64& rng, const CArrayShape& shape)
{
    std::vector<Hash> pool(shape.distinct);
    for (Hash& h : pool) {
        h = {rng(), rng(), rng(), rng()};
        if (shape.sharedFirstWord)
            h[0] = rng() % 3;  // few first words: equal packed keys, different hashes
    }
    std::vector<int64_t> lines(static_cast<size_t>(shape.n));
    std::iota(lines.begin(), lines.end(), 0);
    if (shape.shuffledLines)
        std::shuffle(lines.begin(), lines.end(), rng);
    std::vector<HASH_INFO256> records(static_cast<size_t>(shape.n));
    for (int64_t i = 0; i < shape.n; ++i) {
        const Hash& h = pool[rng() % pool.size()];
        HASH_INFO256& r = records[size_t(i)];
        std::copy(h.begin(), h.end(), r.w);
        r.line = lines[size_t(i)];
        r.skip = shape.skipEvery && int64_t(rng() % uint64_t(shape.skipEvery)) == 0 ? 1 : 0;
    }
    return records;
}

TEST(FindDuplicateHashes, ModelOfSeededArrays)
{
    std::mt19937_64 rng(2026);
    std::vector<uint8_t> marks;
    for (int round = 0; round < 5000; ++round) {
        CArrayShape shape{};
        shape.n = round % 500 == 7 ? int64_t(50000 + rng() % 250001) : int64_t(rng() % 3000);
        if (round == 1)
            shape.n = 300000;
        shape.distinct = uint32_t(1 + rng() % std::max<uint64_t>(uint64_t(shape.n) / (1 + rng() % 8), 1));
        shape.sharedFirstWord = rng() % 4 == 0;
        shape.shuffledLines = rng() % 2 == 0;
        shape.skipEvery = round % 97 == 3 ? 1 : rng() % 3 == 0 ? int(2 + rng() % 5) : 0;
        const bool includeAll = rng() % 2;
        const bool bookmark = shape.n <= 3000 && rng() % 3 == 0;
        CDuplicateSearchTuning tuning;
        switch (rng() % 3) {
        case 0:
            break;
        case 1:  // many buckets on small inputs
            tuning.nBucketsFrom = 64;
            tuning.nBucketShift = 3;
            break;
        default:  // one bucket, sorted (shared first words also make big sorted buckets beside
                  // small ones in the bucketed rounds)
            tuning.nBucketsFrom = INT64_MAX;
            tuning.nBigBucketFrom = 1;
            break;
        }
        std::ostringstream log;
        log << "round " << round << " n " << shape.n << " distinct " << shape.distinct << " shared "
            << shape.sharedFirstWord << " shuffled " << shape.shuffledLines << " skip " << shape.skipEvery
            << " includeAll " << includeAll << " bookmark " << bookmark << " buckets from " << tuning.nBucketsFrom
            << " big from " << tuning.nBigBucketFrom;
        const std::vector<HASH_INFO256> records = MakeRecords(rng, shape);
        const std::vector<int64_t> want = ModelMarks(records, includeAll);

        CDuplicateSearch search;
        search.pRecords = records.data();
        search.nRecords = shape.n;
        search.bIncludeAll = includeAll;
        search.tuning = tuning;
        std::unique_ptr<CTestDoc> doc;
        if (bookmark) {
            doc = std::make_unique<CTestDoc>();
            AppendTestLines(*doc, std::vector<std::u16string>(size_t(shape.n) + 1));
            search.bBookmark = true;
            search.pDoc = doc.get();
        } else {
            marks.assign(size_t(shape.n), 0);
            search.pMarks = marks.data();
        }
        ASSERT_EQ(FindDuplicateHashes(search), 0) << log.str();
        ASSERT_EQ(search.nFound, int64_t(want.size())) << log.str();
        std::vector<int64_t> got;
        for (int64_t y = 0; y < shape.n; ++y) {
            const bool marked = bookmark ? (doc->RecordAt(y)->m_byFlags & LINE_BOOKMARK) != 0 : marks[size_t(y)] != 0;
            if (marked)
                got.push_back(y);
        }
        ASSERT_EQ(got, want) << log.str();
        if (bookmark) {
            ASSERT_EQ(search.nBookmarked.load(), int64_t(want.size())) << log.str();
        }
    }
}

TEST(FindDuplicateHashes, EdgeCases)
{
    auto record = [](uint64_t w0, uint64_t w3, int64_t line, uint8_t skip = 0) {
        return HASH_INFO256{{w0, 1, 2, w3}, line, skip};
    };
    struct CCase {
        const char* name;
        std::vector<HASH_INFO256> records;
        bool includeAll;
        int64_t found;
    } const cases[] = {
        {"none", {}, false, 0},
        {"one", {record(1, 1, 0)}, false, 0},
        {"first_word_shared_only", {record(5, 1, 0), record(5, 2, 1)}, false, 0},
        {"four_equal", {record(5, 1, 3), record(5, 1, 1), record(5, 1, 0), record(5, 1, 2)}, false, 3},
        {"four_equal_include_all", {record(5, 1, 3), record(5, 1, 1), record(5, 1, 0), record(5, 1, 2)}, true, 4},
        {"all_skipped", {record(5, 1, 0, 1), record(5, 1, 1, 1), record(5, 1, 2, 1)}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> marks(8, 0);
        CDuplicateSearch search;
        search.pRecords = c.records.data();
        search.nRecords = int64_t(c.records.size());
        search.bIncludeAll = c.includeAll;
        search.pMarks = marks.data();
        ASSERT_EQ(FindDuplicateHashes(search), 0);
        EXPECT_EQ(search.nFound, c.found);
        if (std::string(c.name) == "four_equal") {
            EXPECT_EQ(marks, (std::vector<uint8_t>{0, 1, 1, 1, 0, 0, 0, 0}));  // the lowest line stays
        }
    }
    // Bookmarking lines that are bookmarked already counts them and adds no bookmark.
    CTestDoc doc;
    AppendTestLines(doc, {u"a", u"a", u"b"});
    for (int64_t y = 0; y < 2; ++y)
        doc.RecordAt(y)->m_byFlags |= LINE_BOOKMARK;
    const std::vector<HASH_INFO256> pair{record(9, 9, 0), record(9, 9, 1)};
    CDuplicateSearch search;
    search.pRecords = pair.data();
    search.nRecords = 2;
    search.bIncludeAll = true;
    search.bBookmark = true;
    search.pDoc = &doc;
    ASSERT_EQ(FindDuplicateHashesOnPool(search), 0);
    EXPECT_EQ(search.nFound, 2);
    EXPECT_EQ(search.nBookmarked.load(), 0);
}

// Memory running out in a participant, while it makes its table, ends the search with out
// of memory (the process goes on), and the count is not written.
TEST(FindDuplicateHashes, NoMemoryForTheTablesMarksNothing)
{
    std::mt19937_64 rng(5);
    const std::vector<HASH_INFO256> records = MakeRecords(rng, CArrayShape{20000, 300, false, true, 0});
    std::vector<uint8_t> marks(records.size(), 0);
    CDuplicateSearch search;
    search.pRecords = records.data();
    search.nRecords = int64_t(records.size());
    search.pMarks = marks.data();
    search.nFound = -5;
    search.tuning.bFailTables = true;
    EXPECT_EQ(FindDuplicateHashes(search), static_cast<ov::HRESULT>(0x8007000Eu));
    EXPECT_EQ(search.nFound, -5);
    EXPECT_EQ(std::count(marks.begin(), marks.end(), 1), 0);
}

}  // namespace
