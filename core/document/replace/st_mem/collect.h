#pragma once
// The collect pass of the replace engine: one worker template over the match-mode policy,
// the line storage, the worker kind (presence, select all, replacement records, counting,
// first match forward or backward), the flag subset and the range kind, with one loop body
// (skip of hidden lines, the filter's pre-tests, the line's searched range, the mode's match
// step, the bookkeeping of a match, progress and cancellation, the results). Each mode's
// unit (collect_*.cpp) instantiates it into the driver's worker table; the subset and the
// range kind are compile-time parameters, so the line loop tests nothing per mode.
//
// Included by the units of the replace engine (the workers, the zone runners, the selection
// pass).

#include "core/csv/scan.h"
#include "core/document/doc_core.h"
#include "core/document/find/thread_unique_data.h"
#include "core/document/replace/line/line_args.h"
#include "core/document/replace/line/ranged_find.h"
#include "core/document/replace/line/regex_steps.h"
#include "core/document/replace/replace_records.h"
#include "core/document/replace/st_mem/driver.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/find_flags.h"
#include "core/search/find_units.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace ov::collect {

/// What a worker does with the lines of its zone.
enum class EKind : uint8_t {
    /// Whether the line holds a hit: one per line counts (filter, bookmark, marks, plain).
    Presence,
    /// Every hit into the thread's `CRange` list (select all).
    Ranges,
    /// Every hit into the thread's `CReplaceInfo` list (replacement records).
    Infos,
    /// Every hit counted.
    Count,
    /// The first line with a hit, walking forward or backward, ends the walk.
    FirstNext,
    FirstPrev,
};

constexpr bool IsFirst(EKind k)
{
    return k == EKind::FirstNext || k == EKind::FirstPrev;
}
/// The all-hits kinds move on by the find text's length after each hit.
constexpr bool IsAllHits(EKind k)
{
    return k == EKind::Ranges || k == EKind::Infos || k == EKind::Count;
}

/// Status of a per-line matcher's failure.
inline constexpr int32_t LineFailed = -1;

// ---- Test seams ---------------------------------------------------------------------------

/// Allocations a collect run makes that a test may fail: the growth of the lower-case
/// buffer and the copy of a replacement text (`CReplaceTuning::m_nFailAllocAt` counts them
/// from 1 within one worker).
class CAllocCounter {
public:
    explicit CAllocCounter(const CDocCore* doc) : m_nFailAt(ReplaceTuningOf(doc).m_nFailAllocAt) {}
    /// Counts one allocation; raises the out-of-memory escape at the chosen one.
    void Next()
    {
        if (m_nFailAt > 0 && ++m_nCount == m_nFailAt)
            ov::RaiseNoMemory();
    }

private:
    int64_t m_nFailAt = 0;
    int64_t m_nCount = 0;
};

// ---- Line storage -------------------------------------------------------------------------

/// Lines held in memory: each record's text where it lies in the line store. The cursor
/// caches the chunk of the last record asked for, so a walk in either direction costs one
/// comparison per line. The file-backed drivers give their own policy of the same shape.
class CMemLines {
public:
    explicit CMemLines(const CDocCore* doc) : m_array(doc->m_aLines), m_nBytes(doc->m_aLines.RecordBytes()) {}
    CStrLine* Record(int64_t y)
    {
        if (y < m_yBase || y >= m_yEnd)
            Reload(y);
        return reinterpret_cast<CStrLine*>(m_pBase + uint64_t(y - m_yBase) * m_nBytes);
    }
    /// The text of a record (NULL_STR for a line without units) and its length.
    static void Text(const CStrLine* rec, const char16_t*& text, int32_t& n)
    {
        n = rec->GetLength();
        text = n > 0 ? rec->GetText() : NULL_STR;
    }

private:
    void Reload(int64_t y)
    {
        const int64_t per = m_array.m_nLinesPerChunk;
        m_yBase = per > 0 ? y - y % per : 0;
        m_yEnd = per > 0 ? m_yBase + per : INT64_MAX;
        m_pBase = m_array.RecordAt(m_yBase);
        if (!m_pBase) {
            // No chunk start to cache: this line alone.
            m_pBase = m_array.RecordAt(y);
            m_yBase = y;
            m_yEnd = y + 1;
        }
    }
    const CStrLineArray& m_array;
    uint32_t m_nBytes;
    char* m_pBase = nullptr;
    int64_t m_yBase = 0;
    int64_t m_yEnd = 0;
};

// ---- Progress -------------------------------------------------------------------------------

/// The progress rule of the collect workers: the clock is read only after a line whose
/// index plus one is a multiple of the interval (1,000 lines; 20,000 in the multi-line
/// workers), a report goes out at most every 500 ms. The clock and the intervals come from
/// the document's replace tuning, so tests inject them.
class CCollectProgress {
public:
    CCollectProgress(CDocCore* doc, bool multiLine)
        : m_pProgress(doc->GetProgress()),
          m_pfnNow(ReplaceTuningOf(doc).m_pfnClockMs ? ReplaceTuningOf(doc).m_pfnClockMs : SteadyMilliseconds),
          m_nEvery(std::max<int64_t>(1, multiLine ? ReplaceTuningOf(doc).m_nScanProgressLinesMulti
                                                  : ReplaceTuningOf(doc).m_nScanProgressLines)),
          m_nReportMs(ReplaceTuningOf(doc).m_nProgressMs)
    {
    }
    /// Starts a walk from line `from` in direction `step` (1 or -1).
    void Start(int64_t from, int64_t step)
    {
        m_nDir = step;
        Advance(from);
    }
    /// True when the walk, whose next line is `next`, reached or passed the next multiple
    /// of the interval, whether or not the document has a progress object: the checks of
    /// the progress point (the low-memory test among them) run there, and a report reads the
    /// clock (a walk that moves one line at a time reaches exactly the multiples).
    bool Due(int64_t next)
    {
        if (m_nDir > 0 ? next < m_nNextDue : next > m_nNextDue)
            return false;
        Advance(next);
        return true;
    }
    /// The plain report: position `pos` and the count so far; false when the user
    /// cancelled. A document without a progress object reports nothing and goes on.
    bool Plain(int64_t pos, int64_t count)
    {
        if (!m_pProgress)
            return true;
        const int64_t now = m_pfnNow();
        if (now - m_pProgress->m_nLastTime < m_nReportMs)
            return true;
        const bool goOn = m_pProgress->SetPos(pos, count);
        // The time of the report in the clock this loop reads.
        m_pProgress->m_nLastTime = now;
        return goOn;
    }
    /// The fractional report of a caller that runs the display: pos of total lines as a
    /// part of 65,536, thinned by the object's own check interval (none without a progress
    /// object).
    bool Fraction(int64_t pos, int64_t total, int64_t count)
    {
        if (!m_pProgress)
            return true;
        const int64_t checks = ++m_pProgress->m_nItems;
        const int32_t interval = m_pProgress->m_nInterval;
        if (interval == 0 || (interval > 0 && checks % interval != 0))
            return true;
        const int64_t now = m_pfnNow();
        if (now - m_pProgress->m_nLastTime < m_nReportMs)
            return true;
        const bool goOn = m_pProgress->ReportPos(count, FractionOf(pos, total), true);
        m_pProgress->m_nLastTime = now;
        return goOn;
    }
    /// |pos| * 65536 / |total| with a 128-bit intermediate, saturated, with the sign of
    /// pos / total; -1 for an empty total.
    static int64_t FractionOf(int64_t pos, int64_t total)
    {
        if (total == 0)
            return -1;
        using U128 = unsigned __int128;
        const U128 p = pos < 0 ? uint64_t(0) - uint64_t(pos) : uint64_t(pos);
        const U128 t = total < 0 ? uint64_t(0) - uint64_t(total) : uint64_t(total);
        const U128 q = p * 65536 / t;
        const int64_t v = q > U128(INT64_MAX) ? INT64_MAX : int64_t(q);
        return (pos < 0) != (total < 0) ? -v : v;
    }

private:
    CDocProgress* m_pProgress;
    int64_t (*m_pfnNow)();
    int64_t m_nEvery;
    int64_t m_nReportMs;
    int64_t m_nDir = 1;
    int64_t m_nNextDue = 0;

    static int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
    /// The first multiple of the interval strictly beyond `at` in the walk's direction.
    void Advance(int64_t at)
    {
        m_nNextDue = m_nDir > 0 ? (FloorDiv(at, m_nEvery) + 1) * m_nEvery : FloorDiv(at - 1, m_nEvery) * m_nEvery;
    }
};

// ---- The per-line call ------------------------------------------------------------------

/// The per-line argument block of one worker: filled once, the line's fields refreshed
/// for every line it searches.
struct CLineCall {
    CLineArgs a;
    int32_t nBound = -1;
    int64_t nLineLen = 0;
    uint8_t bLineBreak = 0;
    int32_t xMatchStart = 0;
    int32_t xMatchEnd = -1;

    CLineCall(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread, EKind kind)
    {
        a.pDoc = doc;
        a.pOut = &thread->m_bufRebuilt;
        a.pHistory = &thread->m_History;
        a.pFind = data->m_pszFind;
        a.nFindLen = data->m_nFindLen;
        a.pFindPartners = data->m_pszFindPartners;
        a.pReplace = data->m_pszReplace;
        a.nReplaceLen = data->m_nReplaceLen;
        a.pBound = &nBound;
        a.nFlags = data->m_nFlags;
        a.pNumRange = data->m_pNumRange;
        a.pRegex = thread->m_pRegex;
        a.pLineBreak = &bLineBreak;
        a.pRanges = kind == EKind::Ranges ? thread->m_pRanges : nullptr;
        a.pExtract = ExtractTargetOf(data, thread);
        a.pInfos = kind == EKind::Infos ? thread->m_pReplaceInfos : nullptr;
        a.pHeap = data->m_pHeap;
        a.bTextDiff = data->m_bNeedTextDiff != 0;
        a.pLineLen = &nLineLen;
        a.pCtx = thread->m_pReplaceCtx;
        a.pCellText = thread->m_pCellBuf;
        a.pLower = &thread->m_bufLower;
        a.pMatchStart = &xMatchStart;
        a.pMatchEnd = &xMatchEnd;
        a.pFuzzy = data->m_pFuzzyFind;
        m_bReplaceHasLF = data->m_bReplaceHasLF;
    }
    /// Readies the block for line y: text [text, text + n), searched from `start` to
    /// `bound` (-1: the line end).
    void Line(CStrLine* rec, const char16_t* text, int32_t n, int64_t y, int32_t start, int32_t bound)
    {
        a.pLine = rec;
        a.pText = n > 0 ? text : nullptr;
        a.nLen = n;
        a.nLine = y;
        a.nStart = start;
        nBound = bound;
        nLineLen = n;
        bLineBreak = m_bReplaceHasLF;
        xMatchStart = 0;
        xMatchEnd = -1;
    }

private:
    uint8_t m_bReplaceHasLF = 0;
};

/// A line's hit as a first-match worker reports it.
struct CHit {
    int32_t xStart = 0;
    int32_t xEnd = -1;
};

// ---- Match policies ---------------------------------------------------------------------

/// Modes whose every line goes to a per-line matcher (plain text with whole words, number
/// ranges, fuzzy patterns): TFirst finds the first hit of the line (presence), TAll every
/// hit, each as whole-line and ranged routine.
template <int32_t (*TFirst)(const CLineArgs&), int32_t (*TAll)(const CLineArgs&),
          int32_t (*TRangedFirst)(const CLineArgs&), int32_t (*TRangedAll)(const CLineArgs&)>
struct CMatcherMode {
    CMatcherMode() = default;
    CMatcherMode(CDocCore*, CThreadReplaceData*, CThreadUniqueData*) {}
    template <EKind K, bool TRanged>
    int32_t Match(CLineCall& call, CStrLine* rec, const char16_t* text, int32_t n, int64_t y, int32_t begin,
                  int32_t end, CHit& hit)
    {
        call.Line(rec, text, n, y, TRanged ? begin : 0, TRanged ? end : -1);
        int32_t c;
        if constexpr (IsAllHits(K))
            c = TRanged ? TRangedAll(call.a) : TAll(call.a);
        else
            c = TRanged ? TRangedFirst(call.a) : TFirst(call.a);
        hit.xStart = call.xMatchStart;
        hit.xEnd = call.xMatchEnd;
        return c;
    }
};

/// The plain substring modes without word checks (3 ignoring case with the upper-cased
/// copy as the second case form, 4 matching case): a line searched whole goes straight to
/// the string kernels and the worker records its hits itself; a restricted line goes to
/// the ranged matchers.
template <bool TIgnoreCase>
struct CSimpleMode {
    CSimpleMode(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread)
        : m_pDoc(doc), m_pData(data), m_pThread(thread), m_pFind(data->m_pszFind), m_pAlt(data->m_pszFindUpper),
          m_n(data->m_nFindLen)
    {
        if (!m_pFind)
            m_pFind = NULL_STR;
        if (!TIgnoreCase || !m_pAlt)
            m_pAlt = m_pFind;
    }

    template <EKind K, bool TRanged>
    int32_t Match(CLineCall& call, CStrLine* rec, const char16_t* text, int32_t n, int64_t y, int32_t begin,
                  int32_t end, CHit& hit)
    {
        if (TRanged && !(begin == 0 && end == -1))
            return TRangedMatchers().template Match<K, true>(call, rec, text, n, y, begin, end, hit);
        return Whole<K>(text, n, y, hit);
    }

private:
    /// The ranged matchers of the mode's case, for a restricted line.
    using TRangedMatchers =
        std::conditional_t<TIgnoreCase,
                           CMatcherMode<RangedFindInLineIgnoreCase, RangedFindAllInLineIgnoreCase,
                                        RangedFindInLineIgnoreCase, RangedFindAllInLineIgnoreCase>,
                           CMatcherMode<RangedFindInLineMatchCase, RangedFindAllInLineMatchCase,
                                        RangedFindInLineMatchCase, RangedFindAllInLineMatchCase>>;
    /// The first match at or after from in the line [text, last) that splits no surrogate pair.
    const char16_t* Find(const char16_t* text, const char16_t* from, const char16_t* last) const
    {
        return ov::FirstWholeMatch(text, last - text, from, m_n, [&](const char16_t* first) {
            return TIgnoreCase ? wmemstr_ic(first, last, m_pFind, m_n, m_pAlt) : wmemstr(first, last, m_pFind, m_n);
        });
    }
    bool UnitMatches(char16_t u, int32_t i) const { return u == m_pFind[i] || (TIgnoreCase && u == m_pAlt[i]); }
    bool MatchesAt(const char16_t* p) const
    {
        if (!UnitMatches(p[0], 0))
            return false;
        if (m_n >= 2 && !UnitMatches(p[1], 1))
            return false;
        for (int32_t i = 2; i < m_n; ++i)
            if (!UnitMatches(p[i], i))
                return false;
        return true;
    }

    template <EKind K>
    int32_t Whole(const char16_t* text, int32_t n, int64_t y, CHit& hit)
    {
        if (n < m_n)
            return 0;
        const char16_t* const last = text + n;
        if constexpr (K == EKind::Presence) {
            // An empty find text is found at the start of every line.
            return m_n == 0 || Find(text, text, last) ? 1 : 0;
        } else if constexpr (K == EKind::Count) {
            // The counting kernel's answer (hits that do not overlap, from the left) through
            // the vector presence kernel, resumed after each hit: most lines hold none.
            int32_t c = 0;
            for (const char16_t* p = Find(text, text, last); p; p = Find(text, p + m_n, last))
                ++c;
            return c;
        } else if constexpr (K == EKind::Ranges || K == EKind::Infos) {
            int32_t c = 0;
            int32_t replaceLen = -1;
            for (const char16_t* p = Find(text, text, last); p; p = Find(text, p + m_n, last)) {
                const int32_t x = int32_t(p - text);
                if constexpr (K == EKind::Ranges) {
                    if (m_pThread->m_pRanges)
                        m_pThread->m_pRanges->push_back(CRange{y, x, x + m_n});
                } else if (m_pThread->m_pReplaceInfos) {
                    if (replaceLen < 0) {
                        // The request's length: a replacement may hold U+0000.
                        replaceLen = m_pData->m_pszReplace ? std::max(m_pData->m_nReplaceLen, 0) : 0;
                        m_scratch.clear();
                    }
                    m_pDoc->AddDiffReplaceInfoArray(m_pThread->m_pReplaceInfos, m_pData->m_pHeap, CPointU{x, y}, p,
                                                    m_n, m_pData->m_pszReplace, replaceLen, m_pData->m_nFlags,
                                                    CPointU{x + m_n, y}, m_pData->m_bNeedTextDiff != 0, m_scratch);
                }
                ++c;
            }
            if (K == EKind::Infos && replaceLen >= 0)
                m_scratch.clear();
            return c;
        } else {
            const char16_t* leftmost = m_n == 0 ? text : Find(text, text, last);
            if (!leftmost)
                return 0;
            const char16_t* at = leftmost;
            if constexpr (K == EKind::FirstPrev) {
                // The rightmost hit, sought from the right down to the leftmost one.
                for (const char16_t* p = last - m_n; p > leftmost; --p) {
                    if (m_n == 0 || (MatchesAt(p) && !ov::SplitsPair(text, n, p - text, m_n))) {
                        at = p;
                        break;
                    }
                }
            }
            hit.xStart = int32_t(at - text);
            hit.xEnd = hit.xStart + m_n;
            return 1;
        }
    }

    CDocCore* m_pDoc;
    CThreadReplaceData* m_pData;
    CThreadUniqueData* m_pThread;
    const char16_t* m_pFind;
    const char16_t* m_pAlt;
    int32_t m_n;
    std::u16string m_scratch;
};

/// Regular expressions: the replacement context readied for the line, the required
/// literal tested first, the match loop run with the Collect step (first-only for the
/// presence and first-match workers). With bit 61 the pattern runs over a lower-cased copy
/// in the thread's `m_bufLower`, which grows before it is written or raises the
/// out-of-memory escape: a partial copy is never searched.
struct CRegexMode {
    CRegexMode(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread)
        : m_pThread(thread), m_pCtx(thread->m_pReplaceCtx), m_nFlags(data->m_nFlags), m_allocs(doc)
    {
    }

    template <EKind K, bool TRanged>
    int32_t Match(CLineCall& call, CStrLine* rec, const char16_t* text, int32_t n, int64_t y, int32_t begin,
                  int32_t end, CHit& hit)
    {
        return Run<TRanged>(ReplacePass::Collect, !IsAllHits(K), call, rec, text, n, y, begin, end, hit);
    }

    /// The match loop over line y with the step of `pass` (Collect or Extract), first-only or
    /// every match: the count the steps handled, or -1 when one failed.
    template <bool TRanged>
    int32_t Run(int pass, bool firstOnly, CLineCall&, CStrLine*, const char16_t* text, int32_t n, int64_t y,
                int32_t begin, int32_t end, CHit& hit)
    {
        if (!m_pCtx || n < 0)
            return m_pCtx ? 0 : LineFailed;
        int32_t b = 0, e = n;
        if constexpr (TRanged) {
            b = begin;
            e = end;
            if (b > n)
                return 0;
            if (e == -1 || e > n)
                e = n;
            if (b > e)
                return 0;
        }
        const char16_t* search = text;
        if (m_nFlags & FindLowerCaseText) {
            CLineBuf& lower = m_pThread->m_bufLower;
            if (int64_t(lower.m_n) < int64_t(n) + 64) {
                m_allocs.Next();
                lower.GetBuf(n + 64);
            }
            MakeLowerFast(text, lower.m_p, long(n));
            lower.m_p[n] = 0;
            search = lower.m_p;
        }
        const CRegexWindow window = TRanged ? RangeRegexWindow(search, n, b, e, m_nFlags)
                                            : CRegexWindow{search, search + n, search, search + n, false};
        // The filter's test of an empty line (or an empty range at a line's end): an expression
        // matching the empty text holds there.
        if ((m_nFlags & FindFilterPass) && b == e && window.r == window.q) {
            const int32_t c = RegExpEmptySpanMatches(*m_pCtx, text, search, n, y, b, window);
            if (c > 0 && firstOnly)
                hit.xStart = hit.xEnd = b;
            return c;
        }
        const int32_t c = RegExpRunLine(*m_pCtx, pass, firstOnly, text, search, n, y, b, e, window);
        if (c > 0 && firstOnly) {
            hit.xStart = m_pCtx->m_xMatchStart;
            hit.xEnd = m_pCtx->m_xMatchEnd;
        }
        return c;
    }

private:
    CThreadUniqueData* m_pThread;
    CRegExpReplaceData* m_pCtx;
    uint64_t m_nFlags;
    CAllocCounter m_allocs;
};

// ---- The worker -----------------------------------------------------------------------------

/// The lines a filter pass changed, so that a pass that fails part-way puts their hidden
/// flags back. One bit per line of the zone, made before any line changes.
class CFilterChanges {
public:
    CFilterChanges(int64_t first, int64_t end) : m_yFirst(first), m_bits(size_t(std::max<int64_t>(end - first, 0) + 63) / 64)
    {
    }
    void Toggled(int64_t y)
    {
        const uint64_t i = uint64_t(y - m_yFirst);
        m_bits[i / 64] ^= uint64_t(1) << (i % 64);
    }
    template <class TLines>
    void Undo(TLines& lines)
    {
        for (size_t w = 0; w < m_bits.size(); ++w)
            for (uint64_t bits = m_bits[w]; bits; bits &= bits - 1)
                lines.Record(m_yFirst + int64_t(w * 64 + size_t(__builtin_ctzll(bits))))->m_byFlags ^= LINE_HIDDEN;
        std::fill(m_bits.begin(), m_bits.end(), 0);
    }

private:
    int64_t m_yFirst;
    std::vector<uint64_t> m_bits;
};

/// The searched range [begin, end) of line y of a ranged request (end -1: the line end); a
/// negative begin means that the line does not match.
inline void RangeOfLine(CDocCore* doc, const CThreadReplaceData& data, const CSV* csv, const char16_t* text, int32_t n,
                        int64_t y, int32_t& begin, int32_t& end)
{
    if (data.m_bColumns == 1) {
        begin = -1;
        end = -1;
        if (!csv)
            return;
        int32_t width = 0;
        begin = CsvColumnRangeOf(csv, text, n, int32_t(data.m_ptColFirst.x), int32_t(data.m_ptColLast.x), &width,
                                 false, nullptr, nullptr, nullptr);
        end = begin < 0 ? -1 : begin + width;
    } else if (data.m_bBox == 1) {
        begin = -1;
        end = -1;
        doc->GetSelBoxSub(y, data.m_xBoxLeft, data.m_xBoxRight, &begin, &end, false);
    } else {
        begin = y == data.m_ptStart.y ? int32_t(data.m_ptStart.x) : 0;
        end = y == data.m_ptEnd.y ? int32_t(data.m_ptEnd.x) : -1;
    }
}

/// The searched span of line y of a ranged request with the column hand-over of the
/// modes that build replacements (the replacement context's `m_nColumn` takes the first
/// column of a column restriction): false when the line is not in range.
inline bool SpanOfLine(CDocCore* doc, const CThreadReplaceData& data, const CSV* csv, CRegExpReplaceData* ctx,
                       const char16_t* text, int32_t n, int64_t y, int32_t& begin, int32_t& end)
{
    RangeOfLine(doc, data, csv, text, n, y, begin, end);
    if (data.m_bColumns == 1 && ctx)
        ctx->m_nColumn = int32_t(data.m_ptColFirst.x);
    return begin >= 0;
}

/// The progress check of a forward walk over [.., zoneEnd) whose next line is `next`, with
/// `atCheck()` run first whenever the check is due: false (`m_bStopped` set) when the user
/// cancelled.
template <class TAtCheck>
bool ProgressGoesOn(CCollectProgress& progress, CThreadReplaceData* data, const CThreadUniqueData* thread,
                    int64_t next, int64_t zoneEnd, TAtCheck&& atCheck)
{
    if (!progress.Due(next) || next >= zoneEnd)
        return true;
    atCheck();
    // The check may end the walk (the user declined to go on without undo).
    if (data->m_bNoUndoDeclined)
        return false;
    // The workers of a threaded zone report nothing (the runner does, from its own thread):
    // they end on the request's stop byte.
    if (data->m_bThreaded == 1)
        return !data->Aborted();
    const int64_t count = data->m_nCountBase + thread->nCount;
    const bool goOn = data->m_bCallerProgress == 1
                          ? progress.Fraction(next - data->m_nWholeFirst, zoneEnd - data->m_nWholeFirst, count)
                          : progress.Plain(next - data->m_nWholeFirst, count);
    if (!goOn)
        data->m_bStop.store(true, std::memory_order_relaxed);
    return goOn;
}
inline bool ProgressGoesOn(CCollectProgress& progress, CThreadReplaceData* data, const CThreadUniqueData* thread,
                           int64_t next, int64_t zoneEnd)
{
    return ProgressGoesOn(progress, data, thread, next, zoneEnd, [] {});
}

/// The first match of a first-match walk: stored as it is on one thread; on several, kept
/// under the request's lock when it is better than the one known (earlier going forward,
/// later going backward). The found byte is stored with release ordering.
inline void ReportFirstHit(CThreadReplaceData* data, CPointU start, CPointU end, bool backward)
{
    if (data->m_bThreaded != 1) {
        data->m_ptFoundStart = start;
        data->m_ptFoundEnd = end;
        data->m_bFound.store(1, std::memory_order_release);
        return;
    }
    ov::CCriticalSectionLock lock(data->csFound);
    const CPointU& known = data->m_ptFoundStart;
    const bool none = data->m_bFound.load(std::memory_order_acquire) == 0;
    const bool earlier = start.y < known.y || (start.y == known.y && start.x < known.x);
    const bool later = start.y > known.y || (start.y == known.y && start.x > known.x);
    if (none || (backward ? later : earlier)) {
        data->m_ptFoundStart = start;
        data->m_ptFoundEnd = end;
        data->m_bFound.store(1, std::memory_order_release);
    }
}

/// The lines a worker's walk changed or matched: the zone's count on one thread; the
/// workers of a threaded zone add theirs.
inline void ReportResultLines(CThreadReplaceData* data, int64_t lines)
{
    if (data->m_bThreaded == 1)
        data->m_nResultLines.fetch_add(lines, std::memory_order_relaxed);
    else
        data->m_nResultLines.store(lines, std::memory_order_relaxed);
}

/// Stops a zone walk without failure (`WalkZoneLines`).
inline constexpr ov::HRESULT WalkStop = 1;

/// The forward walk of the rewrite, cell and extract workers over the thread's zone of lines
/// in memory: lines hidden by an active filter passed over, each other line's text and (in
/// ranged workers) its searched span [begin, end) handed to `line(rec, y, text, n, begin,
/// end, inRange)`, which answers 0 to go on, `WalkStop` to end with 0, or a failure status to
/// end with; the progress point every 1,000 lines runs `atCheck()` first. Answers the status.
template <bool TRanged, class TLine, class TAtCheck>
ov::HRESULT WalkZoneLines(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread, TLine&& line,
                          TAtCheck&& atCheck)
{
    const int64_t zoneFirst = thread->nBlockFirst;
    const int64_t zoneEnd = std::min<int64_t>(thread->nBlockEnd, doc->GetLineCount());
    const bool skipHidden = doc->IsFilterApplied();
    const CSV* csv = TRanged && data->m_bColumns == 1 && doc->m_nCsvMode ? GetSVFromMode(doc->m_nCsvMode) : nullptr;
    CRegExpReplaceData* const ctx = thread->m_pReplaceCtx;
    CMemLines lines(doc);
    CCollectProgress progress(doc, false);
    progress.Start(zoneFirst, 1);
    for (int64_t y = zoneFirst; y < zoneEnd; ++y) {
        CStrLine* rec = lines.Record(y);
        if (!(skipHidden && (rec->m_byFlags & LINE_HIDDEN))) {
            const char16_t* text;
            int32_t n;
            CMemLines::Text(rec, text, n);
            int32_t begin = 0, end = -1;
            bool inRange = true;
            if constexpr (TRanged)
                inRange = SpanOfLine(doc, *data, csv, ctx, text, n, y, begin, end);
            const ov::HRESULT status = line(rec, y, text, n, begin, end, inRange);
            if (status == WalkStop)
                return 0;
            if (status != 0)
                return status;
        }
        if (!ProgressGoesOn(progress, data, thread, y + 1, zoneEnd, atCheck))
            return ov::E_ABORT;
    }
    return 0;
}

/// One collect worker: the loop of the collect pass for mode policy TMode over storage
/// TLines, worker kind K, flag subset TSubset and range kind TRanged. Returns 0, 0x80004004
/// (cancelled: `m_bStopped` set) or 0x80004005 (the match step failed).
template <class TMode, class TLines, EKind K, uint64_t TSubset, bool TRanged>
ov::HRESULT CollectLines(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread)
{
    constexpr bool Filter = TSubset == FindFilterPass;
    constexpr bool First = IsFirst(K);
    constexpr bool Backward = K == EKind::FirstPrev;
    const uint64_t flags = data->m_nFlags;
    const int64_t zoneFirst = thread->nBlockFirst;
    const int64_t zoneEnd = std::min<int64_t>(thread->nBlockEnd, doc->GetLineCount());
    const int64_t lastLine = doc->GetLineCount() - 1;

    // Setup: the filter's switches, the skip of hidden lines, the separated-values record.
    bool negative = false, preTests = false, eolTest = false, bookmarkTest = false, emptyFind = false;
    if constexpr (Filter) {
        negative = data->m_bNegative != 0;
        preTests = negative || (flags & (ovExFindMatchNL | ovExFindBookmarkedOnly | ovExFindUnbookmarkedOnly));
        eolTest = (flags & ovExFindMatchNL) != 0;
        bookmarkTest = (flags & (ovExFindBookmarkedOnly | ovExFindUnbookmarkedOnly)) != 0;
        emptyFind = data->m_nFindLen == 0;
    }
    const bool filtered = doc->IsFilterApplied();
    const bool skipHidden = Filter ? filtered && (flags & ovFindKeepPrevious) : filtered;
    const CSV* csv = TRanged && data->m_bColumns == 1 && doc->m_nCsvMode ? GetSVFromMode(doc->m_nCsvMode) : nullptr;
    const bool outline = doc->m_bOutlineReady;

    TLines lines(doc);
    TMode mode(doc, data, thread);
    CLineCall call(doc, data, thread, K);
    CCollectProgress progress(doc, false);
    CFilterChanges changes(Filter ? zoneFirst : 0, Filter ? zoneEnd : 0);
    CRegExpReplaceData* const ctx = thread->m_pReplaceCtx;

    int64_t matchedLines = 0;
    ov::HRESULT status = 0;
    const int64_t step = Backward ? -1 : 1;
    const int64_t from = Backward ? zoneEnd - 1 : zoneFirst;
    auto inZone = [&](int64_t y) { return Backward ? y >= zoneFirst : y < zoneEnd; };
    int64_t visited = 0;
    progress.Start(from, step);

    auto walk = [&] {
        for (int64_t y = from; inZone(y); y += step) {
            CStrLine* rec = lines.Record(y);
            ++visited;
            if (!(skipHidden && (rec->m_byFlags & LINE_HIDDEN))) {
                bool decided = false, matched = false;
                if (preTests && (eolTest || bookmarkTest)) {
                    bool pass = true;
                    if (eolTest) {
                        const uint8_t kind = rec->GetLineEnd();
                        const bool last = y == lastLine;
                        pass = (kind == LineEndCr && (flags & ovExFindCrOnly)) ||
                               (kind == LineEndLf && (flags & ovExFindLfOnly)) ||
                               ((flags & ovExFindCrLf) && kind == LineEndCrLf && !last) ||
                               ((flags & ovExFindNLOthers) && (kind == LineEndNone || last));
                    }
                    if (pass && bookmarkTest) {
                        const bool marked = (rec->m_byFlags & LINE_BOOKMARK) != 0;
                        pass = ((flags & ovExFindBookmarkedOnly) && marked) ||
                               ((flags & ovExFindUnbookmarkedOnly) && !marked);
                    }
                    if (!pass) {
                        decided = true;
                    } else if (emptyFind) {
                        decided = true;
                        matched = true;
                    }
                }
                const char16_t* text;
                int32_t n;
                TLines::Text(rec, text, n);
                int32_t begin = 0, end = -1;
                if constexpr (TRanged) {
                    if (!decided && !SpanOfLine(doc, *data, csv, ctx, text, n, y, begin, end))
                        decided = true;
                }
                int32_t c = matched ? 1 : 0;
                CHit hit;
                if (!decided) {
                    c = mode.template Match<K, TRanged>(call, rec, text, n, y, begin, end, hit);
                    if (c < 0) {
                        status = ov::E_FAIL;
                        return;
                    }
                    matched = negative ? c == 0 : c != 0;
                }
                if constexpr (First) {
                    if (matched) {
                        ReportFirstHit(data, CPointU{hit.xStart, y},
                                       CPointU{hit.xEnd == -1 ? hit.xStart + data->m_nFindLen : hit.xEnd, y}, Backward);
                        return;
                    }
                } else if (matched) {
                    if constexpr ((TSubset & ovFindBookmark) != 0)
                        rec->ThreadSafeBookmarkSet(doc);
                    if constexpr ((TSubset & FindMarkFound) != 0)
                        rec->m_byFlags |= LINE_FIND_MARK;
                    if constexpr (Filter || !IsAllHits(K))
                        thread->nCount += 1;
                    else
                        thread->nCount += c;
                    if constexpr (Filter) {
                        if (outline && (rec->m_byFlags & LINE_HIDDEN)) {
                            rec->m_byFlags &= uint8_t(~LINE_HIDDEN);
                            changes.Toggled(y);
                        }
                    } else {
                        ++matchedLines;
                    }
                } else if constexpr (Filter) {
                    if (!(rec->m_byFlags & LINE_HIDDEN)) {
                        rec->m_byFlags |= LINE_HIDDEN;
                        changes.Toggled(y);
                    }
                }
            }
            if constexpr (Backward) {
                const int64_t next = y - 1;
                if (data->m_bThreaded == 1) {
                    if (progress.Due(next) && inZone(next) && data->Aborted()) {
                        status = ov::E_ABORT;
                        return;
                    }
                } else if (progress.Due(next) && inZone(next)) {
                    const int64_t count = data->m_nCountBase + thread->nCount;
                    const bool goOn =
                        data->m_bCallerProgress == 1
                            ? progress.Fraction(next - data->m_nWholeFirst, zoneEnd - data->m_nWholeFirst, count)
                            : progress.Plain(visited + 1, count);
                    if (!goOn) {
                        data->m_bStop.store(true, std::memory_order_relaxed);
                        status = ov::E_ABORT;
                        return;
                    }
                }
            } else if (!ProgressGoesOn(progress, data, thread, y + 1, zoneEnd)) {
                status = ov::E_ABORT;
                return;
            }
        }
    };
    if constexpr (Filter) {
        // A filter that fails part-way, by a failed match step or memory running out, puts
        // the hidden flags of the lines it changed back: the view stays as it was.
        if (!ov::CallCatchNoMemory(walk)) {
            changes.Undo(lines);
            ov::RaiseNoMemory();
        }
        if (status == ov::E_FAIL)
            changes.Undo(lines);
    } else {
        walk();
    }
    if constexpr (!First)
        ReportResultLines(data, Filter ? thread->nCount : matchedLines);
    return status;
}

/// The worker the driver's table holds: the runtime subset the selector chose turned into
/// the compile-time instance once per request. An all-hits or first-match worker of a
/// plain mode given an empty find text answers 0x80070057: its loops move on by the find
/// text's length and would never end. A subset this worker kind is never given answers
/// 0x80004001.
template <class TMode, class TLines, EKind K, bool TRanged, bool TPlainFind>
ov::HRESULT CollectWorker(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread, uint64_t subset)
{
    if (TPlainFind && K != EKind::Presence && data->m_nFindLen <= 0)
        return ov::E_INVALIDARG;
    if constexpr (K == EKind::Presence) {
        switch (subset) {
        case FindFilterPass:
            return CollectLines<TMode, TLines, K, FindFilterPass, TRanged>(doc, data, thread);
        case ovFindBookmark | FindMarkFound:
            return CollectLines<TMode, TLines, K, ovFindBookmark | FindMarkFound, TRanged>(doc, data, thread);
        case FindMarkFound:
            return CollectLines<TMode, TLines, K, FindMarkFound, TRanged>(doc, data, thread);
        case 0:
            return CollectLines<TMode, TLines, K, 0, TRanged>(doc, data, thread);
        default:
            return ov::E_NOTIMPL;
        }
    } else if constexpr (K == EKind::Ranges) {
        // The regular expressions' records come through these workers too (their step
        // decides what is recorded).
        switch (subset) {
        case ovFindSelectAll | FindMarkFound:
            return CollectLines<TMode, TLines, K, ovFindSelectAll | FindMarkFound, TRanged>(doc, data, thread);
        case FindCollectRecords:
            return CollectLines<TMode, TLines, K, FindCollectRecords, TRanged>(doc, data, thread);
        case FindMarkFound:
            return CollectLines<TMode, TLines, K, FindMarkFound, TRanged>(doc, data, thread);
        case 0:
            return CollectLines<TMode, TLines, K, 0, TRanged>(doc, data, thread);
        default:
            return ov::E_NOTIMPL;
        }
    } else if constexpr (K == EKind::Infos) {
        if (subset != FindCollectRecords)
            return ov::E_NOTIMPL;
        return CollectLines<TMode, TLines, K, FindCollectRecords, TRanged>(doc, data, thread);
    } else if constexpr (K == EKind::Count) {
        switch (subset) {
        case FindMarkFound:
            return CollectLines<TMode, TLines, K, FindMarkFound, TRanged>(doc, data, thread);
        case 0:
            return CollectLines<TMode, TLines, K, 0, TRanged>(doc, data, thread);
        default:
            return ov::E_NOTIMPL;
        }
    } else {
        if (subset != 0)
            return ov::E_NOTIMPL;
        return CollectLines<TMode, TLines, K, 0, TRanged>(doc, data, thread);
    }
}

/// Puts the collect workers of mode policy TMode into one row of the driver's table.
/// TRegex: the regular-expression tree, whose all-hits workers serve select all,
/// replacement records and counting alike. TPlainFind: the find text is what is searched
/// (modes 0, 1, 3 and 4), so an empty one reaches only the presence workers.
template <class TMode, bool TRegex, bool TPlainFind, class TLines = CMemLines>
void FillCollectRow(PFN_ST_MEM_WORKER* row)
{
    using W = EStMemWorker;
    row[size_t(W::PresenceWhole)] = CollectWorker<TMode, TLines, EKind::Presence, false, TPlainFind>;
    row[size_t(W::PresenceRanged)] = CollectWorker<TMode, TLines, EKind::Presence, true, TPlainFind>;
    row[size_t(W::RangesWhole)] = CollectWorker<TMode, TLines, EKind::Ranges, false, TPlainFind>;
    row[size_t(W::RangesRanged)] = CollectWorker<TMode, TLines, EKind::Ranges, true, TPlainFind>;
    if constexpr (TRegex) {
        row[size_t(W::InfosWhole)] = row[size_t(W::RangesWhole)];
        row[size_t(W::InfosRanged)] = row[size_t(W::RangesRanged)];
        row[size_t(W::CountWhole)] = row[size_t(W::RangesWhole)];
        row[size_t(W::CountRanged)] = row[size_t(W::RangesRanged)];
    } else {
        row[size_t(W::InfosWhole)] = CollectWorker<TMode, TLines, EKind::Infos, false, TPlainFind>;
        row[size_t(W::InfosRanged)] = CollectWorker<TMode, TLines, EKind::Infos, true, TPlainFind>;
        row[size_t(W::CountWhole)] = CollectWorker<TMode, TLines, EKind::Count, false, TPlainFind>;
        row[size_t(W::CountRanged)] = CollectWorker<TMode, TLines, EKind::Count, true, TPlainFind>;
    }
    row[size_t(W::FirstNextWhole)] = CollectWorker<TMode, TLines, EKind::FirstNext, false, TPlainFind>;
    row[size_t(W::FirstNextRanged)] = CollectWorker<TMode, TLines, EKind::FirstNext, true, TPlainFind>;
    row[size_t(W::FirstPrevWhole)] = CollectWorker<TMode, TLines, EKind::FirstPrev, false, TPlainFind>;
    row[size_t(W::FirstPrevRanged)] = CollectWorker<TMode, TLines, EKind::FirstPrev, true, TPlainFind>;
}

}  // namespace ov::collect
