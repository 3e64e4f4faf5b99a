// The number-range scan of find in files: the file loop with views cut at line ends (or
// before a number a fixed cut would split), every file's text as UTF-16, and each candidate
// the next number, address or date of the run's range after the resume position.

#include "core/document/grep/grep_file_loop.h"
#include "core/document/grep/grep_scan_match.h"

#include "core/search/num_range_match.h"

#include <string>

namespace {

/// Units of text one call of the number scan covers at most (then up to the next line end)
/// between two cancel checks.
constexpr ptrdiff_t WholeScanUnits = 65536;

bool HasBreak(const std::u16string& text)
{
    return text.find_first_of(u"\r\n") != std::u16string::npos;
}

/// Whether the range's numbers can be looked for over many lines at once: an integer range
/// (no date, which looks back to its line's start, no address, no real number) whose
/// prefix and suffix hold no line end. Such a number and its affixes never hold a line
/// end, and the scan's look back before a number (a decimal separator) never takes one,
/// so a scan across lines finds what a scan of each line finds, without a search for
/// every line's end first.
bool ScansAcrossLines(const CNumRange& range)
{
    return range.m_bInteger && !range.m_bDate && !range.m_bIPv4 && !range.m_bIPv6 && !HasBreak(range.m_sPrefix) &&
           !HasBreak(range.m_sSuffix);
}

class CNumRangeSearch final : public CGrepViewSearch {
public:
    GrepViewCut Cut() const override { return GrepViewCut::AtLine; }
    bool SearchesInPieces() const override { return true; }
    bool SearchesBytes(const CGrepData&, uint32_t) const override { return false; }
    int32_t FindLength(const CGrepData& run, bool) const override { return run.m_nFindLen; }
    const char16_t* TextToWrite(const CGrepData& run, int32_t& n) const override
    {
        n = run.m_nFindLen;
        return run.m_pszFind;
    }

    ov::HRESULT Search(CGrepData& run, CGrepScanView<char16_t>& view) override
    {
        const CNumRange& range = *run.m_pNumRange;
        const bool whole = run.m_nFindFlags & GrepWholeWord;
        const char16_t* const start = view.m_pText;
        const char16_t* const end = start + view.m_nSearched;
        const char16_t* const limit = start + view.m_nAdvance;
        const char16_t* cur = start + view.m_nFrom;
        if (ScansAcrossLines(range))
            return SearchAcrossLines(run, view, range, whole);
        // Numbers are looked for line by line: a date's look back stops at its line's start.
        const char16_t* before = grep_scan::LastBreak(start, cur);
        const char16_t* lineStart = before ? before + 1 : start;
        while (cur < limit) {
            if (run.m_bCancel.load(std::memory_order_relaxed))
                return ov::E_ABORT;
            const char16_t* lineEnd = NextCrLfW(cur, end);
            if (!lineEnd)
                lineEnd = end;
            const char16_t* match[2] = {};
            if (!FindNumRangeInString(cur, lineStart, lineEnd, range, match)) {
                if (lineEnd >= end)
                    break;
                cur = lineEnd + (*lineEnd == u'\r' && lineEnd + 1 < end && lineEnd[1] == u'\n' ? 2 : 1);
                lineStart = cur;
                continue;
            }
            if (ov::HRESULT status = 1; TakeMatch(run, view, match, whole, cur, status) == grep_scan::Next::Stop)
                return status;
        }
        return 1;
    }

    ov::HRESULT Search(CGrepData&, CGrepScanView<char>&) override { return ov::E_NOTIMPL; }

private:
    /// A number found at match: Stop (with status) when it starts at or after the view's
    /// advance or its report ends the file; else Go on from cur (after the number, or one
    /// unit after its start when it is no match).
    static grep_scan::Next TakeMatch(CGrepData& run, CGrepScanView<char16_t>& view, const char16_t* const match[2],
                                     bool whole, const char16_t*& cur, ov::HRESULT& status)
    {
        const char16_t* const start = view.m_pText;
        if (match[0] >= start + view.m_nAdvance)
            return grep_scan::Next::Stop;
        if (match[1] <= match[0] ||
            (whole && grep_scan::SplitsWord(start, start + view.m_nSearched, match[0], match[1] - match[0]))) {
            cur = match[0] + 1;
            return grep_scan::Next::Go;
        }
        return grep_scan::ReportMatch(run, view, match[0], match[1] - match[0], cur, status);
    }

    /// The scan of ScansAcrossLines: each call covers up to the first line end after
    /// WholeScanUnits units, and a cancel is checked between calls.
    static ov::HRESULT SearchAcrossLines(CGrepData& run, CGrepScanView<char16_t>& view, const CNumRange& range,
                                         bool whole)
    {
        const char16_t* const start = view.m_pText;
        const char16_t* const end = start + view.m_nSearched;
        const char16_t* const limit = start + view.m_nAdvance;
        const char16_t* cur = start + view.m_nFrom;
        const char16_t* stop = cur;
        while (cur < limit) {
            if (cur >= stop) {
                if (cur > start + view.m_nFrom && run.m_pFileSeams && run.m_pFileSeams->m_pfnNextSlice)
                    run.m_pFileSeams->m_pfnNextSlice(run);
                if (run.m_bCancel.load(std::memory_order_relaxed))
                    return ov::E_ABORT;
                stop = end - cur > WholeScanUnits ? NextCrLfW(cur + WholeScanUnits, end) : nullptr;
                stop = stop ? stop : end;
            }
            // Every match of the slice in one scan: each taken as TakeMatch takes it, the
            // scan going on from where it says until the view's advance.
            CTaker taker{run, view, whole, limit, cur};
            if (FindNumRangeIntegers(cur, stop, range, &CTaker::Take, &taker)) {
                if (taker.stopped)
                    return taker.status;
                cur = taker.cur;
                continue;
            }
            if (stop >= end)
                break;
            cur = stop;
        }
        return 1;
    }

    /// The match taker of SearchAcrossLines: TakeMatch for each, stopped (with its status)
    /// when TakeMatch stops, or at the view's advance.
    struct CTaker {
        CGrepData& run;
        CGrepScanView<char16_t>& view;
        bool whole;
        const char16_t* limit;
        const char16_t* cur;
        ov::HRESULT status = 1;
        bool stopped = false;

        static const char16_t* Take(void* context, const char16_t* const match[2])
        {
            CTaker& taker = *static_cast<CTaker*>(context);
            if (TakeMatch(taker.run, taker.view, match, taker.whole, taker.cur, taker.status) ==
                grep_scan::Next::Stop) {
                taker.stopped = true;
                return nullptr;
            }
            return taker.cur < taker.limit ? taker.cur : nullptr;
        }
    };
};

}  // namespace

ov::HRESULT GrepFileNumRange(CDocCore& core, CGrepData& run, CGrepUniqueData& task)
{
    if (!run.m_pNumRange)
        return ov::E_INVALIDARG;
    CNumRangeSearch search;
    return GrepFileLoop(core, run, task, search);
}
