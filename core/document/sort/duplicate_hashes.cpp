// The duplicate search over line hashes: count, prefix sums and scatter of packed values
// into buckets by the top hash bits, a sort of the very large buckets, then one pass per
// bucket that finds the groups of equal hashes and marks their lines.
#include "core/document/sort/duplicate_hashes.h"

#include "core/document/doc_core.h"
#include "core/document/workpool/async_task.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/runtime/psort/parallel_sort_impl.h"
#include "core/runtime/psort/team.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <new>
#include <thread>
#include <vector>

// Turns an array of line hashes into marks for repeated lines. FindDuplicateHashesOnPool runs
// FindDuplicateHashes as a task, and that calls CSearch::Run, which packs each unskipped record
// into one 64-bit value, spreads the values over buckets and hands each bucket to GroupByTable or
// GroupSorted. Equal hashes share a bucket, so buckets can be worked on in parallel, and both
// groupers confirm a match on all 256 bits before Mark is called. The stages of Run build on one
// another: counts become write offsets, and big buckets must be sorted before they are grouped.
// Running out of memory comes out as a status.
template void ParallelSortDetail::ParallelQuickSort<uint64_t, std::less<uint64_t>>(uint64_t*, uint64_t,
                                                                                    std::less<uint64_t>, uint64_t);

namespace {

constexpr ov::HRESULT E_NO_MEMORY = static_cast<ov::HRESULT>(0x8007000Eu);

/// One slot of a participant's table: the packed key, the value's position in its bucket
/// plus 1 (0: empty), and whether the group's first record was marked.
struct CSlot {
    uint64_t key;
    // 32 bits are enough because only buckets below bigFrom, itself at most 0x10000000, come to a
    // table.
    uint32_t position;
    uint8_t marked;
};

int BitLength(uint64_t v) { return v ? 64 - std::countl_zero(v) : 0; }

bool SameHash(const HASH_INFO256& a, const HASH_INFO256& b)
{
    return a.w[0] == b.w[0] && a.w[1] == b.w[1] && a.w[2] == b.w[2] && a.w[3] == b.w[3];
}

/// The search's shared working state.
struct CSearch {
    CDuplicateSearch& s;
    int bucketBits = 0;
    int recordBits = 1;
    uint64_t recordMask = 1;
    std::vector<uint64_t> starts;  // 2^I + 1 offsets into values
    // Each value holds the record index in its low recordBits bits and hash bits above them, so
    // comparing two values compares hash bits first.
    std::vector<uint64_t> values;
    uint64_t bigFrom = 0;
    std::vector<std::vector<CSlot>> tables;
    std::atomic<int64_t> found{0};
    std::atomic<int64_t> marksSet{0};

    explicit CSearch(CDuplicateSearch& search) : s(search) {}

    const HASH_INFO256& Record(uint64_t value) const { return s.pRecords[value & recordMask]; }

    /// Marks a line; returns 1 (every marking counts).
    int64_t Mark(int64_t line)
    {
        const int64_t failAfter = s.tuning.nFailAfterMarks;
        // The counter moves only when a limit is set. With a limit of 2 the first two marks read 0
        // and 1 and go through; the third reads 2 and raises before it marks anything.
        if (failAfter >= 0 && marksSet.fetch_add(1, std::memory_order_relaxed) >= failAfter)
            ov::RaiseNoMemory();
        if (s.bBookmark) {
            // The bit is set by an atomic or: a line counts once, only when this set it.
            std::atomic_ref<uint8_t> flags(s.pDoc->RecordAt(line)->m_byFlags);
            if (!(flags.fetch_or(LINE_BOOKMARK, std::memory_order_relaxed) & LINE_BOOKMARK))
                s.nBookmarked.fetch_add(1, std::memory_order_relaxed);
        } else {
            s.pMarks[line] = 1;
        }
        return 1;
    }

    /// A bucket of fewer than bigFrom values, through the participant's table.
    int64_t GroupByTable(const uint64_t* v, uint64_t m, std::vector<CSlot>& table)
    {
        // A power of two lets g - 1 wrap the probe, and at least 2 * m slots leave half of them
        // empty, so the probe loop always ends. For m = 5 that is 16 slots.
        const uint64_t g = std::bit_ceil(2 * m);
        // The table may still hold entries of the participant's previous bucket; only the g slots
        // used here are cleared.
        std::fill(table.begin(), table.begin() + ptrdiff_t(g), CSlot{0, 0, 0});
        int64_t marked = 0;
        for (uint64_t i = 0; i < m; ++i) {
            const uint64_t key = v[i] >> recordBits;
            const HASH_INFO256& rec = Record(v[i]);
            for (uint64_t slot = key & (g - 1);; slot = (slot + 1) & (g - 1)) {
                CSlot& e = table[slot];
                if (!e.position) {
                    e = {key, uint32_t(i + 1), 0};
                    break;
                }
                // A different key, or an equal packed key with a different full hash, moves the
                // probe on to the next slot.
                if (e.key != key)
                    continue;
                const HASH_INFO256& held = Record(v[e.position - 1]);
                if (!SameHash(held, rec))
                    continue;
                if (s.bIncludeAll) {
                    // The first record of a group is held unmarked until a second turns up; the
                    // flag keeps a third from marking and counting it again.
                    if (!e.marked) {
                        marked += Mark(held.line);
                        e.marked = 1;
                    }
                    marked += Mark(rec.line);
                } else if (rec.line < held.line) {
                    marked += Mark(held.line);
                    e.position = uint32_t(i + 1);
                } else {
                    marked += Mark(rec.line);
                }
                break;
            }
        }
        return marked;
    }

    /// One group of records with equal hashes.
    int64_t MarkGroup(const uint64_t* v, uint64_t count)
    {
        int64_t marked = 0;
        if (s.bIncludeAll) {
            for (uint64_t k = 0; k < count; ++k)
                marked += Mark(Record(v[k]).line);
            return marked;
        }
        // Values of a group stand in order of record index, which need not be line order, so the
        // smallest line is looked for.
        uint64_t survivor = 0;
        for (uint64_t k = 1; k < count; ++k)
            if (Record(v[k]).line < Record(v[survivor]).line)
                survivor = k;
        for (uint64_t k = 0; k < count; ++k)
            if (k != survivor)
                marked += Mark(Record(v[k]).line);
        return marked;
    }

    /// A sorted bucket: runs of equal packed keys, split by their full hashes.
    int64_t GroupSorted(uint64_t* v, uint64_t m)
    {
        // Needs v in ascending order, since only neighbours are compared.
        int64_t marked = 0;
        for (uint64_t a = 0; a < m;) {
            uint64_t b = a + 1;
            while (b < m && ((v[b] ^ v[a]) >> recordBits) == 0)
                ++b;
            if (b - a >= 2) {
                bool one = true;
                for (uint64_t k = a + 1; k < b && one; ++k)
                    one = SameHash(Record(v[k]), Record(v[a]));
                if (one) {
                    marked += MarkGroup(v + a, b - a);
                } else {
                    // Records of different full hashes lie mixed within this run; ordering by all
                    // four words brings each hash's records together.
                    std::sort(v + a, v + b, [&](uint64_t x, uint64_t y) {
                        const HASH_INFO256& p = Record(x);
                        const HASH_INFO256& q = Record(y);
                        for (int w = 0; w < 4; ++w)
                            if (p.w[w] != q.w[w])
                                return p.w[w] < q.w[w];
                        return x < y;
                    });
                    for (uint64_t c = a; c < b;) {
                        uint64_t d = c + 1;
                        while (d < b && SameHash(Record(v[d]), Record(v[c])))
                            ++d;
                        if (d - c >= 2)
                            marked += MarkGroup(v + c, d - c);
                        c = d;
                    }
                }
            }
            a = b;
        }
        return marked;
    }

    void Run()
    {
        const int64_t n = s.nRecords;
        const CDuplicateSearchTuning& t = s.tuning;
        // With the default tuning 65536 records give 65536 >> 14 = 4, so 3 bits and 8 buckets; one
        // record fewer stays in a single bucket.
        bucketBits = n < t.nBucketsFrom ? 0 : std::min(BitLength(uint64_t(n) >> t.nBucketShift), 12);
        recordBits = std::max(BitLength(uint64_t(n - 1)), 1);
        // More than 48 index bits would leave fewer than 16 hash bits in a value, so such a count
        // ends as out of memory.
        if (recordBits > 48)
            ov::RaiseNoMemory();
        recordMask = (uint64_t(1) << recordBits) - 1;
        const uint64_t buckets = uint64_t(1) << bucketBits;
        const int hardware = int(std::max(1u, std::thread::hardware_concurrency()));
        const int64_t slices = bucketBits == 0 ? 1 : 2 * int64_t(hardware);
        const int shift = 64 - bucketBits;
        // Without bucket bits shift is 64, which is undefined for a 64-bit value, so that case is
        // answered apart.
        auto bucketOf = [&](const HASH_INFO256& r) { return bucketBits ? r.w[0] >> shift : 0; };
        // Slice k ends where slice k + 1 starts, so no record is missed or taken twice: 10 records
        // in 4 slices start at 0, 2, 5 and 7.
        auto sliceFirst = [&](int64_t k) { return k * n / slices; };

        std::vector<uint64_t> counters(size_t(slices) * buckets, 0);
        ParallelSortDetail::ParallelFor(slices, int64_t(1), [&](int64_t k) {
            uint64_t* c = counters.data() + size_t(k) * buckets;
            for (int64_t i = sliceFirst(k); i < sliceFirst(k + 1); ++i)
                if (!(s.pRecords[i].skip & 1))
                    ++c[bucketOf(s.pRecords[i])];
        });
        starts.assign(size_t(buckets) + 1, 0);
        uint64_t total = 0;
        // Each count is replaced by the offset where that slice writes in that bucket. Counts 3
        // and 2 from two slices in bucket 0 give offsets 0 and 3, and bucket 1 starts at 5.
        for (uint64_t b = 0; b < buckets; ++b) {
            starts[b] = total;
            for (int64_t k = 0; k < slices; ++k) {
                uint64_t& c = counters[size_t(k) * buckets + b];
                const uint64_t count = c;
                c = total;
                total += count;
            }
        }
        starts[buckets] = total;
        if (total < 2)
            return;
        values.resize(total);
        // Slice bounds and skip test must match the counting pass. Each slice then fills exactly
        // its own ranges without a lock, and record indexes rise within a slice's range.
        ParallelSortDetail::ParallelFor(slices, int64_t(1), [&](int64_t k) {
            uint64_t* c = counters.data() + size_t(k) * buckets;
            for (int64_t i = sliceFirst(k); i < sliceFirst(k + 1); ++i) {
                const HASH_INFO256& r = s.pRecords[i];
                // The shift drops the top hash bits, which the bucket already implies, to fit more
                // of the hash. With 65536 records a value has 48 hash bits above a 16-bit index.
                if (!(r.skip & 1))
                    values[c[bucketOf(r)]++] = uint64_t(i) | ((r.w[0] << bucketBits) & ~recordMask);
            }
        });
        counters = {};
        bigFrom = std::min<uint64_t>(std::max<uint64_t>(total / 16, uint64_t(t.nBigBucketFrom)), 0x10000000);
        for (uint64_t b = 0; b < buckets; ++b) {
            uint64_t* v = values.data() + starts[b];
            const uint64_t m = starts[b + 1] - starts[b];
            // GroupSorted relies on this order. A bucket that holds a single hash throughout is
            // already ascending from the scatter and skips the sort.
            if (m >= bigFrom && !std::is_sorted(v, v + m))
                ParallelSortDetail::ParallelQuickSort(v, m, std::less<uint64_t>(), ParallelSortDetail::SortThreshold);
        }
        // A participant makes its own table, as large as its buckets need, inside its own
        // out-of-memory scope: when memory runs out there the search stops and the task
        // ends with out of memory (the caller discards the marks made so far).
        tables.resize(size_t(std::max(1, std::min(ParallelSortDetail::TeamThreads(), 1024))));
        // Workers report failure through this flag instead of throwing out of the parallel loop;
        // buckets begun after it is seen return at once.
        std::atomic<bool> stopped{false};
        ParallelSortDetail::ParallelForThread(
            int64_t(buckets), int64_t(1),
            [&](int64_t b, int member) {
                if (stopped.load(std::memory_order_relaxed))
                    return;
                uint64_t* v = values.data() + starts[size_t(b)];
                const uint64_t m = starts[size_t(b) + 1] - starts[size_t(b)];
                if (m < 2)
                    return;
                int64_t marked = 0;
                auto group = [&] {
                    if (m >= bigFrom) {
                        marked = GroupSorted(v, m);
                        return;
                    }
                    if (t.bFailTables)
                        ov::RaiseNoMemory();
                    // Chosen by participant, so it is used without a lock; it only grows and is
                    // kept for later buckets.
                    std::vector<CSlot>& table = tables[size_t(member)];
                    const uint64_t g = std::bit_ceil(2 * m);
                    if (table.size() < g)
                        table.resize(g);
                    marked = GroupByTable(v, m, table);
                };
                bool ok = false;
                try {
                    ok = ov::CallCatchNoMemory(group);
                } catch (const std::bad_alloc&) {
                    ok = false;
                }
                if (!ok) {
                    stopped.store(true, std::memory_order_relaxed);
                    return;
                }
                found.fetch_add(marked, std::memory_order_relaxed);
            },
            int(tables.size()));
        // Raised again after the loop, so that FindDuplicateHashes sees the failure and leaves
        // nFound alone.
        if (stopped.load())
            ov::RaiseNoMemory();
    }
};

}  // namespace

ov::HRESULT FindDuplicateHashes(CDuplicateSearch& search)
{
    // This also keeps a count of 0 away from Run, where n - 1 would wrap to 64 record bits and end
    // as out of memory.
    if (search.nRecords < 2) {
        search.nFound = 0;
        return 0;
    }
    CSearch work(search);
    auto run = [&] { work.Run(); };
    bool ok = false;
    try {
        ok = ov::CallCatchNoMemory(run);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok)
        return E_NO_MEMORY;
    // nFound is overwritten, while nBookmarked is only added to, so a reused search object keeps
    // its earlier bookmark count.
    search.nFound = work.found.load();
    return 0;
}

ov::HRESULT FindDuplicateHashesOnPool(CDuplicateSearch& search)
{
    try {
        ov::AsyncDetail::HANDLE task(ov::RunAsync([&search] { return FindDuplicateHashes(search); }));
        // The task holds search by reference, so the wait is repeated until the task is done; a
        // step that times out gives nothing up.
        while (!task.WaitFor(500'000'000)) {
        }
        return task.Get();
    } catch (const std::bad_alloc&) {
        return E_NO_MEMORY;
    }
}
