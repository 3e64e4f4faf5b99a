// The list predicates that choose an apply loop, evaluated in parallel blocks over long
// lists, and the small helpers of the replace commands.

#include "core/document/replace/replace_predicates.h"

#include "core/document/doc_core.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

namespace {

// A positive thread count in the tuning wins over g_nMaxThread. If the chosen value is below 1,
// the hardware count is used, raised to at least 1 because hardware_concurrency may return 0.
int ThreadsOf(const CReplaceTuning& tuning)
{
    const int setting = tuning.m_nThreads > 0 ? tuning.m_nThreads : g_nMaxThread;
    return setting >= 1 ? setting : int(std::max(1u, std::thread::hardware_concurrency()));
}

/// Tests every record; on a long list in blocks on the parallel loop, a failing record
/// stopping the blocks not yet begun.
template <class TTest>
bool AllRecords(const std::vector<CReplaceInfo>& infos, const CReplaceTuning* tuning, TTest test)
{
    const CReplaceTuning& t = tuning ? *tuning : ReplaceTuningOf(nullptr);
    const int64_t n = int64_t(infos.size());
    // With a single thread or a short list the records are tested in order on the calling thread.
    // An empty list passes either way, since no record can fail.
    if (ThreadsOf(t) < 2 || n < t.m_nParallelRecords) {
        for (const CReplaceInfo& info : infos)
            if (!test(info))
                return false;
        return true;
    }
    const int64_t block = std::max<int64_t>(t.m_nParallelBlock, 1);
    // Rounds up so that the tail gets a block of its own: 10 records in blocks of 4 give (10 + 3)
    // / 4 = 3 blocks, the last covering records 8 and 9.
    const int64_t blocks = (n + block - 1) / block;
    std::atomic<int32_t> answer{1};
    // Blocks may run at the same time, so test must only read what it shares. The answer only ever
    // goes from 1 to 0, which makes the order in which blocks finish irrelevant.
    ParallelSortDetail::ParallelFor<int64_t>(blocks, 1, [&](int64_t b) {
        if (answer.load() == 0)
            return;
        const int64_t end = std::min(n, (b + 1) * block);
        for (int64_t i = b * block; i < end; ++i) {
            if (!test(infos[size_t(i)])) {
                answer.store(0);
                return;
            }
        }
    });
    return answer.load() == 1;
}

bool HasLineBreak(const CReplaceInfo& info)
{
    return info.m_nLength > 0 && info.m_pText && NextCrLfW(info.m_pText, info.m_pText + info.m_nLength) != nullptr;
}

}  // namespace

bool IsNoInsert(const std::vector<CReplaceInfo>& infos, const CReplaceTuning* tuning)
{
    return AllRecords(infos, tuning, [](const CReplaceInfo& r) { return r.m_nLength == 0; });
}

bool IsNoDelete(const std::vector<CReplaceInfo>& infos, const CReplaceTuning* tuning)
{
    return AllRecords(infos, tuning, [](const CReplaceInfo& r) {
        return r.m_ptStart.x == r.m_ptEnd.x && r.m_ptStart.y == r.m_ptEnd.y;
    });
}

bool IsAllSingleLineDelete(const std::vector<CReplaceInfo>& infos, const CReplaceTuning* tuning)
{
    return AllRecords(infos, tuning, [](const CReplaceInfo& r) { return r.m_ptStart.y == r.m_ptEnd.y; });
}

bool IsAllSingleLineInsert(const std::vector<CReplaceInfo>& infos, const CReplaceTuning* tuning)
{
    return AllRecords(infos, tuning, [](const CReplaceInfo& r) { return !HasLineBreak(r); });
}

bool IsSameStr(const std::vector<CReplaceInfo>& infos, const CReplaceTuning* tuning)
{
    // Has to come before front(), which is undefined on an empty vector.
    if (infos.empty())
        return true;
    const CReplaceInfo& first = infos.front();
    return AllRecords(infos, tuning, [&first](const CReplaceInfo& r) {
        if (r.m_nLength != first.m_nLength)
            return false;
        // The lengths are already equal here, so a shared pointer settles it without reading the
        // text, and two empty texts match even if a pointer is null.
        if (r.m_pText == first.m_pText || r.m_nLength == 0)
            return true;
        return r.m_pText && first.m_pText && std::equal(r.m_pText, r.m_pText + r.m_nLength, first.m_pText);
    });
}

bool NeedTextDiff(const char16_t* find, int findLength, const char16_t* replace, int replaceLength, uint64_t flags)
{
    if (!(flags & (uint64_t(1) << 56)))
        return false;
    if (flags & 0x100)
        return true;
    findLength = find ? std::max(findLength, 0) : 0;
    replaceLength = replace ? std::max(replaceLength, 0) : 0;
    std::u16string r(replace ? replace : u"", size_t(replaceLength));
    // Only the replacement is lower-cased; find is compared as it was passed in. With find "ab"
    // and replacement "Ax", the copy becomes "ax" and the shared first unit gives true; with 0x1
    // set, neither the first nor the last units match and the result is false.
    if (!(flags & 0x1) && replaceLength > 0) {
        std::u16string lower(size_t(replaceLength) + 64, u'\0');
        MakeLowerFast(r.data(), lower.data(), long(replaceLength));
        r.assign(lower.data(), size_t(replaceLength));
    }
    const std::u16string_view f(find ? find : u"", size_t(findLength));
    if (f.size() == r.size() && f == std::u16string_view(r))
        return true;
    // Two empty texts have already compared equal above, so this catches exactly one being empty
    // and keeps front() and back() valid.
    if (f.empty() || r.empty())
        return false;
    if (f.front() == r.front())
        return true;
    // The first units differ at this point, so there is no common prefix and the last units can be
    // compared directly.
    return f.back() == r.back();
}

// current must point into sels and already hold its new end. The walk runs from current back to
// the first element, which relies on the array being in descending document order.
void AdjustAfterReplaceSel(std::vector<CSel>& sels, CSel* current, CPointU oldEnd)
{
    if (!current || sels.empty())
        return;
    const CPointU now{current->m_nEndPos, current->m_nEndLine};
    if (now.x == oldEnd.x && now.y == oldEnd.y)
        return;
    const int64_t dLine = now.y - oldEnd.y;
    const int64_t dChar = now.x - oldEnd.x;
    auto moveOnLine = [&](int64_t& line, int32_t& pos) {
        if (line == oldEnd.y) {
            line = now.y;
            pos = int32_t(pos + dChar);
        } else {
            line += dLine;
        }
    };
    for (CSel* sel = current; sel != sels.data();) {
        --sel;
        if (dLine == 0) {
            // With no change in line count only the old end's line is affected. Selections still
            // ahead in the walk start even further down, so the loop can stop.
            if (sel->m_nStartLine != oldEnd.y)
                break;
            // Each point is tested by itself, because a selection starting on this line may end on
            // a later one, where its position must stay.
            for (auto [line, pos] : {std::pair<int64_t*, int32_t*>{&sel->m_nStartLine, &sel->m_nStartPos},
                                     {&sel->m_nEndLine, &sel->m_nEndPos},
                                     {&sel->m_nCaretLine, &sel->m_nCaretPos}})
                if (*line == oldEnd.y)
                    *pos = int32_t(*pos + dChar);
            continue;
        }
        if (sel->m_nStartLine == oldEnd.y) {
            moveOnLine(sel->m_nStartLine, sel->m_nStartPos);
            moveOnLine(sel->m_nEndLine, sel->m_nEndPos);
            moveOnLine(sel->m_nCaretLine, sel->m_nCaretPos);
        } else {
            sel->m_nStartLine += dLine;
            sel->m_nEndLine += dLine;
            sel->m_nCaretLine += dLine;
        }
    }
}

bool TryReserveSelArray(std::vector<CSel>& sels, size_t n)
{
    if (sels.capacity() >= n)
        return true;
    // Growing reallocates the array, so pointers to its elements, such as a current selection,
    // must be taken again afterwards.
    auto reserve = [&] { sels.reserve(n); };
    return ov::CallCatchNoMemory(reserve);
}

// Keeps the raw document pointer, so the document must outlive this object. A line outside the
// document counts as length 0.
CSaveBottomPos::CSaveBottomPos(CDocCore* doc, CPointU pos) : m_pDoc(doc)
{
    const int64_t count = doc->GetLineCount();
    m_nLinesFromEnd = count - pos.y;
    const int64_t len = pos.y >= 0 && pos.y < count ? doc->GetLineLength(pos.y, true) : 0;
    m_nUnitsFromEnd = len - pos.x;
}

CPointU CSaveBottomPos::GetPos() const
{
    const int64_t count = m_pDoc->GetLineCount();
    const int64_t y = count - m_nLinesFromEnd;
    const int64_t len = y >= 0 && y < count ? m_pDoc->GetLineLength(y, true) : 0;
    return {len - m_nUnitsFromEnd, y};
}

bool ViewLinesStayAfterRewrite(CDocCore& doc, int64_t linesBefore)
{
    const int64_t count = doc.GetLineCount();
    // Ruling out a count of 0 here also keeps the record lookups below, at 0 and count - 1, in
    // range.
    if (doc.IsSmall() || doc.IsReading() || count == 0 || count != linesBefore || !doc.m_bViewLinesSet ||
        doc.m_byWrapMode != 0 || doc.GetComparePartner() || doc.m_nCompareMode != 0 || doc.IsFilterApplied())
        return false;
    const CStrLine* first = doc.RecordAt(0);
    return doc.m_nViewLines.load(std::memory_order_relaxed) == count && first->GetViewLine() == 0 &&
           first->GetLines2(&doc) == 1 && int64_t(doc.RecordAt(count - 1)->GetViewLine()) == count - 1;
}
