#pragma once
// Arena heaps: CVirtualMap, one block of anonymous pages or of a mapped,
// unlinked temporary file, and CMyHeap2, which bump-allocates through a
// growing list of such blocks and frees them all at once.

#include "core/runtime/platform/files.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

/// Arenas in existence.
extern std::atomic<int32_t> g_nMyHeapCount;
/// Arena blocks made of anonymous pages and not yet freed.
extern std::atomic<int32_t> g_nVirtualAllocCount;
/// Arena blocks made of temporary-file views and not yet freed.
extern std::atomic<int32_t> g_nMapViewCount;

namespace ov {

/// Blocks are at least this many bytes ...
constexpr uint64_t ArenaMinBlockBytes = 0x80000;
/// ... and a multiple of this many.
constexpr uint64_t ArenaBlockGranule = 0x10000;
/// A temporary file is used only when this much disk space remains beyond the block.
constexpr uint64_t ArenaDiskMarginBytes = 0x8000000;
/// Memory-load threshold, in percent, of a new block or arena.
constexpr uint64_t ArenaDefaultLoadThreshold = 90;
/// Bytes of an anonymous block `CMyHeap2Base::ReserveAhead` keeps present past the bump pointer.
constexpr uint64_t ArenaPresentAheadBytes = 0x40000;

} // namespace ov

/// One arena block. Not thread-safe: it belongs to one thread at a time.
class CVirtualMap {
public:
    CVirtualMap() = default;
    CVirtualMap(const CVirtualMap&) = delete;
    CVirtualMap& operator=(const CVirtualMap&) = delete;
    virtual ~CVirtualMap() { Free(); }

    /// Makes the block's memory of size bytes: anonymous pages while the memory
    /// load is at most the threshold (0 keeps the block's own), else a mapped
    /// temporary file in folder (UTF-16) whose disk space is reserved up front,
    /// else pages again as a last resort. Returns 0; 1 when a temporary file
    /// was made for a size of 0; otherwise the failure status (the block is
    /// then empty).
    int32_t Create(uint64_t size, const char16_t* folder, uint64_t threshold);
    /// Releases what the block holds and makes it empty; the kind it last held
    /// (m_bAnonymous) stays.
    void Free();

    ov::FileHandle m_hFile = ov::InvalidFileHandle();
    void* m_hMap = nullptr;
    uint64_t m_nSize = 0;
    char* m_pBase = nullptr;
    char* m_pEnd = nullptr;
    /// The next free byte; the arena's bump pointer.
    char* m_pCur = nullptr;
    /// The end of the pages `CMyHeap2Base::ReserveAhead` made present (null: none); it goes
    /// with the block, so a new, replaced or freed block has none and a rewound one keeps it.
    char* m_pPresent = nullptr;
    uint64_t m_nLoadThreshold = ov::ArenaDefaultLoadThreshold;
    /// The block is (or is first tried as) anonymous pages.
    bool m_bAnonymous = true;

private:
    bool TakePages(uint64_t size);
    int32_t MapTempFile(uint64_t size, const char16_t* folder);
};

/// The arena shared by every CMyHeap2 instance (the element type and the two
/// values of the template change nothing here).
class CMyHeap2Base {
public:
    /// Longest heap folder kept, in UTF-16 units.
    static constexpr size_t TempDirUnits = 246;

    /// Copies the core's heap folder; the owner adds the first block at once.
    CMyHeap2Base();
    CMyHeap2Base(const CMyHeap2Base&) = delete;
    CMyHeap2Base& operator=(const CMyHeap2Base&) = delete;
    /// Frees every block.
    virtual ~CMyHeap2Base();

    /// Adds a block of m_nNextSize bytes (at least 512 KiB, rounded up to
    /// 64 KiB) and makes it current. 0, or the block's failure status with
    /// the old blocks kept.
    int32_t AddBlock();
    /// Raises the size of the next block to size bytes (nothing when it is already that
    /// large). A current block nothing was taken from yet is replaced by one of the new
    /// size; when that block cannot be made the old one stays. Never fails.
    void SetBlockSize(int64_t size);
    /// The bytes of a block asked for as size: at least 512 KiB, rounded up to 64 KiB.
    static uint64_t BlockBytes(int64_t size);
    /// n bytes from the current block, or from a new, larger one when they do
    /// not fit (the old block's rest is never used). Null when no block can be
    /// added. A negative n ends the process.
    void* Reserve(int64_t n);
    /// Gives back the tail of the last reservation: p, reserved as n bytes, keeps its first
    /// used bytes (0 <= used <= n) and the next reservation starts right after them. Nothing
    /// when p is not the last reservation of the current block.
    void ShrinkLast(void* p, int64_t n, int64_t used);
    /// `Reserve` for a worker that fills what it reserves at once: the pages of an
    /// anonymous block up to `ov::ArenaPresentAheadBytes` past the new bump pointer are made
    /// present on the calling thread (`ov::PopulatePages`) whenever the reservation
    /// passes the pages made present before, so its writes find them present (one call
    /// for many pages instead of a fault at the first write of each). The same bytes as
    /// `Reserve`; a file-backed block is left to the writes.
    void* ReserveAhead(int64_t n);
    /// Readies the current block for n bytes of coming reservations: a block without that
    /// much room is replaced by a new one, as `Reserve` would on overflow, and the room of
    /// an anonymous block is faulted in on the parallel loop (`ov::PrefaultPages`), so
    /// that the serial writes that follow find their pages present. False when no block
    /// could be added (the reservations will then try again and fail as they would).
    bool Prepare(int64_t n);
    /// Makes the current block hold n more bytes, adding a larger block when it cannot
    /// (its pages are left to the writes); false when no block could be added.
    bool MakeRoom(int64_t n);

    std::vector<CVirtualMap*> m_apBlocks;
    CVirtualMap* m_pBlock = nullptr;
    char* m_pBlockEnd = nullptr;
    uint64_t m_nBlockSize = 0;
    int64_t m_nNextSize = static_cast<int64_t>(ov::ArenaMinBlockBytes);
    uint64_t m_nUnused = 0;
    uint64_t m_nLoadThreshold = ov::ArenaDefaultLoadThreshold;
    char16_t m_szTempDir[TempDirUnits + 1] = {};
};

template <class T, unsigned TKind, unsigned long TExtra>
class CMyHeap2 : public CMyHeap2Base {};

extern template class CMyHeap2<char16_t, 5u, 0ul>;
extern template class CMyHeap2<char8_t, 5u, 0ul>;
extern template class CMyHeap2<char16_t, 1u, 1ul>;
