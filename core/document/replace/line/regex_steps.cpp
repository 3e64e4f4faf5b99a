// The regular-expression steps of the replace engine and the per-line run of a rewrite.

#include "core/document/replace/line/regex_steps.h"

#include "core/document/colour/regex_for_each_match.h"
#include "core/document/find/extract_info.h"
#include "core/document/find/replace_string.h"
#include "core/document/replace/line/undo_append.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/host/regex/regex_subject.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/memory/blocks.h"
#include "core/search/find_flags.h"
#include "core/search/find_regex.h"
#include "core/search/regex_literal.h"
#include "core/search/replace_template.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

/// The extract kind whose text is the replacement; every other kind takes the match.
constexpr uint8_t ExtractReplacementKind = 7;

bool HoldsLineBreak(const char16_t* text, int64_t n)
{
    return std::any_of(text, text + n, [](char16_t c) { return c == u'\r' || c == u'\n'; });
}

/// The replacement of the match at column x: expanded per match, or the request's string.
template <bool TExpand>
bool GetReplacement(CRegExpReplaceData& c, int32_t x, const char16_t*& text, int64_t& n)
{
    if constexpr (TExpand) {
        if (!MakeRegexReplaceString(c.m_pDoc, c.m_bufReplace, c.m_pRegex, c.m_pszReplace, c.m_bEmbeddedNL != 0,
                                    nullptr, x, c.m_yLine, c.m_bFlag5 != 0, nullptr, c.m_nColumn))
            return false;
        text = c.m_bufReplace.c_str();
        n = int64_t(c.m_bufReplace.size());
    } else {
        text = c.m_pszReplace ? c.m_pszReplace : u"";
        n = c.m_nReplaceLen;
    }
    return true;
}

bool Fail(CRegExpReplaceData& c)
{
    c.m_nCount = -1;
    return false;
}

/// The end of a handled match: first-only steps keep its columns and stop.
template <bool TFirstOnly>
bool Handled(CRegExpReplaceData& c, int32_t s, int32_t e)
{
    ++c.m_nCount;
    if constexpr (TFirstOnly) {
        c.m_xMatchStart = s;
        c.m_xMatchEnd = e;
        return false;
    }
    return true;
}

template <bool TExpand, bool TFirstOnly>
bool CollectStep(CRegExpReplaceData& c, int32_t s, int32_t e)
{
    if (c.m_bCollectInfos && c.m_pReplaceInfos && c.m_pInfoHeap) {
        const char16_t* text;
        int64_t n;
        if (!GetReplacement<TExpand>(c, s, text, n) || n > INT32_MAX)
            return Fail(c);
        const uint64_t flags = c.m_bEmbeddedNL ? ovExFindSeparateCRLF : 0;
        std::u16string scratch;
        const ov::HRESULT hr = c.m_pDoc->AddDiffReplaceInfoArray(c.m_pReplaceInfos, c.m_pInfoHeap, {s, c.m_yLine},
                                                                 c.m_pszLine + s, e - s, text, int(n), flags,
                                                                 {e, c.m_yLine}, true, scratch);
        if (ov::Failed(hr))
            return Fail(c);
    } else if (c.m_bSelectAll && c.m_pRanges) {
        c.m_pRanges->push_back({c.m_yLine, s, e});
    }
    return Handled<TFirstOnly>(c, s, e);
}

template <bool TExpand, bool TFirstOnly>
bool ExtractStep(CRegExpReplaceData& c, int32_t s, int32_t e)
{
    if (CExtractInfo* target = c.m_pExtractInfo) {
        bool ok;
        if (target->m_nKind == ExtractReplacementKind) {
            const char16_t* text = c.m_pszReplace ? c.m_pszReplace : u"";
            if constexpr (TExpand) {
                int64_t n;
                if (!GetReplacement<true>(c, s, text, n))
                    return Fail(c);
            }
            ok = target->ExtractSub(text);
        } else {
            const CStrLine* record = c.m_pDoc->RecordAt(c.m_yLine);
            const uint8_t lineEnd = record && target->m_pLastLine == record ? target->m_nLastLineEnd
                                                                            : c.m_pDoc->GetReturnType(c.m_yLine);
            ok = target->ExtractSub(c.m_pszLine + s, e - s, lineEnd);
        }
        if (!ok)
            return Fail(c);
    }
    return Handled<TFirstOnly>(c, s, e);
}

/// Makes the line buffer hold at least n units, keeping its first `keep` units.
void GrowLineBuf(CLineBuf& buf, int64_t n, int64_t keep)
{
    // A buffer never allocated gets its array even for an empty line: the copies below
    // never take a null pointer.
    if (n <= int64_t(buf.m_n) && buf.m_p)
        return;
    auto* grown = static_cast<char16_t*>(ov::AlignedAlloc(uint64_t(n + CLineBuf::Slack) * sizeof(char16_t), 64));
    if (keep > 0)
        std::memcpy(grown, buf.m_p, size_t(keep) * sizeof(char16_t));
    ov::AlignedFree(buf.m_p);
    buf.m_p = grown;
    buf.m_n = int(n + CLineBuf::Slack);
}

template <bool TExpand, bool TFirstOnly>
bool CellsStep(CRegExpReplaceData& c, int32_t s, int32_t e)
{
    const char16_t* text;
    int64_t r;
    if (!GetReplacement<TExpand>(c, s, text, r))
        return Fail(c);
    const int64_t at = *c.m_pLineLen;
    // The cell text with its terminator stays inside its bound, counted in 64 bits.
    if (at + r + 1 > c.m_nMaxCellUnits) {
        c.m_bResultTooLong = 1;
        return Fail(c);
    }
    GrowLineBuf(*c.m_pLineBuf, at + r + 1, at);
    if (r)
        std::memcpy(c.m_pLineBuf->m_p + at, text, size_t(r) * sizeof(char16_t));
    *c.m_pLineLen = at + r;
    return Handled<TFirstOnly>(c, s, e);
}

template <bool TExpand, bool TFirstOnly>
bool RewriteStep(CRegExpReplaceData& c, int32_t s, int32_t e)
{
    const char16_t* text;
    int64_t r;
    if (!GetReplacement<TExpand>(c, s, text, r))
        return Fail(c);
    if constexpr (TExpand) {
        if (c.m_bCheckLF && HoldsLineBreak(text, r))
            c.m_bReplaceHasLF = 1;
    }
    const int64_t m = e - s;
    const int64_t n = c.m_nDelta + (c.m_pSearchEnd - c.m_pSearch) + r - m;
    // A line the store cannot hold is refused; the caller keeps the old text.
    if (n > c.m_nMaxLineUnits)
        c.m_bResultTooLong = 1;
    if (n < 0 || n > c.m_nMaxLineUnits)
        return Fail(c);
    CLineBuf& buf = *c.m_pLineBuf;
    if (TFirstOnly || !c.m_bStarted) {
        GrowLineBuf(buf, n, 0);
        *c.m_pLineLen = n;
        std::memcpy(buf.m_p, c.m_pszLine, size_t(s) * sizeof(char16_t));
        std::memcpy(buf.m_p + s, text, size_t(r) * sizeof(char16_t));
        c.m_xLastEnd = e;
        c.m_xOldFirst = s;
        c.m_xOldLast = e;
        c.m_xNewFirst = s;
        c.m_xNewLast = s + r;
        if constexpr (!TFirstOnly)
            c.m_bStarted = 1;
    } else {
        if (r > m) {
            GrowLineBuf(buf, n, c.m_xLastEnd + c.m_nDelta);
            *c.m_pLineLen = n;
        }
        std::memmove(buf.m_p + c.m_xLastEnd + c.m_nDelta, c.m_pszLine + c.m_xLastEnd,
                     size_t(s - c.m_xLastEnd) * sizeof(char16_t));
        std::memcpy(buf.m_p + s + c.m_nDelta, text, size_t(r) * sizeof(char16_t));
        if (r < m)
            *c.m_pLineLen = n;
        c.m_xLastEnd = e;
        c.m_xOldLast = e;
        c.m_xNewLast = s + c.m_nDelta + r;
    }
    c.m_nDelta += r - m;
    return Handled<TFirstOnly>(c, s, e);
}

}  // namespace

void CRegExpReplaceData::StartLine(const char16_t* text, const char16_t* search, int64_t n, int64_t y, int32_t xFrom,
                                   int32_t xTo)
{
    m_pszLine = text;
    m_pSearch = search;
    m_pSearchEnd = search + n;
    m_yLine = y;
    m_xFrom = xFrom;
    m_xTo = xTo;
    m_nCount = 0;
    m_nDelta = 0;
    m_xLastEnd = 0;
    m_bStarted = 0;
}

template <int MODE, bool TExpand, bool TFirstOnly>
bool RegExpReplace(void* context, const char16_t* begin, const char16_t* end)
{
    auto& c = *static_cast<CRegExpReplaceData*>(context);
    const int64_t s = begin - c.m_pSearch;
    const int64_t e = end - c.m_pSearch;
    if (s < c.m_xFrom)
        return true;
    if (e > c.m_xTo)
        return false;
    if constexpr (MODE == 0)
        return CollectStep<TExpand, TFirstOnly>(c, int32_t(s), int32_t(e));
    else if constexpr (MODE == 1)
        return RewriteStep<TExpand, TFirstOnly>(c, int32_t(s), int32_t(e));
    else if constexpr (MODE == 2)
        return CellsStep<TExpand, TFirstOnly>(c, int32_t(s), int32_t(e));
    else
        return ExtractStep<TExpand, TFirstOnly>(c, int32_t(s), int32_t(e));
}

template bool RegExpReplace<0, false, true>(void*, const char16_t*, const char16_t*);
template bool RegExpReplace<0, true, true>(void*, const char16_t*, const char16_t*);
template bool RegExpReplace<0, false, false>(void*, const char16_t*, const char16_t*);
template bool RegExpReplace<0, true, false>(void*, const char16_t*, const char16_t*);
template bool RegExpReplace<1, false, true>(void*, const char16_t*, const char16_t*);
template bool RegExpReplace<1, true, true>(void*, const char16_t*, const char16_t*);
template bool RegExpReplace<1, false, false>(void*, const char16_t*, const char16_t*);
template bool RegExpReplace<1, true, false>(void*, const char16_t*, const char16_t*);
template bool RegExpReplace<2, false, true>(void*, const char16_t*, const char16_t*);
template bool RegExpReplace<2, true, true>(void*, const char16_t*, const char16_t*);
template bool RegExpReplace<2, false, false>(void*, const char16_t*, const char16_t*);
template bool RegExpReplace<2, true, false>(void*, const char16_t*, const char16_t*);
template bool RegExpReplace<3, false, true>(void*, const char16_t*, const char16_t*);
template bool RegExpReplace<3, true, true>(void*, const char16_t*, const char16_t*);
template bool RegExpReplace<3, false, false>(void*, const char16_t*, const char16_t*);
template bool RegExpReplace<3, true, false>(void*, const char16_t*, const char16_t*);

PFN_REGEXP_STEP SelectRegExpStep(int mode, bool expand, bool firstOnly)
{
    // Rows: pass; columns: (expand, first only) as FF, FT, TF, TT.
    static constexpr PFN_REGEXP_STEP Steps[4][4] = {
        {RegExpReplace<0, false, false>, RegExpReplace<0, false, true>, RegExpReplace<0, true, false>,
         RegExpReplace<0, true, true>},
        {RegExpReplace<1, false, false>, RegExpReplace<1, false, true>, RegExpReplace<1, true, false>,
         RegExpReplace<1, true, true>},
        {RegExpReplace<2, false, false>, RegExpReplace<2, false, true>, RegExpReplace<2, true, false>,
         RegExpReplace<2, true, true>},
        {RegExpReplace<3, false, false>, RegExpReplace<3, false, true>, RegExpReplace<3, true, false>,
         RegExpReplace<3, true, true>},
    };
    if (mode < 0 || mode > 3)
        return nullptr;
    return Steps[mode][(expand ? 2 : 0) + (firstOnly ? 1 : 0)];
}

void InitRegExpReplaceData(CRegExpReplaceData& ctx, CDocCore* doc, CHistoryList* history, CRegex* regex,
                           const char16_t* replace, uint64_t flags)
{
    ctx.m_pDoc = doc;
    ctx.m_pHistory = history;
    ctx.m_pRegex = regex;
    ctx.m_pszReplace = replace;
    ctx.m_nColumn = -1;
    ctx.m_nMaxLineUnits = ReplaceTuningOf(doc).m_nMaxLineLength;
    ctx.m_bMatchCase = (flags & ovFindReplaceCase) != 0;
    ctx.m_bWholeWord = (flags & ovFindReplaceOnlyWord) != 0;
    ctx.m_bSelectAll = (flags & ovFindSelectAll) != 0;
    ctx.m_bEmbeddedNL = (flags & FindSeparateLineEnds) != 0;
    ctx.m_bCollectInfos = (flags & FindCollectRecords) != 0;
    ctx.m_bFlag5 = (flags & ovFindReplaceQuiet) != 0;
    ctx.m_bExpand = ReplaceStringNeedsRegex(replace);
    if (!ctx.m_bExpand) {
        const size_t n = replace ? std::char_traits<char16_t>::length(replace) : 0;
        ctx.m_nReplaceLen = int32_t(std::min<size_t>(n, INT32_MAX));
        ctx.m_bReplaceHasLF = replace && HoldsLineBreak(replace, int64_t(n));
    }
}

int32_t RegExpRewriteLine(CRegExpReplaceData& ctx, const char16_t* text, int64_t n, int64_t y, int32_t xFrom,
                          int32_t xTo, int revision, bool recordUndo)
{
    return RegExpRewriteLineIn(ctx, text, text, n, y, xFrom, xTo, revision, recordUndo, 3);
}

int32_t RegExpRewriteLineIn(CRegExpReplaceData& ctx, const char16_t* text, const char16_t* search, int64_t n,
                            int64_t y, int32_t xFrom, int32_t xTo, int revision, bool recordUndo, unsigned options)
{
    // The whole line is the subject and the search range (options 3 take both ends).
    (void)options;
    const CRegexWindow whole{search, search + n, search, search + n, false};
    return RegExpRewriteRange(ctx, ctx.m_bFirstMatchOnly != 0, text, search, n, y, xFrom, xTo, whole, revision,
                              recordUndo);
}

CRegexWindow RangeRegexWindow(const char16_t* search, int64_t n, int64_t from, int64_t to, uint64_t flags)
{
    const bool bol = from == 0 || (flags & ovExFindBOL);
    const bool eol = to == n || (flags & ovExFindEOL);
    CRegexWindow w;
    w.p = bol ? search + from : search;
    w.q = eol ? search + to : search + n;
    w.r = search + from;
    w.s = w.q;
    w.bExtend = (flags & ovFindReplaceSelOnly) && (flags & ovExFindLookaround);
    return w;
}

int32_t RegExpRunLine(CRegExpReplaceData& ctx, int mode, bool firstOnly, const char16_t* text,
                      const char16_t* search, int64_t n, int64_t y, int32_t xFrom, int32_t xTo,
                      const CRegexWindow& window)
{
    ctx.StartLine(text, search, n, y, xFrom, xTo);
    // Every empty range at the start or the end of a line the expression cannot search
    // (longer than the engine's window, matches without a bound) answers no match: a
    // selection's bare edge (one ending at the line's column 0, one starting at its end) and
    // equally an empty cell at either end of such a line. Only an empty match could lie
    // there; the roads that must refuse such a line (a box, cells, the lines a selection
    // holds) do so before they reach this.
    if (xFrom == xTo && (xFrom <= 0 || xFrom >= n) && !ov::RegexCanSearch(ctx.m_pRegex, n))
        return 0;
    // An empty range at the end of a line that is not empty holds no match, with or without
    // the line anchors at the range's edges: a selection starting at a line's end holds none
    // of that line's text (and a box or a cell past a line's text none either). An empty
    // line is searched once, and the end of a longer range is reached by stepping.
    if (xFrom == xTo && n > 0 && xFrom >= n)
        return 0;
    const PFN_REGEXP_STEP step = SelectRegExpStep(mode, ctx.m_bExpand != 0, firstOnly);
    if (!step || !ctx.m_pRegex)
        return -1;
    // Every match holds the literal: a line without it has none (the vector search kernel).
    // The literal is text the pattern names, never a lone high surrogate's stand-in.
    if (ctx.m_pPrefilter && !ctx.m_pPrefilter->MayMatch(window.p, window.q - window.p))
        return 0;
    bool tooLong = false;
    const bool complete = RegexForEachMatch(ctx.m_pRegex, step, &ctx, window.p, window.q, 0, window.r, window.s,
                                            window.bExtend, &tooLong);
    if (!complete) {
        ctx.m_nCount = -1;
        if (tooLong)
            ctx.m_bLineTooLong = 1;
        else if (ov::RegexSubjectNoMemory())
            ctx.m_bNoMemory = 1;
    }
    return ctx.m_nCount;
}

int32_t RegExpEmptySpanMatches(CRegExpReplaceData& ctx, const char16_t* text, const char16_t* search, int64_t n,
                               int64_t y, int32_t x, const CRegexWindow& window)
{
    ctx.StartLine(text, search, n, y, x, x);
    if (!ctx.m_pRegex || window.r != window.q)
        return ctx.m_pRegex ? 0 : -1;
    bool failed = false;
    if (ov::RegexSearch(*ctx.m_pRegex, window.p, window.q, window.r, true, &failed))
        return 1;
    return failed ? -1 : 0;
}

int32_t RegExpRewriteRange(CRegExpReplaceData& ctx, bool firstOnly, const char16_t* text, const char16_t* search,
                           int64_t n, int64_t y, int32_t xFrom, int32_t xTo, const CRegexWindow& window,
                           int revision, bool recordUndo)
{
    const size_t undoBefore = ctx.m_pHistory ? ctx.m_pHistory->Size() : 0;
    const int32_t count = RegExpRunLine(ctx, 1, firstOnly, text, search, n, y, xFrom, xTo, window);
    if (count < 0) {
        if (ctx.m_pHistory)
            ctx.m_pHistory->Truncate(undoBefore);
        return -1;
    }
    if (count == 0)
        return 0;
    // The rest of the line after the last replaced match.
    const int64_t tail = n - ctx.m_xLastEnd;
    const int64_t at = ctx.m_xLastEnd + ctx.m_nDelta;
    if (tail > 0)
        std::memcpy(ctx.m_pLineBuf->m_p + at, text + ctx.m_xLastEnd, size_t(tail) * sizeof(char16_t));
    *ctx.m_pLineLen = n + ctx.m_nDelta;
    if (recordUndo && ctx.m_pHistory && !ctx.m_bReplaceHasLF)
        AppendReplaceRecord(ctx.m_pDoc, ctx.m_pHistory, {ctx.m_xNewFirst, y}, {ctx.m_xNewLast, y},
                            text + ctx.m_xOldFirst, size_t(ctx.m_xOldLast - ctx.m_xOldFirst), revision);
    return count;
}
