// The fuzzy scan of find in files: the file loop with views that overlap by the longest
// match, every file's text as UTF-16, the host's fuzzy matcher run over each whole view
// (case and the fuzzy options from the find flags and the host's fuzzy settings), each match
// reported by the result-line handler.

#include "core/document/grep/grep_match_handlers.h"

#include "core/runtime/config/host_fuzzy.h"

#include <algorithm>

namespace {

class CFuzzySearch final : public CGrepViewSearch {
public:
    GrepViewCut Cut() const override { return GrepViewCut::Overlap; }
    bool SearchesBytes(const CGrepData&, uint32_t) const override { return false; }
    // A match takes at most the pattern and its edits; treated text (folded widths, joined
    // clusters) may map back to more units, which the doubling covers.
    int32_t FindLength(const CGrepData& run, bool) const override
    {
        return 2 * (run.m_nFindLen + std::max(g_HostFuzzy.m_nMaxEditDist, 0)) + 2;
    }
    const char16_t* TextToWrite(const CGrepData& run, int32_t& n) const override
    {
        n = run.m_nFindLen;
        return run.m_pszFind;
    }

    ov::HRESULT Search(CGrepData& run, CGrepScanView<char16_t>& view) override
    {
        const char16_t* text = view.m_pText;
        const int64_t n = view.m_nSearched;
        if (view.m_nFrom >= view.m_nAdvance && view.m_nAdvance < n)
            return 1;
        CGrepMatchContext context;
        context.m_pGrepData = &run;
        context.m_pOrigText = text;
        context.m_pBegin = text;
        context.m_pEnd = text + n;
        context.m_pScanPos = text + view.m_nFrom;
        context.m_pLimit = text + view.m_nAdvance;
        context.m_pView = &view;
        context.m_nMaxFound = uint64_t(std::max<int64_t>(run.m_nMaxFound, 0));
        g_HostFuzzy.Grep(FindInFileRegExW<true, GrepHandlerLines, GrepEngineFuzzy>, &context, run.m_nFindFlags,
                         text + view.m_nFrom, text + n, run.m_pszFind, run.m_nFindLen);
        return context.m_nStatus;
    }

    ov::HRESULT Search(CGrepData&, CGrepScanView<char>&) override { return ov::E_NOTIMPL; }
};

}  // namespace

ov::HRESULT GrepFileFuzzy(CDocCore& core, CGrepData& run, CGrepUniqueData& task)
{
    CFuzzySearch search;
    return GrepFileLoop(core, run, task, search);
}
