#pragma once
// Colour sets of a configuration: text, background, attribute and line colour
// per colour item, with the theme defaults and the lookups that resolve the
// default (-2) and inherit (-3) markers.

#include <cstdint>
#include <vector>

/// Colour entries are 0x00BBGGRR or one of these markers.
inline constexpr uint32_t ColorDefault = 0xFFFFFFFEu;   ///< -2
inline constexpr uint32_t ColorInherit = 0xFFFFFFFDu;   ///< -3

/// Base colour items of every colour set, and the most extra items.
inline constexpr int ColorItemCount = 105;
inline constexpr int MaxExtraColorItems = 29;

/// Colour items as the colour-run array and scripts number them (item 0 is the
/// base item the inherit marker falls back to).
enum : uint8_t {
    ovColorNormal = 1, ovColorSelection, ovColorCurrentLine, ovColorQuote, ovColorURL, ovColorMailTo, ovColorTag,
    ovColorSingleQuotes, ovColorDoubleQuotes, ovColorComment, ovColorScript, ovColorBraces, ovColorInsideTag,
    ovColorHighlight1, ovColorHighlight10 = ovColorHighlight1 + 9, ovColorReturn, ovColorCursorLine,
    ovColorPageBreak, ovColorLineNumbers, ovColorRuler, ovColorOutside, ovColorCompareChange, ovColorCompareChar,
    ovColorCompareAdded, ovColorCompareDeleted, ovColorCompareBlank, ovColorSpell, ovColorUnicode,
    ovColorVerticalSel, ovColorHexSel, ovColorIndentGuides, ovColorHorzGrid, ovColorOutline,
    ovColorLineNumberLines, ovColorRulerLines, ovColorVerticalSeparator, ovColorHtmlCharRef, ovColorUcn,
    ovColorAutoMarker, ovColorMarker1, ovColorMarker10 = ovColorMarker1 + 9, ovColorMatchingTag, ovColorBookmark,
    ovColorUserDefinedGuides, ovColorIndicatorModified, ovColorIndicatorSaved, ovColorIndicatorBookmark,
    ovColorMarkerModified, ovColorMarkerSaved, ovColorMarkerBookmark, ovColorMarkerFound, ovColorMarkerCursor,
    ovColorMarkerCompareChange, ovColorMarkerCompareAdded, ovColorMarkerCompareDeleted, ovColorHeadings,
    ovColorSearchSel, ovColorFilter, ovColorLinkUrlVisited, ovColorLinkIdVisited, ovColorLinkTagVisited,
    ovColorCellText, ovColorCellBorder, ovColorFilterSeparator, ovColorMinimapBackground, ovColorMinimapView,
    ovColorLinkIpv4, ovColorLinkIpv4Visited, ovColorLinkIpv6, ovColorLinkIpv6Visited, ovColorHexColor,
    ovColorRgbColor, ovColorLineNumberHovered, ovColorRulerHovered, ovColorLineNumberSel, ovColorRulerSel,
    ovColorLineNumberCurr, ovColorRulerCurr, ovColorOpenFilter, ovColorMultiSelection, ovColorValidatorError,
    ovColorValidatorWarning, ovColorValidatorMessage, ovColorEvenLines, ovColorInvalidCharacters,
};

/// Theme defaults, one entry per base item: light in 0..104, dark in 105..209.
extern const int32_t adwThemeText[2 * ColorItemCount];
extern const int32_t adwThemeBack[2 * ColorItemCount];
extern const int32_t anThemeAttr[2 * ColorItemCount];
extern const int32_t adwThemeLineColor[2 * ColorItemCount];

/// The colour set of a configuration; all four arrays have one length,
/// 105 base items plus 0 to 29 extra items.
class CColorInfo {
public:
    std::vector<uint32_t> m_adwTextColor;
    std::vector<uint32_t> m_adwBackColor;
    std::vector<int32_t> m_anAttr;
    std::vector<uint32_t> m_adwLineColor;

    /// The text colour; inherit takes item 0's, default (also after that) is 0.
    /// An item beyond the set counts as default.
    uint32_t GetTextColor(unsigned item) const;
    /// The background; inherit takes the fallback item's, then item 0's;
    /// default is 0xFFFFFF. An item beyond the set counts as default, a
    /// fallback beyond it as inheriting.
    uint32_t GetBackColor(unsigned item, unsigned fallback) const;
    /// The decoration line colour; default is the item's text colour.
    uint32_t GetColor(unsigned item) const;
    /// The attribute, 0 for an item beyond the set.
    int32_t GetAttr(unsigned item) const;

    /// Makes all four arrays exactly 105 entries, copied from the tables.
    void SetColors(const int32_t* text, const int32_t* back, const int32_t* attr, const int32_t* line);
    /// Sets the theme defaults: the light or the dark half of the theme tables.
    void SetThemeDefaults(bool dark);
    /// Resizes to 105 plus `count` (clamped to 0..29) items; new entries copy item 4's.
    void SetExtraItems(int count);
    /// Number of items (the length of the arrays).
    unsigned GetCount() const { return static_cast<unsigned>(m_adwTextColor.size()); }
};
