#pragma once
// The frame of every selection conversion worker, one template over the storage of the
// lines, the Kind and the scope: the walk over the worker's block and its claims, reading
// each line in place, skipping hidden and empty lines, converting the span through the
// Kind's per-text routine, storing changed lines, counting them, moving selection ends,
// the stop flag, and the final flush with the way back for lines it could not write.

#include "core/csv/scan.h"
#include "core/document/convert/cell_walk.h"
#include "core/document/cells/line_text_read.h"
#include "core/document/convert/column_span.h"
#include "core/document/convert/convert_data.h"
#include "core/document/convert/convert_table.h"
#include "core/document/history/listed_lines_keep.h"
#include "core/document/range_rewrite_notes.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/lines/sel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ov::conv1 {

inline constexpr ov::HRESULT E_CONVERT_FAIL = ov::HRESULT(0x80004005u);
inline constexpr ov::HRESULT E_CONVERT_ABORT = ov::HRESULT(0x80004004u);

/// The per-text routine of a Kind (the cell Kinds have per-line steps instead).
template <EConvertKind TKind>
constexpr PFN_CONVERT_SPAN SpanOf()
{
    static_assert(!IsCellKind(TKind));
    if constexpr (TKind == EConvertKind::Lower)
        return &LowerSpan;
    else if constexpr (TKind == EConvertKind::Upper)
        return &UpperSpan;
    else if constexpr (TKind == EConvertKind::Capitalize)
        return &CapitalizeSpan;
    else if constexpr (TKind == EConvertKind::Normalize)
        return &NormalizeSpan;
    else if constexpr (TKind == EConvertKind::LowerLocale || TKind == EConvertKind::UpperLocale)
        return &LocaleCaseSpan;
    else if constexpr (TKind == EConvertKind::CapitalizeLocale)
        return &LocaleCapitalizeSpan;
    else if constexpr (TKind == EConvertKind::FullWidth)
        return &FullWidthSpan;
    else if constexpr (TKind == EConvertKind::HalfWidth)
        return &HalfWidthSpan;
    else if constexpr (TKind == EConvertKind::EncodeNumericRefs)
        return &EncodeNumericRefsSpan;
    else if constexpr (TKind == EConvertKind::EncodeEntityRefs)
        return &EncodeEntityRefsSpan;
    else if constexpr (TKind == EConvertKind::DecodeRefs)
        return &DecodeRefsSpan;
    else if constexpr (TKind == EConvertKind::DecodeUcn)
        return &DecodeUcnSpan;
    else if constexpr (TKind == EConvertKind::EncodeUcn)
        return &EncodeUcnSpan;
    else if constexpr (TKind == EConvertKind::TrimTrailing)
        return &TrimTrailingSpan;
    else if constexpr (TKind == EConvertKind::TrimLeading)
        return &TrimLeadingSpan;
    else if constexpr (TKind == EConvertKind::Indent)
        return &IndentSpan;
    else if constexpr (TKind == EConvertKind::DecodePercent)
        return &DecodePercentSpan;
    else if constexpr (TKind == EConvertKind::EncodePercent)
        return &EncodePercentSpan;
    else if constexpr (TKind == EConvertKind::EncodePercentUtf8)
        return &EncodePercentUtf8Span;
    else if constexpr (TKind == EConvertKind::FromBase64)
        return &FromBase64Span;
    else if constexpr (TKind == EConvertKind::ToBase64)
        return &ToBase64Span;
    else if constexpr (TKind == EConvertKind::SortSplit)
        return &SortItemsSpan;
    else
        return &UnindentSpan;
}

/// Puts back the lines whose text waits in the staging buffer after the flush that held
/// them failed: each record and selection as it was before its store. Returns how many.
inline int64_t RestorePending(CDocCore* doc, CThreadConvert1UniqueData* slot)
{
    int64_t restored = 0;
    const uint32_t bytes = doc->m_aLines.RecordBytes();
    for (const CConvertPending& p : slot->m_pending) {
        // By the record's own size: a whole CStrLine over a small record would write the
        // next line's text pointer.
        std::memcpy(doc->RecordAt(p.m_nLine), &p.m_before, bytes);
        if (p.m_pSel) {
            p.m_pSel->m_nEndPos = p.m_nEndBefore;
            p.m_pSel->m_nCaretPos = p.m_nCaretBefore;
        }
        ++restored;
    }
    slot->m_pending.clear();
    return restored;
}

/// Whether the text p of n units read from a line held in memory is its block's own.
inline bool OwnLineText(const CStrLine* rec, const char16_t* p, int32_t n)
{
    const StrStruct* block = rec->m_pText;
    return block && block != &EmptyStrStruct && block->Text() == p && block->m_nLen == n;
}

/// Moves n units (n >= 0) from from to to, as memmove does: a move of up to 32 units loads
/// all of them before it stores any (so the ranges may overlap either way) without the
/// call, a longer one by memmove. The pieces of a short line are mostly such moves.
inline void MoveUnits(char16_t* to, const char16_t* from, int32_t n)
{
#if defined(__SSE2__)
    const size_t bytes = size_t(n) * 2;
    char* const d = reinterpret_cast<char*>(to);
    const char* const s = reinterpret_cast<const char*>(from);
    const auto load = [](const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    const auto store = [](char* at, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v); };
    if (bytes >= 32 && bytes <= 64) {
        const __m128i a = load(s), b = load(s + 16), c = load(s + bytes - 32), e = load(s + bytes - 16);
        store(d, a);
        store(d + 16, b);
        store(d + bytes - 32, c);
        store(d + bytes - 16, e);
        return;
    }
    if (bytes >= 16 && bytes < 32) {
        const __m128i a = load(s), b = load(s + bytes - 16);
        store(d, a);
        store(d + bytes - 16, b);
        return;
    }
    if (bytes < 16) {
        if (bytes >= 8) {
            uint64_t a, b;
            std::memcpy(&a, s, 8);
            std::memcpy(&b, s + bytes - 8, 8);
            std::memcpy(d, &a, 8);
            std::memcpy(d + bytes - 8, &b, 8);
        } else if (bytes >= 4) {
            uint32_t a, b;
            std::memcpy(&a, s, 4);
            std::memcpy(&b, s + bytes - 4, 4);
            std::memcpy(d, &a, 4);
            std::memcpy(d + bytes - 4, &b, 4);
        } else if (bytes == 2) {
            uint16_t a;
            std::memcpy(&a, s, 2);
            std::memcpy(d, &a, 2);
        }
        return;
    }
#endif
    std::memmove(to, from, size_t(n) * 2);
}

/// Takes the units of cuts (ascending, apart, at least one unit in all) out of the line
/// held in memory whose text p of n units is read: the units between the cuts move down
/// inside the line's own block, and a line cut to nothing takes the shared empty text, as
/// the store of the new text would leave it. With keepCut (the block's own text, not cut
/// to nothing) the cut units, one cut after the other, stay in the block behind the new
/// text's terminator, where the old text's room holds exactly them. A text that is not
/// the block's own is stored through out. False when the store finds no room.
inline bool CutLineInPlace(CStrLine* rec, const char16_t* p, int32_t n, const CBeginEnd* cuts, int32_t count,
                           CSpanBuf& out, CMyHeap2Base* heap, bool keepCut = false)
{
    StrStruct* block = rec->m_pText;
    const bool own = OwnLineText(rec, p, n);
    char16_t* const to = own ? block->Text() : out.m_p;
    int32_t cutUnits = 0;
    if (own && keepCut)
        for (int32_t c = 0; c < count; ++c) {
            const int32_t length = cuts[c].m_nEnd - cuts[c].m_nBegin;
            MoveUnits(out.m_p + cutUnits, p + cuts[c].m_nBegin, length);
            cutUnits += length;
        }
    int32_t at = cuts[0].m_nBegin;
    if (!own)
        std::memcpy(to, p, size_t(at) * 2);
    for (int32_t c = 0; c < count; ++c) {
        const int32_t from = cuts[c].m_nEnd;
        const int32_t stop = c + 1 < count ? cuts[c + 1].m_nBegin : n;
        MoveUnits(to + at, p + from, stop - from);
        at += stop - from;
    }
    if (!own)
        return StoreLineInMemory(rec, to, at, heap, true);
    if (at == 0) {
        rec->m_pText = &EmptyStrStruct;
    } else {
        to[at] = 0;
        block->m_nLen = at;
        if (keepCut)
            MoveUnits(to + at + 1, out.m_p, cutUnits);
    }
    MarkLineModified(rec);
    return true;
}

/// The old blocks of the lines a worker replaced, as one run of memory that no line points
/// into any more: a line held in memory whose new text takes a new block leaves its old
/// block (of 2n + 8 bytes for its n units) to no one, since a block is the text of one line
/// record only and the undo copies keep text of their own. When the old block of the next
/// replaced line starts where the run ends, the run grows by it; else the run starts anew
/// at that block. A new line that fits the run goes to its start instead of a fresh block
/// of the heaps, so a conversion that lengthens its lines asks the system for the growth
/// only and writes the rest into pages it already has. A line made shorter goes to the
/// run's start too (its own old block always holds it), so the lines stay packed block
/// after block: written in its own block, it would leave room behind its text that no
/// block's length tells, and the next conversion that lengthens the lines (an indent after
/// an unindent) would find no run to join and take a fresh block for every line. A line
/// whose old block lies apart from the run (a line an earlier conversion gave a fresh
/// block) goes to the run's start as well when the run holds it, and the run goes on: the
/// line comes back between its neighbours, whose blocks follow the run, instead of the run
/// starting anew at its block and the room left in the run being lost (each lengthening
/// then left more lines apart, and each pass after it lost more room).
struct CReplacedBlocks {
    char* m_pBegin = nullptr;
    char* m_pEnd = nullptr;
    /// Bytes of new text written into the run (a worker's tally).
    int64_t m_nReused = 0;
};

/// StoreLineInMemory for a line held in memory whose text p of n units was read from its
/// own block and whose new text is text (length units), with the run of the worker's
/// replaced blocks (null: none kept): the line's own old block joins the run (or starts it
/// anew), and a new text longer than the old one goes to the run's start when it fits
/// there, else to a fresh block; a shorter one (never 0 units: the shared empty text)
/// always goes to the run's start. A line whose old block lies apart from the run goes to
/// the run's start while the run holds its new text (its old block is left to no one and
/// the run goes on); else its old block starts the run anew. A block that starts a page
/// never joins a run that ends there: the heaps' blocks start on page boundaries, so a run
/// must never cross from one of them into the next, which may be another heap's. False
/// when no block could be had: the line, and the run, stay as they were.
inline bool StoreLineReplacing(CStrLine* rec, const char16_t* p, int32_t n, const char16_t* text, int32_t length,
                               CMyHeap2Base* heap, CReplacedBlocks* replaced)
{
    StrStruct* const old = rec->m_pText;
    if (!replaced || length == n || !OwnLineText(rec, p, n))
        return StoreLineInMemory(rec, text, length, heap, true);
    char* const oldBegin = reinterpret_cast<char*>(old);
    char* const oldEnd = oldBegin + StrStructBytes(n);
    const bool joins = oldBegin == replaced->m_pEnd && (reinterpret_cast<uintptr_t>(oldBegin) & 0xFFF) != 0;
    char* const runBegin = joins ? replaced->m_pBegin : oldBegin;
    if (length == 0) {
        // The shared empty text: the whole old block joins the run.
        rec->m_pText = &EmptyStrStruct;
        replaced->m_pBegin = runBegin;
        replaced->m_pEnd = oldEnd;
        MarkLineModified(rec);
        return true;
    }
    const int64_t bytes = StrStructBytes(length);
    StrStruct* block = nullptr;
    if (!joins && replaced->m_pEnd - replaced->m_pBegin >= bytes) {
        // Apart from the run, which holds the text: the run goes on past this line.
        block = reinterpret_cast<StrStruct*>(replaced->m_pBegin);
        replaced->m_pBegin += bytes;
        replaced->m_nReused += bytes;
        block->m_bySpare = 0;
        PutLineInBlock(rec, block, text, length);
        return true;
    }
    if (oldEnd - runBegin >= bytes) {
        block = reinterpret_cast<StrStruct*>(runBegin);
        replaced->m_pBegin = runBegin + bytes;
        // Reused: text placed below the line's own block, in blocks of lines before it.
        if (runBegin != oldBegin)
            replaced->m_nReused += bytes;
    } else {
        block = static_cast<StrStruct*>(heap ? heap->ReserveAhead(bytes) : nullptr);
        if (!block)
            return false;
        replaced->m_pBegin = runBegin;
    }
    replaced->m_pEnd = oldEnd;
    block->m_bySpare = 0;
    // The run may hold the line's own old text: the new text comes from the worker's buffer.
    PutLineInBlock(rec, block, text, length);
    return true;
}

/// Reads a line's text by the storage: in place from its block, the mapped view or the
/// file's reader. False when a line in a file gave no text.
template <EColStorage TStorage>
bool ReadConvertText(CDocCore* doc, const CStrLine* rec, const CThreadConvert1Data* data,
                     CThreadConvert1UniqueData* slot, CColText& text)
{
    if constexpr (TStorage == EColStorage::Mem)
        return ReadColumnLine<TStorage, false>(doc, rec, slot->m_read, slot->pThreadContext, text);
    else
        return data->bMappedView ? ReadColumnLine<TStorage, true>(doc, rec, slot->m_read, slot->pThreadContext, text)
                                 : ReadColumnLine<TStorage, false>(doc, rec, slot->m_read, slot->pThreadContext, text);
}

/// One worker. Answers 0 when it changed a line (the slot counts them as it goes), 1 when it changed
/// none, 0x80004004 when another worker's stop ended it, or its own failure.
template <EColStorage TStorage, EConvertKind TKind, EConvertScope TScope>
int32_t Convert1Worker(CDocCore* doc, CThreadConvert1Data* data, CThreadConvert1UniqueData* slot)
{
    const bool skipHidden = doc->IsFilterApplied() && !data->m_bEveryLine;
    const bool tempFile = TStorage != EColStorage::Mem && doc->UsesTempFile();
    const CSV* mode = nullptr;
    if constexpr (TScope == EConvertScope::Columns) {
        // Deleting columns without a mode counts three units of the hexadecimal text as
        // one column (the driver lets only that document through).
        mode = GetSVFromMode(doc->m_nCsvMode);
        if (!mode && TKind != EConvertKind::DeleteColumnRange)
            return ov::HRESULT(0x80070057u);
    }
    CConvertParams params;
    params.m_nFlags = data->m_nFlags;
    params.m_nCodePage = data->m_nCodePage;
    params.m_pszLocale = data->m_szLocale;
    params.m_pWidths = data->m_pFullHalf;
    params.SetParam(data->m_pszText);
    params.m_nOptions = data->m_nParam;
    params.m_pDateFormat = data->m_pDateFormat;
    params.m_pDoc = doc;
    params.m_bSelScope = TScope == EConvertScope::Sel;
    if constexpr (TKind == EConvertKind::Indent || TKind == EConvertKind::Unindent)
        params.ReadIndentSettings();
    constexpr bool AllowsEmpty = TKind == EConvertKind::Indent;
    constexpr bool WalksCells = TKind == EConvertKind::TrimTrailing || TKind == EConvertKind::TrimLeading;
    // Over cells the text of each cell is converted on its own: the separators between them
    // and the quotes that delimit quoted cells stay (else a full-width comma would join two
    // cells). The blank Kinds keep their cell walk and the start of the span, and the item
    // sort sorts the span.
    constexpr bool ConvertsCellTexts = !IsCellKind(TKind) && !WalksCells && !IsBase64Kind(TKind) &&
                                       TKind != EConvertKind::Indent && TKind != EConvertKind::Unindent &&
                                       TKind != EConvertKind::SortSplit;
    CSpanBuf& out = slot->m_out;
    // Only lines held in memory are noted, and only by the cell deletion's Kinds.
    CConvertCutLogs* const logs = TStorage == EColStorage::Mem && IsCellKind(TKind) ? data->m_pCutLogs : nullptr;
    // New lines go into the blocks of the lines replaced before them, unless a way back
    // rebuilds lines inside their old blocks (cut logs) or the run frees the old blocks.
    CReplacedBlocks replacedBlocks;
    CReplacedBlocks* const replaced =
        TStorage == EColStorage::Mem && !IsCellKind(TKind) && !data->m_pCutLogs && !data->m_bRecycleArena &&
                !g_bConvertFreshBlocksForTest.load(std::memory_order_relaxed)
            ? &replacedBlocks
            : nullptr;
    struct CTally {
        const CReplacedBlocks& blocks;
        ~CTally()
        {
            if (blocks.m_nReused)
                g_nConvertReusedBytes.fetch_add(blocks.m_nReused, std::memory_order_relaxed);
        }
    } tally{replacedBlocks};
    const int64_t sels = data->m_pSels ? int64_t(data->m_pSels->size()) : 0;
    // The old text of each selection's line kept in the caller's record (one pass only).
    CListedLinesKeep* const keep = TScope == EConvertScope::Sel ? data->m_pKeep : nullptr;
    // The record's bits of this worker's items, a word at a time (a locked write an item
    // would wait for every store before it, the record's own among them).
    CItemBitsLater marksLater(keep ? keep->marks : nullptr), reachedLater(keep ? keep->reached : nullptr);
    CItemBitsLater caretsLater(keep ? keep->caretMoved : nullptr);
    // A record whose lengths no check read: the worker checks each selection against its
    // line as it reads it.
    const bool learns = keep && !keep->oldLengths;
    CLearnedLengthsLater learned(learns ? keep : nullptr);
    const int32_t spanLineRoom = learns ? keep->spanLineRoom : 0;
    // Over whole lines: each line's old length and mark noted for the frame as it is read.
    CLineNoter noter(TScope == EConvertScope::Lines ? data->m_pNotes : nullptr);
    int32_t status = 0;
    int64_t& changed = slot->nCount;
    CColText text;
    // The records a chunk of the line array at a time: no division a line.
    const CStrLineArray& array = doc->m_aLines;
    const int64_t perChunk = array.m_nLinesPerChunk;
    const uint64_t recordBytes = array.RecordBytes();
    char* chunkBase = nullptr;
    int64_t chunkFirst = 0, chunkEnd = 0;
    auto recordAt = [&](int64_t y) -> CStrLine* {
        if (perChunk <= 0)
            return doc->RecordAt(y);
        if (y < chunkFirst || y >= chunkEnd) {
            chunkFirst = y / perChunk * perChunk;
            chunkBase = array.RecordAt(chunkFirst);
            chunkEnd = chunkBase ? chunkFirst + perChunk : chunkFirst;
            if (!chunkBase)
                return doc->RecordAt(y);
        }
        return reinterpret_cast<CStrLine*>(chunkBase + uint64_t(y - chunkFirst) * recordBytes);
    };
    // The worker's refusal of the road of a record whose lengths no check read: the run
    // fails and the caller checks the lines first. A run already stopped (a cancel, another
    // worker's failure) stays stopped for that reason.
    bool refused = false;
    auto refuse = [&]() -> int32_t {
        if (data->Aborted())
            return E_CONVERT_ABORT;
        refused = true;
        std::atomic_ref<bool>(keep->unfit).store(true, std::memory_order_relaxed);
        return E_CONVERT_FAIL;
    };
    // Any other failure of such a worker, an escape included, is noted as it stops: the
    // caller then tells it and does not try again.
    struct CFailureNote {
        CListedLinesKeep* keep;
        const int32_t& status;
        const bool& refused;
        const int escapes = std::uncaught_exceptions();
        ~CFailureNote()
        {
            if (keep && (std::uncaught_exceptions() > escapes || (status < 0 && status != E_CONVERT_ABORT && !refused)))
                std::atomic_ref<bool>(keep->failed).store(true, std::memory_order_relaxed);
        }
    } failureNote{learns ? keep : nullptr, status, refused};
    // One item: 0 done (changed or not), negative a failure.
    auto item = [&](int64_t i) -> int32_t {
        if (i == data->m_nStopAtItem) {
            if (!data->m_pfnAtStopItem) {
                data->m_bStop.store(true, std::memory_order_relaxed);
                return 0;
            }
            data->m_pfnAtStopItem(*data);
        }
        CSel* sel = nullptr;
        int64_t y = i;
        if constexpr (TScope == EConvertScope::Sel) {
            sel = &(*data->m_pSels)[size_t(sels - 1 - i)];
            y = sel->m_nStartLine;
        }
        CStrLine* rec = recordAt(y);
        if (skipHidden && (rec->m_byFlags & LINE_HIDDEN))
            return 0;
        if (learns && !rec->m_pText) {
            // The check the record stands for takes lines held in memory alone.
            return refuse();
        }
        // A line whose text cannot be had fails the run: it is never taken as converted.
        if (!ReadConvertText<TStorage>(doc, rec, data, slot, text))
            return E_CONVERT_FAIL;
        const int32_t n = text.n;
        if constexpr (TScope == EConvertScope::Lines)
            noter.Note(y, rec, n);
        const char16_t* kept = nullptr;
        bool keptSpan = false;  // kept holds the span alone, not the whole line
        if (keep) {
            // The line and its length as the check found them, else the run fails with
            // this line unchanged; the old text and the mark go into the record first.
            if (i >= keep->count || keep->lines[i] != y)
                return E_CONVERT_FAIL;
            if (learns) {
                // The check of the selections, on the line as it is read: inside its length;
                // a line the way back has room for; the lengths' sum inside the undo size
                // (Add sets unfit past it). Else the run stops before this line changes.
                if (sel->m_nEndPos > n || n > spanLineRoom || !learned.Add(n))
                    return refuse();
            } else if (keep->oldLengths[i] != n) {
                return E_CONVERT_FAIL;
            }
            char16_t* into = keep->text + keep->at[i];
            if (keep->starts) {
                // A record of spans: the selected span alone, the one the check found.
                int32_t at = 0, span = 0;
                ListedSpanOf(sel->m_nStartPos, sel->m_nEndPos, n, at, span);
                if (at != keep->starts[i] || span != keep->at[i + 1] - keep->at[i])
                    return E_CONVERT_FAIL;
                std::memcpy(into, text.p + at, size_t(span) * 2);
                keep->outStarts[i] = at;
                keep->outSpanLengths[i] = span;
                kept = into;
                keptSpan = true;
            } else {
                std::memcpy(into, text.p, size_t(n) * 2);
                kept = into;
            }
            keep->PutLine(i, y);
            keep->outOldLengths[i] = n;
            if ((rec->m_wFlags & LineFlag::Changed) != 0)
                marksLater.Set(i);
            keep->newLengths[i] = ListedLineUnchanged;
            if (keep->outHashes)
                keep->outHashes[i] = 0;
            reachedLater.Set(i);
        }
        if (n <= 0)
            return 0;
        int32_t s = 0, k = n;
        EnsureSpanBuf(out, KindBound(TKind, n));
        int32_t u = k;
        int32_t r = 0;
        // With a log of cuts: the units the line loses, noted before the store.
        CBeginEnd oneCut{0, 0};
        const CBeginEnd* cuts = nullptr;
        int32_t cutCount = 0;
        if constexpr (TKind == EConvertKind::DeleteColumnRange) {
            // The per-line steps write the whole new line, as a span of the whole line.
            if (!logs) {
                r = DeleteColumnsOfLine(mode, text.p, n, data->m_xFirstColumn, data->m_xLastColumn, out, u);
            } else if (DeleteColumnsCut(mode, text.p, n, data->m_xFirstColumn, data->m_xLastColumn, oneCut.m_nBegin,
                                        oneCut.m_nEnd, true)) {
                cuts = &oneCut;
                cutCount = 1;
            }
        } else if constexpr (TKind == EConvertKind::ClearColumnRange) {
            if (!logs) {
                r = ClearColumnsOfLine(params, *mode, text.p, n, data->m_xFirstColumn, data->m_xLastColumn,
                                       slot->m_walk, out, u);
            } else if (data->m_xFirstColumn == data->m_xLastColumn) {
                if (ClearColumnCut(*mode, text.p, n, data->m_xFirstColumn, oneCut.m_nBegin, oneCut.m_nEnd, true)) {
                    cuts = &oneCut;
                    cutCount = 1;
                }
            } else if ((cutCount = ClearCellsCuts(*mode, text.p, n, data->m_xFirstColumn, data->m_xLastColumn,
                                                  slot->m_walk)) > 0) {
                cuts = slot->m_walk.cells.data();
            }
        }
        if (cuts) {
            // The units between the cuts make the whole new line, written over the old one
            // in its own block at the store.
            u = n;
            for (int32_t c = 0; c < cutCount; ++c)
                u -= cuts[c].m_nEnd - cuts[c].m_nBegin;
            r = 1;
        }
        if constexpr (!IsCellKind(TKind)) {
            constexpr PFN_CONVERT_SPAN Span = SpanOf<TKind>();
            bool walked = false;
            if constexpr (TScope == EConvertScope::Columns && WalksCells) {
                // A line of a record over several lines has the record's cells.
                const CLineCells* plan = data->RecordCellsAt(y);
                if (data->m_xFirstColumn < data->m_xLastColumn || plan) {
                    // Cell by cell: out holds the whole new line, as a span of the whole line.
                    walked = true;
                    r = WalkCells(params, *mode, text.p, n, data->m_xFirstColumn, data->m_xLastColumn, Span,
                                  slot->m_walk, out, u, plan, TKind == EConvertKind::TrimLeading,
                                  TKind == EConvertKind::TrimTrailing);
                }
            }
            if constexpr (TScope == EConvertScope::Columns && ConvertsCellTexts) {
                // Several cells, or a cell that may be quoted: out holds the whole new line.
                if (data->m_xFirstColumn < data->m_xLastColumn || CsvKindOf(*mode) == ECsvKind::Quote) {
                    walked = true;
                    r = ConvertCellTexts(params, *mode, text.p, n, data->m_xFirstColumn, data->m_xLastColumn, Span,
                                         KindBound(TKind, n), slot->m_walk, out, u, nullptr, data->RecordCellsAt(y));
                }
            }
            if constexpr (TScope == EConvertScope::Columns && IsBase64Kind(TKind)) {
                // Each cell by itself; a cell that fails keeps its text. A quoted cell's text
                // is its unquoted text, written back quoted.
                ov::HRESULT held = 0;
                if (CsvKindOf(*mode) == ECsvKind::Quote) {
                    walked = true;
                    r = ConvertCellTexts(params, *mode, text.p, n, data->m_xFirstColumn, data->m_xLastColumn, Span,
                                         KindBound(TKind, n), slot->m_walk, out, u, &held, data->RecordCellsAt(y));
                } else if (data->m_xFirstColumn < data->m_xLastColumn) {
                    walked = true;
                    r = Base64CellsOfLine(params, *mode, text.p, n, data->m_xFirstColumn, data->m_xLastColumn,
                                          TKind == EConvertKind::ToBase64, out, u, held);
                }
                if (held < 0)
                    data->HoldFailure(i, held);
            }
            if (!walked) {
                if constexpr (TScope == EConvertScope::Sel) {
                    s = std::clamp(sel->m_nStartPos, 0, n);
                    k = std::max(std::min(sel->m_nEndPos - sel->m_nStartPos, n - s), 0);
                    if (k < 1 && !AllowsEmpty)
                        return 0;
                } else if constexpr (TScope == EConvertScope::Columns) {
                    // Indentation goes in front of the cells as the record reads them, and the
                    // item sort sorts their span: on a line of a record over several lines,
                    // the line holding the start of the record's cell first takes it, and no
                    // other line does.
                    const CLineCells* plan = nullptr;
                    if constexpr (TKind == EConvertKind::Indent || TKind == EConvertKind::Unindent ||
                                  TKind == EConvertKind::SortSplit)
                        plan = data->RecordCellsAt(y);
                    if (plan ? !PlanColumnSpan(*plan, n, data->m_xFirstColumn, data->m_xLastColumn, s, k, AllowsEmpty)
                             : !GetColumnSpan(*mode, text.p, n, data->m_xFirstColumn, data->m_xLastColumn, s, k,
                                              AllowsEmpty))
                        return 0;
                }
                u = k;
                r = Span(params, text.p, n, s, k, out, u);
                if constexpr (IsBase64Kind(TKind)) {
                    // A text that does not convert stays as it was and the run goes on; the
                    // failure is told only when nothing of the run changed.
                    if (r < 0 && r != E_CONVERT_LINE_TOO_LONG) {
                        data->HoldFailure(i, r);
                        return 0;
                    }
                }
            }
        }
        if (r <= 0)
            return r;
        // Every Kind: a line is never made longer than a line can be.
        if (!params.Fits(n, k, u))
            return E_CONVERT_LINE_TOO_LONG;
        if (y == data->m_nFaultLine) {
            if (data->m_nFaultStatus == ov::E_OUTOFMEMORY)
                ov::RaiseNoMemory();  // the escape, as a failing allocation raises it
            return data->m_nFaultStatus;
        }
        // The new text is the old one when the span converted to itself.
        const bool same = kept && u == k && std::equal(out.m_p + s, out.m_p + s + k, keptSpan ? kept : kept + s);
        bool keepCut = false;
        if (cuts) {
            if (!slot->m_pCutLog && !(slot->m_pCutLog = logs->Take()))
                return ov::E_OUTOFMEMORY;
            // A few cuts of the line's own text: their units stay in its block.
            keepCut = cutCount <= CutUnitsInBlockMost && OwnLineText(rec, text.p, n) &&
                      CConvertCutLogs::ShortNote(logs->FirstLine(), y, rec, n, cutCount, size_t(n - u));
            // Most lines of a run go into it as an entry without the call.
            const bool fault = y == data->m_nLogFaultLine;
            if (!(keepCut && !fault &&
                  CConvertCutLogs::NoteInRunInline(*slot->m_pCutLog, y, rec, n, cuts, cutCount)) &&
                !logs->Note(*slot->m_pCutLog, y, rec, text.p, n, cuts, cutCount, fault, keepCut))
                return ov::E_OUTOFMEMORY;
        }
        const int32_t newLength = n - k + u;
        // A record of spans keeps the hash of the whole new line, taken where the line is
        // written whole and still in the cache (before the store, which may free the old text).
        uint64_t newHash = 0;
        const bool hashed = keep && keep->outHashes && !same && !cuts;
        if (cuts) {
            if (!CutLineInPlace(rec, text.p, n, cuts, cutCount, out, slot->pHeap, keepCut))
                return ov::E_OUTOFMEMORY;
        } else if (TStorage == EColStorage::Mem && u == k && rec->m_pText && rec->m_pText->m_nLen == n) {
            // Same length: only the span is written, into the line's own block.
            std::memcpy(rec->m_pText->Text() + s, out.m_p + s, size_t(u) * 2);
            if (hashed)
                newHash = ListedLineHash(rec->m_pText->Text(), newLength);
            MarkLineModified(rec);
        } else {
            std::memcpy(out.m_p, text.p, size_t(s) * 2);
            std::memcpy(out.m_p + s + u, text.p + s + k, size_t(n - s - k) * 2);
            if (hashed)
                newHash = ListedLineHash(out.m_p, newLength);
            if (!tempFile) {
                if (TStorage == EColStorage::Mem) {
                    if (!StoreLineReplacing(rec, text.p, n, out.m_p, newLength, slot->pHeap, replaced))
                        return ov::E_OUTOFMEMORY;
                } else {
                    slot->pThreadContext->m_nLine = y;
                    if (const ov::HRESULT stored =
                            rec->StoreTextInLineFile(doc, out.m_p, newLength, *slot->pThreadContext);
                        ov::Failed(stored))
                        return stored;
                }
            } else {
                CConvertPending before{y, {}, sel, sel ? sel->m_nEndPos : 0, sel ? sel->m_nCaretPos : 0};
                std::memcpy(&before.m_before, rec, doc->m_aLines.RecordBytes());
                CThreadBuf& staging = *slot->pThreadContext;
                staging.m_nLine = y;
                const ov::HRESULT stored = rec->StoreTextInLineFile(doc, out.m_p, newLength, staging);
                if (ov::Failed(stored)) {
                    // A flush on the way failed: the lines it held go back to their text.
                    changed -= RestorePending(doc, slot);
                    return stored;
                }
                // Every staged line of this worker is listed once; fewer listed than
                // pending means the staging buffer was written out on the way.
                const bool staged = (rec->m_wFlags & LineFlag::Staged) != 0;
                if (staging.m_anStagedLines.size() < slot->m_pending.size() + (staged ? 1 : 0))
                    slot->m_pending.clear();
                if (staged)
                    slot->m_pending.push_back(before);
            }
        }
        if (keep && !same) {
            keep->newLengths[i] = newLength;
            if (keep->outHashes)
                keep->outHashes[i] = newHash;
        }
        if (sel && u != k) {
            const int32_t oldEnd = sel->m_nEndPos;
            sel->m_nEndPos = oldEnd + (u - k);
            if (sel->m_nCaretPos == oldEnd) {
                sel->m_nCaretPos = sel->m_nEndPos;
                if (keep && keep->caretMoved)
                    caretsLater.Set(i);
            }
        }
        ++changed;
        return 0;
    };
    // Selections far apart: each item's record and text are cache misses one after
    // another. The records of the items RecordAhead on and the texts of those TextAhead on
    // are asked for early, inside the worker's own block (no other worker reads or writes
    // those lines while the run lasts); a prefetch changes nothing but when memory is read.
    constexpr int64_t RecordAhead = 8, TextAhead = 4, TextAgain = 2;
    constexpr int32_t TextAheadBytesMost = 512;
    auto lineOfItem = [&](int64_t i) { return (*data->m_pSels)[size_t(sels - 1 - i)].m_nStartLine; };
    auto prefetch = [&](int64_t i, int64_t end) {
        if constexpr (TScope == EConvertScope::Sel) {
            if (i + RecordAhead < end)
                __builtin_prefetch(recordAt(lineOfItem(i + RecordAhead)));
            const int64_t j = i + TextAhead;
            if (j >= end)
                return;
            const StrStruct* t = recordAt(lineOfItem(j))->m_pText;
            if (!t)
                return;
            // The line's units the item reads: all of them when its old text is kept, else
            // up to the selection's end. A length no check read comes from the line itself
            // two items ahead, once the start of its text asked for here has come in.
            const bool known = keep && keep->oldLengths && j < keep->count;
            const int64_t units =
                known ? keep->oldLengths[j] : (*data->m_pSels)[size_t(sels - 1 - j)].m_nEndPos;
            if (learns && i + TextAgain < end) {
                if (const StrStruct* again = recordAt(lineOfItem(i + TextAgain))->m_pText) {
                    const int64_t whole = std::clamp<int64_t>(6 + 2 * int64_t(again->m_nLen), 6, TextAheadBytesMost);
                    const char* from = reinterpret_cast<const char*>(again);
                    for (int64_t at = 64; at < whole; at += 64)
                        __builtin_prefetch(from + at);
                    __builtin_prefetch(from + whole - 1);
                }
            }
            const int64_t bytes = std::clamp<int64_t>(6 + 2 * units, 6, TextAheadBytesMost);
            const char* from = reinterpret_cast<const char*>(t);
            for (int64_t at = 0; at < bytes; at += 64)
                __builtin_prefetch(from + at);
            // The line's last byte read may lie on the next cache line.
            __builtin_prefetch(from + bytes - 1);
        }
    };
    int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
    do {
        for (int64_t i = first; i < end; ++i) {
            prefetch(i, end);
            status = item(i);
            if (status < 0 || data->Aborted())
                break;
        }
    } while (status >= 0 && !data->Aborted() && ClaimNextBlock(*data, first, end));
    if (status < 0)
        data->m_bStop.store(true, std::memory_order_relaxed);
    if (data->Aborted())
        return status < 0 ? status : E_CONVERT_ABORT;
    return changed ? 0 : 1;
}

}  // namespace ov::conv1
