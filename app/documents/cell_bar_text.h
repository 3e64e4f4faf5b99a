#pragma once
// What the cell bar shows of a cell, and whether Return writes what it holds: an entry holds
// at most 65,534 characters, stops at U+0000 and keeps only well-formed text, so a cell it
// cannot hold whole is shown cut (marked by an ellipsis) and read-only, and never written
// back; a whole cell is written back only when the user changed the bar's text.

#include <cstddef>
#include <string>
#include <string_view>

namespace ov {

/// The most characters the bar's entry holds.
inline constexpr size_t OVCellBarCharacters = 65534;
/// How many characters of a cell the bar cannot hold it shows.
inline constexpr size_t OVCellBarCutCharacters = 200;

struct COVCellBarText {
    bool whole = true;  // the bar shows the cell's whole text and may write it back
    std::string shown;  // the bar's text (UTF-8)
};

/// What the bar shows of the cell's text.
COVCellBarText OVCellBarTextOf(std::u16string_view cell);
/// Whether Return writes typed (the bar's text now) into the cell the bar showed.
bool OVCellBarWrites(const COVCellBarText& shown, std::string_view typed);

}  // namespace ov
