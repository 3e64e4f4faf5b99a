// Revision marks of lines and the compare-mode difference array: kept in step with
// inserted and deleted lines, with the range the compare engine must scan again.

#include "core/document/doc_core.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/runtime/psort/team.h"

#include <algorithm>

namespace {

/// Records from which the decrement after a deleted line runs on the parallel loop.
constexpr size_t ParallelDiffRecords = 0x40000;
// GetLineRevisionColor returns 0 for a line with no mark, so neither colour may be 0.
constexpr uint32_t ColorUnsaved = 61;
constexpr uint32_t ColorSaved = 62;

// Binary search, so the records must be in ascending m_yLine order. Gives end() when every record
// lies before y.
std::vector<CDiffInfo>::iterator FirstAtLeast(std::vector<CDiffInfo>& records, int64_t y)
{
    return std::lower_bound(records.begin(), records.end(), y,
                            [](const CDiffInfo& d, int64_t v) { return d.m_yLine < v; });
}

// Skips a record at y itself, so the record just before the result is the last one at or before y.
std::vector<CDiffInfo>::const_iterator FirstAbove(const std::vector<CDiffInfo>& records, int64_t y)
{
    return std::upper_bound(records.begin(), records.end(), y,
                            [](int64_t v, const CDiffInfo& d) { return v < d.m_yLine; });
}

// Searches by the other document's line number, which works only while m_yPartnerLine ascends
// along the array as well.
std::vector<CDiffInfo>::iterator FirstPartnerAtLeast(std::vector<CDiffInfo>& records, int64_t y)
{
    return std::lower_bound(records.begin(), records.end(), y,
                            [](const CDiffInfo& d, int64_t v) { return d.m_yPartnerLine < v; });
}

/// Moves the records from `from` on up one line; spread over the workers for long tails.
void DecrementFrom(std::vector<CDiffInfo>& records, size_t from)
{
    const size_t n = records.size() - from;
    CDiffInfo* first = records.data() + from;
    const int procs = std::clamp(ParallelSortDetail::TeamThreads(), 1, 1024);
    // About sixteen blocks per thread. With few records this comes to 0, which the test below must
    // rule out before it divides by it.
    const size_t block = n / (16 * size_t(procs));
    if (n >= ParallelDiffRecords && g_nMaxThread >= 2 && procs >= 2 && block > 0 && n / block >= 2) {
        ParallelSortDetail::ParallelFor<size_t>(n, block, [first](size_t i) { --first[i].m_yLine; });
        return;
    }
    for (size_t i = 0; i < n; ++i)
        --first[i].m_yLine;
}

/// Removes the partner's record of deleted line y and moves the later ones up.
void DeletePartnerLine(std::vector<CDiffInfo>& records, int64_t y)
{
    auto it = FirstPartnerAtLeast(records, y);
    if (it != records.end() && it->m_yPartnerLine == y)
        it = records.erase(it);
    // After an erase, `it` already stands on the record that followed, so the loop covers just the
    // later ones. A partner line of 0 stays 0 and never turns into -1, which stands for an open
    // end in the rescan range.
    for (; it != records.end(); ++it) {
        if (it->m_yPartnerLine > 0)
            --it->m_yPartnerLine;
    }
}

int64_t MarginLines(uint32_t compareFlags)
{
    // Bits 24 to 26 select the margin. Values without a case, such as 0 or 3, get 2000 lines.
    switch ((compareFlags >> 24) & 7) {
    case 1: return 200;
    case 2: return 1000;
    case 4: return 20000;
    case 5: return 300000;
    default: return 2000;
    }
}

/// Widens the rescan range with [first, end) (end -1: to the end) in live compare mode.
void WidenRescan(CDocCore& doc, int64_t first, int64_t end)
{
    if (!doc.IsInCompare())
        return;
    doc.m_nCompareDirtyFirst = std::min(doc.m_nCompareDirtyFirst, first);
    // An open end sticks: once either side is -1 the result is -1 until the range is taken.
    // Otherwise the larger end wins, so 50 noted over 80 leaves 80.
    doc.m_nCompareDirtyEnd = end == -1 || doc.m_nCompareDirtyEnd == -1 ? -1 : std::max(doc.m_nCompareDirtyEnd, end);
    doc.GetObserver()->OnUpdate(UpdateCompareRescan);
}

/// Drops both documents' records and asks for a rescan of the whole document.
void DropAllDiffs(CDocCore& doc)
{
    doc.m_aDiffInfo.clear();
    if (CDocCore* partner = doc.GetComparePartner())
        partner->m_aDiffInfo.clear();
    WidenRescan(doc, 0, -1);
}

}  // namespace

uint32_t CDocCore::GetLineRevision(int64_t y) const
{
    if (y < 0 || y >= GetLogicalLines())
        return 0;
    const CStrLine* rec = RecordAt(y);
    if (!rec)
        return 0;
    return (rec->m_wFlags & LineFlag::Changed) ? RevisionModified : m_nRevision;
}

uint32_t CDocCore::GetLineRevisionColor(int64_t y) const
{
    if (y < 0 || y >= GetLogicalLines())
        return 0;
    const CStrLine* rec = RecordAt(y);
    if (!rec)
        return 0;
    // A line can carry both marks, when it was edited again after a save; the unsaved one is
    // tested first and wins.
    if (rec->m_wFlags & LineFlag::Changed)
        return ColorUnsaved;
    return (rec->m_byFlags & LINE_CHANGED_BEFORE) ? ColorSaved : 0;
}

bool CDocCore::AssertDiffArrayValid() const
{
    // Equal neighbours pass too. The binary searches by m_yLine rest on this order.
    return std::is_sorted(m_aDiffInfo.begin(), m_aDiffInfo.end(),
                          [](const CDiffInfo& a, const CDiffInfo& b) { return a.m_yLine < b.m_yLine; });
}

void CDocCore::InvalidateDiff(int64_t first, int64_t end)
{
    WidenRescan(*this, first, end);
}

void CDocCore::IncDiffArray(int64_t y)
{
    if (m_aDiffInfo.empty())
        return;
    WidenRescan(*this, y, y + 1);
    // Records at y itself move as well, since the new line takes number y and pushes the old one
    // down.
    for (auto it = FirstAtLeast(m_aDiffInfo, y); it != m_aDiffInfo.end(); ++it)
        ++it->m_yLine;
    if (CDocCore* partner = GetComparePartner()) {
        std::vector<CDiffInfo>& other = partner->m_aDiffInfo;
        for (auto it = FirstPartnerAtLeast(other, y); it != other.end(); ++it)
            ++it->m_yPartnerLine;
    }
}

void CDocCore::DeleteDiffLines(int64_t first, int64_t end)
{
    if (m_aDiffInfo.empty())
        return;
    // Up to 16 lines are followed one by one: from 10, an end of 26 is still followed, while 27
    // drops all records.
    if (first + 16 < end) {
        DropAllDiffs(*this);
        return;
    }
    CDocCore* partner = GetComparePartner();
    // Goes from the last line to the first, so removing line i leaves the numbers of the lines
    // still to go unchanged.
    for (int64_t i = end - 1; i >= first; --i) {
        auto it = FirstAtLeast(m_aDiffInfo, i);
        if (it != m_aDiffInfo.end() && it->m_yLine == i) {
            it = m_aDiffInfo.erase(it);
            if (m_aDiffInfo.empty()) {
                // The partner's records of the lines still to go cannot be followed
                // without ours: drop both and scan everything again.
                DropAllDiffs(*this);
                return;
            }
        }
        // Whether or not a record was erased, `it` now marks the first record after line i, where
        // the shift must begin.
        DecrementFrom(m_aDiffInfo, size_t(it - m_aDiffInfo.begin()));
        if (partner && !partner->m_aDiffInfo.empty())
            DeletePartnerLine(partner->m_aDiffInfo, i);
    }
    WidenRescan(*this, std::max<int64_t>(first - 1, 0), end);
}

void CDocCore::TakeDiffRescanRange(uint32_t compareFlags, int64_t& first, int64_t& last, int64_t& partnerFirst,
                                   int64_t& partnerLast)
{
    // Taking the range also resets it, so a second call without new edits does not return the same
    // lines again.
    first = m_nCompareDirtyFirst;
    last = m_nCompareDirtyEnd;
    m_nCompareDirtyFirst = CompareDirtyNone;
    m_nCompareDirtyEnd = 0;
    const int64_t margin = MarginLines(compareFlags);
    // With a margin of 200, a range of 150 to 500 becomes 0 to 700; in a document of 700 lines or
    // fewer the end becomes -1.
    first = std::max<int64_t>(first - margin, 0);
    if (last != -1)
        last = last + margin < GetLineCount() ? last + margin : -1;
    partnerFirst = first;
    partnerLast = last;
    if (m_aDiffInfo.empty())
        return;
    auto after = FirstAbove(m_aDiffInfo, first);
    // The start moves back to the last record at or before it, as a record gives matching line
    // numbers for both documents. With records at 10, 40 and 90, a start of 50 becomes 40, but 20
    // has just one record before it and becomes 0.
    if (after - m_aDiffInfo.cbegin() <= 1) {
        first = partnerFirst = 0;
    } else {
        first = (after - 1)->m_yLine;
        partnerFirst = (after - 1)->m_yPartnerLine;
    }
    if (last == -1) {
        partnerLast = -1;
        return;
    }
    // The end moves on to the next record after it, again to have a matching pair; with none left,
    // both documents are scanned to their ends.
    after = FirstAbove(m_aDiffInfo, last);
    if (after != m_aDiffInfo.cend()) {
        last = after->m_yLine;
        partnerLast = after->m_yPartnerLine;
    } else {
        last = partnerLast = -1;
    }
}

// Replaces the old records from the first at or after `first` up to and including the first at or
// after `last`. With records at 10, 40, 90 and 120, the range 40 to 90 replaces 40 and 90. The new
// records must be sorted and fit between those neighbours, or later searches fail.
void CDocCore::MergeDiffArray(int64_t first, int64_t last, const std::vector<CDiffInfo>& records)
{
    auto lo = FirstAtLeast(m_aDiffInfo, first);
    auto hi = lo;
    if (lo != m_aDiffInfo.end()) {
        hi = FirstAtLeast(m_aDiffInfo, last);
        if (hi != m_aDiffInfo.end())
            ++hi;
        hi = std::max(hi, lo);
    }
    const size_t at = size_t(lo - m_aDiffInfo.begin());
    const size_t old = size_t(hi - lo);
    const size_t common = std::min(old, records.size());
    // Overwrites in place what both sides have, so the tail moves at most once: five old and three
    // new records mean three copied and two erased, the reverse three copied and two inserted.
    std::copy_n(records.begin(), common, lo);
    if (old > common)
        m_aDiffInfo.erase(m_aDiffInfo.begin() + ptrdiff_t(at + common), m_aDiffInfo.begin() + ptrdiff_t(at + old));
    else
        m_aDiffInfo.insert(m_aDiffInfo.begin() + ptrdiff_t(at + common), records.begin() + ptrdiff_t(common), records.end());
}
