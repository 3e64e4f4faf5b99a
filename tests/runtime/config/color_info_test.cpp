#include "core/runtime/config/color_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

constexpr int32_t Inherit = -3;
constexpr int32_t Default = -2;

int CountOf(const int32_t* table, int32_t value)
{
    return static_cast<int>(std::count(table, table + ColorItemCount, value));
}

TEST(ColorInfoTest, ThemeTablesKeepTheirShape)
{
    EXPECT_EQ(CountOf(adwThemeText, Inherit), 37);
    EXPECT_EQ(CountOf(adwThemeBack, Inherit), 45);
    EXPECT_EQ(CountOf(adwThemeText, Default), 23);
    EXPECT_EQ(CountOf(adwThemeBack, Default), 4);
    std::map<int32_t, int> attrs;
    for (int i = 0; i < ColorItemCount; ++i) {
        EXPECT_EQ(anThemeAttr[i], anThemeAttr[i + ColorItemCount]) << i;
        ++attrs[anThemeAttr[i]];
    }
    EXPECT_EQ(attrs, (std::map<int32_t, int>{{0, 79}, {2, 2}, {3, 1}, {4, 5}, {5, 16}, {6, 2}}));
    for (int half : {0, ColorItemCount}) {
        for (int i = 0; i < ColorItemCount; ++i) {
            const bool hasLine = i == 35 || (i >= 97 && i <= 99) || i == 101 || i == 102;
            EXPECT_EQ(adwThemeLineColor[half + i] != Default, hasLine) << half + i;
        }
    }
    struct CRow { int index; int32_t text, back, attr, line; };
    const CRow rows[] = {
        {0, Default, Default, 0, Default}, {1, -4, -5, 0, Default}, {2, Inherit, Inherit, 0, Default},
        {12, Inherit, Inherit, 2, Default}, {14, Inherit, 0x00FFFF, 0, Default}, {24, 0xFF8000, Inherit, 0, Default},
        {35, Inherit, Inherit, 4, 0x0000FF}, {101, Inherit, Inherit, 6, 0x277FFF},
        {105 + 0, 0xE0FFFC, 0x262D30, 0, Default}, {105 + 1, Inherit, 0xAA5500, 0, Default},
        {105 + 2, Inherit, 0x262823, 0, Default}, {105 + 12, 0x10B0FF, 0x40000F, 2, Default},
        {105 + 14, 0xE180FF, Inherit, 0, Default}, {105 + 24, 0xFF8000, Inherit, 0, Default},
        {105 + 35, Inherit, Inherit, 4, 0x0000FF}, {105 + 101, Inherit, Inherit, 6, 0x277FFF},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.index);
        EXPECT_EQ(adwThemeText[r.index], r.text);
        EXPECT_EQ(adwThemeBack[r.index], r.back);
        EXPECT_EQ(anThemeAttr[r.index], r.attr);
        EXPECT_EQ(adwThemeLineColor[r.index], r.line);
    }
}

TEST(ColorInfoTest, LookupsResolveMarkers)
{
    CColorInfo colors;
    colors.SetThemeDefaults(false);
    EXPECT_EQ(colors.GetTextColor(0), 0u);
    EXPECT_EQ(colors.GetBackColor(0, 0), 0xFFFFFFu);
    EXPECT_EQ(colors.GetTextColor(1), 0xFFFFFFFCu);  // -4 passes through
    EXPECT_EQ(colors.GetBackColor(1, 0), 0xFFFFFFFBu);
    EXPECT_EQ(colors.GetBackColor(ovColorHighlight1, 0), 0x00FFFFu);
    EXPECT_EQ(colors.GetBackColor(ovColorSpell, ovColorHighlight1), 0x00FFFFu);  // inherit from the fallback
    EXPECT_EQ(colors.GetBackColor(ovColorSpell, ovColorSelection), 0xFFFFFFu);  // fallback inherits too: item 0
    EXPECT_EQ(colors.GetTextColor(ovColorSelection), 0u);                       // inherit, item 0 default
    EXPECT_EQ(colors.GetColor(ovColorSpell), 0x0000FFu);
    EXPECT_EQ(colors.GetColor(ovColorReturn), 0xFF8000u);  // default line colour is the text colour
    colors.m_adwTextColor[0] = 0x123456;
    EXPECT_EQ(colors.GetTextColor(ovColorSelection), 0x123456u);
}

TEST(ColorInfoTest, LookupsBeyondTheSetAreBoundsChecked)
{
    CColorInfo colors;
    EXPECT_EQ(colors.GetTextColor(3), 0u);
    EXPECT_EQ(colors.GetBackColor(3, 7), 0xFFFFFFu);
    EXPECT_EQ(colors.GetColor(3), 0u);
    colors.SetThemeDefaults(true);
    EXPECT_EQ(colors.GetTextColor(5000), 0u);
    EXPECT_EQ(colors.GetBackColor(5000, 0), 0xFFFFFFu);
    EXPECT_EQ(colors.GetBackColor(ovColorSpell, 5000), 0x262D30u);  // a missing fallback goes on to item 0
    EXPECT_EQ(colors.GetAttr(5000), 0);
}

TEST(ColorInfoTest, ExtraItemsCopyItemFour)
{
    CColorInfo colors;
    colors.SetThemeDefaults(false);
    colors.SetExtraItems(40);
    EXPECT_EQ(colors.GetCount(), 134u);
    EXPECT_EQ(colors.m_anAttr.size(), 134u);
    EXPECT_EQ(colors.m_adwBackColor[133], colors.m_adwBackColor[4]);
    EXPECT_EQ(colors.m_adwTextColor[120], colors.m_adwTextColor[4]);
    colors.SetExtraItems(-1);
    EXPECT_EQ(colors.GetCount(), 105u);
    EXPECT_EQ(colors.m_adwLineColor.size(), 105u);
    colors.SetExtraItems(3);
    colors.SetColors(adwThemeText, adwThemeBack, anThemeAttr, adwThemeLineColor);
    EXPECT_EQ(colors.GetCount(), 105u);
}

} // namespace
