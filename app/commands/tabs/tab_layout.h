#pragma once
// The tab layout of a document window's tab bar (no toolkit): from the width each tab would
// like and the width the bar offers, each tab's width, row and place in its row, following
// the user's width options. A pure function; the tab bar calls it on every refresh.

#include "app/shell/geometry.h"

#include <cstdint>
#include <span>
#include <vector>

/// The fixed tab width's bounds and the narrowest a shrunk tab becomes.
inline constexpr double OVTabFixedWidthMin = 50, OVTabFixedWidthMax = 1000, OVTabShrunkWidthMin = 40;

/// One rectangle per tab in tab order: x from the start of its row, y the row index, the
/// width, height 1. widthMode 1 caps each wanted width at fixedWidth, 2 gives every tab
/// fixedWidth (clamped to 50 … 1000), anything else keeps the wanted widths; adjustMode 1
/// shrinks the tabs into one row (never below 40, rounded down), 2 wraps them into rows
/// (each cut to the available width; with stretchRows every row but the last fills the
/// width), anything else keeps one row as it is. available below 1 counts as 1. rows (may
/// be null) gets the number of rows, overflow (may be null) whether one row is wider than
/// available by more than half a point.
std::vector<COVRect> OVTabLayout(std::span<const double> widths, double available, int64_t widthMode, double fixedWidth,
                                 int64_t adjustMode, bool stretchRows, int64_t* rows, bool* overflow);
