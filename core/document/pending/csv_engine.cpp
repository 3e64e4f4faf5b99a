// Stand-in until the separated-values engine lands: ReorderSepPos moves (or copies) the
// widths of a run of columns and the per-column alignment bytes the same way.

#include "core/document/doc_core.h"

#include <algorithm>

namespace {

template <class T>
void MoveRun(std::vector<T>& v, int32_t lo, int32_t hi, int32_t c, bool copy)
{
    const int32_t n = int32_t(v.size());
    lo = std::clamp(lo, 0, n);
    hi = std::clamp(hi + 1, lo, n);
    c = std::clamp(c, 0, n);
    const std::vector<T> run(v.begin() + lo, v.begin() + hi);
    if (!copy) {
        v.erase(v.begin() + lo, v.begin() + hi);
        if (c > lo)
            c = std::max(lo, c - (hi - lo));
    }
    v.insert(v.begin() + std::min<int32_t>(c, int32_t(v.size())), run.begin(), run.end());
}

}  // namespace

void CDocCore::ReorderSepPos(int32_t lo, int32_t hi, int32_t c, bool copy)
{
    const size_t oldCount = m_anSepPos.size();
    std::vector<int32_t> widths(oldCount);
    for (size_t i = 0; i < widths.size(); ++i)
        widths[i] = m_anSepPos[i] - (i ? m_anSepPos[i - 1] : 0);
    MoveRun(widths, lo, hi, c, copy);
    int32_t sum = 0;
    m_anSepPos.resize(widths.size());
    for (size_t i = 0; i < widths.size(); ++i)
        m_anSepPos[i] = sum += widths[i];
    if (m_abColumnAlign.size() < oldCount)
        m_abColumnAlign.resize(oldCount, 0);
    MoveRun(m_abColumnAlign, lo, hi, c, copy);
    InvalidateLayout();
}

// Stand-in until the separated-values engine lands: writing a column is not available.
ov::HRESULT CDocCore::SetColumn(int32_t, int64_t, int64_t, const char16_t*, const char16_t*, const char16_t*, uint32_t,
                                int64_t*, bool, int32_t, CTypedCells*)
{
    return ov::E_NOTIMPL;
}
