#pragma once
// The collecting pass of the frequent-item commands: the record its workers share, the
// record of one worker, the tests' seams, and the table of the per-worker loop's instances
// (storage kind x item kind x case x skip hidden x mapped-view reading).

#include "core/document/doc_parallel.h"
#include "core/document/frequency/splitters.h"
#include "core/document/str_line.h"
#include "core/csv/scan.h"

#include <atomic>
#include <string>
#include <cstdint>
#include <vector>

namespace ov::collect {

/// Where a loop reads line text from.
enum EStorage : int { Mem = 0, Wide = 1, Byte = 2 };
/// What a loop takes of a line; the values 0 to 6 are the item kinds of the callers.
enum EItem : int { Lines = 0, Words = 1, Cells = 2, IPv4 = 3, IPv6 = 4, Uri = 5, Mail = 6, CountOnly = 7 };

/// The items of one piece of a worker's list: a worker fills a piece this long (512 KiB of
/// entries), puts it aside and fills the next, so a list grows by copies only within its
/// first piece (the column road and the hidden-lines road make it with no room ahead, so it
/// doubles up to a piece) or on a line whose items pass a piece's room; the pieces are
/// copied into the caller's list on all workers once they all ran.
inline constexpr int64_t ListPieceItems = 65536;
/// The room a piece of pieceItems items is made with: an eighth more, so that the line that
/// fills it seldom has to grow it.
constexpr int64_t PieceRoom(int64_t pieceItems)
{
    return pieceItems + pieceItems / 8 + 1;
}

/// The items of one chunk of the caller's list that a worker claims on the direct road
/// (2 MiB of entries on a 2 MiB grid: one page table, so no two workers fault pages in
/// under one lock).
inline constexpr int64_t RoomChunkItems = 262144;
/// The smallest chunk of the direct road (a room of fewer than 64 chunks of RoomChunkItems
/// has chunks of a 64th of it, down to this).
inline constexpr int64_t RoomLeastChunkItems = 4096;
/// The items a worker gathers on the direct road before it writes them into its chunk.
inline constexpr int64_t StageItems = 1024;
/// The entries of one part of the moves that close a range of the direct road.
inline constexpr int64_t RoomMovePartItems = 16384;
/// The least items a run is estimated to give for it to take the direct road.
inline constexpr int64_t RoomLeastItems = 65536;
/// The most items a room is made for (far past any memory: such a room is refused as running
/// out of memory would refuse it).
inline constexpr int64_t RoomMostItems = int64_t(1) << 40;
/// The lines sampled for that estimate.
inline constexpr int64_t RoomSampleLines = 1024;

/// The status of a line whose text cannot be read.
inline constexpr int32_t CollectReadFault = static_cast<int32_t>(0x8007001Eu);

/// Appends the cells of a line, as [begin, end) without their separators, by the mode's
/// kind: with backslash escapes a separator after a backslash (not as the line's first
/// unit) does not split and the backslash stays; quoted and plain cells by the mode's
/// scanners. An empty line is one empty cell; a line that ends with a separator ends with
/// an empty cell.
void LineCells(const CSV& mode, const char16_t* t, int32_t n, std::vector<CBeginEnd>& cells);

/// The reusable scratch of `SpanItems`.
struct CSpanScratch {
    std::u16string lowered;
    std::vector<CBeginEnd> cells;
};

/// The cells of a line of the mode that lie in the span [first, last) (a cell's start at or
/// after first, its end at or before last), lower-cased unless matchCase; with matchCase an
/// empty cell whose end is last is not taken. The caller clamps the span and gives no empty
/// one (an empty span adds nothing).
void SpanCells(const CSV& mode, const char16_t* text, int32_t length, int32_t first, int32_t last, bool matchCase,
               CWordList& words, CWordStore& store, CSpanScratch& scratch);

/// The items of the span [first, last) of one line (clamped to the line; an empty span gives
/// nothing) as `CDocCore::GetSelWordsSub` takes them, copied through store; with words null,
/// adds the span's word count to *count (may be null). doc gives the URI and mail rules.
void SpanItems(const CDocCore* doc, const CSV* mode, const char16_t* text, int32_t length, int32_t first,
               int32_t last, CWordList* words, bool matchCase, uint8_t kind, CWordStore& store, CSpanScratch& scratch,
               int64_t* count);

}  // namespace ov::collect

/// Seams of the collecting pass for tests (null in use).
struct CCollectSeams {
    /// 1..1024 forces the workers of every range; above 0 the least lines a worker and the
    /// smallest block a worker claims.
    int32_t nSlots = 0;
    int64_t nMinLines = 0;
    /// Memory runs out when a worker reaches this line; -1 never.
    int64_t nNoMemoryLine = -1;
    /// The text of this line cannot be read; -1 never.
    int64_t nUnreadableLine = -1;
    /// Every worker's up-front reserve of its list runs out of memory.
    bool bReserveFails = false;
    /// Above 0: the handed-back items from which they are copied on all workers (else 65,536).
    int64_t nCopyOnOneThreadItems = 0;
    /// Above 0: the items of each piece of a worker's list (else `ov::collect::ListPieceItems`).
    int64_t nListPieceItems = 0;
    /// Above 0: the allocation of the pieces' bookkeeping (a new piece, the worker's and the
    /// run's piece lists) that runs out of memory, counted over the run from 1.
    int64_t nNoMemoryAtPieceAlloc = 0;
    /// The direct road: above 0 the room made for it in items, whatever the estimate; -1
    /// never (the pieces' road); 0 by the estimate.
    int64_t nRoomItems = 0;
    /// Above 0: the items of a chunk of the direct road (else `ov::collect::RoomChunkItems`).
    int64_t nRoomChunkItems = 0;
    /// The caller's list cannot grow for the direct road (it runs out of memory).
    bool bRoomFails = false;
};

/// Unclaimed entries of one worker's last chunk of the direct road, [m_nAt, m_nEnd).
struct CRoomHole {
    int64_t m_nAt = 0;
    int64_t m_nEnd = 0;
};

/// One move that makes a range's items on the direct road contiguous: m_nItems entries from
/// m_nFrom to m_nTo, made as parts m_nFirstPart on of `ov::collect::RoomMovePartItems`.
struct CRoomMove {
    int64_t m_nTo = 0;
    int64_t m_nFrom = 0;
    int64_t m_nItems = 0;
    int64_t m_nFirstPart = 0;
};

/// The record one collecting run shares with its workers; `CDocCore::GetSelWords` owns it.
/// Only the driver's cursor, the stop byte and the tests' countdown change while the workers
/// run.
struct CCountNumOfWordsData : CParallelData {
    /// The caller's list, or null to count words only.
    CWordList* m_pWords = nullptr;
    /// The caller's heap; every item is a copy in it.
    CWordHeap* m_pHeap = nullptr;
    const CCollectSeams* m_pSeams = nullptr;
    /// The pieces of the lists of the workers of the current range that handed theirs back,
    /// in worker order and each worker's in the order filled; copied into the caller's list
    /// together once the last one did.
    std::vector<CWordList> m_aHandedBack;
    /// The items of a worker's piece (`ov::collect::ListPieceItems` or the seam's).
    int64_t m_nPieceItems = ov::collect::ListPieceItems;
    /// The seam's countdown to the piece allocation that runs out of memory (0: none).
    std::atomic<int64_t> m_nPieceAllocsBeforeFail{0};
    /// Workers of the current range that handed back.
    int32_t m_nHandedBack = 0;
    /// The direct road (null: off): the caller's list's storage, resized to its capacity
    /// m_nRoomEnd with entries left unwritten, whose entries from m_nRoomFilled on workers
    /// claim in chunks and write their items into while they collect, so each entry's page is
    /// first touched once, on a worker, and no piece is copied. The entries before
    /// m_nRoomFilled hold the list's items and those of the ranges run so far; the list is
    /// cut back to them (a shrink) when a range and when the run end.
    char16_t** m_pRoom = nullptr;
    int64_t m_nRoomEnd = 0;
    int64_t m_nRoomFilled = 0;
    /// The start of the next chunk to claim (the first chunk may start below m_nRoomFilled
    /// and is cut there); passes m_nRoomEnd once the room is used up (a worker then goes on
    /// with pieces).
    std::atomic<int64_t> m_nRoomNext{0};
    int64_t m_nRoomChunk = ov::collect::RoomChunkItems;
    /// The current range's workers' unclaimed entries and the moves that fill them (room for
    /// every slot's made up front).
    std::vector<CRoomHole> m_aHoles;
    std::vector<CRoomMove> m_aMoves;
    /// Words counted by the workers (count only).
    int64_t m_nTotal = 0;
    /// Above -1: each line gives only the items of the span of its cells m_nColumnFirst to
    /// m_nColumnLast in m_pColumnMode (lines without such a span give nothing).
    int32_t m_nColumnFirst = -1;
    int32_t m_nColumnLast = -1;
    const CSV* m_pColumnMode = nullptr;
    /// 0 to 6 (other values: whole lines).
    uint8_t m_nKind = 0;
    uint8_t m_bMatchCase = 0;
    uint8_t m_bSkipHidden = 0;
};

/// The record of one worker of one range: its read context and decode scratch (file-backed
/// documents), its own word list, and its word count (nCount of the slot head).
struct CNumOfWordsUniqueData : CParallelSlot {
    CNumOfWordsUniqueData() = default;
    ~CNumOfWordsUniqueData();
    CNumOfWordsUniqueData(const CNumOfWordsUniqueData&) = delete;
    CNumOfWordsUniqueData& operator=(const CNumOfWordsUniqueData&) = delete;

    /// Makes the read context of a file-backed document and sizes the scratch for its
    /// longest line. Returns 0; raises out of memory.
    ov::HRESULT Initialize(CDocCore* doc, CCountNumOfWordsData* data);
    /// After every worker of the range returned, in worker order: when status is not
    /// negative, adds the count and hands the worker's pieces over; the last worker's call
    /// appends every piece handed over to the caller's list (grown geometrically, the copies
    /// made on all workers) and frees them. Returns status; raises out of memory when the
    /// run's piece list cannot grow.
    ov::HRESULT Merge(CCountNumOfWordsData& data, ov::HRESULT status);
    /// Puts the piece being filled aside and starts an empty one with room for a piece's
    /// items. Everything it needs is allocated first: when memory runs out (raised), the
    /// pieces are as they were.
    void StartNextPiece(CCountNumOfWordsData& data);
    /// On the direct road: writes the gathered items into the worker's chunk of the caller's
    /// list, claiming chunks as needed, and empties m_aWords; once the room is used up the
    /// rest stays in m_aWords and the worker goes on with pieces.
    void WriteStage(CCountNumOfWordsData& data);
    /// Whether the worker writes into the room (the direct road on and not used up for it).
    bool OnRoom(const CCountNumOfWordsData& data) const { return data.m_pRoom && !m_bRoomFull; }

    CLineBuf m_bufText;
    /// The piece of the worker's list being filled.
    CWordList m_aWords;
    /// The worker's full pieces, in the order filled (each holds its items before m_aWords').
    std::vector<CWordList> m_aFullPieces;
    /// The worker's chunk of the direct road: the next entry and the chunk's end.
    int64_t m_nChunkAt = 0;
    int64_t m_nChunkEnd = 0;
    /// The room was used up when this worker claimed.
    bool m_bRoomFull = false;
};

/// Test seam: ranges whose items workers wrote straight into the caller's list (the direct
/// road), counted over the process.
extern std::atomic<int64_t> g_nDirectCollectRangesForTest;

/// The instance table: X(storage, item, lower-cased, skip hidden, mapped view) once per
/// instance; 26 for lines in memory, 52 for each file storage.
#define OV_COLLECT_VARIANTS(X, S, H, M)                                                                   \
    X(S, Words, false, H, M) X(S, Words, true, H, M) X(S, Cells, false, H, M) X(S, Cells, true, H, M)     \
    X(S, IPv4, false, H, M) X(S, IPv6, false, H, M) X(S, Uri, false, H, M) X(S, Uri, true, H, M)          \
    X(S, Mail, false, H, M) X(S, Mail, true, H, M) X(S, Lines, false, H, M) X(S, Lines, true, H, M)       \
    X(S, CountOnly, false, H, M)
#define OV_COLLECT_MEM_TABLE(X) OV_COLLECT_VARIANTS(X, Mem, false, false) OV_COLLECT_VARIANTS(X, Mem, true, false)
#define OV_COLLECT_FILE_TABLE(X, S)                                                                       \
    OV_COLLECT_VARIANTS(X, S, false, false) OV_COLLECT_VARIANTS(X, S, false, true)                        \
    OV_COLLECT_VARIANTS(X, S, true, false) OV_COLLECT_VARIANTS(X, S, true, true)

#define OV_COLLECT_EXTERN(S, K, L, H, M)                                                                  \
    extern template int32_t CDocCore::GetSelWords_LoopT<ov::collect::S, ov::collect::K, L, H, M>(        \
        CCountNumOfWordsData*, CNumOfWordsUniqueData*);
#define OV_COLLECT_INSTANCE(S, K, L, H, M)                                                                \
    template int32_t CDocCore::GetSelWords_LoopT<ov::collect::S, ov::collect::K, L, H, M>(               \
        CCountNumOfWordsData*, CNumOfWordsUniqueData*);

#define OV_COLUMN_EXTERN(S, M)                                                                            \
    extern template int32_t CDocCore::GetColumnWords_LoopT<ov::collect::S, M>(CCountNumOfWordsData*,         \
                                                                              CNumOfWordsUniqueData*);
#define OV_COLUMN_INSTANCE(S, M)                                                                          \
    template int32_t CDocCore::GetColumnWords_LoopT<ov::collect::S, M>(CCountNumOfWordsData*,                \
                                                                       CNumOfWordsUniqueData*);

OV_COLLECT_MEM_TABLE(OV_COLLECT_EXTERN)
OV_COLUMN_EXTERN(Mem, false)
OV_COLUMN_EXTERN(Wide, false)
OV_COLUMN_EXTERN(Wide, true)
OV_COLUMN_EXTERN(Byte, false)
OV_COLUMN_EXTERN(Byte, true)
OV_COLLECT_FILE_TABLE(OV_COLLECT_EXTERN, Wide)
OV_COLLECT_FILE_TABLE(OV_COLLECT_EXTERN, Byte)
