#pragma once
// CEnumMapView: cuts a line range into pieces whose line texts lie in one mapped view of
// the source file, so that a whole-range pass never needs the whole file mapped.

#include "core/runtime/platform/status.h"

#include <cstdint>
#include <vector>

class CDocCore;
struct CSel;

/// One enumeration, on the stack of one operation; at most one is live per document (a
/// second one is disabled). Documents held in memory, and sources that cannot be viewed
/// piecewise, give the whole range as one piece.
class CEnumMapView {
public:
    CEnumMapView(CDocCore* doc, int64_t first, int64_t end);
    ~CEnumMapView();
    CEnumMapView(const CEnumMapView&) = delete;
    CEnumMapView& operator=(const CEnumMapView&) = delete;

    /// The first piece: 0 when walked piecewise, 1 when the piece is the whole range,
    /// 0x80004005 when disabled or a view cannot be mapped. inView (may be null) tells
    /// whether the piece's file-backed lines lie in the mapped view.
    ov::HRESULT Init(int64_t& first, int64_t& end, bool* inView = nullptr);
    /// The next piece: 0 with a piece, 1 when done, 0x80004005 when a view cannot be mapped.
    ov::HRESULT GetNext(int64_t& first, int64_t& end);

    bool IsDisabled() const { return m_bDisabled; }

    /// The multi-selection form of a piece: the items [first, end) of the selections of
    /// sels (kept from the bottom of the document to the top, one a line, item k being
    /// selection size - 1 - k) whose line lies in [lineFirst, lineEnd).
    static void SelItemsOfPiece(const std::vector<CSel>& sels, int64_t lineFirst, int64_t lineEnd, int64_t& first,
                                int64_t& end);

private:
    CDocCore* m_pDoc;
    int64_t m_nFirst;
    int64_t m_nEnd;
    uint64_t m_nNextPos = 0;
    int64_t m_nPieceEnd = 0;
    bool m_bWasPiecewise = false;
    bool m_bWalking = false;
    bool m_bDisabled = false;
};
