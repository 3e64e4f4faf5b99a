// The record loops of the sort: gather and scatter by an order, write-back over a range
// or over selected lines, the in-place reverse loops and the split CR/LF scan.
#include "core/document/sort/sort_order.h"

#include "core/document/doc_core.h"
#include "core/document/sort/sort_random.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/platform/no_memory.h"

#include <cstring>

namespace {

/// Records per claim of the gather and the scatter.
constexpr int64_t GatherBlock = 2048;
/// How far ahead the gather and the scatter fetch their random records.
constexpr int64_t PrefetchAhead = 16;

template <uint32_t Size>
inline void CopyRecord(char* dst, const char* src)
{
    // Size is a compile-time constant, so the copy can become a few fixed moves instead of a
    // library call per record. The two records must not overlap.
    std::memcpy(dst, src, Size);
}

template <uint32_t Size>
inline void SwapRecords(char* a, char* b)
{
    // Callers must pass two different records, since memcpy does not allow a record to be copied
    // onto itself. The shuffles skip j == i, and the reversal stops before the middle item.
    char tmp[Size];
    std::memcpy(tmp, a, Size);
    std::memcpy(a, b, Size);
    std::memcpy(b, tmp, Size);
}

template <uint32_t Size, class TIdx>
void GatherT(const CStrLineArray& array, char* buffer, const CSortItems& items, const TIdx* order,
             const CSortLoopTuning& tuning)
{
    // The reads are random: the record a few steps ahead is fetched while this one copies.
    SortForBlocks(items.count, GatherBlock, tuning, [&](int64_t a, int64_t b) {
        for (int64_t k = a; k < b; ++k) {
            // The look-ahead stops at the end of the claimed block, which also keeps it inside
            // order.
            if (k + PrefetchAhead < b)
                __builtin_prefetch(array.RecordAt(items.Line(int64_t(order[k + PrefetchAhead]))), 0);
            CopyRecord<Size>(buffer + uint64_t(k) * Size, array.RecordAt(items.Line(int64_t(order[k]))));
        }
    });
}

// Here the reads run in item order and the writes are random, so the destination is what gets
// prefetched, for writing. Continuing the gather example, lines now holding 9, 3, 7 with order {2,
// 0, 1} go to slots 2, 0, 1, and the buffer reads 3, 7, 9 again.
template <uint32_t Size, class TIdx>
void ScatterT(const CStrLineArray& array, char* buffer, const CSortItems& items, const TIdx* order,
              const CSortLoopTuning& tuning)
{
    // Blocks may run at once without locks only because order is a permutation: no two items share
    // a destination slot.
    SortForBlocks(items.count, GatherBlock, tuning, [&](int64_t a, int64_t b) {
        for (int64_t k = a; k < b; ++k) {
            if (k + PrefetchAhead < b)
                __builtin_prefetch(buffer + uint64_t(order[k + PrefetchAhead]) * Size, 1);
            CopyRecord<Size>(buffer + uint64_t(order[k]) * Size, array.RecordAt(items.Line(k)));
        }
    });
}

template <uint32_t Size>
void WriteItemsT(CStrLineArray& array, const char* buffer, const CSortItems& items, const CSortLoopTuning& tuning)
{
    // Both sides advance with k, so no prefetch is made and the claims are sized by thread count:
    // 1,000,000 records on 8 threads give claims of 7812. The lines must be distinct, or two
    // threads could write one record.
    SortForBlocks(items.count, SortLoopBlock(items.count, tuning), tuning, [&](int64_t a, int64_t b) {
        for (int64_t k = a; k < b; ++k)
            CopyRecord<Size>(array.RecordAt(items.Line(k)), buffer + uint64_t(k) * Size);
    });
}

template <uint32_t Size>
void ReverseItemsT(CStrLineArray& array, const CSortItems& items, const CSortLoopTuning& tuning)
{
    // Each swap settles two items, so half the count is enough: of 5 items, 0 and 4, then 1 and 3
    // trade places and item 2 stays. Blocks cannot collide, as each k below half has its own
    // partner in the upper half.
    const int64_t half = items.count / 2;
    SortForBlocks(half, SortLoopBlock(half, tuning), tuning, [&](int64_t a, int64_t b) {
        for (int64_t k = a; k < b; ++k)
            SwapRecords<Size>(array.RecordAt(items.Line(k)), array.RecordAt(items.Line(items.count - 1 - k)));
    });
}

void CopyPiece(char* dst, const char* src, uint64_t bytes, const CSortLoopTuning& tuning)
{
    // An empty piece returns before the pointer checks, so null pointers are accepted with zero
    // bytes.
    if (bytes == 0)
        return;
    if (!dst || !src || bytes > 0x0FFFFFFFFFFFFFFEull)
        ov::RaiseBadSize();
    // The thread count only decides whether the parallel copy is used; it is not handed on to it.
    const int threads = tuning.nThreads > 0 ? tuning.nThreads : g_nMaxThread;
    if (bytes >= tuning.cbParallelCopy && threads >= 2)
        memcpy_parallel(dst, src, bytes);
    else
        std::memcpy(dst, src, bytes);
}

}  // namespace

// The record size is chosen once here, so the inner loop carries no size test. The buffer must be
// laid out with the same size, array.RecordBytes().
template <class TIdx>
void SortDocGather(const CStrLineArray& array, char* buffer, const CSortItems& items, const TIdx* order,
                   const CSortLoopTuning& tuning)
{
    if (array.m_bSmall)
        GatherT<SmallRecordBytes>(array, buffer, items, order, tuning);
    else
        GatherT<FullRecordBytes>(array, buffer, items, order, tuning);
}

template <class TIdx>
void SortDocScatter(const CStrLineArray& array, char* buffer, const CSortItems& items, const TIdx* order,
                    const CSortLoopTuning& tuning)
{
    if (array.m_bSmall)
        ScatterT<SmallRecordBytes>(array, buffer, items, order, tuning);
    else
        ScatterT<FullRecordBytes>(array, buffer, items, order, tuning);
}

void CopyLineRecordsRange(CStrLineArray& array, int64_t first, int64_t last, const char* buffer,
                          const CSortLoopTuning& tuning)
{
    if (last <= first)
        return;
    const uint64_t size = array.RecordBytes();
    const int64_t perChunk = array.m_nLinesPerChunk;
    // Zero lines per chunk means that all records lie in the first chunk, so the range is one
    // contiguous piece and the divisions below are avoided.
    if (perChunk == 0) {
        if (array.m_apChunks.empty())
            ov::RaiseBadSize();
        CopyPiece(array.m_apChunks[0] + uint64_t(first) * size, buffer, uint64_t(last - first) * size, tuning);
        return;
    }
    // With 100 lines per chunk, lines [250, 520) give c1 = 2, s1 = 50, c2 = 5, s2 = 20: the pieces
    // are 50 records, two full chunks of 100, then 20, which makes 270.
    const int32_t c1 = int32_t(first / perChunk), c2 = int32_t(last / perChunk);
    const int64_t s1 = first % perChunk, s2 = last % perChunk;
    // The chunk is looked up only when a piece is really copied. For a range ending exactly at the
    // end of the last chunk, c2 is one past the table and must not be checked.
    auto chunk = [&](int32_t c) -> char* {
        if (c < 0 || size_t(c) >= array.m_apChunks.size() || !array.m_apChunks[size_t(c)])
            ov::RaiseBadSize();
        return array.m_apChunks[size_t(c)];
    };
    const int64_t firstPiece = c1 == c2 ? s2 - s1 : perChunk - s1;
    if (firstPiece > 0)
        CopyPiece(chunk(c1) + uint64_t(s1) * size, buffer, uint64_t(firstPiece) * size, tuning);
    if (c1 == c2)
        return;
    buffer += uint64_t(firstPiece) * size;
    for (int32_t c = c1 + 1; c <= c2; ++c) {
        const int64_t n = c == c2 ? s2 : perChunk;
        if (n == 0)
            break;  // a range ending at a chunk boundary never touches the next chunk
        CopyPiece(chunk(c), buffer, uint64_t(n) * size, tuning);
        buffer += uint64_t(n) * size;
    }
}

void SortDocWriteBack(CStrLineArray& array, const char* buffer, const CSortItems& items,
                      const CSortLoopTuning& tuning)
{
    // Consecutive lines can be copied in whole chunk pieces; selected lines may have gaps and are
    // written record by record.
    if (!items.lines) {
        CopyLineRecordsRange(array, items.first, items.first + items.count, buffer, tuning);
        return;
    }
    if (array.m_bSmall)
        WriteItemsT<SmallRecordBytes>(array, buffer, items, tuning);
    else
        WriteItemsT<FullRecordBytes>(array, buffer, items, tuning);
}

void SortDocReverseItems(CStrLineArray& array, const CSortItems& items, const CSortLoopTuning& tuning)
{
    if (items.count < 2)
        return;
    if (array.m_bSmall)
        ReverseItemsT<SmallRecordBytes>(array, items, tuning);
    else
        ReverseItemsT<FullRecordBytes>(array, items, tuning);
}

void SortDocReverseT(CStrLineArray& array, int64_t first, int64_t last, const CSortLoopTuning& tuning)
{
    SortDocReverseItems(array, CSortItems{first, last - first, nullptr}, tuning);
}

namespace {

/// Draws this many positions ahead and prefetches their records: the swaps are bound by
/// memory latency, the draws do not depend on the records.
constexpr int64_t ShuffleAhead = 16;

// Must make the same draws and swaps as SortShuffle for the same seed, because views are told
// where lines went by replaying that function on item numbers. Drawing early changes only when a
// number is made, not its place in the sequence.
template <uint32_t Size>
void ShuffleRecordsT(CStrLineArray& array, int64_t first, int64_t end, uint32_t seed)
{
    const int64_t count = end - first;
    if (count < 2)
        return;
    CSortRandom rng(seed);
    // Holds the draws for the next positions, position p in slot p % 16. At most 16 are pending,
    // so no unread draw is overwritten.
    int64_t ring[ShuffleAhead];
    int64_t drawn = 1;
    auto drawNext = [&] {
        const int64_t j = int64_t(rng.Bounded(uint64_t(drawn) + 1));
        ring[drawn % ShuffleAhead] = j;
        __builtin_prefetch(array.RecordAt(first + j), 1);
        ++drawn;
    };
    while (drawn < count && drawn < 1 + ShuffleAhead)
        drawNext();
    for (int64_t i = 1; i < count; ++i) {
        // The draw for i must be read before drawNext runs, which reuses this slot: at i = 1 the
        // next draw is for position 17, and 17 % 16 is also 1.
        const int64_t j = ring[i % ShuffleAhead];
        if (drawn < count)
            drawNext();
        if (j != i)
            SwapRecords<Size>(array.RecordAt(first + i), array.RecordAt(first + j));
    }
}

template <uint32_t Size, class TDraw>
void UnshuffleRecordsT(CStrLineArray& array, int64_t first, int64_t end, uint32_t seed)
{
    const int64_t count = end - first;
    if (count < 2)
        return;
    // The generator runs only forwards while the swaps must be undone from the last, so all draws
    // are kept. The allocation comes before the first swap, so a failure leaves the records as
    // they were.
    TDraw* draws = static_cast<TDraw*>(ov::AllocLargeBuf(uint64_t(count) * sizeof(TDraw)));
    CSortRandom rng(seed);
    for (int64_t i = 1; i < count; ++i)
        draws[i] = TDraw(rng.Bounded(uint64_t(i) + 1));
    // The swaps of the shuffle, last first.
    for (int64_t i = count - 1; i >= 1; --i) {
        // Position 0 has no draw and draws[0] is never set; the test keeps the look-ahead at index
        // 1 or above.
        if (i > ShuffleAhead)
            __builtin_prefetch(array.RecordAt(first + int64_t(draws[i - ShuffleAhead])), 1);
        const int64_t j = int64_t(draws[i]);
        if (j != i)
            SwapRecords<Size>(array.RecordAt(first + i), array.RecordAt(first + j));
    }
    ov::FreeLargeBuf(draws);
}

}  // namespace

void SortShuffleRecords(CStrLineArray& array, int64_t first, int64_t end, uint32_t seed)
{
    if (array.m_bSmall)
        ShuffleRecordsT<SmallRecordBytes>(array, first, end, seed);
    else
        ShuffleRecordsT<FullRecordBytes>(array, first, end, seed);
}

void SortUnshuffleRecords(CStrLineArray& array, int64_t first, int64_t end, uint32_t seed)
{
    // The largest draw is count - 1, so 32-bit entries suffice up to this count and halve the
    // memory: 4 MB instead of 8 MB for a million lines.
    const bool narrow = end - first <= 0xFFFFFFFFll;
    if (array.m_bSmall)
        narrow ? UnshuffleRecordsT<SmallRecordBytes, uint32_t>(array, first, end, seed)
               : UnshuffleRecordsT<SmallRecordBytes, uint64_t>(array, first, end, seed);
    else
        narrow ? UnshuffleRecordsT<FullRecordBytes, uint32_t>(array, first, end, seed)
               : UnshuffleRecordsT<FullRecordBytes, uint64_t>(array, first, end, seed);
}

// The outer list follows block order, so reading the blocks one after another gives all hits
// ascending. A pair lying across two blocks is reported once, by the block holding its CR line.
std::vector<std::vector<int64_t>> ScanSplitCrLf(CDocCore& doc, int64_t first, int64_t last,
                                                const CSortLoopTuning& tuning)
{
    std::vector<std::vector<int64_t>> hits;
    if (last < first)
        return hits;
    const int64_t blockLines = std::max<int64_t>(tuning.nCrLfBlock, 1);
    const int64_t blocks = (last - first) / blockLines + 1;
    hits.resize(size_t(blocks));
    auto scan = [&](int64_t b) {
        const int64_t from = first + b * blockLines;
        const int64_t to = std::min(from + blockLines - 1, last);
        // Each block appends only to its own list, and hits is sized beforehand, so the threads
        // need no lock.
        std::vector<int64_t>& list = hits[size_t(b)];
        const CStrLine* next = doc.RecordAt(from);
        for (int64_t j = from; j <= to; ++j) {
            const CStrLine* rec = next;
            // At j == last this reads the record after the range, so line last + 1 must exist.
            next = doc.RecordAt(j + 1);
            // Emptiness from the record itself: a length from stored bytes would take a
            // one-byte line of a file read in place for an empty one.
            if (rec->GetLineEnd() == LineEndCr && next->GetLineEnd() == LineEndLf && next->HasNoText())
                list.push_back(j);
        }
    };
    // Blocks go to the parallel loop with about sixteen claims per thread.
    CSortLoopTuning t = tuning;
    // The loop counts blocks here, not lines; the default threshold would keep even a huge
    // document serial.
    t.nParallelFrom = 2;
    SortForBlocks(blocks, std::max<int64_t>(SortLoopBlock(blocks, t), 1), t, [&](int64_t a, int64_t b) {
        for (int64_t k = a; k < b; ++k)
            scan(k);
    });
    return hits;
}

// The templates are defined only in this file, so an index type other than these two would fail to
// link.
template void SortDocGather<uint32_t>(const CStrLineArray&, char*, const CSortItems&, const uint32_t*,
                                      const CSortLoopTuning&);
template void SortDocGather<int64_t>(const CStrLineArray&, char*, const CSortItems&, const int64_t*,
                                     const CSortLoopTuning&);
template void SortDocScatter<uint32_t>(const CStrLineArray&, char*, const CSortItems&, const uint32_t*,
                                       const CSortLoopTuning&);
template void SortDocScatter<int64_t>(const CStrLineArray&, char*, const CSortItems&, const int64_t*,
                                      const CSortLoopTuning&);
