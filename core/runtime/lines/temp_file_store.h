#pragma once
// CTempFileStore (also named CStrLineFile): a document's temporary line file, appended
// line after line, behind a cache of large blocks (64 MiB unless a test asks for less).

#include "core/runtime/platform/files.h"
#include "core/runtime/platform/locks.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/// One cached block of the file.
struct CTempFileBlock {
    char* m_pData = nullptr;
    /// Block held; -1 while the entry holds none or is being reused.
    int32_t m_nIndex = -1;
    /// Bytes of the block that hold the file's data. Workers raise it while others read
    /// lines of the same block, so it is read and written only through the members below.
    std::atomic<uint32_t> m_nValid{0};
    /// Pins of readers; an entry with pins is never evicted or dropped.
    std::atomic<int64_t> m_nUsers{0};
    uint8_t m_bDirty = 0;
    void Unpin() { m_nUsers.fetch_sub(1, std::memory_order_acq_rel); }
    /// The valid bytes; the bytes below it, written before it was raised, are seen.
    uint32_t Valid() const { return m_nValid.load(std::memory_order_acquire); }
    void SetValid(uint32_t bytes) { m_nValid.store(bytes, std::memory_order_release); }
    /// Raises the valid bytes to at least bytes (never lowers them).
    void RaiseValid(uint32_t bytes)
    {
        uint32_t seen = m_nValid.load(std::memory_order_relaxed);
        while (seen < bytes && !m_nValid.compare_exchange_weak(seen, bytes, std::memory_order_release,
                                                                std::memory_order_relaxed)) {
        }
    }
};

/// The temporary line file and its block cache. The unlocked members belong to one
/// thread, or run while the whole file is resident (`m_bAllCached`); the `Locked`
/// members and `Flush` take the store's recursive lock and hand out pinned entries.
class CTempFileStore {
public:
    /// Writes all bytes to the file (replaceable for tests); true on success.
    using PFN_WRITE_FILE = bool (*)(ov::FileHandle file, const void* data, uint64_t count);

    static constexpr uint32_t DefaultBlockShift = 26;

    CTempFileStore();
    ~CTempFileStore();
    CTempFileStore(const CTempFileStore&) = delete;
    CTempFileStore& operator=(const CTempFileStore&) = delete;

    /// Cache entries allowed by the thread count and the file-memory budget (at least 4).
    static uint32_t ComputeMaxBlocks();
    /// The cache entries a whole-document pass of threads workers over the file may use:
    /// 2 x threads (at least 64), at most (memory / 64 MiB) x (threads / 2) (at most
    /// 2,147,483,647), and never fewer than 4.
    static uint32_t PassMaxBlocks(int64_t threads, int64_t memoryBytes);

    /// Creates the file in the core's heap folder; false (and `m_bFailed`) when it cannot.
    bool Open();
    /// Frees the cache and closes the file.
    void Close();
    /// Frees every cached block without writing dirty ones back, empties the cache and
    /// recomputes its limit (`ComputeMaxBlocks`, or the test's fixed limit).
    void ResetCache();
    bool IsOpen() const { return m_hFile != ov::InvalidFileHandle(); }

    /// Test seams: block size 2^shift bytes (only while the cache is empty) and a fixed
    /// cache limit (0: the formula).
    void SetGeometryForTest(uint32_t blockShift, uint32_t maxBlocks);

    /// Unlocked getters: for writing (marks dirty) and for reading. Null when the block
    /// cannot be had.
    CTempFileBlock* GetBlock(uint32_t index);
    CTempFileBlock* GetBlockRead(uint32_t index);
    /// Locked getters: the entry comes back pinned (the caller calls `Unpin`); the second
    /// marks it dirty.
    CTempFileBlock* GetBlockLocked(uint32_t index);
    CTempFileBlock* GetBlockForWrite(uint32_t index);

    /// Copies n bytes into the store at offset through the cache (unlocked).
    bool Write(uint64_t offset, const void* src, uint32_t n);
    /// Copies n bytes into the store at pos with the two bytes of every unit exchanged
    /// (unlocked); whole blocks are copied in parallel. False when a block cannot be had:
    /// the blocks already copied stay and the store's end is unchanged.
    bool WriteSwap(uint64_t pos, const void* src, uint64_t n);
    /// The same through the locked, pinning getter.
    bool WriteLocked(uint64_t offset, const void* src, uint32_t n);
    /// Under the lock: appends n bytes at the end; pos gets where they went.
    bool Append(const void* src, uint64_t n, uint64_t& pos);
    /// Copies n bytes at pos out of the cache (unlocked / pinning each block).
    bool Read(void* dst, uint64_t pos, uint32_t n);
    bool ReadLocked(void* dst, uint64_t pos, uint32_t n);
    /// Writes straight to the file; failures are reported through `OnTempFileError`.
    bool WriteAt(uint64_t offset, const void* bytes, uint64_t n);
    /// Writes dirty blocks back and drops unpinned entries (with free the limit is
    /// recomputed too). `FlushSub` is the same without the lock.
    void Flush(bool free);
    void FlushSub(bool free);
    /// Loads every block of the file; true (and `m_bAllCached`) when all fit.
    bool CacheWholeFile();
    /// Under the lock: the cache keeps at most `blocks` entries (at least 4; a test's fixed
    /// limit wins), with room for them reserved when memory allows.
    void SetCacheLimit(uint32_t blocks);
    /// Under the lock: when the cache has reached its limit, writes its dirty unpinned
    /// blocks back to the file (they stay cached, clean), so that the next block taken in
    /// needs no write-back. False when a write-back failed (that block stays dirty).
    /// Never while another thread uses the unlocked `Write` or `GetBlock`: they change the
    /// entries without the lock.
    bool TrimCache();

    /// True when [pos, pos + n) lies in one block.
    bool InOneBlock(uint64_t pos, uint64_t n) const
    {
        return n <= BlockBytes() && (pos >> m_nBlockShift) == LastBlockOf(pos, n);
    }
    uint64_t BlockBytes() const { return uint64_t(1) << m_nBlockShift; }
    uint64_t LastBlockOf(uint64_t pos, uint64_t n) const
    {
        uint64_t e = pos + n;
        uint64_t last = e >> m_nBlockShift;
        if (last > 0 && (e & (BlockBytes() - 1)) == 0)
            --last;
        return last;
    }
    /// Sets the end of the stored data (and the derived block counts).
    void SetEnd(uint64_t end);
    size_t CachedBlocks() const { return m_aBlocks.size(); }

    std::vector<std::unique_ptr<CTempFileBlock>> m_aBlocks;
    void* m_hHeap = nullptr;
    ov::CCriticalSection m_cs;
    ov::FileHandle m_hFile;
    uint64_t m_nFilePos = 0;
    uint64_t m_nEnd = 0;
    uint32_t m_nFullBlocks = 0;
    uint32_t m_nLastBlockBytes = 0;
    uint32_t m_nMaxBlocks = 4;
    int32_t m_nNextVictim = 0;
    std::atomic<uint8_t> m_bAllCached{0};
    uint8_t m_bFailed = 0;
    uint32_t m_nBlockShift = DefaultBlockShift;
    uint32_t m_nFixedMaxBlocks = 0;
    PFN_WRITE_FILE m_pfnWriteFile = nullptr;
    /// Test seam: block buffers cannot be had.
    bool m_bRefuseBuffersForTest = false;
    /// Byte ranges [first, second) the store wrote but the file no longer holds (another
    /// program cut it): reads over them fail, whatever a block buffer or the file's hole
    /// shows there.
    std::vector<std::pair<uint64_t, uint64_t>> m_aLost;
    /// The bytes the store has put in its file (its size when opened, then every write).
    uint64_t m_nFileBytes = 0;

private:
    CTempFileBlock* GetBlockSub(uint32_t index, bool pin, bool dirty);
    CTempFileBlock* TakeVictim(bool& writeFailed);
    bool FillBuffer(char* buffer, uint32_t index, uint32_t& valid);
    char* AllocBuffer();
    void FreeBuffer(char* buffer);
    void RemoveEntry(CTempFileBlock* entry);
    void MarkLost(uint64_t from, uint64_t to);
    void ClearLost(uint64_t from, uint64_t to);
    bool OverlapsLost(uint64_t from, uint64_t to) const;
    void NoteFileCut(uint64_t offset, uint64_t n);
    template <bool TLocked>
    bool WriteSub(uint64_t offset, const void* src, uint32_t n);
    template <bool TLocked>
    bool ReadSub(void* dst, uint64_t pos, uint32_t n);
};

/// The document layer's name of the same class.
using CStrLineFile = CTempFileStore;
