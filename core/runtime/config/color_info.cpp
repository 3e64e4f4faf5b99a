/*
 * Turns a colour item number into a usable colour or attribute, and fills or resizes the four
 * arrays behind it. The lookups read through one bounds-checked helper, so a set without entries
 * still gives an answer. The setters change all four arrays together, which keeps one item number
 * valid in each of them.
 */
#include "core/runtime/config/color_info.h"

#include <algorithm>

namespace {

template <typename T>
T EntryOr(const std::vector<T>& entries, unsigned item, T missing)
{
    return item < entries.size() ? entries[item] : missing;
}

template <typename T>
void CopyTable(std::vector<T>& dest, const int32_t* table)
{
    dest.assign(table, table + ColorItemCount);
}

} // namespace

uint32_t CColorInfo::GetTextColor(unsigned item) const
{
    uint32_t color = EntryOr(m_adwTextColor, item, ColorDefault);
    if (color == ColorInherit)
        color = EntryOr(m_adwTextColor, 0, ColorDefault);
    return color == ColorDefault || color == ColorInherit ? 0 : color;
}

uint32_t CColorInfo::GetBackColor(unsigned item, unsigned fallback) const
{
    uint32_t color = EntryOr(m_adwBackColor, item, ColorDefault);
    if (color == ColorInherit)
        color = EntryOr(m_adwBackColor, fallback, ColorInherit);
    // Reached when the fallback item inherits as well or lies beyond the set; if item 0 then holds
    // a marker too, the result is white.
    if (color == ColorInherit)
        color = EntryOr(m_adwBackColor, 0, ColorDefault);
    return color == ColorDefault || color == ColorInherit ? 0xFFFFFFu : color;
}

uint32_t CColorInfo::GetColor(unsigned item) const
{
    const uint32_t color = EntryOr(m_adwLineColor, item, ColorDefault);
    return color == ColorDefault ? GetTextColor(item) : color;
}

int32_t CColorInfo::GetAttr(unsigned item) const
{
    return EntryOr(m_anAttr, item, 0);
}

void CColorInfo::SetColors(const int32_t* text, const int32_t* back, const int32_t* attr, const int32_t* line)
{
    CopyTable(m_adwTextColor, text);
    CopyTable(m_adwBackColor, back);
    CopyTable(m_anAttr, attr);
    CopyTable(m_adwLineColor, line);
}

void CColorInfo::SetThemeDefaults(bool dark)
{
    // The dark half follows the light one, so dark item 4 is table entry 109.
    const int offset = dark ? ColorItemCount : 0;
    SetColors(adwThemeText + offset, adwThemeBack + offset, anThemeAttr + offset, adwThemeLineColor + offset);
}

void CColorInfo::SetExtraItems(int count)
{
    const size_t size = ColorItemCount + static_cast<size_t>(std::clamp(count, 0, MaxExtraColorItems));
    const auto resize = [size](auto& entries) {
        using T = typename std::decay_t<decltype(entries)>::value_type;
        // Copied before the resize; a set of four entries or fewer has no item 4 and grows with
        // zeros.
        const T fill = entries.size() > 4 ? entries[4] : T{};
        entries.resize(size, fill);
    };
    resize(m_adwTextColor);
    resize(m_adwBackColor);
    resize(m_anAttr);
    resize(m_adwLineColor);
}
