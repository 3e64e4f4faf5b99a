#pragma once
// CStrLineArray: the array of fixed-size line records a document embeds, kept in
// one page block while small and in equal chunks once large; and its chunk cursor.

#include "core/runtime/platform/locks.h"
#include "core/runtime/platform/status.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

/// Record sizes of the two record kinds (small without the wrap word, full).
inline constexpr uint32_t SmallRecordBytes = 24;
inline constexpr uint32_t FullRecordBytes = 32;

/// Status: the line array would become too large.
inline constexpr ov::HRESULT E_LINES_TOO_LARGE = ov::E_TOO_LONG;

/// The line-record array. Records are raw bytes here (24 or 32 each, by `m_bSmall`);
/// the document layer gives them their meaning. Changes of the layout (`InsertRange`,
/// `DeleteRange`, the move in `EnsureCapacity`, the exchange of the single block) run
/// inside `m_cs`; the other members take no lock and belong to the array's owner.
class CStrLineArray {
public:
    /// Page allocator of the record blocks (replaceable for tests).
    using PFN_ALLOC_PAGES = void* (*)(uint64_t bytes);

    /// One growth at construction: a single block of 4,096 full records; raises out of
    /// memory when that fails.
    CStrLineArray();
    ~CStrLineArray();
    CStrLineArray(const CStrLineArray&) = delete;
    CStrLineArray& operator=(const CStrLineArray&) = delete;

    /// Capacity `Reserve` asks for: 2^(bit length of n) up to 2^30, else n + 4096.
    static uint64_t ReserveTarget(uint64_t n);

    /// Room for n lines; 0, 0xA0000035 or the allocation failure (chunks added on the
    /// way are dropped again).
    ov::HRESULT Reserve(uint64_t n);
    ov::HRESULT SetCapacity(uint64_t n);
    ov::HRESULT AddChunk();
    ov::HRESULT AllocBlock(uint64_t bytes, char*& block);
    bool Grow();
    /// Grows for n more lines and opens a gap of n records at pos (not cleared).
    bool EnsureCapacity(int64_t pos, int64_t posEnd);
    /// `EnsureCapacity` plus zeroing of the n new records.
    bool InsertRange(int64_t pos, int64_t n);
    /// Removes records [first, last); their texts are the caller's.
    bool DeleteRange(int64_t first, int64_t last);
    void SetCount(int64_t n);
    /// Drops the last chunk; with releaseTexts, texts of its lines in `m_hLineHeap`
    /// go back to that heap first.
    void FreeLastChunk(bool releaseTexts);
    void UpdateEnd();

    /// Opens one zeroed record at pos; null when the array cannot grow or is full.
    char* InsertAt(int64_t pos);
    /// One zeroed record after the last, the end slot kept up to date (growing when full),
    /// so that appending is a step, not an insertion; null when the array cannot grow.
    char* AppendRecord();
    /// Copies n records (of the array's kind) into [first, first + n), which must exist.
    void InsertRecords(int64_t first, int64_t n, const void* records);
    /// Opens room at pos and copies every record of source (same record kind) there, in
    /// pieces that never cross a chunk of either array; the texts are not copied. False,
    /// nothing changed, when the kinds differ, pos is outside [0, count] or there is no room.
    bool InsertArray(int64_t pos, const CStrLineArray& source);
    /// Moves n records from src to dest with the result of one memmove; out-of-range
    /// arguments end the process.
    void MoveLineSlots(int64_t dest, int64_t src, int64_t n);
    /// Empties the array and frees every chunk; the next growth starts from nothing.
    void FreeAllChunks();

    uint32_t RecordBytes() const { return m_bSmall ? SmallRecordBytes : FullRecordBytes; }
    /// Address of the record of line i (no bounds check beyond the chunk table).
    char* RecordAt(int64_t i) const
    {
        if (m_nLinesPerChunk == 0)
            return m_apChunks.empty() ? nullptr : m_apChunks[0] + uint64_t(i) * RecordBytes();
        uint64_t chunk = uint64_t(i) / uint64_t(m_nLinesPerChunk);
        if (chunk >= m_apChunks.size() || !m_apChunks[chunk])
            return nullptr;
        return m_apChunks[chunk] + (uint64_t(i) % uint64_t(m_nLinesPerChunk)) * RecordBytes();
    }

    /// The chunk cursor: hands out the records of [first, last) one contiguous run at a time.
    class CIterator {
    public:
        void Init(const CStrLineArray& array, int64_t first, int64_t last, int64_t step, int64_t start, bool clip);
        void SetPage(uint64_t offset);
        /// Steps to the next record (crossing into the next chunk when needed).
        void Next()
        {
            m_pCur += m_nStride;
            if (m_pCur >= m_pEnd) {
                uint64_t over = uint64_t(m_pCur - m_pEnd);
                ++m_nCurChunk;
                SetPage(over);
            }
        }
        char* m_pCur = nullptr;
        char* m_pEnd = nullptr;
        char* m_pFirstValid = nullptr;
        int64_t m_nStride = 0;
        uint32_t m_nRecordBytes = 0;
        const CStrLineArray* m_pArray = nullptr;
        int64_t m_nEndOffset = 0;
        int64_t m_nStartOffset = 0;
        int32_t m_nCurChunk = 0;
        int32_t m_nLastChunkIndex = 0;
        int32_t m_nFirstChunk = 0;
    };

    /// Runs op(record) for every line of [first, last) on the parallel loop (inline below
    /// 262,144 lines or with one thread); one body per layout and record kind.
    template <class TSmall, class TFull, class TOp>
    void ForEachT(int64_t first, int64_t last, TOp&& op);

    std::vector<char*> m_apChunks;
    ov::CCriticalSection m_cs;
    /// Private heap of line texts released by `FreeLastChunk` (null: none).
    void* m_hLineHeap = nullptr;
    /// Shared empty text and shared null string of the line store (never freed).
    const void* m_pEmptyText = nullptr;
    const void* m_pNullText = nullptr;
    char* m_pEnd = nullptr;
    uint64_t m_nMaxSingle = 0;
    uint64_t m_nCapacity = 0;
    int64_t m_nCount = 0;
    int64_t m_nLinesPerChunk = 0;
    int32_t m_nLastChunk = -1;
    uint8_t m_bSmall = 0;
    uint8_t m_bTooLarge = 0;
    PFN_ALLOC_PAGES m_pfnAllocPages = nullptr;
    /// The owner's mark that records follow the source file's order; every insertion,
    /// removal or move of records clears it (null: none). Atomic: workers storing lines
    /// clear it while the owner reads it.
    std::atomic<uint8_t>* m_pOrderIntact = nullptr;

private:
    void OrderChanged()
    {
        if (m_pOrderIntact && m_pOrderIntact->load(std::memory_order_relaxed))
            m_pOrderIntact->store(0, std::memory_order_relaxed);
    }
    void MovePieces(int64_t dest, int64_t src, int64_t n);
    void ZeroRange(int64_t first, int64_t n);
    void ReleaseRecordText(char* record);
};

#include "core/runtime/lines/str_line_array_impl.h"
