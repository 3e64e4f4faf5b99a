// The cell routines of the insert-column extraction: the matches of the range gathered by
// the walk of the mode (or the Cells step of the match loop), then the line rebuilt once
// with the stored new cell.

#include "core/document/replace/line/cells.h"

#include "core/csv/cell_quote.h"
#include "core/document/doc_core.h"
#include "core/document/replace/line/detail/line_families.h"
#include "core/document/replace/line/detail/line_regex.h"
#include "core/document/replace/line/undo_append.h"
#include "core/runtime/host/csv_modes.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace ov::line_detail;

namespace {

/// Units the regular-expression cells keep below the cell bound.
constexpr int64_t RegexCellMargin = 0x28;

/// The text of the new cell, in the caller's buffer or the thread's, kept below its bound
/// with its terminator.
class CCellText {
public:
    CCellText(char16_t* given, int64_t bound) : m_p(given), m_nBound(bound)
    {
        if (!m_p)
            Own().clear();
    }
    bool Append(const char16_t* text, int64_t n)
    {
        // Counted in 64 bits: a text that would pass the bound is refused unwritten.
        if (n < 0 || m_n + n + 1 > m_nBound)
            return false;
        if (m_p)
            std::memcpy(m_p + m_n, text, size_t(n) * sizeof(char16_t));
        else
            Own().append(text, size_t(n));
        m_n += n;
        return true;
    }
    void Terminate()
    {
        if (m_p)
            m_p[m_n] = 0;
    }
    const char16_t* Data() const { return m_p ? m_p : Own().c_str(); }
    int64_t Size() const { return m_n; }

private:
    static std::u16string& Own()
    {
        thread_local std::u16string own;
        return own;
    }
    char16_t* m_p;
    int64_t m_nBound;
    int64_t m_n = 0;
};

void MarkFound(const CLineArgs& a)
{
    if ((a.nFlags & FindMarkFound) && a.pLine)
        a.pLine->m_byFlags |= LINE_FIND_MARK;
}

/// The range of a cell routine; its end (the line end for a start of -1) written back to
/// the bound when it changed.
bool ResolveCells(const CLineArgs& a, CLineSpan& span)
{
    if (!CRangeOfLine::Resolve(a, span))
        return false;
    const int64_t end = a.nStart < 0 ? a.nLen : span.boundBase;
    if (a.pBound && *a.pBound != end)
        *a.pBound = int32_t(end);
    return true;
}

/// The cell text from the matches of a walk: the matched units, or for numbers the built
/// template. The match count, or -1.
template <class TWalk>
int64_t GatherWalk(const CLineArgs& a, const CLineSpan& span, CCellText& cell)
{
    TWalk walk;
    if (!walk.Prepare(a, span))
        return 0;
    std::u16string built;
    bool failed = false;
    const int64_t count = walk.ForEach([&](const CHit& h) {
        if constexpr (TWalk::BuildsReplacement)
            failed = !BuildMatchReplacement(a, h.start, h.end, h.date, built) ||
                     !cell.Append(built.data(), int64_t(built.size()));
        else
            failed = !cell.Append(TextOf(a) + h.start, h.end - h.start);
        if (!failed)
            MarkFound(a);
        return !failed;
    });
    return failed ? -1 : count;
}

/// The cell text from the replacements of the expression's matches (the Cells step into a
/// buffer of the thread's). The match count, or -1.
int64_t GatherRegex(const CLineArgs& a, const CLineSpan& span, CCellText& cell, int64_t bound)
{
    CRegExpReplaceData* ctx = RegexContextOf(a);
    if (!ctx)
        return -1;
    thread_local CLineBuf buf;
    int64_t len = 0;
    CLineBuf* const savedBuf = ctx->m_pLineBuf;
    int64_t* const savedLen = ctx->m_pLineLen;
    ctx->m_pLineBuf = &buf;
    ctx->m_pLineLen = &len;
    ctx->m_nMaxCellUnits = bound - RegexCellMargin;
    const char16_t* text = a.pText ? a.pText : NULL_STR;
    const char16_t* search = RegexSearchText(a, text);
    const CRegexWindow window = RangeRegexWindow(search, a.nLen, span.start, span.end, a.nFlags);
    const int32_t count = RegExpRunLine(*ctx, 2, false, text, search, a.nLen, a.nLine, int32_t(span.start),
                                        int32_t(span.end), window);
    ctx->m_pLineBuf = savedBuf;
    ctx->m_pLineLen = savedLen;
    if (count < 0 || (len > 0 && !cell.Append(buf.m_p, len)))
        return -1;
    return count;
}

/// Whether the cell text needs its stored form: escape modes when the escape rule writes a
/// backslash and the text can stand before what follows it, other modes by the quote rule
/// every column writer follows.
bool CellNeedsStoring(const CSV& mode, const char16_t* text, int64_t len, bool sepFollows)
{
    if (mode.m_bEscape)
        return GetQuoteExtraLen(mode.m_szDelimiter, mode.m_nDelimiterLen, text, len, u'\\', mode.m_chQ) > 0 &&
               EscapedCellHeld(text, len, sepFollows);
    return CellNeedsQuoting(mode, text, len, 0);
}

/// Rebuilds the line with the separator and the stored cell at the insertion point and
/// appends its undo record; -1 with nothing written when the line would pass its bound.
int32_t InsertCell(const CLineArgs& a, const CSV& mode, const CLineSpan& span, const CCellText& cell, int64_t count,
                   int64_t bound)
{
    const char16_t* t = TextOf(a);
    const int64_t len = a.nLen;
    const int64_t sepLen = std::max<int32_t>(mode.m_nDelimiterLen, 0);
    const char16_t* sep = mode.m_szDelimiter;
    int64_t at = span.end;
    if (!a.bSpanAtCellEnd && !a.pDoc->m_bCsvCellMode && sepLen > 0 && span.end - span.start >= sepLen &&
        std::memcmp(t + span.end - sepLen, sep, size_t(sepLen) * sizeof(char16_t)) == 0)
        at -= sepLen;
    const char16_t* stored = cell.Data();
    int64_t storedLen = cell.Size();
    thread_local std::u16string quoted;
    if (CellNeedsStoring(mode, stored, storedLen, at < len)) {
        quoted.clear();
        AppendQuotedCell(mode, stored, storedLen, quoted);
        stored = quoted.data();
        storedLen = int64_t(quoted.size());
    }
    const int64_t newLen = len + sepLen + storedLen;
    const int64_t lineMost = std::min(ReplaceTuningOf(a.pDoc).m_nMaxLineLength, MaxRoutineUnits);
    const int64_t most = std::min(bound, lineMost);
    // Only the line limit is a line made too long; the caller's bound is its own refusal.
    if (newLen > lineMost)
        a.bTooLong = true;
    if (!a.pOut || newLen > most)
        return -1;
    GrowRebuiltLine(a, newLen);
    char16_t* o = a.pOut->m_p;
    std::memcpy(o, t, size_t(at) * sizeof(char16_t));
    std::memcpy(o + at, sep, size_t(sepLen) * sizeof(char16_t));
    std::memcpy(o + at + sepLen, stored, size_t(storedLen) * sizeof(char16_t));
    std::memcpy(o + at + sepLen + storedLen, t + at, size_t(len - at) * sizeof(char16_t));
    if (a.pLineLen)
        *a.pLineLen = newLen;
    // The inserted units replaced nothing: undo removes them again.
    if (RewriteRecordsOn(a, false))
        AppendReplaceRecord(a.pDoc, a.pHistory, {at, a.nLine}, {at + sepLen + storedLen, a.nLine}, u"", 0,
                            int(LineRevisionOf(a)));
    return int32_t(count);
}

/// The frame of every cell routine around the gathering of its mode.
template <class TGather>
int32_t CellsInLine(const CLineArgs& a, TGather&& gather)
{
    CLineSpan span;
    if (!ResolveCells(a, span))
        return 0;
    const CSV* mode = a.pDoc ? GetSVFromMode(a.pDoc->m_nCsvMode) : nullptr;
    if (!mode)
        return -1;
    const int64_t bound = ReplaceTuningOf(a.pDoc).m_nMaxCellUnits;
    CCellText cell(a.pCellText, bound);
    const int64_t count = gather(span, cell, bound);
    cell.Terminate();
    if (count < 0 || count > INT32_MAX)
        return -1;
    return InsertCell(a, *mode, span, cell, count, bound);
}

template <class TWalk>
int32_t CellsByWalk(const CLineArgs& a)
{
    return CellsInLine(a, [&](const CLineSpan& span, CCellText& cell, int64_t) {
        return GatherWalk<TWalk>(a, span, cell);
    });
}

}  // namespace

int32_t ReplaceInCellsIgnoreCase(const CLineArgs& a)
{
    return CellsByWalk<CPlainWalk<CCaseIgnore>>(a);
}

int32_t ReplaceInCellsMatchCase(const CLineArgs& a)
{
    return CellsByWalk<CPlainWalk<CCaseExact>>(a);
}

int32_t ReplaceInCellsNumRange(const CLineArgs& a)
{
    return CellsByWalk<CNumWalk>(a);
}

int32_t ReplaceInCellsFuzzy(const CLineArgs& a)
{
    return CellsByWalk<CFuzzyWalk>(a);
}

int32_t ReplaceInCellsMatcher(const CLineArgs& a)
{
    return CellsInLine(a, [&](const CLineSpan& span, CCellText& cell, int64_t bound) {
        return GatherRegex(a, span, cell, bound);
    });
}
