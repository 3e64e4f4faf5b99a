#pragma once
// Helpers of the find-highlight tests: a document core whose configuration gives every
// colour index a text colour of its own, the lower-cased copy of a line as the colouring
// makes it, and the colour index each position of a line was given.

#include "core/document/colour/find_matchers.h"
#include "core/document/doc_core.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/kernels/kernel_table.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace findtest {

/// Colour indices 0 to 119 each write their own number into the text byte.
constexpr unsigned Colours = 120;

struct CFindDoc {
    std::unique_ptr<CConfigCore> config = std::make_unique<CConfigCore>();
    CDocCore doc;

    explicit CFindDoc(int32_t maxHilite = 9)
    {
        config->m_CustomizeInfo.m_nMaxFindHilite = maxHilite;
        CColorInfo& ci = config->m_ColorInfo;
        ci.m_adwTextColor.assign(Colours, 0x123456);
        ci.m_adwBackColor.assign(Colours, ColorInherit);
        ci.m_anAttr.assign(Colours, 0);
        doc.m_pConfig = config.get();
    }
};

/// The lower-cased copy of a line, NUL-terminated at its length.
inline std::u16string Lower(const std::u16string& line)
{
    std::u16string lower = line;
    if (!lower.empty())
        MakeLowerFast(line.data(), lower.data(), long(lower.size()));
    return lower;
}

/// The colour index of each position (0 none) after paint coloured a line.
using PaintFn = std::function<void(CColorArrayInfo* info, const char16_t* lower, const char16_t* text, int32_t length)>;

inline std::vector<int> Paint(const CFindDoc& d, const std::u16string& line, const PaintFn& paint)
{
    CColorArrayInfo info;
    info.m_pDoc = &d.doc;
    info.m_pColorInfo = &d.config->m_ColorInfo;
    info.m_nFrom = 0;
    info.m_nTo = int(line.size());
    info.m_adwColor.assign(line.size() + 12, 0);
    info.m_abFont.assign(line.size() + 12, 0);
    const std::u16string lower = Lower(line);
    paint(&info, lower.c_str(), line.data(), int32_t(line.size()));
    std::vector<int> out(line.size());
    for (size_t i = 0; i < line.size(); ++i)
        out[i] = int(info.m_adwColor[i] & 0xFF);
    return out;
}

/// The whole find highlight of the document over a line (scan from the start, end position
/// at the line's end).
inline std::vector<int> PaintHighlight(CFindDoc& d, const std::u16string& line)
{
    return Paint(d, line, [&d](CColorArrayInfo* info, const char16_t* lower, const char16_t* text, int32_t length) {
        d.doc.CalcFindHilite(info, lower, lower, lower + length, text, length);
    });
}

/// One character per position: '.' none, '4' "Find", 'F' "FuzzyMatches", 'a' + n for 105 + n
/// (older strings), '?' anything else.
inline std::string Show(const std::vector<int>& colours)
{
    std::string s;
    for (int c : colours) {
        if (c == 0)
            s += '.';
        else if (c == 4)
            s += '4';
        else if (c == 102)
            s += 'F';
        else if (c >= 105 && c < 105 + 26)
            s += char('a' + (c - 105));
        else
            s += '?';
    }
    return s;
}

}  // namespace findtest
