#pragma once
// Stand-in for the multi-selection check of the view core, replaced by the view core's own
// `CheckSelArray` when it lands: every selection within one line, no two on one line.

#include "core/view/sel.h"

#include <cstdint>
#include <vector>

/// 0 when every selection of sels lies within one line and no two neighbouring selections
/// start on one line; else 0xA0000016 (a selection spans lines) or 0xA0000017 (two on one
/// line), the code of the last offending element, 0xA0000017 winning for one element.
template <bool TOneLine, bool TColumns>
int32_t CheckSelArray(const std::vector<CSel>& sels)
{
    constexpr int32_t SpansLines = static_cast<int32_t>(0xA0000016u);
    constexpr int32_t SameLine = static_cast<int32_t>(0xA0000017u);
    int32_t status = 0;
    for (size_t k = 0; k < sels.size(); ++k) {
        if (TOneLine && sels[k].m_nStartLine != sels[k].m_nEndLine)
            status = SpansLines;
        if (k > 0 && sels[k].m_nStartLine == sels[k - 1].m_nStartLine)
            status = SameLine;
        if (k == 0 && status != 0)
            return status;
        if (k == 1 && status == SameLine)
            return status;
    }
    return status;
}
