// The steps the match handlers of find and replace in files share out of line: the
// single-thread progress step and the making of a replacement record.

#include "core/document/grep/grep_match_handlers.h"

#include "core/document/replace/replace_driver.h"

#include <algorithm>

namespace grep_handlers {

bool ProgressStep(CGrepMatchContext& c, const char16_t* s, int64_t position)
{
    CDocProgress* progress = c.m_pProgress;
    if (!progress)
        return true;
    const int64_t calls = ++progress->m_nItems;
    const int32_t interval = progress->m_nInterval;
    if (interval == 0 || (interval != -1 && calls % interval != 0))
        return !progress->m_bCancel.load(std::memory_order_relaxed);
    const int64_t now = c.m_pfnClock ? c.m_pfnClock() : SteadyMilliseconds();
    if (now - progress->m_nLastTime < c.m_nProgressMs)
        return !progress->m_bCancel.load(std::memory_order_relaxed);
    uint32_t fraction = 0;
    if (c.m_nFileSize != 0)
        fraction = uint32_t(std::min<double>(
            double(s - c.m_pBegin) * c.m_dBytesPerUnit * 65536.0 / double(c.m_nFileSize), 65536.0));
    const bool goOn = UpdateDocProgress(progress, position, fraction);
    progress->m_nLastTime = now;
    return goOn;
}

void AppendReplacement(CGrepMatchContext& c, const char16_t* s, const char16_t* e, const char16_t* text, int64_t n)
{
    // The text is copied before the record exists: an out-of-memory escape from the heap
    // or the array leaves no record and no count behind.
    CGrepReplacement record;
    record.m_nStart = s - c.m_pBegin;
    record.m_nEnd = e - c.m_pBegin;
    record.m_nLength = n;
    // With no heap given the context's own holds the texts: a record's text is always a
    // copy (a template's text lives in the buffer the next match overwrites).
    CGrepReplaceHeap& heap = c.m_pReplaceHeap ? *c.m_pReplaceHeap : c.m_OwnHeap;
    auto* copy = static_cast<char16_t*>(heap.Alloc(size_t(n + 1) * sizeof(char16_t)));
    if (!copy)
        ov::RaiseNoMemory();
    std::char_traits<char16_t>::copy(copy, text, size_t(n));
    copy[n] = 0;
    record.m_pszText = copy;
    if (c.m_pReplacements)
        c.m_pReplacements->push_back(record);
    c.m_nGrowth += n - (e - s);
    c.m_nMaxGrowth = std::max(c.m_nMaxGrowth, c.m_nGrowth);
    c.m_bReplaced = true;
}

}  // namespace grep_handlers
