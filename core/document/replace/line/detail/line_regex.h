#pragma once
// The per-line routines of regular expressions as templates over the range policy: the
// searched text (the line, or its lower-cased copy), the replacement context's per-line
// pointers, and the match loop run with the step of the pass. Included only by the
// per-line routine units.

#include "core/document/doc_core.h"
#include "core/document/find/extract_info.h"
#include "core/document/replace/line/detail/line_families.h"
#include "core/document/replace/line/regex_steps.h"

namespace ov::line_detail {

/// The text the pattern runs over: the line, or with bit 61 its lower-cased copy in
/// `pLower` (a buffer of the thread's without one), grown to the length plus 64 units.
inline const char16_t* RegexSearchText(const CLineArgs& a, const char16_t* text)
{
    if (!(a.nFlags & FindLowerCaseText))
        return text;
    thread_local CLineBuf own;
    CLineBuf& lower = a.pLower ? *a.pLower : own;
    if (int64_t(lower.m_n) < a.nLen + 64)
        lower.GetBuf(int(a.nLen + 64));
    MakeLowerFast(text, lower.m_p, long(a.nLen));
    lower.m_p[a.nLen] = 0;
    return lower.m_p;
}

/// The context of a call, its per-line pointers taken from the block where it gives them;
/// null when the block has no context or no pattern.
inline CRegExpReplaceData* RegexContextOf(const CLineArgs& a)
{
    CRegExpReplaceData* ctx = a.pCtx;
    if (!ctx)
        return nullptr;
    if (a.pRegex)
        ctx->m_pRegex = a.pRegex;
    if (a.pRanges)
        ctx->m_pRanges = a.pRanges;
    if (a.pInfos && a.pHeap) {
        ctx->m_pReplaceInfos = a.pInfos;
        ctx->m_pInfoHeap = a.pHeap;
    }
    return ctx->m_pRegex ? ctx : nullptr;
}

/// Matches of the span found (MODE 0) or extracted (MODE 3: kinds 3 and 7 write, other
/// kinds count), all or the first in text order (its columns into the match cells).
template <class TRange, int MODE, bool TFirst>
int32_t RegexInLine(const CLineArgs& a)
{
    CLineSpan span;
    if (!TRange::Resolve(a, span))
        return 0;
    CRegExpReplaceData* ctx = RegexContextOf(a);
    if (!ctx)
        return -1;
    if constexpr (MODE == 3) {
        CExtractInfo* target = a.pExtract;
        const bool writes = target && (target->m_nKind == ExtractMatchedOnly || target->m_nKind == ExtractReplacement);
        ctx->m_pExtractInfo = writes ? target : nullptr;
    }
    const char16_t* text = a.pText ? a.pText : NULL_STR;
    const char16_t* search = RegexSearchText(a, text);
    const CRegexWindow window = RangeRegexWindow(search, a.nLen, span.start, span.end, a.nFlags);
    // The filter asks whether a line or a cell holds a match: an empty one (an empty line, an
    // empty cell) is searched too, so that an expression matching the empty text (^$, x*)
    // holds there as it holds at the edge of a text.
    if (MODE == 0 && (a.nFlags & FindFilterPass) && span.start == span.end && window.r == window.q)
        return RegExpEmptySpanMatches(*ctx, text, search, a.nLen, a.nLine, int32_t(span.start), window);
    const int32_t count = RegExpRunLine(*ctx, MODE, TFirst, text, search, a.nLen, a.nLine, int32_t(span.start),
                                        int32_t(span.end), window);
    if (TFirst && count > 0)
        WriteMatchCells(a, ctx->m_xMatchStart, ctx->m_xMatchEnd);
    return count;
}

/// Matches of the span rewritten (all, or the first with firstOnly: its old columns into
/// the match cells), one undo record for the changed span; the bound moved by the length
/// change. -1 leaves the undo list as at entry and the caller keeps the old line.
template <class TRange>
int32_t RegexReplaceInLine(const CLineArgs& a, bool firstOnly)
{
    CLineSpan span;
    if (!TRange::Resolve(a, span))
        return 0;
    CRegExpReplaceData* ctx = RegexContextOf(a);
    if (!ctx || !a.pOut || !a.pLineLen)
        return -1;
    CBoundCell bound(a.pBound, span.boundBase, !TRange::Ranged);
    ctx->m_pLineBuf = a.pOut;
    ctx->m_pLineLen = a.pLineLen;
    ctx->m_pHistory = a.pHistory;
    const char16_t* text = a.pText ? a.pText : NULL_STR;
    const char16_t* search = RegexSearchText(a, text);
    const CRegexWindow window = RangeRegexWindow(search, a.nLen, span.start, span.end, a.nFlags);
    const int32_t count =
        RegExpRewriteRange(*ctx, firstOnly, text, search, a.nLen, a.nLine, int32_t(span.start), int32_t(span.end),
                           window, int(LineRevisionOf(a)), RewriteRecordsOn(a, false));
    if (count <= 0)
        return count;
    if (a.pLineBreak)
        *a.pLineBreak = ctx->m_bReplaceHasLF;
    bound.KeepMoved(*a.pLineLen - a.nLen);
    if (firstOnly)
        WriteMatchCells(a, ctx->m_xMatchStart, ctx->m_xMatchEnd);
    return count;
}

}  // namespace ov::line_detail
