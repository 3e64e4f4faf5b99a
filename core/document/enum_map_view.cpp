#include "core/document/enum_map_view.h"

#include "core/document/doc_core.h"
#include "core/runtime/lines/sel.h"

#include <algorithm>

namespace {
constexpr ov::HRESULT E_NO_VIEW = static_cast<ov::HRESULT>(0x80004005u);

/// Mapping state of a source file viewed in partial views.
constexpr uint8_t MapPartial = 4;
}  // namespace

CEnumMapView::CEnumMapView(CDocCore* doc, int64_t first, int64_t end) : m_pDoc(doc), m_nFirst(first), m_nEnd(end)
{
    m_bDisabled = doc->m_nEnumMapViews.fetch_add(1, std::memory_order_acq_rel) != 0;
    m_bWasPiecewise = doc->m_File.m_nStorage == MapPartial;
}

CEnumMapView::~CEnumMapView()
{
    m_pDoc->m_nEnumMapViews.fetch_sub(1, std::memory_order_acq_rel);
}

ov::HRESULT CEnumMapView::Init(int64_t& first, int64_t& end, bool* inView)
{
    if (m_bDisabled)
        return E_NO_VIEW;
    const CMyFile& file = m_pDoc->m_File;
    // A piecewise walk needs a source viewed in partial views; the whole file mapped (or
    // no mapping at all) leaves every line reachable in one piece.
    const bool piecewise = m_nFirst < m_nEnd && file.IsOpen() && file.m_nStorage == MapPartial &&
                           !m_pDoc->m_bSortedSinceSave;
    if (piecewise) {
        uint64_t next = 0;
        const int64_t pieceEnd =
            m_pDoc->GetLogicalFromFilePosForMapView(m_nFirst, m_nEnd, file.m_nDataStart,
                                                    file.m_nDataEnd, next);
        if (pieceEnd < 0)
            return E_NO_VIEW;
        if (pieceEnd < m_nEnd)
            return E_NO_VIEW;  // moving the view needs the file-position search of lines
        m_nNextPos = next;
    }
    first = m_nFirst;
    end = m_nEnd;
    m_nPieceEnd = m_nEnd;
    if (inView)
        *inView = file.IsOpen() && (file.m_nStorage == 1 || file.m_nStorage == 3) && !m_pDoc->m_bSortedSinceSave;
    return 1;
}

ov::HRESULT CEnumMapView::GetNext(int64_t& first, int64_t& end)
{
    if (!m_bWalking || m_nPieceEnd >= m_nEnd)
        return 1;
    first = m_nPieceEnd;
    end = m_nEnd;
    m_nPieceEnd = m_nEnd;
    return 0;
}

void CEnumMapView::SelItemsOfPiece(const std::vector<CSel>& sels, int64_t lineFirst, int64_t lineEnd, int64_t& first,
                                   int64_t& end)
{
    // Walked from the top, the selections' lines ascend with the item number.
    const int64_t n = int64_t(sels.size());
    auto lineOf = [&](int64_t k) { return sels[size_t(n - 1 - k)].m_nStartLine; };
    auto firstAtOrAfter = [&](int64_t line) {
        int64_t lo = 0, hi = n;
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo) / 2;
            if (lineOf(mid) < line)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    first = firstAtOrAfter(lineFirst);
    end = std::max(first, firstAtOrAfter(lineEnd));
}
