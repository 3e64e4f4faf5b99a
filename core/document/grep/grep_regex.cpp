// The regular-expression scan of find in files: the file loop with views that hold their
// lines whole, every file's text as UTF-16, the task's own compiled expression run over each
// whole view (on a lower-cased copy under bit 61), each match reported by the result-line
// handler.

#include "core/document/grep/grep_match_handlers.h"

#include "core/document/colour/regex_for_each_match.h"
#include "core/runtime/host/regex/regex.h"

namespace {

class CRegexSearch final : public CGrepEngineSearch {
public:
    CRegexSearch(CGrepUniqueData& task, CRegex* regex) : m_task(task), m_pRegex(regex) {}

    GrepViewCut Cut() const override { return GrepViewCut::WholeLines; }
    int32_t FindLength(const CGrepData& run, bool) const override { return run.m_nFindLen; }

    ov::HRESULT Search(CGrepData& run, CGrepScanView<char16_t>& view) override
    {
        const char16_t* text = view.m_pText;
        const int64_t n = view.m_nSearched;
        const char16_t* searched = text;
        if (run.m_nFindFlags & GrepLowerCopy) {
            char16_t* lower = m_task.m_bufLower.Room(n + 64);
            MakeLowerParallelW(text, lower, long(n));
            searched = lower;
        }
        CGrepMatchContext context;
        GrepFillViewContext(context, run, view, searched);
        context.m_pRegex = m_pRegex;
        if (view.m_nFrom >= view.m_nAdvance && view.m_nAdvance < n)
            return 1;
        const bool complete = RegexForEachMatch(m_pRegex, FindInFileRegExW<true, GrepHandlerLines, GrepEngineRegex>,
                                                &context, searched, searched + n, 2,
                                                searched + view.m_nContext, searched + n, false);
        // An engine that gave up leaves the rest of the file unknown, not free of matches.
        if (!complete && context.m_nStatus == 1)
            return StatusGrepExpressionGaveUp;
        return context.m_nStatus;
    }

private:
    CGrepUniqueData& m_task;
    CRegex* m_pRegex;
};

}  // namespace

ov::HRESULT GrepFileRegex(CDocCore& core, CGrepData& run, CGrepUniqueData& task)
{
    // Every task compiles its own expression: compiled expressions are never shared.
    CRegex* regex = NewRegexHost(run.m_nFindFlags | GrepCompileOverFiles, run.m_pszFind, nullptr, false);
    if (!regex)
        return StatusGrepBadExpression;
    if (run.m_pFileSeams && run.m_pFileSeams->m_nRegexRetryLimit)
        regex->m_u16.m_nRetryLimit = run.m_pFileSeams->m_nRegexRetryLimit;
    if (run.m_pFileSeams && run.m_pFileSeams->m_pfnCompiled)
        run.m_pFileSeams->m_pfnCompiled(task);
    // The owner deletes the expression and takes it back from the task on every way out,
    // an out-of-memory escape included (the record is reused by the retry).
    struct COwner {
        CGrepUniqueData& task;
        CRegex* regex;
        ~COwner()
        {
            task.m_ppRegex = nullptr;
            DeleteRegexHost(regex);
        }
    } owner{task, regex};
    CRegex* published[1] = {regex};
    task.m_ppRegex = published;
    CRegexSearch search(task, regex);
    return GrepFileLoop(core, run, task, search);
}
