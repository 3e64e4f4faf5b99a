#pragma once
// The counting loop of one slot and the measures of the line storages; included only by
// the units that instantiate the family (count_chars_mem.cpp, _wide.cpp, _byte.cpp) and by
// the measure unit.

#include "core/document/layout/count_chars.h"
#include "core/document/layout/record_walk.h"
#include "core/runtime/kernels/kernel_table.h"

#include <cstdint>

namespace ov::count_detail {

using PFN_MEASURE_BYTES = int64_t (*)(const CDocCore* doc, const char* bytes, uint64_t n);

/// Measures [pos, pos + n) of the source file with measure, from the view (view set and
/// the range inside it) or through the read context in slices that keep characters whole;
/// false when bytes could not be read.
bool MeasureSource(CDocCore* doc, CThreadBuf* ctx, uint64_t pos, uint64_t n, bool view, PFN_MEASURE_BYTES measure,
                   int64_t& out);
/// Code points of n bytes of UTF-16 at pos of the temporary line file; -1 when they could
/// not be read.
int64_t TempFilePoints(CDocCore* doc, CThreadBuf* ctx, uint64_t pos, uint64_t n);
int64_t Utf16LePoints(const CDocCore* doc, const char* bytes, uint64_t n);
int64_t Utf16BePoints(const CDocCore* doc, const char* bytes, uint64_t n);
int64_t MultiByteUnits(const CDocCore* doc, const char* bytes, uint64_t n);
int64_t MultiBytePoints(const CDocCore* doc, const char* bytes, uint64_t n);

/// Line ends counted per line.
enum class ECrLf { None, One, Two, ByKind };

inline int64_t LoadedPoints(const CStrLine& r)
{
    const int32_t n = r.m_pText->m_nLen;
    return n > 0 ? Utf16Utf32Len(r.m_pText->Text(), (unsigned long)n) : 0;
}

// Measures: int64_t operator()(const CStrLine&) gives the line's units or code points,
// or -1 when its bytes could not be read.

struct CMemUnits {
    CDocCore* doc;
    CThreadBuf* ctx;
    int64_t operator()(const CStrLine& r) const { return r.m_pText ? r.m_pText->m_nLen : r.m_cbStored / 2; }
};
struct CMemPoints {
    CDocCore* doc;
    CThreadBuf* ctx;
    int64_t operator()(const CStrLine& r) const { return r.m_pText ? LoadedPoints(r) : r.m_cbStored / 2; }
};
struct CWideUnits {
    CDocCore* doc;
    CThreadBuf* ctx;
    int64_t operator()(const CStrLine& r) const { return CStrLine::GetLength(&r, doc); }
};
struct CWidePoints {
    CDocCore* doc;
    CThreadBuf* ctx;
    int64_t operator()(const CStrLine& r) const
    {
        return r.m_pText ? LoadedPoints(r) : CStrLine::GetUtf32LengthW(&r, doc, ctx);
    }
};
struct CSingleUnits {
    CDocCore* doc;
    CThreadBuf* ctx;
    int64_t operator()(const CStrLine& r) const
    {
        return r.m_pText ? r.m_pText->m_nLen : r.InSourceFile() ? int64_t(r.m_cbStored) : int64_t(r.m_cbStored / 2);
    }
};
struct CSinglePoints {
    CDocCore* doc;
    CThreadBuf* ctx;
    int64_t operator()(const CStrLine& r) const
    {
        if (r.m_pText)
            return LoadedPoints(r);
        return r.InSourceFile() ? int64_t(r.m_cbStored) : TempFilePoints(doc, ctx, r.GetStoredPos(), r.m_cbStored);
    }
};
template <bool TView>
struct CMultiUnits {
    CDocCore* doc;
    CThreadBuf* ctx;
    int64_t operator()(const CStrLine& r) const
    {
        if (r.m_pText)
            return r.m_pText->m_nLen;
        if (!r.InSourceFile())
            return r.m_cbStored / 2;
        int64_t units = 0;
        return MeasureSource(doc, ctx, r.GetStoredPos(), r.m_cbStored, TView, &MultiByteUnits, units) ? units : -1;
    }
};
template <bool TView>
struct CMultiPoints {
    CDocCore* doc;
    CThreadBuf* ctx;
    int64_t operator()(const CStrLine& r) const
    {
        if (r.m_pText)
            return LoadedPoints(r);
        if (!r.InSourceFile())
            return TempFilePoints(doc, ctx, r.GetStoredPos(), r.m_cbStored);
        return TView ? CStrLine::GetUtf32LengthMapped(&r, doc) : CStrLine::GetUtf32LengthA(&r, doc, ctx);
    }
};

template <ECrLf TEnd>
inline int64_t LineEndChars(uint8_t kind)
{
    if constexpr (TEnd == ECrLf::ByKind)
        return LineEndUnits[kind & 3];
    else if constexpr (TEnd == ECrLf::One)
        return (kind & 3) != LineEndNone ? 1 : 0;
    else if constexpr (TEnd == ECrLf::Two)
        return (kind & 3) != LineEndNone ? 2 : 0;
    else
        return 0;
}

/// Lines of a limited count's step: after each, the slot adds what it counted to the run's
/// count.
inline constexpr int64_t LimitStepLines = 65536;

/// The loop of one slot: its first block, then claimed blocks until the range is done,
/// the run aborted, or (with a limit) the slot's own count or, after a step, the count of
/// every slot so far reaches the limit (the run's sum is then at the limit or past it, as
/// the whole count would be). A line whose bytes cannot be read aborts the run with
/// 0x80004005.
template <class TMeasure, ECrLf TEnd, bool TLimit, bool THidden, bool TPrefix, uint32_t TBytes>
int32_t CountLoop(CDocCore* doc, CCountNumOfCharsData* data, CCountNumOfCharsUniqueData* slot)
{
    const TMeasure measure{doc, slot->pThreadContext};
    const int64_t prefix = data->nPrefixLen, limit = data->nLimit;
    int64_t count = 0, added = 0;
    int32_t status = 0;
    int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
    do {
        bool whole = true;
        for (int64_t from = first; whole && from < end;) {
            const int64_t to = TLimit ? std::min(end, from + LimitStepLines) : end;
            whole = WalkRecords<TBytes>(doc->m_aLines, from, to, [&](const CStrLine& r, int64_t) {
                if constexpr (THidden) {
                    if (r.m_byFlags & LINE_HIDDEN)
                        return true;
                }
                if constexpr (TPrefix)
                    count += prefix;
                const int64_t units = measure(r);
                if (units < 0) {
                    status = static_cast<int32_t>(0x80004005u);
                    return false;
                }
                count += units + LineEndChars<TEnd>(r.m_byFlags);
                if constexpr (TLimit) {
                    if (count >= limit) {
                        status = S_LIMIT_REACHED;
                        return false;
                    }
                }
                return true;
            });
            from = to;
            if constexpr (TLimit) {
                // "Limit reached" once the slots' counts together are at the limit or past it
                // (equal counts too), even if a later line could not be read.
                const int64_t step = count - added;
                added = count;
                if (whole && data->nLimitCounted.fetch_add(step, std::memory_order_relaxed) + step >= limit) {
                    status = S_LIMIT_REACHED;
                    whole = false;
                }
            }
        }
        if (!whole)
            break;
    } while (ClaimNextBlock(*data, first, end));
    if (status < 0)
        data->m_bStop.store(1, std::memory_order_relaxed);
    slot->nCount = count;
    return status;
}

template <class TMeasure, ECrLf TEnd, bool TLimit>
int32_t PickHiddenPrefix(CDocCore* doc, CCountNumOfCharsData* d, CCountNumOfCharsUniqueData* u)
{
    const bool small = doc->IsSmall();
    const int pick = (d->bSkipHidden ? 2 : 0) | (d->bAddPrefix ? 1 : 0) | (small ? 4 : 0);
    switch (pick) {
    case 0: return CountLoop<TMeasure, TEnd, TLimit, false, false, 32>(doc, d, u);
    case 1: return CountLoop<TMeasure, TEnd, TLimit, false, true, 32>(doc, d, u);
    case 2: return CountLoop<TMeasure, TEnd, TLimit, true, false, 32>(doc, d, u);
    case 3: return CountLoop<TMeasure, TEnd, TLimit, true, true, 32>(doc, d, u);
    case 4: return CountLoop<TMeasure, TEnd, TLimit, false, false, 24>(doc, d, u);
    case 5: return CountLoop<TMeasure, TEnd, TLimit, false, true, 24>(doc, d, u);
    case 6: return CountLoop<TMeasure, TEnd, TLimit, true, false, 24>(doc, d, u);
    default: return CountLoop<TMeasure, TEnd, TLimit, true, true, 24>(doc, d, u);
    }
}

template <class TMeasure, ECrLf TEnd>
int32_t PickLimit(CDocCore* doc, CCountNumOfCharsData* d, CCountNumOfCharsUniqueData* u)
{
    return d->nLimit != 0 ? PickHiddenPrefix<TMeasure, TEnd, true>(doc, d, u)
                          : PickHiddenPrefix<TMeasure, TEnd, false>(doc, d, u);
}

/// Modes 1, 2 and others (no line ends) with the given measure.
template <class TMeasure>
int32_t PickOtherMode(CDocCore* doc, CCountNumOfCharsData* d, CCountNumOfCharsUniqueData* u)
{
    switch (d->nCrLfMode) {
    case 1: return PickLimit<TMeasure, ECrLf::One>(doc, d, u);
    case 2: return PickLimit<TMeasure, ECrLf::Two>(doc, d, u);
    default: return PickLimit<TMeasure, ECrLf::None>(doc, d, u);
    }
}

/// Mode 0: by kind; code points only without a limit.
template <class TUnits, class TPoints>
int32_t PickModeZero(CDocCore* doc, CCountNumOfCharsData* d, CCountNumOfCharsUniqueData* u)
{
    if (d->nLimit != 0)
        return PickHiddenPrefix<TUnits, ECrLf::ByKind, true>(doc, d, u);
    if (d->bCodePoints)
        return PickHiddenPrefix<TPoints, ECrLf::ByKind, false>(doc, d, u);
    return PickHiddenPrefix<TUnits, ECrLf::ByKind, false>(doc, d, u);
}

}  // namespace ov::count_detail
