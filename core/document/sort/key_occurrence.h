#pragma once
// The occurrence keys of the typed line sorts (one record, HASH_INFO256_COUNT): the
// SHA-256 digest of the key text's UTF-16 units, then the count pass that sorts the records
// by digest and writes into every record the size of its run of equal digests (and, to
// group identical keys, the run's smallest line index), so that the final sort orders
// lines by how often their key occurs.

#include "core/document/sort/hash_lines.h"
#include "core/document/workpool/async_task.h"
#include "core/document/sort/key_pass_impl.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/runtime/psort/line_keys.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace ov::sortkey {

template <>
struct CKeyRecogniser<HASH_INFO256_COUNT> {
    static constexpr bool ReadsPass = true;
    static constexpr bool ReadsSourceBytes = true;
    static void NoKey(HASH_INFO256_COUNT& key) { key.w0 = key.w1 = key.w2 = key.w3 = 0; }
    /// The digest of a whole line's bytes as they lie in the source file (a byte-encoded
    /// file whose lines are all as read).
    static ov::HRESULT BuildFromSource(CDocCore* doc, CThreadDataSort<HASH_INFO256_COUNT, char16_t>* data,
                                       CThreadUniqueDataSort<char16_t>* slot, const CStrLine* rec,
                                       HASH_INFO256_COUNT& key)
    {
        thread_local std::vector<char> copy;
        uint64_t w[4];
        const ov::HRESULT hr = HashSourceBytes(doc, rec, data->bMappedView != 0, slot->pThreadContext, copy, w);
        if (hr < 0)
            return hr;
        key.w0 = w[0];
        key.w1 = w[1];
        key.w2 = w[2];
        key.w3 = w[3];
        return 0;
    }
    /// The key text is taken as it is: no case folding and no prefix rule.
    template <ERange TRange>
    static ov::HRESULT Read(CDocCore* /*doc*/, CThreadDataSort<HASH_INFO256_COUNT, char16_t>* data,
                            CThreadUniqueDataSort<char16_t>* /*slot*/, int64_t /*line*/, const char16_t* p, int32_t n,
                            bool /*ignorePrefix*/, HASH_INFO256_COUNT& key)
    {
        if (TRange == ERange::Sel && n > 0 && !data->m_bSelText.load(std::memory_order_relaxed))
            data->m_bSelText.store(true, std::memory_order_relaxed);
        auto sha = ::sha256_DontCareByteOrder ? ::sha256_DontCareByteOrder : &ov::scalar::sha256_DontCareByteOrder;
        unsigned char digest[32];
        sha(reinterpret_cast<const unsigned char*>(n > 0 ? p : u""), unsigned(n > 0 ? n : 0) * 2u, digest);
        std::memcpy(&key.w0, digest, 8);
        std::memcpy(&key.w1, digest + 8, 8);
        std::memcpy(&key.w2, digest + 16, 8);
        std::memcpy(&key.w3, digest + 24, 8);
        return 0;
    }
};

}  // namespace ov::sortkey

OV_SORT_KEY_DISPATCH_EXTERN(HASH_INFO256_COUNT, Mem)
OV_SORT_KEY_DISPATCH_EXTERN(HASH_INFO256_COUNT, Wide)
OV_SORT_KEY_DISPATCH_EXTERN(HASH_INFO256_COUNT, Byte)

// ---- The count pass over records in digest order ------------------------------------

/// Orders [first, last) by the four hash words (word 0 first, each unsigned) on the
/// quicksort team; equal hashes in no particular order. Returns 0; raises out of memory.
template <class TRecord>
int DeleteDuplicateSort(TRecord* first, TRecord* last);
extern template int DeleteDuplicateSort<HASH_INFO256_COUNT>(HASH_INFO256_COUNT*, HASH_INFO256_COUNT*);

/// One chunk of the run count: positions [m_nFirst, m_nEnd) of the records, never
/// splitting a run of equal hashes.
struct COccurrenceChunk {
    int64_t m_nFirst = 0;
    int64_t m_nEnd = 0;
};

/// The shared state of the run count: records in hash order, the next position not yet
/// handed to a task (written only under the lock; read without it for estimates and
/// progress), the end, the smallest grab, the task count and the stop flag.
struct COccurrenceCountData {
    HASH_INFO256_COUNT* m_pRecords = nullptr;
    std::atomic<int64_t> m_nNext{0};
    int64_t m_nEnd = 0;
    int64_t m_nMinGrab = 1;
    int32_t m_nThreads = 1;
    /// Only ov::ovSortGroupIdentical is read.
    uint32_t m_dwFlags = 0;
    std::atomic<bool> m_bStop{false};
    std::recursive_mutex m_Lock;
};

/// The position at or after e (at most n) where a run of records [0, n) begins: e moved
/// past every record whose hash equals the one before it.
int64_t ExtendToRunEnd(const HASH_INFO256_COUNT* records, int64_t e, int64_t n);

/// Cuts [0, m_nEnd) into at most m_nThreads first chunks ending on run boundaries, sets the
/// smallest grab and the next position (the end of the last chunk).
std::vector<COccurrenceChunk> PlanOccurrenceChunks(COccurrenceCountData& data);

/// The count of one task: every run of its chunk gets its size in word 0 (CountOccurrences)
/// and also its smallest line index in word 1 (CountOccurrencesFirst); then the task claims
/// further chunks under the lock (a third of the rest per task, at least the smallest grab,
/// extended to a run boundary) until none is left or the stop flag is set. Returns 0.
int32_t CountOccurrences(COccurrenceCountData& data, COccurrenceChunk chunk);
int32_t CountOccurrencesFirst(COccurrenceCountData& data, COccurrenceChunk chunk);

/// The body of one count task: CountOccurrencesFirst with ovSortGroupIdentical, else
/// CountOccurrences, inside an out-of-memory scope (0x8007000E sets the stop flag).
int32_t ThreadDeleteDuplicateSecondLoop(COccurrenceCountData& data, const COccurrenceChunk& chunk);

/// Waits for the count tasks in list order, each in steps of 500 ms. While a task runs and
/// no task has failed, progress (may be null) is told min(next position, end) + offset;
/// with noCancel its answer is ignored, else a cancel sets the stop flag and makes the
/// status 0x80004004 (the wait goes on until the tasks end). The status starts at 1; a
/// negative task result replaces it, 0 replaces 1. Releases every task.
int32_t WaitSortTasks(std::vector<ov::AsyncDetail::HANDLE<int32_t>>& tasks, COccurrenceCountData& data,
                      CDocProgress* progress, bool noCancel, int64_t offset);

/// The count pass: the hash sort on a pool task (waited for in steps of 500 ms, progress,
/// which may be null, shown between them), then one pool task per first chunk counting
/// runs (a task the pool cannot take runs on this thread), waited for by `WaitSortTasks`
/// without cancelling. After it the records are in hash order with word 0 their run's size
/// (and word 1 its smallest line index with ovSortGroupIdentical). threads below 1 takes
/// the team's size. Returns 0, or 0x8007000E when the sort or a task ran out of memory
/// (counts then not to be used).
int32_t SortDocOccurrenceCount(HASH_INFO256_COUNT* first, HASH_INFO256_COUNT* last, uint32_t flags, int32_t threads,
                               CDocProgress* progress = nullptr);

/// The key pass of the occurrence sort: one HASH_INFO256_COUNT record per item of
/// [first, end) (or per selection of sels, top first) with the SHA-256 digest of its key
/// text as it stands (the whole line, the selection's characters, or the column's cell;
/// whole lines of an unedited byte-encoded file read in place: their stored bytes),
/// on the walk of the duplicate passes (`EnumLinesForDuplicates`). parts (may be null) is
/// raised to the most workers a piece used. Statuses as `SortDocExtractKeys`, and
/// 0xA0000020 for a multi-selection none of whose selections has characters.
ov::HRESULT SortDocOccurrenceKeys(CDocCore* doc, HASH_INFO256_COUNT* records, CDocProgress* progress, int32_t column,
                                  uint32_t flags, int64_t first, int64_t end, const std::vector<CSel>* sels,
                                  int32_t* parts, const CSortKeySeams* seams = nullptr);
