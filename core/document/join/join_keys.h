#pragma once
// The key passes of the separated-values join: the hashed key cells of every line (whole
// cells, or the pieces of cells split at a separator), the text keys of every line, and
// the length-then-text order of text keys.

#include "core/csv/cell_text.h"
#include "core/document/sort/delete_duplicates.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/psort/hash_yx.h"

#include <cstdint>
#include <vector>

class CDocCore;
class CDocProgress;
class CMyHeap2Base;

/// The digest of a key text as the hash pass stores it (SHA-256 of its UTF-16 LE units);
/// of the empty text it is the key of an empty cell, which never matches.
void JoinKeyDigest(const char16_t* p, size_t n, uint64_t out[4]);

/// Flag bits of the join's key passes.
inline constexpr uint32_t JoinKeyFold = 0x1;  ///< keys folded to lower case
inline constexpr uint32_t JoinKeyUnquote = 0x800000;  ///< text keys: the unquoted cell (else the raw cell)

/// One worker of the hash pass: its read context and line buffer (file-backed documents),
/// the cell buffer, and the keys it made, appended to the caller's array after the run in
/// worker order when the run succeeded.
template <class TKey>
struct CGetHashUniqueData : CParallelSlot {
    CGetHashUniqueData() = default;
    ~CGetHashUniqueData() { delete pThreadContext; }
    CGetHashUniqueData(const CGetHashUniqueData&) = delete;
    CGetHashUniqueData& operator=(const CGetHashUniqueData&) = delete;
    /// A read context and a line buffer of the longest line plus 96 units for a file-backed
    /// document, and room for the keys of the first block. Returns 0; raises out of memory.
    ov::HRESULT Initialize(CDocCore* doc, CParallelData* data);
    /// Appends the worker's keys to the caller's array (`m_pKeyArray`) when status is not a
    /// failure; 0x8007000E when the array cannot grow.
    ov::HRESULT Merge(CThreadDataDD& data, ov::HRESULT status);

    CLineBuf m_buf;
    CCellTextBuf m_bufCell;
    std::vector<TKey> m_aKeys;
};

/// Splits the cell [p, p + n) at every exact occurrence of the separator [sep, sep +
/// sepLen) (sepLen at least 1) and calls piece(start, length, ordinal) for each non-empty
/// piece in order, ordinals counting the non-empty pieces from 0, stopping after maxPieces
/// pieces when maxPieces is above 0. Empty pieces (separators at either end or side by
/// side) get no ordinal. Returns the number of pieces.
template <class TPiece>
int32_t SplitKeyCell(const char16_t* p, size_t n, const char16_t* sep, uint32_t sepLen, int32_t maxPieces,
                     TPiece&& piece)
{
    int32_t count = 0;
    const char16_t* const e = p + n;
    const char16_t* at = p;
    while (at < e) {
        const char16_t* hit = nullptr;
        if (sepLen == 1)
            hit = ::wmemchr_fast(at, sep[0], static_cast<unsigned long>(e - at));
        else if (size_t(e - at) >= sepLen)
            hit = ::wmemstr(at, e, sep, int(sepLen));
        const char16_t* pieceEnd = hit ? hit : e;
        if (pieceEnd > at) {
            piece(at, size_t(pieceEnd - at), count);
            if (++count == maxPieces)
                break;
        }
        if (!hit)
            break;
        at = hit + sepLen;
    }
    return count;
}

/// The text keys of [first, end) into keys[0, end - first) (record i: line first + i, its
/// key cell, or the whole line for column -1; with JoinKeyUnquote the cell as the mode's
/// cell reader unquotes it, else as it stands; JoinKeyFold lowers it), on the workers,
/// view by view of the source file. Copied key texts live in the heaps (required), which
/// the caller deletes after it is done with the keys. threads (may be null) is raised to
/// the most workers a view used. 0 done, 1 an empty range, else a failure (0x80070057 a
/// range the document refuses or no heap list, 0x80004004 cancelled or refused while
/// reading, 0x8007000E out of memory, 0x8007001E a line that cannot be read, 0x80004005 a
/// view that cannot be mapped): the keys must not be used then.
/// seams (may be null): the key pass's test seams (worker count, block, pieces, faults).
ov::HRESULT GetAllValues(CDocCore* doc, LINE_STR_LEN* keys, CDocProgress* progress, int32_t column, uint32_t flags,
                         int64_t first, int64_t end, std::vector<CMyHeap2Base*>* heaps, int32_t* threads,
                         const struct CSortKeySeams* seams = nullptr);

/// Sorts [first, last) by length (unsigned), keys of one length by their units
/// (unsigned, exactly that many read; no terminator needed) and equal keys by line; runs
/// of length 0 are left as they are. Large arrays sort on the workers as the join's key sorts do.
void SortByLengthString(LINE_STR_LEN* first, LINE_STR_LEN* last, const CJoinSortTuning& tuning = {});
