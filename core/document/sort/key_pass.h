#pragma once
// The key pass of the typed line sorts: the shared and per-worker records, the driver that
// walks a line range or a multi-selection view by view and keys every item on the worker
// pool, and the key sort that runs on a pool task afterwards.

#include "core/document/doc_parallel.h"
#include "core/document/str_line.h"
#include "core/runtime/psort/hash_yx.h"
#include "core/runtime/psort/line_keys.h"
#include "core/runtime/psort/line_str.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

struct CSel;
class CDocProgress;
class CMyHeap2Base;
class CNumRange;
namespace ov {
struct ov_number_locale;
}

/// Statuses of the key pass besides those of the driver.
inline constexpr ov::HRESULT E_SEL_SPANS_LINES = static_cast<ov::HRESULT>(0xA0000016u);
inline constexpr ov::HRESULT E_SEL_SAME_LINE = static_cast<ov::HRESULT>(0xA0000017u);
/// A selection outside the range, a multi-selection out of order, or a view that could not
/// be mapped.
inline constexpr ov::HRESULT E_KEY_PASS_FAIL = static_cast<ov::HRESULT>(0x80004005u);
/// A line's stored text could not be read.
inline constexpr ov::HRESULT E_KEY_READ_FAULT = static_cast<ov::HRESULT>(0x8007001Eu);

/// Test seams of one key pass (all off by default).
struct CSortKeySeams {
    /// 1..1024 forces the worker count of every view.
    int32_t nForceSlots = 0;
    /// Above 0: the least items per worker and the largest first block.
    int64_t nMinItems = 0;
    /// Above 0: every view is cut into pieces of at most this many lines.
    int64_t nPieceLines = 0;
    /// The walk fails (as an unmappable view) after this many pieces; -1 never.
    int32_t nFailAfterPiece = -1;
    /// The worker that keys this item runs out of memory; -1 never.
    int64_t nNoMemoryItem = -1;
    /// This item's text reads as a failed read; -1 never.
    int64_t nUnreadableItem = -1;
    /// Hashing pass: the worker of this item waits there until the pass is stopped (at most
    /// 30 s); -1 never.
    int64_t nHoldItem = -1;
    /// When set, one counter per record raised at each write of that record.
    std::atomic<int32_t>* pWrites = nullptr;
};

/// The part of the shared record that does not depend on the key record.
struct CSortKeyPassData : CParallelData {
    virtual ~CSortKeyPassData() = default;
    /// First line of the pass; line items key at line - m_nStart.
    int64_t m_nStart = 0;
    /// The multi-selection (kept from the bottom of the document to the top), or null for
    /// line items. Item k is selection size - 1 - k: record k, counted from the top.
    const std::vector<CSel>* m_pSels = nullptr;
    const char16_t* m_pszLocale = nullptr;
    const char16_t* m_pszRef = nullptr;
    int32_t m_nRefLen = 0;
    uint32_t m_dwFlags = 0;
    /// The key's separated-values column; -1 for the whole line.
    int32_t m_nColumn = -1;
    char16_t m_chDecimal = u'.';
    char16_t m_chGroup = 0;
    /// The number locale of a number sort (made and freed by the driver), or null.
    const ov::ov_number_locale* m_pNumberLocale = nullptr;
    /// The host's sort date format of a date sort, or null: dates are then read whole with
    /// the date locale.
    const CNumRange* m_pDateRange = nullptr;
    const char16_t* m_pszDateLocale = nullptr;
    /// Binary text keys of whole lines take the bytes of lines still in the source file
    /// as they lie there (an unedited UTF-8 or US-ASCII file).
    bool m_bSourceBytes = false;
    /// Set by an occurrence key of a selection that had characters.
    std::atomic<bool> m_bSelText{false};
    CSortKeySeams m_Seams;
    /// The arenas of the text keys, owned by the caller; worker k of every view takes
    /// arena k (made on first use), so the tails outlive the views.
    std::vector<CMyHeap2Base*>* m_pHeaps = nullptr;
    std::mutex m_HeapLock;
    size_t m_nHeapsTaken = 0;

    bool SelItems() const { return m_pSels != nullptr; }
    /// The next arena of the current view; raises out of memory.
    CMyHeap2Base* TakeHeap();
};

/// The shared record of one key pass of records TKey over text of TChar.
template <class TKey, class TChar>
struct CThreadDataSort : CSortKeyPassData {
    TKey* m_pKeys = nullptr;
};

/// The record of one worker of one view: its read context (file-backed documents), the
/// line buffer of converted text, the cell buffer of unquoted cells, a spare buffer, and
/// the worker's arena (text keys only).
template <class TChar>
struct CThreadUniqueDataSort : CParallelSlot {
    CThreadUniqueDataSort() = default;
    virtual ~CThreadUniqueDataSort() { delete pThreadContext; }
    CThreadUniqueDataSort(const CThreadUniqueDataSort&) = delete;
    CThreadUniqueDataSort& operator=(const CThreadUniqueDataSort&) = delete;

    /// Makes the read context of a file-backed document and sizes the line buffer (and the
    /// cell buffer of an unquoted cell key) for the longest line plus 96 units. Returns 0;
    /// raises out of memory.
    ov::HRESULT Initialize(CDocCore* doc, CSortKeyPassData* data);

    CLineBuf m_bufLine;
    CLineBuf m_bufCell;
    CLineBuf m_bufExtra;
};

/// Keys every item of [first, end) (or of the multi-selection sels, whose selections must
/// each lie on one line of the range, one a line) into keys: one record per item at its
/// final index (line - first, or the selection's distance from the top). parts (may be
/// null) is raised to the most workers a view used. Returns 0, 1 when the last view had no
/// items, or a failure: 0x80004004 cancelled or refused while reading, 0xA0000016 /
/// 0xA0000017 an unfit multi-selection, 0x80004005 a selection outside the range or a
/// view that could not be mapped, 0x8007001E an unreadable line, 0x8007000E out of memory.
/// On failure the records must not be used (some may be unwritten); the document is not
/// changed either way. heaps receives the workers' arenas of the text keys (required for them, 0x80070057
/// without; the caller deletes them once the keys are sorted).
template <class TKey>
ov::HRESULT SortDocExtractKeys(CDocCore* doc, TKey* keys, CDocProgress* progress, int32_t column, uint32_t flags,
                               const char16_t* locale, int64_t first, int64_t end, const std::vector<CSel>* sels,
                               std::vector<CMyHeap2Base*>* heaps, int32_t* parts, const char16_t* ref = nullptr,
                               int32_t refLen = 0, const CSortKeySeams* seams = nullptr);

/// Every selection inside [first, end), ordered from the bottom of the document to the top,
/// one line each and one a line (the view core's check): 0, 0xA0000016 or 0xA0000017 from
/// that check, 0x80004005 for a selection outside the range or out of order.
ov::HRESULT CheckKeySelections(const std::vector<CSel>& sels, int64_t first, int64_t end);

/// Sorts [first, last) through `SortKeys` inside an out-of-memory scope: 0, or 0x8007000E
/// (the order is then undefined). locale and context are not read by the fixed-size keys.
template <class TKey>
ov::HRESULT AsyncSortDocTypeSort(TKey* first, TKey* last, uint32_t flags, const char16_t* locale, void* context);

/// Runs `AsyncSortDocTypeSort` on a pool task and waits for it in 500 ms steps, letting
/// progress (may be null) idle between steps. Its status, or 0x8007000E when no task could
/// be made.
template <class TKey>
ov::HRESULT SortKeysOnPool(TKey* first, TKey* last, uint32_t flags, const char16_t* locale, CDocProgress* progress);

extern template ov::HRESULT SortDocExtractKeys<LINE_IPV4>(CDocCore*, LINE_IPV4*, CDocProgress*, int32_t, uint32_t,
                                                          const char16_t*, int64_t, int64_t, const std::vector<CSel>*,
                                                          std::vector<CMyHeap2Base*>*, int32_t*, const char16_t*,
                                                          int32_t, const CSortKeySeams*);
extern template ov::HRESULT AsyncSortDocTypeSort<LINE_IPV4>(LINE_IPV4*, LINE_IPV4*, uint32_t, const char16_t*, void*);
extern template ov::HRESULT SortKeysOnPool<LINE_IPV4>(LINE_IPV4*, LINE_IPV4*, uint32_t, const char16_t*,
                                                      CDocProgress*);

extern template ov::HRESULT SortDocExtractKeys<LINE_STR_LEN>(CDocCore*, LINE_STR_LEN*, CDocProgress*, int32_t,
                                                             uint32_t, const char16_t*, int64_t, int64_t,
                                                             const std::vector<CSel>*, std::vector<CMyHeap2Base*>*,
                                                             int32_t*, const char16_t*, int32_t, const CSortKeySeams*);

#define OV_KEY_PASS_EXTERN(TKey)                                                                                 \
    extern template ov::HRESULT SortDocExtractKeys<TKey>(CDocCore*, TKey*, CDocProgress*, int32_t, uint32_t,     \
                                                         const char16_t*, int64_t, int64_t,                     \
                                                         const std::vector<CSel>*, std::vector<CMyHeap2Base*>*, \
                                                         int32_t*, const char16_t*, int32_t, const CSortKeySeams*); \
    extern template ov::HRESULT AsyncSortDocTypeSort<TKey>(TKey*, TKey*, uint32_t, const char16_t*, void*);      \
    extern template ov::HRESULT SortKeysOnPool<TKey>(TKey*, TKey*, uint32_t, const char16_t*, CDocProgress*);
OV_KEY_PASS_EXTERN(LINE_STR8_F)
OV_KEY_PASS_EXTERN(LINE_STR)
OV_KEY_PASS_EXTERN(LINE_DBL)
OV_KEY_PASS_EXTERN(LINE_INT)
OV_KEY_PASS_EXTERN(LINE_IPV6)
OV_KEY_PASS_EXTERN(HASH_INFO256_COUNT)
