// The fuzzy scan of find in files: the file loop with views that overlap by the longest
// match, every file's text as UTF-16, the host's fuzzy matcher run over each view
// (case and the fuzzy options from the find flags and the host's fuzzy settings) in pieces of
// whole lines, each match reported by the result-line handler.

#include "core/document/grep/grep_match_handlers.h"

#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>

namespace {

/// The units of one piece of text the matcher is run over at a time.
constexpr int64_t PieceUnits = 0x10000;

/// The end of the piece that begins at piece: after the last line end among the next
/// `PieceUnits` units, else after the first line end beyond them, else end.
const char16_t* PieceEnd(const char16_t* piece, const char16_t* end)
{
    if (end - piece <= PieceUnits)
        return end;
    const char16_t* cut = piece + PieceUnits;
    if (const char16_t* last = wmemrchr2X(piece, u'\r', u'\n', (unsigned long)(cut - piece)))
        return last + 1;
    const char16_t* next = NextCrLfW(cut, end);
    return next ? next + 1 : end;
}

/// The result-line handler, and whether it stopped the matcher.
struct CStopTracker {
    CGrepMatchContext* m_pContext;
    bool m_bStopped;
    static bool Call(void* self, const char16_t* s, const char16_t* e)
    {
        auto& t = *static_cast<CStopTracker*>(self);
        const bool go = FindInFileRegExW<true, GrepHandlerLines, GrepEngineFuzzy>(t.m_pContext, s, e);
        t.m_bStopped = !go;
        return go;
    }
};

int64_t MaxEdits()
{
    return std::max(g_HostFuzzy.m_nMaxEditDist, 0);
}

class CFuzzySearch final : public CGrepEngineSearch {
public:
    GrepViewCut Cut() const override { return GrepViewCut::Overlap; }
    // A match of untreated text takes at most the pattern and its edits; the doubling keeps
    // room to spare (summed in 64 bits, at most a quarter of the largest view, so that the
    // bytes of a converted view's overlap stay in 32 bits). Treated text (marks stripped,
    // "treat as" items) has no such bound: the cut widens the overlap (`OverlapCovers`).
    int32_t FindLength(const CGrepData& run, bool) const override
    {
        const int64_t longest = 2 * (int64_t(std::max(run.m_nFindLen, 0)) + MaxEdits()) + 2;
        return int32_t(std::min<int64_t>(longest, GrepLargestView / 4));
    }
    bool WidensOverlap(const CGrepData&) const override { return g_HostFuzzy.NeedTreat(); }
    // A match's treated text is at most the treated pattern (or the pattern, if longer) and
    // its edits: a treated overlap one longer holds the end of any match begun before it.
    bool OverlapCovers(const CGrepData& run, const char16_t* text, int64_t n) const override
    {
        const int64_t pattern = std::max<int64_t>(
            run.m_nFindLen, g_HostFuzzy.GetTreatedLen(run.m_pszFind, run.m_pszFind + std::max(run.m_nFindLen, 0)));
        return g_HostFuzzy.GetTreatedLen(text, text + n) >= pattern + MaxEdits() + 1;
    }

    ov::HRESULT Search(CGrepData& run, CGrepScanView<char16_t>& view) override
    {
        const char16_t* text = view.m_pText;
        const int64_t n = view.m_nSearched;
        if (view.m_nFrom >= view.m_nAdvance && view.m_nAdvance < n)
            return 1;
        CGrepMatchContext context;
        GrepFillViewContext(context, run, view, text);
        const char16_t* const end = text + n;
        if (NextCrLfW(run.m_pszFind, run.m_pszFind + run.m_nFindLen)) {
            g_HostFuzzy.Grep(FindInFileRegExW<true, GrepHandlerLines, GrepEngineFuzzy>, &context, run.m_nFindFlags,
                             text + view.m_nFrom, end, run.m_pszFind, run.m_nFindLen);
            return context.m_nStatus;
        }
        // A match of a pattern without a line break lies within one line, so the matcher
        // runs over pieces of whole lines: each of its searches then looks ahead no further
        // than its piece (over the whole view, a search whose pattern part never occurs
        // would scan to the view's end once for every match).
        CStopTracker tracker{&context, false};
        const char16_t* piece = text + view.m_nFrom;
        while (piece < end && piece < context.m_pLimit && !tracker.m_bStopped) {
            // A cancel is seen between pieces too, not only at a match.
            if (run.m_bCancel.load(std::memory_order_relaxed)) {
                context.m_nStatus = ov::E_ABORT;
                break;
            }
            const char16_t* pieceEnd = PieceEnd(piece, end);
            g_HostFuzzy.Grep(CStopTracker::Call, &tracker, run.m_nFindFlags, piece, pieceEnd, run.m_pszFind,
                             run.m_nFindLen);
            piece = pieceEnd;
        }
        return context.m_nStatus;
    }
};

}  // namespace

ov::HRESULT GrepFileFuzzy(CDocCore& core, CGrepData& run, CGrepUniqueData& task)
{
    CFuzzySearch search;
    return GrepFileLoop(core, run, task, search);
}
