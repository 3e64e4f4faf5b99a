#pragma once
// A box selection made as the pane makes it (a click, then a shift-click with the box mode
// on), and the part of each of its lines the box selects, for the model checks.

#include "core/document/doc_core.h"
#include "core/view/basic_view.h"

#include <algorithm>
#include <cstdint>
#include <vector>

/// [first, end) of one line that a box selects.
struct CBoxRow {
    int64_t line;
    int32_t first, end;
};

/// Clicks at a and shift-clicks at b with the box mode on; gives the rows of the box from
/// its bottom line up, leaving out the lines it selects nothing of.
inline std::vector<CBoxRow> ClickBox(ov::CBasicView& view, CViewData& d, CDocCore& doc, CPointU a, CPointU b)
{
    view.ClickAt(a, false, false);
    d.m_bBox = 1;
    view.ClickAt(b, false, true);
    d.m_bBox = 1;
    CPointU vTop, vBottom;
    view.GetSelTopBottom(vTop, vBottom, false);
    std::vector<CBoxRow> rows;
    for (int64_t y = std::max(a.y, b.y); y >= std::min(a.y, b.y); --y) {
        int32_t x1 = 0, x2 = 0;
        doc.GetSelBoxSub(y, int32_t(vTop.x), int32_t(vBottom.x), &x1, &x2, false);
        if (x1 >= 0 && x1 <= x2)
            rows.push_back({y, x1, x2});
    }
    return rows;
}
