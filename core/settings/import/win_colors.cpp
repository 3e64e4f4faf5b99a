// The colours blob and the themes blob of the Windows edition.

#include "core/settings/import/win_config.h"

#include "core/runtime/host/doc_hooks.h"
#include "core/settings/import/detail/blob_reader.h"

#include <algorithm>

namespace ov {
namespace {

constexpr size_t ColorsMinBytes = 24;
constexpr size_t ColorsMaxBytes = 2183;
constexpr uint64_t ColorItemBytes = 16;
constexpr int MaxColorItems = ColorItemCount + MaxExtraColorItems;

bool IsDark(int theme)
{
    return theme > 1 || theme < 0 ? IsDarkThemeHost() : theme == 1;
}

uint32_t LoadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// One theme: name, integer field, colour count and items. False when a length or count
// does not fit the bytes left, or the colours exceed what a set holds.
bool ReadTheme(detail::CBlobReader& reader, CThemeFileTheme& theme)
{
    int32_t nameLength = 0, colorCount = 0;
    if (!reader.I32(nameLength) || !reader.Fits(nameLength, 2))
        return false;
    theme.m_sName.resize(static_cast<size_t>(nameLength));
    if (!reader.Units(static_cast<uint64_t>(nameLength), theme.m_sName.data()) || !reader.I32(theme.m_nValue)
        || !reader.I32(colorCount) || !reader.Fits(colorCount, ColorItemBytes))
        return false;
    CColorInfo& colors = theme.m_ColorInfo;
    colors.SetExtraItems(colorCount - ColorItemCount);
    if (colorCount > static_cast<int32_t>(colors.GetCount()))
        return false;
    for (int32_t i = 0; i < colorCount; ++i) {
        uint32_t text = 0, back = 0, attr = 0, line = 0;
        reader.U32(text);
        reader.U32(back);
        reader.U32(attr);
        reader.U32(line);
        colors.m_adwTextColor[i] = text;
        colors.m_adwBackColor[i] = back;
        colors.m_anAttr[i] = static_cast<int32_t>(attr);
        colors.m_adwLineColor[i] = line;
    }
    return true;
}

}  // namespace

bool ReadWindowsColors(const uint8_t* data, size_t size, CColorInfo& colors, int theme)
{
    colors.SetThemeDefaults(IsDark(theme));
    if (!data || size < ColorsMinBytes || size > ColorsMaxBytes || (size - 8) % ColorItemBytes != 0
        || LoadU32(data) != WindowsColorsTag)
        return false;
    // The set never grows past its 134 items; the blob's items beyond are left out.
    const size_t items = (size - 8) / ColorItemBytes;
    colors.SetExtraItems(static_cast<int>(items) - ColorItemCount);
    const size_t kept = std::min<size_t>(items, static_cast<size_t>(MaxColorItems));
    const uint8_t* arrays = data + 8;
    for (size_t i = 0; i < kept; ++i) {
        colors.m_adwTextColor[i] = LoadU32(arrays + 4 * i);
        colors.m_adwBackColor[i] = LoadU32(arrays + 4 * (items + i));
        colors.m_anAttr[i] = static_cast<int32_t>(LoadU32(arrays + 4 * (2 * items + i)));
        colors.m_adwLineColor[i] = LoadU32(arrays + 4 * (3 * items + i));
    }
    return true;
}

bool ReadWindowsThemes(const uint8_t* data, size_t size, std::vector<CThemeFileTheme>& themes, int theme)
{
    themes.clear();
    detail::CBlobReader reader(data, size);
    uint32_t tag = 0;
    int32_t count = 0;
    // Each theme takes at least 12 bytes: name length, integer field, colour count.
    if (!reader.U32(tag) || tag != WindowsThemesTag || !reader.I32(count) || !reader.Fits(count, 12))
        return false;
    const bool dark = IsDark(theme);
    themes.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        CThemeFileTheme& entry = themes.emplace_back();
        entry.m_ColorInfo.SetThemeDefaults(dark);
        if (!ReadTheme(reader, entry)) {
            themes.clear();
            return false;
        }
    }
    if (reader.Left() != 0) {
        themes.clear();
        return false;
    }
    return true;
}

}  // namespace ov
