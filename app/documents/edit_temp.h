#pragma once
// The names of temporary documents: "tempdoc://" and a decimal number from 1 to 4294967295.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The prefix of every temporary document's path.
inline constexpr std::u16string_view OVEditTempPrefix = u"tempdoc://";

/// The identifier of a path that is exactly "tempdoc://" and 1 to 10 decimal digits whose
/// value is from 1 to 4294967295; none for anything else (another case, a sign, a blank).
std::optional<uint32_t> OVParseEditTempPath(std::u16string_view path);
/// "tempdoc://" and the identifier in decimal; empty for 0 (no identifier), which no path names.
std::u16string OVPathForEditTempID(uint32_t id);
