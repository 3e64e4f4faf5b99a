#pragma once
// The match handlers of find in files: one template over the build (threaded or single
// thread), the kind (result lines, first match) and the match engine (regular expression,
// fuzzy), called by the engine for every match of a view, and the record they share.

#include "core/document/grep/grep_file_loop.h"
#include "core/document/grep/grep_scan_match.h"

struct CRegex;

/// What a worker hands the match engine for one run over one text (a view).
struct CGrepMatchContext {
    CGrepData* m_pGrepData = nullptr;
    CRegex* m_pRegex = nullptr;
    /// The view's text itself; result lines are taken from it.
    const char16_t* m_pOrigText = nullptr;
    /// The searched text: the text itself, or its lower-cased copy.
    const char16_t* m_pBegin = nullptr;
    const char16_t* m_pEnd = nullptr;
    /// Matches that begin before this are passed over (they lie in a line already reported).
    const char16_t* m_pScanPos = nullptr;
    /// Matches that begin at or after this belong to the next view.
    const char16_t* m_pLimit = nullptr;
    /// The view the lines are reported in (line number, context, the file's array).
    CGrepScanView<char16_t>* m_pView = nullptr;
    /// Matches accepted in this text so far.
    uint64_t m_nCount = 0;
    /// 1 nothing stopped the engine; 0 the first match ended the file (format 1, or the
    /// first-match kind); `StatusGrepMatchLimit`; 0x80004004.
    ov::HRESULT m_nStatus = 1;
};

/// Kinds and engines of the handlers.
inline constexpr uint8_t GrepHandlerLines = 0;       ///< add result lines
inline constexpr uint8_t GrepHandlerFirstMatch = 1;  ///< stop at the first match that counts
inline constexpr uint8_t GrepEngineRegex = 2;
inline constexpr uint8_t GrepEngineFuzzy = 7;

/// The handler of a match [s, e) of the searched text: true to let the engine go on. An
/// empty match of an expression between the CR and LF of a line end is none, and one at the
/// text's end stops the engine. The threaded build polls the run's cancel flag.
template <bool Threaded, uint8_t Kind, uint8_t Engine>
bool FindInFileRegExW(void* context, const char16_t* s, const char16_t* e)
{
    static_assert(Kind == GrepHandlerLines || Kind == GrepHandlerFirstMatch,
                  "the replace handlers come with replace in files");
    CGrepMatchContext& c = *static_cast<CGrepMatchContext*>(context);
    if (s < c.m_pScanPos)
        return true;
    if (s >= c.m_pLimit && s < c.m_pEnd)
        return false;
    if constexpr (Engine == GrepEngineRegex) {
        if (s == e) {
            if (s == c.m_pEnd)
                return false;
            if (s > c.m_pBegin && s[-1] == u'\r' && *s == u'\n')
                return true;
        }
    }
    if (s >= c.m_pLimit)
        return false;
    CGrepData& run = *c.m_pGrepData;
    if constexpr (Threaded) {
        if (run.m_bCancel.load(std::memory_order_relaxed)) {
            c.m_nStatus = ov::E_ABORT;
            return false;
        }
    }
    ++c.m_nCount;
    if constexpr (Kind == GrepHandlerFirstMatch) {
        c.m_nStatus = 0;
        return false;
    } else {
        const char16_t* first = c.m_pOrigText + (s - c.m_pBegin);
        const char16_t* resume = first;
        ov::HRESULT status = 1;
        const grep_scan::Next next = grep_scan::ReportMatch(run, *c.m_pView, first, e - s, resume, status);
        c.m_pScanPos = c.m_pBegin + (resume - c.m_pOrigText);
        if (next == grep_scan::Next::Stop) {
            c.m_nStatus = status;
            return false;
        }
        return true;
    }
}
