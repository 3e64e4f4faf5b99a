#pragma once
// Stand-in for the width conversion of the selection converter, which owns the
// full-width and half-width table: until it lands there is no default table, and a
// table the host installs converts nothing.

#include <string>
#include <string_view>

class CFullHalfCore;

/// The default width table; none yet.
const CFullHalfCore* MakeFullHalfTable();

/// Appends `text` converted to full width (`full`) or half width; unconverted for now.
void AppendWidthConverted(const CFullHalfCore& table, bool full, std::u16string_view text, std::u16string& out);
