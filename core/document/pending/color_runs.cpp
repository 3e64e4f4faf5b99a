// Stand-in until syntax colouring exists: the attribute words of a line by a simple rule
// (a quote not preceded by a letter or digit opens a string up to the same quote: kind
// 8 single, 9 double; "//" makes the rest of the line a comment, kind 10; a line whose
// comment state has bit 4 starts inside a block comment up to "*/").

#include "core/document/doc_core.h"

#include "core/runtime/config/color_array_info.h"

#include <algorithm>

namespace {

bool IsWordUnit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

}  // namespace

CColorArrayInfo* CDocCore::FrameColorInfo()
{
    thread_local CColorArrayInfo info = [] {
        CColorArrayInfo made;
        made.m_nFrom = -1;
        made.m_nTo = -1;
        return made;
    }();
    return &info;
}

bool CDocCore::CalcColorPos(CColorArrayInfo* info, const char16_t* text, int32_t length, int32_t first, int32_t end,
                            uint8_t comment, uint32_t flags) const
{
    (void)flags;
    info->m_pDoc = this;
    info->m_nFrom = first;
    end = std::clamp(end, first, std::max(length, first));
    info->m_nTo = end;
    info->m_adwColor.assign(size_t(end - first), 0);
    uint32_t kind = (comment & 0x10) ? 10 : 0;
    char16_t quote = 0;
    for (int32_t i = 0; i < end; ++i) {
        const char16_t c = i < length ? text[i] : u' ';
        uint32_t here = kind;
        if (kind == 10 && (comment & 0x10) && c == u'*' && i + 1 < length && text[i + 1] == u'/') {
            if (i >= first)
                info->m_adwColor[size_t(i - first)] = 10;
            if (i + 1 >= first && i + 1 < end)
                info->m_adwColor[size_t(i + 1 - first)] = 10;
            ++i;
            kind = 0;
            comment = 0;
            continue;
        }
        if (kind == 0 && c == u'/' && i + 1 < length && text[i + 1] == u'/') {
            kind = here = 10;
        } else if (kind == 0 && (c == u'"' || c == u'\'') && (i == 0 || !IsWordUnit(text[i - 1]))) {
            quote = c;
            kind = here = c == u'"' ? 9 : 8;
        } else if ((kind == 8 || kind == 9) && c == quote) {
            kind = 0;
        }
        if (i >= first)
            info->m_adwColor[size_t(i - first)] = here;
    }
    return true;
}
