#pragma once
// The separated-values converter without a toolkit: the widths text of fixed-width columns
// (widths joined by ",", the differences of the document's cumulative positions) both ways,
// and the positions a list of widths gives.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CBasicDoc;

namespace OVCsvConverter {

/// The widths a text names (`widthsOfText:`): segments between "," (empty ones skipped),
/// each leading white space, one optional "+", decimal digits read until a non-digit or
/// until the value reached 100,000,000 (later characters ignored). A segment of white space
/// only, a sign alone, "-", a value below 1, or widths whose running sum passes 2^31 - 1
/// make the text invalid (nullopt); a text without numbers gives no widths.
std::optional<std::vector<int32_t>> WidthsOfText(std::string_view text);

/// The document's widths text (`widthsTextOf:`): the difference of each fixed-width position
/// from the one before it (the first from 0) joined by ","; "" without positions.
std::string WidthsTextOf(const CBasicDoc& doc);

/// The cumulative positions of widths (each the previous plus the width).
std::vector<int32_t> PositionsOfWidths(const std::vector<int32_t>& widths);

}  // namespace OVCsvConverter
