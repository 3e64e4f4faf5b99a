#pragma once
// One match of a find-in-files scan turned into its result line, as the plain, number-range
// and later scans share it: the line's extents by output format, its number, context lines,
// the count, where the search resumes, the match limit and format 1's first match.

#include "core/document/grep/grep_file_loop.h"
#include "core/document/grep/grep_format.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>

namespace grep_scan {

inline const char16_t* LastBreak(const char16_t* first, const char16_t* p)
{
    return p > first ? wmemrchr2X(first, u'\r', u'\n', (unsigned long)(p - first)) : nullptr;
}
inline const char* LastBreak(const char* first, const char* p)
{
    return p > first ? memrchr2X(first, '\r', '\n', (unsigned long)(p - first)) : nullptr;
}
inline const char16_t* NextBreak(const char16_t* p, const char16_t* end) { return NextCrLfW(p, end); }
inline const char* NextBreak(const char* p, const char* end) { return NextCrLfA(p, end); }
inline int64_t CountLines(const char16_t* start, const char16_t* from, const char16_t* to)
{
    return GrepCountLinesW(start, from, to);
}
inline int64_t CountLines(const char* start, const char* from, const char* to)
{
    return GrepCountLinesA(start, from, to);
}
inline void ShowPart(CGrepContextView<char16_t>& view, const char16_t* text, const char16_t* lineStart,
                     const char16_t* at, const char16_t* matchEnd, const char16_t* lineEnd, bool crossing,
                     const char16_t*& first, const char16_t*& last)
{
    GrepShowPartW(view, text, lineStart, at, matchEnd, lineEnd, crossing, first, last);
}
inline void ShowPart(CGrepContextView<char>& view, const char* text, const char* lineStart, const char* at,
                     const char* matchEnd, const char* lineEnd, bool crossing, const char*& first, const char*& last)
{
    GrepShowPartA(view, text, lineStart, at, matchEnd, lineEnd, crossing, first, last);
}
inline void KeepShown(CGrepContextView<char16_t>& view, CGrepResultLine* record) { GrepKeepShownW(view, record); }
inline void KeepShown(CGrepContextView<char>& view, CGrepResultLine* record) { GrepKeepShownA(view, record); }
inline CGrepResultLine* EmitMatch(CGrepData& run, const char16_t* path, const char16_t* first, const char16_t* last,
                                  uint64_t line, uint32_t cp, CGrepResultLineArray& array,
                                  std::vector<const char16_t*>* frequency)
{
    return GrepEmitMatchW(run, path, first, last, line, cp, array, frequency);
}
inline CGrepResultLine* EmitMatch(CGrepData& run, const char16_t* path, const char* first, const char* last,
                                  uint64_t line, uint32_t cp, CGrepResultLineArray& array,
                                  std::vector<const char16_t*>* frequency)
{
    return GrepEmitMatchA(run, path, first, last, line, cp, array, frequency);
}
inline CGrepResultLine* EmitWithContext(CGrepData& run, CGrepContextView<char16_t>& view,
                                        const CGrepMatchedLine<char16_t>& match, CGrepResultLineArray& array)
{
    return GrepEmitWithContextW(run, view, match, array);
}
inline CGrepResultLine* EmitWithContext(CGrepData& run, CGrepContextView<char>& view,
                                        const CGrepMatchedLine<char>& match, CGrepResultLineArray& array)
{
    return GrepEmitWithContextA(run, view, match, array);
}

inline void CarryLine(CGrepData& run, CGrepContextView<char16_t>& view, CGrepResultLine* record,
                      const char16_t* first, const char16_t* last, CGrepResultLineArray& array)
{
    GrepCarryLineW(run, view, record, first, last, false, array);
}
inline void CarryLine(CGrepData& run, CGrepContextView<char>& view, CGrepResultLine* record, const char* first,
                      const char* last, CGrepResultLineArray& array)
{
    GrepCarryLineA(run, view, record, first, last, false, array);
}

/// True when the line formats of the run show whole lines (formats 0, 1, 2 and 6): a line
/// is reported once and the search resumes after it.
inline bool LineFormat(uint8_t format)
{
    return format == GrepFormat::FileAndLine || format == GrepFormat::FileNamesOnly ||
           format == GrepFormat::LineOnly || format == GrepFormat::FileLineTruncated;
}
inline bool WithContext(const CGrepData& run)
{
    const uint8_t f = run.m_nOutputFormat;
    return (f == GrepFormat::FileAndLine || f == GrepFormat::LineOnly || f == GrepFormat::FileLineTruncated) &&
           (run.m_nLinesBefore > 0 || run.m_nLinesAfter > 0);
}
/// True when the run's lines carry a line number (formats 0, 4 and 6, and context lines).
inline bool CountsLines(const CGrepData& run)
{
    const uint8_t f = run.m_nOutputFormat;
    return f == GrepFormat::FileAndLine || f == GrepFormat::FileLineMatched || f == GrepFormat::FileLineTruncated ||
           WithContext(run);
}

/// True when the match [p, p + n) of the view is not a whole word: a word unit before it
/// joins its first unit, or its last unit joins a word unit after it (the view's start and
/// end count as no unit).
inline bool SplitsWord(const char16_t* start, const char16_t* end, const char16_t* p, int64_t n)
{
    if (n <= 0)
        return false;
    auto word = [](char16_t c) { return g_abBasicWordType[c] == 0; };
    if (p > start && word(p[-1]) && word(p[0]))
        return true;
    return p + n < end && word(p[n - 1]) && word(p[n]);
}

/// What a match asks of the search loop.
enum class Next { Go, Stop };

/// Reports the match [p, p + n) of the view: its result line by format, the count. Sets
/// resume (where the search goes on), and status with Stop: 0 (format 1's first match),
/// `StatusGrepMatchLimit`, or 1 when the line crosses the view's end (rest of view skipped).
template <class TUnit>
Next ReportMatch(CGrepData& run, CGrepScanView<TUnit>& view, const TUnit* p, int64_t n, const TUnit*& resume,
                 ov::HRESULT& status)
{
    const TUnit* const start = view.m_pText;
    const TUnit* const end = start + view.m_nSearched;
    const uint8_t format = run.m_nOutputFormat;
    const bool lines = LineFormat(format);
    const bool context = WithContext(run);
    const uint32_t cp = view.m_nCodePage;
    // A match on the LF of a CR LF belongs to the CR's line.
    const TUnit* at = p;
    if (at > start && *at == TUnit('\n') && at[-1] == TUnit('\r'))
        --at;
    const TUnit* lineStart = nullptr;
    const TUnit* lineEnd = nullptr;
    if (lines || context) {
        const TUnit* before = LastBreak(start, at);
        lineStart = before ? before + 1 : start;
        lineEnd = NextBreak(at, end);
        if (!lineEnd)
            lineEnd = end;
    }
    if (CountsLines(run)) {
        const TUnit* to = format == GrepFormat::FileLineMatched ? p : lineStart;
        if (to > view.m_pCounted) {
            view.m_nLine += uint64_t(CountLines(start, view.m_pCounted, to));
            view.m_pCounted = to;
        }
    }
    const TUnit* first = p;
    const TUnit* last = p + n;
    if (format == GrepFormat::FileNamesOnly) {
        last = p;
    } else if (format == GrepFormat::FileAndLine || format == GrepFormat::LineOnly) {
        first = lineStart;
        last = lineEnd;
    }
    const bool crossing = lines && lineEnd == end && !view.m_bLast && !view.m_bEndsAtBreak;
    // The part around the match, as the whole text gives it when the line began in the views
    // before or runs on past this one.
    if (format == GrepFormat::FileLineTruncated)
        ShowPart(view.m_Context, start, lineStart, at, p + n, lineEnd, crossing, first, last);
    CGrepResultLineArray& array = view.m_pFile->m_Results;
    CGrepResultLine* record = nullptr;
    if (context) {
        const CGrepMatchedLine<TUnit> matched{lineStart, lineEnd, first, last, view.m_nLine};
        record = EmitWithContext(run, view.m_Context, matched, array);
    } else {
        record = EmitMatch(run, view.m_pFile->m_pszPath, first, last, view.m_nLine, cp, array, view.m_pFrequency);
        // A whole line that began in the views before or runs on past this one is completed.
        if (view.m_Context.m_pCarry && (format == GrepFormat::FileAndLine || format == GrepFormat::LineOnly))
            CarryLine(run, view.m_Context, record, first, last, array);
    }
    if (format == GrepFormat::FileLineTruncated)
        KeepShown(view.m_Context, record);
    ++view.m_nFound;
    view.m_bHadMatch = true;
    resume = p + std::max<int64_t>(n, 1);
    if (lines) {
        resume = std::max(resume, lineEnd);
        view.m_bCrossing = view.m_bCrossing || crossing;
    }
    view.m_nResume = resume - start;
    // The limit and format 1's first match end the file even on a line crossing the view's end.
    if (run.m_nMaxFound != 0 && run.m_nFound.load(std::memory_order_relaxed) + view.m_nFound >= run.m_nMaxFound) {
        status = StatusGrepMatchLimit;
        return Next::Stop;
    }
    if (format == GrepFormat::FileNamesOnly) {
        status = 0;
        return Next::Stop;
    }
    if (crossing) {
        status = 1;
        return Next::Stop;
    }
    return Next::Go;
}

}  // namespace grep_scan
