#pragma once
// The match handlers of find and replace in files: one template over the build (threaded or
// single thread), the kind (result lines, first match, replacements) and the match engine
// (regular expression, fuzzy), called by the engine for every match of a text, and the
// record they share.

#include "core/document/grep/grep_file_loop.h"
#include "core/document/grep/grep_scan_match.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/memory/buf.h"
#include "core/runtime/memory/private_heap.h"
#include "core/search/find_flags.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

class CDocCore;
class CDocProgress;
struct CRegex;
namespace ov {
struct CLocalTime;
}

/// One replaced match of one item: the units [m_nStart, m_nEnd) of the text replaced by
/// m_pszText (NUL-terminated, m_nLength units, in the item's private heap).
struct CGrepReplacement {
    const char16_t* m_pszText = nullptr;
    int64_t m_nStart = 0;
    int64_t m_nEnd = 0;
    int64_t m_nLength = 0;
};

/// The private heap that holds the replacement texts of one item (it raises out of memory).
using CGrepReplaceHeap = CMyHeap<char16_t, ov::HeapRaise, 16ul>;

/// The single-thread handlers' interval between two progress reports, in milliseconds.
inline constexpr int64_t GrepProgressIntervalMs = 500;

/// What a worker hands the match engine for one run over one text (a view of find in files,
/// or a whole file of replace in files). The worker sets m_nStatus to 1 and m_pScanPos to the
/// text's start before each run.
struct CGrepMatchContext {
    CGrepData* m_pGrepData = nullptr;
    CDocCore* m_pDoc = nullptr;
    CRegex* m_pRegex = nullptr;
    /// The view's text itself; result lines are taken from it.
    const char16_t* m_pOrigText = nullptr;
    /// The searched text: the text itself, or its lower-cased copy.
    const char16_t* m_pBegin = nullptr;
    const char16_t* m_pEnd = nullptr;
    /// Matches that begin before this are passed over (they lie in a line already reported,
    /// or overlap a replaced match).
    const char16_t* m_pScanPos = nullptr;
    /// Matches that begin at or after this belong to the next view (null or m_pEnd: none
    /// does).
    const char16_t* m_pLimit = nullptr;
    /// Result lines: the view the lines are reported in (line number, context, the file's
    /// array).
    CGrepScanView<char16_t>* m_pView = nullptr;
    /// Replace: the records in match order, the heap of their texts (null: m_OwnHeap), the
    /// template (mode 2) or replace text (mode 7), the buffer a template is expanded into,
    /// the file's path, the run's local time for \D and \T (null: read at each expansion).
    std::vector<CGrepReplacement>* m_pReplacements = nullptr;
    CGrepReplaceHeap* m_pReplaceHeap = nullptr;
    const char16_t* m_pszReplace = nullptr;
    CBuf<char16_t, int>* m_pbufReplace = nullptr;
    const char16_t* m_pszPath = nullptr;
    const ov::CLocalTime* m_pLocalTime = nullptr;
    /// The heap of the records' texts when the caller gave none: made at the first record,
    /// its texts live as long as the context.
    CGrepReplaceHeap m_OwnHeap;
    /// Single-thread handlers: the run's progress object, its clock (milliseconds; null:
    /// the steady clock), the least time between two reports, the size in bytes the
    /// progress fraction is taken of (0: none) and the bytes of the file one unit of the
    /// searched text stands for (2 for UTF-16; a decoded file's size over its decoded
    /// length otherwise).
    CDocProgress* m_pProgress = nullptr;
    int64_t (*m_pfnClock)() = nullptr;
    int64_t m_nProgressMs = GrepProgressIntervalMs;
    uint64_t m_nFileSize = 0;
    double m_dBytesPerUnit = 2.0;
    /// The run's match limit (0: none).
    uint64_t m_nMaxFound = 0;
    /// Matches accepted in this text so far.
    uint64_t m_nCount = 0;
    /// Replace: sum over the records of (replacement length - match length), and the
    /// largest value it has had.
    int64_t m_nGrowth = 0;
    int64_t m_nMaxGrowth = 0;
    /// 1 nothing stopped the engine (nothing counted, for kinds 1 and 2); 0 a match counted
    /// (kinds 1 and 2) or format 1's first match ended the file; `StatusGrepMatchLimit`;
    /// 0x80004004 cancelled; 0x80004005 a replacement could not be built.
    ov::HRESULT m_nStatus = 1;
    /// Replace: a record was added.
    bool m_bReplaced = false;
};

/// Fills c for the result-line handlers over a view whose searched text (the text itself or
/// its lower-cased copy, as long) begins at searched: matches from the view's m_nFrom are
/// taken, those from its m_nAdvance belong to the next view.
inline void GrepFillViewContext(CGrepMatchContext& c, CGrepData& run, CGrepScanView<char16_t>& view,
                                const char16_t* searched)
{
    c.m_pGrepData = &run;
    c.m_pOrigText = view.m_pText;
    c.m_pBegin = searched;
    c.m_pEnd = searched + view.m_nSearched;
    c.m_pScanPos = searched + view.m_nFrom;
    c.m_pLimit = searched + view.m_nAdvance;
    c.m_pView = &view;
    c.m_nMaxFound = uint64_t(std::max<int64_t>(run.m_nMaxFound, 0));
}

/// A one-file run's progress fraction (CGrepData::m_nFileFraction) raised to fraction; it
/// never steps back (the next view begins a little before the last match reported).
inline void GrepRaiseFileFraction(CGrepData& run, int32_t fraction)
{
    std::atomic_ref<int32_t> shown(run.m_nFileFraction);
    int32_t old = shown.load(std::memory_order_relaxed);
    while (old < fraction && !shown.compare_exchange_weak(old, fraction, std::memory_order_relaxed)) {
    }
}

/// A one-file run's progress fraction raised to the file byte that unit at of the view's
/// text stands at; nothing for a run of several files.
template <class TUnit>
void GrepMoveFileFraction(CGrepData& run, const CGrepScanView<TUnit>& view, int64_t at)
{
    if (!view.m_bOneFile || !view.m_pFile || view.m_pFile->m_nSize == 0)
        return;
    const double byte = double(view.m_nFilePos) + double(at) * view.m_dBytesPerUnit;
    const double fraction = std::clamp(byte * 65536.0 / double(view.m_pFile->m_nSize), 0.0, 65536.0);
    GrepRaiseFileFraction(run, int32_t(fraction));
}

/// The searches of whole views by a match engine (expressions, fuzzy patterns): every file's
/// text is searched as UTF-16, and the find text is what must be writable in its code page.
class CGrepEngineSearch : public CGrepViewSearch {
public:
    bool SearchesBytes(const CGrepData&, uint32_t) const override { return false; }
    const char16_t* TextToWrite(const CGrepData& run, int32_t& n) const override
    {
        n = run.m_nFindLen;
        return run.m_pszFind;
    }
    using CGrepViewSearch::Search;
    ov::HRESULT Search(CGrepData&, CGrepScanView<char>&) override { return ov::E_NOTIMPL; }

protected:
    ~CGrepEngineSearch() = default;
};

/// Kinds and engines of the handlers.
inline constexpr uint8_t GrepHandlerLines = 0;       ///< add result lines
inline constexpr uint8_t GrepHandlerFirstMatch = 1;  ///< stop at the first match that counts
inline constexpr uint8_t GrepHandlerReplace = 2;     ///< record replacements
inline constexpr uint8_t GrepEngineRegex = 2;
inline constexpr uint8_t GrepEngineFuzzy = 7;

/// Builds the replacement of one match into buffer: the template expanded against the last
/// match of regex (null: against matched, or nothing), with the path placeholders of the
/// file at path ($(Lines) gives nothing: a file being replaced is no document); \D and \T
/// give time (null: the current time). A template beginning with \J runs the host's
/// replacement-expression engine (quiet: no error line on standard error). False when it
/// cannot be built: an expansion or script that fails, a \J template while the document
/// does not allow scripts or the host has no engine (never its text taken literally), no
/// room for the buffer; the buffer then holds nothing usable. Memory running out inside
/// the expansion raises out of memory (callers run in a worker's scope).
bool MakeGrepReplaceText(CDocCore* doc, CBuf<char16_t, int>& buffer, const CRegex* regex, const char16_t* templ,
                         const char16_t* matched, const char16_t* path, const ov::CLocalTime* time = nullptr,
                         bool quiet = true);

namespace grep_handlers {

/// The single-thread handlers' progress step at match start s: counts the call and, at the
/// progress object's check interval and at most every 500 ms of the context's clock,
/// reports position and fraction. False when the user cancelled.
bool ProgressStep(CGrepMatchContext& c, const char16_t* s, int64_t position);

/// Appends the record of the match [s, e) replaced by the n units of text: the text copied,
/// NUL-terminated, into the replace heap (the context's own when it was given none, made
/// here) first, which raises out of memory, the record appended after; a record is never
/// half made and never kept without its text.
void AppendReplacement(CGrepMatchContext& c, const char16_t* s, const char16_t* e, const char16_t* text, int64_t n);

}  // namespace grep_handlers

/// The handler of a match [s, e) of the searched text: true to let the engine go on.
/// Expressions (Engine 2): an empty match between the CR and LF of a line end is none, and
/// one at the text's end stops the engine. The threaded build polls the run's cancel flag;
/// the single-thread build reports progress to m_pProgress and learns a cancel from it.
/// Kind 0 adds result lines (threaded only), kind 1 stops at the first match that counts,
/// kind 2 records replacements that never overlap.
template <bool Threaded, uint8_t Kind, uint8_t Engine>
bool FindInFileRegExW(void* context, const char16_t* s, const char16_t* e)
{
    static_assert(Kind <= GrepHandlerReplace && (Engine == GrepEngineRegex || Engine == GrepEngineFuzzy));
    static_assert(Threaded || Kind != GrepHandlerLines, "result lines come from the threaded scans");
    CGrepMatchContext& c = *static_cast<CGrepMatchContext*>(context);
    if (s < c.m_pScanPos)
        return true;
    const char16_t* const limit = c.m_pLimit ? c.m_pLimit : c.m_pEnd;
    if (s >= limit && s < c.m_pEnd)
        return false;
    if constexpr (Engine == GrepEngineRegex) {
        if (s == e) {
            if (s == c.m_pEnd)
                return false;
            if (s > c.m_pBegin && s[-1] == u'\r' && *s == u'\n')
                return true;
        }
    }
    if (s >= limit)
        return false;
    CGrepData& run = *c.m_pGrepData;
    if constexpr (Threaded) {
        if (run.m_bCancel.load(std::memory_order_relaxed)) {
            c.m_nStatus = ov::E_ABORT;
            return false;
        }
    } else {
        if (!grep_handlers::ProgressStep(c, s, run.m_nFound.load(std::memory_order_relaxed) + int64_t(c.m_nCount))) {
            c.m_nStatus = ov::E_ABORT;
            return false;
        }
    }
    if constexpr (Kind == GrepHandlerFirstMatch) {
        // The match is counted here, so the file counts as found; the check worker reads
        // m_nStatus 0 for that and must not add m_nCount to the run's m_nFound.
        ++c.m_nCount;
        c.m_nStatus = 0;
        return false;
    } else if constexpr (Kind == GrepHandlerReplace) {
        const char16_t* text = c.m_pszReplace ? c.m_pszReplace : u"";
        if constexpr (Engine == GrepEngineRegex) {
            if (!c.m_pbufReplace ||
                !MakeGrepReplaceText(c.m_pDoc, *c.m_pbufReplace, c.m_pRegex, c.m_pszReplace, nullptr, c.m_pszPath,
                                     c.m_pLocalTime, (run.m_nFindFlags & ovFindReplaceQuiet) != 0)) {
                c.m_nStatus = ov::E_FAIL;
                return false;
            }
            text = c.m_pbufReplace->m_p;
        }
        grep_handlers::AppendReplacement(c, s, e, text, int64_t(std::char_traits<char16_t>::length(text)));
        c.m_pScanPos = e;
        ++c.m_nCount;
        c.m_nStatus = 0;
        if (c.m_nMaxFound != 0 &&
            uint64_t(run.m_nFound.load(std::memory_order_relaxed)) + c.m_nCount >= c.m_nMaxFound) {
            c.m_nStatus = StatusGrepMatchLimit;
            return false;
        }
        return true;
    } else {
        ++c.m_nCount;
        const char16_t* first = c.m_pOrigText + (s - c.m_pBegin);
        const char16_t* resume = first;
        ov::HRESULT status = 1;
        const grep_scan::Next next = grep_scan::ReportMatch(run, *c.m_pView, first, e - s, resume, status);
        GrepMoveFileFraction(run, *c.m_pView, first - c.m_pOrigText);
        c.m_pScanPos = c.m_pBegin + (resume - c.m_pOrigText);
        if (next == grep_scan::Next::Stop) {
            c.m_nStatus = status;
            return false;
        }
        return true;
    }
}

/// What the expression search over a view of UTF-8 bytes hands the engine for one line of
/// it: the engine runs on the line's UTF-16 units (or their lower-cased copy), and the
/// handler maps each match back to the view's bytes and reports it there, as the plain
/// searches of byte text report theirs.
struct CGrepByteMatchContext {
    CGrepData* m_pGrepData = nullptr;
    /// The view the lines are reported in (line number, context, the file's array).
    CGrepScanView<char>* m_pView = nullptr;
    /// The view's searched bytes.
    const char* m_pBegin = nullptr;
    const char* m_pEnd = nullptr;
    /// Matches that begin before this byte are passed over (they lie in a line already
    /// reported); those that begin at or after m_pLimit belong to the next view.
    const char* m_pScanPos = nullptr;
    const char* m_pLimit = nullptr;
    /// The line searched now: its m_nBytes bytes from m_pLine, its units as the engine
    /// searches them from m_pUnits.
    const char* m_pLine = nullptr;
    int64_t m_nBytes = 0;
    const char16_t* m_pUnits = nullptr;
    /// 1 nothing stopped the engine; 0 format 1's first match ended the file;
    /// `StatusGrepMatchLimit`; 0x80004004 cancelled.
    ov::HRESULT m_nStatus = 1;
    /// The handler stopped the engine.
    bool m_bStopped = false;

    /// Begins the line of bytes bytes at line whose n units (as searched) are at units.
    void BeginLine(const char* line, int64_t bytes, const char16_t* units, int64_t n);
    /// The byte of the line where unit offset unit begins (a unit inside a surrogate pair:
    /// the pair's first byte, or the byte after it when after is set).
    const char* ByteOfUnit(int64_t unit, bool after);

private:
    /// The last offset mapped, a unit and its byte (matches come in order), and whether each
    /// unit of the line is one byte.
    int64_t m_nAtUnit = 0;
    int64_t m_nAtByte = 0;
    bool m_bByteUnits = true;
};

/// The result-line handler of a match [s, e) of a line's units (threaded build): the rules of
/// `FindInFileRegExW` kind 0 applied to the match's bytes in the view.
bool FindInFileRegExBytes(void* context, const char16_t* s, const char16_t* e);
