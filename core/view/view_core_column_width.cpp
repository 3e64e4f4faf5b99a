// CViewCore: the column widths of a separated-values document as the view changes them:
// reset to a width, hide (width 0, the old width saved) and unhide the selected columns,
// find the separator under the pointer and move separators by a drag. The widths live in
// the document as separator positions (pos[i] the right edge of column i, non-decreasing);
// positions are summed in 64 bits and held at 2^31 - 1, so very wide layouts never wrap.
// Widths are layout, not text: nothing here records undo.
#include "core/view/view_core.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

int32_t ClampPos(int64_t pos) { return int32_t(std::clamp<int64_t>(pos, 0, INT32_MAX)); }

/// The width of column i of the positions (pos[-1] = 0).
int64_t WidthOf(const std::vector<int32_t>& pos, int32_t i) { return int64_t(pos[size_t(i)]) - (i > 0 ? pos[size_t(i) - 1] : 0); }

/// Moves every position after last by shift.
void ShiftAfter(std::vector<int32_t>& pos, int32_t last, int64_t shift)
{
    if (shift == 0)
        return;
    for (size_t j = size_t(last) + 1; j < pos.size(); ++j)
        pos[j] = ClampPos(int64_t(pos[j]) + shift);
}

}  // namespace

/// Tells the views that the layout changed and has colouring and layout recomputed.
void CViewCore::ColumnWidthsChangedCore() const
{
    m_pDoc->NotifyViews(0);
    m_pDoc->UpdateClearColor(0, nullptr, false);
}

void CViewCore::CheckHiddenCore(int32_t& first, int32_t& last) const
{
    const std::vector<int32_t>& pos = m_pDoc->m_anSepPos;
    const int32_t n = int32_t(pos.size());
    if (n == 0 || first < 0 || last < first || last >= n)
        return;
    auto hidden = [&](int32_t i) { return WidthOf(pos, i) == 0; };
    if (first > 0 && hidden(0)) {
        bool all = true;
        for (int32_t i = 1; i < first && all; ++i)
            all = hidden(i);
        if (all)
            first = 0;
    }
    if (last < n - 1 && hidden(n - 1)) {
        bool all = true;
        for (int32_t i = last + 1; i < n - 1 && all; ++i)
            all = hidden(i);
        if (all)
            last = n - 1;
    }
}

void CViewCore::ResetColumnWidthCore(int32_t setWidths, bool onlyHidden, int32_t width) const
{
    if (m_pDoc->m_nCsvMode == 0)
        return;
    const int32_t n = m_pDoc->GetSepPosCount();
    int32_t first = -1, last = -1;
    GetSelectedColumnRangeCore(first, last);
    last = std::min(last, n - 1);
    // Hidden columns at the edges cannot be selected: a reset or unhide takes them along.
    if (setWidths != 0)
        CheckHiddenCore(first, last);
    if (first < 0 || last >= n || last < first)
        return;
    ResetColumnWidthSubCore(first, last, setWidths, onlyHidden, width);
}

void CViewCore::ResetColumnWidthSubCore(int32_t first, int32_t last, int32_t setWidths, bool onlyHidden,
                                        int32_t width) const
{
    CDocCore& doc = *m_pDoc;
    std::vector<int32_t>& pos = doc.m_anSepPos;
    const int32_t n = int32_t(pos.size());
    first = std::max(first, 0);
    if (last < first || last >= n || (setWidths != 0 && width < 0))
        return;
    int64_t c = first > 0 ? pos[size_t(first) - 1] : 0;
    int64_t shift = 0;
    if (setWidths == 0) {
        std::vector<int32_t>& saved = doc.m_anSavedSepWidth;
        if (saved.size() <= size_t(last))
            saved.resize(size_t(last) + 1, 0);
        for (int32_t i = first; i <= last; ++i)
            saved[size_t(i)] = int32_t(WidthOf(pos, i));
        if (onlyHidden)
            return;
        shift = c - pos[size_t(last)];
        std::fill(pos.begin() + first, pos.begin() + last + 1, int32_t(c));
    } else {
        const std::vector<int32_t>& saved = doc.m_anSavedSepWidth;
        int64_t oldLeft = c;  // the old left edge of column i: hidden is judged on the old positions
        for (int32_t i = first; i <= last; ++i) {
            const int64_t old = pos[size_t(i)];
            const bool hidden = old == oldLeft;
            oldLeft = old;
            if (!onlyHidden || hidden) {
                int64_t w = width;
                if (onlyHidden && size_t(i) < saved.size() && saved[size_t(i)] > 0)
                    w = saved[size_t(i)];
                c += w;
                shift = c - old;
            } else {
                c = old + shift;
            }
            pos[size_t(i)] = ClampPos(c);
        }
    }
    ShiftAfter(pos, last, shift);
    doc.InvalidateLayout();
    ColumnWidthsChangedCore();
}

bool CViewCore::QueryHideColumnCore(bool unhide) const
{
    if (m_pDoc->m_nCsvMode == 0)
        return false;
    const std::vector<int32_t>& pos = m_pDoc->m_anSepPos;
    const int32_t n = int32_t(pos.size());
    int32_t first = -1, last = -1;
    GetSelectedColumnRangeCore(first, last);
    last = std::min(last, n - 1);
    if (unhide)
        CheckHiddenCore(first, last);
    if (first < 0 || last >= n || last < first)
        return false;
    for (int32_t i = first; i <= last; ++i)
        if ((WidthOf(pos, i) == 0) == unhide)
            return true;
    return false;
}

int32_t CViewCore::SepIndexAtCore(int32_t x, int32_t* last) const
{
    const std::vector<int32_t>& pos = m_pDoc->m_anSepPos;
    const int32_t n = int32_t(pos.size());
    if (last)
        *last = -1;
    if (n == 0 || x < 0 || int64_t(x) < m_pData->m_ptScroll.x)
        return -1;
    int32_t i = -1;
    if (x != 0) {
        const auto at = std::lower_bound(pos.begin(), pos.end(), x);
        if (at == pos.end() || *at != x)
            return -1;
        i = int32_t(at - pos.begin());
    }
    // The separators of hidden columns right of i stand at the same place.
    int32_t j = i + 1;
    while (j < n && WidthOf(pos, j) == 0)
        ++j;
    if (last)
        *last = j - 1;
    return i;
}

bool CViewCore::MoveSepCore(int32_t first, int32_t last, int32_t x) const
{
    std::vector<int32_t>& pos = m_pDoc->m_anSepPos;
    const int32_t n = int32_t(pos.size());
    // Indexes from an earlier look at the layout may no longer name separators.
    if (x < 0 || last < 0 || last >= n || first < -1 || first > last)
        return false;
    const int64_t d = first < 0 ? 0 : pos[size_t(first)];
    const int32_t e = last - first;
    const int64_t floor = e > 0 ? d : (last < 1 ? 0 : pos[size_t(last) - 1]);
    const int64_t m = std::max<int64_t>(x, floor);
    if (e > 1) {
        // The hidden columns between get equal widths.
        const int64_t step = (m - d) / e;
        for (int32_t k = 1; k < e; ++k)
            pos[size_t(first + k)] = ClampPos(d + k * step);
    }
    const int64_t shift = m - pos[size_t(last)];
    pos[size_t(last)] = ClampPos(m);
    ShiftAfter(pos, last, shift);
    m_pDoc->InvalidateLayout();
    m_pDoc->NotifyViews(0);
    return true;
}
